/*
 * Loads an order with its lists through stored procedures and writes it back as one unit.
 * SaveZakaz writes the row first, because the key it yields is what the events, fines, services,
 * PIN, route and requirements are stored under, and the commit comes only after the last of them.
 * Each operation has a form taking a TOrderRoad (connection and user key); the short forms build
 * one from the session, and those for save, lock and unlock also hand failures to connection
 * recovery. LogError and Recover share one process-wide record of the last failure. Load and
 * delete let exceptions through, while the other operations turn them into a result.
 */
#include "desktop/orders/card/order_road.h"
#include "database/procedures/codes/P_PackCodes.h"

#include <exception>

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_ComplexTrack.h"
#include "database/procedures/codes/P_FINE.h"
#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "database/procedures/codes/base_up.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/card/order_data.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

using db::Call;
using db::Value;

// Function-local static, so the hook exists from its first use. While nothing is set the
// std::function is empty and tests false, which makes Step do nothing.
std::function<void(std::string_view)>& FailureHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

// Announces a part of the save to the hook. Steps run inside SaveZakaz's try, so a hook that
// throws a std::exception makes the save fail at that point, with no commit.
void Step(std::string_view name) {
    if (FailureHook())
        FailureHook()(name);
}

std::string S(const QString& s) {
    return s.toStdString();
}
QString Q(const Value& v) {
    return QString::fromStdString(v.asText());
}

// The record marks "no reference" with key 0; the database gets NULL for it instead of a key that
// points nowhere.
Value KeyOrNull(std::int64_t key) {
    return key == 0 ? Value() : Value(key);
}
// 0 is the record's mark for a coordinate that is not set, so it is stored as NULL and not as a
// real position.
Value CoordOrNull(double v) {
    return v == 0 ? Value() : Value(v);
}
// An absent date is still sent, as NULL. The hour pay and event dates are handled differently:
// without a value their parameter is left out of the call.
Value DateOrNull(const std::optional<db::DateTime>& d) {
    return d ? Value(*d) : Value();
}
std::optional<db::DateTime> OptDate(const Value& v) {
    return v.asOptionalDateTime();
}

// The row's parameters, assigned as the insert lists them; the update leaves out the order
// source (an order's source is never rewritten).
void FillRow(Call& c, const TZakazRecord& r, const TOrderRoad& road, bool isNew) {
    c.set("@OtkazClienta", KeyOrNull(r.OtkazClienta));
    c.set("@STREETFROM", S(r.STREETFROM));
    c.set("@STREETTO", S(r.STREETTO));
    c.set("@ZoneFrom", KeyOrNull(r.ZONEFROM));
    c.set("@ZoneTo", KeyOrNull(r.ZONETO));
    c.set("@GeoTo", KeyOrNull(r.GeoTo));
    c.set("@GeoFrom", KeyOrNull(r.GeoFrom));
    c.set("@PREDV_DATETIME", DateOrNull(r.PREDV_DATETIME));
    // Only the value sent is trimmed; the record in memory keeps its blanks.
    c.set("@HOUSEFROM", S(r.HOUSEFROM.trimmed()));
    c.set("@HOUSETO", S(r.HOUSETO));
    c.set("@PRICE", r.PRICE);
    c.set("@ClientTel", S(StripPhone(r.CLIENTTEL)));
    c.set("@PhoneKey", KeyOrNull(r.PhoneKey));
    c.set("@TAXINUM", r.TAXINUM);
    c.set("@Driver", KeyOrNull(r.DRIVER));
    // A negative time goes out as 0, so -5 is stored as 0; the record itself is not corrected.
    c.set("@TIMETOCLIENT", r.TIMETOCLIENT < 0 ? 0 : r.TIMETOCLIENT);
    c.set("@PLACE", S(r.PLACE));
    c.set("@OTHER", S(r.OTHER));
    c.set("@PREDV_MIN", r.PREDV_MIN);
    c.set("@ZakazPlace", r.ZakazPlace);
    c.set("@V_OPERATOR", r.V_OPERATOR);
    c.set("@V_RADIST", r.V_RADIST);
    c.set("@vip", KeyOrNull(r.vip));
    c.set("@ZAKAZ_TYPE", r.ZAKAZ_TYPE);
    // Sent as the number 1 or 0, and LoadZakaz reads it back by comparing with 1; keep the two in
    // step.
    c.set("@hourpay", r.hourpay ? 1 : 0);
    c.set("@CloseOrderInFlight", r.CloseOrderInFlight);
    c.set("@KmBeginHourPay", r.KmBeginHourPay);
    c.set("@KmEndHourPay", r.KmEndHourPay);
    c.set("@GetAddSum", r.GetAddSum);
    // The hour pay dates are passed only when present, so an empty one is not sent as NULL the way
    // @PREDV_DATETIME is.
    if (r.DateBeginHourPay)
        c.set("@DateBeginHourPay", *r.DateBeginHourPay);
    if (r.DateEndHourPay)
        c.set("@DateEndHourPay", *r.DateEndHourPay);
    c.set("@ModuleType", r.ModuleType);
    c.set("@isPredv", r.isPredv);
    c.set("@isAutoFineEnabled", r.isAutoFineEnabled);
    c.set("@DiscountVIPKey", KeyOrNull(r.DiscountVIPKey));
    c.set("@DiscountPhoneKey", KeyOrNull(r.DiscountPhoneKey));
    c.set("@isDiscount", r.isDiscount);
    c.set("@PriceFull", r.PriceFull);
    c.set("@isKmEnabled", r.isKmEnabled);
    c.set("@HourPayType", r.HourPayType);
    c.set("@isComplexEnabled", r.isComplexEnabled);
    c.set("@Rate", r.Rate);
    c.set("@isClearing", r.isClearing);
    c.set("@isTaximeter", r.isTaximeter);
    c.set("@isAddMinPrice", r.isAddMinPrice);
    if (isNew)
        c.set("@OrderSrc", KeyOrNull(r.OrderSrc));
    c.set("@LPSrc", r.LPSrc);
    c.set("@Card", KeyOrNull(r.Card));
    c.set("@StreetFromKey", KeyOrNull(r.StreetFromKey));
    c.set("@LonFrom", CoordOrNull(r.LonFrom));
    c.set("@LatFrom", CoordOrNull(r.LatFrom));
    c.set("@LonTo", CoordOrNull(r.LonTo));
    c.set("@LatTo", CoordOrNull(r.LatTo));
    c.set("@CurrentUserUniKey", road.userKey);
    c.set("@PreCalculatedPrice", r.PreCalculatedPrice);
}

