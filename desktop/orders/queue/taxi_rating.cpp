/*
 * Shows the drivers' queue as a grid, a tree by zone or region, or painted tiles, and keeps the
 * map supplied with the same drivers. Refresh reloads the recordset through ListFrame, then
 * afterRefresh updates the status bar, rebuilds the tree or tiles if that view is showing and
 * sends the drivers to the map. The call-sign text narrows the tree and tiles on the client, while
 * the region goes into the query. suppressMap_ holds back traffic to the map while the frame
 * starts or follows a region change. Actions act on selectedDriver, which reads the selection of
 * the current view.
 */
#include "desktop/orders/queue/taxi_rating.h"
#include "database/procedures/codes/P_Drivers_Actions.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "database/procedures/codes/p_Drivers_Place_Operator.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/orders/states/cell_paint.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

namespace {

// Tree items keep a key here, either a driver's or a group's. The two can hold equal numbers, so
// kIsDriverRole tells them apart.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kIsDriverRole = Qt::UserRole + 2;
constexpr int kOnlineFree = 12189655;
constexpr int kSilver = 12632256;
constexpr int kTileHeight = 21;
// Two pixels more than a tile's height, which leaves a gap between rows of tiles.
constexpr int kRowStep = 23;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Tree pictures: 1 busy, 2 free, 3 inactive, 4 zone or state just changed; 5 to 8 the same
// for drivers of client type 1.
QIcon TreePicture(int n) {
    // Each icon is drawn once and kept for later refreshes. The caller must pass 1 or more: the
    // index below is (n - 1) % 4, so 6 takes the second fill, the same as 2, but gets the thick
    // blue border used above 4.
    static std::map<int, QIcon> cache;
    if (auto it = cache.find(n); it != cache.end())
        return it->second;
    static const QColor fills[] = {Qt::white, QColor(0xb9, 0xff, 0xb9), QColor(0xc0, 0xc0, 0xc0),
                                   QColor(0xff, 0xe0, 0x60)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(fills[(n - 1) % 4]);
    p.setPen(QPen(n > 4 ? QColor(Qt::blue) : QColor(Qt::black), n > 4 ? 2 : 1));
    p.drawRect(2, 2, 11, 11);
    p.end();
    return cache.emplace(n, QIcon(pm)).first->second;
}

db::DateTime Plus(const db::DateTime& t, long long seconds) {
    return db::DateTime{t.secs + seconds};
}

}  // namespace

// Builds a fragment in which each condition starts with AND, so it can only follow an existing
// WHERE condition. A region of 0 adds no region condition. With 30 minutes of activity at 12:00
// the cutoff is 11:30, and a mobile driver who is offline but was active at 11:45 is still listed.
// A value below 1 leaves online drivers alone.
QString QueueConditions(const QueueFilter& f) {
    QString sql;
    if (f.geoRegion != 0)
        sql += QStringLiteral(" AND DP.GeoRegion=") + QString::number(f.geoRegion);
    if (f.onlyMobile)
        sql += QStringLiteral(" AND DCT.isMobile=1");
    if (f.onlyFree)
        sql += QStringLiteral(" AND DP.isFree=1");
    if (f.lastActivityMinutes < 1) {
        sql += QStringLiteral(" AND DP.isOnline=1");
    } else {
        // An offline mobile driver stays listed while his last activity is this recent.
        const db::DateTime cutoff = Plus(f.now, -60LL * f.lastActivityMinutes);
        sql += QStringLiteral(" AND (DP.isOnline=1 OR (DP.LastActivity>'") + Q(cutoff.ToString()) +
               QStringLiteral("' AND DCT.isMobile=1))");
    }
    return sql;
}

// ---- the frame ----

TFrameTaxiRating::TFrameTaxiRating(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameTaxiRating"));
    logName = QStringLiteral("TFrameTaxiRating");
    procedure = "p_Drivers_Place_Operator";
    listCode = proc::p_Drivers_Place_Operator::Queue;
    std::vector<GridColumn> cols = {
        {"TC_image_index", QStringLiteral("-"), 16}, {"TAXINUM", QStringLiteral("№"), 30},
        {"NAMEZONE", QStringLiteral("Зона"), 70},    {"ZakazCount", QStringLiteral("З"), 21},
        {"FIO", QStringLiteral("ФИО"), 100},         {"GOV_NUMBER", QStringLiteral("Гос. номер"), 70}};
    // Zero and negative state numbers get an empty icon, so StatePicture is asked for positive
    // ones only.
    cols[0].picture = [](const db::Value& v) { return v.asInt() > 0 ? StatePicture(v.asInt32()) : QIcon(); };
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    painter_ = new CellPaintDelegate(MainGrid);
    // The delegate knows column numbers while cellColor works by field name. A column outside the
    // model gives an empty name, which matches none of the field rules.
    painter_->fieldOf = [this](int column) {
        const auto& c = model->columns();
        return column >= 0 && static_cast<std::size_t>(column) < c.size()
                   ? c[static_cast<std::size_t>(column)].field
                   : std::string();
    };
    painter_->background = [this](int row, const std::string& field) { return cellColor(row, field); };
    MainGrid->setItemDelegate(painter_);
    // A sorted list is a new list: the tree, the tiles and the map follow it.
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { afterRefresh(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { OpenDriver(); });
    // The list shows the driver's name whole: the panel widens to the columns up to the
    // name when they grow.
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { keepNamesInSight(); });

    // The region filter over the call-sign filter; the call-sign filter shows in the tree and tiles.
    auto* top = new QWidget(this);
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    GeoRegion = new QComboBox(top);
    GeoRegion->setObjectName(QStringLiteral("GeoRegion"));
    ClearGeoRegion = new QToolButton(top);
    ClearGeoRegion->setText(QStringLiteral("×"));
    th->addWidget(GeoRegion, 1);
    th->addWidget(ClearGeoRegion);
    FilterPanel = new QWidget(this);
    auto* fh = new QHBoxLayout(FilterPanel);
    fh->setContentsMargins(0, 0, 0, 0);
    CallSignFilter = new QLineEdit(FilterPanel);
    CallSignFilter->setObjectName(QStringLiteral("CallSignFilter"));
    CallSignFilter->setPlaceholderText(QStringLiteral("Позывной"));
    auto* go = new QToolButton(FilterPanel);
    go->setText(QStringLiteral("»"));
    fh->addWidget(CallSignFilter, 1);
    fh->addWidget(go);
    connect(CallSignFilter, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(CallSignFilter, &QLineEdit::editingFinished, this, [this] { Refresh(); });
    connect(go, &QToolButton::clicked, this, [this] { Refresh(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so setting the
    // region in code does not run regionChosen and echo the region to the map.
    connect(GeoRegion, &QComboBox::activated, this, [this] { regionChosen(); });
    connect(ClearGeoRegion, &QToolButton::clicked, this, [this] {
        // Index 0 is the blank entry with key 0, which InitFrame adds first. As this change does
        // not raise activated, the refresh and the message to the map are made here.
        GeoRegion->setCurrentIndex(0);
        Refresh();
        if (!suppressMap_)
            MapSetCity(0);
    });

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    // A driver's caption is read whole in the narrow panel: its column takes the longest
    // caption and the panel scrolls sideways rather than cut a name.
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { OpenDriver(); });
    Tiles = new TTilesView(this, this);
    Tiles->setObjectName(QStringLiteral("Tiles"));

    // The cast is unchecked and relies on ListFrame having a QVBoxLayout. Another layout type in
    // the base class would break this code.
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->insertWidget(0, top);
    v->insertWidget(1, FilterPanel);
    // The grid's position is looked up after the two panels went in above it, because they shift
    // it. The tree and the tiles then follow the grid directly, and SetView shows one of the
    // three.
    const int grid = v->indexOf(MainGrid);
    v->insertWidget(grid + 1, Tree, 1);
    v->insertWidget(grid + 2, Tiles, 1);
    Tree->hide();
    Tiles->hide();
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    v->addWidget(StatusBar);

    // Order consoles find the timer by this name to hold it while a card is open.
    TimerTaxi = new QTimer(this);
    TimerTaxi->setObjectName(QStringLiteral("TimerTaxi"));
    connect(TimerTaxi, &QTimer::timeout, this, [this] { Refresh(); });

    // The list's own "Обновить" runs the whole refresh: tree, tiles and map as well.
    QAction* refresh = action(QStringLiteral("Refresh"));
    // Drops the handlers this frame already has on the action before connecting its own. Otherwise
    // one press would also run the earlier handler.
    disconnect(refresh, &QAction::triggered, this, nullptr);
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });
    refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(QStringLiteral("OpenDriver"), QStringLiteral("Открыть"), QString(), false,
              [this] { OpenDriver(); });
    addAction(QStringLiteral("QueueUp"), QStringLiteral("На позицию вверх в очереди"),
              QStringLiteral("TR_QueueUp"), false, [this] { MoveInQueue(proc::P_Drivers_Actions::QueueUp); });
    addAction(QStringLiteral("QueueDown"), QStringLiteral("На позицию вниз в очереди."),
              QStringLiteral("TR_QueueDown"), false,
              [this] { MoveInQueue(proc::P_Drivers_Actions::QueueDown); });
    addAction(QStringLiteral("QueueEnd"), QStringLiteral("В конец очереди"), QStringLiteral("TR_QueueEnd"),
              false, [this] { MoveInQueue(proc::P_Drivers_Actions::ToQueueEnd); });
    addAction(QStringLiteral("QueueFirst"), QStringLiteral("В начало очереди"),
              QStringLiteral("TR_QueueFirst"), false,
              [this] { MoveInQueue(proc::P_Drivers_Actions::QueueStart); });
    addAction(QStringLiteral("RemoveInActive"), QStringLiteral("Убрать неактивных"), QString(), false,
              [this] { RemoveInActive(); });
    // The row number is the view number: 0 grid, 1 tree, 2 tiles. SetView stores that number in
    // the settings and InitFrame reads it back, so the order here must match the name arrays in
    // both methods.
    const char* views[3][3] = {{"TaxiRatingAsGrid", "В виде списка", "TR_TaxiRatingAsGrid"},
                               {"TaxiRatingAsTree", "В виде дерева", "TR_TaxiRatingAsTree"},
                               {"TaxiRatingAsBox", "В виде квадратиков", "TR_TaxiRatingAsBox"}};
    for (int n = 0; n < 3; ++n) {
        QAction* a = addAction(QString::fromLatin1(views[n][0]), QString::fromUtf8(views[n][1]),
                               QString::fromLatin1(views[n][2]), false, [this, n] { SetView(n); });
        a->setCheckable(true);
    }
    // With this policy the grid's context menu consists of the actions added to the grid itself,
    // here the three below, and not those of the whole frame.
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* n : {"OpenDriver", "RemoveInActive", "Refresh"})
        MainGrid->addAction(action(QString::fromLatin1(n)));
}

TFrameTaxiRating::~TFrameTaxiRating() = default;

void TFrameTaxiRating::InitFrame() {
    // SetView below refreshes the list, and that first refresh must not send drivers to the map.
    // The flag is released at the end of the method.
    suppressMap_ = true;
    // The setting is in seconds and the timer takes milliseconds, so 5 becomes 5000. The lower
    // bound of one second keeps a zero setting from making the timer fire on every pass of the
    // event loop.
    TimerTaxi->setInterval(std::max(1, Local().RefreshTimeDrivers) * 1000);
    TimerTaxi->start();
    applyRights();
    // Offices that distribute orders automatically keep the queue to the server.
    if (Server().JDistribution != 0)
        for (const char* n : {"QueueUp", "QueueDown", "QueueEnd", "QueueFirst"})
            action(QString::fromLatin1(n))->setVisible(false);
    // Replaces the list code given in the constructor, so it has to be set before SetView runs the
    // first refresh.
    listCode = Server().isLoadDriversFromTask ? proc::p_Drivers_Place_Operator::ServerQueue
                                              : proc::p_Drivers_Place_Operator::Queue;
    // The region, the settings and the time are read when this function is called and not when it
    // is stored. A changed region or option therefore takes effect without setting the filter
    // again, and the activity cutoff moves with the clock.
    filterParams = [this](db::Call& q) {
        q.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
        QueueFilter f;
        f.geoRegion = GeoRegion->currentData().toInt();
        f.onlyMobile = Local().IsShowDriverOnlineJava;
        f.onlyFree = Local().isShowDriverOnlyFree;
        f.lastActivityMinutes = Local().DriverShowLastActivity;
        f.now = db::Now();
        q.set("@AddSQL", QueueConditions(f).toStdString());
    };
    GeoRegion->clear();
    // The blank entry must be first and carry key 0: ClearGeoRegion and SetGeoRegion select it by
    // index 0, and QueueConditions reads 0 as no region filter.
    GeoRegion->addItem(QString(), 0);
    // The user's own regions: an operator bound to some regions neither lists nor filters by others.
    if (Refs().refOpen("Region")) {
        db::Recordset& g = Refs().ref("Region");
        for (g.first(); !g.eof(); g.next())
            GeoRegion->addItem(Q(g.value("NameGeoRegion").asText()), g.value("UniKey").asInt32());
    }
    auto allowed = [this](int n) {
        static const char* names[] = {"TaxiRatingAsGrid", "TaxiRatingAsTree", "TaxiRatingAsBox"};
        const QAction* a = action(QString::fromLatin1(names[n]));
        return a->isVisible() && a->isEnabled();
    };
    // An unknown stored number becomes the grid. From there a view the user may not use passes on
    // to the next: a stored 0 with the grid and tree barred ends as 2. If the tiles are barred
    // too, the result is -1, and neither SetView nor its refresh runs here.
    int v = Local().TaxiRatingAs;
    if (v < 0 || v > 2)
        v = 0;
    if (v == 0 && !allowed(0))
        v = 1;
    if (v == 1 && !allowed(1))
        v = 2;
    if (v == 2 && !allowed(2))
        v = -1;
    if (v >= 0)
        SetView(v);
    suppressMap_ = false;
}

void TFrameTaxiRating::keepNamesInSight() {
    if (view_ != 0)
        return;
    // Adds up the width needed to see the columns through the name: the frame's borders, the
    // vertical scroll bar, the row header if shown, then each visible column up to and including
    // FIO.
    int wanted = 2 * MainGrid->frameWidth() + MainGrid->verticalScrollBar()->sizeHint().width() +
                 (MainGrid->verticalHeader()->isVisible() ? MainGrid->verticalHeader()->width() : 0);
    const QHeaderView* h = MainGrid->horizontalHeader();
    for (std::size_t i = 0; i < model->columns().size(); ++i) {
        const int section = static_cast<int>(i);
        if (!h->isSectionHidden(section))
            wanted += h->sectionSize(section);
        if (db::SameName(model->columns()[i].field, "FIO"))
            break;
    }
    // The panel is widened in its splitter, from the widest pane beside it: a bound on the
    // frame's width would hold the whole window wider than the office's screen.
    QWidget* pane = this;
    // Climbs to the widget that is a direct child of a splitter, since the splitter's sizes belong
    // to its direct children. Without a splitter above, the climb ends at the top-level widget and
    // the method returns below.
    while (pane->parentWidget() && !qobject_cast<QSplitter*>(pane->parentWidget()))
        pane = pane->parentWidget();
    auto* split = qobject_cast<QSplitter*>(pane->parentWidget());
    if (!split || !isVisible())
        return;
    // Set only once a splitter is found and the frame is visible, so afterRefresh keeps trying
    // until then. It comes before the width test because a panel that is already wide enough also
    // counts as fitted.
    namesFitted_ = true;
    if (wanted <= width())
        return;
    QList<int> sizes = split->sizes();
    const int at = split->indexOf(pane);
    int widest = -1;
    for (int i = 0; i < sizes.size(); ++i)
        if (i != at && (widest < 0 || sizes[i] > sizes[widest]))
            widest = i;
    if (at < 0 || widest < 0)
        return;
    // The neighbour gives no more than it has above its minimum size hint. If 400 pixels are
    // wanted, the frame has 250 and the neighbour can spare 80, the panel grows by 80 and not 150.
    // What one pane gains the other loses, so the total stays the same.
    const int room = sizes[widest] - split->widget(widest)->minimumSizeHint().width();
    const int more = std::min(wanted - width(), std::max(0, room));
    sizes[at] += more;
    sizes[widest] -= more;
    split->setSizes(sizes);
}

void TFrameTaxiRating::SetView(int v) {
    static const char* names[] = {"TaxiRatingAsGrid", "TaxiRatingAsTree", "TaxiRatingAsBox"};
    // Set before the calls below, because keepNamesInSight and afterRefresh both decide by view_
    // what to do.
    view_ = v;
    for (int n = 0; n < 3; ++n) action(QString::fromLatin1(names[n]))->setChecked(n == v);
    // The grid does not use the call-sign filter, so its field is hidden there.
    FilterPanel->setVisible(v != 0);
    MainGrid->setVisible(v == 0);
    Tree->setVisible(v == 1);
    Tiles->setVisible(v == 2);
    keepNamesInSight();
    // The choice goes both to the settings in memory and to the settings file, so it holds for
    // this session and the next.
    Local().TaxiRatingAs = v;
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    reg.setValue(QStringLiteral("TaxiRatingAs"), v);
    // The tree and the tiles are built only while they are the current view, so a view just
    // switched to would otherwise show old content or none.
    Refresh();
}

// Returns false when there is no connection or the base class could not reload. In both cases
// afterRefresh is skipped, and the tree, tiles, status bar and map keep what they had.
bool TFrameTaxiRating::Refresh() {
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("TFrameTaxiRating.Refresh: database not connected") +
                QStringLiteral("выполнение"));
        return false;
    }
    if (!ListFrame::Refresh())
        return false;
    afterRefresh();
    return true;
}

