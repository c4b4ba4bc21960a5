-- Cars with their dictionaries: colours, the models of the office's cars, a plain and a range
-- requirement; the first two demo drivers work on their cars and may also use the third; two
-- more working cars.
INSERT INTO CarColors (NameColor) VALUES ('белый');
INSERT INTO CarColors (NameColor) VALUES ('чёрный');
INSERT INTO CarColors (NameColor) VALUES ('серебристый');
INSERT INTO CarColors (NameColor) VALUES ('жёлтый');
INSERT INTO CarModels (NameModel) VALUES ('Лада Гранта');
INSERT INTO CarModels (NameModel) VALUES ('Киа Рио');
INSERT INTO CarModels (NameModel) VALUES ('Шкода Октавия');
INSERT INTO CarModels (NameModel) VALUES ('Форд Транзит');
INSERT INTO CarModels (NameModel) VALUES ('Лада Веста');
INSERT INTO CarModels (NameModel) VALUES ('Рено Логан');
INSERT INTO CarModels (NameModel) VALUES ('Фольксваген Поло');
INSERT INTO CarModels (NameModel) VALUES ('Хёндэ Солярис');

-- The child seat and pets come with the order card's demo.
INSERT INTO CarRequirements (RequirementName, isRange) VALUES ('Багаж, кг', 1);

UPDATE Cars SET GOV_NUMBER_Short = 'Гранта А123', AutoColor = (SELECT KeyColor FROM CarColors WHERE NameColor = 'белый'),
    AutoModel = (SELECT KeyModel FROM CarModels WHERE NameModel = 'Лада Гранта'), AutoGovNumber = 'А123ВС 77',
    LicNumber = 'МСК 012345', LicDateBegin = '2025-01-15 00:00:00', LicDateEnd = '2030-01-14 00:00:00',
    DatePurchase = '2024-03-01 00:00:00'
    WHERE GOV_NUMBER = 'Лада Гранта А123ВС';
UPDATE Cars SET GOV_NUMBER_Short = 'Рио К777', AutoColor = (SELECT KeyColor FROM CarColors WHERE NameColor = 'чёрный'),
    AutoModel = (SELECT KeyModel FROM CarModels WHERE NameModel = 'Киа Рио'), AutoGovNumber = 'К777ММ 77',
    DatePurchase = '2023-06-10 00:00:00'
    WHERE GOV_NUMBER = 'Киа Рио К777ММ';
INSERT INTO Cars (GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk, CarType, AutoColor, AutoModel, AutoGovNumber, DatePurchase)
    SELECT 'Шкода Октавия Р555РР', 'Октавия Р555', 115, 0, 2, C.KeyColor, M.KeyModel, 'Р555РР 77', '2025-09-01 00:00:00'
    FROM CarColors C, CarModels M WHERE C.NameColor = 'серебристый' AND M.NameModel = 'Шкода Октавия';
INSERT INTO Cars (GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk, CarType, AutoColor, AutoModel, AutoGovNumber, DatePurchase)
    SELECT 'Форд Транзит С222СС', 'Транзит С222', 120, 0, 3, C.KeyColor, M.KeyModel, 'С222СС 77', '2024-11-20 00:00:00'
    FROM CarColors C, CarModels M WHERE C.NameColor = 'белый' AND M.NameModel = 'Форд Транзит';

