-- Clients' finance: our organisation's requisites, a post-paid client with credit
-- (contract 1) and a prepaid one with a balance, a PIN pack handed over, an act, client
-- cards, discount rules with phone and VIP discounts; the screens' navigation and rights.

UPDATE LegalPerson SET KPP = '500001001', BOSS = 'Ковалев Игорь Николаевич', BankName = 'ПАО "Банк"',
    BankDeposite = '40702810000000000001', BankBIK = '044525000', BankKorr = '30101810400000000225',
    CreateDate = '2026-01-01 00:00:00', LastUpdate = '2026-01-01 00:00:00' WHERE IsOwnOrg = 1;
UPDATE LegalPerson SET KPP = '500002002', AddressReal = Address, WEBLogin = 'zavod', CreateDate = '2026-01-01 00:00:00',
    LastUpdate = '2026-01-01 00:00:00' WHERE INN = '5000000000';
-- Contract 1 is in force (ContractEnabled 1 would suspend it).
UPDATE Contracts SET ContractEnabled = 0, CreateDate = '2026-01-01 00:00:00', LastUpdate = '2026-01-01 00:00:00'
    WHERE Num = '12/26';
INSERT INTO LegalPerson (OrgName, OrgNameFull, INN, KPP, Address, AddressReal, BOSS, email, IsOwnOrg, CreateDate, LastUpdate)
    VALUES ('ООО "Аптека Здоровье"', 'Общество с ограниченной ответственностью "Аптека Здоровье"', '7700000009', '770001001',
            'ул. Садовая, 5', 'ул. Садовая, 5', 'Лебедева Мария Ивановна', 'office@apteka.example', 0,
            '2026-02-01 00:00:00', '2026-02-01 00:00:00');
INSERT INTO Contracts (LegalPerson, Num, DateBegin, DateEnd, ContractType, CreditSum, PercentForZakaz, CurBalance, Comments,
                       CreateDate, LastUpdate)
    SELECT UniKey, '3/26', '2026-02-01 00:00:00', NULL, 0, 0, 0, 5000, 'предоплата, пополняется ежемесячно',
           '2026-02-01 00:00:00', '2026-02-01 00:00:00' FROM LegalPerson WHERE INN = '7700000009';

UPDATE CodePacks SET DelivDate = '2026-03-02 00:00:00', LastUpdate = '2026-03-02 00:00:00';
-- Two finished cashless orders of the day before the demo's were paid by contract: the plant's
-- evening trip, which act 1 (issued this morning for that day) covers, and the pharmacy's
-- morning trip, which waits for its act: "Создать" in the acts makes it. Each took from its
-- contract's balance what the contract pays for it.
UPDATE base SET Contract = (SELECT UniKey FROM Contracts WHERE Num = '12/26'), OrgName = 'ЗАО "Завод"', isClearing = 1
    WHERE FullTrace = 'Садовая ул. 3 - Вокзальная площадь 1';
UPDATE base SET Contract = (SELECT UniKey FROM Contracts WHERE Num = '3/26'), OrgName = 'ООО "Аптека Здоровье"', isClearing = 1,
    ModuleType = 1 WHERE FullTrace = 'Вокзальная площадь 10 - Рыночная ул.';
UPDATE base SET ClearingPrice = Price * (100 + (SELECT C.PercentForZakaz FROM Contracts C WHERE C.UniKey = base.Contract)) / 100
    WHERE Contract IS NOT NULL;
UPDATE base SET ContractCharge = ClearingPrice, ChargedContract = Contract WHERE Contract IS NOT NULL AND ZAKAZPLACE = 100;
INSERT INTO Acts (ANum, UseDate, Datebegin, DateEnd, Contract, OurLegalPerson, ActSumma, NPercent, ActSummaP, Comments,
                  CreateDate, LastUpdate)
    SELECT 1, '2026-01-10 00:00:00', '2026-01-09 00:00:00', '2026-01-09 23:59:59', C.UniKey, O.UniKey, 0, 5, 0,
           'поездки за день', '2026-01-10 00:00:00', '2026-01-10 00:00:00'
    FROM Contracts C CROSS JOIN LegalPerson O WHERE C.Num = '12/26' AND O.IsOwnOrg = 1;
INSERT INTO ActOrders (Act, Zakaz, Summa)
    SELECT A.UniKey, B.UniKey, B.ClearingPrice FROM Acts A JOIN base B ON B.Contract = A.Contract AND B.ZAKAZPLACE = 100
    AND B.DateIn BETWEEN A.Datebegin AND A.DateEnd ORDER BY B.UniKey;
UPDATE Acts SET ActSumma = (SELECT SUM(X.Summa) FROM ActOrders X WHERE X.Act = Acts.UniKey);
UPDATE Acts SET ActSummaP = ActSumma * (100 + NPercent) / 100;
INSERT INTO PINHistory (DateCreate, PIN, IP, STREETFROM) VALUES ('2026-03-05 10:15:00', '123456', '192.0.2.10', 'Ленина');

UPDATE Cards SET DateCreate = '2026-01-15 00:00:00', DateUpdate = '2026-01-15 00:00:00', COMMENT = 'подарочная карта'
    WHERE CardNumber = '1001';
UPDATE Cards SET DateCreate = '2026-01-20 00:00:00', DateUpdate = '2026-01-20 00:00:00' WHERE CardNumber = '1002';
INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, DateCreate, DateUpdate, VIPKey)
    SELECT '51200034', 0, 7, 1, 0, '2026-02-10 00:00:00', '2026-02-10 00:00:00', UniKey FROM VIP WHERE NUM = 'V-001';

