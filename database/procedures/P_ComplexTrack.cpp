// The points of an order's multi-point route.
#include "database/procedures/codes/P_ComplexTrack.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Coordinates of 0 are "not set".
Value Coord(const Value& v) {
    // Null is tested before the number is read. Each coordinate is judged by itself: a latitude of
    // 55.7 with a longitude of 0 is stored as 55.7 and NULL.
    return v.isNull() || v.asDouble() == 0 ? Value() : Value(v.asDouble());
}

// Gives the nine values that Save and Add have in common, in the order both statements name their
// columns, Street first and lon last. The values are bound by position, so a change of order or a
// new field here has to be made in both statements too.
std::vector<Value> PointValues(const ProcContext& p) {
    return {Value(p.in("@Street").asText()),
            Value(p.in("@House").asText()),
            Value(p.in("@MStreetbegin").asText()),
            Value(p.in("@MStreetEnd").asText()),
            Value(p.in("@TrackType").asInt()),
            Value(p.in("@Price").asCurrency()),
            Value(p.in("@Position").asInt()),
            Coord(p.in("@lat")),
            Coord(p.in("@lon"))};
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ComplexTrack::List:
            // Points that share a Position are sorted by key, so the route comes out in the same
            // order on each reading.
            p.setResult(
                p.db.query("SELECT UniKey, Street, House, MStreetbegin, MStreetEnd, TrackType, Price, Zone, "
                           "lat, lon, Position "
                           "FROM ComplexTrack WHERE Zakaz = ? ORDER BY Position, UniKey",
                           {Value(p.in("@Zakaz").asInt())}));
            return;
        case proc::P_ComplexTrack::Save: {
            std::vector<Value> args = PointValues(p);
            // The keys follow the nine values because the placeholders of WHERE come last: UniKey
            // first, then Zakaz.
            args.push_back(Value(p.in("@UniKey").asInt()));
            args.push_back(Value(p.in("@Zakaz").asInt()));
            // The row must match both the point and its order, so a point key paired with another
            // order changes nothing. That case raises no error here. Zone is read by List but not
            // written by this statement.
            p.db.exec(
                "UPDATE ComplexTrack SET Street = ?, House = ?, MStreetbegin = ?, MStreetEnd = ?, TrackType "
                "= ?, "
                "Price = ?, Position = ?, lat = ?, lon = ? WHERE UniKey = ? AND Zakaz = ?",
                args);
            return;
        }
        case proc::P_ComplexTrack::Add: {
            std::vector<Value> args = PointValues(p);
            // INSERT names Zakaz first, so the order's key is put in front of the shared values,
            // making ten for the ten placeholders.
            args.insert(args.begin(), Value(p.in("@Zakaz").asInt()));
            db::Recordset r = p.db.query(
                "INSERT INTO ComplexTrack (Zakaz, Street, House, MStreetbegin, MStreetEnd, TrackType, Price, "
                "Position, "
                "lat, lon) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                args);
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case proc::P_ComplexTrack::Delete:
            // The positions of the remaining points are not renumbered. After 2 is removed from 1,
            // 2, 3 the route keeps 1 and 3, which List still sorts correctly.
            p.db.exec("DELETE FROM ComplexTrack WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// @UniKey works both ways: it names the point for Save and Delete and brings back the new key
// after Add.
const db::RegisterProcedure reg{{"P_ComplexTrack",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@Zakaz", Type::Int},
                                  {"@Street", Type::Text},
                                  {"@House", Type::Text},
                                  {"@MStreetbegin", Type::Text},
                                  {"@MStreetEnd", Type::Text},
                                  {"@TrackType", Type::Int},
                                  {"@Price", Type::Currency},
                                  {"@Position", Type::Int},
                                  {"@lat", Type::Float},
                                  {"@lon", Type::Float}},
                                 Body,
                                 db::Codes{.reads = {proc::P_ComplexTrack::List},
                                           .writes = {proc::P_ComplexTrack::Save, proc::P_ComplexTrack::Add,
                                                      proc::P_ComplexTrack::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
