/*
 * Shows the list of drivers and starts from it the work on one or several of them: the card,
 * messages, SMS, cash operations and application packages. The search dialog fills a TFindDriver,
 * BuildDriverConditions turns it into SQL text, and that text becomes the extraCondition for the
 * next Refresh, beside the parameters set by filterParams. SearchCriteria and ConditionText hold
 * the last accepted search, from which the dialog is filled again. PickMode has to be set before
 * InitFrame, which applies the rights, the saved layout and the first load. A smaller dialog lists
 * drivers by state and keeps the chosen key.
 */
#include "desktop/drivers/drivers_frame.h"
#include "database/procedures/codes/P_Drivers_Actions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DriverCardLog.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/driver_search.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/custom_app.h"
#include "desktop/drivers/driver_card.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/offers.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/offers.h"
#include "desktop/reports/report_engine.h"
#include "desktop/telephony/sms/sms_lists.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString N(long long v) {
    return QString::number(v);
}
}  // namespace

// Each criterion that is set adds one piece starting with " AND ", so the text can follow a WHERE
// that the query already has; no criteria give an empty string. TaxiNum 57 with WorkFilter 1 gives
// " AND TaxiNum=57 AND DDD.v_state=0". DDD is an alias which the query of the list must provide.
// Names are matched by their beginning, INN as a whole.
QString BuildDriverConditions(const TFindDriver& f) {
    QString s;
    if (!f.FA.isEmpty())
        s += QStringLiteral(" AND FA LIKE ") + SqlQuote(f.FA + QLatin1Char('%'));
    if (!f.IM.isEmpty())
        s += QStringLiteral(" AND IM LIKE ") + SqlQuote(f.IM + QLatin1Char('%'));
    if (!f.OT.isEmpty())
        s += QStringLiteral(" AND OT LIKE ") + SqlQuote(f.OT + QLatin1Char('%'));
    if (!f.INN.isEmpty())
        s += QStringLiteral(" AND INN =") + SqlQuote(f.INN);
    // For the two numbers 0 means that nothing is asked; it is also the lowest value of their spin
    // boxes.
    if (f.TaxiNum != 0)
        s += QStringLiteral(" AND TaxiNum=") + N(f.TaxiNum);
    if (f.UniKey != 0)
        s += QStringLiteral(" AND DDD.UniKey=") + N(f.UniKey);
    // For keys chosen from lists validity decides, not the value: an invalid QVariant adds
    // nothing, while a valid 0 asks for the rows with key 0.
    if (f.ClientType.isValid())
        s += QStringLiteral(" AND ClientType=") + N(f.ClientType.toLongLong());
    const QString phone = StripPhone(f.NumTel);
    // The test comes after StripPhone, so an entry of which nothing is left adds no condition.
    if (!phone.isEmpty())
        s += QStringLiteral(
                 " AND DDD.UniKey IN (SELECT DriverKey FROM PhoneDrivers PD LEFT JOIN BLACKLIST BLT ON "
                 "PD.PhoneKey=BLT.UniKey WHERE NUMTEL LIKE ") +
             SqlQuote(phone) + QLatin1Char(')');
    if (f.CarType.isValid())
        s += QStringLiteral(" AND CarType=") + N(f.CarType.toLongLong());
    if (f.GeoRegion.isValid())
        s += QStringLiteral(" AND DDD.JLockGeoRegion=") + N(f.GeoRegion.toLongLong());
    // The filter values index these three arrays and are the button ids of the search dialog: 0 is
    // everyone, 1 and 2 are the narrower choices. The order here must stay that of the labels
    // given to Radios. The second text uses NOT IN, so a driver without a row in DriversPlace
    // counts as not online.
    const char* const online[] = {
        nullptr, " AND DDD.UNIKEY IN (SELECT Driver FROM DriversPlace WHERE isOnline=1)",
        " AND DDD.UNIKEY NOT IN (SELECT Driver FROM DriversPlace WHERE isOnline=1)"};
    const char* const free[] = {nullptr,
                                " AND DDD.UNIKEY IN (SELECT Driver FROM DriversPlace WHERE isFree=1)",
                                " AND DDD.UNIKEY NOT IN (SELECT Driver FROM DriversPlace WHERE isFree=1)"};
    const char* const work[] = {nullptr, " AND DDD.v_state=0", " AND DDD.v_state=1"};
    // The range test keeps the null entry at 0, and anything past the end of the array, from being
    // read.
    if (f.OnlineFilter > 0 && f.OnlineFilter < 3)
        s += QString::fromLatin1(online[f.OnlineFilter]);
    if (f.FreeFilter > 0 && f.FreeFilter < 3)
        s += QString::fromLatin1(free[f.FreeFilter]);
    if (f.WorkFilter > 0 && f.WorkFilter < 3)
        s += QString::fromLatin1(work[f.WorkFilter]);
    return s;
}

