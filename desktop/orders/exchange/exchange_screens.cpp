/*
 * Runs the order exchange on the desktop: editing connections to exchange servers, browsing and
 * accepting published orders, watching the orders on sale in a side panel, and two read-only
 * directories. Each list frame sets its database procedure, list code, key and columns in its
 * constructor and reads no rows until InitFrame runs. Changes travel as a db::Call with a command
 * code in @R, filled from a card or from the current row. An order is accepted by the same command
 * whether it starts in the journal or in the order card opened by ShowZembaOrder.
 * RegisterExchangeScreens ties the frames to the main window's actions.
 */
#include "desktop/orders/exchange/exchange_screens.h"
#include "database/procedures/codes/ZembaOrderState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/P_ZembaCity.h"
#include "database/procedures/codes/P_ZembaExchange.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/reports/offers.h"

namespace dorvik::desktop {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so Cyrillic names from the database come
// through only as UTF-8 text.
QString Str(const db::Value& v) {
    return QString::fromStdString(v.asText());
}

// Runs a reading call under the connection's guard, named after the procedure. The recordset is
// declared outside the lambda, so when the open does not get as far as assigning it the caller
// receives a default-constructed one. Callers therefore have to cope with a result that holds no
// rows.
db::Recordset Open(db::Call call) {
    db::Recordset rs;
    DbLink().Guard(QString::fromStdString(call.procedure()), [&] { rs = DbLink().conn().open(call); });
    return rs;
}

}  // namespace

// ---- connections ------------------------------------------------------------------------

TFrameZembaExchange::TFrameZembaExchange(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZembaExchange"));
    logName = QStringLiteral("TFrameZembaExchange");
    procedure = "P_ZembaExchange";
    listCode = proc::P_ZembaExchange::List;
    keyField = "UEKey";
    GridColumn enabled("isEnabled", QStringLiteral("E"), 16);
    // The picture is set before setColumns because the braced list there copies the column; a
    // change made to this variable afterwards would not reach the model.
    enabled.picture = FlagPicture(25);
    GridColumn send("toSend", QStringLiteral("S"), 16);
    send.picture = FlagPicture(25);
    model->setColumns({enabled,
                       send,
                       {"UEName", QStringLiteral("Наименование"), 150},
                       {"UEPName", QStringLiteral("Тип биржи"), 246},
                       {"ServerAddress", QStringLiteral("Адрес сервера"), 160}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("UENew"), QStringLiteral("Новый"), QStringLiteral("UENew"), true,
              [this] { New(); });
    addAction(QStringLiteral("UEUpdate"), QStringLiteral("Изменить"), QStringLiteral("UEUpdate"), true,
              [this] { Update(); });
    // A connection is not removed, only switched off ("включено"): that stops its client.
    addAction(QStringLiteral("isSend"), QStringLiteral("Для публикаций"), QString(), true,
              [this] { ToggleSend(); });
    // A double click does not pass through the toolbar action, so the action's enabled state is
    // checked here. Otherwise the card could be opened while the button itself is disabled.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("UEUpdate")); a && a->isEnabled())
            Update();
    });
}

void TFrameZembaExchange::InitFrame() {
    applyRights();
    Refresh();
}

// Adds a connection. An empty card is loaded with defaults, and nothing is written unless the user
// accepts it. The key of the new row is not known here, so unlike Update there is no row to return
// to afterwards.
void TFrameZembaExchange::New() {
    TFormAddZembaExchange card(this);
    card.Load(nullptr);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_ZembaExchange::Add);
    card.fields.bind(c);
    write(c, true, false);
}

void TFrameZembaExchange::Update() {
    if (model->recordset().empty())
        return;
    // The key is taken before the dialog opens, so the save and the later locate both refer to the
    // row the user chose, whatever is current by the time the card closes.
    const long long key = currentKey();
    TFormAddZembaExchange card(this);
    card.Load(this);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    // UEKey is not one of the card's fields, so it has to be set by hand next to the bound values;
    // it tells the procedure which connection to change.
    c.set("@R", proc::P_ZembaExchange::Save).set("@UEKey", key);
    card.fields.bind(c);
    if (write(c, true, false))
        locate(key);
}

