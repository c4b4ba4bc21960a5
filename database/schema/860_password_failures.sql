-- Failed checks of a secret that several services check (a driver's password: the drivers'
-- port and the photo server), counted where each of them sees them, so that a guess is
-- counted once whichever service hears it and a restart forgets none. Kind: 0 a login from
-- an address, 1 an address, 2 a login, 3 all at once, 4 an address the login's owner logged
-- in from (Account: the login; LastFailure: when). Rows whose ForgetAt has passed count for
-- nothing and are removed by the services; each service reads the rows changed since its
-- last look (LastFailure) once a second.
CREATE TABLE PASSWORD_FAILURES (
    UniKey @KEY,
    GuardName VARCHAR(40) NOT NULL,
    Kind INTEGER NOT NULL,
    KeyText VARCHAR(400) NOT NULL,
    Account VARCHAR(400),
    Failures INTEGER NOT NULL DEFAULT 0,
    LastFailure BIGINT NOT NULL DEFAULT 0,
    LockedUntil BIGINT NOT NULL DEFAULT 0,
    ForgetAt BIGINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX PASSWORD_FAILURES_KEY ON PASSWORD_FAILURES (GuardName, Kind, KeyText);
CREATE INDEX PASSWORD_FAILURES_FORGET ON PASSWORD_FAILURES (GuardName, ForgetAt);
CREATE INDEX PASSWORD_FAILURES_CHANGED ON PASSWORD_FAILURES (GuardName, LastFailure);
CREATE INDEX PASSWORD_FAILURES_OWNER ON PASSWORD_FAILURES (GuardName, Kind, Account);
