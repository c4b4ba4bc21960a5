// The lists hung on a tariff: extra services for new orders and for drivers, exit types,
// taximeter price rows and additional driver charges. Each is written at once.
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>

#include "database/procedures/codes/P_GPX.h"
#include "database/procedures/codes/P_GPXRate.h"
#include "database/procedures/codes/P_RateDriverTaksa.h"
#include "database/procedures/codes/P_RateOtherServicesLink.h"
#include "database/procedures/codes/P_Rates.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_layout.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Shows one kind of list belonging to a tariff and changes its rows in the database. Decl() gives
// the procedure, list code, tariff parameter and columns of a kind, and the frame's constructor
// builds the grid and the buttons from them. SetRate() stores the tariff key and reloads; the
// other methods work on that key. Adding, removing and moving also call onDirectChange, so the
// owner learns that the database has already changed. Taximeter rows and driver charges are edited
// in the two cards at the end, where key 0 means a new row.
const QColor kMarkCell(0xCF, 0xFF, 0x88), kMarkTitle(0x60, 0xB7, 0x00);

// Takes the column by value and returns the coloured copy, so a column can be wrapped in place
// inside the lists of Decl().
GridColumn Marked(GridColumn c) {
    c.color = kMarkCell;
    c.titleColor = kMarkTitle;
    return c;
}

// What differs between the kinds when their rows are loaded. The tariff key travels as @UniKey
// where P_Rates gives the rows and as @Rate for the other procedures, so rateParam has to match
// the procedure beside it.
struct SubListDecl {
    const char* procedure;
    int listCode;
    const char* rateParam;  // the parameter that carries the tariff key
    std::vector<GridColumn> columns;
};

// A new kind needs more than a case here. The constructor, add() and edit() treat a kind they
// don't name by their else branch: add() would write it as an exit type and edit() would open the
// driver charge card.
SubListDecl Decl(RateSubList kind) {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter, centre = Qt::AlignCenter;
    // Both service kinds show the same columns, although their rows come from different
    // procedures.
    const std::vector<GridColumn> services{{"ServiceName", QStringLiteral("Наименование услуги"), 220},
                                           Marked({"MeasureName", QStringLiteral("Единица измерения"), 132}),
                                           {"Price", QStringLiteral("Цена"), 70, right}};
    switch (kind) {
        case RateSubList::AutoServices:
            return {"P_Rates", proc::P_Rates::AutoServices, "@UniKey", services};
        case RateSubList::DriverServices:
            return {"P_RateOtherServicesLink", proc::P_RateOtherServicesLink::List, "@Rate", services};
        case RateSubList::ExitTypes:
            return {"P_Rates",
                    proc::P_Rates::TariffExitTypes,
                    "@UniKey",
                    {{"ZakazExitName", QStringLiteral("Наименование вида завершения заказа"), 453}}};
        case RateSubList::TaximeterRows:
            return {"P_GPXRate",
                    proc::P_GPXRate::OfRate,
                    "@Rate",
                    {{"GPXCalcTypeName", QStringLiteral("Тип тарификации"), 180},
                     {"Price", QStringLiteral("Цена за ед."), 90},
                     {"ValueFrom", QStringLiteral("С"), 40, centre},
                     {"ValueTo", QStringLiteral("ПО"), 40, centre},
                     {"NAMEZONE", QStringLiteral("Зона"), 80},
                     {"DateCreate", QStringLiteral("Дата создания"), 120},
                     Marked({"FIO", QStringLiteral("Создал"), 100})}};
        case RateSubList::DriverCharges:
            return {"P_RateDriverTaksa",
                    proc::P_RateDriverTaksa::List,
                    "@Rate",
                    {{"DATEIN", QStringLiteral("Дата начала"), 120},
                     Marked({"DATEOUT", QStringLiteral("Дата окончания"), 120}),
                     {"drv_taksa", QStringLiteral("Тариф (у.е.)"), 90, right},
                     {"drv_percent", QStringLiteral("Тариф (%)"), 70},
                     {"Comment", QStringLiteral("Описание"), 90}}};
    }
    return {};
}

}  // namespace

