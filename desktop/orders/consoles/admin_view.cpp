/*
 * Runs a console of taxi orders: a grid filled by one stored procedure, with the toolbar, menu and
 * keys that act on the current row. RefreshList is the hub: a filter button or header click
 * changes the filter or sort fields, listCall turns those fields into a database call, and the
 * rows replace the model's. The constructor builds the widgets alone; InitConsole, at the first
 * show, reads viewType, readOnly and the preset filters, so they must be set before that. Commands
 * that open an order card hold a CardPause so that the polling timer does not reload the list
 * underneath. The helpers in the console namespace keep no console state of their own and take the
 * grid, model or actions as arguments.
 */
#include "desktop/orders/consoles/admin_view.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>

#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/base_up.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/refusal.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/car_hooks.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/orders/offers.h"
#include "desktop/reports/report_engine.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

// ---- what the consoles share ----

namespace console {

// State 0 means unsorted, 1 ascending, and another value descending. The clause starts with a
// space because listCall appends it directly to the condition text: state 2 with PRICE gives "
// ORDER BY PRICE DESC".
QString SortClause(int state, const std::string& field) {
    if (state == 0 || field.empty())
        return {};
    return QStringLiteral(" ORDER BY ") + QString::fromStdString(field) +
           (state == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

// The state cycles 0, 1, 2, 0 and belongs to the whole list, not to a column. With state 1 on
// DATEIN, a click on PRICE moves on to state 2, so PRICE starts descending.
void StepSort(int& state, std::string& field, const std::string& clicked) {
    field = clicked;
    state = (state + 1) % 3;
}

// Returns a reference to the stored function, so assigning to it replaces the time source for
// every TypeAhead. The default counts milliseconds from its own first call; only differences
// between two readings mean anything.
std::function<long long()>& TypeAhead::clock() {
    static std::function<long long()> c = [] {
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return static_cast<long long>(t.elapsed());
    };
    return c;
}

// Collects digits typed in quick succession into one number. The gap is measured from the previous
// digit, not from the first, so slow but steady typing still extends the number: 1, 2, 3 within
// the window give 1, then 12, then 123.
std::optional<int> TypeAhead::digit(QChar c) {
    const long long now = clock()();
    if (text_.isEmpty() || now - last_ > windowMs_)
        text_ = c;
    else
        text_ += c;
    // The time is noted even when the number turns out to be refused below, so an overlong entry
    // stays refused until a pause or a clear() starts it afresh.
    last_ = now;
    bool ok = false;
    const qlonglong v = text_.toLongLong(&ok);
    // The length and INT_MAX tests keep the cast below from overflowing: 2147483647 passes,
    // 2147483648 has ten digits too but yields nullopt.
    if (!ok || text_.size() > 10 || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

// Returns true for a plain digit even when no row matches or the number is refused. The event
// filter passes that result on, so the grid never sees the digit and its built-in keyboard search
// does not move the selection as well.
bool TypeAheadKey(TypeAhead& typed, const QKeyEvent* key, QTableView* grid, const RecordsetModel& list) {
    const QString t = key->text();
    if (t.size() != 1 || !t[0].isDigit() || key->modifiers() != Qt::NoModifier)
        return false;
    // FindRow's -1 for no match needs no test here, because SelectRow ignores negative rows and
    // leaves the selection where it was.
    if (auto n = typed.digit(t[0]))
        SelectRow(grid, FindRow(list, "TAXINUM", *n));
    return true;
}

// Gives the first matching row, or -1 when there is none. An unknown column also ends in -1: its
// index is negative, so the loop condition fails before a row is read.
int FindRow(const RecordsetModel& model, const char* column, long long value) {
    const db::Recordset& rs = model.recordset();
    const int c = rs.columnIndex(column);
    for (std::size_t r = 0; c >= 0 && r < rs.recordCount(); ++r)
        if (rs.row(r).at(static_cast<std::size_t>(c)).asInt() == value)
            return static_cast<int>(r);
    return -1;
}

// Counts all rows with the call sign but keeps only the key of the last one. That key identifies
// the order unambiguously only when count is 1, so callers look at count first.
CallSignHits ScanCallSign(const ListFrame& list, int callSign) {
    CallSignHits h;
    for (int r = 0; r < list.model->rowCount(); ++r)
        if (list.valueAt(r, "TAXINUM").asInt() == callSign) {
            ++h.count;
            h.last = list.valueAt(r, "UNIKEY").asInt();
        }
    return h;
}

// Cancelling and a negative entry both come back as 0, so a caller needs a single test for
// "nothing to search".
int AskCallSign(QWidget* owner) {
    TFormFindByTaxiNum dlg(owner);
    if (UiService().exec(dlg) != QDialog::Accepted)
        return 0;
    return std::max(0, dlg.NUM->value());
}

// Makes the four buttons act as one group. The pressed one is checked again explicitly, since
// clicking a checkable action that was already on has just switched it off. setChecked does not
// emit triggered, so no handler runs a second time.
void PressDistribution(const std::function<QAction*(const QString&)>& action, const QString& pressed) {
    for (const char* n : {"ZAll", "ZInSeach", "ZInProgress", "ZInPredv"})
        action(QString::fromLatin1(n))->setChecked(pressed == QLatin1String(n));
}

// The source is a 1-based position in names: source 3 reads names[2]. All other buttons are
// released, so at most one source stays chosen, and a null value stands for no source filter.
db::Value ToggleSource(const std::function<QAction*(const QString&)>& action,
                       const std::vector<const char*>& names, int source) {
    // Qt flips a checkable action before it emits triggered, so this reads the state after the
    // click: a second click on the same button finds it off and lifts the filter.
    const bool on = action(QString::fromLatin1(names[std::size_t(source - 1)]))->isChecked();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (int(i) != source - 1)
            action(QString::fromLatin1(names[i]))->setChecked(false);
    return on ? db::Value(source) : db::Value();
}

// Holds timers still for the lifetime of the object, so that a reload cannot change the list while
// a card is open. The timers are kept as plain pointers and must outlive the pause.
CardPause::CardPause(QTimer* poll, bool pollOn, QWidget* anyWidget, bool mainTimers)
    : poll_(poll), pollOn_(pollOn) {
    if (poll_)
        poll_->stop();
    if (!mainTimers || !anyWidget)
        return;
    // The two named timers are searched through the whole top-level window, not just this console.
    // Only those running now are stopped and remembered; one that was already stopped is not
    // started by the destructor.
    for (const char* name : {"TimerTaxi", "TimerAdsReload"})
        for (QTimer* t : anyWidget->window()->findChildren<QTimer*>(QString::fromLatin1(name)))
            if (t->isActive()) {
                t->stop();
                others_.push_back(t);
            }
}

CardPause::~CardPause() {
    for (QTimer* t : others_) t->start();
    if (!poll_)
        return;
    // The console's own timer follows pollOn rather than its state at construction, so a console
    // without auto-refresh ends with the timer stopped. start() begins a full interval anew, so no
    // tick follows at once.
    if (pollOn_)
        poll_->start();
    else
        poll_->stop();
}

QString ExchangeReturnHint() {
    return QStringLiteral("Для возврата заказа выберите \"Вернуть заказ\" из контекстного меню.");
}

// Decides whether a card may open. Orders of others pass at once, as do own orders with no
// acceptor whose state is not 17. For the rest a non-administrator is refused with a warning,
// while an administrator is asked and only Yes lets the card open.
bool MayOpenExchangeOrder(QWidget* owner, bool isOwn, long long state, const db::Value& acceptor) {
    if (!isOwn || (state != 17 && acceptor.isNull()))
        return true;
    if (!Session().user.isAdmin) {
        UiService().message(owner, QStringLiteral("Предупреждение"),
                            QStringLiteral("Заказ находится на сервере обмена.\n") + ExchangeReturnHint() +
                                QStringLiteral("\nРедактировать заказ может только Администратор."),
                            Ui::Warning, Ui::Ok);
        return false;
    }
    return UiService().message(owner, QStringLiteral("Предупреждение"),
                               QStringLiteral("Заказ находится на сервере обмена. Вы хотите его открыть?\n") +
                                   ExchangeReturnHint(),
                               Ui::Question, Ui::YesNo) == Ui::Yes;
}

void PreparePaint(ZakazModel& m) {
    m.paint.zakazPlaceBegin = Server().ZakazPlaceBegin;
    m.paint.timeSeachTaxiNum = Server().TimeSeachTaxiNum;
    m.paint.expiredColor = Local().ExpiredColorZakaz;
    m.paint.userProfile = Session().user.UserProfile;
    // Cleared before the early returns, so when the reference list is closed or lacks a column the
    // rows are painted without state colours instead of with outdated ones.
    m.paint.stateColors.clear();
    if (!Refs().refOpen("ZakazPlace"))
        return;
    db::Recordset& rs = Refs().ref("ZakazPlace");
    const int key = rs.columnIndex("ZPLACE"), color = rs.columnIndex("ShapeColorZakaz");
    if (key < 0 || color < 0)
        return;
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        m.paint.stateColors[rs.row(r).at(std::size_t(key)).asInt()] =
            rs.row(r).at(std::size_t(color)).asInt32();
}

// The starting column set, before a saved layout is applied. The field names are also what a
// header click puts into ORDER BY, so they have to be names the list procedure can sort by.
std::vector<GridColumn> DesignedColumns(int taxiNumWidth) {
    std::vector<GridColumn> c{{"ZAKAZPLACE", QStringLiteral("-"), 26},
                              {"hourpay", QStringLiteral("час"), 20},
                              {"vip", QString(), 20},
                              {"TAXINUM", QStringLiteral("Номер"), taxiNumWidth, Qt::AlignCenter},
                              {"DATEIN", QStringLiteral("Дата и время пост."), 140},
                              {"ModuleType", QStringLiteral("T"), 16},
                              {"PLACE_NAME", QStringLiteral("статус"), 100},
                              {"PRICE", QStringLiteral("цена"), 40},
                              {"STREETFROM", QStringLiteral("Откуда"), 110},
                              {"HOUSEFROM", QStringLiteral("от"), 70},
                              {"STREETTO", QStringLiteral("Куда"), 70},
                              {"CLIENTTEL", QStringLiteral("Телефон клиента"), 100},
                              {"TIMETOCLIENT", QStringLiteral("(мин)"), 40},
                              {"PLACE", QStringLiteral("Точка посадки"), 100}};
    // These indexes follow the order of the list above: 3 is TAXINUM, 4 is DATEIN and 6 is
    // PLACE_NAME. Inserting or moving a column before them means shifting them too.
    c[3].color = QColor(ColorFromNumber(12189655));
    c[4].datePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    c[6].color = QColor(ColorFromNumber(16768509));
    return c;
}

// Puts a ZakazModel in place of the frame's own model. Afterwards frame.model and zmodel point to
// the same object, owned by the frame as its parent; zmodel merely gives access to the paint
// settings.
QTableView* ReplaceModel(ListFrame& frame, ZakazModel*& zmodel) {
    RecordsetModel* old = frame.model;
    zmodel = new ZakazModel(&frame);
    frame.model = zmodel;
    // The view gets the new model before the old one is deleted, so it never refers to a destroyed
    // object. Pointers to the old model taken earlier are invalid after this call.
    frame.MainGrid->setModel(zmodel);
    delete old;
    // The console sorts through its own refresh.
    QObject::disconnect(frame.MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, &frame,
                        &ListFrame::titleClicked);
    return frame.MainGrid;
}

// Disconnects every receiver of triggered, not just the frame's handler, so anything else that
// listens must be connected after this call. The action itself is the context object, and the new
// handler therefore lives exactly as long as the action.
void Rewire(QAction* a, std::function<void()> handler) {
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, a, [handler = std::move(handler)] { handler(); });
}

// A negative row is ignored, which lets callers hand over a failed search unchanged. The current
// index is set as well as the selection, because the two are separate in Qt.
void SelectRow(QTableView* grid, int row) {
    if (row < 0)
        return;
    grid->setCurrentIndex(grid->model()->index(row, 0));
    grid->selectRow(row);
}

}  // namespace console

// ---- the console ----

using namespace console;

namespace {

// Indexed by viewType 0 to 5, so the order matters: a reordered entry would make a view read
// another view's rights.
const char* const kPrefixes[] = {"A_", "O_", "AT_", "AY_", "AF_", "UL_"};

// How read-only mode bears on one action: gateVisible hides it, gateEnabled greys it out. Both
// only take away; neither can grant what the user's right denies.
struct Gate {
    bool lookUp = true;  // false: the view leaves the action as designed
    bool gateVisible = false;
    bool gateEnabled = false;
};

}  // namespace

// One memory for all consoles of view type 0, kept until the program ends. A closing console
// writes it in its destructor, so with several open the last one closed decides what is
// remembered.
TFormAdminView::SortMemory& TFormAdminView::AdminSort() {
    static SortMemory m;
    return m;
}
TFormAdminView::SortMemory& TFormAdminView::OperatorSort() {
    static SortMemory m;
    return m;
}

TFormAdminView::TFormAdminView(QWidget* parent) : ListFrame(parent) {
    setWindowTitle(QStringLiteral("Форма для администраторов"));
    logName = QStringLiteral("TFormAdminView");
    procedure = "base_up";
    listCode = proc::base_up::Consoles;
    gridFormKey = QStringLiteral("FormAdminView");
    gridCaption = QStringLiteral("Administrator");
    // Must precede setColumns and applyWidths, since both have to reach the new model and not the
    // one being deleted here.
    ReplaceModel(*this, zmodel_);
    model->setColumns(DesignedColumns(44));
    model->applyWidths(MainGrid);
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormAdminView::sortBy);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { RefreshList(); });

    QAction* refresh = action(QStringLiteral("Refresh"));
    Rewire(refresh, [this] { RefreshList(); });
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    struct Decl {
        const char* name;
        const char* caption;
        QKeySequence key;
        std::function<void()> run;
    };
    // Each entry becomes an action found later by its name, so the names here must match those in
    // the toolbar, menu and rights lists below. Captions are narrow strings decoded as UTF-8 and
    // names as Latin-1, which limits names to plain ASCII.
    const std::vector<Decl> decls{
        {"New", "Новый (Ins)", QKeySequence(Qt::Key_Insert), [this] { NewExecute(); }},
        {"Up", "Изменить", {}, [this] { UpExecute(); }},
        {"Del", "Удалить", QKeySequence(Qt::Key_Delete), [this] { DelExecute(); }},
        {"UnLock", "Разблокировать заказ", {}, [this] { UnLockExecute(); }},
        {"CardView", "Просмотрено/выполнено", {}, [this] { CardViewExecute(); }},
        {"PrintList",
         "Печать",
         {},
         [this] { reports::PrintList(this, QStringLiteral("orders"), model->recordset()); }},
        {"FindTaxiNum", "Поиск по борту (F9)", QKeySequence(Qt::Key_F9), [this] { FindTaxiNumExecute(); }},
        {"ZAll", "Все", QKeySequence(Qt::CTRL | Qt::Key_F6),
         [this] { setDistribution({}, QStringLiteral("ZAll")); }},
        {"ZInSeach", "Нераспределенные", QKeySequence(Qt::CTRL | Qt::Key_F7),
         [this] { setDistribution(db::Value(0), QStringLiteral("ZInSeach")); }},
        {"ZInProgress", "Распределенные", QKeySequence(Qt::CTRL | Qt::Key_F8),
         [this] { setDistribution(db::Value(-1), QStringLiteral("ZInProgress")); }},
        {"ZInPredv",
         "Предварительные",
         {},
         [this] { setDistribution(db::Value(-2), QStringLiteral("ZInPredv")); }},
        {"FilterPhone", "Телефонные", {}, [this] { toggleSource(1); }},
        {"FilterSMS", "SMS", {}, [this] { toggleSource(2); }},
        {"FilterWEB", "WWW", {}, [this] { toggleSource(3); }},
        {"FilterFromStreet", "С бордюра", {}, [this] { toggleSource(4); }},
        {"FilterFromZemba", "С биржи", {}, [this] { toggleSource(5); }},
        {"GridPattern", "Настройка столбцов", {}, [this] { editGridLayout(); }},
        {"ZakazPlaces",
         "Настройки статусов заказов",
         {},
         [this] {
             // A cancelled dialog leaves the filter and the list alone. After a confirmed one the
             // filter is read again before the refresh, because listCall sends statesFilter and
             // not the stored setting.
             if (!SelectZakazPlaces(this, viewType))
                 return;
             GetConsoleStatesFilter(viewType, statesFilter);
             RefreshList();
         }},
        {"ZakazCopy", "Копия", {}, [this] { ZakazCopyExecute(); }},
        {"MakeCall",
         "Звонить (F12)",
         {},
         [this] {
             const QString number = StripPhone(Q(currentValue("CLIENTTEL").asText())).trimmed();
             if (model->rowCount() == 0 || number.isEmpty() || !TelephonyHook().DialPhone)
                 return;
             TelephonyHook().DialPhone(number, currentKey());
         }},
        {"MakeCallAcceptor", "Звонить Акцептору", {}, [this] { MakeCallAcceptorExecute(); }},
        {"ZakazReturn", "Вернуть себе с сервера обмена", {}, [this] { ZakazReturnExecute(); }},
        {"ZakazReturnToExchange", "Вернуть на биржу", {}, [this] { ZakazReturnToExchangeExecute(); }},
        {"ZembaSendNewOrder", "публиковать на бирже", {}, [this] { ZembaSendNewOrderExecute(); }},
        {"AddReview", "Добавить отзыв", {}, [this] { AddReviewExecute(); }},
    };
    auto* toolBar2 = new QToolBar(this);
    KeepToolBarWhole(toolBar2);
    toolBar2->setObjectName(QStringLiteral("ToolBar2"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, toolBar2);
    for (const Decl& d : decls) {
        QAction* a =
            addAction(QString::fromLatin1(d.name), QString::fromUtf8(d.caption), QString(), false, d.run);
        // Adding an action also places it on the toolbar. It is taken off again so that the lists
        // further down alone decide which bar shows it and in what order.
        toolBar->removeAction(a);
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // The key works only while the focus is inside this console. With the default
            // window-wide context, two consoles in one window would both claim Ins or Del, and Qt
            // fires neither action on an ambiguous shortcut.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // A shortcut with this context needs its action attached to the widget. The call is
            // qualified because the frame's own addAction, used above, hides the one of QWidget.
            QWidget::addAction(a);
        }
    }
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QWidget::addAction(refresh);
    toolBar->removeAction(refresh);
    for (const char* n :
         {"New", "Up", "Del", "Refresh", "CardView", "PrintList", "FindTaxiNum", "MakeCall", "ZakazCopy"})
        toolBar->addAction(action(QString::fromLatin1(n)));
    for (const char* n : {"ZAll", "ZInSeach", "ZInProgress", "ZInPredv", "FilterPhone", "FilterSMS",
                          "FilterWEB", "FilterFromStreet", "FilterFromZemba"}) {
        action(QString::fromLatin1(n))->setCheckable(true);
        toolBar2->addAction(action(QString::fromLatin1(n)));
    }
    action(QStringLiteral("ZAll"))->setChecked(true);

    auto* menu = new QMenu(this);
    // An empty name stands for a separator: its first character is the terminating zero, so *n is
    // false and addSeparator is taken.
    for (const char* n : {"New", "Up", "Del", "ZakazCopy", "Refresh", "FindTaxiNum", "", "UnLock",
                          "AddReview", "CardView", "ZakazReturn", "MakeCallAcceptor", "ZakazReturnToExchange",
                          "ZembaSendNewOrder", "", "GridPattern", "ZakazPlaces"})
        *n ? (void)menu->addAction(action(QString::fromLatin1(n))) : (void)menu->addSeparator();
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MainGrid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(MainGrid->viewport()->mapToGlobal(p)); });
    connect(MainGrid, &QAbstractItemView::doubleClicked, this, [this] { UpExecute(); });
    MainGrid->installEventFilter(this);
    showRowCount(QStringLiteral("Всего"));
}

