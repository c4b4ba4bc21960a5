-- The demo office as one office, on the day its database is made.
--
-- Each working driver holds at most one order that is not closed, and that order, his place
-- on the drivers' server and his call sign name each other; the others stand free. Every call
-- sign has its period and its car, a driver's plate is his car's, every car in service has its
-- model, colour and plate, every driver pays by a tariff and every tariff group has its items.
-- The orders, the exchange, reviews, ratings, bans, outgoing payments and acts are dated from
-- the day the demo is made: the orders are today's and yesterday's, at the times of day they
-- were written with; the loader then moves what lies ahead of the moment into the hours gone.

-- Tax numbers are checked when a card is saved.
UPDATE PROPERTIES SET isControlDriverINN = 1;

-- Two fines of one kind never cover the same states: the long wait runs from "К клиенту"
-- to "Время прибытия", the late arrival from "Время прибытия" to "Такси ждет".
UPDATE FINE SET Zakaz_Place_Start = 13, Zakaz_Place_End = 2 WHERE FineName = 'Долгая подача';

-- A prefix names one phone operator.
DELETE FROM PhoneOperatorMasks WHERE UniKey IN (SELECT M.UniKey FROM PhoneOperatorMasks M
    WHERE EXISTS (SELECT 1 FROM PhoneOperatorMasks O WHERE O.PhoneMask = M.PhoneMask AND O.UniKey > M.UniKey));

-- Tariff groups: the complex one changes at midnight, the shift one charges its shift.
UPDATE DriverTaksaGroup SET TimeChanging = '1899-12-30 23:59:59' WHERE ShortName = 'Смена+5%' AND TimeChanging IS NULL;
INSERT INTO DriverTaksaItem (DriverTaksaGroup, TaksaType, DateBegin, TaksaFixed, WeekDayTimeBegin, WeekDayTimeEnd, TaksaCash,
    TaksaCashIn, Comment, DateUpdate, UserUpdate)
    SELECT UniKeyDTG, 3, '2026-01-01 07:00:00', 500, '1899-12-30 07:00:00', '1899-12-30 19:00:00', 1, 2, 'За смену',
           '2026-01-01 09:00:00', 1 FROM DriverTaksaGroup G
    WHERE NOT EXISTS (SELECT 1 FROM DriverTaksaItem I WHERE I.DriverTaksaGroup = G.UniKeyDTG);

-- Every working driver pays by the day tariff's driver tariff; a dismissed one, gone before it
-- began, by none.
DELETE FROM TAKSA WHERE DRIVER IN (SELECT UniKey FROM DRIVERS WHERE v_state = 1);
INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa, taxi_calc, TaksaType, Rate, isDefault)
    SELECT UniKey, '2026-01-01 00:00:00', 10, 5, 0, 0, 1, 1 FROM DRIVERS WHERE UniKey NOT IN (SELECT DRIVER FROM TAKSA)
    AND v_state = 0 AND (v_date_end IS NULL OR v_date_end > @NOW)
    ORDER BY UniKey;

-- Cars: Petrov drives the Kia of his link; every other driver whose car is not his gets one
-- of his own under his plate, with his call sign while he works.
UPDATE DRIVERS SET GOV_NUMBER = 'К777ММ' WHERE JLogin = 'petrov';
INSERT INTO Cars (GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk, CarType, Driver)
    SELECT CASE D.UniKey % 4 WHEN 0 THEN 'Рено Логан ' WHEN 1 THEN 'Фольксваген Поло ' WHEN 2 THEN 'Хёндэ Солярис '
                ELSE 'Лада Веста ' END || D.GOV_NUMBER,
           D.GOV_NUMBER, CASE WHEN D.v_state = 0 THEN D.TaxiNum ELSE 0 END, 0, D.CarType, D.UniKey
    FROM DRIVERS D WHERE D.GOV_NUMBER <> '' AND NOT EXISTS
        (SELECT 1 FROM Cars C WHERE C.UniKey = D.Car AND C.GOV_NUMBER LIKE '%' || D.GOV_NUMBER)
    ORDER BY D.UniKey;
