/*
 * Edits voice robot patterns: a list of them and one card per family, for outgoing, incoming and
 * connection patterns. A new pattern gets its database row before its card opens, because the
 * docked lists write entries under that key at once. Each Setup therefore fixes the key first,
 * then fills the lookups and values, and docks the lists last. The shared base card lays out
 * fields, remembers cleared ones and sends the save call from the accept handler. The list frame
 * picks the card by kind and supplies the step that deletes a new row.
 */
#include "desktop/telephony/audio/audio_patterns.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_OrderModuleType.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/telephony/audio/audio_library.h"
#include "desktop/telephony/audio/audio_pattern_parts.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

using db::Value;

// The position in the list is the field's value, with 0 as the default, so the order must stay as
// it is. Outgoing and incoming cards share both lists.
const QStringList kDriverExist = {QStringLiteral("не имеет значения"), QStringLiteral("с водителем"),
                                  QStringLiteral("без водителя")};
const QStringList kWaitAction = {QStringLiteral("разорвать связь и сменить статус на успешный"),
                                 QStringLiteral("разорвать связь и сменить статус на неудачный"),
                                 QStringLiteral("перенаправить вызов на номер..."),
                                 QStringLiteral("перейти на другой шаблон...")};

// One picture per pattern kind: a coloured disc with the kind's number.
QIcon KindPicture(int kind) {
    // One colour for each kind from 0 to 5. The clamp keeps the index inside the array while the
    // digit stays true: kind 7 would get the last colour with "7" drawn on it.
    static const QColor colours[] = {QColor(46, 139, 87),  QColor(30, 144, 255), QColor(255, 140, 0),
                                     QColor(186, 85, 211), QColor(220, 20, 60),  QColor(112, 128, 144)};
    QPixmap pm(16, 16);
    // A new pixmap's contents are undefined, so it is cleared before the disc is drawn; the
    // corners stay transparent over the grid's row colour.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colours[std::clamp(kind, 0, 5)]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::number(kind));
    return QIcon(pm);
}

}  // namespace

// The numbers are the InOut values of the patterns. The names serve both the "New" menu and the
// title of the connection card; an unknown kind gives an empty string.
QString AudioPatternKindName(int kind) {
    switch (kind) {
        case 0:
            return QStringLiteral("Входящий");
        case 1:
            return QStringLiteral("Исходящий");
        case 2:
            return QStringLiteral("Водитель-Клиент");
        case 3:
            return QStringLiteral("Водитель-Оператор");
        case 4:
            return QStringLiteral("Клиент-Оператор");
        case 5:
            return QStringLiteral("Клиент-Водитель");
        default:
            return {};
    }
}

// ---- what the cards share ----

TAudioPatternCard::TAudioPatternCard(const QString& caption, QWidget* parent) : FieldCard(caption, parent) {
    resize(640, 620);
}

// The disabled cancel button doubles as the lock that dockLists sets. The test is needed here as
// well because Escape and the window's close button reach reject without that button.
void TAudioPatternCard::reject() {
    // A new pattern with entries or key actions under it can only be completed: cancelling
    // would leave them without a pattern.
    if (!cancelButton()->isEnabled())
        return;
    FieldCard::reject();
}

// A name stays recorded even if a value is chosen again afterwards, so look at the field's current
// value before relying on this answer, as StateParam does.
bool TAudioPatternCard::wasCleared(const std::string& name) const {
    return std::find(cleared_.begin(), cleared_.end(), name) != cleared_.end();
}