// The event moments, sent only when one differs from what was loaded (nothing for a new order).
void SaveEvents(Call& c, const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    // Optionals compare by presence as well as value: two empty moments are equal, an empty and a
    // set one differ.
    const bool changed = r.DateBegin != r.DateBeginLoaded || r.DateTaxiWait != r.DateTaxiWaitLoaded ||
                         r.DateTaxiGo != r.DateTaxiGoLoaded;
    if (!changed)
        return;
    Step("events");
    // This is the Call that has just written the row, given a new @R and key. SaveZakaz must
    // therefore have read the inserted key out of it before coming here.
    c.set("@R", proc::base_up::Events).set("@UniKey", key);
    // Once one moment has changed, all that are set are sent, the unchanged ones included.
    if (r.DateBegin)
        c.set("@DateBegin", *r.DateBegin);
    if (r.DateTaxiWait)
        c.set("@DateTaxiWait", *r.DateTaxiWait);
    if (r.DateTaxiGo)
        c.set("@DateTaxiGo", *r.DateTaxiGo);
    road.conn->execute(c);
}

// Stored fines are deleted when flagged and otherwise left alone; unstored ones are charged unless
// flagged. A stored fine is never rewritten, so a change to its price in the card would not be
// saved here.
void SaveFines(const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    Step("fines");
    for (const TFine& f : r.fines) {
        // A fine added and removed again in the card never reaches the database.
        if (f.flag && f.FineKey != 0) {
            Call c("P_FINE");
            c.set("@R", proc::P_FINE::DeleteCharge).set("@UNIKEY", f.FineKey);
            road.conn->execute(c);
        } else if (!f.flag && f.FineKey == 0) {
            Call c("P_FINE");
            // @UNIKEY means something else than in the delete above: here it carries the fine
            // type, and the order goes in @BASE.
            c.set("@R", proc::P_FINE::ChargeOrder).set("@BASE", key).set("@UNIKEY", f.FineType);
            // The fine's price is held as text, so it is converted to currency through a Value
            // before it is sent.
            c.set("@PRICE", Value(S(f.Price)).asCurrency()).set("@UserKey", road.userKey);
            road.conn->execute(c);
        }
    }
}

