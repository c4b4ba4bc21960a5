/*
 * Runs a console of two live order lists, waiting orders in Up and orders in progress in Down.
 * Actions, sort clicks and the timer change a few filter fields at most and then go through
 * RefreshExecute, which turns those fields into two base_up calls and refills both models. The
 * constructor builds widgets and actions, and the first show runs FormShow, which loads users,
 * state filters, rights and layouts. An upper search by call sign borrows taxiNumFilter for a
 * while, and endOneShot puts the value kept in distribution back. Cards open under a CardPause, so
 * the timer does not reload the lists behind them.
 */
#include "desktop/orders/consoles/radist_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "database/procedures/codes/base_up.h"
#include "database/procedures/codes/user_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/grid_layouts.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/orders/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

using namespace console;

// One static object shared by the whole process, so the sort of the upper list outlives the
// console; the destructor writes it.
TFormAdminView::SortMemory& TFormRadistView::RadistSort() {
    static TFormAdminView::SortMemory m;
    return m;
}

// Starts at 300 pixels. The destructor stores the height the user left, and FormShow of the next
// console reads it when it divides the splitter.
int& TFormRadistView::LowerPanelHeight() {
    static int h = 300;
    return h;
}

namespace {

// Fills the caller's model pointer through the reference, so upModel_ and downModel_ are valid as
// soon as this returns. Both lists carry the same form key and caption and differ by the grid's
// object name.
ListFrame* OrderList(QWidget* parent, ZakazModel*& m, const char* gridName) {
    auto* f = new ListFrame(parent);
    // Has to come before the columns are set: they must land on the order model, which knows the
    // painting rules, and not on the model the frame was made with.
    ReplaceModel(*f, m);
    f->toolBar->hide();
    f->logName = QStringLiteral("TFormRadistView");
    f->gridFormKey = QStringLiteral("FormRadistView");
    f->gridCaption = QStringLiteral("вид Радист");
    f->MainGrid->setObjectName(QString::fromLatin1(gridName));
    f->model->setColumns(DesignedColumns(50));
    f->model->applyWidths(f->MainGrid);
    return f;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

}  // namespace

// Builds the window without touching the database; the queries wait for FormShow. Order matters
// inside: the lists come first because the actions and connections use them, and the actions come
// before the tool bar and menus, which look them up by name.
TFormRadistView::TFormRadistView(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Форма для радистов"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { RefreshExecute(); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    v->addWidget(bar);
    auto* filter = new QHBoxLayout;
    OnlyFrom = new QCheckBox(QStringLiteral("показывать заказы только от:"), this);
    OnlyFrom->setObjectName(QStringLiteral("OnlyFrom"));
    OperatorList = new QComboBox(this);
    OperatorList->setObjectName(QStringLiteral("OperatorList"));
    OperatorList->setMinimumWidth(220);
    filter->addWidget(OnlyFrom);
    filter->addWidget(OperatorList);
    filter->addStretch(1);
    v->addLayout(filter);

    Splitter = new QSplitter(Qt::Vertical, this);
    v->addWidget(Splitter, 1);
    auto* top = new QWidget(Splitter);
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(Heading(QStringLiteral("Заказы. Вид \"радист\" (F1)"), top));
    Up = OrderList(top, upModel_, "GridUp");
    GridUp = Up->MainGrid;
    tv->addWidget(Up, 1);
    CountUp = new QLabel(top);
    CountUp->setObjectName(QStringLiteral("CountUp"));
    tv->addWidget(CountUp);
    PanelGridDown = new QWidget(Splitter);
    PanelGridDown->setObjectName(QStringLiteral("PanelGridDown"));
    auto* dv = new QVBoxLayout(PanelGridDown);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(Heading(QStringLiteral("Заказы на исполнении у такси"), PanelGridDown));
    Down = OrderList(PanelGridDown, downModel_, "GridDown");
    GridDown = Down->MainGrid;
    dv->addWidget(Down, 1);
    CountDown = new QLabel(PanelGridDown);
    CountDown->setObjectName(QStringLiteral("CountDown"));
    dv->addWidget(CountDown);
    // Extra height goes to the upper list when the window grows, while the lower panel keeps the
    // height the user gave it.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);

    // The lists refresh through this console only.
    for (ListFrame* f : {Up, Down})
        Rewire(f->action(QStringLiteral("Refresh")), [this] { RefreshExecute(); });
    connect(GridUp->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { sortBy(false, s); });
    connect(GridDown->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { sortBy(true, s); });

    add("New", "Новый заказ", QKeySequence(Qt::Key_Insert), [this] { NewExecute(); });
    add("Up", "Изменить заказ", {}, [this] { UpExecute(); });
    add("upTaxi", "Изменить заказ", {}, [this] { UpTaxiExecute(); });
    add("Del", "Удалить заказ", QKeySequence(Qt::Key_Delete), [this] { DelExecute(); });
    add("ZakazCopy", "Копия", {}, [this] { ZakazCopyExecute(); });
    add("Refresh", "Обновить", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { RefreshExecute(); });
    add("UnLock", "Разблокировать заказ", {}, [this] { UnLockExecute(); });
    add("CardView", "Просмотрено/выполнено", QKeySequence(Qt::CTRL | Qt::Key_F2),
        [this] { CardViewExecute(); });
    add("FindTaxiNum", "Поиск по борту (F9)", {}, [this] { FindTaxiNumExecute(false); });
    add("FindTaxiNumDown", "Поиск по борту (в рейсе) F9", {}, [this] { FindTaxiNumExecute(true); });
    add("ZAll", "Все (Ctrl+F6)", QKeySequence(Qt::CTRL | Qt::Key_F6),
        [this] { setDistribution({}, QStringLiteral("ZAll")); });
    add("ZInSeach", "Нераспределенные (Ctrl+F7)", QKeySequence(Qt::CTRL | Qt::Key_F7),
        [this] { setDistribution(db::Value(0), QStringLiteral("ZInSeach")); });
    add("ZInProgress", "Распределенные (Ctrl+F8)", QKeySequence(Qt::CTRL | Qt::Key_F8),
        [this] { setDistribution(db::Value(-1), QStringLiteral("ZInProgress")); });
    add("ZInPredv", "Предварительные", {},
        [this] { setDistribution(db::Value(-2), QStringLiteral("ZInPredv")); });
    add("FilterPhone", "Телефонные", {}, [this] { toggleSource(1); });
    add("FilterSMS", "SMS", {}, [this] { toggleSource(2); });
    add("FilterWEB", "WWW", {}, [this] { toggleSource(3); });
    // The hand-made widths of both lists are dropped before the layouts load again, so that the
    // edited layout decides the widths. A cancelled dialog leaves everything as it was.
    add("GridPattern", "Настройка столбцов", {}, [this] {
        if (!EditGridPattern(QStringLiteral("FormRadistView"), QStringLiteral("вид Радист"),
                             Up->model->recordset(), this))
            return;
        Up->forgetHandWidths();
        Down->forgetHandWidths();
        loadPatterns();
    });
    // Console type 10 belongs to the upper list and 11 to the lower one. After the states are
    // chosen, the matching filter string is read again and the lists are reloaded with it.
    for (const auto& [name, type] : {std::pair{"ZakazPlacesUp", 10}, std::pair{"ZakazPlacesDown", 11}}) {
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const int t = type;
        add(name, "Настройки статусов заказов", {}, [this, t] {
            if (!SelectZakazPlaces(this, t))
                return;
            GetConsoleStatesFilter(t, t == 10 ? waitingFilter : inProgressFilter);
            RefreshExecute();
        });
    }
    // Names must match those given to add above, since action returns null for an unknown one.
    for (const char* n : {"New", "Up", "Del", "ZakazCopy", "Refresh", "UnLock", "CardView", "FindTaxiNum"})
        bar->addAction(action(QString::fromLatin1(n)));
    bar->addSeparator();
    for (const char* n :
         {"ZAll", "ZInSeach", "ZInProgress", "ZInPredv", "FilterPhone", "FilterSMS", "FilterWEB"}) {
        action(QString::fromLatin1(n))->setCheckable(true);
        bar->addAction(action(QString::fromLatin1(n)));
    }
    // Matches the starting value of taxiNumFilter, which is NULL, that is, no choice by
    // distribution.
    action(QStringLiteral("ZAll"))->setChecked(true);

    // Builds one context menu per grid from actions already registered, so rights applied to an
    // action later show in the menu too.
    auto popup = [this](QTableView* grid, std::initializer_list<const char*> names) {
        auto* menu = new QMenu(this);
        for (const char* n : names) menu->addAction(action(QString::fromLatin1(n)));
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area the signal gives the point in viewport coordinates, so the viewport
        // does the mapping; mapping through the grid would shift the menu by the header's size.
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, menu](const QPoint& p) { menu->popup(grid->viewport()->mapToGlobal(p)); });
    };
    popup(GridUp, {"New", "Up", "Del", "Refresh", "UnLock", "CardView", "FindTaxiNum", "GridPattern",
                   "ZakazPlacesUp"});
    popup(GridDown, {"upTaxi", "FindTaxiNumDown", "Refresh", "GridPattern", "ZakazPlacesDown"});
    // A double click does not pass through the action by itself, so the right to open an order is
    // checked here through the action's enabled state.
    connect(GridUp, &QAbstractItemView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Up"))->isEnabled())
            UpExecute();
    });
    connect(GridDown, &QAbstractItemView::doubleClicked, this, [this] {
        if (action(QStringLiteral("upTaxi"))->isEnabled())
            UpTaxiExecute();
    });
    GridUp->installEventFilter(this);
    GridDown->installEventFilter(this);
    connect(OnlyFrom, &QCheckBox::toggled, this, [this] { RefreshExecute(); });
    // Changes of the index before the first show must not start a query; shown_ holds them back.
    connect(OperatorList, &QComboBox::currentIndexChanged, this, [this] {
        if (shown_)
            RefreshExecute();
    });
}

