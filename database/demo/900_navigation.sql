-- The demo office's navigation and roles: a node for every screen of the navigation table,
-- and one profile per role of the office with the screens of that role, each opening on
-- the role's first screen. Demo employees log in with their login as password.

-- Views: the three consoles of the day, yesterday's orders and the search by date.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9001, 1, 1, 'RadistView', 'Радист', NULL, 13);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9002, 1, 1, 'AllYestoday', 'Все вчера', NULL, 15);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9003, 1, 1, 'AllFindByDate', 'Поиск по дате', NULL, 16);
UPDATE PStructure SET Pos = 14 WHERE UniKey = 4;
UPDATE PStructure SET Pos = 17 WHERE UniKey = 2603;
UPDATE PStructure SET Pos = 18 WHERE UniKey = 4600;
UPDATE PStructure SET Pos = 19 WHERE UniKey = 3702;
UPDATE PStructure SET Pos = 20 WHERE UniKey = 4500;

-- The order exchange: its orders both ways, its directories and its connections.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9010, 0, 1, 'ExchangeGroup', 'Биржа', NULL, 15);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9011, 9010, 1, 'ViewZemba', 'Заказы входящие', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9012, 9010, 1, 'ViewZembaOur', 'Заказы исходящие', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9013, 9010, 1, 'ViewZembaCity', 'Города биржи', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9014, 9010, 1, 'ViewZembaTaxi', 'Службы такси биржи', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9015, 9010, 1, 'ViewZembaExchange', 'Настройки бирж', NULL, 5);

-- Administration: the announcements, and the report designer's switch, whose right also
-- shows the switch in the main menu.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (9020, 20, 1, 'Ads', 'Объявления', NULL, 3605);
UPDATE PStructure SET Parent = 20, isMainMenu = 1, SNameDisplay = 'Конструктор отчетов', Pos = 3606 WHERE UniKey = 35;

-- Every new element has the two parameters the program asks for.
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay)
    SELECT S.UniKey, N.DNameIn, N.DNameDisplay FROM PStructure S
    CROSS JOIN (SELECT 'Visible' AS DNameIn, 'Видимость' AS DNameDisplay
                UNION ALL SELECT 'Enabled', 'Доступность') N
    WHERE S.UniKey BETWEEN 9001 AND 9099
      AND NOT EXISTS (SELECT 1 FROM PStructureParams D WHERE D.Element = S.UniKey AND D.DNameIn = N.DNameIn);

-- Administrators see and use the new nodes.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 1, S.SNameIn, N.DNameIn, 1 FROM PStructure S
    CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') N
    WHERE S.UniKey BETWEEN 9001 AND 9099
      AND NOT EXISTS (SELECT 1 FROM ProfileRights R WHERE R.Profile = 1 AND R.SNameIn = S.SNameIn AND R.DNameIn = N.DNameIn);

-- Operators: their console first, the radio console (F1), the day's and yesterday's orders
-- and the search, the exchange's incoming orders, and the client phone lists.
UPDATE Profiles SET DefaultAction = 'OperatorView' WHERE UniKey = 2;
UPDATE ProfileRights SET PValue = 1 WHERE Profile = 2 AND DNameIn IN ('Visible', 'Enabled')
    AND SNameIn IN ('RadistView', 'AllYestoday', 'AllFindByDate', 'ExchangeGroup', 'ViewZemba', 'PhoneListAction', 'VIP',
                    'FP_Add', 'FP_Up', 'FVIP_add', 'FVIP_up');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 2, K.SNameIn, N.DNameIn, 1 FROM
        (SELECT 'RadistView' AS SNameIn UNION ALL SELECT 'AllYestoday' UNION ALL SELECT 'AllFindByDate'
         UNION ALL SELECT 'ExchangeGroup' UNION ALL SELECT 'ViewZemba' UNION ALL SELECT 'PhoneListAction'
         UNION ALL SELECT 'VIP' UNION ALL SELECT 'FP_Add' UNION ALL SELECT 'FP_Up' UNION ALL SELECT 'FVIP_add'
         UNION ALL SELECT 'FVIP_up') K
    CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') N
    WHERE NOT EXISTS (SELECT 1 FROM ProfileRights R WHERE R.Profile = 2 AND R.SNameIn = K.SNameIn AND R.DNameIn = N.DNameIn);
-- The radio console's order actions, and yesterday's and the found orders read only, as
-- the day's orders are.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 2, R.SNameIn, R.DNameIn, R.PValue FROM ProfileRights R
    WHERE R.Profile = 1 AND R.SNameIn IN ('R_SaveColumn', 'R_UnLock', 'R_New', 'R_Up')
      AND NOT EXISTS (SELECT 1 FROM ProfileRights X WHERE X.Profile = 2 AND X.SNameIn = R.SNameIn AND X.DNameIn = R.DNameIn);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 2, P.Prefix || SUBSTR(R.SNameIn, 4), R.DNameIn, R.PValue FROM ProfileRights R
    CROSS JOIN (SELECT 'AY_' AS Prefix UNION ALL SELECT 'AF_') P
    WHERE R.Profile = 2 AND R.SNameIn LIKE 'AT!_%' ESCAPE '!'
      AND NOT EXISTS (SELECT 1 FROM ProfileRights X WHERE X.Profile = 2 AND X.SNameIn = P.Prefix || SUBSTR(R.SNameIn, 4)
                      AND X.DNameIn = R.DNameIn);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 2, K.SNameIn, R.DNameIn, R.PValue FROM ProfileRights R
    CROSS JOIN (SELECT 'AllYestoday' AS SNameIn UNION ALL SELECT 'AllFindByDate') K
    WHERE R.Profile = 2 AND R.SNameIn = 'AllToday' AND R.DNameIn = 'ReadOnly'
      AND NOT EXISTS (SELECT 1 FROM ProfileRights X WHERE X.Profile = 2 AND X.SNameIn = K.SNameIn AND X.DNameIn = 'ReadOnly');

