-- SMS of the demo office: two incoming SMS waiting in the queue, outgoing ones waiting,
-- taken by a device and processed; templates of each kind with two order-state bindings;
-- a modem, a gateway and an SMPP centre kept switched off (the status bar's squares show
-- the enabled devices only); the SMS screens and their rights.
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate)
VALUES (0, 6, 1, '+79000000461', 'Нужна машина на Ленина 10 через 15 минут', @NOW, @NOW);
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate)
VALUES (0, 6, 1, '+79000000462', 'Спасибо, водитель был вежлив', @NOW, @NOW);
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate)
VALUES (1, 2, 0, '+79000000461', 'Ваш заказ принят, ожидайте звонка.', @NOW, @NOW);
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate)
VALUES (1, 3, 1, '+79000000463', 'Машина выехала к вам.', @NOW, @NOW);
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate)
VALUES (1, 7, 2, '+79000000464', 'Водитель ожидает у подъезда.', '2020-01-02 10:00:00', '2020-01-02 10:05:00');

INSERT INTO SMSPattern (PatternType, Pattern) VALUES (1, 'Ваш заказ принят: %FromStreet - %ToStreet, стоимость %Price.');
INSERT INTO SMSPattern (PatternType, Pattern) VALUES (1, 'К вам выехала машина %GovNumber.');
INSERT INTO SMSPattern (PatternType, Pattern) VALUES (2, '%FIO, ваш логин %LOGIN, пароль %PASSWORD, позывной %CALLSIGN.');
INSERT INTO SMSPattern (PatternType, Pattern) VALUES (3, 'Машина %GovNumber прибудет через %TimeToClient мин.');
INSERT INTO SMSPattern (PatternType, Pattern) VALUES (3, 'Вас ожидает %GovNumber. %TNAME');
INSERT INTO SMSPattern (PatternType, Pattern) VALUES (4, 'Срочно свяжитесь с диспетчером.');
INSERT INTO SMSPatternsLink (isEnabled, ModuleType, ZakazPlace, SMSPattern, isOtkazClienta, LPSrc)
    SELECT 1, 1, 2, UniKey, 0, NULL FROM SMSPattern WHERE Pattern LIKE 'Машина %GovNumber прибудет%';
INSERT INTO SMSPatternsLink (isEnabled, ModuleType, ZakazPlace, SMSPattern, isOtkazClienta, LPSrc)
    SELECT 0, 1, 3, UniKey, 1, NULL FROM SMSPattern WHERE Pattern LIKE 'Вас ожидает%';

INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, BaudRate, COMPortName, CheckNewSMSRate, TimeOut, SMSRepeatAfterError)
VALUES (4, 0, 0, 0, 'Резервный модем', '', 65, 19200, 'COM1', 5, 30, 1);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, ModuleNumber, CheckNewSMSRate, TimeOut, SMSRepeatAfterError)
VALUES (5, 0, 0, 1, 'Резервный шлюз', 'PORTECH', 65, '192.0.2.101', 23, 'admin', '', 2, 5, 30, 1);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, src_addr, SMPPSourceTon, SMPPSourceNPI, SMPPDestTon, SMPPDestNPI, SMPPBindType, SMPPEnquireLink, TimeOut, ReportPattern)
VALUES (6, 0, 0, 2, 'Резервный SMPP', '', 160, '127.0.0.1', 2775, 'taxi2', '', 'TAXI', 5, 0, 1, 1, 1, 55, 30, 'доставлено');

INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4600, 1, 1, 'SMSView', 'SMS', NULL, 4600);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4601, 10, 1, 'SMSPatterns', 'Шаблоны SMS', NULL, 4601);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4602, 10, 1, 'SMSModulePatternLink', 'Привязки шаблонов SMS', NULL, 4602);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4603, 20, 1, 'SMSChannel', 'Каналы SMS', NULL, 4603);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4610, 4600, 0, 'sms_SMSAnswer', 'Ответ на SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4611, 4600, 0, 'sms_Up', 'Изменить SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4612, 4600, 0, 'sms_delete', 'Удалить SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4613, 4600, 0, 'sms_ToRecycle', 'SMS в корзину', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4614, 4600, 0, 'sms_Retry', 'Повторить отправку SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4615, 4600, 0, 'sms_History', 'История SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4616, 4600, 0, 'sms_Filter', 'Фильтр SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4617, 4600, 0, 'sms_SmsState', 'Состояние SMS', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4620, 4601, 0, 'new_sms_pattern', 'Новый шаблон', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4621, 4601, 0, 'up_sms_pattern', 'Изменить шаблон', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4622, 4601, 0, 'del_sms_pattern', 'Удалить шаблон', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4623, 4602, 0, 'sms_pattern_link_new', 'Новая привязка', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4624, 4602, 0, 'sms_pattern_link_up', 'Изменить привязку', NULL, 0);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (4625, 4602, 0, 'sms_pattern_link_del', 'Удалить привязку', NULL, 0);

-- Administrators: everything; operators: the journal, answers and the templates to choose from.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 4600 AND 4699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 4600 AND 4699;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure
    WHERE SNameIn IN ('SMSView', 'SMSPatterns', 'sms_SMSAnswer', 'sms_Up', 'sms_ToRecycle', 'sms_Retry', 'sms_History', 'sms_Filter');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE SNameIn IN ('SMSView', 'SMSPatterns', 'sms_SMSAnswer', 'sms_Up', 'sms_ToRecycle', 'sms_Retry', 'sms_History', 'sms_Filter');
