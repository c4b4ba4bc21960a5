// Tariffs: the tariff rows, their sub-lists (extra services, exit types), the links to taxi
// services and the driver tariffs made from a tariff.
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/new_records.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The columns the tariff editor writes, in the order it passes them.
const std::vector<ColumnDecl>& RateColumns() {
    // Save and the parameter list in reg both use these columns, so an entry added here becomes a
    // parameter and a saved column at once. OtherServiceCount is deliberately absent:
    // CountServices maintains it, and listing it would let Save overwrite the count with whatever
    // the editor passed.
    static const std::vector<ColumnDecl> cols{
        {"RateName", Kind::Text},
        {"isEnabled", Kind::Flag},
        {"ZAKAZ_TYPE", Kind::Key},
        {"TimeBegin", Kind::Time},
        {"TimeEnd", Kind::Time},
        {"TimeEnabled", Kind::Flag},
        {"base_price", Kind::Number},
        {"HourPrice", Kind::Money},
        {"MinHourPrice", Kind::Money},
        {"OneKmHourPrice", Kind::Money},
        {"ZaezdPrice", Kind::Money},
        {"BigZaezdPrice", Kind::Money},
        {"MaxKm", Kind::Whole},
        {"DefaultPrice", Kind::Money},
        {"MaxDiscountPercent", Kind::Whole},
        {"KmIncluded", Kind::Number},
        {"isCreateComplexTrackAuto", Kind::Flag},
        {"hourpayDef", Kind::Flag},
        {"isKmEnabledDef", Kind::Flag},
        {"isComplexEnabled", Kind::Flag},
        {"isClearing", Kind::Flag},
        {"HourPayType", Kind::Whole},
        {"isAddMinPrice", Kind::Flag},
        {"isDiscountZeroPrice", Kind::Flag},
        {"taxi_taksa", Kind::Money},
        {"TaksaType", Kind::Key},
        {"taxi_calc", Kind::Money},
        {"taxi_percent", Kind::Number},
        {"isAutoStartGPS", Kind::Flag},
        {"GPSLimitSpeedTo", Kind::Number},
        {"GPSLimitTimeTo", Kind::Whole},
        {"GPSLimitSpeedFrom", Kind::Number},
        {"GPSLimitTimeFrom", Kind::Whole},
        {"StopPrice", Kind::Money},
        {"GPSNoSatTime", Kind::Whole},
        {"TIMETOCLIENT", Kind::Whole},
        {"PriceRoundType", Kind::Whole},
        {"TaximeterStartZakazPlaceBegin", Kind::Key},
        {"base_sum_add", Kind::Money},
        {"PriceLanding", Kind::Money},
        {"isTaximeter", Kind::Flag},
        {"isCheckGPSExists", Kind::Flag},
        {"JMinPrice", Kind::Number},
        {"OrderPlaceEnterKmBegin", Kind::Key},
        {"isShowClientCard", Kind::Flag},
        {"isShowDiscount", Kind::Flag},
        {"isPredvWaitConfirm", Kind::Flag},
        {"isPredvTimerSetActive", Kind::Flag},
        {"PredvWaitConfirm", Kind::Whole},
        {"isTaximeterStartGPXCalcType", Kind::Key},
        {"RecalcInterCity", Kind::Flag},
        {"PriceRoundMethod", Kind::Whole},
        {"isDisableTaximeterByPrice", Kind::Flag},
        {"isEnterClientCard", Kind::Flag},
        {"isClearingShowPrice", Kind::Flag},
        {"isSetGeoTo", Kind::Flag},
        {"isWEB", Kind::Flag},
        {"RateNameWEB", Kind::Text},
        {"RateWEBComments", Kind::Text},
        {"PriceRoundValue", Kind::Whole},
        {"MinutesIncluded", Kind::Whole},
        // The editor's taximeter start radius (metres, 0 off), read by the drivers' server.
        {"ClientRadiusTaximeterStart", Kind::Whole},
    };
    return cols;
}

