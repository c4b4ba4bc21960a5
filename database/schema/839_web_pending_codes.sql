-- A code by SMS waits beside the password until it is used to log in (then it becomes the
-- password) or its time runs out, so that a stranger who asks for a code never spoils the
-- password in use. The passengers' port also takes so many connections from one address
-- at once, and so many failed PIN checks of every passenger in a row before each account
-- or address with a failure of its own is refused the checks (0 switches either off).
ALTER TABLE BLACKLIST ADD COLUMN WEBCode VARCHAR(128);
ALTER TABLE BLACKLIST ADD COLUMN WEBCodeDate @DATETIME;
ALTER TABLE PROPERTIES ADD COLUMN WEBAddressConnections INTEGER DEFAULT 20;
ALTER TABLE PROPERTIES ADD COLUMN WEBPinFailureLimit INTEGER DEFAULT 100;
