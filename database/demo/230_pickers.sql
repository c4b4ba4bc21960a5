-- Cars (one written off), exchange cities, cash operation types and two changes of the
-- first driver's card.
INSERT INTO Cars (GOV_NUMBER, TaxiNum, isJunk, CarType, Driver) VALUES ('Лада Гранта А123ВС', 101, 0, 1, 1);
INSERT INTO Cars (GOV_NUMBER, TaxiNum, isJunk, CarType, Driver) VALUES ('Киа Рио К777ММ', 102, 0, 1, 2);
INSERT INTO Cars (GOV_NUMBER, TaxiNum, isJunk, CarType) VALUES ('Волга Е001КХ', 0, 1, 1);

INSERT INTO ZembaCity (CityId, CityName) VALUES (77, 'Москва');
INSERT INTO ZembaCity (CityId, CityName) VALUES (78, 'Санкт-Петербург');

INSERT INTO CashInT (CashInName, IsDefault) VALUES ('Пополнение баланса', 1);
INSERT INTO CashInT (CashInName, IsDefault) VALUES ('Списание за заказ', 1);
INSERT INTO CashInT (CashInName, IsDefault, Comments) VALUES ('Штраф', 0, 'по решению диспетчерской');

INSERT INTO DriverCardLog (Driver, UpdateUser, UpdateDate, Comment) VALUES (1, 1, '2026-01-10 09:00:00', 'Телефон');
INSERT INTO DriverCardLog (Driver, UpdateUser, UpdateDate, Comment) VALUES (1, 1, '2026-01-12 18:30:00', 'Автомобиль');
