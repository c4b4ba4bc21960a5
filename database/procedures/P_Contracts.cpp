// Contracts of legal persons: here the list, of one legal person or of all.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            std::string sql =
                "SELECT C.UniKey, C.Num, C.DateBegin, C.DateEnd, C.ContractEnabled, C.ContractType, C.CreditSum, "
                "C.PercentForZakaz, C.RateDefault, C.Comments, LL.UniKey AS LegalPerson, LL.OrgName FROM Contracts C "
                "JOIN LegalPerson LL ON LL.UniKey = C.LegalPerson WHERE 1=1";
            std::vector<Value> args;
            if (!p.in("@ALegalPerson").isNull()) {
                sql += " AND C.LegalPerson = ?";
                args.push_back(Value(p.in("@ALegalPerson").asInt()));
            }
            p.setResult(p.db.query(sql + p.selectOrder("C.DateBegin"), args));
            return;
        }
        case 5:  // one contract with its owner
            p.setResult(p.db.query("SELECT UniKey, LegalPerson AS ALegalPerson, Num, DateBegin FROM Contracts WHERE UniKey = ?",
                                   {Value(p.in("@UniKey").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Contracts",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@ALegalPerson", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 5}}};

}  // namespace
}  // namespace dorvik::procedures
