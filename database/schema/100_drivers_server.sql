-- What the drivers' server reads and writes about drivers and their sessions, the order
-- states, the allowed application versions and client types, and the reply texts it sends.
--
-- Every writer of a DRIVERS row sets DateUpdate to the layer's "now": the drivers' server
-- reloads only the rows changed since its last pass.

CREATE TABLE DRIVERS (
    UniKey @KEY,
    FA VARCHAR(100) NOT NULL DEFAULT '',
    IM VARCHAR(100) NOT NULL DEFAULT '',
    OT VARCHAR(100) NOT NULL DEFAULT '',
    JLogin VARCHAR(100),
    JPassword VARCHAR(100),
    v_date_end @DATETIME,
    CarType INTEGER NOT NULL DEFAULT 0,
    DriverRatesStr VARCHAR(1024) NOT NULL DEFAULT '',
    GOV_NUMBER VARCHAR(50) NOT NULL DEFAULT '',
    ZALOGSUMMA @MONEY NOT NULL DEFAULT 0,
    TaxiNum INTEGER NOT NULL DEFAULT 0,
    JEnterPrice @BIT NOT NULL DEFAULT 0,
    ControlBalanceSum @MONEY NOT NULL DEFAULT 0,
    ControlBalance INTEGER NOT NULL DEFAULT 0,
    ControlBalanceClearing @BIT NOT NULL DEFAULT 0,
    Car INTEGER NOT NULL DEFAULT 0,
    isJLockGeoRegion @BIT NOT NULL DEFAULT 0,
    JLockGeoRegion INTEGER NOT NULL DEFAULT 0,
    DateUpdate @DATETIME,
    v_state INTEGER NOT NULL DEFAULT 0,
    DriverPhotoKey INTEGER NOT NULL DEFAULT 0,
    DriverPhone VARCHAR(50) NOT NULL DEFAULT '',
    PROMOCODE INTEGER NOT NULL DEFAULT 0,
    BanReason VARCHAR(1024)
);
CREATE INDEX IX_DRIVERS_DateUpdate ON DRIVERS (DateUpdate);

-- The live state of each driver: online, position, application, queue.
CREATE TABLE DriversPlace (
    Driver BIGINT NOT NULL PRIMARY KEY,
    isOnline @BIT NOT NULL DEFAULT 0,
    lat @FLOAT NOT NULL DEFAULT 0,
    lon @FLOAT NOT NULL DEFAULT 0,
    LastActivity @DATETIME,
    DateUpdate @DATETIME,
    ClientType INTEGER NOT NULL DEFAULT 0,
    LastVersion VARCHAR(50) NOT NULL DEFAULT '',
    isFree @BIT NOT NULL DEFAULT 1,
    Queue INTEGER NOT NULL DEFAULT 0,
    Zone INTEGER NOT NULL DEFAULT 0,
    ActiveBalance @MONEY NOT NULL DEFAULT 0
);

-- Driver events the server journals (logins, disconnects, refusals ...).
CREATE TABLE DriverJournal (
    UniKey @KEY,
    Driver BIGINT NOT NULL,
    JournalType INTEGER NOT NULL,
    Zakaz BIGINT,
    DateCreate @DATETIME NOT NULL
);
CREATE INDEX IX_DriverJournal_Driver ON DriverJournal (Driver, DateCreate);

-- Application versions allowed to log in.
CREATE TABLE DriverClientVersion (
    UniKey @KEY,
    Version VARCHAR(50) NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1
);
-- The version an application that reports none is taken for.
INSERT INTO DriverClientVersion (Version, isEnabled) VALUES ('1.5.1', 1);

-- Application (client) types; the key is the number the application reports.
CREATE TABLE DriverClientType (
    UniKey BIGINT NOT NULL PRIMARY KEY,
    ClientTypeName VARCHAR(100) NOT NULL DEFAULT '',
    isMobile @BIT NOT NULL DEFAULT 1,
    isEnabledDriver @BIT NOT NULL DEFAULT 1
);
INSERT INTO DriverClientType (UniKey, ClientTypeName, isMobile, isEnabledDriver) VALUES (1, 'Java', 1, 1);
INSERT INTO DriverClientType (UniKey, ClientTypeName, isMobile, isEnabledDriver) VALUES (5, 'Android', 1, 1);

-- Car types additionally offered the orders of a distribution circle.
CREATE TABLE CarTypeAnalogAdd (
    UniKey @KEY,
    CarTypeJava BIGINT NOT NULL,
    CarType BIGINT NOT NULL
);

-- Web states shown to passengers, and the order states.
CREATE TABLE WebState (
    UniKey @KEY,
    WebStateName VARCHAR(255) NOT NULL DEFAULT ''
);

