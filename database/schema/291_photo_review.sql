-- Review of the drivers' photos: who looked at a photo and when, why admission was
-- refused; the driver's last admission and refusal, which the drivers' server reads for
-- its photo control; and the history of every review action.
-- The review of a photo lives beside the photo server's own table (created later in the
-- schema's order): one row per photo an operator has looked at.
CREATE TABLE DriversPhotoReview (
    Photo BIGINT NOT NULL PRIMARY KEY,
    isChecked @BIT NOT NULL DEFAULT 1,
    CheckedUser INTEGER,
    CheckedDate @DATETIME,
    RejectReason VARCHAR(1024)
);

ALTER TABLE DRIVERS ADD COLUMN DateAcceptPhoto @DATETIME;
ALTER TABLE DRIVERS ADD COLUMN DateRejectPhoto @DATETIME;

-- ActionType: the review code that wrote the row (3 viewed, 4 admitted, 5 refused,
-- 10 made the car's main photo).
CREATE TABLE DriverPhotoHistory (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    DriverPhoto INTEGER,
    ActionType INTEGER NOT NULL,
    UserKey INTEGER,
    DateIn @DATETIME NOT NULL,
    Comment VARCHAR(1024)
);
CREATE INDEX IX_DriverPhotoHistory_Driver ON DriverPhotoHistory (Driver, DateIn);