// ---- search dialog ----

namespace {

// The id of each button is its place in items, so checkedId can be stored as the filter value as
// it is. The first button is checked at once, which means that items must not be empty.
QButtonGroup* Radios(QWidget* parent, QFormLayout* form, const QString& title, const QStringList& items) {
    auto* box = new QGroupBox(title, parent);
    auto* l = new QVBoxLayout(box);
    auto* g = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        g->addButton(r, i);
        l->addWidget(r);
    }
    g->button(0)->setChecked(true);
    form->addRow(box);
    return g;
}

// A list of keys with an empty first entry (no choice) and a button that chooses key 0.
QComboBox* KeyList(QWidget* parent, QFormLayout* form, const QString& label, const db::Recordset& rs,
                   const char* key, const char* shown, bool zeroButton) {
    auto* c = new QComboBox(parent);
    c->addItem(QString(), QVariant());
    const int k = rs.columnIndex(key), s = rs.columnIndex(shown);
    // A negative index for either column stops the loop before its first row, and the list keeps
    // just its empty entry.
    for (std::size_t r = 0; k >= 0 && s >= 0 && r < rs.recordCount(); ++r)
        c->addItem(Q(rs.row(r).at(static_cast<std::size_t>(s)).asText()),
                   QVariant::fromValue<qlonglong>(rs.row(r).at(static_cast<std::size_t>(k)).asInt()));
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(c, 1);
    auto* b = new QPushButton(QStringLiteral("×"), w);
    b->setFixedWidth(24);
    h->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, c, [c, zeroButton] {
        // Key 0 is a choice of its own: the list then asks for key 0.
        if (!zeroButton) {
            c->setCurrentIndex(0);
            return;
        }
        // If the data has no key 0, an entry "(0)" is added on the first press; the next press
        // finds it, so it is not added twice.
        int i = c->findData(QVariant::fromValue<qlonglong>(0));
        if (i < 0) {
            c->addItem(QStringLiteral("(0)"), QVariant::fromValue<qlonglong>(0));
            i = c->count() - 1;
        }
        c->setCurrentIndex(i);
    });
    form->addRow(label, w);
    return c;
}

