-- Reference tables every deliverable reads: the one settings row, currencies, languages
-- and the reply texts.

--@postgres
-- Unicode-aware lower case under the same name SQLite registers for itself.
CREATE OR REPLACE FUNCTION ulower(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT lower($1)';
--@end

CREATE TABLE Measure (
    UniKey @KEY,
    MeasureName VARCHAR(50) NOT NULL
);

INSERT INTO Measure (MeasureName) VALUES ('руб.');

CREATE TABLE PROPERTIES (
    UniKey @KEY,
    isLoadDriversFromTask @BIT,
    JNewZakazSend INTEGER,
    JDistribution INTEGER,
    JSendPhone @BIT,
    JSendPhoneRobot @BIT,
    isRobotDriverToOperator @BIT,
    isRobotClientToOperator @BIT,
    isRobotClientToDriver @BIT,
    JSendPhoneComment @BIT,
    JShowPrice @BIT,
    IsKmHourPay @BIT,
    JisUniAcc @BIT,
    JShowVIPFIO @BIT,
    JPredvZakaz @BIT,
    JFreeZakaz INTEGER,
    JParkType INTEGER,
    JCloseOtkaz @BIT,
    JShowCar @BIT,
    JGetTimeToClient @BIT,
    JSendMsg @BIT,
    JShowPrevZakaz @BIT,
    JShowNewZone @BIT,
    JShowNewComment @BIT,
    JShowNewLPSrc @BIT,
    JShowNewRateName @BIT,
    JFreeShowZone @BIT,
    JFreeShowRateName @BIT,
    JFreeShowLPSrc @BIT,
    JClientMainWindow INTEGER,
    VOvorezURL INTEGER,
    VOvorezURLStr VARCHAR(1024),
    VOvorezAddressRes VARCHAR(1024),
    VOvorezPortRes INTEGER,
    VOvorezAndroidURL INTEGER,
    VOvorezAndroidURLindividual @BIT,
    VOvorezAndroidURLStr VARCHAR(1024),
    VOvorezAndroidApkVer VARCHAR(1024),
    VOVOREZS_UPDATE_URL VARCHAR(1024),
    JShowBalance @BIT,
    JShowRating @BIT,
    JShowQueueNum @BIT,
    JShowComment @BIT,
    JSetFree @BIT,
    JToEndQueue INTEGER,
    JToEndQueueMissed INTEGER,
    JSetPlace @BIT,
    JOtkazOtZakaza @BIT,
    JShowHourZakaz @BIT,
    JShowKmZakaz @BIT,
    JFreeShowDiscount @BIT,
    JShowDiscount @BIT,
    JCheckAcceptZakaz @BIT,
    JSendAlert INTEGER,
    JShowDriverOnlyJava @BIT,
    JShowDriverOnlyFree @BIT,
    JShowCarsOnlyCarType @BIT,
    JFreeShowPrice @BIT,
    JFreeShowPayType @BIT,
    JFreeShowAddressTo @BIT,
    JShowPredvList @BIT,
    JShowAddressFrom @BIT,
    JToEndQueueChangeZone @BIT,
    JFreeShowAddressFrom @BIT,
    JShowNewToAll @BIT,
    JFreeShowDateCreate @BIT,
    JShowNewClearing @BIT,
    JShowNewPredv @BIT,
    JFreeShowComment @BIT,
    JShowCarsCount @BIT,
    JFreeShowZoneTo @BIT,
    JShowNewZoneTo @BIT,
    WEBDriverConfirmTimer INTEGER,
    VOvorezVersion @BIT,
    VOvorezVersionStr VARCHAR(1024),
    JJournalLogin @BIT,
    JJournalRefuse @BIT,
    JJournalSkip @BIT,
    JJournalSkipActive @BIT,
    JJournalGetFree @BIT,
    JJournalGetNew @BIT,
    JJournalChangeZone @BIT,
    JSaveGPSPeriod INTEGER,
    JGPSisFilterEnabled @BIT,
    JGPSMaxSpeed INTEGER,
    JGPSMinSpeed INTEGER,
    JGPSMaxMeters INTEGER,
    GPSAutoSetZone @BIT,
    JGPSSaveToBD @BIT,
    JGPSAutoAlign INTEGER,
    JisGPSManualSet @BIT,
    JDistributionLimitStr VARCHAR(1024),
    JPwdProp VARCHAR(1024),
    JPortPhotoServer INTEGER,
    JUsePwdProp @BIT,
    JAutoMsgGetDrv @BIT,
    JAutoMsgTimeOut @BIT,
    JAutoMsgOrderRemove @BIT,
    JAutoMsgAutoAssign @BIT,
    JAutoMsgToDistribution @BIT,
    JAutoMsgOrderRemoved @BIT,
    JAutoMsgPassOrder @BIT,
    JWaitNewSend INTEGER,
    JDispPhone VARCHAR(1024),
    WEBDriverPhoneView @BIT,
    WEBDriverFIOView @BIT,
    IsSingleCity @BIT,
    PhoneInternationalPrefix VARCHAR(1024),
    PhoneFederalPrefix VARCHAR(1024),
    NumPhoneDigitsInternational INTEGER,
    NumPhoneDigitsFederal INTEGER,
    DRIVERSVIEW INTEGER,
    WEBDriverPhotoView @BIT,
    WEB_TCP_PORT INTEGER,
    WEB_PROMO_CODE @BIT,
    WEB_CALC_PRICE_TYPE INTEGER,
    SINGLE_CITY_NAME VARCHAR(1024),
    WEBRequirementsAllow @BIT,
    NationalCurrency INTEGER
);

INSERT INTO PROPERTIES (isLoadDriversFromTask, JNewZakazSend, JDistribution, JSendPhone, JSendPhoneRobot, isRobotDriverToOperator, isRobotClientToOperator, isRobotClientToDriver, JSendPhoneComment, JShowPrice, IsKmHourPay, JisUniAcc, JShowVIPFIO, JPredvZakaz, JFreeZakaz, JParkType, JCloseOtkaz, JShowCar, JGetTimeToClient, JSendMsg, JShowPrevZakaz, JShowNewZone, JShowNewComment, JShowNewLPSrc, JShowNewRateName, JFreeShowZone, JFreeShowRateName, JFreeShowLPSrc, JClientMainWindow, VOvorezURL, VOvorezURLStr, VOvorezAddressRes, VOvorezPortRes, VOvorezAndroidURL, VOvorezAndroidURLindividual, VOvorezAndroidURLStr, VOvorezAndroidApkVer, VOVOREZS_UPDATE_URL, JShowBalance, JShowRating, JShowQueueNum, JShowComment, JSetFree, JToEndQueue, JToEndQueueMissed, JSetPlace, JOtkazOtZakaza, JShowHourZakaz, JShowKmZakaz, JFreeShowDiscount, JShowDiscount, JCheckAcceptZakaz, JSendAlert, JShowDriverOnlyJava, JShowDriverOnlyFree, JShowCarsOnlyCarType, JFreeShowPrice, JFreeShowPayType, JFreeShowAddressTo, JShowPredvList, JShowAddressFrom, JToEndQueueChangeZone, JFreeShowAddressFrom, JShowNewToAll, JFreeShowDateCreate, JShowNewClearing, JShowNewPredv, JFreeShowComment, JShowCarsCount, JFreeShowZoneTo, JShowNewZoneTo, WEBDriverConfirmTimer, VOvorezVersion, VOvorezVersionStr, JJournalLogin, JJournalRefuse, JJournalSkip, JJournalSkipActive, JJournalGetFree, JJournalGetNew, JJournalChangeZone, JSaveGPSPeriod, JGPSisFilterEnabled, JGPSMaxSpeed, JGPSMinSpeed, JGPSMaxMeters, GPSAutoSetZone, JGPSSaveToBD, JGPSAutoAlign, JisGPSManualSet, JDistributionLimitStr, JPwdProp, JPortPhotoServer, JUsePwdProp, JAutoMsgGetDrv, JAutoMsgTimeOut, JAutoMsgOrderRemove, JAutoMsgAutoAssign, JAutoMsgToDistribution, JAutoMsgOrderRemoved, JAutoMsgPassOrder, JWaitNewSend, JDispPhone, WEBDriverPhoneView, WEBDriverFIOView, IsSingleCity, PhoneInternationalPrefix, PhoneFederalPrefix, NumPhoneDigitsInternational, NumPhoneDigitsFederal, DRIVERSVIEW, WEBDriverPhotoView, WEB_TCP_PORT, WEB_PROMO_CODE, WEB_CALC_PRICE_TYPE, SINGLE_CITY_NAME, WEBRequirementsAllow, NationalCurrency)
VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '', 4999, 0, 0, '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, 0, 0, 10, 1, 250, 3, 200, 0, 0, 0, 0, '', '', 4988, 0, 1, 1, 1, 1, 1, 1, 1, 0, '', 1, 1, 1, '', '', 0, 0, 0, 1, 0, 0, 0, '', 0, 1);

CREATE TABLE Languages (
    LngKey VARCHAR(10) NOT NULL PRIMARY KEY,
    LngName VARCHAR(100) NOT NULL,
    isEnabled @BIT NOT NULL DEFAULT 1
);

INSERT INTO Languages (LngKey, LngName, isEnabled) VALUES ('ru', 'Русский', 1);
INSERT INTO Languages (LngKey, LngName, isEnabled) VALUES ('en', 'English', 1);

CREATE TABLE LNG_MESSAGES (
    UniKey @KEY,
    MessageName VARCHAR(100) NOT NULL,
    LngKey VARCHAR(10) NOT NULL REFERENCES Languages (LngKey),
    MessageText TEXT NOT NULL DEFAULT '',
    UNIQUE (MessageName, LngKey)
);
