-- What the geography screens keep beside the rows the core already had: the region's
-- parking radius, exchange city and web order source; a zone's remark; the matrix
-- row's distance, travel time and change time; the street's and house's change times,
-- which the web server reloads by. The regions, streets and houses tables get their
-- lasting names (GeoRegions, COD_STREET, COD_HOUSE) at a later level; the columns go along.
ALTER TABLE GeoRegion ADD COLUMN radius @FLOAT NOT NULL DEFAULT 0;
ALTER TABLE GeoRegion ADD COLUMN CityId INTEGER;
ALTER TABLE GeoRegion ADD COLUMN OrderSrcWEB INTEGER;

ALTER TABLE Zone ADD COLUMN Comment VARCHAR(128);

ALTER TABLE ZONERANGE RENAME COLUMN Distance TO KmBetweenZone;
ALTER TABLE ZONERANGE ADD COLUMN MinBetweenZone INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ZONERANGE ADD COLUMN DateUpdate @DATETIME;
-- One row per directed pair: the order card takes the first row it finds.
CREATE UNIQUE INDEX IX_ZONERANGE_Pair ON ZONERANGE (ZoneFrom, ZoneTo);

ALTER TABLE Streets ADD COLUMN UpdateDate @DATETIME;
ALTER TABLE HOUSE ADD COLUMN DateCreate @DATETIME;
ALTER TABLE HOUSE ADD COLUMN DateUpdate @DATETIME;

-- Journal of price changes of the matrix: 1 new row, 2 changed row, 3 deleted row.
CREATE TABLE ZoneRangeJournal (
    UniKey @KEY,
    ZoneFrom INTEGER NOT NULL,
    ZoneTo INTEGER NOT NULL,
    OldPrice @FLOAT,
    Price @FLOAT,
    DateChange @DATETIME NOT NULL,
    UserFIO VARCHAR(200),
    TypeOfChange INTEGER NOT NULL
);
CREATE INDEX IX_ZoneRangeJournal_DateChange ON ZoneRangeJournal (DateChange);

-- Partners receive the journal's prices by e-mail.
ALTER TABLE LegalPerson ADD COLUMN email VARCHAR(128);
-- The zone multiplier the journal's prices are given in.
ALTER TABLE PROPERTIES ADD COLUMN BASE_PRICE @FLOAT;
UPDATE PROPERTIES SET BASE_PRICE = 100;

-- Taximeter calculations of an order and its GPS track. Types 3 and 9 count kilometres,
-- 2 hours, 8 waiting minutes.
CREATE TABLE GPXCalcType (
    UniKey @KEY,
    GPXCalcTypeName VARCHAR(64) NOT NULL,
    -- Shown to the operator beside a tariff's price row of this type.
    CommentForOperator VARCHAR(1024),
    -- The price row of this type has an upper bound of its range.
    isValueTo @BIT NOT NULL DEFAULT 0
);
INSERT INTO GPXCalcType (UniKey, GPXCalcTypeName, CommentForOperator, isValueTo)
    VALUES (1, 'Посадка', 'Цена посадки.', 0);
INSERT INTO GPXCalcType (UniKey, GPXCalcTypeName, CommentForOperator, isValueTo)
    VALUES (2, 'Почасовая', 'Цена за час в диапазоне часов.', 1);
INSERT INTO GPXCalcType (UniKey, GPXCalcTypeName, CommentForOperator, isValueTo)
    VALUES (3, 'Километраж', 'Цена за каждый километр пути в диапазоне от начального до конечного километра.', 1);
INSERT INTO GPXCalcType (UniKey, GPXCalcTypeName, CommentForOperator, isValueTo)
    VALUES (8, 'Ожидание', 'Цена за каждую минуту ожидания в диапазоне минут.', 1);
INSERT INTO GPXCalcType (UniKey, GPXCalcTypeName, CommentForOperator, isValueTo)
    VALUES (9, 'Километраж за городом', 'Цена за каждый километр за городом в диапазоне километров.', 1);

CREATE TABLE GPXCalc (
    UniKey @KEY,
    Zakaz INTEGER NOT NULL,
    Driver INTEGER,
    DateBegin @DATETIME,
    DateEnd @DATETIME,
    Price @MONEY NOT NULL DEFAULT 0,
    Summa @MONEY NOT NULL DEFAULT 0,
    CountElement @FLOAT NOT NULL DEFAULT 0,
    TrackPoints INTEGER NOT NULL DEFAULT 0,
    MaxSpeed @FLOAT NOT NULL DEFAULT 0,
    GPXCalcType INTEGER,
    Comment VARCHAR(32)
);
CREATE INDEX IX_GPXCalc_Zakaz ON GPXCalc (Zakaz);

CREATE TABLE GPXTrack (
    UniKey @KEY,
    Zakaz INTEGER NOT NULL,
    Driver INTEGER,
    PointTime @DATETIME NOT NULL,
    lat @FLOAT NOT NULL DEFAULT 0,
    lon @FLOAT NOT NULL DEFAULT 0,
    alt @FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IX_GPXTrack_Zakaz ON GPXTrack (Zakaz);
