-- The demo city's tariffs, order types and driver tariffs as the administrator keeps them.

-- Units and cash desks the screens choose from.
UPDATE OtherServices SET Measure = 1;
INSERT INTO Measure (MeasureName) VALUES ('шт.');
INSERT INTO CashTypes (CashName) VALUES ('Основная касса');
INSERT INTO CashTypes (CashName) VALUES ('Безналичный счет');
INSERT INTO ZembaCarrierType (CarrierType, CarrierTypeName) VALUES (1, 'Легковой автомобиль');
INSERT INTO ZembaCarrierType (CarrierType, CarrierTypeName) VALUES (2, 'Минивэн');

-- The taxi service belongs to the office's own company, in its colour, with its web tariff.
UPDATE LPSrc SET LP = (SELECT MIN(UniKey) FROM LegalPerson WHERE IsOwnOrg = 1), SMPP_name = 'DORVIK', WEBPhone = '88005553535',
    TaxiNameColor = 16711935, WEBRateDefault = 1 WHERE UniKey = 1;
UPDATE LPSrcRateLink SET Pos = 1 WHERE LPSrc = 1 AND Rate = 1;
UPDATE LPSrcRateLink SET Pos = 2 WHERE LPSrc = 1 AND Rate = 2;
UPDATE LPSrcGeoLink SET Pos = GeoRegion WHERE LPSrc = 1;

-- Day, night and the disabled intercity tariff: what passengers and drivers see of them.
UPDATE Rates SET isWEB = 1, RateNameWEB = 'Городской', RateWEBComments = 'Поездки по городу днем.', TaksaType = 0,
    taxi_percent = 10, taxi_taksa = 5, taxi_calc = 0, GPSLimitSpeedTo = 10, GPSLimitSpeedFrom = 11, GPSLimitTimeTo = 60,
    GPSLimitTimeFrom = 60, GPSNoSatTime = 10, PriceRoundType = 1, HourPayType = 1 WHERE UniKey = 1;
UPDATE Rates SET isWEB = 1, RateNameWEB = 'Ночной', RateWEBComments = 'Поездки с 22:00 до 06:00.', TaksaType = 1,
    taxi_percent = 12, taxi_taksa = 10, taxi_calc = 300, PriceRoundType = 3, HourPayType = 0 WHERE UniKey = 2;
UPDATE Rates SET isWEB = 0, TaksaType = 2, taxi_taksa = 500 WHERE UniKey = 3;

-- Sub-lists: the child seat goes into every day order, drivers may add either service,
-- drivers may close a night order as a false call, taximeter rows, an extra charge.
INSERT INTO Rate_OtherService_Link_Driver (Rate, OtherService, Pos) VALUES (1, 1, 1);
INSERT INTO Rate_OtherService_Link_Driver (Rate, OtherService, Pos) VALUES (1, 2, 2);
INSERT INTO Rate_ZakazExitType_Link (Rate, ZakazExitType) VALUES (2, 4);
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (1, 1, 20, 0, 10, NULL, '2026-01-05 10:00:00', 1);
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (1, 1, 15, 10, 0, NULL, '2026-01-05 10:00:00', 1);
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (2, 2, 5, 0, 0, NULL, '2026-01-05 10:00:00', 1);
INSERT INTO RateDriverTaksa (Rate, DATEIN, DATEOUT, drv_taksa, drv_percent, Comment, DateCreate, DateUpdate, UserCreate, UserUpdate)
VALUES (2, '2026-01-01 00:00:00', NULL, 20, 0, 'Ночная доплата', '2026-01-01 09:00:00', '2026-01-01 09:00:00', 1, 1);

-- Order types: the first is the default, each has its icon; the colours stay as the
-- drivers' server has shown them so far.
UPDATE ZAKAZ_TYPE SET isDefault = 1, ZembaCarrierType = 1, TC_image_index = 1, LimitPredv = 10, JShowTaximeterStart = 1,
    JShowTaximeterStop = 1, isMakePhoto = 1 WHERE UniKey = 1;
UPDATE ZAKAZ_TYPE SET TC_image_index = 2, LimitPredv = 10 WHERE UniKey = 2;
UPDATE ZAKAZ_TYPE SET ZembaCarrierType = 2, TC_image_index = 3, LimitPredv = 5 WHERE UniKey = 3;
-- A minivan circle also offers its orders to estate cars.
INSERT INTO CarTypeAnalogAdd (CarTypeJava, CarType)
SELECT UniKey, 2 FROM ZakazTypeJava WHERE ZAKAZ_TYPE = 3 AND JNumCircle = 1;

