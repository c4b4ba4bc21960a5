// Rows written column by column from a procedure's parameters: each column declares how
// its parameter's value is stored, so a procedure with sixty columns is one table.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/catalogue.h"
#include "platform/db/names.h"

namespace dorvik::procedures {

enum class Kind {
    Text,    // a string; NULL stays NULL
    Flag,    // a bit: 0 or 1
    Whole,   // an integer; a fractional value keeps its whole part (2.9 -> 2)
    Number,  // floating point
    Money,   // fixed point, four decimals
    Time,    // a date and time; NULL stays NULL
    Key,     // a key of another row; NULL stays NULL, 0 stays 0
};

struct ColumnDecl {
    const char* name;  // the column; its parameter is "@" + name
    Kind kind;
};

inline db::Value Stored(const db::Value& v, Kind kind) {
    switch (kind) {
        case Kind::Text:
            return v.isNull() ? db::Value() : db::Value(v.asText());
        case Kind::Flag:
            return db::Value(v.asBool() ? 1 : 0);
        case Kind::Whole:
            return db::Value(static_cast<long long>(std::trunc(v.asDouble())));
        case Kind::Number:
            return db::Value(v.asDouble());
        case Kind::Money:
            return db::Value(v.asCurrency());
        case Kind::Time:
            return v.isNull() ? db::Value() : db::Value(v.asDateTime());
        case Kind::Key:
            return v.isNull() ? db::Value() : db::Value(v.asInt());
    }
    return {};
}

inline db::Type ParamType(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return db::Type::Text;
        case Kind::Flag:
            return db::Type::Bool;
        case Kind::Whole:
        case Kind::Number:
            return db::Type::Float;
        case Kind::Money:
            return db::Type::Currency;
        case Kind::Time:
            return db::Type::DateTime;
        case Kind::Key:
            return db::Type::Int;
    }
    return db::Type::Text;
}

// The parameter declarations of the columns.
inline std::vector<db::ParamDecl> ColumnParams(const std::vector<ColumnDecl>& cols) {
    std::vector<db::ParamDecl> out;
    for (const ColumnDecl& c : cols) out.push_back({std::string("@") + c.name, ParamType(c.kind)});
    return out;
}

// "a = ?, b = ?" and the stored values of the columns' parameters.
inline std::string SetList(const std::vector<ColumnDecl>& cols) {
    std::string s;
    for (const ColumnDecl& c : cols) s += (s.empty() ? "" : ", ") + std::string(c.name) + " = ?";
    return s;
}
inline std::string NameList(const std::vector<ColumnDecl>& cols) {
    std::string s;
    for (const ColumnDecl& c : cols) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}
inline std::string Placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}
inline std::vector<db::Value> ColumnValues(const db::ProcContext& p, const std::vector<ColumnDecl>& cols) {
    std::vector<db::Value> v;
    for (const ColumnDecl& c : cols) v.push_back(Stored(p.in(std::string("@") + c.name), c.kind));
    return v;
}

// The parameter lists of a procedure: its own and the columns', each name once.
inline std::vector<db::ParamDecl> JoinParams(std::vector<db::ParamDecl> own,
                                             const std::vector<ColumnDecl>& cols) {
    for (db::ParamDecl& d : ColumnParams(cols)) {
        bool seen = false;
        for (const db::ParamDecl& o : own) seen = seen || db::SameName(o.name, d.name);
        if (!seen)
            own.push_back(std::move(d));
    }
    return own;
}

// Inserts a row of the columns' parameters and the extra columns' values; the new key.
inline long long InsertRow(db::ProcContext& p, const std::string& table, const std::vector<ColumnDecl>& cols,
                           const std::vector<std::pair<std::string, db::Value>>& extra,
                           const std::string& keyColumn) {
    std::string names = NameList(cols);
    std::vector<db::Value> v = ColumnValues(p, cols);
    for (const auto& [name, value] : extra) {
        names += ", " + name;
        v.push_back(value);
    }
    return p.db
        .query("INSERT INTO " + table + " (" + names + ") VALUES (" + Placeholders(v.size()) +
                   ") RETURNING " + keyColumn,
               v)[keyColumn]
        .asInt();
}

// Sets the columns to the values (in the columns' order), then the extra columns, in the rows
// `where` picks (`UniKey = ?`, its values in whereArgs); how many rows changed.
inline std::int64_t UpdateWith(db::ProcContext& p, const std::string& table,
                               const std::vector<ColumnDecl>& cols, std::vector<db::Value> values,
                               const std::vector<std::pair<std::string, db::Value>>& extra,
                               const std::string& where, const std::vector<db::Value>& whereArgs) {
    std::string set = SetList(cols);
    for (const auto& [name, value] : extra) {
        set += ", " + name + " = ?";
        values.push_back(value);
    }
    values.insert(values.end(), whereArgs.begin(), whereArgs.end());
    return p.db.exec("UPDATE " + table + " SET " + set + " WHERE " + where, values);
}

// The same with the columns' own parameters: the counterpart of InsertRow.
inline std::int64_t UpdateRow(db::ProcContext& p, const std::string& table,
                              const std::vector<ColumnDecl>& cols,
                              const std::vector<std::pair<std::string, db::Value>>& extra,
                              const std::string& where, const std::vector<db::Value>& whereArgs) {
    return UpdateWith(p, table, cols, ColumnValues(p, cols), extra, where, whereArgs);
}

// A time of day as the text "HH:MM" (empty for NULL).
inline std::string TimeOfDayText(const db::Value& v) {
    if (v.isNull())
        return {};
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", h, mi);
    return buf;
}

// The rows with one more column computed from each row.
inline db::Recordset WithColumn(const db::Recordset& rs, const std::string& name,
                                const std::function<db::Value(const std::vector<db::Value>&)>& f) {
    std::vector<std::string> cols = rs.columns();
    cols.push_back(name);
    db::Recordset out(cols);
    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
        std::vector<db::Value> row = rs.row(i);
        row.push_back(f(rs.row(i)));
        out.addRow(std::move(row));
    }
    return out;
}

}  // namespace dorvik::procedures
