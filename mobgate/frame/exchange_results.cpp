// What the exchange tells, applied on the main worker thread: answers to our commands,
// partners' orders, their states, the directories and the tariffs. Every value reaches the
// database bound to its parameter.
#include <cmath>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "mobgate/cache/drivers.h"
#include "mobgate/cache/orders.h"
#include "mobgate/frame/order_exchange.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Starts a P_Zemba call with the action it is to perform; the caller adds the parameters of that
// action.
db::Call Zemba(proc::P_Zemba::Code r) {
    return std::move(db::Call("P_Zemba").set("@R", r));
}

// A time of the exchange (seconds since 1970, UTC) as the database's local wall clock; the
// exchange sends no time as 0.
db::Value ExchangeTime(std::int64_t t) {
    // Times below 0 are treated like 0 and give an empty value instead of a date before 1970.
    if (t <= 0)
        return {};
    return db::Value(db::DateTime::FromLocalTime(static_cast<std::time_t>(t)));
}
// An amount as the exchange states it, to the cent.
db::Value Amount(float v) {
    // Widened to double before scaling, so the float's tail is rounded away: 12.34f is about
    // 12.34000015, becomes 1234 after the rounding and is stored as 12.34.
    return db::Value(std::round(static_cast<double>(v) * 100.0) / 100.0);
}
db::Value TextOrNull(const std::string& s) {
    return s.empty() ? db::Value() : db::Value(s);
}

void Log(const std::string& text) {
    sk::WriteLog(text, 1);
}

}  // namespace

TZembaClientKelvor::TZembaClientKelvor(OrderExchange& owner) : owner_(owner) {}

// Null means that the order is not in the cache. Results may well name such orders, so each caller
// checks before using the record.
ZakazRecord* TZembaClientKelvor::CachedByExchangeKey(int orderId) {
    for (ZakazRecord& z : owner_.host_.ExchangeOrders())
        if (z.ZembaKey == orderId)
            return &z;
    return nullptr;
}

// Translates a cached order into the exchange's record. Nothing is changed or sent here, and
// fields not set below keep the record's defaults.
ZembaOrderRecord TZembaClientKelvor::OrderRecordOf(const ZakazRecord& z) const {
    ZembaOrderRecord o;
    o.UniKey = z.UniKey;
    // No city is 0 in our records and -1 in the exchange's.
    o.CityIdFrom = z.ZembaCityFrom == 0 ? -1 : z.ZembaCityFrom;
    o.CityIdTo = z.ZembaCityTo == 0 ? -1 : z.ZembaCityTo;
    o.StreetFrom = z.StreetFrom;
    o.AdditionalFrom = z.HouseFrom;
    o.LatitudeFrom = static_cast<float>(z.LatFrom);
    o.LongitudeFrom = static_cast<float>(z.LonFrom);
    o.StreetTo = z.StreetTo;
    o.AdditionalTo = z.HouseTo;
    o.LatitudeTo = static_cast<float>(z.LatTo);
    o.LongitudeTo = static_cast<float>(z.LonTo);
    o.CarrierType = z.ZembaCarrierType;
    o.Price = z.PriceValue;
    o.ClientPhone = z.Phone;
    o.Comment = z.PLACE;
    // The pre-order's local wall-clock time, to the minute, under the zone's own
    // daylight-saving rules.
    if (z.isPredv && z.PREDV_DATETIME.IsSet()) {
        // Rounds down to the full minute: 125 becomes 120. The added 60 keeps the remainder
        // positive for times before the epoch, so -5 becomes -60 and not 0.
        const std::int64_t civil = z.PREDV_DATETIME.secs - ((z.PREDV_DATETIME.secs % 60) + 60) % 60;
        o.PreliminaryTime = db::DateTime{civil}.ToLocalTime();
    }
    // The kilometre rate wins over the hourly one: with both set the result is 1. An order with
    // neither goes out as fixed, 2.
    o.Time0Km1Fixed2 = z.isKmEnabled ? 1 : (z.hourpay != 0 ? 0 : 2);
    o.OrderId = z.ZembaKey;
    o.TimeToLiveSec = Settings.TimeToLiveSec;
    return o;
}

