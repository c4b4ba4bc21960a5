-- The geography screens in the demo office: regions with centres and parking radii, zones
-- with remarks and near zones, a full price matrix between the four
-- zones, change times of streets and houses, today's price journal, one order's
-- taximeter rows and track; the rights of the zone, region and street screens.

INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2700, 10, 1, 'GeoRegions', 'Районы/города', NULL, 100);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2702, 20, 1, 'ExportData', 'Экспорт данных', NULL, 102);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2710, 12, 0, 'FZ_NewZone', 'Новая зона', NULL, 110);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2711, 12, 0, 'FZ_UpZone', 'Изменить зону', NULL, 111);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2712, 12, 0, 'FZ_DelZone', 'Удалить зону', NULL, 112);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2713, 12, 0, 'FZ_FastEnterZone', 'Быстрый ввод расстояний', NULL, 113);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2714, 12, 0, 'FZ_NewZoneRange', 'Новый коэффициент между зонами', NULL, 114);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2715, 12, 0, 'FZ_UpZoneRange', 'Изменить коэффициент между зонами', NULL, 115);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2716, 12, 0, 'FZ_DelZoneRange', 'Удалить коэффициент между зонами', NULL, 116);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2717, 12, 0, 'FZ_SeeAndAdd', 'Обратные пути', NULL, 117);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2718, 12, 0, 'FZ_UpKoef', 'Изменение коэффициентов', NULL, 118);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2719, 12, 0, 'FZ_Journal', 'Журнал изменений цен', NULL, 119);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2720, 2700, 0, 'FZ_AddGeoRegion', 'Новый район/город', NULL, 120);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2721, 2700, 0, 'FZ_UpGeoRegion', 'Изменить район/город', NULL, 121);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2722, 2700, 0, 'FZ_DelGeoRegion', 'Удалить район/город', NULL, 122);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2730, 13, 0, 'FS_New', 'Новая улица', NULL, 130);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2731, 13, 0, 'FS_Up', 'Изменить улицу', NULL, 131);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2732, 13, 0, 'FS_Del', 'Удалить улицу', NULL, 132);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2740, 0, 0, 'GPXCalcNew', 'Новая строка таксометра', NULL, 140);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2741, 0, 0, 'GPXCalcUpdate', 'Изменить строку таксометра', NULL, 141);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2742, 0, 0, 'GPXCalcDel', 'Удалить строку таксометра', NULL, 142);

-- Administrators see and use all of it; operators see the street actions without using them.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2700 AND 2742;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2700 AND 2742;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2730 AND 2732;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure WHERE UniKey BETWEEN 2730 AND 2732;

UPDATE GeoRegions SET radius = 3000 WHERE UniKey = 1;
UPDATE GeoRegions SET radius = 2500 WHERE UniKey = 2;

UPDATE Zone SET Comment = 'Площадь у вокзала и привокзальные улицы' WHERE UniKey = 1;
UPDATE Zone SET Comment = 'Исторический центр' WHERE UniKey = 2;
UPDATE Zone SET Comment = 'Вдоль реки' WHERE UniKey = 3;
UPDATE Zone SET Comment = 'Рынок и окрестности' WHERE UniKey = 4;



-- Near zones: the one pair of the drivers' server's demo (1 to 2).

-- The rest of the matrix: every route both ways, the same distance, time and coefficient
-- each way.
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (1, 1, 1.0, 1, 3);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (1, 4, 4.4, 1.75, 13);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (2, 1, 1.5, 1.25, 5);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (2, 2, 1.0, 1, 3);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (2, 3, 2.0, 1.25, 6);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (3, 1, 4.2, 2, 12);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (3, 2, 2.0, 1.25, 6);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (3, 3, 1.0, 1, 3);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (3, 4, 2.0, 1.25, 6);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (4, 1, 4.4, 1.75, 13);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (4, 2, 3.2, 1.5, 9);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (4, 3, 2.0, 1.25, 6);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price, MinBetweenZone) VALUES (4, 4, 1.0, 1, 3);
UPDATE ZONERANGE SET MinBetweenZone = 5 WHERE ZoneFrom = 1 AND ZoneTo = 2;
UPDATE ZONERANGE SET MinBetweenZone = 12 WHERE ZoneFrom = 1 AND ZoneTo = 3;
UPDATE ZONERANGE SET MinBetweenZone = 9 WHERE ZoneFrom = 2 AND ZoneTo = 4;

