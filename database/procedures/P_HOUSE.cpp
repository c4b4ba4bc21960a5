// Houses and named objects of a street row with their coordinates and zone.
#include <cctype>

#include "database/procedures/codes/P_HOUSE.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The driver at the pickup of his order reported where he stands: the order takes that
// point, and so does its house where the house has no point of its own yet (a driver's
// fix never overwrites coordinates the office entered).
void StorePickupPosition(ProcContext& p) {
    const Value lat(p.in("@lat").asDouble()), lon(p.in("@lon").asDouble());
    // A zero in either coordinate counts as no position, the same sign of an unset point that the
    // house update below looks for. Nothing is written then, so a known point is not replaced by
    // zeros.
    if (lat.asDouble() == 0 || lon.asDouble() == 0)
        return;
    // For this code @UniKey is the key of an order in base, not of a house.
    const Value order(p.in("@UniKey").asInt());
    // No updated row means there is no such order, and so no address to go on with.
    if (p.db.exec("UPDATE base SET LatFrom = ?, LonFrom = ? WHERE UniKey = ?", {lat, lon, order}) == 0)
        return;
    db::Recordset o =
        p.db.query("SELECT StreetFrom, HouseFrom, GeoRegion FROM base WHERE UniKey = ?", {order});
    // Without a house on the order there is nothing to look up; the order itself already has its
    // point.
    if (o.empty() || o.value("HouseFrom").asText().empty())
        return;
    // The text stops inside the open parenthesis of the street subquery so that the region
    // condition added next becomes part of it; the bracket is closed when the statement runs.
    // Streets are matched by name, so the region is what tells streets of the same name in
    // different cities apart.
    Select update{
        "UPDATE COD_HOUSE SET lat = ?, lon = ? WHERE (lat = 0 OR lon = 0) AND ulower(HOUSE) = ulower(?) AND "
        "Street IN "
        "(SELECT UniKey FROM COD_STREET WHERE ulower(NAME_STREET) = ulower(?)",
        {lat, lon, Value(o.value("HouseFrom").asText()), Value(o.value("StreetFrom").asText())}};
    update.andIf("GeoRegion = ?", KeyOrNull(o.value("GeoRegion")));
    p.db.exec(update.sql + ")", update.args);
}

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text that is empty or all blanks gives an empty string. Past this check a non-blank
    // character exists, so the search from the end finds one too.
    if (b == std::string::npos)
        return {};
    // For two spaces, "12a" and one space, b is 2 and the last non-blank is at 4, so 4 - 2 + 1 = 3
    // characters are taken.
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The keys of a list such as "12,15,17"; anything but digits separates, so the text
// never reaches the SQL.
std::vector<long long> Keys(const std::string& text) {
    std::vector<long long> keys;
    long long k = 0;
    bool in = false;
    // The added comma ends the last number, which would otherwise be lost when the text stops on a
    // digit.
    for (char c : text + ",") {
        // The cast is needed because isdigit is undefined for negative char values, which letters
        // outside ASCII can have.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Builds the number digit by digit: for "12", k goes from 0 to 1 and then to 1 * 10 +
            // 2 = 12.
            k = k * 10 + (c - '0');
            in = true;
        } else if (in) {
            // A key is stored only when digits came before the separator, so "12,,15" gives 12 and
            // 15 with no zero between. A minus sign is a separator as well.
            keys.push_back(k);
            k = 0;
            in = false;
        }
    }
    return keys;
}

// Another house of the same street with that number or name, compared without case.
bool Taken(ProcContext& p, const Value& street, const std::string& house, const Value& except) {
    // The excepted key keeps a house from clashing with itself when it is saved under the same
    // name; AddHouse passes 0, having no row to leave out.
    return !p.db.query(
                    "SELECT UniKey FROM COD_HOUSE WHERE Street = ? AND ulower(HOUSE) = ulower(?) AND UniKey "
                    "<> ? LIMIT 1",
                    {street, Value(house), except})
                .empty();
}

void AddHouse(ProcContext& p) {
    const Value street(p.in("@Street").asInt());
    const std::string house = Trimmed(p.in("@HOUSE").asText());
    if (Taken(p, street, house, Value(0))) {
        // A null key tells the caller that the street already has this house.
        p.setOut("@UniKey", Value());
        return;
    }
    // A house takes the zone of its street; if the street is not found the zone is stored as 0.
    db::Recordset zone = p.db.query("SELECT Zone FROM COD_STREET WHERE UniKey = ?", {street});
    p.setOut("@UniKey",
             p.db.query("INSERT INTO COD_HOUSE (Street, HOUSE, ZONE, lat, lon, DateCreate, DateUpdate) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                        {street, Value(house), Value(zone.empty() ? 0 : zone["Zone"].asInt()),
                         Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()), Value(p.now()),
                         Value(p.now())})["UniKey"]);
}

