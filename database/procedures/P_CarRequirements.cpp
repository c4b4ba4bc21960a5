// Car requirements: what each car has, and what each order asks for.
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Every kind, with this car's link when it has the kind (CarKey 0 otherwise).
void KindsOfCar(ProcContext& p) {
    // The car is matched in the join condition, not in a WHERE clause; moved there, it would drop
    // the kinds this car lacks. For those kinds the values and CarKey come back as 0, while the
    // user's name and the date stay NULL.
    p.setResult(p.db.query(
        "SELECT R.UniKey, R.RequirementName AS RequireName, COALESCE(L.ValueFrom, 0) AS ValueFrom, "
        "COALESCE(L.ValueTo, 0) AS ValueTo, R.isRange AS isRangeValue, COALESCE(L.Car, 0) AS CarKey, U.FIO, "
        "L.DateCreate "
        "FROM CarRequirements R LEFT JOIN CarRequirementLink L ON L.Requirement = R.UniKey AND L.Car = ? "
        "LEFT JOIN Users U ON U.UniKey = L.UserCreate ORDER BY R.RequirementName, R.UniKey",
        {Value(p.in("@CarKey").asInt())}));
}

// Looks for the link before inserting it, so giving the same kind twice keeps the first link with
// its values, author and date. New values for an existing link go through SaveCarValue.
void GiveKind(ProcContext& p) {
    const Value kind(p.in("@UniKey").asInt()), car(p.in("@CarKey").asInt());
    if (!p.db.query("SELECT 1 FROM CarRequirementLink WHERE Car = ? AND Requirement = ?", {car, kind})
             .empty())
        return;
    p.db.exec(
        "INSERT INTO CarRequirementLink (Car, Requirement, ValueFrom, ValueTo, DateCreate, UserCreate) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {car, kind, Value(p.in("@ValueFrom").asDouble()), Value(p.in("@ValueTo").asDouble()), Value(p.now()),
         Value(p.in("@CurrentUserUniKey").asInt())});
}

