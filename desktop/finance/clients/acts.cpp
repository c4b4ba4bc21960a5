/*
 * Lists acts of work done, generates them for a period, and edits, deletes and prints them, all
 * through the P_Acts procedure. TFrameActs is the hub: Generate takes its parameters from
 * TFormSelectActParam, Edit opens TFormAddAct on the current row, and both reload the list
 * afterwards. The frame's contract and readOnly have to be set before InitFrame, because the first
 * load and the toolbar depend on them. The act card likewise needs isReadOnly set before LoadAct,
 * which fills the fields and then the list of orders.
 */
#include "desktop/finance/clients/acts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_Acts.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/finance/clients/client_common.h"
#include "desktop/finance/offers.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

using namespace clients;

namespace {

// The filter is a piece of SQL beginning with " AND", handed on as @Filter; a null pointer leaves
// that parameter unset. Both boxes of the generation dialog are filled from here.
db::Recordset LegalPersons(const char* filter) {
    db::Call c("P_LegalPerson");
    c.set("@R", proc::P_LegalPerson::List);
    if (filter)
        c.set("@Filter", filter);
    return OpenRows(c, QStringLiteral("TFormSelectActParam"));
}

// Steps back whole months and keeps the time of day. The day is capped at 28 so that the result
// exists in every month: one month before 31 March gives 28 February. Going below January borrows
// a year: three months before 15 January 2024 makes the month -2, which becomes 10 of 2023.
db::DateTime MonthsAgo(int months) {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    mo -= months;
    while (mo < 1) {
        mo += 12;
        --y;
    }
    return db::DateTime::FromCivil(y, mo, std::min(d, 28), h, mi, s);
}

QDate ToQDate(const db::DateTime& d) {
    int y, mo, dd, h, mi, s;
    d.ToCivil(y, mo, dd, h, mi, s);
    return QDate(y, mo, dd);
}

}  // namespace

// ---- generation dialog ----

TFormSelectActParam::TFormSelectActParam(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSelectActParam"));
    setWindowTitle(QStringLiteral("Параметры генерации акта"));
    auto* f = new QFormLayout(this);
    OurLegalPerson = new QComboBox(this);
    OurLegalPerson->setObjectName(QStringLiteral("OurLegalPerson"));
    LegalPerson = new QComboBox(this);
    LegalPerson->setObjectName(QStringLiteral("LegalPerson"));
    FillChoice(OurLegalPerson, LegalPersons(" AND IsOwnOrg=1"), "UniKey", "OrgName", true);
    FillChoice(LegalPerson, LegalPersons(nullptr), "UniKey", "OrgName", true);
    if (OurLegalPerson->count() > 1)
        OurLegalPerson->setCurrentIndex(1);
    // Puts a box and its "..." button in one row. The inner handler runs long after the
    // constructor has returned, so it copies box and own instead of referring to them. The picker
    // is given the key now chosen, and a result of 0 leaves the choice as it was.
    auto pickButton = [this](QComboBox* box, bool own) {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        connect(b, &QPushButton::clicked, this, [box, own] {
            const std::int32_t k = PickLegalPerson(QString(), own, ChosenKey(box).asInt32());
            if (k)
                SelectKey(box, db::Value(k));
        });
        auto* row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(b);
        return row;
    };
    f->addRow(QStringLiteral("Наша организация:"), pickButton(OurLegalPerson, true));
    OnlyClient = new QCheckBox(QStringLiteral("Формировать только для контрагента:"), this);
    f->addRow(OnlyClient);
    ClientGroup = new QGroupBox(QStringLiteral("Контрагент - организация"), this);
    // Setting the row as the group's layout makes the box and its button children of the group, so
    // enabling or disabling the group governs both.
    ClientGroup->setLayout(pickButton(LegalPerson, false));
    // toggled is sent only when the tick changes, so the state matching the unticked box has to be
    // set by hand here.
    ClientGroup->setEnabled(false);
    f->addRow(ClientGroup);
    connect(OnlyClient, &QCheckBox::toggled, ClientGroup, &QWidget::setEnabled);
    DateBegin = BlankableDateEdit(this);
    DateEnd = BlankableDateEdit(this);
    UseDate = BlankableDateEdit(this);
    TimeBegin = new QTimeEdit(QTime(0, 0), this);
    // The end time defaults to the last second of the day, so that orders from the whole closing
    // day fall in the period. The format below shows the seconds, which would otherwise depend on
    // the locale.
    TimeEnd = new QTimeEdit(QTime(23, 59, 59), this);
    TimeEnd->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    DateBegin->setDate(ToQDate(MonthsAgo(1)));
    DateEnd->setDate(QDate::currentDate());
    UseDate->setDate(QDate::currentDate());
    auto* b = new QHBoxLayout;
    b->addWidget(DateBegin);
    b->addWidget(TimeBegin);
    auto* e = new QHBoxLayout;
    e->addWidget(DateEnd);
    e->addWidget(TimeEnd);
    f->addRow(QStringLiteral("Начало периода:"), b);
    f->addRow(QStringLiteral("Конец периода:"), e);
    f->addRow(QStringLiteral("Дата акта(ов)"), UseDate);
    NPercent = new QDoubleSpinBox(this);
    NPercent->setRange(-100, 1000);
    f->addRow(QStringLiteral("Начисляемый процент"), NPercent);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(box);
}

