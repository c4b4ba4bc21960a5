// Order exit types: how an order ended, kept in a fixed order of positions.
#include "database/procedures/codes/P_ZakazExit.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Swaps the row's Pos with that of its nearest neighbour in the order of Pos, then UniKey. An
// unknown key, or a row already at that end, writes nothing.
void Swap(ProcContext& p, bool up) {
    const std::int64_t key = p.in("@UniKey").asInt();
    db::Recordset me = p.db.query("SELECT Pos FROM ZakazExit WHERE UniKey = ?", {Value(key)});
    if (me.empty())
        return;
    const std::int64_t pos = me["Pos"].asInt();
    // Each direction sorts away from the row, so LIMIT 1 takes the closest one. Gaps do not
    // matter: with positions 1, 4 and 9, moving 9 up finds 4.
    db::Recordset other = p.db.query(up ? "SELECT UniKey, Pos FROM ZakazExit WHERE Pos < ? OR (Pos = ? AND "
                                          "UniKey < ?) ORDER BY Pos DESC, UniKey DESC LIMIT 1"
                                        : "SELECT UniKey, Pos FROM ZakazExit WHERE Pos > ? OR (Pos = ? AND "
                                          "UniKey > ?) ORDER BY Pos, UniKey LIMIT 1",
                                     {Value(pos), Value(pos), Value(key)});
    if (other.empty())
        return;
    std::int64_t otherPos = other["Pos"].asInt();
    // Equal positions (rows added by hand) still move: the pair is spread apart.
    if (otherPos == pos)
        otherPos = up ? pos - 1 : pos + 1;
    // Both positions were read before either write, so the first update loses nothing. Moving 9 up
    // past 4 writes 9 to the neighbour and 4 to the moved row; two rows at 3 end as 3 and 2.
    p.db.exec("UPDATE ZakazExit SET Pos = ? WHERE UniKey = ?", {Value(pos), other["UniKey"]});
    p.db.exec("UPDATE ZakazExit SET Pos = ? WHERE UniKey = ?", {Value(otherPos), Value(key)});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZakazExit::List: {
            // A null isError reads as 'успешно', since the CASE then falls to its ELSE.
            SelectList(p,
                       "SELECT UniKey, ZakazExitName, isError, "
                       "CASE WHEN isError = 1 THEN 'неудачно' ELSE 'успешно' END AS isOKName, Pos FROM "
                       "ZakazExit WHERE 1=1",
                       "Pos, ZakazExitName");
            return;
        }
        case proc::P_ZakazExit::Change:
            // Pos is left alone, so an edited type keeps its place in the list.
            p.db.exec("UPDATE ZakazExit SET ZakazExitName = ?, isError = ? WHERE UniKey = ?",
                      {Value(p.in("@ZakazExitName").asText()), Value(p.in("@isError").asBool() ? 1 : 0),
                       Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_ZakazExit::Add: {
            // A new type goes to the end: after a largest Pos of 7 it gets 8, and in an empty
            // table COALESCE gives 0, so it gets 1.
            db::Recordset mx = p.db.query("SELECT COALESCE(MAX(Pos), 0) AS m FROM ZakazExit");
            db::Recordset id = p.db.query(
                "INSERT INTO ZakazExit (ZakazExitName, isError, Pos) VALUES (?, ?, ?) RETURNING UniKey",
                {Value(p.in("@ZakazExitName").asText()), Value(p.in("@isError").asBool() ? 1 : 0),
                 Value(mx["m"].asInt() + 1)});
            p.setOut("@UniKey", id["UniKey"].asInt());
            return;
        }
        case proc::P_ZakazExit::Delete: {
            const std::int64_t key = p.in("@UniKey").asInt();
            // The default exit type of the settings row cannot go: every new order takes it.
            db::Recordset def = p.db.query(
                "SELECT ZakazExitTypeDef FROM PROPERTIES WHERE ZakazExitTypeDef = ?", {Value(key)});
            // The refusal goes back as text in @ZakazExitName, and the row stays.
            if (!def.empty()) {
                p.setOut("@ZakazExitName",
                         "Этот вид завершения заказа выбран по умолчанию в общих настройках и не может быть "
                         "удален.");
                return;
            }
            p.db.exec("DELETE FROM ZakazExit WHERE UniKey = ?", {Value(key)});
            // Null here tells the caller that no refusal was given; otherwise the name passed in
            // could be taken for one.
            p.setOut("@ZakazExitName", Value());
            return;
        }
        case proc::P_ZakazExit::Up:
            Swap(p, true);
            return;
        case proc::P_ZakazExit::Down:
            Swap(p, false);
            return;
        default:
            p.unknownCode();
    }
}

// @UniKey is InOut because Add returns the new key in it, and @ZakazExitName because Delete
// answers through it. A new code needs its case in Body and its place among the reads or the
// writes here.
const db::RegisterProcedure reg{
    {"P_ZakazExit",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@ZakazExitName", Type::Text, db::Direction::InOut},
      {"@isError", Type::Bool},
      {"@Pos", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_ZakazExit::List},
               .writes = {proc::P_ZakazExit::Change, proc::P_ZakazExit::Add, proc::P_ZakazExit::Delete,
                          proc::P_ZakazExit::Up, proc::P_ZakazExit::Down}}}};

}  // namespace
}  // namespace dorvik::procedures
