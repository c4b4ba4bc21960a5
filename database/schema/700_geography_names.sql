-- The geography tables under the names the street classifier import, the house geocoding
-- and the zone binding share with the street screens: geo regions, streets with their
-- post index, and the houses of a street with their zone and coordinates. Rows are
-- carried over; the streets' zone patterns, the region centres and the houses table come
-- from earlier levels and only change names here.
ALTER TABLE GeoRegion RENAME TO GeoRegions;
ALTER TABLE GeoRegions RENAME COLUMN RegionName TO NameGeoRegion;

-- Zone 0 stands for a street bound to no zone yet.
ALTER TABLE Streets RENAME TO COD_STREET;
ALTER TABLE COD_STREET RENAME COLUMN StreetName TO NAME_STREET;
ALTER TABLE COD_STREET ADD COLUMN POST_INDEX VARCHAR(6);
CREATE INDEX IX_COD_STREET_Zone ON COD_STREET (Zone);

-- Coordinates 0: not geocoded yet. The house number column keeps its name, which both
-- backends match as House as well.
ALTER TABLE HOUSE RENAME TO COD_HOUSE;
DROP INDEX IX_HOUSE_Street;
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

-- One call of the journal (made here, where the journal table is): who called, on which channel, and the order it led to.
ALTER TABLE PhoneHistory ADD COLUMN Zakaz BIGINT;
ALTER TABLE PhoneHistory ADD COLUMN Phone VARCHAR(20);
ALTER TABLE PhoneHistory ADD COLUMN InnerPhone VARCHAR(20);
ALTER TABLE PhoneHistory ADD COLUMN isInOut @BIT;
ALTER TABLE PhoneHistory ADD COLUMN PhoneKey INTEGER;
ALTER TABLE PhoneHistory ADD COLUMN ChannelName VARCHAR(100);
ALTER TABLE PhoneHistory ADD COLUMN State INTEGER;
ALTER TABLE PhoneHistory ADD COLUMN OrderSrc INTEGER;
