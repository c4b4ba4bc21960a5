-- The desktop program's core: the settings row's columns it reads, users, profiles and
-- rights, the navigation structure, window-object settings and the reference lists that
-- the data module keeps open (zones, geo regions, streets, tariffs, order types, exit
-- types, order sources, taxi services and phone types).

ALTER TABLE PROPERTIES ADD COLUMN HourPayAddMin INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN HourPayZakazPlace INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazPredvMinDef INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazExitTypeDef INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN AuthType INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN CurrentCommandTimeOut INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN TimeSeachTaxiNum INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN NumPhoneDigits INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN NumPhoneDigitsATC INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN PackCodesNumDigits INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN PhoneColorNewClient INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN PhoneColorNewZakaz INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN PhoneColorActiveZakaz INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazPlaceWEBReject INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazExitTypeWEBReject INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN WEBOrderStateWait INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN DriverTaksaCash INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN DriverTaksaCashIn INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazPlaceBegin INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazPlaceDateTaxiWait INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ZakazPlaceDateTaxiGo INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN SMSLength INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN SMSTTLHigh INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN SMSTTLNormal INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN SMSTTLLow INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN PhoneInternationalType INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN TimeDriverLookup INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN JToEndQueueHour INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN JSendSMSTimeToClientPattern INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN JSaveGPSTrackType INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN AudioRobotTaskTTL INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN HowGetOrderSrc INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN MapSizeYandexWEB INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN MapSizeYandexJava INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ShapeColorCarUnknownGeo INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ShapeColorCarBan INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ShapeColorCarOfflineFree INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN ShapeColorCarOfflineBusy INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN isEnabledDiscountSimple @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlZeroPrice @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isPhoneDontUseMask @BIT;
ALTER TABLE PROPERTIES ADD COLUMN WEBAcceptOrder @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isEnabledDiscountByPhone @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isEnabledDiscountByVIP @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isOpenLockedZakaz @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isSimpleEnterClearing @BIT;
ALTER TABLE PROPERTIES ADD COLUMN PhoneAddressAutoFill @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlDriverCardNum @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlDriverPassport @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlDriverFIO @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlDriverINN @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isLogDriverOnlineHistory @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isControlTaxiNum @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isSaveHouse @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JCloseOtkazRestoreQueue @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JisEnabled @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JFreeShowPredv @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JJournalToEndQueue @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JSendSMSTimeToClient @BIT;
ALTER TABLE PROPERTIES ADD COLUMN JSendAudioTimeToClient @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isAudioRobotEnabled @BIT;
ALTER TABLE PROPERTIES ADD COLUMN isAudioRobotInRestrict @BIT;
ALTER TABLE PROPERTIES ADD COLUMN PhoneCityCode VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN MaskPhoneDigitsInternational VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN MaskPhoneDigitsFederal VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN SMSWordPattern VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN SMSBalanceWord VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN SMSBalancePattern VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN PasswordFileServer VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN URLPhotoServer VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN MapKeyGoogle VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN MapKeyYandex VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN LngMain VARCHAR(1024);
ALTER TABLE PROPERTIES ADD COLUMN SMS_TimePriorityFrom @DATETIME;
ALTER TABLE PROPERTIES ADD COLUMN SMS_TimePriorityTo @DATETIME;
ALTER TABLE PROPERTIES ADD COLUMN CardLimitMin @MONEY;
ALTER TABLE PROPERTIES ADD COLUMN ZembaAutoSendOrderState INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN JSendAudioTimeToClientPattern INTEGER;
ALTER TABLE PROPERTIES ADD COLUMN GlobalRegionName VARCHAR(32);
ALTER TABLE PROPERTIES ADD COLUMN GlobalZoneName VARCHAR(32);

-- A fresh office logs in by typed database login and speaks Russian.
UPDATE PROPERTIES SET AuthType = 0, LngMain = 'ru', GlobalRegionName = 'Город', GlobalZoneName = 'Стоянка',
    NumPhoneDigits = 7, NumPhoneDigitsATC = 3, ZakazPlaceBegin = 13, ZakazPlaceDateTaxiWait = 3,
    ZakazPlaceDateTaxiGo = 8, ZakazExitTypeDef = 1, CurrentCommandTimeOut = 60, TimeSeachTaxiNum = 60,
    ZakazPredvMinDef = 30, JWaitNewSend = 0, JGPSAutoAlign = 0, CardLimitMin = 0;

CREATE TABLE Profiles (
    UniKey @KEY,
    ProfileName VARCHAR(100) NOT NULL,
    ProfileType INTEGER NOT NULL DEFAULT 0,
    isDefault @BIT NOT NULL DEFAULT 0
);

