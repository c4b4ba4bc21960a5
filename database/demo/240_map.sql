-- The demo city on the map: region centres, zone colours and the polygons the zones
-- did not have yet.
UPDATE GeoRegions SET lat = 55.7540, lon = 37.6180 WHERE UniKey = 1;
UPDATE GeoRegions SET lat = 55.7380, lon = 37.6340 WHERE UniKey = 2;

UPDATE Zone SET PolygonColor = 255 WHERE UniKey = 1;
UPDATE Zone SET PolygonColor = 40960 WHERE UniKey = 2;
UPDATE Zone SET PolygonColor = 16711680 WHERE UniKey = 3;
UPDATE Zone SET PolygonColor = 42495 WHERE UniKey = 4;

INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (2, 1, 55.7545, 37.6120);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (2, 2, 55.7590, 37.6120);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (2, 3, 55.7590, 37.6230);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (2, 4, 55.7545, 37.6230);

INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (3, 1, 55.7370, 37.6240);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (3, 2, 55.7430, 37.6240);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (3, 3, 55.7430, 37.6360);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (3, 4, 55.7370, 37.6360);

-- The market is drawn in one self-crossing stroke that goes round its middle twice: the
-- winding rule counts the middle in, the even-odd rule leaves it out.
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 1, 55.7330, 37.6380);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 2, 55.7330, 37.6410);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 3, 55.7360, 37.6410);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 4, 55.7360, 37.6390);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 5, 55.7340, 37.6390);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 6, 55.7340, 37.6420);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 7, 55.7370, 37.6420);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (4, 8, 55.7370, 37.6380);