// Names the driver explicitly, because the order row written earlier in the same transaction may
// already carry another driver or none.
void SaveRemovalFine(const TDriverRemovalFine& f, std::int32_t key, const TOrderRoad& road) {
    Step("removal fine");
    Call c("P_FINE");
    c.set("@R", proc::P_FINE::ChargeRemovedDriver)
        .set("@BASE", key)
        .set("@Driver", f.Driver)
        .set("@UserKey", road.userKey);
    c.set("@PRICE", f.Price).set("@Comment", S(f.Comment));
    road.conn->execute(c);
}

// Works like the fines: a stored row marked by flag2 is deleted, an unmarked entry without a row
// is added, the rest is left as it is.
void SaveServices(const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    Step("services");
    for (const TAdditionalService& s : r.services) {
        if (s.flag2 && s.RowKey != 0) {
            Call c("P_OtherServicesDriver");
            c.set("@R", proc::P_OtherServicesDriver::Delete).set("@KEY", s.RowKey);
            // An entry with no service chosen (ServiceKey 0) is skipped, so an empty line in the
            // list adds nothing.
            road.conn->execute(c);
        } else if (!s.flag2 && s.RowKey == 0 && s.ServiceKey != 0) {
            Call c("P_OtherServicesDriver");
            // @Key is the service here, whereas the delete passes the stored row's key. The
            // addition is sent as not set by the driver, whatever flag1 holds.
            c.set("@R", proc::P_OtherServicesDriver::Add)
                .set("@OrderKey", key)
                .set("@Key", s.ServiceKey)
                .set("@isSetByDriver", 0);
            road.conn->execute(c);
        }
    }
}

// The code is taken and the contract bound only now, so a cancelled card uses nothing up.
void SavePinAndContract(const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    Step("pin");
    // Builds a fresh Call for each request, so parameters of one, such as @PackEnabled or
    // @Contract, cannot carry over into the next. The order key is common to them all and is added
    // here.
    auto run = [&](auto&& fill) {
        Call c("P_PackCodes");
        fill(c);
        c.set("@Zakaz", key);
        road.conn->execute(c);
    };
    // A replaced code is handled before the new one. With 5 loaded and 7 now, 5 is sent with
    // @PackEnabled 1, then 7 with 0; with 5 loaded and 0 now, only the first call is made.
    if (r.PINLoaded != 0 && r.PINLoaded != r.PIN)
        run([&](Call& c) {
            c.set("@R", proc::P_PackCodes::Take).set("@UniKey", r.PINLoaded).set("@PackEnabled", 1);
        });
    // There is no comparison with PINLoaded here, so an unchanged code is sent again on each save.
    if (r.PIN != 0)
        run([&](Call& c) {
            c.set("@R", proc::P_PackCodes::Take).set("@UniKey", r.PIN).set("@PackEnabled", 0);
        });
    // The old contract is unbound before the current one is bound. With 3 loaded and 0 now, the
    // order is only unbound; with 3 both times, it is only bound again.
    if (r.ContractLoaded > 0 && r.ContractLoaded != r.Contract)
        run([&](Call& c) { c.set("@R", proc::P_PackCodes::UnbindOrder).set("@Contract", r.ContractLoaded); });
    if (r.Contract > 0)
        run([&](Call& c) {
            c.set("@R", proc::P_PackCodes::BindOrder)
                .set("@UniKey", KeyOrNull(r.PIN))
                .set("@Contract", r.Contract);
        });
}

// Position is not compared here, as a TComplexTrack does not hold it; SaveRoute checks it
// separately.
bool SamePoint(const TComplexTrack& a, const TComplexTrack& b) {
    return a.Street == b.Street && a.MStreetbegin == b.MStreetbegin && a.MStreetEnd == b.MStreetEnd &&
           a.TrackType == b.TrackType && a.House == b.House && a.Price == b.Price;
}

// Shared by the update and the insert so that both write the same columns. position counts from 1.
void SetPoint(Call& c, const TComplexTrack& t, int position) {
    c.set("@Street", S(t.Street)).set("@TrackType", t.TrackType).set("@Price", t.Price);
    c.set("@MStreetbegin", S(t.MStreetbegin)).set("@MStreetEnd", S(t.MStreetEnd)).set("@Position", position);
    c.set("@House", S(t.House)).set("@lat", CoordOrNull(t.lat)).set("@lon", CoordOrNull(t.lon));
}

