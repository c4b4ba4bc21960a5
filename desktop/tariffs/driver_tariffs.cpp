// Driver tariffs: the dialog of one driver tariff row, the mass change of a client
// tariff's driver tariffs, driver tariff groups with their items, and the mass setting of
// a group.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_DriverTaksaGroup.h"
#include "database/procedures/codes/P_DriverTaksaItem.h"
#include "database/procedures/codes/P_TAKSA.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/geography/offers.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_layout.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

using K = FieldKind;
using V = db::Value;

// A mass change over all drivers: the long command time-out and the wait cursor.
void ExecuteLong(db::Call& c) {
    // The time-out comes from the server settings, but a value of zero or less is raised to 1
    // second.
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        DbLink().conn().execute(c);
    } catch (...) {
        // Qt stacks override cursors, so each set needs exactly one restore. Without this branch a
        // failed procedure would leave the whole program showing the wait cursor; the exception
        // still goes on to the caller.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// The current day at midnight. Start dates are compared with it so that any moment of today is
// still accepted, and adding 86400 seconds gives the start of tomorrow.
db::DateTime Today() {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    return db::DateTime::FromCivil(y, mo, d);
}

// Finds the row whose key column equals the given key and returns its text column. The forms use
// it to show the explanation of the chosen tariff type. A null key or one that is not in the rows
// gives an empty string, which blanks the label.
QString Comment(const db::Recordset& rows, const char* keyColumn, const char* textColumn,
                const db::Value& key) {
    for (std::size_t r = 0; !key.isNull() && r < rows.recordCount(); ++r)
        if (rows.row(r)[static_cast<std::size_t>(rows.columnIndex(keyColumn))].asInt() == key.asInt())
            return QString::fromStdString(
                rows.row(r)[static_cast<std::size_t>(rows.columnIndex(textColumn))].asText());
    return {};
}

// Hides or shows a field together with its caption. The card may hold several form layouts, one or
// more per page, and labelForField() gives null in those that do not contain the control, so all
// of them are tried.
void Show(FieldCard& f, const std::string& name, bool shown) {
    QWidget* w = f.control(name);
    w->setVisible(shown);
    for (QFormLayout* form : f.findChildren<QFormLayout*>())
        if (QWidget* l = form->labelForField(w))
            l->setVisible(shown);
}

// The driver tariff fields a type shows: percent, fixed charge, X, the default flag.
struct TypeView {
    // The last member, known, tells whether the type is one of the simple ones handled in
    // ViewOf(). The forms use it to decide if the default flag and the comment should be updated
    // at all.
    bool percent, fixed, x, flag, known;
};
TypeView ViewOf(const db::Value& type) {
    // Types start at 0, so a missing type is mapped to -1 to keep it apart from type 0. For
    // example, type 0 shows percent and fixed charge, type 1 adds X, and type 3 shows the fixed
    // charge alone. Type 5 falls through to the unknown result, and TFormAddTaksa handles it
    // separately.
    const int t = type.isNull() ? -1 : type.asInt32();
    if (t == 0)
        return {true, true, false, true, true};
    if (t == 1)
        return {true, true, true, true, true};
    if (t >= 2 && t <= 4)
        return {false, true, false, false, true};
    return {false, false, false, false, false};
}

void ShowSeconds(FieldCard& f, const char* name) {
    // The control must already exist as a QTimeEdit, so call this after addFields(). Without the
    // seconds in the format, a value such as 23:59:59 would look like 23:59.
    qobject_cast<QTimeEdit*>(f.control(name))->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

std::vector<CardField> TaksaFields() {
    // Shared by the single-row dialog and the mass change, so both offer the same tariff fields.
    // The names matter beyond the screen: bind() receives them when the mass change builds its
    // call, so renaming one here means renaming it there too.
    return {{"TaksaType", K::Lookup, QStringLiteral("Тип тарифа водителя:"), ""},
            {"TAXI_percent", K::Number, QStringLiteral("Процент с заказа"), "", V(0.0)},
            {"TAXI_taksa", K::Money, QStringLiteral("Фиксированный сбор в валюте"), "", V(0)},
            {"taxi_calc", K::Money, QStringLiteral("Значение X"), "", V(0)},
            {"isDefault", K::Check,
             QStringLiteral("использовать по умолчанию, если нет привязки к тарифу клиента"), "", V(false)}};
}

}  // namespace

// ---- one driver tariff row ----

TFormAddTaksa::TFormAddTaksa(QWidget* parent) : FieldCard(QStringLiteral("Тариф"), parent) {
    setObjectName(QStringLiteral("FormAddTaksa"));
    form(QString())->addRow(new QLabel(QStringLiteral("Введите тарифы и период их действия"), this));
    form(QString())->addRow(
        new QLabel(QStringLiteral("Если тариф еще действует, можете оставить дату окончания пустой"), this));
    addFields({{"DATEIN", K::Date, QStringLiteral("Действует с"), ""},
               {"DATEOUT", K::Date, QStringLiteral("Действует по"), ""}});
    addFields(TaksaFields());
    addFields({{"Rate", K::Lookup, QStringLiteral("Тариф для клиентов:"), ""},
               {"DriverTaksaGroupKey", K::Lookup, QStringLiteral("Комплексный тариф:"), ""}});
    // The card's fields all sit on the unnamed main page, so the tab area has nothing to show.
    tabs()->hide();
    comment = new QLabel(this);
    comment->setWordWrap(true);
    form(QString())->addRow(comment);
    CurrencyBeside(*this, "TAXI_taksa");
    auto* pick = new QPushButton(QStringLiteral("..."), this);
    pick->setObjectName(QStringLiteral("PickRate"));
    ButtonsBeside(form(QString()), control("Rate"), {pick});
    // An empty pick keeps the tariff chosen before.
    connect(pick, &QPushButton::clicked, this, [this] {
        const db::Value cur = value("Rate");
        // PickRate() takes 0 for "nothing chosen yet" and returns 0 when nothing was picked, so
        // the null of an empty field is translated before the call.
        if (const std::int32_t k = PickRate(cur.isNull() ? 0 : cur.asInt32(), 0))
            setValue("Rate", db::Value(k));
    });
    connect(qobject_cast<QComboBox*>(control("TaksaType")), &QComboBox::currentIndexChanged, this,
            [this] { ShowType(); });
    // Each check returns an empty string when it passes and the message otherwise. A check that
    // depends on a field passes when that field is empty, leaving the complaint to the check that
    // requires it, so one mistake is not reported twice.
    checks = {
        [this] { return value("DATEIN").isNull() ? QStringLiteral("Не введена дата Начала!") : QString(); },
        [this] {
            const db::Value t = value("TaksaType");
            // Type 5 is the complex tariff and needs a group instead of a client tariff; this
            // check and the next split on that. With no type chosen the client tariff is still
            // demanded.
            return (t.isNull() || t.asInt() != 5) && value("Rate").isNull()
                       ? QStringLiteral("не введен тариф Клиента")
                       : QString();
        },
        [this] {
            const db::Value t = value("TaksaType");
            return !t.isNull() && t.asInt() == 5 && value("DriverTaksaGroupKey").isNull()
                       ? QStringLiteral("Не введен комплексный тариф!")
                       : QString();
        },
        [this] {
            const db::Value in = value("DATEIN"), out = value("DATEOUT");
            // An empty end date means the tariff is still in force and passes. Equal dates are
            // refused, since such a period would have no length.
            return !in.isNull() && !out.isNull() && out.asDateTime() <= in.asDateTime()
                       ? QStringLiteral("Дата начала больше даты окончания!")
                       : QString();
        },
        [this] {
            const db::Value in = value("DATEIN");
            if (Session().user.isAdmin || in.isNull())
                return QString();
            const db::DateTime start = in.asDateTime();
            // A new row may start today or later. An existing row may keep its past start or move
            // it forward, but not further back into the past. With a shown start of 10 March and
            // today 15 March, 10 and 12 March pass while 5 March is refused. A start moved from 20
            // to 17 March passes too, as it is still ahead. Administrators skip the rule.
            const bool early = rowKey == 0 ? start < Today() : (start < shownStart && start < db::Now());
            return early ? QStringLiteral("Дата начала не может быть меньше текущей даты!") : QString();
        },
    };
}

void TFormAddTaksa::Prepare(const db::Value& group) {
    // The rows are kept in the member as well as in the list, because ShowType() later looks up
    // the chosen type's comment in them. They have to be loaded before the list is filled, since
    // filling it can change the selection and call ShowType().
    types = DbLink().conn().open(db::Call("P_TAKSA").set("@R", proc::P_TAKSA::Types));
    setLookup("TaksaType", types, "UniKey", "TaksaName");
    setLookup("Rate", Refs().ref("P_Rates"), "UniKey", "RateName");
    db::Call g("P_DriverTaksaGroup");
    g.set("@R", proc::P_DriverTaksaGroup::Groups).set("@isEnabled", 1).set("@UniKeyDTG", group);
    setLookup("DriverTaksaGroupKey", DbLink().conn().open(g), "UniKeyDTG", "ShortName");
}

void TFormAddTaksa::ShowType() {
    // Runs on each change of the type and brings the visible fields in line with it. Percent,
    // fixed charge and X are only hidden, keeping their values, whereas the default flag, client
    // tariff and group are cleared when they stop applying.
    const db::Value t = value("TaksaType");
    const TypeView v = ViewOf(t);
    const bool complex = !t.isNull() && t.asInt() == 5;
    Show(*this, "TAXI_percent", v.percent);
    Show(*this, "TAXI_taksa", v.fixed);
    Show(*this, "taxi_calc", v.x);
    // With no type or an unfamiliar one, the flag keeps both its visibility and its value. For
    // types 2 to 4 and the complex type it is hidden and unticked, so a tick made under another
    // type cannot be stored unseen.
    if (v.known || complex) {
        Show(*this, "isDefault", v.flag);
        if (!v.flag)
            setValue("isDefault", db::Value(false));
    }
    // The client tariff and the complex tariff exclude one another.
    Show(*this, "Rate", !complex);
    Show(*this, "DriverTaksaGroupKey", complex);
    // Clearing the hidden side keeps a row from carrying both keys. Going from type 0 to type 5
    // empties the client tariff; going back empties the group, and the client tariff must be
    // chosen again.
    if (complex)
        setValue("Rate", db::Value());
    if (v.known)
        setValue("DriverTaksaGroupKey", db::Value());
    comment->setText(v.known || complex ? Comment(types, "UniKey", "Comment", t) : QString());
}

// ---- mass change of a client tariff's driver tariffs ----

TFormRateChangeDriver::TFormRateChangeDriver(QWidget* parent)
    : FieldCard(QStringLiteral("Изменение водителям тарифа"), parent) {
    setObjectName(QStringLiteral("FormRateChangeDriver"));
    form(QString())->addRow(
        new QLabel(QStringLiteral("Тариф будет изменен только у водителей, у которых он на данный момент\n"
                                  "существует. Предыдущее значение тарифа будет закрыто датой начала\n"
                                  "действия нового тарифа."),
                   this));
    addFields({{"DATEIN", K::Date, QStringLiteral("Действует с"), ""}});
    addFields(TaksaFields());
    const QString filter = QStringLiteral("Фильтр водителей для смены тарифа:");
    addFields({{"CarType", K::Lookup, QStringLiteral("Тип транспортного средства:"), filter},
               {"GeoRegion", K::Lookup, QStringLiteral("Район/город работы:"), filter}});
    comment = new QLabel(this);
    form(QString())->addRow(comment);
    CurrencyBeside(*this, "TAXI_taksa");
    // The type: what the picker gives replaces the choice (nothing picked is key 0), the
    // clear button chooses 0. The region: only a region picked replaces it; clearing empties it.
    PickAndClear(
        *this, "CarType", [](std::int32_t cur) { return PickTransportType(cur); }, false, db::Value(0));
    PickAndClear(
        *this, "GeoRegion", [](std::int32_t cur) { return PickGeoRegion(0, cur); }, true);
    // A shorter form of TFormAddTaksa::ShowType(): this card has neither a client tariff field nor
    // a group, so type 5 is treated like any unfamiliar type, with the three amounts hidden and
    // the comment left empty.
    connect(qobject_cast<QComboBox*>(control("TaksaType")), &QComboBox::currentIndexChanged, this, [this] {
        const TypeView v = ViewOf(value("TaksaType"));
        Show(*this, "TAXI_percent", v.percent);
        Show(*this, "TAXI_taksa", v.fixed);
        Show(*this, "taxi_calc", v.x);
        if (v.known) {
            Show(*this, "isDefault", v.flag);
            if (!v.flag)
                setValue("isDefault", db::Value(false));
        }
        comment->setText(v.known ? Comment(types, "UniKey", "Comment", value("TaksaType")) : QString());
    });
    checks = {
        [this] { return value("DATEIN").isNull() ? QStringLiteral("Не введена дата Начала!") : QString(); }};
    // The change runs while the dialog is still open, and the number reported is the one the
    // procedure returned. If the call throws, neither the message nor the true result is reached.
    onAccept = [this] {
        const long long n = ChangeDriversTaksa();
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Тариф был изменен ") + QString::number(n), Ui::Info, Ui::Ok);
        return true;
    };
}

void TFormRateChangeDriver::LoadRate(long long key, const QString& name) {
    // Must be called before the dialog is shown, and once per dialog, because each call inserts
    // another caption row at the top. The key stored here is what ChangeDriversTaksa() sends as
    // @Rate.
    rate = key;
    form(QString())->insertRow(0, QStringLiteral("Тариф клиента:"), new QLabel(name, this));
    types = DbLink().conn().open(db::Call("P_TAKSA").set("@R", proc::P_TAKSA::Types));
    setLookup("TaksaType", types, "UniKey", "TaksaName");
    setLookup("CarType", Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");
    setLookup("GeoRegion", Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    // The defaults go in first and the two values below replace them; the other way round they
    // would be wiped. Setting the type also triggers the handler that reads `types`, which is why
    // the lists are loaded earlier.
    setDefaults();
    setValue("TaksaType", db::Value(0));
    // Midnight of tomorrow: opened at any time on 15 March, the form proposes 16 March 00:00.
    setValue("DATEIN", db::Value(db::DateTime{Today().secs + 86400}));
}

long long TFormRateChangeDriver::ChangeDriversTaksa() {
    db::Call c("P_TAKSA");
    // @UniKey is an output here and brings back a count, not a key: the caller shows it as the
    // number of changes made.
    c.set("@R", proc::P_TAKSA::ChangeAtDrivers).set("@Rate", rate).out("@UniKey");
    bind(c, {"DATEIN", "TAXI_percent", "TAXI_taksa", "TaksaType", "taxi_calc", "isDefault", "CarType",
             "GeoRegion"});
    // The procedure may touch many drivers, so it runs under the long time-out and not through a
    // plain execute().
    ExecuteLong(c);
    return c.get("@UniKey").asInt();
}

// ---- driver tariff groups ----

TFrameDriverTaksaGroup::TFrameDriverTaksaGroup(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDriverTaksaGroup"));
    logName = QStringLiteral("TFrameDriverTaksaGroup");
    procedure = "P_DriverTaksaGroup";
    listCode = proc::P_DriverTaksaGroup::Groups;
    keyField = "UniKeyDTG";
    std::vector<GridColumn> cols{{"IsEnabled", QStringLiteral("-"), 16},
                                 {"ShortName", QStringLiteral("Название тарифа"), 160},
                                 {"TimeChangingStr", QStringLiteral("Время изм."), 70},
                                 {"ClearingPercent", QStringLiteral("Компенсация %"), 90},
                                 {"ClearingFixed", QStringLiteral("Компенсация у.е."), 100},
                                 {"DateCreate", QStringLiteral("Дата создания"), 120},
                                 {"UserCreateFIO", QStringLiteral("Создал"), 140},
                                 {"LongName", QStringLiteral("Описание"), 300}};
    cols[0].picture = FlagPicture(25, 13);
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // Called for each load of the list, so it reads the current state of onlyEnabled. A null
    // instead of 1 drops the restriction, which is the state the toggle button labels "Все".
    filterParams = [this](db::Call& c) {
        c.set("@isEnabled", onlyEnabled ? db::Value(1) : db::Value());
        c.set("@UniKeyDTG", db::Value());
    };
    QAction* refresh = action(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Обновить информацию с сервера."));
    // The inherited refresh action is taken out and put back further down, so that it stands after
    // the editing buttons. Only its place on the bar changes; the action itself stays the same
    // object.
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("TaksaNew"), QStringLiteral("Новый"), QStringLiteral("DriverTaksaGroupNew"),
              true, [this] { NewGroup(); })
        ->setToolTip(QStringLiteral("Добавить новый групповой тариф."));
    addAction(QStringLiteral("TaksaUpdate"), QStringLiteral("Изменить"),
              QStringLiteral("DriverTaksaGroupUpdate"), true, [this] { UpdateGroup(); })
        ->setToolTip(QStringLiteral("Редактировать"));
    addAction(QStringLiteral("TaksaDel"), QStringLiteral("Удалить"), QStringLiteral("DriverTaksaGroupDel"),
              true,
              [this] {
                  if (model->recordset().empty())
                      return;
                  if (UiService().message(this, QStringLiteral("ДОРВИК"),
                                          QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                                          Ui::YesNo) != Ui::Yes)
                      return;
                  db::Call c(procedure);
                  c.set("@R", proc::P_DriverTaksaGroup::Delete).set("@UniKeyDTG", currentValue("UniKeyDTG"));
                  DbLink().conn().execute(c);
                  // The key parameter doubles as the answer. Null, zero or a negative value counts
                  // as deleted and reloads the list; a positive one means the group is still used
                  // by drivers, and the list is left as it is.
                  if (c.get("@UniKeyDTG").isNull() || c.get("@UniKeyDTG").asInt() <= 0)
                      Refresh();
                  else
                      UiService().message(this, QStringLiteral("ДОРВИК"),
                                          QStringLiteral("Данный тариф уже используется водителями"),
                                          Ui::Warning, Ui::Ok);
              })
        ->setToolTip(QStringLiteral("Удалить"));
    addAction(QStringLiteral("isEnabled"), QStringLiteral("Действующие"), QString(), false, [this] {
        onlyEnabled = !onlyEnabled;
        // The flag is flipped before the caption is chosen and the list reloaded, so both describe
        // the new state.
        action(QStringLiteral("isEnabled"))
            ->setText(onlyEnabled ? QStringLiteral("Работающие") : QStringLiteral("Все"));
        Refresh();
    })->setToolTip(QStringLiteral("Действующие/старые тарифы."));
    toolBar->addAction(refresh);
    addAction(QStringLiteral("UpdateRates"), QStringLiteral("Установка Водителям"), QString(), true,
              [this] { SetToDrivers(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click bypasses the button, so it has to respect the button's state itself;
        // otherwise a user without the right to edit could still open the card.
        if (action(QStringLiteral("TaksaUpdate"))->isEnabled())
            UpdateGroup();
    });
}

void TFrameDriverTaksaGroup::InitFrame(bool ro) {
    readOnly = ro;
    applyRights();
    Refresh();
}

namespace {
long long GroupKey(const ListFrame& f) {
    return f.currentValue("UniKeyDTG").asInt();
}

// Shared by the new and the edit path, which is possible because a new group already exists in the
// database by the time its card is saved. It reports true whenever the call returns, so a failure
// has to arrive as an exception.
bool SaveGroup(TFormAddDriverTaksaGroup& f) {
    db::Call c("P_DriverTaksaGroup");
    c.set("@R", proc::P_DriverTaksaGroup::Change).set("@UniKeyDTG", f.group);
    f.bind(c, {"ShortName", "LongName", "isEnabled", "ClearingPercent", "ClearingFixed", "TimeChanging",
               "HoursChanging"});
    DbLink().conn().execute(c);
    return true;
}
}  // namespace

void TFrameDriverTaksaGroup::NewGroup() {
    // The group is inserted before its card opens, because items are stored under the group's key
    // and can be added while the card is still unsaved. Three steps are handed over: create the
    // group, edit it, and remove it again.
    createForCard(
        [this]() -> long long {
            db::Call c(procedure);
            c.set("@R", proc::P_DriverTaksaGroup::Add)
                .set("@UserCreate", Session().user.CurrentUserUniKey)
                .out("@UniKeyDTG");
            DbLink().conn().execute(c);
            // Null becomes 0, so the steps that follow deal with a plain number and no separate
            // null case.
            return c.get("@UniKeyDTG").isNull() ? 0 : c.get("@UniKeyDTG").asInt();
        },
        [this](long long key) {
            TFormAddDriverTaksaGroup f(this);
            // Defaults must come before SetGroup(), which copies the switching time out of the
            // card for the items frame.
            f.setDefaults();
            f.ShowCreation(db::Value(db::Now()), Session().user.FIO);
            f.SetGroup(key);
            f.onAccept = [&f] { return SaveGroup(f); };
            return UiService().exec(f) == QDialog::Accepted;
        },
        // The group made for the editor goes again, with any items added meanwhile.
        [this](long long key) {
            db::Call d(procedure);
            d.set("@R", proc::P_DriverTaksaGroup::Delete).set("@UniKeyDTG", key);
            DbLink().conn().execute(d);
        });
}

void TFrameDriverTaksaGroup::UpdateGroup() {
    if (model->recordset().empty())
        return;
    TFormAddDriverTaksaGroup f(this);
    // The grid's current row is -1 when nothing is selected, and the first row is used then. The
    // list is known to hold at least one row from the check above.
    f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
    f.ShowCreation(currentValue("DateCreate"),
                   QString::fromStdString(currentValue("UserCreateFIO").asText()));
    f.SetGroup(GroupKey(*this));
    f.onAccept = [&f] { return SaveGroup(f); };
    if (UiService().exec(f) == QDialog::Accepted)
        Refresh();
}

void TFrameDriverTaksaGroup::SetToDrivers() {
    if (model->recordset().empty())
        return;
    // A disabled group is refused here because the setting form lists enabled groups only and
    // preselects this one in its filter.
    if (!currentValue("isEnabled").asBool()) {
        UiService().message(this, QStringLiteral("ДОРВИК"), QStringLiteral("Тариф отключен"), Ui::Warning,
                            Ui::Ok);
        return;
    }
    TFormRateChangeDriverGroup f(this);
    f.InitForm(GroupKey(*this), QString::fromStdString(currentValue("ShortName").asText()));
    UiService().exec(f);
}

TFormAddDriverTaksaGroup::TFormAddDriverTaksaGroup(QWidget* parent)
    : FieldCard(QStringLiteral("Комплексный тариф для водителей"), parent) {
    setObjectName(QStringLiteral("FormAddDriverTaksaGroup"));
    const QString clearing = QStringLiteral("Компенсация за безналичный заказ по умолчанию:");
    // A new group starts disabled, so it is not offered to drivers through the mass setting until
    // someone ticks the box. TimeChanging starts at the last second of the day, which makes new
    // items begin there as well.
    addFields({{"isEnabled", K::Check, QStringLiteral("действующий тариф"), "", V(false)},
               {"ShortName", K::Text, QStringLiteral("Название тарифа (краткое):"), "", V(""), 128},
               {"LongName", K::Text, QStringLiteral("Текстовое описание содержания тарифа (для водителей):"),
                "", V(""), 256},
               {"TimeChanging", K::Time,
                QStringLiteral("Время переключения на данный тариф (при выборе водителем):"), "",
                V(TimeOfDay(23, 59, 59))},
               {"HoursChanging", K::Whole,
                QStringLiteral("или часов (не менее) с момента переключения на предыдущий, часов (0-выкл)"),
                "", V(0)},
               {"ClearingPercent", K::Number, QStringLiteral("Процент от цены заказа для пассажира:"),
                clearing, V(0.0)},
               {"ClearingFixed", K::Number, QStringLiteral("и/или Фиксированная сумма в валюте:"), clearing,
                V(0.0)}});
    ShowSeconds(*this, "TimeChanging");
    Created = AuditLine(*this, QStringLiteral("Дата создания:"), "DateCreate");
    Creator = AuditLine(*this, QStringLiteral("Сотрудник создал:"), "UserCreateFIO");
    items = new TFrameDriverTaksaItems(page(QStringLiteral("Элементы тарифа")));
    auto* v = qobject_cast<QVBoxLayout*>(page(QStringLiteral("Элементы тарифа"))->layout());
    // The items list goes in before the last entry of the page's layout and takes the stretch, so
    // it grows with the window while that entry stays at the bottom.
    v->insertWidget(v->count() - 1, items, 1);
    checks = {
        [this] {
            return value("ShortName").asText().empty() ? QStringLiteral("Не введено название тарифа!")
                                                       : QString();
        },
        [this] {
            return value("LongName").asText().empty() ? QStringLiteral("Не введено описание тарифа!")
                                                      : QString();
        },
    };
    resize(800, 600);
}

void TFormAddDriverTaksaGroup::ShowCreation(const db::Value& when, const QString& who) {
    Created->setText(WhenText(when));
    Creator->setText(who);
}

void TFormAddDriverTaksaGroup::SetGroup(long long key) {
    // The card's fields must be filled before this, by setDefaults() or fillFrom(), since the
    // switching time is read from them. It is handed over before the items are loaded and later
    // sets the start proposed for a new item.
    group = key;
    items->switchTime = value("TimeChanging").asDateTime();
    items->SetGroup(key);
}

// ---- items of a group ----

TFrameDriverTaksaItems::TFrameDriverTaksaItems(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDriverTaksaItems"));
    logName = QStringLiteral("TFrameDriverTaksaItems");
    procedure = "P_DriverTaksaItem";
    listCode = proc::P_DriverTaksaItem::List;
    model->setColumns({{"TaksaName", QStringLiteral("Тип тарифа"), 140},
                       {"DateBegin", QStringLiteral("Действие С"), 120},
                       {"DateEnd", QStringLiteral("Действие ПО"), 120},
                       {"RateName", QStringLiteral("Тариф клиента"), 140},
                       {"Comment", QStringLiteral("Комментарий"), 200}});
    model->applyWidths(MainGrid);
    // The group key is read at each load, so SetGroup() only has to store the key and refresh.
    filterParams = [this](db::Call& c) { c.set("@DriverTaksaGroup", group); };
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { edit(true); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true, [this] { edit(false); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true, [this] {
        if (model->recordset().empty())
            return;
        if (UiService().message(this, QStringLiteral("ДОРВИК"),
                                QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                                Ui::YesNo) != Ui::Yes)
            return;
        db::Call c(procedure);
        c.set("@R", proc::P_DriverTaksaItem::Delete)
            .set("@UniKeyDTI", currentValue("UniKeyDTI"))
            .set("@DriverTaksaGroup", group);
        DbLink().conn().execute(c);
        // The same convention as for groups: a null or non-positive key after the call means the
        // item is gone, while a positive one means drivers still use it.
        if (c.get("@UniKeyDTI").isNull() || c.get("@UniKeyDTI").asInt() <= 0)
            Refresh();
        else
            UiService().message(this, QStringLiteral("ДОРВИК"),
                                QStringLiteral("Данный тариф уже используется водителями"), Ui::Warning,
                                Ui::Ok);
    });
    toolBar->addAction(refresh);
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { edit(false); });
}

void TFrameDriverTaksaItems::SetGroup(long long key) {
    group = key;
    Refresh();
}

// A new item starts at the group's switching time: today while it is still ahead, else tomorrow.
db::DateTime NewItemStart(const db::DateTime& switchTime, const db::DateTime& now) {
    int y, mo, d, h, mi, s, y2, mo2, d2, h2, mi2, s2;
    now.ToCivil(y, mo, d, h, mi, s);
    switchTime.ToCivil(y2, mo2, d2, h2, mi2, s2);
    db::DateTime start = db::DateTime::FromCivil(y, mo, d, h2, mi2, s2);
    // Only the time of day is taken from the switching time. With 23:59:59 and now 15 March 10:00,
    // the result is 15 March 23:59:59; with 06:00:00 it would lie in the past and moves to 16
    // March 06:00:00. A start exactly equal to now also moves a day on.
    if (!(now < start))
        start.secs += 86400;
    return start;
}

void TFrameDriverTaksaItems::edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    TFormAddDriverTaksaItem f(this);
    // Key 0 stands for a new item throughout the form. A false result means the tariff kinds could
    // not be read, and the editor is not opened.
    if (!f.LoadItem(group, isNew ? 0 : currentValue("UniKeyDTI").asInt()))
        return;
    // Set after LoadItem(), because loading applies the defaults and would wipe a start given
    // earlier.
    if (isNew)
        f.setStart(NewItemStart(switchTime, db::Now()));
    f.onAccept = [&f] { return f.Save(); };
    if (UiService().exec(f) == QDialog::Accepted)
        Refresh();
}

// ---- mass setting of a group ----

TFormRateChangeDriverGroup::TFormRateChangeDriverGroup(QWidget* parent)
    : FieldCard(QStringLiteral("Установка тарифа водителям"), parent) {
    setObjectName(QStringLiteral("FormRateChangeDriverGroup"));
    const QString filter = QStringLiteral("Фильтр водителей для смены тарифа:");
    // The first field is when the setting takes effect; the other four only narrow down which
    // drivers are affected.
    addFields({{"TimeChanging", K::Date, QStringLiteral("Действует с"), ""},
               {"CarType", K::Lookup, QStringLiteral("Тип транспортного средства:"), filter},
               {"GeoRegion", K::Lookup, QStringLiteral("Район/город работы:"), filter},
               {"TaksaType", K::Lookup, QStringLiteral("Тип индивидуального тарифа:"), filter},
               {"DTG", K::Lookup, QStringLiteral("Комплексный тариф:"), filter}});
    form(filter)->addRow(
        new QLabel(QStringLiteral("Тариф будет изменен только у водителей, у которых он на данный момент "
                                  "существует, \r\nлибо создан, если не существует. \r\nПредыдущее значение "
                                  "тарифа будет закрыто датой начала действия нового тарифа."),
                   page(filter)));
    checks = {
        [this] {
            return value("TimeChanging").isNull() ? QStringLiteral("Не введена дата Начала!") : QString();
        },
        [this] {
            const db::Value d = value("TimeChanging");
            return !d.isNull() && d.asDateTime() < Today()
                       ? QStringLiteral("Дата начала не может быть меньше текущей даты!")
                       : QString();
        },
        [this] {
            // Key 0 is a real tariff type, so the test is for null and not for zero. The two
            // filters describe different sorts of tariff, so choosing an individual type means
            // emptying the preset group first.
            return !value("TaksaType").isNull() && !value("DTG").isNull()
                       ? QStringLiteral(
                             "Фильтр не может содержать одновременно индивидуальный тариф и комплексный")
                       : QString();
        },
    };
    onAccept = [this] {
        const long long n = Run();
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Тариф был изменен ") + QString::number(n), Ui::Info, Ui::Ok);
        return true;
    };
}

void TFormRateChangeDriverGroup::InitForm(long long key, const QString& shortName) {
    group = key;
    form(QString())->insertRow(0, new QLabel(shortName, this));
    setValue("TimeChanging", db::Value(db::DateTime{Today().secs + 86400}));
    db::Call g("P_DriverTaksaGroup");
    g.set("@R", proc::P_DriverTaksaGroup::Groups).set("@isEnabled", 1).set("@UniKeyDTG", db::Value());
    setLookup("DTG", DbLink().conn().open(g), "UniKeyDTG", "ShortName");
    setLookup("TaksaType", DbLink().conn().open(db::Call("P_TAKSA").set("@R", proc::P_TAKSA::Types)),
              "UniKey", "TaksaName");
    setLookup("CarType", Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");
    setLookup("GeoRegion", Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    // The group being set is preselected in the filter as well. Its list has to be filled before
    // this, and the user can clear it or choose another group to reach other drivers.
    setValue("DTG", db::Value(key));
}

long long TFormRateChangeDriverGroup::Run() {
    db::Call c("P_DriverTaksaGroup");
    // @UniKeyDTG carries the group's key in and the number of changes out, which is the figure the
    // message shows.
    c.set("@R", proc::P_DriverTaksaGroup::SetToDrivers).set("@UniKeyDTG", group);
    bind(c, {"TimeChanging", "CarType", "GeoRegion", "TaksaType", "DTG"});
    ExecuteLong(c);
    return c.get("@UniKeyDTG").asInt();
}

// ---- one item ----

TFormAddDriverTaksaItem::TFormAddDriverTaksaItem(QWidget* parent)
    : FieldCard(QStringLiteral("Элемент комплексного тарифа"), parent) {
    setObjectName(QStringLiteral("FormAddDriverTaksaItem"));
    const QString order = QStringLiteral("С заказа"), period = QStringLiteral("Период"),
                  day = QStringLiteral("Смена"), week = QStringLiteral("Неделя"),
                  cash = QStringLiteral("Для суточных, недельных и за смену тарифов");
    QStringList days{QStringLiteral("понедельник"), QStringLiteral("вторник"), QStringLiteral("среда"),
                     QStringLiteral("четверг"),     QStringLiteral("пятница"), QStringLiteral("суббота"),
                     QStringLiteral("воскресенье")};
    std::vector<CardField> fields{
        {"TaksaType", K::Lookup, QStringLiteral("Тип тарифа:"), "", V(1)},
        // Each moment is a date and a time of day to the second: a group switches at 23:59:59.
        {"DateBegin", K::Day, QStringLiteral("Действует с"), ""},
        {"TimeBegin", K::Time, QStringLiteral(" "), "", V(TimeOfDay(0, 0))},
        {"DateEnd", K::Day, QStringLiteral("Действует по"), ""},
        {"TimeEnd", K::Time, QStringLiteral(" "), "", V(TimeOfDay(23, 59, 59))},
        {"Comment", K::Text, QStringLiteral("Примечание:"), "", V("")},
        {"TaksaFixed", K::Number, QStringLiteral("Фиксированная сумма"), day, V(0.0)},
        {"WeekDayTimeBegin", K::Time, QStringLiteral("Время начала смены"), day, V(TimeOfDay(0, 0))},
        {"WeekDayTimeEnd", K::Time, QStringLiteral("Время окончания смены"), day, V(TimeOfDay(23, 59, 59))},
        {"DayTaksaType",
         K::Index,
         QStringLiteral("Сумма для списания"),
         day,
         V(0),
         0,
         {QStringLiteral("фиксированная"), QStringLiteral("регрессивная")}},
    };
    // Adds TaksaW1 to TaksaW7, one amount per working day for the regressive charge. Only the
    // first carries the full caption; the others are labelled 2 to 7. Save() lists the same seven
    // names.
    for (int i = 1; i <= 7; ++i)
        fields.push_back({"TaksaW" + std::to_string(i), K::Number,
                          i == 1 ? QStringLiteral("Суммы по рабочим дням для регрессивного списания: 1")
                                 : QString::number(i),
                          day, V(0.0)});
    for (CardField f : std::vector<CardField>{
             {"WeekDayBegin", K::Index, QStringLiteral("Первый день недели"), week, V(0), 0, days},
             {"WeekDayEnd", K::Index, QStringLiteral("Последний день недели"), week, V(6), 0, days},
             {"isCheckMinBalance", K::Check, QStringLiteral("списывать при сумме на балансе не менее:"), week,
              V(false)},
             {"MinBalance", K::Number, QStringLiteral(" "), week, V(0.0)},
             {"isOrderExists", K::Check,
              QStringLiteral("проводить списание только при наличии успешных заказов"), week, V(false)},
             {"TaksaPercent", K::Number, QStringLiteral("Процент с заказа"), order, V(0.0)},
             {"TaksaCalc", K::Number, QStringLiteral("Значение X"), order, V(0.0)},
             {"Rate", K::Lookup, QStringLiteral("Тариф для клиентов:"), order},
             {"ClearingPercent", K::Number, QStringLiteral("Процент от цены заказа для пассажира:"), order,
              V(0.0)},
             {"ClearingFixed", K::Number, QStringLiteral("Фиксированная сумма в валюте:"), order, V(0.0)},
             {"ClearingX", K::Number, QStringLiteral("Значение X:"), order, V(0.0)},
             {"isCheckTime", K::Check, QStringLiteral("использовать списание за наличный расчет в период:"),
              period, V(false)},
             {"TaksaCash", K::Lookup, QStringLiteral("Касса (по умолчанию):"), cash},
             {"TaksaCashIn", K::Lookup, QStringLiteral("Операция списания (по умолчанию):"), cash}})
        fields.push_back(f);
    addFields(fields);
    for (const char* t : {"TimeBegin", "TimeEnd", "WeekDayTimeBegin", "WeekDayTimeEnd"})
        ShowSeconds(*this, t);
    // The date and its time stand on one row.
    for (const auto& [date, time] : {std::pair{"DateBegin", "TimeBegin"}, std::pair{"DateEnd", "TimeEnd"}}) {
        // The time's own caption goes: left alone, an empty label out of every layout would lie
        // over the card and take the clicks meant for its fields.
        delete TakeRow(form(QString()), control(time));
        // TakeRow() reports the position the date had, and the combined line goes back to that
        // same place. The time's row lay below the date's, so removing it first did not shift this
        // position.
        int row = -1;
        QWidget* label = TakeRow(form(QString()), control(date), &row);
        auto* line = new QWidget(this);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(control(date));
        h->addWidget(control(time));
        h->addStretch();
        form(QString())->insertRow(row, label, line);
    }
    form(QString())->addRow(
        new QLabel(QStringLiteral("Если тариф еще действует, можете оставить дату окончания пустой"), this));
    CurrencyBeside(*this, "TaksaFixed");
    PickAndClear(
        *this, "Rate", [](std::int32_t cur) { return PickRate(cur, 0); }, true);
    Changed = AuditLine(*this, QStringLiteral("Дата изменения:"), "DateUpdate");
    Changer = AuditLine(*this, QStringLiteral("Сотрудник изменил:"), "UserUpdateFIO");
    // One blank row is there from the start for typing in a period; addPeriod() fills that row
    // before it adds others.
    periods = new QTableWidget(1, 2, page(period));
    periods->setObjectName(QStringLiteral("Periods"));
    periods->setHorizontalHeaderLabels({QStringLiteral(">"), QStringLiteral("<")});
    auto* v = qobject_cast<QVBoxLayout*>(page(period)->layout());
    v->insertWidget(v->count() - 1, periods, 1);
    comment = new QLabel(this);
    comment->setWordWrap(true);
    form(QString())->addRow(comment);
    connect(qobject_cast<QComboBox*>(control("TaksaType")), &QComboBox::currentIndexChanged, this,
            [this] { ShowKind(); });
    separator = QStringLiteral("\r\n");
    checks = {
        [this] { return start().isNull() ? QStringLiteral("Не введена дата Начала!") : QString(); },
        [this] {
            const db::Value in = start(), out = end();
            return !in.isNull() && !out.isNull() && out.asDateTime() <= in.asDateTime()
                       ? QStringLiteral("Дата начала больше даты окончания!")
                       : QString();
        },
        [this] {
            // Applies to new items only. An existing item may well have begun in the past, and its
            // start can be edited by administrators alone, because LoadItem() disables the two
            // fields for everyone else.
            const db::Value in = start();
            return item == 0 && !Session().user.isAdmin && !in.isNull() && in.asDateTime() < Today()
                       ? QStringLiteral("Дата начала не может быть меньше текущей даты!")
                       : QString();
        },
    };
    resize(800, 600);
}

bool TFormAddDriverTaksaItem::LoadItem(long long g, long long i) {
    // The keys are stored first, since the checks and Save() tell a new item from an existing one
    // by them. Then come the kinds, the lists, the defaults and finally the stored row, each step
    // building on the one before.
    group = g;
    item = i;
    if (!DbLink().Guard(QStringLiteral("TFormAddDriverTaksaItem.LoadItem"), [this] {
            kinds = DbLink().conn().open(
                db::Call("P_DriverTaksaGroup").set("@R", proc::P_DriverTaksaGroup::Types));
        }))
        return false;
    setLookup("TaksaType", kinds, "UniKeyDTT", "TaksaName");
    setLookup("TaksaCashIn", DbLink().conn().open(db::Call("P_CashIn").set("@R", proc::P_CashIn::Types)),
              "UNIKEY", "CashInName");
    setLookup("TaksaCash", DbLink().conn().open(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List)),
              "UNIKEY", "CashName");
    setLookup("Rate", Refs().ref("P_Rates"), "UniKey", "RateName");
    // Comes after the lists, so that the default type can be found among their entries, and before
    // the stored row, whose values replace the defaults.
    setDefaults();
    if (item == 0) {
        Changed->setText(WhenText(db::Value(db::Now())));
        Changer->setText(Session().user.FIO);
        // Called explicitly because the combo box signals only a real change of index; if the
        // default left the selection where it was, the pages would not be adjusted.
        ShowKind();
        return true;
    }
    db::Recordset row = DbLink().conn().open(
        db::Call("P_DriverTaksaItem").set("@R", proc::P_DriverTaksaItem::One).set("@UniKeyDTI", item));
    fillFrom(row, 0);
    if (!row.empty()) {
        // Days are stored 1 to 7.
        setValue("WeekDayBegin", db::Value(row["WeekDayBegin"].asInt() - 1));
        setValue("WeekDayEnd", db::Value(row["WeekDayEnd"].asInt() - 1));
        // A stored moment fills two controls, the day and the time, which is why these two go
        // through their own setters after the general fill.
        setStart(row["DateBegin"]);
        setEnd(row["DateEnd"]);
        Changed->setText(WhenText(row["DateUpdate"]));
        Changer->setText(QString::fromStdString(row["UserUpdateFIO"].asText()));
    }
    for (const char* f : {"DateBegin", "TimeBegin"}) control(f)->setEnabled(Session().user.isAdmin);
    db::Recordset times = DbLink().conn().open(
        db::Call("P_DriverTaksaItem").set("@R", proc::P_DriverTaksaItem::Times).set("@UniKeyDTI", item));
    // Each stored period becomes one row of the table, in the order the procedure returns them.
    for (; !times.eof(); times.next())
        addPeriod(times["TimeBegin"].asDateTime(), times["TimeEnd"].asDateTime());
    ShowKind();
    return true;
}

namespace {
db::Value Moment(const FieldCard& f, const char* date, const char* time) {
    // The date decides: with none entered the whole moment is null, whatever the time field shows,
    // because a time control has no empty state. Otherwise the two are combined, for example 15
    // March and 06:30:00 into 15 March 06:30:00.
    const db::Value d = f.value(date);
    if (d.isNull())
        return {};
    return db::Value(JoinDateTime(d.asDateTime(), f.value(time).asDateTime()));
}
}  // namespace

db::Value TFormAddDriverTaksaItem::start() const {
    return Moment(*this, "DateBegin", "TimeBegin");
}
db::Value TFormAddDriverTaksaItem::end() const {
    return Moment(*this, "DateEnd", "TimeEnd");
}

void TFormAddDriverTaksaItem::setStart(const db::Value& v) {
    setValue("DateBegin", v);
    // A null start empties the date and leaves the time alone. start() still returns null then, as
    // it looks at the date first.
    if (!v.isNull())
        setValue("TimeBegin", v);
}

void TFormAddDriverTaksaItem::setEnd(const db::Value& v) {
    setValue("DateEnd", v);
    // An open end puts the time back to the last second of the day. If the user later enters only
    // an end date, the item stays in force through that whole day.
    setValue("TimeEnd", v.isNull() ? db::Value(TimeOfDay(23, 59, 59)) : v);
}

void TFormAddDriverTaksaItem::ShowKind() {
    const db::Value k = value("TaksaType");
    bool o = false, d = false, w = false, c = false;
    // The visible pages come from the flags in the row of the chosen kind, not from fixed type
    // numbers. With no type, or one not found in `kinds`, all flags stay false and the five
    // conditional pages are hidden.
    for (std::size_t r = 0; !k.isNull() && r < kinds.recordCount(); ++r) {
        const auto& row = kinds.row(r);
        if (row[static_cast<std::size_t>(kinds.columnIndex("UniKeyDTT"))].asInt() != k.asInt())
            continue;
        o = row[static_cast<std::size_t>(kinds.columnIndex("ViewO"))].asBool();
        d = row[static_cast<std::size_t>(kinds.columnIndex("ViewD"))].asBool();
        w = row[static_cast<std::size_t>(kinds.columnIndex("ViewDW"))].asBool();
        c = row[static_cast<std::size_t>(kinds.columnIndex("ViewCash"))].asBool();
    }
    // One flag, ViewO, governs both the order page and the period page; the others govern one page
    // each. The names must match those used in the constructor, since page() looks them up by
    // text.
    const std::pair<QString, bool> shown[] = {
        {QStringLiteral("С заказа"), o},
        {QStringLiteral("Период"), o},
        {QStringLiteral("Смена"), d},
        {QStringLiteral("Неделя"), w},
        {QStringLiteral("Для суточных, недельных и за смену тарифов"), c}};
    for (const auto& [p, on] : shown) tabs()->setTabVisible(tabs()->indexOf(page(p)), on);
    comment->setText(Comment(kinds, "UniKeyDTT", "TaksaComment", k));
}

void TFormAddDriverTaksaItem::addPeriod(const db::DateTime& begin, const db::DateTime& end) {
    auto text = [](const db::DateTime& t) {
        int y, mo, d, h, mi, s;
        t.ToCivil(y, mo, d, h, mi, s);
        // Both parts are padded to two digits, so 7:05 becomes "07:05". Save() reads the cells
        // back with the format HH:mm, which expects the leading zero.
        return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0'));
    };
    int row = periods->rowCount() - 1;
    // The blank row made by the constructor takes the first period; afterwards its first cell has
    // text, so later periods are appended below.
    const bool firstEmpty = row == 0 && (!periods->item(0, 0) || periods->item(0, 0)->text().isEmpty());
    if (!firstEmpty) {
        row = periods->rowCount();
        periods->insertRow(row);
    }
    periods->setItem(row, 0, new QTableWidgetItem(text(begin)));
    periods->setItem(row, 1, new QTableWidgetItem(text(end)));
}

bool TFormAddDriverTaksaItem::Save() {
    db::Call c("P_DriverTaksaItem");
    c.set("@R", item ? proc::P_DriverTaksaItem::Save : proc::P_DriverTaksaItem::Add)
        .set("@UserUpdate", Session().user.CurrentUserUniKey);
    // An existing item is addressed by its own key. A new one names its group instead and asks for
    // the key back, which the period calls below rely on.
    if (item)
        c.set("@UniKeyDTI", item);
    else
        c.set("@DriverTaksaGroup", group).out("@UniKeyDTI");
    bind(c, {"TaksaCash",     "TaksaCashIn",       "TaksaType",
             "TaksaPercent",  "TaksaFixed",        "TaksaCalc",
             "MinBalance",    "TaksaW1",           "TaksaW2",
             "TaksaW3",       "TaksaW4",           "TaksaW5",
             "TaksaW6",       "TaksaW7",           "ClearingPercent",
             "ClearingFixed", "WeekDayTimeBegin",  "WeekDayTimeEnd",
             "isOrderExists", "isCheckMinBalance", "DateBegin",
             "DateEnd",       "WeekDayBegin",      "WeekDayEnd",
             "DayTaksaType",  "Comment",           "Rate",
             "ClearingX",     "isCheckTime"});
    // These must follow bind(), which has sent the bare dates and the list positions. The dates
    // are replaced by full moments and the week days by 1 to 7: Monday, position 0, goes out as 1.
    c.set("@DateBegin", start()).set("@DateEnd", end());
    c.set("@WeekDayBegin", db::Value(value("WeekDayBegin").asInt() + 1));
    c.set("@WeekDayEnd", db::Value(value("WeekDayEnd").asInt() + 1));
    DbLink().conn().execute(c);
    if (item)
        return true;
    // The periods of a new item, written once right after it.
    for (int r = 0; r < periods->rowCount(); ++r) {
        const QString b = periods->item(r, 0) ? periods->item(r, 0)->text() : QString();
        const QString e = periods->item(r, 1) ? periods->item(r, 1)->text() : QString();
        // A row needs both ends to count as a period; the untouched blank row is skipped this way.
        if (b.isEmpty() || e.isEmpty())
            continue;
        const QTime tb = QTime::fromString(b, QStringLiteral("HH:mm")),
                    te = QTime::fromString(e, QStringLiteral("HH:mm"));
        // Copying the finished call carries over the new item's key that it returned. Only the
        // action and the two date parameters differ, and here those hold just a time of day, the
        // beginning and end of the period.
        db::Call p = c;
        p.set("@R", proc::P_DriverTaksaItem::AddTime)
            .set("@DateBegin", db::Value(TimeOfDay(tb.hour(), tb.minute())));
        p.set("@DateEnd", db::Value(TimeOfDay(te.hour(), te.minute())));
        DbLink().conn().execute(p);
    }
    return true;
}

// ---- "Где машины" ----

TFrameGeoRegion::TFrameGeoRegion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameGeoRegion"));
    // A static text and nothing else: the frame loads no data and has no actions.
    auto* v = new QVBoxLayout(this);
    auto* text =
        new QLabel(QStringLiteral("Машины на карте.\r\nИспользуйте ДубльГис или Яндекс для отображения.\r\n"
                                  "Подробности в руководстве ДОРВИК."),
                   this);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
}

}  // namespace dorvik::desktop
