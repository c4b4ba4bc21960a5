-- The order states list opens as the office arranged it: the state's picture, code and name,
-- its colours and the web state first; the flags an administrator rarely changes stay hidden
-- until a user shows them.
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ZakazPlace', '-', 24, 0, 1, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ZPLACE', 'Код', 40, 1, 1, 1);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'PLACE_NAME', 'Статус', 220, 2, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ShapeColorZakaz', 'Цвет в заказах', 90, 3, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ShapeColorCar', 'Цвет в Где машины', 90, 4, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'WebStateName', 'Статус WEB', 150, 5, 1, 2);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'PredvInterval', 'Интервал, сек', 80, 6, 1, 1);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ShowPrice', 'Цена', 40, 7, 0, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'isTaximeterEnabled', 'Таксометр', 70, 8, 0, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'isDriverExists', 'Нужен водитель', 90, 9, 0, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'isDriverToEndQueue', 'В конец очереди', 90, 10, 0, 0);
INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos, DefIsVisible, DefAlignment) VALUES ('FrameZakazPlace', 'ActionKey', 'Действие', 60, 11, 0, 0);

-- The order card's "Таксометр" and "Адреса" tabs, for administrators and operators (the
-- administration demo gave every profile each right, off where nobody set it).
UPDATE ProfileRights SET PValue = 1 WHERE Profile IN (1, 2) AND DNameIn = 'Visible' AND SNameIn IN ('Z_Taximeter', 'Z_RoutesByPhone');