void TFrameTaxiRating::afterRefresh() {
    // The panel opened in the list view makes room for the names once it shows; later
    // refreshes leave the width the user gave it.
    if (!namesFitted_)
        keepNamesInSight();
    const db::Recordset& rs = model->recordset();
    int free = 0;
    // Starts at 1 so that an empty list still gives a usable tile width.
    int longest = 1;
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        if (valueAt(static_cast<int>(r), "isFree").asBool())
            ++free;
        longest =
            std::max(longest, static_cast<int>(valueAt(static_cast<int>(r), "TaxiNum").asText().size()));
    }
    // Counts the whole loaded list, whatever the call-sign filter hides. Twelve drivers with five
    // free read as 12/5 after the label.
    StatusBar->setText(QStringLiteral("Всего") + QStringLiteral(": ") + QString::number(rs.recordCount()) +
                       QLatin1Char('/') + QString::number(free));
    // Tiles share one width, taken from the longest call sign in the list as that many zeros plus
    // 4 pixels, but at least 32. Five characters at 8 pixels each give 44.
    tileWidth = std::max(32, Tiles->fontMetrics().horizontalAdvance(QString(longest, QLatin1Char('0'))) + 4);
    if (view_ == 1) {
        // DrawTree adds nodes and puts them in list order, and DeleteTreeDriver then removes those
        // whose driver is no longer listed. Both use passesFilter, so they agree on who belongs in
        // the tree.
        DrawTree();
        DeleteTreeDriver();
    }
    if (view_ == 2) {
        // The tiles are built anew on each refresh, so the selection is restored from selectedTile
        // by driver key. Hover marks start cleared and return with the next mouse move.
        tiles.clear();
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            const int row = static_cast<int>(r);
            TDriver d;
            d.TaxiNum = Q(valueAt(row, "TaxiNum").asText());
            if (!passesFilter(d.TaxiNum))
                continue;
            d.FIO = Q(valueAt(row, "FIO").asText());
            d.Driver = valueAt(row, "Driver").asInt32();
            d.ZakazPlace = valueAt(row, "ZAKAZPLACE").asInt32();
            d.Zone = valueAt(row, "ZONE").asInt32();
            d.GeoRegion = valueAt(row, "GeoRegion").asInt32();
            d.RealNAMEZONE = Q(valueAt(row, "RealNAMEZONE").asText());
            d.NameGeoRegion = Q(valueAt(row, "NameGeoRegion").asText());
            d.isFree = valueAt(row, "isFree").asBool();
            d.isOnline = valueAt(row, "isOnline").asBool();
            d.DateUpdate = valueAt(row, "DateUpdate");
            d.ZoneUpdate = valueAt(row, "ZoneUpdate");
            d.DriverState = valueAt(row, "DriverState").asBool();
            d.selected = d.Driver == selectedTile;
            tiles.push_back(std::move(d));
        }
        // Must follow the filling of tiles: it also gives each tile the rectangle that the mouse
        // handlers test.
        DrawBoxDriver();
    }
    sendDrivers();
}