// Fields appear in the order of the list. Names in `clearable` get a button beside them, which
// empties the value and records that the user did it.
void TAudioPatternCard::layFields(const std::vector<CardField>& fieldList,
                                  const std::vector<std::string>& clearable) {
    QWidget* pg = page(QStringLiteral("Параметры"));
    QFormLayout* f = form(QStringLiteral("Параметры"));
    for (const CardField& cf : fieldList) {
        QWidget* w = fields().make(cf, pg);
        // A check box carries its own caption, so it takes a whole row without a label.
        if (cf.kind == FieldKind::Check) {
            f->addRow(w);
            continue;
        }
        if (std::find(clearable.begin(), clearable.end(), cf.name) == clearable.end()) {
            f->addRow(cf.caption, w);
            continue;
        }
        // The field and its button share one form row, so they need a common widget.
        auto* row = new QWidget(pg);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(w, 1);
        auto* clear = new QToolButton(row);
        clear->setObjectName(QStringLiteral("Clear_") + QString::fromStdString(cf.name));
        clear->setText(QStringLiteral("X"));
        clear->setToolTip(QStringLiteral("Очистить"));
        // The name is captured by copy: cf refers to an element of a list that is gone by the time
        // the button is clicked.
        connect(clear, &QToolButton::clicked, this, [this, name = cf.name] {
            setValue(name, Value());
            // Repeated clicks on the same button leave one entry.
            if (!wasCleared(name))
                cleared_.push_back(name);
        });
        h->addWidget(clear);
        f->addRow(cf.caption, row);
    }
    // The phone type matters only while the box is ticked. A card that lists isOnlyPhoneType must
    // list PhoneType too, as both are looked up here.
    if (has("isOnlyPhoneType")) {
        auto* only = qobject_cast<QCheckBox*>(control("isOnlyPhoneType"));
        connect(only, &QCheckBox::toggled, control("PhoneType"), &QWidget::setEnabled);
    }
}

// Call this once PatternKey and the field values are in place: the lists load by that key, and the
// phone type's state is taken from the loaded check box.
void TAudioPatternCard::dockLists(bool withIVR) {
    auto dock = [this](ListFrame* frame, const QString& tab) {
        // The tab's own column: the list above its closing stretch, taking the room.
        auto* v = qobject_cast<QVBoxLayout*>(page(tab)->layout());
        v->insertWidget(0, frame, 1);
        // After the first change under a new pattern, cancelling is locked, as reject explains.
        // For an existing pattern the button stays enabled, though entries already changed are not
        // undone by it.
        frame->onChanged = [this] {
            if (isNew)
                cancelButton()->setEnabled(false);
        };
    };
    Files = new TFrameAudioPatternFiles(this);
    dock(Files, QStringLiteral("Аудио файлы"));
    Files->InitFrame(PatternKey);
    // Connection cards pass false here and get no key actions; IVR is then not created.
    if (withIVR) {
        IVR = new TFrameAudioIVR(this);
        dock(IVR, QStringLiteral("IVR"));
        IVR->InitFrame(PatternKey);
    }
    // The toggled signal comes only when the state changes, so a box that is unticked from the
    // start would leave the phone type enabled without this line.
    if (has("isOnlyPhoneType"))
        control("PhoneType")->setEnabled(value("isOnlyPhoneType").asBool());
}

// Binds the named fields, then lets `extra` add parameters that need their own rule, such as the
// kind or the order states. The result tells the accept handler whether the write went through.
bool TAudioPatternCard::save(proc::P_AudioFiles::Code code, const std::vector<std::string>& names,
                             const std::function<void(db::Call&)>& extra) {
    db::Call c("P_AudioFiles");
    c.set("@R", code).set("@UniKey", PatternKey);
    bind(c, names);
    if (extra)
        extra(c);
    // The class name comes from the live object, so an error is logged under the actual card, for
    // example "TFormAddAudioPatternIn.OK" when the name carries no namespace.
    return DbLink().Guard(metaObject()->className() + QStringLiteral(".OK"),
                          [&] { DbLink().conn().execute(c); });
}

