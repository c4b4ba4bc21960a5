// The drivers' server's own writes to the drivers' online state that are not driver
// events: clearing what an earlier run left online, and the last-activity stamp of a
// driver who logs in again on a new connection.
#include "database/procedures/codes/P_DriversPlaceWrites.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    const Value now(p.now());
    switch (p.R()) {
        case proc::P_DriversPlaceWrites::ClearStaleOnline:  // drivers of mobile applications still shown
                                                            // online from an earlier run
            p.db.exec(
                "UPDATE DriversPlace SET isOnline = 0, lat = 0, lon = 0, LastActivity = ?, DateUpdate = ? "
                "WHERE isOnline = 1 AND ClientType IN (SELECT UniKey FROM DriverClientType WHERE isMobile = "
                "1)",
                {now, now});
            return;
        case proc::P_DriversPlaceWrites::Activity:
            p.db.exec("UPDATE DriversPlace SET LastActivity = ? WHERE Driver = ?", {now, p.in("@Driver")});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriversPlaceWrites",
                                 {{"@R", Type::Int}, {"@Driver", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_DriversPlaceWrites::ClearStaleOnline,
                                                      proc::P_DriversPlaceWrites::Activity}}}};

}  // namespace
}  // namespace dorvik::procedures