// Shows a stored key again in a list made by KeyList. An invalid key takes the empty entry at
// index 0. A key that the list does not have, say 17, gets an entry "(17)" of its own, so that
// criteria() gives back the same key and the filter is not lost when the dialog is opened and
// accepted again.
void SelectKey(QComboBox* c, const QVariant& key) {
    if (!key.isValid()) {
        c->setCurrentIndex(0);
        return;
    }
    int i = c->findData(QVariant::fromValue<qlonglong>(key.toLongLong()));
    if (i < 0) {
        c->addItem(QStringLiteral("(") + key.toString() + QLatin1Char(')'),
                   QVariant::fromValue<qlonglong>(key.toLongLong()));
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

}  // namespace

TFormFindDriver::TFormFindDriver(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Поиск"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("Введите данные о водителе(ях) для поиска"), this));
    TAXINUM = new QSpinBox(this);
    TAXINUM->setRange(0, 999999);
    UniKey = new QSpinBox(this);
    // The upper limit is the largest value that a 32-bit int, and so a QSpinBox, can hold.
    UniKey->setRange(0, 2147483647);
    auto* nums = new QWidget(this);
    auto* h = new QHBoxLayout(nums);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(TAXINUM);
    h->addWidget(new QLabel(QStringLiteral("или ключ"), nums));
    h->addWidget(UniKey);
    form->addRow(QStringLiteral("Позывной"), nums);
    auto line = [this, form](const QString& label, int max) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(max);
        form->addRow(label, e);
        return e;
    };
    FA = line(QStringLiteral("Фамилия"), 32);
    IM = line(QStringLiteral("Имя"), 32);
    OT = line(QStringLiteral("Отчество"), 32);
    INN = line(QStringLiteral("ИНН"), 12);
    NUMTEL = line(QStringLiteral("Телефон"), 32);
    // For the car type and the region key 0 is something to search by, so their buttons choose it.
    // The way back to no choice is the empty entry or ClearFilter. The button of the connection
    // type below just clears its list.
    ZAKAZ_TYPE =
        KeyList(this, form, QStringLiteral("Тип ТС"), Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE", true);
    RegionFrom = KeyList(this, form, Q(Server().GlobalRegionName), Refs().ref("GeoRegions"), "UniKey",
                         "NameGeoRegion", true);
    // Declared outside the guarded call: if the query fails, the recordset stays empty and KeyList
    // still builds a list with its empty entry.
    db::Recordset types;
    DbLink().Guard(QStringLiteral("TFormFindDriver.ClientTypes"),
                   [&] { types = DbLink().conn().query("SELECT * FROM DriverClientType ORDER BY UniKey"); });
    DrvClientType = KeyList(this, form, QStringLiteral("Тип подключения к серверу"), types, "UniKey",
                            "ClientTypeName", false);
    DRG1 =
        Radios(this, form, QStringLiteral("На линии"),
               {QStringLiteral("всем"), QStringLiteral("всем на линии"), QStringLiteral("всем не на линии")});
    DRG2 = Radios(
        this, form, QStringLiteral("Занятость"),
        {QStringLiteral("всем"), QStringLiteral("только свободным"), QStringLiteral("только занятым")});
    isWorking = Radios(
        this, form, QStringLiteral("работает/уволен"),
        {QStringLiteral("все"), QStringLiteral("только работающие"), QStringLiteral("только уволенные")});
    auto* buttons = OkCancelButtons(this);
    auto* clear = buttons->addButton(QStringLiteral("Очистить фильтр"), QDialogButtonBox::ResetRole);
    // A button with the reset role neither accepts nor rejects the dialog, so it stays open after
    // the clearing and new criteria can be typed.
    connect(clear, &QPushButton::clicked, this, &TFormFindDriver::ClearFilter);
    form->addRow(buttons);
    TAXINUM->setFocus();
}

// Puts the last accepted search back into the fields. The three filters must lie within 0 to 2,
// because button() returns null for an id that does not exist. The key starts from 0 at each
// opening, so a search by key is not repeated by itself.
void TFormFindDriver::LoadCriteria(const TFindDriver& f) {
    FA->setText(f.FA);
    IM->setText(f.IM);
    OT->setText(f.OT);
    INN->setText(f.INN);
    NUMTEL->setText(f.NumTel);
    TAXINUM->setValue(f.TaxiNum);
    UniKey->setValue(0);
    SelectKey(ZAKAZ_TYPE, f.CarType);
    SelectKey(RegionFrom, f.GeoRegion);
    SelectKey(DrvClientType, f.ClientType);
    DRG1->button(f.OnlineFilter)->setChecked(true);
    DRG2->button(f.FreeFilter)->setChecked(true);
    isWorking->button(f.WorkFilter)->setChecked(true);
}

TFindDriver TFormFindDriver::criteria() const {
    TFindDriver f;
    f.FA = FA->text();
    f.IM = IM->text();
    f.OT = OT->text();
    f.INN = INN->text();
    f.NumTel = NUMTEL->text();
    f.TaxiNum = TAXINUM->value();
    f.UniKey = UniKey->value();
    f.CarType = ZAKAZ_TYPE->currentData();
    f.GeoRegion = RegionFrom->currentData();
    f.ClientType = DrvClientType->currentData();
    // checkedId is -1 when no button of the group is checked; max turns that into 0, the choice of
    // everyone.
    f.OnlineFilter = std::max(0, DRG1->checkedId());
    f.FreeFilter = std::max(0, DRG2->checkedId());
    f.WorkFilter = std::max(0, isWorking->checkedId());
    return f;
}

// Empties just the fields of the dialog. The list keeps its present filter until the dialog is
// accepted, when empty criteria give an empty condition.
void TFormFindDriver::ClearFilter() {
    for (QLineEdit* e : {FA, IM, OT, INN, NUMTEL}) e->clear();
    TAXINUM->setValue(0);
    UniKey->setValue(0);
    for (QComboBox* c : {ZAKAZ_TYPE, RegionFrom, DrvClientType}) c->setCurrentIndex(0);
    for (QButtonGroup* g : {DRG1, DRG2, isWorking}) g->button(0)->setChecked(true);
    TAXINUM->setFocus();
}

// ---- working drivers with their call signs ----

TFormDriversState::TFormDriversState(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("НАВИГАТОР - Водители"));
    setWindowFlag(Qt::Tool);
    resize(520, 480);
    list = new ListFrame(this);
    list->logName = QStringLiteral("TFormDriversState");
    list->procedure = "P_DRIVERS";
    list->listCode = proc::P_DRIVERS::ByState;
    list->filterParams = [](db::Call& c) {
        c.set("@v_state", 0);
        c.set("@SelectOrder", db::Value());
    };
    list->model->setColumns({GridColumn("TaxiNum", QStringLiteral("Позывной"), 70),
                             GridColumn("FIO", QStringLiteral("ФИО"), 240),
                             GridColumn("GOV_NUMBER", QStringLiteral("Гос номер"), 140)});
    list->model->applyWidths(list->MainGrid);
    list->toolBar->hide();
    auto* l = new QVBoxLayout(this);
    l->addWidget(list);
    l->addWidget(OkCancelButtons(this));
    // The key is read on acceptance, so OK and a double click, which calls accept, both leave the
    // key of the current row in result. Cancel does not touch it.
    auto choose = [this] { result = list->currentKey(); };
    connect(this, &QDialog::accepted, this, choose);
    connect(list->MainGrid, &QTableView::doubleClicked, this, [this] { accept(); });
    // The load comes last, since it needs the procedure, its parameters and the columns set above.
    list->Refresh();
}

