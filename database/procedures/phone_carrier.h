// The telephone carrier of a number: the first carrier whose pattern begins the number.
// Patterns are kept without the federal or international prefix, so the number is tried as
// it came, without "+", and without either prefix.
#pragma once

#include <string>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

inline std::vector<std::string> NumberCandidates(db::ProcContext& p, const std::string& text) {
    std::vector<std::string> out{text};
    if (!text.empty() && text[0] == '+')
        out.push_back(text.substr(1));
    db::Recordset props = p.db.query(
        "SELECT PhoneFederalPrefix, PhoneInternationalPrefix FROM PROPERTIES ORDER BY UniKey LIMIT 1");
    if (!props.empty()) {
        for (const char* col : {"PhoneFederalPrefix", "PhoneInternationalPrefix"}) {
            const std::string prefix = props[col].asText();
            if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(text.substr(prefix.size()));
        }
    }
    return out;
}

// The key of the number's carrier, 0 when no pattern matches.
inline long long CarrierOf(db::ProcContext& p, const std::string& text) {
    if (text.empty())
        return 0;
    db::Recordset masks = p.db.query(
        "SELECT PhoneOperator, PhoneMask FROM PhoneOperatorMasks ORDER BY PhoneOperator, Pos, UniKey");
    const std::vector<std::string> candidates = NumberCandidates(p, text);
    for (masks.first(); !masks.eof(); masks.next()) {
        const std::string mask = masks["PhoneMask"].asText();
        if (mask.empty())
            continue;
        for (const std::string& c : candidates)
            if (c.compare(0, mask.size(), mask) == 0)
                return masks["PhoneOperator"].asInt();
    }
    return 0;
}

}  // namespace dorvik::procedures
