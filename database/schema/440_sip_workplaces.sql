-- The soft phones of the office: one row per workplace number, written when its phone goes
-- on and off line; the dial dialog lists them so an operator can call a colleague.
CREATE TABLE SIPWorkPlaces (
    UniKey @KEY,
    Phone VARCHAR(20) NOT NULL,
    Comment VARCHAR(128),
    isOnLine @BIT NOT NULL DEFAULT 0,
    LastOnline @DATETIME,
    LastOffLine @DATETIME
);
CREATE UNIQUE INDEX IX_SIPWorkPlaces_Phone ON SIPWorkPlaces (Phone);
