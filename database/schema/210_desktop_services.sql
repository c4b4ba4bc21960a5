-- What the desktop program's shared services read: the client phone directory, number
-- rewrite rules, carriers' number masks, VIP clients, client cards, houses with their
-- zones, taxi number assignments, grid layouts, console state visibility, arrival-time
-- choices, order module types and the tariff and street columns the order card prices by.

-- One row per known telephone number.
CREATE TABLE BLACKLIST (
    UniKey @KEY,
    NUMTEL VARCHAR(255) NOT NULL,
    BlackListComment VARCHAR(1024),
    isBlackList @BIT NOT NULL DEFAULT 0,
    StatCallAll INTEGER NOT NULL DEFAULT 0,
    PrevStatCallAll INTEGER NOT NULL DEFAULT 0,
    StatRefusal INTEGER NOT NULL DEFAULT 0,
    PrevStatRefusal INTEGER NOT NULL DEFAULT 0,
    PhoneType INTEGER NOT NULL DEFAULT 0,
    Word1 VARCHAR(128),
    isAudioRobotEnabled @BIT NOT NULL DEFAULT 1,
    sGeoRegionFrom INTEGER,
    sStreetFrom VARCHAR(200),
    sHouseFrom VARCHAR(50),
    sLatFrom @FLOAT,
    sLonFrom @FLOAT,
    sGeoRegionTo INTEGER,
    sStreetTo VARCHAR(200),
    sHouseTo VARCHAR(50),
    sLatTo @FLOAT,
    sLonTo @FLOAT,
    ClientNames VARCHAR(1024),
    CardKey INTEGER,
    DateCreate @DATETIME
);
CREATE INDEX IX_BLACKLIST_NUMTEL ON BLACKLIST (NUMTEL);

-- Rewrite rules for numbers coming from and going to the telephone lines.
CREATE TABLE Phone_Patterns (
    UniKey @KEY,
    InOut @BIT NOT NULL DEFAULT 0,
    IFNumDigit VARCHAR(2),
    NumDigit INTEGER NOT NULL DEFAULT 0,
    IFSymDigit INTEGER NOT NULL DEFAULT 0,
    SymDigit VARCHAR(128),
    Action INTEGER NOT NULL DEFAULT 0,
    PosDigit INTEGER NOT NULL DEFAULT 1,
    CountDigit INTEGER NOT NULL DEFAULT 0,
    InsertDigit VARCHAR(128),
    isEnabledOperator @BIT NOT NULL DEFAULT 0,
    isEnabledSMS @BIT NOT NULL DEFAULT 0,
    isEnabledRobot @BIT NOT NULL DEFAULT 0,
    isEnabledCashOut @BIT NOT NULL DEFAULT 0,
    isEnabledDrivers @BIT NOT NULL DEFAULT 0
);