namespace {

// Loads one pattern row by its key.
db::Recordset PatternRow(long long key) {
    db::Call c("P_AudioFiles");
    // Narrows the ordinary list request to one row, so the card gets the same columns as the grid.
    // For key 42 the filter reads " AND UniKey=42".
    c.set("@R", proc::P_AudioFiles::Patterns).set("@SelectOrder", " AND UniKey=" + std::to_string(key));
    return OpenAudioRows(QStringLiteral("TFormAddAudioPattern.FormShow"), c);
}

// A new pattern's empty row: its key, 0 when none was made.
long long MakePattern(proc::P_AudioFiles::Code code, int kind) {
    // The row is made with the key as an output parameter, and the fields are stored later by save
    // under that key.
    db::Call c("P_AudioFiles");
    c.set("@R", code).out("@UniKey");
    // The outgoing code gets no @InOut here, so `kind` has no effect for it; SaveOutgoing sets it
    // to 1 on OK.
    if (code == proc::P_AudioFiles::NewConnection || code == proc::P_AudioFiles::NewIncoming)
        c.set("@InOut", kind);
    if (!DbLink().Guard(QStringLiteral("TFrameAudioPattern.New"), [&] { DbLink().conn().execute(c); }))
        return 0;
    const Value& k = c.get("@UniKey");
    // A null key and a failed call both come back as 0, which callers treat as "no pattern to
    // edit".
    return k.isNull() ? 0 : k.asInt();
}

// The lower limit is 1 for all such fields. Spin(..., 3, 100) starts at 3 and accepts 1 to 100.
CardField Spin(const char* name, const QString& caption, int def, int max) {
    CardField f{name, FieldKind::Spin, caption, QString()};
    f.defaultValue = Value(def);
    f.min = 1;
    f.max = max;
    return f;
}

CardField Lookup(const char* name, const QString& caption, const char* param = nullptr) {
    CardField f{name, FieldKind::Lookup, caption, QString()};
    // Set only when the parameter's name differs from the one derived for the field, so a null
    // here leaves that default alone.
    if (param)
        f.param = param;
    return f;
}

CardField Index(const char* name, const QString& caption, const QStringList& items) {
    CardField f{name, FieldKind::Index, caption, QString()};
    f.items = items;
    // Starts on the first item, so these fields hold a value from the beginning and need no check
    // on OK.
    f.defaultValue = Value(0);
    return f;
}

// The field is read from the PatternName column but written to the @AudioName parameter, hence the
// explicit name.
CardField Name() {
    CardField f{"PatternName", FieldKind::Text, QStringLiteral("Наименование аудио шаблона:"), QString()};
    f.maxLength = 128;
    f.param = "@AudioName";
    return f;
}

CardField Enabled() {
    CardField f{"isEnabled", FieldKind::Check, QStringLiteral("шаблон включен"), QString()};
    f.defaultValue = Value(1);
    return f;
}

CardField OnlyPhoneType() {
    // The caption ends in a colon because the phone type drop-down, which has no caption of its
    // own, follows directly below.
    return CardField{"isOnlyPhoneType", FieldKind::Check,
                     QStringLiteral("использовать только для типа телефонного номера:"), QString()};
}

CardField Phone() {
    CardField f{"TransferPhone", FieldKind::Text, QStringLiteral("Номер телефона для перенаправления:"),
                QString()};
    f.maxLength = 128;
    return f;
}

CardField WaitDtmf() {
    CardField f{"WaitInputDTMF", FieldKind::Real, QStringLiteral("ожидать ввод DTMF цифр абонентом (сек)"),
                QString()};
    // Seconds with one decimal, from 0 to 600, starting at 0; half a second can be entered as 0.5.
    f.defaultValue = Value(0.0);
    f.decimals = 1;
    f.min = 0;
    f.max = 600;
    return f;
}

// An empty result means no complaint, the convention the card's checks follow.
QString NameMissing(const FieldCard& card) {
    return card.value("PatternName").asText().empty() ? QStringLiteral("не введено наименование") : QString();
}

}  // namespace

// ---- outgoing ----

