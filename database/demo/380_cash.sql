-- Money of the demo office: the main desk (key 1) and a bank account, the kinds of
-- operation up to the predefined ones the programs book by key (5: a driver's charge by
-- his tariff, 10: a driver's payment taken at the order card), deposit types, fines of
-- both kinds, a payment agent with today's and yesterday's payments, outgoing payments,
-- carriers with number patterns, a referral period and the rights of these screens.

UPDATE CashTypes SET IsClearing = 0, Comments = 'наличные в диспетчерской' WHERE CashName = 'Основная касса';
UPDATE CashTypes SET IsClearing = 1, Comments = 'расчетный счет в банке' WHERE CashName = 'Безналичный счет';

UPDATE CashInT SET DbKr = 1, Percents = 0, IsClearing = 0 WHERE CashInName = 'Пополнение баланса';
UPDATE CashInT SET DbKr = 2, Percents = 0, IsClearing = 0 WHERE CashInName = 'Списание за заказ';
UPDATE CashInT SET DbKr = 2, Percents = 0, IsClearing = 0 WHERE CashInName = 'Штраф';
-- Keys 4 to 10, in this order after the three above.
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Оплата по договору', 0, 1, 0, 1, 'поступление на расчетный счет от организации');
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Списание по тарифу', 1, 2, 0, 0, 'списание с водителя по его тарифу');
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Комиссия диспетчерской', 0, 1, 30, 0, '30 % от поступившей суммы');
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Выдача наличных', 0, 2, 0, 0, NULL);
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Пополнение карты клиента', 0, 1, 0, 0, NULL);
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Зарплата сотруднику', 0, 2, 0, 0, NULL);
INSERT INTO CashInT (CashInName, IsDefault, DbKr, Percents, IsClearing, Comments)
    VALUES ('Оплата водителем', 1, 1, 0, 0, 'водитель внес наличные в кассу');
-- Operators book only drivers' payments.
INSERT INTO ProfileCashInT (Profile, CashInT) SELECT 2, UniKey FROM CashInT WHERE CashInName = 'Оплата водителем';

INSERT INTO ZalogType (NameZalog, DbKr) VALUES ('Залог за рацию', 1);

INSERT INTO FINE (isEnabled, FineType, FineName, Price, Comment, DateIn, TimeStart)
    VALUES (0, 1, 'Неопрятный вид', 300, NULL, '2026-01-01 00:00:00', 1);
INSERT INTO FINE (isEnabled, FineType, FineName, Price, Comment, DateIn, DateOut, TimeStart, Zakaz_Place_Start, Zakaz_Place_End)
    VALUES (1, 2, 'Опоздание к клиенту', 10, 'за минуту сверх пяти', '2026-01-01 00:00:00', NULL, 5, 2, 3);

INSERT INTO QIWIProperties (isEnabled, ChannelName, QIWI_Operator, QIWI_min_sum, QIWI_max_sum, QIWI_in_percent, QIWI_CashType,
                            QIWI_TYPEOF, QIWI_AccountType, QIWI_sendSMS, QIWI_send_JAVA, QIWI_msg_pattern, Port)
    SELECT 1, 'QIWI терминалы', 1, 50, 15000, 3, C.UniKey, T.UniKey, 1, 1, 1, '%TNAME: на баланс зачислено %SUM', 4998
    FROM CashTypes C, CashInT T WHERE C.CashName = 'Основная касса' AND T.CashInName = 'Пополнение баланса';
-- Payments the agent took today and yesterday, each received a few seconds after the
-- terminal's own time of it and credited at once to its driver's balance less the agent's
-- 3 % (the credit is the payment's cash operation).
--@sqlite
INSERT INTO QIWI (Agent, DateIN, txn_date, txn_id, SUMMA, account, Driver, COMMENT)
    SELECT (SELECT MIN(UniKey) FROM QIWIProperties),
           datetime(@NOW, 'start of day', '+9 hours', '+5 seconds'),
           strftime('%Y%m%d090000', @NOW), 1000101, 500, CAST(TaxiNum AS VARCHAR(16)), UniKey, 'принят'
    FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO QIWI (Agent, DateIN, txn_date, txn_id, SUMMA, account, Driver, COMMENT)
    SELECT (SELECT MIN(UniKey) FROM QIWIProperties), datetime(@NOW, 'start of day', '-1 day', '+15 hours', '+5 seconds'),
           strftime('%Y%m%d150000', @NOW, '-1 day'), 1000100, 1200.5, CAST(TaxiNum AS VARCHAR(16)), UniKey, 'принят'
    FROM DRIVERS WHERE JLogin = 'petrov';
--@end
--@postgres
INSERT INTO QIWI (Agent, DateIN, txn_date, txn_id, SUMMA, account, Driver, COMMENT)
    SELECT (SELECT MIN(UniKey) FROM QIWIProperties),
           date_trunc('day', @NOW) + interval '9 hours 5 seconds',
           to_char(@NOW, 'YYYYMMDD') || '090000', 1000101, 500, CAST(TaxiNum AS VARCHAR(16)), UniKey, 'принят'
    FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO QIWI (Agent, DateIN, txn_date, txn_id, SUMMA, account, Driver, COMMENT)
    SELECT (SELECT MIN(UniKey) FROM QIWIProperties), date_trunc('day', @NOW) - interval '1 day' + interval '15 hours 5 seconds',
           to_char(@NOW - interval '1 day', 'YYYYMMDD') || '150000', 1000100, 1200.5, CAST(TaxiNum AS VARCHAR(16)), UniKey, 'принят'
    FROM DRIVERS WHERE JLogin = 'petrov';
--@end
INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, UserCreated, UserUpdated)
    SELECT Q.DateIN, CASE Q.txn_id WHEN 1000101 THEN 485 ELSE 1164.49 END, P.QIWI_CashType, P.QIWI_TYPEOF,
           'QIWI ' || CAST(Q.txn_id AS VARCHAR(20)), Q.Driver, Q.DateIN, Q.DateIN, 1, 1
    FROM QIWI Q JOIN QIWIProperties P ON P.UniKey = Q.Agent ORDER BY Q.UniKey;
UPDATE QIWI SET CashIn = (SELECT MAX(I.UniKey) FROM CashIn I WHERE I.DRIVER = QIWI.Driver
    AND I.COMMENT = 'QIWI ' || CAST(QIWI.txn_id AS VARCHAR(20)));

-- Carriers recognised by number patterns, and payments in several states.
INSERT INTO PhoneOperators (OperatorName, MinLimit, OperatorPatternId, GeoRegion, OrderSrc) VALUES ('МТС', 10, '1234', 1, 1);
INSERT INTO PhoneOperators (OperatorName, MinLimit, OperatorPatternId, GeoRegion, OrderSrc) VALUES ('Билайн', 10, '5678', 2, 1);
INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) SELECT UniKey, '910', 1 FROM PhoneOperators WHERE OperatorName = 'МТС';
INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) SELECT UniKey, '915', 2 FROM PhoneOperators WHERE OperatorName = 'МТС';
INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) SELECT UniKey, '903', 1 FROM PhoneOperators WHERE OperatorName = 'Билайн';
INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, DateCreate, DateProcess, CreateUser, COMMENT)
    SELECT NUMTEL, UniKey, 50, '1234', 1, '2026-12-01 10:00:00', NULL, 1, 'возврат скидки' FROM BLACKLIST WHERE NUMTEL = '4951234567';
INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, DateCreate, DateProcess, CreateUser, COMMENT)
    SELECT NUMTEL, UniKey, 100, '1234', 2, '2026-12-01 11:00:00', '2026-12-01 11:05:00', 1, NULL FROM BLACKLIST WHERE NUMTEL = '4951234567';
INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, DateCreate, DateProcess, CreateUser, COMMENT)
    SELECT NUMTEL, UniKey, 75, '1234', 4, '2026-12-02 09:00:00', '2026-12-02 09:01:00', 1, 'оператор отказал' FROM BLACKLIST WHERE NUMTEL = '4951234567';
INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, DateCreate, DateProcess, CreateUser, COMMENT)
    SELECT NUMTEL, UniKey, 30, '1234', 5, '2026-12-02 12:00:00', NULL, 1, NULL FROM BLACKLIST WHERE NUMTEL = '4951234567';

-- A referral period without end; the tree gets a third level under the first driver's
-- subscribers.
INSERT INTO Piramide (DATEBegin, DATEEnd, MaxPercent, PercentFromDriver, PType, DateCreate, DateUpdate)
    VALUES ('2026-01-01 00:00:00', NULL, 50, 5, 1, '2026-01-01 09:00:00', '2026-01-01 09:00:00');
INSERT INTO PiramideLink (DriverParent, DriverChild, DateCreate)
    SELECT P.UniKey, C.UniKey, '2026-02-01 10:00:00' FROM DRIVERS P, DRIVERS C WHERE P.JLogin = 'sokolov' AND C.JLogin = 'novikov';