UPDATE DRIVERS SET Car = (SELECT MAX(C.UniKey) FROM Cars C WHERE C.Driver = DRIVERS.UniKey AND C.GOV_NUMBER_Short = DRIVERS.GOV_NUMBER)
    WHERE EXISTS (SELECT 1 FROM Cars C WHERE C.Driver = DRIVERS.UniKey AND C.GOV_NUMBER_Short = DRIVERS.GOV_NUMBER);
INSERT INTO DriverCarLink (Driver, Car) SELECT UniKey, Car FROM DRIVERS D
    WHERE Car > 0 AND NOT EXISTS (SELECT 1 FROM DriverCarLink L WHERE L.Driver = D.UniKey AND L.Car = D.Car)
    ORDER BY UniKey;
-- A car nobody drives under a call sign shows none.
UPDATE Cars SET TaxiNum = 0 WHERE TaxiNum <> 0 AND NOT EXISTS
    (SELECT 1 FROM DRIVERS D WHERE D.Car = Cars.UniKey AND D.TaxiNum = Cars.TaxiNum AND D.v_state = 0);
-- A dismissed driver has left his car: it stays in the fleet, without a driver.
UPDATE Cars SET Driver = NULL WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE v_state = 1);
DELETE FROM DriverCarLink WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE v_state = 1);
UPDATE DRIVERS SET Car = 0, GOV_NUMBER = '' WHERE v_state = 1;
-- Every car in service has the model its description begins with, a colour and its plate
-- with the region.
UPDATE Cars SET AutoModel = (SELECT MIN(M.KeyModel) FROM CarModels M WHERE Cars.GOV_NUMBER LIKE M.NameModel || ' %')
    WHERE AutoModel IS NULL AND isJunk = 0;
UPDATE Cars SET AutoColor = (SELECT KeyColor FROM CarColors WHERE NameColor = CASE Cars.UniKey % 4
        WHEN 0 THEN 'белый' WHEN 1 THEN 'жёлтый' WHEN 2 THEN 'серебристый' ELSE 'чёрный' END)
    WHERE AutoColor IS NULL AND isJunk = 0;
UPDATE Cars SET AutoGovNumber = SUBSTR(GOV_NUMBER, LENGTH(GOV_NUMBER) - 5) || ' 77'
    WHERE COALESCE(AutoGovNumber, '') = '' AND isJunk = 0;

-- Every working call sign has its period, in the car its driver drives.
INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN)
    SELECT UniKey, Car, TaxiNum, '2026-01-01 00:00:00' FROM DRIVERS D WHERE v_state = 0 AND TaxiNum > 0
    AND NOT EXISTS (SELECT 1 FROM TAXI_DR T WHERE T.DRIVER = D.UniKey AND T.DATEOUT IS NULL)
    ORDER BY UniKey;
UPDATE TAXI_DR SET Car = (SELECT D.Car FROM DRIVERS D WHERE D.UniKey = TAXI_DR.DRIVER) WHERE DATEOUT IS NULL;

-- The orders in progress, one to a driver: the road's order "К клиенту" stays Petrov's, the
-- consoles' orders in every state go to one driver each, the closed ones to working drivers.
UPDATE base SET Driver = (SELECT UniKey FROM DRIVERS WHERE COALESCE(JLogin, FA) = CASE base.UniKey
        WHEN 4 THEN 'petrov' WHEN 6 THEN 'ivanov' WHEN 10 THEN 'ivanov' WHEN 11 THEN 'volkov' WHEN 13 THEN 'popov'
        WHEN 14 THEN 'Федоров' WHEN 15 THEN 'smirnov' WHEN 16 THEN 'vasiliev' WHEN 20 THEN 'sokolov' WHEN 21 THEN 'mikhailov'
        WHEN 27 THEN 'smirnov' WHEN 28 THEN 'smirnov' WHEN 29 THEN 'ivanov' END)
    WHERE UniKey IN (4, 6, 10, 11, 13, 14, 15, 16, 20, 21, 27, 28, 29);