// Collects every complaint at once, so the user sees the full list and not just the first. An
// empty result means the parameters can be used. The client is required only while OnlyClient is
// ticked; a client left in the disabled box is ignored here and in Generate.
QString TFormSelectActParam::complaints() const {
    QString m;
    if (DateOf(DateBegin).isNull())
        m += QStringLiteral("Не введена дата начала! \r");
    if (DateOf(DateEnd).isNull())
        m += QStringLiteral("Не введена дата конца! \r");
    if (ChosenKey(OurLegalPerson).isNull())
        m += QStringLiteral("Не введена наша организация! \r");
    if (OnlyClient->isChecked() && ChosenKey(LegalPerson).isNull())
        m += QStringLiteral("Не введена организация-контрагент! \r");
    return m;
}

// accept and reject both end in done, so this one check covers each way of confirming. With
// complaints the dialog stays open and keeps what was entered; cancelling is not checked.
void TFormSelectActParam::done(int r) {
    if (r == QDialog::Accepted && !complaints().isEmpty()) {
        ShowError(this, complaints());
        return;
    }
    QDialog::done(r);
}

// ---- act card ----

TFormAddAct::TFormAddAct(QWidget* parent) : FieldCard(QStringLiteral("Акт выполненных работ/услуг"), parent) {
    setObjectName(QStringLiteral("FormAddAct"));
    addFields({{"ANum", FieldKind::Whole, QStringLiteral("Номер акта:"), QString()},
               {"UseDate", FieldKind::Date, QStringLiteral("Дата акта:"), QString()},
               {"Datebegin", FieldKind::Date, QStringLiteral("Период с:"), QString()},
               {"DateEnd", FieldKind::Date, QStringLiteral("по:"), QString()},
               {"ContAgentOrgName", FieldKind::Text, QStringLiteral("Заказчик:"), QString()},
               {"ContractText", FieldKind::Text, QStringLiteral("Договор:"), QString()},
               {"OrgName", FieldKind::Text, QStringLiteral("Исполнитель:"), QString()},
               {"NPercent", FieldKind::Number, QStringLiteral("Начисляемый процент:"), QString()},
               {"Comments", FieldKind::Text, QStringLiteral("Примечание:"), QString(), {}, 128}});
    // The period, the parties and the contract are for display only. They are also absent from the
    // update call below, so enabling one of these controls would not be enough to make it
    // editable.
    for (const char* n : {"Datebegin", "DateEnd", "ContAgentOrgName", "ContractText", "OrgName"})
        control(n)->setEnabled(false);
    QWidget* orders = page(QStringLiteral("Заказы:"));
    Orders = new ListFrame(orders);
    Orders->procedure = "P_Acts";
    Orders->listCode = proc::P_Acts::Lines;
    Orders->logName = QStringLiteral("TFormAddAct");
    // The key is read at each load, not when the card is built, so act must hold the right value
    // before Orders is refreshed.
    Orders->filterParams = [this](db::Call& c) { c.set("@UniKey", act); };
    Orders->model->setColumns(
        {{"DateIn", QStringLiteral("Дата заказа"), 120},
         {"FullTrace", QStringLiteral("Маршрут"), 260},
         {"Summa", QStringLiteral("Сумма (акт)"), 90, Qt::AlignRight | Qt::AlignVCenter},
         {"ClearingPrice", QStringLiteral("Сумма (заказ)"), 90, Qt::AlignRight | Qt::AlignVCenter},
         {"PINCODE", QStringLiteral("PIN"), 80}});
    Orders->toolBar->setVisible(false);
    PutOnPage(orders, Orders);
    // Each check gives a message, or an empty string when its date is present. The period is
    // checked although its fields are disabled, since its value comes from the stored act.
    checks = {[this] {
                  return value("Datebegin").isNull() ? QStringLiteral("Не введена дата начала! \r")
                                                     : QString();
              },
              [this] {
                  return value("DateEnd").isNull() ? QStringLiteral("Не введена дата конца! \r") : QString();
              },
              [this] {
                  return value("UseDate").isNull() ? QStringLiteral("Не введена дата акта! \r") : QString();
              }};
    separator = QString();
    // Writes the comment, percentage, number and date of the act under the key kept in act. The
    // result of Run is passed back, so a failed call is reported to the card as not accepted.
    onAccept = [this] {
        db::Call c("P_Acts");
        c.set("@R", proc::P_Acts::Update)
            .set("@UniKey", act)
            .set("@Comment", value("Comments"))
            .set("@NPercent", value("NPercent").asDouble());
        c.set("@ANum", std::to_string(value("ANum").asInt())).set("@UseDate", value("UseDate"));
        return Run(c, QStringLiteral("TFormAddAct.OK"));
    };
}

