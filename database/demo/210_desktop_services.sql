-- Known numbers, a night tariff, streets split between zones by house numbers, houses,
-- carriers' masks, arrival-time choices, order module types and a client card.

UPDATE PROPERTIES SET PhoneFederalPrefix = '8', PhoneInternationalPrefix = '+7', PhoneCityCode = '4952',
    NumPhoneDigitsFederal = 11, NumPhoneDigitsInternational = 12,
    MaskPhoneDigitsFederal = '!0(000)000-00-00;0;*', MaskPhoneDigitsInternational = '!+0(000)000-00-00;0;*',
    isPhoneDontUseMask = 0;

-- Tariffs: the town tariff prices by day, the night tariff applies from 22:00 to 06:00.
UPDATE Rates SET base_price = 100, DefaultPrice = 150, HourPrice = 600, MinHourPrice = 300, ZaezdPrice = 50,
    MaxKm = 5, KmIncluded = 3, MaxDiscountPercent = 20, TIMETOCLIENT = 10, ZAKAZ_TYPE = 1, PriceLanding = 100,
    isTaximeter = 1 WHERE UniKey = 1;
UPDATE Rates SET TimeEnabled = 1, TimeBegin = '1899-12-30 22:00:00', TimeEnd = '1899-12-30 06:00:00',
    base_price = 150, DefaultPrice = 200, HourPrice = 700, MinHourPrice = 350, ZaezdPrice = 70, MaxKm = 5,
    KmIncluded = 3, MaxDiscountPercent = 10, TIMETOCLIENT = 15, ZAKAZ_TYPE = 1, PriceLanding = 150 WHERE UniKey = 2;

-- Lenina street: odd houses 1 to 9 lie in the centre, every even house at the station.
UPDATE COD_STREET SET Parity = 2, Patterns = '1-9', alternative_name = 'улица Ленина' WHERE NAME_STREET = 'Ленина ул.';
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, Parity, Patterns, alternative_name)
    VALUES ('Ленина ул.', 1, 1, 1, '*', 'улица Ленина');
-- Sovetskaya street: houses 1, 3, 7 to 15 and from 20 on in the centre, the rest at the station.
UPDATE COD_STREET SET Patterns = '1,3,7-15,20-' WHERE NAME_STREET = 'Советская ул.';
INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, Parity, Patterns) VALUES ('Советская ул.', 1, 1, 0, '*');
UPDATE Zone SET AddSum = 30 WHERE UniKey = 4;

INSERT INTO COD_HOUSE (Street, HOUSE, ZONE, lat, lon)
    SELECT UniKey, '5', 2, 55.7561, 37.6168 FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.' AND Zone = 2;
INSERT INTO COD_HOUSE (Street, HOUSE, ZONE, lat, lon)
    SELECT UniKey, '12а', 1, 55.7524, 37.6181 FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.' AND Zone = 1;
INSERT INTO COD_HOUSE (Street, HOUSE, ZONE, lat, lon)
    SELECT UniKey, '3', 4, 55.7352, 37.6405 FROM COD_STREET WHERE NAME_STREET = 'Рыночная ул.';

INSERT INTO VIP (FIO, TEL, Discount, isEnabled, Comment) VALUES ('Орлов Павел Андреевич', '89035550101', 10, 1, 'постоянный клиент');

INSERT INTO BLACKLIST (NUMTEL, BlackListComment, isBlackList, StatCallAll, StatRefusal, PhoneType, isAudioRobotEnabled)
    VALUES ('5551234', 'ложные вызовы', 1, 7, 5, 1, 0);
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, PrevStatCallAll, PhoneType, Word1, isAudioRobotEnabled, sGeoRegionFrom,
    sStreetFrom, sHouseFrom, sLatFrom, sLonFrom, sGeoRegionTo, sStreetTo, sHouseTo, sLatTo, sLonTo, ClientNames)
    VALUES ('89161234567', 12, 3, 0, 'ромашка', 1, 1, 'Ленина ул.', '5', 55.7561, 37.6168, 2, 'Рыночная ул.', '3',
    55.7352, 37.6405, 'Ирина');
INSERT INTO BLACKLIST (NUMTEL, StatCallAll, PhoneType, isAudioRobotEnabled, ClientNames)
    VALUES ('89035550101', 25, 0, 1, 'Орлов Павел Андреевич');

INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, PhoneKey)
    SELECT '1001', 500, 5, 1, 1, UniKey FROM BLACKLIST WHERE NUMTEL = '89161234567';
UPDATE BLACKLIST SET CardKey = (SELECT UniKey FROM Cards WHERE CardNumber = '1001') WHERE NUMTEL = '89161234567';

INSERT INTO PhoneOperators (OperatorName, MinLimit, GeoRegion, OrderSrc) VALUES ('Мобильный оператор', 10, 1, 1);
INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) SELECT UniKey, '916', 1 FROM PhoneOperators;
INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) SELECT UniKey, '903', 2 FROM PhoneOperators;