// Reads a parameter as an integer and wraps it again, so that a key is bound to its placeholder as
// a number whatever form it was passed in.
Value Key(const ProcContext& p, const char* name) {
    return Value(p.in(name).asInt());
}

// A driver tariff is current while it has started and not ended.
const char* kCurrentTaksa = "T.DATEIN <= ? AND (T.DATEOUT IS NULL OR T.DATEOUT > ?)";

// Returns the tariffs of one taxi service, or all of them, and adds the start and end times as
// readable text.
void List(ProcContext& p) {
    const Value& service = p.in("@LPSrc");
    db::Recordset rs;
    // A null, zero or negative @LPSrc means no filter, so the caller gets every tariff and not an
    // empty list.
    if (!service.isNull() && service.asInt() > 0) {
        rs = p.db.query(
            "SELECT rrr.* FROM Rates rrr WHERE rrr.UniKey IN "
            "(SELECT Rate FROM LPSrcRateLink WHERE LPSrc = ?)" +
                p.selectOrder("rrr.RateName"),
            {Value(service.asInt())});
    } else {
        // The always-true condition keeps a WHERE clause in front of the text from selectOrder, as
        // in the branch above, so the same text fits both queries.
        rs = p.db.query("SELECT rrr.* FROM Rates rrr WHERE 1=1" + p.selectOrder("rrr.RateName"));
    }
    // Both indexes are taken before any column is added. The second call applies e to rows that
    // already carry TimeBeginStr, so this depends on WithColumn leaving the existing columns in
    // their places.
    const int b = rs.columnIndex("TimeBegin"), e = rs.columnIndex("TimeEnd");
    rs = WithColumn(rs, "TimeBeginStr",
                    [b](const std::vector<Value>& r) { return Value(TimeOfDayText(r[b])); });
    rs =
        WithColumn(rs, "TimeEndStr", [e](const std::vector<Value>& r) { return Value(TimeOfDayText(r[e])); });
    p.setResult(std::move(rs));
}

void Save(ProcContext& p) {
    // The stamp list is empty, so apart from the editor's columns nothing is written: no date or
    // user of the change is recorded on the tariff.
    UpdateRow(p, "Rates", RateColumns(), {}, "UniKey = ?", {Key(p, "@UniKey")});
}

// A tariff that orders or drivers' tariffs name stays; a tariff not used yet goes with
// everything its sub-lists hold.
void Delete(ProcContext& p) {
    // The outcome is reported through @SelectOrder: a text for the user when the deletion is
    // refused, null when it went through. Both checks come before the first change, so a refused
    // deletion leaves everything as it was.
    const Value key = Key(p, "@UniKey");
    // One row is enough to prove use, so LIMIT 1 spares reading all the orders of a busy tariff.
    if (!p.db.query("SELECT UniKey FROM base WHERE Rate = ? LIMIT 1", {key}).empty()) {
        p.setOut(
            "@SelectOrder",
            Value(
                "Тариф используется в заказах, удаление невозможно. Снимите отметку \"действующий тариф\"."));
        return;
    }
    if (!p.db.query("SELECT UNIKEY FROM TAKSA WHERE Rate = ? LIMIT 1", {key}).empty()) {
        p.setOut("@SelectOrder", Value("Тариф используется в тарифах водителей, удаление невозможно."));
        return;
    }
    DropNewRecord(p, NewRecord::Tariff, key.asInt());
    // @SelectOrder also carries input, so it is cleared explicitly; otherwise text passed in could
    // be taken for a refusal.
    p.setOut("@SelectOrder", Value());
}