// True means only that the order was handed to the base client. Whether the exchange published it
// comes back as an answer with command code 1, handled in CommandAnswer.
bool TZembaClientKelvor::InsertOrder(const ZakazRecord& order) {
    if (!Settings.isEnabled || !IsConnected())
        return false;
    TZembaClientBase::InsertOrder(OrderRecordOf(order));
    Log("ZEMBA: InsertOrder " + std::to_string(order.UniKey));
    return true;
}

// Empties the queue of received results and applies them in the order they are popped. It works on
// the order cache, so it belongs on the main worker thread, not on the connection's.
void TZembaClientKelvor::ProcessResults() {
    ZembaResultRecord r;
    while (PopResult(r)) {
        switch (r.reason) {
            case 1:
                // The directories asked for here come back as reason 2, which then brings the
                // tables up to date.
                GetDirectory();
                SetOrderNotifyMode(Settings.OrderPastUpdateTime);
                break;
            case 2:
                // The services come last and only when both other tables could be read:
                // SyncZembaTaxi asks for tariffs city by city. If the cities fail, the carrier
                // types are not tried either.
                if (SyncZembaCity() && SyncZembaCarrierType())
                    SyncZembaTaxi();
                break;
            case 3:
                SaveForeignOrder(r.order);
                break;
            case 4:
                // The return value is not needed here; a false only says that the notice was
                // ignored.
                OrderTakenElsewhere(r.order.OrderId);
                break;
            case 5:
                UpdateOrderState(r.order);
                break;
            case 7:
                CommandAnswer(r);
                break;
            case 9:
                // OperationStatus 0 is success. A failed answer is dropped here, so the stored
                // tariff stays as it was.
                if (r.OperationStatus == 0)
                    SaveTariff(r.tariff);
                break;
            case 10:
            case 11:
                // Unlike reason 5, which is written straight away, these states are first compared
                // with the cache, so that an unchanged order costs no database call.
                if (r.OperationStatus == 0)
                    CompareOrderState(r.order);
                break;
            default:
                break;
        }
    }
}

// Applies the exchange's answer to one of our commands. In each branch the database is told of a
// success first, then the waiting driver gets or loses the order. On failure a text is stored with
// the order where our own key for it is known.
void TZembaClientKelvor::CommandAnswer(const ZembaResultRecord& r) {
    // Two numbers for one order: n is the exchange's key, u is our UniKey as carried in the
    // answer. Only the publishing branch uses u; the others find our key through the cache.
    const int n = r.Num, k = Settings.UEKey, u = r.order.UniKey;
    const bool ok = r.OperationStatus == 0;
    // Stores the translated text followed by the exchange's own error string as the order's
    // reason. The order must be given by our key, not the exchange's.
    auto reason = [&](const char* text, int order) {
        sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::OrderReason)
                                            .set("@Reason", owner_.host_.ExchangeText(text) + r.ErrorString)
                                            .set("@Driver", db::Value())
                                            .set("@Zakaz", order));
    };
    switch (r.CommandCode) {
        // Publishing is where the two keys meet: the call carries both n and u, so the exchange's
        // number can be stored with our order.
        case 1:
            if (ok)
                sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::Published)
                                                    .set("@StatusId", db::Value())
                                                    .set("@ZembaOrderState", proc::ZembaOrderState::OnSale)
                                                    .set("@OrderId", n)
                                                    .set("@UniKey", u)
                                                    .set("@ZembaExchange", k));
            else
                reason("ZEMBA_ERROR_PUBLICATION", u);
            break;
        case 3:
            if (ok) {
                // Sent before GiveToDriver, so the accepted state is queued ahead of the driver's
                // own take.
                sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::Accepted)
                                                    .set("@ZembaOrderState", proc::ZembaOrderState::Accepted)
                                                    .set("@OrderId", n)
                                                    .set("@Command", 0)
                                                    .set("@ZembaExchange", k));
                // Success lets the driver who asked for the order have it; a failure takes it off
                // him through AcceptFailed, which also reports it to the database.
                owner_.GiveToDriver(n, k);
            } else {
                owner_.AcceptFailed(n, k);
            }
            break;
        // The answer to taking our own order back from sale. Once it is returned it is ours to
        // give, so success leads to GiveToDriver just as an acceptance does.
        case 6:
            if (ok) {
                sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::SetStates)
                                                    .set("@StatusId", db::Value())
                                                    .set("@ZembaOrderState", proc::ZembaOrderState::Returned)
                                                    .set("@OrderId", n)
                                                    .set("@Command", 0)
                                                    .set("@ZembaExchange", k));
                owner_.GiveToDriver(n, k);
            } else {
                // The order is still on the exchange, so the driver who was waiting for it must
                // not keep it.
                owner_.Detach(n, k);
                Log("ZEMBA: server return own order error  ZembaKey=" + std::to_string(n));
                // Without a cached record our key is unknown, and the failure is only in the log.
                if (ZakazRecord* z = CachedByExchangeKey(n))
                    reason("ZEMBA_RETURN_OWN_ERROR", z->UniKey);
            }
            break;
        // Giving a partner's order back works the other way round from the branch above: success
        // detaches the driver, while a failure leaves him the order and stores the reason.
        case 7:
            if (ok) {
                sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::ForeignReturned)
                                                    .set("@StatusId", db::Value())
                                                    .set("@ZembaOrderState", proc::ZembaOrderState::Returned)
                                                    .set("@OrderId", n)
                                                    .set("@Command", 0)
                                                    .set("@ZembaExchange", k));
                owner_.Detach(n, k);
            } else {
                if (ZakazRecord* z = CachedByExchangeKey(n))
                    reason("ZEMBA_RETURN_FOREIGN_ERROR", z->UniKey);
                Log("ZEMBA: server return foreign order error  ZembaKey=" + std::to_string(n));
            }
            break;
        default:
            break;
    }
}