// Leaves the upper sort and the panel height behind in the static storage. The child widgets still
// exist here, as Qt deletes them after this body has run.
TFormRadistView::~TFormRadistView() {
    RadistSort() = {upSortState, upSortField};
    // A panel collapsed to zero, or one that was never laid out on screen, would give a useless
    // height, so the earlier value stays.
    if (PanelGridDown->height() > 0 && shown_)
        LowerPanelHeight() = PanelGridDown->height();
}

// Registers an action under its object name, which is the key that action() searches by. The
// rights, menus, tool bar and key handling all reach it through that name.
QAction* TFormRadistView::add(const char* name, const char* caption, QKeySequence key,
                              std::function<void()> run) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // An action with a key is also added to the widget, as Qt needs that for the shortcut to work.
    // The context limits it to focus inside this console, so two open consoles do not compete for
    // the same key.
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    actions_.push_back(a);
    return a;
}

// Plain search by object name, null when nothing matches. Callers here use the result unchecked,
// so a renamed action must be renamed in each list of names as well.
QAction* TFormRadistView::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TFormRadistView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!shown_)
        FormShow();
}

// Loads what the console needs, in this order: timer, users, state filters, rows, rights, sizes,
// layouts. The state filters have to be known before the first RefreshExecute, because upperCall
// and lowerCall read them.
void TFormRadistView::FormShow() {
    if (shown_)
        return;
    // Set before the loading, so a second show event that arrives meanwhile cannot start it again.
    shown_ = true;
    // Milliseconds; a missing or negative setting falls back to 5000, that is, five seconds.
    Timer1->setInterval(Local().RefreshTime > 0 ? Local().RefreshTime : 5000);
    if (autoRefresh)
        Timer1->start();
    // shown_ is already true, so without the blocker filling the combo box would set off a refresh
    // through currentIndexChanged while the list is still being built.
    const QSignalBlocker quiet(OperatorList);
    OperatorList->clear();
    db::Recordset users;
    // The shared reference list is used when it is available; otherwise the same list is read from
    // the database for this console.
    if (Refs().refOpen("Users"))
        users = Refs().ref("Users");
    else
        DbLink().Guard(QStringLiteral("TFormRadistView.FormShow"), [&] {
            users = DbLink().conn().open(db::Call("user_up").set("@R", proc::user_up::List));
        });
    {
        for (users.first(); !users.eof(); users.next())
            OperatorList->addItem(QString::fromStdString(users["FIO"].asText()),
                                  QVariant::fromValue(static_cast<qlonglong>(users["UniKey"].asInt())));
    }
    // No operator is chosen at the start. currentData is then invalid, and upperCall sends NULL
    // for the user even if the check box is set.
    OperatorList->setCurrentIndex(-1);
    GetConsoleStatesFilter(10, waitingFilter);
    GetConsoleStatesFilter(11, inProgressFilter);
    RefreshExecute();
    applyRights();
    // With a height of 800 and a stored 300 the split is 500 and 300. With a height of 350 the
    // difference would be 50, so the upper list gets 100 and the splitter scales both parts to the
    // space it has.
    Splitter->setSizes({std::max(100, height() - LowerPanelHeight()), LowerPanelHeight()});
    loadPatterns();
}