// Wherever a case reads @UniKey it means the requirement kind, not a link row. The other end of
// the link comes from @CarKey, @OrderKey or @WEBOrderKey, and links are found by that pair.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_CarRequirements::List:
            SelectList(p,
                       "SELECT UniKey, RequirementName AS RequireName, isRange AS isRangeValue FROM "
                       "CarRequirements WHERE 1=1",
                       "RequirementName, UniKey");
            return;
        case proc::P_CarRequirements::Save:
            // Changes the kind itself; links refer to it by key, so they show the new name without
            // being touched. The flag is stored as 1 or 0.
            p.db.exec("UPDATE CarRequirements SET RequirementName = ?, isRange = ? WHERE UniKey = ?",
                      {Value(p.in("@RequireName").asText()), Value(p.in("@isRangeValue").asBool() ? 1 : 0),
                       Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_CarRequirements::Add:
            p.db.exec("INSERT INTO CarRequirements (RequirementName, isRange) VALUES (?, ?)",
                      {Value(p.in("@RequireName").asText()), Value(p.in("@isRangeValue").asBool() ? 1 : 0)});
            return;
        case proc::P_CarRequirements::Delete: {  // the kind goes from every car and order too
            const Value kind(p.in("@UniKey").asInt());
            // Links are removed before the kind, so between these statements no car or order link
            // is left pointing at a kind that has gone.
            p.db.exec("DELETE FROM CarRequirementLink WHERE Requirement = ?", {kind});
            p.db.exec("DELETE FROM OrderRequirementLink WHERE Requirement = ?", {kind});
            p.db.exec("DELETE FROM CarRequirements WHERE UniKey = ?", {kind});
            return;
        }
        case proc::P_CarRequirements::OfCar:
            KindsOfCar(p);
            return;
        case proc::P_CarRequirements::TakeFromCar:
            // Removes the link together with its values; giving the kind back later starts from
            // the values passed then. When the car doesn't have the kind, no row matches and
            // nothing changes.
            p.db.exec("DELETE FROM CarRequirementLink WHERE Car = ? AND Requirement = ?",
                      {Value(p.in("@CarKey").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_CarRequirements::GiveToCar:
            GiveKind(p);
            return;
        case proc::P_CarRequirements::SaveCarValue:
            // Only updates: without a link no row matches and no error is raised here, so
            // GiveToCar has to come first. The link's author and creation date stay as they were.
            p.db.exec(
                "UPDATE CarRequirementLink SET ValueFrom = ?, ValueTo = ? WHERE Car = ? AND Requirement = ?",
                {Value(p.in("@ValueFrom").asDouble()), Value(p.in("@ValueTo").asDouble()),
                 Value(p.in("@CarKey").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        // The link's ValueFrom is returned under the name Value, and 0 stands for a kind not asked
        // for. WEBOrderKey stays NULL in that case, unlike CarKey and OrderKey in the similar
        // lists, which become 0. That tells an unrequested kind from one requested with the value
        // 0.
        case proc::P_CarRequirements::OfWebRequest:  // every kind, with the web request's value where the
                                                     // request asked for it
            p.setResult(p.db.query(
                "SELECT R.UniKey, R.RequirementName AS RequireName, COALESCE(W.ValueFrom, 0) AS Value, "
                "R.isRange AS isRangeValue, "
                "W.WEBOrder AS WEBOrderKey FROM CarRequirements R "
                "LEFT JOIN WEBOrderRequirementLink W ON W.Requirement = R.UniKey AND W.WEBOrder = ? "
                "ORDER BY R.RequirementName, R.UniKey",
                {Value(p.in("@WEBOrderKey").asInt())}));
            return;
        case proc::P_CarRequirements::WebRequest:  // a kind a web request asks for, once per request
            // When the pair is already there the insert is skipped, so a repeated call doesn't
            // change the stored value.
            if (p.db.query("SELECT 1 FROM WEBOrderRequirementLink WHERE WEBOrder = ? AND Requirement = ?",
                           {Value(p.in("@WEBOrderKey").asInt()), Value(p.in("@UniKey").asInt())})
                    .empty())
                p.db.exec(
                    "INSERT INTO WEBOrderRequirementLink (WEBOrder, Requirement, ValueFrom) VALUES (?, ?, ?)",
                    {Value(p.in("@WEBOrderKey").asInt()), Value(p.in("@UniKey").asInt()),
                     Value(p.in("@ValueFrom").asDouble())});
            return;
        case proc::P_CarRequirements::CarValues:  // the values of every car
            // Returns one row per link, not per kind, so a car with three kinds gives three rows
            // and a car with none gives no row. The order is that of the links' own keys.
            p.setResult(
                p.db.query("SELECT L.Requirement AS UniKey, R.isRange AS isRangeValue, L.Car AS CarKey, "
                           "L.ValueFrom, L.ValueTo "
                           "FROM CarRequirementLink L JOIN CarRequirements R ON R.UniKey = L.Requirement "
                           "ORDER BY L.UniKey"));
            return;
        case proc::P_CarRequirements::OpenOrders:  // the requirements of the orders not closed
            // The inner join leaves out links whose order has no row in base. An order with a NULL
            // place is left out too, because in SQL a comparison with NULL is not true.
            p.setResult(
                p.db.query("SELECT L.Requirement AS CarRequirementKey, L.Zakaz AS OrderKey, L.Value FROM "
                           "OrderRequirementLink L "
                           "JOIN base B ON B.UniKey = L.Zakaz WHERE B.ZAKAZPLACE <> " +
                           InSql(proc::ZakazPlace::Closed) + " ORDER BY L.UniKey"));
            return;
        // As with a car's kinds, the order is matched inside the join, so kinds it doesn't have
        // remain in the list with Value and OrderKey at 0. A caller should look at OrderKey to see
        // whether the order has the kind, since a linked kind may itself hold the value 0.
        case proc::P_CarRequirements::OfOrder:  // every requirement, with the order's value where the order
                                                // has it
            p.setResult(
                p.db.query("SELECT R.UniKey, R.RequirementName AS RequireName, COALESCE(L.Value, 0) AS "
                           "Value, R.isRange AS isRangeValue, "
                           "COALESCE(L.Zakaz, 0) AS OrderKey FROM CarRequirements R "
                           "LEFT JOIN OrderRequirementLink L ON L.Requirement = R.UniKey AND L.Zakaz = ? "
                           "ORDER BY R.RequirementName, R.UniKey",
                           {db::Value(p.in("@OrderKey").asInt())}));
            return;
        case proc::P_CarRequirements::TakeFromOrder:
            p.db.exec("DELETE FROM OrderRequirementLink WHERE Zakaz = ? AND Requirement = ?",
                      {db::Value(p.in("@OrderKey").asInt()), db::Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_CarRequirements::GiveToOrder: {  // once per order and requirement
            // The same two values serve the check and the insert, so both speak of the same pair.
            // An order keeps a single value, taken from @ValueFrom; @ValueTo is not read for
            // orders.
            const db::Value order(p.in("@OrderKey").asInt()), req(p.in("@UniKey").asInt());
            if (p.db.query("SELECT UniKey FROM OrderRequirementLink WHERE Zakaz = ? AND Requirement = ?",
                           {order, req})
                    .empty())
                p.db.exec(
                    "INSERT INTO OrderRequirementLink (Zakaz, Requirement, Value, UserKey, DateCreate) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {order, req, db::Value(p.in("@ValueFrom").asDouble()),
                     db::Value(p.in("@CurrentUserUniKey").asInt()), db::Value(p.now())});
            return;
        }
        case proc::P_CarRequirements::SaveOrderValue:
            // Unlike the car's version, this also replaces the user, so UserKey names whoever
            // saved last, while DateCreate keeps the time the link was made. It adds no link: if
            // the order lacks the requirement, nothing is written.
            p.db.exec(
                "UPDATE OrderRequirementLink SET Value = ?, UserKey = ? WHERE Zakaz = ? AND Requirement = ?",
                {db::Value(p.in("@ValueFrom").asDouble()), db::Value(p.in("@CurrentUserUniKey").asInt()),
                 db::Value(p.in("@OrderKey").asInt()), db::Value(p.in("@UniKey").asInt())});
            return;
        default:
            // Codes with no case above end here.
            p.unknownCode();
    }
}

// The parameters are shared by all codes, and each case reads only those it needs. Codes that
// insert, update or delete stand under writes and the six lists under reads; a new case in Body
// must be placed according to what its SQL does.
const db::RegisterProcedure reg{
    {"P_CarRequirements",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@RequireName", Type::Text},
      {"@isRangeValue", Type::Bool},
      {"@CarKey", Type::Int},
      {"@CurrentUserUniKey", Type::Int},
      {"@OrderKey", Type::Int},
      {"@ValueFrom", Type::Float},
      {"@ValueTo", Type::Float},
      {"@WEBOrderKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_CarRequirements::List, proc::P_CarRequirements::OfCar,
                         proc::P_CarRequirements::OfOrder, proc::P_CarRequirements::CarValues,
                         proc::P_CarRequirements::OpenOrders, proc::P_CarRequirements::OfWebRequest},
               .writes = {proc::P_CarRequirements::Save, proc::P_CarRequirements::Add,
                          proc::P_CarRequirements::Delete, proc::P_CarRequirements::TakeFromCar,
                          proc::P_CarRequirements::GiveToCar, proc::P_CarRequirements::SaveCarValue,
                          proc::P_CarRequirements::TakeFromOrder, proc::P_CarRequirements::GiveToOrder,
                          proc::P_CarRequirements::SaveOrderValue, proc::P_CarRequirements::WebRequest}}}};

}  // namespace
}  // namespace dorvik::procedures
