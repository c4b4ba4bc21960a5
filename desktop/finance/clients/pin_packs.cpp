/*
 * Makes, edits, prints and blocks packs of PIN codes that belong to a contract, and shows a
 * journal of PIN use. TFramePackCodes lists the packs of one contract; NewPack first takes an
 * amount from TFormSelectNumder, lets the P_PackCodes procedure create the pack, and only then
 * opens TFormPackCodesAdd on it. The pack window edits nothing but the hand-over data, which
 * runPackWindow writes back after OK, while blocking single codes inside the window goes to the
 * database at once. TFramePINHistory stands apart from the packs and loads its rows only when
 * InitFrame is called. The lists take their keys from members at load time, so the contract or
 * pack must be set before Refresh.
 */
#include "desktop/finance/clients/pin_packs.h"
#include "database/procedures/codes/P_PackCodes.h"

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_LegalPerson.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/finance/clients/client_common.h"
#include "desktop/finance/clients/legal_persons.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

using namespace clients;

namespace {

QString Quoted(const QString& s) {
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Gives an empty string for a missing date and also for one whose secs is 0, so a blank date never
// shows up as a calendar day in the labels or the report.
QString DateOnly(const db::Value& v) {
    const auto d = v.asOptionalDateTime();
    return d && d->secs != 0 ? FormatDateTime(*d, QStringLiteral("dd.mm.yyyy")) : QString();
}

}  // namespace

// ---- count dialog ----

TFormSelectNumder::TFormSelectNumder(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSelectNumder"));
    setWindowTitle(QStringLiteral("Ввод данных"));
    auto* v = new QVBoxLayout(this);
    Header = new QLabel(this);
    v->addWidget(Header);
    WithoutPeriod = new QRadioButton(QStringLiteral("Без срока действия"), this);
    WithPeriod = new QRadioButton(QStringLiteral("Со сроком действия"), this);
    // Checked before the toggled signal is connected, because enableParts touches the spin boxes
    // and date fields that are created further down. The first enableParts call is therefore made
    // by hand at the end of the constructor.
    WithoutPeriod->setChecked(true);
    Count = new QSpinBox(this);
    Count->setObjectName(QStringLiteral("Count"));
    PerDay = new QSpinBox(this);
    PerDay->setObjectName(QStringLiteral("PerDay"));
    for (QSpinBox* s : {Count, PerDay}) {
        // The range starts at 0 so that an amount can be left unset; complaints turns 0 down for
        // the mode in use. PerDay stays at 0 until the user types, while Count starts at 1 and can
        // be accepted straight away.
        s->setRange(0, 100000);
        s->setGroupSeparatorShown(true);
    }
    Count->setValue(1);
    DateBegin = BlankableDateEdit(this);
    DateEnd = BlankableDateEdit(this);
    auto* f = new QFormLayout;
    f->addRow(WithoutPeriod);
    f->addRow(QStringLiteral("Количество"), Count);
    f->addRow(WithPeriod);
    f->addRow(QStringLiteral("Штук в день"), PerDay);
    f->addRow(QStringLiteral("Дата начала"), DateBegin);
    f->addRow(QStringLiteral("Дата окончания"), DateEnd);
    v->addLayout(f);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
    // The two radio buttons share a parent and so exclude each other. A change of either one
    // toggles WithoutPeriod, which makes this single connection enough.
    connect(WithoutPeriod, &QRadioButton::toggled, this, [this] { enableParts(); });
    enableParts();
}

// Leaves enabled only the fields of the chosen mode: Count for a pack without a period, PerDay and
// both dates for one with a period. Values typed in the other mode are kept but not read by
// NewPack.
void TFormSelectNumder::enableParts() {
    const bool period = WithPeriod->isChecked();
    Count->setEnabled(!period);
    // The casts give the braced list a single element type; QSpinBox and QDateEdit pointers side
    // by side would not deduce one.
    for (QWidget* w :
         {static_cast<QWidget*>(PerDay), static_cast<QWidget*>(DateBegin), static_cast<QWidget*>(DateEnd)})
        w->setEnabled(period);
}

// Collects the problems of the chosen mode into one message, and an empty result means the input
// can be used. With a period, no dates and PerDay at 0 all three sentences are joined; without a
// period only Count is looked at.
QString TFormSelectNumder::complaints() const {
    QString m;
    if (WithPeriod->isChecked()) {
        if (DateOf(DateBegin).isNull())
            m += QStringLiteral("Не введена дата начала! ");
        if (DateOf(DateEnd).isNull())
            m += QStringLiteral("Не введена дата окончания! ");
        if (PerDay->value() == 0)
            m += QStringLiteral("Не введено количество! ");
    } else if (Count->value() == 0) {
        m += QStringLiteral("Не введено количество! ");
    }
    return m;
}

// QDialog::accept ends up here, so returning early keeps the dialog open with the input intact.
// Cancel arrives with another result code and closes without any check.
void TFormSelectNumder::done(int r) {
    if (r == QDialog::Accepted) {
        const QString m = complaints();
        if (!m.isEmpty()) {
            ShowError(this, m);
            return;
        }
    }
    QDialog::done(r);
}

// ---- pack window ----

TFormPackCodesAdd::TFormPackCodesAdd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPackCodesAdd"));
    setWindowTitle(QStringLiteral("Перечень кодов"));
    auto* v = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    Created = new QLabel(this);
    Changed = new QLabel(this);
    DelivDate = BlankableDateEdit(this);
    DelivDate->setObjectName(QStringLiteral("DelivDate"));
    FIO = new QLineEdit(this);
    FIO->setObjectName(QStringLiteral("FIO"));
    // The recipient's name is cut off at 32 characters while typing.
    FIO->setMaxLength(32);
    Comments = new QPlainTextEdit(this);
    Comments->setObjectName(QStringLiteral("Comments"));
    f->addRow(QStringLiteral("Создана:"), Created);
    f->addRow(QStringLiteral("Изменена:"), Changed);
    f->addRow(QStringLiteral("Дата выдачи"), DelivDate);
    f->addRow(QStringLiteral("ФИО получившего лица"), FIO);
    f->addRow(QStringLiteral("Примечания"), Comments);
    v->addLayout(f);
    Codes = new ListFrame(this);
    Codes->setObjectName(QStringLiteral("Codes"));
    Codes->procedure = "P_PackCodes";
    Codes->listCode = proc::P_PackCodes::PackCodes;
    Codes->logName = QStringLiteral("TFormPackCodesAdd");
    // The lambda reads pack each time the list loads, not now, so the caller can set pack after
    // construction but must do it before the first Refresh.
    Codes->filterParams = [this](db::Call& c) { c.set("@UniKey", pack); };
    Codes->model->setColumns(
        {PictureColumn("CodeEnabled", QStringLiteral("-"), 22, 25, 35),
         {"FormattedCode", QStringLiteral("PIN код"), 100},
         {"UseDate", QStringLiteral("Действие"), 120},
         {"ClearingPrice", QStringLiteral("Стоимость"), 80, Qt::AlignRight | Qt::AlignVCenter},
         {"FullTrace", QStringLiteral("Маршрут"), 240},
         {"LastUpdate", QStringLiteral("Дата изменения"), 120}});
    Codes->model->applyWidths(Codes->MainGrid);
    // Range selection serves Block, which goes through all selected rows. UnBlock and OpenOrder
    // work on the current row alone.
    Codes->allowRangeSelection();
    Codes->addAction(QStringLiteral("UnBlock"), QStringLiteral("Разблокировать"), QString(), false,
                     [this] { UnBlock(); });
    Codes->addAction(QStringLiteral("Block"), QStringLiteral("Заблокировать"), QString(), false,
                     [this] { Block(); });
    Codes->addAction(QStringLiteral("PrintList"), QStringLiteral("Печать"), QString(), false,
                     [this] { PrintList(); });
    Codes->addAction(QStringLiteral("OpenOrder"), QStringLiteral("Открыть заказ"), QString(), false,
                     [this] { OpenOrder(); });
    connect(Codes->MainGrid, &QTableView::doubleClicked, this, [this] { OpenOrder(); });
    v->addWidget(Codes);
    // The buttons only close the window with a result; saving is left to runPackWindow. Codes
    // blocked or unblocked meanwhile are already stored, and Cancel does not bring them back.
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
    resize(760, 560);
}

