// Discounts bound to a client's telephone number: the one in force, the list, what is left
// of each, and the discounts entered or changed by hand.
#include "database/procedures/codes/P_DiscountPhone.h"
#include "database/procedures/client_discounts.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

const ClientDiscounts kPhone{"DiscountPhone", "PhoneKey", true};

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DiscountPhone::InForce:  // the discount of a number in force
            p.setResult(p.db.query(
                "SELECT UniKey AS DiscountPhoneKey, DiscountCount FROM DiscountPhone "
                "WHERE PhoneKey = ? AND isEnabled = 1 ORDER BY DateCreated DESC, UniKey DESC LIMIT 1",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_DiscountPhone::Rule:  // the rule of one discount
            p.setResult(
                p.db.query("SELECT UniKey, FreeLimit, DiscountSum, DiscountPercent, isFree FROM "
                           "DiscountPhone WHERE UniKey = ?",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_DiscountPhone::Left:  // what is left of each discount of a number, with the trips made
                                           // on it
            p.setResult(p.db.query(
                // A discount given by a rule shows the rule's name, period, gift and trip counts; one
                // entered by hand has only its own.
                "SELECT D.UniKey AS UNIKEY, COALESCE(R.DiscountName, CASE WHEN D.isFree = 1 THEN 'Бесплатная "
                "поездка' "
                "ELSE 'Скидка по номеру' END) AS DiscountName, D.DiscountCount, "
                "(SELECT COUNT(*) FROM base Z WHERE Z.DiscountPhoneKey = D.UniKey) AS DiscountCountAll, "
                "(SELECT COUNT(*) FROM base Z WHERE Z.PhoneKey = D.PhoneKey) AS ZakazCount, "
                "COALESCE(R.DateBegin, D.DateCreated) AS DateBegin, R.DateEnd, R.Surprise, D.FreeLimit, "
                "R.CN1, R.CN2, R.CN3 "
                "FROM DiscountPhone D LEFT JOIN Discount R ON R.UniKey = D.Discount "
                "WHERE D.PhoneKey = ? AND D.isEnabled = 1" +
                    p.selectOrder("D.DateCreated DESC, D.UniKey"),
                {Value(p.in("@PhoneKey").asInt())}));
            return;
        case proc::P_DiscountPhone::List:
            kPhone.list(p);
            return;
        case proc::P_DiscountPhone::Add:
            kPhone.write(p, true);
            return;
        case proc::P_DiscountPhone::Save:
            kPhone.write(p, false);
            return;
        default:
            if (!kPhone.state(p))
                p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DiscountPhone",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@Zakaz", Type::Int},
      {"@PhoneKey", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UserCreated", Type::Int},
      {"@UserUpdated", Type::Int},
      {"@Discount", Type::Int},
      {"@isFree", Type::Bool},
      {"@DiscountSum", Type::Currency},
      {"@DiscountPercent", Type::Float},
      {"@isManual", Type::Bool},
      {"@ActionType", Type::Int}},
     Body,
     db::Codes{
         .reads = {proc::P_DiscountPhone::InForce, proc::P_DiscountPhone::Rule, proc::P_DiscountPhone::List,
                   proc::P_DiscountPhone::Left},
         .writes = {proc::P_DiscountPhone::Add, proc::P_DiscountPhone::Save, proc::P_DiscountPhone::Delete,
                    proc::P_DiscountPhone::Block, proc::P_DiscountPhone::Unblock}}}};

}  // namespace
}  // namespace dorvik::procedures