// The sort is stored only on closing and only for view types 0 and 1; the other views share no
// memory and start from their own defaults.
TFormAdminView::~TFormAdminView() {
    if (!remembersSort)
        return;
    if (viewType == 0)
        AdminSort() = {sortDirection, sortField};
    if (viewType == 1)
        OperatorSort() = {sortDirection, sortField};
}

void TFormAdminView::takeSort(const SortMemory& m) {
    sortDirection = m.state;
    sortField = m.field;
}

// Builds the name of a right from the view's prefix and the action's suffix: view type 1 with
// "New" gives "O_New". The clamp keeps an out-of-range view type inside the prefix table.
QString TFormAdminView::rightsKey(const QString& suffix) const {
    return QString::fromLatin1(kPrefixes[std::clamp(viewType, 0, 5)]) + suffix;
}

// Hiding and showing the console again must not reset its filters, hence the flag: a later show
// keeps the distribution, sort and rows as they were.
void TFormAdminView::showEvent(QShowEvent* e) {
    ListFrame::showEvent(e);
    if (!initialized_)
        InitConsole();
}

// The order matters: readOnly is settled first, the rights are applied from it, and the list is
// loaded last, once the filters and the column layout are in place. It may be called before the
// first show; a repeated call does nothing.
void TFormAdminView::InitConsole() {
    if (initialized_)
        return;
    initialized_ = true;
    distribution = db::Value();
    // The interval is in milliseconds; a missing or non-positive setting falls back to five
    // seconds, since an interval of zero would make the timer fire continuously.
    Timer1->setInterval(Local().RefreshTime > 0 ? Local().RefreshTime : 5000);
    if (autoRefresh)
        Timer1->start();
    // Only view types 0 and 1 have a stored status filter. One that was set from outside before
    // the first show takes precedence and is not overwritten.
    if (viewType != 0 && viewType != 1)
        action(QStringLiteral("ZakazPlaces"))->setVisible(false);
    else if (statesFilter.isEmpty())
        GetConsoleStatesFilter(viewType, statesFilter);
    if (viewType >= 2 && viewType <= 4) {
        static const char* const kReadOnlyRights[] = {"AllToday", "AllYestoday", "AllFindByDate"};
        // The table starts at view type 2, so view type 3 reads entry 1, "AllYestoday". The right
        // can switch read-only mode on but cannot lift it when the caller has already set it.
        readOnly = readOnly || Session().CheckRight(QString::fromLatin1(kReadOnlyRights[viewType - 2]),
                                                    QStringLiteral("ReadOnly"));
    }
    applyConsoleRights();
    QAction* review = action(QStringLiteral("AddReview"));
    review->setVisible(Session().CheckRight(QStringLiteral("ReviewNew"), QStringLiteral("Visible")));
    review->setEnabled(Session().CheckRight(QStringLiteral("ReviewNew"), QStringLiteral("Enabled")) &&
                       !readOnly);
    // Calls go through the telephony of this workplace; without it there is nothing to dial.
    const bool telephony =
        (Local().UseVoIP || Local().UseSpRecord) && static_cast<bool>(TelephonyHook().DialPhone);
    action(QStringLiteral("MakeCall"))->setEnabled(telephony);
    loadGridLayout();
    RefreshList();
}

