-- Cars as their card keeps them: descriptions, licence, registration, colour, model,
-- owner, the stored picture and the driver photo chosen as the car's main one; the
-- drivers allowed to use a car; the colour and model dictionaries; who gave a car a
-- requirement and when.
ALTER TABLE Cars ADD COLUMN GOV_NUMBER_Short VARCHAR(128) NOT NULL DEFAULT '';
ALTER TABLE Cars ADD COLUMN LegalPerson INTEGER;
ALTER TABLE Cars ADD COLUMN DriverPhotoKey INTEGER;
ALTER TABLE Cars ADD COLUMN AutoColor INTEGER;
ALTER TABLE Cars ADD COLUMN AutoModel INTEGER;
ALTER TABLE Cars ADD COLUMN LicNumber VARCHAR(32);
ALTER TABLE Cars ADD COLUMN AutoGovNumber VARCHAR(32);
ALTER TABLE Cars ADD COLUMN LicDateBegin @DATETIME;
ALTER TABLE Cars ADD COLUMN LicDateEnd @DATETIME;
ALTER TABLE Cars ADD COLUMN Photo @BLOB;

CREATE TABLE DriverCarLink (
    UniKey @KEY,
    Driver INTEGER NOT NULL,
    Car INTEGER NOT NULL
);
CREATE UNIQUE INDEX IX_DriverCarLink ON DriverCarLink (Driver, Car);
CREATE INDEX IX_DriverCarLink_Car ON DriverCarLink (Car);

CREATE TABLE CarColors (
    KeyColor @KEY,
    NameColor VARCHAR(64) NOT NULL DEFAULT ''
);

CREATE TABLE CarModels (
    KeyModel @KEY,
    NameModel VARCHAR(128) NOT NULL DEFAULT ''
);

ALTER TABLE CarRequirementLink ADD COLUMN DateCreate @DATETIME;
ALTER TABLE CarRequirementLink ADD COLUMN UserCreate INTEGER;
CREATE INDEX IX_CarRequirementLink_Car ON CarRequirementLink (Car, Requirement);
