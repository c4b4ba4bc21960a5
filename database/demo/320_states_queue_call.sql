-- The drivers queue of the demo city. Four drivers are on line through their applications,
-- with positions in two zones (one without a position yet); the drivers' server takes them off
-- line when it starts, until their applications log in again. Beside them the dispatcher put
-- three drivers on line by radio this morning, free in the centre's queue, and one driver
-- without the application, busy on his order: these stay on line whatever the server does,
-- and a newcomer logs in with the free ones' logins (scripts/run and the README name them).
UPDATE DriversPlace SET isOnline = 1, ClientType = 1, lat = 55.7558, lon = 37.6173 WHERE Driver = 1;
UPDATE DriversPlace SET isOnline = 1, ClientType = 5, lat = 55.7601, lon = 37.6250 WHERE Driver = 2;
UPDATE DriversPlace SET isOnline = 1, ClientType = 1, lat = 55.7489, lon = 37.6001 WHERE Driver = 5;
UPDATE DriversPlace SET isOnline = 1, ClientType = 1, lat = 0, lon = 0
    WHERE Driver = (SELECT UniKey FROM DRIVERS WHERE JLogin = 'volkov');
UPDATE DriversPlace SET isOnline = 1, ClientType = 0, Zone = 2, GeoRegion = 1, RatingFinal = 75,
    Queue = CASE (SELECT COALESCE(JLogin, FA) FROM DRIVERS D WHERE D.UniKey = DriversPlace.Driver)
        WHEN 'novikov' THEN 2 WHEN 'oneil' THEN 3 WHEN 'morozov' THEN 4 ELSE 5 END,
    lat = CASE (SELECT COALESCE(JLogin, FA) FROM DRIVERS D WHERE D.UniKey = DriversPlace.Driver)
        WHEN 'novikov' THEN 55.7560 WHEN 'oneil' THEN 55.7570 WHEN 'morozov' THEN 55.7580 ELSE 55.7565 END,
    lon = CASE (SELECT COALESCE(JLogin, FA) FROM DRIVERS D WHERE D.UniKey = DriversPlace.Driver)
        WHEN 'novikov' THEN 37.6150 WHEN 'oneil' THEN 37.6180 WHEN 'morozov' THEN 37.6200 ELSE 37.6210 END
    WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE COALESCE(JLogin, FA) IN ('novikov', 'oneil', 'morozov', 'Федоров'));
--@sqlite
UPDATE DriversPlace SET DateUpdate = datetime(@NOW), LastActivity = datetime(@NOW) WHERE isOnline = 1;
INSERT INTO DriverOnlineHistory (Driver, DateBegin, isManual, ClientType)
    SELECT Driver, MAX(datetime(@NOW, 'start of day'), datetime(@NOW, '-2 hours')), 1, 0
    FROM DriversPlace WHERE isOnline = 1 AND ClientType = 0 ORDER BY Driver;
--@end
--@postgres
UPDATE DriversPlace SET DateUpdate = @NOW, LastActivity = @NOW WHERE isOnline = 1;
INSERT INTO DriverOnlineHistory (Driver, DateBegin, isManual, ClientType)
    SELECT Driver, GREATEST(date_trunc('day', @NOW), @NOW - interval '2 hours'), 1, 0
    FROM DriversPlace WHERE isOnline = 1 AND ClientType = 0 ORDER BY Driver;
--@end

-- Rows the consoles' demo already set stay as they are. Administrators see every open state in their consoles; operators do not see orders
-- already closed or passed to another service.
INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible)
SELECT ZP.ZPLACE, C.ConsoleType, 1, CASE WHEN ZP.ZPLACE < 100 THEN 1 ELSE 0 END
FROM ZAKAZ_PLACE ZP CROSS JOIN (SELECT 0 AS ConsoleType UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3
    UNION ALL SELECT 4 UNION ALL SELECT 10 UNION ALL SELECT 11) C
WHERE NOT EXISTS (SELECT 1 FROM ZakazPlaceVisible V
    WHERE V.ZakazPlace = ZP.ZPLACE AND V.ConsoleType = C.ConsoleType AND V.Profile = 1);
INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible)
SELECT ZP.ZPLACE, C.ConsoleType, 2, CASE WHEN ZP.ZPLACE IN (15, 100) THEN 0 ELSE 1 END
FROM ZAKAZ_PLACE ZP CROSS JOIN (SELECT 0 AS ConsoleType UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3
    UNION ALL SELECT 4 UNION ALL SELECT 10 UNION ALL SELECT 11) C
WHERE NOT EXISTS (SELECT 1 FROM ZakazPlaceVisible V
    WHERE V.ZakazPlace = ZP.ZPLACE AND V.ConsoleType = C.ConsoleType AND V.Profile = 2);

INSERT INTO AudioFiles (AudioName, FileName) VALUES ('Здравствуйте', 'hello.wav');
INSERT INTO AudioFiles (AudioName, FileName) VALUES ('К вам выехала машина', 'car_going.wav');
INSERT INTO AudioFiles (AudioName, FileName) VALUES ('Машина ожидает', 'car_waiting.wav');
INSERT INTO ZakazPlaceAudio (ZakazPlace, AudioFile, Pos) VALUES (13, 1, 1);
INSERT INTO ZakazPlaceAudio (ZakazPlace, AudioFile, Pos) VALUES (13, 2, 2);

-- The order states screen under administration, the rights of the queue panel and of the
-- state editor; the report designer's entry takes the action's caption.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3200, 20, 1, 'ZakazPlaces', 'Статусы заказов', NULL, 36);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3201, 3200, 0, 'up_ZakazPlace', 'Изменить статус заказа', NULL, 37);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3210, 0, 0, 'TaxiRating', 'Панель Где машины', NULL, 60);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3211, 3210, 0, 'TR_QueueUp', 'На позицию вверх в очереди', NULL, 61);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3212, 3210, 0, 'TR_QueueDown', 'На позицию вниз в очереди', NULL, 62);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3213, 3210, 0, 'TR_QueueEnd', 'В конец очереди', NULL, 63);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3214, 3210, 0, 'TR_QueueFirst', 'В начало очереди', NULL, 64);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3215, 3210, 0, 'TR_TaxiRatingAsGrid', 'В виде списка', NULL, 65);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3216, 3210, 0, 'TR_TaxiRatingAsTree', 'В виде дерева', NULL, 66);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3217, 3210, 0, 'TR_TaxiRatingAsBox', 'В виде квадратиков', NULL, 67);
UPDATE PStructure SET SNameDisplay = 'Конструктор отчетов' WHERE SNameIn = 'ReportDesign';

INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
SELECT 1, SNameIn, D.DNameIn, 1 FROM PStructure CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') D
WHERE UniKey BETWEEN 3200 AND 3217;
-- Operators see the queue in every view but do not move drivers in it.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
SELECT 2, SNameIn, D.DNameIn, 1 FROM PStructure CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') D
WHERE SNameIn IN ('TaxiRating', 'TR_TaxiRatingAsGrid', 'TR_TaxiRatingAsTree', 'TR_TaxiRatingAsBox');

-- How the queue view paints: drivers silent for ten minutes turn grey; banned, offline
-- and zone-less drivers have colours of their own.
UPDATE PROPERTIES SET TimeDriverLookup = 10, ShapeColorCarBan = 8421631, ShapeColorCarOfflineFree = 14474460,
    ShapeColorCarOfflineBusy = 11119017, ShapeColorCarUnknownGeo = 8454143;
