-- Cash operations of the demo office: this month's of drivers, of the first contract and
-- the first client card and of an employee, a commission booked as a second operation,
-- last month's payment of the first driver, and last month closed for every driver.

--@sqlite
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT datetime(@NOW, 'start of month', '-1 month', '+2 days', '+10 hours'), 1000, 1, 1, 'пополнение', UniKey,
           datetime(@NOW), datetime(@NOW), 1, 1 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT datetime(@NOW, 'start of day', '+8 hours'), 1500, 1, 10, 'наличные в кассу', UniKey,
           datetime(@NOW), datetime(@NOW), 1, 1 FROM DRIVERS WHERE JLogin IN ('ivanov', 'petrov');
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT datetime(@NOW, 'start of month', '+9 hours'), 250.75, 1, 5, 'по тарифу', UniKey,
           datetime(@NOW), datetime(@NOW), 1, 1 FROM DRIVERS WHERE JLogin IN ('ivanov', 'sidorov');
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, PNum, PDate, ALegalPerson, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (datetime(@NOW, 'start of month', '+11 hours'), 20000, 2, 4, 'оплата по счету', '17',
            datetime(@NOW, 'start of month'), 1, datetime(@NOW), datetime(@NOW), 1, 1);
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, Card, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (datetime(@NOW, 'start of day', '+9 hours'), 1000, 1, 8, 'пополнение карты', 1,
            datetime(@NOW), datetime(@NOW), 1, 1);
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, UserPerson, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (datetime(@NOW, 'start of day', '+10 hours'), 1500, 1, 9, 'аванс', 2,
            datetime(@NOW), datetime(@NOW), 1, 1);
INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd)
    SELECT UniKey, datetime(@NOW, 'start of month', '-1 month'), datetime(@NOW, 'start of month', '-1 second'),
           0, CASE WHEN JLogin = 'ivanov' THEN 1000 ELSE 0 END FROM DRIVERS;
--@end
--@postgres
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT date_trunc('month', @NOW) - interval '1 month' + interval '2 days 10 hours', 1000, 1, 1, 'пополнение', UniKey,
           @NOW, @NOW, 1, 1 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT date_trunc('day', @NOW) + interval '8 hours', 1500, 1, 10, 'наличные в кассу', UniKey,
           @NOW, @NOW, 1, 1 FROM DRIVERS WHERE JLogin IN ('ivanov', 'petrov');
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT date_trunc('month', @NOW) + interval '9 hours', 250.75, 1, 5, 'по тарифу', UniKey,
           @NOW, @NOW, 1, 1 FROM DRIVERS WHERE JLogin IN ('ivanov', 'sidorov');
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, PNum, PDate, ALegalPerson, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (date_trunc('month', @NOW) + interval '11 hours', 20000, 2, 4, 'оплата по счету', '17',
            date_trunc('month', @NOW), 1, @NOW, @NOW, 1, 1);
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, Card, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (date_trunc('day', @NOW) + interval '9 hours', 1000, 1, 8, 'пополнение карты', 1,
            @NOW, @NOW, 1, 1);
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, UserPerson, CreateDate, LastUpdate, UserCreated, UserUpdated)
    VALUES (date_trunc('day', @NOW) + interval '10 hours', 1500, 1, 9, 'аванс', 2,
            @NOW, @NOW, 1, 1);
INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd)
    SELECT UniKey, date_trunc('month', @NOW) - interval '1 month', date_trunc('month', @NOW) - interval '1 second',
           0, CASE WHEN JLogin = 'ivanov' THEN 1000 ELSE 0 END FROM DRIVERS;
--@end
-- The dispatch office's 30 % of the first driver's payment, linked to it.
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, UserPerson, CashInParent, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT I.DATEOF, 450, 1, 6, 'комиссия', 1, I.UniKey, I.CreateDate, I.LastUpdate, 1, 1
    FROM CashIn I JOIN DRIVERS D ON D.UniKey = I.DRIVER WHERE D.JLogin = 'ivanov' AND I.TYPEOF = 10;

UPDATE DriversPlace SET ActiveBalance = (SELECT COALESCE(SUM(CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END), 0)
    FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.DRIVER = DriversPlace.Driver);
UPDATE Cards SET ActiveBalance = COALESCE(ActiveBalance, 0) + 1000 WHERE UniKey = 1;
