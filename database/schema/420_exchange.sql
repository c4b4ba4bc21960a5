-- The order exchange between taxi offices: the connections to exchange servers, what the
-- exchange tells about partners' orders, its directories and the tariffs between services.

-- Kinds of exchange server, with the address and port a new connection starts from.
CREATE TABLE ZembaExchangeProvider (
    UEPKey INTEGER NOT NULL PRIMARY KEY,
    UEPName VARCHAR(64) NOT NULL,
    UEPComment VARCHAR(255) NOT NULL DEFAULT '',
    UEPServerAddress VARCHAR(128) NOT NULL DEFAULT '',
    UEPServerPort INTEGER NOT NULL DEFAULT 0
);
INSERT INTO ZembaExchangeProvider (UEPKey, UEPName, UEPComment, UEPServerAddress, UEPServerPort)
VALUES (1, 'Биржа заказов', 'Обмен заказами между службами такси', '127.0.0.1', 7700);

-- One row per connection to an exchange server; the drivers' server runs a client for each
-- enabled row.
CREATE TABLE ZembaExchange (
    UEKey @KEY,
    UEProvider INTEGER NOT NULL DEFAULT 1,
    UEName VARCHAR(32) NOT NULL DEFAULT '',
    isEnabled @BIT NOT NULL DEFAULT 1,
    toSend @BIT NOT NULL DEFAULT 0,
    ServerAddress VARCHAR(128),
    ServerPort INTEGER,
    UserName VARCHAR(128),
    UserPassword VARCHAR(128),
    isLockOwnOrders @BIT NOT NULL DEFAULT 1,
    isLockForeignOrders @BIT NOT NULL DEFAULT 1,
    RequestOrderTimeOut INTEGER NOT NULL DEFAULT 10,
    OrderPastUpdateTime INTEGER,
    TimeToLiveSec INTEGER,
    ForeignRejectET INTEGER,
    ForeignTimeOutET INTEGER,
    ForeignReturnET INTEGER,
    ForeignReturnOS INTEGER,
    ForeignOrderSrc INTEGER,
    ForeignLpSrc INTEGER,
    OwnReturnTimeOutOrderState INTEGER
);

-- The exchange's cities and vehicle types belong to the connection that delivered them.
ALTER TABLE ZembaCity ADD COLUMN ZembaExchange INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ZembaCarrierType ADD COLUMN ZembaExchange INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ZembaTaxi ADD COLUMN LastUpdate @DATETIME;

-- What a partner service asks of us and pays us for its orders, per city.
CREATE TABLE ZembaTariff (
    UniKey @KEY,
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    Publisher INTEGER NOT NULL,
    CityId INTEGER NOT NULL,
    TariffPublisherFixed @MONEY NOT NULL DEFAULT 0,
    TariffPublisherPercent @FLOAT NOT NULL DEFAULT 0,
    TariffPublisherReturnForeit @MONEY NOT NULL DEFAULT 0,
    TariffServicePercent @FLOAT NOT NULL DEFAULT 0,
    TariffServiceFixed @MONEY NOT NULL DEFAULT 0,
    TariffServiceReturnForeit @MONEY NOT NULL DEFAULT 0,
    LastUpdate @DATETIME
);
CREATE UNIQUE INDEX IX_ZembaTariff ON ZembaTariff (ZembaExchange, Publisher, CityId);

-- The exchange's order states as the screens name them.
CREATE TABLE ZembaOrderStates (
    ZembaOrderState INTEGER NOT NULL PRIMARY KEY,
    ZembaOrderStateName VARCHAR(64) NOT NULL
);
INSERT INTO ZembaOrderStates (ZembaOrderState, ZembaOrderStateName) VALUES (0, 'На продаже');
INSERT INTO ZembaOrderStates (ZembaOrderState, ZembaOrderStateName) VALUES (1, 'Принят');
INSERT INTO ZembaOrderStates (ZembaOrderState, ZembaOrderStateName) VALUES (2, 'Возвращён');
INSERT INTO ZembaOrderStates (ZembaOrderState, ZembaOrderStateName) VALUES (3, 'Отложен');
INSERT INTO ZembaOrderStates (ZembaOrderState, ZembaOrderStateName) VALUES (4, 'Принят другой службой');

-- Partners' orders as the exchange offered them; UniKey is our own order made from one once
-- the exchange gave it to us.
CREATE TABLE ZembaOrder (
    RowKey @KEY,
    OrderId INTEGER NOT NULL,
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    UniKey INTEGER,
    StatusId INTEGER,
    ZembaOrderState INTEGER NOT NULL DEFAULT 0,
    Publisher INTEGER,
    Acceptor INTEGER,
    DATEIN @DATETIME NOT NULL,
    WriteTime @DATETIME,
    AcceptTime @DATETIME,
    PreliminaryTime @DATETIME,
    isPredv @BIT NOT NULL DEFAULT 0,
    PRICE @MONEY NOT NULL DEFAULT 0,
    PublisherPrice @MONEY NOT NULL DEFAULT 0,
    ComissionPrice @MONEY NOT NULL DEFAULT 0,
    CarrierType INTEGER,
    CityId INTEGER,
    CityIdTo INTEGER,
    StreetFrom VARCHAR(255) NOT NULL DEFAULT '',
    AdditionalFrom VARCHAR(255) NOT NULL DEFAULT '',
    StreetTo VARCHAR(255) NOT NULL DEFAULT '',
    AdditionalTo VARCHAR(255) NOT NULL DEFAULT '',
    LatFrom @FLOAT NOT NULL DEFAULT 0,
    LonFrom @FLOAT NOT NULL DEFAULT 0,
    LatTo @FLOAT NOT NULL DEFAULT 0,
    LonTo @FLOAT NOT NULL DEFAULT 0,
    ClientPhone VARCHAR(50) NOT NULL DEFAULT '',
    Comment VARCHAR(1024) NOT NULL DEFAULT '',
    isKmRate @BIT NOT NULL DEFAULT 0,
    isHourRate @BIT NOT NULL DEFAULT 0,
    TaxiNum INTEGER,
    GOV_NUMBER VARCHAR(255),
    GOV_NUMBER_Short VARCHAR(50),
    ToCarMin INTEGER
);
CREATE UNIQUE INDEX IX_ZembaOrder ON ZembaOrder (OrderId, ZembaExchange);

INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('ZEMBA_ERROR_PUBLICATION', 'ru', 'Биржа не приняла заказ: ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('ZEMBA_RETURN_OWN_ERROR', 'ru', 'Биржа не вернула наш заказ: ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('ZEMBA_RETURN_FOREIGN_ERROR', 'ru', 'Биржа не приняла возврат заказа: ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