// Every working driver without a current driver tariff for this client tariff gets the
// tariff's own driver tariff from now on.
void SetToDrivers(ProcContext& p) {
    // @UniKey is the tariff on the way in and the number of drivers served on the way out, so the
    // key is copied before the output is set.
    const Value key = Key(p, "@UniKey");
    // One moment serves the filter and the new rows alike. A row inserted with DATEIN equal to now
    // already counts as current, since the start is inclusive and DATEOUT is open, so a repeated
    // call with unchanged data finds nobody and returns 0.
    const Value now(p.now());
    db::Recordset rate = p.db.query("SELECT * FROM Rates WHERE UniKey = ?", {key});
    if (rate.empty()) {
        // A tariff that isn't found reports 0 drivers and doesn't echo its own key, which the
        // caller would read as a count.
        p.setOut("@UniKey", Value(0));
        return;
    }
    // The placeholders are filled in text order: now for the driver's end date, the tariff key,
    // then now twice for the two halves of kCurrentTaksa. A driver whose end date is null or still
    // ahead counts as working, and one whose earlier driver tariff has ended qualifies again.
    db::Recordset drivers = p.db.query(
        std::string(
            "SELECT D.UniKey FROM DRIVERS D WHERE (D.v_date_end IS NULL OR D.v_date_end > ?) AND NOT EXISTS "
            "(SELECT 1 FROM TAKSA T WHERE T.DRIVER = D.UniKey AND T.Rate = ? AND ") +
            kCurrentTaksa + ") ORDER BY D.UniKey",
        {now, key, now, now});
    int count = 0;
    for (; !drivers.eof(); drivers.next(), ++count) {
        // DATEOUT isn't given, so the new driver tariff has no end until one is set, for instance
        // by CloseAtDrivers. The amounts are copied from the tariff, so later edits of the tariff
        // don't reach drivers who already have a row. A null TaksaType stays null and doesn't
        // become key 0.
        p.db.exec(
            "INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa, taxi_calc, TaksaType, Rate, "
            "isDefault) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
            {Value(drivers["UniKey"].asInt()), now, Value(rate["taxi_percent"].asDouble()),
             Value(rate["taxi_taksa"].asCurrency()), Value(rate["taxi_calc"].asCurrency()),
             rate["TaksaType"].isNull() ? Value() : Value(rate["TaksaType"].asInt()), key});
    }
    p.setOut("@UniKey", Value(count));
}

// The drivers' current tariffs of a client tariff end now.
void CloseAtDrivers(ProcContext& p) {
    // The counterpart of SetToDrivers: it ends the current rows and keeps them as history, and
    // returns their number in @UniKey.
    const Value key = Key(p, "@UniKey");
    const Value now(p.now());
    const std::string where = std::string(" WHERE T.Rate = ? AND ") + kCurrentTaksa;
    // The count has to come before the update. Afterwards the closed rows have DATEOUT equal to
    // now, which fails the strict DATEOUT > now, and the count would be 0.
    const int count = p.db.query("SELECT COUNT(*) AS n FROM TAKSA T" + where, {key, now, now})["n"].asInt32();
    // The condition is written for the alias T, so it sits in a subquery and the update matches by
    // key. The first now is the new DATEOUT; the key and the other two belong to the condition, in
    // the same order as for the count.
    p.db.exec("UPDATE TAKSA SET DATEOUT = ? WHERE UNIKEY IN (SELECT T.UNIKEY FROM TAKSA T" + where + ")",
              {now, key, now, now});
    p.setOut("@UniKey", Value(count));
}

// Extra services added to every new order of the tariff: read by the order card too.
void AutoServicesList(ProcContext& p) {
    // These links live in Rate_OtherService_Link, apart from the driver's own list in
    // Rate_OtherService_Link_Driver. There is no position to sort by here, so the rows follow the
    // link's key.
    p.setResult(p.db.query(
        "SELECT sss.UniKey, sss.ServiceName, M.MeasureName, sss.Price, sss.PercentPrice, sss.Measure "
        "FROM Rate_OtherService_Link L JOIN OtherServices sss ON sss.UniKey = L.OtherService "
        "LEFT JOIN Measure M ON M.UniKey = sss.Measure WHERE L.Rate = ? ORDER BY L.UniKey",
        {Key(p, "@UniKey")}));
}