void TFormRadistView::loadPatterns() {
    Up->loadGridLayout();
    Down->loadGridLayout();
}

void TFormRadistView::applyRights() {
    // The order actions follow the rights of the radio console; opening an order in
    // progress is opening an order, a copy is a new order.
    static const std::pair<const char*, const char*> kKeys[] = {{"GridPattern", "R_SaveColumn"},
                                                                {"CardView", "A_CardView"},
                                                                {"UnLock", "R_UnLock"},
                                                                {"New", "R_New"},
                                                                {"Up", "R_Up"},
                                                                {"Del", "R_Del"},
                                                                {"upTaxi", "R_Up"},
                                                                {"ZakazCopy", "R_New"}};
    // Visible and enabled are separate rights. An action outside the table keeps the state it was
    // created with, and a name in the table must be registered with add, because the pointer is
    // used directly.
    for (const auto& [name, key] : kKeys) {
        QAction* a = action(QString::fromLatin1(name));
        a->setVisible(Session().CheckRight(QString::fromLatin1(key), QStringLiteral("Visible")));
        a->setEnabled(Session().CheckRight(QString::fromLatin1(key), QStringLiteral("Enabled")));
    }
}

// Turns the current filter fields into the query of the upper list. NULL in a parameter stands for
// no restriction, so empty strings and unset choices are sent as NULL and not as empty text.
db::Call TFormRadistView::upperCall() const {
    db::Call q("base_up");
    q.set("@R", proc::base_up::Consoles);
    q.set("@LOCKBAS", Local().isShowLockedOrders ? db::Value() : db::Value(0));
    q.set("@zakazplaceS", waitingFilter.isEmpty() ? db::Value() : db::Value(waitingFilter.toStdString()));
    // The key travels as qlonglong in the item's data. The user filter applies when the box is
    // checked and an operator is really chosen; either one alone sends NULL.
    const QVariant chosen = OperatorList->currentData();
    q.set("@CurrentUserUniKey",
          OnlyFrom->isChecked() && chosen.isValid() ? db::Value(chosen.toLongLong()) : db::Value());
    q.set("@RadistView", 1);
    q.set("@TaxiNum", taxiNumFilter);
    q.set("@ModuleType", sourceFilter);
    const QString sort = SortClause(upSortState, upSortField);
    q.set("@SelectOrder", sort.isEmpty() ? db::Value() : db::Value(sort.toStdString()));
    return q;
}

