-- Drivers of the demo office as the desktop's screens keep them: fourteen drivers with
-- documents, phones, call signs, deposits, a ban, a dismissed one, messages and waybills of
-- today, card-log lines, and the rights of the drivers' screens for both profiles.

UPDATE DRIVERS SET INN = '771234567859', p_ser = '45 01', p_num = '123456', v_ser = '77АА', v_num = '100101',
    p_date = '2010-05-01 00:00:00', v_date = '2015-03-01 00:00:00', DateCreate = '2019-01-15 10:00:00' WHERE JLogin = 'ivanov';
UPDATE DRIVERS SET INN = '771234567922', v_ser = '77АА', v_num = '100102', DateCreate = '2019-02-01 10:00:00' WHERE JLogin = 'petrov';
UPDATE DRIVERS SET v_ser = '77АВ', v_num = '100103', DateCreate = '2019-03-01 10:00:00' WHERE JLogin = 'sidorov';
-- The dismissed driver left when his licence ran out: the operational card shows it in red.
UPDATE DRIVERS SET DateCreate = '2019-04-01 10:00:00', COMMENT = 'уволен: истек срок водительского удостоверения',
    v_date_end = '2025-06-30 00:00:00' WHERE JLogin = 'kuznetsov';
UPDATE DRIVERS SET DateCreate = '2019-05-01 10:00:00' WHERE JLogin = 'smirnov';

INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate, v_ser, v_num)
VALUES ('Попов', 'Павел', 'Ильич', 'popov', '6666', '2100-12-31 00:00:00', 1, 'Н678РС', 113, '+79000000113', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '77АВ', '100113');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate, v_ser, v_num)
VALUES ('Васильев', 'Виктор', 'Петрович', 'vasiliev', '7777', '2100-12-31 00:00:00', 1, 'О901ТУ', 107, '+79000000107', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '77АВ', '100107');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate)
VALUES ('Соколов', 'Андрей', 'Юрьевич', 'sokolov', '8888', '2100-12-31 00:00:00', 1, 'Р234ХА', 108, '+79000000108', '2020-01-01 00:00:00', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate)
VALUES ('Михайлов', 'Михаил', 'Денисович', 'mikhailov', '9999', '2100-12-31 00:00:00', 1, 'С567АВ', 109, '+79000000109', '2020-01-01 00:00:00', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate)
VALUES ('Новиков', 'Николай', 'Романович', 'novikov', '1010', '2100-12-31 00:00:00', 1, 'Т890ВЕ', 110, '+79000000110', '2020-01-01 00:00:00', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate)
VALUES ('Федоров', 'Фёдор', 'Александрович', NULL, NULL, '2100-12-31 00:00:00', 1, 'У123ЕК', 111, '+79000000111', '2020-01-01 00:00:00', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate)
VALUES ('О''Нил', 'Олег', 'Борисович', 'oneil', '1212', '2100-12-31 00:00:00', 1, 'Х456КМ', 112, '+79000000112', '2020-01-01 00:00:00', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, DateCreate, v_ser, v_num)
VALUES ('Морозов', 'Максим', 'Олегович', 'morozov', '1414', '2100-12-31 00:00:00', 1, 'В789ОР', 114, '+79000000114', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '77АВ', '100114');
INSERT INTO DriversPlace (Driver, isOnline, isFree)
    SELECT UniKey, 0, 1 FROM DRIVERS WHERE UniKey NOT IN (SELECT Driver FROM DriversPlace);
-- Call signs: the drivers hired here hold their numbers from the start of 2020 (the first one
-- only by his row, as before periods were kept); the dismissed one's ended.
INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN, DATEOUT)
    SELECT D.UniKey, NULL, D.TaxiNum, '2020-01-01 00:00:00', NULL FROM DRIVERS D WHERE D.v_state = 0 AND D.JLogin <> 'ivanov'
    AND NOT EXISTS (SELECT 1 FROM TAXI_DR T WHERE T.DRIVER = D.UniKey);
INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN, DATEOUT)
    SELECT UniKey, NULL, TaxiNum, '2020-01-01 00:00:00', '2025-06-30 23:59:00' FROM DRIVERS WHERE v_state = 1;
UPDATE TAXI_DR SET Car = (SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Киа Рио К777ММ')
    WHERE DRIVER = (SELECT UniKey FROM DRIVERS WHERE JLogin = 'petrov');

-- Mobile phones of the drivers, and a home number of the first one.
INSERT INTO BLACKLIST (NUMTEL, PhoneType, isAudioRobotEnabled)
    SELECT '89' || SUBSTR(DriverPhone, 4), 0, 1 FROM DRIVERS WHERE DriverPhone <> '';
INSERT INTO PhoneDrivers (DriverKey, PhoneKey)
    SELECT D.UniKey, B.UniKey FROM DRIVERS D JOIN BLACKLIST B ON B.NUMTEL = '89' || SUBSTR(D.DriverPhone, 4);
INSERT INTO BLACKLIST (NUMTEL, PhoneType, isAudioRobotEnabled) VALUES ('4951234567', 1, 1);
INSERT INTO PhoneDrivers (DriverKey, PhoneKey)
    SELECT D.UniKey, B.UniKey FROM DRIVERS D, BLACKLIST B WHERE D.JLogin = 'ivanov' AND B.NUMTEL = '4951234567';

-- Deposits, with the remainder kept in the driver's row.
INSERT INTO Zalog (DRIVER, DATEOF, SUMMA, TYPEOF, DateCreate, UserCreate)
    SELECT UniKey, '2020-01-01 00:00:00', 3000, 1, '2020-01-01 10:00:00', 1 FROM DRIVERS WHERE v_state = 0;
INSERT INTO Zalog (DRIVER, DATEOF, SUMMA, TYPEOF, DateCreate, UserCreate)
    SELECT UniKey, '2020-02-01 00:00:00', 1000, 2, '2020-02-01 10:00:00', 1 FROM DRIVERS WHERE JLogin = 'petrov';
UPDATE DRIVERS SET ZALOGSUMMA = (SELECT COALESCE(SUM(CASE WHEN T.DbKr = 2 THEN -Z.SUMMA ELSE Z.SUMMA END), 0)
    FROM Zalog Z LEFT JOIN ZalogType T ON T.UniKey = Z.TYPEOF WHERE Z.DRIVER = DRIVERS.UniKey);

-- The ban of the driver whose row carries a ban reason.
INSERT INTO DriversBan (Driver, DateBegin, Reason, UserBegin)
    SELECT UniKey, '2026-01-05 12:00:00', BanReason, 1 FROM DRIVERS WHERE BanReason IS NOT NULL;
INSERT INTO DriversBan (Driver, DateBegin, DateEnd, Reason, UserBegin, UserEnd)
    SELECT UniKey, '2025-11-01 08:00:00', '2025-11-02 08:00:00', 'опоздания', 1, 1 FROM DRIVERS WHERE JLogin = 'petrov';

-- Referral subscribers and a month of balances.
INSERT INTO PiramideLink (DriverParent, DriverChild, DateCreate)
    SELECT P.UniKey, C.UniKey, '2024-03-01 10:00:00' FROM DRIVERS P, DRIVERS C
    WHERE P.JLogin = 'ivanov' AND C.JLogin IN ('sokolov', 'mikhailov');
INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd)
    SELECT UniKey, '2025-11-01 00:00:00', '2025-12-01 00:00:00', 0, -150 FROM DRIVERS WHERE JLogin = 'smirnov';

-- Card-log lines.
INSERT INTO DriverCardLog (Driver, UpdateUser, UpdateDate, Comment)
    SELECT UniKey, 1, '2025-12-01 11:00:00', 'фамилия; новая операция залога 3000' FROM DRIVERS WHERE JLogin = 'popov';