UPDATE base SET TAXINUM = COALESCE((SELECT D.TaxiNum FROM DRIVERS D WHERE D.UniKey = base.Driver), 0) WHERE Driver > 0;
UPDATE DriversPlace SET ActiveZakaz = 0, isFree = 1;
UPDATE DriversPlace SET isFree = 0, ActiveZakaz = (SELECT MAX(B.UniKey) FROM base B WHERE B.Driver = DriversPlace.Driver
        AND B.ZAKAZPLACE <> 100 AND NOT (B.isPredv = 1 AND B.ZAKAZPLACE = 11))
    WHERE EXISTS (SELECT 1 FROM base B WHERE B.Driver = DriversPlace.Driver AND B.ZAKAZPLACE <> 100
        AND NOT (B.isPredv = 1 AND B.ZAKAZPLACE = 11));
UPDATE DriversPlace SET isFree = 0 WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE v_state = 1);
-- Every order names the kind of its source (the road's orders came by telephone) and its full
-- price, which is its price where no discount was given.
UPDATE base SET ModuleType = 1 WHERE ModuleType NOT IN (SELECT UniKey FROM OrderModuleType);
UPDATE base SET PriceFull = Price WHERE PriceFull < Price;

-- Dates from the day the demo is made.
--@sqlite
UPDATE base SET DateIn = datetime(DateIn, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE DateIn < '2099-01-01';
UPDATE base SET DateBegin = datetime(DateBegin, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE DateBegin < '2099-01-01';
UPDATE base SET DateEnd = datetime(DateEnd, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE DateEnd < '2099-01-01';
UPDATE base SET LASTUPDATE = datetime(LASTUPDATE, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE LASTUPDATE < '2099-01-01';
UPDATE base SET LockTime = datetime(LockTime, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE LockTime < '2099-01-01';
UPDATE base SET PREDV = datetime(PREDV, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE PREDV < '2099-01-01';
UPDATE base SET PREDV_DATETIME = datetime(PREDV_DATETIME, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE PREDV_DATETIME < '2099-01-01';
UPDATE ZembaOrder SET DATEIN = datetime(DATEIN, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE ZembaOrder SET WriteTime = datetime(WriteTime, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE ZembaOrder SET AcceptTime = datetime(AcceptTime, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE ZembaOrder SET PreliminaryTime = datetime(PreliminaryTime, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE ZembaTaxi SET LastUpdate = datetime(LastUpdate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE ZembaTariff SET LastUpdate = datetime(LastUpdate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE DriverReview SET CreateDate = datetime(CreateDate, (julianday(date(@NOW)) - julianday('2026-01-12')) || ' days');
UPDATE DriverReview SET UpdateDate = datetime(UpdateDate, (julianday(date(@NOW)) - julianday('2026-01-12')) || ' days');
UPDATE DriverReview SET FineDate = datetime(FineDate, (julianday(date(@NOW)) - julianday('2026-01-12')) || ' days');
UPDATE DriverRatingValue SET DateUpdate = datetime(DateUpdate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE DriverRatingJournal SET DateUpdate = datetime(DateUpdate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE UserGeoRegions SET DateCreated = datetime(DateCreated, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE UserZakazTypes SET DateCreated = datetime(DateCreated, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE CarRequirementLink SET DateCreate = datetime(DateCreate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE DriverCardLog SET UpdateDate = datetime(UpdateDate, (julianday(date(@NOW)) - julianday('2026-01-12')) || ' days');
UPDATE DriversBan SET DateBegin = datetime(DateBegin, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE DriversBan SET DateEnd = datetime(DateEnd, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
UPDATE BLACKLIST SET DateCreate = datetime(DateCreate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE DateCreate < '2026-01-11';
UPDATE BLACKLIST SET UpdateDate = datetime(UpdateDate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days') WHERE UpdateDate < '2026-01-11';
UPDATE WEBOrders SET DateCreate = datetime(DateCreate, (julianday(date(@NOW)) - julianday('2026-12-14')) || ' days') WHERE DateCreate >= '2026-12-14' AND DateCreate < '2026-12-15';
UPDATE WEBOrders SET DateUpdate = datetime(DateUpdate, (julianday(date(@NOW)) - julianday('2026-12-14')) || ' days') WHERE DateUpdate >= '2026-12-14' AND DateUpdate < '2026-12-15';
-- The web pre-order is for the morning after the day it was asked on.
UPDATE WEBOrders SET PredvDate = strftime('%d.%m.%Y', DateCreate, '+1 day') WHERE PredvDate = '15.12.2026';
UPDATE CashOut SET DateCreate = datetime(DateCreate, (julianday(date(@NOW)) - julianday('2026-12-02')) || ' days') WHERE DateCreate >= '2026-12-01' AND DateCreate < '2026-12-03';
UPDATE CashOut SET DateProcess = datetime(DateProcess, (julianday(date(@NOW)) - julianday('2026-12-02')) || ' days') WHERE DateProcess >= '2026-12-01' AND DateProcess < '2026-12-03';
UPDATE Acts SET UseDate = datetime(UseDate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days'),
    Datebegin = datetime(Datebegin, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days'),
    DateEnd = datetime(DateEnd, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days'),
    CreateDate = datetime(CreateDate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days'),
    LastUpdate = datetime(LastUpdate, (julianday(date(@NOW)) - julianday('2026-01-10')) || ' days');
-- The taximeter rows and the track are those of the closed order from the station to the market.
UPDATE GPXCalc SET Zakaz = (SELECT MIN(UniKey) FROM base WHERE FullTrace = 'Вокзальная площадь 3 - Рыночная ул. 9');
UPDATE GPXTrack SET Zakaz = (SELECT MIN(UniKey) FROM base WHERE FullTrace = 'Вокзальная площадь 3 - Рыночная ул. 9');
-- Two closed orders are yesterday's.
UPDATE base SET DateIn = datetime(DateIn, '-1 day'), LASTUPDATE = datetime(LASTUPDATE, '-1 day'),
    DateBegin = datetime(DateBegin, '-1 day'), DateEnd = datetime(DateEnd, '-1 day') WHERE UniKey IN (27, 28);
-- The first order's service was added with it; the closed order's taximeter and track ran on its trip.
UPDATE ZakazOtherServices SET DateCreate = (SELECT B.DateIn FROM base B WHERE B.UniKey = ZakazOtherServices.OrderKey);
UPDATE GPXCalc SET DateBegin = datetime(DateBegin, (SELECT (strftime('%s', B.DateBegin) - strftime('%s', '2026-03-02 10:00:00')) || ' seconds'
        FROM base B WHERE B.UniKey = GPXCalc.Zakaz)),
    DateEnd = datetime(DateEnd, (SELECT (strftime('%s', B.DateBegin) - strftime('%s', '2026-03-02 10:00:00')) || ' seconds'
        FROM base B WHERE B.UniKey = GPXCalc.Zakaz));
UPDATE GPXTrack SET PointTime = datetime(PointTime, (SELECT (strftime('%s', B.DateBegin) - strftime('%s', '2026-03-02 10:00:00')) || ' seconds'
        FROM base B WHERE B.UniKey = GPXTrack.Zakaz));
--@end
--@postgres
UPDATE base SET DateIn = DateIn + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE DateIn < '2099-01-01';
UPDATE base SET DateBegin = DateBegin + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE DateBegin < '2099-01-01';
UPDATE base SET DateEnd = DateEnd + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE DateEnd < '2099-01-01';
UPDATE base SET LASTUPDATE = LASTUPDATE + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE LASTUPDATE < '2099-01-01';
UPDATE base SET LockTime = LockTime + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE LockTime < '2099-01-01';
UPDATE base SET PREDV = PREDV + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE PREDV < '2099-01-01';
UPDATE base SET PREDV_DATETIME = PREDV_DATETIME + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE PREDV_DATETIME < '2099-01-01';
UPDATE ZembaOrder SET DATEIN = DATEIN + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE ZembaOrder SET WriteTime = WriteTime + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE ZembaOrder SET AcceptTime = AcceptTime + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE ZembaOrder SET PreliminaryTime = PreliminaryTime + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE ZembaTaxi SET LastUpdate = LastUpdate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE ZembaTariff SET LastUpdate = LastUpdate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE DriverReview SET CreateDate = CreateDate + (CAST(@NOW AS DATE) - DATE '2026-01-12') * INTERVAL '1 day';
UPDATE DriverReview SET UpdateDate = UpdateDate + (CAST(@NOW AS DATE) - DATE '2026-01-12') * INTERVAL '1 day';
UPDATE DriverReview SET FineDate = FineDate + (CAST(@NOW AS DATE) - DATE '2026-01-12') * INTERVAL '1 day';
UPDATE DriverRatingValue SET DateUpdate = DateUpdate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE DriverRatingJournal SET DateUpdate = DateUpdate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE UserGeoRegions SET DateCreated = DateCreated + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE UserZakazTypes SET DateCreated = DateCreated + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE CarRequirementLink SET DateCreate = DateCreate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE DriverCardLog SET UpdateDate = UpdateDate + (CAST(@NOW AS DATE) - DATE '2026-01-12') * INTERVAL '1 day';
UPDATE DriversBan SET DateBegin = DateBegin + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE DriversBan SET DateEnd = DateEnd + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
UPDATE BLACKLIST SET DateCreate = DateCreate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE DateCreate < '2026-01-11';
UPDATE BLACKLIST SET UpdateDate = UpdateDate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day' WHERE UpdateDate < '2026-01-11';
UPDATE WEBOrders SET DateCreate = DateCreate + (CAST(@NOW AS DATE) - DATE '2026-12-14') * INTERVAL '1 day' WHERE DateCreate >= '2026-12-14' AND DateCreate < '2026-12-15';
UPDATE WEBOrders SET DateUpdate = DateUpdate + (CAST(@NOW AS DATE) - DATE '2026-12-14') * INTERVAL '1 day' WHERE DateUpdate >= '2026-12-14' AND DateUpdate < '2026-12-15';
-- The web pre-order is for the morning after the day it was asked on.
UPDATE WEBOrders SET PredvDate = to_char(DateCreate + INTERVAL '1 day', 'DD.MM.YYYY') WHERE PredvDate = '15.12.2026';
UPDATE CashOut SET DateCreate = DateCreate + (CAST(@NOW AS DATE) - DATE '2026-12-02') * INTERVAL '1 day' WHERE DateCreate >= '2026-12-01' AND DateCreate < '2026-12-03';
UPDATE CashOut SET DateProcess = DateProcess + (CAST(@NOW AS DATE) - DATE '2026-12-02') * INTERVAL '1 day' WHERE DateProcess >= '2026-12-01' AND DateProcess < '2026-12-03';
UPDATE Acts SET UseDate = UseDate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day',
    Datebegin = Datebegin + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day',
    DateEnd = DateEnd + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day',
    CreateDate = CreateDate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day',
    LastUpdate = LastUpdate + (CAST(@NOW AS DATE) - DATE '2026-01-10') * INTERVAL '1 day';
-- The taximeter rows and the track are those of the closed order from the station to the market.
UPDATE GPXCalc SET Zakaz = (SELECT MIN(UniKey) FROM base WHERE FullTrace = 'Вокзальная площадь 3 - Рыночная ул. 9');
UPDATE GPXTrack SET Zakaz = (SELECT MIN(UniKey) FROM base WHERE FullTrace = 'Вокзальная площадь 3 - Рыночная ул. 9');
-- Two closed orders are yesterday's.
UPDATE base SET DateIn = DateIn - INTERVAL '1 day', LASTUPDATE = LASTUPDATE - INTERVAL '1 day',
    DateBegin = DateBegin - INTERVAL '1 day', DateEnd = DateEnd - INTERVAL '1 day' WHERE UniKey IN (27, 28);
-- The first order's service was added with it; the closed order's taximeter and track ran on its trip.
UPDATE ZakazOtherServices SET DateCreate = (SELECT B.DateIn FROM base B WHERE B.UniKey = ZakazOtherServices.OrderKey);
UPDATE GPXCalc SET DateBegin = DateBegin + ((SELECT B.DateBegin FROM base B WHERE B.UniKey = GPXCalc.Zakaz) - TIMESTAMP '2026-03-02 10:00:00'),
    DateEnd = DateEnd + ((SELECT B.DateBegin FROM base B WHERE B.UniKey = GPXCalc.Zakaz) - TIMESTAMP '2026-03-02 10:00:00');
UPDATE GPXTrack SET PointTime = PointTime + ((SELECT B.DateBegin FROM base B WHERE B.UniKey = GPXTrack.Zakaz) - TIMESTAMP '2026-03-02 10:00:00');
--@end