-- Structure elements: windows, frames, actions and navigation entries; SNameIn is the
-- rights key and, for navigation entries, the name of the main window's action.
CREATE TABLE PStructure (
    UniKey @KEY,
    Parent INTEGER NOT NULL DEFAULT 0,
    isMainMenu @BIT NOT NULL DEFAULT 0,
    SNameIn VARCHAR(100) NOT NULL,
    SNameDisplay VARCHAR(200),
    MenuImageID INTEGER,
    Pos INTEGER NOT NULL DEFAULT 0
);

-- One row per profile, element and parameter ("Visible", "Enabled", "ReadOnly").
CREATE TABLE ProfileRights (
    UniKey @KEY,
    Profile INTEGER NOT NULL,
    SNameIn VARCHAR(100) NOT NULL,
    DNameIn VARCHAR(50) NOT NULL,
    PValue @BIT
);
CREATE INDEX ProfileRights_Profile ON ProfileRights (Profile);

CREATE TABLE Users (
    UniKey @KEY,
    FIO VARCHAR(200) NOT NULL,
    UserName VARCHAR(100) NOT NULL,
    UserProfile INTEGER NOT NULL DEFAULT 0,
    isAdmin @BIT NOT NULL DEFAULT 0,
    DefaultAction VARCHAR(100),
    isSetZakazProp @BIT NOT NULL DEFAULT 0,
    DriverPhotoCount INTEGER NOT NULL DEFAULT 0,
    isWorking @BIT NOT NULL DEFAULT 1,
    isDefault @BIT NOT NULL DEFAULT 0,
    LastLogin @DATETIME
);

-- Geo regions a user may see; a user without rows sees them all.
CREATE TABLE UserGeoRegions (
    UniKey @KEY,
    UserKey INTEGER NOT NULL,
    GeoRegion INTEGER NOT NULL
);

