-- Order state audio and the drivers queue's change moments.

-- The office's library of audio phrases (robot calls, IVR, state announcements).
CREATE TABLE AudioFiles (
    UniKey @KEY,
    AudioName VARCHAR(255) NOT NULL DEFAULT '',
    FileName VARCHAR(260) NOT NULL DEFAULT ''
);

-- The phrases played for an order state, in the order of Pos (1, 2, 3 ...).
CREATE TABLE ZakazPlaceAudio (
    UniKey @KEY,
    ZakazPlace INTEGER NOT NULL,
    AudioFile INTEGER NOT NULL,
    Pos INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_ZakazPlaceAudio_Place ON ZakazPlaceAudio (ZakazPlace, Pos);

-- When the driver last changed zone or state: the queue view highlights him for a while.
ALTER TABLE DriversPlace ADD COLUMN ZoneUpdate @DATETIME;