// ---- the list ----

TFrameDrivers::TFrameDrivers(QWidget* parent) : ListFrame(parent) {
    // The constructor defines the columns, the parameters and the actions but loads no rows; that
    // waits for InitFrame, when the rights and the pick mode are known.
    setObjectName(QStringLiteral("FrameDrivers"));
    logName = QStringLiteral("TFrameDrivers");
    procedure = "P_DRIVERS";
    listCode = proc::P_DRIVERS::List;
    std::vector<GridColumn> cols{
        GridColumn("v_state", QStringLiteral("-"), 16),
        GridColumn("TaxiNum", QStringLiteral("Позывной"), 60, Qt::AlignCenter),
        GridColumn("FA", QStringLiteral("Фамилия"), 70),
        GridColumn("IM", QStringLiteral("Имя"), 70),
        GridColumn("OT", QStringLiteral("Отчество"), 70),
        GridColumn("GOV_NUMBER", QStringLiteral("Гос. номер машины"), 150),
        GridColumn("ZALOGSUMMA", QStringLiteral("Залог"), 50, Qt::AlignRight | Qt::AlignVCenter),
        GridColumn("taxi_percent", QStringLiteral("Процент"), 50, Qt::AlignRight | Qt::AlignVCenter),
        GridColumn("taxi_taksa", QStringLiteral("Такса, р"), 50, Qt::AlignRight | Qt::AlignVCenter),
        GridColumn("DriverSumDolg", QStringLiteral("Долг на нач мес"), 109,
                   Qt::AlignRight | Qt::AlignVCenter)};
    // The picture function has to be set before the columns are moved into the model, as cols must
    // not be used after that.
    cols[0].picture = DriverStatePicture;
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    allowRangeSelection();
    showRowCount();
    filterParams = [this](db::Call& c) {
        c.set("@UserUpdate", Session().user.CurrentUserUniKey);
        // The action is added further down in the constructor, so it is tested for null in case
        // the parameters are asked for before it exists.
        QAction* w = action(QStringLiteral("working"));
        c.set("@v_state", w && w->isChecked() ? db::Value(1) : db::Value());
    };
    // The action already exists in the base list. It is taken off the tool bar here and put back
    // after UpDriver, which changes its place among the buttons.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    QAction* working = addAction(QStringLiteral("working"), QStringLiteral("Работающие"), QString(), false,
                                 [this] { ToggleWorking(); });
    working->setCheckable(true);
    working->setToolTip(
        QStringLiteral("Переключение между работающими водителями\r\nи всеми водителями, включая уволенных"));
    addAction(QStringLiteral("NewDriver"), QStringLiteral("Новый"), QStringLiteral("FD_NewDriver"), true,
              [this] { NewDriver(); });
    addAction(QStringLiteral("UpDriver"), QStringLiteral("Изменить"), QStringLiteral("FD_UpDriver"), true,
              [this] { UpDriver(); });
    toolBar->addAction(refresh);
    addAction(QStringLiteral("ShowAction"), QStringLiteral("Оперативка"), QString(), false,
              [this] {
                  // The command works on the current row, and an empty list has none; the change
                  // log and the waybill below test for the same reason.
                  if (!model->recordset().empty())
                      ShowDriverActions(static_cast<std::int32_t>(currentKey()));
              })
        ->setToolTip(
            QStringLiteral("Вызов окна действий над водителем:\r\nпереписка, журнал, баны, рейтинг и т.п."));
    QAction* find = addAction(QStringLiteral("FindDriver"), QStringLiteral("Фильтр"), QString(), false,
                              [this] { RunSearch(); });
    // The tick tells that a search condition is in force, not that the dialog is open, so
    // RunSearch sets it again after the dialog closes.
    find->setCheckable(true);
    find->setToolTip(QStringLiteral("Поиск водителей"));
    addAction(QStringLiteral("SendSMSs"), QStringLiteral("Отправить SMS"), QStringLiteral("FD_SendSMSs"),
              true, [this] { SendSMSs(); });
    addAction(QStringLiteral("SendMessage"), QStringLiteral("Сообщение"), QStringLiteral("FD_SendMessage"),
              true, [this] { SendMessage(); })
        ->setToolTip(QStringLiteral("Отправка сообщения на\r\nJAVA программу водителю."));
    QAction* print =
        addAction(QStringLiteral("PrintReports"), QStringLiteral("Печать"), QStringLiteral("FD_PrintList"),
                  true, [this] { reports::PrintList(this, QStringLiteral("drivers"), model->recordset()); });
    print->setToolTip(QStringLiteral("Печать различных отчетов по документам."));
    addAction(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), QString(), false,
              [this] { MainGrid->selectAll(); });
    addAction(QStringLiteral("CustomAndroidApp"), QStringLiteral("Кастомизация"), QString(), false,
              [this] { CustomAndroidApp(); });
    QAction* log = addAction(QStringLiteral("DriverCardLog"), QStringLiteral("История изменений"), QString(),
                             false, [this] {
                                 if (!model->recordset().empty())
                                     ShowDriverCardLog(static_cast<std::int32_t>(currentKey()));
                             });
    QAction* doc = addAction(QStringLiteral("DriverDoc"), QStringLiteral("Создать путевой лист"), QString(),
                             false, [this] {
                                 if (!model->recordset().empty())
                                     ShowDriverDoc(0, currentKey(), 0);
                             });
    QAction* cash =
        addAction(QStringLiteral("CreateCashIn"), QStringLiteral("Создать бухгалтерскую операцию"),
                  QStringLiteral("FD_CreateCashIn"), true, [this] { CreateCashIn(); });
    cash->setToolTip(QStringLiteral("Создать бухгалтерскую операцию для текущего водителя"));
    useGridLayout(QStringLiteral("FrameDrivers"), QStringLiteral("Водители"));
    // These three stay reachable from the context menu: removing an action from a tool bar does
    // not delete it, and action() still finds it by name.
    for (QAction* a : {log, doc, cash}) toolBar->removeAction(a);
    toolBar->removeAction(action(QStringLiteral("GridSetup")));
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MainGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu m(this);
        // The menu takes the same action objects as the tool bar, so an action disabled by the
        // rights or by the pick mode is disabled here as well. The empty name stands for a
        // separator.
        for (const char* n : {"NewDriver", "UpDriver", "DriverDoc", "FindDriver", "DriverCardLog", "Refresh",
                              "", "SendSMSs", "SendMessage", "CreateCashIn", "GridSetup"}) {
            if (!*n)
                m.addSeparator();
            else
                m.addAction(action(QString::fromLatin1(n)));
        }
        m.exec(MainGrid->viewport()->mapToGlobal(p));
    });
    // UpDriver returns at once in pick mode, so there a double click does not open the card.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { UpDriver(); });
}

