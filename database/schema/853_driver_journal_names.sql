-- The names of the drivers' journal events as the drivers' server writes them. The first
-- names were a step off its types (a refusal read as a skip, a disconnect as a refusal, a
-- free order taken as a zone change), and its skips, zone changes, moves to the end of the
-- queue and alarms had none.
DELETE FROM DriverJournalTypes;
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (1, 'Вход в программу');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (2, 'Выход из программы');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (3, 'Отказ от нового заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (4, 'Пропуск полученного заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (5, 'Отказ от текущего заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (6, 'Взял новый заказ');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (7, 'Взял свободный заказ');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (8, 'Пропуск нового заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (9, 'Пропуск неполученного заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (10, 'В конец очереди при смене стоянки');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (11, 'Смена стоянки');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (12, 'В конец очереди за пропуски');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (13, 'В конец очереди за отключения');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (14, 'Тревога');
