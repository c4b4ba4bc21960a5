-- What drivers' applications ask of the office: a card that cannot pay, the least sum the
-- working card keeps, the written-off car still linked to a driver, and a tariff group
-- that takes effect at once.
UPDATE Cards SET CardLimitMin = 100 WHERE CardNumber = '1001';
INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash) VALUES ('1002', 250, 0, 0, 0);

INSERT INTO DriverCarLink (Driver, Car) SELECT D.UniKey, C.UniKey FROM DRIVERS D, Cars C
    WHERE D.JLogin = 'ivanov' AND C.GOV_NUMBER = 'Волга Е001КХ';

UPDATE DriverTaksaGroup SET TimeChanging = NULL WHERE UniKeyDTG = 1;
