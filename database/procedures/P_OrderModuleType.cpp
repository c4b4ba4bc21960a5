// Order module types: the kinds of order source with their default closing type.
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            SelectList(p,
                       "SELECT M.UniKey, M.ZakazModuleTypeName, M.OrderExitType, E.ZakazExitName FROM "
                       "OrderModuleType M "
                       "LEFT JOIN ZakazExit E ON E.UniKey = M.OrderExitType WHERE 1=1",
                       "M.UniKey");
            return;
        case 3: {
            const Value& exit = p.in("@OrderExitType");
            p.db.exec("UPDATE OrderModuleType SET OrderExitType = ? WHERE UniKey = ?",
                      {exit.isNull() ? Value() : Value(exit.asInt()), Value(p.in("@UniKey").asInt())});
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_OrderModuleType",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@OrderExitType", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body,
                                 db::Codes{.reads = {1}, .writes = {3}}}};

}  // namespace
}  // namespace dorvik::procedures