void TFormPackCodesAdd::Refresh() {
    Codes->Refresh();
}

void TFormPackCodesAdd::UnBlock() {
    if (Codes->model->recordset().empty())
        return;
    // A code tied to an order stays blocked: any non-null Zakaz ends the method before the
    // database is called.
    if (!Codes->currentValue("Zakaz").isNull()) {
        ShowError(this, QStringLiteral("Нельзя разблокировать") + QStringLiteral(" - ") +
                            QStringLiteral("существует связанный заказ"));
        return;
    }
    // The key is taken before the reload, since locate needs it afterwards to put the cursor back
    // on the same code.
    const long long code = Codes->currentKey();
    db::Call c("P_PackCodes");
    c.set("@R", proc::P_PackCodes::EnableCode).set("@UniKey", code).set("@PackEnabled", 1);
    if (Run(c, QStringLiteral("TFormPackCodesAdd.UnBlock"))) {
        Refresh();
        Codes->locate(code);
    }
}

// Sends one EnableCode call per selected row with @PackEnabled 0, the same procedure branch that
// UnBlock calls with 1. The list is reloaded once after the loop, so the row numbers from
// selectedRows stay valid while it runs.
void TFormPackCodesAdd::Block() {
    long long last = 0;
    for (int row : Codes->selectedRows()) {
        last = Codes->valueAt(row, "UniKey").asInt();
        db::Call c("P_PackCodes");
        c.set("@R", proc::P_PackCodes::EnableCode).set("@UniKey", last).set("@PackEnabled", 0);
        Run(c, QStringLiteral("TFormPackCodesAdd.Block"));
    }
    Refresh();
    // With nothing selected last is still 0 and there is no row to return to; otherwise the cursor
    // goes to the last code handled.
    if (last)
        Codes->locate(last);
}

