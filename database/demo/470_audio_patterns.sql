-- The voice robot's demo: the number words it says fares and times with, the office's
-- phrases given recordings, three patterns with what they play and what the caller's keys do,
-- and the screens' rights. The recordings are a tenth of a second of silence at 8000 Hz, made
-- here rather than kept as files; an office records its own.
INSERT INTO AudioFiles (AudioName, FileName, isDigit, Digit, DateUpdate)
SELECT W.column2, '', 1, W.column1, @NOW FROM (VALUES
    (0, 'ноль'),
    (1, 'один'),
    (2, 'одна'),
    (3, 'две'),
    (4, 'два'),
    (5, 'три'),
    (6, 'четыре'),
    (7, 'пять'),
    (8, 'шесть'),
    (9, 'семь'),
    (10, 'восемь'),
    (11, 'девять'),
    (12, 'десять'),
    (13, 'одиннадцать'),
    (14, 'двенадцать'),
    (15, 'тринадцать'),
    (16, 'четырнадцать'),
    (17, 'пятнадцать'),
    (18, 'шестнадцать'),
    (19, 'семнадцать'),
    (20, 'восемнадцать'),
    (21, 'девятнадцать'),
    (22, 'двадцать'),
    (23, 'тридцать'),
    (24, 'сорок'),
    (25, 'пятьдесят'),
    (26, 'шестьдесят'),
    (27, 'семьдесят'),
    (28, 'восемьдесят'),
    (29, 'девяносто'),
    (30, 'сто'),
    (31, 'двести'),
    (32, 'триста'),
    (33, 'четыреста'),
    (34, 'пятьсот'),
    (35, 'шестьсот'),
    (36, 'семьсот'),
    (37, 'восемьсот'),
    (38, 'девятьсот'),
    (39, 'тысяч'),
    (40, 'тысяча'),
    (41, 'тысячи'),
    (42, 'миллион'),
    (43, 'миллиона'),
    (44, 'миллионов'),
    (45, 'миллиард'),
    (46, 'миллиарда'),
    (47, 'миллиардов'),
    (48, 'триллион'),
    (49, 'триллиона'),
    (50, 'триллионов'),
    (51, 'квадриллион'),
    (52, 'квадриллиона'),
    (53, 'квадриллионов'),
    (54, 'квинтиллион'),
    (55, 'квинтиллиона'),
    (56, 'квинтиллионов')) W;
--@sqlite
UPDATE AudioFiles SET FileBody = CAST(X'524946466406000057415645666D74201000000001000100401F0000803E0000020010006461746140060000' || zeroblob(1600) AS BLOB), DateUpdate = @NOW WHERE FileBody IS NULL;
--@end
--@postgres
UPDATE AudioFiles SET FileBody = decode('524946466406000057415645666D74201000000001000100401F0000803E0000020010006461746140060000', 'hex') || decode(repeat('00', 1600), 'hex'), DateUpdate = @NOW WHERE FileBody IS NULL;
--@end

-- An outgoing call when the car has arrived, an answer to known callers and the connection
-- of a driver with his passenger.
INSERT INTO AudioPattern (UniKey, InOut, isEnabled, PatternName, ModuleType, ZakazPLACE, ZakazPlaceError, ZakazPlaceSuccess,
    DriverExist, MaxRepeatCount, RepeatInterval, MinConversationTime, DialMaxTime, WaitInputDTMF, wait_dtmf_action,
    TransferPhone, DateUpdate)
VALUES (4701, 1, 1, 'Машина подъехала', 1, 3, 6, NULL, 1, 3, 15, 5, 60, 5, 0, '100', @NOW);
INSERT INTO AudioPattern (UniKey, InOut, isEnabled, PatternName, InPatternType, CallActionIn, DriverExist, WaitInputDTMF,
    wait_dtmf_action, TransferPhone, Rate, DateUpdate)
VALUES (4702, 0, 1, 'Звонок клиента с активным заказом', 1, 1, 0, 7, 2, '100',
    (SELECT MIN(UniKey) FROM Rates), @NOW);
