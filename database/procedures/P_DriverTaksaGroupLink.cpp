// Driver tariff groups: those offered for an order type, and the group a driver chose in
// his application.
#include "database/procedures/codes/P_DriverTaksaGroupLink.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The first moment at or after `now` whose time of day is that of `changing`.
db::DateTime NextTimeOfDay(const db::DateTime& now, const db::DateTime& changing) {
    int y, mo, d, h, mi, s, ch, cm, cs, unused;
    now.ToCivil(y, mo, d, h, mi, s);
    changing.ToCivil(unused, unused, unused, ch, cm, cs);
    db::DateTime at = db::DateTime::FromCivil(y, mo, d, ch, cm, cs);
    if (at.secs < now.secs)
        at.secs += 24 * 3600;
    return at;
}

// A driver chose a group: only an enabled group offered for the order type he serves
// counts, so no application can pick a group the office does not offer him. The group
// takes effect at its next switching time of day, or at once when it has none.
void ChooseGroup(ProcContext& p) {
    const Value driver(p.in("@Driver").asInt());
    const Value group(p.in("@DriverTaksaGroupKey").asInt());
    db::Recordset g = p.db.query(
        "SELECT G.TimeChanging FROM DriverTaksaGroup G WHERE G.UniKeyDTG = ? AND G.isEnabled = 1 AND EXISTS "
        "(SELECT 1 FROM ZakazTypeDGTLink L JOIN DRIVERS D ON D.CarType = L.ZakazTypeKey "
        "WHERE L.DriverTaksaGroup = G.UniKeyDTG AND D.UniKey = ?)",
        {group, driver});
    if (g.empty())
        return;
    const db::DateTime now = p.now();
    const auto changing = g.value("TimeChanging").asOptionalDateTime();
    const db::DateTime begin = changing ? NextTimeOfDay(now, *changing) : now;
    p.db.exec(
        "INSERT INTO DriverTaksaGroupLink (Driver, DriverTaksaGroupKey, DateCreate, DateBegin) VALUES (?, ?, "
        "?, ?)",
        {driver, group, Value(now), Value(begin)});
}

void Body(ProcContext& p) {
    const Value type(p.in("@ZakazTypeKey").asInt()), group(p.in("@DriverTaksaGroupKey").asInt());
    switch (p.R()) {
        case proc::P_DriverTaksaGroupLink::OfType:
            p.setResult(p.db.query(
                "SELECT L.DriverTaksaGroup AS DriverTaksaGroupKey, G.isEnabled, G.LongName, G.ShortName, "
                "G.TimeChanging FROM ZakazTypeDGTLink L JOIN DriverTaksaGroup G "
                "ON G.UniKeyDTG = L.DriverTaksaGroup WHERE L.ZakazTypeKey = ? ORDER BY G.ShortName",
                {type}));
            return;
        case proc::P_DriverTaksaGroupLink::Link:
            if (p.db.query(
                        "SELECT UniKey FROM ZakazTypeDGTLink WHERE ZakazTypeKey = ? AND DriverTaksaGroup = ?",
                        {type, group})
                    .empty())
                p.db.exec("INSERT INTO ZakazTypeDGTLink (ZakazTypeKey, DriverTaksaGroup) VALUES (?, ?)",
                          {type, group});
            return;
        case proc::P_DriverTaksaGroupLink::Unlink:
            p.db.exec("DELETE FROM ZakazTypeDGTLink WHERE ZakazTypeKey = ? AND DriverTaksaGroup = ?",
                      {type, group});
            return;
        case proc::P_DriverTaksaGroupLink::Enabled:  // the enabled groups a driver of the order type may
                                                     // choose
            p.setResult(p.db.query(
                "SELECT L.DriverTaksaGroup AS DriverTaksaGroupKey, G.ShortName, G.TimeChanging "
                "FROM ZakazTypeDGTLink L JOIN DriverTaksaGroup G ON G.UniKeyDTG = L.DriverTaksaGroup "
                "WHERE L.ZakazTypeKey = ? AND G.isEnabled = 1 ORDER BY L.UniKey",
                {type}));
            return;
        case proc::P_DriverTaksaGroupLink::Choose:
            ChooseGroup(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriverTaksaGroupLink",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@Driver", Type::Int},
      {"@DriverTaksaGroupKey", Type::Int},
      {"@ZakazTypeKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_DriverTaksaGroupLink::OfType, proc::P_DriverTaksaGroupLink::Enabled},
               .writes = {proc::P_DriverTaksaGroupLink::Link, proc::P_DriverTaksaGroupLink::Unlink,
                          proc::P_DriverTaksaGroupLink::Choose}}}};

}  // namespace
}  // namespace dorvik::procedures
