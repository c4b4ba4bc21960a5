// Order module types: the kinds of order source with their default closing type.
#include "database/procedures/codes/P_OrderModuleType.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Dispatches on the operation code: List reads the types with the name of their closing type, and
// SetExitType changes that closing type on one row. Other codes go to unknownCode.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_OrderModuleType::List:
            // The LEFT JOIN keeps a type that has no closing type, with ZakazExitName NULL. WHERE
            // 1=1 lets further conditions be appended with AND.
            SelectList(p,
                       "SELECT M.UniKey, M.ZakazModuleTypeName, M.OrderExitType, E.ZakazExitName FROM "
                       "OrderModuleType M "
                       "LEFT JOIN ZakazExit E ON E.UniKey = M.OrderExitType WHERE 1=1",
                       "M.UniKey");
            return;
        case proc::P_OrderModuleType::SetExitType: {
            // NULL is passed on as NULL, which clears the closing type; converting it with asInt
            // would lose that difference.
            const Value& exit = p.in("@OrderExitType");
            p.db.exec("UPDATE OrderModuleType SET OrderExitType = ? WHERE UniKey = ?",
                      {exit.isNull() ? Value() : Value(exit.asInt()), Value(p.in("@UniKey").asInt())});
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_OrderModuleType",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@OrderExitType", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_OrderModuleType::List}, .writes = {proc::P_OrderModuleType::SetExitType}}}};

}  // namespace
}  // namespace dorvik::procedures