void TFrameTaxiRating::sendDrivers() {
    // The suppressed case covers start-up and region changes. The drivers then reach the map with
    // the next ordinary refresh, for instance the timer's.
    if (suppressMap_ || !MapActive())
        return;
    std::vector<MapDriver> drivers;
    const db::Recordset& rs = model->recordset();
    // The map gets every loaded row; the call-sign filter is not applied here.
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        const int row = static_cast<int>(r);
        MapDriver d;
        d.key = valueAt(row, "Driver").asInt32();
        d.num = Q(valueAt(row, "TaxiNum").asText());
        d.info = Q(valueAt(row, "GOV_NUMBER").asText());
        d.free = valueAt(row, "isFree").asBool();
        d.online = valueAt(row, "isOnline").asBool();
        d.lat = valueAt(row, "lat").asDouble();
        d.lon = valueAt(row, "lon").asDouble();
        drivers.push_back(std::move(d));
    }
    MapSendDrivers(drivers);
}

// Matches the start of the call sign, after trimming the typed text: 12 keeps 120 and 12 but not
// 312. An empty filter lets everyone through.
bool TFrameTaxiRating::passesFilter(const QString& callSign) const {
    const QString f = CallSignFilter->text().trimmed();
    return f.isEmpty() || callSign.startsWith(f);
}