INSERT INTO DriverCardLog (Driver, UpdateUser, UpdateDate, Comment)
    SELECT UniKey, 2, '2025-12-02 12:00:00', 'увольнение; ' FROM DRIVERS WHERE JLogin = 'kuznetsov';

-- Today's waybills, and today's messages both ways: the office to a driver, a driver's answer
-- and his report of a flat tyre; every one of them delivered. (Live states are left to the
-- drivers' server and its tests.) Yesterday's shifts of the first two drivers on line and
-- what the drivers' server noted of them.
--@sqlite
INSERT INTO DriverOnlineHistory (Driver, DateBegin, DateEnd, isManual, ClientType)
    SELECT UniKey, datetime(@NOW, 'start of day', '-1 day', '+8 hours'),
           datetime(@NOW, 'start of day', '-1 day', '+20 hours'), 0, 5 FROM DRIVERS WHERE JLogin IN ('ivanov', 'petrov');
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 6, datetime(@NOW, 'start of day', '-1 day', '+9 hours') FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 7, datetime(@NOW, 'start of day', '-1 day', '+11 hours') FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 2, datetime(@NOW, 'start of day', '-1 day', '+12 hours') FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, DateSend, InOut, UserCreate)
    SELECT UniKey, 'Подъезжайте к вокзалу, там много заказов', 1, datetime(@NOW, 'start of day', '+10 minutes'),
           datetime(@NOW, 'start of day', '+10 minutes'), 1, 2 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut)
    SELECT UniKey, 'Понял, еду', 1, datetime(@NOW, 'start of day', '+15 minutes'), 0 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut)
    SELECT UniKey, 'Пробито колесо, задержусь на полчаса', 1, datetime(@NOW, 'start of day', '+20 minutes'), 0
    FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, DateSend, InOut, UserCreate)
    SELECT UniKey, 'Зайдите в диспетчерскую за путевым листом', 1, datetime(@NOW, 'start of day', '+5 minutes'),
           datetime(@NOW, 'start of day', '+6 minutes'), 1, 2 FROM DRIVERS WHERE JLogin = 'popov';
INSERT INTO DriverDocs (DocDate, DocSerial, DocNumber, DateDocBegin, DateDocEnd, Driver, Car, DateTaxiPlanStart, DateTaxiPlanEnd, OdometerStart, Operator, SummaCash, DateCreate, DateUpdate, UserCreate, UserUpdate)
    SELECT datetime(@NOW, 'start of day'), 'ПТ', '1', datetime(@NOW, 'start of day'), datetime(@NOW, 'start of day'),
           D.UniKey, C.UniKey, datetime(@NOW, 'start of day', '+8 hours'), datetime(@NOW, 'start of day', '+20 hours'),
           120500, 1, 0, datetime(@NOW), datetime(@NOW), 1, 1
    FROM DRIVERS D, Cars C WHERE D.JLogin = 'ivanov' AND C.GOV_NUMBER = 'Лада Гранта А123ВС';
INSERT INTO DriverDocs (DocDate, DocSerial, DocNumber, DateDocBegin, DateDocEnd, Driver, Car, DateTaxiPlanStart, DateTaxiPlanEnd, OdometerStart, Operator, SummaCash, DateCreate, DateUpdate, UserCreate, UserUpdate)
    SELECT datetime(@NOW, 'start of day'), 'ПТ', '2', datetime(@NOW, 'start of day'), datetime(@NOW, 'start of day'),
           D.UniKey, C.UniKey, datetime(@NOW, 'start of day', '+9 hours'), datetime(@NOW, 'start of day', '+21 hours'),
           88000, 1, 1500, datetime(@NOW), datetime(@NOW), 1, 1
    FROM DRIVERS D, Cars C WHERE D.JLogin = 'petrov' AND C.GOV_NUMBER = 'Киа Рио К777ММ';
