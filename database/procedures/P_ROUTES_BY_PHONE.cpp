// A client number's saved routes: listed by use, added, changed and deleted.
#include "database/procedures/codes/P_ROUTES_BY_PHONE.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The route's columns as bound; empty texts and zero coordinates or regions are stored as NULL.
std::vector<Value> RouteValues(ProcContext& p) {
    // These three helpers take the parameter name, and each turns its own kind of "nothing
    // entered" into NULL, so that a blank form field and a missing parameter are stored alike.
    auto text = [&](const char* n) { return p.in(n).asText().empty() ? Value() : Value(p.in(n).asText()); };
    auto key = [&](const char* n) {
        return p.in(n).isNull() || p.in(n).asInt() == 0 ? Value() : Value(p.in(n).asInt());
    };
    // Each coordinate is judged by itself and only an exact 0 counts as missing: 55.75 is stored
    // as it is, 0 becomes NULL.
    auto coord = [&](const char* n) {
        return p.in(n).isNull() || p.in(n).asDouble() == 0 ? Value() : Value(p.in(n).asDouble());
    };
    // The starting street is the one required field. A text that is empty or made up of spaces
    // only is refused, but an accepted one is stored unchanged, with any spaces around it.
    const std::string street = p.in("@StreetFrom").asText();
    if (street.find_first_not_of(' ') == std::string::npos)
        throw db::DbError("Не введено название улицы!");
    // The order is a contract with the SQL in Add and Save, which bind by position: both latitudes
    // come before both longitudes. Moving an entry here without changing both statements would put
    // values into the wrong columns.
    return {Value(street),         text("@HouseFrom"),  text("@StreetTo"), text("@HouseTo"),
            key("@GeoRegionFrom"), key("@GeoRegionTo"), coord("@LatFrom"), coord("@LatTo"),
            coord("@LonFrom"),     coord("@LonTo")};
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ROUTES_BY_PHONE::List:
            // The most used routes come first, and equal counts fall back to the order of the
            // keys.
            p.setResult(
                p.db.query("SELECT UniKey, OrderCount, StreetFrom, HouseFrom, StreetTo, HouseTo, "
                           "GeoRegionFrom, GeoRegionTo, LatFrom, "
                           "LonFrom, LatTo, LonTo FROM ROUTES_BY_PHONE WHERE PhoneKey = ? ORDER BY "
                           "OrderCount DESC, UniKey",
                           {Value(p.in("@PhoneKey").asInt())}));
            return;
        case proc::P_ROUTES_BY_PHONE::Add: {
            std::vector<Value> v = RouteValues(p);
            // PhoneKey is the first column of the INSERT, so it goes in front of the ten route
            // values and makes eleven for the eleven placeholders.
            v.insert(v.begin(), Value(p.in("@PhoneKey").asInt()));
            db::Recordset id = p.db.query(
                "INSERT INTO ROUTES_BY_PHONE (PhoneKey, StreetFrom, HouseFrom, StreetTo, HouseTo, "
                "GeoRegionFrom, GeoRegionTo, "
                "LatFrom, LatTo, LonFrom, LonTo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                v);
            p.setOut("@UniKey", Value(id["UniKey"].asInt()));
            return;
        }
        case proc::P_ROUTES_BY_PHONE::Save: {
            std::vector<Value> v = RouteValues(p);
            // The keys follow the route values because WHERE comes after SET: UniKey fills the
            // eleventh placeholder and PhoneKey the twelfth, so these two lines must keep their
            // order.
            v.push_back(Value(p.in("@UniKey").asInt()));
            v.push_back(Value(p.in("@PhoneKey").asInt()));
            // The route changes only if it belongs to the given number; with another PhoneKey no
            // row matches. OrderCount is not part of the update, so editing a route keeps its
            // place in the list.
            p.db.exec(
                "UPDATE ROUTES_BY_PHONE SET StreetFrom = ?, HouseFrom = ?, StreetTo = ?, HouseTo = ?, "
                "GeoRegionFrom = ?, "
                "GeoRegionTo = ?, LatFrom = ?, LatTo = ?, LonFrom = ?, LonTo = ? WHERE UniKey = ? AND "
                "PhoneKey = ?",
                v);
            return;
        }
        case proc::P_ROUTES_BY_PHONE::Delete:
            p.db.exec("DELETE FROM ROUTES_BY_PHONE WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// Coordinates are declared as Float and regions as Int, matching the asDouble and asInt
// conversions in RouteValues.
const db::RegisterProcedure reg{
    {"P_ROUTES_BY_PHONE",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@PhoneKey", Type::Int},
      {"@StreetFrom", Type::Text},
      {"@HouseFrom", Type::Text},
      {"@StreetTo", Type::Text},
      {"@HouseTo", Type::Text},
      {"@GeoRegionFrom", Type::Int},
      {"@GeoRegionTo", Type::Int},
      {"@LatFrom", Type::Float},
      {"@LatTo", Type::Float},
      {"@LonFrom", Type::Float},
      {"@LonTo", Type::Float},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_ROUTES_BY_PHONE::List},
               .writes = {proc::P_ROUTES_BY_PHONE::Add, proc::P_ROUTES_BY_PHONE::Save,
                          proc::P_ROUTES_BY_PHONE::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
