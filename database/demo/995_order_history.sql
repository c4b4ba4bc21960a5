-- The history of the demo's orders, as the card and the drivers' server leave it on their road.
--
-- An operator enters an order by telephone, SMS or from the web site: "Новый заказ: " and the
-- state it was saved in, under the operator's key (the orders of odd numbers are Петрова's,
-- the others Кузнецова's). A driver's order from the kerb is the drivers' server's
-- "Заказ создан водителем" under the driver. The dispatcher gives an order to its driver in the
-- card ("Изменение заказа: К клиенту" with the driver set by hand), an order taken from the
-- exchange included, and moves it on to the state it stands in; a driver who is late, finds no
-- client or is not seen says why from his application, a line of his own. An order that
-- stands in distribution, searching or on its timer has its first line only: the drivers'
-- server writes none for offering it. "По операторам" counts an order for the employee of its
-- first line.

--@sqlite
CREATE TEMP TABLE DemoRoad AS
    SELECT B.UniKey AS Zakaz, COALESCE(B.DateBegin, datetime(B.DateIn, '+1 minute')) AS Taken,
           datetime(COALESCE(B.DateBegin, datetime(B.DateIn, '+1 minute')), '+1 minute') AS Told,
           COALESCE(B.DateEnd, datetime(COALESCE(B.DateBegin, datetime(B.DateIn, '+1 minute')), '+2 minutes')) AS Reached
    FROM base B;
--@end
--@postgres
CREATE TEMP TABLE DemoRoad AS
    SELECT B.UniKey AS Zakaz, COALESCE(B.DateBegin, B.DateIn + INTERVAL '1 minute') AS Taken,
           COALESCE(B.DateBegin, B.DateIn + INTERVAL '1 minute') + INTERVAL '1 minute' AS Told,
           COALESCE(B.DateEnd, COALESCE(B.DateBegin, B.DateIn + INTERVAL '1 minute') + INTERVAL '2 minutes') AS Reached
    FROM base B;
--@end

UPDATE base SET UserCreate = (SELECT U.UniKey FROM Users U
        WHERE U.UserName = CASE WHEN base.UniKey % 2 = 1 THEN 'operator' ELSE 'kuznetsova' END)
    WHERE UserCreate IS NULL AND isOwn = 1 AND ModuleType <> 4;

-- Entered by an operator.
INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, isSetDriverManual)
    SELECT B.UniKey, Z.ZPLACE, 'Новый заказ: ' || Z.PLACE_NAME, B.DateIn, B.UserCreate, NULL, 0
    FROM base B JOIN ZAKAZ_PLACE Z ON Z.ZPLACE = CASE WHEN B.isPredv = 1 THEN 11 ELSE 1 END
    WHERE B.isOwn = 1 AND B.ModuleType <> 4 ORDER BY B.UniKey;
-- Made by a driver at the kerb.
INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, isSetDriverManual)
    SELECT B.UniKey, 8, 'Заказ создан водителем', B.DateIn, NULL, B.Driver, 0
    FROM base B WHERE B.ModuleType = 4 ORDER BY B.UniKey;
-- Given to its driver by the dispatcher.
INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, isSetDriverManual)
    SELECT B.UniKey, Z.ZPLACE, 'Изменение заказа: ' || Z.PLACE_NAME, R.Taken,
           (SELECT U.UniKey FROM Users U WHERE U.UserName = 'dispatcher'), B.Driver, 1
    FROM base B JOIN DemoRoad R ON R.Zakaz = B.UniKey JOIN ZAKAZ_PLACE Z ON Z.ZPLACE = 13
    WHERE B.Driver > 0 AND B.ModuleType <> 4 ORDER BY B.UniKey;
-- What the driver said from his application about the state he stands in.
INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, isSetDriverManual)
    SELECT B.UniKey, B.ZAKAZPLACE, CASE B.ZAKAZPLACE WHEN 5 THEN 'Стою в пробке, буду через 10 минут'
            WHEN 6 THEN 'Клиента нет на месте, телефон не отвечает' ELSE 'Стою у подъезда, включил аварийку' END,
           R.Told, NULL, B.Driver, 0
    FROM base B JOIN DemoRoad R ON R.Zakaz = B.UniKey
    WHERE B.Driver > 0 AND B.ZAKAZPLACE IN (5, 6, 7) ORDER BY B.UniKey;
-- Moved on to the state it stands in: by the dispatcher for a driver's order, by its operator
-- for one no driver holds.
INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, isSetDriverManual)
    SELECT B.UniKey, Z.ZPLACE, 'Изменение заказа: ' || Z.PLACE_NAME, R.Reached,
           CASE WHEN B.Driver > 0 THEN (SELECT U.UniKey FROM Users U WHERE U.UserName = 'dispatcher')
                ELSE COALESCE(B.UserUpdate, B.UserCreate) END,
           B.Driver, 0
    FROM base B JOIN DemoRoad R ON R.Zakaz = B.UniKey JOIN ZAKAZ_PLACE Z ON Z.ZPLACE = B.ZAKAZPLACE
    WHERE (B.Driver > 0 AND B.ZAKAZPLACE NOT IN (1, 11, 13, 14))
       OR (COALESCE(B.Driver, 0) = 0 AND B.ZAKAZPLACE IN (4, 9, 10, 15, 17))
    ORDER BY B.UniKey;

UPDATE base SET UserUpdate = (SELECT H.UserKey FROM HISTORY H WHERE H.BaseKey = base.UniKey AND H.UniKey =
        (SELECT MAX(H2.UniKey) FROM HISTORY H2 WHERE H2.BaseKey = base.UniKey AND H2.UserKey IS NOT NULL))
    WHERE UserUpdate IS NULL;
DROP TABLE DemoRoad;
