/*
 * Shows one driver's current state and lets a dispatcher act on it: set the place, end the work,
 * switch free or busy, call, write, or open the car and the map. The constructor only lays out
 * widgets; FormShow needs DriverKey set, then applies the user's rights, builds the frames of the
 * visible tabs and reads the driver's row. Region, zone and street depend on each other through
 * RegionKey and ZoneKey, and the loading flag keeps a refill made by code from erasing the street.
 * The two history frames are lists narrowed to the driver by a stored procedure parameter.
 */
#include "desktop/drivers/driver_action.h"
#include "database/procedures/codes/P_Drivers_Actions.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DriverJournal.h"
#include "database/procedures/codes/P_DriverOnlineHistory.h"
#include "database/procedures/codes/zone_up.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/offers.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/driver_card.h"
#include "desktop/drivers/driver_messages.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/offers.h"
#include "desktop/phones/offers.h"
#include "desktop/telephony/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The two day lists share their periods and filter; only the date column differs.
void DayList(ListFrame& f, const QString& dateColumn, std::vector<FilterColumn> filter) {
    f.filterColumns = std::move(filter);
    // The column name is captured by value because the lambda outlives this call. Today() is
    // called inside the lambda, so the date is taken when the condition is built, not when the
    // list is created.
    f.addPeriodAction(QStringLiteral("ShowToday"), QStringLiteral("Все за сутки"), [dateColumn] {
        return QStringLiteral(" AND ") + dateColumn + QStringLiteral(">=") + ListFrame::Today();
    });
    // The parentheses keep the AND that belongs to BETWEEN apart from the ANDs that join the
    // conditions. For DateBegin the text is " AND (DateBegin BETWEEN yesterday AND today)", with
    // the dates filled in.
    f.addPeriodAction(QStringLiteral("ShowYestoday"), QStringLiteral("Все Вчера"), [dateColumn] {
        return QStringLiteral(" AND (") + dateColumn + QStringLiteral(" BETWEEN ") + ListFrame::Yesterday() +
               QStringLiteral(" AND ") + ListFrame::Today() + QLatin1Char(')');
    });
    f.addPeriodFilterAction();
    // The sort stays the default order.
    f.MainGrid->horizontalHeader()->setSectionsClickable(false);
}

}  // namespace

TFrameDriverOnlineHistory::TFrameDriverOnlineHistory(QWidget* parent) : ListFrame(parent) {
    logName = QStringLiteral("TFrameDriverOnlineHistory");
    procedure = "P_DriverOnlineHistory";
    listCode = proc::P_DriverOnlineHistory::OfDriver;
    defaultOrder = QStringLiteral(" ORDER BY DateBegin DESC");
    std::vector<GridColumn> cols{GridColumn("isManual", QStringLiteral("Р"), 20),
                                 GridColumn("DateBegin", QStringLiteral("Дата выхода"), 130),
                                 GridColumn("DateEnd", QStringLiteral("Дата ухода"), 130),
                                 GridColumn("ClientTypeName", QStringLiteral("Тип подключения"), 120),
                                 GridColumn("DateAcceptPhoto", QStringLiteral("Допуск к работе"), 130),
                                 GridColumn("DateRejectPhoto", QStringLiteral("Отказ в допуске"), 130)};
    // The picture is attached by position, so isManual has to stay the first column, and this must
    // happen before the columns are moved into the model.
    cols[0].picture = ManualPicture;
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    // The key is read when the parameters are filled, not here, so one frame can be pointed at
    // another driver by a new InitFrame.
    filterParams = [this](db::Call& c) { c.set("@Driver", DriverKey); };
    DayList(*this, QStringLiteral("DateBegin"),
            {{QStringLiteral("Дата выхода на линию"), QStringLiteral("DateBegin"), 9},
             {QStringLiteral("Дата ухода с линии"), QStringLiteral("DateEnd"), 9}});
}

// The key is stored before the period runs, because filterParams reads it for the query. The list
// opens on today's rows.
void TFrameDriverOnlineHistory::InitFrame(long long driver) {
    DriverKey = driver;
    runPeriod(QStringLiteral("ShowToday"));
}