// Only what changed is written: a stored point that differs (or moved) is updated, one no
// longer in the route deleted, a new one inserted.
void SaveRoute(const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    Step("route");
    // The stored route is read again inside the transaction, so the differences are taken against
    // what the database holds now and not against what the card once loaded.
    const std::vector<TComplexTrack> stored = key != 0 ? LoadRoute(road, key) : std::vector<TComplexTrack>{};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const TComplexTrack& old = stored[i];
        // 0 means the stored point is no longer in the route; otherwise this becomes its new
        // place, counted from 1. Points beyond kMaxRoutePoints are not searched, so a stored one
        // that ended up there is deleted.
        int position = 0;
        for (std::size_t j = 0; j < r.route.size() && j < static_cast<std::size_t>(kMaxRoutePoints); ++j)
            if (r.route[j].UniKey == old.UniKey)
                position = static_cast<int>(j) + 1;
        Call c("P_ComplexTrack");
        if (position == 0) {
            c.set("@R", proc::P_ComplexTrack::Delete).set("@UniKey", old.UniKey);
            road.conn->execute(c);
            continue;
        }
        const TComplexTrack& now = r.route[static_cast<std::size_t>(position - 1)];
        // The index in the stored list serves as the old place. With A, B, C stored and B removed,
        // A is skipped, B deleted, and C, third before and second now, is saved with position 2
        // although its content is the same.
        if (SamePoint(now, old) && static_cast<std::size_t>(position) == i + 1)
            continue;
        c.set("@R", proc::P_ComplexTrack::Save).set("@Zakaz", key).set("@UniKey", old.UniKey);
        SetPoint(c, now, position);
        road.conn->execute(c);
    }
    // Second pass, for points without a stored row. It comes after the loop above, so deletions
    // and moves are sent before insertions.
    for (std::size_t j = 0; j < r.route.size() && j < static_cast<std::size_t>(kMaxRoutePoints); ++j) {
        const TComplexTrack& t = r.route[j];
        // Points of type 0 are not inserted, but they still count in j, so the points after them
        // keep their place in the list.
        if (t.UniKey != 0 || t.TrackType == 0)
            continue;
        Call c("P_ComplexTrack");
        c.set("@R", proc::P_ComplexTrack::Add).set("@Zakaz", key);
        SetPoint(c, t, static_cast<int>(j) + 1);
        road.conn->execute(c);
    }
}

// Brings the stored links to the wanted isSelected state. A selected requirement that is already
// linked is sent again only if it has a range value, and then whether or not that value changed.
void SaveRequirements(const TZakazRecord& r, std::int32_t key, const TOrderRoad& road) {
    Step("requirements");
    for (const TCarRequirement& q : r.requirements) {
        int code = 0;
        if (!q.isSelected && q.LinkKey != 0)
            code = proc::P_CarRequirements::TakeFromOrder;
        else if (q.isSelected && q.LinkKey != 0 && q.isRangeValue)
            code = proc::P_CarRequirements::SaveOrderValue;
        else if (q.isSelected && q.LinkKey == 0)
            code = proc::P_CarRequirements::GiveToOrder;
        // Code 0 means the stored state already matches: not selected and not linked, or selected,
        // linked and without a range value.
        if (code == 0)
            continue;
        Call c("P_CarRequirements");
        // @UniKey is the requirement itself; LinkKey only decides which code is used and is not
        // sent.
        c.set("@R", code).set("@UniKey", q.RequireKey).set("@CurrentUserUniKey", road.userKey);
        c.set("@OrderKey", key).set("@ValueFrom", q.Value);
        road.conn->execute(c);
    }
}

// The last failure of the road, for the data module's connection recovery.
struct LastFailure {
    QString text;
    bool connectionLost = false;
};
// One instance for the whole process, overwritten by each LogError and not cleared by a success.
// Its content is meaningful only right after a failed call.
LastFailure& Last() {
    static LastFailure last;
    return last;
}

// Besides logging, this fills the record that Recover reads, so it must run before Recover. An
// exception that is not a DbError counts as no loss of connection.
void LogError(const QString& where, const std::exception& e) {
    Last().text = QString::fromUtf8(e.what());
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    Last().connectionLost = dbe && dbe->connectionLost();
    LogLine(where + QStringLiteral("Ошибка ") + Last().text);
}