-- Telephone carriers and their number masks; a mask also names the order source and
-- geo region of an incoming call.
CREATE TABLE PhoneOperators (
    UniKey @KEY,
    OperatorName VARCHAR(128) NOT NULL,
    MinLimit INTEGER NOT NULL DEFAULT 0,
    OperatorPatternId VARCHAR(128),
    GeoRegion INTEGER,
    OrderSrc INTEGER
);
CREATE TABLE PhoneOperatorMasks (
    UniKey @KEY,
    PhoneOperator INTEGER NOT NULL,
    PhoneMask VARCHAR(20) NOT NULL,
    Pos INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE VIP (
    UniKey @KEY,
    FIO VARCHAR(200) NOT NULL DEFAULT '',
    TEL VARCHAR(255),
    Discount @FLOAT NOT NULL DEFAULT 0,
    isEnabled @BIT NOT NULL DEFAULT 1,
    Comment VARCHAR(1024)
);
CREATE INDEX IX_VIP_TEL ON VIP (TEL);

-- Client cards; PhoneKey binds a card to a number of the phone directory.
CREATE TABLE Cards (
    UniKey @KEY,
    CardNumber VARCHAR(64) NOT NULL,
    ActiveBalance @MONEY,
    Discount @FLOAT,
    isEnabled @BIT,
    isHasCash @BIT,
    PhoneKey INTEGER
);
CREATE INDEX IX_Cards_CardNumber ON Cards (CardNumber);

-- Houses with their coordinates and zone.
CREATE TABLE HOUSE (
    UniKey @KEY,
    Street INTEGER NOT NULL,
    HOUSE VARCHAR(20) NOT NULL,
    ZONE INTEGER NOT NULL DEFAULT 0,
    lat @FLOAT NOT NULL DEFAULT 0,
    lon @FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IX_HOUSE_Street ON HOUSE (Street);

-- Taxi numbers (call signs) given to drivers for a period; an open end has no DATEOUT.
CREATE TABLE TAXI_DR (
    UniKey @KEY,
    DRIVER INTEGER NOT NULL,
    Car INTEGER,
    TAXI INTEGER NOT NULL,
    DATEIN @DATETIME NOT NULL,
    DATEOUT @DATETIME
);
CREATE INDEX IX_TAXI_DR_TAXI ON TAXI_DR (TAXI);

-- Grid layouts: the columns of a form with their defaults, and each user's own values.
CREATE TABLE GridPatterns (
    UniKey @KEY,
    FormName VARCHAR(100) NOT NULL,
    FieldName VARCHAR(100) NOT NULL,
    Comment VARCHAR(1024),
    DefDisplayName VARCHAR(200),
    DefColor INTEGER NOT NULL DEFAULT 16777215,
    DefAlignment INTEGER NOT NULL DEFAULT 2,
    DefWidth INTEGER NOT NULL DEFAULT 64,
    DefButtonColor INTEGER NOT NULL DEFAULT 15790320,
    DefPos INTEGER NOT NULL DEFAULT 0,
    DefIsVisible @BIT NOT NULL DEFAULT 1,
    DefButtonAlignment INTEGER NOT NULL DEFAULT 0,
    DefDatePattern VARCHAR(50)
);
CREATE INDEX IX_GridPatterns_FormName ON GridPatterns (FormName);
CREATE TABLE GridPatternsUser (
    UniKey @KEY,
    GridPattern INTEGER NOT NULL,
    UserKey INTEGER NOT NULL,
    DisplayName VARCHAR(200) NOT NULL,
    Color INTEGER NOT NULL DEFAULT 16777215,
    Alignment INTEGER NOT NULL DEFAULT 2,
    Width INTEGER NOT NULL DEFAULT 64,
    ButtonColor INTEGER NOT NULL DEFAULT 15790320,
    Pos INTEGER NOT NULL DEFAULT 0,
    IsVisible @BIT NOT NULL DEFAULT 1,
    ButtonAlignment INTEGER NOT NULL DEFAULT 0,
    DatePattern VARCHAR(50)
);
CREATE UNIQUE INDEX IX_GridPatternsUser ON GridPatternsUser (GridPattern, UserKey);

-- Which order states a console shows: per profile, and the default for every profile.
CREATE TABLE ZakazPlaceVisible (
    UniKey @KEY,
    ZakazPlace INTEGER NOT NULL,
    ConsoleType INTEGER NOT NULL,
    Profile INTEGER NOT NULL,
    isVisible @BIT
);
CREATE UNIQUE INDEX IX_ZakazPlaceVisible ON ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile);
CREATE TABLE ZakazPlaceVisibleDef (
    UniKey @KEY,
    ZakazPlace INTEGER NOT NULL,
    ConsoleType INTEGER NOT NULL,
    isVisibleDef @BIT
);
CREATE UNIQUE INDEX IX_ZakazPlaceVisibleDef ON ZakazPlaceVisibleDef (ZakazPlace, ConsoleType);

-- Arrival-time choices in minutes, in the order they are offered.
CREATE TABLE TimeToClient (
    UniKey @KEY,
    TimeToClient INTEGER NOT NULL,
    Pos INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IX_TimeToClient ON TimeToClient (TimeToClient);

-- Order sources: the telephone channel or trunk whose calls a source marks, and the
-- taxi service a source belongs to.
ALTER TABLE OrdersSrc RENAME COLUMN TrunkName TO ChannelName;
CREATE TABLE OrderSrcLPSrcLink (
    UniKey @KEY,
    OrderSrc INTEGER NOT NULL,
    LPSrc INTEGER NOT NULL
);

-- Kinds of order source with the way their orders close by default.
CREATE TABLE OrderModuleType (
    UniKey @KEY,
    ZakazModuleTypeName VARCHAR(128) NOT NULL,
    OrderExitType INTEGER
);

-- Streets split between zones by house numbers and parity; zones' and streets' surcharges.
ALTER TABLE Streets ADD COLUMN Patterns VARCHAR(1024);
ALTER TABLE Streets ADD COLUMN Parity INTEGER NOT NULL DEFAULT 0;
ALTER TABLE Streets ADD COLUMN AddSum @MONEY NOT NULL DEFAULT 0;
ALTER TABLE Streets ADD COLUMN alternative_name VARCHAR(200);
ALTER TABLE Zone ADD COLUMN AddSum @MONEY NOT NULL DEFAULT 0;

-- The tariff as the order card prices with it.
ALTER TABLE Rates ADD COLUMN TimeBegin @DATETIME;
ALTER TABLE Rates ADD COLUMN TimeEnd @DATETIME;
ALTER TABLE Rates ADD COLUMN TimeEnabled @BIT NOT NULL DEFAULT 0;
ALTER TABLE Rates ADD COLUMN base_price @FLOAT;
ALTER TABLE Rates ADD COLUMN HourPrice @MONEY;
ALTER TABLE Rates ADD COLUMN MinHourPrice @MONEY;
ALTER TABLE Rates ADD COLUMN OneKmHourPrice @MONEY;
ALTER TABLE Rates ADD COLUMN ZaezdPrice @MONEY;
ALTER TABLE Rates ADD COLUMN BigZaezdPrice @MONEY;
ALTER TABLE Rates ADD COLUMN MaxKm INTEGER;
ALTER TABLE Rates ADD COLUMN DefaultPrice @MONEY;
ALTER TABLE Rates ADD COLUMN MaxDiscountPercent INTEGER;
ALTER TABLE Rates ADD COLUMN isCreateComplexTrackAuto @BIT;
ALTER TABLE Rates ADD COLUMN hourpayDef @BIT;
ALTER TABLE Rates ADD COLUMN isKmEnabledDef @BIT;
ALTER TABLE Rates ADD COLUMN HourPayType INTEGER;
ALTER TABLE Rates ADD COLUMN isComplexEnabled @BIT;
ALTER TABLE Rates ADD COLUMN isClearing @BIT;
ALTER TABLE Rates ADD COLUMN ZAKAZ_TYPE INTEGER;
ALTER TABLE Rates ADD COLUMN taxi_taksa @MONEY;
ALTER TABLE Rates ADD COLUMN TaksaType INTEGER;
ALTER TABLE Rates ADD COLUMN taxi_calc @MONEY;
ALTER TABLE Rates ADD COLUMN taxi_percent @FLOAT;
ALTER TABLE Rates ADD COLUMN isAutoStartGPS @BIT;
ALTER TABLE Rates ADD COLUMN GPSLimitSpeedTo INTEGER;
ALTER TABLE Rates ADD COLUMN GPSLimitTimeTo INTEGER;
ALTER TABLE Rates ADD COLUMN GPSLimitSpeedFrom INTEGER;
ALTER TABLE Rates ADD COLUMN GPSLimitTimeFrom INTEGER;
ALTER TABLE Rates ADD COLUMN StopPrice @MONEY;
ALTER TABLE Rates ADD COLUMN GPSNoSatTime INTEGER;
ALTER TABLE Rates ADD COLUMN OtherServiceCount INTEGER;
ALTER TABLE Rates ADD COLUMN isAddMinPrice @BIT;
ALTER TABLE Rates ADD COLUMN KmIncluded @FLOAT;
ALTER TABLE Rates ADD COLUMN TIMETOCLIENT INTEGER;
ALTER TABLE Rates ADD COLUMN PriceRoundType INTEGER;
ALTER TABLE Rates ADD COLUMN TaximeterStartZakazPlaceBegin INTEGER;
ALTER TABLE Rates ADD COLUMN isDiscountZeroPrice @BIT;
ALTER TABLE Rates ADD COLUMN base_sum_add @MONEY;
ALTER TABLE Rates ADD COLUMN isTaximeter @BIT;
ALTER TABLE Rates ADD COLUMN PriceLanding @MONEY;
ALTER TABLE Rates ADD COLUMN isCheckGPSExists @BIT;
ALTER TABLE Rates ADD COLUMN isDisableTaximeterByPrice @BIT;
ALTER TABLE Rates ADD COLUMN PriceRoundMethod INTEGER;
ALTER TABLE Rates ADD COLUMN isSetGeoTo @BIT;
ALTER TABLE Rates ADD COLUMN PriceRoundValue INTEGER;
ALTER TABLE Rates ADD COLUMN MinutesIncluded INTEGER;