TFormAddAudioPattern::TFormAddAudioPattern(QWidget* parent)
    : TAudioPatternCard(QStringLiteral("Аудио шаблон"), parent) {
    setObjectName(QStringLiteral("FormAddAudioPattern"));
    Kind = 1;
    // The last list names the fields that get a clear button. For the three order states the
    // button also matters on saving, since StateParam asks whether it was used.
    layFields(
        {Enabled(), Name(), Lookup("ModuleType", QStringLiteral("Тип заказа (модуля)")),
         Lookup("ZakazPLACE", QStringLiteral("Статус заказа для\nактивации шаблона:"), "@ZakazPlace"),
         Lookup("ZakazPlaceError", QStringLiteral("не удалось дозвониться\nдо клиента:")),
         Lookup("ZakazPlaceSuccess", QStringLiteral("успешно дозвонились \nклиенту:")),
         Index("DriverExist", QStringLiteral("наличие водителя в заказе"), kDriverExist), OnlyPhoneType(),
         Lookup("PhoneType", QString()),
         Lookup("LPSrc", QStringLiteral("Использовать только для службы такси:")),
         Spin("MaxRepeatCount",
              QStringLiteral("Количество попыток дозвониться (при занятости всех линий или абонента):"), 3,
              100),
         Spin("RepeatInterval", QStringLiteral("Интервал в секундах между попытками дозвона:"), 15, 86400),
         Spin("MinConversationTime",
              QStringLiteral("Минимальное время разговора для успешного звонка (сек):"), 5, 86400),
         Spin("DialMaxTime", QStringLiteral("Максимальное время дозвона (сек):"), 60, 86400), WaitDtmf(),
         Index("wait_dtmf_action", QStringLiteral("Действие при окончании ожидания ввода DTMF:"),
               kWaitAction),
         Lookup("wait_dtmf_next_pattern", QStringLiteral("Перейти на другой шаблон:")), Phone()},
        {"ZakazPLACE", "ZakazPlaceError", "ZakazPlaceSuccess", "wait_dtmf_next_pattern"});
    checks.push_back([this] { return NameMissing(*this); });
    checks.push_back(
        [this] { return value("ModuleType").isNull() ? QStringLiteral("Не введен тип модуля") : QString(); });
    // The three order states are left out of the names and added by hand, because an empty state
    // has two different meanings for the procedure.
    onAccept = [this] {
        return save(proc::P_AudioFiles::SaveOutgoing,
                    {"PatternName", "ModuleType", "isEnabled", "MaxRepeatCount", "RepeatInterval",
                     "MinConversationTime", "isOnlyPhoneType", "PhoneType", "WaitInputDTMF", "DriverExist",
                     "LPSrc", "DialMaxTime", "wait_dtmf_action", "wait_dtmf_next_pattern", "TransferPhone"},
                    [this](db::Call& c) {
                        c.set("@InOut", 1)
                            .set("@ZakazPlace", StateParam("ZakazPLACE"))
                            .set("@ZakazPlaceSuccess", StateParam("ZakazPlaceSuccess"))
                            .set("@ZakazPlaceError", StateParam("ZakazPlaceError"));
                    });
    };
}