// The lower list has its own states, call sign and sort. The operator, source and locked-order
// filters of the upper list do not reach it.
db::Call TFormRadistView::lowerCall() const {
    db::Call q("base_up");
    q.set("@R", proc::base_up::InProgress);
    q.set("@zakazplaceS",
          inProgressFilter.isEmpty() ? db::Value() : db::Value(inProgressFilter.toStdString()));
    q.set("@TaxiNum", lowerTaxiNum);
    const QString sort = SortClause(downSortState, downSortField);
    q.set("@SelectOrder", sort.isEmpty() ? db::Value() : db::Value(sort.toStdString()));
    return q;
}

// Reloads the upper list and then the lower one. A failed query hands the error to
// RestoreConnection and leaves at once, so the rows already on screen stay; if the upper query
// fails, the lower one is not tried.
void TFormRadistView::RefreshExecute() {
    // Widths dragged by hand are collected before the models are refilled.
    Up->keepHandWidths();
    Down->keepHandWidths();
    // The key and the view have to be taken before the rows are replaced. Afterwards the same
    // order is located by key, since its row number may have changed.
    const long long remembered = Up->currentKey();
    const GridView upView(GridUp);
    db::Call q("base_up");
    try {
        q = upperCall();
    } catch (const std::exception&) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("TFormRadistView.RefreshExecute Q"), Ui::Error, Ui::Ok);
    }
    db::Recordset rows;
    try {
        rows = DbLink().conn().open(q);
    } catch (const std::exception& e) {
        DbLink().RestoreConnection(QString::fromUtf8(e.what()));
        return;
    }
    PreparePaint(*upModel_);
    upModel_->setRows(std::move(rows));
    upModel_->setSortMark(upSortField, upSortState);
    KeepTitlesWhole(GridUp);
    upView.restore(Up->locate(remembered, false));
    CountUp->setText(QStringLiteral("Всего заказов в очереди: ") + QString::number(upModel_->rowCount()));

    db::Call t("base_up");
    try {
        t = lowerCall();
    } catch (const std::exception&) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("TFormRadistView.RefreshExecute QTaxi"), Ui::Error, Ui::Ok);
    }
    try {
        rows = DbLink().conn().open(t);
    } catch (const std::exception& e) {
        DbLink().RestoreConnection(QString::fromUtf8(e.what()));
        return;
    }
    // Taken after the query has succeeded and before setRows resets the model, while the grid
    // still shows the old position.
    const GridView downView(GridDown);
    PreparePaint(*downModel_);
    downModel_->setRows(std::move(rows));
    downModel_->setSortMark(downSortField, downSortState);
    KeepTitlesWhole(GridDown);
    // The lower list's choice goes back to its first row; the part of it in sight stays.
    downView.restore(Down->locate(0, false));
    CountDown->setText(QStringLiteral("Всего заказов на исполнении: ") +
                       QString::number(downModel_->rowCount()));
}

