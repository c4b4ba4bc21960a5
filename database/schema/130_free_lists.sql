-- Reply texts of the free-order and pre-order lists a driver asks for.
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_SERVER_IS_UNAVAILABLE', 'ru', 'Сервер временно недоступен, повторите позже') ON CONFLICT (MessageName, LngKey) DO NOTHING;
INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('VOVOREZ_ORDER_RESERVATION_DISTRICT', 'ru', 'Предварительные заказы водителям не предлагаются') ON CONFLICT (MessageName, LngKey) DO NOTHING;
