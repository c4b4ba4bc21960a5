-- The office's soft phones: two operators' workplaces and the senior dispatcher's.
INSERT INTO SIPWorkPlaces (Phone, Comment, isOnLine, LastOnline, LastOffLine) VALUES ('101', 'Оператор 1', 1, '2024-03-05 08:00:00', '2024-03-04 20:00:00');
INSERT INTO SIPWorkPlaces (Phone, Comment, isOnLine, LastOnline, LastOffLine) VALUES ('102', 'Оператор 2', 0, '2024-03-04 08:00:00', '2024-03-04 20:05:00');
INSERT INTO SIPWorkPlaces (Phone, Comment, isOnLine, LastOnline, LastOffLine) VALUES ('200', 'Старший диспетчер', 1, '2024-03-05 07:45:00', NULL);