// A new operation of the current driver, who cannot be changed in the card.
void TFrameDrivers::CreateCashIn() {
    if (model->recordset().empty())
        return;
    // Just the first operation is filled in; the second is passed as constructed.
    TCashIn first, second;
    first.UniKey = 0;
    first.ContrAgentType = db::Value(2);
    first.LockContrAgent = true;
    first.Driver = static_cast<std::int32_t>(currentKey());
    first.Contract = 0;
    ShowCashInDialog(first, second);
}

// PickMode must be set before this call, and ConditionText too if the list is to start with a
// filter. The tick of the working action comes before the load because filterParams reads it for
// each query.
void TFrameDrivers::InitFrame(bool showSearch) {
    action(QStringLiteral("working"))->setChecked(true);
    applyRights();
    // This follows applyRights so that the pick mode has the last word: a user who may edit
    // drivers still cannot do it while choosing one.
    if (PickMode)
        for (const char* n :
             {"NewDriver", "UpDriver", "PrintReports", "SendMessage", "SendSMSs", "CreateCashIn"})
            action(QString::fromLatin1(n))->setEnabled(false);
    extraCondition = ConditionText;
    loadGridLayout();
    // RunSearch refreshes the list itself once it is accepted. The load is therefore made here
    // just when no search is wanted or the dialog was cancelled, and the list is not loaded twice.
    if (!showSearch || !RunSearch())
        Refresh();
}

