// Links of taxi services to geo regions (cities).
#include "database/procedures/codes/P_LPSrcGeoLink.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

// Keeps the links between taxi services and geo regions in LPSrcGeoLink, with a position that
// orders the regions of a service. A link is addressed by its service and region together, which
// Body reads before it branches on @R. The lists show the regions of one service, all links, or
// the enabled services by region.
void Body(ProcContext& p) {
    // @UniKey is the key of the region here, not of the link, although the list of all links
    // returns the link's own key as UniKey.
    const db::Value region(p.in("@UniKey").asInt()), service(p.in("@LPSrc").asInt());
    switch (p.R()) {
        case proc::P_LPSrcGeoLink::OfService:
            // UniKey in this list is the region's key, so it can be passed back to Link and Unlink
            // as it is. A link whose region is missing is left out.
            p.setResult(p.db.query(
                "SELECT G.UniKey, G.NameGeoRegion, K.Pos FROM LPSrcGeoLink K "
                "JOIN GeoRegions G ON G.UniKey = K.GeoRegion WHERE K.LPSrc = ? ORDER BY K.Pos, K.UniKey",
                {service}));
            return;
        case proc::P_LPSrcGeoLink::Link:  // links the region at the position, or moves it there
            // Looking first keeps one row for a service and region: linking a region at position 2
            // and then at 5 leaves a single link at 5.
            if (p.db.query("SELECT UniKey FROM LPSrcGeoLink WHERE LPSrc = ? AND GeoRegion = ?",
                           {service, region})
                    .empty())
                p.db.exec("INSERT INTO LPSrcGeoLink (LPSrc, GeoRegion, Pos) VALUES (?, ?, ?)",
                          {service, region, db::Value(p.in("@Pos").asInt())});
            else
                p.db.exec("UPDATE LPSrcGeoLink SET Pos = ? WHERE LPSrc = ? AND GeoRegion = ?",
                          {db::Value(p.in("@Pos").asInt()), service, region});
            return;
        case proc::P_LPSrcGeoLink::Unlink:
            p.db.exec("DELETE FROM LPSrcGeoLink WHERE LPSrc = ? AND GeoRegion = ?", {service, region});
            return;
        case proc::P_LPSrcGeoLink::All:
            // The left join keeps links whose region is not found, with a null name.
            p.setResult(p.db.query(
                "SELECT K.UniKey, K.LPSrc, K.GeoRegion, G.NameGeoRegion FROM LPSrcGeoLink K "
                "LEFT JOIN GeoRegions G ON G.UniKey = K.GeoRegion ORDER BY K.LPSrc, K.Pos, K.UniKey"));
            return;
        case proc::P_LPSrcGeoLink::Enabled:  // the enabled taxi services of every region, as the passengers'
                                             // applications list them
            p.setResult(p.db.query(
                "SELECT K.LPSrc, L.LPSrcName AS TaxiName, COALESCE(L.WEBPhone, '') AS WEBPhone, K.GeoRegion "
                "FROM LPSrcGeoLink K JOIN LPSrc L ON L.UniKey = K.LPSrc WHERE L.isEnabled = 1 "
                "ORDER BY K.GeoRegion, K.Pos, K.UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

// Codes that return lists stand among the reads, and the two that change links among the writes; a
// new code needs its case in Body too.
const db::RegisterProcedure reg{
    {"P_LPSrcGeoLink",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@LPSrc", Type::Int},
      {"@Pos", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{
         .reads = {proc::P_LPSrcGeoLink::OfService, proc::P_LPSrcGeoLink::All, proc::P_LPSrcGeoLink::Enabled},
         .writes = {proc::P_LPSrcGeoLink::Link, proc::P_LPSrcGeoLink::Unlink}}}};

}  // namespace
}  // namespace dorvik::procedures
