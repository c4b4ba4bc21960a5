// Legal persons (counterparties): here their list.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT LP.UniKey, LP.OrgName, LP.OrgNameFull, LP.INN, LP.KPP, LP.Address, LP.AddressReal, LP.IsOwnOrg, LP.email "
                "FROM LegalPerson LP WHERE 1=1" +
                p.selectOrder("LP.OrgName")));
            return;
        case 10:  // the legal person of a contract
            p.setResult(p.db.query(
                "SELECT LP.UniKey, LP.OrgName, LP.BOSS FROM Contracts C JOIN LegalPerson LP ON LP.UniKey = C.LegalPerson "
                "WHERE C.UniKey = ?",
                {db::Value(p.in("@UniKey").asInt())}));
            return;
        case 11: {  // what the contract's company pays for a price: the price less the contract's percent
            db::Recordset c = p.db.query("SELECT PercentForZakaz FROM Contracts WHERE UniKey = ?",
                                         {db::Value(p.in("@UniKey").asInt())});
            const db::Currency price = p.in("@ClearingPrice").asCurrency();
            if (c.empty()) {
                p.setOut("@ClearingPrice", db::Value(price));
                return;
            }
            // Ten-thousandths x (100 + percent) / 100, to the nearest ten-thousandth.
            const double percent = c["PercentForZakaz"].asDouble();
            const long double units = static_cast<long double>(price.units) * (100.0L + percent) / 100.0L;
            p.setOut("@ClearingPrice", db::Value(db::Currency{static_cast<std::int64_t>(units < 0 ? units - 0.5L : units + 0.5L)}));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_LegalPerson",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@ClearingPrice", Type::Currency, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 10, 11}}};

}  // namespace
}  // namespace dorvik::procedures
