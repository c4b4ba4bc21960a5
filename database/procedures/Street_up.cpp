// Streets with their zone and geo region; one street name may have several rows, each
// covering its own house numbers and parity in its own zone.
#include "database/procedures/codes/Street_up.h"
#include "database/procedures/lists.h"
#include "database/procedures/new_records.h"
#include "database/procedures/user_regions.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The region of a street is its zone's; rows of a zone without one keep their own.
void List(ProcContext& p) {
    std::string inner =
        "SELECT S.UniKey, S.NAME_STREET, S.Zone, Z.NAMEZONE, COALESCE(ZG.UniKey, S.GeoRegion) AS GeoRegion, "
        "COALESCE(ZG.NameGeoRegion, G.NameGeoRegion) AS NameGeoRegion, S.POST_INDEX, S.Patterns, S.Parity, "
        "CASE S.Parity WHEN 1 THEN 'только четные номера домов' WHEN 2 THEN 'только нечетные номера домов' "
        "ELSE 'любые дома' END AS ParityName, S.AddSum, S.alternative_name, S.UpdateDate FROM COD_STREET S "
        "LEFT JOIN Zone Z ON Z.UniKey = S.Zone LEFT JOIN GeoRegions ZG ON ZG.UniKey = Z.GeoRegion "
        "LEFT JOIN GeoRegions G ON G.UniKey = S.GeoRegion WHERE S.isEnabled = 1";
    Select list{"SELECT * FROM (" + inner + ") sss WHERE 1=1"};
    list.sql += UserRegionCondition(p, p.in("@CurrentUserUniKey"), "sss.GeoRegion", list.args);
    SelectList(p, list.andIf("sss.GeoRegion = ?", GivenInt(p.in("@GeoRegion"))),
               "sss.NAME_STREET, sss.UniKey");
}

// Code 2. A row that repeats another's name, zone, house list and parity is refused
// with a NULL key; the name is stored trimmed and a blank alternative name as NULL.
void Save(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    const std::string name = Trimmed(p.in("@NAME_STREET").asText());
    const std::string alternative = Trimmed(p.in("@alternative_name").asText());
    const std::string patterns = p.in("@Patterns").isNull() ? "*" : Trimmed(p.in("@Patterns").asText());
    const Value zone(p.in("@ZONE").asInt()), parity(p.in("@Parity").asInt());
    if (!p.db.query("SELECT UniKey FROM COD_STREET WHERE UniKey <> ? AND isEnabled = 1 AND "
                    "ulower(NAME_STREET) = ulower(?) "
                    "AND Zone = ? AND COALESCE(Patterns, '*') = ? AND Parity = ? LIMIT 1",
                    {key, Value(name), zone, Value(patterns), parity})
             .empty()) {
        p.setOut("@UniKey", Value());
        return;
    }
    db::Recordset region = p.db.query("SELECT GeoRegion FROM Zone WHERE UniKey = ?", {zone});
    const Value postIndex = p.in("@POST_INDEX");
    p.db.exec(
        "UPDATE COD_STREET SET NAME_STREET = ?, POST_INDEX = ?, Zone = ?, GeoRegion = ?, Patterns = ?, "
        "Parity = ?, "
        "AddSum = ?, alternative_name = ?, isEnabled = 1, UpdateDate = ? WHERE UniKey = ?",
        {Value(name), postIndex.isNull() ? Value() : Value(Trimmed(postIndex.asText())), zone,
         Value(region.empty() ? 0 : region["GeoRegion"].asInt()), Value(patterns), parity,
         Value(p.in("@AddSum").asCurrency()), alternative.empty() ? Value() : Value(alternative),
         Value(p.now()), key});
    p.setOut("@UniKey", key);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::Street_up::List:
            List(p);
            return;
        case proc::Street_up::Save:
            Save(p);
            return;
        case proc::Street_up::New:
            // An empty, hidden row the street card fills; the card's cancel deletes it.
            p.setOut("@UniKey",
                     p.db.query("INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, isEnabled, Patterns) "
                                "VALUES ('', 0, 0, 0, '*') RETURNING UniKey")["UniKey"]);
            return;
        case proc::Street_up::Delete: {
            DropNewRecord(p, NewRecord::Street, p.in("@UniKey").asInt());
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"Street_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@CurrentUserUniKey", Type::Int},
      {"@GeoRegion", Type::Int},
      {"@NAME_STREET", Type::Text},
      {"@POST_INDEX", Type::Text},
      {"@ZONE", Type::Int},
      {"@Patterns", Type::Text},
      {"@Parity", Type::Int},
      {"@AddSum", Type::Currency},
      {"@alternative_name", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::Street_up::List},
               .writes = {proc::Street_up::Save, proc::Street_up::New, proc::Street_up::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
