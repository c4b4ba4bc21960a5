-- SMS: every outgoing and incoming message of the office, the devices of the SMS service
-- (serial modems, network gateways, SMPP centres), the names of the message states, the
-- links of messages to orders and the centres' message ids of sent parts.

-- One row per SMS device; the desktop program edits them, the SMS service reads them at
-- its start and writes DeviceState (0 shut down, 1 ready, 2 open but not ready, 3 not open).
CREATE TABLE DeviceState (
    UniKey @KEY,
    Pos INTEGER NOT NULL DEFAULT 0,
    isEnabled @BIT,
    DeviceType INTEGER NOT NULL DEFAULT 0,
    DeviceState INTEGER NOT NULL DEFAULT 0,
    PortName VARCHAR(100),
    DeviceName VARCHAR(100),
    MaxSmsLength INTEGER NOT NULL DEFAULT 67,
    SMSRepeatAfterError INTEGER NOT NULL DEFAULT 2,
    SendGSMCommandTimeInterval INTEGER NOT NULL DEFAULT 500,
    BaudRate INTEGER NOT NULL DEFAULT 0,
    CheckNewSMSRate INTEGER NOT NULL DEFAULT 60,
    TimeOut INTEGER NOT NULL DEFAULT 30,
    StatusReportRequest @BIT NOT NULL DEFAULT 0,
    serviceCenterAddress VARCHAR(50),
    DataLog @BIT NOT NULL DEFAULT 0,
    SMSRecieveOnly @BIT NOT NULL DEFAULT 0,
    InitCommand VARCHAR(200),
    ServerPort INTEGER NOT NULL DEFAULT 0,
    ServerAddress VARCHAR(200),
    ModuleNumber INTEGER NOT NULL DEFAULT 0,
    COMPortName VARCHAR(200),
    ServerUserName VARCHAR(100),
    ServerPassword VARCHAR(100),
    src_addr VARCHAR(50),
    SMSMask VARCHAR(1024),
    SMPPSourceTon INTEGER,
    SMPPSourceNPI INTEGER,
    SMPPDestNPI INTEGER,
    SMPPDestTon INTEGER,
    SMPPBindType INTEGER,
    SMPPEnquireLink INTEGER,
    -- submit_sm a centre may hold unanswered at once.
    SMPPWindow INTEGER,
    -- The substring that marks an incoming SMS as a delivery confirmation, and the order
    -- source given to SMS received on this channel.
    ReportPattern VARCHAR(100),
    OrderSrc INTEGER
);

-- Names of the message states, as the journal and the card show them.
CREATE TABLE SmsStates (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    StateName VARCHAR(100) NOT NULL
);
INSERT INTO SmsStates (UniKey, StateName) VALUES (2, 'ждет отправки');
INSERT INTO SmsStates (UniKey, StateName) VALUES (3, 'передано устройству');
INSERT INTO SmsStates (UniKey, StateName) VALUES (4, 'ошибка отправки');
INSERT INTO SmsStates (UniKey, StateName) VALUES (5, 'отправлено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (6, 'получено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (7, 'Обработано');
INSERT INTO SmsStates (UniKey, StateName) VALUES (8, 'удалено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (9, 'Корзина');
INSERT INTO SmsStates (UniKey, StateName) VALUES (10, 'доставлено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (11, 'СБОЙ - сохранено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (12, 'просрочено');
INSERT INTO SmsStates (UniKey, StateName) VALUES (13, 'нет устройства для отправки');
INSERT INTO SmsStates (UniKey, StateName) VALUES (14, 'не доставлено');

-- Every SMS. InOut 0 incoming, 1 outgoing; Priority 0 low, 1 normal, 2 urgent; Channel
-- the DeviceState row to send through (NULL: any); Device the one that received it.
CREATE TABLE SMS (
    UniKey @KEY,
    InOut INTEGER NOT NULL DEFAULT 1,
    SmsState INTEGER NOT NULL DEFAULT 2,
    Priority INTEGER NOT NULL DEFAULT 1,
    Phone VARCHAR(50),
    SmsText VARCHAR(2048) NOT NULL DEFAULT '',
    DateCreate @DATETIME NOT NULL,
    DateUpdate @DATETIME,
    OrderSrc INTEGER,
    Channel INTEGER,
    Device INTEGER,
    Parent INTEGER,
    SMSCDate @DATETIME,
    SMPP_name VARCHAR(50),
    CreateUser INTEGER
);
CREATE INDEX IX_SMS_State ON SMS (SmsState, InOut);
CREATE INDEX IX_SMS_DateCreate ON SMS (DateCreate);

CREATE TABLE SMSZakazLink (
    SMS BIGINT NOT NULL,
    Zakaz BIGINT NOT NULL,
    DateCreate @DATETIME NOT NULL,
    CreateUser INTEGER,
    PRIMARY KEY (SMS, Zakaz)
);

-- The message id an SMPP centre gave each accepted part; its delivery receipt names it.
CREATE TABLE SmsSmppIds (
    UniKey @KEY,
    SMS BIGINT NOT NULL,
    Device INTEGER NOT NULL,
    message_id VARCHAR(70) NOT NULL,
    DateCreate @DATETIME NOT NULL
);
CREATE INDEX IX_SmsSmppIds_Id ON SmsSmppIds (message_id);
