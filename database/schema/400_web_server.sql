-- Passengers' web accounts are numbers of the phone directory (BLACKLIST). The web server
-- learns of changed accounts by their UpdateDate; a number deleted from the directory
-- leaves its key here, so a deleted account stops logging in without a restart.
CREATE TABLE WEBAccountRemovals (
    UniKey @KEY,
    PhoneKey BIGINT NOT NULL
);

--@sqlite
CREATE TRIGGER TR_BLACKLIST_WebAccountRemoved AFTER DELETE ON BLACKLIST
BEGIN
    INSERT INTO WEBAccountRemovals (PhoneKey) VALUES (OLD.UniKey);
END;
--@end
--@postgres
CREATE FUNCTION WebAccountRemoved() RETURNS trigger AS $$
BEGIN
    INSERT INTO WEBAccountRemovals (PhoneKey) VALUES (OLD.UniKey);
    RETURN OLD;
END
$$ LANGUAGE plpgsql;
CREATE TRIGGER TR_BLACKLIST_WebAccountRemoved AFTER DELETE ON BLACKLIST
    FOR EACH ROW EXECUTE FUNCTION WebAccountRemoved();
--@end

-- The web server reads, every few seconds, what changed since its last look.
CREATE INDEX IX_BLACKLIST_UpdateDate ON BLACKLIST (UpdateDate);
CREATE INDEX IX_ZONERANGE_DateUpdate ON ZONERANGE (DateUpdate);