-- Window objects (blocks and actions of a form) and their per-profile settings.
CREATE TABLE FormActions (
    UniKey @KEY,
    FormName VARCHAR(100) NOT NULL,
    InnerName VARCHAR(100) NOT NULL,
    isAction @BIT NOT NULL DEFAULT 0,
    DefDisplayName VARCHAR(200),
    DefHotKey VARCHAR(50),
    DefPos INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE FormActionProfile (
    UniKey @KEY,
    FormAction INTEGER NOT NULL,
    Profile INTEGER NOT NULL,
    Visible @BIT,
    Enabled @BIT,
    HotKey VARCHAR(50),
    Pos INTEGER
);

CREATE TABLE GeoRegion (
    UniKey @KEY,
    RegionName VARCHAR(100) NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1
);

CREATE TABLE Zone (
    UniKey @KEY,
    NAMEZONE VARCHAR(100) NOT NULL,
    GeoRegion INTEGER NOT NULL DEFAULT 0,
    LAT @FLOAT NOT NULL DEFAULT 0,
    LON @FLOAT NOT NULL DEFAULT 0,
    Radius INTEGER NOT NULL DEFAULT 0
);

-- Polygon points of a zone, in drawing order.
CREATE TABLE ZoneRect (
    UniKey @KEY,
    Zone INTEGER NOT NULL,
    Pos INTEGER NOT NULL,
    LAT @FLOAT NOT NULL,
    LON @FLOAT NOT NULL
);

CREATE TABLE ZONERANGE (
    UniKey @KEY,
    ZoneFrom INTEGER NOT NULL,
    ZoneTo INTEGER NOT NULL,
    Distance @FLOAT NOT NULL DEFAULT 0,
    Price @MONEY NOT NULL DEFAULT 0
);

CREATE TABLE Streets (
    UniKey @KEY,
    StreetName VARCHAR(200) NOT NULL,
    Zone INTEGER NOT NULL DEFAULT 0,
    GeoRegion INTEGER NOT NULL DEFAULT 0,
    isEnabled @BIT NOT NULL DEFAULT 1
);

CREATE TABLE ZakazExit (
    UniKey @KEY,
    ZakazExitName VARCHAR(128) NOT NULL,
    isError @BIT NOT NULL DEFAULT 0,
    Pos INTEGER NOT NULL DEFAULT 0
);

-- Order (transport) types with the rules the drivers' server obeys for them.
CREATE TABLE ZAKAZ_TYPE (
    UniKey @KEY,
    ZAKAZ_TYPE VARCHAR(100) NOT NULL,
    TC_percent @FLOAT NOT NULL DEFAULT 0,
    TC_tax @MONEY NOT NULL DEFAULT 0,
    isEnabled @BIT NOT NULL DEFAULT 1,
    Pos INTEGER NOT NULL DEFAULT 0,
    GetFineOtkazSum @FLOAT,
    LimitValue INTEGER,
    JShowFreeZakazTC @BIT,
    ClearZoneNoGPS INTEGER,
    LimitPredv INTEGER,
    isOrderCreate @BIT,
    OrderCreateRate INTEGER,
    OrderCreatePlace INTEGER,
    OrderCreateSrc INTEGER,
    JShowTaximeterStart @BIT,
    JShowTaximeterStop @BIT,
    isMakePhoto @BIT,
    PhotoNeedPhotoTime INTEGER,
    JShowEnterPIN @BIT,
    LimitOrders INTEGER NOT NULL DEFAULT 1,
    CellColor INTEGER,
    JToEndQueueOnlyMyParking @BIT,
    JToEndQueueOnlyMyParkingSkip @BIT,
    PhotoNeedWarningInterval INTEGER,
    PhotoNeedWarningTime INTEGER,
    JShowNewOrderMultiple @BIT,
    OrderCreateGetTo @BIT,
    ColorFontTrace INTEGER,
    JToEndQueueNewOrderDisconnect INTEGER
);

CREATE TABLE Rates (
    UniKey @KEY,
    RateName VARCHAR(100) NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1,
    BasePrice @MONEY NOT NULL DEFAULT 0,
    KmPrice @MONEY NOT NULL DEFAULT 0,
    MinutePrice @MONEY NOT NULL DEFAULT 0,
    TimeFrom @DATETIME,
    TimeTo @DATETIME,
    -- What the drivers' server reads of a tariff.
    base_price @FLOAT DEFAULT 1,
    HourPrice @MONEY DEFAULT 0,
    MinHourPrice @MONEY DEFAULT 0,
    OneKmHourPrice @MONEY DEFAULT 0,
    ZaezdPrice @MONEY DEFAULT 0,
    BigZaezdPrice @MONEY DEFAULT 0,
    MaxKm INTEGER DEFAULT 0,
    DefaultPrice @MONEY DEFAULT 0,
    MaxDiscountPercent INTEGER DEFAULT 0,
    JMinPrice @FLOAT DEFAULT 0,
    OrderPlaceEnterKmBegin INTEGER DEFAULT 0,
    RecalcInterCity @BIT DEFAULT 0,
    isClearingShowPrice @BIT DEFAULT 1,
    isKmEnabledDef @BIT DEFAULT 0,
    isAddMinPrice @BIT DEFAULT 1,
    PriceRoundType INTEGER DEFAULT 0,
    PriceRoundMethod INTEGER DEFAULT 0,
    PriceRoundValue INTEGER DEFAULT 0,
    isAutoStartGPS @BIT DEFAULT 0,
    GPSLimitSpeedTo INTEGER DEFAULT 0,
    GPSLimitTimeTo INTEGER DEFAULT 0,
    GPSLimitSpeedFrom INTEGER DEFAULT 0,
    GPSLimitTimeFrom INTEGER DEFAULT 0,
    StopPrice @MONEY DEFAULT 0,
    PriceLanding @MONEY DEFAULT 0,
    KmIncluded @FLOAT DEFAULT 0,
    GPSNoSatTime INTEGER DEFAULT 0,
    TaximeterStartZakazPlaceBegin INTEGER DEFAULT 8,
    isCheckGPSExists @BIT DEFAULT 1,
    isTaximeterStartGPXCalcType INTEGER DEFAULT 3,
    ClientRadiusTaximeterStart INTEGER DEFAULT 0,
    isEnterClientCard @BIT DEFAULT 0,
    isShowClientCard @BIT DEFAULT 0,
    isShowDiscount @BIT DEFAULT 0,
    isPredvWaitConfirm @BIT DEFAULT 0,
    isPredvTimerSetActive @BIT DEFAULT 0,
    PredvWaitConfirm INTEGER DEFAULT 60,
    isWEB @BIT DEFAULT 1,
    RateNameWEB VARCHAR(100) DEFAULT '',
    RateWEBComments VARCHAR(2000) DEFAULT ''
);

CREATE TABLE LPSrc (
    UniKey @KEY,
    LPSrcName VARCHAR(100) NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1
);
CREATE TABLE LPSrcRateLink (
    UniKey @KEY,
    LPSrc INTEGER NOT NULL,
    Rate INTEGER NOT NULL
);
CREATE TABLE LPSrcGeoLink (
    UniKey @KEY,
    LPSrc INTEGER NOT NULL,
    GeoRegion INTEGER NOT NULL
);

CREATE TABLE OrdersSrc (
    UniKey @KEY,
    SrcName VARCHAR(100) NOT NULL,
    LPSrc INTEGER NOT NULL DEFAULT 0,
    TrunkName VARCHAR(100),
    isEnabled @BIT NOT NULL DEFAULT 1
);

CREATE TABLE PhoneTypes (
    UniKey @KEY,
    PhoneTypeName VARCHAR(100) NOT NULL
);
INSERT INTO PhoneTypes (UniKey, PhoneTypeName) VALUES (0, 'мобильный');
INSERT INTO PhoneTypes (UniKey, PhoneTypeName) VALUES (1, 'городской');
INSERT INTO PhoneTypes (UniKey, PhoneTypeName) VALUES (2, 'внутренний');