--@postgres
INSERT INTO DriverOnlineHistory (Driver, DateBegin, DateEnd, isManual, ClientType)
    SELECT UniKey, date_trunc('day', @NOW) - interval '1 day' + interval '8 hours',
           date_trunc('day', @NOW) - interval '1 day' + interval '20 hours', 0, 5 FROM DRIVERS WHERE JLogin IN ('ivanov', 'petrov');
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 6, date_trunc('day', @NOW) - interval '1 day' + interval '9 hours' FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 7, date_trunc('day', @NOW) - interval '1 day' + interval '11 hours' FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverJournal (Driver, JournalType, DateCreate)
    SELECT UniKey, 2, date_trunc('day', @NOW) - interval '1 day' + interval '12 hours' FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, DateSend, InOut, UserCreate)
    SELECT UniKey, 'Подъезжайте к вокзалу, там много заказов', 1, date_trunc('day', @NOW) + interval '10 minutes',
           date_trunc('day', @NOW) + interval '10 minutes', 1, 2 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut)
    SELECT UniKey, 'Понял, еду', 1, date_trunc('day', @NOW) + interval '15 minutes', 0 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut)
    SELECT UniKey, 'Пробито колесо, задержусь на полчаса', 1, date_trunc('day', @NOW) + interval '20 minutes', 0
    FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, DateSend, InOut, UserCreate)
    SELECT UniKey, 'Зайдите в диспетчерскую за путевым листом', 1, date_trunc('day', @NOW) + interval '5 minutes',
           date_trunc('day', @NOW) + interval '6 minutes', 1, 2 FROM DRIVERS WHERE JLogin = 'popov';
INSERT INTO DriverDocs (DocDate, DocSerial, DocNumber, DateDocBegin, DateDocEnd, Driver, Car, DateTaxiPlanStart, DateTaxiPlanEnd, OdometerStart, Operator, SummaCash, DateCreate, DateUpdate, UserCreate, UserUpdate)
    SELECT date_trunc('day', @NOW), 'ПТ', '1', date_trunc('day', @NOW), date_trunc('day', @NOW),
           D.UniKey, C.UniKey, date_trunc('day', @NOW) + interval '8 hours', date_trunc('day', @NOW) + interval '20 hours',
           120500, 1, 0, @NOW, @NOW, 1, 1
    FROM DRIVERS D, Cars C WHERE D.JLogin = 'ivanov' AND C.GOV_NUMBER = 'Лада Гранта А123ВС';
INSERT INTO DriverDocs (DocDate, DocSerial, DocNumber, DateDocBegin, DateDocEnd, Driver, Car, DateTaxiPlanStart, DateTaxiPlanEnd, OdometerStart, Operator, SummaCash, DateCreate, DateUpdate, UserCreate, UserUpdate)
    SELECT date_trunc('day', @NOW), 'ПТ', '2', date_trunc('day', @NOW), date_trunc('day', @NOW),
           D.UniKey, C.UniKey, date_trunc('day', @NOW) + interval '9 hours', date_trunc('day', @NOW) + interval '21 hours',
           88000, 1, 1500, @NOW, @NOW, 1, 1
    FROM DRIVERS D, Cars C WHERE D.JLogin = 'petrov' AND C.GOV_NUMBER = 'Киа Рио К777ММ';
--@end

