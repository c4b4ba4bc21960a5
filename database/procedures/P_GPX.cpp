// The taximeter calculation rows of an order and its GPS track.
#include "database/procedures/codes/P_GPX.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Lists, stores, corrects and deletes the calculation rows of an order in GPXCalc, and returns the
// points of its track from GPXTrack. Body chooses the branch by the @R code and sends back either
// a result set or, after storing a row, its key in @UniKey. Store and Save both take their common
// values from RowValues and bind them by position, so a change to its order or length has to be
// carried into both statements. The registration at the end ties the procedure's name, parameters
// and codes to Body.
std::vector<Value> RowValues(ProcContext& p) {
    // A missing time is passed on as null, so a calculation without a begin or an end is stored
    // that way.
    auto optionalTime = [&](const char* name) {
        return p.in(name).isNull() ? Value() : Value(p.in(name).asDateTime());
    };
    // The nine values follow DateBegin, DateEnd, Price, Summa, CountElement, TrackPoints,
    // MaxSpeed, GPXCalcType, Comment. Nulls are kept for the times, the calculation type and the
    // comment; the other five go straight through their conversions.
    return {optionalTime("@DATEBegin"),
            optionalTime("@DATEEnd"),
            Value(p.in("@Price").asCurrency()),
            Value(p.in("@Summa").asCurrency()),
            Value(p.in("@CountElement").asDouble()),
            Value(p.in("@TrackPoints").asInt()),
            Value(p.in("@MaxSpeed").asDouble()),
            p.in("@GPXCalcType").isNull() ? Value() : Value(p.in("@GPXCalcType").asInt()),
            p.in("@Comment").isNull() ? Value() : Value(p.in("@Comment").asText())};
}

void Body(ProcContext& p) {
    const Value order(p.in("@Zakaz").asInt());
    switch (p.R()) {
        case proc::P_GPX::OfOrder: {
            // The joined select is wrapped as ggg so that conditions and sorting can name its
            // output columns, and WHERE 1=1 gives an added AND something to follow. The left joins
            // keep rows that have no calculation type or driver.
            std::string sql =
                "SELECT * FROM (SELECT C.UniKey, C.Zakaz, C.MobileKey, C.ZoneKey, C.DateBegin, C.DateEnd, "
                "C.Price, C.Summa, C.CountElement, "
                "C.TrackPoints, C.MaxSpeed, C.GPXCalcType, T.GPXCalcTypeName, C.Comment, C.Driver, D.FA "
                "FROM GPXCalc C LEFT JOIN GPXCalcType T ON T.UniKey = C.GPXCalcType LEFT JOIN DRIVERS D ON "
                "D.UniKey = C.Driver "
                "WHERE C.Zakaz = ?) ggg WHERE 1=1";
            // The drivers' server reads one driver's rows, of an order he holds.
            Select records{sql, {order}};
            records.andIf(
                "ggg.Driver = ? AND EXISTS (SELECT 1 FROM base B WHERE B.UniKey = ggg.Zakaz AND B.Driver = "
                "?)",
                GivenInt(p.in("@Driver")));
            // The key breaks ties between rows that begin at the same moment.
            SelectList(p, records, "ggg.DateBegin, ggg.UniKey");
            return;
        }
        case proc::P_GPX::Store: {
            std::vector<Value> v = RowValues(p);
            // Order and driver go in front of the nine common values, and the application's key
            // and the zone behind them: 2 + 9 + 2 = 13 values for the 13 placeholders below.
            v.insert(v.begin(), {order, GivenInt(p.in("@Driver"))});
            // The drivers' server names the application's key of the record and its zone.
            v.push_back(GivenInt(p.in("@MobileKey")));
            v.push_back(GivenInt(p.in("@ZoneKey")));
            // A record a driver's application sent (it carries the application's key) is
            // kept only for an order that exists and that driver holds; an operator writes
            // any record by hand.
            std::string held;
            if (!p.in("@MobileKey").isNull()) {
                held = " WHERE EXISTS (SELECT 1 FROM base B WHERE B.UniKey = ? AND B.Driver = ?)";
                // These two belong to the WHERE clause, which stands after the select list, so
                // they must be added last, as values 14 and 15.
                v.push_back(order);
                v.push_back(GivenInt(p.in("@Driver")));
            }
            // INSERT takes its row from a SELECT, not from VALUES, because only a SELECT can carry
            // the WHERE condition. When the condition fails no row is written and RETURNING yields
            // nothing.
            db::Recordset added = p.db.query(
                "INSERT INTO GPXCalc (Zakaz, Driver, DateBegin, DateEnd, Price, Summa, CountElement, "
                "TrackPoints, MaxSpeed, GPXCalcType, Comment, MobileKey, ZoneKey) "
                "SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?" +
                    held + " RETURNING UniKey",
                v);
            // A null key tells the caller that the record was not kept.
            p.setOut("@UniKey", added.empty() ? Value() : added["UniKey"]);
            return;
        }
        case proc::P_GPX::CalcTypes:
        case proc::P_GPX::TariffCalcTypes:  // the tariff editor's list of calculation types
            p.setResult(
                p.db.query("SELECT UniKey, GPXCalcTypeName, CommentForOperator, isValueTo FROM GPXCalcType "
                           "ORDER BY UniKey"));
            return;
        case proc::P_GPX::Save: {
            std::vector<Value> v = RowValues(p);
            // The key and the order close the list because the WHERE clause binds them last. A key
            // that belongs to another order matches no row, and the row's driver, zone and
            // application key stay as stored.
            v.push_back(Value(p.in("@UniKey").asInt()));
            v.push_back(order);
            p.db.exec(
                "UPDATE GPXCalc SET DateBegin = ?, DateEnd = ?, Price = ?, Summa = ?, CountElement = ?, "
                "TrackPoints = ?, "
                "MaxSpeed = ?, GPXCalcType = ?, Comment = ? WHERE UniKey = ? AND Zakaz = ?",
                v);
            return;
        }
        case proc::P_GPX::Delete:
            p.db.exec("DELETE FROM GPXCalc WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_GPX::TrackPoints:
            p.setResult(
                p.db.query("SELECT PointTime AS time, lat, lon, alt, Driver FROM GPXTrack WHERE Zakaz = ? "
                           "ORDER BY PointTime, UniKey",
                           {order}));
            return;
        default:
            p.unknownCode();
    }
}

// @UniKey is InOut because Store returns the new key through it. A new code needs a case in Body
// and a place among the reads or the writes here.
const db::RegisterProcedure reg{
    {"P_GPX",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@Zakaz", Type::Int},
      {"@Driver", Type::Int},
      {"@Comment", Type::Text},
      {"@GPXCalcType", Type::Int},
      {"@Price", Type::Currency},
      {"@Summa", Type::Currency},
      {"@CountElement", Type::Float},
      {"@MaxSpeed", Type::Float},
      {"@TrackPoints", Type::Int},
      {"@MobileKey", Type::Int},
      {"@ZoneKey", Type::Int},
      {"@DATEBegin", Type::DateTime},
      {"@DATEEnd", Type::DateTime},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_GPX::OfOrder, proc::P_GPX::CalcTypes, proc::P_GPX::TrackPoints,
                         proc::P_GPX::TariffCalcTypes},
               .writes = {proc::P_GPX::Store, proc::P_GPX::Save, proc::P_GPX::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