// Fixes the key, fills the drop-downs, then sets the values, so that stored keys find their items.
// `phoneType` is used for a new pattern alone, while `key` is ignored for one.
void TFormAddAudioPattern::Setup(long long key, long long phoneType, bool newPattern, long long taxiService) {
    isNew = newPattern;
    // If no row could be made the key is 0; Setup still runs to its end, and OpenCard then drops
    // the card unseen.
    PatternKey = newPattern ? MakePattern(proc::P_AudioFiles::NewOutgoing, 1) : key;
    const QString where = QStringLiteral("TFormAddAudioPattern.FormShow");
    setLookup("ModuleType",
              OpenAudioRows(where, db::Call("P_OrderModuleType").set("@R", proc::P_OrderModuleType::List)),
              "UniKey", "ZakazModuleTypeName");
    for (const char* s : {"ZakazPLACE", "ZakazPlaceError", "ZakazPlaceSuccess"})
        setLookup(s, Refs().ref("ZakazPlace"), "ZPLACE", "PLACE_NAME");
    setLookup("PhoneType", Refs().ref("QPhoneTypes"), "UniKey", "PhoneTypeName");
    db::Call services("P_LPSrc");
    // The pattern's current service is passed so that the choice can take it into account; without
    // one, the parameter is null.
    services.set("@R", proc::P_LPSrc::Choice).set("@UniKey", taxiService > 0 ? Value(taxiService) : Value());
    setLookup("LPSrc", OpenAudioRows(where, services), "UniKey", "TaxiName");
    setLookup("wait_dtmf_next_pattern",
              OpenAudioRows(where, db::Call("P_AudioFiles").set("@R", proc::P_AudioFiles::NextPatterns)),
              "UniKey", "PatternName");
    if (newPattern) {
        setWindowTitle(QStringLiteral("Новый исходящий аудио шаблон"));
        // Defaults go first, otherwise they would overwrite the phone type given by the caller.
        setDefaults();
        if (phoneType > 0)
            setValue("PhoneType", Value(phoneType));
    } else {
        setWindowTitle(QStringLiteral("Изменение исходящего аудио шаблона"));
        const db::Recordset row = PatternRow(key);
        // The loop below has to follow this: it notes which states were already empty in the
        // stored row, before the user touches them.
        fillFrom(row, 0);
        for (const char* s : {"ZakazPLACE", "ZakazPlaceError", "ZakazPlaceSuccess"})
            if (value(s).isNull())
                emptyOnOpen_.push_back(s);
    }
    dockLists(true);
}

// Yields the chosen state, -1 for "no state", or NULL when an empty field was neither cleared nor
// empty on opening. State 7 goes out as 7; after the clear button, or if it was empty in the
// stored row, it goes out as -1; untouched in a new pattern, it is NULL.
Value TFormAddAudioPattern::StateParam(const std::string& name) const {
    const Value v = value(name);
    if (!v.isNull())
        return v;
    // The value test above comes first, so a field that was cleared and then chosen again sends
    // the new choice.
    const bool emptyOnOpen = std::find(emptyOnOpen_.begin(), emptyOnOpen_.end(), name) != emptyOnOpen_.end();
    return wasCleared(name) || emptyOnOpen ? Value(-1) : Value();
}

// ---- incoming ----

TFormAddAudioPatternIn::TFormAddAudioPatternIn(QWidget* parent)
    : TAudioPatternCard(QStringLiteral("Аудио шаблон"), parent) {
    setObjectName(QStringLiteral("FormAddAudioPatternIn"));
    Kind = 0;
    // The numbers stored for InPatternType and CallActionIn are positions in these lists, so their
    // order has to be kept.
    layFields({Enabled(), Name(),
               Index("InPatternType", QStringLiteral("Шаблон используется, если:"),
                     {QStringLiteral("абонент есть в справочнике - новый заказ"),
                      QStringLiteral("абонент есть в справочнике - текущий заказ"),
                      QStringLiteral("абонент есть в справочнике - в черном списке"),
                      QStringLiteral("абонент есть в справочнике - не указан адрес Откуда"),
                      QStringLiteral("номера абонента нет в справочнике DORVIK")}),
               Index("CallActionIn", QStringLiteral("Действие при поступлении звонка"),
                     {QStringLiteral("перенаправить вызов"), QStringLiteral("ответить по аудиошаблону")}),
               Phone(), Lookup("Rate", QStringLiteral("Тариф по умолчанию при создании заказа:")),
               Index("DriverExist", QStringLiteral("наличие водителя в заказе"), kDriverExist),
               OnlyPhoneType(), Lookup("PhoneType", QString()), WaitDtmf(),
               Index("wait_dtmf_action", QStringLiteral("Действие при окончании ожидания ввода DTMF:"),
                     kWaitAction),
               Lookup("wait_dtmf_next_pattern", QStringLiteral("Перейти на другой шаблон:"))},
              {"Rate", "wait_dtmf_next_pattern"});
    checks.push_back([this] { return NameMissing(*this); });
    // @InOut is the one extra parameter here. The tariff goes out with the ordinary fields,
    // without the special treatment the outgoing card gives its states.
    onAccept = [this] {
        return save(proc::P_AudioFiles::SaveIncoming,
                    {"PatternName", "InPatternType", "CallActionIn", "TransferPhone", "isEnabled", "Rate",
                     "DriverExist", "WaitInputDTMF", "PhoneType", "isOnlyPhoneType", "wait_dtmf_action",
                     "wait_dtmf_next_pattern"},
                    [](db::Call& c) { c.set("@InOut", 0); });
    };
}