INSERT INTO PiramideLink (DriverParent, DriverChild, DateCreate)
    SELECT P.UniKey, C.UniKey, '2026-02-02 10:00:00' FROM DRIVERS P, DRIVERS C WHERE P.JLogin = 'mikhailov' AND C.JLogin = 'oneil';

-- Navigation entries (among the reference lists, as the drivers' are) and rights of the
-- money screens.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3801, 10, 1, 'CashIn', 'Журнал операций', NULL, 3801);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3802, 10, 1, 'ABalanceSheet', 'Баланс', NULL, 3802);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3803, 10, 1, 'CheckClosePrevMonth', 'Проверка закрытия предыдущего месяца', NULL, 3803);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3804, 10, 1, 'CashInT', 'Типы и настройки операций', NULL, 3804);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3805, 10, 1, 'CashTypes', 'Кассы', NULL, 3805);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3806, 10, 1, 'qiwi', 'QIWI', NULL, 3806);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3807, 10, 1, 'Piramide', 'Пирамида', NULL, 3807);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3808, 10, 1, 'Fines', 'Штрафы с водителей', NULL, 3808);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3809, 10, 1, 'ZalogType', 'Типы залогов', NULL, 3809);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3810, 10, 1, 'CashOut', 'Исходящие платежи', NULL, 3810);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3811, 10, 1, 'PhoneOperator', 'Операторы телефонной связи', NULL, 3811);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3812, 10, 1, 'QIWIProperties', 'Платежные терминалы', NULL, 3812);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3820, 3801, 0, 'FC_New', 'Новая операция', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3821, 3801, 0, 'FC_Up', 'Изменить операцию', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3822, 3801, 0, 'FC_Del', 'Удалить операцию', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3823, 3801, 0, 'FC_PrintList', 'Печать операций', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3824, 3809, 0, 'ZT_NEW', 'Новый тип залога', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3825, 3809, 0, 'ZT_UP', 'Изменить тип залога', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3826, 3809, 0, 'ZT_DEL', 'Удалить тип залога', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3827, 3808, 0, 'Fine_New', 'Новый штраф', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3828, 3808, 0, 'Fine_Up', 'Изменить штраф', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3829, 3812, 0, 'QIWI_New', 'Новый агент', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3830, 3812, 0, 'QIWI_Update', 'Изменить агента', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3831, 3812, 0, 'QIWI_Del', 'Удалить агента', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3832, 3810, 0, 'FCO_New', 'Новый платеж', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3833, 3810, 0, 'FCO_Up', 'Изменить платеж', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3834, 3810, 0, 'FCO_Del', 'Удалить платеж', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3835, 3810, 0, 'FCO_RepeatCash', 'Повтор отправки', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3836, 3810, 0, 'FCO_CancelCash', 'Отмена платежа', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3837, 3810, 0, 'FCO_PrintList', 'Печать платежей', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3838, 3811, 0, 'FPO_New', 'Новый оператор', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3839, 3811, 0, 'FPO_Up', 'Изменить оператора', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3840, 3811, 0, 'FPO_Del', 'Удалить оператора', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3841, 3811, 0, 'FPO_PrintList', 'Печать операторов', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3842, 3807, 0, 'Piramide_Add', 'Новая пирамида', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3843, 3807, 0, 'Piramide_up', 'Изменить пирамиду', NULL, 0);

INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3800 AND 3899;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 3800 AND 3899;
-- Operators: the journal with new operations only.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure
    WHERE SNameIn IN ('CashIn', 'FC_New', 'FC_Up', 'FC_PrintList');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE SNameIn IN ('CashIn', 'FC_New', 'FC_PrintList');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'FC_Up', 'Enabled', 0);
