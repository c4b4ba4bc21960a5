/*
 * Four lists of the cash section, each built on ListFrame: the journal of cash operations, the
 * operation types, the cash desks and the balance sheet by month. A constructor names the stored
 * procedure, columns and actions, and InitFrame then does the first load, so the owner has to call
 * it after setting any host keys. The journal edits through the cash operation card, passing the
 * records first and second that New and Change fill beforehand. Types and desks share RunCard,
 * which builds a small field card from a list of fields and a check. The balance sheet is
 * recalculated driver by driver and finds its row again by month. CheckClosePrevMonth stands apart
 * from the lists and warns when the previous month is still open for some driver.
 */
#include "desktop/finance/cash/cash_lists.h"

#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashInT.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/offers.h"
#include "desktop/reports/offers.h"

namespace dorvik::desktop {

namespace {

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Cash or non-cash, as the desks and the types mark it.
const auto ClearingIcon = FlagPicture(93, 91);

// Askes the yes/no question of a write; true on Yes.
bool Ask(QWidget* w, const QString& text) {
    return UiService().message(w, QStringLiteral("Предупреждение"), text, Ui::Question, Ui::YesNo) == Ui::Yes;
}

}  // namespace

// ---- journal ----

TFrameCashIn::TFrameCashIn(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCashIn"));
    logName = QStringLiteral("TFrameCashIn");
    procedure = "P_CashIn";
    listCode = proc::P_CashIn::Journal;
    keyField = "UNIKEY";
    std::vector<GridColumn> cols{{"DATEOF", QStringLiteral("Дата зачисления"), 120, kCentre},
                                 {"SUMMA", QStringLiteral("Сумма"), 90, kRight},
                                 {"ContrAgentName", QStringLiteral("Наименование контрагента"), 220},
                                 {"NameCash", QStringLiteral("Операция"), 160},
                                 {"CashName", QStringLiteral("Касса"), 120},
                                 {"PNum", QStringLiteral("Номер"), 60},
                                 {"PDate", QStringLiteral("Дата док."), 90},
                                 {"COMMENT", QStringLiteral("Примечания"), 200}};
    // Colour and date patterns are set by position: 1 is SUMMA, 0 is DATEOF and 6 is PDate. A
    // column inserted earlier in the list shifts these numbers, and they have to be set before the
    // vector is moved into the model.
    cols[1].color = ColorFromNumber(14155756);
    // The program's own date format until the user's layout gives another.
    cols[0].datePattern = QStringLiteral("dd.mm.yyyy hh:nn");
    cols[6].datePattern = QStringLiteral("dd.mm.yyyy");
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить список операций с сервера."));
    action(QStringLiteral("Refresh"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QStringLiteral("FC_New"), true, [this] {
        New();
    })->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("FC_Up"), true,
              [this] { Change(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("FC_Del"), true,
              [this] { Delete(); });
    addPeriodFilterAction();
    // The two period conditions are lambdas, so the date is worked out when the lambda runs and
    // not when the frame is built. A journal left open past midnight thus gets the new day on the
    // next call.
    addPeriodAction(QStringLiteral("AllMonth"), QStringLiteral("Все за месяц"),
                    [] { return QStringLiteral(" AND DATEOF>=") + MonthStart(); });
    addPeriodAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"),
                    [] { return QStringLiteral(" AND DATEOF>=") + Today(); });
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QStringLiteral("FC_PrintList"), false,
              [this] { Print(); });
    useGridLayout(QStringLiteral("FrameCashIn"), QStringLiteral("Journal"));
    // The choices for TYPEOF come from filterValues, which InitFrame fills under the same column
    // name, so the two names have to stay equal.
    filterColumns = {{QStringLiteral("Дата зачисления"), QStringLiteral("DATEOF"), 11},
                     {QStringLiteral("Сумма"), QStringLiteral("SUMMA"), 6},
                     {QStringLiteral("Комментарий"), QStringLiteral("COMMENT"), 1},
                     {QStringLiteral("Операция"), QStringLiteral("TYPEOF"), 3, true}};
    // The user is read from the session at the moment a call is prepared, not captured here.
    filterParams = [this](db::Call& c) { c.set("@UserUpdate", Session().user.CurrentUserUniKey); };
    // Double click goes straight to Change and bypasses the Update action, which is why Change
    // looks at that action's state itself.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

// The owner sets IsEmbedded and the host keys before this call, because they are turned into
// conditions here once. The conditions have to be in place before runPeriod at the end, which
// starts the list on today's operations.
void TFrameCashIn::InitFrame(bool readOnlyFlag) {
    readOnly = readOnlyFlag;
    if (IsEmbedded) {
        // Only the first host key that is set gives a condition: legal person, then driver, then
        // card. For example, DriverKey 7 without a legal person gives " AND ccc.Driver=7". The
        // leading AND lets the text be appended to a condition already begun. With no key set,
        // fixedConditions is left as it was.
        if (LegalPersonKey)
            fixedConditions = QStringLiteral(" AND ALegalPerson=") + QString::number(ContractKey);
        else if (DriverKey)
            fixedConditions = QStringLiteral(" AND ccc.Driver=") + QString::number(DriverKey);
        else if (CardKey)
            fixedConditions = QStringLiteral(" AND Card=") + QString::number(CardKey);
    }
    // The types' value list of the filter, read once.
    DbLink().Guard(logName, [this] {
        // The query runs before the old values are cleared, so a failed read keeps the previous
        // choices, and a repeated InitFrame does not double them.
        db::Recordset t = DbLink().conn().open(db::Call("P_CashInT").set("@R", proc::P_CashInT::List));
        filterValues.clear();
        for (t.first(); !t.eof(); t.next())
            filterValues.push_back({QStringLiteral("TYPEOF"), t["UniKey"].asInt32(),
                                    QString::fromStdString(t["CashInName"].asText())});
    });
    applyRights();
    loadGridLayout();
    runPeriod(QStringLiteral("AllToday"));
}

// Opens the card for a new operation, once for the plain journal or once for each host key of an
// embedded one. A call that does not come from the action is held to the same enabled state as the
// button.
void TFrameCashIn::New() {
    if (!action(QStringLiteral("New"))->isEnabled())
        return;
    // The records first and second outlive the call, so New and Change each set this flag anew. A
    // second linked operation can be entered only together with a new one.
    second.IsAllowed = true;
    // Each entry is a contragent type as the card numbers them, 0 legal person, 2 driver, 3 client
    // card; -1 marks the plain journal, where the user picks the contragent. An embedded frame
    // without any key leaves the vector empty and no card opens.
    std::vector<int> hosts;
    if (!IsEmbedded) {
        first.UniKey = 0;
        first.IsReadOnly = false;
        hosts.push_back(-1);
    } else {
        if (LegalPersonKey)
            hosts.push_back(0);
        if (DriverKey)
            hosts.push_back(2);
        if (CardKey)
            hosts.push_back(3);
    }
    for (int host : hosts) {
        if (host >= 0) {
            first.UniKey = 0;
            first.LockContrAgent = true;
            first.IsReadOnly = readOnly;
            // All four keys are cleared before the one that fits the host is set, so nothing stays
            // from an earlier card. With DriverKey 7 the host is 2, and the record ends up with
            // ContrAgentType 2, Driver 7 and Contract, LegalPerson and Card at 0.
            first.Driver = first.Contract = first.LegalPerson = first.Card = 0;
            first.ContrAgentType = db::Value(host);
            if (host == 0)
                first.Contract = ContractKey, first.LegalPerson = LegalPersonKey;
            if (host == 2)
                first.Driver = DriverKey;
            if (host == 3)
                first.Card = CardKey;
        }
        const std::int32_t key = ShowCashInDialog(first, second);
        // A key above 0 means that an operation was stored; otherwise the list is not reloaded.
        // Refresh has to come before locate, since the new row is not yet among the loaded ones.
        if (key > 0) {
            Refresh();
            locate(key);
            booked();
        }
    }
}

// Opens the card on the current row. A read-only frame or an empty list opens nothing.
void TFrameCashIn::Change() {
    if (readOnly || model->recordset().empty())
        return;
    second.IsAllowed = false;
    first.UniKey = currentValue("UNIKEY").asInt32();
    // With the Update action disabled the card still opens, but only for viewing.
    first.IsReadOnly = !action(QStringLiteral("Update"))->isEnabled();
    // The plain journal takes driver, employee and card from the row itself. An embedded one takes
    // the keys of its host and locks the contragent, so the operation cannot be moved to another
    // one from there.
    if (!IsEmbedded) {
        first.Driver = currentValue("DRIVER").asInt32();
        first.UserPerson = currentValue("UserPerson").asInt32();
        first.Card = currentValue("Card").asInt32();
    } else {
        first.Driver = first.Contract = first.LegalPerson = first.Card = 0;
        first.LockContrAgent = true;
        if (LegalPersonKey)
            first.Contract = ContractKey, first.LegalPerson = LegalPersonKey;
        if (CardKey)
            first.Card = CardKey;
        if (DriverKey)
            first.Driver = DriverKey;
    }
    if (ShowCashInDialog(first, second) > 0) {
        Refresh();
        booked();
    }
}

// Deletes the current operation after a question. The checks come first, so the user is not asked
// about a deletion that could not take place.
void TFrameCashIn::Delete() {
    if (readOnly || model->recordset().empty() || !action(QStringLiteral("Delete"))->isEnabled())
        return;
    if (!Ask(this, QStringLiteral("Вы действительно хотите удалить?")))
        return;
    db::Call c(procedure);
    // @UniKey travels both ways: it takes the key in and brings the outcome back. Not 0 means
    // deleted; 0 means the database refused, and @COMMENT then holds the reason shown to the user.
    // That answer is read only if write itself succeeded.
    c.set("@R", proc::P_CashIn::Delete).out("@UniKey", currentKey()).out("@COMMENT");
    if (!write(c, false, false))
        return;
    if (c.get("@UniKey").asInt() != 0) {
        Refresh();
        booked();
    } else {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QString::fromStdString(c.get("@COMMENT").asText()), Ui::Info, Ui::Ok);
    }
}

// Notes that the journal has altered something. The changed flag is set in any case, while the
// owner's onChanged handler runs only if it is assigned and the frame is not read-only.
void TFrameCashIn::booked() {
    changed = true;
    if (!readOnly && onChanged)
        onChanged();
}

void TFrameCashIn::Print() {
    reports::PrintList(this, QStringLiteral("CashIn"), model->recordset());
}

// ---- operation types ----

namespace {

// The field names tie three places together: PrepareKinds fills the lookup of DbKr by name, and
// TypeComplaints reads CashInName and DbKr by name. The choices of DbKr are left empty here
// because they come from the database when the card is prepared.
std::vector<CardField> TypeFields() {
    return {{"CashInName", FieldKind::Text, QStringLiteral("Наименование операции"), {}, {}, 32},
            {"DbKr", FieldKind::Lookup, QStringLiteral("Тип операции"), {}, db::Value(1)},
            {"Percents",
             FieldKind::Number,
             QStringLiteral(
                 "Зачисляемый процент от входной суммы при автоматическом\r\nвыполнении данной операции:"),
             {},
             db::Value(0.0)},
            {"IsClearing",
             FieldKind::Radio,
             QStringLiteral("Операция используется для:"),
             {},
             db::Value(0),
             0,
             {QStringLiteral("наличного расчета"), QStringLiteral("безналичного расчета")}},
            {"Comments", FieldKind::Memo, QStringLiteral("Примечания"), {}, {}, 512}};
}

// Needs no lookup from the database, so the desk cards pass RunCard an empty prepare step.
// DeskComplaints finds CashName by its name.
std::vector<CardField> DeskFields() {
    return {{"CashName", FieldKind::Text, QStringLiteral("Наименование кассы"), {}, {}, 32},
            {"IsClearing",
             FieldKind::Radio,
             QStringLiteral("Касса используется для:"),
             {},
             db::Value(0),
             0,
             {QStringLiteral("наличного расчета"), QStringLiteral("безналичного расчета (расчетный счет)")}},
            {"Comments", FieldKind::Text, QStringLiteral("Примечания"), {}, {}, 128}};
}

// A small reference card over the list: its fields, their lookups and its one check, written
// with the list's insert or update code.
long long RunCard(ListFrame& list, const QString& caption, const std::vector<CardField>& fields, bool isNew,
                  int insertCode, int updateCode, const std::function<void(FieldCard&)>& prepare,
                  const std::function<QString(const FieldCard&)>& check) {
    // The fields have to be added before prepare runs, since prepare may look one up by name to
    // give it its choices.
    FieldCard card(caption, &list);
    card.addFields(fields);
    prepare(card);
    // The complaint texts bring their own ending, an exclamation mark and a space, so nothing is
    // put between them.
    card.separator = QString();
    // The check holds references to the local card and to the check parameter. It must not be kept
    // beyond this function.
    card.checks.push_back([&] { return check(card); });
    return RunFieldCard(list, card, isNew, insertCode, updateCode);
}

// Gathers the complaints into one text, so the user sees all that is missing at once. With both
// the name and the kind absent, the two sentences follow each other; an empty string means the
// card may be stored.
QString TypeComplaints(const FieldCard& c) {
    QString t;
    if (c.value("CashInName").asText().empty())
        t += QStringLiteral("Не введено наименование операции! ");
    if (c.value("DbKr").isNull())
        t += QStringLiteral("Не введен тип операции! ");
    return t;
}

QString DeskComplaints(const FieldCard& c) {
    return c.value("CashName").asText().empty() ? QStringLiteral("Не введено наименование кассы! ")
                                                : QString();
}

}  // namespace

TFrameCashInT::TFrameCashInT(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCashInT"));
    logName = QStringLiteral("TFrameCashInT");
    procedure = "P_CashInT";
    deleteCode = proc::P_CashInT::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    defaultOrder = QStringLiteral(" ORDER BY T.UniKey");
    // These two columns are built on their own because their picture has to be assigned before
    // they are copied into the list.
    GridColumn def("IsDefault", QStringLiteral("-"), 16);
    def.picture = FlagPicture(32);
    GridColumn clearing("IsClearing", QStringLiteral("-"), 16);
    clearing.picture = ClearingIcon;
    std::vector<GridColumn> cols{def,
                                 clearing,
                                 {"CashInName", QStringLiteral("Наименование операции"), 200},
                                 {"DbKrName", QStringLiteral("Тип"), 70},
                                 {"Percents", QStringLiteral("%"), 50, kRight},
                                 {"Comments", QStringLiteral("Примечания"), 260}};
    cols[3].color = ColorFromNumber(14155756);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера."));
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QString(), false, [this] {
        New();
    })->setToolTip(QStringLiteral("Добавление новой\r\nпользовательской операции."));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), false, [this] {
        Change();
    })->setToolTip(QStringLiteral("Изменение пользовательской\r\nоперации."));
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), false, [this] {
        deleteCurrent();
    })->setToolTip(QStringLiteral("Удаление пользовательской\r\nоперации."));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

