-- What drivers report about themselves through their applications: the position with its
-- time, the free or busy state they chose, and the messages they send to the office.

-- The driver's last position as his application reported it, and whether his free or busy
-- state was set by his own hand.
ALTER TABLE DriversPlace ADD COLUMN alt @FLOAT DEFAULT 0;
ALTER TABLE DriversPlace ADD COLUMN GPSTime @DATETIME;
ALTER TABLE DriversPlace ADD COLUMN isManual INTEGER DEFAULT 0;

-- Every position the server stored for a driver, in the order received.
CREATE TABLE DriversGPS (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    GPSTime @DATETIME NOT NULL,
    lat @FLOAT NOT NULL DEFAULT 0,
    lon @FLOAT NOT NULL DEFAULT 0,
    alt @FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IX_DriversGPS_Driver ON DriversGPS (Driver, GPSTime);

-- Messages go both ways: 1 from the office to the driver, 0 from the driver to the office.
ALTER TABLE DriverMessages ADD COLUMN InOut @BIT NOT NULL DEFAULT 1;

