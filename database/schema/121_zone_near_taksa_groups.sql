-- Near zones: directed pairs, so that B near to A does not make A near to B. The drivers'
-- server offers an order of a zone to the drivers of its near zones too.
CREATE TABLE ZoneNear (
    UniKey @KEY,
    ZoneMain INTEGER NOT NULL,
    ZoneNear INTEGER NOT NULL
);
CREATE UNIQUE INDEX IX_ZoneNear_Pair ON ZoneNear (ZoneMain, ZoneNear);