// Also the double-click handler of the grid, so a code without an order must simply do nothing: an
// order key of 0 opens no window.
void TFormPackCodesAdd::OpenOrder() {
    const long long order = Codes->currentValue("Zakaz").asInt();
    if (order)
        OrdersHook().EditZakaz(static_cast<std::int32_t>(order), false);
}

// Asks for the template first, then checks the date and the name, then settles the supplier, and
// builds the report last. Each step can end the method, and nothing is written to the database on
// the way. The values come from the window's fields, so they may differ from what is stored for
// the pack.
void TFormPackCodesAdd::PrintList() {
    reports::TFormReports pick(this);
    const QString file = pick.SelectReport(reports::ReportFolder(QStringLiteral("packcodes")),
                                           QStringLiteral("*.fr3"), reports::ReportDesignMode());
    if (file.isEmpty())
        return;
    if (DateOf(DelivDate).isNull()) {
        ShowError(this, QStringLiteral("Не введена дата."));
        return;
    }
    if (FIO->text().trimmed().isEmpty()) {
        ShowError(this, QStringLiteral("Не введено ФИО."));
        return;
    }
    // Looks up the own organizations that can stand as supplier. None stops the printing, exactly
    // one is taken without asking, and two or more bring up the picker.
    db::Call own("P_LegalPerson");
    own.set("@R", proc::P_LegalPerson::List).set("@Filter", " AND LP.IsOwnOrg=1 ");
    db::Recordset owns = OpenRows(own, QStringLiteral("TFormPackCodesAdd.PrintList"));
    long long org = 0;
    if (owns.empty()) {
        ShowError(this, QStringLiteral("Нет собственных организаций. Введите не менее одной."));
        return;
    }
    if (owns.recordCount() == 1) {
        org = owns["UniKey"].asInt();
    } else {
        auto* f = new TFrameLegalPerson(nullptr);
        // PickMode and FilterText have to be in place before InitFrame. The filter repeats the
        // condition of the query above, so the picker offers own organizations only.
        f->PickMode = true;
        f->FilterText = QStringLiteral(" AND LP.IsOwnOrg=1");
        f->InitFrame();
        TFormClear host(this);
        host.setWindowTitle(QStringLiteral("Выберите организацию - поставщика"));
        host.dock(f);
        const int r = UiService().exec(host);
        // The frame is still needed here to read the chosen row, so the key is fetched while host
        // exists. A key of 0 means no choice was made and printing ends quietly.
        org = host.pickedKey(*f, r);
        if (org == 0)
            return;
    }
    db::Call rows("P_PackCodes");
    rows.set("@R", proc::P_PackCodes::PrintCodes).set("@UniKey", pack);
    db::Call supplier("P_LegalPerson");
    supplier.set("@R", proc::P_LegalPerson::Card).set("@UniKey", org);
    reports::Report rep;
    // SelectReport returns a name within the folder, which is why the same folder is put in front
    // again for loading.
    rep.loadFromFile(reports::ReportFolder(QStringLiteral("packcodes")) + file);
    rep.name = QStringLiteral("DORVIK");
    rep.setVariable(QStringLiteral("DelivDate"),
                    db::Value(Quoted(DateOnly(DateOf(DelivDate))).toStdString()));
    rep.setVariable(QStringLiteral("FIO"), db::Value(Quoted(FIO->text()).toStdString()));
    rep.setVariable(QStringLiteral("Comments"), db::Value(Quoted(Comments->toPlainText()).toStdString()));
    rep.setVariable(QStringLiteral("CreateDate"), db::Value(Quoted(Created->text()).toStdString()));
    // Counts the rows now loaded in the grid and goes in as a number, unlike the text variables
    // around it, which are wrapped in single quotes.
    rep.setVariable(QStringLiteral("PINCount"), db::Value(static_cast<long long>(Codes->model->rowCount())));
    // The first dataset is the grid's own recordset as last loaded. The other two are read from
    // the database here: the pack's codes for printing and the card of the supplier in org.
    rep.setDataset(QStringLiteral("AddPIN_FR4_DataSet"), Codes->model->recordset());
    rep.setDataset(QStringLiteral("ReportPIN_FR4_DataSet"),
                   OpenRows(rows, QStringLiteral("TFormPackCodesAdd.PrintList")));
    rep.setDataset(QStringLiteral("P_OwnOrg_FR4_Dataset"),
                   OpenRows(supplier, QStringLiteral("TFormPackCodesAdd.PrintList")));
    rep.show(this, reports::ReportDesignMode());
}

