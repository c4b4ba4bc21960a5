-- The order card's layout for every profile: its panels from the top in this order, each
-- named as the card captions it (the window settings list them by that name), and the keys
-- and captions of its actions.

INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelCLIENTTEL', 0, 'Телефон клиента', NULL, 1);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelRegionFrom', 0, 'Район (Откуда)', NULL, 2);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelZoneFrom', 0, 'Зона (Откуда)', NULL, 3);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'StreetFromPanel', 0, 'Улица (откуда)', NULL, 4);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'HOUSEFROMPanel', 0, 'Дом (откуда)', NULL, 5);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelRegionTo', 0, 'Район (Куда)', NULL, 6);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelZoneTo', 0, 'Зона (Куда)', NULL, 7);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'StreetToPanel', 0, 'Улица (куда)', NULL, 8);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'HOUSETOPanel', 0, 'Дом (куда)', NULL, 9);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'ZAKAZ_TYPEPanel', 0, 'Тип ТС', NULL, 10);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelRate', 0, 'Тариф', NULL, 11);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelPrice', 0, 'Цена', NULL, 12);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelTAXINUM', 0, 'Позывной водителя', NULL, 13);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelTIMETOCLIENT', 0, 'Время подачи (мин)', NULL, 14);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelPLACE', 0, 'Комментарии', NULL, 15);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelOTHER', 0, 'Прочие сведения и примечания', NULL, 16);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelOtkazClienta', 0, 'Как завершен заказ', NULL, 17);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'PanelPredv', 0, 'Предварительный', NULL, 18);

INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'findTaxi', 1, 'поиск такси', 'F1', 101);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'to_client', 1, 'к клиенту', 'F2', 102);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'DontSeeACar', 1, 'клиент не видит машину', 'F3', 103);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'Vremya_pribitiya', 1, 'время прибытия', 'F4', 104);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'WaitTaxi', 1, 'такси ждет', 'F5', 105);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'Zaferzhka_taxi', 1, 'задержка такси', 'F6', 106);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_NoClient', 1, 'нет клиента', 'F7', 107);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_inprogress', 1, 'в рейсе с клиентом', 'F8', 108);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_close', 1, 'заказ закрыт', 'F9', 109);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_Operator', 1, 'оператору', 'F10', 110);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_Radist', 1, 'радисту', 'F11', 111);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'posadka', 1, 'посадка', 'Ctrl+F1', 112);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'OtkazClienta', 1, 'отказ клиента', 'Ctrl+F4', 113);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'ToEnemyTaxi', 1, 'В другое такси', 'Ctrl+F6', 114);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'To_PredvZakaz', 1, 'заказ на таймер', '(нет)', 115);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'HourPayAction', 1, 'Почасовой заказ', 'Ctrl+F3', 116);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'ComplexTrack', 1, 'Применить сложный маршрут', 'Ctrl+F5', 117);
INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos) VALUES ('FormAddZakaz', 'EnterPIN', 1, 'Ввести PIN код', 'Ctrl+F2', 118);

-- The order card's tabs and actions as rights: administrators and operators have them all,
-- except the tabs whose screens the program does not have yet.
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2550, 0, 0, 'FormAddZakaz', 'Карточка заказа', NULL, 70);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2551, 2550, 0, 'Z_Taximeter', 'Закладка Таксометр', NULL, 71);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2552, 2550, 0, 'Z_RoutesByPhone', 'Закладка Адреса', NULL, 72);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2553, 2550, 0, 'Z_PageSMS', 'Закладка SMS', NULL, 73);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2554, 2550, 0, 'Z_PageCall', 'Закладка Звонки', NULL, 74);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2555, 2550, 0, 'Z_PageHourPay', 'Закладка Час./км', NULL, 75);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2556, 2550, 0, 'Z_PageHistory', 'Закладка История', NULL, 76);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2557, 2550, 0, 'Z_PageVIP', 'Закладка VIP клиент', NULL, 77);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2558, 2550, 0, 'Z_PageOrg', 'Закладка Юр.лица', NULL, 78);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2559, 2550, 0, 'Z_PageOper', 'Закладка Фин.', NULL, 79);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2560, 2550, 0, 'Z_isClearing', 'Безналичный расчет', NULL, 80);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2561, 2550, 0, 'Z_PageFine', 'Закладка Штрафы', NULL, 81);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2562, 2550, 0, 'Z_FinesNew', 'Штрафовать', NULL, 82);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2563, 2550, 0, 'Z_FinesDel', 'Удалить штраф', NULL, 83);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2564, 2550, 0, 'Z_FinesReplace', 'Снятие водителя со штрафом', NULL, 84);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2565, 2550, 0, 'Z_isAutoFineEnabled', 'Авто штрафы', NULL, 85);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2566, 2550, 0, 'Z_AdditionalServices', 'Закладка Доп.услуги', NULL, 86);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2567, 2550, 0, 'Z_Requirements', 'Закладка Требования', NULL, 87);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2568, 2550, 0, 'Z_PageCard', 'Закладка Карта', NULL, 88);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2569, 2550, 0, 'Z_CardEnter', 'Ввести карту', NULL, 89);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2570, 2550, 0, 'Z_CardRemove', 'Убрать карту', NULL, 90);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2571, 2550, 0, 'Z_PagesDates', 'Закладка События', NULL, 91);
INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) VALUES (2572, 2550, 0, 'Z_PageComplexTrack', 'Закладка Сложный маршрут', NULL, 92);
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Visible', 1 FROM PStructure
    WHERE UniKey BETWEEN 2550 AND 2579 AND SNameIn NOT IN ('Z_Taximeter', 'Z_RoutesByPhone', 'Z_PageSMS', 'Z_PageCall');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 1, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE UniKey BETWEEN 2550 AND 2579 AND SNameIn NOT IN ('Z_Taximeter', 'Z_RoutesByPhone', 'Z_PageSMS', 'Z_PageCall');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Visible', 1 FROM PStructure
    WHERE UniKey BETWEEN 2550 AND 2579 AND SNameIn NOT IN ('Z_Taximeter', 'Z_RoutesByPhone', 'Z_PageSMS', 'Z_PageCall');
INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT 2, SNameIn, 'Enabled', 1 FROM PStructure
    WHERE UniKey BETWEEN 2550 AND 2579 AND SNameIn NOT IN ('Z_Taximeter', 'Z_RoutesByPhone', 'Z_PageSMS', 'Z_PageCall');