// Prepares the list for its kind but loads nothing: the rows come with the first SetRate(), when
// the tariff is known.
TFrameRateSubList::TFrameRateSubList(RateSubList k, QWidget* parent) : ListFrame(parent), kind(k) {
    const SubListDecl d = Decl(kind);
    procedure = d.procedure;
    listCode = d.listCode;
    logName = QStringLiteral("TFrameRateSubList");
    setObjectName(QStringLiteral("SubList%1").arg(static_cast<int>(kind)));
    model->setColumns(d.columns);
    model->applyWidths(MainGrid);
    const std::string param = d.rateParam;
    // The lambda reads rate through this when it is called, so the key last given to SetRate()
    // counts. It holds its own copy of the parameter name, because d ends with the constructor.
    filterParams = [this, param](db::Call& c) { c.set(param, rate); };
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    // These two kinds have values of their own to enter and go through a card. The other three
    // only link an existing service or exit type to the tariff, so they get a picker and no Update
    // button.
    const bool dialogs = kind == RateSubList::TaximeterRows || kind == RateSubList::DriverCharges;
    if (dialogs) {
        addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { edit(true); });
        addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true,
                  [this] { edit(false); });
        connect(MainGrid, &QTableView::doubleClicked, this, [this] { edit(false); });
    } else {
        addAction(QStringLiteral("Add"), QStringLiteral("Добавить"), QString(), true, [this] { add(); });
    }
    // Driver charges get no delete button, which is why remove() just returns for that kind.
    if (kind != RateSubList::DriverCharges)
        addAction(QStringLiteral("Del"),
                  kind == RateSubList::AutoServices || kind == RateSubList::TaximeterRows
                      ? QStringLiteral("Удалить")
                      : QStringLiteral("Убрать"),
                  QString(), true, [this] { remove(); });
    // Refresh goes back behind the add, change and delete buttons; for driver services the
    // separator and the two move buttons still follow it.
    toolBar->addAction(refresh);
    if (kind == RateSubList::DriverServices) {
        toolBar->addSeparator();
        addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QString(), true,
                  [this] { move(proc::P_RateOtherServicesLink::MoveUp); });
        addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QString(), true,
                  [this] { move(proc::P_RateOtherServicesLink::MoveDown); });
    }
}

// The key has to be stored before Refresh(), because filterParams passes rate to the list call.
// The other way round the grid would show the rows of the previous tariff.
void TFrameRateSubList::SetRate(long long key) {
    rate = key;
    Refresh();
}

// Picks first and writes second. A picked key of 0 means nothing was chosen, and then neither the
// database is touched nor the owner told. Exit types come from the orders' hook, both kinds of
// service from the shared service picker.
void TFrameRateSubList::add() {
    long long picked = 0;
    if (kind == RateSubList::ExitTypes) {
        picked = OrdersHook().PickZakazExitType(0, true);
    } else {
        TAdditionalService s;
        PickAdditionalService(0, s);
        picked = s.ServiceKey;
    }
    if (picked == 0)
        return;
    // The procedure set by Decl() serves for writing too. Auto services and exit types both go to
    // P_Rates and differ in the code and in the name under which the picked key is passed; the
    // driver services' link also takes the current user.
    db::Call c(procedure);
    if (kind == RateSubList::AutoServices)
        c.set("@R", proc::P_Rates::AutoServiceAdd).set("@UniKey", rate).set("@OtherService", picked);
    else if (kind == RateSubList::DriverServices)
        c.set("@R", proc::P_RateOtherServicesLink::Add)
            .set("@Rate", rate)
            .set("@OtherService", picked)
            .set("@User", Session().user.CurrentUserUniKey);
    else
        c.set("@R", proc::P_Rates::ExitTypeAdd).set("@UniKey", rate).set("@ZakazExitType", picked);
    DbLink().conn().execute(c);
    Refresh();
    // Called after the write, when the change is already in the database. The tariff editor uses
    // it to disable its Cancel button; a frame without an owner's callback skips it.
    if (onDirectChange)
        onDirectChange();
}

