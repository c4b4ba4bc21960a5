// The colour and model dictionaries of cars share one shape: a key, a name, and the car
// column that refers to an entry. Each procedure declares its names and runs this body.
#pragma once

#include <string>

#include "database/procedures/codes/car_dictionary.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

struct CarDictionary {
    const char* table;      // "CarColors"
    const char* key;        // "KeyColor"
    const char* name;       // "NameColor"
    const char* carColumn;  // "AutoColor"
};

inline void CarDictionaryBody(db::ProcContext& p, const CarDictionary& d) {
    using db::Value;
    const std::string table = d.table, key = d.key, name = d.name, carColumn = d.carColumn;
    switch (p.R()) {
        case proc::car_dictionary::List:
            // UniKey too, the column every list screen keeps its place by.
            p.setResult(p.db.query("SELECT " + key + ", " + name + ", " + key + " AS UniKey FROM " + table +
                                   " WHERE 1=1" + p.selectOrder(name + ", " + key)));
            return;
        case proc::car_dictionary::Add:
            p.db.exec("INSERT INTO " + table + " (" + name + ") VALUES (?)",
                      {Value(p.in("@" + name).asText())});
            return;
        case proc::car_dictionary::Save:
            p.db.exec("UPDATE " + table + " SET " + name + " = ? WHERE " + key + " = ?",
                      {Value(p.in("@" + name).asText()), Value(p.in("@" + key).asInt())});
            return;
        case proc::car_dictionary::Delete:  // cars of the deleted entry keep no dangling key
            p.db.exec("UPDATE Cars SET " + carColumn + " = NULL WHERE " + carColumn + " = ?",
                      {Value(p.in("@" + key).asInt())});
            p.db.exec("DELETE FROM " + table + " WHERE " + key + " = ?", {Value(p.in("@" + key).asInt())});
            return;
        default:
            p.unknownCode();
    }
}

inline db::ProcedureDef CarDictionaryProcedure(const char* procedure, const CarDictionary& d) {
    const std::string key = d.key, name = d.name;
    return {procedure,
            {{"@R", db::Type::Int},
             {"@" + key, db::Type::Int},
             {"@" + name, db::Type::Text},
             {"@SelectOrder", db::Type::Text, db::Direction::InOut}},
            [d](db::ProcContext& p) { CarDictionaryBody(p, d); },
            db::Codes{.reads = {proc::car_dictionary::List},
                      .writes = {proc::car_dictionary::Add, proc::car_dictionary::Save,
                                 proc::car_dictionary::Delete}}};
}

}  // namespace dorvik::procedures