bool TFrameDrivers::RunSearch() {
    TFormFindDriver d(this);
    d.LoadCriteria(SearchCriteria);
    if (UiService().exec(d) != QDialog::Accepted) {
        // A click on the checkable action has already flipped its tick, so a cancel sets it back
        // to whether a condition is in force.
        action(QStringLiteral("FindDriver"))->setChecked(!ConditionText.isEmpty());
        return false;
    }
    SearchCriteria = d.criteria();
    // Accepting an empty dialog gives an empty text, and this is how a filter is removed.
    ConditionText = BuildDriverConditions(SearchCriteria);
    extraCondition = ConditionText;
    // The tick follows the choice in the dialog and has to be set before Refresh, as filterParams
    // reads it there.
    action(QStringLiteral("working"))->setChecked(SearchCriteria.WorkFilter == 1);
    action(QStringLiteral("FindDriver"))->setChecked(!ConditionText.isEmpty());
    Refresh();
    return true;
}

void TFrameDrivers::ToggleWorking() {
    // The action is checkable: Qt has already flipped it.
    QAction* w = action(QStringLiteral("working"));
    w->setText(w->isChecked() ? QStringLiteral("Работающие") : QStringLiteral("Все"));
    Refresh();
}

void TFrameDrivers::LogCardChange(long long driver, const QVariant& comment) {
    db::Call c("P_DriverCardLog");
    c.set("@R", proc::P_DriverCardLog::Add)
        .set("@Driver", driver)
        .set("@UpdateUser", Session().user.CurrentUserUniKey);
    // An invalid comment is written as null, which is how NewDriver logs a new card. A valid but
    // empty text is passed as an empty string.
    c.set("@Comment", comment.isValid() ? db::Value(comment.toString().toStdString()) : db::Value());
    DbLink().conn().execute(c);
}