// The data module's overloads hand a failure of the lock calls, and a lost connection of
// any call, to its connection recovery.
void Recover(bool always) {
    // Without a current link nothing is done. `always` is true for the lock calls; a failed save
    // passes false and recovers only if the connection was lost.
    if (TDbLink::Current() && (always || Last().connectionLost))
        DbLink().RestoreConnection(Last().text);
}

}  // namespace

// Built anew for each call, so it picks up the session's current connection and user. The
// connection is only pointed to, not owned.
TOrderRoad RoadFromDM() {
    return TOrderRoad{&DbLink().conn(), Session().user.CurrentUserUniKey};
}

// Returns nullopt when there is no such order; a database error is thrown to the caller.
std::optional<TZakazRecord> LoadZakaz(const TOrderRoad& road, std::int32_t orderKey) {
    Call call("base_up");
    call.set("@R", proc::base_up::Read).set("@UniKey", orderKey);
    db::Recordset rs = road.conn->open(call);
    if (rs.empty())
        return std::nullopt;
    // Short readers by column name, one for each type of field.
    auto i = [&](const char* c) { return rs.value(c).asInt32(); };
    auto t = [&](const char* c) { return Q(rs.value(c)); };
    auto b = [&](const char* c) { return rs.value(c).asBool(); };
    auto d = [&](const char* c) { return rs.value(c).asDouble(); };
    auto m = [&](const char* c) { return rs.value(c).asCurrency(); };
    auto dt = [&](const char* c) { return OptDate(rs.value(c)); };
    TZakazRecord r;
    r.UniKey = orderKey;
    r.OrderSrc = i("OrderSrc");
    r.LPSrc = i("LPSrc");
    r.PLACE_NAME = t("PLACE_NAME");
    // PIN, contract and the three event moments are kept twice. The Loaded copy must stay
    // untouched while the card is edited, since the save compares against it.
    r.PIN = r.PINLoaded = i("PIN");
    r.Contract = r.ContractLoaded = i("Contract");
    r.ZembaKey = i("ZembaKey");
    r.ZembaOrderState = i("ZembaOrderState");
    r.isOwn = b("isOwn");
    r.OtkazClienta = i("OtkazClienta");
    r.vip = i("vip");
    r.STREETFROM = t("STREETFROM");
    r.StreetFromKey = i("StreetFromKey");
    r.STREETTO = t("STREETTO");
    r.ZONEFROM = i("ZONEFROM");
    r.GeoFrom = i("GeoFrom");
    r.ZONETO = i("ZONETO");
    r.GeoTo = i("GeoTo");
    r.LatFrom = d("LatFrom");
    r.LonFrom = d("LonFrom");
    r.LatTo = d("LatTo");
    r.LonTo = d("LonTo");
    r.PREDV_DATETIME = dt("PREDV_DATETIME");
    r.PRICE = m("PRICE");
    r.ClearingPrice = m("ClearingPrice");
    r.TIMETOCLIENT = i("TIMETOCLIENT");
    r.PREDV_MIN = i("PREDV_MIN");
    // The texts come back exactly as stored: no letter is changed on the way.
    r.PLACE = t("PLACE");
    r.OTHER = t("OTHER");
    r.TAXINUM = i("TAXINUM");
    r.HOUSEFROM = t("HOUSEFROM");
    r.HOUSETO = t("HOUSETO");
    r.ZakazPlace = i("ZakazPlace");
    r.V_OPERATOR = i("V_OPERATOR");
    r.V_RADIST = i("V_RADIST");
    r.DateBegin = r.DateBeginLoaded = dt("DateBegin");
    r.DateTaxiWait = r.DateTaxiWaitLoaded = dt("DateTaxiWait");
    r.DateTaxiGo = r.DateTaxiGoLoaded = dt("DateTaxiGo");
    r.DateIn = dt("DateIn");
    r.LASTUPDATE = dt("LASTUPDATE");
    r.ZAKAZ_TYPE = i("ZAKAZ_TYPE");
    r.DateBeginHourPay = dt("DateBeginHourPay");
    r.DateEndHourPay = dt("DateEndHourPay");
    r.KmBeginHourPay = d("KmBeginHourPay");
    r.KmEndHourPay = d("KmEndHourPay");
    r.isKmEnabled = b("isKmEnabled");
    r.HourPayType = i("HourPayType");
    r.isComplexEnabled = b("isComplexEnabled");
    r.isAddMinPrice = b("isAddMinPrice");
    r.DRIVER = i("DRIVER");
    r.GOV_NUMBER = t("GOV_NUMBER");
    r.DriverCarType = i("DriverCarType");
    r.DriverFIO = t("DriverFIO");
    r.GetAddSum = m("GetAddSum");
    r.isPredv = b("isPredv");
    r.isAutoFineEnabled = b("isAutoFineEnabled");
    r.PriceFull = m("PriceFull");
    r.Rate = i("Rate");
    r.isClearing = b("isClearing");
    r.Debt = m("Debt");
    // Only the value 1 turns hour pay on; any other number reads as off.
    r.hourpay = i("hourpay") == 1;
    r.isTaximeter = b("isTaximeter");
    r.PhoneKey = i("PhoneKey");
    r.CLIENTTEL = t("CLIENTTEL");
    r.isDiscount = b("isDiscount");
    r.ModuleType = i("ModuleType");
    r.PreCalculatedPrice = m("PreCalculatedPrice");
    r.Card = i("Card");
    // Without a client card these four fields keep the record's defaults.
    if (r.Card != 0) {
        r.Discount = d("Discount");
        r.ActiveBalance = m("ActiveBalance");
        r.CardNumber = t("CardNumber");
        r.CardSum = m("CardSum");
    }
    r.DiscountVIPKey = i("DiscountVIPKey");
    r.DiscountPhoneKey = i("DiscountPhoneKey");
    r.CloseOrderInFlight = i("CloseOrderInFlight");

    // The lists are read only after the row was found, so a missing order costs a single call.
    r.fines = LoadFines(road, orderKey);
    r.services = LoadServices(road, orderKey);
    r.requirements = LoadRequirements(road, orderKey);
    r.route = LoadRoute(road, orderKey);
    return r;
}