// ---- packs of a contract ----

TFramePackCodes::TFramePackCodes(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePackCodes"));
    logName = QStringLiteral("TFormAddLegalPerson.PackCodes");
    procedure = "P_PackCodes";
    listCode = proc::P_PackCodes::Packs;
    // The contract is read at each load, so SetContract only has to change the member and refresh.
    filterParams = [this](db::Call& c) { c.set("@Contract", contract); };
    // A pack is made at a moment, handed over on a day: each column in one form on every row.
    GridColumn created("CreateDate", QStringLiteral("Дата создания"), 120);
    created.datePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    GridColumn delivered("DelivDate", QStringLiteral("Дата выдачи"), 100);
    delivered.datePattern = QStringLiteral("dd.mm.yyyy");
    model->setColumns({PictureColumn("PackEnabled", QStringLiteral("-"), 22, 25, 35),
                       created,
                       {"CodesCount", QStringLiteral("В пачке"), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"CodesCountEnabled", QStringLiteral("Неисп."), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"FIO", QStringLiteral("ФИО получившего"), 160},
                       delivered});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("PackCodesAdd"), QStringLiteral("Новая пачка"), QString(), true,
              [this] { NewPack(); });
    addAction(QStringLiteral("PackCodesUp"), QStringLiteral("Изменить"), QString(), true,
              [this] { EditPack(); });
    addAction(QStringLiteral("PackCodesDelete"), QStringLiteral("Удалить"), QString(), true,
              [this] { DeletePack(); });
    addAction(QStringLiteral("PackCodesBlock"), QStringLiteral("Заблокировать"), QString(), false,
              [this] { BlockPack(); });
    action(QStringLiteral("Refresh"))->setObjectName(QStringLiteral("PackCodesRefresh"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { EditPack(); });
}

// Turns off adding, editing and deleting; blocking a pack stays available. The flag is kept as
// well because a double click reaches EditPack without going through the disabled action.
void TFramePackCodes::SetReadOnly(bool on) {
    readOnly = on;
    for (const char* n : {"PackCodesAdd", "PackCodesUp", "PackCodesDelete"})
        action(QLatin1String(n))->setEnabled(!on);
}

// A key of 0 stands for no contract: the list is still refreshed, but NewPack refuses to run.
void TFramePackCodes::SetContract(long long key) {
    contract = key;
    Refresh();
}