// Stores the choice twice: taxiNumFilter is what the query sends, distribution is what endOneShot
// returns to. After ZInSeach both are 0; a search for call sign 45 changes taxiNumFilter to 45,
// and the next order action brings it back to 0.
void TFormRadistView::setDistribution(const db::Value& choice, const QString& pressed) {
    distribution = choice;
    taxiNumFilter = choice;
    PressDistribution([this](const QString& n) { return action(n); }, pressed);
    RefreshExecute();
}

// ToggleSource looks after the pressed state of the three buttons and gives back the value for the
// query, which is why the filter is assigned from its result and not from the argument.
void TFormRadistView::toggleSource(int source) {
    sourceFilter = ToggleSource([this](const QString& n) { return action(n); },
                                {"FilterPhone", "FilterSMS", "FilterWEB"}, source);
    RefreshExecute();
}

// Steps the sort of one list and lets the server order the rows, as the clause goes out with the
// query. RefreshExecute still reloads both lists.
void TFormRadistView::sortBy(bool lower, int section) {
    ListFrame* f = lower ? Down : Up;
    // The header may report a section beyond the model's columns; it is ignored before it can be
    // used as an index.
    if (section < 0 || static_cast<std::size_t>(section) >= f->model->columns().size())
        return;
    const std::string& field = f->model->columns()[static_cast<std::size_t>(section)].field;
    if (lower)
        StepSort(downSortState, downSortField, field);
    else
        StepSort(upSortState, upSortField, field);
    RefreshExecute();
}

// Type-ahead works on the key press, commands on the release. The commands return false, so the
// grid still gets the release.
bool TFormRadistView::eventFilter(QObject* o, QEvent* e) {
    if (o != GridUp && o != GridDown)
        return QWidget::eventFilter(o, e);
    if (e->type() == QEvent::KeyPress) {
        keyPressedIn_ = o;
        // Whichever grid has the focus, the call sign is looked for among the waiting orders.
        return TypeAheadKey(typeAhead, static_cast<QKeyEvent*>(e), GridUp, *upModel_);
    }
    // A command needs its press and release in the same grid. Enter pressed in a closing dialog
    // and released over the list therefore does not open an order, and auto-repeat does not run a
    // command many times.
    if (e->type() != QEvent::KeyRelease || static_cast<QKeyEvent*>(e)->isAutoRepeat() || keyPressedIn_ != o)
        return false;
    // Cleared before the command runs, because a card may open inside it and stay open; later
    // releases must not find the old press.
    keyPressedIn_ = nullptr;
    const int key = static_cast<QKeyEvent*>(e)->key();
    // trigger is called after a check of the enabled state, so the keys obey the same rights as
    // the buttons.
    auto run = [this](const char* name) {
        if (QAction* a = action(QString::fromLatin1(name)); a->isEnabled())
            a->trigger();
    };
    if (key == Qt::Key_Escape) {
        typeAhead.clear();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        run(o == GridUp ? "Up" : "upTaxi");
    } else if (key == Qt::Key_F9) {
        run(o == GridUp ? "FindTaxiNum" : "FindTaxiNumDown");
    } else if (o == GridUp && key == Qt::Key_F6) {
        run("ZAll");
    } else if (o == GridUp && key == Qt::Key_F7) {
        run("ZInSeach");
    } else if (o == GridUp && key == Qt::Key_F8) {
        run("ZInProgress");
    }
    return false;
}