-- A caller's number that arrives with +7 loses the plus: the journal keeps every caller as
-- 7 and ten digits, the form the trunk prefix 8 is rewritten into as well.
INSERT INTO Phone_Patterns (InOut, IFNumDigit, NumDigit, IFSymDigit, SymDigit, Action, PosDigit, CountDigit, InsertDigit,
    isEnabledOperator) VALUES (0, '=', 12, 1, '+7', 1, 1, 1, '', 1);

INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (5, 1);
INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (10, 2);
INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (15, 3);
INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (20, 4);
INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (30, 5);

-- The kinds of source an order comes from, by the keys the consoles' source filters use: a
-- telephone call, an SMS, a request from the site, a driver's order "с бордюра" and the exchange.
INSERT INTO OrderModuleType (ZakazModuleTypeName, OrderExitType) VALUES ('Телефонный звонок', 1);
INSERT INTO OrderModuleType (ZakazModuleTypeName, OrderExitType) VALUES ('SMS', 1);
INSERT INTO OrderModuleType (ZakazModuleTypeName, OrderExitType) VALUES ('Заказ с сайта', 1);
INSERT INTO OrderModuleType (ZakazModuleTypeName, OrderExitType) VALUES ('С бордюра', NULL);
INSERT INTO OrderModuleType (ZakazModuleTypeName, OrderExitType) VALUES ('Биржа заказов', 1);

INSERT INTO OrdersSrc (UniKey, SrcName, ChannelName, isEnabled) VALUES (3, 'Мобильное приложение', 'app', 1);
-- The telephone and the site take orders for the city taxi; the application for no service yet.
INSERT INTO OrderSrcLPSrcLink (OrderSrc, LPSrc) VALUES (1, 1);
INSERT INTO OrderSrcLPSrcLink (OrderSrc, LPSrc) VALUES (2, 1);

-- Every console shows every state but the closed orders by default.
INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) SELECT ZPLACE, 0, 1 FROM ZAKAZ_PLACE WHERE ZPLACE < 100;
INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) SELECT ZPLACE, 1, 1 FROM ZAKAZ_PLACE WHERE ZPLACE < 100;

-- Rights of the order source and module type lists and of the map's zone drawing;
-- administrators have them all.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2101, 0, 0, 'OrderSrcNew', 'Новый источник заказов', NULL, 60);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2102, 0, 0, 'OrderSrcUpdate', 'Изменить источник заказов', NULL, 61);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2103, 0, 0, 'OrderSrcDel', 'Удалить источник заказов', NULL, 62);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2104, 0, 0, 'OMT_UPDATE', 'Изменить тип источника заказов', NULL, 63);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2105, 0, 0, 'FZ_UpZone', 'Изменить зону', NULL, 64);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2106, 0, 0, 'FZ_NewZone', 'Новая зона', NULL, 65);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2101 AND 2106;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2101 AND 2106;

-- The order sources list shows the channel before the name for every user until he
-- arranges it himself.
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameOrderSrc', 'IsEnabled', 'У', 24, 0, 1, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameOrderSrc', 'ChannelName', 'канал/транк', 120, 1, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameOrderSrc', 'SrcName', 'Наименование источника', 220, 2, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameOrderSrc', 'TaxiName', 'Используется в службе', 180, 3, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameOrderSrc', 'UniKey', 'ключ', 60, 4, 1, 1);

-- The small order reference lists in the navigation tree, for administrators.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2110, 10, 1, 'OrderSrc', 'Источники заказов', NULL, 25);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2111, 10, 1, 'TimeToClient', 'Время до клиента', NULL, 26);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2112, 10, 1, 'OrderModuleType', 'Типы источников', NULL, 27);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 2110 AND 2112;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 2110 AND 2112;

INSERT INTO LegalPerson (OrgName, OrgNameFull, INN, Address, IsOwnOrg) VALUES ('ООО "Такси ДОРВИК"', 'Общество с ограниченной ответственностью "Такси ДОРВИК"', '7707083893', 'ул. Ленина, 5', 1);
INSERT INTO LegalPerson (OrgName, OrgNameFull, INN, Address, IsOwnOrg) VALUES ('ЗАО "Завод"', 'Закрытое акционерное общество "Завод"', '5000000000', 'Рыночная ул., 3', 0);
INSERT INTO Contracts (LegalPerson, Num, DateBegin, ContractType, CreditSum)
    SELECT UniKey, '12/26', '2026-01-01 00:00:00', 1, 10000 FROM LegalPerson WHERE INN = '5000000000';
INSERT INTO FINE (isEnabled, FineType, FineName, Price, Comment) VALUES (1, 1, 'Опоздание', 100, 'опоздание к клиенту');
INSERT INTO FINE (isEnabled, FineType, FineName, Price) VALUES (0, 1, 'Курение в салоне', 500);
INSERT INTO FINE (isEnabled, FineType, FineName, Price, TimeStart, Zakaz_Place_Start, Zakaz_Place_End) VALUES (1, 2, 'Долгая подача', 10, 15, 2, 3);
INSERT INTO OtherServices (ServiceName, Price, PercentPrice) VALUES ('Детское кресло', 100, 0);
INSERT INTO OtherServices (ServiceName, Price, PercentPrice) VALUES ('Перевозка животных', 0, 10);
