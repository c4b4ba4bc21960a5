// When a driver went on and off line.
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

const db::RegisterProcedure reg{DriverHistoryProcedure(
    "P_DriverOnlineHistory",
    "SELECT H.UniKey AS UNIKEY, H.isManual, H.DateBegin, H.DateEnd, CT.ClientTypeName, H.DateAcceptPhoto, "
    "H.DateRejectPhoto FROM DriverOnlineHistory H LEFT JOIN DriverClientType CT ON CT.UniKey = H.ClientType "
    "WHERE H.Driver = ?",
    "DateBegin DESC")};

}  // namespace
}  // namespace dorvik::procedures
