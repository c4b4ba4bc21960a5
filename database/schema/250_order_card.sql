-- What the order card writes with an order: the rest of the order row, its history, its
-- route, fines, services, PIN code and contract; the soft locks of operators; VIP and
-- phone discounts.

-- The columns of an order the card reads and writes besides those the drivers' server reads.
ALTER TABLE base ADD COLUMN OrderSrc INTEGER;
ALTER TABLE base ADD COLUMN PIN INTEGER;
ALTER TABLE base ADD COLUMN Contract INTEGER;
ALTER TABLE base ADD COLUMN vip INTEGER;
ALTER TABLE base ADD COLUMN StreetFromKey INTEGER;
ALTER TABLE base ADD COLUMN ClearingPrice @MONEY NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN OTHER VARCHAR(1024) NOT NULL DEFAULT '';
ALTER TABLE base ADD COLUMN TAXINUM INTEGER NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN V_OPERATOR INTEGER NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN V_RADIST INTEGER NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN LASTUPDATE @DATETIME;
ALTER TABLE base ADD COLUMN GetAddSum @MONEY NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN isAutoFineEnabled @BIT NOT NULL DEFAULT 1;
ALTER TABLE base ADD COLUMN PhoneKey INTEGER;
ALTER TABLE base ADD COLUMN PreCalculatedPrice @MONEY NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN HourPayType INTEGER NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN isAddMinPrice @BIT NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN DiscountVIPKey INTEGER;
ALTER TABLE base ADD COLUMN DiscountPhoneKey INTEGER;
ALTER TABLE base ADD COLUMN CloseOrderInFlight INTEGER NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN CardSum @MONEY NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN UserCreate INTEGER;
ALTER TABLE base ADD COLUMN UserUpdate INTEGER;
-- Who holds the soft lock (LOCKBAS > 0 while held) and since when.
ALTER TABLE base ADD COLUMN LockUser INTEGER;
ALTER TABLE base ADD COLUMN LockTime @DATETIME;
-- A route length from the map has a fraction; the odometer readings keep theirs too.
--@postgres
ALTER TABLE base ALTER COLUMN KmBeginHourPay TYPE DOUBLE PRECISION;
ALTER TABLE base ALTER COLUMN KmEndHourPay TYPE DOUBLE PRECISION;
--@end

-- One row per write of an order: who, when, what (the state written).
CREATE TABLE HISTORY (
    UniKey @KEY,
    BaseKey INTEGER NOT NULL,
    ActionKey INTEGER NOT NULL DEFAULT 0,
    ACTIONNAME VARCHAR(255) NOT NULL DEFAULT '',
    ACTIONDATE @DATETIME NOT NULL,
    UserKey INTEGER,
    Driver INTEGER,
    isSetDriverManual @BIT NOT NULL DEFAULT 0
);
CREATE INDEX IX_HISTORY_BaseKey ON HISTORY (BaseKey);

-- Soft locks of the subjects operators work on besides orders: an SMS being answered
-- ('SMS'), a web request ('WEB'), a driver's message ('DriverMessage'), a photo review
-- ('DriverPhoto'). One row per locked subject; only its holder releases it.
CREATE TABLE SoftLocks (
    UniKey @KEY,
    Subject VARCHAR(32) NOT NULL,
    SubjectKey INTEGER NOT NULL,
    UserKey INTEGER NOT NULL,
    LockTime @DATETIME NOT NULL
);
CREATE UNIQUE INDEX UX_SoftLocks_Subject ON SoftLocks (Subject, SubjectKey);

-- The points of an order's multi-point route, in order of Position.
CREATE TABLE ComplexTrack (
    UniKey @KEY,
    Zakaz INTEGER NOT NULL,
    Position INTEGER NOT NULL DEFAULT 0,
    Street VARCHAR(255) NOT NULL DEFAULT '',
    House VARCHAR(50) NOT NULL DEFAULT '',
    MStreetbegin VARCHAR(255) NOT NULL DEFAULT '',
    MStreetEnd VARCHAR(255) NOT NULL DEFAULT '',
    TrackType INTEGER NOT NULL DEFAULT 0,
    Price @MONEY NOT NULL DEFAULT 0,
    Zone INTEGER,
    lat @FLOAT,
    lon @FLOAT
);
CREATE INDEX IX_ComplexTrack_Zakaz ON ComplexTrack (Zakaz, Position);