// Sets each action from two sources: the user's right for this view and the read-only gate. It
// reads readOnly once, so a later change of that field has no effect on the buttons until this
// runs again.
void TFormAdminView::applyConsoleRights() {
    const int v = viewType;
    // Picks the gate by action and view. In a read-only console "New" stays visible but grey in
    // view 0 and is hidden in the others. "Up" falls through to the last line and remains usable,
    // because UpExecute passes readOnly on to the card.
    auto gate = [v](const QString& name) -> Gate {
        const bool v0 = v == 0;
        if (name == "GridPattern" || name == "CardView" || name == "PrintList" || name == "UnLock")
            return {true, false, v0};
        if (name == "New" || name == "Del")
            return {true, !v0, true};
        if (name == "ZakazCopy")
            return {true, v == 1 || v == 2 || v == 4, true};
        if (name == "ZakazReturn" || name == "ZakazReturnToExchange")
            return {true, false, true};
        if (name == "ZembaSendNewOrder")
            return {v != 5, false, true};
        if (name.startsWith(QLatin1String("Filter")))
            return {v <= 1, false, true};
        if (name == "MakeCall")
            return {v != 0, false, false};
        return {true, false, false};
    };
    // Action and the suffix of its rights key. Giving a partner's order back follows the
    // right of taking ours back: no order command runs without a right.
    static const std::pair<const char*, const char*> kKeys[] = {{"GridPattern", "SaveColumn"},
                                                                {"CardView", "CardView"},
                                                                {"PrintList", "PrintList"},
                                                                {"UnLock", "UnLock"},
                                                                {"New", "New"},
                                                                {"Up", "Up"},
                                                                {"Del", "Del"},
                                                                {"ZakazReturn", "ZakazReturn"},
                                                                {"ZakazReturnToExchange", "ZakazReturn"},
                                                                {"MakeCall", "MakeCall"},
                                                                {"MakeCallAcceptor", "MakeCallAcceptor"},
                                                                {"ZakazCopy", "ZakazCopy"},
                                                                {"ZembaSendNewOrder", "ZembaSendNewOrder"},
                                                                {"FilterPhone", "ZakazFilter_PHONE"},
                                                                {"FilterSMS", "ZakazFilter_SMS"},
                                                                {"FilterWEB", "ZakazFilter_WEB"},
                                                                {"FilterFromStreet", "ZakazFilter_STREET"},
                                                                {"FilterFromZemba", "ZakazFilter_ZEMBA"}};
    for (const auto& [name, suffix] : kKeys) {
        QAction* a = action(QString::fromLatin1(name));
        const Gate g = gate(QString::fromLatin1(name));
        // The action keeps its current state and its right is not consulted: this concerns
        // MakeCall in view 0, ZembaSendNewOrder in view 5 and the source filters from view 2 on.
        if (!g.lookUp)
            continue;
        const QString key = rightsKey(QString::fromLatin1(suffix));
        // Both conditions must hold. For ZakazReturn in a read-only console the gate is {true,
        // false, true}: the right alone decides whether it shows, but it is disabled whatever the
        // right says.
        a->setVisible(Session().CheckRight(key, QStringLiteral("Visible")) && !(g.gateVisible && readOnly));
        a->setEnabled(Session().CheckRight(key, QStringLiteral("Enabled")) && !(g.gateEnabled && readOnly));
    }
    // For these four only the visibility depends on a right, and the first two views alone check
    // it. Hiding a button does not change the distribution in force.
    if (v <= 1)
        for (const char* n : {"ZAll", "ZInSeach", "ZInProgress", "ZInPredv"})
            action(QString::fromLatin1(n))
                ->setVisible(
                    Session().CheckRight(rightsKey(QStringLiteral("ZakazFilter_") + QString::fromLatin1(n)),
                                         QStringLiteral("Visible")));
    // Has to follow the loop above, which would otherwise show these two again for a user who
    // holds the rights.
    if (v == 5)
        for (const char* n : {"CardView", "ZakazCopy"}) {
            action(QString::fromLatin1(n))->setVisible(false);
            action(QString::fromLatin1(n))->setEnabled(false);
        }
}

