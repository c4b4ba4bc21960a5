// Message templates, their bindings to order states and the SMS channels.
#include <QApplication>
#include <QLabel>
#include <QTableView>

#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_OrderModuleType.h"
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "database/procedures/codes/P_SMS_Patterns_Link.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "platform/db/call.h"

namespace dorvik::desktop {
namespace {

using K = FieldKind;

// Gives three list screens (message templates, their bindings to order states, SMS channels) and
// the template choice used by the SMS card. Each screen sets its procedure and columns in the
// constructor and is loaded by InitFrame; its Edit builds a FieldCard, fills the choice lists,
// adds the checks and saves. Choice lists are mostly read through the helper below, which runs
// under a Guard and gives an empty recordset when the read fails. PickMessagePattern shows the
// template list read-only, and FillMessagePattern then puts order values in place of macros.
db::Recordset Read(const QString& where, db::Call call) {
    db::Recordset rs;
    DbLink().Guard(where, [&] { rs = DbLink().conn().open(call); });
    return rs;
}

// The first column of both the binding and the channel list, kept in one place so that the two
// look the same.
GridColumn EnabledMark() {
    GridColumn c("isEnabled", QStringLiteral("-"), 20);
    c.mark = true;
    return c;
}

// Help shown at the top of the template card. It is only text: changing a name here does not
// change what gets replaced, since FillMessagePattern has its own list of names.
const char* const kAutoMacros =
    "при автоматической отправке при смене статуса заказа:\n"
    "%FromStreet - улица откуда (в карточке заказа)\n%ToStreet - улица куда (в карточке заказа)\n"
    "%Price - цена заказа для клиента (в карточке заказа)\n%GovNumber - описание автотранспортного средства\n"
    "%GovNumShort - cокращенное описание транспортного средства\n%TNAME - название такси (из настроек)\n"
    "%DriverPhone - телефонный номер водителя\n%TimeToClient - время до клиента (в карточке заказа)\n"
    "%PredvTime - время, на которое назначен предварительный заказ\n%discount - размер скидки в валюте";
// The second half of the same help. Its five names are those that FillRecipientMacros in
// sms_card.cpp replaces, so a change there needs a change here.
const char* const kDriverMacros =
    "при отправке сообщений водителям (Бухгалтерия -> Водители)\n%FIO - ФИО водителя\n"
    "%LOGIN - имя пользователя для аутентификации на сервере\n%PASSWORD - пароль для аутентификации на "
    "сервере\n"
    "%CALLSIGN - позывной\n%UPDATEURL - URL для загрузки Android приложения";

}  // namespace

// The codes have gaps, so a position in the list is not the code: position 2 holds 3 and position
// 9 holds 18. The captions in TFrameSMSChannel::Edit are paired with these values by position, so
// both lists need the same length and order.
const std::vector<int>& SmppNpiValues() {
    static const std::vector<int> values{0, 1, 3, 4, 6, 8, 9, 10, 14, 18};
    return values;
}

// ---- templates ---------------------------------------------------------------------------

TFrameSMSPatterns::TFrameSMSPatterns(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameSMSPatterns"));
    logName = QStringLiteral("TFrameSMSPatterns");
    procedure = "P_SMS_Pattern";
    // This procedure also serves the channel list; the code chooses which of the two is read.
    listCode = proc::P_SMS_Pattern::Templates;
    model->setColumns(
        {{"TypeName", QStringLiteral("Тип шаблона"), 200}, {"Pattern", QStringLiteral("Шаблон"), 500}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("new_sms_pattern"), true,
              [this] { Edit(true); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("up_sms_pattern"), true,
              [this] { Edit(false); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("del_sms_pattern"), true,
              [this] { Delete(); });
    // A double click edits only while the Up action is enabled, so it cannot get round a disabled
    // button, for example in a list where editing is off.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Up")); a && a->isEnabled())
            Edit(false);
    });
}

// Kind 0 lists templates of all types; kind 3 adds " AND PatternType=3" to the list's conditions.
// The condition has to be set before Refresh, which loads the rows with it.
void TFrameSMSPatterns::InitFrame(int kind) {
    applyRights();
    fixedConditions = kind ? QStringLiteral(" AND PatternType=") + QString::number(kind) : QString();
    Refresh();
}

// Changing needs a current row, so an empty list ends here; adding works on an empty list too.
// RunFieldCard then saves with the add or the change code, depending on isNew.
void TFrameSMSPatterns::Edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    FieldCard card(QStringLiteral("Шаблон сообщения"), this);
    card.setObjectName(QStringLiteral("FormAddSMSPattern"));
    card.addFields(
        {{"PatternType", K::Lookup, QStringLiteral("Тип шаблона:"), QString()},
         {"Pattern", K::Text, QStringLiteral("Шаблон:"), QString(), db::Value(std::string()), 512}});
    // If the types cannot be read, the choice list is empty. The check below then refuses the
    // card, since no type can be picked.
    card.setLookup("PatternType",
                   Read(logName, db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::TemplateTypes)),
                   "UniKey", "TypeName");
    // The help is stored in narrow UTF-8 literals with Cyrillic text, so it is converted
    // explicitly.
    card.setHeading(QString::fromUtf8(kAutoMacros) + QStringLiteral("\n\n") +
                    QString::fromUtf8(kDriverMacros));
    // A check returns the message to show, or an empty string when its field is in order. The type
    // and the text are both required.
    card.checks.push_back([&card] {
        return card.value("PatternType").isNull() ? QStringLiteral("Не введен тип шаблона!") : QString();
    });
    card.checks.push_back([&card] {
        return card.value("Pattern").asText().empty() ? QStringLiteral("Не введен шаблон") : QString();
    });
    RunFieldCard(*this, card, isNew, proc::P_SMS_Pattern::AddTemplate, proc::P_SMS_Pattern::ChangeTemplate);
}