-- Every demo driver pays by the day tariff's driver tariff.
INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa, taxi_calc, TaksaType, Rate, isDefault)
SELECT UniKey, '2026-01-01 00:00:00', 10, 5, 0, 0, 1, 1 FROM DRIVERS;

-- A complex tariff: a share of each order and a daily charge, offered for cars.
INSERT INTO DriverTaksaGroup (UniKeyDTG, isEnabled, ShortName, LongName, TimeChanging, HoursChanging, ClearingPercent, ClearingFixed,
    DateCreate, UserCreate)
VALUES (1, 1, 'Смена+5%', '5% с заказа и 300 в сутки', '1899-12-30 23:59:59', 0, 0, 0, '2026-01-01 09:00:00', 1);
INSERT INTO DriverTaksaItem (DriverTaksaGroup, TaksaType, DateBegin, TaksaPercent, Rate, Comment, DateUpdate, UserUpdate)
VALUES (1, 1, '2026-01-01 23:59:59', 5, 1, 'С каждого заказа', '2026-01-01 09:00:00', 1);
INSERT INTO DriverTaksaItem (DriverTaksaGroup, TaksaType, DateBegin, TaksaFixed, WeekDayTimeBegin, WeekDayTimeEnd, TaksaCash,
    TaksaCashIn, Comment, DateUpdate, UserUpdate)
VALUES (1, 2, '2026-01-01 23:59:59', 300, '1899-12-30 00:00:00', '1899-12-30 23:59:59', 1, 2, 'Суточный сбор',
    '2026-01-01 09:00:00', 1);
INSERT INTO ZakazTypeDGTLink (ZakazTypeKey, DriverTaksaGroup) VALUES (1, 1);

-- Navigation and the rights keys of these screens; administrators hold them all.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2600, 10, 1, 'OtherServices', 'Дополнительные услуги', NULL, 25);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2601, 10, 1, 'TransportType', 'Типы транспортных средств', NULL, 26);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2602, 10, 1, 'DriverTaksaGroup', 'Комплексные тарифы водителей', NULL, 27);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2603, 1, 1, 'GeoTaxi', 'Где машины', NULL, 14);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2610, 14, 0, 'RatesNew', 'Новый тариф', NULL, 60);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2611, 14, 0, 'RatesUpdate', 'Изменить тариф', NULL, 61);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2612, 14, 0, 'RatesDel', 'Удалить тариф', NULL, 62);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2613, 14, 0, 'RatesSetToDrivers', 'Установить тариф водителям', NULL, 63);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2614, 14, 0, 'RateChangeDriver', 'Изменить тариф водителям', NULL, 64);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2620, 2600, 0, 'OSNew', 'Новая услуга', NULL, 65);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2621, 2600, 0, 'OsUpdate', 'Изменить услугу', NULL, 66);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2622, 2600, 0, 'OSDel', 'Удалить услугу', NULL, 67);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2630, 2601, 0, 'TC_New', 'Новый тип ТС', NULL, 68);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2631, 2601, 0, 'TC_Up', 'Изменить тип ТС', NULL, 69);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2632, 2601, 0, 'TC_Del', 'Удалить тип ТС', NULL, 70);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2633, 2601, 0, 'TC_ToUp', 'Тип ТС вверх', NULL, 71);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2634, 2601, 0, 'TC_Down', 'Тип ТС вниз', NULL, 72);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2640, 2602, 0, 'DriverTaksaGroupNew', 'Новый комплексный тариф', NULL, 73);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2641, 2602, 0, 'DriverTaksaGroupUpdate', 'Изменить комплексный тариф', NULL, 74);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2642, 2602, 0, 'DriverTaksaGroupDel', 'Удалить комплексный тариф', NULL, 75);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2650, 14, 0, 'GPXCalcNew', 'Новый расчет трека', NULL, 76);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2651, 14, 0, 'GPXCalcUpdate', 'Изменить расчет трека', NULL, 77);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2652, 14, 0, 'GPXCalcDel', 'Удалить расчет трека', NULL, 78);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2600 AND 2699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2600 AND 2699;