// The argument is not used; the list simply loads.
void TFrameCashInT::InitFrame(std::int32_t) {
    Refresh();
}

namespace {
// Gives the kind field its choices. The query is evaluated before setLookup is entered, so if it
// fails the field keeps no choices, and the card is still opened afterwards.
void PrepareKinds(FieldCard& card) {
    DbLink().Guard(QStringLiteral("TFormAddCashInT"), [&] {
        card.setLookup("DbKr", DbLink().conn().open(db::Call("P_CashInT").set("@R", proc::P_CashInT::DbKr)),
                       "UniKey", "DbKrName");
    });
}
}  // namespace

void TFrameCashInT::New() {
    RunCard(*this, QStringLiteral("Операция"), TypeFields(), true, proc::P_CashInT::Add,
            proc::P_CashInT::Save, PrepareKinds, TypeComplaints);
}

void TFrameCashInT::Change() {
    if (model->recordset().empty())
        return;
    // Predefined operations are refused here, before any card is built, with a message. This also
    // covers the double click, which calls Change directly.
    if (currentValue("IsDefault").asBool()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Невозможно изменить предустановленную операцию."), Ui::Warning,
                            Ui::Ok);
        return;
    }
    // Both codes are always handed over; the false before them makes this a change, so the Save
    // code applies.
    RunCard(*this, QStringLiteral("Операция"), TypeFields(), false, proc::P_CashInT::Add,
            proc::P_CashInT::Save, PrepareKinds, TypeComplaints);
}