// Asks, then deletes by whatever identifies the row in its kind: a service by tariff and service
// key, an exit type by tariff and the row's ZakazExitType value, a taximeter row by its own key
// alone.
void TFrameRateSubList::remove() {
    if (model->recordset().empty())
        return;
    const QString question = kind == RateSubList::AutoServices
                                 ? QStringLiteral("Вы действительно хотите удалить?")
                                 : QStringLiteral("Вы действительно хотите убрать из списка ?");
    if (UiService().message(this, QStringLiteral("ДОРВИК"), question, Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    switch (kind) {
        case RateSubList::AutoServices:
            c.set("@R", proc::P_Rates::AutoServiceRemove)
                .set("@UniKey", rate)
                .set("@OtherService", currentKey());
            break;
        case RateSubList::DriverServices:
            c.set("@R", proc::P_RateOtherServicesLink::Remove)
                .set("@Rate", rate)
                .set("@OtherService", currentKey());
            break;
        case RateSubList::ExitTypes:
            c.set("@R", proc::P_Rates::ExitTypeRemove)
                .set("@UniKey", rate)
                .set("@ZakazExitType", currentValue("ZakazExitType"));
            break;
        case RateSubList::TaximeterRows:
            c.set("@R", proc::P_GPXRate::Delete).set("@UniKey", currentKey());
            break;
        case RateSubList::DriverCharges:
            return;
    }
    DbLink().conn().execute(c);
    Refresh();
    if (onDirectChange)
        onDirectChange();
}

// The buttons for it exist for driver services only. The lambda adds the tariff, the service and
// its present Pos to the call that moveCurrent() prepares, taking them from the row that is
// current at that moment.
void TFrameRateSubList::move(proc::P_RateOtherServicesLink::Code code) {
    if (model->recordset().empty())
        return;
    moveCurrent(code, [this](db::Call& c) {
        c.set("@Rate", rate).set("@OtherService", currentKey()).set("@Pos", currentValue("Pos"));
    });
    if (onDirectChange)
        onDirectChange();
}

// Opens the card that fits the kind, with key 0 for a new row. The list is reloaded only after an
// accepted card; a cancelled one leaves the grid as it was.
void TFrameRateSubList::edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    const long long key = isNew ? 0 : currentKey();
    // No current cell gives -1, which becomes 0. For a new row the number isn't used, as the card
    // then gets no recordset.
    const std::size_t row = static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row()));
    bool ok = false;
    if (kind == RateSubList::TaximeterRows) {
        TFormAddGPXRate f(this);
        // This card takes its values from the list's own recordset and uses the pointer only while
        // loading, so the reload after the card does not disturb it. The driver charge card below
        // reads its row again by key.
        f.LoadGPXRate(key, rate, isNew ? nullptr : &model->recordset(), row);
        f.onAccept = [&f] { return f.Save(); };
        ok = UiService().exec(f) == QDialog::Accepted;
    } else {
        TFormAddRateDriverTaksa f(this);
        f.LoadRateDriverTaksa(key, rate);
        f.onAccept = [&f] { return f.Save(); };
        ok = UiService().exec(f) == QDialog::Accepted;
    }
    if (ok)
        Refresh();
}

// ---- taximeter price row ----

