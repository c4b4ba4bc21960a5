-- The passengers' web server: its port open, prices by zones, requirement kinds offered.
UPDATE PROPERTIES SET WEB_TCP_PORT = 4997, WEB_CALC_PRICE_TYPE = 1, WEBRequirementsAllow = 1;

-- Two passengers who log in with the code words they were sent.
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, StatRefusal, PhoneType, Word1, isAudioRobotEnabled, sGeoRegionFrom,
    ClientNames, DateCreate, UpdateDate)
    VALUES ('89035551717', 4, 1, 0, '481516', 1, 1, 'Павел', '2026-01-10 10:00:00', '2026-01-10 10:00:00');
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, StatRefusal, PhoneType, Word1, isAudioRobotEnabled, sGeoRegionFrom,
    ClientNames, DateCreate, UpdateDate)
    VALUES ('89035552828', 0, 0, 0, '234200', 1, 2, 'Ольга', '2026-01-11 12:30:00', '2026-01-11 12:30:00');

-- Mira avenue crosses the river: houses 1 to 15, 20 and from 30 on by the embankment,
-- the rest at the market.
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, Parity, Patterns, AddSum, UpdateDate)
    VALUES ('Мира пр.', 3, 2, 0, '1-15, 20, 30-', 20, '2026-01-05 09:00:00');
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, Parity, Patterns, AddSum, UpdateDate)
    VALUES ('Мира пр.', 4, 2, 0, '16-19, 21-29', 0, '2026-01-05 09:00:00');
