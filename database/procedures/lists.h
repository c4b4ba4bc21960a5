// The list shape nearly every procedure has: a select, the conditions the caller asked for,
// then the caller's @SelectOrder or the list's own sort. Values always travel as arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// A list code's answer: the select, then the caller's @SelectOrder or the list's own sort.
inline void SelectList(db::ProcContext& p, std::string_view select, std::string_view defaultSort,
                       const std::vector<db::Value>& args = {}) {
    p.setResult(p.db.query(std::string(select) + p.selectOrder(defaultSort), args));
}

// A procedure whose one code, 1, reads one driver's history: `select` ends in a condition
// on the driver (`... WHERE H.Driver = ?`) that @Driver fills.
inline db::ProcedureDef DriverHistoryProcedure(const char* procedure, std::string select, std::string defaultSort) {
    return {procedure,
            {{"@R", db::Type::Int}, {"@Driver", db::Type::Int}, {"@SelectOrder", db::Type::Text, db::Direction::InOut}},
            [select = std::move(select), defaultSort = std::move(defaultSort)](db::ProcContext& p) {
                if (p.R() != 1) p.unknownCode();
                SelectList(p, select, defaultSort, {db::Value(p.in("@Driver").asInt())});
            },
            db::Codes{.reads = {1}}};
}

}  // namespace dorvik::procedures
