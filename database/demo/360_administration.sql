-- Demo office administration: shifts, employees with their regions and transport types,
-- the administration entries and keys in the rights template with their parameters,
-- descriptions of the order card's window objects, tasks with runs.

INSERT INTO Smena (SmenaName) VALUES ('Дневная смена');
INSERT INTO Smena (SmenaName) VALUES ('Ночная смена');
INSERT INTO Smena (SmenaName) VALUES ('Бригада выходного дня');

UPDATE Users SET Smena = (SELECT MIN(UniKey) FROM Smena WHERE SmenaName = 'Дневная смена') WHERE UniKey IN (1, 2);

INSERT INTO Users (UniKey, FIO, UserName, UserProfile, isAdmin, DefaultAction, isSetZakazProp, DriverPhotoCount, isWorking,
                   isDefault, isShowAllGeoRegion, isShowAllZakazType, Smena)
    VALUES (3601, 'Кузнецова Мария Павловна', 'kuznetsova', 2, 0, '', 0, 0, 1, 0, 0, 0,
            (SELECT MIN(UniKey) FROM Smena WHERE SmenaName = 'Ночная смена'));
INSERT INTO UserGeoRegions (UserKey, GeoRegion, DateCreated) VALUES (3601, 1, '2026-01-10 09:00:00');
INSERT INTO UserZakazTypes (UserKey, ZakazType, DateCreated) VALUES (3601, 1, '2026-01-10 09:00:00');
INSERT INTO UserZakazTypes (UserKey, ZakazType, DateCreated) VALUES (3601, 3, '2026-01-10 09:05:00');

-- The profiles' own settings, as their employees had them.
UPDATE Profiles SET DefaultAction = '', isSetZakazProp = 1, DriverPhotoCount = 5, isAllAccess = 1 WHERE UniKey = 1;
UPDATE Profiles SET DefaultAction = 'ZakazExitType', isSetZakazProp = 0, DriverPhotoCount = 0, isAllAccess = 0 WHERE UniKey = 2;

-- Administration entries of the navigation tree and the keys of their screens.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3601, 20, 1, 'Smena', 'Смены', NULL, 3601);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3602, 20, 1, 'Tasks', 'Планировщик задач', NULL, 3602);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3603, 20, 1, 'ServerSessions', 'Сессии пользователей', NULL, 3603);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3604, 20, 1, 'ClearDataBase', 'Очистка базы данных', NULL, 3604);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3610, 21, 0, 'Users_new', 'Новый сотрудник', NULL, 3610);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3611, 21, 0, 'Users_Up', 'Изменить сотрудника', NULL, 3611);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3612, 22, 0, 'ProfileSetPar', 'Изменять права профиля', NULL, 3612);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3613, 3602, 0, 'TaskNew', 'Новая задача', NULL, 3613);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3614, 3602, 0, 'TaskUpdate', 'Изменить задачу', NULL, 3614);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3615, 3602, 0, 'TaskDel', 'Удалить задачу', NULL, 3615);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3616, 3603, 0, 'SessionKill', 'Завершить сессию', NULL, 3616);

-- Administrators hold every new key; operators see none of them.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3601 AND 3699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 3601 AND 3699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 0 FROM PStructure WHERE UniKey BETWEEN 3601 AND 3699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure WHERE UniKey BETWEEN 3601 AND 3699;

-- Every element has the two parameters the program asks for; rights already written by
-- name give their elements theirs.
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay)
    SELECT S.UniKey, N.DNameIn, N.DNameDisplay FROM PStructure S
    CROSS JOIN (SELECT 'Visible' AS DNameIn, 'Видимость' AS DNameDisplay
                UNION ALL SELECT 'Enabled', 'Доступность') N
    WHERE NOT EXISTS (SELECT 1 FROM PStructureParams D WHERE D.Element = S.UniKey AND D.DNameIn = N.DNameIn);
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay)
    SELECT DISTINCT S.UniKey, R.DNameIn, R.DNameIn FROM ProfileRights R JOIN PStructure S ON S.SNameIn = R.SNameIn
    WHERE NOT EXISTS (SELECT 1 FROM PStructureParams D WHERE D.Element = S.UniKey AND D.DNameIn = R.DNameIn);
