-- A photo queue: new photos of the first two drivers wait for review, laid out as the
-- photo server keeps them (scripts/run writes their files); a user rating rule with
-- values; reviews, one of them annulled, with the fine of the transport type.
INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) SELECT UniKey, '2024-05-03 09:00:00', '' FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) SELECT UniKey, '2024-05-03 09:30:00', '' FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) SELECT UniKey, '2024-05-03 09:40:00', '' FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) SELECT UniKey, '2024-05-03 09:50:00', '' FROM DRIVERS WHERE JLogin = 'petrov';
UPDATE DriversPhoto SET Path = '2024/05/03/' || UniKeyPhoto || '.jpg' WHERE Path = '';
INSERT INTO DriversPhotoReview (Photo, isChecked, CheckedUser, CheckedDate)
    SELECT UniKeyPhoto, 1, 1, '2024-05-03 10:00:00' FROM DriversPhoto WHERE CreateDatePhoto = '2024-05-03 09:30:00';

INSERT INTO DriverRating (UniKey, RatingName, RatingType, Comment, MaxValue, Points, PointByPercent, DateCreate, DateUpdate)
    VALUES (100, 'Вежливость', 0, 'Оценка диспетчерской по отзывам клиентов', 10, 1, 1, '2026-01-01 00:00:00', '2026-01-01 00:00:00');
INSERT INTO DriverRatingValue (Rating, Driver, Value, DateUpdate, UserUpdate)
    SELECT 100, UniKey, CASE JLogin WHEN 'ivanov' THEN 9 WHEN 'petrov' THEN 7 ELSE 5 END, '2026-01-05 12:00:00', 1
    FROM DRIVERS WHERE v_state = 0;
INSERT INTO DriverRatingJournal (Rating, Driver, OldValue, NewValue, DateUpdate, UserUpdate)
    SELECT 100, UniKey, 0, 9, '2026-01-05 12:00:00', 1 FROM DRIVERS WHERE JLogin = 'ivanov';

UPDATE ZAKAZ_TYPE SET DriverReviewCash = 1, DriverReviewCashIn = (SELECT MIN(UniKey) FROM CashInT WHERE CashInName = 'Штраф'),
    ReviewFineSum = 200 WHERE UniKey = 1;

INSERT INTO DriverReview (Driver, ReviewType, ReviewText, ReviewRating, CreateDate, CreateUser, UpdateDate, UpdateUser)
    SELECT UniKey, 1, 'Вежливый водитель, чистый салон', 5, '2026-01-10 10:00:00', 2, '2026-01-10 10:00:00', 2 FROM DRIVERS WHERE JLogin = 'ivanov';
INSERT INTO DriverReview (Driver, ReviewType, ReviewText, ReviewRating, CreateDate, CreateUser, UpdateDate, UpdateUser)
    SELECT UniKey, 0, 'Опоздал на 20 минут', 2, '2026-01-11 18:30:00', 2, '2026-01-11 18:30:00', 2 FROM DRIVERS WHERE JLogin = 'petrov';
INSERT INTO DriverReview (Driver, ReviewType, ReviewText, ReviewRating, isEnabled, FineDate, SUMMA, FineUser, CreateDate, CreateUser, UpdateDate, UpdateUser)
    SELECT UniKey, 0, 'Грубил пассажиру; разобрано, водитель оштрафован', 1, 1, '2026-01-12 09:00:00', 200, 1,
           '2026-01-12 08:00:00', 2, '2026-01-12 09:00:00', 1 FROM DRIVERS WHERE JLogin = 'sidorov';