// Passes a partner's order to the database only; the order cache is not touched here. Both rate
// flags come from Time0Km1Fixed2: 1 sets @isKmRate, 0 sets @isHourRate, and a fixed price, 2,
// leaves both at 0. An acceptor of -1 means none and goes as an empty value.
void TZembaClientKelvor::SaveForeignOrder(const ZembaOrderRecord& o) {
    sk::Sql().SendCommandToDataBase(
        Zemba(proc::P_Zemba::SaveForeign)
            .set("@OrderId", o.OrderId)
            .set("@StatusId", o.StatusId)
            .set("@STREETFROM", o.StreetFrom)
            .set("@STREETTO", o.StreetTo)
            .set("@AdditionalFrom", o.AdditionalFrom)
            .set("@AdditionalTo", o.AdditionalTo)
            .set("@ClientPhone", o.ClientPhone)
            .set("@CarrierType", o.CarrierType)
            .set("@Price", Amount(o.Price))
            .set("@isPredv", o.PreliminaryTime != 0 ? 1 : 0)
            .set("@PreliminaryTime", ExchangeTime(o.PreliminaryTime))
            .set("@AcceptTime", ExchangeTime(o.AcceptTime))
            .set("@WriteTime", ExchangeTime(o.WriteTime))
            .set("@Comment", o.Comment)
            .set("@Acceptor", o.Acceptor == -1 ? db::Value() : db::Value(o.Acceptor))
            .set("@PublisherPrice", Amount(o.PublisherComission))
            .set("@Publisher", o.Publisher)
            .set("@ComissionPrice", Amount(o.ServiceComission))
            .set("@ZembaOrderState", o.ZembaOrderState)
            .set("@isKmRate", o.Time0Km1Fixed2 == 1 ? 1 : 0)
            .set("@CityId", o.CityIdFrom)
            .set("@CityIdTo", o.CityIdTo)
            .set("@ZembaExchange", Settings.UEKey)
            .set("@LatFrom", static_cast<double>(o.LatitudeFrom))
            .set("@LonFrom", static_cast<double>(o.LongitudeFrom))
            .set("@LatTo", static_cast<double>(o.LatitudeTo))
            .set("@LonTo", static_cast<double>(o.LongitudeTo))
            .set("@isHourRate", o.Time0Km1Fixed2 == 0 ? 1 : 0));
}

// Handles the notice that an order on the exchange has gone to someone. Returns false when the
// notice is ignored: the order id is 0, or the cache says that the order was accepted.
bool TZembaClientKelvor::OrderTakenElsewhere(int orderId) {
    if (orderId == 0)
        return false;
    if (ZakazRecord* z = CachedByExchangeKey(orderId)) {
        // An order already accepted is not withdrawn, as that would take it from the driver who
        // has it.
        if (z->ZembaOrderState == proc::ZembaOrderState::Accepted)
            return false;
        // Drivers are told before the database call is sent, and from the cached record, which
        // still holds our key.
        if (z->UniKey != 0)
            owner_.host_.ExchangeWithdraw(z->UniKey,
                                          owner_.host_.ExchangeText("VOVOREZ_DRIVER_GET_ORDER_EARLY"),
                                          owner_.host_.ExchangeTellsTakenElsewhere());
    }
    // Sent for orders that are not cached too, since the database may hold them while the cache
    // does not.
    sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::TakenElsewhere)
                                        .set("@OrderId", orderId)
                                        .set("@StatusId", proc::ZakazPlace::Closed)
                                        .set("@ZembaOrderState", proc::ZembaOrderState::Lost)
                                        .set("@ZembaExchange", Settings.UEKey));
    return true;
}

