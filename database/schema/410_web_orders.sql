-- Passengers' own orders: the review a passenger left on a request, the look-ups of the web
-- server by owner, and the journal of PIN codes the applications asked about.
ALTER TABLE WEBOrders ADD COLUMN ReviewRating INTEGER;
ALTER TABLE WEBOrders ADD COLUMN ReviewText VARCHAR(2000);
CREATE INDEX IX_WEBOrders_PhoneKey ON WEBOrders (PhoneKey, DateCreate);
CREATE INDEX IX_WEBOrders_Open ON WEBOrders (isClosed, isReject);

CREATE TABLE WebPINChecks (
    UniKey @KEY,
    PIN VARCHAR(32) NOT NULL DEFAULT '',
    IP VARCHAR(64),
    DateCreate @DATETIME NOT NULL
);
CREATE INDEX IX_WebPINChecks_Date ON WebPINChecks (DateCreate);

-- What a driver is told when the passenger cancels the order from his application.
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_REJECTED', 'ru', 'Клиент отменил заказ:') ON CONFLICT (MessageName, LngKey) DO NOTHING;