TFrameDriversJournal::TFrameDriversJournal(QWidget* parent) : ListFrame(parent) {
    logName = QStringLiteral("TFrameDriversJournal");
    procedure = "P_DriverJournal";
    listCode = proc::P_DriverJournal::OfDriver;
    // The SQL pieces name the column as DOH.DateIn, while the grid reads the result's field as
    // DateIn.
    defaultOrder = QStringLiteral(" ORDER BY DOH.DateIn DESC");
    model->setColumns({GridColumn("DateIn", QStringLiteral("Дата события"), 130),
                       GridColumn("DriverJournalType", QStringLiteral("Наименование события"), 200),
                       GridColumn("ZakazDateIn", QStringLiteral("Дата заказа"), 130),
                       GridColumn("FullTrace", QStringLiteral("Адрес заказа"), 300)});
    model->applyWidths(MainGrid);
    filterParams = [this](db::Call& c) { c.set("@Driver", DriverKey); };
    DayList(*this, QStringLiteral("DOH.DateIn"),
            {{QStringLiteral("Дата события"), QStringLiteral("DOH.DateIn"), 9}});
    // With this policy Qt builds the context menu from the grid's own actions. ShowToday is
    // created by DayList, so these lines must follow that call.
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    MainGrid->addAction(action(QStringLiteral("Refresh")));
    MainGrid->addAction(action(QStringLiteral("ShowToday")));
}

// As in the other history list, the key has to be in place before the period runs its query.
void TFrameDriversJournal::InitFrame(long long driver) {
    DriverKey = driver;
    runPeriod(QStringLiteral("ShowToday"));
}

// ---- the card ----