void TFrameTaxiRating::regionChosen() {
    if (!suppressMap_)
        MapSetCity(GeoRegion->currentData().toInt());
    // The map has just been told of the region, so the reload that follows is kept from sending
    // drivers as well. The earlier flag value is put back afterwards.
    const bool kept = suppressMap_;
    suppressMap_ = true;
    Refresh();
    suppressMap_ = kept;
}

void TFrameTaxiRating::SetGeoRegion(int key) {
    // Stops the exchange between map and list: if the map reports the region that is already
    // chosen, nothing is reloaded.
    if (key == GeoRegion->currentData().toInt())
        return;
    suppressMap_ = true;
    // findData gives -1 for a region that is not in the user's list, and the bound below turns
    // that into 0, the blank entry. Such a city therefore removes the region filter.
    const int i = key == 0 ? 0 : GeoRegion->findData(key);
    GeoRegion->setCurrentIndex(std::max(0, i));
    Refresh();
    suppressMap_ = false;
}

// ---- colours ----

bool TFrameTaxiRating::changeIsRecent(const db::Value& zoneUpdate) const {
    // A driver with no recorded change is not marked. Otherwise the mark lasts
    // DriverShowChangingZone seconds, the end included: with 30, a change at 12:00:00 is recent
    // through 12:00:30.
    if (zoneUpdate.isNull())
        return false;
    return db::Now() <= Plus(zoneUpdate.asDateTime(), Local().DriverShowChangingZone);
}

