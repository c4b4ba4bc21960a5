// The drivers queue as operators see it: every working driver with his place, queue,
// state and position. @AddSQL carries the view's conditions (aliases DRV for the driver,
// DP for his place, DCT for his application's client type), built by the desktop program
// from its own settings; @SelectOrder its sort. An operator limited to his own geo regions
// sees only the drivers standing in them, as he sees only those regions elsewhere.
#include <string>
#include <vector>

#include "database/procedures/codes/p_Drivers_Place_Operator.h"
#include "database/procedures/lists.h"
#include "database/procedures/user_regions.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

constexpr const char* kQueue =
    "SELECT DP.Driver AS UNIKEY, DP.Driver, DRV.TaxiNum, "
    "TRIM(DRV.FA || ' ' || DRV.IM || ' ' || DRV.OT) AS FIO, DRV.GOV_NUMBER, DP.Zone AS ZONE, "
    "COALESCE(Z.NAMEZONE, '') AS NAMEZONE, COALESCE(Z.NAMEZONE, '') AS RealNAMEZONE, DP.GeoRegion, "
    "COALESCE(G.NameGeoRegion, '') AS NameGeoRegion, DP.ZakazCount, COALESCE(B.ZAKAZPLACE, 0) AS ZAKAZPLACE, "
    "DP.isFree, DP.isOnline, CASE WHEN DRV.BanReason IS NULL OR DRV.BanReason = '' THEN 1 ELSE 0 END AS "
    "DriverState, "
    "DP.ClientType, COALESCE(ZT.TC_image_index, 0) AS TC_image_index, DP.DateUpdate, DP.ZoneUpdate, DP.lat, "
    "DP.lon, "
    "DP.Queue FROM DriversPlace DP JOIN DRIVERS DRV ON DRV.UniKey = DP.Driver "
    "LEFT JOIN DriverClientType DCT ON DCT.UniKey = DP.ClientType LEFT JOIN Zone Z ON Z.UniKey = DP.Zone "
    "LEFT JOIN GeoRegions G ON G.UniKey = DP.GeoRegion LEFT JOIN base B ON B.UniKey = DP.ActiveZakaz "
    "LEFT JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = DRV.CarType WHERE DRV.v_state = 0";

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::p_Drivers_Place_Operator::Queue:  // the queue as the drivers' server keeps it
        // the same list, for offices whose queue a server task fills
        case proc::p_Drivers_Place_Operator::ServerQueue: {
            std::string sql = kQueue;
            std::vector<db::Value> args;
            sql += UserRegionCondition(p, p.in("@CurrentUserUniKey"), "DP.GeoRegion", args);
            SelectList(p, sql + p.in("@AddSQL").asText(), "DP.Zone, DP.Queue, DP.Driver", args);
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"p_Drivers_Place_Operator",
                                 {{"@R", Type::Int},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@AddSQL", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body,
                                 db::Codes{.reads = {proc::p_Drivers_Place_Operator::Queue,
                                                     proc::p_Drivers_Place_Operator::ServerQueue}}}};

}  // namespace
}  // namespace dorvik::procedures