INSERT INTO AudioPattern (UniKey, InOut, isEnabled, PatternName, MaxRepeatCount, RepeatInterval, DialMaxTime, DateUpdate)
VALUES (4703, 2, 1, 'Соединение водителя с клиентом', 2, 20, 45, @NOW);

INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos)
    VALUES (4701, 1, (SELECT MIN(UniKey) FROM AudioFiles WHERE AudioName = 'Здравствуйте'), 1);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos) VALUES (4701, 2, NULL, 2);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos)
    VALUES (4701, 1, (SELECT MIN(UniKey) FROM AudioFiles WHERE AudioName = 'Машина ожидает'), 3);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos)
    VALUES (4702, 1, (SELECT MIN(UniKey) FROM AudioFiles WHERE AudioName = 'Здравствуйте'), 1);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos) VALUES (4702, 5, NULL, 2);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos) VALUES (4702, 4, NULL, 3);
INSERT INTO AudioPatternFiles (AudioPattern, AudioPatternType, AudioFile, Pos)
    VALUES (4703, 1, (SELECT MIN(UniKey) FROM AudioFiles WHERE AudioName = 'К вам выехала машина'), 1);

-- 1 the client comes out, 0 an operator, 9 the client refuses the car.
INSERT INTO Audio_IVR (AudioPattern, DTMF, AActionKey, TransferPhone, NextPattern, OrderState, OrderExitType, NextAction)
    VALUES (4701, '1', 5, NULL, NULL, NULL, NULL, 1);
INSERT INTO Audio_IVR (AudioPattern, DTMF, AActionKey, TransferPhone, NextPattern, OrderState, OrderExitType, NextAction)
    VALUES (4701, '0', 1, '100', NULL, NULL, NULL, NULL);
INSERT INTO Audio_IVR (AudioPattern, DTMF, AActionKey, TransferPhone, NextPattern, OrderState, OrderExitType, NextAction)
    VALUES (4701, '9', 4, NULL, NULL, 4, (SELECT MIN(UniKey) FROM ZakazExit), 1);
-- 0 an operator, * the state again.
INSERT INTO Audio_IVR (AudioPattern, DTMF, AActionKey, TransferPhone, NextPattern, OrderState, OrderExitType, NextAction)
    VALUES (4702, '0', 1, '100', NULL, NULL, NULL, NULL);
INSERT INTO Audio_IVR (AudioPattern, DTMF, AActionKey, TransferPhone, NextPattern, OrderState, OrderExitType, NextAction)
    VALUES (4702, '*', 3, NULL, NULL, NULL, NULL, NULL);

-- The patterns under the reference lists, with the library's and the patterns' actions, for
-- administrators: operators play phrases where their screens offer the library, and change none.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4700, 10, 1, 'AudioPatterns', 'Аудио шаблоны', NULL, 70);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4701, 4700, 0, 'AudioPatternNew', 'Новый аудио шаблон', NULL, 71);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4702, 4700, 0, 'AudioPatternUp', 'Изменить аудио шаблон', NULL, 72);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4703, 4700, 0, 'AudioPatternDel', 'Удалить аудио шаблон', NULL, 73);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4704, 4700, 0, 'AudioFilesNew', 'Добавить аудио файл', NULL, 74);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4705, 4700, 0, 'AudioFilesUp', 'Изменить аудио файл', NULL, 75);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4706, 4700, 0, 'AudioFilesDel', 'Удалить аудио файл', NULL, 76);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4707, 4700, 0, 'AudioFilesReplace', 'Заменить аудио файл', NULL, 77);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4708, 4700, 0, 'AudioFilesLoad', 'Загрузить аудио файлы из папки', NULL, 78);

INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue)
SELECT 1, SNameIn, D.DNameIn, 1 FROM PStructure CROSS JOIN (SELECT 'Visible' AS DNameIn UNION ALL SELECT 'Enabled') D
WHERE UniKey BETWEEN 4700 AND 4708;