// The row is created before the card opens, because the tabs of the card write records that need
// its key. The first function creates it and returns the key, or 0 if that fails. The second shows
// the card and saves it on OK; its false on cancel tells createForCard to have the third delete
// the row.
long long TFrameDrivers::NewDriver() {
    if (PickMode || !action(QStringLiteral("NewDriver"))->isEnabled())
        return 0;
    TFormDriverCard card(this);
    db::Call create("P_DRIVERS");
    // The question comes before the row exists, since the answer is a parameter of its creation.
    const bool taksa = UiService().message(this, QStringLiteral("ДОРВИК"),
                                           QStringLiteral("Добавить тарифы водителю по умолчанию?"),
                                           Ui::Question, Ui::YesNo) == Ui::Yes;
    create.set("@R", proc::P_DRIVERS::Create).set("@isSetTaksa", taksa);
    return createForCard(
        [&]() -> long long {
            if (!DbLink().Guard(logName + QStringLiteral(".NewDriver"),
                                [&] { DbLink().conn().execute(create); }))
                return 0;
            // The procedure returns the new key in @R, the same parameter that carried the
            // operation code in.
            return create.get("@R").asInt();
        },
        [&](long long key) {
            card.StartNew(key);
            card.FormShow();
            if (UiService().exec(card) != QDialog::Accepted)
                return false;
            db::Call save("P_DRIVERS");
            save.set("@R", proc::P_DRIVERS::Save);
            card.FillSave(save);
            DbLink().conn().execute(save);
            // The entry is written after the save, so a save that throws leaves no trace in the
            // log.
            LogCardChange(key, QVariant());
            return true;
        },
        // The new row goes, with whatever its tabs wrote.
        [](long long key) {
            DbLink().conn().execute(
                db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::DropNew).set("@UNIKEY", key));
        });
}

// Returns the key after a save and 0 in the other cases: in pick mode, on an empty list, when the
// card does not load, on cancel and when the card is read-only. A caller can thus tell from the
// result whether the driver was saved.
long long TFrameDrivers::UpDriver() {
    if (PickMode || model->recordset().empty())
        return 0;
    const long long key = currentKey();
    TFormDriverCard card(this);
    if (!card.LoadDriver(key, currentValue("ZALOGSUMMA")))
        return 0;
    // A user without the right can still open the card to look at it. The flag is set before
    // FormShow so that the card already knows it when it is shown.
    card.isReadOnly = !action(QStringLiteral("UpDriver"))->isEnabled();
    card.FormShow();
    if (UiService().exec(card) != QDialog::Accepted || card.isReadOnly) {
        // What the card collected in ActionsLog is logged even when its fields are not saved,
        // after a cancel or from a read-only card.
        if (!card.ActionsLog.isEmpty())
            LogCardChange(key, card.ActionsLog);
        return 0;
    }
    db::Call save("P_DRIVERS");
    save.set("@R", proc::P_DRIVERS::Save);
    card.FillSave(save);
    DbLink().conn().execute(save);
    // Here the changed fields and the actions of the card go into one log entry.
    LogCardChange(key, card.ChangedFields() + card.ActionsLog);
    Refresh();
    // The key was taken before the card opened; after the rows are loaded again it brings the
    // cursor back to the same driver.
    locate(key);
    // The dismissal runs just on the change from working, state 0, to dismissed. A driver whose
    // card was loaded as dismissed is not dismissed again with each later save.
    if (card.loadedState == 0 && static_cast<QAbstractButton*>(card.field("v_state"))->isChecked())
        DbLink().conn().execute(
            db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::Dismiss).set("@UniKey", key));
    return key;
}