// Follows the same order as the outgoing Setup: key, drop-downs, values, lists.
void TFormAddAudioPatternIn::Setup(long long key, bool newPattern) {
    isNew = newPattern;
    PatternKey = newPattern ? MakePattern(proc::P_AudioFiles::NewIncoming, 0) : key;
    const QString where = QStringLiteral("TFormAddAudioPatternIn.FormShow");
    setLookup("Rate", Refs().ref("P_Rates"), "UniKey", "RateName");
    setLookup("PhoneType", Refs().ref("QPhoneTypes"), "UniKey", "PhoneTypeName");
    // Offers the result of IncomingPatterns, while the outgoing card fills the same field from
    // NextPatterns.
    setLookup("wait_dtmf_next_pattern",
              OpenAudioRows(where, db::Call("P_AudioFiles").set("@R", proc::P_AudioFiles::IncomingPatterns)),
              "UniKey", "PatternName");
    if (newPattern) {
        setWindowTitle(QStringLiteral("Новый входящий аудио шаблон"));
        setDefaults();
        // The tariff the office works by now.
        const db::Recordset& rates = Refs().ref("P_Rates");
        // The default comes from the row the shared reference stands on, not from its first row.
        // When the reference is empty or stands past its end, the tariff stays unset.
        if (!rates.empty() && rates.position() < rates.recordCount())
            setValue("Rate", rates.value("UniKey"));
    } else {
        setWindowTitle(QStringLiteral("Изменение входящего аудио шаблона"));
        fillFrom(PatternRow(key), 0);
    }
    dockLists(true);
}

// ---- connections ----

TFormAddAudioPatternDrv::TFormAddAudioPatternDrv(QWidget* parent)
    : TAudioPatternCard(QStringLiteral("Аудио шаблон"), parent) {
    setObjectName(QStringLiteral("FormAddAudioPatternDrv"));
    // A starting value; Setup replaces it with the actual kind, from 2 to 5 for the menu's
    // connections.
    Kind = 2;
    layFields(
        {Enabled(), Name(),
         Spin("MaxRepeatCount", QStringLiteral("Количество попыток дозвониться первому абоненту:"), 3, 100),
         Spin("RepeatInterval",
              QStringLiteral("Интервал в секундах между попытками дозвона первому абоненту:"), 15, 86400),
         Spin("DialMaxTime", QStringLiteral("Максимальное время дозвона (сек):"), 60, 86400), Phone()});
    checks.push_back([this] { return NameMissing(*this); });
    onAccept = [this] {
        return save(proc::P_AudioFiles::SaveConnection, {"PatternName", "isEnabled", "MaxRepeatCount",
                                                         "RepeatInterval", "DialMaxTime", "TransferPhone"});
    };
}

