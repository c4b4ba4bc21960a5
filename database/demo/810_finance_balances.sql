-- The prepaid client paid its balance in February; every contract's balance is what its
-- operations and finished orders make of it, as "Пересчитать баланс" counts it.
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, PNum, PDate, ALegalPerson, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT '2026-02-03 11:00:00', 5000, D.UniKey, T.UniKey, 'предоплата', '4', '2026-02-03 00:00:00', C.UniKey,
           '2026-02-03 11:00:00', '2026-02-03 11:00:00', 1, 1
    FROM Contracts C, CashTypes D, CashInT T
    WHERE C.Num = '3/26' AND D.CashName = 'Безналичный счет' AND T.CashInName = 'Оплата по договору';
UPDATE Contracts SET CurBalance =
    (SELECT COALESCE(SUM(CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END), 0)
     FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.ALegalPerson = Contracts.UniKey)
    - (SELECT COALESCE(SUM(B.ContractCharge), 0) FROM base B WHERE B.ChargedContract = Contracts.UniKey);

-- Every phone discount comes from a rule; the hand-entered one of the first client's phone
-- was paid out to the phone's account yesterday, as its follow-up action says (dated as the
-- other payments out, from the day before the demo's).
UPDATE DiscountPhone SET Discount = (SELECT MIN(UniKey) FROM Discount WHERE DiscountName = 'Зимняя акция') WHERE Discount IS NULL;
INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, DateCreate, DateProcess, CreateUser, COMMENT, DiscountPhone)
    SELECT B.NUMTEL, B.UniKey, D.DiscountSum, NULL, 2, '2026-12-01 12:00:00', '2026-12-01 12:02:00', 1, 'скидка на баланс телефона',
           D.UniKey
    FROM DiscountPhone D JOIN BLACKLIST B ON B.UniKey = D.PhoneKey WHERE D.isManual = 1 AND D.ActionType = 1;

-- The demo's client cards were issued by the administrator.
UPDATE Cards SET UserCreate = 1, UserUpdate = 1 WHERE UserCreate IS NULL;