// Has to run after isReadOnly is set, because the flag is applied at the end of this method. The
// key is stored first, since the orders list takes its parameter from it.
void TFormAddAct::LoadAct(long long key) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    act = key;
    db::Call c("P_Acts");
    c.set("@R", proc::P_Acts::List).set("@UniKey", key);
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddAct.LoadAct"));
    if (!rs.empty()) {
        fillFrom(rs, 0);
        // The contract line is put together from two columns of the row: number 15 and a start on
        // 1 March 2024 give "№15 от 01.03.2024". It is set after fillFrom so that filling the card
        // cannot replace it.
        setValue("ContractText",
                 db::Value((QStringLiteral("№") + QString::fromStdString(rs["Num"].asText()) +
                            QStringLiteral(" от ") +
                            FormatDateTime(rs["cDatebegin"].asDateTime(), QStringLiteral("dd.mm.yyyy")))
                               .toStdString()));
        setHeading(QStringLiteral("создан ") +
                   FormatDateTime(rs["CreateDate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")) +
                   QStringLiteral(", изменен ") +
                   FormatDateTime(rs["LastUpdate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")));
    }
    Orders->Refresh();
    // The tab shows the number of orders, so it can be written only once the list has been loaded.
    tabs()->setTabText(0, QStringLiteral("Заказы: ") + QString::number(Orders->model->rowCount()));
    okButton()->setEnabled(!isReadOnly);
    if (isReadOnly)
        fields().setReadOnly(true);
    QApplication::restoreOverrideCursor();
}

// ---- list ----