CREATE TABLE ZAKAZ_PLACE (
    ZPLACE BIGINT NOT NULL PRIMARY KEY,
    PLACE_NAME VARCHAR(100) NOT NULL DEFAULT '',
    ToZone INTEGER NOT NULL DEFAULT 0,
    ShapeColorZakaz INTEGER NOT NULL DEFAULT 16777215,
    ShapeColorCar INTEGER NOT NULL DEFAULT 16777215,
    ImageIndex INTEGER NOT NULL DEFAULT 0,
    ShowPrice @BIT NOT NULL DEFAULT 1,
    isTaximeterEnabled @BIT NOT NULL DEFAULT 1,
    isGetGPSAddressFrom @BIT NOT NULL DEFAULT 0,
    isOfflineEnabled @BIT NOT NULL DEFAULT 0,
    PredvInterval INTEGER NOT NULL DEFAULT 0,
    TimerType INTEGER NOT NULL DEFAULT 0,
    OrderWEBState BIGINT,
    isDriverToEndQueue @BIT NOT NULL DEFAULT 0,
    isDriverExists @BIT NOT NULL DEFAULT 0,
    ActionKey @BIT NOT NULL DEFAULT 0
);

-- States a driver's application may switch an order to from a given state.
CREATE TABLE ZakazPlaceJavaAdd (
    UniKey @KEY,
    ZakazPlace BIGINT NOT NULL,
    ZakazPlaceNext BIGINT NOT NULL,
    UNIQUE (ZakazPlace, ZakazPlaceNext)
);

INSERT INTO WebState (WebStateName) VALUES ('Ищем машину');
INSERT INTO WebState (WebStateName) VALUES ('Машина едет к вам');
INSERT INTO WebState (WebStateName) VALUES ('Машина ожидает');
INSERT INTO WebState (WebStateName) VALUES ('В пути');
INSERT INTO WebState (WebStateName) VALUES ('Заказ выполнен');
INSERT INTO WebState (WebStateName) VALUES ('Заказ отменён');

INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (1, 'Поиск такси', 1, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (2, 'Время прибытия', 2, 2, 2);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (3, 'Такси ждет', 3, 1, 3);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (4, 'Отказ клиента', 4, 0, 6);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (5, 'Задержка такси', 5, 0, 2);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (6, 'Нет клиента', 6, 0, 6);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (7, 'Клиент не видит машину', 7, 0, 3);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (8, 'В рейсе с клиентом', 8, 1, 4);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (9, 'Радисту', 9, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (10, 'Оператору', 10, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState, PredvInterval) VALUES (11, 'Заказ на таймер', 11, 0, 1, 0);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (12, 'Посадка', 12, 1, 3);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState, PredvInterval) VALUES (13, 'К клиенту', 13, 2, 2, 1800);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (14, 'В распределении', 14, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (15, 'В другое такси', 15, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState) VALUES (17, 'На бирже заказов', 16, 0, 1);
INSERT INTO ZAKAZ_PLACE (ZPLACE, PLACE_NAME, ImageIndex, TimerType, OrderWEBState, ShowPrice, isTaximeterEnabled) VALUES (100, 'Заказ закрыт', 17, 0, 5, 1, 0);

INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (13, 3);
INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (13, 5);
INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (3, 8);
INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (3, 6);
INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (8, 100);

-- Reply texts of the drivers' server (Russian; the translation window adds others).
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PROTOCOL_PASSWORD_ILLEGAL', 'ru', 'Неверный логин или пароль') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PROTOCOL_VERSION_ILLEGAL', 'ru', 'Эта версия программы не поддерживается. Обновите программу') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PROTOCOL_CLIENT_TYPE_ILLEGAL', 'ru', 'Этот тип программы не поддерживается') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PROTOCOL_UNKNOWN_COMMAND', 'ru', 'Неизвестная команда') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PROTOCOL_SERVER_RESTART', 'ru', 'Сервер перезапускается, подключитесь через минуту') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_IS_BAN', 'ru', 'Вы заблокированы. ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_REASON', 'ru', 'Причина') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_FIRED', 'ru', 'Вы уволены. Обратитесь к диспетчеру') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CANNOT_GET_ORDER', 'ru', 'Вы не можете получать заказы. ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_GET_ORDER_BALANCE', 'ru', 'Недостаточно средств на балансе') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PLEDGE', 'ru', 'залог') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_LIMIT', 'ru', 'лимит') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CHECK_BALANCE', 'ru', 'Проверьте баланс') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_BALANCE', 'ru', 'Ваш баланс:') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_BALANCE_FOR_YOU', 'ru', 'вам') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_BALANCE_FOR_LP', 'ru', 'вы должны') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_IS_OVERDUE', 'ru', 'Истёк срок допуска') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_SET_FREE', 'ru', 'Вы не свободны') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_TIME_IS_UP', 'ru', 'Время на ответ истекло') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_REMOVED', 'ru', 'Заказ снят диспетчером') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_CLOSED', 'ru', 'Заказ закрыт') ON CONFLICT (MessageName, LngKey) DO NOTHING;
