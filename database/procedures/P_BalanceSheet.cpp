// The monthly balance sheet of drivers.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5:  // the months of one driver
            p.setResult(p.db.query(
                "SELECT UniKey AS UNIKEY, DateBegin, DateEnd, SumBegin, SumEnd FROM BalanceSheet WHERE Driver = ? "
                "ORDER BY DateBegin DESC",
                {Value(p.in("@UniKey").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_BalanceSheet",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@DateBegin", Type::DateTime},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@ret", Type::Int, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