// Flips the publishing flag of the current connection. Only the key is sent, not the wanted value,
// so the new state is decided by the procedure and sending the command twice is not the same as
// sending it once.
void TFrameZembaExchange::ToggleSend() {
    if (model->recordset().empty())
        return;
    const long long key = currentKey();
    db::Call c(procedure);
    c.set("@R", proc::P_ZembaExchange::TogglePublish).set("@UEKey", key);
    if (write(c, true, false))
        locate(key);
}

TFormAddZembaExchange::TFormAddZembaExchange(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("FormAddZembaExchange"));
    setWindowTitle(QStringLiteral("Настройки биржи"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The field names are the keys by which Load, ProviderChanged and canAccept reach the
    // controls, so renaming one here means renaming it there as well. The limits keep input in
    // range: a port ends at 65535, the timeouts in seconds end at 86400, which is one day, and
    // 2147483647 is the largest signed 32-bit number.
    fields.build(
        this, form,
        {{.name = "UEProvider", .kind = FieldKind::Lookup, .caption = QStringLiteral("Тип биржи")},
         {.name = "UEName",
          .kind = FieldKind::Text,
          .caption = QStringLiteral("Наименование:"),
          .maxLength = 32},
         {.name = "isEnabled", .kind = FieldKind::Check, .caption = QStringLiteral("включено")},
         {.name = "ServerAddress",
          .kind = FieldKind::Text,
          .caption = QStringLiteral("Адрес сервера"),
          .maxLength = 128},
         {.name = "ServerPort", .kind = FieldKind::Spin, .caption = QStringLiteral("Порт"), .max = 65535},
         {.name = "UserName",
          .kind = FieldKind::Text,
          .caption = QStringLiteral("Имя пользователя"),
          .maxLength = 128},
         {.name = "UserPassword",
          .kind = FieldKind::Password,
          .caption = QStringLiteral("Пароль"),
          .maxLength = 128},
         {.name = "isLockOwnOrders",
          .kind = FieldKind::Check,
          .caption = QStringLiteral("не раздавать своим водителям, если заказ (наш) на бирже")},
         {.name = "isLockForeignOrders",
          .kind = FieldKind::Check,
          .caption = QStringLiteral("не раздавать водителям до принятия заказа (чужого) оператором")},
         {.name = "RequestOrderTimeOut",
          .kind = FieldKind::Spin,
          .caption = QStringLiteral("таймаут ожидания от сервера подтверждения приема заказа (чужого) (сек)"),
          .max = 86400},
         {.name = "OrderPastUpdateTime",
          .kind = FieldKind::Spin,
          .caption = QStringLiteral("глубина синхронизации заказов сервером биржи"),
          .max = 2147483647},
         {.name = "TimeToLiveSec",
          .kind = FieldKind::Spin,
          .caption =
              QStringLiteral("время нахождения на бирже довозврата Публикатору не принятого заказа (сек)"),
          .min = 10,
          .max = 86400},
         {.name = "ForeignRejectET",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("при отказе сервера биржи в принятии заказа")},
         {.name = "ForeignTimeOutET",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("при таймауте ответа сервера биржи на принятие заказа")},
         {.name = "ForeignReturnET",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("изменить вид завершения заказа")},
         {.name = "ForeignReturnOS",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("изменить статус заказа")},
         {.name = "ForeignOrderSrc",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("источник поступления заказов по умолчанию:"),
          .zeroIsNone = true},
         {.name = "ForeignLpSrc",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("служба такси по умолчанию:")},
         {.name = "OwnReturnTimeOutOrderState",
          .kind = FieldKind::Lookup,
          .caption = QStringLiteral("При возврате нашего заказа с биржи по таймауту изменить статус:"),
          .zeroIsNone = true}});
    ProviderComment = new QLabel(this);
    ProviderComment->setObjectName(QStringLiteral("ProviderComment"));
    // Row 0 is the exchange type, so inserting at 1 puts the provider's remark directly under it
    // and moves the name and everything below down by one.
    form->insertRow(1, QString(), ProviderComment);
    v->addLayout(form);
    v->addWidget(OkCancelButtons(this));
}

// Prepares the card: a null row means a new connection with defaults, otherwise the frame's
// current row is shown. It goes in three steps: fill the lists, set the values, and only then
// listen for a change of provider. Call it once per card, since each call adds another connection
// to the signal.
void TFormAddZembaExchange::Load(const ListFrame* row) {
    isNew_ = row == nullptr;
    // The providers are kept in a member because ProviderChanged walks them again each time the
    // user picks another type, long after Load has returned.
    providers_ = Open(std::move(db::Call("P_ZembaExchange").set("@R", proc::P_ZembaExchange::Providers)));
    fields.setLookup("UEProvider", providers_, "UEPKey", "UEPName");
    // These three are references into the shared reference tables, not copies, so the code below
    // reads them without changing them.
    db::Recordset& exits = Refs().ref("QZakazExitType");
    db::Recordset& states = Refs().ref("ZakazPlace");
    db::Recordset& sources = Refs().ref("OrderSrc");
    db::Recordset services = Open(std::move(db::Call("P_LPSrc").set("@R", proc::P_LPSrc::Choice)));
    for (const char* f : {"ForeignRejectET", "ForeignTimeOutET", "ForeignReturnET"})
        fields.setLookup(f, exits, "UniKey", "ZakazExitName");
    for (const char* f : {"ForeignReturnOS", "OwnReturnTimeOutOrderState"})
        fields.setLookup(f, states, "ZPLACE", "PLACE_NAME");
    fields.setLookup("ForeignOrderSrc", sources, "UNIKEY", "SrcName");
    fields.setLookup("ForeignLpSrc", services, "UniKey", "TaxiName");
    // Gives the key in the first row of a list as the default choice, or a null value when the
    // list is empty. It reads row 0 directly instead of calling first(), so the cursor of a shared
    // reference table is not moved.
    auto first = [](db::Recordset& rs, const char* column) {
        return rs.empty() ? db::Value()
                          : db::Value(rs.row(0).at(static_cast<std::size_t>(rs.columnIndex(column))).asInt());
    };
    if (isNew_) {
        // This default is set before the change signal is connected, so it does not bring in the
        // provider's address by itself. That is why ProviderChanged is called by hand at the end
        // of this branch.
        fields.setValue("UEProvider", db::Value(1));
        fields.setValue("isEnabled", db::Value(1));
        fields.setValue("isLockOwnOrders", db::Value(1));
        fields.setValue("isLockForeignOrders", db::Value(1));
        fields.setValue("RequestOrderTimeOut", db::Value(10));
        fields.setValue("OrderPastUpdateTime", db::Value(3600));
        fields.setValue("TimeToLiveSec", db::Value(120));
        for (const char* f : {"ForeignRejectET", "ForeignTimeOutET", "ForeignReturnET"})
            fields.setValue(f, first(exits, "UniKey"));
        fields.setValue("ForeignReturnOS", first(states, "ZPLACE"));
        fields.setValue("ForeignOrderSrc", first(sources, "UNIKEY"));
        fields.setValue("ForeignLpSrc", first(services, "UniKey"));
        ProviderChanged();
    } else {
        fields.fillFrom(*row);
        // The exchange type is chosen once, when the connection is added; for an existing one it
        // is shown but cannot be changed.
        fields.control("UEProvider")->setEnabled(false);
        // Only the provider's remark is looked up here. The address and port come from the saved
        // row, and calling ProviderChanged instead would replace them with the provider's
        // defaults.
        for (providers_.first(); !providers_.eof(); providers_.next())
            if (providers_["UEPKey"].asInt() == fields.value("UEProvider").asInt())
                ProviderComment->setText(Str(providers_["UEPComment"]));
    }
    // Connected last, so that filling the card does not count as a choice by the user and
    // overwrite a saved address. The cast relies on Lookup fields being built as combo boxes.
    if (auto* box = fields.control("UEProvider"))
        connect(static_cast<QComboBox*>(box), qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this] { ProviderChanged(); });
}

