-- Driver tariff groups ("complex tariffs" of drivers): named sets of items a driver pays
-- by, offered per order type through ZakazTypeDGTLink.
CREATE TABLE DriverTaksaGroup (
    UniKeyDTG @KEY,
    isEnabled @BIT NOT NULL DEFAULT 0,
    ShortName VARCHAR(128) NOT NULL DEFAULT '',
    LongName VARCHAR(256) NOT NULL DEFAULT '',
    TimeChanging @DATETIME,
    HoursChanging INTEGER NOT NULL DEFAULT 0,
    ClearingPercent @FLOAT NOT NULL DEFAULT 0,
    ClearingFixed @FLOAT NOT NULL DEFAULT 0,
    DateCreate @DATETIME,
    UserCreate INTEGER
);