// Unlike the short forms for saving and locking, this one makes no attempt at recovery; an
// exception goes to the caller.
std::optional<TZakazRecord> LoadZakaz(std::int32_t orderKey) {
    return LoadZakaz(RoadFromDM(), orderKey);
}

// On success rec receives only its order key: entries just added to the lists keep key 0 and the
// Loaded fields keep their old values. Load the order again before saving it a second time, or its
// new fines and services would be added twice.
TSaveResult SaveZakaz(const TOrderRoad& road, TZakazRecord& rec, bool isNew) {
    TSaveResult out;
    try {
        // Everything up to the commit runs on this connection inside the transaction, so a throw
        // from any step skips the commit for all of them.
        db::Transaction tx(*road.conn);
        Step("row");
        Call c("base_up");
        c.set("@R", isNew ? proc::base_up::Insert : proc::base_up::Update);
        // An insert gets its key back through @UniKey; an update passes the key it already has.
        if (isNew)
            c.out("@UniKey");
        else
            c.set("@UniKey", rec.UniKey);
        FillRow(c, rec, road, isNew);
        road.conn->execute(c);
        const std::int32_t key = isNew ? c.get("@UniKey").asInt32() : rec.UniKey;
        // A call that went through but gave no usable key is turned into an exception, so it takes
        // the same failure path as a database error.
        if (key <= 0)
            throw db::DbError("Заказ не записан");

        if (rec.writeEvents)
            SaveEvents(c, rec, key, road);
        if (rec.writeFines)
            SaveFines(rec, key, road);
        // Does not depend on writeFines: the removal fine is charged even when the fines tab is
        // hidden.
        if (rec.removalFine)
            SaveRemovalFine(*rec.removalFine, key, road);
        if (rec.writeServices)
            SaveServices(rec, key, road);
        // Has no switch of its own; it runs on each save and decides by itself which calls are
        // needed.
        SavePinAndContract(rec, key, road);
        if (rec.writeRoute)
            SaveRoute(rec, key, road);
        if (rec.writeRequirements)
            SaveRequirements(rec, key, road);
        // The result and rec.UniKey are set only after the commit. If the commit throws, the save
        // is reported as failed, and a new record still has key 0 and can be saved as new again.
        tx.commit();
        out.ok = true;
        out.orderKey = key;
        rec.UniKey = key;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Base SaveZakaz "), e);
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    // The lock is released only after the commit. A failed save has returned above and keeps it,
    // so the card can go on editing. A failure to unlock is logged but does not turn the save into
    // a failure.
    if (!isNew)
        UnlockZakaz(road, rec.UniKey);
    LogLine(QStringLiteral("%1 AddHistory%2:выполнение CurrentUserUniKey=%3")
                .arg(isNew ? QStringLiteral("AddNewZakaz") : QStringLiteral("EditZakaz"))
                .arg(out.orderKey)
                .arg(road.userKey));
    return out;
}

// Recovery is tried only for a lost connection; after other errors, such as a refused row, the
// connection is left as it is.
TSaveResult SaveZakaz(TZakazRecord& rec, bool isNew) {
    TSaveResult r = SaveZakaz(RoadFromDM(), rec, isNew);
    if (!r.ok)
        Recover(false);
    return r;
}

// Refused means the database answered but did not grant the lock; Failed means the call itself
// threw.
TLockResult LockZakaz(const TOrderRoad& road, std::int32_t orderKey) {
    try {
        Call c("LOCK_ROW");
        c.set("@R", proc::LOCK_ROW::Lock).set("@UNIKEY", orderKey).set("@UNIKEY_USER", road.userKey);
        db::Recordset rs = road.conn->open(c);
        // Only ret = 1 grants the lock. An empty answer counts as a refusal, and ret is then not
        // read.
        return !rs.empty() && rs.value("ret").asInt() == 1 ? TLockResult::Granted : TLockResult::Refused;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("LockBaseRow "), e);
        return TLockResult::Failed;
    }
}

