-- Tariffs, order types and driver tariffs as the administrator keeps them.

-- Speeds and the photo interval are fractional; the passengers' description is long.
--@postgres
ALTER TABLE Rates ALTER COLUMN GPSLimitSpeedTo TYPE DOUBLE PRECISION;
ALTER TABLE Rates ALTER COLUMN GPSLimitSpeedFrom TYPE DOUBLE PRECISION;
ALTER TABLE Rates ALTER COLUMN RateWEBComments TYPE VARCHAR(4000);
ALTER TABLE Rates ALTER COLUMN PriceRoundValue TYPE BIGINT;
ALTER TABLE ZAKAZ_TYPE ALTER COLUMN PhotoNeedPhotoTime TYPE DOUBLE PRECISION;
ALTER TABLE ZAKAZ_TYPE ALTER COLUMN GetFineOtkazSum TYPE NUMERIC(19,4);
--@end

-- The order-type settings the editor keeps besides those the drivers' server already reads.
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isDefault @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN ZembaCarrierType INTEGER;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isSkipQueueClearZone @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isChangeFreeClearZone @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isChangeFreeToEnd @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isToEndQueueClearZone @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isGetFineOtkaz @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN DriverTaksaCash INTEGER;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN DriverTaksaCashIn INTEGER;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isGetFineAutoSum @BIT NOT NULL DEFAULT 1;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN isGetFineRejectPredv @BIT NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN DriverReviewCash INTEGER;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN DriverReviewCashIn INTEGER;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN ReviewFineSum @MONEY NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN TC_image_index INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ZAKAZ_TYPE ADD COLUMN RatingFixedValue INTEGER NOT NULL DEFAULT 0;