// ---- cash desks ----

TFrameCashTypes::TFrameCashTypes(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCashTypes"));
    logName = QStringLiteral("TFrameCashTypes");
    procedure = "P_CashTypes";
    listCode = proc::P_CashTypes::List;
    keyField = "UNIKEY";
    deleteCode = proc::P_CashTypes::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    GridColumn clearing("IsClearing", QStringLiteral("-"), 16);
    clearing.picture = ClearingIcon;
    std::vector<GridColumn> cols{clearing,
                                 {"CashName", QStringLiteral("Наименование кассы"), 200},
                                 {"Rest", QStringLiteral("Остаток, руб"), 110, kRight},
                                 {"Comments", QStringLiteral("Примечания"), 260}};
    cols[2].color = ColorFromNumber(14155756);
    cols[2].twoDecimals = true;
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера."));
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QString(), false, [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true, [this] { Change(); });
    // Desks are deleted with a call built here, where the types list uses deleteCurrent. The empty
    // list is tested before the question, so Ask is reached only when there is a row to delete.
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), false, [this] {
        db::Call d(procedure);
        if (model->recordset().empty() || !Ask(this, deleteQuestion))
            return;
        d.set("@R", proc::P_CashTypes::Delete).set("@UniKey", currentKey());
        write(d, true, false);
    });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

