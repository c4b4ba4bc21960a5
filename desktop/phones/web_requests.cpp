/*
 * Handles orders requested over the web: a list of requests, the card of one request, and a lock
 * that keeps two operators out of the same card. The list opens a card through OpenWebRequest(),
 * which takes the lock, runs the card and releases the lock on the way out. The card loads its
 * request at the end of its constructor and keeps values that have no editable field, such as
 * coordinates and the linked order, as members. From there the operator can save, send the request
 * to the recycle bin, or turn it into an order, which is then linked back to the request.
 */
#include "desktop/phones/web_requests.h"
#include "database/procedures/codes/P_PackCodes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_WEB.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/address_record.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/phones/offers.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// The request's state as the small list draws it; states without a picture of their own
// share one.
QIcon StatePicture(const db::Value& v) {
    // State 2 gives picture 91, states 5 and 10 both give 87, and a state absent from the map
    // falls back to 86.
    static const std::map<long long, int> pictures{{2, 91},  {3, 96}, {4, 34}, {5, 87},
                                                   {6, 78},  {7, 25}, {8, 35}, {kWebStateRecycleBin, 77},
                                                   {10, 87}, {11, 56}};
    const auto it = pictures.find(v.asInt());
    return ImageList1().Icon(it == pictures.end() ? 86 : it->second);
}
QIcon LinkedPicture(const db::Value& v) {
    // The test is for null alone, so any stored value, 0 included, draws the picture.
    return v.isNull() ? QIcon() : ImageList1().Icon(12);
}
// A pre-order is marked with the order-state list's pre-order picture.
QIcon PredvPicture(const db::Value& v) {
    return v.asBool() ? ImageListZakazPlace().Icon(15) : QIcon();
}

// Here mm is the month and nn the minutes. The Qt patterns in ParsePredv() use MM and mm for the
// same parts, so the two kinds of pattern cannot be exchanged.
const QString kDatePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");

// Takes or releases the lock on a request for the current user. Database errors leave as
// exceptions, so callers wrap it in Guard() or a try block.
bool SetLock(std::int32_t key, bool lock) {
    db::Call c("P_WEB");
    c.set("@R", proc::P_WEB::Lock)
        .set("@isLocked", lock ? 1 : 0)
        .set("@UniKey", key)
        .set("@CurrentUserUniKey", static_cast<long long>(Session().user.CurrentUserUniKey));
    // Only taking the lock has an answer to read. For a release, @ret is not declared, and the
    // short circuit in the return keeps it from being asked for, so a release that does not throw
    // yields true.
    if (lock)
        c.out("@ret");
    DbLink().conn().execute(c);
    return !lock || c.get("@ret").asBool();
}

// A pre-order's date and time as the client typed them; false when either does not convert.
bool ParsePredv(const QString& date, const QString& time, db::DateTime& out) {
    // The patterns are tried in order and the first that fits wins. A time of "9:05" fails
    // "HH:mm", which wants two hour digits, and is then read by "H:mm". The output is written only
    // when both parts are valid, so on false the caller's value is unchanged.
    QDate d;
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"}) {
        d = QDate::fromString(date.trimmed(), QLatin1String(f));
        if (d.isValid())
            break;
    }
    QTime t;
    for (const char* f : {"HH:mm", "H:mm", "HH:mm:ss"}) {
        t = QTime::fromString(time.trimmed(), QLatin1String(f));
        if (t.isValid())
            break;
    }
    if (!d.isValid() || !t.isValid())
        return false;
    out = db::DateTime::FromCivil(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return true;
}

}  // namespace

// ---- the list ----

QString TFrameWEB::DayCondition() {
    // A rolling window, not the current calendar day: the bound is the present moment less 86400
    // seconds, so at 15:00 it is 15:00 of the day before. The leading " AND" lets the text be
    // appended to a condition that already exists.
    return QStringLiteral(" AND DateCreate>=") + SqlDateLiteral(db::DateTime{db::Now().secs - 86400});
}
QString TFrameWEB::RecycleCondition() {
    // The one-day bound applies here too, so this view leaves out recycled requests created
    // earlier than that.
    return QStringLiteral(" AND WEBState=") + QString::number(kWebStateRecycleBin) + DayCondition();
}

