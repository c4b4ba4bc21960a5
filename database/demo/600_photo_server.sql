-- The demo photo server: the desktop program fetches photos from it with the operator
-- login and this password; the first demo driver has one photo (scripts/run puts its
-- file into the server's data folder).
UPDATE PROPERTIES SET PasswordFileServer = 'photo', URLPhotoServer = 'http://localhost:4988', JPortPhotoServer = 4988;
INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path)
SELECT UniKey, '2024-05-03 10:00:00', '' FROM DRIVERS WHERE JLogin = 'ivanov';
UPDATE DriversPhoto SET Path = '2024/05/03/' || UniKeyPhoto || '.jpg' WHERE Path = '';
