/*
 * Builds the workplace settings dialog from one table, Fields(), whose rows pair a control with a
 * getter and a setter for one member of LocalSettings. The constructor turns the rows into
 * controls, adds the SIP and recorder pages and the input checks, then calls FormShow to copy the
 * settings into the controls. On OK, OKClick copies them back, switches the log and the map if
 * their settings changed, and writes the ini file and the registry. Both directions work on the
 * object that Local() returns, so a copied value is in effect before it is saved.
 */
#include "desktop/admin/local_prop.h"

#include "desktop/core/startup/main_form.h"
#include "desktop/telephony/offers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>
#include <functional>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"

namespace dorvik::desktop {

namespace {

// One setting on the screen: its control and how it reads and takes the setting in effect.
struct LocalField {
    // card.name is the key for value(), setValue() and control(), so it must be unique in the
    // table. It also decides when OKClick takes the setting, because names that start with "Map"
    // wait for the second pass.
    CardField card;
    // Reads the member out of the settings as the control wants it; FormShow is where it is
    // called.
    std::function<db::Value(const LocalSettings&)> get;
    // The reverse of get, called by OKClick. The two must agree on units and type, or opening the
    // dialog and pressing OK would alter a setting nobody touched.
    std::function<void(LocalSettings&, const db::Value&)> set;
};

// Expands to two lambdas with a comma between them, which fill get and set of a LocalField in that
// order. The macros exist because a lambda cannot take the member's name as an argument.
#define DORVIK_BOOL(member)                                                        \
    [](const LocalSettings& l) { return db::Value(static_cast<bool>(l.member)); }, \
        [](LocalSettings& l, const db::Value& v) { l.member = v.asBool(); }
// For on/off settings kept as integers. Any non-zero number shows as checked and is stored back as
// 1: a member holding 5 reads as true and becomes 1 after OK.
#define DORVIK_FLAG(member)                                          \
    [](const LocalSettings& l) { return db::Value(l.member != 0); }, \
        [](LocalSettings& l, const db::Value& v) { l.member = v.asBool() ? 1 : 0; }
// Used for whole numbers, for colours and for lists of choices, where the number is the position
// of the chosen line.
#define DORVIK_INT(member)                                      \
    [](const LocalSettings& l) { return db::Value(l.member); }, \
        [](LocalSettings& l, const db::Value& v) { l.member = v.asInt32(); }
// Both conversions go through UTF-8, so Cyrillic text comes back unchanged.
#define DORVIK_TEXT(member)                                                   \
    [](const LocalSettings& l) { return db::Value(l.member.toStdString()); }, \
        [](LocalSettings& l, const db::Value& v) { l.member = QString::fromStdString(v.asText()); }

// Page titles, which also serve as the keys that group the rows into tabs. Rows must share the
// same string to land on the same page.
const QString kGeneral = QStringLiteral("Общие"), kMisc = QStringLiteral("Разное"),
              kMail = QStringLiteral("Эл. почта"), kSounds = QStringLiteral("Звуки"),
              kMaps = QStringLiteral("Карты");

// To add a setting, add a row here; the constructor, FormShow and OKClick walk the table and need
// no change. In the K::Index rows the stored number is the position in the list of choices, so
// lines may be appended but not reordered: MapType 0 is the line for no map, and OKClick relies on
// that when it tests for a value above 0.
const std::vector<LocalField>& Fields() {
    using K = FieldKind;
    // Built once, on the first call, and shared by later calls through the returned reference.
    static const std::vector<LocalField> f = {
        {{"AutoNumVIP", K::Check, QStringLiteral("Автоматически присваивать номера VIP клиентам"), kGeneral},
         DORVIK_FLAG(AutoNumVIP)},
        {{"CloseFormZakaz", K::Check,
          QStringLiteral("Выдавать запрос на сохранение изменений при нажатии клавиши ESC в карточке заказа"),
          kGeneral},
         DORVIK_FLAG(CloseFormZakaz)},
        {{"isCheckZone", K::Check,
          QStringLiteral("Выдавать запрос на сохранение изменений, если стоянка Откуда отсутствует в заказе"),
          kGeneral},
         DORVIK_BOOL(isCheckZone)},
        {{"IsShowDriverOnlineJava", K::Check,
          QStringLiteral("Где машины: только водители мобильного приложения"), kGeneral},
         DORVIK_BOOL(IsShowDriverOnlineJava)},
        {{"isShowDriverOnlyFree", K::Check, QStringLiteral("Где машины: только свободные водители"),
          kGeneral},
         DORVIK_BOOL(isShowDriverOnlyFree)},
        {{"IsAutoFillAddressFromPhone", K::Check,
          QStringLiteral(
              "Автоматически подставлять часто используемый адрес по определившемуся номеру телефона"),
          kGeneral},
         DORVIK_BOOL(IsAutoFillAddressFromPhone)},
        {{"IsAutoShowDriverQueue", K::Check,
          QStringLiteral(
              "Автоматически выдавать подсказку об очереди водителей при выборе поля Позывной в заказе"),
          kGeneral},
         DORVIK_BOOL(IsAutoShowDriverQueue)},
        {{"isAddressBoxPopup", K::Check,
          QStringLiteral(
              "При наборе названий улиц в карточке заказа - открывать выпадающий список автоматически"),
          kGeneral},
         DORVIK_BOOL(isAddressBoxPopup)},
        {{"isLocalCachePhones", K::Check,
          QStringLiteral("Использовать локальный кэш справочника телефонов (уменьшает загрузку БД)"),
          kGeneral},
         DORVIK_BOOL(isLocalCachePhones)},
        {{"isShowLockedOrders", K::Check,
          QStringLiteral("Отображать заблокированные другими сотрудниками заказы в видах Оператор, Радист"),
          kGeneral},
         DORVIK_BOOL(isShowLockedOrders)},
        {{"isShowFindDriverForm", K::Check,
          QStringLiteral("Открывать окно фильтра водителей при выборе меню Бухгалтерия -> Водители"),
          kGeneral},
         DORVIK_BOOL(isShowFindDriverForm)},
        {{"RadistToOperatorParam",
          K::Index,
          QStringLiteral("Заказ от радиста поступает к:"),
          kGeneral,
          {},
          0,
          {QStringLiteral("любому оператору"),
           QStringLiteral("только к тому оператору, который принял заказ")}},
         DORVIK_INT(RadistToOperatorParam)},
        {{"CalcBasePriceType",
          K::Index,
          QStringLiteral("Для расчета базовой стоимости проезда использовать:"),
          kGeneral,
          {},
          0,
          {QStringLiteral("карту города (километраж между Откуда и Куда)"),
           QStringLiteral("справочник расстояний между ценовыми зонами города"),
           QStringLiteral("не рассчитывать (либо используется таксометр)")}},
         DORVIK_INT(CalcBasePriceType)},
        {{"ExpiredColorZakaz", K::Color,
          QStringLiteral(
              "Подсвечивать заказы в списке цветом, если они превысили время подачи от начала исполнения"),
          kGeneral},
         DORVIK_INT(ExpiredColorZakaz)},

        {{"RefreshTime", K::Number,
          QStringLiteral("Периодичность обновления данных с сервера БД - заказы, SMS, сообщения (сек):"),
          kMisc},
         [](const LocalSettings& l) { return db::Value(l.RefreshTime / 1000.0); },
         [](LocalSettings& l, const db::Value& v) {
             // The screen shows seconds and the member holds milliseconds: 2500 is shown as 2.5,
             // and 2.5 is stored as 2500. A fraction of a millisecond is cut off, not rounded.
             l.RefreshTime = static_cast<int>(std::trunc(v.asDouble() * 1000.0));
         }},
        {{"RefreshTimeZemba", K::Whole,
          QStringLiteral("Период обновления данных с сервера для списка заказов с биржи (секунды):"), kMisc},
         DORVIK_INT(RefreshTimeZemba)},
        {{"SMSNewInColorAfter", K::Whole,
          QStringLiteral("Подсвечивать новые входящие SMS после поступления через (секунд):"), kMisc},
         DORVIK_INT(SMSNewInColorAfter)},
        {{"SMSWaitOutColorAfter", K::Whole,
          QStringLiteral("Подсвечивать зависшие исходящие SMS через (секунд):"), kMisc},
         DORVIK_INT(SMSWaitOutColorAfter)},
        {{"DriverShowChangingZone", K::Whole,
          QStringLiteral("Подсвечивать водителей, изменивших местонахождение в течение (секунд):"), kMisc},
         DORVIK_INT(DriverShowChangingZone)},
        {{"RefreshTimeDrivers", K::Whole,
          QStringLiteral(
              "Периодичность обновления данных с сервера БД - водители в панели Где машины (сек):"),
          kMisc},
         DORVIK_INT(RefreshTimeDrivers)},
        {{"RatingTimeView", K::Whole, QStringLiteral("Период обзора количества заказов водителей за (час):"),
          kMisc},
         DORVIK_INT(RatingTimeView)},
        {{"DriverShowLastActivity", K::Whole,
          QStringLiteral("Показывать водителей, покинувших сервер не более (минут):"), kMisc},
         DORVIK_INT(DriverShowLastActivity)},
        {{"PhoneFontSize", K::Whole, QStringLiteral("Размер шрифта"), kMisc}, DORVIK_INT(PhoneFontSize)},
        {{"PhoneFontColor", K::Color, QStringLiteral("Выбрать цвет шрифта"), kMisc},
         DORVIK_INT(PhoneFontColor)},
        {{"AudioFileDirectoryPhoneHistory", K::Text,
          QStringLiteral("Путь к каталогу с файлами аудиозаписей телефонных разговоров:"), kMisc},
         DORVIK_TEXT(AudioFileDirectoryPhoneHistory)},
        {{"DirectoryLocalCache", K::Text,
          QStringLiteral("Путь к каталогу с файлами локального кэша и логов:"), kMisc},
         DORVIK_TEXT(DirectoryLocalCache)},
        {{"isSaveLogFile", K::Check,
          QStringLiteral("записывать историю работы приложения (log файлы в директории локального кэша)"),
          kMisc},
         DORVIK_BOOL(isSaveLogFile)},
        {{"isShowDebugError", K::Check,
          QStringLiteral("отображать окно с отладочной информацией по ошибке в приложении"), kMisc},
         DORVIK_BOOL(isShowDebugError)},
        {{"CloseOrderInFlight", K::Check,
          QStringLiteral("при новом заказе на позывной закрывать его предыдущий заказ \"в рейсе\""), kMisc},
         DORVIK_FLAG(CloseOrderInFlight)},

        {{"SMTPAddress", K::Text, QStringLiteral("Адрес SMTP сервера:"), kMail}, DORVIK_TEXT(SMTPAddress)},
        {{"SMTPAuthEnabled", K::Check, QStringLiteral("Сервер SMTP требует аутентификацию"), kMail},
         DORVIK_BOOL(SMTPAuthEnabled)},
        {{"SMTPLogin", K::Text, QStringLiteral("Логин:"), kMail}, DORVIK_TEXT(SMTPLogin)},
        {{"SMTPPassword", K::Text, QStringLiteral("Пароль:"), kMail}, DORVIK_TEXT(SMTPPassword)},
        {{"OurEmail", K::Text, QStringLiteral("Адрес E-mail для ответа:"), kMail}, DORVIK_TEXT(OurEmail)},
        {{"EmailPodpis", K::Text, QStringLiteral("Подпись в тексте письма:"), kMail},
         DORVIK_TEXT(EmailPodpis)},

        {{"SoundNewSMSEnabled", K::Check, QStringLiteral("Пришло новое SMS сообщение"), kSounds},
         DORVIK_BOOL(SoundNewSMSEnabled)},
        {{"SoundNewSMS", K::Text, QStringLiteral("Файл:"), kSounds}, DORVIK_TEXT(SoundNewSMS)},
        {{"SoundNewSMSBeep", K::Check, QStringLiteral("Использовать встроенный динамик"), kSounds},
         DORVIK_BOOL(SoundNewSMSBeep)},
        {{"SIPRingInWaveFileName", K::Text, QStringLiteral("Входящий звонок"), kSounds},
         DORVIK_TEXT(SIPRingInWaveFileName)},
        {{"SIPRingInWaveFileName2", K::Text, QStringLiteral("Второй входящий звонок"), kSounds},
         DORVIK_TEXT(SIPRingInWaveFileName2)},
        {{"SIPRingOutWaveFileName", K::Text, QStringLiteral("Исходящий звонок"), kSounds},
         DORVIK_TEXT(SIPRingOutWaveFileName)},
        {{"SIPDisconnectFileName", K::Text, QStringLiteral("Повешена трубка"), kSounds},
         DORVIK_TEXT(SIPDisconnectFileName)},

        {{"MapType",
          K::Index,
          QStringLiteral("Используемая карта:"),
          kMaps,
          {},
          0,
          {QStringLiteral("не использовать карту"), QStringLiteral("ДубльГИС (через плагин)"),
           QStringLiteral("Ингит (ActiveX)"),
           QStringLiteral("yandex, visicom, openstreetmap (WEB браузер)")}},
         DORVIK_INT(MapType)},
        {{"MapFiles", K::Text, QStringLiteral("Файл(ы) с картой/URL:"), kMaps}, DORVIK_TEXT(MapFiles)},
        {{"MapCity", K::Text, QStringLiteral("Город: (для режима одного города)"), kMaps},
         DORVIK_TEXT(MapCity)},
        {{"MapRequestTimeout", K::Whole, QStringLiteral("Время ожидания ответа от браузера (сек):"), kMaps},
         DORVIK_INT(MapRequestTimeout)},
        {{"HowGetZoneByHouse",
          K::Index,
          QStringLiteral("Метод поиска зоны/стоянки по номеру дома"),
          kMaps,
          {},
          0,
          {QStringLiteral("не выполнять поиск"), QStringLiteral("по диапазону номеров домов"),
           QStringLiteral("по справочнику домов (+подстановка широты и долготы)")}},
         DORVIK_INT(HowGetZoneByHouse)},
        {{"NewOrderReCheckZone", K::Check,
          QStringLiteral("при сохранении нового заказа повторно искать стоянку Откуда по номеру дома"),
          kMaps},
         DORVIK_BOOL(NewOrderReCheckZone)},
        {{"MapUseAlternativeStreetName", K::Check,
          QStringLiteral("искать улицу на карте по альтернативному названию"), kMaps},
         DORVIK_BOOL(MapUseAlternativeStreetName)},
        {{"MapRecalcCloseComplex", K::Check,
          QStringLiteral("пересчитывать маршрут при закрытии окна сложного маршрута"), kMaps},
         DORVIK_BOOL(MapRecalcCloseComplex)},
    };
    return f;
}

#undef DORVIK_BOOL
#undef DORVIK_FLAG
#undef DORVIK_INT
#undef DORVIK_TEXT

}  // namespace

// The order matters: the controls must exist before they are looked up by name, and both extra
// pages before FormShow, which calls into sipPage_. Hence FormShow comes last.
TFormProp::TFormProp(const QString& iniPath, QWidget* parent)
    : FieldCard(QStringLiteral("Настройки программы"), parent), iniPath_(iniPath) {
    setObjectName(QStringLiteral("FormProp"));
    // The card base knows nothing of LocalSettings, so it gets just the CardField part of the
    // rows.
    std::vector<CardField> cards;
    for (const LocalField& f : Fields()) cards.push_back(f.card);
    addFields(cards);
    // Masks what is typed on the screen; value("SMTPPassword") still gives the real text to
    // OKClick.
    if (auto* pwd = qobject_cast<QLineEdit*>(control("SMTPPassword")))
        pwd->setEchoMode(QLineEdit::Password);
    // The IP telephony page is the SIP phone's own.
    sipPage_ = new TSipSettingsPage(page(QStringLiteral("IP телефония")));
    form(QStringLiteral("IP телефония"))->addRow(sipPage_);
    // The call recorder page comes with the recorder's screens.
    for (const QString& p : {QStringLiteral("SpRecord")}) {
        QWidget* w = page(p);
        auto* use = new QCheckBox(p == QStringLiteral("SpRecord")
                                      ? QStringLiteral("Использовать SpRecord")
                                      : QStringLiteral("Использовать модуль IP телефонии (SIP)"),
                                  w);
        use->setObjectName(p == QStringLiteral("SpRecord") ? QStringLiteral("UseSpRecord")
                                                           : QStringLiteral("UseVoIP"));
        // UseSpRecord has no row in Fields(), so FormShow does not refresh this box; its state is
        // set here.
        use->setChecked(p == QStringLiteral("SpRecord") ? Local().UseSpRecord : Local().UseVoIP);
        form(p)->addRow(use);
        if (p != QStringLiteral("SpRecord"))
            w->setEnabled(false);
    }
    // Qt emits finished after OK as well as after Cancel, so the SIP page is closed either way.
    connect(this, &QDialog::finished, this, [this] { sipPage_->Close(); });
    // findChild sees only widgets that already exist, so this line must stay below the SIP page
    // and the loop above.
    spRecord_ = new TSpRecordSettingsPage(page(QStringLiteral("SpRecord")),
                                          findChild<QCheckBox*>(QStringLiteral("UseSpRecord")),
                                          findChild<QCheckBox*>(QStringLiteral("UseVoIP")));
    // The login and password follow the authentication flag, which takes effect at once.
    if (auto* auth = qobject_cast<QCheckBox*>(control("SMTPAuthEnabled")))
        connect(auth, &QCheckBox::toggled, this, [this](bool on) {
            control("SMTPLogin")->setEnabled(on);
            control("SMTPPassword")->setEnabled(on);
            Local().SMTPAuthEnabled = on;
        });
    // A check returns the message to show, or an empty string if the value is fine. Sizes 8 and
    // 100 pass; 7 and 101 are refused.
    checks.push_back([this] {
        const int size = value("PhoneFontSize").asInt32();
        return size < 8 || size > 100 ? QStringLiteral("Размер шрифта: от 8 до 100") : QString();
    });
    // A timeout of 0 or less is refused; 1 is the smallest value that passes.
    checks.push_back([this] {
        return value("MapRequestTimeout").asInt32() < 1
                   ? QStringLiteral("Время ожидания ответа от браузера: не меньше 1 сек")
                   : QString();
    });
    onAccept = [this] { return OKClick(); };
    FormShow();
}

// Fills the controls from the settings in effect and opens the first tab. It needs sipPage_ to be
// built already.
void TFormProp::FormShow() {
    const LocalSettings& l = Local();
    for (const LocalField& f : Fields()) setValue(f.card.name, f.get(l));
    // The toggled handler alone would not do: a box that is unchecked already emits nothing when
    // it is set to false, and the login and password would stay enabled.
    control("SMTPLogin")->setEnabled(l.SMTPAuthEnabled);
    control("SMTPPassword")->setEnabled(l.SMTPAuthEnabled);
    sipPage_->Load();
    tabs()->setCurrentIndex(0);
}

// Runs in a fixed order: plain settings, log, map, map settings, the two extra pages, then saving.
// It returns true only when both the ini file and the registry were written.
bool TFormProp::OKClick() {
    LocalSettings& l = Local();
    // The old log flag and map type must be remembered here, because l is the object in effect and
    // the passes below overwrite it.
    const bool logWas = l.isSaveLogFile;
    const int mapWas = l.MapType;
    // First pass, without the names starting with "Map". The test goes by name and not by page:
    // HowGetZoneByHouse and NewOrderReCheckZone stand on the maps page but are taken here.
    for (const LocalField& f : Fields())
        if (f.card.name != "MapType" && f.card.name.rfind("Map", 0) != 0)
            f.set(l, value(f.card.name));
    // The log follows its flag at once, in the cache folder just taken.
    if (l.isSaveLogFile && !logWas)
        LogInit();
    // At most one of the two log branches runs: switched on opens the log, switched off closes it,
    // and an unchanged flag leaves it alone.
    if (!l.isSaveLogFile && logWas)
        LogClose();
    // A change between two maps takes effect at once; from no map, at the next start.
    const int mapNew = value("MapType").asInt32();
    // With types 1 to 2 the old map is closed and the new one started; 1 to 0 only closes; 0 to 2
    // does nothing now. If the type is unchanged the map is not restarted, even when other map
    // fields were edited.
    if (mapNew != mapWas && mapWas > 0) {
        // A zero result means failure. It is reported, but the new map is tried all the same.
        if (MapClose() == 0)
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось выгрузить карту."),
                                Ui::Error, Ui::Ok);
        if (mapNew > 0) {
            // The new type is passed as an argument because l.MapType still holds the old one
            // here. The window handle is the parent's, or 0 when the dialog has no parent.
            if (MapInit(mapNew, parentWidget() ? static_cast<std::intptr_t>(parentWidget()->winId()) : 0) ==
                0) {
                UiService().message(this, QStringLiteral("Ошибка"),
                                    QStringLiteral("Не удалось проинициализировать карту."), Ui::Error,
                                    Ui::Ok);
                // A start that failed is followed by another close, with its own message if that
                // fails too.
                if (MapClose() == 0)
                    UiService().message(this, QStringLiteral("Ошибка"),
                                        QStringLiteral("Не удалось деактивировать карту!"), Ui::Error,
                                        Ui::Ok);
            }
        }
    }
    // Second pass, with exactly the rows the first one skipped, so a row is taken once. A change
    // to either condition must be mirrored in the other.
    for (const LocalField& f : Fields())
        if (f.card.name == "MapType" || f.card.name.rfind("Map", 0) == 0)
            f.set(l, value(f.card.name));
    // Both pages are given l before it is written, so whatever they put there goes out with the
    // same save.
    sipPage_->Accept(l);
    spRecord_->Take(l);
    // The registry is written only if the ini file succeeded. On failure the values taken above
    // stay in effect in memory.
    if (!l.WriteIni(iniPath_, Server().TimeDriverLookup) || !l.WriteRegistry()) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Не удалось сохранить настройки: ") + iniPath_, Ui::Error, Ui::Ok);
        return false;
    }
    // Reached only after a successful save, as is the recorder's Apply below.
    sipPage_->SendStoredVolume();
    // The cast gives null when the parent is not a TMainForm.
    spRecord_->Apply(qobject_cast<TMainForm*>(parentWidget()));
    return true;
}

}  // namespace dorvik::desktop
