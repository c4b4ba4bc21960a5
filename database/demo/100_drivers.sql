-- Demo drivers of the drivers' server: working drivers with logins, one banned, one
-- dismissed, one under balance control; a retired application version and a client type
-- drivers may not use.
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate)
VALUES ('Иванов', 'Иван', 'Иванович', 'ivanov', '1111', '2100-12-31 00:00:00', 1, 'А123ВС', 101, '+79000000101', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate)
VALUES ('Петров', 'Пётр', 'Петрович', 'petrov', '2222', '2100-12-31 00:00:00', 1, 'В456ЕК', 102, '+79000000102', '2020-01-01 00:00:00');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, BanReason)
VALUES ('Сидоров', 'Семён', 'Сергеевич', 'sidorov', '3333', '2100-12-31 00:00:00', 1, 'Е789КМ', 103, '+79000000103', '2020-01-01 00:00:00', 'жалобы клиентов');
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, v_state)
VALUES ('Кузнецов', 'Кирилл', 'Олегович', 'kuznetsov', '4444', '2100-12-31 00:00:00', 1, 'К012МН', 104, '+79000000104', '2020-01-01 00:00:00', 1);
INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, TaxiNum, DriverPhone, DateUpdate, ControlBalance, ControlBalanceSum)
VALUES ('Смирнов', 'Сергей', 'Андреевич', 'smirnov', '5555', '2100-12-31 00:00:00', 1, 'М345НО', 105, '+79000000105', '2020-01-01 00:00:00', 2, 100);

INSERT INTO DriversPlace (Driver, isOnline, isFree) SELECT UniKey, 0, 1 FROM DRIVERS;

INSERT INTO DriverClientVersion (Version, isEnabled) VALUES ('1.4.0', 0);
INSERT INTO DriverClientVersion (Version, isEnabled) VALUES ('2.0.0', 1);
INSERT INTO DriverClientType (UniKey, ClientTypeName, isMobile, isEnabledDriver) VALUES (3, 'Windows Mobile', 1, 0);