// A driver who has never reported counts as inactive. TimeDriverLookup is in minutes: with 10, a
// last report at 12:00 makes the driver inactive from 12:10 on.
bool TFrameTaxiRating::isInactive(const db::Value& dateUpdate) const {
    if (dateUpdate.isNull())
        return true;
    return Plus(dateUpdate.asDateTime(), 60LL * Server().TimeDriverLookup) <= db::Now();
}

QColor TFrameTaxiRating::stateColor(int zakazPlace) const {
    if (!Refs().refOpen("ZakazPlace"))
        return Qt::white;
    // The search moves the cursor of the reference recordset, so this must not be called from
    // inside a loop over ZakazPlace. A state that is not found gives white.
    db::Recordset& s = Refs().ref("ZakazPlace");
    for (s.first(); !s.eof(); s.next())
        if (s.value("ZPLACE").asInt() == zakazPlace)
            return ColorFromNumber(s.value("ShapeColorCar").asInt32());
    return Qt::white;
}

// Later rules overwrite earlier ones, so the order of the tests is the order of priority.
// Inactivity colours the row, a recent change replaces that with the state's colour, and the
// call-sign and zone cells then apply their own rules. An empty result means that no rule applied.
std::optional<QColor> TFrameTaxiRating::cellColor(int row, const std::string& field) const {
    const ServerSettings& s = Server();
    std::optional<QColor> fill;
    if (isInactive(valueAt(row, "DateUpdate")))
        fill = ColorFromNumber(kSilver);
    if (changeIsRecent(valueAt(row, "ZoneUpdate")))
        fill = stateColor(valueAt(row, "ZAKAZPLACE").asInt32());
    // The call-sign cell is filled in every case, so neither the inactive nor the recent-change
    // colour shows in it.
    if (db::SameName(field, "TAXINUM")) {
        const bool free = valueAt(row, "isFree").asBool();
        if (valueAt(row, "isOnline").asBool()) {
            fill = ColorFromNumber(free ? kOnlineFree : 0xFFFFFF);
            // A driver who is online but has DriverState off, or whose call sign reads as 0, gets
            // the ban colour whether free or busy.
            if (!valueAt(row, "DriverState").asBool() || valueAt(row, "TaxiNum").asInt() == 0)
                fill = ColorFromNumber(s.ShapeColorCarBan);
        } else {
            fill = ColorFromNumber(free ? s.ShapeColorCarOfflineFree : s.ShapeColorCarOfflineBusy);
        }
    }
    // A colour setting of 0 turns this marking off, so an unknown zone then looks like any other
    // cell.
    if (db::SameName(field, "NAMEZONE") && s.ShapeColorCarUnknownGeo != 0 &&
        valueAt(row, "NAMEZONE").asText().empty())
        fill = ColorFromNumber(s.ShapeColorCarUnknownGeo);
    return fill;
}