// Writes the state of one order as the exchange reports it. It is called for every notice of
// reason 5 and, through CompareOrderState, for orders whose cached state differs.
void TZembaClientKelvor::UpdateOrderState(const ZembaOrderRecord& o) {
    // Both -1 and 0 stand for no partner here, so neither reaches the database as a key.
    auto keyOrNull = [](int v) { return v == -1 || v == 0 ? db::Value() : db::Value(v); };
    // The exchange's -1 means no status and is turned into our own None.
    const int state = o.StatusId == -1 ? proc::ZakazPlace::None : o.StatusId;
    sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::OrderState)
                                        .set("@OrderId", o.OrderId)
                                        .set("@Price", Amount(o.Price))
                                        .set("@Acceptor", keyOrNull(o.Acceptor))
                                        .set("@Publisher", keyOrNull(o.Publisher))
                                        .set("@StatusId", state)
                                        .set("@ClientPhone", TextOrNull(o.ClientPhone))
                                        .set("@TaxiNum", o.CarCallNumber)
                                        .set("@GOV_NUMBER", TextOrNull(o.CarDescription))
                                        .set("@GOV_NUMBER_Short", TextOrNull(o.CarGovNumber))
                                        .set("@ToCarMin", o.ToCarMin)
                                        .set("@PublisherPrice", Amount(o.PublisherComission))
                                        .set("@ComissionPrice", Amount(o.ServiceComission))
                                        .set("@ZembaExchange", Settings.UEKey)
                                        .set("@ZembaOrderState", o.ZembaOrderState));
}

// Writes a reported state only where it differs from the cached order. An order that is not cached
// is passed over, so this never brings a new one in.
void TZembaClientKelvor::CompareOrderState(const ZembaOrderRecord& o) {
    for (ZakazRecord& z : owner_.host_.ExchangeOrders()) {
        if (z.ZembaKey != o.OrderId || z.ZembaExchange != Settings.UEKey)
            continue;
        // For our own order the partner's side matters: state, price, acceptor and status. For a
        // partner's order only the state and the client's phone are compared, so a change of price
        // alone is not written from here.
        const bool same = z.isOwn ? z.ZembaOrderState == o.ZembaOrderState && z.PriceValue == o.Price &&
                                        z.ZembaAcceptor == o.Acceptor && z.ZAKAZPLACE == o.StatusId
                                  : z.ZembaOrderState == o.ZembaOrderState && z.Phone == o.ClientPhone;
        if (!same)
            UpdateOrderState(o);
    }
}

// The percentages pass through Amount as well and so keep two decimals: 7.125 is stored as 7.13.
void TZembaClientKelvor::SaveTariff(const ZembaTariffRecord& t) {
    sk::Sql().SendCommandToDataBase(Zemba(proc::P_Zemba::SaveTariff)
                                        .set("@Publisher", t.Publisher)
                                        .set("@CityId", t.CityId)
                                        .set("@TariffPublisherFixed", Amount(t.PublisherFixed))
                                        .set("@TariffPublisherPercent", Amount(t.PublisherPercent))
                                        .set("@TariffPublisherReturnForeit", Amount(t.PublisherReturnForeit))
                                        .set("@TariffServicePercent", Amount(t.ServicePercent))
                                        .set("@TariffServiceFixed", Amount(t.ServiceFixed))
                                        .set("@TariffServiceReturnForeit", Amount(t.ServiceReturnForeit))
                                        .set("@ZembaExchange", Settings.UEKey));
}

// ---- directories -------------------------------------------------------------------------

