-- Legal persons' requisites, contracts' audit and balance, acts of work done, the PIN
-- journal of web requests, client cards' audit, discount rules and the per-client
-- discounts taken from them.

ALTER TABLE LegalPerson ADD COLUMN BankName VARCHAR(128);
ALTER TABLE LegalPerson ADD COLUMN BankDeposite VARCHAR(128);
ALTER TABLE LegalPerson ADD COLUMN BankBIK VARCHAR(128);
ALTER TABLE LegalPerson ADD COLUMN BankKorr VARCHAR(128);
ALTER TABLE LegalPerson ADD COLUMN WEBLogin VARCHAR(128);
-- Only a salted verifier of the web password is kept, never the password.
ALTER TABLE LegalPerson ADD COLUMN WEBPassword VARCHAR(255);
ALTER TABLE LegalPerson ADD COLUMN Comments VARCHAR(4000);
ALTER TABLE LegalPerson ADD COLUMN LastUpdate @DATETIME;
ALTER TABLE LegalPerson ADD COLUMN UserCreated INTEGER;
ALTER TABLE LegalPerson ADD COLUMN UserUpdated INTEGER;

ALTER TABLE Contracts ADD COLUMN CreateDate @DATETIME;
ALTER TABLE Contracts ADD COLUMN LastUpdate @DATETIME;
-- Kept by the cash operations of the contract; read again by the balance recompute.
ALTER TABLE Contracts ADD COLUMN CurBalance @MONEY NOT NULL DEFAULT 0;
CREATE INDEX IX_Contracts_LegalPerson ON Contracts (LegalPerson);

-- Acts of work done: one per contract and period, issued by an own organisation.
CREATE TABLE Acts (
    UniKey @KEY,
    ANum INTEGER NOT NULL DEFAULT 0,
    UseDate @DATETIME,
    Datebegin @DATETIME,
    DateEnd @DATETIME,
    Contract INTEGER NOT NULL,
    OurLegalPerson INTEGER NOT NULL,
    ActSumma @MONEY NOT NULL DEFAULT 0,
    NPercent @FLOAT NOT NULL DEFAULT 0,
    ActSummaP @MONEY NOT NULL DEFAULT 0,
    Comments VARCHAR(128),
    CreateDate @DATETIME,
    LastUpdate @DATETIME
);
CREATE INDEX IX_Acts_Contract ON Acts (Contract);
-- The orders an act covers, each with the sum the act charges for it.
CREATE TABLE ActOrders (
    UniKey @KEY,
    Act INTEGER NOT NULL,
    Zakaz INTEGER NOT NULL,
    Summa @MONEY NOT NULL DEFAULT 0
);
CREATE INDEX IX_ActOrders_Act ON ActOrders (Act);

-- PIN codes typed by web clients, with the request's address and the order made.
CREATE TABLE PINHistory (
    UniKey @KEY,
    DateCreate @DATETIME,
    PIN VARCHAR(32),
    IP VARCHAR(64),
    UserCreated INTEGER,
    STREETFROM VARCHAR(255),
    Zakaz INTEGER
);
CREATE INDEX IX_PINHistory_DateCreate ON PINHistory (DateCreate);

ALTER TABLE Cards ADD COLUMN COMMENT VARCHAR(512);
ALTER TABLE Cards ADD COLUMN DateCreate @DATETIME;
ALTER TABLE Cards ADD COLUMN DateUpdate @DATETIME;
ALTER TABLE Cards ADD COLUMN UserCreate INTEGER;
ALTER TABLE Cards ADD COLUMN UserUpdate INTEGER;
ALTER TABLE Cards ADD COLUMN VIPKey INTEGER;
-- Card numbers are unique, also when two workplaces generate cards at once; a card row
-- made before its dialog has no number yet.
DROP INDEX IX_Cards_CardNumber;
CREATE UNIQUE INDEX UX_Cards_CardNumber ON Cards (CardNumber) WHERE CardNumber <> '';

-- Discount rules (promotions).
CREATE TABLE Discount (
    UniKey @KEY,
    DiscountName VARCHAR(128) NOT NULL,
    Surprise VARCHAR(128),
    DateBegin @DATETIME,
    DateEnd @DATETIME,
    isFree @BIT NOT NULL DEFAULT 0,
    FreeLimit @MONEY NOT NULL DEFAULT 0,
    Discount @MONEY NOT NULL DEFAULT 0,
    DiscountPercent @FLOAT NOT NULL DEFAULT 0,
    CN1 INTEGER NOT NULL DEFAULT 1,
    CN2 INTEGER NOT NULL DEFAULT 1,
    CN3 INTEGER NOT NULL DEFAULT 1,
    isDriverRecalc @BIT NOT NULL DEFAULT 0,
    isGetRate @BIT NOT NULL DEFAULT 1,
    isSumStartTravelCount @BIT NOT NULL DEFAULT 0,
    CarType INTEGER,
    RegionFrom INTEGER,
    ActionType INTEGER NOT NULL DEFAULT 0,
    DateBeginType INTEGER NOT NULL DEFAULT 0
);

-- Per-client discounts: the rule they come from, the order that used them, who entered them.
ALTER TABLE DiscountVIP ADD COLUMN Discount INTEGER;
ALTER TABLE DiscountVIP ADD COLUMN Zakaz INTEGER;
ALTER TABLE DiscountVIP ADD COLUMN isManual @BIT NOT NULL DEFAULT 0;
ALTER TABLE DiscountVIP ADD COLUMN UserCreated INTEGER;
ALTER TABLE DiscountVIP ADD COLUMN UserUpdated INTEGER;
ALTER TABLE DiscountPhone ADD COLUMN Discount INTEGER;
ALTER TABLE DiscountPhone ADD COLUMN Zakaz INTEGER;
ALTER TABLE DiscountPhone ADD COLUMN isManual @BIT NOT NULL DEFAULT 0;
ALTER TABLE DiscountPhone ADD COLUMN UserCreated INTEGER;
ALTER TABLE DiscountPhone ADD COLUMN UserUpdated INTEGER;
ALTER TABLE DiscountPhone ADD COLUMN ActionType INTEGER NOT NULL DEFAULT 0;

-- VIP client numbers are unique.
CREATE UNIQUE INDEX UX_VIP_NUM ON VIP (NUM) WHERE NUM IS NOT NULL AND NUM <> '';
-- One row per kind of number the database hands out (VIP client numbers, card numbers,
-- PIN codes): a transaction that draws numbers first updates its row, so drawings of the
-- same kind take turns; the VIP row keeps the last automatic client number.
CREATE TABLE NumberSeries (
    UniKey @KEY,
    Name VARCHAR(32) NOT NULL,
    LastNum BIGINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_NumberSeries_Name ON NumberSeries (Name);
INSERT INTO NumberSeries (Name, LastNum) VALUES ('VIP', 0);
INSERT INTO NumberSeries (Name, LastNum) VALUES ('Cards', 0);
INSERT INTO NumberSeries (Name, LastNum) VALUES ('PackCodes', 0);