TFrameWEB::TFrameWEB(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameWEB"));
    logName = QStringLiteral("TFrameWEB");
    procedure = "P_WEB";
    defaultOrder = QStringLiteral(" ORDER BY WWW.DateCreate");
    std::vector<GridColumn> cols{{"WEBState", QStringLiteral("С"), 24},
                                 {"DateCreate", QStringLiteral("Создан"), 140},
                                 {"Phone", QStringLiteral("Телефон"), 110},
                                 {"AddressFrom", QStringLiteral("Адрес Откуда"), 160},
                                 {"HouseFrom", QStringLiteral("Дом"), 50},
                                 {"AddressTo", QStringLiteral("Адрес Куда"), 160},
                                 {"HouseTo", QStringLiteral("Дом"), 50},
                                 {"Price", QStringLiteral("Цена"), 60, Qt::AlignRight | Qt::AlignVCenter},
                                 {"WEBStateName", QStringLiteral("Состояние"), 120},
                                 {"Zakaz", QStringLiteral("З"), 24},
                                 {"isPredvZakaz", QStringLiteral("П"), 24},
                                 {"isClosed", QStringLiteral("Закр."), 40},
                                 {"isReject", QStringLiteral("Отк."), 40},
                                 {"isRefusing", QStringLiteral("Отм."), 40},
                                 {"Comment", QStringLiteral("доп. инф."), 160},
                                 {"SrcName", QStringLiteral("Служба"), 100},
                                 {"PINS", QStringLiteral("PIN"), 70},
                                 {"IP", QStringLiteral("IP"), 100}};
    // These indexes count from the top of the list above: 9 is Zakaz, 10 isPredvZakaz, 11
    // isClosed, 12 isReject and 13 isRefusing. Inserting or moving a column means adjusting them.
    // They must also be set before setColumns(), because cols is moved away there.
    cols[0].picture = StatePicture;
    cols[1].datePattern = kDatePattern;
    cols[9].picture = LinkedPicture;
    cols[10].picture = PredvPicture;
    cols[11].picture = FlagPicture(35);
    cols[12].picture = cols[13].picture = FlagPicture(34);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    // A waiting request turns red once it has waited longer than the operator's setting.
    model->rowBackground = [](const db::Recordset& rs, std::size_t row) -> QVariant {
        // The columns are looked up by name in the recordset being drawn. When one is missing, an
        // empty QVariant is returned and no colour is given.
        const int s = rs.columnIndex("WEBState"), d = rs.columnIndex("DateCreate");
        if (s < 0 || d < 0)
            return {};
        const db::Value& created = rs.row(row).at(static_cast<std::size_t>(d));
        if (rs.row(row).at(static_cast<std::size_t>(s)).asInt() != kWebStateWaiting || created.isNull())
            return {};
        // Both sides are in seconds and the limit itself still counts as in time: with a setting
        // of 300, a request aged 300 seconds keeps its usual background and one aged 301 is
        // coloured.
        if (db::Now().secs - created.asDateTime().secs <= Local().SMSNewInColorAfter)
            return {};
        return ColorFromNumber(12498943);
    };
    addAction(QStringLiteral("Change"), QStringLiteral("Изменить"), QStringLiteral("web_Up"), true,
              [this] { Change(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("web_delete"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("Refuse"), QStringLiteral("Отказать"), QStringLiteral("web_ToRecycle"), true,
              [this] { Refuse(); });
    // The conditions are passed as functions, not as finished text, so the time bound can be
    // worked out when the period is run instead of being fixed when the frame is built.
    addPeriodAction(QStringLiteral("All"), QStringLiteral("Все"), [] { return DayCondition(); });
    addPeriodAction(QStringLiteral("Recycle"), QStringLiteral("Корзина"), [] { return RecycleCondition(); });
    addPeriodFilterAction();
    addAction(QStringLiteral("Unlock"), QStringLiteral("Разблокировать"), QString(), false,
              [this] { Unlock(); });
    useGridLayout(QStringLiteral("FormAWEB"), QStringLiteral("WEB"));
    // Gives the grid's context menu the actions the toolbar holds at this moment; an action added
    // after this loop would be missing from the menu.
    for (QAction* a : toolBar->actions()) MainGrid->addAction(a);
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // A double click does not pass through the action, which is why Change() tests the action's
    // enabled state itself.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
    filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("Phone"), 1},
                     {QStringLiteral("доп. инф."), QStringLiteral("Comment"), 1},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                     {QStringLiteral("Состояние"), QStringLiteral("WEBState"), 3, true},
                     {QStringLiteral("Адрес Откуда"), QStringLiteral("AddressFrom"), 1},
                     {QStringLiteral("Адрес Куда"), QStringLiteral("AddressTo"), 1},
                     {QStringLiteral("Заказ активен/закрыт"), QStringLiteral("isClosed"), 3, true},
                     {QStringLiteral("Клиенту отказано"), QStringLiteral("isReject"), 3, true},
                     {QStringLiteral("Клиент отказался"), QStringLiteral("isRefusing"), 3, true}};
    // Captions for the 0 and 1 of the flag columns. The values of WEBState are not listed here,
    // because InitFrame() reads them from the database.
    filterValues = {{QStringLiteral("isClosed"), 1, QStringLiteral("Заказ закрыт")},
                    {QStringLiteral("isClosed"), 0, QStringLiteral("Активный заказ (в работе)")},
                    {QStringLiteral("isReject"), 1, QStringLiteral("Клиенту отказано")},
                    {QStringLiteral("isReject"), 0, QStringLiteral("Заказ принят на исполнение")},
                    {QStringLiteral("isRefusing"), 1, QStringLiteral("Клиент отказался")},
                    {QStringLiteral("isRefusing"), 0, QStringLiteral("Заказ принят на исполнение")}};
}

// Call it once per frame, since the state names are appended to filterValues. The load comes last,
// when rights, filter values and grid layout are already in place.
void TFrameWEB::InitFrame() {
    applyRights();
    QAction* filter = action(QStringLiteral("Filter"));
    // The filter has a right of its own, web_Filter, whose two parts separately decide whether the
    // action is shown and whether it can be used.
    filter->setVisible(Session().CheckRight(QStringLiteral("web_Filter"), QStringLiteral("Visible")));
    filter->setEnabled(Session().CheckRight(QStringLiteral("web_Filter"), QStringLiteral("Enabled")));
    DbLink().Guard(QStringLiteral("TFrameWEB.InitFrame"), [this] {
        // The result is read by position: column 0 must be the numeric state and column 1 its
        // name.
        db::Recordset states = DbLink().conn().open(db::Call("P_WEB").set("@R", proc::P_WEB::RequestStates));
        for (std::size_t r = 0; r < states.recordCount(); ++r)
            filterValues.push_back({QStringLiteral("WEBState"), states.row(r).at(0).asInt32(),
                                    QString::fromStdString(states.row(r).at(1).asText())});
    });
    loadGridLayout();
    runPeriod(QStringLiteral("All"));
}

void TFrameWEB::Change() {
    QAction* a = action(QStringLiteral("Change"));
    if (!a->isEnabled() || model->recordset().empty())
        return;
    // Only an accepted card leads to a reload. A cancelled card or a refused lock gives false and
    // leaves the grid as it was.
    if (OpenWebRequest(static_cast<std::int32_t>(currentKey()), false))
        Refresh();
}

void TFrameWEB::Refuse() {
    if (!action(QStringLiteral("Refuse"))->isEnabled() || model->recordset().empty())
        return;
    // A request already closed, rejected or cancelled by the client is passed over without a
    // message, before the question is asked. The flags come from the loaded row, so they are as
    // fresh as the last refresh.
    if (currentValue("isClosed").asBool() || currentValue("isReject").asBool() ||
        currentValue("isRefusing").asBool())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Отказать и переместить WEB заказ в корзину?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_WEB::Recycle).set("@UniKey", currentKey());
    write(c, true, false);
}

