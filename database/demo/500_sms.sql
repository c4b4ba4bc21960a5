-- Demo SMS devices, one of each kind, all switched off: a demo start must send nothing to a
-- real modem, gateway or centre. The gateway's address is a documentation one (192.0.2.0/24)
-- and the SMPP centre is looked for on this machine; an office enters its own and switches
-- them on. Two SMS wait for them.
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, COMPortName, CheckNewSMSRate, TimeOut)
VALUES (1, 0, 0, 0, 'Модем 1', 'GSM modem', 67, '/dev/ttyUSB0', 60, 30);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, ModuleNumber, CheckNewSMSRate, TimeOut)
VALUES (2, 0, 0, 1, 'Шлюз 1', 'PORTECH', 67, '192.0.2.100', 23, 'admin', '', 1, 60, 30);
INSERT INTO DeviceState (Pos, isEnabled, DeviceState, DeviceType, PortName, DeviceName, MaxSmsLength, ServerAddress, ServerPort, ServerUserName, ServerPassword, src_addr, SMPPBindType, SMPPEnquireLink, SMPPWindow, TimeOut)
VALUES (3, 0, 0, 2, 'SMPP 1', 'SMPP', 67, '127.0.0.1', 2775, 'taxi', '', 'TAXI', 0, 55, 1, 30);

INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate)
VALUES (1, 2, 1, '+79000000101', 'Ваш заказ принят. Машина подъедет через 10 минут.', '2020-01-01 00:00:00');
INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate)
VALUES (1, 2, 2, '+79000000102', 'Водитель ожидает вас у подъезда.', '2020-01-01 00:00:00');