TFrameActs::TFrameActs(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameActs"));
    logName = QStringLiteral("TFrameActs");
    procedure = "P_Acts";
    listCode = proc::P_Acts::List;
    model->setColumns({{"ANum", QStringLiteral("Номер"), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"UseDate", QStringLiteral("Дата акта"), 100},
                       {"Num", QStringLiteral("Договор"), 90},
                       {"ContAgentOrgName", QStringLiteral("Заказчик"), 180},
                       {"OrgName", QStringLiteral("Исполнитель"), 180},
                       {"ActSumma", QStringLiteral("Сумма"), 90, Qt::AlignRight | Qt::AlignVCenter},
                       {"NPercent", QStringLiteral("%"), 50, Qt::AlignRight | Qt::AlignVCenter},
                       {"ActSummaP", QStringLiteral("Сумма с %"), 90, Qt::AlignRight | Qt::AlignVCenter},
                       {"Comments", QStringLiteral("Примечание"), 160}});
    model->applyWidths(MainGrid);
    // A contract of 0 leaves @Contract out, which asks for the acts of every contract. The field
    // is read at each load, so the owner may set it after building the frame.
    filterParams = [this](db::Call& c) {
        if (contract > 0)
            c.set("@Contract", contract);
    };
    QAction* n = addAction(QStringLiteral("New"), QStringLiteral("Создать"), QStringLiteral("FA_New"), true,
                           [this] { Generate(); });
    n->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("FA_Up"), true,
              [this] { Edit(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("FA_Del"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("PrintDocs"), QStringLiteral("Печать документов"), QString(), false,
              [this] { PrintDocs(); });
    addAction(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), QString(), false,
              [this] { MainGrid->selectAll(); });
    addAction(QStringLiteral("UnSelectAll"), QStringLiteral("Снять выделение"), QString(), false,
              [this] { MainGrid->clearSelection(); });
    // The periods are passed as functions, not as ready text, so their start can be counted from
    // the current date when a period is run. A frame left open overnight then doesn't keep
    // yesterday's limit.
    addPeriodAction(QStringLiteral("All"), QStringLiteral("Все за месяц"),
                    [] { return QStringLiteral(" AND UseDate>=") + SqlDateLiteral(MonthsAgo(1)); });
    addPeriodAction(QStringLiteral("All3month"), QStringLiteral("Все за 3 месяца"),
                    [] { return QStringLiteral(" AND UseDate>=") + SqlDateLiteral(MonthsAgo(3)); });
    addPeriodFilterAction();
    filterColumns = {{QStringLiteral("Номер акта"), QStringLiteral("ANum"), 3},
                     {QStringLiteral("Номер договора"), QStringLiteral("Num"), 1},
                     {QStringLiteral("Дата акта"), QStringLiteral("UseDate"), 11},
                     {QStringLiteral("Заказчик"), QStringLiteral("ContAgentOrgName"), 1}};
    allowRangeSelection();
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (!readOnly)
            Edit();
    });
}

// Loads the first list with the one-month period, the same one the "All" action runs. The changed
// mark is cleared last, so that opening the frame does not count as a change to its owner.
void TFrameActs::InitFrame() {
    toolBar->setVisible(!readOnly);
    applyRights();
    runPeriod(QStringLiteral("All"));
    changed = false;
}

void TFrameActs::Generate() {
    if (readOnly)
        return;
    // Building the dialog queries the legal persons twice, hence the wait cursor. It is taken off
    // before the dialog is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFormSelectActParam d(this);
    QApplication::restoreOverrideCursor();
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // Joins a date box and a time box into one moment. Both dates are certain to be filled,
    // because the dialog cannot be accepted without them.
    auto at = [](const QDateEdit* date, const QTimeEdit* time) {
        const QTime t = time->time();
        return db::Value(
            JoinDateTime(DateOf(date).asDateTime(), TimeOfDay(t.hour(), t.minute(), t.second())));
    };
    db::Call c("P_Acts");
    c.set("@R", proc::P_Acts::Generate)
        .set("@Datebegin", at(d.DateBegin, d.TimeBegin))
        .set("@DateEnd", at(d.DateEnd, d.TimeEnd));
    c.set("@OurLegalPerson", ChosenKey(d.OurLegalPerson))
        .set("@UseDate", DateOf(d.UseDate))
        .set("@NPercent", d.NPercent->value());
    // @UniKey works in both directions. Going in, it is the chosen client's key, or null to
    // generate for all clients; coming back, it is compared with the Contract column below.
    // @CountRes brings back the count that tells whether anything was found.
    c.out("@UniKey", d.OnlyClient->isChecked() ? ChosenKey(d.LegalPerson) : db::Value()).out("@CountRes");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = Run(c, QStringLiteral("TFrameActs.Generate"));
    QApplication::restoreOverrideCursor();
    if (!ok)
        return;
    // A successful call may still find no orders. That is told to the user as information, and the
    // list is neither reloaded nor marked as changed.
    if (c.get("@CountRes").asInt() == 0) {
        UiService().message(
            this, QStringLiteral("Предупреждение"),
            QStringLiteral("Не найдено ни одного заказа для формирования актов по заданным параметрам."),
            Ui::Info, Ui::Ok);
        return;
    }
    // The list must be reloaded before the search, which looks through the loaded rows and could
    // not find a new act otherwise.
    Refresh();
    if (!c.get("@UniKey").isNull()) {
        const db::Recordset& rs = model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            if (valueAt(static_cast<int>(r), "Contract").asInt() == c.get("@UniKey").asInt()) {
                locate(valueAt(static_cast<int>(r), "UniKey").asInt());
                break;
            }
    }
    setChanged();
}

