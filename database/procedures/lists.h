// The list shape nearly every procedure has: a select, the conditions the caller asked for,
// then the caller's @SelectOrder or the list's own sort. Values always travel as arguments.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/procedures/codes/driver_history.h"
#include "database/procedures/keys.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// The parameters every list procedure has: the operation, the key of the row the list keeps
// its place by (in and out) and the caller's filter and order; then the procedure's own.
inline std::vector<db::ParamDecl> ListParams(std::vector<db::ParamDecl> own = {}) {
    std::vector<db::ParamDecl> all{{"@R", db::Type::Int},
                                   {"@UniKey", db::Type::Int, db::Direction::InOut},
                                   {"@SelectOrder", db::Type::Text, db::Direction::InOut}};
    for (db::ParamDecl& d : own) all.push_back(std::move(d));
    return all;
}

// A list code's answer: the select, then the caller's @SelectOrder or the list's own sort.
inline void SelectList(db::ProcContext& p, std::string_view select, std::string_view defaultSort,
                       const std::vector<db::Value>& args = {}) {
    p.setResult(p.db.query(std::string(select) + p.selectOrder(defaultSort), args));
}

// A statement and its arguments, narrowed by the conditions the caller asked for.
struct Select {
    std::string sql;
    std::vector<db::Value> args{};

    // " AND <condition>", every `?` in it filled with the value; nothing when the value is
    // NULL: the caller did not ask for that condition.
    Select& andIf(std::string_view condition, const db::Value& value) {
        if (value.isNull())
            return *this;
        sql += " AND ";
        sql += condition;
        for (char ch : condition)
            if (ch == '?')
                args.push_back(value);
        return *this;
    }
};

inline void SelectList(db::ProcContext& p, const Select& s, std::string_view defaultSort) {
    SelectList(p, s.sql, defaultSort, s.args);
}

// Drivers of the transport type and working region the caller chose; 0 or nothing is any.
// `D` is the DRIVERS row of the statement.
inline Select& AndDriverKind(Select& s, const db::ProcContext& p) {
    return s.andIf("D.CarType = ?", GivenKey(p.in("@CarType")))
        .andIf("D.JLockGeoRegion = ?", GivenKey(p.in("@GeoRegion")));
}

// A procedure whose codes each read one fixed list: nothing but @R chooses it.
inline db::ProcedureDef FixedListsProcedure(const char* procedure, std::map<int, std::string> lists) {
    db::Codes codes;
    for (const auto& entry : lists) codes.reads.insert(entry.first);
    return {procedure,
            {{"@R", db::Type::Int}},
            [lists = std::move(lists)](db::ProcContext& p) {
                const auto it = lists.find(p.R());
                if (it == lists.end())
                    p.unknownCode();
                p.setResult(p.db.query(it->second));
            },
            std::move(codes)};
}

// A procedure whose one code reads one driver's history: `select` ends in a condition on the
// driver (`... WHERE H.Driver = ?`) that @Driver fills.
inline db::ProcedureDef DriverHistoryProcedure(const char* procedure, std::string select,
                                               std::string defaultSort) {
    return {procedure,
            {{"@R", db::Type::Int},
             {"@Driver", db::Type::Int},
             {"@SelectOrder", db::Type::Text, db::Direction::InOut}},
            [select = std::move(select), defaultSort = std::move(defaultSort)](db::ProcContext& p) {
                if (p.R() != proc::driver_history::OfDriver)
                    p.unknownCode();
                SelectList(p, select, defaultSort, {db::Value(p.in("@Driver").asInt())});
            },
            db::Codes{.reads = {proc::driver_history::OfDriver}}};
}

}  // namespace dorvik::procedures
