-- The geography tables under the names the street classifier import, the house geocoding
-- and the zone binding share with the street screens: geo regions with their centre,
-- streets with their post index, house patterns, parity, surcharge and alternative name,
-- and the houses of a street with their coordinates. Rows are carried over.
ALTER TABLE GeoRegion RENAME TO GeoRegions;
ALTER TABLE GeoRegions RENAME COLUMN RegionName TO NameGeoRegion;
ALTER TABLE GeoRegions ADD COLUMN lat @FLOAT NOT NULL DEFAULT 0;
ALTER TABLE GeoRegions ADD COLUMN lon @FLOAT NOT NULL DEFAULT 0;

-- Zone 0 stands for a street bound to no zone yet.
ALTER TABLE Streets RENAME TO COD_STREET;
ALTER TABLE COD_STREET RENAME COLUMN StreetName TO NAME_STREET;
ALTER TABLE COD_STREET ADD COLUMN POST_INDEX VARCHAR(6);
ALTER TABLE COD_STREET ADD COLUMN Patterns VARCHAR(1024);
ALTER TABLE COD_STREET ADD COLUMN Parity INTEGER NOT NULL DEFAULT 0;
ALTER TABLE COD_STREET ADD COLUMN AddSum @MONEY NOT NULL DEFAULT 0;
ALTER TABLE COD_STREET ADD COLUMN alternative_name VARCHAR(200);
CREATE INDEX IX_COD_STREET_Zone ON COD_STREET (Zone);

-- Coordinates NULL or 0: not geocoded yet.
CREATE TABLE COD_HOUSE (
    UniKey @KEY,
    Street INTEGER NOT NULL,
    House VARCHAR(16) NOT NULL,
    lat @FLOAT,
    lon @FLOAT
);
CREATE INDEX IX_COD_HOUSE_Street ON COD_HOUSE (Street);

-- The call journal's rows; FileName is the recording relative to the recordings folder.
CREATE TABLE PhoneHistory (
    UniKey @KEY,
    DateOfCall @DATETIME NOT NULL,
    FileName VARCHAR(260)
);
CREATE INDEX IX_PhoneHistory_DateOfCall ON PhoneHistory (DateOfCall);

-- A driver's photo shown as a car's picture; such photos are never cleaned up.
CREATE TABLE DriverPhotoCarLink (
    UniKey @KEY,
    DriverPhotoKey BIGINT NOT NULL,
    Car INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_DriverPhotoCarLink_Photo ON DriverPhotoCarLink (DriverPhotoKey);