// Copies the remark, address and port of the chosen provider into the card. Whatever was typed
// into address and port is replaced. If no provider has the chosen key, the card stays as it is.
void TFormAddZembaExchange::ProviderChanged() {
    const long long key = fields.value("UEProvider").asInt();
    for (providers_.first(); !providers_.eof(); providers_.next()) {
        if (providers_["UEPKey"].asInt() != key)
            continue;
        ProviderComment->setText(Str(providers_["UEPComment"]));
        fields.setValue("ServerAddress", providers_["UEPServerAddress"]);
        fields.setValue("ServerPort", providers_["UEPServerPort"]);
    }
}

// Checks the input before the card is accepted. A missing name is refused with a message, while a
// too short lifetime is corrected silently.
bool TFormAddZembaExchange::canAccept() {
    // The name is trimmed for the test, so one made only of spaces is refused too.
    if (fields.text("UEName").trimmed().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("не введено наименование"),
                            Ui::Error, Ui::Ok);
        return false;
    }
    // Ten seconds is the same lower limit the spin box has. An entry of 4 becomes 10 and the card
    // is still accepted.
    if (fields.value("TimeToLiveSec").asInt() < 10)
        fields.setValue("TimeToLiveSec", db::Value(10));
    return true;
}

// ---- journal ------------------------------------------------------------------------------