UPDATE LegalPerson SET email = 'dispatch@zavod.example' WHERE INN = '5000000000';

--@sqlite
UPDATE ZONERANGE SET DateUpdate = datetime(@NOW);
UPDATE COD_STREET SET UpdateDate = datetime(@NOW);
UPDATE COD_HOUSE SET DateCreate = datetime(@NOW), DateUpdate = datetime(@NOW);
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (2, 1, NULL, 1.25, datetime(@NOW, 'start of day', '+9 hours'), 'Белов Андрей Николаевич', 1);
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (3, 4, 1.1, 1.25, datetime(@NOW, 'start of day', '+9 hours', '+5 minutes'), 'Белов Андрей Николаевич', 2);
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (4, 4, 1.2, 0, datetime(@NOW, 'start of day', '+9 hours', '+7 minutes'), 'Белов Андрей Николаевич', 3);
--@end
--@postgres
UPDATE ZONERANGE SET DateUpdate = @NOW;
UPDATE COD_STREET SET UpdateDate = @NOW;
UPDATE COD_HOUSE SET DateCreate = @NOW, DateUpdate = @NOW;
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (2, 1, NULL, 1.25, CAST(@NOW AS DATE) + INTERVAL '9 hours', 'Белов Андрей Николаевич', 1);
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (3, 4, 1.1, 1.25, CAST(@NOW AS DATE) + INTERVAL '9 hours 5 minutes', 'Белов Андрей Николаевич', 2);
INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange)
    VALUES (4, 4, 1.2, 0, CAST(@NOW AS DATE) + INTERVAL '9 hours 7 minutes', 'Белов Андрей Николаевич', 3);
--@end

-- The closed order of the demo road: its taximeter rows and its track from the station to the market.
INSERT INTO GPXCalc (Zakaz, Driver, DateBegin, DateEnd, Price, Summa, CountElement, TrackPoints, MaxSpeed, GPXCalcType, Comment)
    SELECT MAX(UniKey), 1, '2026-03-02 10:00:00', '2026-03-02 10:01:00', 50, 50, 1, 0, 0, 1, 'посадка' FROM base;
INSERT INTO GPXCalc (Zakaz, Driver, DateBegin, DateEnd, Price, Summa, CountElement, TrackPoints, MaxSpeed, GPXCalcType, Comment)
    SELECT MAX(UniKey), 1, '2026-03-02 10:01:00', '2026-03-02 10:15:00', 20, 126, 6.3, 5, 54.5, 3, 'город' FROM base;
INSERT INTO GPXCalc (Zakaz, Driver, DateBegin, DateEnd, Price, Summa, CountElement, TrackPoints, MaxSpeed, GPXCalcType, Comment)
    SELECT MAX(UniKey), 1, '2026-03-02 10:15:00', '2026-03-02 10:19:00', 3, 12, 4, 0, 0, 8, 'ожидание' FROM base;

INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) SELECT MAX(UniKey), 1, '2026-03-02 10:01:00', 55.752, 37.6175, 150 FROM base;
INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) SELECT MAX(UniKey), 1, '2026-03-02 10:04:00', 55.75, 37.623, 148 FROM base;
INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) SELECT MAX(UniKey), 1, '2026-03-02 10:07:00', 55.745, 37.629, 145 FROM base;
INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) SELECT MAX(UniKey), 1, '2026-03-02 10:10:00', 55.74, 37.634, 143 FROM base;
INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) SELECT MAX(UniKey), 1, '2026-03-02 10:13:00', 55.7352, 37.6405, 141 FROM base;
