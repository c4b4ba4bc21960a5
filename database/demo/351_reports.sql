-- The reports group (inside the administration), the charts, the settings screens and
-- their keys; the administrators have them all.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3500, 20, 1, 'ReportsGroup', 'Отчеты', NULL, 70);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3501, 3500, 1, 'Otchet_po_taxi', 'По бортам  форма 1', NULL, 71);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3502, 3500, 1, 'Otchet_po_operat', 'По операторам', NULL, 72);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3503, 3500, 1, 'Otchet_po_1_taxi', 'Заказы водителя за период', NULL, 73);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3504, 3500, 1, 'Otchet_po_taxi_2', 'По бортам №2', NULL, 74);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3505, 3500, 1, 'Otchet_VIP', 'Статистика по VIP клиентам', NULL, 75);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3506, 3500, 1, 'PrintVedomost', 'Печать ведомости (работающие)', NULL, 76);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3507, 3500, 1, 'PrintDolg', 'Печать должников (уволенные)', NULL, 77);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3508, 3500, 1, 'PrintVedomostDat', 'Печать ведомости на дату (работающие)', NULL, 78);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3509, 3500, 1, 'PrintVedomostLeg', 'Отчет по контрагентам', NULL, 79);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3510, 3500, 1, 'ReportPrice', 'Прайс-лист', NULL, 80);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3511, 3500, 1, 'Otchet_Other', 'Другие отчеты', NULL, 81);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3512, 3500, 1, 'Charts', 'графики', NULL, 82);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3513, 20, 1, 'Properties', 'Настройки клиентской части', NULL, 36);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3520, 3512, 0, 'ChartEdit', 'Изменение типов графиков', NULL, 90);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3530, 25, 0, 'SP_TabMain', 'Разное', NULL, 91);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3531, 25, 0, 'SP_TabPrices', 'Тарифы', NULL, 92);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3532, 25, 0, 'SP_TabPhone', 'Телефония', NULL, 93);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3533, 25, 0, 'SP_TabSMS', 'SMS', NULL, 94);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3534, 25, 0, 'SP_TabControl', 'Контроль', NULL, 95);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3535, 25, 0, 'SP_TabJAVA', 'Таксометр', NULL, 96);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3536, 25, 0, 'SP_TabWEB', 'WEB', NULL, 97);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (3537, 25, 0, 'SP_TabMaps', 'Карты', NULL, 98);

INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure WHERE UniKey BETWEEN 3500 AND 3599;
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure WHERE UniKey BETWEEN 3500 AND 3599;