// Stores the number of linked services on the tariff row. It counts afresh and doesn't add or
// subtract one, so adding a service twice or removing one that isn't linked can't make the number
// drift. Both callers run it after their change, or it would store the old number.
void CountServices(ProcContext& p, const Value& rate) {
    p.db.exec(
        "UPDATE Rates SET OtherServiceCount = (SELECT COUNT(*) FROM Rate_OtherService_Link L WHERE L.Rate = "
        "?) "
        "WHERE UniKey = ?",
        {rate, rate});
}

void AutoServiceAdd(ProcContext& p) {
    const Value rate = Key(p, "@UniKey"), service = Key(p, "@OtherService");
    if (p.db.query("SELECT UniKey FROM Rate_OtherService_Link WHERE Rate = ? AND OtherService = ?",
                   {rate, service})
            .empty())
        p.db.exec("INSERT INTO Rate_OtherService_Link (Rate, OtherService) VALUES (?, ?)", {rate, service});
    // The recount runs even when the link already existed, which also corrects a count that had
    // gone stale.
    CountServices(p, rate);
}

// Removing a service that isn't linked deletes nothing, and the recount then writes the same
// number again.
void AutoServiceRemove(ProcContext& p) {
    const Value rate = Key(p, "@UniKey");
    p.db.exec("DELETE FROM Rate_OtherService_Link WHERE Rate = ? AND OtherService = ?",
              {rate, Key(p, "@OtherService")});
    CountServices(p, rate);
}

// Lists the tariffs of one taxi service by position. Disabled tariffs are included, with isEnabled
// returned so that the caller can tell them apart.
void ServiceRates(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT R.UniKey, R.RateName, R.isEnabled, K.Pos FROM LPSrcRateLink K "
                   "JOIN Rates R ON R.UniKey = K.Rate WHERE K.LPSrc = ? ORDER BY K.Pos, K.UniKey",
                   {Key(p, "@LPSrc")}));
}

// Links a tariff to a taxi service, or moves it when the link exists: linking again with another
// @Pos changes the position and adds no second row. Other tariffs aren't shifted, so two can share
// a position; ServiceRates then orders them by the link's key.
void ServiceRateLink(ProcContext& p) {
    const Value rate = Key(p, "@UniKey"), service = Key(p, "@LPSrc"), pos(p.in("@Pos").asInt());
    if (p.db.query("SELECT UniKey FROM LPSrcRateLink WHERE LPSrc = ? AND Rate = ?", {service, rate}).empty())
        p.db.exec("INSERT INTO LPSrcRateLink (LPSrc, Rate, Pos) VALUES (?, ?, ?)", {service, rate, pos});
    else
        p.db.exec("UPDATE LPSrcRateLink SET Pos = ? WHERE LPSrc = ? AND Rate = ?", {pos, service, rate});
}

// The exit types of one tariff, sorted by name. The ExitTypes code in Body returns those of all
// tariffs in one set and sorts them by the exit type's own Pos within each tariff.
void ExitTypes(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT L.ZakazExitType, E.ZakazExitName, L.Rate FROM Rate_ZakazExitType_Link L "
                   "JOIN ZakazExit E ON E.UniKey = L.ZakazExitType WHERE L.Rate = ? "
                   "ORDER BY E.ZakazExitName, L.ZakazExitType",
                   {Key(p, "@UniKey")}));
}

// An exit type already linked to the tariff is left alone, so repeating the call doesn't create a
// duplicate.
void ExitTypeAdd(ProcContext& p) {
    const Value rate = Key(p, "@UniKey"), exit = Key(p, "@ZakazExitType");
    if (p.db.query("SELECT UniKey FROM Rate_ZakazExitType_Link WHERE Rate = ? AND ZakazExitType = ?",
                   {rate, exit})
            .empty())
        p.db.exec("INSERT INTO Rate_ZakazExitType_Link (Rate, ZakazExitType) VALUES (?, ?)", {rate, exit});
}

