-- The road of an order through the drivers' server: the order rows, the distribution
-- circles of each order type, car-type analogues, the tariff columns the server reads,
-- messages waiting for drivers and the car requirements of orders.

-- One row per order. The desktop program writes it; the drivers' server reads the active
-- ones every few seconds and writes states, drivers and prices back through procedures.
CREATE TABLE base (
    UniKey @KEY,
    ModuleType INTEGER NOT NULL DEFAULT 0,
    ZAKAZPLACE INTEGER NOT NULL DEFAULT 1,
    ZAKAZ_TYPE INTEGER NOT NULL DEFAULT 1,
    Driver INTEGER,
    ZoneFrom INTEGER,
    ZoneTo INTEGER,
    GeoRegion INTEGER,
    GeoRegionTo INTEGER,
    hourpay INTEGER NOT NULL DEFAULT 0,
    isKmEnabled @BIT NOT NULL DEFAULT 0,
    isClearing @BIT NOT NULL DEFAULT 0,
    Rate INTEGER,
    TIMETOCLIENT INTEGER NOT NULL DEFAULT 0,
    OTKAZCLIENTA INTEGER NOT NULL DEFAULT 0,
    LOCKBAS INTEGER NOT NULL DEFAULT 0,
    Phone VARCHAR(50) NOT NULL DEFAULT '',
    StreetFrom VARCHAR(255) NOT NULL DEFAULT '',
    HouseFrom VARCHAR(50) NOT NULL DEFAULT '',
    StreetTo VARCHAR(255) NOT NULL DEFAULT '',
    HouseTo VARCHAR(50) NOT NULL DEFAULT '',
    Price @MONEY,
    PriceFull @MONEY NOT NULL DEFAULT 0,
    Debt @MONEY NOT NULL DEFAULT 0,
    FullTrace VARCHAR(1024) NOT NULL DEFAULT '',
    PLACE VARCHAR(1024) NOT NULL DEFAULT '',
    VIPFIO VARCHAR(255) NOT NULL DEFAULT '',
    OrgName VARCHAR(255) NOT NULL DEFAULT '',
    Fines VARCHAR(255) NOT NULL DEFAULT '',
    KmBeginHourPay INTEGER NOT NULL DEFAULT 0,
    KmEndHourPay INTEGER NOT NULL DEFAULT 0,
    DateIn @DATETIME,
    DateBegin @DATETIME,
    DateEnd @DATETIME,
    DateTaxiWait @DATETIME,
    DateTaxiGo @DATETIME,
    DateBeginHourPay @DATETIME,
    DateEndHourPay @DATETIME,
    TimeToClientUpdate @DATETIME,
    isPredv @BIT NOT NULL DEFAULT 0,
    PREDV @DATETIME,
    PREDV_DATETIME @DATETIME,
    PREDV_MIN INTEGER,
    isComplexEnabled @BIT NOT NULL DEFAULT 0,
    isTaximeter @BIT NOT NULL DEFAULT 0,
    isDiscount @BIT NOT NULL DEFAULT 0,
    isDiscountNS @BIT NOT NULL DEFAULT 0,
    Discount @FLOAT NOT NULL DEFAULT 0,
    DiscountPercent @FLOAT NOT NULL DEFAULT 0,
    DiscountLimit @FLOAT NOT NULL DEFAULT 0,
    DiscountString VARCHAR(255) NOT NULL DEFAULT '',
    LatFrom @FLOAT NOT NULL DEFAULT 0,
    LonFrom @FLOAT NOT NULL DEFAULT 0,
    LatTo @FLOAT NOT NULL DEFAULT 0,
    LonTo @FLOAT NOT NULL DEFAULT 0,
    LPSrc INTEGER,
    Card INTEGER,
    isOwn @BIT NOT NULL DEFAULT 1,
    OrderDetailJSON VARCHAR(4000) NOT NULL DEFAULT '',
    OrderExitType INTEGER,
    MobileKey VARCHAR(64),
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    ZembaKey INTEGER NOT NULL DEFAULT 0,
    ZembaCar INTEGER NOT NULL DEFAULT 0,
    ZembaAcceptor INTEGER NOT NULL DEFAULT 0,
    ZembaOrderState INTEGER NOT NULL DEFAULT 0,
    ZembaCarrierType INTEGER NOT NULL DEFAULT 0,
    ZembaCityFrom INTEGER NOT NULL DEFAULT 0,
    ZembaCityTo INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_base_ZAKAZPLACE ON base (ZAKAZPLACE);
CREATE INDEX IX_base_Driver ON base (Driver);

-- Tariff groups linked to an order type.
CREATE TABLE ZakazTypeDGTLink (
    UniKey @KEY,
    ZakazTypeKey INTEGER NOT NULL,
    DriverTaksaGroup INTEGER NOT NULL
);

-- The distribution circles of each order type, numbered from 1 within the type.
CREATE TABLE ZakazTypeJava (
    UniKey @KEY,
    ZAKAZ_TYPE INTEGER NOT NULL,
    JNumCircle INTEGER NOT NULL DEFAULT 1,
    JWhereDriver INTEGER NOT NULL DEFAULT 0,
    JNewDriverCount INTEGER NOT NULL DEFAULT 0,
    JNewTime INTEGER NOT NULL DEFAULT 0,
    JNewRepeat INTEGER NOT NULL DEFAULT 0,
    JNewWaitTime INTEGER NOT NULL DEFAULT 0,
    AddEqualRatingDrivers @BIT NOT NULL DEFAULT 0,
    JChangeZakazPlace @BIT NOT NULL DEFAULT 0,
    JChangeZakazPlaceKey INTEGER NOT NULL DEFAULT 1,
    isZembaPublish @BIT NOT NULL DEFAULT 0,
    JCheckZakazType @BIT NOT NULL DEFAULT 0,
    JRepeateNotify @BIT NOT NULL DEFAULT 0,
    JExitEmpty @BIT NOT NULL DEFAULT 0,
    JShowAsFree @BIT NOT NULL DEFAULT 0,
    JShowFreeZakazTC @BIT NOT NULL DEFAULT 0,
    JSendToZoneNear @BIT NOT NULL DEFAULT 0,
    isDriverAutoAssign @BIT NOT NULL DEFAULT 0,
    JSendToGPSNear @BIT NOT NULL DEFAULT 0,
    RadiusGPS INTEGER NOT NULL DEFAULT 0,
    JGPSAvailable @BIT NOT NULL DEFAULT 0,
    JUseAddressTo @BIT NOT NULL DEFAULT 0,
    JSendToZTAnalog @BIT NOT NULL DEFAULT 0,
    JSendToZTAnalogAdd @BIT NOT NULL DEFAULT 0
);
CREATE INDEX IX_ZakazTypeJava_Type ON ZakazTypeJava (ZAKAZ_TYPE, JNumCircle);

-- Other car types that may serve an order of a type.
CREATE TABLE CarTypeAnalog (
    UniKey @KEY,
    CarTypeMain INTEGER NOT NULL,
    CarTypeAnalog INTEGER NOT NULL
);

-- Extra services drivers may add to orders of a tariff, and the unsuccessful ends they may
-- choose.
CREATE TABLE Rate_OtherService_Link_Driver (
    UniKey @KEY,
    Rate INTEGER NOT NULL,
    OtherService INTEGER NOT NULL
);
CREATE TABLE Rate_ZakazExitType_Link (
    UniKey @KEY,
    Rate INTEGER NOT NULL,
    ZakazExitType INTEGER NOT NULL
);

-- Messages waiting for a driver who was offline when they were written.
CREATE TABLE DriverMessages (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    Message VARCHAR(2000),
    isSend @BIT NOT NULL DEFAULT 0,
    DateCreate @DATETIME,
    DateSend @DATETIME
);
CREATE INDEX IX_DriverMessages_Send ON DriverMessages (isSend, Driver);

-- Car requirements (child seat, animals ...): what a car has and what an order asks for.
CREATE TABLE CarRequirements (
    UniKey @KEY,
    RequirementName VARCHAR(100) NOT NULL,
    isRange @BIT NOT NULL DEFAULT 0
);
CREATE TABLE CarRequirementLink (
    UniKey @KEY,
    Car INTEGER NOT NULL,
    Requirement INTEGER NOT NULL,
    ValueFrom @FLOAT NOT NULL DEFAULT 0,
    ValueTo @FLOAT NOT NULL DEFAULT 0
);
CREATE TABLE OrderRequirementLink (
    UniKey @KEY,
    Zakaz INTEGER NOT NULL,
    Requirement INTEGER NOT NULL,
    Value @FLOAT NOT NULL DEFAULT 0
);

-- What the status refresh reads of a driver's live state.
ALTER TABLE DriversPlace ADD COLUMN GeoRegion INTEGER DEFAULT 0;
ALTER TABLE DriversPlace ADD COLUMN ActiveZakaz INTEGER DEFAULT 0;
ALTER TABLE DriversPlace ADD COLUMN RatingFinal INTEGER DEFAULT 0;
ALTER TABLE DriversPlace ADD COLUMN RatingFinalInvisible INTEGER DEFAULT 0;
ALTER TABLE DriversPlace ADD COLUMN ZakazCount INTEGER DEFAULT 0;

INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_ADD', 'ru', 'Вам добавлен заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_APPOINTED', 'ru', 'Вам назначен заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_GIVEN_TO_ANOTHER', 'ru', 'Заказ передан другому водителю') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_DISTRIBUTION', 'ru', 'Заказ снят с распределения') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_AUTO_ASSIGN', 'ru', 'Вам автоматически назначен заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_GET_ORDER_EARLY', 'ru', 'Заказ уже взял водитель ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_RESERVATION', 'ru', 'Напоминание о предварительном заказе:') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_RESERVATION_CONFIRM', 'ru', 'Подтвердите, что вы выезжаете на предварительный заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_START', 'ru', 'начало') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_CHECK_WITH_OPERATOR', 'ru', 'уточните у оператора') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CLEARING', 'ru', ' (безнал)') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION_SHORT', 'ru', 'предв.') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION_STATE_REJECT', 'ru', 'Рано менять состояние предварительного заказа. Можно с') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DISCOUNT', 'ru', 'скидка') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_CLIENT_CARD', 'ru', 'карта клиента') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_GET_ORDER_EDIT', 'ru', 'заказ редактируется оператором') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_GET_ORDER_WITHDRAWN', 'ru', 'Заказ снят с распределения') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CAR_NOT_ASSIGN', 'ru', 'Вам не назначен автомобиль') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_ORDER_RESERVATION_ACTIVATE', 'ru', 'Предварительный заказ можно начать с') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_REMOVED', 'ru', 'С вас снят заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_HAS_ORDERS', 'ru', 'на заказе') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DISTRIBUTION', 'ru', 'распределение') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PHOTO_REJECT', 'ru', 'ваше фото отклонено') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_PHOTO_REQUIRES', 'ru', 'пришлите новое фото') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION_LIMIT', 'ru', 'превышен лимит предварительных заказов') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION', 'ru', 'Предварительный заказ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION_SUCCESS', 'ru', 'закреплён за вами') ON CONFLICT (MessageName, LngKey) DO NOTHING;