// Makes one entry for each mobile number, kind 0, of the selected drivers: a driver with two such
// numbers gets two entries, one without any is left out. The values in the braces must follow the
// order of DriverSmsEntry, whose fields are all strings, so a swap would compile unnoticed.
std::vector<DriverSmsEntry> TFrameDrivers::SmsEntries() const {
    std::vector<DriverSmsEntry> entries;
    for (int row : selectedRows()) {
        const long long key = valueAt(row, "UNIKEY").asInt();
        for (const QString& phone : DriverPhones(key, 0))
            entries.push_back({phone, Q(valueAt(row, "FIO").asText()), Q(valueAt(row, "JLogin").asText()),
                               Q(valueAt(row, "JPassword").asText()), DriverUpdateLink(key),
                               Q(valueAt(row, "TaxiNum").asText())});
    }
    return entries;
}

void TFrameDrivers::SendSMSs() {
    if (model->recordset().empty() || selectedRows().empty())
        return;
    // SmsEntries queries the phones separately for each selected driver, which can take a while on
    // a long selection. The wait cursor is taken off before a message or the SMS card appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<DriverSmsEntry> entries = SmsEntries();
    QApplication::restoreOverrideCursor();
    if (entries.empty()) {
        UiService().message(this, QStringLiteral("Водители"),
                            QStringLiteral("Нет федеральных телефонных номеров"), Ui::Info, Ui::Ok);
        return;
    }
    const int n = QueueDriverSms(this, entries);
    // The number counts SMS, not drivers, and 0 after a cancel shows no message.
    if (n > 0)
        UiService().message(
            this, QStringLiteral("Водители"),
            QStringLiteral("Поставлено в очередь на отправку ") + N(n) + QStringLiteral(" SMS"), Ui::Info,
            Ui::Ok);
}

void TFrameDrivers::SendMessage() {
    if (model->recordset().empty())
        return;
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    // A single driver gets the full message card; several share one text, typed once and queued
    // for each of them.
    if (rows.size() == 1) {
        OpenDriverMessage(this, 1, valueAt(rows.front(), "UNIKEY").asInt());
        return;
    }
    TFormSelectPlainText d(this);
    d.setWindowTitle(QStringLiteral("Введите текст сообщения"));
    d.pickPattern = [](QString& text) { return PickMessagePattern(4, text); };
    d.SetOptions(true, false, false);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // The text is cleaned once before the loop, so that each driver gets the same single line.
    const std::string text = CleanDriverMessage(d.Memo->toPlainText()).toStdString();
    int sent = 0;
    for (int row : rows) {
        db::Call c("P_Drivers_Actions");
        c.set("@R", proc::P_Drivers_Actions::NewMessage)
            .set("@Driver", valueAt(row, "UNIKEY").asInt())
            .set("@Message", text);
        c.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
        DbLink().conn().execute(c);
        ++sent;
    }
    if (sent > 0)
        UiService().message(
            this, QStringLiteral("Водители"),
            QStringLiteral("Поставлено в очередь на отправку: ") + N(sent) + QStringLiteral(" сообщения"),
            Ui::Info, Ui::Ok);
}

void TFrameDrivers::CustomAndroidApp() {
    TFormCustomDriverApp d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    std::vector<CustomAppDriver> drivers;
    // The selected rows decide whose packages are built when the type with index 1 is chosen, and
    // r.built then counts them.
    for (int row : selectedRows())
        drivers.push_back({valueAt(row, "UNIKEY").asInt(), Q(valueAt(row, "JLogin").asText())});
    const CustomAppResult r = BuildCustomApps(d.settings(), d.CustomType->currentIndex(), drivers);
    // With that type and no selected rows there is no result to report, so the closing message is
    // left out.
    if (d.CustomType->currentIndex() == 1 && drivers.empty())
        return;
    QString text =
        QStringLiteral("Создание файла(ов) *.apk с приложением водителя(ей) для Android завершено");
    if (d.CustomType->currentIndex() == 1)
        text += QStringLiteral(" - ") + N(r.built);
    if (!r.failures.isEmpty())
        text += QStringLiteral("\r\n") + r.failures.join(QStringLiteral("\r\n"));
    // One failure is enough for the warning, even if other packages were built; the reasons follow
    // the text, each on its own line.
    UiService().message(this, QStringLiteral("Водители"), text, r.failures.isEmpty() ? Ui::Info : Ui::Warning,
                        Ui::Ok);
}

}  // namespace dorvik::desktop