// Recovers after any failed call, but not after a refusal, which is a normal answer.
TLockResult LockZakaz(std::int32_t orderKey) {
    const TLockResult r = LockZakaz(RoadFromDM(), orderKey);
    if (r == TLockResult::Failed)
        Recover(true);
    return r;
}

// True means only that the call went through; no answer is read from the procedure.
bool UnlockZakaz(const TOrderRoad& road, std::int32_t orderKey) {
    try {
        Call c("LOCK_ROW");
        c.set("@R", proc::LOCK_ROW::Unlock).set("@UNIKEY", orderKey).set("@UNIKEY_USER", road.userKey);
        road.conn->execute(c);
        return true;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("LockBaseRow "), e);
        return false;
    }
}

bool UnlockZakaz(std::int32_t orderKey) {
    const bool ok = UnlockZakaz(RoadFromDM(), orderKey);
    if (!ok)
        Recover(true);
    return ok;
}

// A refusal comes back as a result with the procedure's comment; a database error is not caught
// here and reaches the caller.
TDeleteResult DeleteZakaz(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("LOCK_ROW");
    // @UNIKEY works both ways: it carries the order key in and comes back as 1 when the order was
    // deleted.
    c.set("@R", proc::LOCK_ROW::Delete)
        .out("@UNIKEY", orderKey)
        .set("@UNIKEY_USER", road.userKey)
        .out("@Comment");
    road.conn->execute(c);
    TDeleteResult out;
    out.deleted = c.get("@UNIKEY").asInt() == 1;
    if (!out.deleted)
        out.comment = Q(c.get("@Comment"));
    return out;
}

// Adds no recovery: exceptions pass straight through to the caller.
TDeleteResult DeleteZakaz(std::int32_t orderKey) {
    return DeleteZakaz(RoadFromDM(), orderKey);
}

// Profile types 0 and 1 mark the order as seen by the operator, 2 as seen by radio. Any other type
// returns false without a call, the same value as for a failed call.
bool MarkOrderSeen(const TOrderRoad& road, std::int32_t orderKey, int userProfileType) {
    int code = 0;
    if (userProfileType == 0 || userProfileType == 1)
        code = proc::LOCK_ROW::SeenByOperator;
    else if (userProfileType == 2)
        code = proc::LOCK_ROW::SeenByRadio;
    if (code == 0)
        return false;
    try {
        Call c("LOCK_ROW");
        // The user is sent as NULL here, unlike in the lock and unlock calls, which pass the
        // user's key.
        c.set("@R", code).set("@UNIKEY", orderKey).set("@UNIKEY_USER", Value());
        road.conn->execute(c);
        return true;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Base DM.LockRow "), e);
        return false;
    }
}

// Replaces the previous hook for the whole process; passing an empty function turns it off.
void SetOrderRoadFailureHook(std::function<void(std::string_view)> hook) {
    FailureHook() = std::move(hook);
}

}  // namespace dorvik::desktop