// Turns the filter fields into the call's parameters without touching the database. Some unset
// filters are left out so that the procedure's own default applies, while the status, call sign
// and source filters are sent as null. Dates count as unset when secs is 0, the lock filter when
// it is -1.
db::Call TFormAdminView::listCall() {
    db::Call q(procedure);
    q.set("@R", listCode);
    q.set("@zakazplaceS", statesFilter.isEmpty() ? db::Value() : db::Value(statesFilter.toStdString()));
    if (lockFilter != -1)
        q.set("@LOCKBAS", lockFilter);
    q.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    q.set("@RadistToOperatorParam", radistToOperator);
    if (date1.secs != 0)
        q.set("@Date1", date1);
    if (date2.secs != 0)
        q.set("@Date2", date2);
    if (!streetFrom.isEmpty())
        q.set("@STREETFROM", streetFrom.toStdString());
    if (!streetTo.isEmpty())
        q.set("@STREETTO", streetTo.toStdString());
    QString conditions = extraConditions;
    // A phone key takes precedence over a typed number, and clientTel is then not sent at all. The
    // key travels as condition text because it is added to extraConditions.
    if (phoneKey != 0)
        conditions += QStringLiteral(" AND PhoneKey=") + QString::number(phoneKey);
    else if (!clientTel.isEmpty())
        q.set("@CLIENTTEL", clientTel.toStdString());
    q.set("@TaxiNum", taxiNumFilter);
    q.set("@ModuleType", sourceFilter);
    // The sort clause must come last, after all conditions. With phoneKey 42, no extra conditions
    // and PRICE descending the text is " AND PhoneKey=42 ORDER BY PRICE DESC".
    const QString select = conditions + SortClause(sortDirection, sortField);
    q.set("@SelectOrder", select.isEmpty() ? db::Value() : db::Value(select.toStdString()));
    return q;
}