void TFrameCashTypes::InitFrame() {
    Refresh();
}

void TFrameCashTypes::New() {
    RunCard(
        *this, QStringLiteral("Касса"), DeskFields(), true, proc::P_CashTypes::Add, proc::P_CashTypes::Change,
        [](FieldCard&) {}, DeskComplaints);
}

// Unlike the types list, this one also refuses when the frame is read-only, so a double click does
// nothing there.
void TFrameCashTypes::Change() {
    if (readOnly || model->recordset().empty())
        return;
    RunCard(
        *this, QStringLiteral("Касса"), DeskFields(), false, proc::P_CashTypes::Add,
        proc::P_CashTypes::Change, [](FieldCard&) {}, DeskComplaints);
}

// ---- balance sheet ----

TFrameBalanceSheet::TFrameBalanceSheet(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameBalanceSheet"));
    logName = QStringLiteral("TFrameBalanceSheet");
    procedure = "P_BalanceSheet";
    keyField = "DateBeginA";
    std::vector<GridColumn> cols{{"DateBeginA", QStringLiteral("Начало периода"), 130, kCentre},
                                 {"DateEndA", QStringLiteral("Конец периода"), 130, kCentre},
                                 {"SumBeginA", QStringLiteral("На начало периода"), 130, kRight},
                                 {"SumEndA", QStringLiteral("На конец периода"), 130, kRight}};
    cols[0].color = ColorFromNumber(14155756);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("RecalcAll"), QStringLiteral("Пересчитать все"), QString(), false,
              [this] { Recalculate(proc::P_BalanceSheet::Recalculate); });
    addAction(QStringLiteral("RecalcMonth"), QStringLiteral("Пересчитать месяц"), QString(), false,
              [this] { Recalculate(proc::P_BalanceSheet::RecalculateFrom); });
    addAction(QStringLiteral("ClosePrev"), QStringLiteral("Закрыть предыдущий месяц"), QString(), false,
              [this] { Recalculate(proc::P_BalanceSheet::ClosePreviousMonth); });
    // The month is the row's identity; a grouped date may come back as text, which the
    // list's numeric keys cannot match.
    QAction* refresh = action(QStringLiteral("Refresh"));
    // Drops every handler already connected to the action, so one click does not reload the list
    // twice. It has to stand before the connect below, or it would remove that handler as well.
    disconnect(refresh, &QAction::triggered, nullptr, nullptr);
    connect(refresh, &QAction::triggered, this, [this] { RefreshKeepingMonth(); });
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("ProgressBar"));
    Progress->setMinimum(1);
    Progress->setValue(1);
    // The bar goes under the grid only if the frame's layout is a vertical box; otherwise it
    // remains a child of the frame without a place in the layout.
    if (auto* l = qobject_cast<QVBoxLayout*>(layout()))
        l->addWidget(Progress);
}