void TFrameWEB::Delete() {
    if (!action(QStringLiteral("Delete"))->isEnabled() || model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_WEB::Delete).set("@UniKey", currentKey());
    write(c, true, false);
}

// Releases the current row's lock by hand, for instance when the release at the end of
// OpenWebRequest() has failed. The result of SetLock() is not needed, since a release has no
// answer to give.
void TFrameWEB::Unlock() {
    if (model->recordset().empty())
        return;
    const auto key = static_cast<std::int32_t>(currentKey());
    DbLink().Guard(QStringLiteral("TFrameWEB.Unlock"), [key] { SetLock(key, false); });
}

// ---- the card ----

TFormAddWEB::TFormAddWEB(std::int32_t k, bool ro, QWidget* parent)
    : FieldCard(QStringLiteral("WEB"), parent), key(k), isReadOnly(ro) {
    setObjectName(QStringLiteral("FormAddWEB"));
    const QString main = QStringLiteral("Заявка");
    const QString more = QStringLiteral("Требования к авто");
    Phone = new TMaskEdit(page(main));
    Phone->setObjectName(QStringLiteral("Phone"));
    form(main)->addRow(QStringLiteral("Телефон"), Phone);
    PhoneLabel = new QLabel(QStringLiteral("Телефон клиента"), page(main));
    PhoneLabel->setObjectName(QStringLiteral("PhoneLabel"));
    form(main)->addRow(PhoneLabel);
    // The loop variable is a reference to the pointer, so the assignment fills the PhoneInfo slots
    // themselves. With a plain copy the labels would exist but the array would not point to them.
    for (QLabel*& l : PhoneInfo) {
        l = new QLabel(page(main));
        form(main)->addRow(l);
    }
    // These names are the keys by which control(), value() and bind() reach the fields in the rest
    // of the card, so a renamed field has to be renamed in those calls as well.
    addFields({{"Comment", FieldKind::Text, QStringLiteral("доп. инф."), main},
               {"AddressFrom", FieldKind::Text, QStringLiteral("Адрес Откуда"), main},
               {"HouseFrom", FieldKind::Text, QStringLiteral("Дом Откуда"), main},
               {"GeoRegionFrom", FieldKind::Lookup, QStringLiteral("Район Откуда"), main},
               {"AddressTo", FieldKind::Text, QStringLiteral("Адрес Куда"), main},
               {"HouseTo", FieldKind::Text, QStringLiteral("Дом Куда"), main},
               {"GeoRegionTo", FieldKind::Lookup, QStringLiteral("Район Куда"), main},
               {"WEBState", FieldKind::Lookup, QStringLiteral("Состояние"), main},
               {"isPredvZakaz", FieldKind::Check, QStringLiteral("Предварительный заказ"), main},
               {"PredvDate", FieldKind::Text, QStringLiteral("Дата"), main},
               {"PredvTime", FieldKind::Text, QStringLiteral("Время"), main},
               {"isClosed", FieldKind::Check, QStringLiteral("Заказ закрыт"), main},
               {"isReject", FieldKind::Check, QStringLiteral("Клиенту отказано"), main},
               {"isRefusing", FieldKind::Check, QStringLiteral("Клиент отказался"), main},
               {"Price", FieldKind::Money, QStringLiteral("Цена"), main}});
    // Regions come from the shared references. The WEBState lookup is missing here because
    // LoadRequest() fills it from the database.
    for (const char* n : {"GeoRegionFrom", "GeoRegionTo"})
        setLookup(n, Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    Dates = new QLabel(page(main));
    Coordinates = new QLabel(page(main));
    RateName = new QLabel(page(main));
    OrderSrcName = new QLabel(page(main));
    LPSrcName = new QLabel(page(main));
    LPSrcButton = new QPushButton(QStringLiteral("изменить"), page(main));
    LPSrcButton->setObjectName(QStringLiteral("LPSrcButton"));
    auto* lp = new QHBoxLayout;
    lp->addWidget(LPSrcName, 1);
    lp->addWidget(LPSrcButton);
    PINLabel = new QLabel(page(main));
    PINCode = new QLabel(page(main));
    PINCode->setObjectName(QStringLiteral("PINCode"));
    form(main)->addRow(Dates);
    form(main)->addRow(QStringLiteral("Координаты"), Coordinates);
    form(main)->addRow(QStringLiteral("Тариф"), RateName);
    form(main)->addRow(QStringLiteral("Источник"), OrderSrcName);
    form(main)->addRow(QStringLiteral("Служба такси"), lp);
    form(main)->addRow(PINLabel, PINCode);
    Requirements = new QTableWidget(0, 2, page(more));
    Requirements->setObjectName(QStringLiteral("Requirements"));
    Requirements->setHorizontalHeaderLabels({QStringLiteral("Требование"), QStringLiteral("Значение")});
    Requirements->horizontalHeader()->setStretchLastSection(true);
    Requirements->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page(more)->layout()->addWidget(Requirements);

    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    ToOrderButton = button("ToOrder", QStringLiteral("В новый заказ (F1)"));
    ToOrderButton->setToolTip(QStringLiteral(
        "Преобразовать WEB в новый заказ и сменить статус на обработанное после сохранения заказа"));
    RecycleButton = button("ToRecycle", QStringLiteral("Отказ - в корзину (F8)"));
    SMSButton = button("AnswerSMS", QStringLiteral("Ответ SMS (F2)"));
    CallButton = button("Call", QStringLiteral("Звонить (F6)"));
    LinkButton = button("LinkedOrder", QStringLiteral("Привязка к заказу"));
    MapButton = button("ShowOnMap", QStringLiteral("На карте"));
    MapButton->setToolTip(QStringLiteral("Показать адрес на карте."));
    LinkLabel = new QLabel(this);
    row->addWidget(LinkLabel);
    // The index count() - 1 puts the button row just before the last item of the card's layout.
    // The cast is valid only as long as FieldCard lays itself out with a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(layout()->count() - 1, row);
    okButton()->setText(QStringLiteral("Сохранить (Ctrl+Enter)"));
    SMSButton->setEnabled(!isReadOnly);
    connect(CallButton, &QPushButton::clicked, this, [this] {
        if (!StripPhone(Phone->text()).trimmed().isEmpty())
            TelephonyHook().DialPhone(Phone->text(), 0);
    });

    // Ties a key to a button by clicking it instead of calling the handler, so one enabled state
    // governs both: when LoadRequest() disables "ToOrder" for a linked request, F1 stops working
    // too. The button is the connection's context object, so the connection ends with it.
    auto key_ = [this](const QKeySequence& k, QPushButton* b) {
        auto* s = new QShortcut(k, this);
        connect(s, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    key_(Qt::Key_F1, ToOrderButton);
    key_(Qt::Key_F8, RecycleButton);
    key_(Qt::Key_F2, SMSButton);
    connect(SMSButton, &QPushButton::clicked, this, [this] {
        const QString number = StripPhone(Phone->Text()).trimmed();
        if (!number.isEmpty())
            TelephonyHook().ShowSendSmsDialog(number, QString(), 0, nullptr, true);
    });
    key_(QKeySequence(Qt::CTRL | Qt::Key_Return), okButton());
    connect(ToOrderButton, &QPushButton::clicked, this, [this] { ToOrder(); });
    connect(RecycleButton, &QPushButton::clicked, this, [this] { ToRecycleBin(); });
    // The linked order's number is read at the moment of the click, so the handler follows
    // whatever LoadRequest() or ToOrder() has put into zakaz.
    connect(LinkButton, &QPushButton::clicked, this, [this] {
        if (zakaz != 0)
            OrdersHook().EditZakaz(zakaz, isReadOnly);
        else
            UiService().message(this, QStringLiteral("WEB"), QStringLiteral("нет связанных заказов"),
                                Ui::Info, Ui::Ok);
    });
    connect(MapButton, &QPushButton::clicked, this, [this] {
        // A latitude of exactly 0 stands for "no coordinates", and the button then does nothing.
        if (latFrom != 0)
            MapSetPositionLatLon(latFrom, lonFrom);
    });
    connect(LPSrcButton, &QPushButton::clicked, this, [this] {
        // A result of 0 or the service already set changes nothing. A new choice is held in lpSrc
        // and its label only; it reaches the database through save(), or the new order through
        // ToOrder().
        const std::int32_t s = PickTaxiService(lpSrc);
        if (s == 0 || s == lpSrc)
            return;
        lpSrc = s;
        LPSrcName->setText(GetTaxiServiceName(lpSrc));
    });
    connect(Phone, &QLineEdit::textEdited, this, [this] { phoneEdited(); });
    // The date and time make sense only for a pre-order, so they can be edited only while the box
    // is ticked and the card is writable.
    connect(static_cast<QCheckBox*>(control("isPredvZakaz")), &QCheckBox::toggled, this, [this](bool on) {
        control("PredvDate")->setEnabled(on && !isReadOnly);
        control("PredvTime")->setEnabled(on && !isReadOnly);
    });
    separator.clear();
    // Each check returns the message for its missing field, or an empty string when the field is
    // filled.
    checks = {
        [this] { return Phone->Text().isEmpty() ? QStringLiteral("Не введен номер телефона!") : QString(); },
        [this] {
            return value("AddressFrom").asText().empty() ? QStringLiteral("Не введен адрес откуда")
                                                         : QString();
        }};
    onAccept = [this] { return save(); };
    // The request's own data on the left, its state and origin on the right.
    twoColumns(main, "WEBState");
    // Must stay last: loading writes to the fields, labels and buttons created above.
    LoadRequest();
}

void TFormAddWEB::LoadRequest() {
    // While this flag is set phoneEdited() returns at once, so putting the number into the field
    // cannot reset the phone key that has just been read.
    loading_ = true;
    setWindowTitle(QStringLiteral("WEB") + QLatin1Char(' ') + QString::number(key));
    QFont f = Phone->font();
    // A font size of 0 or less in the local settings counts as not set and gives 14.
    f.setPointSize(Local().PhoneFontSize > 0 ? Local().PhoneFontSize : 14);
    Phone->setFont(f);
    QPalette pal = Phone->palette();
    pal.setColor(QPalette::Text, ColorFromNumber(Local().PhoneFontColor));
    Phone->setPalette(pal);
    // The casts bring the pointers to one type, as the braced list needs. This is only the first
    // decision for "ToOrder", which is disabled again further down if the request already has an
    // order.
    for (QWidget* w : {static_cast<QWidget*>(okButton()), static_cast<QWidget*>(ToOrderButton),
                       static_cast<QWidget*>(RecycleButton)})
        w->setEnabled(!isReadOnly);
    // Declared outside the guarded block so that it outlives it. If the requirements query fails
    // after the request was read, the fields are still filled; if the request itself cannot be
    // read, rs stays empty and the filling is skipped.
    db::Recordset rs;
    DbLink().Guard(QStringLiteral("TFormAddWEB.Load"), [&] {
        // The list of states has to be in place before fillFrom() below sets the request's state
        // in it.
        setLookup("WEBState", DbLink().conn().open(db::Call("P_WEB").set("@R", proc::P_WEB::RequestStates)),
                  "UniKey", "WEBStateName");
        rs = DbLink().conn().open(db::Call("P_WEB").set("@R", proc::P_WEB::One).set("@UniKey", key));
        db::Call req("P_CarRequirements");
        req.set("@R", proc::P_CarRequirements::OfWebRequest).set("@WEBOrderKey", key);
        db::Recordset r = DbLink().conn().open(req);
        requirements.clear();
        for (std::size_t i = 0; i < r.recordCount(); ++i) {
            TCarRequirement c;
            c.RequireKey = r.row(i).at(static_cast<std::size_t>(r.columnIndex("UniKey"))).asInt32();
            c.RequireName = QString::fromStdString(
                r.row(i).at(static_cast<std::size_t>(r.columnIndex("RequireName"))).asText());
            c.Value = r.row(i).at(static_cast<std::size_t>(r.columnIndex("Value"))).asDouble();
            c.isRangeValue = r.row(i).at(static_cast<std::size_t>(r.columnIndex("isRangeValue"))).asBool();
            // The rows include requirements the client did not ask for. One counts as selected
            // only when it carries a request key; null or 0 means it is merely on offer.
            const db::Value& link = r.row(i).at(static_cast<std::size_t>(r.columnIndex("WEBOrderKey")));
            c.isSelected = !link.isNull() && link.asInt() != 0;
            requirements.push_back(c);
        }
    });
    if (!rs.empty()) {
        fillFrom(rs, 0);
        phone.PhoneKey = rs["PhoneKey"].asInt32();
        phone.Phone = QString::fromStdString(rs["Phone"].asText());
        phone.isReadOnly = isReadOnly;
        // The mask is derived from the number itself and set first, so that the number is then
        // entered under the mask that suits it.
        QString mask, display;
        FormatPhone(phone.Phone, mask, display);
        Phone->SetEditMask(mask);
        Phone->SetText(phone.Phone);
        // A null date gives an empty string, so a request without a link date shows nothing after
        // that caption.
        auto date = [&](const char* c) {
            return rs[c].isNull() ? QString() : FormatDateTime(rs[c].asDateTime(), kDatePattern);
        };
        Dates->setText(QStringLiteral("Создан: ") + date("DateCreate") + QStringLiteral("  Изменен: ") +
                       date("DateUpdate") + QStringLiteral("  Привязан: ") + date("LinkDateCreate") +
                       QLatin1Char(' ') + QString::fromStdString(rs["szlFIO"].asText()));
        // The coordinates are kept as numbers because the label shows them rounded to six
        // decimals, while the map button and ToOrder() use the unrounded values.
        latFrom = rs["LatFrom"].asDouble();
        lonFrom = rs["LonFrom"].asDouble();
        latTo = rs["LatTo"].asDouble();
        lonTo = rs["LonTo"].asDouble();
        Coordinates->setText(QString::number(latFrom, 'f', 6) + QStringLiteral(", ") +
                             QString::number(lonFrom, 'f', 6) + QStringLiteral(" → ") +
                             QString::number(latTo, 'f', 6) + QStringLiteral(", ") +
                             QString::number(lonTo, 'f', 6));
        RateName->setText(QString::fromStdString(rs["RateName"].asText()));
        rate = rs["Rate"].asInt32();
        orderSrc = rs["OrderSrc"].asInt32();
        lpSrc = rs["LPSrc"].asInt32();
        zakaz = rs["Zakaz"].asInt32();
        pin = QString::fromStdString(rs["PIN"].asText());
        OrderSrcName->setText(orderSrc ? GetOrderSrcName(orderSrc) : QString());
        LPSrcName->setText(lpSrc ? GetTaxiServiceName(lpSrc) : QString());
    }
    // Changing the state by hand needs a writable card and the web_SmsState right together.
    control("WEBState")
        ->setEnabled(!isReadOnly &&
                     Session().CheckRight(QStringLiteral("web_SmsState"), QStringLiteral("Enabled")));
    // The box's toggled signal fires only on a change, so loading a request whose box stays
    // unticked would not run the handler. The two fields are therefore set here as well.
    const bool predv = value("isPredvZakaz").asBool();
    control("PredvDate")->setEnabled(predv && !isReadOnly);
    control("PredvTime")->setEnabled(predv && !isReadOnly);
    PINLabel->setVisible(!pin.isEmpty());
    PINCode->setVisible(!pin.isEmpty());
    PINLabel->setText(QStringLiteral("PIN: ") + pin);
    PINCode->setText(QStringLiteral("Безналичный заказ."));
    // One request leads to one order. This has to follow the loop near the top of the method,
    // which enables the button for any writable card.
    if (zakaz != 0)
        ToOrderButton->setEnabled(false);
    LinkLabel->setText(zakaz != 0 ? QStringLiteral("Заказ № ") + QString::number(zakaz) : QString());
    MapButton->setEnabled(MapActive());
    Requirements->setRowCount(static_cast<int>(requirements.size()));
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const TCarRequirement& c = requirements[i];
        auto* name = new QTableWidgetItem(c.RequireName);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(c.isSelected ? Qt::Checked : Qt::Unchecked);
        auto* v = new QTableWidgetItem;
        // Only a requirement with a range value shows its number; for the others the tick says
        // everything and the second cell stays empty.
        if (c.isRangeValue) {
            v->setIcon(ImageList1().Icon(129));
            // Two decimals are written and the idle zeros cut off: 2.50 becomes "2.5" and 3.00
            // becomes "3". The zeros of a whole number are kept because the decimal point stands
            // between them and the end, so 10.00 becomes "10".
            v->setText(
                QString::number(c.Value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
        }
        Requirements->setItem(static_cast<int>(i), 0, name);
        Requirements->setItem(static_cast<int>(i), 1, v);
    }
    FillPhonePanel();
    loading_ = false;
}

void TFormAddWEB::FillPhonePanel() {
    bool known = false;
    // The look-up writes into the phone member, whose comment, names and counts are shown below.
    // If it fails, known stays false and the number is displayed like one that is not in the
    // directory.
    DbLink().Guard(QStringLiteral("TFormAddWEB.FillPhoneRecord"), [&] { known = FillPhoneRecord(&phone); });
    QString color;
    if (!known) {
        PhoneLabel->setText(QStringLiteral("Телефон клиента"));
        color = QStringLiteral("blue");
        // Cleared because the panel is refilled while the operator types; otherwise the details of
        // the previous number would remain beside the new one.
        for (QLabel* l : PhoneInfo) l->clear();
    } else {
        PhoneLabel->setText(phone.isBlackList ? QStringLiteral("Телефон в черном списке")
                                              : QStringLiteral("есть в справочнике"));
        color = phone.isBlackList ? QStringLiteral("red") : QStringLiteral("green");
        PhoneInfo[0]->setText(phone.BlackListComment);
        PhoneInfo[1]->setText(phone.ClientNames);
        PhoneInfo[2]->setText(QStringLiteral("Всего") + QStringLiteral(": ") +
                              QString::number(phone.CallCount) + QStringLiteral(", ") +
                              QStringLiteral("отказы") + QStringLiteral(": ") +
                              QString::number(phone.RefusalCount));
    }
    PhoneLabel->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    for (QLabel* l : PhoneInfo) l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
}

// Runs on each edit the user makes to the number, bringing the mask, the phone record and the
// panel into line with the new text.
void TFormAddWEB::phoneEdited() {
    if (loading_)
        return;
    PhoneEditAdjustMask(Phone);
    phone.Phone = StripPhone(Phone->Text());
    // The old key belongs to the number before the edit. Keeping it would make save() store the
    // new number with another number's key.
    phone.PhoneKey = 0;
    phone.isReadOnly = isReadOnly;
    FillPhonePanel();
}

// Writes the card back to the request. False means that nothing was saved, because the card is
// read-only or the call failed.
bool TFormAddWEB::save() {
    if (isReadOnly)
        return false;
    db::Call c("P_WEB");
    c.set("@R", proc::P_WEB::Save).set("@UniKey", key).set("@Phone", StripPhone(Phone->Text()).toStdString());
    bind(c, {"Comment", "WEBState", "AddressFrom", "AddressTo", "HouseFrom", "HouseTo", "isPredvZakaz",
             "PredvDate", "PredvTime", "GeoRegionFrom", "GeoRegionTo"});
    // In these members 0 means "none", so it is sent as null and not as a key; the taxi service
    // below follows the same rule.
    c.set("@PhoneKey", phone.PhoneKey != 0 ? db::Value(phone.PhoneKey) : db::Value());
    bind(c, {"isClosed", "isReject", "isRefusing", "Price"});
    c.set("@LPSrc", lpSrc != 0 ? db::Value(lpSrc) : db::Value());
    return DbLink().Guard(QStringLiteral("TFormAddWEB.Save"), [&] { DbLink().conn().execute(c); });
}

// Turns the request into an order in a fixed sequence: compose the text, check the PIN, fill the
// address record, let the order module create the order, then link it. The link comes last because
// it needs the new order's key. A request that already has an order is turned away at once.
bool TFormAddWEB::ToOrder() {
    if (isReadOnly || zakaz != 0)
        return false;
    const QString from = QString::fromStdString(value("AddressFrom").asText());
    const QString to = QString::fromStdString(value("AddressTo").asText());
    const QString date = QString::fromStdString(value("PredvDate").asText());
    const QString time = QString::fromStdString(value("PredvTime").asText());
    const bool predv = value("isPredvZakaz").asBool();
    // The text repeats the date and time exactly as the client typed them, so they can still be
    // read when ParsePredv() cannot convert them.
    QString text = QStringLiteral("Откуда") + QStringLiteral(": ") + from + QStringLiteral("\r\n") +
                   QStringLiteral("Куда") + QStringLiteral(": ") + to + QStringLiteral("\r\n");
    if (predv)
        text += QStringLiteral("Предв.заказ") + QStringLiteral(": ") + date + QLatin1Char(' ') +
                QStringLiteral("Время") + QStringLiteral(":") + time + QStringLiteral("\r\n");
    text += QStringLiteral("доп. инф.") + QStringLiteral(": ") +
            QString::fromStdString(value("Comment").asText());
    // There are three outcomes for a PIN. If the check itself fails, the conversion stops. If the
    // PIN is unknown, a warning is shown and the order goes on with both keys at 0. If it is
    // found, its key and contract travel with the order.
    std::int32_t pinKey = 0, contract = 0;
    if (!pin.isEmpty()) {
        db::Call c("P_PackCodes");
        c.set("@R", proc::P_PackCodes::WebCheck)
            .set("@Code", pin.toStdString())
            .out("@UniKey")
            .out("@Contract");
        if (!DbLink().Guard(QStringLiteral("TFormAddWEB.PIN"), [&] { DbLink().conn().execute(c); }))
            return false;
        if (c.get("@UniKey").isNull()) {
            UiService().message(this, QStringLiteral("Предупреждение"),
                                QStringLiteral("Введенный PIN код не существует!"), Ui::Warning, Ui::Ok);
        } else {
            pinKey = c.get("@UniKey").asInt32();
            contract = c.get("@Contract").asInt32();
        }
    }
    // Filled from what the fields hold now, whether or not the card has been saved, together with
    // the coordinates kept from loading.
    TAddressRecord a;
    a.StreetFrom = from;
    a.HouseFrom = QString::fromStdString(value("HouseFrom").asText());
    a.StreetTo = to;
    a.HouseTo = QString::fromStdString(value("HouseTo").asText());
    a.Comment = QString::fromStdString(value("Comment").asText());
    a.isPredv = predv;
    a.LatFrom = latFrom;
    a.LonFrom = lonFrom;
    a.LatTo = latTo;
    a.LonTo = lonTo;
    a.GeoRegionFrom = value("GeoRegionFrom").asInt32();
    a.GeoRegionTo = value("GeoRegionTo").asInt32();
    // The conversion is tried for pre-orders only. A failure does not stop the order: the time is
    // reset to an empty value and the operator is told to set it by hand.
    if (predv && !ParsePredv(date, time, a.PredvDateTime)) {
        UiService().message(
            this, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка преобразования даты или времени предварительного заказа!") +
                QStringLiteral("\r\n") + QStringLiteral("Установите вручную"),
            Ui::Error, Ui::Ok);
        a.PredvDateTime = db::DateTime{};
    }
    // AddNewZakaz() puts the new order's key here for the link below. When it returns false, the
    // request stays unlinked and this method leaves the card open.
    std::int32_t newKey = 0;
    // The price travels as money, as the request holds it.
    if (!OrdersHook().AddNewZakaz(phone, text, newKey, 3, pinKey, contract, orderSrc, lpSrc, rate, &a,
                                  value("Price").asCurrency(), &requirements))
        return false;
    db::Call link("P_WEB");
    link.set("@R", proc::P_WEB::LinkOrder)
        .set("@UniKey", key)
        .set("@Zakaz", newKey)
        .set("@CurrentUserUniKey", static_cast<long long>(Session().user.CurrentUserUniKey));
    if (!DbLink().Guard(QStringLiteral("TFormAddWEB.Link"), [&] { DbLink().conn().execute(link); }))
        return false;
    // The member is updated only after the link has been written, so it does not name an order the
    // database has not linked. An accepted card makes OpenWebRequest() return true, upon which the
    // list refreshes.
    zakaz = newKey;
    accept();
    return true;
}

// Refuses the request without a question, unlike Refuse() in the list. The call sends only the
// key, so it carries no edits made in the card; if it fails, the card stays open.
void TFormAddWEB::ToRecycleBin() {
    if (isReadOnly)
        return;
    db::Call c("P_WEB");
    c.set("@R", proc::P_WEB::Recycle).set("@UniKey", key);
    if (DbLink().Guard(QStringLiteral("TFormAddWEB.Refuse"), [&] { DbLink().conn().execute(c); }))
        accept();
}

// ---- the opener ----

bool OpenWebRequest(std::int32_t requestKey, bool readOnly) {
    // Two kinds of failure are kept apart. Guard() returning false means the lock call itself
    // failed, while granted staying false means the call went through but the lock was refused,
    // which gets its own message. The lock is taken for read-only opening as well.
    bool granted = false;
    if (!DbLink().Guard(QStringLiteral("DM.OpenWebRequest"), [&] { granted = SetLock(requestKey, true); }))
        return false;
    if (!granted) {
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Заказ открыт другим сотрудником"), Ui::Error, Ui::Ok);
        return false;
    }
    // Releases the lock on each way out from here, an exception included. It is declared only
    // after the lock was granted, so a refusal never releases a colleague's lock, and before the
    // card, so the card is destroyed first and the lock is held until it is gone.
    struct Release {
        std::int32_t key;
        ~Release() {
            // An exception leaving a destructor would end the program, so a failed release is only
            // written to the log.
            try {
                SetLock(key, false);
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("DM.UnlockWebRequest Ошибка ") + QString::fromUtf8(e.what()));
            }
        }
    } release{requestKey};
    TFormAddWEB card(requestKey, readOnly);
    return UiService().exec(card) == QDialog::Accepted;
}

}  // namespace dorvik::desktop