// Reloads the rows and keeps the user's place. The new rows are fetched into a local recordset
// first, so a lost connection or a failed query leaves the old list on screen, and a later tick of
// the timer can try again.
void TFormAdminView::RefreshList() {
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("TFormAdminView.Refresh: database not connected") +
                QStringLiteral("выполнение"));
        return;
    }
    keepHandWidths();
    // Key and view position are taken before the rows are replaced. The row number alone would not
    // do, because the order may stand elsewhere in the new list.
    const long long remembered = currentKey();
    const GridView view(MainGrid);
    // From 0, eleven refreshes raise the counter to 11; the twelfth takes the other branch and
    // starts again at 0.
    if (refreshCounter <= 10) {
        ++refreshCounter;
    } else {
        // The list call is built again from the procedure's declaration.
        ++parameterRebuilds;
        refreshCounter = 0;
    }
    std::optional<db::Call> q;
    try {
        // Building the call can throw as well, so it has its own handler, which hands the message
        // to RestoreConnection.
        q = listCall();
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        LogLine(QStringLiteral("TFormAdminView.Refresh ") + QStringLiteral("Ошибка") + QLatin1Char(' ') +
                msg);
        DbLink().RestoreConnection(msg);
        return;
    }
    db::Recordset rows;
    try {
        rows = DbLink().conn().open(*q);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("TFormAdminView.Refresh ") + QStringLiteral("Ошибка") +
                QStringLiteral(" Open ") + QString::fromUtf8(e.what()));
        DbLink().RestoreConnection(QString());
        return;
    }
    // Colours and times are read afresh on each refresh and set before the rows, so changed
    // settings show with the new list without reopening the console.
    PreparePaint(*zmodel_);
    zmodel_->setRows(std::move(rows));
    model->setSortMark(sortField, sortDirection);
    KeepTitlesWhole(MainGrid);
    // The remembered order is looked up by key in the new rows, so the selection follows it when
    // sorting or new orders have moved it.
    view.restore(locate(remembered, false));
    StatusBar->setText(QStringLiteral("Всего") + QStringLiteral(": ") + QString::number(model->rowCount()));
}

