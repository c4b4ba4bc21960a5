-- The phone directory with its owners, saved routes and history; VIP clients with their
-- numbers; web requests waiting, taken and refused; the screens' navigation and rights.

INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3700, 10, 1, 'PhoneListAction', 'Справочник телефонов', NULL, 25);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3701, 10, 1, 'VIP', 'VIP клиенты', NULL, 26);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3702, 1, 1, 'WEBView', 'WEB заказы', NULL, 14);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3710, 3700, 0, 'FP_Add', 'Новый номер', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3711, 3700, 0, 'FP_Up', 'Изменить номер', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3712, 3700, 0, 'FP_Del', 'Удалить номер', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3713, 3700, 0, 'FP_UnLink', 'Отвязать номер', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3714, 3700, 0, 'FP_SendSMS', 'Отправить SMS', NULL, 5);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3715, 3700, 0, 'FP_MakeCall', 'Звонить', NULL, 6);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3716, 3700, 0, 'FP_MakeAsMain', 'Сделать основным', NULL, 7);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3720, 3701, 0, 'FVIP_add', 'Новый VIP клиент', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3721, 3701, 0, 'FVIP_up', 'Изменить VIP клиента', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3722, 3701, 0, 'FVIP_delete', 'Удалить VIP клиента', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3723, 3701, 0, 'FVIP_SendSMSs', 'SMS VIP клиентам', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3730, 3702, 0, 'web_Up', 'Изменить WEB заказ', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3731, 3702, 0, 'web_delete', 'Удалить WEB заказ', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3732, 3702, 0, 'web_ToRecycle', 'WEB заказ в корзину', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3733, 3702, 0, 'web_Filter', 'Фильтр WEB заказов', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3734, 3702, 0, 'web_SmsState', 'Состояние WEB заказа', NULL, 5);

INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3700 AND 3799;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 3700 AND 3799;
-- Operators' rights in these screens (their tree gets the screens from the administrator):
-- they keep the directory and work web requests; deleting is the administrators'.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3710 AND 3799;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE UniKey BETWEEN 3710 AND 3799 AND SNameIn NOT IN ('FP_Del', 'FVIP_delete', 'web_delete');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure
    WHERE SNameIn IN ('FP_Del', 'FVIP_delete', 'web_delete');

-- VIP clients and their numbers.
UPDATE VIP SET NUM = 'V-001' WHERE FIO = 'Орлов Павел Андреевич';
INSERT INTO VIP (FIO, NUM, Discount, isEnabled, Comment) VALUES ('Смирнова Анна Сергеевна', 'V-002', 5, 1, 'корпоративный клиент');
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, PhoneType, isAudioRobotEnabled, ClientNames, DateCreate)
    VALUES ('89267770011', 4, 0, 1, 'Смирнова Анна Сергеевна', '2026-11-02 10:15:00');
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, PhoneType, isAudioRobotEnabled, ClientNames, DateCreate)
    VALUES ('7770011', 1, 1, 0, 'Смирнова Анна Сергеевна', '2026-11-02 10:16:00');
INSERT INTO PhoneVIPs (VIPKey, PhoneKey) SELECT V.UniKey, B.UniKey FROM VIP V, BLACKLIST B
    WHERE V.FIO = 'Орлов Павел Андреевич' AND B.NUMTEL = '89035550101';
INSERT INTO PhoneVIPs (VIPKey, PhoneKey) SELECT V.UniKey, B.UniKey FROM VIP V, BLACKLIST B
    WHERE V.FIO = 'Смирнова Анна Сергеевна' AND B.NUMTEL IN ('89267770011', '7770011');

-- An employee's and a legal person's numbers; the first driver's mobile is his main one.
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, PhoneType, isAudioRobotEnabled, ClientNames, DateCreate)
    VALUES ('89160000001', 0, 0, 0, 'Белов Андрей Николаевич', '2026-10-01 09:00:00');
INSERT INTO PhoneUsers (UserKey, PhoneKey) SELECT 1, UniKey FROM BLACKLIST WHERE NUMTEL = '89160000001';
INSERT INTO BLACKLIST (NUMTEL, BlackListComment, StatCallAll, PhoneType, isAudioRobotEnabled, ClientNames, DateCreate)
    VALUES ('4957654321', 'бухгалтерия', 9, 1, 1, 'ЗАО "Завод"', '2026-10-05 12:00:00');
INSERT INTO PhoneLegalPersons (LPKey, PhoneKey) SELECT L.UniKey, B.UniKey FROM LegalPerson L, BLACKLIST B
    WHERE L.OrgName = 'ЗАО "Завод"' AND B.NUMTEL = '4957654321';