TFormAddGPXRate::TFormAddGPXRate(QWidget* parent) : FieldCard(QStringLiteral("Тариф таксометра"), parent) {
    addFields({{"GPXCalcType", FieldKind::Lookup, QStringLiteral("Тип тарификации:"), ""},
               {"Price", FieldKind::Number, QStringLiteral("Цена за единицу измерения:"), "", db::Value(1.0)},
               {"ValueFrom", FieldKind::Number, QStringLiteral("Начиная со значения:"), "", db::Value(0.0)},
               {"ValueTo", FieldKind::Number, QStringLiteral("Заканчивая значением:"), "", db::Value(0.0)},
               {"ZoneKey", FieldKind::Lookup, QStringLiteral("Ценовая зона"), ""}});
    // The fields name no page, so they stand on the card itself and the tabs would have nothing to
    // show.
    tabs()->hide();
    comment = new QLabel(this);
    comment->setWordWrap(true);
    form(QString())->addRow(new QLabel(
        QStringLiteral("Чтобы тариф действовал без ограничения, установите конечное значение в 0."), this));
    form(QString())->addRow(comment);
    Created = AuditLine(*this, QStringLiteral("Дата создания:"), "DateCreate");
    Creator = AuditLine(*this, QStringLiteral("Сотрудник создал:"), "FIO");
    // A row without a zone applies by default; the button takes the zone away.
    auto* noZone = new QPushButton(QStringLiteral("X"), this);
    noZone->setObjectName(QStringLiteral("ClearZoneKey"));
    ButtonsBeside(form(QString()), control("ZoneKey"), {noZone});
    connect(noZone, &QPushButton::clicked, this, [this] { setValue("ZoneKey", db::Value()); });
    // The price has to be above 0: the default of 1 passes, 0 and negative prices are refused.
    checks = {
        [this] {
            return value("GPXCalcType").isNull() ? QStringLiteral("Не введен тип тарификации!") : QString();
        },
        [this] {
            return value("Price").asDouble() <= 0 ? QStringLiteral("Цена должна быть больше 0!") : QString();
        },
    };
    // Follows the chosen calculation type: shows its comment for the operator, and hides the upper
    // bound when isValueTo is off for that type. With no type chosen, or none found, the comment
    // is empty and the bound stays visible.
    if (auto* c = qobject_cast<QComboBox*>(control("GPXCalcType")))
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            const db::Value t = value("GPXCalcType");
            bool upper = true;
            QString text;
            for (std::size_t r = 0; !t.isNull() && r < calcTypes.recordCount(); ++r) {
                const auto& row = calcTypes.row(r);
                // Rows are matched by key and not by their place in the combo box, so the two need
                // not be in the same order.
                if (row[static_cast<std::size_t>(calcTypes.columnIndex("UniKey"))].asInt() != t.asInt())
                    continue;
                text = QString::fromStdString(
                    row[static_cast<std::size_t>(calcTypes.columnIndex("CommentForOperator"))].asText());
                upper = row[static_cast<std::size_t>(calcTypes.columnIndex("isValueTo"))].asBool();
            }
            comment->setText(text);
            control("ValueTo")->setVisible(upper);
            // The caption is a separate widget of the form row; it has to be switched together
            // with the field or it would be left standing alone.
            if (QWidget* l = form(QString())->labelForField(control("ValueTo")))
                l->setVisible(upper);
        });
}

// Fills the card for a stored row, or for a new one when rows is null. The lookups get their
// choices first, then the defaults go in, and a stored row overwrites these.
void TFormAddGPXRate::LoadGPXRate(long long k, long long r, const db::Recordset* rows, std::size_t row) {
    key = k;
    rate = r;
    // Kept in the form because the handler of the type's combo box searches it. It has to be
    // filled before setLookup() and the value changes after it, or the handler could find neither
    // comment nor bound setting.
    calcTypes = DbLink().conn().open(db::Call("P_GPX").set("@R", proc::P_GPX::TariffCalcTypes));
    setLookup("GPXCalcType", calcTypes, "UniKey", "GPXCalcTypeName");
    setLookup("ZoneKey", Refs().ref("Zone"), "UNIKEY", "NAMEZONE");
    setDefaults();
    if (rows) {
        fillFrom(*rows, row);
        Created->setText(
            WhenText(rows->row(row).at(static_cast<std::size_t>(rows->columnIndex("DateCreate")))));
        Creator->setText(QString::fromStdString(
            rows->row(row).at(static_cast<std::size_t>(rows->columnIndex("FIO"))).asText()));
    } else {
        // A new row has no stored author or date yet, so the two lines show the present moment and
        // the current user.
        Created->setText(WhenText(db::Value(db::Now())));
        Creator->setText(Session().user.FIO);
    }
    // The calc type of a stored row stays.
    control("GPXCalcType")->setEnabled(key == 0);
}

// A nonzero key selects Save, 0 selects Add; @UniKey is sent either way, as 0 for a new row. True
// is returned only after execute() has come back.
bool TFormAddGPXRate::Save() {
    db::Call c("P_GPXRate");
    c.set("@R", key ? proc::P_GPXRate::Save : proc::P_GPXRate::Add)
        .set("@Rate", rate)
        .set("@UniKey", key)
        .set("@UserCreate", Session().user.CurrentUserUniKey);
    bind(c, {"ValueFrom", "ValueTo", "GPXCalcType", "Price", "ZoneKey"});
    DbLink().conn().execute(c);
    return true;
}

