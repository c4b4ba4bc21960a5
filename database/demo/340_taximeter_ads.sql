-- Taximeter price rows of the city tariff: boarding, then the kilometres in two ranges.
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (1, 1, 100, 0, 0, NULL, '2026-01-01 00:00:00', 1);
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (1, 3, 25, 0, 5, NULL, '2026-01-01 00:00:00', 1);
INSERT INTO GPXRate (Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey, DateCreate, UserCreate)
VALUES (1, 3, 20, 5, 1000, NULL, '2026-01-01 00:00:00', 1);

-- Announcements: the employees' running line, one for every driver, one for the minivans
-- only, and one for drivers that has ended.
INSERT INTO ADS (AdsType, ShortName, AdsText, DateBegin, DateEnd, UserCreate, DateCreate, CarType)
VALUES (0, 'Планёрка', 'В пятницу в 10:00 планёрка операторов в большом зале.', '2026-01-01 00:00:00', NULL, 1, '2026-01-01 00:00:00', NULL);
INSERT INTO ADS (AdsType, ShortName, AdsText, DateBegin, DateEnd, UserCreate, DateCreate, CarType)
VALUES (1, 'Зимняя резина', 'Проверьте шины: с 1 декабря работаем только на зимней резине.', '2026-01-01 00:00:00', NULL, 1, '2026-01-01 00:00:00', NULL);
INSERT INTO ADS (AdsType, ShortName, AdsText, DateBegin, DateEnd, UserCreate, DateCreate, CarType)
VALUES (1, 'Вокзал', 'Минивэны: у вокзала новая стоянка для групп с багажом.', '2026-01-01 00:00:00', '2099-12-31 23:59:00', 1, '2026-01-01 00:00:00', 3);
INSERT INTO ADS (AdsType, ShortName, AdsText, DateBegin, DateEnd, UserCreate, DateCreate, CarType)
VALUES (1, 'Праздники', 'Новогодний тариф действовал до 5 января.', '2025-12-25 00:00:00', '2026-01-05 23:59:00', 1, '2025-12-20 00:00:00', NULL);

-- A second finished order of the first driver, cashless, for his history list.
INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, Driver, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, Debt, Rate, FullTrace, Phone, LPSrc, DateIn, DateBegin, DateEnd, isClearing)
VALUES (100, 1, 1, 2, 1, 1, 1, 'Садовая ул.', '3', 'Вокзальная площадь', '1', 180, 30, 1, 'Садовая ул. 3 - Вокзальная площадь 1', '+79001112239', 1, '2026-01-09 18:00:00', '2026-01-09 18:04:00', '2026-01-09 18:30:00', 1);
