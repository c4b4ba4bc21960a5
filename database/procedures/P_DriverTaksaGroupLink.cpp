// Driver tariff groups offered for an order type in the drivers' application.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    const Value type(p.in("@ZakazTypeKey").asInt()), group(p.in("@DriverTaksaGroupKey").asInt());
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query("SELECT L.DriverTaksaGroup AS DriverTaksaGroupKey, G.isEnabled, G.LongName, G.ShortName, "
                                   "G.TimeChanging FROM ZakazTypeDGTLink L JOIN DriverTaksaGroup G "
                                   "ON G.UniKeyDTG = L.DriverTaksaGroup WHERE L.ZakazTypeKey = ? ORDER BY G.ShortName",
                                   {type}));
            return;
        case 2:
            if (p.db.query("SELECT UniKey FROM ZakazTypeDGTLink WHERE ZakazTypeKey = ? AND DriverTaksaGroup = ?", {type, group})
                    .empty())
                p.db.exec("INSERT INTO ZakazTypeDGTLink (ZakazTypeKey, DriverTaksaGroup) VALUES (?, ?)", {type, group});
            return;
        case 3:
            p.db.exec("DELETE FROM ZakazTypeDGTLink WHERE ZakazTypeKey = ? AND DriverTaksaGroup = ?", {type, group});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverTaksaGroupLink",
                                 {{"@R", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@ZakazTypeKey", Type::Int},
                                  {"@DriverTaksaGroupKey", Type::Int}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