TFormDriverAction::TFormDriverAction(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Оперативная информация и действия"));
    resize(1000, 720);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    // Makes a toolbar button with its handler. A key of 0 leaves the shortcut unset and an empty
    // hint leaves the tool tip unset. The action is returned so that FormShow can later enable or
    // disable it.
    auto act = [this, bar](const char* name, const char* caption, int key, const char* hint,
                           std::function<void()> f) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (key)
            a->setShortcut(QKeySequence(key));
        if (*hint)
            a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, std::move(f));
        bar->addAction(a);
        return a;
    };
    WorkBeginAction =
        act("WorkBegin", "Установка зоны (F1)", Qt::Key_F1,
            "Водитель вышел на работу или\r\nсменил месторасположение", [this] { WorkBegin(); });
    WorkEndAction = act("WorkEnd", "Закончил работу (F2)", Qt::Key_F2,
                        "Водитель закончил работу.\r\nОчистка места нахождения.", [this] { WorkEnd(); });
    SendSMSAction = act("SendSMS", "Отправить SMS (F3)", Qt::Key_F3,
                        "Отправить сотруднику SMS на федеральные сотовые номера", [this] { SendSMS(); });
    SendMessageAction = act("SendMessage", "Сообщение (F4)", Qt::Key_F4,
                            "Отправить сообщение на\r\nJAVA программу водителю.", [this] { SendMessage(); });
    MakeCallAction = act("MakeCall", "Звонить (F5)", Qt::Key_F5, "Звонить водителю.", [this] { MakeCall(); });
    DriverPhotoAction = act("DriverPhoto", "Фото (F6)", Qt::Key_F6, "",
                            [this] { ShowDriverPhotos(static_cast<std::int32_t>(DriverKey), 0); });
    auto* quit = act("Exit", "Выход (Esc)", 0, "", [this] { reject(); });
    quit->setShortcut(QKeySequence(Qt::Key_Escape));
    outer->addWidget(bar);

    auto* info = new QGridLayout;
    // The dashes stay visible until FormShow replaces them, and they remain when the driver's row
    // could not be read.
    auto label = [this](const char* name) {
        auto* l = new QLabel(QStringLiteral("---"), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    FIO = label("FIO");
    FIO->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    DriverCashIn = label("DriverCashIn");
    GOV_NUMBER = label("GOV_NUMBER");
    v_date_end = label("v_date_end");
    LastVersion = label("LastVersion");
    ClientTypeStr = label("ClientTypeStr");
    LastActivity = label("LastActivity");
    LatStr = label("LatStr");
    LonStr = label("LonStr");
    Photo = label("Photo");
    Photo->setFixedSize(96, 120);
    // The picture is stretched to the fixed 96 by 120 box, whatever its own proportions.
    Photo->setScaledContents(true);
    Photo->setFrameShape(QFrame::Box);
    // The name takes row 0 beside the photo, and r++ makes the pairs below start at row 1.
    int r = 0;
    info->addWidget(Photo, 0, 0, 6, 1);
    info->addWidget(FIO, r++, 1, 1, 4);
    const std::pair<const char*, QLabel*> rows[] = {{"Баланс:", DriverCashIn},
                                                    {"Автомобиль:", GOV_NUMBER},
                                                    {"Удостоверение до:", v_date_end},
                                                    {"Версия программы:", LastVersion},
                                                    {"Тип подключения:", ClientTypeStr},
                                                    {"Последняя активность:", LastActivity},
                                                    {"Широта:", LatStr},
                                                    {"Долгота:", LonStr}};
    // The pairs fill the grid two to a row, with titles in columns 1 and 3 and values one column
    // to the right. The balance lands in row 1, column 1, the car in row 1, column 3, and then r
    // moves to 2; eight pairs take rows 1 to 4.
    int col = 1;
    for (const auto& [title, l] : rows) {
        info->addWidget(new QLabel(QString::fromUtf8(title), this), r, col);
        info->addWidget(l, r, col + 1);
        if (col == 3)
            ++r;
        col = col == 1 ? 3 : 1;
    }
    outer->addLayout(info);

    auto* place = new QHBoxLayout;
    Label_GlobalRegionName = new QLabel(this);
    Label_GlobalZoneName = new QLabel(this);
    LCRegion = new QComboBox(this);
    LCRegion->setObjectName(QStringLiteral("LCRegion"));
    LCZone = new QComboBox(this);
    LCZone->setObjectName(QStringLiteral("LCZone"));
    STREET = new QLineEdit(this);
    STREET->setObjectName(QStringLiteral("STREET"));
    STREET->setMaxLength(32);
    QStringList streets;
    db::Recordset& st = Refs().ref("Streets");
    // The street list is a shared recordset held by reference, so this loop moves its current row;
    // code that uses it must position it first.
    for (st.first(); !st.eof(); st.next()) streets << Q(st["NAME_STREET"].asText());
    STREET->setCompleter(new QCompleter(streets, STREET));
    place->addWidget(Label_GlobalRegionName);
    place->addWidget(LCRegion, 1);
    place->addWidget(Label_GlobalZoneName);
    place->addWidget(LCZone, 1);
    place->addWidget(new QLabel(QStringLiteral("Улица"), this));
    place->addWidget(STREET, 1);
    PanelFree = new QPushButton(this);
    PanelFree->setObjectName(QStringLiteral("PanelFree"));
    SpeedButtonCar = new QPushButton(QStringLiteral("Автомобиль"), this);
    ButtonShowDriverMap = new QPushButton(QStringLiteral("показать на карте"), this);
    place->addWidget(PanelFree);
    place->addWidget(SpeedButtonCar);
    place->addWidget(ButtonShowDriverMap);
    outer->addLayout(place);
    // These signals also fire when code changes a box or the text, which is why the refresh
    // methods block them while they refill.
    connect(LCRegion, &QComboBox::currentIndexChanged, this, [this] { RegionChanged(); });
    connect(LCZone, &QComboBox::currentIndexChanged, this, [this] { ZoneChanged(); });
    connect(STREET, &QLineEdit::textChanged, this, [this](const QString& t) { StreetChanged(t); });
    connect(PanelFree, &QPushButton::clicked, this, [this] { ToggleFree(); });
    connect(ButtonShowDriverMap, &QPushButton::clicked, this, [this] { ShowOnMap(); });
    connect(SpeedButtonCar, &QPushButton::clicked, this, [this] { ShowCar(); });

    PG = new QTabWidget(this);
    // Each page gets an empty layout without margins, into which FormShow puts the page's frame.
    auto tab = [this](const char* title) {
        auto* w = new QWidget(PG);
        PG->addTab(w, QString::fromUtf8(title));
        new QVBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    PanelBan = tab("Баны (запреты на работу)");
    TabSheetDriverMessages = tab("Переписка (JAVA)");
    TabSheetDriverRating = tab("Рейтинги");
    TabSheetOnlineHistory = tab("Выходы на линию");
    TabSheetJournal = tab("Журнал (Java)");
    TabSheetReview = tab("Отзывы");
    outer->addWidget(PG, 1);
}

// The button mirrors isFree and does not follow it by itself, so this has to be called after the
// field changes.
void TFormDriverAction::drawFree() {
    PanelFree->setText(isFree ? QStringLiteral("Свободен") : QStringLiteral("Занят"));
    PanelFree->setStyleSheet(QStringLiteral("background-color: ") +
                             ColorFromNumber(isFree ? 11468757 : 10010878).name() + QStringLiteral(";"));
}

// DriverKey must be set before this runs, as the frames and the row are read by it. The rights
// come first because they decide which frames are built, and the place boxes come after the row
// because it supplies the keys to preselect.
void TFormDriverAction::FormShow() {
    auto right = [](const char* key, const char* value) {
        return Session().CheckRight(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    SendSMSAction->setEnabled(right("sms_new", "Enabled"));
    const std::pair<const char*, QWidget*> tabs[] = {{"DriverActionBan", PanelBan},
                                                     {"DriverActionMessages", TabSheetDriverMessages},
                                                     {"DriverActionRating", TabSheetDriverRating},
                                                     {"DriverActionJournal", TabSheetJournal},
                                                     {"DriverActionReview", TabSheetReview},
                                                     {"DriverActionOnlineHistory", TabSheetOnlineHistory}};
    for (const auto& [key, w] : tabs) PG->setTabVisible(PG->indexOf(w), right(key, "Visible"));
    // This stands after the loop, which would otherwise show the tab again to a user who has the
    // right to it.
    if (!Server().isLogDriverOnlineHistory)
        PG->setTabVisible(PG->indexOf(TabSheetOnlineHistory), false);
    // A frame is built only for a visible tab, so the pointers of hidden tabs may be null.
    // Deleting the old frame first lets the form be shown again without stacking a second one in
    // the layout; deleting null does nothing.
    if (PG->isTabVisible(PG->indexOf(PanelBan))) {
        delete Bans;
        Bans = new TFrameDriversBan(PanelBan);
        PanelBan->layout()->addWidget(Bans);
        // This frame takes the driver through a field rather than an argument, so the field must
        // be set before InitFrame.
        Bans->DriverKey = DriverKey;
        Bans->InitFrame();
    }
    if (PG->isTabVisible(PG->indexOf(TabSheetDriverMessages))) {
        delete Messages;
        Messages = new TFrameDriverMessages(TabSheetDriverMessages);
        TabSheetDriverMessages->layout()->addWidget(Messages);
        Messages->InitFrame(DriverKey);
    }
    if (PG->isTabVisible(PG->indexOf(TabSheetDriverRating))) {
        delete Rating;
        Rating = new TFrameDriverRatingSimple(TabSheetDriverRating);
        TabSheetDriverRating->layout()->addWidget(Rating);
        Rating->InitFrame(DriverKey);
    }
    if (PG->isTabVisible(PG->indexOf(TabSheetJournal))) {
        delete Journal;
        Journal = new TFrameDriversJournal(TabSheetJournal);
        TabSheetJournal->layout()->addWidget(Journal);
        Journal->InitFrame(DriverKey);
    }
    if (PG->isTabVisible(PG->indexOf(TabSheetReview))) {
        delete Review;
        Review = new TFrameReview(TabSheetReview);
        TabSheetReview->layout()->addWidget(Review);
        Review->InitFrame(false, DriverKey);
    }
    if (PG->isTabVisible(PG->indexOf(TabSheetOnlineHistory))) {
        delete OnlineHistory;
        OnlineHistory = new TFrameDriverOnlineHistory(TabSheetOnlineHistory);
        TabSheetOnlineHistory->layout()->addWidget(OnlineHistory);
        OnlineHistory->InitFrame(DriverKey);
    }
    // The row is declared outside the guarded lambda so that it can be used afterwards. If it
    // stays empty, the whole block below is skipped and the labels keep their dashes.
    db::Recordset row;
    DbLink().Guard(QStringLiteral("TFormDriverAction.FormShow"), [&] {
        row = DbLink().conn().open(
            db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::One).set("@UniKey", DriverKey));
    });
    if (!row.empty()) {
        TaxiNum = Q(row["TaxiNum"].asText());
        FIO->setText(QStringLiteral("(") + TaxiNum + QStringLiteral(") ") + Q(row["FA"].asText()) +
                     QLatin1Char(' ') + Q(row["IM"].asText()) + QLatin1Char(' ') + Q(row["OT"].asText()));
        DriverCashIn->setText(MoneyText(row["DriverSUMDolg"]) + Q(Server().NationalCurrencyStr));
        GOV_NUMBER->setText(Q(row["GOV_NUMBER"].asText()));
        // These two keys are what RefreshRegion and RefreshZone look up to preselect the driver's
        // current place.
        ZoneKey = row["Zone"].asInt();
        RegionKey = row["GeoRegion"].asInt();
        const db::Value end = row["v_date_end"];
        v_date_end->setText(end.isNull() ? QString()
                                         : FormatDateTime(end.asDateTime(), QStringLiteral("dd.mm.yyyy")));
        if (!end.isNull() && end.asDateTime() < db::Now())
            v_date_end->setStyleSheet(QStringLiteral("color: red;"));
        LastVersion->setText(row["LastVersion"].asText().empty() ? QStringLiteral("неизвестно")
                                                                 : Q(row["LastVersion"].asText()));
        ClientTypeStr->setText(Q(row["ClientTypeName"].asText()));
        const db::Value& seen = row["LastActivity"];
        // A value that reads as a date is shown in the office's format; another text is shown as
        // it came.
        LastActivity->setText(seen.asOptionalDateTime() ? OfficeDate(seen) : Q(seen.asText()));
        const db::Value& photo = row["Photo"];
        if (!photo.isNull()) {
            QPixmap px;
            // Bytes that Qt cannot decode as a picture leave the label as it was.
            if (px.loadFromData(QByteArray::fromStdString(photo.asBlob().bytes)))
                Photo->setPixmap(px);
        }
        Lat = row["lat"].asDouble();
        Lon = row["lon"].asDouble();
        // A coordinate of exactly 0 stands for no position, and ShowOnMap tests the latitude the
        // same way. Others are shown with six decimals: 55.75 becomes 55.750000.
        LatStr->setText(Lat == 0 ? QStringLiteral("нет GPS") : QString::number(Lat, 'f', 6));
        LonStr->setText(Lon == 0 ? QStringLiteral("нет GPS") : QString::number(Lon, 'f', 6));
        CarKey = row["Car"].asInt();
        SpeedButtonCar->setEnabled(CarKey != 0);
        isOnline = row["isOnline"].asBool();
        isFree = row["isFree"].asBool();
        ClientType = row["ClientType"].asInt32();
        drawFree();
    }
    // The refill ends in RegionChanged, which clears the street unless this flag is set. The same
    // pair of lines protects the typed text in StreetChanged.
    loading = true;
    RefreshRegion();
    loading = false;
    MakeCallAction->setEnabled(CanDial());
    Label_GlobalRegionName->setText(Q(Server().GlobalRegionName));
    Label_GlobalZoneName->setText(Q(Server().GlobalZoneName));
    PG->setCurrentWidget(TabSheetDriverMessages);
}

// The stripped number serves only to test that something is left to dial; the phone is dialled as
// it was picked.
void TFormDriverAction::MakeCall() {
    const QString phone = PickDriverPhone(static_cast<std::int32_t>(DriverKey));
    if (!StripPhone(phone).trimmed().isEmpty())
        DialPhone(phone, 0);
}

// Signals are blocked while the box is refilled, since clearing it and adding items would each
// report a change. RegionChanged is then called directly, so it runs once even when the index ends
// up where it was.
void TFormDriverAction::RefreshRegion() {
    const QSignalBlocker block(LCRegion);
    LCRegion->clear();
    LCRegion->addItem(QString(), QVariant());
    DbLink().Guard(QStringLiteral("TFormDriverAction.RefreshRegion"), [this] {
        db::Recordset rs = DbLink().conn().open(db::Call("zone_up").set("@R", proc::zone_up::Regions));
        for (rs.first(); !rs.eof(); rs.next())
            LCRegion->addItem(Q(rs["NameGeoRegion"].asText()),
                              QVariant::fromValue<qlonglong>(rs["UniKey"].asInt()));
    });
    // Index 0 is the blank item. With a key that is not in the list findData gives -1, max(0, -1)
    // selects the blank, and RegionChanged then sets RegionKey to 0. The key is wrapped as
    // qlonglong to match the type stored with the items.
    const int i = RegionKey ? LCRegion->findData(QVariant::fromValue<qlonglong>(RegionKey)) : 0;
    LCRegion->setCurrentIndex(std::max(0, i));
    // The region box's change fills the zone box.
    RegionChanged();
}

// Refills the zone box for RegionKey and keeps ZoneKey selected if it is still listed. It relies
// on RegionKey being up to date, so RegionChanged sets that first.
void TFormDriverAction::RefreshZone() {
    const QSignalBlocker block(LCZone);
    LCZone->clear();
    LCZone->addItem(QString(), QVariant());
    DbLink().Guard(QStringLiteral("TFormDriverAction.RefreshZone"), [this] {
        db::Recordset rs = DbLink().conn().open(db::Call("zone_up").set("@R", proc::zone_up::Zones));
        for (rs.first(); !rs.eof(); rs.next()) {
            // A RegionKey of 0 filters nothing, so the zones of all regions are offered.
            if (RegionKey && rs["GeoRegion"].asInt() != RegionKey)
                continue;
            LCZone->addItem(Q(rs["NAMEZONE"].asText()), QVariant::fromValue<qlonglong>(rs["UNIKEY"].asInt()));
            // The zone's region is kept under a second role, where ZoneChanged finds it without
            // another query.
            LCZone->setItemData(LCZone->count() - 1, QVariant::fromValue<qlonglong>(rs["GeoRegion"].asInt()),
                                Qt::UserRole + 1);
        }
    });
    const int i = ZoneKey ? LCZone->findData(QVariant::fromValue<qlonglong>(ZoneKey)) : 0;
    LCZone->setCurrentIndex(std::max(0, i));
    // The blocked signal means ZoneChanged does not run, so the key is corrected here. If zone 12
    // belongs to region 3 and region 5 is chosen, findData gives -1, the blank is selected and
    // ZoneKey becomes 0.
    ZoneKey = i > 0 ? ZoneKey : 0;
}

// Runs both from the box's signal and as the last step of RefreshRegion. The blank item carries an
// invalid value, which becomes key 0.
void TFormDriverAction::RegionChanged() {
    const QVariant k = LCRegion->currentData();
    RegionKey = k.isValid() ? k.toLongLong() : 0;
    RefreshZone();
    // When the user changes the region, the street entered before no longer describes the place
    // and is cleared.
    if (!loading) {
        const QSignalBlocker block(STREET);
        STREET->clear();
    }
}

// A chosen zone brings its own region into RegionKey, while the blank one leaves RegionKey as it
// was. As with the region, a change by the user clears the street.
void TFormDriverAction::ZoneChanged() {
    const QVariant k = LCZone->currentData();
    ZoneKey = k.isValid() ? k.toLongLong() : 0;
    if (ZoneKey)
        RegionKey = LCZone->currentData(Qt::UserRole + 1).toLongLong();
    if (!loading) {
        const QSignalBlocker block(STREET);
        STREET->clear();
    }
}

// Runs on every edit of the text, not just when a suggestion is picked. An empty text leaves
// region and zone alone, so erasing the street does not erase the place.
void TFormDriverAction::StreetChanged(const QString& text) {
    if (text.isEmpty())
        return;
    // Until the text equals a street's name, both keys are 0 and the boxes go blank. The
    // comparison is exact, including case, and the first street with that name decides.
    ZoneKey = 0;
    RegionKey = 0;
    db::Recordset& st = Refs().ref("Streets");
    for (st.first(); !st.eof(); st.next()) {
        if (Q(st["NAME_STREET"].asText()) == text) {
            ZoneKey = st["Zone"].asInt();
            RegionKey = st["GeoRegion"].asInt();
            break;
        }
    }
    loading = true;
    // Selects the region found and, through RegionChanged and RefreshZone, the zone, provided that
    // zone is listed under the region.
    RefreshRegion();
    loading = false;
}

// Takes the place from what the two boxes show at this moment. The dialog closes only after the
// call has returned, so an exception from it skips accept.
void TFormDriverAction::WorkBegin() {
    const QVariant zone = LCZone->currentData(), region = LCRegion->currentData();
    db::Call c("P_Drivers_Actions");
    // A blank box is sent as a database null rather than as key 0.
    c.set("@R", proc::P_Drivers_Actions::SetOnline)
        .set("@isManual", 0)
        .set("@Zone", zone.isValid() ? db::Value(zone.toLongLong()) : db::Value())
        .set("@GeoRegion", region.isValid() ? db::Value(region.toLongLong()) : db::Value())
        .set("@Driver", DriverKey)
        .set("@isOnline", 1)
        .set("@isFree", db::Value());
    DbLink().conn().execute(c);
    accept();
}

// Sends the driver offline with a null zone and the free flag set to 1, whatever the boxes and the
// button show, and then closes the dialog.
void TFormDriverAction::WorkEnd() {
    db::Call c("P_Drivers_Actions");
    c.set("@R", proc::P_Drivers_Actions::SetOnline)
        .set("@isManual", 1)
        .set("@Zone", db::Value())
        .set("@Driver", DriverKey)
        .set("@isOnline", 0)
        .set("@isFree", 1)
        .set("@ClientType", 0);
    DbLink().conn().execute(c);
    accept();
}

void TFormDriverAction::ToggleFree() {
    // The new state is fixed first, so the field, the button and the procedure's parameter all get
    // the same value. Unlike the two work actions, this one leaves the dialog open.
    const bool makeFree = !isFree;
    isFree = makeFree;
    drawFree();
    db::Call c("P_Drivers_Actions");
    c.set("@R", proc::P_Drivers_Actions::SetFree)
        .set("@isManual", 0)
        .set("@Driver", DriverKey)
        .set("@isFree", makeFree ? 1 : 0);
    DbLink().conn().execute(c);
}

void TFormDriverAction::SendSMS() {
    const QStringList phones = DriverPhones(DriverKey, 0);
    if (phones.isEmpty()) {
        UiService().message(this, QStringLiteral("Водители"),
                            QStringLiteral("Нет федеральных телефонных номеров"), Ui::Info, Ui::Ok);
        return;
    }
    std::vector<DriverSmsEntry> entries;
    // One entry is made per phone, each with the same name and taxi number: a driver with two
    // numbers gives two entries. The name is the label's text, so it includes the number in
    // brackets.
    for (const QString& p : phones) entries.push_back({p, FIO->text(), {}, {}, {}, TaxiNum});
    const int n = QueueDriverSms(this, entries, -1);
    // The confirmation appears only when something was queued; a result of 0 or less ends without
    // a message.
    if (n > 0)
        UiService().message(
            this, QStringLiteral("Водители"),
            QStringLiteral("Поставлено в очередь на отправку ") + QString::number(n) + QStringLiteral(" SMS"),
            Ui::Info, Ui::Ok);
}

void TFormDriverAction::SendMessage() {
    // The question is asked when the driver is offline or has one of the three listed client
    // types; otherwise the test stops before the message box. An answer other than Yes ends the
    // method.
    if ((ClientType == -2 || ClientType == -5 || ClientType == -6 || !isOnline) &&
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Водитель не в сети.\n\rСообщение будет доставлено когда водитель "
                                           "подключится к серверу.\r\nОтправить?"),
                            Ui::Warning, Ui::YesNo) != Ui::Yes)
        return;
    // Messages is null when the user has no right to that tab, so the list is refreshed only if it
    // was built.
    if (OpenDriverMessage(this, 1, DriverKey) && Messages)
        Messages->Refresh();
}

void TFormDriverAction::ShowCar() {
    if (CarKey == 0)
        return;
    // The card lives on the stack and is destroyed when this method returns, before its parent
    // could delete it. The car is loaded before the dialog opens.
    TFormAddCar card(this);
    card.LoadCar(CarKey, true);
    UiService().exec(card);
}

void TFormDriverAction::ShowOnMap() {
    // Without a latitude there is nothing to place on the map. Otherwise the marker gets the
    // form's own fields, so a free or busy switch made in this dialog is already reflected.
    if (Lat == 0)
        return;
    MapShowDriver(TaxiNum, GOV_NUMBER->text(), static_cast<int>(DriverKey), Lat, Lon, isFree, isOnline);
}

}  // namespace dorvik::desktop
