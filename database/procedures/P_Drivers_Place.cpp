// The live state of every driver for the drivers' server's status refresh.
#include "database/procedures/codes/P_Drivers_Place.h"
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

// Registers one read that returns a row per driver place, ordered by driver. The inner join to
// DRIVERS drops places with no driver record, while the left joins keep drivers without a zone or
// region, leaving those names null. The photo date is null without photos.
const db::RegisterProcedure reg{FixedListsProcedure(
    "P_Drivers_Place",
    {{proc::P_Drivers_Place::All,
      "SELECT P.Driver, Z.NAMEZONE, P.Zone, P.GeoRegion, G.NameGeoRegion, D.BanReason, "
      "P.isFree, P.Queue, P.ActiveBalance, P.RatingFinal, P.RatingFinalInvisible, P.ZakazCount, P.isOnline, "
      "P.ClientType, P.ActiveZakaz, D.v_state, D.DateAcceptPhoto, D.DateRejectPhoto, "
      "(SELECT MAX(F.CreateDatePhoto) FROM DriversPhoto F WHERE F.Driver = P.Driver) AS TMP_DATE_LAST_PHOTO "
      "FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver "
      "LEFT JOIN Zone Z ON Z.UniKey = P.Zone LEFT JOIN GeoRegions G ON G.UniKey = P.GeoRegion "
      "ORDER BY P.Driver"}})};

}  // namespace
}  // namespace dorvik::procedures
