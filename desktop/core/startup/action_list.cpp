/*
 * Keeps the program's actions in one constant table and answers two questions about them: which
 * row has a given name, and under what text the action is logged. FindActionDecl searches the
 * table and hands out a pointer to the row itself; ActionLogName then works from that row alone.
 * The log column of a row either is null, which asks for a name built from the action's own, or
 * holds the text to use as it stands. The table is built when first asked for, so the calls need
 * no set-up before them.
 */
#include "desktop/core/startup/action_list.h"

namespace dorvik::desktop {

namespace {
// Null tells ActionLogName to build the text from the action's name, so a row with this value
// keeps its log name in step when the action is renamed.
constexpr const char* kDefaultLog = nullptr;
// This is a valid pointer, not null, so ActionLogName returns its text as it stands and does not
// build a name. The difference between the two constants lies in the pointer, so replacing this
// one with nullptr would give these actions the built name.
constexpr const char* kNoLog = "";
}  // namespace

// The reference stays valid for the rest of the program, because the vector is a function-local
// static that is filled on the first call and is constant afterwards. Pointers to its rows, as
// FindActionDecl returns them, rely on this.
const std::vector<ActionDecl>& MainActionTable() {
    // The values of a row are matched to the members of ActionDecl by position, so their order
    // must follow the struct. Names have to differ by more than letter case, because the search
    // stops at the first match and a later twin could not be reached. A log text written out in
    // full needs its own prefix and closing colon, since nothing is added to it: PhoneListAction
    // logs as TMainForm.PhoneList: and not under its own name. Four rows add a sixth value, true;
    // the others leave that member at its default.
    static const std::vector<ActionDecl> table = {
        // Views
        {"AdminView", "Виды", "Администратор", "", kDefaultLog},
        {"OperatorView", "Виды", "Оператор", "", kDefaultLog},
        {"RadistView", "Виды", "Радист", "F1", kDefaultLog},
        {"AllToday", "Виды", "Все сегодня", "", kDefaultLog},
        {"AllYestoday", "Виды", "Все вчера", "", kDefaultLog},
        {"AllFindByDate", "Виды", "Поиск по дате", "", kDefaultLog},
        {"GeoTaxi", "Виды", "Где машины", "", kDefaultLog},
        {"SMSView", "Виды", "SMS", "", kDefaultLog},
        {"WEBView", "Виды", "WEBView", "", kDefaultLog},
        {"PhoneJournal", "Виды", "Журнал звонков", "", kDefaultLog},
        {"DriverMessages", "Виды", "Сообщения водителям", "", kDefaultLog},
        {"ReviewDriver", "Виды", "Отзывы о водителях", "", kDefaultLog},
        {"DriversPhoto", "Виды", "Фото от водителей", "", kNoLog},
        // Order exchange
        {"ViewZemba", "биржа", "Заказы входящие", "", kDefaultLog},
        {"ViewZembaOur", "биржа", "Заказы исходящие", "", kDefaultLog},
        {"ViewZembaCity", "биржа", "ViewZembaCity", "", kDefaultLog},
        {"ViewZembaTaxi", "биржа", "ViewZembaTaxi", "", kDefaultLog},
        {"ViewZembaExchange", "биржа", "Настройки бирж", "", "TMainForm.FrameZembaExchange:"},
        // Reference lists
        {"Zone", "Справочники", "Зоны города", "", kDefaultLog},
        {"Streets", "Справочники", "Улицы города", "", kDefaultLog},
        {"PhoneListAction", "Справочники", "Справочник телефонов", "", "TMainForm.PhoneList:"},
        {"VIP", "Справочники", "VIP клиенты", "", kDefaultLog},
        {"Smena", "Справочники", "Смены", "", kDefaultLog},
        {"SMSPatterns", "Справочники", "Шаблоны SMS", "", kDefaultLog},
        {"SMSModulePatternLink", "Справочники", "Привязки шаблонов SMS", "", kDefaultLog},
        {"OtherServices", "Справочники", "Дополнительные услуги", "", kDefaultLog},
        {"AudioPatterns", "Справочники", "Аудио шаблоны", "", kDefaultLog},
        {"PhonePatterns", "Справочники", "Правила изменения телефонных номеров", "", kDefaultLog},
        {"OrderSrc", "Справочники", "Источники заказов", "", kDefaultLog},
        {"TimeToClient", "Справочники", "Время до клиента", "", kDefaultLog},
        {"GeoRegions", "Справочники", "Районы/города", "", kDefaultLog},
        {"PhoneOperator", "Справочники", "Операторы телефонной связи", "", kDefaultLog},
        {"Colors", "Справочники", "Цвета", "", "TMainForm.FrameColors:"},
        {"CarModels", "Справочники", "Марка и модель", "", "TMainForm.FrameCarModels:"},
        {"CarRequirements", "Справочники", "Требования", "", "TMainForm.FrameCarRequirements:"},
        // Accounting and drivers
        {"Drivers", "бухгалтерия", "Водители", "", kDefaultLog},
        {"CashIn", "бухгалтерия", "Журнал операций", "", kDefaultLog},
        {"ALegalPerson", "бухгалтерия", "Организации (контрагенты)", "", kDefaultLog},
        {"ABalanceSheet", "бухгалтерия", "Баланс", "", kDefaultLog},
        {"CheckClosePrevMonth", "бухгалтерия", "Проверка закрытия предыдущего месяца", "", kDefaultLog},
        {"CashInT", "бухгалтерия", "Типы и настройки операций", "", kDefaultLog},
        {"CashTypes", "бухгалтерия", "Кассы", "", kDefaultLog},
        {"Acts", "бухгалтерия", "Акты выполненных работ/услуг", "", kDefaultLog},
        {"Charts", "бухгалтерия", "графики", "", kDefaultLog},
        {"qiwi", "бухгалтерия", "QIWI", "", kDefaultLog},
        {"TransportType", "бухгалтерия", "Типы транспортных средств", "", kDefaultLog},
        {"DriverRating", "бухгалтерия", "Рейтинги водителей", "", kDefaultLog},
        {"Piramide", "бухгалтерия", "Пирамида", "", kDefaultLog},
        {"Fines", "бухгалтерия", "Штрафы с водителей", "", kDefaultLog},
        {"Discounts", "бухгалтерия", "Скидки клиентам", "", kDefaultLog},
        {"Rates", "бухгалтерия", "Тарифы", "", kDefaultLog},
        {"DriverDocs", "бухгалтерия", "Путевые листы", "", kDefaultLog},
        {"ZalogType", "бухгалтерия", "Типы залогов", "", kDefaultLog},
        {"CashOut", "бухгалтерия", "Исходящие платежи", "", kDefaultLog},
        {"Cards", "бухгалтерия", "Карты клиентов", "", kDefaultLog},
        {"DriverTaksaGroup", "бухгалтерия", "Комплексные тарифы водителей", "",
         "TMainForm.FrameDriverTaksaGroup:"},
        // Administration
        {"Users", "Администрирование", "Сотрудники", "", kDefaultLog},
        {"Properties", "Администрирование", "Настройки клиентской части", "", kDefaultLog},
        {"ExportData", "Администрирование", "Экспорт данных", "", kDefaultLog},
        {"ServerProp", "Администрирование", "Общие настройки", "", kDefaultLog},
        {"ClearDataBase", "Администрирование", "Очистка базы данных", "", kDefaultLog},
        {"ReportDesign", "Администрирование", "Конструктор отчетов", "", kDefaultLog, true},
        {"Profiles", "Администрирование", "Профили пользователей", "", kDefaultLog},
        // RefreshProfile writes its own line: start-up runs it too.
        {"RefreshProfile", "Администрирование", "Обновить профиль", "", kNoLog},
        {"PINHistory", "Администрирование", "Журнал PIN кодов", "", kDefaultLog},
        {"ZakazPlaces", "Администрирование", "Статусы заказов", "", kDefaultLog},
        {"ZakazExitType", "Администрирование", "Тип завершения заказ", "", kDefaultLog},
        {"Tasks", "Администрирование", "Планировщик задач", "", kDefaultLog},
        {"Cars", "Администрирование", "Транспортные средства", "", kDefaultLog},
        {"ServerSessions", "Администрирование", "Сессии пользователей", "", kDefaultLog},
        {"QIWIProperties", "Администрирование", "Платежные терминалы", "", kDefaultLog},
        {"SMSChannel", "Администрирование", "SMSChannel", "", kDefaultLog},
        {"Ads", "Администрирование", "Объявления", "", "TMainForm.FrameAds:"},
        {"OrderModuleType", "Администрирование", "Типы источников", "", "TMainForm.FrameOrderModuleType:"},
        {"MapActivate", "Администрирование", "Активировать карту", "", kDefaultLog},
        {"MapDeactivate", "Администрирование", "Деактивировать карту", "", kDefaultLog},
        {"CachePhoneActivate", "Администрирование", "Активация кэша телефонов", "", kDefaultLog},
        // The cache update logs only when it really runs.
        {"CachePhoneUpdate", "Администрирование", "Обновление кэша из БД", "", kNoLog},
        // Reports
        {"PrintVedomost", "Отчеты", "Печать ведомости (работающие)", "", kDefaultLog},
        {"PrintDolg", "Отчеты", "Печать должников (уволенные)", "", kDefaultLog},
        {"PrintVedomostDat", "Отчеты", "Печать ведомости на дату (работающие)", "", kDefaultLog},
        {"PrintVedomostLeg", "Отчеты", "Отчет по контрагентам", "", kDefaultLog},
        {"ReportPrice", "Отчеты", "Прайс-лист", "", kDefaultLog},
        {"Otchet_po_taxi", "Отчеты", "По бортам  форма 1", "", kNoLog},
        {"Otchet_po_operat", "Отчеты", "По операторам", "", kNoLog},
        {"Otchet_po_1_taxi", "Отчеты", "Заказы водителя за период", "", kNoLog},
        {"Otchet_po_taxi_2", "Отчеты", "По бортам №2", "", kNoLog},
        {"Otchet_VIP", "Отчеты", "Статистика по VIP клиентам", "", kNoLog},
        {"Otchet_Other", "Отчеты", "Другие отчеты", "", kDefaultLog},
        // Help
        {"About", "справка", "О программе", "", kNoLog},
        {"HelpFile", "справка", "Справка", "", kNoLog},
        {"visitsite", "справка", "Наш web-сайт", "", kNoLog},
        // Without category: the message editor, the current call, the driver by call sign,
        // the side panels and the announcement line.
        {"LngMessages", "", "Редактор сообщений", "", kNoLog},
        {"SMSOpen", "", "Открыть SMS", "F2", kDefaultLog},
        {"DriverOpen", "", "Водитель по позывному", "F3", kDefaultLog},
        {"SMSQueue", "", "Панель Очередь SMS", "", "TMainForm.PanelSMSQueue:", true},
        {"TaxiRating", "", "Панель Где машины", "", "TMainForm.PanelTaxiRating:", true},
        {"ZembaQueue", "", "Панель Заказы с биржи", "", "TMainForm.ZembaQueue:", true},
        // The announcement line writes its own lines (a closed connection logs another).
        {"AdsUpdate", "", "Обновить объявления", "", kNoLog},
    };
    return table;
}

// Finds a row by its whole name, ignoring letter case: zone finds Zone, while CashIn does not
// match CashInT. The result points into the shared table, so the caller must not delete it and may
// keep it as long as the program runs.
const ActionDecl* FindActionDecl(const QString& name) {
    // The loop variable has to be a reference. With a copy, the address returned below would be
    // that of a local object that is gone once the function ends.
    for (const ActionDecl& d : MainActionTable())
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    // An unknown name is an ordinary result and not an error here, so callers must test for null
    // before they use the row or pass it to ActionLogName, which takes a reference.
    return nullptr;
}

// Gives the text that stands for the action in the log, by value, so the caller owns the string
// and the row is left unchanged.
QString ActionLogName(const ActionDecl& decl) {
    // This tests whether there is a pointer, not whether the text has any length. Testing for
    // length instead would merge the kNoLog rows with the kDefaultLog ones.
    if (decl.logName)
        return QString::fromUtf8(decl.logName);
    // For the row Zone the parts join to TMainForm.Zone: with the colon included. The name is read
    // as Latin-1, here and in the search, so action names should stay plain ASCII, unlike the
    // explicit log texts, which are read as UTF-8.
    return QStringLiteral("TMainForm.") + QLatin1String(decl.name) + QLatin1Char(':');
}

}  // namespace dorvik::desktop
