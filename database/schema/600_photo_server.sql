-- Drivers' photos kept by the photo server: one row per uploaded file. Path names the
-- file below the server's data folder ("2024/05/03/4711.jpg"), so the server and the
-- clean-up of old files find it from the row alone.
CREATE TABLE DriversPhoto (
    UniKeyPhoto @KEY,
    Driver BIGINT NOT NULL DEFAULT 0,
    CreateDatePhoto @DATETIME NOT NULL,
    Path VARCHAR(260) NOT NULL DEFAULT ''
);
CREATE INDEX IX_DriversPhoto_Driver ON DriversPhoto (Driver, CreateDatePhoto);
CREATE INDEX IX_DriversPhoto_Date ON DriversPhoto (CreateDatePhoto);