// ---- the tree ----

void TFrameTaxiRating::DrawTree() {
    // One switch selects three things that must agree: the column that groups the drivers, the
    // reference list that names the groups and that list's name column.
    const bool byRegion = Server().JparkType == 1;
    const char* keyColumn = byRegion ? "GeoRegion" : "ZONE";
    std::vector<std::pair<std::int32_t, QString>> groups;
    const std::string refName = byRegion ? "Region" : "Zone";
    if (Refs().refOpen(refName)) {
        db::Recordset& g = Refs().ref(refName);
        for (g.first(); !g.eof(); g.next())
            groups.emplace_back(g.value("UniKey").asInt32(),
                                Q(g.value(byRegion ? "NameGeoRegion" : "NAMEZONE").asText()));
    }
    // Without a group list the tree stays as it was. The return has to come before updates are
    // switched off, or the tree would stay frozen.
    if (groups.empty())
        return;
    Tree->setUpdatesEnabled(false);
    // Finds a group by key and creates it only if there is none, so groups carry over from one
    // refresh to the next. A position below 0 appends the group at the end.
    auto topNode = [this](std::int32_t key, int at) {
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            if (Tree->topLevelItem(i)->data(0, kKeyRole).toInt() == key)
                return Tree->topLevelItem(i);
        auto* n = new QTreeWidgetItem();
        n->setData(0, kKeyRole, key);
        n->setData(0, kIsDriverRole, false);
        if (at >= 0)
            Tree->insertTopLevelItem(at, n);
        else
            Tree->addTopLevelItem(n);
        return n;
    };
    const db::Recordset& rs = model->recordset();
    // Puts the matching drivers under one group and returns their number for the group's caption.
    // In unknown mode the key is ignored, and a row matches when its key is not in the reference
    // list.
    auto fill = [&](QTreeWidgetItem* group, std::int32_t key, bool unknown) {
        int placed = 0;
        std::vector<std::int32_t> known;
        for (const auto& g : groups) known.push_back(g.first);
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            const int row = static_cast<int>(r);
            const QString callSign = Q(valueAt(row, "TaxiNum").asText());
            if (!passesFilter(callSign))
                continue;
            const std::int32_t rowKey = valueAt(row, keyColumn).asInt32();
            const bool mine =
                unknown ? std::find(known.begin(), known.end(), rowKey) == known.end() : rowKey == key;
            if (!mine)
                continue;
            const std::int32_t driver = valueAt(row, "Driver").asInt32();
            QTreeWidgetItem* node = nullptr;
            for (int c = 0; c < group->childCount(); ++c)
                if (group->child(c)->data(0, kKeyRole).toInt() == driver)
                    node = group->child(c);
            // removeChild hands the node over without deleting it, and insertChild below gives it
            // back to the group. Drivers placed so far occupy the positions from 0 to placed - 1,
            // so nodes not met in this pass drift to the end.
            if (node)
                group->removeChild(node);
            else {
                node = new QTreeWidgetItem();
                node->setData(0, kKeyRole, driver);
                node->setData(0, kIsDriverRole, true);
            }
            // Children follow the list order.
            group->insertChild(placed, node);
            ++placed;
            // The number in brackets at the end is the driver's place within the group, after
            // filtering: call sign 105 in third place reads as [105], the name, then (3).
            node->setText(0, QLatin1Char('[') + callSign + QStringLiteral("] ") +
                                 Q(valueAt(row, "FIO").asText()) + QLatin1Char('(') +
                                 QString::number(placed) + QLatin1Char(')'));
            // The first true test wins, so a recent change hides inactivity, and inactivity hides
            // free or busy. Client type 1 adds 4, which turns a free driver's 2 into 6.
            int picture = changeIsRecent(valueAt(row, "ZoneUpdate")) ? 4
                          : isInactive(valueAt(row, "DateUpdate"))   ? 3
                          : valueAt(row, "isFree").asBool()          ? 2
                                                                     : 1;
            if (valueAt(row, "ClientType").asInt() == 1)
                picture += 4;
            node->setIcon(0, TreePicture(picture));
        }
        return placed;
    };
    // The group for unknown places has key 0 and stands first. A reference row with key 0 is
    // skipped in the loop below, since topNode would find this same item for it.
    QTreeWidgetItem* unknown = topNode(0, 0);
    unknown->setText(0, QStringLiteral("Неизвестно") + QStringLiteral(" (") +
                            QString::number(fill(unknown, 0, true)) + QLatin1Char(')'));
    for (const auto& [key, name] : groups) {
        if (key == 0)
            continue;
        QTreeWidgetItem* g = topNode(key, -1);
        g->setText(0, name + QStringLiteral(" (") + QString::number(fill(g, key, false)) + QLatin1Char(')'));
    }
    // Runs on each redraw, so a group the user has folded opens again at the next refresh.
    Tree->expandAll();
    Tree->setUpdatesEnabled(true);
}

