-- Demo office for the desktop program: an administrator and an operator with their
-- profiles and rights, the navigation tree, two districts with zones and streets,
-- tariffs, order types, exit types, order sources and one taxi service.

INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault) VALUES (1, 'Администраторы', 0, 1);
INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault) VALUES (2, 'Операторы', 1, 1);

INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (1, 0, 1, 'ViewsGroup', 'Виды', 0, 10);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2, 1, 1, 'AdminView', 'Администратор', 1, 11);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3, 1, 1, 'OperatorView', 'Оператор', 2, 12);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4, 1, 1, 'AllToday', 'Все сегодня', NULL, 13);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (10, 0, 1, 'ReferenceGroup', 'Справочники', 3, 20);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (11, 10, 1, 'ZakazExitType', 'Тип завершения заказа', NULL, 21);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (12, 10, 1, 'Zone', 'Зоны/стоянки', NULL, 22);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (13, 10, 1, 'Streets', 'Улицы', NULL, 23);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (14, 10, 1, 'Rates', 'Тарифы', NULL, 24);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (20, 0, 1, 'AdminGroup', 'Администрирование', 4, 30);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (21, 20, 1, 'Users', 'Сотрудники', NULL, 31);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (22, 20, 1, 'Profiles', 'Профили пользователей', NULL, 32);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (23, 20, 1, 'LngMessages', 'Редактор сообщений', NULL, 33);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (24, 20, 1, 'RefreshProfile', 'Обновить профиль', NULL, 34);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (25, 20, 1, 'ServerProp', 'Общие настройки', NULL, 35);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (30, 11, 0, 'ZET_New', 'Новый вид завершения', NULL, 40);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (31, 11, 0, 'ZET_Update', 'Изменить вид завершения', NULL, 41);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (32, 11, 0, 'ZET_Del', 'Удалить вид завершения', NULL, 42);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (33, 11, 0, 'ZET_Up', 'Вверх', NULL, 43);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (34, 11, 0, 'ZET_Down', 'Вниз', NULL, 44);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (35, 0, 0, 'ReportDesign', 'Дизайнер отчетов', NULL, 50);

-- Administrators see and use everything.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure;

-- Operators: the views and the reference lists, exit types read only; the administration
-- group is hidden, so its "Обновить профиль" entry stays hidden although its own right holds.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure
    WHERE SNameIn IN ('ViewsGroup', 'OperatorView', 'AllToday', 'ReferenceGroup', 'ZakazExitType', 'Streets',
                      'RefreshProfile', 'ZET_New', 'ZET_Update', 'ZET_Del', 'ZET_Up', 'ZET_Down');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE SNameIn IN ('ViewsGroup', 'OperatorView', 'AllToday', 'ReferenceGroup', 'ZakazExitType', 'Streets',
                      'RefreshProfile');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure
    WHERE SNameIn IN ('ZET_New', 'ZET_Update', 'ZET_Del', 'ZET_Up', 'ZET_Down');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'AdminGroup', 'Visible', 0);

INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking, isDefault)
    VALUES (1, 'Белов Андрей Николаевич', 'admin', 1, 1, '', 1, 5, 1, 1);
INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking, isDefault)
    VALUES (2, 'Петрова Анна Сергеевна', 'operator', 2, 0, 'ZakazExitType', 0, 0, 1, 0);
INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking, isDefault)
    VALUES (3, 'Сидоров Олег Петрович', 'sidorov', 2, 0, '', 0, 0, 0, 0);

INSERT INTO GeoRegions (UniKey, NameGeoRegion, isEnabled) VALUES (1, 'Центральный', 1);
INSERT INTO GeoRegions (UniKey, NameGeoRegion, isEnabled) VALUES (2, 'Заречный', 1);

INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius) VALUES (1, 'Вокзал', 1, 55.7520, 37.6175, 500);
INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius) VALUES (2, 'Центр', 1, 55.7558, 37.6173, 700);
INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius) VALUES (3, 'Набережная', 2, 55.7400, 37.6300, 600);
INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius) VALUES (4, 'Рынок', 2, 55.7350, 37.6400, 400);

INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (1, 1, 55.7500, 37.6150);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (1, 2, 55.7540, 37.6150);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (1, 3, 55.7540, 37.6200);
INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (1, 4, 55.7500, 37.6200);

-- The matrix holds coefficients of a tariff's zone multiplier (its base_price): the day
-- tariff's 100 makes the station to the centre 125.
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price) VALUES (1, 2, 1.5, 1.25);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price) VALUES (1, 3, 4.2, 2);
INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, KmBetweenZone, Price) VALUES (2, 4, 3.2, 1.5);

INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Вокзальная площадь', 1, 1);
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Ленина ул.', 2, 1);
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Советская ул.', 2, 1);
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Набережная ул.', 3, 2);
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Рыночная ул.', 4, 2);
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Садовая ул.', 4, 2);

INSERT INTO Rates (UniKey, RateName, isEnabled, BasePrice, KmPrice, MinutePrice, JMinPrice) VALUES (1, 'Городской', 1, 100, 20, 5, 200);
INSERT INTO Rates (UniKey, RateName, isEnabled, BasePrice, KmPrice, MinutePrice) VALUES (2, 'Ночной', 1, 150, 25, 6);
INSERT INTO Rates (UniKey, RateName, isEnabled, BasePrice, KmPrice, MinutePrice) VALUES (3, 'Межгород', 0, 300, 18, 4);

INSERT INTO ZAKAZ_TYPE (UniKey, ZAKAZ_TYPE, TC_percent, TC_tax, isEnabled, Pos, LimitOrders) VALUES (1, 'Легковой', 0, 0, 1, 1, 1);
INSERT INTO ZAKAZ_TYPE (UniKey, ZAKAZ_TYPE, TC_percent, TC_tax, isEnabled, Pos, LimitOrders) VALUES (2, 'Универсал', 10, 0, 1, 2, 2);
INSERT INTO ZAKAZ_TYPE (UniKey, ZAKAZ_TYPE, TC_percent, TC_tax, isEnabled, Pos) VALUES (3, 'Минивэн', 20, 50, 1, 3);

INSERT INTO ZakazExit (UniKey, ZakazExitName, isError, Pos) VALUES (1, 'Выполнен', 0, 1);
INSERT INTO ZakazExit (UniKey, ZakazExitName, isError, Pos) VALUES (2, 'Отказ клиента', 1, 2);
INSERT INTO ZakazExit (UniKey, ZakazExitName, isError, Pos) VALUES (3, 'Не найдена машина', 1, 3);
INSERT INTO ZakazExit (UniKey, ZakazExitName, isError, Pos) VALUES (4, 'Ложный вызов', 1, 4);

INSERT INTO LPSrc (UniKey, LPSrcName, isEnabled) VALUES (1, 'Такси ДОРВИК', 1);
INSERT INTO LPSrcRateLink (LPSrc, Rate) VALUES (1, 1);
INSERT INTO LPSrcRateLink (LPSrc, Rate) VALUES (1, 2);
INSERT INTO LPSrcGeoLink (LPSrc, GeoRegion) VALUES (1, 1);
INSERT INTO LPSrcGeoLink (LPSrc, GeoRegion) VALUES (1, 2);

INSERT INTO OrdersSrc (UniKey, SrcName, ChannelName, isEnabled) VALUES (1, 'Телефон', 'trunk1', 1);
INSERT INTO OrdersSrc (UniKey, SrcName, ChannelName, isEnabled) VALUES (2, 'Сайт', NULL, 1);
