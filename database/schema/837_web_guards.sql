-- What the passengers' port allows one phone, one address and one account, so that it
-- cannot be turned against the passengers (0 switches a limit off): seconds between two
-- codes by SMS for one phone, codes for one phone in a day, codes asked from one address
-- in an hour; failed logins in a row that lock an account or an address, and the seconds
-- of the first lock (each failure after it doubles it, up to a day); route prices a
-- minute for one passenger; connections the port takes at once (0: as many as the
-- process's descriptors allow beside the drivers').
ALTER TABLE PROPERTIES ADD COLUMN WEBCodeInterval INTEGER DEFAULT 60;
ALTER TABLE PROPERTIES ADD COLUMN WEBCodeDayLimit INTEGER DEFAULT 5;
ALTER TABLE PROPERTIES ADD COLUMN WEBCodeAddressLimit INTEGER DEFAULT 10;
ALTER TABLE PROPERTIES ADD COLUMN WEBAuthAttempts INTEGER DEFAULT 5;
ALTER TABLE PROPERTIES ADD COLUMN WEBAuthAddressAttempts INTEGER DEFAULT 20;
ALTER TABLE PROPERTIES ADD COLUMN WEBAuthLockTime INTEGER DEFAULT 300;
ALTER TABLE PROPERTIES ADD COLUMN WEBRoutePriceLimit INTEGER DEFAULT 30;
ALTER TABLE PROPERTIES ADD COLUMN WEBMaxConnections INTEGER DEFAULT 0;