void TFrameActs::Edit() {
    if (readOnly || model->recordset().empty())
        return;
    TFormAddAct card(this);
    // Without the right to change, the act still opens, but for viewing only. The flag comes
    // before LoadAct, which reads it.
    card.isReadOnly = !action(QStringLiteral("Up"))->isEnabled();
    card.LoadAct(currentKey());
    if (UiService().exec(card) == QDialog::Accepted)
        setChanged();
    // The list is reloaded after Cancel too, which also picks up changes stored elsewhere; the
    // changed mark is set only after OK.
    Refresh();
}

void TFrameActs::Delete() {
    if (model->recordset().empty())
        return;
    // Row numbers refer to the list as loaded now, so the reload has to wait until the loop is
    // over; reloading inside it would make the remaining numbers point at other acts. Each act is
    // deleted by its own call, and the loop goes on whatever a call returns.
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    if (!AskYesNo(this, QStringLiteral("Предупреждение"), QStringLiteral("Вы действительно хотите удалить?")))
        return;
    for (int r : rows) {
        db::Call c("P_Acts");
        c.set("@R", proc::P_Acts::Delete).set("@UniKey", valueAt(r, "UniKey").asInt());
        Run(c, QStringLiteral("TFrameActs.Delete"));
    }
    setChanged();
    Refresh();
}

void TFrameActs::PrintDocs() {
    if (model->recordset().empty() || MainGrid->selectionModel()->selectedRows().isEmpty())
        return;
    reports::TFormReports pick(this);
    // The choice is a file name inside the acts folder, which is why the folder is put in front
    // again for loading. An empty name means nothing was chosen.
    const QString file = pick.SelectReport(reports::ReportFolder(QStringLiteral("acts")),
                                           QStringLiteral("*.fr3"), reports::ReportDesignMode());
    if (file.isEmpty())
        return;
    QStringList keys;
    for (int r : selectedRows()) keys << QString::number(valueAt(r, "UniKey").asInt());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Uses the same code as the order list of the act card, but picks the acts by a condition
    // instead of @UniKey. Keys 12 and 15 give " AND aaa.UniKey IN(12,15) ORDER BY aaa.UniKey"; the
    // ordering keeps the lines of one act together for the report. The keys pass through asInt, so
    // only numbers enter the SQL.
    db::Call lines("P_Acts");
    lines.set("@R", proc::P_Acts::Lines)
        .set("@SelectOrder", (QStringLiteral(" AND aaa.UniKey IN(") + keys.join(QLatin1Char(',')) +
                              QStringLiteral(") ORDER BY aaa.UniKey"))
                                 .toStdString());
    reports::Report rep;
    rep.loadFromFile(reports::ReportFolder(QStringLiteral("acts")) + file);
    rep.author = QStringLiteral("Dorvik: акт(ы) выполненных работ");
    rep.name = QStringLiteral("DORVIK");
    // Report files reach the lines under the name ADOQuery1, so changing it here means changing
    // them as well.
    rep.setDataset(QStringLiteral("ADOQuery1"), OpenRows(lines, QStringLiteral("TFrameActs.PrintDocs")));
    QApplication::restoreOverrideCursor();
    rep.show(this, reports::ReportDesignMode());
}

}  // namespace dorvik::desktop
