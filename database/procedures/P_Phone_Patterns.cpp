// Number rewrite rules for the telephone lines, the SMS service and the voice robot.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

bool LengthHolds(const std::string& op, int length, int wanted) {
    if (op == "=") return length == wanted;
    if (op == ">=") return length >= wanted;
    if (op == "<=") return length <= wanted;
    if (op == ">") return length > wanted;
    if (op == "<") return length < wanted;
    if (op == "<>") return length != wanted;
    return true;  // no length condition
}

// The number rewritten by one rule row, or nothing when its conditions do not hold.
std::optional<std::string> Apply(const db::Recordset& rule, const std::string& phone) {
    const Value& lenOp = rule["IFNumDigit"];
    if (!lenOp.isNull() && !LengthHolds(lenOp.asText(), static_cast<int>(phone.size()), rule["NumDigit"].asInt32()))
        return std::nullopt;
    const std::string sym = rule["SymDigit"].asText();
    switch (rule["IFSymDigit"].asInt32()) {
        case 1:
            if (phone.compare(0, sym.size(), sym) != 0) return std::nullopt;
            break;
        case 2:
            if (phone.size() < sym.size() || phone.compare(phone.size() - sym.size(), sym.size(), sym) != 0)
                return std::nullopt;
            break;
        default: break;
    }
    const std::size_t pos = static_cast<std::size_t>(std::max(1, rule["PosDigit"].asInt32()) - 1);
    if (pos > phone.size()) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(std::max(0, rule["CountDigit"].asInt32()));
    std::string out = phone;
    switch (rule["Action"].asInt32()) {
        case 0: out.replace(pos, count, rule["InsertDigit"].asText()); break;
        case 1: out.erase(pos, count); break;
        case 2: out.insert(pos, rule["InsertDigit"].asText()); break;
        default: return std::nullopt;
    }
    return out;
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6: {  // the first rule of the direction and the uses asked for that applies
            std::string sql = "SELECT * FROM Phone_Patterns WHERE InOut = ?";
            for (const char* use : {"isEnabledOperator", "isEnabledSMS", "isEnabledRobot"}) {
                if (p.in(std::string("@") + use).asBool()) sql += std::string(" AND ") + use + " = 1";
            }
            db::Recordset rules = p.db.query(sql + " ORDER BY UniKey", {Value(p.in("@InOut").asBool() ? 1 : 0)});
            const std::string phone = p.in("@Phone").asText();
            db::Recordset out({"Phone"});
            for (rules.first(); !rules.eof(); rules.next()) {
                if (auto rewritten = Apply(rules, phone)) {
                    out.addRow({Value(*rewritten)});
                    break;
                }
            }
            p.setResult(std::move(out));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Phone_Patterns",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@InOut", Type::Bool},
                                  {"@Phone", Type::Text},
                                  {"@isEnabledOperator", Type::Bool},
                                  {"@isEnabledSMS", Type::Bool},
                                  {"@isEnabledRobot", Type::Bool},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