// Shows the pack window and stores its fields, returning true only if the user accepted and
// SavePack succeeded. For an existing pack the fields are filled from the current grid row, so key
// must be the key of that row.
bool TFramePackCodes::runPackWindow(long long key, bool isNew) {
    TFormPackCodesAdd w(this);
    // Must precede w.Refresh below, which passes this key to the procedure to load the codes.
    w.pack = key;
    const QString today = FormatDateTime(db::Now(), QStringLiteral("dd.mm.yyyy"));
    // A new pack starts with today's date in both labels and with blank hand-over fields; it is
    // the user who enters who received it and when.
    if (isNew) {
        w.Created->setText(today);
        w.Changed->setText(today);
    } else {
        w.Created->setText(DateOnly(currentValue("CreateDate")));
        w.Changed->setText(DateOnly(currentValue("LastUpdate")));
        SetDate(w.DelivDate, currentValue("DelivDate"));
        w.FIO->setText(QString::fromStdString(currentValue("FIO").asText()));
        w.Comments->setPlainText(QString::fromStdString(currentValue("Comments").asText()));
    }
    w.Refresh();
    if (UiService().exec(w) != QDialog::Accepted)
        return false;
    db::Call c("P_PackCodes");
    c.set("@R", proc::P_PackCodes::SavePack)
        .set("@UniKey", key)
        .set("@DelivDate", DateOf(w.DelivDate))
        .set("@FIO", w.FIO->text().toStdString());
    c.set("@Comments", w.Comments->toPlainText().toStdString());
    if (!Run(c, QStringLiteral("TFramePackCodes.Save")))
        return false;
    // The callback is optional, and runs only after a successful save and before this list
    // reloads.
    if (onStored)
        onStored();
    Refresh();
    locate(key);
    return true;
}

// The pack is created before its window opens, because the window needs a key to list the codes.
// That is why giving up in the window has to delete the pack again.
void TFramePackCodes::NewPack() {
    if (readOnly || contract == 0)
        return;
    TFormSelectNumder d(this);
    d.Header->setText(QStringLiteral("Введите количество"));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_PackCodes");
    c.set("@Contract", contract).out("@UniKey");
    // @Num has two meanings: codes per day for MakePeriodPack and the whole number for MakePack.
    // With 5 typed in PerDay, 5 is sent along with both dates; with 200 typed in Count, 200 is
    // sent with empty dates.
    if (d.WithPeriod->isChecked())
        c.set("@R", proc::P_PackCodes::MakePeriodPack)
            .set("@Num", d.PerDay->value())
            .set("@Datebegin", DateOf(d.DateBegin))
            .set("@DateEnd", DateOf(d.DateEnd));
    else
        c.set("@R", proc::P_PackCodes::MakePack)
            .set("@Num", d.Count->value())
            .set("@Datebegin", db::DateTime{})
            .set("@DateEnd", db::DateTime{});
    if (!Run(c, QStringLiteral("TFramePackCodes.NewPack")))
        return;
    // The call can succeed and still hand back no key. A key of 0 is treated as a failure here,
    // before a window could open on a pack that does not exist.
    const long long key = c.get("@UniKey").asInt();
    if (key == 0) {
        ShowError(this, QStringLiteral("Не удалось создать пачку"));
        return;
    }
    // The list is reloaded and the cursor moved first, so the new pack is already the current row
    // behind the window.
    Refresh();
    locate(key);
    // False comes back both on Cancel and when saving fails, so in either case the new pack is
    // removed.
    if (!runPackWindow(key, true)) {
        // Cancel: the pack made for the window goes again.
        db::Call del("P_PackCodes");
        del.set("@R", proc::P_PackCodes::DeletePack).out("@UniKey", key).out("@Comments");
        Run(del, QStringLiteral("TFramePackCodes.NewPack"));
        Refresh();
    }
}

// Reached from the action and from a double click, so it checks for itself that editing is allowed
// and that there is a row to edit.
void TFramePackCodes::EditPack() {
    if (readOnly || model->recordset().empty())
        return;
    runPackWindow(currentKey(), false);
}

void TFramePackCodes::DeletePack() {
    if (readOnly || model->recordset().empty())
        return;
    if (!AskYesNo(this, QStringLiteral("Предупреждение"),
                  QStringLiteral("Вы действительно хотите удалить ?")))
        return;
    db::Call c("P_PackCodes");
    // @UniKey goes in as the pack to delete and comes back as the answer: 0 means the procedure
    // refused, with the reason in @Comments. A successful Run alone therefore does not prove that
    // the pack is gone.
    c.set("@R", proc::P_PackCodes::DeletePack).out("@UniKey", currentKey()).out("@Comments");
    if (!Run(c, QStringLiteral("TFramePackCodes.DeletePack")))
        return;
    if (c.get("@UniKey").asInt() == 0) {
        UiService().message(this, QStringLiteral("Невозможно удалить"),
                            QString::fromStdString(c.get("@Comments").asText()), Ui::Error, Ui::Ok);
        return;
    }
    // Reached only after a real deletion, so the callback is not told about a refused one.
    if (onStored)
        onStored();
    Refresh();
}

