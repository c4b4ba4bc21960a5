-- When an employee and a VIP client were made: a cancelled new card takes the phone numbers
-- entered in it, never a number the directory held before the record existed.
ALTER TABLE Users ADD COLUMN DateCreate @DATETIME;
ALTER TABLE VIP ADD COLUMN DateCreate @DATETIME;
