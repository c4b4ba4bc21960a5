-- Office administration: shifts and what an employee is shown, the profile's own
-- columns, the parameters of the rights template, per-window object settings, the
-- scheduled tasks with their runs and the registry of open embedded-database sessions.

CREATE TABLE Smena (
    UniKey @KEY,
    SmenaName VARCHAR(32) NOT NULL
);

ALTER TABLE Users ADD COLUMN Smena INTEGER;
ALTER TABLE Users ADD COLUMN isShowAllGeoRegion @BIT NOT NULL DEFAULT 1;
ALTER TABLE Users ADD COLUMN isShowAllZakazType @BIT NOT NULL DEFAULT 1;
ALTER TABLE UserGeoRegions ADD COLUMN DateCreated @DATETIME;
CREATE INDEX UserGeoRegions_User ON UserGeoRegions (UserKey);

CREATE TABLE UserZakazTypes (
    UniKey @KEY,
    UserKey INTEGER NOT NULL,
    ZakazType INTEGER NOT NULL,
    DateCreated @DATETIME
);
CREATE INDEX UserZakazTypes_User ON UserZakazTypes (UserKey);

-- The profile's settings that the login takes over; NULL falls back to the employee's
-- older own columns.
ALTER TABLE Profiles ADD COLUMN DefaultAction VARCHAR(32);
ALTER TABLE Profiles ADD COLUMN isSetZakazProp @BIT;
ALTER TABLE Profiles ADD COLUMN DriverPhotoCount INTEGER;
ALTER TABLE Profiles ADD COLUMN isAllAccess @BIT NOT NULL DEFAULT 1;

-- Cash operation types a profile may use when isAllAccess is off.
CREATE TABLE ProfileCashInT (
    UniKey @KEY,
    Profile INTEGER NOT NULL,
    CashInT INTEGER NOT NULL,
    UNIQUE (Profile, CashInT)
);

-- Parameters of the template's elements ("Visible", "Enabled", "ReadOnly"...). A value row
-- of ProfileRights names its element and parameter, so rights written by name keep
-- working; the template gives them their keys and display names.
CREATE TABLE PStructureParams (
    UniKey @KEY,
    Element INTEGER NOT NULL,
    DNameIn VARCHAR(32) NOT NULL,
    DNameDisplay VARCHAR(32)
);
CREATE UNIQUE INDEX PStructureParams_Element ON PStructureParams (Element, DNameIn);
CREATE INDEX PStructure_SNameIn ON PStructure (SNameIn);
CREATE INDEX PStructure_Parent ON PStructure (Parent);
CREATE INDEX ProfileRights_Name ON ProfileRights (SNameIn, DNameIn);

-- A database already in use keeps its rights: every (element, parameter) its values name
-- becomes a template parameter.
INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay)
    SELECT DISTINCT S.UniKey, R.DNameIn, R.DNameIn FROM ProfileRights R
    JOIN PStructure S ON S.SNameIn = R.SNameIn;

ALTER TABLE FormActions ADD COLUMN Comment VARCHAR(512);
CREATE INDEX FormActions_Form ON FormActions (FormName);
CREATE UNIQUE INDEX FormActionProfile_Row ON FormActionProfile (FormAction, Profile);

CREATE TABLE TaskTypes (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    TaskTypeName VARCHAR(64) NOT NULL
);
INSERT INTO TaskTypes (UniKey, TaskTypeName) VALUES (1, 'ежемесячно');
INSERT INTO TaskTypes (UniKey, TaskTypeName) VALUES (2, 'еженедельно');
INSERT INTO TaskTypes (UniKey, TaskTypeName) VALUES (3, 'ежедневно');
INSERT INTO TaskTypes (UniKey, TaskTypeName) VALUES (4, 'периодически');

CREATE TABLE Tasks (
    UniKey @KEY,
    isEnabled @BIT NOT NULL DEFAULT 1,
    isDefault @BIT NOT NULL DEFAULT 0,
    TaskName VARCHAR(128) NOT NULL,
    StartType INTEGER NOT NULL DEFAULT 1,
    TaskTime VARCHAR(16) NOT NULL DEFAULT '00:00',
    TaskPeriod INTEGER NOT NULL DEFAULT 1,
    TaskDay INTEGER NOT NULL DEFAULT 1,
    dw1 @BIT NOT NULL DEFAULT 0,
    dw2 @BIT NOT NULL DEFAULT 0,
    dw3 @BIT NOT NULL DEFAULT 0,
    dw4 @BIT NOT NULL DEFAULT 0,
    dw5 @BIT NOT NULL DEFAULT 0,
    dw6 @BIT NOT NULL DEFAULT 0,
    dw7 @BIT NOT NULL DEFAULT 0,
    SQLText TEXT,
    Param1 VARCHAR(128),
    ParamNote1 VARCHAR(128),
    Param2 VARCHAR(128),
    ParamNote2 VARCHAR(128),
    TimeOut INTEGER
);

-- One row per run, written by the outside task runner.
CREATE TABLE TaskHistory (
    UniKey @KEY,
    Task INTEGER NOT NULL,
    isOk @BIT NOT NULL DEFAULT 0,
    DateProcess @DATETIME NOT NULL,
    TimeWait INTEGER NOT NULL DEFAULT 0,
    ResultString TEXT
);
CREATE INDEX TaskHistory_Date ON TaskHistory (DateProcess);

-- Open connections of the embedded database (a server lists its own): each program adds
-- its row when it connects and removes it when it disconnects.
CREATE TABLE DB_SESSIONS (
    UniKey @KEY,
    ProcessId INTEGER NOT NULL,
    Program VARCHAR(128) NOT NULL,
    LoginN VARCHAR(128) NOT NULL,
    HostName VARCHAR(128) NOT NULL,
    DateConnect @DATETIME NOT NULL
);
