-- The phrases of the audio library carry their recordings, so every workplace and the
-- voice robot play the same file; number words are marked with their place in the list
-- the robot assembles spoken numbers from.
ALTER TABLE AudioFiles ADD COLUMN FileBody @BLOB;
ALTER TABLE AudioFiles ADD COLUMN isDigit @BIT NOT NULL DEFAULT 0;
ALTER TABLE AudioFiles ADD COLUMN Digit INTEGER NOT NULL DEFAULT 0;
ALTER TABLE AudioFiles ADD COLUMN DateUpdate @DATETIME;

-- What the voice robot does on one kind of call (InOut: 0 incoming, 1 outgoing to a
-- client, 2 to 5 connections of two parties).
CREATE TABLE AudioPattern (
    UniKey @KEY,
    InOut INTEGER NOT NULL DEFAULT 1,
    isEnabled @BIT NOT NULL DEFAULT 1,
    PatternName VARCHAR(128) NOT NULL DEFAULT '',
    ModuleType INTEGER,
    ZakazPLACE INTEGER,
    ZakazPlaceError INTEGER,
    ZakazPlaceSuccess INTEGER,
    DriverExist INTEGER NOT NULL DEFAULT 0,
    isOnlyPhoneType @BIT NOT NULL DEFAULT 0,
    PhoneType INTEGER,
    LPSrc INTEGER,
    MaxRepeatCount INTEGER NOT NULL DEFAULT 3,
    RepeatInterval INTEGER NOT NULL DEFAULT 15,
    MinConversationTime INTEGER NOT NULL DEFAULT 5,
    DialMaxTime INTEGER NOT NULL DEFAULT 60,
    WaitInputDTMF @FLOAT NOT NULL DEFAULT 0,
    wait_dtmf_action INTEGER NOT NULL DEFAULT 0,
    wait_dtmf_next_pattern INTEGER,
    TransferPhone VARCHAR(128),
    InPatternType INTEGER NOT NULL DEFAULT 0,
    CallActionIn INTEGER NOT NULL DEFAULT 0,
    Rate INTEGER,
    DateUpdate @DATETIME
);
CREATE INDEX IX_AudioPattern_InOut ON AudioPattern (InOut);

-- A pattern's entries in play order: a library phrase (kind 1) or a value spoken from
-- the order (2 car, 3 fare, 4 time to the client, 5 order state).
CREATE TABLE AudioPatternFiles (
    UniKey @KEY,
    AudioPattern INTEGER NOT NULL,
    AudioPatternType INTEGER NOT NULL DEFAULT 1,
    AudioFile INTEGER,
    Pos INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_AudioPatternFiles_Pattern ON AudioPatternFiles (AudioPattern, Pos);

-- The kinds of key actions the robot knows.
CREATE TABLE AudioActions (
    AudioActionKey INTEGER NOT NULL PRIMARY KEY,
    AudioActionName VARCHAR(128) NOT NULL
);
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (1, 'Перенаправить вызов на номер');
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (2, 'Перейти на другой шаблон');
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (3, 'Повторить воспроизведение шаблона');
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (4, 'Изменить статус заказа');
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (5, 'Подтвердить заказ');
INSERT INTO AudioActions (AudioActionKey, AudioActionName) VALUES (6, 'Повесить трубку');

-- What a key pressed by the caller does under a pattern.
CREATE TABLE Audio_IVR (
    UniKeyIVR @KEY,
    AudioPattern INTEGER NOT NULL,
    DTMF VARCHAR(1) NOT NULL,
    AActionKey INTEGER NOT NULL,
    TransferPhone VARCHAR(128),
    NextPattern INTEGER,
    OrderState INTEGER,
    OrderExitType INTEGER,
    NextAction INTEGER
);
CREATE INDEX IX_Audio_IVR_Pattern ON Audio_IVR (AudioPattern);

-- The phrases that describe a car to the client, in the order of Pos.
CREATE TABLE CarAudio (
    UniKey @KEY,
    Car INTEGER NOT NULL,
    AudioFile INTEGER NOT NULL,
    Pos INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_CarAudio_Car ON CarAudio (Car, Pos);