-- Radio dispatchers and cashiers.
INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault, DefaultAction, isSetZakazProp, DriverPhotoCount, isAllAccess)
    VALUES (3, 'Радисты', 2, 0, 'RadistView', 0, 5, 0);
INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault, DefaultAction, isSetZakazProp, DriverPhotoCount, isAllAccess)
    VALUES (4, 'Кассиры', 0, 0, 'CashIn', 0, 0, 1);

-- A radio dispatcher works as an operator does, and besides with the drivers: the drivers
-- list and their operational cards, messages, photos and reviews, and the whole radio
-- console.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 3, SNameIn, DNameIn, PValue FROM ProfileRights WHERE Profile = 2;
UPDATE ProfileRights SET PValue = 1 WHERE Profile = 3 AND DNameIn IN ('Visible', 'Enabled')
    AND SNameIn IN (SELECT S.SNameIn FROM PStructure S
                    WHERE S.SNameIn IN ('ViewsGroup', 'ReferenceGroup', 'Drivers', 'DriverMessages', 'DriversPhoto', 'ReviewDriver', 'GeoTaxi')
                       OR S.Parent IN (SELECT UniKey FROM PStructure WHERE SNameIn IN ('Drivers', 'DriverMessages', 'DriversPhoto', 'ReviewDriver')));
-- ... but does not hire, change or pay drivers.
UPDATE ProfileRights SET PValue = 0 WHERE Profile = 3 AND DNameIn = 'Enabled'
    AND SNameIn IN ('FD_NewDriver', 'FD_UpDriver', 'FD_CreateCashIn', 'D_NewTaksa', 'D_UpTaksa', 'D_NewZalog', 'D_UpZalog',
                    'D_DelZalog', 'D_NewTaxiNum');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 3, R.SNameIn, R.DNameIn, R.PValue FROM ProfileRights R
    WHERE R.Profile = 1 AND R.SNameIn LIKE 'R!_%' ESCAPE '!'
      AND NOT EXISTS (SELECT 1 FROM ProfileRights X WHERE X.Profile = 3 AND X.SNameIn = R.SNameIn AND X.DNameIn = R.DNameIn);

-- A cashier: the operations journal first, the cash desks and types, balances, client
-- cards and organisations, drivers' payments, and the statements.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT 4, S.SNameIn, N.DNameIn,
           MAX(CASE WHEN S.SNameIn IN ('ReferenceGroup', 'ClientFinanceGroup', 'AdminGroup', 'ReportsGroup', 'RefreshProfile')
                      OR S.SNameIn IN ('CashIn', 'ABalanceSheet', 'CheckClosePrevMonth', 'CashInT', 'CashTypes', 'CashOut', 'qiwi',
                                       'Piramide', 'Fines', 'ZalogType', 'Drivers', 'ALegalPerson', 'Acts', 'Cards', 'Discounts',
                                       'PrintVedomost', 'PrintDolg', 'PrintVedomostDat', 'PrintVedomostLeg', 'ReportPrice',
                                       'Otchet_po_taxi', 'Otchet_po_operat', 'Otchet_po_1_taxi', 'Otchet_po_taxi_2', 'Otchet_VIP',
                                       'Otchet_Other', 'Charts')
                      OR P.SNameIn IN ('CashIn', 'CashOut', 'ALegalPerson', 'Acts', 'Cards', 'Discounts')
                      OR S.SNameIn IN ('FD_CreateCashIn', 'FD_PrintList', 'D_PageCash', 'D_PageBalance', 'D_PageZalog',
                                       'D_NewZalog', 'D_UpZalog', 'DriverCard')
                    THEN 1 ELSE 0 END)
    FROM PStructure S LEFT JOIN PStructure P ON P.UniKey = S.Parent
    CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') N
    GROUP BY S.SNameIn, N.DNameIn;
-- A cashier reads a driver's card, he does not change it.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (4, 'DriverCard', 'ReadOnly', 1);

-- Each profile holds a value of every parameter: a missing one is off.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT P.UniKey, S.SNameIn, D.DNameIn, 0 FROM Profiles P
    CROSS JOIN PStructureParams D JOIN PStructure S ON S.UniKey = D.Element
    WHERE NOT EXISTS (SELECT 1 FROM ProfileRights R WHERE R.Profile = P.UniKey AND R.SNameIn = S.SNameIn
                      AND R.DNameIn = D.DNameIn);

-- The demo employees of the two new roles.
INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking, isDefault,
                   Smena)
    VALUES (9001, 'Смирнов Павел Андреевич', 'dispatcher', 3, 0, '', 0, 5, 1, 0,
            (SELECT MIN(UniKey) FROM Smena WHERE SmenaName = 'Дневная смена'));
INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking, isDefault,
                   Smena)
    VALUES (9002, 'Орлова Елена Викторовна', 'cashier', 4, 0, '', 0, 0, 1, 0,
            (SELECT MIN(UniKey) FROM Smena WHERE SmenaName = 'Дневная смена'));
