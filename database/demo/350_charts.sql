-- Delivered chart kinds; each backend counts in its own date functions.
--@sqlite
INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (1, 'Заказы',
'SELECT CASE @ChartType WHEN 0 THEN strftime(''%H'', DateIn) WHEN 1 THEN strftime(''%d.%m'', DateIn) ELSE strftime(''%m.%Y'', DateIn) END AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE DateIn >= @Date1 AND DateIn <= @Date2 GROUP BY 1 ORDER BY MIN(DateIn)');
INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (2, 'Отказы клиентов',
'SELECT CASE @ChartType WHEN 0 THEN strftime(''%H'', DateIn) WHEN 1 THEN strftime(''%d.%m'', DateIn) ELSE strftime(''%m.%Y'', DateIn) END AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE OTKAZCLIENTA <> 0 AND DateIn >= @Date1 AND DateIn <= @Date2 GROUP BY 1 ORDER BY MIN(DateIn)');
--@end
--@postgres
INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (1, 'Заказы',
'SELECT CASE CAST(@ChartType AS INTEGER) WHEN 0 THEN to_char(DateIn, ''HH24'') WHEN 1 THEN to_char(DateIn, ''DD.MM'') ELSE to_char(DateIn, ''MM.YYYY'') END AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE DateIn >= @Date1 AND DateIn <= @Date2 GROUP BY 1 ORDER BY MIN(DateIn)');
INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (2, 'Отказы клиентов',
'SELECT CASE CAST(@ChartType AS INTEGER) WHEN 0 THEN to_char(DateIn, ''HH24'') WHEN 1 THEN to_char(DateIn, ''DD.MM'') ELSE to_char(DateIn, ''MM.YYYY'') END AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE OTKAZCLIENTA <> 0 AND DateIn >= @Date1 AND DateIn <= @Date2 GROUP BY 1 ORDER BY MIN(DateIn)');
--@end
