-- When a journalled call was answered and by whom, when it ended and how long it lasted
-- (seconds from the answer, or from the ring when nobody answered). The journal table is
-- made by an earlier file of this number range, so these columns come after it.
ALTER TABLE PhoneHistory ADD COLUMN DateAnswer @DATETIME;
ALTER TABLE PhoneHistory ADD COLUMN UserKey INTEGER;
ALTER TABLE PhoneHistory ADD COLUMN DateEnd @DATETIME;
ALTER TABLE PhoneHistory ADD COLUMN Duration INTEGER;
CREATE INDEX IX_PhoneHistory_Zakaz ON PhoneHistory (Zakaz);
