-- Who worked at the workplace a call rang on (or was dialled from): the journal's
-- "Сотрудник", while UserKey stays the one who answered ("Ответил"). A call nobody
-- answered still names the employee it reached.
ALTER TABLE PhoneHistory ADD COLUMN WorkplaceUser INTEGER;