void ChangeHouse(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    db::Recordset row = p.db.query("SELECT Street FROM COD_HOUSE WHERE UniKey = ?", {key});
    const std::string house = Trimmed(p.in("@HOUSE").asText());
    // The street comes from the stored row, not from @Street, because this code does not move a
    // house. The empty check must stand first, as Taken reads a field of that row. Either failure
    // is reported by a null key.
    if (row.empty() || Taken(p, row["Street"], house, key)) {
        p.setOut("@UniKey", Value());
        return;
    }
    p.db.exec(
        "UPDATE COD_HOUSE SET HOUSE = ?, lat = ?, lon = ?, DateUpdate = ? WHERE UniKey = ?",
        {Value(house), Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()), Value(p.now()), key});
}

// The houses move to another street row and into its zone.
void MoveHouses(ProcContext& p) {
    const Value street(p.in("@Street").asInt());
    // The zone is read once before the loop, as all the houses go to the same street.
    db::Recordset zone = p.db.query("SELECT Zone FROM COD_STREET WHERE UniKey = ?", {street});
    for (long long k : Keys(p.in("@SelectOrder").asText()))
        p.db.exec("UPDATE COD_HOUSE SET Street = ?, ZONE = ?, DateUpdate = ? WHERE UniKey = ?",
                  {street, Value(zone.empty() ? 0 : zone["Zone"].asInt()), Value(p.now()), Value(k)});
    // Here @SelectOrder brought in the keys of the houses. It is InOut, so it is cleared to keep
    // that list from going back to the caller.
    p.setOut("@SelectOrder", Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_HOUSE::PickupPosition:
            StorePickupPosition(p);
            return;
        case proc::P_HOUSE::OfStreet:
            SelectList(p,
                       "SELECT UniKey, HOUSE AS House, lat, lon, DateCreate FROM COD_HOUSE WHERE Street = ?",
                       "HOUSE, UniKey", {Value(p.in("@Street").asInt())});
            return;
        case proc::P_HOUSE::Change:
            ChangeHouse(p);
            return;
        case proc::P_HOUSE::Add:
            AddHouse(p);
            return;
        case proc::P_HOUSE::Delete:
            // Keys yields nothing for a text without digits, and then no house is deleted.
            for (long long k : Keys(p.in("@SelectOrder").asText()))
                p.db.exec("DELETE FROM COD_HOUSE WHERE UniKey = ?", {Value(k)});
            p.setOut("@SelectOrder", Value());
            return;
        case proc::P_HOUSE::MoveToStreet:
            MoveHouses(p);
            return;
        case proc::P_HOUSE::Find: {  // a house of a street named as the operator typed it, in a region or any
            Select house{
                "SELECT H.UniKey, H.Street, H.ZONE, H.lat, H.lon FROM COD_HOUSE H JOIN COD_STREET S ON "
                "S.UniKey = H.Street "
                "WHERE ulower(H.HOUSE) = ulower(?) AND ulower(S.NAME_STREET) = ulower(?)",
                {Value(p.in("@HOUSE").asText()), Value(p.in("@StreetString").asText())}};
            house.andIf("S.GeoRegion = ?", GivenInt(p.in("@GeoRegion")));
            // Several houses can match when no region narrows the search; the one with the lowest
            // key is returned, so repeated calls agree.
            p.setResult(p.db.query(house.sql + " ORDER BY H.UniKey LIMIT 1", house.args));
            return;
        }
        default:
            p.unknownCode();
    }
}

// @UniKey and @SelectOrder are InOut because the branches answer through them: a new or refused
// key in the first, a cleared list in the second.
const db::RegisterProcedure reg{
    {"P_HOUSE",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@HOUSE", Type::Text},
      {"@StreetString", Type::Text},
      {"@GeoRegion", Type::Int},
      {"@Street", Type::Int},
      {"@lat", Type::Float},
      {"@lon", Type::Float},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_HOUSE::OfStreet, proc::P_HOUSE::Find},
               .writes = {proc::P_HOUSE::Change, proc::P_HOUSE::Add, proc::P_HOUSE::Delete,
                          proc::P_HOUSE::PickupPosition, proc::P_HOUSE::MoveToStreet}}}};

}  // namespace
}  // namespace dorvik::procedures