-- Navigation entries (among the reference lists) and rights of the drivers' screens.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2801, 10, 1, 'Drivers', 'Водители', NULL, 26);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2802, 10, 1, 'DriverMessages', 'Сообщения водителям', NULL, 27);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2803, 10, 1, 'DriverDocs', 'Путевые листы', NULL, 28);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2810, 2801, 0, 'FD_NewDriver', 'Новый водитель', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2811, 2801, 0, 'FD_UpDriver', 'Изменить водителя', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2812, 2801, 0, 'FD_SendSMSs', 'SMS водителям', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2813, 2801, 0, 'FD_PrintList', 'Печать списка водителей', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2814, 2801, 0, 'FD_SendMessage', 'Сообщение водителям', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2815, 2801, 0, 'FD_CreateCashIn', 'Бухгалтерская операция водителя', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2816, 2801, 0, 'D_NewTaxiNum', 'Изменение позывного', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2817, 2801, 0, 'D_PageCash', 'Вкладка Платежи', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2818, 2801, 0, 'D_PageTaxi', 'Вкладка Позывные и ТС', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2819, 2801, 0, 'D_PageTaksa', 'Вкладка Тарифы', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2820, 2801, 0, 'D_PageBalance', 'Вкладка Баланс', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2821, 2801, 0, 'D_PageOther', 'Вкладка Прочее', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2822, 2801, 0, 'D_PageRatings', 'Вкладка Рейтинг', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2823, 2801, 0, 'D_NewTaksa', 'Новый тариф водителя', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2824, 2801, 0, 'D_UpTaksa', 'Изменить тариф водителя', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2825, 2801, 0, 'D_PageZalog', 'Вкладка Залог', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2826, 2801, 0, 'D_NewZalog', 'Новый залог', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2827, 2801, 0, 'D_UpZalog', 'Изменить залог', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2828, 2801, 0, 'D_DelZalog', 'Удалить залог', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2829, 2801, 0, 'D_BanBegin', 'Создать бан', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2830, 2801, 0, 'D_BanEnd', 'Снять бан', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2831, 2802, 0, 'DM_FILTER', 'Фильтр сообщений', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2832, 2802, 0, 'DM_Answer', 'Ответ на сообщение', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2833, 2802, 0, 'DM_ReSend', 'Повтор отправки', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2834, 2801, 0, 'DriverActionBan', 'Оперативка: баны', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2835, 2801, 0, 'DriverActionMessages', 'Оперативка: переписка', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2836, 2801, 0, 'DriverActionRating', 'Оперативка: рейтинги', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2837, 2801, 0, 'DriverActionOnlineHistory', 'Оперативка: выходы на линию', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2838, 2801, 0, 'DriverActionJournal', 'Оперативка: журнал', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2839, 2801, 0, 'DriverActionReview', 'Оперативка: отзывы', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2840, 2801, 0, 'sms_new', 'Новое SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2841, 2803, 0, 'DriverDocsNew', 'Новый путевой лист', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2842, 2803, 0, 'DriverDocsUpdate', 'Изменить путевой лист', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2843, 2803, 0, 'DriverDocsDel', 'Удалить путевой лист', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2844, 2801, 0, 'DriverCard', 'Карточка водителя', NULL, 0);

-- Administrators: everything, the card not read-only.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2800 AND 2899;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2800 AND 2899;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'DriverCard', 'ReadOnly', 0);
-- Operators: the drivers' actions they meet in the consoles and the operational card (the
-- lists themselves stay with the administrators); the card read-only, no money writes, no
-- bans to lift, waybills without deleting.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2804 AND 2899;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2800 AND 2899
    AND SNameIn NOT IN ('FD_NewDriver', 'FD_CreateCashIn', 'D_NewTaxiNum', 'D_NewTaksa', 'D_UpTaksa', 'D_NewZalog', 'D_UpZalog',
                        'D_DelZalog', 'D_BanEnd', 'DriverDocsDel');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure WHERE UniKey BETWEEN 2800 AND 2899
    AND SNameIn IN ('FD_NewDriver', 'FD_CreateCashIn', 'D_NewTaxiNum', 'D_NewTaksa', 'D_UpTaksa', 'D_NewZalog', 'D_UpZalog',
                    'D_DelZalog', 'D_BanEnd', 'DriverDocsDel');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'DriverCard', 'ReadOnly', 1);