TFrameExchange::TFrameExchange(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameExchange"));
    logName = QStringLiteral("TFrameExchange");
    procedure = "P_Zemba";
    listCode = proc::P_Zemba::Journal;
    keyField = "OrderId";
    GridColumn own("UniKey", QStringLiteral("-"), 16);
    // A key here means the row is one of our own orders.
    own.picture = FlagPicture(13);
    model->setColumns({own,
                       {"DATEIN", QStringLiteral("Дата и время пост."), 140},
                       {"TaxiName", QStringLiteral("Такси"), 100},
                       {"PRICE", QStringLiteral("Цена"), 40},
                       {"CarrierTypeName", QStringLiteral("Тип ТС"), 110},
                       {"DispatchPhone", QStringLiteral("Телефон такси"), 100},
                       {"CityName", QStringLiteral("Город"), 70},
                       {"StreetFrom", QStringLiteral("Улица Откуда"), 80},
                       {"StreetTo", QStringLiteral("Улица Куда"), 80},
                       {"ZembaOrderStateName", QStringLiteral("Состояние заказа"), 100}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("Accept"), QStringLiteral("Принять"), QStringLiteral("ExchangeGetNew"), true,
              [this] { Accept(); });
    addAction(QStringLiteral("View"), QStringLiteral("Просмотр"), QString(), false, [this] { View(); });
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QStringLiteral("ExchangePrintReports"),
              false, [this] { reports::PrintList(this, QStringLiteral("exchange"), model->recordset()); });
    // The conditions are lambdas, so their SQL text is built when one is run and not when the
    // frame is created. For the day filters this matters: a frame left open past midnight works
    // with the new date the next time one is used.
    addPeriodAction(QStringLiteral("OnSale"), QStringLiteral("Все на продажу"), [] {
        return QString::fromStdString(" AND UBI.ZembaOrderState=" + InSql(proc::ZembaOrderState::OnSale));
    });
    addPeriodAction(QStringLiteral("Today"), QStringLiteral("Все сегодня"),
                    [] { return QStringLiteral(" AND UBI.DateIn>=") + Today(); });
    addPeriodAction(QStringLiteral("Yesterday"), QStringLiteral("Все вчера"), [] {
        return QStringLiteral(" AND (UBI.DateIn BETWEEN ") + Yesterday() + QStringLiteral(" AND ") + Today() +
               QStringLiteral(")");
    });
    addPeriodFilterAction();
    // Publisher and CarrierType take their choices from filterValues. InitFrame tags each value
    // with the column name written here, so the names must match in both places.
    filterColumns = {{QStringLiteral("Такси - публикатор"), QStringLiteral("Publisher"), 3, true},
                     {QStringLiteral("Улица Откуда"), QStringLiteral("StreetFrom"), 1},
                     {QStringLiteral("Дата публикации"), QStringLiteral("WriteTime"), 9},
                     {QStringLiteral("Тип ТС"), QStringLiteral("CarrierType"), 3, true}};
    showRowCount(QStringLiteral("Всего"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { View(); });
}

// Loads the choices for the filter first and the journal last. The journal opens on today's
// orders.
void TFrameExchange::InitFrame() {
    applyRights();
    // Cleared because the loops below only append; a second InitFrame would otherwise list each
    // publisher and carrier type twice.
    filterValues.clear();
    db::Recordset services = Open(std::move(db::Call("P_Zemba").set("@R", proc::P_Zemba::TaxiServices)));
    for (services.first(); !services.eof(); services.next())
        filterValues.push_back({QStringLiteral("Publisher"), static_cast<int>(services["ClientId"].asInt()),
                                Str(services["TaxiName"])});
    db::Recordset carriers = Open(std::move(db::Call("P_Zemba").set("@R", proc::P_Zemba::CarrierTypes)));
    for (carriers.first(); !carriers.eof(); carriers.next())
        filterValues.push_back({QStringLiteral("CarrierType"),
                                static_cast<int>(carriers["CarrierType"].asInt()),
                                Str(carriers["CarrierTypeName"])});
    // The name must be that of a period action added in the constructor.
    runPeriod(QStringLiteral("Today"));
}

// Asks the exchange to give us the current order. Orders that already have a taker are turned away
// before anything is sent, judged by the row as it was last loaded.
void TFrameExchange::Accept() {
    if (model->recordset().empty())
        return;
    // Tested before Acceptor, so for a row that has both values the user reads that our own taxi
    // has the order, not that another one took it.
    if (!currentValue("UniKey").isNull()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Заказ уже принят нашим такси!"), Ui::Warning, Ui::Ok);
        return;
    }
    if (!currentValue("Acceptor").isNull()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Заказ уже принят другим такси!"), Ui::Warning, Ui::Ok);
        return;
    }
    // The order's own connection goes with the command, so its client carries it out.
    db::Call c("P_Zemba");
    // The same command with the same parameters is built in ShowZembaOrder; a change to one
    // belongs in the other as well. StatusId is passed explicitly as null.
    c.set("@R", proc::P_Zemba::OrderCommand)
        .set("@Command", 0)
        .set("@StatusId", db::Value())
        .set("@OrderId", currentValue("OrderId").asInt())
        .set("@ZembaExchange", currentValue("ZembaExchange").asInt());
    write(c, false, false);
}

void TFrameExchange::View() {
    if (model->recordset().empty())
        return;
    ShowZembaOrder(currentValue("OrderId").asInt());
}

// ---- side panel ---------------------------------------------------------------------------

void PlayNewsSound(bool beep, const QString& file) {
    // The beep and the sound file are independent: both, either or neither may be played.
    if (beep)
        QApplication::beep();
    // A file name that is empty or points to nothing is passed over without a message. The player
    // is started detached, so the window does not wait for the sound to end.
    if (!file.isEmpty() && QFileInfo::exists(file))
        QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), file});
}

