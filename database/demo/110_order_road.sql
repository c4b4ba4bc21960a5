-- The road of an order in the demo city: distribution circles for the order types, orders
-- in every state the drivers' server meets, and working drivers standing in zone queues.

-- Легковой (1): first the drivers of the pickup zone, two at a time, then any free driver,
-- then the order goes back to the operators (state 1).
INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty, JShowAsFree)
VALUES (1, 1, 2, 2, 20, 2, 60, 0, 1, 0, 0);
INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty, JShowAsFree)
VALUES (1, 2, 1, 3, 20, 1, 40, 1, 1, 1, 1);
-- Универсал (2): the zone's drivers, then any driver, then state 1.
INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty)
VALUES (2, 1, 2, 1, 25, 1, 30, 0, 1, 1);
INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty)
VALUES (2, 2, 1, 2, 25, 1, 30, 1, 1, 1);
-- Минивэн (3): any free driver, then state 1.
INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty)
VALUES (3, 1, 1, 2, 30, 1, 60, 1, 1, 1);

INSERT INTO CarTypeAnalog (CarTypeMain, CarTypeAnalog) VALUES (1, 2);

-- Working drivers: a car, a zone, a queue place and a rating.
UPDATE DRIVERS SET Car = UniKey;
UPDATE DriversPlace SET Zone = 1, GeoRegion = 1, Queue = 1, RatingFinal = 90 WHERE Driver = 1;
UPDATE DriversPlace SET Zone = 1, GeoRegion = 1, Queue = 2, RatingFinal = 80 WHERE Driver = 2;
UPDATE DriversPlace SET Zone = 2, GeoRegion = 1, Queue = 1, RatingFinal = 85 WHERE Driver = 5;

-- Orders: searching, two pre-orders on their timers (one due, one later), one taken, one in
-- distribution and one closed.
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn)
VALUES (1, 1, 2, 4, 1, 2, 'Ленина ул.', '10', 'Садовая ул.', '3', 250, 1, 'Ленина ул. 10 - Садовая ул. 3', '+79001112233', 1, '2026-01-10 09:00:00');
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, isPredv, PREDV, PREDV_DATETIME, PREDV_MIN)
VALUES (11, 1, 1, 3, 1, 2, 'Вокзальная площадь', '1', 'Набережная ул.', '12', 400, 1, 'Вокзальная площадь 1 - Набережная ул. 12', '+79001112234', 1, '2026-01-10 08:00:00', 1, '2026-01-10 09:40:00', '2026-01-10 10:00:00', 20);
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, isPredv, PREDV, PREDV_DATETIME, PREDV_MIN)
VALUES (11, 2, 2, 1, 1, 1, 'Советская ул.', '8', 'Вокзальная площадь', '1', 300, 1, 'Советская ул. 8 - Вокзальная площадь 1', '+79001112235', 1, '2026-01-10 08:30:00', 1, '2099-06-01 07:40:00', '2099-06-01 08:00:00', 20);
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, Driver, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, DateBegin)
VALUES (13, 1, 2, 1, 2, 1, 1, 'Вокзальная площадь', '2', 'Ленина ул.', '40', 200, 1, 'Вокзальная площадь 2 - Ленина ул. 40', '+79001112236', 1, '2026-01-10 09:10:00', '2026-01-10 09:12:00');
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn)
VALUES (14, 1, 1, 2, 1, 1, 'Вокзальная площадь', '5', 'Советская ул.', '1', 220, 1, 'Вокзальная площадь 5 - Советская ул. 1', '+79001112237', 1, '2026-01-10 09:20:00');
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, Driver, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, DateBegin, DateEnd)
VALUES (100, 1, 1, 1, 4, 1, 2, 'Вокзальная площадь', '3', 'Рыночная ул.', '9', 350, 1, 'Вокзальная площадь 3 - Рыночная ул. 9', '+79001112238', 1, '2026-01-10 07:00:00', '2026-01-10 07:05:00', '2026-01-10 07:40:00');
UPDATE DriversPlace SET isFree = 0, ActiveZakaz = (SELECT UniKey FROM base WHERE ZAKAZPLACE = 13) WHERE Driver = 2;

-- The office's drivers' settings for the demo: addresses and prices in offers, the previous
-- order after closing, queue places, pre-orders put into distribution when due, and the
-- text a driver gets when the zone he asks for is full.
UPDATE PROPERTIES SET JShowAddressFrom = 1, JShowPrice = 1, JShowNewZone = 1, JShowPrevZakaz = 1,
    JShowQueueNum = 1, JPredvZakaz = 1, JFreeZakaz = 2, JFreeShowAddressFrom = 1, JFreeShowPrice = 1,
    JShowCarsCount = 1, JToEndQueue = 3, JToEndQueueMissed = 3, JOtkazOtZakaza = 1,
    JDistributionLimitStr = 'В зоне уже %FREE свободных машин типа %TC из %LIMIT допустимых (всего %ALL)';
