-- The session an order's soft lock was taken in (the server process on PostgreSQL, the
-- program's process on SQLite): a lock whose session is gone no longer hides the order from
-- the consoles, where a dispatcher frees it.
ALTER TABLE base ADD COLUMN LockSession VARCHAR(200);