namespace {

// The rows of one directory table of a connection: key and compared texts (NULL reads as
// the empty text).
using TableRows = std::map<long long, std::vector<std::string>>;

// Fills rows with the stored texts of one exchange, in the order of the texts argument; callers
// read them back by position. The table name is joined into the query and must be a fixed name
// from the code, while the exchange is bound. False means the read failed and rows may be
// incomplete, so it must not be compared.
bool ReadTable(const std::string& who, const std::string& table, const char* key,
               const std::vector<const char*>& texts, int exchange, TableRows& rows) {
    return sk::Sql().RunLoader(who, "ZEMBA: " + who + " error ", [&](db::Connection& c) {
        db::Recordset rs =
            c.query("SELECT * FROM " + table + " WHERE ZembaExchange = ?", {db::Value(exchange)});
        for (; !rs.eof(); rs.next()) {
            const long long k = rs[key].asInt();
            if (rows.count(k))
                continue;  // the first row of a key is the one compared
            std::vector<std::string>& v = rows[k];
            for (const char* t : texts) v.push_back(rs[t].asText());
        }
    });
}

}  // namespace

// Compares the exchange's cities with the stored ones and sends a call for each difference:
// NewCity for an unknown id, RenameCity for a changed name. Stored cities that the exchange no
// longer lists are left alone. False comes only from a failed read; taking that for an empty table
// would send every city as new.
bool TZembaClientKelvor::SyncZembaCity() {
    TableRows rows;
    if (!ReadTable("SyncZembaCity", "ZembaCity", "CityId", {"CityName"}, Settings.UEKey, rows))
        return false;
    for (const auto& [id, name] : SnapshotCityDirectory()) {
        auto it = rows.find(id);
        // The id is looked up before the name is read; it->second[0] is the CityName column, the
        // only text asked for.
        if (it != rows.end() && it->second[0] == name)
            continue;
        sk::Sql().SendCommandToDataBase(
            Zemba(it == rows.end() ? proc::P_Zemba::NewCity : proc::P_Zemba::RenameCity)
                .set("@CityId", id)
                .set("@ZembaExchange", Settings.UEKey)
                .set("@CityName", name));
    }
    return true;
}

// Works as SyncZembaCity does, on the carrier types; its result also decides whether the services
// are synced.
bool TZembaClientKelvor::SyncZembaCarrierType() {
    TableRows rows;
    if (!ReadTable("SyncZembaCarrierType", "ZembaCarrierType", "CarrierType", {"CarrierTypeName"},
                   Settings.UEKey, rows))
        return false;
    for (const auto& [id, name] : SnapshotCarrierTypeDirectory()) {
        auto it = rows.find(id);
        if (it != rows.end() && it->second[0] == name)
            continue;
        sk::Sql().SendCommandToDataBase(
            Zemba(it == rows.end() ? proc::P_Zemba::NewCarrierType : proc::P_Zemba::RenameCarrierType)
                .set("@CarrierType", id)
                .set("@ZembaExchange", Settings.UEKey)
                .set("@CarrierTypeName", name));
    }
    return true;
}

// Syncs the partner services and then asks for their tariffs. It relies on the city directory
// having been received, as the tariffs are asked for by city.
bool TZembaClientKelvor::SyncZembaTaxi() {
    TableRows rows;
    if (!ReadTable("SyncZembaTaxi", "ZembaTaxi", "ClientId", {"TaxiName", "DispatchPhone"}, Settings.UEKey,
                   rows))
        return false;
    for (const auto& [id, service] : SnapshotClientDbDirectory()) {
        auto it = rows.find(id);
        // The stored TaxiName is compared with ShortName and DispatchPhone with Comment: the
        // exchange's Comment holds what our table keeps as the phone. The parameters below follow
        // the same pairing. A difference in either text sends the whole service again.
        const bool same =
            it != rows.end() && it->second[0] == service.ShortName && it->second[1] == service.Comment;
        if (!same)
            sk::Sql().SendCommandToDataBase(
                Zemba(it == rows.end() ? proc::P_Zemba::NewTaxi : proc::P_Zemba::UpdateTaxi)
                    .set("@ClientPhone", service.Comment)
                    .set("@Comment", service.ShortName)
                    .set("@ZembaExchange", Settings.UEKey)
                    .set("@UniKey", service.ClientId));
        // Outside the comparison on purpose of the tariffs: they are asked for even when the
        // service itself is unchanged. One request goes out per service and city, so 30 services
        // and 20 cities make 600.
        for (const auto& city : SnapshotCityDirectory())
            GetTariffByPubisherAndAcceptor(service.ClientId, -1, city.first);
    }
    return true;
}

}  // namespace mobgate
