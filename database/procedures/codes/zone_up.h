// The operation codes (@R) of zone_up, shared by the procedure and its callers.
// Zones (parkings) and their polygons, the geo regions, the zone price matrix with its journal of price
// changes, and near zones.
#pragma once

namespace dorvik::proc::zone_up {

enum Code : int {
    Routes = 1,               // the price matrix's routes with their zones' names; the caller may narrow them
    ChangeRoute = 2,          // a route's coefficient changed; a route not there yet is added
    AddRoute = 3,             // a new route; 0 comes back when the pair is there already
    DeleteRoute = 4,          // a route deleted
    AddReverseRoutes = 5,     // every route without its way back gets one; the count added comes back
    Zones = 6,                // every zone's key, name and region, in key order
    ChangeCoefficients = 7,   // the chosen routes' coefficients changed by a percentage
    AddRegion = 8,            // a new geo region
    DeleteRegion = 9,         // a geo region deleted, unless zones, streets or taxi services still name it
    SaveRegion = 10,          // a geo region changed
    Regions = 11,             // the geo regions the user may see
    ZoneCards = 12,           // every zone with its card's fields and its region's name
    AddZone = 13,             // a new zone; 0 comes back when its number is taken
    DeleteZone = 14,          // a zone deleted with its polygon, near zones and routes
    SaveZone = 15,            // a zone changed
    Journal = 18,             // the journal of price changes
    DeleteJournalEntry = 19,  // an entry of the journal deleted
    LastZoneNumber = 20,      // the highest zone number in use
    NearZones = 21,           // the near zones of one zone
    AddNear = 22,             // a near zone added to a zone
    DeleteNear = 23,          // a near zone taken off a zone
    Neighbours = 24,          // every neighbour pair
    AddPoint = 25,            // a polygon point appended to a zone
    Points = 26,              // one zone's polygon points, in order
    MovePoint = 27,           // a polygon point moved
    DeletePoint = 28,         // a polygon point deleted
    Polygons = 29,            // the zones' polygons
    ClearPolygon = 30,        // a zone's polygon cleared
};

}  // namespace dorvik::proc::zone_up

namespace proc = dorvik::proc;