// Returns false when a new pattern got no key, and the card must not be shown then. That test
// comes before the fields are filled and the lists are docked.
bool TFormAddAudioPatternDrv::Setup(long long key, bool newPattern, int kind) {
    isNew = newPattern;
    Kind = kind;
    if (newPattern) {
        PatternKey = MakePattern(proc::P_AudioFiles::NewConnection, kind);
        if (PatternKey == 0) {
            UiService().message(this, QStringLiteral("Предупреждение"),
                                QStringLiteral("Шаблон данного типа уже существует"), Ui::Warning, Ui::Ok);
            return false;
        }
        setDefaults();
    } else {
        PatternKey = key;
        fillFrom(PatternRow(key), 0);
    }
    setWindowTitle(QStringLiteral("Шаблон для соединения") + QLatin1Char(' ') + AudioPatternKindName(kind));
    // Only the connections that reach an operator call a number of their own.
    auto* f = form(QStringLiteral("Параметры"));
    // Kinds 3 and 4 are the operator connections. For 2 and 5 the whole row is hidden with its
    // label, although the field stays among the names passed to save.
    f->setRowVisible(control("TransferPhone"), kind == 3 || kind == 4);
    dockLists(false);
    return true;
}

// ---- the list ----

TFrameAudioPattern::TFrameAudioPattern(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameAudioPattern"));
    logName = QStringLiteral("TFrameAudioPattern");
    procedure = "P_AudioFiles";
    listCode = proc::P_AudioFiles::Patterns;
    GridColumn enabled("isEnabled", QStringLiteral("-"), 22, Qt::AlignCenter);
    enabled.mark = true;
    GridColumn kind("InOut", QStringLiteral("-"), 22, Qt::AlignCenter);
    // A null kind gets an empty icon instead of being drawn as kind 0.
    kind.picture = [](const db::Value& v) { return v.isNull() ? QIcon() : KindPicture(v.asInt32()); };
    model->setColumns({enabled,
                       kind,
                       {"PatternName", QStringLiteral("Название шаблона"), 220},
                       {"PLACE_NAME", QStringLiteral("Статус заказа для активации"), 160},
                       {"ZakazModuleTypeName", QStringLiteral("Тип заказа"), 130},
                       {"DriverExistName", QStringLiteral("Наличие водителя"), 120},
                       {"TaxiName", QStringLiteral("Служба такси"), 120},
                       {"UniKey", QStringLiteral("Ключ"), 50, Qt::AlignRight | Qt::AlignVCenter},
                       {"PatternTypeName", QStringLiteral("Тип шаблона"), 120}});
    model->applyWidths(MainGrid);
    // Names the stored column layout that InitFrame loads.
    useGridLayout(QStringLiteral("FrameAudioPattern"), QStringLiteral("аудио шаблонов"));

    QAction* add = addAction(QStringLiteral("New"), QStringLiteral("Новый шаблон"),
                             QStringLiteral("AudioPatternNew"), true, [] {});
    auto* menu = new QMenu(this);
    // The menu shows 5 before 4, so each number is paired with its name here instead of being
    // counted off. The captions come from AudioPatternKindName.
    const std::pair<const char*, int> kinds[] = {{"NewIn", 0},           {"NewOut", 1},
                                                 {"NewDriverClient", 2}, {"NewDriverOperator", 3},
                                                 {"NewClientDriver", 5}, {"NewClientOperator", 4}};
    for (const auto& [name, k] : kinds) {
        QAction* a = menu->addAction(AudioPatternKindName(k));
        a->setObjectName(QString::fromLatin1(name));
        // `k` is captured by value, so each menu entry keeps its own kind after the loop ends.
        connect(a, &QAction::triggered, this, [this, k] { New(k); });
    }
    add->setMenu(menu);
    if (auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(add)))
        b->setPopupMode(QToolButton::InstantPopup);
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("AudioPatternUp"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("AudioPatternDel"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("AudioFiles"), QStringLiteral("Аудио файлы"), QString(), false,
              [this] { AudioFiles(); });
    // Both visibility and enabled state are checked, so a double click cannot open a card the user
    // has no right to edit.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Update")); a->isVisible() && a->isEnabled())
            Update();
    });
    // "Обновить" sits after the pattern actions, as the toolbar reads.
    QAction* refresh = action(QStringLiteral("Refresh"));
    // Removing the action from the toolbar does not destroy it. It is put back in front of
    // "AudioFiles", that is, between "Delete" and "AudioFiles".
    toolBar->removeAction(refresh);
    toolBar->insertAction(action(QStringLiteral("AudioFiles")), refresh);
}

