-- Money of the office: cash desks and the kinds of operation, the operations themselves
-- (of legal persons through a contract, employees, drivers and client cards), the monthly
-- balance, payment-terminal agents and their payments, outgoing payments to phones and the
-- periods of the referral scheme.

-- Debit adds to a balance, credit takes from it.
CREATE TABLE DbKr (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    DbKrName VARCHAR(32) NOT NULL
);
INSERT INTO DbKr (UniKey, DbKrName) VALUES (1, 'Дебет');
INSERT INTO DbKr (UniKey, DbKrName) VALUES (2, 'Кредит');

ALTER TABLE CashInT ADD COLUMN DbKr INTEGER NOT NULL DEFAULT 1;
ALTER TABLE CashInT ADD COLUMN Percents @FLOAT NOT NULL DEFAULT 0;
ALTER TABLE CashInT ADD COLUMN IsClearing INTEGER NOT NULL DEFAULT 0;

ALTER TABLE CashTypes ADD COLUMN IsClearing INTEGER NOT NULL DEFAULT 0;
ALTER TABLE CashTypes ADD COLUMN Comments VARCHAR(128);

-- ALegalPerson holds the contract the legal person pays under; at most one of the four
-- counterparties is set. CashInParent links a second operation to the first.
CREATE TABLE CashIn (
    UniKey @KEY,
    DATEOF @DATETIME NOT NULL,
    SUMMA @MONEY NOT NULL DEFAULT 0,
    CashType INTEGER NOT NULL,
    TYPEOF INTEGER NOT NULL,
    COMMENT VARCHAR(128),
    PNum VARCHAR(32),
    PDate @DATETIME,
    ALegalPerson INTEGER,
    UserPerson INTEGER,
    DRIVER INTEGER,
    Card INTEGER,
    CashInParent INTEGER,
    CreateDate @DATETIME,
    LastUpdate @DATETIME,
    UserCreated INTEGER,
    UserUpdated INTEGER
);
CREATE INDEX IX_CashIn_DATEOF ON CashIn (DATEOF);
CREATE INDEX IX_CashIn_DRIVER ON CashIn (DRIVER, DATEOF);
CREATE INDEX IX_CashIn_ALegalPerson ON CashIn (ALegalPerson);
CREATE INDEX IX_CashIn_Card ON CashIn (Card);
CREATE INDEX IX_CashIn_CashType ON CashIn (CashType);
CREATE INDEX IX_CashIn_Parent ON CashIn (CashInParent);

-- One balance row per driver and month.
CREATE UNIQUE INDEX UX_BalanceSheet_Month ON BalanceSheet (DateBegin, Driver);

-- Agents that take drivers' payments and the payments they took.
CREATE TABLE QIWI_Operator (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    TypeName VARCHAR(64) NOT NULL
);
INSERT INTO QIWI_Operator (UniKey, TypeName) VALUES (1, 'QIWI');
INSERT INTO QIWI_Operator (UniKey, TypeName) VALUES (2, 'Элекснет');
CREATE TABLE QIWIProperties (
    UniKey @KEY,
    isEnabled @BIT NOT NULL DEFAULT 1,
    ChannelName VARCHAR(32) NOT NULL,
    QIWI_Operator INTEGER NOT NULL DEFAULT 1,
    QIWI_min_sum @MONEY NOT NULL DEFAULT 0,
    QIWI_max_sum @MONEY NOT NULL DEFAULT 0,
    QIWI_in_percent @FLOAT NOT NULL DEFAULT 0,
    QIWI_CashType INTEGER,
    QIWI_TYPEOF INTEGER,
    QIWI_AccountType INTEGER NOT NULL DEFAULT 0,
    QIWI_sendSMS @BIT NOT NULL DEFAULT 0,
    QIWI_send_JAVA @BIT NOT NULL DEFAULT 0,
    QIWI_msg_pattern VARCHAR(512),
    Port INTEGER NOT NULL DEFAULT 4998,
    SocketSendTimeout INTEGER NOT NULL DEFAULT 60,
    SocketReceiveTimeout INTEGER NOT NULL DEFAULT 60,
    UseOutBuffer @BIT NOT NULL DEFAULT 0
);
CREATE TABLE QIWI (
    UniKey @KEY,
    Agent INTEGER,
    DateIN @DATETIME NOT NULL,
    txn_date VARCHAR(32),
    txn_id BIGINT,
    SUMMA @MONEY NOT NULL DEFAULT 0,
    account VARCHAR(32),
    Driver INTEGER,
    CashIn INTEGER,
    COMMENT VARCHAR(256)
);
CREATE INDEX IX_QIWI_DateIN ON QIWI (DateIN);

-- Payments to clients' phone accounts and their states.
CREATE TABLE CashOutState (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    TypeName VARCHAR(64) NOT NULL
);
INSERT INTO CashOutState (UniKey, TypeName) VALUES (0, 'Ошибка отправки');
INSERT INTO CashOutState (UniKey, TypeName) VALUES (1, 'Ожидает отправки');
INSERT INTO CashOutState (UniKey, TypeName) VALUES (2, 'Отправлен');
INSERT INTO CashOutState (UniKey, TypeName) VALUES (3, 'Отменен');
INSERT INTO CashOutState (UniKey, TypeName) VALUES (4, 'Отказ оператора');
INSERT INTO CashOutState (UniKey, TypeName) VALUES (5, 'Нет ответа');
CREATE TABLE CashOut (
    UniKey @KEY,
    Phone VARCHAR(32) NOT NULL,
    PhoneKey INTEGER,
    SUMMA @MONEY NOT NULL DEFAULT 0,
    pattern_id VARCHAR(128),
    State INTEGER NOT NULL DEFAULT 1,
    DateCreate @DATETIME NOT NULL,
    DateUpdate @DATETIME,
    DateProcess @DATETIME,
    CreateUser INTEGER,
    UpdateUser INTEGER,
    COMMENT VARCHAR(512),
    OrderKey INTEGER,
    DiscountPhone INTEGER
);
CREATE INDEX IX_CashOut_DateCreate ON CashOut (DateCreate);
CREATE INDEX IX_PhoneOperatorMasks_Operator ON PhoneOperatorMasks (PhoneOperator, Pos);

-- Periods of the referral scheme; DATEEnd NULL runs without end.
CREATE TABLE Piramide (
    UniKey @KEY,
    DATEBegin @DATETIME NOT NULL,
    DATEEnd @DATETIME,
    MaxPercent @FLOAT NOT NULL DEFAULT 0,
    PercentFromDriver @FLOAT NOT NULL DEFAULT 0,
    PType INTEGER NOT NULL DEFAULT 1,
    DateCreate @DATETIME,
    DateUpdate @DATETIME
);
CREATE INDEX IX_PiramideLink_Child ON PiramideLink (DriverChild);
