-- The order card's demo: call signs of the drivers, car requirements, services a tariff
-- includes, a VIP client's and a phone's discounts, a contract with a PIN pack, tariff
-- rounding and zone prices, and a few routes and fines on the demo orders.

-- Call signs in force from the start of the year, from the working drivers' own numbers;
-- Ivanov is given his by the operator at the start of each shift.
INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN)
    SELECT UniKey, Car, TaxiNum, '2026-01-01 00:00:00' FROM DRIVERS WHERE TaxiNum > 0 AND v_state = 0 AND JLogin <> 'ivanov';

INSERT INTO CarRequirements (RequirementName, isRange) VALUES ('Детское кресло', 0);
INSERT INTO CarRequirements (RequirementName, isRange) VALUES ('Перевозка животных', 0);
INSERT INTO CarRequirements (RequirementName, isRange) VALUES ('Количество мест', 1);
INSERT INTO CarRequirementLink (Car, Requirement, ValueFrom, ValueTo)
    SELECT D.Car, R.UniKey, 0, 0 FROM DRIVERS D, CarRequirements R WHERE D.JLogin = 'ivanov' AND R.RequirementName = 'Детское кресло';
INSERT INTO CarRequirementLink (Car, Requirement, ValueFrom, ValueTo)
    SELECT D.Car, R.UniKey, 4, 7 FROM DRIVERS D, CarRequirements R WHERE D.JLogin = 'ivanov' AND R.RequirementName = 'Количество мест';

-- The night tariff includes the pet service in every new order.
INSERT INTO Rate_OtherService_Link (Rate, OtherService) SELECT 2, UniKey FROM OtherServices WHERE ServiceName = 'Перевозка животных';
UPDATE Rates SET OtherServiceCount = 1 WHERE UniKey = 2;

-- Rounding: the city tariff to fives, the night tariff up to the next 20, kilometres included.
UPDATE Rates SET PriceRoundType = 2, PriceRoundMethod = 0, KmIncluded = 2, MinutesIncluded = 10 WHERE UniKey = 1;
UPDATE Rates SET PriceRoundType = 6, PriceRoundMethod = 1, PriceRoundValue = 20 WHERE UniKey = 2;

-- Zone surcharges (the zone pairs come with the price matrix).
UPDATE Zone SET AddSum = 15 WHERE UniKey = 1;

-- The VIP client's card number and discount, and a phone's discount.
UPDATE VIP SET NUM = 'V-001', BirthDay = '1980-05-17 00:00:00', StartTravelCount = 12 WHERE TEL = '89035550101';
INSERT INTO DiscountVIP (VIP, isEnabled, DiscountPercent, DiscountCount, DateCreated)
    SELECT UniKey, 1, 10, 5, '2026-01-10 00:00:00' FROM VIP WHERE TEL = '89035550101';
INSERT INTO DiscountPhone (PhoneKey, isEnabled, isFree, FreeLimit, DiscountCount, DateCreated)
    SELECT UniKey, 1, 1, 300, 1, '2026-02-01 00:00:00' FROM BLACKLIST WHERE NUMTEL = '89161234567';

-- The factory's contract works, its boss is known, and it holds a pack of PIN codes.
UPDATE LegalPerson SET BOSS = 'Громов Аркадий Петрович' WHERE INN = '5000000000';
UPDATE Contracts SET ContractEnabled = 1, PercentForZakaz = 5, RateDefault = 1 WHERE Num = '12/26';
INSERT INTO CodePacks (Contract, PackEnabled, CreateDate, FIO, Comments)
    SELECT UniKey, 1, '2026-03-01 00:00:00', 'Секретарь', 'первая пачка' FROM Contracts WHERE Num = '12/26';
INSERT INTO PackCodes (Pack, Code) SELECT UniKey, '123456' FROM CodePacks;
INSERT INTO PackCodes (Pack, Code) SELECT UniKey, '234567' FROM CodePacks;
INSERT INTO PackCodes (Pack, Code) SELECT UniKey, '345678' FROM CodePacks;

-- The drivers' mobile numbers in the phone directory come with the drivers' screens.

-- The first demo order has a route of three points, a fine and a service. The route runs
-- between the order's own addresses (Ленина ул. 10 to Садовая ул. 3) and its legs add up to
-- the order's price.
INSERT INTO ComplexTrack (Zakaz, Position, Street, House, TrackType, Price)
    SELECT MIN(UniKey), 1, 'Ленина ул.', '10', 1, 0 FROM base;
INSERT INTO ComplexTrack (Zakaz, Position, Street, House, MStreetbegin, MStreetEnd, TrackType, Price)
    SELECT MIN(UniKey), 2, 'Советская ул.', '10', 'Ленина ул.', 'Советская ул.', 2, 150 FROM base;
INSERT INTO ComplexTrack (Zakaz, Position, Street, House, MStreetbegin, MStreetEnd, TrackType, Price)
    SELECT MIN(UniKey), 3, 'Садовая ул.', '3', 'Советская ул.', 'Садовая ул.', 6, 100 FROM base;
INSERT INTO ZakazOtherServices (OrderKey, OtherServiceKey, isSetByDriver, DateCreate)
    SELECT (SELECT MIN(UniKey) FROM base), UniKey, 0, '2026-12-01 10:00:00' FROM OtherServices WHERE ServiceName = 'Детское кресло';