INSERT INTO Discount (DiscountName, Surprise, DateBegin, DateEnd, isFree, FreeLimit, Discount, DiscountPercent, CN1, CN2, CN3,
                      isDriverRecalc, isGetRate, isSumStartTravelCount, ActionType, DateBeginType)
    VALUES ('Каждая десятая бесплатно', NULL, '2026-01-01 00:00:00', NULL, 1, 300, 0, 0, 10, 1, 1000, 1, 1, 1, 0, 0);
INSERT INTO Discount (DiscountName, Surprise, DateBegin, DateEnd, isFree, FreeLimit, Discount, DiscountPercent, CN1, CN2, CN3,
                      isDriverRecalc, isGetRate, isSumStartTravelCount, ActionType, DateBeginType)
    VALUES ('Зимняя акция', 'календарь', '2025-12-01 00:00:00', '2026-02-28 00:00:00', 0, 0, 0, 15, 5, 1, 50, 0, 1, 0, 0, 0);
UPDATE DiscountVIP SET Discount = (SELECT MIN(UniKey) FROM Discount WHERE DiscountName = 'Зимняя акция'), isManual = 0;
INSERT INTO DiscountVIP (VIP, isEnabled, isFree, FreeLimit, DiscountSum, DiscountPercent, DiscountCount, DateCreated, Discount,
                         isManual)
    SELECT V.UniKey, 1, 1, 300, 0, 0, 0, '2026-02-15 00:00:00', D.UniKey, 1 FROM VIP V CROSS JOIN Discount D
    WHERE V.NUM = 'V-002' AND D.DiscountName = 'Каждая десятая бесплатно';
UPDATE DiscountPhone SET Discount = (SELECT MIN(UniKey) FROM Discount WHERE DiscountName = 'Каждая десятая бесплатно');
INSERT INTO DiscountPhone (PhoneKey, isEnabled, isFree, FreeLimit, DiscountSum, DiscountPercent, DiscountCount, DateCreated,
                           Discount, isManual, ActionType)
    SELECT PhoneKey, 0, 0, 0, 50, 0, 0, '2026-02-20 00:00:00', NULL, 1, 1 FROM DiscountPhone ORDER BY UniKey LIMIT 1;

-- Navigation entries and the keys of the screens' actions.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3900, 0, 1, 'ClientFinanceGroup', 'Клиенты и расчеты', NULL, 25);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3901, 3900, 1, 'ALegalPerson', 'Организации (контрагенты)', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3902, 3900, 1, 'Acts', 'Акты выполненных работ/услуг', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3903, 3900, 1, 'Cards', 'Карты клиентов', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3904, 3900, 1, 'Discounts', 'Скидки клиентам', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3905, 3900, 1, 'PINHistory', 'Журнал PIN кодов', NULL, 5);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3910, 3901, 0, 'LP_New', 'Новая организация', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3911, 3901, 0, 'LP_Up', 'Изменить организацию', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3912, 3901, 0, 'LP_Del', 'Удалить организацию', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3913, 3902, 0, 'FA_New', 'Создать акты', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3914, 3902, 0, 'FA_Up', 'Изменить акт', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3915, 3902, 0, 'FA_Del', 'Удалить акт', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3920, 3903, 0, 'FCA_New', 'Новая карта', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3921, 3903, 0, 'FCA_Up', 'Изменить карту', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3922, 3903, 0, 'FCA_Del', 'Удалить карту', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3923, 3903, 0, 'FCA_PrintList', 'Печать карт', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3924, 3903, 0, 'FCA_Generate', 'Генерация карт', NULL, 5);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3925, 3903, 0, 'FCA_ExportList', 'Экспорт карт', NULL, 6);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3930, 3904, 0, 'DisNew', 'Новая скидка', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3931, 3904, 0, 'DisUpdate', 'Изменить скидку', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3932, 3904, 0, 'DisDel', 'Удалить скидку', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3933, 3904, 0, 'DisOldClearDiscount', 'Удаление неиспользованных скидок', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3934, 3904, 0, 'DisOldDisableDiscount', 'Блокировка неиспользованных скидок', NULL, 5);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3935, 3904, 0, 'DisPhoneNew', 'Новая скидка телефона', NULL, 6);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3936, 3904, 0, 'DisPhoneUpdate', 'Изменить скидку телефона', NULL, 7);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3937, 3904, 0, 'DisPhoneDel', 'Удалить скидку телефона', NULL, 8);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3938, 3904, 0, 'DisPhoneSetUnBlock', 'Разблокировать скидку телефона', NULL, 9);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3939, 3904, 0, 'DisPhoneSetBlock', 'Заблокировать скидку телефона', NULL, 10);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3940, 3905, 0, 'PINHistory_Filter', 'Фильтр журнала PIN кодов', NULL, 1);

-- Administrators hold every key; operators see the lists, keep cards and phone discounts,
-- and change nothing else.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3900 AND 3999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 3900 AND 3999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'ALegalPerson', 'ReadOnly', 0);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3900 AND 3999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled',
    CASE WHEN SNameIn IN ('FCA_New', 'FCA_Up', 'DisPhoneNew', 'DisPhoneUpdate', 'DisPhoneSetUnBlock', 'DisPhoneSetBlock')
         OR UniKey < 3910 THEN 1 ELSE 0 END FROM PStructure WHERE UniKey BETWEEN 3900 AND 3999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'ALegalPerson', 'ReadOnly', 1);
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay) VALUES (3901, 'ReadOnly', 'Только чтение');
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay)
    SELECT S.UniKey, N.DNameIn, N.DNameDisplay FROM PStructure S
    CROSS JOIN (SELECT 'Visible' AS DNameIn, 'Видимость' AS DNameDisplay UNION ALL SELECT 'Enabled', 'Доступность') N
    WHERE S.UniKey BETWEEN 3900 AND 3999;
