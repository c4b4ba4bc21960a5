-- Demo SMS devices, one of each kind, as the SMS server last reported them: the modem
-- ready, the gateway open but not ready, the SMPP centre not open (the status bar shows a
-- square for each); and two SMS waiting for them.
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, COMPortName, CheckNewSMSRate, TimeOut)
VALUES (1, 1, 1, 0, 'Модем 1', 'GSM modem', 67, '/dev/ttyUSB0', 60, 30);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, ModuleNumber, CheckNewSMSRate, TimeOut)
VALUES (2, 1, 2, 1, 'Шлюз 1', 'PORTECH', 67, '192.168.0.100', 23, 'admin', '', 1, 60, 30);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, src_addr, SMPPBindType, SMPPEnquireLink, SMPPWindow, TimeOut)
VALUES (3, 1, 3, 2, 'SMPP 1', 'SMPP', 67, 'smpp.example.net', 2775, 'taxi', '', 'TAXI', 0, 55, 1, 30);

INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate)
VALUES (1, 2, 1, '+79000000101', 'Ваш заказ принят. Машина подъедет через 10 минут.', '2020-01-01 00:00:00');
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate)
VALUES (1, 2, 2, '+79000000102', 'Водитель ожидает вас у подъезда.', '2020-01-01 00:00:00');
