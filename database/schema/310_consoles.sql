-- Commands the consoles queue for the order-exchange client of the drivers' server: it
-- carries each out and then takes it off the queue.
--   1 take our own order back from the exchange
--   4 give a partner's order back to the exchange
--   5 publish our order on the exchange (OrderId is then the order's own key)
CREATE TABLE IF NOT EXISTS ZembaCommand (
    UniKey @KEY,
    OrderId INTEGER,
    Command INTEGER NOT NULL,
    ZembaExchange INTEGER,
    DateCreate @DATETIME NOT NULL,
    StatusId INTEGER,
    Price @MONEY,
    ToCarMin INTEGER,
    VarChar1 VARCHAR(255),
    VarChar2 VARCHAR(255),
    UserKey INTEGER
);

-- The partner services of each exchange connection, with the telephone of their dispatch
-- office (the consoles dial it for an order a partner accepted).
CREATE TABLE IF NOT EXISTS ZembaTaxi (
    UniKey @KEY,
    ClientId INTEGER NOT NULL,
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    TaxiName VARCHAR(255) NOT NULL DEFAULT '',
    DispatchPhone VARCHAR(50) NOT NULL DEFAULT ''
);
