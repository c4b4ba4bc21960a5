// Discounts bound to a client's telephone number.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:  // the discount of a number in force
            p.setResult(p.db.query(
                "SELECT UniKey AS DiscountPhoneKey, DiscountCount FROM DiscountPhone "
                "WHERE PhoneKey = ? AND isEnabled = 1 ORDER BY DateCreated DESC, UniKey DESC LIMIT 1",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case 2:  // the rule of one discount
            p.setResult(p.db.query(
                "SELECT UniKey, FreeLimit, DiscountSum, DiscountPercent, isFree FROM DiscountPhone WHERE UniKey = ?",
                {Value(p.in("@UniKey").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DiscountPhone",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@Zakaz", Type::Int},
                                  {"@PhoneKey", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 2}}};

}  // namespace
}  // namespace dorvik::procedures