// A search by call sign ends at the next order action, in either list: the lists come
// back whole.
void TFormRadistView::endOneShot() {
    // The two searches are marked differently: the lower one by a value in lowerTaxiNum, the upper
    // one by oneShotSearch, because taxiNumFilter is also non-NULL for an ordinary distribution
    // choice.
    const bool lower = !lowerTaxiNum.isNull();
    if (!oneShotSearch && !lower)
        return;
    taxiNumFilter = distribution;
    lowerTaxiNum = db::Value();
    RefreshExecute();
    oneShotSearch = false;
}

// The refresh happens while the pause still holds, so a timer tick cannot come between the saving
// and the reload. A card closed without saving leaves the rows alone.
bool TFormRadistView::openOrder(std::int32_t key) {
    CardPause pause(Timer1, autoRefresh, this, false);
    const bool saved = EditZakaz(key, false);
    if (saved)
        RefreshExecute();
    return saved;
}

void TFormRadistView::NewExecute() {
    {
        CardPause pause(Timer1, autoRefresh, this, false);
        if (NewOrderFromConsole(this))
            RefreshExecute();
    }
    endOneShot();
}

void TFormRadistView::UpExecute() {
    if (upModel_->rowCount() == 0)
        return;
    // Exchange orders may be refused here. The check uses the values of the current row, so it has
    // to run before the card opens, and a refusal leaves a running search in place.
    if (!MayOpenExchangeOrder(this, Up->currentValue("isOwn").asBool(),
                              Up->currentValue("ZAKAZPLACE").asInt(), Up->currentValue("ZembaAcceptor")))
        return;
    openOrder(static_cast<std::int32_t>(Up->currentKey()));
    endOneShot();
}

// The order in progress is taken from the lower list; the exchange check of UpExecute is not made
// on this path.
void TFormRadistView::UpTaxiExecute() {
    if (downModel_->rowCount() == 0)
        return;
    openOrder(static_cast<std::int32_t>(Down->currentKey()));
    endOneShot();
}

void TFormRadistView::DelExecute() {
    if (upModel_->rowCount() == 0)
        return;
    // The street is passed along for the question to the user. The refresh follows a confirmed
    // deletion, while the search ends whatever the answer was.
    if (AskAndDeleteZakaz(static_cast<std::int32_t>(Up->currentKey()),
                          QString::fromStdString(Up->currentValue("StreetFrom").asText())))
        RefreshExecute();
    endOneShot();
}

void TFormRadistView::UnLockExecute() {
    if (upModel_->rowCount() == 0)
        return;
    UnlockBaseRow(static_cast<std::int32_t>(Up->currentKey()));
}

void TFormRadistView::CardViewExecute() {
    if (upModel_->rowCount() == 0)
        return;
    // The mark is written first, so the refresh that follows reads the rows with it.
    MarkOrderSeenByUser(static_cast<std::int32_t>(Up->currentKey()));
    RefreshExecute();
}

void TFormRadistView::ZakazCopyExecute() {
    if (upModel_->rowCount() == 0)
        return;
    // A result of zero or less means there is no copy to open.
    const std::int32_t copy = CopyOrder(this, Up->currentKey());
    if (copy > 0) {
        CardPause pause(Timer1, autoRefresh, this, false);
        EditZakaz(copy, false);
    }
    // Runs whether or not the card was saved, because the copy is made before the card opens.
    RefreshExecute();
}

// Looks for a call sign among the rows already loaded in the chosen list. One hit opens the order,
// several narrow the list through the server, and none changes nothing.
void TFormRadistView::FindTaxiNumExecute(bool lower) {
    ListFrame* f = lower ? Down : Up;
    if (f->model->rowCount() == 0)
        return;
    // Zero or a negative number ends the search. Such values must not reach taxiNumFilter, where
    // 0, -1 and -2 select by distribution.
    const int number = AskCallSign(this);
    if (number <= 0)
        return;
    // With a single hit, last is the key of that order; with several it is not used.
    const auto [hits, last] = ScanCallSign(*f, number);
    if (hits == 1) {
        openOrder(static_cast<std::int32_t>(last));
        MarkOrderSeenByUser(static_cast<std::int32_t>(last));
    } else if (hits > 1) {
        if (lower) {
            // A non-NULL value is itself the mark of a lower search, so no flag is set on this
            // side.
            lowerTaxiNum = db::Value(number);
        } else {
            oneShotSearch = true;
            taxiNumFilter = db::Value(number);
        }
        RefreshExecute();
    }
}

}  // namespace dorvik::desktop
