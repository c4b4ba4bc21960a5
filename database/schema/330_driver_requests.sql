-- What drivers ask of the office from their applications: calls by the outside voice
-- robot (to an order's client, or an operator to the driver), and the least sum a client
-- card must keep.
CREATE TABLE ARobot (
    UniKey @KEY,
    CallType INTEGER NOT NULL,
    Driver INTEGER,
    Zakaz INTEGER,
    PhoneKey INTEGER,
    DateCreate @DATETIME NOT NULL,
    isDone @BIT NOT NULL DEFAULT 0,
    DateDone @DATETIME
);
CREATE INDEX IX_ARobot_Waiting ON ARobot (isDone, DateCreate);

ALTER TABLE Cards ADD COLUMN CardLimitMin @MONEY NOT NULL DEFAULT 0;

-- Reply texts of these requests.
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_CONFIRM', 'ru', 'Предварительный заказ подтвержден') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_CALL_CLIENT_WAIT', 'ru', 'Ожидайте, клиенту позвонят') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_OPERATOR_CALL_WAIT', 'ru', 'Ожидайте звонка оператора') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_PIN_SUCCESS', 'ru', 'PIN код принят') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_PIN_ERROR', 'ru', 'PIN код не принят: ') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CANNOT_FIND_CAR', 'ru', 'Автомобиль не найден') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CAR_IN_USE', 'ru', 'Автомобиль занят водителем') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_CAR_CALLSING_DEFAULT', 'ru', 'Позывной') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_DRIVER_USE_BY_OTHER', 'ru', 'занят другим водителем') ON CONFLICT (MessageName, LngKey) DO NOTHING;
