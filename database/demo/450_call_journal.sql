-- The call journal and the voice robot's tasks of today and yesterday; the answered call of
-- today has its recording under the demo recording root (written by the demo loader of the
-- desktop program's recorder folder, see desktop/telephony/recorder).
--@sqlite
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, DateAnswer, DateEnd, Duration, UserKey, FileName)
    VALUES (datetime(@NOW, 'start of day', '+9 hours'), 0, '79161234567', '', 'Канал 1', 3,
            datetime(@NOW, 'start of day', '+9 hours', '+4 seconds'),
            datetime(@NOW, 'start of day', '+9 hours', '+64 seconds'), 60, 1, 'demo\4500.wav');
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, Duration)
    VALUES (datetime(@NOW, 'start of day', '+9 hours', '+30 minutes'), 1, '79035550101', '101', NULL, 4, 20);
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, DateAnswer, DateEnd, Duration, UserKey)
    VALUES (datetime(@NOW, 'start of day', '-1 day', '+18 hours'), 0, '79169990011', '', 'Канал 2', 2,
            datetime(@NOW, 'start of day', '-1 day', '+18 hours', '+3 seconds'),
            datetime(@NOW, 'start of day', '-1 day', '+18 hours', '+93 seconds'), 90, 1);
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, DateClosed, DateAnswer, Duration, PatternName, isDone, DateDone)
    VALUES (9, 1, '79161234567', 7, datetime(@NOW, 'start of day', '+10 hours'),
            datetime(@NOW, 'start of day', '+10 hours', '+40 seconds'),
            datetime(@NOW, 'start of day', '+10 hours', '+10 seconds'), 30, 'Машина подана', 1,
            datetime(@NOW, 'start of day', '+10 hours', '+40 seconds'));
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, PatternName)
    VALUES (9, 2, '79035550101', 6, datetime(@NOW, 'start of day', '+11 hours'), 'Подтверждение заказа');
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, DateClosed, PatternName, isDone, DateDone)
    VALUES (9, 0, '79169990011', 7, datetime(@NOW, 'start of day', '-1 day', '+12 hours'),
            datetime(@NOW, 'start of day', '-1 day', '+12 hours', '+50 seconds'), 'Входящий звонок', 1,
            datetime(@NOW, 'start of day', '-1 day', '+12 hours', '+50 seconds'));
--@end
--@postgres
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, DateAnswer, DateEnd, Duration, UserKey, FileName)
    VALUES (CAST(@NOW AS DATE) + INTERVAL '9 hours', 0, '79161234567', '', 'Канал 1', 3, CAST(@NOW AS DATE) + INTERVAL '9 hours 4 seconds',
            CAST(@NOW AS DATE) + INTERVAL '9 hours 64 seconds', 60, 1, 'demo\4500.wav');
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, Duration)
    VALUES (CAST(@NOW AS DATE) + INTERVAL '9 hours 30 minutes', 1, '79035550101', '101', NULL, 4, 20);
INSERT INTO PhoneHistory (DateOfCall, isInOut, Phone, InnerPhone, ChannelName, State, DateAnswer, DateEnd, Duration, UserKey)
    VALUES (CAST(@NOW AS DATE) - INTERVAL '6 hours', 0, '79169990011', '', 'Канал 2', 2, CAST(@NOW AS DATE) - INTERVAL '6 hours' + INTERVAL '3 seconds',
            CAST(@NOW AS DATE) - INTERVAL '6 hours' + INTERVAL '93 seconds', 90, 1);
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, DateClosed, DateAnswer, Duration, PatternName, isDone, DateDone)
    VALUES (9, 1, '79161234567', 7, CAST(@NOW AS DATE) + INTERVAL '10 hours', CAST(@NOW AS DATE) + INTERVAL '10 hours 40 seconds',
            CAST(@NOW AS DATE) + INTERVAL '10 hours 10 seconds', 30, 'Машина подана', 1, CAST(@NOW AS DATE) + INTERVAL '10 hours 40 seconds');
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, PatternName)
    VALUES (9, 2, '79035550101', 6, CAST(@NOW AS DATE) + INTERVAL '11 hours', 'Подтверждение заказа');
INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate, DateClosed, PatternName, isDone, DateDone)
    VALUES (9, 0, '79169990011', 7, CAST(@NOW AS DATE) - INTERVAL '12 hours', CAST(@NOW AS DATE) - INTERVAL '12 hours' + INTERVAL '50 seconds',
            'Входящий звонок', 1, CAST(@NOW AS DATE) - INTERVAL '12 hours' + INTERVAL '50 seconds');
--@end

-- Callers' numbers that arrive with the trunk prefix 8 are kept with the country code 7.
INSERT INTO Phone_Patterns (InOut, IFNumDigit, NumDigit, IFSymDigit, SymDigit, Action, PosDigit, CountDigit, InsertDigit,
    isEnabledOperator) VALUES (0, '=', 11, 1, '8', 0, 1, 1, '7', 1);

-- The journals' and the rewrite rules' actions: administrators hold all, operators clear
-- nothing and change no rule.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4500, 1, 1, 'PhoneJournal', 'Журнал звонков', NULL, 4500);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4501, 10, 1, 'PhonePatterns', 'Правила изменения телефонных номеров', NULL, 4501);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4510, 4500, 0, 'PhoneHistory_Filter', 'Фильтр журнала звонков', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4511, 4500, 0, 'PhoneHistory_SendSMS', 'Отправить SMS из журнала звонков', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4512, 4500, 0, 'PhoneHistory_Clear', 'Очистить журнал звонков', NULL, 3);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4513, 4500, 0, 'PhoneHistory_MakeCall', 'Звонить из журнала звонков', NULL, 4);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4514, 4500, 0, 'PhoneHistory_Print', 'Печать журнала звонков', NULL, 5);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4520, 4501, 0, 'PhonePatternNew', 'Новое правило', NULL, 1);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4521, 4501, 0, 'PhonePatternUpdate', 'Изменить правило', NULL, 2);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4522, 4501, 0, 'PhonePatternDel', 'Удалить правило', NULL, 3);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 4500 AND 4599;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 4500 AND 4599;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 4500 AND 4599;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled',
    CASE WHEN UniKey IN (4512, 4520, 4521, 4522) THEN 0 ELSE 1 END FROM PStructure WHERE UniKey BETWEEN 4500 AND 4599;
