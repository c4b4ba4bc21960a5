-- What drivers' applications ask of the office: a card that cannot pay, the least sum the
-- working card keeps, a written-off car still linked to a driver, a tariff group that
-- takes effect at once, and cars that may take orders from the kerb.
UPDATE Cards SET CardLimitMin = 100 WHERE CardNumber = '1001';
INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash) VALUES ('1002', 250, 0, 0, 0);

INSERT INTO Cars (GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk, CarType) VALUES ('Волга А001АА', 'Волга А001', 130, 1, 1);
INSERT INTO DriverCarLink (Driver, Car) SELECT D.UniKey, C.UniKey FROM DRIVERS D, Cars C
    WHERE D.JLogin = 'ivanov' AND C.GOV_NUMBER = 'Волга А001АА';

UPDATE DriverTaksaGroup SET TimeChanging = NULL WHERE UniKeyDTG = 1;

UPDATE ZAKAZ_TYPE SET isOrderCreate = 1, OrderCreateRate = 1, OrderCreatePlace = 8, OrderCreateSrc = 3 WHERE UniKey = 1;
