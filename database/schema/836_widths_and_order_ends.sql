-- Text columns as wide as the screens that fill them: a house number or object name of up
-- to 40 characters, a car's full description (up to 128) copied into its drivers' rows, and
-- hot keys of up to 64 characters. SQLite keeps any length; PostgreSQL refused the longer
-- texts.
--@postgres
ALTER TABLE COD_HOUSE ALTER COLUMN HOUSE TYPE VARCHAR(40);
ALTER TABLE DRIVERS ALTER COLUMN GOV_NUMBER TYPE VARCHAR(128);
ALTER TABLE FormActions ALTER COLUMN DefHotKey TYPE VARCHAR(64);
ALTER TABLE FormActionProfile ALTER COLUMN HotKey TYPE VARCHAR(64);
--@end

-- Every close of an order stamps its end from now on; orders closed before, by a road that
-- did not, take their last change as the nearest known moment.
UPDATE base SET DateEnd = COALESCE(LASTUPDATE, DateIn) WHERE ZAKAZPLACE = 100 AND DateEnd IS NULL;
