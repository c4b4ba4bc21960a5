-- Neighbour zones, between which an order may be offered across the zone border, and the
-- drivers' tariff groups (complex tariffs) with the groups drivers chose for themselves.

-- A pair is directed: (A, B) lets an order of zone A reach the drivers standing in zone B.
CREATE TABLE ZoneNear (
    UniKey @KEY,
    ZoneMain INTEGER NOT NULL,
    ZoneNear INTEGER NOT NULL
);
CREATE UNIQUE INDEX IX_ZoneNear_Pair ON ZoneNear (ZoneMain, ZoneNear);

-- A driver tariff group: what a driver pays the service, offered per order type
-- (ZakazTypeDGTLink) for the drivers to choose from.
CREATE TABLE DriverTaksaGroup (
    UniKeyDTG @KEY,
    isEnabled @BIT NOT NULL DEFAULT 0,
    ShortName VARCHAR(128) NOT NULL DEFAULT '',
    LongName VARCHAR(256) NOT NULL DEFAULT '',
    -- The time of day a chosen group takes effect at (its date part means nothing).
    TimeChanging @DATETIME,
    HoursChanging INTEGER NOT NULL DEFAULT 0,
    ClearingPercent @FLOAT NOT NULL DEFAULT 0,
    ClearingFixed @MONEY NOT NULL DEFAULT 0,
    DateCreate @DATETIME,
    UserCreate INTEGER
);

-- The groups drivers chose in their applications: the moment of the choice and the moment
-- the group takes effect for the driver.
CREATE TABLE DriverTaksaGroupLink (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    DriverTaksaGroupKey INTEGER NOT NULL,
    DateCreate @DATETIME NOT NULL,
    DateBegin @DATETIME NOT NULL
);
CREATE INDEX IX_DriverTaksaGroupLink_Driver ON DriverTaksaGroupLink (Driver, DateBegin);
