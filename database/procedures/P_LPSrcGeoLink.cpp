// Links of taxi services to geo regions (cities).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 4:
            p.setResult(p.db.query(
                "SELECT K.UniKey, K.LPSrc, K.GeoRegion, G.NameGeoRegion FROM LPSrcGeoLink K "
                "LEFT JOIN GeoRegions G ON G.UniKey = K.GeoRegion ORDER BY K.LPSrc, K.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_LPSrcGeoLink",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@LPSrc", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{4}}};

}  // namespace
}  // namespace dorvik::procedures
