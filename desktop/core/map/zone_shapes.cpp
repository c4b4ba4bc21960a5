/*
 * Checks the rights to draw zones and changes a zone's stored polygon through zone_up, where @R
 * selects clearing or adding one point; each change then reads the ZoneRect list again.
 */
#include "desktop/core/map/zone_shapes.h"

#include <QString>

#include "database/procedures/codes/zone_up.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

bool MayDrawZones() {
    // All four pairs of right and parameter must be granted; the first refusal ends the check.
    for (const char* key : {"FZ_UpZone", "FZ_NewZone"})
        for (const char* parameter : {"Enabled", "Visible"})
            if (!Session().CheckRight(QString::fromLatin1(key), QString::fromLatin1(parameter)))
                return false;
    return true;
}

void ClearZoneRect(std::int32_t zone) {
    if (!MayDrawZones())
        return;
    db::Call call("zone_up");
    call.set("@R", proc::zone_up::ClearPolygon).set("@ZoneFrom", zone);
    DbLink().conn().execute(call);
    Refs().reopenRef("ZoneRect");
}

void AddZoneRectPoint(std::int32_t zone, double lat, double lon) {
    // Without the rights the call silently does nothing.
    if (!MayDrawZones())
        return;
    db::Call call("zone_up");
    call.set("@R", proc::zone_up::AddPoint).set("@ZoneFrom", zone).set("@lat", lat).set("@lon", lon);
    DbLink().conn().execute(call);
    Refs().reopenRef("ZoneRect");
}

}  // namespace dorvik::desktop
