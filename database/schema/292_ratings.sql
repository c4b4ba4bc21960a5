-- Driver rating rules, each driver's value of each rule, and the journal of changes.
-- Rules with keys below 100 are the office's defaults and are never deleted; rules added
-- later get keys from 100 up.
CREATE TABLE DriverRatingType (
    RatingTypeKey INTEGER NOT NULL PRIMARY KEY,
    RatingTypeName VARCHAR(128) NOT NULL,
    isShowLPSrc @BIT NOT NULL DEFAULT 0,
    isShowDayFromRest @BIT NOT NULL DEFAULT 0
);
INSERT INTO DriverRatingType (RatingTypeKey, RatingTypeName, isShowLPSrc, isShowDayFromRest) VALUES (0, 'пользовательский', 0, 0);
INSERT INTO DriverRatingType (RatingTypeKey, RatingTypeName, isShowLPSrc, isShowDayFromRest) VALUES (1, 'за выполнение заказов', 1, 1);
CREATE VIEW v_driver_rating_type AS
    SELECT RatingTypeKey, RatingTypeName, isShowLPSrc, isShowDayFromRest FROM DriverRatingType;

CREATE TABLE DriverRating (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    RatingName VARCHAR(128) NOT NULL DEFAULT '',
    RatingType INTEGER NOT NULL DEFAULT 0,
    Comment VARCHAR(512),
    MaxValue INTEGER NOT NULL DEFAULT 0,
    Points INTEGER NOT NULL DEFAULT 1,
    PointByPercent INTEGER NOT NULL DEFAULT 1,
    isEnabled @BIT NOT NULL DEFAULT 1,
    isVisibleToDriver @BIT NOT NULL DEFAULT 1,
    isValueVisibleToDriver @BIT NOT NULL DEFAULT 1,
    IntervalType INTEGER NOT NULL DEFAULT 0,
    Hour INTEGER NOT NULL DEFAULT 0,
    TimeBegin @DATETIME,
    TimeEnd @DATETIME,
    isUseSpecialTask @BIT NOT NULL DEFAULT 0,
    Task INTEGER,
    isUseSpecialTaskReset @BIT NOT NULL DEFAULT 0,
    TaskReset INTEGER,
    LPSrc INTEGER,
    DayFromRest INTEGER NOT NULL DEFAULT 0,
    DateCreate @DATETIME,
    DateUpdate @DATETIME
);

CREATE TABLE DriverRatingValue (
    UniKey @KEY,
    Rating INTEGER NOT NULL,
    Driver INTEGER NOT NULL,
    Value INTEGER NOT NULL DEFAULT 0,
    DateUpdate @DATETIME,
    UserUpdate INTEGER
);
CREATE UNIQUE INDEX IX_DriverRatingValue ON DriverRatingValue (Driver, Rating);

CREATE TABLE DriverRatingJournal (
    UniKey @KEY,
    Rating INTEGER NOT NULL,
    Driver INTEGER NOT NULL,
    OldValue INTEGER NOT NULL DEFAULT 0,
    NewValue INTEGER NOT NULL DEFAULT 0,
    DateUpdate @DATETIME NOT NULL,
    UserUpdate INTEGER
);
CREATE INDEX IX_DriverRatingJournal_Driver ON DriverRatingJournal (Driver, DateUpdate);

-- The office's default rules.
INSERT INTO DriverRating (UniKey, RatingName, RatingType, Comment, MaxValue, Points, PointByPercent, IntervalType, Hour, DateCreate, DateUpdate)
    VALUES (1, 'Выполненные заказы за сутки', 1, 'Баллы за каждый выполненный заказ за последние 24 часа', 50, 1, 1, 0, 24, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO DriverRating (UniKey, RatingName, RatingType, Comment, MaxValue, Points, PointByPercent, IntervalType, Hour, DateCreate, DateUpdate)
    VALUES (2, 'Выполненные заказы за месяц', 1, 'Баллы за каждые 10 выполненных заказов с начала месяца', 30, 1, 10, 3, 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO DriverRating (UniKey, RatingName, RatingType, Comment, MaxValue, Points, PointByPercent, IntervalType, Hour, DateCreate, DateUpdate)
    VALUES (3, 'Выполненные заказы за неделю', 1, 'Баллы за каждые 5 выполненных заказов с начала недели', 20, 1, 5, 2, 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00');

-- What a negative review's annulment costs a driver of a transport type lives with the
-- transport type (DriverReviewCash, DriverReviewCashIn, ReviewFineSum).

-- Reviews of drivers, by employees and by passengers' applications. isEnabled set means
-- the review is annulled; FineDate, SUMMA and FineUser record the annulment.
CREATE TABLE DriverReview (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    OrderKey INTEGER,
    PhoneKey INTEGER,
    ReviewType @BIT NOT NULL DEFAULT 0,
    ReviewText VARCHAR(2000) NOT NULL DEFAULT '',
    ReviewRating INTEGER NOT NULL DEFAULT 0,
    isEnabled @BIT NOT NULL DEFAULT 0,
    FineDate @DATETIME,
    SUMMA @MONEY,
    FineUser INTEGER,
    CreateDate @DATETIME,
    CreateUser INTEGER,
    UpdateDate @DATETIME,
    UpdateUser INTEGER
);
CREATE INDEX IX_DriverReview_Driver ON DriverReview (Driver, CreateDate);
CREATE INDEX IX_DriverReview_Date ON DriverReview (CreateDate);