// Blocks the codes of the current pack in one call after a confirmation. It does not look at
// readOnly, in line with SetReadOnly, which leaves its action enabled.
void TFramePackCodes::BlockPack() {
    if (model->recordset().empty())
        return;
    if (!AskYesNo(this, QStringLiteral("Предупреждение"), QStringLiteral("Заблокировать все коды в пачке?")))
        return;
    db::Call c("P_PackCodes");
    c.set("@R", proc::P_PackCodes::DisablePack).set("@UniKey", currentKey());
    Run(c, QStringLiteral("TFramePackCodes.BlockPack"));
    Refresh();
}

// ---- journal ----

TFramePINHistory::TFramePINHistory(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePINHistory"));
    logName = QStringLiteral("TFramePINHistory");
    procedure = "P_PackCodes";
    listCode = proc::P_PackCodes::Journal;
    defaultOrder = QStringLiteral(" ORDER BY WWW.DateCreate");
    model->setColumns({{"DateCreate", QStringLiteral("Создано"), 130},
                       {"PINS", QStringLiteral("PIN код"), 100},
                       {"IP", QStringLiteral("IP адрес WEB клиента"), 140},
                       {"FIO", QStringLiteral("Создал"), 160},
                       {"STREETFROM", QStringLiteral("Улица Откуда"), 200}});
    model->applyWidths(MainGrid);
    // Despite its caption this period covers one day: the lower bound is the current time less
    // 86400 seconds. It is worked out when the lambda runs, so it moves along while the frame
    // stays open.
    addPeriodAction(QStringLiteral("All"), QStringLiteral("Все"), [] {
        return QStringLiteral(" AND DateCreate>=") + SqlDateLiteral(db::DateTime{db::Now().secs - 86400});
    })->setToolTip(QStringLiteral("Все за последние сутки"));
    addPeriodFilterAction();
    // The employee column is filtered under the name FIO, and InitFrame fills filterValues under
    // that same name; the two must stay equal.
    filterColumns = {{QStringLiteral("PIN код"), QStringLiteral("PIN"), 1},
                     {QStringLiteral("IP адрес WEB клиента"), QStringLiteral("IP"), 1},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                     {QStringLiteral("ФИО сотрудника"), QStringLiteral("FIO"), 1, true}};
    addAction(QStringLiteral("Zakaz"), QStringLiteral("Заказ"), QString(), false, [this] { OpenOrder(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { OpenOrder(); });
    showRowCount(QStringLiteral("Всего"));
}

// Call once the frame is built: it applies the user's rights to the filter, gathers the employees
// for it and loads the first rows. If the Users reference cannot be opened, the employee choices
// stay empty and the journal loads all the same.
void TFramePINHistory::InitFrame() {
    // The filter follows its own right, not the write rule.
    QAction* f = action(QStringLiteral("Filter"));
    f->setVisible(Session().CheckRight(QStringLiteral("PINHistory_Filter"), QStringLiteral("Visible")));
    f->setEnabled(Session().CheckRight(QStringLiteral("PINHistory_Filter"), QStringLiteral("Enabled")));
    // Cleared first, so that a second InitFrame does not list each employee twice.
    filterValues.clear();
    if (Refs().refOpen("Users")) {
        const db::Recordset& users = Refs().ref("Users");
        const int key = users.columnIndex("UniKey"), fio = users.columnIndex("FIO");
        // The column checks sit in the loop condition, so a missing UniKey or FIO column skips the
        // loop before a negative index could be cast to size_t.
        for (std::size_t r = 0; key >= 0 && fio >= 0 && r < users.recordCount(); ++r)
            filterValues.push_back(
                {QStringLiteral("FIO"), users.row(r).at(static_cast<std::size_t>(key)).asInt32(),
                 QString::fromStdString(users.row(r).at(static_cast<std::size_t>(fio)).asText())});
    }
    // The name must match the period action added in the constructor; this call does the first
    // load.
    runPeriod(QStringLiteral("All"));
}

// Journal rows need not have an order: a null or zero Zakaz opens nothing, also on a double click.
void TFramePINHistory::OpenOrder() {
    const db::Value z = currentValue("Zakaz");
    if (!z.isNull() && z.asInt() != 0)
        OrdersHook().EditZakaz(z.asInt32(), true);
}

}  // namespace dorvik::desktop
