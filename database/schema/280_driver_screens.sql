-- The desktop's screens of drivers: the personal and document columns of the driver card,
-- bans, deposits, the monthly balance, referral subscribers, the drivers' phones, the
-- history of going on and off line, the office side of driver messages and waybills.

ALTER TABLE DRIVERS ADD COLUMN INN VARCHAR(12);
ALTER TABLE DRIVERS ADD COLUMN i_place VARCHAR(128);
ALTER TABLE DRIVERS ADD COLUMN p_ser VARCHAR(16);
ALTER TABLE DRIVERS ADD COLUMN p_num VARCHAR(16);
ALTER TABLE DRIVERS ADD COLUMN p_date @DATETIME;
ALTER TABLE DRIVERS ADD COLUMN p_organ VARCHAR(128);
ALTER TABLE DRIVERS ADD COLUMN p_birth VARCHAR(128);
ALTER TABLE DRIVERS ADD COLUMN p_place VARCHAR(128);
ALTER TABLE DRIVERS ADD COLUMN v_ser VARCHAR(32);
ALTER TABLE DRIVERS ADD COLUMN v_num VARCHAR(16);
ALTER TABLE DRIVERS ADD COLUMN v_date @DATETIME;
ALTER TABLE DRIVERS ADD COLUMN COMMENT VARCHAR(512);
ALTER TABLE DRIVERS ADD COLUMN Photo @BLOB;
ALTER TABLE DRIVERS ADD COLUMN DateCreate @DATETIME;
ALTER TABLE DRIVERS ADD COLUMN UserUpdate INTEGER;
CREATE INDEX IX_DRIVERS_TaxiNum ON DRIVERS (TaxiNum);

-- A ban lasts from its creation until work is allowed again; the open ban's reason is
-- copied into DRIVERS.BanReason, which the drivers' server reads.
CREATE TABLE DriversBan (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    DateBegin @DATETIME NOT NULL,
    DateEnd @DATETIME,
    Reason VARCHAR(128) NOT NULL DEFAULT '',
    UserBegin INTEGER,
    UserEnd INTEGER
);
CREATE INDEX IX_DriversBan_Driver ON DriversBan (Driver, DateBegin);

-- Deposit types: DbKr 1 adds to the driver's deposit, 2 takes from it.
CREATE TABLE ZalogType (
    UniKey @KEY,
    NameZalog VARCHAR(32) NOT NULL,
    DbKr INTEGER NOT NULL DEFAULT 1
);
INSERT INTO ZalogType (NameZalog, DbKr) VALUES ('Внесение залога', 1);
INSERT INTO ZalogType (NameZalog, DbKr) VALUES ('Возврат залога', 2);

CREATE TABLE Zalog (
    UniKey @KEY,
    DRIVER INTEGER NOT NULL,
    DATEOF @DATETIME NOT NULL,
    SUMMA @MONEY NOT NULL DEFAULT 0,
    TYPEOF INTEGER NOT NULL,
    DateCreate @DATETIME,
    DateUpdate @DATETIME,
    UserCreate INTEGER,
    UserUpdate INTEGER
);
CREATE INDEX IX_Zalog_Driver ON Zalog (DRIVER);

-- The monthly balance of each driver: opening and closing sums of a month.
CREATE TABLE BalanceSheet (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    DateBegin @DATETIME NOT NULL,
    DateEnd @DATETIME NOT NULL,
    SumBegin @MONEY NOT NULL DEFAULT 0,
    SumEnd @MONEY NOT NULL DEFAULT 0
);
CREATE INDEX IX_BalanceSheet_Driver ON BalanceSheet (Driver, DateBegin);

-- Referral subscribers: the driver who brought another one in.
CREATE TABLE PiramideLink (
    UniKey @KEY,
    DriverParent INTEGER NOT NULL,
    DriverChild INTEGER NOT NULL,
    DateCreate @DATETIME
);
CREATE INDEX IX_PiramideLink_Parent ON PiramideLink (DriverParent);

-- The numbers of the phone directory that belong to a driver: PhoneDrivers (order card).

-- Going on and off line, by hand in the office (isManual) or from the application.
CREATE TABLE DriverOnlineHistory (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    DateBegin @DATETIME NOT NULL,
    DateEnd @DATETIME,
    isManual @BIT NOT NULL DEFAULT 0,
    ClientType INTEGER NOT NULL DEFAULT 0,
    DateAcceptPhoto @DATETIME,
    DateRejectPhoto @DATETIME
);
CREATE INDEX IX_DriverOnlineHistory_Driver ON DriverOnlineHistory (Driver, DateBegin);

-- Names of the events of the drivers' application journal.
CREATE TABLE DriverJournalTypes (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    JournalTypeName VARCHAR(100) NOT NULL
);
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (1, 'Вход в программу');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (2, 'Отказ от заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (3, 'Пропуск заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (4, 'Пропуск активного заказа');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (5, 'Взял свободный заказ');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (6, 'Взял новый заказ');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (7, 'Смена зоны');
INSERT INTO DriverJournalTypes (UniKey, JournalTypeName) VALUES (12, 'В конец очереди за пропуски');

-- The office side of driver messages: direction (1 to the driver), author, processing mark
-- and the soft lock of the operator handling an incoming one.
ALTER TABLE DriverMessages ADD COLUMN UserCreate INTEGER;
ALTER TABLE DriverMessages ADD COLUMN isProcessed @BIT NOT NULL DEFAULT 0;
ALTER TABLE DriverMessages ADD COLUMN UserProcessed INTEGER;
ALTER TABLE DriverMessages ADD COLUMN DateProcessed @DATETIME;
ALTER TABLE DriverMessages ADD COLUMN LockUser INTEGER;
CREATE INDEX IX_DriverMessages_Date ON DriverMessages (DateCreate);

-- Waybills.
CREATE TABLE DriverDocs (
    UniKey @KEY,
    DocDate @DATETIME NOT NULL,
    DocSerial VARCHAR(32) NOT NULL DEFAULT '',
    DocNumber VARCHAR(32) NOT NULL DEFAULT '',
    DateDocBegin @DATETIME,
    DateDocEnd @DATETIME,
    Driver INTEGER NOT NULL,
    Car INTEGER NOT NULL,
    DateTaxiPlanStart @DATETIME,
    DateTaxiFactStart @DATETIME,
    DateTaxiPlanEnd @DATETIME,
    DateTaxiFactEnd @DATETIME,
    OdometerStart @FLOAT NOT NULL DEFAULT 0,
    OdometerEnd @FLOAT NOT NULL DEFAULT 0,
    Operator INTEGER,
    Mehanic INTEGER,
    SummaCash @MONEY NOT NULL DEFAULT 0,
    DateCreate @DATETIME,
    DateUpdate @DATETIME,
    UserCreate INTEGER,
    UserUpdate INTEGER
);
CREATE INDEX IX_DriverDocs_Date ON DriverDocs (DocDate);