// Each code ends in a return after its own action; an unlisted one reaches unknownCode.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Rates::List:
            List(p);
            return;
        case proc::P_Rates::CreateNew: {  // the temporary row a new tariff is edited against
            // Only the name and the enabled flag are set here; Save fills in the other columns
            // later under the key returned. RETURNING delivers that key from the insert itself, so
            // no second query has to guess which row is new.
            db::Recordset r =
                p.db.query("INSERT INTO Rates (RateName, isEnabled) VALUES (?, ?) RETURNING UniKey",
                           {Value(p.in("@RateName").asText()), Value(p.in("@isEnabled").asBool() ? 1 : 0)});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case proc::P_Rates::Save:
            Save(p);
            return;
        case proc::P_Rates::Delete:
            Delete(p);
            return;
        case proc::P_Rates::SetToDrivers:
            SetToDrivers(p);
            return;
        case proc::P_Rates::AutoServices:
            AutoServicesList(p);
            return;
        case proc::P_Rates::AutoServiceAdd:
            AutoServiceAdd(p);
            return;
        case proc::P_Rates::AutoServiceRemove:
            AutoServiceRemove(p);
            return;
        case proc::P_Rates::CloseAtDrivers:
            CloseAtDrivers(p);
            return;
        case proc::P_Rates::ServiceRates:
            ServiceRates(p);
            return;
        case proc::P_Rates::LinkService:
            ServiceRateLink(p);
            return;
        case proc::P_Rates::UnlinkService:
            // Both keys are in the condition, so the tariff keeps its links to other taxi
            // services. The positions of the remaining tariffs aren't closed up, which does no
            // harm because ServiceRates only sorts by them.
            p.db.exec("DELETE FROM LPSrcRateLink WHERE LPSrc = ? AND Rate = ?",
                      {Key(p, "@LPSrc"), Key(p, "@UniKey")});
            return;
        case proc::P_Rates::TariffExitTypes:
            ExitTypes(p);
            return;
        case proc::P_Rates::ExitTypeAdd:
            ExitTypeAdd(p);
            return;
        case proc::P_Rates::ExitTypeRemove:
            p.db.exec("DELETE FROM Rate_ZakazExitType_Link WHERE Rate = ? AND ZakazExitType = ?",
                      {Key(p, "@UniKey"), Key(p, "@ZakazExitType")});
            return;
        case proc::P_Rates::ExitTypes:  // the exit types drivers may choose, per tariff
            p.setResult(p.db.query(
                "SELECT L.ZakazExitType, E.ZakazExitName, L.Rate FROM Rate_ZakazExitType_Link L "
                "JOIN ZakazExit E ON E.UniKey = L.ZakazExitType ORDER BY L.Rate, E.Pos, L.ZakazExitType"));
            return;
        default:
            p.unknownCode();
    }
}

// Two parameters change meaning with the code. @UniKey takes the tariff key and returns a new key
// from CreateNew or a count from SetToDrivers and CloseAtDrivers. @SelectOrder returns the refusal
// text from Delete. The tariff's own columns are joined on from RateColumns.
const db::RegisterProcedure reg{
    {"P_Rates",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@CurrentUserUniKey", Type::Int},
                 {"@LPSrc", Type::Int},
                 {"@OtherService", Type::Int},
                 {"@ZakazExitType", Type::Int},
                 {"@Pos", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                RateColumns()),
     Body,
     db::Codes{.reads = {proc::P_Rates::List, proc::P_Rates::AutoServices, proc::P_Rates::ServiceRates,
                         proc::P_Rates::TariffExitTypes, proc::P_Rates::ExitTypes},
               .writes = {proc::P_Rates::CreateNew, proc::P_Rates::Save, proc::P_Rates::Delete,
                          proc::P_Rates::SetToDrivers, proc::P_Rates::AutoServiceAdd,
                          proc::P_Rates::AutoServiceRemove, proc::P_Rates::CloseAtDrivers,
                          proc::P_Rates::LinkService, proc::P_Rates::UnlinkService,
                          proc::P_Rates::ExitTypeAdd, proc::P_Rates::ExitTypeRemove}}}};

}  // namespace
}  // namespace dorvik::procedures
