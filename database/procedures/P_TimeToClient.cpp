// Arrival-time choices (minutes to the client), in the order they are offered.
#include "database/procedures/codes/P_TimeToClient.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Swaps a choice with its neighbour above (up) or below.
void Move(ProcContext& p, bool up) {
    const Value minutes(p.in("@TimeToClient").asInt());
    db::Recordset me = p.db.query("SELECT UniKey, Pos FROM TimeToClient WHERE TimeToClient = ?", {minutes});
    // The choice is found by its minutes, not by its key; an unknown value changes nothing.
    if (me.empty())
        return;
    const Value pos(me["Pos"].asInt());
    // The neighbour is the nearest Pos on that side, so gaps do not matter: with positions 1, 2
    // and 5, moving the last one up swaps 5 and 2.
    db::Recordset other =
        p.db.query(up ? "SELECT UniKey, Pos FROM TimeToClient WHERE Pos < ? ORDER BY Pos DESC LIMIT 1"
                      : "SELECT UniKey, Pos FROM TimeToClient WHERE Pos > ? ORDER BY Pos LIMIT 1",
                   {pos});
    // The first choice has nothing above it and the last nothing below, so the move ends here
    // without a change.
    if (other.empty())
        return;
    // The two updates belong together: if only the first took effect, both choices would share one
    // Pos, and the strict comparisons above would no longer see them as neighbours.
    db::Transaction t(p.db);
    p.db.exec("UPDATE TimeToClient SET Pos = ? WHERE UniKey = ?",
              {Value(other["Pos"].asInt()), Value(me["UniKey"].asInt())});
    p.db.exec("UPDATE TimeToClient SET Pos = ? WHERE UniKey = ?", {pos, Value(other["UniKey"].asInt())});
    t.commit();
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_TimeToClient::List:
            // The minutes settle the order of choices that share a Pos.
            p.setResult(
                p.db.query("SELECT UniKey, Pos, TimeToClient FROM TimeToClient ORDER BY Pos, TimeToClient"));
            return;
        case proc::P_TimeToClient::Add: {  // a choice offered once: adding it again changes nothing
            const Value minutes(p.in("@TimeToClient").asInt());
            if (!p.db.query("SELECT UniKey FROM TimeToClient WHERE TimeToClient = ?", {minutes}).empty())
                return;
            // A new choice goes to the end, one past the highest position: after 1, 2 and 5 it
            // gets 6, and the gap stays.
            db::Recordset last = p.db.query("SELECT MAX(Pos) AS Pos FROM TimeToClient");
            p.db.exec("INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (?, ?)",
                      {minutes, Value(last["Pos"].asInt() + 1)});
            return;
        }
        case proc::P_TimeToClient::Delete:
            // The remaining positions are not renumbered; Move and Add both work with gaps.
            p.db.exec("DELETE FROM TimeToClient WHERE TimeToClient = ?",
                      {Value(p.in("@TimeToClient").asInt())});
            return;
        case proc::P_TimeToClient::MoveUp:
            Move(p, true);
            return;
        case proc::P_TimeToClient::MoveDown:
            Move(p, false);
            return;
        default:
            p.unknownCode();
    }
}

// List is the only read here; the other four codes are declared as writes.
const db::RegisterProcedure reg{
    {"P_TimeToClient",
     {{"@R", Type::Int},
      {"@TimeToClient", Type::Int},
      {"@Pos", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_TimeToClient::List},
               .writes = {proc::P_TimeToClient::Add, proc::P_TimeToClient::Delete,
                          proc::P_TimeToClient::MoveUp, proc::P_TimeToClient::MoveDown}}}};

}  // namespace
}  // namespace dorvik::procedures
