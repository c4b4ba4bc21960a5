// Telephone carriers: here the order source and geo region of a dialled line or number.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Masks are kept without the federal or international prefix: the text is tried as it
// came, without "+", and without either prefix.
std::vector<std::string> Candidates(ProcContext& p, const std::string& text) {
    std::vector<std::string> out{text};
    if (!text.empty() && text[0] == '+') out.push_back(text.substr(1));
    db::Recordset props =
        p.db.query("SELECT PhoneFederalPrefix, PhoneInternationalPrefix FROM PROPERTIES ORDER BY UniKey LIMIT 1");
    if (!props.empty()) {
        for (const char* col : {"PhoneFederalPrefix", "PhoneInternationalPrefix"}) {
            const std::string prefix = props[col].asText();
            if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) out.push_back(text.substr(prefix.size()));
        }
    }
    return out;
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 10: {
            const std::string text = p.in("@PhoneMask").asText();
            db::Recordset masks = p.db.query(
                "SELECT M.PhoneMask, O.OrderSrc, O.GeoRegion FROM PhoneOperatorMasks M "
                "JOIN PhoneOperators O ON O.UniKey = M.PhoneOperator ORDER BY O.UniKey, M.Pos, M.UniKey");
            const std::vector<std::string> candidates = Candidates(p, text);
            p.setOut("@OrderSrc", Value());
            p.setOut("@GeoRegion", Value());
            for (masks.first(); !masks.eof() && !text.empty(); masks.next()) {
                const std::string mask = masks["PhoneMask"].asText();
                if (mask.empty()) continue;
                for (const std::string& c : candidates) {
                    if (c.compare(0, mask.size(), mask) == 0) {
                        p.setOut("@OrderSrc", masks["OrderSrc"]);
                        p.setOut("@GeoRegion", masks["GeoRegion"]);
                        return;
                    }
                }
            }
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_PhoneOperators",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@PhoneMask", Type::Text},
                                  {"@OrderSrc", Type::Int, db::Direction::InOut},
                                  {"@GeoRegion", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
