// The live state of every driver for the drivers' server's status refresh.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT P.Driver, Z.NAMEZONE, P.Zone, P.GeoRegion, G.NameGeoRegion, D.BanReason, "
                "P.isFree, P.Queue, P.ActiveBalance, P.RatingFinal, P.RatingFinalInvisible, P.ZakazCount, P.isOnline, "
                "P.ClientType, P.ActiveZakaz, D.v_state, D.DateAcceptPhoto, D.DateRejectPhoto, "
                "(SELECT MAX(F.CreateDatePhoto) FROM DriversPhoto F WHERE F.Driver = P.Driver) AS TMP_DATE_LAST_PHOTO "
                "FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver "
                "LEFT JOIN Zone Z ON Z.UniKey = P.Zone LEFT JOIN GeoRegions G ON G.UniKey = P.GeoRegion "
                "ORDER BY P.Driver"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Drivers_Place", {{"@R", Type::Int}}, Body, db::Codes{.reads = {1}}}};

}  // namespace
}  // namespace dorvik::procedures