// Rights go first because the menu entries copy the button's state; the columns are restored
// before the rows are read.
void TFrameAudioPattern::InitFrame() {
    applyRights();
    // The kinds' entries follow the new button's right.
    for (QAction* a : action(QStringLiteral("New"))->menu()->actions())
        a->setEnabled(action(QStringLiteral("New"))->isEnabled());
    loadGridLayout();
    Refresh();
}

namespace {

// Builds the card for a kind and sets it up, giving null when there is no pattern to edit. Kinds
// other than 0 and 1 go to the connection card. The caller owns the result.
std::unique_ptr<TAudioPatternCard> OpenCard(int kind, long long key, bool isNew, const ListFrame* list) {
    if (kind == 1) {
        auto card = std::make_unique<TFormAddAudioPattern>();
        // These come from the grid's current row when an existing pattern is edited; a new one, or
        // a call without a list, passes 0.
        const long long phoneType = list && !isNew ? list->currentValue("PhoneType").asInt() : 0;
        const long long service = list && !isNew ? list->currentValue("LPSrc").asInt() : 0;
        card->Setup(key, phoneType, isNew, service);
        // Setup returns nothing in this card, so the key shows whether the row was made.
        if (card->PatternKey == 0)
            return nullptr;
        return card;
    }
    if (kind == 0) {
        auto card = std::make_unique<TFormAddAudioPatternIn>();
        card->Setup(key, isNew);
        if (card->PatternKey == 0)
            return nullptr;
        return card;
    }
    auto card = std::make_unique<TFormAddAudioPatternDrv>();
    if (!card->Setup(key, isNew, kind))
        return nullptr;
    return card;
}

}  // namespace

// Hands createForCard three steps: make the row and its card, show the card, and delete the row by
// key. The row exists before the user confirms anything, which is why a deletion step is needed.
long long TFrameAudioPattern::New(int kind) {
    // The right is tested here too, so it also holds when the call does not come from the menu.
    if (!action(QStringLiteral("New"))->isEnabled())
        return 0;
    std::unique_ptr<TAudioPatternCard> card;
    return createForCard(
        [&] {
            // The card lives in the outer variable, as the second step shows the same object the
            // first one created. Key 0 reports that nothing was made.
            card = OpenCard(kind, 0, true, nullptr);
            return card ? card->PatternKey : 0LL;
        },
        [&](long long) { return UiService().exec(*card) == QDialog::Accepted; },
        [&](long long key) {
            // Removes the prepared row directly, without the question Delete asks, since the user
            // has not saved this pattern.
            db::Call c(procedure);
            c.set("@R", proc::P_AudioFiles::DeletePattern).set("@UniKey", key);
            DbLink().Guard(logName + QStringLiteral(".New"), [&] { DbLink().conn().execute(c); });
        });
}

void TFrameAudioPattern::Update() {
    if (model->recordset().empty())
        return;
    // Remembered before the card opens, so the list can return to the same pattern after it is
    // read again.
    const long long key = currentKey();
    std::unique_ptr<TAudioPatternCard> card = OpenCard(currentValue("InOut").asInt32(), key, false, this);
    if (!card)
        return;
    const bool ok = UiService().exec(*card) == QDialog::Accepted;
    // Entries and key actions are written at once, so the list reads again either way.
    (void)ok;
    Refresh();
    locate(key);
}

// Asks first and takes the key from the current row, so nothing may move the selection between the
// question and the call.
void TFrameAudioPattern::Delete() {
    if (model->recordset().empty() || !AskAudioDelete(this))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_AudioFiles::DeletePattern).set("@UniKey", currentKey());
    write(c, true, false);
}

void TFrameAudioPattern::AudioFiles() {
    // The library is opened to be worked in, so the phrase chosen with OK is ignored.
    PickAudioPhrase(0);
}

}  // namespace dorvik::desktop