-- Each profile holds a value of every parameter: a missing one is off.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
    SELECT P.UniKey, S.SNameIn, D.DNameIn, 0 FROM Profiles P
    CROSS JOIN PStructureParams D JOIN PStructure S ON S.UniKey = D.Element
    WHERE NOT EXISTS (SELECT 1 FROM ProfileRights R WHERE R.Profile = P.UniKey AND R.SNameIn = S.SNameIn
                      AND R.DNameIn = D.DNameIn);

-- What the order card's window objects are for.
UPDATE FormActions SET Comment = 'Телефон клиента и его карточка' WHERE FormName = 'FormAddZakaz' AND InnerName = 'PanelCLIENTTEL';
UPDATE FormActions SET Comment = 'Улица, откуда подать машину' WHERE FormName = 'FormAddZakaz' AND InnerName = 'StreetFromPanel';
UPDATE FormActions SET Comment = 'Поиск свободной машины для заказа' WHERE FormName = 'FormAddZakaz' AND InnerName = 'findTaxi';
UPDATE FormActions SET Comment = 'Водитель едет к клиенту' WHERE FormName = 'FormAddZakaz' AND InnerName = 'to_client';
UPDATE FormActions SET Comment = 'Заказ выполнен и закрыт' WHERE FormName = 'FormAddZakaz' AND InnerName = 'To_close';
-- Operators work without the "такси ждет" action and with their own key for "к клиенту".
INSERT INTO FormActionProfile (FormAction, Profile, Visible, Enabled, HotKey)
    SELECT UniKey, 2, 0, 0, NULL FROM FormActions WHERE FormName = 'FormAddZakaz' AND InnerName = 'WaitTaxi';
INSERT INTO FormActionProfile (FormAction, Profile, Visible, Enabled, HotKey)
    SELECT UniKey, 2, 1, 1, 'Shift+F2' FROM FormActions WHERE FormName = 'FormAddZakaz' AND InnerName = 'to_client';

INSERT INTO Tasks (isEnabled, isDefault, TaskName, StartType, TaskTime, TaskPeriod, TaskDay, SQLText, Param1, ParamNote1, TimeOut)
    VALUES (1, 1, 'Пересчет рейтинга водителей', 3, '03:00', 1, 1, 'UPDATE DriverRating SET RatingValue = RatingValue WHERE 1 = 0', NULL, NULL, 60);
INSERT INTO Tasks (isEnabled, isDefault, TaskName, StartType, TaskTime, TaskPeriod, TaskDay, dw1, dw5, SQLText, Param1, ParamNote1, TimeOut)
    VALUES (1, 0, 'Очистка старых SMS', 2, '02:30', 1, 1, 1, 1, 'DELETE FROM SMS WHERE DateCreate < %Param1', '''2026-01-01''', 'Дата, до которой удалять', 0);
INSERT INTO Tasks (isEnabled, isDefault, TaskName, StartType, TaskTime, TaskPeriod, TaskDay, SQLText, TimeOut)
    VALUES (0, 0, 'Проверка очереди водителей', 4, '00:00', 15, 1, 'SELECT COUNT(*) FROM DriversPlace', 10);

INSERT INTO TaskHistory (Task, isOk, DateProcess, TimeWait, ResultString)
    SELECT UniKey, 1, '2026-12-13 03:00:00', 2, 'Выполнено, затронуто строк: 0' FROM Tasks WHERE TaskName = 'Пересчет рейтинга водителей';
INSERT INTO TaskHistory (Task, isOk, DateProcess, TimeWait, ResultString)
    SELECT UniKey, 1, '2026-12-14 03:00:00', 3, 'Выполнено, затронуто строк: 0' FROM Tasks WHERE TaskName = 'Пересчет рейтинга водителей';
INSERT INTO TaskHistory (Task, isOk, DateProcess, TimeWait, ResultString)
    SELECT UniKey, 0, '2026-12-14 02:30:00', 30, 'Превышено время ожидания выполнения' FROM Tasks WHERE TaskName = 'Очистка старых SMS';