void TFrameTaxiRating::DeleteTreeDriver() {
    const db::Recordset& rs = model->recordset();
    std::vector<std::int32_t> listed;
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        if (passesFilter(Q(valueAt(static_cast<int>(r), "TaxiNum").asText())))
            listed.push_back(valueAt(static_cast<int>(r), "Driver").asInt32());
    }
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = Tree->topLevelItem(i);
        // Runs backwards because taking a child shifts the ones after it. takeChild gives up
        // ownership, so the node is deleted here; group items stay even when empty.
        for (int c = g->childCount() - 1; c >= 0; --c)
            if (std::find(listed.begin(), listed.end(), g->child(c)->data(0, kKeyRole).toInt()) ==
                listed.end())
                delete g->takeChild(c);
    }
}

// ---- the tiles ----

void TFrameTaxiRating::DrawBoxDriver() {
    // Paints into a pixmap that the widget copies to the screen later. A widget not yet laid out
    // may have no size, and a painter cannot open on an empty pixmap, hence at least 1 by 1.
    const QSize size = Tiles->size().expandedTo(QSize(1, 1));
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    const ServerSettings& s = Server();
    const bool byRegion = s.JparkType == 1;
    auto groupOf = [byRegion](const TDriver& d) { return byRegion ? d.GeoRegion : d.Zone; };
    auto names = [](const TDriver& d) {
        return d.NameGeoRegion.isEmpty() ? d.RealNAMEZONE
                                         : d.NameGeoRegion + QLatin1Char('/') + d.RealNAMEZONE;
    };
    const int headH = p.fontMetrics().height();
    // Each tile takes its width plus a gap of 2, after a left margin of 2. A width of 300 with
    // tiles of 32 gives 298 / 34, or 8 in a row; a very narrow panel still gets one.
    const int perRow = std::max(1, (size.width() - 2) / (tileWidth + 2));
    int x = 2, y = 0, inRow = 0;
    std::int32_t group = -1;
    QFont bold = p.font();
    bold.setBold(true);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        TDriver& d = tiles[i];
        // A heading is drawn whenever the group differs from the previous tile's, so rows of one
        // group must be adjacent or its heading appears again. The test for the first tile gives
        // it a heading even if its group equals the starting value -1.
        if (i == 0 || groupOf(d) != group) {
            group = groupOf(d);
            QString heading = names(d);
            if (i != 0) {
                int all = 0, free = 0;
                for (const TDriver& o : tiles)
                    if (groupOf(o) == group) {
                        ++all;
                        if (o.isFree)
                            ++free;
                    }
                heading += QLatin1Char('(') + QString::number(all) + QLatin1Char('/') +
                           QString::number(free) + QLatin1Char(')');
                // y still points at the top of the previous group's last row, so it has to pass
                // that row before the heading is drawn.
                y += kRowStep;
            }
            p.setPen(Qt::black);
            // The tile before this heading left the painter's font bold, so it is reset here.
            p.setFont(QFont());
            p.drawText(QRect(2, y, size.width() - 4, headH), Qt::AlignLeft | Qt::AlignVCenter, heading);
            y += headH + 2;
            x = 2;
            inRow = 0;
        } else if (inRow == perRow) {
            y += kRowStep;
            x = 2;
            inRow = 0;
        }
        QColor fill;
        if (d.isOnline) {
            fill = ColorFromNumber(d.isFree ? kOnlineFree : 0xFFFFFF);
            if (!d.DriverState || d.TaxiNum.isEmpty() || d.TaxiNum == QStringLiteral("0"))
                fill = ColorFromNumber(s.ShapeColorCarBan);
        } else {
            fill = ColorFromNumber(d.isFree ? s.ShapeColorCarOfflineFree : s.ShapeColorCarOfflineBusy);
        }
        // Here a recent change overrides the online, offline and ban colours, unlike in the grid's
        // call-sign cell. Inactivity does not alter the fill but turns the call sign silver
        // further down.
        if (changeIsRecent(d.ZoneUpdate))
            fill = stateColor(d.ZakazPlace);
        // Kept in the widget's coordinates, because the mouse handlers find the tile under the
        // pointer by it.
        d.rect = QRect(x, y, tileWidth, kTileHeight);
        p.setBrush(fill);
        p.setPen(d.selected ? Qt::red : Qt::black);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is reduced to keep the border inside the tile.
        p.drawRect(d.rect.adjusted(0, 0, -1, -1));
        if (d.hovered) {
            p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
            p.drawRect(d.rect.adjusted(0, 0, -1, -1));
        }
        p.setFont(bold);
        p.setPen(isInactive(d.DateUpdate) ? ColorFromNumber(kSilver) : QColor(Qt::black));
        p.drawText(d.rect, Qt::AlignCenter, d.TaxiNum);
        x += tileWidth + 2;
        ++inRow;
    }
    // The painter is closed before the pixmap is handed to the widget, so that a finished picture
    // is copied.
    p.end();
    Tiles->picture = pm;
    Tiles->update();
}