// The choice is kept twice: taxiNumFilter is what the query sends, distribution is what endOneShot
// returns to. The choices are null, 0, -1 and -2, whereas a call-sign search puts a number above 0
// into the same parameter, so the two cannot be confused.
void TFormAdminView::setDistribution(const db::Value& choice, const QString& pressed) {
    distribution = choice;
    taxiNumFilter = choice;
    PressDistribution([this](const QString& n) { return action(n); }, pressed);
    RefreshList();
}

void TFormAdminView::toggleSource(int source) {
    // The order of the names fixes their numbers: the fourth, FilterFromStreet, is source 4, as in
    // its handler in the constructor. Changing one list means changing the other and the value the
    // procedure receives.
    sourceFilter = ToggleSource(
        [this](const QString& n) { return action(n); },
        {"FilterPhone", "FilterSMS", "FilterWEB", "FilterFromStreet", "FilterFromZemba"}, source);
    RefreshList();
}

// Sorting is done by the database: only the field and direction are stored, and the refresh brings
// the rows in the new order. A section outside the model's columns is ignored, so the index below
// is always valid.
void TFormAdminView::sortBy(int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= model->columns().size())
        return;
    StepSort(sortDirection, sortField, model->columns()[static_cast<std::size_t>(section)].field);
    RefreshList();
}

// Digits act when pressed, commands when released. Apart from the digits nothing is swallowed, so
// arrows and paging still reach the grid.
bool TFormAdminView::eventFilter(QObject* o, QEvent* e) {
    if (o != MainGrid)
        return ListFrame::eventFilter(o, e);
    if (e->type() == QEvent::KeyPress) {
        keyPressedInGrid_ = true;
        return TypeAheadKey(typeAhead, static_cast<QKeyEvent*>(e), MainGrid, *model);
    }
    if (e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key produces repeated releases on some platforms; only the real one counts,
        // otherwise holding Enter would open the card again and again.
        if (k->isAutoRepeat())
            return false;
        // Uses trigger() so that a disabled action stays silent. It comes before the press check
        // below, so F12 works even if its press went to another widget.
        if (k->key() == Qt::Key_F12)
            action(QStringLiteral("MakeCall"))->trigger();
        // A release without a press in the grid belongs to another window, for instance the Enter
        // that closed a dialog and came up here. Acting on it would open a card nobody asked for.
        if (!keyPressedInGrid_)
            return false;
        keyPressedInGrid_ = false;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (action(QStringLiteral("Up"))->isEnabled())
                UpExecute();
        } else if (k->key() == Qt::Key_Escape) {
            typeAhead.clear();
        }
    }
    return false;
}

