-- What drivers may take themselves in the demo city: free orders, one of them cashless,
-- the orders of the first circle of Легковой shown among the free ones while offered,
-- pre-orders a driver may reserve (one whose pickup time the operator still has to agree),
-- and a driver held to his geo region.
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, isClearing, PLACE)
VALUES (1, 1, 1, 2, 1, 1, 'Советская ул.', '14', 'Ленина ул.', '2', 280, 1, 'Советская ул. 14 - Ленина ул. 2', '+79001112239', 1, '2026-01-10 09:25:00', 1, 'подъезд 3, "ООО Ромашка"');
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Rate, FullTrace, Phone, LPSrc, DateIn, isPredv)
VALUES (11, 1, 1, 2, 1, 1, 'Рыночная ул.', '4', 'Вокзальная площадь', '1', 260, 1, 'Рыночная ул. 4 - Вокзальная площадь 1', '+79001112240', 1, '2026-01-10 09:30:00', 1);
UPDATE ZakazTypeJava SET JShowAsFree = 1 WHERE ZAKAZ_TYPE = 1 AND JNumCircle = 1;

INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, Car, isJLockGeoRegion, JLockGeoRegion)
VALUES ('Волков', 'Виктор', 'Павлович', 'volkov', '6666', '2100-12-31 00:00:00', 1, 'Т678УХ', 106, '+79000000106', '2020-01-01 00:00:00', 6, 1, 1);
INSERT INTO DriversPlace (Driver, isOnline, isFree, Zone, GeoRegion, Queue, RatingFinal)
SELECT UniKey, 0, 1, 1, 1, 3, 70 FROM DRIVERS WHERE JLogin = 'volkov';

UPDATE PROPERTIES SET JShowPredvList = 1, JFreeShowZone = 1, JFreeShowRateName = 1, JFreeShowLPSrc = 1,
    JFreeShowPayType = 1, JFreeShowComment = 1, JFreeShowDateCreate = 1;
