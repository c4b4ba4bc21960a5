-- Taximeter records carry the application's own key of the record and the zone it was
-- measured in; the drivers' server reads an order's records of one driver.
ALTER TABLE GPXCalc ADD COLUMN MobileKey INTEGER;
ALTER TABLE GPXCalc ADD COLUMN ZoneKey INTEGER;
CREATE INDEX IX_GPXCalc_Driver ON GPXCalc (Driver);

-- Announcements: for the employees (the main window's running line), the drivers or the
-- client organisations, shown from DateBegin until DateEnd (none: without end), maybe
-- only for one transport type.
CREATE TABLE ADS (
    AdsKey @KEY,
    AdsType INTEGER NOT NULL DEFAULT 0,
    ShortName VARCHAR(128) NOT NULL DEFAULT '',
    AdsText VARCHAR(4000) NOT NULL DEFAULT '',
    DateBegin @DATETIME NOT NULL,
    DateEnd @DATETIME,
    UserCreate INTEGER,
    DateCreate @DATETIME NOT NULL,
    CarType INTEGER
);
CREATE INDEX IX_ADS_AdsType ON ADS (AdsType);