TFrameZembaQueue::TFrameZembaQueue(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZembaQueue"));
    logName = QStringLiteral("TFrameZembaQueue");
    procedure = "P_Zemba";
    listCode = proc::P_Zemba::OnSale;
    keyField = "OrderId";
    GridColumn predv("isPredv", QStringLiteral("-"), 16);
    predv.picture = FlagPicture(99);
    model->setColumns({predv,
                       {"StreetFrom", QStringLiteral("Улица Откуда"), 84},
                       {"TaxiName", QStringLiteral("Такси"), 100}});
    model->applyWidths(MainGrid);
    // The side panel offers no buttons; the list refreshes itself and a double click opens the
    // order.
    toolBar->hide();
    // The timer belongs to the frame, so deleting the frame also ends the refreshing. It is not
    // started here but in InitFrame.
    Timer = new QTimer(this);
    connect(Timer, &QTimer::timeout, this, [this] { RefreshQueue(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (!model->recordset().empty())
            ShowZembaOrder(currentValue("OrderId").asInt());
    });
}

void TFrameZembaQueue::InitFrame() {
    // The setting is in seconds and the timer counts milliseconds: 30 gives 30000. Zero or a
    // negative value is raised to 1 second, as an interval of 0 would fire continuously.
    Timer->setInterval(std::max(1, Local().RefreshTimeZemba) * 1000);
    Timer->start();
    // With nothing known, every order in the first list counts as new, so opening the panel on a
    // list that is not empty can sound at once.
    known_.clear();
    // Called directly so the list is there immediately and not only after the first interval.
    RefreshQueue();
}

// Reloads the orders on sale and plays a sound if one has appeared since the last comparison. A
// failed refresh returns early and leaves known_ alone, so orders already seen are not announced
// again once the connection is back.
void TFrameZembaQueue::RefreshQueue() {
    if (!Refresh())
        return;
    const TSoundsRecord& s = Refs().sounds;
    // With the sound switched off the comparison is skipped too, and known_ keeps its earlier
    // content.
    if (!s.SoundNewSMSEnabled)
        return;
    const db::Recordset& rs = model->recordset();
    const int column = rs.columnIndex("OrderId");
    std::set<long long> ids;
    bool fresh = false;
    // The column test is part of the loop condition, so a result without OrderId is not read at
    // all. The loop goes through all rows even after a new one is found, because ids must become
    // the complete list.
    for (std::size_t r = 0; column >= 0 && r < rs.recordCount(); ++r) {
        const long long id = rs.row(r).at(static_cast<std::size_t>(column)).asInt();
        ids.insert(id);
        fresh = fresh || !known_.count(id);
    }
    // One sound per refresh, however many orders are new. With 5 and 7 known and a list of 7 and
    // 9, order 9 is new and the sound plays once.
    if (fresh)
        playSound(s.SoundNewSMSBeep, s.SoundNewSMS);
    // The set is replaced, not added to. After the example above it holds 7 and 9, so order 5
    // would be announced again if it came back on sale.
    known_ = std::move(ids);
}

// ---- directories --------------------------------------------------------------------------

TFrameZembaCity::TFrameZembaCity(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZembaCity"));
    logName = QStringLiteral("TFrameZembaCity");
    procedure = "P_ZembaCity";
    listCode = proc::P_ZembaCity::Cities;
    keyField = "CityId";
    model->setColumns({{"CityName", QStringLiteral("Город (биржа)"), 150},
                       {"GeoRegions", QStringLiteral("Районы/города"), 300},
                       {"UEName", QStringLiteral("Наименование биржи"), 183}});
    model->applyWidths(MainGrid);
}

void TFrameZembaCity::InitFrame() {
    Refresh();
}

TFrameZembaTaxi::TFrameZembaTaxi(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZembaTaxi"));
    logName = QStringLiteral("TFrameZembaTaxi");
    procedure = "P_ZembaCity";
    // The same procedure as the city directory; the list code alone decides which of the two lists
    // comes back.
    listCode = proc::P_ZembaCity::TaxiServices;
    keyField = "ClientId";
    model->setColumns({{"TaxiName", QStringLiteral("Название"), 140},
                       {"CityName", QStringLiteral("город"), 110},
                       {"DispatchPhone", QStringLiteral("Телефон"), 110},
                       {"TariffPublisherFixed", QStringLiteral("Тариф (у.е.)"), 70},
                       {"TariffPublisherPercent", QStringLiteral("Тариф (%)"), 70},
                       {"TariffPublisherReturnForeit", QStringLiteral("Штраф за возврат"), 100},
                       {"LastUpdate", QStringLiteral("Дата обновления"), 120}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("Call"), QStringLiteral("Звонить"), QString(), false, [this] {
        const QString phone =
            StripPhone(QString::fromStdString(currentValue("DispatchPhone").asText())).trimmed();
        // Nothing is dialled when the list has no rows or when no characters are left of the
        // number after stripping.
        if (model->rowCount() > 0 && !phone.isEmpty())
            TelephonyHook().DialPhone(phone, 0);
    });
}

void TFrameZembaTaxi::InitFrame() {
    Refresh();
}

// ---- one order ----------------------------------------------------------------------------

TFormZembaZakaz::TFormZembaZakaz(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormZembaZakaz"));
    setWindowTitle(QStringLiteral("Заказ с биржи"));
    auto* v = new QVBoxLayout(this);
    State = new QLabel(this);
    State->setObjectName(QStringLiteral("State"));
    State->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    v->addWidget(State);
    auto* grid = new QFormLayout;
    // This table drives the whole form: each entry becomes a label, found again by its name in
    // Load. Names and Load must therefore change together. An empty caption marks a line that
    // continues the one above, such as the percentage under the fixed commission.
    const std::pair<const char*, const char*> rows[] = {
        {"WriteTime", "Опубликован:"},
        {"DATEIN", "Поступил:"},
        {"TaxiName", "Публикатор:"},
        {"DispatchPhone", "Телефон публикатора:"},
        {"CityName", "Город:"},
        {"From", "Откуда:"},
        {"To", "Куда:"},
        {"CarrierTypeName", "Тип ТС:"},
        {"Price", "Цена:"},
        {"Predv", "Предварительный:"},
        {"ClientPhone", "Телефон клиента:"},
        {"Comment", "Примечание:"},
        {"PublisherFixed", "Комиссия публикатору:"},
        {"PublisherPercent", ""},
        {"ServiceFixed", "Комиссия сервису:"},
        {"ServicePercent", ""},
        {"PublisherReturn", "Штраф за возврат\nзаказа на биржу:"},
        {"ServiceReturn", ""}};
    // The publisher's and the client's telephones are dialled from here; an empty one is named.
    const std::map<std::string, QString> calls = {
        {"DispatchPhone", QStringLiteral("Номер телефона публикатора заказа не указан!")},
        {"ClientPhone", QStringLiteral("Номер телефона не указан!")}};
    for (const auto& [name, caption] : rows) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // Registered under the same name as the object name, which is how Load finds the label to
        // fill.
        labels[name] = l;
        auto call = calls.find(name);
        if (call == calls.end()) {
            grid->addRow(QString::fromUtf8(caption), l);
            continue;
        }
        auto* line = new QHBoxLayout;
        line->addWidget(l, 1);
        auto* dial = new QPushButton(QStringLiteral("звонок"), this);
        dial->setObjectName(QString::fromLatin1(name) + QStringLiteral("Call"));
        // The text is copied because the map of messages is local to the constructor, while the
        // click handler lives as long as the button.
        const QString missing = call->second;
        connect(dial, &QPushButton::clicked, this, [l, missing, this] {
            // The number is read from the label at the moment of the click, so the button works
            // with whatever Load has put there, although it is created before any order is known.
            if (StripPhone(l->text()).trimmed().isEmpty())
                UiService().message(this, QStringLiteral("Ошибка"), missing, Ui::Warning, Ui::Ok);
            else
                TelephonyHook().DialPhone(l->text(), 0);
        });
        line->addWidget(dial);
        grid->addRow(QString::fromUtf8(caption), line);
    }
    v->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    OK = new QPushButton(QStringLiteral("Принять"), this);
    OK->setObjectName(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
}

// Fills the card from the journal row of one order. Returns false when the order is not found, and
// the labels then stay blank, so the card should not be shown.
bool TFormZembaZakaz::Load(long long orderId) {
    db::Call c("P_Zemba");
    // The journal list takes its filter as a piece of SQL. For order 1234 the text is " AND
    // UBI.OrderId=1234", which narrows the list to that order. The id is a number, so only digits
    // and perhaps a minus sign enter the text.
    c.set("@R", proc::P_Zemba::Journal)
        .set("@OrderId", orderId)
        .set("@SelectOrder", " AND UBI.OrderId=" + std::to_string(orderId));
    db::Recordset rs = Open(std::move(c));
    if (rs.empty())
        return false;
    auto text = [&](const char* column) { return Str(rs[column]); };
    // Writes an amount with two decimals and its unit: 12.5 with " %" reads "12.50 %".
    auto amount = [&](const char* column, const char* unit) {
        return QString::number(rs[column].asDouble(), 'f', 2) + QString::fromUtf8(unit);
    };
    labels["WriteTime"]->setText(OfficeDate(rs["WriteTime"]));
    labels["DATEIN"]->setText(OfficeDate(rs["DATEIN"]));
    labels["TaxiName"]->setText(text("TaxiName"));
    labels["DispatchPhone"]->setText(text("DispatchPhone"));
    labels["CityName"]->setText(text("CityName"));
    labels["From"]->setText(text("StreetFrom") + QLatin1Char(' ') + text("AdditionalFrom"));
    labels["To"]->setText(text("StreetTo") + QLatin1Char(' ') + text("AdditionalTo"));
    labels["CarrierTypeName"]->setText(text("CarrierTypeName"));
    // A price of 0 is shown as "not given by the publisher" and not as 0.00.
    labels["Price"]->setText(rs["PRICE"].asDouble() != 0 ? QString::number(rs["PRICE"].asDouble(), 'f', 2)
                                                         : QStringLiteral("не указана публикатором"));
    labels["Predv"]->setText(rs["isPredv"].asBool() ? OfficeDate(rs["PreliminaryTime"])
                                                    : QStringLiteral("Нет"));
    labels["ClientPhone"]->setText(text("ClientPhone"));
    labels["Comment"]->setText(text("Comment"));
    labels["PublisherFixed"]->setText(amount("TariffPublisherFixed", " у.е."));
    labels["PublisherPercent"]->setText(amount("TariffPublisherPercent", " %"));
    labels["ServiceFixed"]->setText(amount("TariffServiceFixed", " у.е."));
    labels["ServicePercent"]->setText(amount("TariffServicePercent", " %"));
    labels["PublisherReturn"]->setText(amount("TariffPublisherReturnForeit", " у.е."));
    labels["ServiceReturn"]->setText(amount("TariffServiceReturnForeit", " у.е."));
    // Without a number only the label is greyed. The call button beside it stays active and
    // answers with the message that the number is missing.
    labels["DispatchPhone"]->setEnabled(!text("DispatchPhone").isEmpty());
    labels["ClientPhone"]->setEnabled(!text("ClientPhone").isEmpty());
    State->setText(text("ZembaOrderStateName"));
    // Kept for ShowZembaOrder, which has to send the order's connection along with the command
    // after the dialog has closed.
    exchange = rs["ZembaExchange"].asInt();
    // Only an order in state 0 can be accepted; in any other state the card is for reading.
    OK->setEnabled(rs["ZembaOrderState"].asInt() == 0);
    return true;
}

// Shows one order and accepts it if the user agrees. The result is true only when the command was
// sent and the guard reported success; an order not found, a cancelled card and a failed command
// all give false.
bool ShowZembaOrder(long long orderId) {
    TFormZembaZakaz form(nullptr);
    if (!form.Load(orderId))
        return false;
    // Acceptance alone is not enough: the button must also be enabled, so a dialog that closes as
    // accepted by another way does not send the command for an order that cannot be taken.
    if (UiService().exec(form) != QDialog::Accepted || !form.OK->isEnabled())
        return false;
    db::Call c("P_Zemba");
    c.set("@R", proc::P_Zemba::OrderCommand)
        .set("@Command", 0)
        .set("@StatusId", db::Value())
        .set("@OrderId", orderId)
        .set("@ZembaExchange", form.exchange);
    return DbLink().Guard(QStringLiteral("TDM.ShowZembaOrder"), [&] { DbLink().conn().execute(c); });
}

// ---- the main window ----------------------------------------------------------------------

void RegisterExchangeScreens(TMainForm& form) {
    // The frame is created when the action runs, and its InitFrame is handed over as a callback,
    // so the main window decides when the rows are loaded.
    form.wire("ViewZemba", [&form] {
        auto* f = new TFrameExchange(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("ViewZembaCity", [&form] {
        auto* f = new TFrameZembaCity(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("ViewZembaTaxi", [&form] {
        auto* f = new TFrameZembaTaxi(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("ViewZembaExchange", [&form] {
        auto* f = new TFrameZembaExchange(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    // The side panel's frame exists exactly while its action is on. The main window wires the
    // flip itself (and writes its log line); the frame follows it.
    QAction* a = form.findAction(QStringLiteral("ZembaQueue"));
    // A triggered signal comes after the action has flipped, so isChecked already gives the new
    // state. The signal follows a user's click or a call of trigger(), but not setChecked.
    QObject::connect(a, &QAction::triggered, &form, [&form, a] {
        // The panel itself is asked for the frame, so no pointer has to be kept that could outlive
        // it.
        TFrameZembaQueue* f = form.PanelZemba->findChild<TFrameZembaQueue*>();
        if (!a->isChecked()) {
            // Deleting a null pointer does nothing, so switching off without a frame is harmless.
            // With a frame, its timer goes too and the refreshing stops.
            delete f;
            return;
        }
        // One frame is enough; a second would refresh the same list on its own timer and sound for
        // the same orders.
        if (f)
            return;
        f = new TFrameZembaQueue(form.PanelZemba);
        form.PanelZemba->layout()->addWidget(f);
        // InitFrame fills the list and starts the timer, so the frame already has its rows when it
        // is shown.
        f->InitFrame();
        f->show();
    });
}

}  // namespace dorvik::desktop