-- Fines charged to drivers for an order.
CREATE TABLE FineBase (
    UniKey @KEY,
    Zakaz INTEGER NOT NULL,
    Fine INTEGER,
    Driver INTEGER,
    SumFine @MONEY NOT NULL DEFAULT 0,
    Comment VARCHAR(1024),
    UserKey INTEGER,
    DateCreate @DATETIME NOT NULL
);
CREATE INDEX IX_FineBase_Zakaz ON FineBase (Zakaz);

-- Extra services of an order, by the operator or added by the driver.
CREATE TABLE ZakazOtherServices (
    UniKey @KEY,
    OrderKey INTEGER NOT NULL,
    OtherServiceKey INTEGER NOT NULL,
    isSetByDriver @BIT NOT NULL DEFAULT 0,
    DateCreate @DATETIME
);
CREATE INDEX IX_ZakazOtherServices_Order ON ZakazOtherServices (OrderKey);

-- Services a tariff includes in every new order.
CREATE TABLE Rate_OtherService_Link (
    UniKey @KEY,
    Rate INTEGER NOT NULL,
    OtherService INTEGER NOT NULL
);

-- Who set a requirement of an order, and when.
ALTER TABLE OrderRequirementLink ADD COLUMN UserKey INTEGER;
ALTER TABLE OrderRequirementLink ADD COLUMN DateCreate @DATETIME;

-- Packs of PIN codes of a contract; each code pays one order.
CREATE TABLE CodePacks (
    UniKey @KEY,
    Contract INTEGER NOT NULL,
    PackEnabled @BIT NOT NULL DEFAULT 1,
    CreateDate @DATETIME,
    LastUpdate @DATETIME,
    DateBegin @DATETIME,
    DateEnd @DATETIME,
    FIO VARCHAR(32),
    DelivDate @DATETIME,
    Comments VARCHAR(512)
);
CREATE TABLE PackCodes (
    UniKey @KEY,
    Pack INTEGER NOT NULL,
    Code VARCHAR(32) NOT NULL,
    CodeEnabled @BIT NOT NULL DEFAULT 1,
    isUsed @BIT NOT NULL DEFAULT 0,
    UseDate @DATETIME,
    Zakaz INTEGER,
    LastUpdate @DATETIME
);
CREATE UNIQUE INDEX UX_PackCodes_Code ON PackCodes (Code);
ALTER TABLE LegalPerson ADD COLUMN BOSS VARCHAR(128);

-- VIP clients: card number, birthday, trips counted before the program; their discounts.
ALTER TABLE VIP ADD COLUMN NUM VARCHAR(64);
ALTER TABLE VIP ADD COLUMN BirthDay @DATETIME;
ALTER TABLE VIP ADD COLUMN StartTravelCount INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IX_VIP_NUM ON VIP (NUM);
CREATE TABLE DiscountVIP (
    UniKey @KEY,
    VIP INTEGER NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1,
    isFree @BIT NOT NULL DEFAULT 0,
    FreeLimit @MONEY NOT NULL DEFAULT 0,
    DiscountSum @MONEY NOT NULL DEFAULT 0,
    DiscountPercent @MONEY NOT NULL DEFAULT 0,
    DiscountCount INTEGER NOT NULL DEFAULT 0,
    DateCreated @DATETIME
);
CREATE INDEX IX_DiscountVIP_VIP ON DiscountVIP (VIP);
-- Discounts bound to a client's telephone number (BLACKLIST row).
CREATE TABLE DiscountPhone (
    UniKey @KEY,
    PhoneKey INTEGER NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1,
    isFree @BIT NOT NULL DEFAULT 0,
    FreeLimit @MONEY NOT NULL DEFAULT 0,
    DiscountSum @MONEY NOT NULL DEFAULT 0,
    DiscountPercent @MONEY NOT NULL DEFAULT 0,
    DiscountCount INTEGER NOT NULL DEFAULT 0,
    DateCreated @DATETIME
);
CREATE INDEX IX_DiscountPhone_PhoneKey ON DiscountPhone (PhoneKey);

-- The telephone numbers of drivers in the phone directory.
CREATE TABLE PhoneDrivers (
    UniKey @KEY,
    DriverKey INTEGER NOT NULL,
    PhoneKey INTEGER NOT NULL
);
CREATE INDEX IX_PhoneDrivers_Driver ON PhoneDrivers (DriverKey);