-- The order exchange's vehicle types and the cash desks, as the look-ups offer them.
CREATE TABLE IF NOT EXISTS ZembaCarrierType (
    CarrierType INTEGER NOT NULL PRIMARY KEY,
    CarrierTypeName VARCHAR(100) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS CashTypes (
    UniKey @KEY,
    CashName VARCHAR(64) NOT NULL DEFAULT ''
);

-- The taximeter calc types (GPXCalcType) are kept with the taximeter calculations, and the
-- extra services added to every new order of a tariff (Rate_OtherService_Link) with the
-- order card's tables.

-- Extra services a driver may add himself, in their order.
ALTER TABLE Rate_OtherService_Link_Driver ADD COLUMN Pos INTEGER NOT NULL DEFAULT 0;
ALTER TABLE Rate_OtherService_Link_Driver ADD COLUMN UserCreate INTEGER;
ALTER TABLE Rate_OtherService_Link_Driver ADD COLUMN DateCreate @DATETIME;

-- Price rows of the GPS taximeter.
CREATE TABLE GPXRate (
    UniKey @KEY,
    Rate INTEGER NOT NULL,
    GPXCalcType INTEGER,
    Price @FLOAT NOT NULL DEFAULT 0,
    ValueFrom @FLOAT NOT NULL DEFAULT 0,
    ValueTo @FLOAT NOT NULL DEFAULT 0,
    ZoneKey INTEGER,
    DateCreate @DATETIME,
    UserCreate INTEGER
);
CREATE INDEX IX_GPXRate_Rate ON GPXRate (Rate);

-- Additional driver charges of a tariff, by period.
CREATE TABLE RateDriverTaksa (
    UniKey @KEY,
    Rate INTEGER NOT NULL,
    DATEIN @DATETIME,
    DATEOUT @DATETIME,
    drv_taksa @MONEY NOT NULL DEFAULT 0,
    drv_percent @FLOAT NOT NULL DEFAULT 0,
    Comment VARCHAR(32),
    DateCreate @DATETIME,
    DateUpdate @DATETIME,
    UserCreate INTEGER,
    UserUpdate INTEGER
);

-- Taxi services: the brand's settings besides its name.
ALTER TABLE LPSrc ADD COLUMN LP INTEGER;
ALTER TABLE LPSrc ADD COLUMN SMPP_name VARCHAR(32);
ALTER TABLE LPSrc ADD COLUMN WEBPhone VARCHAR(20);
ALTER TABLE LPSrc ADD COLUMN PhonePrefix VARCHAR(20);
ALTER TABLE LPSrc ADD COLUMN SMSChannel INTEGER;
ALTER TABLE LPSrc ADD COLUMN TaxiNameColor INTEGER NOT NULL DEFAULT 16711935;
ALTER TABLE LPSrc ADD COLUMN WEBRateDefault INTEGER;
ALTER TABLE LPSrcRateLink ADD COLUMN Pos INTEGER NOT NULL DEFAULT 0;
ALTER TABLE LPSrcGeoLink ADD COLUMN Pos INTEGER NOT NULL DEFAULT 0;

-- Driver tariff types (the key is the type code) and each driver's tariff history.
CREATE TABLE TaksaType (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    TaksaName VARCHAR(100) NOT NULL,
    Comment VARCHAR(1024)
);
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (0, 'Процент и фиксированный сбор', 'С каждого заказа списывается процент от цены заказа и фиксированная сумма.');
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (1, 'Процент, сбор и значение X', 'Процент и фиксированный сбор; при цене заказа больше X списывается процент, иначе сбор.');
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (2, 'Суточный', 'Фиксированная сумма списывается раз в сутки.');
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (3, 'За смену', 'Фиксированная сумма списывается за каждую смену.');
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (4, 'Недельный', 'Фиксированная сумма списывается раз в неделю.');
INSERT INTO TaksaType (UniKey, TaksaName, Comment) VALUES (5, 'Комплексный', 'Тариф водителя задается комплексным тарифом (группой элементов).');

CREATE TABLE TAKSA (
    UNIKEY @KEY,
    DRIVER INTEGER NOT NULL,
    DATEIN @DATETIME NOT NULL,
    DATEOUT @DATETIME,
    TAXI_percent @FLOAT NOT NULL DEFAULT 0,
    TAXI_taksa @MONEY NOT NULL DEFAULT 0,
    taxi_calc @MONEY NOT NULL DEFAULT 0,
    TaksaType INTEGER,
    Rate INTEGER,
    isDefault @BIT NOT NULL DEFAULT 0,
    DriverTaksaGroupKey INTEGER
);
CREATE INDEX IX_TAKSA_Driver ON TAKSA (DRIVER, DATEIN);

-- Kinds of driver tariff items and the parts of the item editor each one uses.
CREATE TABLE DriverTaksaType (
    UniKeyDTT INTEGER NOT NULL PRIMARY KEY,
    TaksaName VARCHAR(100) NOT NULL,
    ViewO @BIT NOT NULL DEFAULT 0,
    ViewD @BIT NOT NULL DEFAULT 0,
    ViewDW @BIT NOT NULL DEFAULT 0,
    ViewCash @BIT NOT NULL DEFAULT 0,
    TaksaComment VARCHAR(1024)
);
INSERT INTO DriverTaksaType (UniKeyDTT, TaksaName, ViewO, ViewD, ViewDW, ViewCash, TaksaComment) VALUES (1, 'С заказа', 1, 0, 0, 0, 'Списание с каждого выполненного заказа: процент, значение X, компенсация за безналичный заказ.');
INSERT INTO DriverTaksaType (UniKeyDTT, TaksaName, ViewO, ViewD, ViewDW, ViewCash, TaksaComment) VALUES (2, 'Суточный', 0, 1, 0, 1, 'Списание фиксированной или регрессивной суммы за каждый рабочий день.');
INSERT INTO DriverTaksaType (UniKeyDTT, TaksaName, ViewO, ViewD, ViewDW, ViewCash, TaksaComment) VALUES (3, 'За смену', 0, 1, 0, 1, 'Списание суммы за каждую смену в заданное время.');
INSERT INTO DriverTaksaType (UniKeyDTT, TaksaName, ViewO, ViewD, ViewDW, ViewCash, TaksaComment) VALUES (4, 'Недельный', 0, 0, 1, 1, 'Списание суммы раз в неделю.');

CREATE TABLE DriverTaksaItem (
    UniKeyDTI @KEY,
    DriverTaksaGroup INTEGER NOT NULL,
    TaksaType INTEGER,
    DateBegin @DATETIME,
    DateEnd @DATETIME,
    Comment VARCHAR(256),
    TaksaFixed @FLOAT NOT NULL DEFAULT 0,
    WeekDayTimeBegin @DATETIME,
    WeekDayTimeEnd @DATETIME,
    DayTaksaType INTEGER NOT NULL DEFAULT 0,
    TaksaW1 @FLOAT NOT NULL DEFAULT 0,
    TaksaW2 @FLOAT NOT NULL DEFAULT 0,
    TaksaW3 @FLOAT NOT NULL DEFAULT 0,
    TaksaW4 @FLOAT NOT NULL DEFAULT 0,
    TaksaW5 @FLOAT NOT NULL DEFAULT 0,
    TaksaW6 @FLOAT NOT NULL DEFAULT 0,
    TaksaW7 @FLOAT NOT NULL DEFAULT 0,
    WeekDayBegin INTEGER NOT NULL DEFAULT 1,
    WeekDayEnd INTEGER NOT NULL DEFAULT 7,
    isCheckMinBalance @BIT NOT NULL DEFAULT 0,
    MinBalance @FLOAT NOT NULL DEFAULT 0,
    isOrderExists @BIT NOT NULL DEFAULT 0,
    TaksaPercent @FLOAT NOT NULL DEFAULT 0,
    TaksaCalc @FLOAT NOT NULL DEFAULT 0,
    Rate INTEGER,
    ClearingPercent @FLOAT NOT NULL DEFAULT 0,
    ClearingFixed @FLOAT NOT NULL DEFAULT 0,
    ClearingX @FLOAT NOT NULL DEFAULT 0,
    isCheckTime @BIT NOT NULL DEFAULT 0,
    TaksaCash INTEGER,
    TaksaCashIn INTEGER,
    DateUpdate @DATETIME,
    UserUpdate INTEGER
);
CREATE INDEX IX_DriverTaksaItem_Group ON DriverTaksaItem (DriverTaksaGroup);
-- Time-of-day windows of an item's charges on cash orders.
CREATE TABLE DriverTaksaItemTime (
    UniKey @KEY,
    DriverTaksaItem INTEGER NOT NULL,
    TimeBegin @DATETIME,
    TimeEnd @DATETIME
);