TTilesView::TTilesView(TFrameTaxiRating* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    // Without tracking, Qt reports moves only while a button is held, and hover marks and name
    // hints would not work.
    setMouseTracking(true);
    setMinimumHeight(60);
}

void TTilesView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture);
}

void TTilesView::resizeEvent(QResizeEvent*) {
    // The number of tiles in a row depends on the width, so the picture and the tile rectangles
    // are worked out again.
    frame_->DrawBoxDriver();
}

void TTilesView::mouseMoveEvent(QMouseEvent* e) {
    bool changed = false;
    const TDriver* over = nullptr;
    for (TDriver& d : frame_->tiles) {
        const bool h = d.rect.contains(e->position().toPoint());
        // Drawing repaints the complete picture, so it is done only when a tile gains or loses the
        // pointer, not on every move within one tile.
        if (h != d.hovered)
            changed = true;
        d.hovered = h;
        if (h)
            over = &d;
    }
    if (over)
        QToolTip::showText(mapToGlobal(over->rect.topLeft()), over->FIO, this);
    else
        QToolTip::hideText();
    if (changed)
        frame_->DrawBoxDriver();
}

void TTilesView::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared first, so a click between tiles or below them removes the selection. The driver's
    // key is kept apart from the tiles so that it outlives their rebuilding.
    frame_->selectedTile = 0;
    for (TDriver& d : frame_->tiles) {
        d.selected = d.rect.contains(e->position().toPoint());
        if (d.selected)
            frame_->selectedTile = d.Driver;
    }
    frame_->DrawBoxDriver();
}

void TTilesView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Selects the tile under the pointer before opening. A double click on empty space leaves 0
    // selected, and OpenDriver then does nothing.
    mouseReleaseEvent(e);
    frame_->OpenDriver();
}

// ---- actions ----

std::int32_t TFrameTaxiRating::selectedDriver() const {
    // Returns 0 when no driver is selected, which the callers test. A group item also carries a
    // key, so in the tree the driver flag has to be checked before the key is used.
    if (view_ == 1) {
        const QTreeWidgetItem* n = Tree->currentItem();
        return n && n->data(0, kIsDriverRole).toBool() ? n->data(0, kKeyRole).toInt() : 0;
    }
    if (view_ == 2)
        return selectedTile;
    return model->recordset().empty() ? 0 : currentValue("Driver").asInt32();
}

void TFrameTaxiRating::OpenDriver() {
    const std::int32_t driver = selectedDriver();
    // The hook is called only for a real driver, and the list reloads only if it returns true.
    if (driver != 0 && DriversHook().ShowDriverActions(driver))
        Refresh();
}

void TFrameTaxiRating::MoveInQueue(int code) {
    const std::int32_t driver = selectedDriver();
    if (driver == 0)
        return;
    db::Call c("P_Drivers_Actions");
    c.set("@R", code).set("@Driver", driver);
    // The list is reloaded only if the guarded call succeeds, so after a failure the old order
    // stays on screen.
    if (DbLink().Guard(QStringLiteral("TFrameTaxiRating.MoveInQueue"), [&] { DbLink().conn().execute(c); }))
        Refresh();
}

void TFrameTaxiRating::RemoveInActive() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Убрать неактивных водителей из списка ?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_Drivers_Actions");
    // For this action @UniKey carries a number of minutes and not a key. It is the same
    // TimeDriverLookup that isInactive uses to mark drivers in the list.
    c.set("@R", proc::P_Drivers_Actions::ForgetSilent).set("@UniKey", Server().TimeDriverLookup);
    if (DbLink().Guard(QStringLiteral("TFrameTaxiRating.RemoveInActive"),
                       [&] { DbLink().conn().execute(c); }))
        Refresh();
}

}  // namespace dorvik::desktop
