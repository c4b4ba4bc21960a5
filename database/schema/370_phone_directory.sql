-- The client phone directory's owners, change history and saved routes; the passengers'
-- web order requests with the car features they asked for.

-- Owners of a directory number: employees, legal persons, VIP clients and client cards
-- (drivers' numbers are in PhoneDrivers).
CREATE TABLE PhoneUsers (
    UniKey @KEY,
    UserKey INTEGER NOT NULL,
    PhoneKey INTEGER NOT NULL
);
CREATE INDEX IX_PhoneUsers_User ON PhoneUsers (UserKey);
CREATE INDEX IX_PhoneUsers_Phone ON PhoneUsers (PhoneKey);
CREATE TABLE PhoneLegalPersons (
    UniKey @KEY,
    LPKey INTEGER NOT NULL,
    PhoneKey INTEGER NOT NULL
);
CREATE INDEX IX_PhoneLegalPersons_LP ON PhoneLegalPersons (LPKey);
CREATE INDEX IX_PhoneLegalPersons_Phone ON PhoneLegalPersons (PhoneKey);
CREATE TABLE PhoneVIPs (
    UniKey @KEY,
    VIPKey INTEGER NOT NULL,
    PhoneKey INTEGER NOT NULL
);
CREATE INDEX IX_PhoneVIPs_VIP ON PhoneVIPs (VIPKey);
CREATE INDEX IX_PhoneVIPs_Phone ON PhoneVIPs (PhoneKey);
CREATE TABLE PhoneCardsLink (
    UniKey @KEY,
    CardKey INTEGER NOT NULL,
    PhoneKey INTEGER NOT NULL
);
CREATE INDEX IX_PhoneCardsLink_Card ON PhoneCardsLink (CardKey);
CREATE INDEX IX_PhoneCardsLink_Phone ON PhoneCardsLink (PhoneKey);
-- A driver's main number is the one his messages and calls go to.
ALTER TABLE PhoneDrivers ADD COLUMN isMainDriver @BIT NOT NULL DEFAULT 0;
CREATE INDEX IX_PhoneDrivers_Phone ON PhoneDrivers (PhoneKey);

ALTER TABLE BLACKLIST ADD COLUMN UpdateDate @DATETIME;
ALTER TABLE BLACKLIST ADD COLUMN PROMOCODE INTEGER;

-- What each change of a directory number changed, and who changed it.
CREATE TABLE PhoneChangeLog (
    UniKey @KEY,
    PhoneKey INTEGER NOT NULL,
    DateUpdate @DATETIME NOT NULL,
    UserKey INTEGER,
    Changes VARCHAR(1024)
);
CREATE INDEX IX_PhoneChangeLog_Phone ON PhoneChangeLog (PhoneKey);

-- A client's usual routes, counted by the orders that took them.
CREATE TABLE ROUTES_BY_PHONE (
    UniKey @KEY,
    PhoneKey INTEGER NOT NULL,
    OrderCount INTEGER NOT NULL DEFAULT 0,
    StreetFrom VARCHAR(200) NOT NULL,
    HouseFrom VARCHAR(50),
    StreetTo VARCHAR(200),
    HouseTo VARCHAR(50),
    GeoRegionFrom INTEGER,
    GeoRegionTo INTEGER,
    LatFrom @FLOAT,
    LonFrom @FLOAT,
    LatTo @FLOAT,
    LonTo @FLOAT
);
CREATE INDEX IX_ROUTES_BY_PHONE_Phone ON ROUTES_BY_PHONE (PhoneKey);

-- Order requests left by passengers' applications and web sites. Pre-order date and time
-- are kept as the client typed them.
CREATE TABLE WEBOrders (
    UniKey @KEY,
    Phone VARCHAR(255) NOT NULL DEFAULT '',
    PhoneKey INTEGER,
    AddressFrom VARCHAR(255),
    HouseFrom VARCHAR(50),
    AddressTo VARCHAR(255),
    HouseTo VARCHAR(50),
    Comment VARCHAR(1024),
    GeoRegionFrom INTEGER,
    GeoRegionTo INTEGER,
    LatFrom @FLOAT,
    LonFrom @FLOAT,
    LatTo @FLOAT,
    LonTo @FLOAT,
    isPredvZakaz @BIT NOT NULL DEFAULT 0,
    PredvDate VARCHAR(32),
    PredvTime VARCHAR(32),
    WEBState INTEGER,
    PIN VARCHAR(32),
    Price @MONEY,
    Rate INTEGER,
    LPSrc INTEGER,
    OrderSrc INTEGER,
    Driver INTEGER,
    Zakaz INTEGER,
    isClosed @BIT NOT NULL DEFAULT 0,
    isReject @BIT NOT NULL DEFAULT 0,
    isRefusing @BIT NOT NULL DEFAULT 0,
    IP VARCHAR(64),
    WSID VARCHAR(128),
    DateCreate @DATETIME,
    DateUpdate @DATETIME,
    LinkDateCreate @DATETIME,
    LinkUser INTEGER
);
CREATE INDEX IX_WEBOrders_DateCreate ON WEBOrders (DateCreate);

-- The car features a request asks for.
CREATE TABLE WEBOrderRequirementLink (
    UniKey @KEY,
    WEBOrder INTEGER NOT NULL,
    Requirement INTEGER NOT NULL,
    ValueFrom @FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WEBOrderRequirementLink_Order ON WEBOrderRequirementLink (WEBOrder);

-- The states a request passes through on the operators' side: taken into an order (7),
-- closed (8), refused into the recycle bin (9), waiting for the client (10), cancelled by
-- the client (11).
INSERT INTO WebState (UniKey, WebStateName) VALUES (7, 'Обработан');
INSERT INTO WebState (UniKey, WebStateName) VALUES (8, 'Закрыт');
INSERT INTO WebState (UniKey, WebStateName) VALUES (9, 'Корзина');
INSERT INTO WebState (UniKey, WebStateName) VALUES (10, 'Ожидает ответа клиента');
INSERT INTO WebState (UniKey, WebStateName) VALUES (11, 'Отменен клиентом');