// ---- additional driver charge ----

TFormAddRateDriverTaksa::TFormAddRateDriverTaksa(QWidget* parent)
    : FieldCard(QStringLiteral("Дополнительный тариф для водителей"), parent) {
    addFields(
        {{"DATEIN", FieldKind::Date, QStringLiteral("Действует с"), ""},
         {"DATEOUT", FieldKind::Date, QStringLiteral("Действует по"), ""},
         {"drv_taksa", FieldKind::Money, QStringLiteral("Фиксированный сбор в валюте"), "", db::Value(0)},
         {"drv_percent", FieldKind::Number, QStringLiteral("Процент с заказа %"), "", db::Value(0.0)},
         {"Comment", FieldKind::Text, QStringLiteral("Описание дополнительного тарифа:"), "", db::Value(""),
          32}});
    tabs()->hide();
    form(QString())->addRow(
        new QLabel(QStringLiteral("Если тариф еще действует, можете оставить дату окончания пустой"), this));
    CurrencyBeside(*this, "drv_taksa");
    Created = AuditLine(*this, QStringLiteral("Дата создания:"), "DateCreate");
    Changed = AuditLine(*this, QStringLiteral("Дата изменения:"), "DateUpdate");
    Creator = AuditLine(*this, QStringLiteral("Создал:"), "UserCreateFIO");
    Changer = AuditLine(*this, QStringLiteral("Изменил:"), "UserUpdateFIO");
    separator.clear();
    checks = {
        [this] { return value("DATEIN").isNull() ? QStringLiteral("Не введена дата Начала! ") : QString(); },
        [this] {
            // Compares only when both dates are present: an empty end means the charge is still in
            // force, and an empty start is reported by the check before. An end equal to the start
            // is refused just like an earlier one.
            const db::Value in = value("DATEIN"), out = value("DATEOUT");
            return !in.isNull() && !out.isNull() && out.asDateTime() <= in.asDateTime()
                       ? QStringLiteral("Дата начала больше даты окончания действия тарифа водителя! ")
                       : QString();
        },
    };
}

// For key 0 the card starts from the defaults with the present moment as its start date, and
// returns without asking the database. For a stored charge the row is fetched by key.
void TFormAddRateDriverTaksa::LoadRateDriverTaksa(long long k, long long r) {
    key = k;
    rate = r;
    setDefaults();
    if (key == 0) {
        setValue("DATEIN", db::Value(db::Now()));
        // Ten characters are enough for a date written like 05.03.2024; whatever follows it is cut
        // off for the two audit lines.
        const QString today = WhenText(db::Value(db::Now())).left(10);
        Created->setText(today);
        Changed->setText(today);
        Creator->setText(Session().user.FIO);
        Changer->setText(Session().user.FIO);
        return;
    }
    db::Recordset rows = DbLink().conn().open(
        db::Call("P_RateDriverTaksa").set("@R", proc::P_RateDriverTaksa::One).set("@UniKey", key));
    fillFrom(rows, 0);
    // Without a row there is nothing to read for the audit lines, so they are left as they are.
    if (rows.empty())
        return;
    Created->setText(WhenText(rows["DateCreate"]));
    Changed->setText(WhenText(rows["DateUpdate"]));
    Creator->setText(QString::fromStdString(rows["UserCreateFIO"].asText()));
    Changer->setText(QString::fromStdString(rows["UserUpdateFIO"].asText()));
}

bool TFormAddRateDriverTaksa::Save() {
    db::Call c("P_RateDriverTaksa");
    c.set("@R", key ? proc::P_RateDriverTaksa::Change : proc::P_RateDriverTaksa::Add)
        .set("@Rate", rate)
        .set("@UserUpdate", Session().user.CurrentUserUniKey);
    // Only a change names its row; for an addition the key does not exist yet.
    if (key)
        c.set("@UniKey", key);
    bind(c, {"drv_taksa", "drv_percent", "Comment", "DATEIN", "DATEOUT"});
    DbLink().conn().execute(c);
    // After an addition the form takes the key from the call. With a nonzero key another Save() on
    // the same form would change that row instead of adding a second one.
    if (!key)
        key = c.get("@UniKey").asInt();
    return true;
}

}  // namespace dorvik::desktop