// Ends a call-sign search with several hits: the list goes back to the distribution chosen before.
// Outside such a search it does nothing, so commands may call it unconditionally.
void TFormAdminView::endOneShot() {
    if (!oneShotSearch)
        return;
    taxiNumFilter = distribution;
    RefreshList();
    oneShotSearch = false;
}

// Starts a new order from the call in progress. The source is looked up only when both a channel
// and a number are known and otherwise stays 0. The result tells the caller whether to refresh.
bool NewOrderFromConsole(QWidget* owner) {
    TPhoneRecord phone;
    QString channel;
    TelephonyHook().CurrentCall(phone, channel);
    std::int32_t source = 0;
    if (!channel.isEmpty() && !phone.Phone.isEmpty()) {
        DbLink().Guard(QStringLiteral("TFormAdminView.NewExecute"),
                       [&] { source = FindOrderSrcByChannel(channel); });
        // The radio console takes the call the same way without a log line.
        if (qobject_cast<TFormAdminView*>(owner))
            LogLine(QStringLiteral("TFormAdminView.NewExecute Order Source:") + QString::number(source));
    }
    std::int32_t key = 0;
    // An operator's new order is taken by telephone (module type 1), as the main window's
    // own new order is: the card names its kind and the "Телефонные" filter finds it.
    return AddNewZakaz(phone, QString(), key, 1, 0, 0, source, 0, 0, nullptr, db::Currency{}, nullptr);
}

void TFormAdminView::NewExecute() {
    // The inner block ends the pause before endOneShot runs, so the timers are running again by
    // then; the refresh after a saved order still happens inside the pause.
    LogLine(QStringLiteral("TFormAdminView.NewExecute"));
    {
        CardPause pause(Timer1, autoRefresh, this, true);
        if (NewOrderFromConsole(this))
            RefreshList();
    }
    endOneShot();
}

void TFormAdminView::UpExecute() {
    if (model->rowCount() == 0)
        return;
    // The key is read once, before the question and the card. The timer may still refresh the list
    // while the question is open, and the current row could then be a different order.
    const auto key = static_cast<std::int32_t>(currentKey());
    if (!MayOpenExchangeOrder(this, currentValue("isOwn").asBool(), currentValue("ZAKAZPLACE").asInt(),
                              currentValue("ZembaAcceptor")))
        return;
    CardPause pause(Timer1, autoRefresh, this, true);
    const bool saved = EditZakaz(key, readOnly);
    MarkOrderSeenByUser(key);
    // Refreshes at most once: endOneShot reloads the list itself, even after a cancelled card, and
    // otherwise a reload is needed only when something was saved.
    if (oneShotSearch)
        endOneShot();
    else if (saved)
        RefreshList();
}

void TFormAdminView::DelExecute() {
    if (model->rowCount() == 0)
        return;
    if (AskAndDeleteZakaz(static_cast<std::int32_t>(currentKey()), Q(currentValue("StreetFrom").asText())))
        RefreshList();
    // Runs even when the deletion was declined, so a call-sign search ends with the first such
    // command whatever its outcome.
    endOneShot();
}

void TFormAdminView::UnLockExecute() {
    if (model->rowCount() == 0)
        return;
    UnlockBaseRow(static_cast<std::int32_t>(currentKey()));
    RefreshList();
}

void TFormAdminView::CardViewExecute() {
    if (model->rowCount() == 0)
        return;
    MarkOrderSeenByUser(static_cast<std::int32_t>(currentKey()));
    RefreshList();
}

// @UNIKEY works both ways: it goes in as the order to copy and comes back as the key of the copy.
// A refusal is shown to the user and gives 0, as does a null key, so only a result above 0 is a
// real order.
std::int32_t console::CopyOrder(QWidget* owner, long long order) {
    db::Call c("base_up");
    c.set("@R", proc::base_up::Copy)
        .out("@UNIKEY", order)
        .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    try {
        DbLink().conn().execute(c);
    } catch (const std::exception& e) {
        UiService().message(owner, QStringLiteral("Ошибка"), RefusalText(QString::fromUtf8(e.what())),
                            Ui::Error, Ui::Ok);
        return 0;
    }
    return c.get("@UNIKEY").isNull() ? 0 : c.get("@UNIKEY").asInt32();
}

void TFormAdminView::ZakazCopyExecute() {
    if (model->rowCount() == 0)
        return;
    const std::int32_t copy = CopyOrder(this, currentKey());
    if (copy > 0) {
        CardPause pause(Timer1, autoRefresh, this, false);
        EditZakaz(copy, readOnly);
    }
    // Not tied to the card's result: the copy already exists in the database, even if its card was
    // closed without saving.
    RefreshList();
}

void TFormAdminView::MakeCallAcceptorExecute() {
    if (model->rowCount() == 0)
        return;
    if (currentValue("Zembakey").isNull()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Заказ не был никем принят на бирже."), Ui::Info, Ui::Ok);
        return;
    }
    // Stripped and trimmed before the test, so a number that holds nothing dialable is reported as
    // unknown instead of being dialled.
    const QString phone = StripPhone(Q(currentValue("DispatchPhone").asText())).trimmed();
    if (phone.isEmpty()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Телефон акцептора заказа неизвестен."), Ui::Info, Ui::Ok);
        return;
    }
    if (TelephonyHook().DialPhone)
        TelephonyHook().DialPhone(phone, currentKey());
}