void TFrameBalanceSheet::InitFrame() {
    Refresh();
}

void TFrameBalanceSheet::RefreshKeepingMonth() {
    // The month is read before Refresh, because the reload replaces the rows. An empty list gives
    // NULL, and then no row is sought afterwards.
    const db::Value month = model->recordset().empty() ? db::Value() : currentValue("DateBeginA");
    Refresh();
    if (!month.isNull())
        selectMonth(month);
}

// Looks for the row of a month and makes it current; false when there is none. Both sides are
// converted to a date and time before comparing, so a month held as text can match one held as a
// date. A value that does not convert, or a missing column, skips the loop altogether.
bool TFrameBalanceSheet::selectMonth(const db::Value& month) {
    const auto wanted = month.asOptionalDateTime();
    const db::Recordset& rs = model->recordset();
    const int c = rs.columnIndex("DateBeginA");
    for (std::size_t r = 0; wanted && c >= 0 && r < rs.recordCount(); ++r) {
        if (rs.row(r).at(static_cast<std::size_t>(c)).asOptionalDateTime() == wanted) {
            MainGrid->setCurrentIndex(model->index(static_cast<int>(r), 0));
            MainGrid->selectRow(static_cast<int>(r));
            return true;
        }
    }
    return false;
}

// Runs one of the three balance jobs for every driver in turn, then reloads the list and returns
// to the month that was selected.
void TFrameBalanceSheet::Recalculate(proc::P_BalanceSheet::Code code) {
    // Indexed by the distance from the Recalculate code: 0 for everything, 1 for the month and
    // those after it, 2 for closing the previous month. The three codes therefore have to stay
    // consecutive and in this order.
    static const char* questions[] = {
        "Произвести пересчет?\r\nМожет занять длительное время.",
        "Произвести пересчет выделенного месяца и всех последующих?\r\nМожет занять длительное время.",
        "Произвести закрытие предыдущего календарного месяца?\r\nЕсли баланс для этого месяца уже "
        "существует, будет произведен его "
        "пересчет.\r\nМожет занять длительное время."};
    // A full recalculation is allowed on an empty list, since it needs no month. The other two
    // jobs require at least one row.
    if (code != proc::P_BalanceSheet::Recalculate && model->recordset().empty())
        return;
    if (!Ask(this, QString::fromUtf8(questions[code - proc::P_BalanceSheet::Recalculate])))
        return;
    const db::Value month = currentValue("DateBeginA");
    // Qt keeps override cursors on a stack, so each one set needs its own restore. Any return
    // added between here and the end would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DbLink().Guard(logName, [&] {
        db::Recordset drivers = DbLink().conn().open(db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::List));
        Progress->setMaximum(std::max<int>(1, static_cast<int>(drivers.recordCount())));
        // Each driver is one call, so each stays within the command time-out.
        DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        // The destructor puts the time-out back to 0 even if a call below throws, so the longer
        // jobs do not alter the limit for later calls on the shared connection.
        struct Restore {
            ~Restore() { DbLink().conn().setCommandTimeout(0); }
        } restore;
        for (drivers.first(); !drivers.eof(); drivers.next()) {
            db::Call c(procedure);
            c.set("@R", code).set("@UniKey", drivers["UniKey"].asInt());
            // Only the recalculation from a month sends the date; the other two codes are told
            // nothing but the driver.
            if (code == proc::P_BalanceSheet::RecalculateFrom)
                c.set("@DateBegin", month);
            // A failure here ends the loop for the remaining drivers, and nothing in this function
            // undoes the calls already made for earlier ones.
            DbLink().conn().execute(c);
            // The bar starts at 1. With 3 drivers its range is 1 to 3: the first two steps show 2
            // and 3, and the last one, 4, lies outside the range and is ignored by QProgressBar.
            Progress->setValue(Progress->value() + 1);
        }
    });
    // Reached after a failed run too, so the bar is reset and the list shows whatever was
    // recalculated.
    Progress->setValue(1);
    Refresh();
    if (!month.isNull())
        selectMonth(month);
    QApplication::restoreOverrideCursor();
}

// True when the caller has nothing to warn about, false once the user has been told that the
// previous month is not closed. The procedure answers through @ret, where 0 means that no driver
// is left unclosed.
bool CheckClosePrevMonth(QWidget* parent) {
    db::Call c("P_BalanceSheet");
    c.set("@R", proc::P_BalanceSheet::UnclosedDrivers).out("@ret");
    // A failed call counts as closed, so a database error does not produce the warning about the
    // month.
    if (!DbLink().Guard(QStringLiteral("TMainForm.CheckClosePrevMonth"), [&] { DbLink().conn().execute(c); }))
        return true;
    if (c.get("@ret").asInt() == 0)
        return true;
    UiService().message(parent, QStringLiteral("Предупреждение"),
                        QStringLiteral("Баланс предыдущего месяца не закрыт."), Ui::Info, Ui::Ok);
    return false;
}

}  // namespace dorvik::desktop
