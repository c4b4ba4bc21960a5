-- Lists that the desktop pickers show before their subjects' own screens exist: the cars of
-- the service, the cities of the order exchange, the cash operation types and the history of
-- changes of a driver's card. Each holds the columns its list shows; the screens that edit
-- these subjects extend the same tables.

CREATE TABLE Cars (
    UniKey @KEY,
    GOV_NUMBER VARCHAR(128) NOT NULL DEFAULT '',
    TaxiNum INTEGER NOT NULL DEFAULT 0,
    isJunk @BIT NOT NULL DEFAULT 0,
    CarType INTEGER,
    Driver INTEGER,
    DatePurchase @DATETIME
);

CREATE TABLE ZembaCity (
    CityId INTEGER NOT NULL PRIMARY KEY,
    CityName VARCHAR(200) NOT NULL DEFAULT ''
);

CREATE TABLE CashInT (
    UniKey @KEY,
    CashInName VARCHAR(32) NOT NULL,
    IsDefault @BIT NOT NULL DEFAULT 0,
    Comments VARCHAR(512)
);

CREATE TABLE DriverCardLog (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    UpdateUser INTEGER,
    UpdateDate @DATETIME NOT NULL,
    Comment VARCHAR(1024)
);
CREATE INDEX DriverCardLog_Driver ON DriverCardLog (Driver, UpdateDate);
