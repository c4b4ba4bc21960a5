-- One exchange connection, switched off until the office has a login at the exchange; the
-- partners' orders it brought earlier, the exchange's cities, services and their tariffs.
INSERT INTO ZembaExchange (UEProvider, UEName, isEnabled, toSend, ServerAddress, ServerPort, UserName, UserPassword,
    isLockOwnOrders, isLockForeignOrders, RequestOrderTimeOut, OrderPastUpdateTime, TimeToLiveSec,
    ForeignRejectET, ForeignTimeOutET, ForeignReturnET, ForeignReturnOS, ForeignOrderSrc, ForeignLpSrc)
VALUES (1, 'Биржа города', 0, 1, '127.0.0.1', 7700, 'demo', '', 1, 1, 10, 3600, 120, 1, 1, 1, 1, 1, 1);

UPDATE ZembaCity SET ZembaExchange = 1;
UPDATE ZembaCarrierType SET ZembaExchange = 1;
INSERT INTO ZembaCity (CityId, CityName, ZembaExchange) VALUES (69, 'Тверь', 1);
UPDATE ZembaTaxi SET LastUpdate = '2026-01-10 08:00:00' WHERE ClientId = 77;
INSERT INTO ZembaTaxi (ClientId, ZembaExchange, TaxiName, DispatchPhone, LastUpdate)
VALUES (78, 1, 'Такси Невское', '+7(812)555-78-78', '2026-01-10 08:00:00');

INSERT INTO ZembaTariff (ZembaExchange, Publisher, CityId, TariffPublisherFixed, TariffPublisherPercent,
    TariffPublisherReturnForeit, TariffServicePercent, TariffServiceFixed, TariffServiceReturnForeit, LastUpdate)
VALUES (1, 77, 77, 30, 10, 50, 2, 5, 20, '2026-01-10 08:00:00');
INSERT INTO ZembaTariff (ZembaExchange, Publisher, CityId, TariffPublisherFixed, TariffPublisherPercent,
    TariffPublisherReturnForeit, TariffServicePercent, TariffServiceFixed, TariffServiceReturnForeit, LastUpdate)
VALUES (1, 78, 78, 40, 12.5, 60, 2, 5, 25, '2026-01-10 08:00:00');

-- Two on sale (one of them a pre-order), one a third service took, and the two partners'
-- orders our drivers serve.
INSERT INTO ZembaOrder (OrderId, ZembaExchange, StatusId, ZembaOrderState, Publisher, DATEIN, WriteTime, PRICE,
    PublisherPrice, ComissionPrice, CarrierType, CityId, CityIdTo, StreetFrom, AdditionalFrom, StreetTo, AdditionalTo,
    ClientPhone, Comment, isKmRate)
VALUES (9001, 1, 1, 0, 77, '2026-01-10 10:40:00', '2026-01-10 10:39:30', 349.99, 30, 5, 1, 77, 77,
    'Тверская ул.', '7', 'Арбат ул.', '12', '+79161230001', 'у второго подъезда', 1);
INSERT INTO ZembaOrder (OrderId, ZembaExchange, StatusId, ZembaOrderState, Publisher, DATEIN, WriteTime, PRICE,
    PublisherPrice, ComissionPrice, CarrierType, CityId, CityIdTo, StreetFrom, AdditionalFrom, StreetTo, AdditionalTo,
    ClientPhone, Comment, isPredv, PreliminaryTime)
VALUES (9002, 1, 1, 0, 78, '2026-01-10 10:42:00', '2026-01-10 10:41:50', 520, 40, 5, 2, 78, 78,
    'Невский пр.', '28', 'Пулково аэропорт', '', '+79211230002', '', 1, '2026-01-10 18:30:00');
INSERT INTO ZembaOrder (OrderId, ZembaExchange, StatusId, ZembaOrderState, Publisher, Acceptor, DATEIN, WriteTime,
    PRICE, CarrierType, CityId, CityIdTo, StreetFrom, StreetTo, ClientPhone)
VALUES (9003, 1, 2, 4, 77, 79, '2026-01-10 10:20:00', '2026-01-10 10:19:00', 410, 1, 77, 77,
    'Пятницкая ул.', 'Курский вокзал', '+79161230003');
INSERT INTO ZembaOrder (OrderId, ZembaExchange, UniKey, StatusId, ZembaOrderState, Publisher, DATEIN, WriteTime,
    AcceptTime, PRICE, CarrierType, CityId, CityIdTo, StreetFrom, StreetTo, ClientPhone)
SELECT ZembaKey, 1, UniKey, 1, ZembaOrderState, 77, DateIn, DateIn, DateIn, Price, 1, 77, 77, StreetFrom, StreetTo, Phone
FROM base WHERE ZembaKey IN (7001, 7002) AND isOwn = 0;

-- The administrator's profile may take partners' orders, print the journal and keep the
-- connections.
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'ExchangeGetNew', 'Visible', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'ExchangeGetNew', 'Enabled', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'ExchangePrintReports', 'Visible', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'ExchangePrintReports', 'Enabled', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'UENew', 'Visible', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'UENew', 'Enabled', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'UEUpdate', 'Visible', 1);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (1, 'UEUpdate', 'Enabled', 1);
