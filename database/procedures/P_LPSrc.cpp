// Taxi services: the brands under which a legal person takes orders.
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The settings the taxi-service dialog writes; the name is kept in LPSrcName.
const std::vector<ColumnDecl>& Columns() {
    // Both the writes and the registration use this list, so a column added here becomes a
    // parameter as well. LPSrcName is absent because its value arrives under another name,
    // @TaxiName. The local static is built on first use, which comes during start-up when the
    // registration is made.
    static const std::vector<ColumnDecl> cols{{"LP", Kind::Key},
                                              {"isEnabled", Kind::Flag},
                                              {"SMPP_name", Kind::Text},
                                              {"WEBPhone", Kind::Text},
                                              {"PhonePrefix", Kind::Text},
                                              {"SMSChannel", Kind::Key},
                                              {"TaxiNameColor", Kind::Whole},
                                              {"WEBRateDefault", Kind::Key}};
    return cols;
}

// The list names the services' own columns, alone or as L.<column>, and TaxiName.
const char* kList =
    "SELECT * FROM (SELECT L.UniKey, L.LPSrcName, L.LPSrcName AS TaxiName, L.isEnabled, L.LP, L.SMPP_name, "
    "L.WEBPhone, "
    "L.PhonePrefix, L.SMSChannel, L.TaxiNameColor, L.WEBRateDefault FROM LPSrc L) L WHERE 1=1";

// The names of a service's linked rows as one display text.
std::string Joined(ProcContext& p, const std::string& sql, const Value& key) {
    std::string out;
    // The query has to name its text column n and take the key as its one parameter. Names "A" and
    // "B" give "A, B"; no rows give an empty text.
    for (db::Recordset rs = p.db.query(sql, {key}); !rs.eof(); rs.next())
        out += (out.empty() ? "" : ", ") + rs["n"].asText();
    return out;
}

void List(ProcContext& p) {
    Select list{kList};
    list.andIf("L.LP = ?", GivenInt(p.in("@LP")));
    // The sort text is added after the condition, since ORDER BY must close the statement.
    db::Recordset rs = p.db.query(list.sql + p.selectOrder("L.LPSrcName"), list.args);
    // The position of the key is looked up once and used for both added columns, so a column added
    // by WithColumn must not shift it.
    const int key = rs.columnIndex("UniKey");
    // Joined runs a query for each service in the list, and again for the rates below. Order
    // sources are sorted by name.
    rs = WithColumn(rs, "OrderSrcList", [&](const std::vector<Value>& r) {
        return Value(
            Joined(p,
                   "SELECT S.SrcName AS n FROM OrderSrcLPSrcLink K JOIN OrdersSrc S ON S.UniKey = K.OrderSrc "
                   "WHERE K.LPSrc = ? ORDER BY S.SrcName",
                   r[key]));
    });
    // Rates are joined in their linked position, not by name, so the text shows the order set for
    // the service.
    rs = WithColumn(rs, "RateList", [&](const std::vector<Value>& r) {
        return Value(Joined(p,
                            "SELECT R.RateName AS n FROM LPSrcRateLink K JOIN Rates R ON R.UniKey = K.Rate "
                            "WHERE K.LPSrc = ? ORDER BY K.Pos, K.UniKey",
                            r[key]));
    });
    p.setResult(std::move(rs));
}

// A service that orders name stays; the reason goes back.
void Delete(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    // One order is enough to refuse, hence LIMIT 1. The check comes before the deletes, so a
    // refusal leaves the service and all its links untouched.
    if (!p.db.query("SELECT UniKey FROM base WHERE LPSrc = ? LIMIT 1", {key}).empty()) {
        // Refusal is told by a zero key together with the text of the reason; after a deletion the
        // reason is null.
        p.setOut("@UniKey", Value(0));
        p.setOut("@Reason", Value("Служба такси указана в заказах."));
        return;
    }
    // The links go first and the service last, so no link is left pointing to a missing service.
    // Each statement has exactly one placeholder, for the same key, and a new link table would
    // need its line before the last one.
    for (const char* sql :
         {"DELETE FROM OrderSrcLPSrcLink WHERE LPSrc = ?", "DELETE FROM LPSrcRateLink WHERE LPSrc = ?",
          "DELETE FROM LPSrcGeoLink WHERE LPSrc = ?", "DELETE FROM LPSrc WHERE UniKey = ?"})
        p.db.exec(sql, {key});
    p.setOut("@Reason", Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_LPSrc::List:
            List(p);
            return;
        case proc::P_LPSrc::Add: {
            // The name is passed beside Columns as LPSrcName, and the key of the new service goes
            // back in @UniKey.
            p.setOut("@UniKey",
                     Value(InsertRow(p, "LPSrc", Columns(),
                                     {{"LPSrcName", Value(p.in("@TaxiName").asText())}}, "UniKey")));
            return;
        }
        case proc::P_LPSrc::Save:
            // The name is written along with the columns of the list, and the condition with its
            // key limits the update to one service.
            UpdateRow(p, "LPSrc", Columns(), {{"LPSrcName", Value(p.in("@TaxiName").asText())}}, "UniKey = ?",
                      {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_LPSrc::RateLinks:
            // Returns the links of all services at once, grouped by service and in position order.
            // The left join keeps a link whose rate is not found, with a null name.
            p.setResult(
                p.db.query("SELECT K.UniKey, K.LPSrc, K.Rate, R.RateName FROM LPSrcRateLink K LEFT JOIN "
                           "Rates R ON R.UniKey = K.Rate "
                           "ORDER BY K.LPSrc, K.Pos, K.UniKey"));
            return;
        case proc::P_LPSrc::Delete:
            Delete(p);
            return;
        case proc::P_LPSrc::Choice: {  // a picker's list: the enabled services and the one given
            // The service given is listed even when it is disabled, so a record that already uses
            // it can still show its name. A null becomes 0, leaving just the enabled ones.
            const Value& keep = p.in("@UniKey");
            p.setResult(
                p.db.query("SELECT L.UniKey, L.LPSrcName AS TaxiName, L.isEnabled FROM LPSrc L "
                           "WHERE L.isEnabled = 1 OR L.UniKey = ? ORDER BY L.LPSrcName",
                           {keep.isNull() ? Value(0) : Value(keep.asInt())}));
            return;
        }
        default:
            p.unknownCode();
    }
}

// @Reason and @UniKey are InOut because Delete reports a refusal through both. The parameters for
// the settings are joined from Columns.
const db::RegisterProcedure reg{
    {"P_LPSrc",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@TaxiName", Type::Text},
                 {"@Reason", Type::Text, db::Direction::InOut},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_LPSrc::List, proc::P_LPSrc::RateLinks, proc::P_LPSrc::Choice},
               .writes = {proc::P_LPSrc::Add, proc::P_LPSrc::Save, proc::P_LPSrc::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
