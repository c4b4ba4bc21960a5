-- The station's neighbour zone for offers, and two tariff groups the drivers of cars may
-- choose from. (Every zone's polygon comes with the map's demo.)
-- Orders of the station may be offered to the drivers in the centre, not the other way round.
INSERT INTO ZoneNear (ZoneMain, ZoneNear) VALUES (1, 2);

-- Group 1 comes with the tariffs' demo and is offered for cars there too.
INSERT INTO DriverTaksaGroup (UniKeyDTG, isEnabled, ShortName, LongName, TimeChanging, HoursChanging, DateCreate)
VALUES (2, 1, 'Смена', '500 в смену, заказы без процента', '1899-12-30 07:00:00', 0, '2026-01-01 00:00:00');
INSERT INTO ZakazTypeDGTLink (ZakazTypeKey, DriverTaksaGroup) VALUES (1, 2);