// Sends one exchange command for the current order. A refusal is shown and not passed on, so the
// callers cannot tell whether it succeeded; the list itself is not reloaded here.
void TFormAdminView::exchangeCommand(proc::P_Zemba::Code code, const db::Value& exchange) {
    db::Call c("P_Zemba");
    c.set("@R", code).set("@UNIKEY", currentKey()).set("@UNIKEY_USER", Session().user.CurrentUserUniKey);
    c.set("@ZembaExchange", exchange);
    try {
        DbLink().conn().execute(c);
    } catch (const std::exception& e) {
        UiService().message(this, QStringLiteral("Ошибка"), RefusalText(QString::fromUtf8(e.what())),
                            Ui::Error, Ui::Ok);
    }
}

namespace {
// The first failed check shows its text; an empty text ends the action without one.
bool Check(QWidget* owner, bool failed, const char* text) {
    if (!failed)
        return true;
    if (*text)
        UiService().message(owner, QStringLiteral("Предупреждение"), QString::fromUtf8(text), Ui::Warning,
                            Ui::Ok);
    return false;
}
bool Ask(QWidget* owner, const QString& question) {
    return UiService().message(owner, QStringLiteral("Предупреждение"), question, Ui::Question, Ui::YesNo) ==
           Ui::Yes;
}
}  // namespace

void TFormAdminView::ZakazReturnExecute() {
    if (model->rowCount() == 0)
        return;
    // The chain stops at the first failed check, so the user sees one message at most, and the
    // basic condition, being on the exchange at all, comes first. The last check has an empty text
    // and ends the command silently.
    if (!Check(this, currentValue("Zembakey").isNull(), "Заказ еще не поступил на биржу") ||
        !Check(this, !currentValue("isOwn").asBool(), "Это не наш заказ, вернуть с биржи невозможно") ||
        !Check(this, !currentValue("ZembaAcceptor").isNull() && currentValue("ZembaOrderState").asInt() == 3,
               "Заказ уже приняло другое такси, возврат невозможен") ||
        !Check(this, currentValue("ZembaExchange").isNull(), ""))
        return;
    if (!Ask(this, QStringLiteral("Заказ находится на сервере обмена. Вы хотите его вернуть?")))
        return;
    exchangeCommand(proc::P_Zemba::TakeBack, currentValue("ZembaExchange"));
}

// The counterpart of ZakazReturnExecute for orders of others: here an own order is refused. The
// confirmation warns of a possible penalty, so the command must not be sent before the answer.
void TFormAdminView::ZakazReturnToExchangeExecute() {
    if (model->rowCount() == 0)
        return;
    if (!Check(this, currentValue("Zembakey").isNull(), "Заказ еще не поступил на биржу") ||
        !Check(this, currentValue("isOwn").asBool(),
               "Это наш собственный заказ, вернуть на биржу невозможно") ||
        !Check(this, currentValue("ZembaExchange").isNull(), ""))
        return;
    if (!Ask(this, QStringLiteral("За возврат заказа на биржу с Вас может быть удержан штраф\r\n"
                                  "Вы уверены, что хотите отказаться от заказа?")))
        return;
    exchangeCommand(proc::P_Zemba::GiveBack, currentValue("ZembaExchange"));
}

void TFormAdminView::ZembaSendNewOrderExecute() {
    if (model->rowCount() == 0)
        return;
    // An order can be published only while it has neither an exchange key nor a driver. It has no
    // exchange value yet, which is why the command below sends null.
    if (!Check(this, !currentValue("Zembakey").isNull(), "Данный заказ опубликован на бирже") ||
        !Check(this, !currentValue("Driver").isNull(), "Водитель уже назначен на заказ"))
        return;
    if (!Ask(this, QStringLiteral("Опубликовать заказ на бирже?")))
        return;
    exchangeCommand(proc::P_Zemba::Publish, db::Value());
}

void TFormAdminView::AddReviewExecute() {
    if (model->rowCount() == 0)
        return;
    if (CarsHook().ShowReviewDialog(0, currentValue("Driver").asInt32(), false,
                                    static_cast<std::int32_t>(currentKey()),
                                    currentValue("PhoneKey").asInt32()))
        UiService().message(this, QStringLiteral("ДОРВИК"), QStringLiteral("Отзыв успешно добавлен"),
                            Ui::Info, Ui::Ok);
}

// Searches the rows already loaded, so orders hidden by the current filters are not found. One hit
// opens its card, several narrow the list to that call sign, and none leaves everything as it is.
void TFormAdminView::FindTaxiNumExecute() {
    if (model->rowCount() == 0)
        return;
    const int number = AskCallSign(this);
    if (number <= 0)
        return;
    const auto [hits, last] = ScanCallSign(*this, number);
    if (hits == 1) {
        {
            CardPause pause(Timer1, autoRefresh, this, false);
            if (EditZakaz(static_cast<std::int32_t>(last), readOnly))
                RefreshList();
        }
        MarkOrderSeenByUser(static_cast<std::int32_t>(last));
    } else if (hits > 1) {
        // The distribution field is deliberately left untouched: New, Up or Del later calls
        // endOneShot, which uses it to bring back the former list.
        oneShotSearch = true;
        taxiNumFilter = db::Value(number);
        RefreshList();
    }
}

}  // namespace dorvik::desktop