UPDATE PhoneDrivers SET isMainDriver = 1 WHERE UniKey = (SELECT MIN(UniKey) FROM PhoneDrivers);
UPDATE BLACKLIST SET ClientNames = (SELECT D.FA || ' ' || D.IM FROM PhoneDrivers P JOIN DRIVERS D ON D.UniKey = P.DriverKey
    WHERE P.PhoneKey = BLACKLIST.UniKey ORDER BY P.UniKey LIMIT 1)
    WHERE UniKey IN (SELECT PhoneKey FROM PhoneDrivers);

-- The black-listed number's history.
UPDATE BLACKLIST SET DateCreate = '2026-09-01 08:00:00', UpdateDate = '2026-09-03 22:40:00' WHERE NUMTEL = '5551234';
-- The regular client's number has been in the directory since the summer.
UPDATE BLACKLIST SET DateCreate = '2026-07-14 10:15:00', UpdateDate = '2026-11-02 18:05:00' WHERE NUMTEL = '89161234567';
INSERT INTO PhoneChangeLog (PhoneKey, DateUpdate, UserKey, Changes) SELECT UniKey, '2026-09-01 08:00:00', 2,
    'Номер внесен в справочник' FROM BLACKLIST WHERE NUMTEL = '5551234';
INSERT INTO PhoneChangeLog (PhoneKey, DateUpdate, UserKey, Changes) SELECT UniKey, '2026-09-03 22:40:00', 1,
    'Черный список: нет -> да; Комментарий:  -> ложные вызовы' FROM BLACKLIST WHERE NUMTEL = '5551234';

-- Saved routes of a regular client.
INSERT INTO ROUTES_BY_PHONE (PhoneKey, OrderCount, StreetFrom, HouseFrom, StreetTo, HouseTo, GeoRegionFrom, GeoRegionTo,
    LatFrom, LonFrom, LatTo, LonTo)
    SELECT UniKey, 7, 'Ленина ул.', '5', 'Рыночная ул.', '3', 1, 2, 55.7561, 37.6168, 55.7352, 37.6405
    FROM BLACKLIST WHERE NUMTEL = '89161234567';
INSERT INTO ROUTES_BY_PHONE (PhoneKey, OrderCount, StreetFrom, HouseFrom, StreetTo, GeoRegionFrom)
    SELECT UniKey, 2, 'Рыночная ул.', '3', 'Вокзал', 2 FROM BLACKLIST WHERE NUMTEL = '89161234567';

-- Web requests: two waiting (one a pre-order with a PIN and a child seat), one refused into
-- the recycle bin.
INSERT INTO WEBOrders (Phone, PhoneKey, AddressFrom, HouseFrom, AddressTo, HouseTo, Comment, GeoRegionFrom, GeoRegionTo,
    LatFrom, LonFrom, LatTo, LonTo, isPredvZakaz, WEBState, Price, IP, DateCreate, DateUpdate)
    SELECT '89161234567', UniKey, 'Ленина ул.', '5', 'Рыночная ул.', '3', 'у подъезда', 1, 2, 55.7561, 37.6168, 55.7352,
    37.6405, 0, 6, 350.5, '192.0.2.10', '2026-12-14 09:30:00', '2026-12-14 09:30:00' FROM BLACKLIST WHERE NUMTEL = '89161234567';
INSERT INTO WEBOrders (Phone, AddressFrom, HouseFrom, AddressTo, Comment, GeoRegionFrom, isPredvZakaz, PredvDate, PredvTime,
    WEBState, PIN, Price, IP, DateCreate, DateUpdate)
    VALUES ('89265550000', 'Рыночная ул.', '3', 'Вокзал', 'с ребенком', 2, 1, '15.12.2026', '07:40', 6, '123456', 420, '192.0.2.11',
    '2026-12-14 10:05:00', '2026-12-14 10:05:00');
INSERT INTO WEBOrderRequirementLink (WEBOrder, Requirement, ValueFrom)
    SELECT W.UniKey, R.UniKey, 1 FROM WEBOrders W, CarRequirements R
    WHERE W.Phone = '89265550000' AND R.UniKey = (SELECT MIN(UniKey) FROM CarRequirements WHERE RequirementName = 'Детское кресло');
INSERT INTO WEBOrders (Phone, AddressFrom, HouseFrom, AddressTo, Comment, isPredvZakaz, WEBState, isReject, Price, IP,
    DateCreate, DateUpdate)
    VALUES ('5551234', 'Ленина ул.', '1', 'Аэропорт', 'ложный вызов', 0, 9, 1, 0, '198.51.100.7', '2026-12-14 08:00:00',
    '2026-12-14 08:12:00');