-- The drivers working on the first two cars, and who else may drive which car.
UPDATE DRIVERS SET Car = (SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Лада Гранта А123ВС') WHERE JLogin = 'ivanov';
UPDATE DRIVERS SET Car = (SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Киа Рио К777ММ') WHERE JLogin = 'petrov';
INSERT INTO DriverCarLink (Driver, Car) SELECT D.UniKey, D.Car FROM DRIVERS D WHERE D.Car <> 0 AND D.Car IN (SELECT UniKey FROM Cars);
INSERT INTO DriverCarLink (Driver, Car) SELECT D.UniKey, C.UniKey FROM DRIVERS D, Cars C
    WHERE D.JLogin IN ('ivanov', 'petrov') AND C.GOV_NUMBER = 'Шкода Октавия Р555РР';

INSERT INTO CarRequirementLink (Car, Requirement, ValueFrom, ValueTo, DateCreate, UserCreate)
    SELECT C.UniKey, R.UniKey, 0, 0, '2026-01-10 12:00:00', 1 FROM Cars C, CarRequirements R
    WHERE C.GOV_NUMBER = 'Лада Гранта А123ВС' AND R.RequirementName = 'Детское кресло'
    AND NOT EXISTS (SELECT 1 FROM CarRequirementLink L WHERE L.Car = C.UniKey AND L.Requirement = R.UniKey);
INSERT INTO CarRequirementLink (Car, Requirement, ValueFrom, ValueTo, DateCreate, UserCreate)
    SELECT C.UniKey, R.UniKey, 0, 300, '2026-01-10 12:00:00', 1 FROM Cars C, CarRequirements R
    WHERE C.GOV_NUMBER = 'Форд Транзит С222СС' AND R.RequirementName = 'Багаж, кг';

-- Navigation entries and the rights of the car, photo, rating and review screens.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2901, 10, 1, 'Cars', 'Транспортные средства', NULL, 61);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2902, 10, 1, 'DriversPhoto', 'Фото от водителей', NULL, 62);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2903, 10, 1, 'DriverRating', 'Рейтинги водителей', NULL, 63);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2904, 10, 1, 'ReviewDriver', 'Отзывы о водителях', NULL, 64);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2905, 10, 1, 'Colors', 'Цвета', NULL, 65);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2906, 10, 1, 'CarModels', 'Марка и модель', NULL, 66);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2907, 10, 1, 'CarRequirements', 'Требования', NULL, 67);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2910, 2901, 0, 'CarsNew', 'Новое транспортное средство', NULL, 70);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2911, 2901, 0, 'CarsUpdate', 'Изменить транспортное средство', NULL, 71);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2912, 2901, 0, 'CarsDel', 'Удалить транспортное средство', NULL, 72);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2913, 2902, 0, 'DriverPhotoChecked', 'Фото просмотрено', NULL, 73);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2914, 2902, 0, 'DriverPhotoAccept', 'Допуск к работе по фото', NULL, 74);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2915, 2902, 0, 'DriverPhotoReject', 'Отказ в допуске по фото', NULL, 75);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2916, 2902, 0, 'DriverPhotoSetAsMain', 'Основное фото ТС', NULL, 76);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2917, 2902, 0, 'DriverPhotoShowAction', 'Оперативка из фото', NULL, 77);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2918, 2903, 0, 'DRATING_add', 'Новый рейтинг', NULL, 78);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2919, 2903, 0, 'DRATING_up', 'Изменить рейтинг', NULL, 79);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2920, 2903, 0, 'DRATING_delete', 'Удалить рейтинг', NULL, 80);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2921, 2903, 0, 'DRATING_calc', 'Пересчитать все рейтинги', NULL, 81);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2922, 2903, 0, 'DRATING_set', 'Установить значения рейтинга', NULL, 82);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2923, 2903, 0, 'DRATING_upValue', 'Изменить значение рейтинга водителя', NULL, 83);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2924, 2903, 0, 'DRATING_RecalcValue', 'Пересчитать рейтинги водителя', NULL, 84);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2925, 2904, 0, 'ReviewNew', 'Новый отзыв', NULL, 85);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2926, 2904, 0, 'ReviewUpdate', 'Изменить отзыв', NULL, 86);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2927, 2904, 0, 'ReviewDel', 'Удалить отзыв', NULL, 87);

-- Administrators use everything. Operators keep their short navigation tree; where a
-- screen is opened for them (a driver's photos, reviews) they review photos and write
-- reviews, but the cars, the rating rules and deletions stay with the administrators.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2900 AND 2999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2900 AND 2999;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure
    WHERE UniKey BETWEEN 2900 AND 2999 AND isMainMenu = 0;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE UniKey BETWEEN 2900 AND 2999 AND isMainMenu = 0
      AND SNameIn NOT IN ('CarsNew', 'CarsUpdate', 'CarsDel', 'DRATING_add', 'DRATING_up', 'DRATING_delete', 'DRATING_calc', 'ReviewDel');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 0 FROM PStructure
    WHERE SNameIn IN ('CarsNew', 'CarsUpdate', 'CarsDel', 'DRATING_add', 'DRATING_up', 'DRATING_delete', 'DRATING_calc', 'ReviewDel');
