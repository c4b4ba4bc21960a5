-- What the map draws: each zone's polygon colour (red in the low byte, then green, then
-- blue; yellow until someone picks one) and the centre of each geo region.
ALTER TABLE Zone ADD COLUMN PolygonColor INTEGER NOT NULL DEFAULT 65535;
ALTER TABLE GeoRegion ADD COLUMN lat @FLOAT NOT NULL DEFAULT 0;
ALTER TABLE GeoRegion ADD COLUMN lon @FLOAT NOT NULL DEFAULT 0;
