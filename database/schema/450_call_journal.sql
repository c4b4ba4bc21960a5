-- Names of the states of a journalled call and of a voice-robot task; the call journal and
-- the robot journal show them, and the robot-task filter offers them. State 1 is written
-- when the far end or the line ends a call (the caller hanging up among them), so it says
-- that the call was cut off rather than that there was no line.
CREATE TABLE PhoneHistoryState (
    UniKey INTEGER PRIMARY KEY,
    PhoneHistoryStateName VARCHAR(100) NOT NULL
);
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (0, 'Разговор');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (1, 'Разъединено');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (2, 'Завершен оператором');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (3, 'Завершен абонентом');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (4, 'Не отвечен');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (5, 'Выполняется');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (6, 'Ожидает звонка');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (7, 'Выполнено');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (8, 'Отменено');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (9, 'Занято');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (10, 'Ошибка');
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (12, 'Звонок');

-- A voice-robot task as its journal shows it: the kind of call (0 incoming, 1 to 5 the
-- robot's outgoing kinds), the number, the pattern it plays, its state and times.
ALTER TABLE ARobot ADD COLUMN InOut INTEGER NOT NULL DEFAULT 1;
ALTER TABLE ARobot ADD COLUMN Phone VARCHAR(20);
ALTER TABLE ARobot ADD COLUMN State INTEGER NOT NULL DEFAULT 6;
ALTER TABLE ARobot ADD COLUMN DateClosed @DATETIME;
ALTER TABLE ARobot ADD COLUMN DateAnswer @DATETIME;
ALTER TABLE ARobot ADD COLUMN Duration INTEGER;
ALTER TABLE ARobot ADD COLUMN PatternName VARCHAR(100);
