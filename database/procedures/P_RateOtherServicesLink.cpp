// Extra services a driver may add to an active order of a tariff, in a set order.
#include "database/procedures/codes/P_RateOtherServicesLink.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Positions run 1, 2, 3... in the list's order after every change.
void Renumber(ProcContext& p, const Value& rate) {
    // Rows that share a position are put in UniKey order, so the result is the same on each run:
    // positions 2, 5, 5 become 1, 2, 3.
    db::Recordset rs = p.db.query(
        "SELECT UniKey FROM Rate_OtherService_Link_Driver WHERE Rate = ? ORDER BY Pos, UniKey", {rate});
    int pos = 1;
    for (; !rs.eof(); rs.next(), ++pos)
        p.db.exec("UPDATE Rate_OtherService_Link_Driver SET Pos = ? WHERE UniKey = ?",
                  {Value(pos), Value(rs["UniKey"].asInt())});
}

// Swaps the service with its neighbour above (step -1) or below (+1); the ends stay.
void Move(ProcContext& p, int step) {
    // The swap works in three steps: close the gaps, find the row at the adjoining position, then
    // exchange the two positions.
    const Value rate(p.in("@Rate").asInt()), service(p.in("@OtherService").asInt());
    // The neighbour is looked up at exactly pos + step, so gaps have to be closed first. With
    // positions 1 and 4, moving the second row up would look for 3 and find nothing; after
    // renumbering it looks for 1.
    Renumber(p, rate);
    db::Recordset me = p.db.query(
        "SELECT UniKey, Pos FROM Rate_OtherService_Link_Driver WHERE Rate = ? AND OtherService = ?",
        {rate, service});
    // A service that isn't linked to the tariff moves nothing, though the renumbering above has
    // already been written.
    if (me.empty())
        return;
    const long long pos = me["Pos"].asInt();
    db::Recordset other =
        p.db.query("SELECT UniKey FROM Rate_OtherService_Link_Driver WHERE Rate = ? AND Pos = ?",
                   {rate, Value(pos + step)});
    // This is how the ends stay put: the first row moving up looks for position 0, and the last of
    // three moving down looks for 4, and neither exists.
    if (other.empty())
        return;
    // For a row at 3 moving up, the neighbour goes from 2 to 3 and then the row itself from 3 to
    // 2. Both share position 3 in between, which is harmless to the second update because it picks
    // its row by UniKey, not by position.
    p.db.exec("UPDATE Rate_OtherService_Link_Driver SET Pos = ? WHERE UniKey = ?",
              {Value(pos), Value(other["UniKey"].asInt())});
    p.db.exec("UPDATE Rate_OtherService_Link_Driver SET Pos = ? WHERE UniKey = ?",
              {Value(pos + step), Value(me["UniKey"].asInt())});
}

// Each code works on the tariff in @Rate. Those that change the list keep its positions gapless:
// Add appends after the last one, Remove renumbers, and the moves renumber before they swap.
void Body(ProcContext& p) {
    const Value rate(p.in("@Rate").asInt()), service(p.in("@OtherService").asInt());
    switch (p.R()) {
        case proc::P_RateOtherServicesLink::List:
            // The plain join leaves out links whose service no longer exists, while a service
            // without a measure is still listed, with a null MeasureName. The link's UniKey breaks
            // ties just as Renumber does, so the list shows the order Renumber would number.
            p.setResult(p.db.query(
                "SELECT sss.UniKey, sss.ServiceName, M.MeasureName, sss.Price, sss.PercentPrice, L.Pos "
                "FROM Rate_OtherService_Link_Driver L JOIN OtherServices sss ON sss.UniKey = L.OtherService "
                "LEFT JOIN Measure M ON M.UniKey = sss.Measure WHERE L.Rate = ? ORDER BY L.Pos, L.UniKey",
                {rate}));
            return;
        case proc::P_RateOtherServicesLink::Add: {
            // Adding a service twice changes nothing: the existing link keeps its position and its
            // creator.
            if (!p.db.query("SELECT UniKey FROM Rate_OtherService_Link_Driver WHERE Rate = ? AND "
                            "OtherService = ?",
                            {rate, service})
                     .empty())
                return;
            // An aggregate query returns a row even for an empty list, and COALESCE turns its null
            // maximum into 0. The first service therefore gets position 1, and one added after 1,
            // 2, 3 gets 4.
            const long long next =
                p.db.query(
                        "SELECT COALESCE(MAX(Pos), 0) AS m FROM Rate_OtherService_Link_Driver WHERE Rate = ?",
                        {rate})["m"]
                    .asInt() +
                1;
            // A null @User is stored as null and not converted to a number, so an unknown creator
            // stays distinguishable from a key.
            p.db.exec(
                "INSERT INTO Rate_OtherService_Link_Driver (Rate, OtherService, Pos, UserCreate, DateCreate) "
                "VALUES (?, ?, ?, ?, ?)",
                {rate, service, Value(next), p.in("@User").isNull() ? Value() : Value(p.in("@User").asInt()),
                 Value(p.now())});
            return;
        }
        case proc::P_RateOtherServicesLink::Remove:
            p.db.exec("DELETE FROM Rate_OtherService_Link_Driver WHERE Rate = ? AND OtherService = ?",
                      {rate, service});
            // Deleting the middle one of 1, 2, 3 leaves 1, 3, which this turns into 1, 2.
            Renumber(p, rate);
            return;
        case proc::P_RateOtherServicesLink::MoveUp:
            Move(p, -1);
            return;
        case proc::P_RateOtherServicesLink::MoveDown:
            Move(p, +1);
            return;
        default:
            p.unknownCode();
    }
}

// The moves and Remove count as writes although they return no rows; List is the one code here
// that only reads.
const db::RegisterProcedure reg{
    {"P_RateOtherServicesLink",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Rate", Type::Int},
      {"@OtherService", Type::Int},
      {"@User", Type::Int},
      {"@Pos", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_RateOtherServicesLink::List},
               .writes = {proc::P_RateOtherServicesLink::Add, proc::P_RateOtherServicesLink::Remove,
                          proc::P_RateOtherServicesLink::MoveUp, proc::P_RateOtherServicesLink::MoveDown}}}};

}  // namespace
}  // namespace dorvik::procedures