// Deletes the current template after a question. The procedure can answer with a text in @Pattern,
// which is shown as a warning; null or empty means there is nothing to tell.
void TFrameSMSPatterns::Delete() {
    if (model->recordset().empty())
        return;
    const QString caption = QStringLiteral("DORVIK: шаблоны SMS");
    if (UiService().message(this, caption, QStringLiteral("Вы действительно хотите удалить шаблон?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_SMS_Pattern");
    c.set("@R", proc::P_SMS_Pattern::DeleteTemplate).set("@UniKey", currentKey()).out("@Pattern");
    // The order of the conditions matters: the output parameter is read only after the call has
    // succeeded.
    if (DbLink().Guard(logName, [&] { DbLink().conn().execute(c); }) && !c.get("@Pattern").isNull() &&
        !c.get("@Pattern").asText().empty())
        UiService().message(this, caption, QString::fromStdString(c.get("@Pattern").asText()), Ui::Warning,
                            Ui::Ok);
    // The list is reloaded even after a failure or a warning, so it shows what the database now
    // holds.
    Refresh();
}

// Replaces the four order macros, in any letter case: with Price "350", "%price rub" becomes "350
// rub". Without a record the text comes back unchanged, and macros not handled here stay as they
// are. "%GovNumShort" is not touched by the "%GovNumber" pass, because the names differ after
// "%GovNum".
QString FillMessagePattern(const QString& text, const TSMSPatternRecord* rec) {
    if (!rec)
        return text;
    QString out = text;
    out.replace(QStringLiteral("%FromStreet"), rec->FromStreet, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%ToStreet"), rec->ToStreet, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%Price"), rec->Price, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%GovNumber"), rec->GovNumber, Qt::CaseInsensitive);
    return out;
}

// Returns false and leaves text untouched when nothing is picked. On success text holds the
// template with the order's values; a null order keeps the macros.
bool PickMessagePattern(int kind, QString& text, const TSMSPatternRecord* order) {
    auto* list = new TFrameSMSPatterns(nullptr);
    // Set before InitFrame, which applies the rights and loads the rows.
    list->readOnly = true;
    list->InitFrame(kind);
    QString pattern;
    PickerLayout picker{kind == 0 ? QStringLiteral("Шаблоны SMS") : QStringLiteral("Шаблоны")};
    // The handler writes into the local variable by reference, so the choice must be made before
    // RunPicker returns, and the result is read right after it.
    picker.onPicked = [&pattern](const ListFrame& f) {
        pattern = QString::fromStdString(f.currentValue("Pattern").asText());
    };
    RunPicker(list, picker);
    // A cancelled picker and a template with empty text look the same here: both count as no
    // choice.
    if (pattern.isEmpty())
        return false;
    text = FillMessagePattern(pattern, order);
    return true;
}

// ---- bindings ----------------------------------------------------------------------------

TFrameSMSPatternsLink::TFrameSMSPatternsLink(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameSMSPatternsLink"));
    logName = QStringLiteral("TFrameSMSPatternsLink");
    procedure = "P_SMS_Patterns_Link";
    listCode = proc::P_SMS_Patterns_Link::List;
    // These two values configure the inherited deleteCurrent, which the Delete action calls.
    // Templates use their own Delete instead, as they have a reply text to show.
    deleteCode = proc::P_SMS_Patterns_Link::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    model->setColumns({EnabledMark(),
                       {"ZakazModuleTypeName", QStringLiteral("Тип SMS заказа (модуля)"), 160},
                       {"PLACE_NAME", QStringLiteral("Состояние заказа"), 160},
                       {"Pattern", QStringLiteral("Шаблон SMS"), 360},
                       {"TaxiName", QStringLiteral("Служба такси"), 140}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("sms_pattern_link_new"), true,
              [this] { Edit(true); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("sms_pattern_link_up"), true,
              [this] { Edit(false); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("sms_pattern_link_del"),
              true, [this] { deleteCurrent(); });
    // Follows the same rule as the template list: a double click edits only if the Up button
    // could.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Up")); a && a->isEnabled())
            Edit(false);
    });
}

// Rights are applied before the rows are loaded, and there is no filter: all bindings are listed.
void TFrameSMSPatternsLink::InitFrame() {
    applyRights();
    Refresh();
}

// Edits one binding: which template goes with which order type and order state, optionally only
// for one outcome of the order or one taxi service. Adding works on an empty list; changing needs
// a current row.
void TFrameSMSPatternsLink::Edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    FieldCard card(isNew ? QStringLiteral("Новая привязка шаблона SMS")
                         : QStringLiteral("Изменение привязки шаблона SMS"),
                   this);
    card.setObjectName(QStringLiteral("FormAddSMSPatternLink"));
    // A new binding starts enabled, and with the outcome value 0. The taxi service has no check
    // below, so it may stay empty.
    card.addFields(
        {{"isEnabled", K::Check, QStringLiteral("Включено"), QString(), db::Value(1)},
         {"ModuleType", K::Lookup, QStringLiteral("Тип заказа (модуля)"), QString()},
         {"ZakazPlace", K::Lookup, QStringLiteral("Состояние заказа:"), QString()},
         {"SMSPattern", K::Lookup, QStringLiteral("SMS шаблон:"), QString()},
         {"isOtkazClienta",
          K::Radio,
          QStringLiteral("отправлять только для вида завершения заказа:"),
          QString(),
          db::Value(0),
          0,
          {QStringLiteral("всегда отправлять"), QStringLiteral("успешный"), QStringLiteral("неудачный")}},
         {"LPSrc", K::Lookup, QStringLiteral("Использовать только для службы такси:"), QString()}});
    card.setLookup("ModuleType",
                   Read(logName, db::Call("P_OrderModuleType").set("@R", proc::P_OrderModuleType::List)),
                   "UniKey", "ZakazModuleTypeName");
    db::Recordset places;
    // The order states come from a plain query rather than a procedure, so Read cannot be used and
    // the Guard is written out. On failure places stays empty and no state can be chosen.
    DbLink().Guard(logName, [&] { places = DbLink().conn().query("SELECT * FROM Zakaz_PLACE;"); });
    card.setLookup("ZakazPlace", places, "ZPLACE", "PLACE_NAME");
    card.setLookup("SMSPattern",
                   Read(logName, db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Templates)),
                   "UniKey", "Pattern");
    // The service list is asked for with the service of the row being changed; a new binding has
    // none and passes null.
    const db::Value service = isNew ? db::Value() : currentValue("LPSrc");
    card.setLookup(
        "LPSrc", Read(logName, db::Call("P_LPSrc").set("@R", proc::P_LPSrc::Choice).set("@UniKey", service)),
        "UniKey", "TaxiName");
    // Only the last missing choice is told.
    card.checks.push_back([&card] {
        // Each test overwrites the message before it. With all three fields empty, the operator is
        // told only about the template; once that is chosen, about the order state, and then about
        // the module type.
        QString last;
        if (card.value("ModuleType").isNull())
            last = QStringLiteral("Не введен тип модуля");
        if (card.value("ZakazPlace").isNull())
            last = QStringLiteral("не введен статус заказа");
        if (card.value("SMSPattern").isNull())
            last = QStringLiteral("Не введен шаблон");
        return last;
    });
    RunFieldCard(*this, card, isNew, proc::P_SMS_Patterns_Link::Add, proc::P_SMS_Patterns_Link::Save);
}

// ---- channels ----------------------------------------------------------------------------

TFrameSMSChannel::TFrameSMSChannel(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameSMSChannel"));
    logName = QStringLiteral("TFrameSMSChannel");
    procedure = "P_SMS_Pattern";
    // Channels are read by the same procedure as the templates, with another code. The SMS card
    // fills its channel box from this same list.
    listCode = proc::P_SMS_Pattern::Channels;
    MainGrid->setObjectName(QStringLiteral("SMSGrid"));
    model->setColumns({EnabledMark(),
                       {"mDeviceType", QStringLiteral("Тип"), 180},
                       {"PortName", QStringLiteral("Наименование устройства"), 220},
                       {"ReportPattern", QStringLiteral("Шаблон подтверждения доставки"), 220}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { Edit(true); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QString(), true, [this] { Edit(false); });
    // Channels are switched off, never deleted: the service's history names them.
    addAction(QStringLiteral("MoveUp"), QStringLiteral("Вверх"), QString(), true, [this] {
        // Without a current row the key is 0 and there is nothing to move. Moving down has the
        // same condition.
        if (currentKey())
            moveCurrent(proc::P_SMS_Pattern::ChannelUp,
                        [this](db::Call& c) { c.set("@UniKey", currentKey()); });
    });
    addAction(QStringLiteral("MoveDown"), QStringLiteral("Вниз"), QString(), true, [this] {
        if (currentKey())
            moveCurrent(proc::P_SMS_Pattern::ChannelDown,
                        [this](db::Call& c) { c.set("@UniKey", currentKey()); });
    });
    // No check is needed here for an empty list, because Edit returns at once when there is no row
    // to change.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Edit(false); });
}

// The wait cursor covers the loading of the list. Qt keeps override cursors on a stack, so each
// set needs its restore, or the application would go on showing the wait cursor.
void TFrameSMSChannel::InitFrame() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Refresh();
    QApplication::restoreOverrideCursor();
}

// Edits the settings of one SMS connection. The card holds the fields of all three connection
// types at once, whichever type is chosen. A new channel starts from the defaults, an existing one
// from the current row, and the write happens in onAccept while the card is still open.
void TFrameSMSChannel::Edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    FieldCard card(QStringLiteral("Параметры порта для отправки SMS"), this);
    card.setObjectName(QStringLiteral("FormAddSMSDevice"));
    card.setHeading(
        QStringLiteral("Внимание ! Для вступления изменений в силу необходимо перезагрузить SMS модуль!"));
    // Names of the field groups: one for settings shared by all connections, and one for each type
    // of connection.
    const QString common = QStringLiteral("Общие"), smpp = QStringLiteral("Протокол SMPP"),
                  voip = QStringLiteral("Шлюз VoIP"), com = QStringLiteral("COM порт");
    // Here position and code agree, from 0 (0x00) to 6 (0x06), so a plain indexed list is enough:
    // the sender's default 5 is Alphanumeric (0x05) and the recipient's default 1 is International
    // (0x01). The order must therefore not change.
    const QStringList tons{QStringLiteral("Unknown (0x00)"),    QStringLiteral("International (0x01)"),
                           QStringLiteral("National (0x02)"),   QStringLiteral("Network (0x03)"),
                           QStringLiteral("Subscriber (0x04)"), QStringLiteral("Alphanumeric (0x05)"),
                           QStringLiteral("Abbreviated (0x06)")};
    // Short forms for the default values in the table below: v for whole numbers and flags, t for
    // text.
    const auto v = [](long long x) { return db::Value(x); };
    const auto t = [](const char* s) { return db::Value(std::string(s)); };
    // Each entry gives the column, the kind of editor, the caption, the group and the default. The
    // defaults matter for a new channel, where setDefaults applies them. ReportPattern also
    // carries the name "@Pattern", which differs from its column name, so renaming one does not
    // rename the other.
    card.addFields({
        {"isEnabled", K::Check, QStringLiteral("использовать это подключение или устройство"), common, v(1)},
        {"DeviceType",
         K::Index,
         QStringLiteral("Тип подключения:"),
         common,
         v(0),
         0,
         {QStringLiteral("COM порт"), QStringLiteral("VOIP GSM шлюз"),
          QStringLiteral("SMS центр (протокол SMPP)")}},
        {"PortName", K::Text, QStringLiteral("Отображаемое наименование устройства:"), common, t(""), 100},
        {"MaxSmsLength", K::Whole, QStringLiteral("Длина SMS в символах для нарезки длинного SMS:"), common,
         v(65)},
        {"SMSRepeatAfterError", K::Whole,
         QStringLiteral("Количество автоматических повторов отправки\nSMS, если устройство выдает ошибку:"),
         common, v(1)},
        {"TimeOut", K::Whole,
         QStringLiteral("Время ожидания ответа на отправленную в устройство\nкоманду до его "
                        "переинициализации (в секундах):"),
         common, v(30)},
        {"SendGSMCommandTimeInterval", K::Whole,
         QStringLiteral("Интервал посылки AT команд в устройство из очереди\nкоманд (в миллисекундах):"),
         common, v(500)},
        {"CheckNewSMSRate", K::Whole,
         QStringLiteral("Интервал проверки новых SMS в устройстве (в секундах):"), common, v(5)},
        {"serviceCenterAddress", K::Text, QStringLiteral("Номер SMS центра оператора:"), common, t(""), 50},
        {"InitCommand", K::Text, QStringLiteral("Дополнительная AT команда для инициализации устройства:"),
         common, t(""), 200},
        {"DataLog", K::Check, QStringLiteral("вести протокол входящих/исходящих данных"), common, v(0)},
        {"SMSRecieveOnly", K::Check, QStringLiteral("запретить отправку SMS через этот порт"), common, v(0)},
        {"StatusReportRequest", K::Check, QStringLiteral("запрашивать подтверждение доставки"), common, v(0)},
        {"ReportPattern",
         K::Text,
         QStringLiteral("Подстрока в SMS с подтверждением доставки:"),
         common,
         t(""),
         100,
         {},
         "@Pattern"},
        {"SMSMask", K::Memo, QStringLiteral("Маски телефонных номеров для отправки:"), common, t(""), 512},
        {"OrderSrc",
         K::Lookup,
         QStringLiteral("Источник поступления заказов:"),
         common,
         {},
         0,
         {},
         {},
         6,
         0,
         0,
         false,
         true},
        {"ServerAddress", K::Text, QStringLiteral("IP адрес или имя сервера:"), voip, t(""), 200},
        {"ServerPort", K::Whole, QStringLiteral("TCP порт сервера:"), voip, v(0)},
        {"ServerUserName", K::Text, QStringLiteral("Имя пользователя:"), voip, t(""), 100},
        {"ServerPassword", K::Password, QStringLiteral("Пароль:"), voip, t(""), 100},
        {"DeviceName", K::Text, QStringLiteral("Производитель VOIP шлюза:"), voip, t("PORTECH"), 100},
        {"ModuleNumber", K::Whole, QStringLiteral("Номер модуля/банка VOIP шлюза:"), voip, v(1)},
        {"src_addr", K::Text, QStringLiteral("Поле отправитель:"), smpp, t(""), 50},
        {"SMPPSourceTon", K::Index, QStringLiteral("Ton: (отправитель)"), smpp, v(5), 0, tons},
        {"SMPPSourceNPI", K::Lookup, QStringLiteral("NPI: (отправитель)"), smpp, v(0)},
        {"SMPPDestTon", K::Index, QStringLiteral("Ton: (получатель)"), smpp, v(1), 0, tons},
        {"SMPPDestNPI", K::Lookup, QStringLiteral("NPI: (получатель)"), smpp, v(1)},
        {"SMPPBindType",
         K::Index,
         QStringLiteral("Режим работы по протоколу SMPP:"),
         smpp,
         v(0),
         0,
         {QStringLiteral("Transmitter"), QStringLiteral("Transceiver")}},
        {"SMPPEnquireLink", K::Whole,
         QStringLiteral("Переодичность отправки EnquireLink\nдля поддержания соединения (сек):"), smpp,
         v(55)},
        {"BaudRate", K::Whole, QStringLiteral("Скорость работы COM порта:"), com, v(19200)},
        {"COMPortName", K::Text, QStringLiteral("Номер COM порта:"), com, t("COM1"), 200},
    });
    // The captions stand in the order of SmppNpiValues. A new code has to be added to both lists
    // at the same position.
    const QStringList npiItems{QStringLiteral("Unknown  (0x00)"), QStringLiteral("E164 (0x01)"),
                               QStringLiteral("Data (0x03)"),     QStringLiteral("Telex (0x04)"),
                               QStringLiteral("Mobile (0x06)"),   QStringLiteral("National (0x08)"),
                               QStringLiteral("Private (0x09)"),  QStringLiteral("Ermes (0x0a)"),
                               QStringLiteral("Internet (0x0e)"), QStringLiteral("Wap (0x12)")};
    std::vector<std::pair<long long, QString>> npi;
    // Pairs each code with its caption by position: position 2 gives 3 with "Data (0x03)",
    // position 7 gives 10 with "Ermes (0x0a)". The code, not the position, is the key of the
    // choice, which is needed because the codes have gaps.
    for (std::size_t i = 0; i < SmppNpiValues().size(); ++i)
        npi.emplace_back(SmppNpiValues()[i], npiItems[static_cast<int>(i)]);
    // The sender and the recipient share one list of choices; only their defaults differ.
    card.fields().setChoices("SMPPSourceNPI", npi);
    card.fields().setChoices("SMPPDestNPI", npi);
    card.setLookup("OrderSrc", Refs().ref("OrderSrc"), "UNIKEY", "SrcName");
    // The display name is the only required field, whatever the connection type. It is also the
    // name the SMS card shows for the channel.
    card.checks.push_back([&card] {
        return card.value("PortName").asText().empty() ? QStringLiteral("не введено наименование")
                                                       : QString();
    });
    // For a new channel the key is unknown until the write succeeds, so it stays 0 and is replaced
    // in onAccept.
    long long key = isNew ? 0 : currentKey();
    if (isNew) {
        card.setDefaults();
        // Only the name is taken over from the current row, as a starting point. It has to come
        // after setDefaults, which would otherwise put back the empty default.
        card.setValue("PortName", currentValue("PortName"));
    } else {
        card.fields().fillFrom(*this);
    }
    // Everything is captured by reference, since the handler runs inside exec below while these
    // variables still exist, and it has to hand the new key back through key.
    card.onAccept = [&] {
        db::Call c(procedure);
        // A new row goes after the current one.
        c.set("@R", isNew ? proc::P_SMS_Pattern::AddChannel : proc::P_SMS_Pattern::ChangeChannel)
            .set("@UniKey", isNew ? currentKey() : key);
        // Adds the values of the card's fields to the call, beside the code and key set above.
        card.bind(c);
        // The key goes both ways: the value already set is kept as input and the parameter becomes
        // an output as well. When adding with row 12 current, 12 goes in as the place to insert
        // after, and the key of the new row comes back. It has to follow the set above, whose
        // value it reads.
        c.out("@UniKey", c.get("@UniKey"));
        // A failed write returns false, so the new key is not read and the accept is not
        // confirmed.
        if (!write(c, false, false))
            return false;
        // Only adding reads the output; when changing, key already names the row being edited.
        if (isNew)
            key = c.get("@UniKey").asInt();
        return true;
    };
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    // The reload comes before locate, because a row that was just added is not in the old
    // recordset.
    Refresh();
    if (key > 0)
        locate(key);
}

}  // namespace dorvik::desktop
