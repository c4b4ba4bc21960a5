#include "database/database.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/recordset.h"

namespace dorvik::database {

namespace {

// A text between marks, a mark inside it doubled.
std::string Quoted(const std::string& v, char mark) {
    std::string q(1, mark);
    for (char ch : v) {
        if (ch == mark)
            q += mark;
        q += ch;
    }
    return q + mark;
}

// Names come from the catalogue, never from input; quoted all the same.
std::string QuoteIdent(const std::string& n) {
    return Quoted(n, '"');
}

// Rows inserted with their own keys leave PostgreSQL's identity sequences behind; move
// every sequence past the highest key so the next insert gets a fresh one.
void ResyncIdentities(db::Connection& c) {
    if (c.backend() != db::Backend::PostgreSQL)
        return;
    db::Recordset cols = c.query(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'");
    for (cols.first(); !cols.eof(); cols.next()) {
        std::string table = cols["table_name"].asText();
        std::string column = cols["column_name"].asText();
        c.query("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX(" + QuoteIdent(column) +
                    ") FROM " + QuoteIdent(table) + "), 0) + 1, false)",
                {db::Value(QuoteIdent(table)), db::Value(column)});
    }
}

// The demo is written as of the moment it is loaded, "@NOW" in its files.
std::string MomentLiteral(const db::DateTime& moment, db::Backend backend) {
    const std::string text = "'" + moment.ToString() + "'";
    return backend == db::Backend::SQLite ? text : "TIMESTAMP " + text;
}

// The demo's files write a whole day of the office, morning to evening, whatever the hour it
// is made at. What lies ahead of that moment is moved into the hours already gone, keeping
// the order of everything: the rest of the day up to midnight is drawn, with the last two
// hours before the moment, onto those two hours up to a minute before it. In the first hours
// of the day it is drawn onto all of them since midnight; just after midnight onto the last
// two, reaching into yesterday. Earlier rows stay as the files wrote them.
struct Settling {
    std::int64_t from = 0, to = 0, upTo = 0;  // (from, to] is drawn onto (from, upTo]

    explicit Settling(const db::DateTime& moment) {
        const std::int64_t day = moment.secs - (moment.secs % 86400 + 86400) % 86400;
        const std::int64_t recent = moment.secs - 2 * 3600;
        from = moment.secs - day < 6 * 3600 ? std::min(day, recent) : recent;
        to = day + 86400;
        upTo = moment.secs - 60;
    }
    db::DateTime at(const db::DateTime& v) const {
        if (v.secs <= from || v.secs > to)
            return v;
        return db::DateTime{from + (v.secs - from) * (upTo - from) / (to - from)};
    }
    // The same for a column, as an UPDATE statement of the backend.
    std::string sql(const std::string& table, const std::string& column, db::Backend backend) const {
        const std::string t = QuoteIdent(table), c = QuoteIdent(column);
        const std::string f = MomentLiteral(db::DateTime{from}, backend);
        const std::string e = MomentLiteral(db::DateTime{to}, backend);
        const std::string num = std::to_string(upTo - from), den = std::to_string(to - from);
        if (backend == db::Backend::SQLite)
            return "UPDATE " + t + " SET " + c + " = datetime(strftime('%s', " + f + ") + (strftime('%s', " +
                   c + ") - strftime('%s', " + f + ")) * " + num + " / " + den + ", 'unixepoch') WHERE " + c +
                   " > " + f + " AND " + c + " <= " + e + " AND strftime('%s', " + c + ") IS NOT NULL;\n";
        return "UPDATE " + t + " SET " + c + " = " + f + " + CAST(FLOOR(EXTRACT(EPOCH FROM (" + c + " - " +
               f + ")) * " + num + " / " + den + ") AS DOUBLE PRECISION) * INTERVAL '1 second' WHERE " + c +
               " > " + f + " AND " + c + " <= " + e + ";\n";
    }
};

// Tables that keep when their files were applied, not what happened in the office.
constexpr const char* kBookkeeping[] = {"SCHEMA_APPLIED", "DEMO_APPLIED", "DBVER"};

// Dates kept as text in the form their peer sends them: a payment terminal's own time of a
// payment, "20261218090000".
struct TextDate {
    const char* table;
    const char* column;
};
constexpr TextDate kTextDates[] = {{"QIWI", "txn_date"}};

std::optional<db::DateTime> ParseCompact(const std::string& text) {
    if (text.size() != 14 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return std::nullopt;
    auto n = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
    return db::DateTime::FromCivil(n(0, 4), n(4, 2), n(6, 2), n(8, 2), n(10, 2), n(12, 2));
}

std::string Compact(const db::DateTime& v) {
    std::string s = v.ToString();  // "YYYY-MM-DD HH:MM:SS"
    s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return ch == '-' || ch == ':' || ch == ' '; }),
            s.end());
    return s;
}

bool IsBookkeeping(std::string table) {
    std::transform(table.begin(), table.end(), table.begin(),
                   [](unsigned char ch) { return std::toupper(ch); });
    return std::find(std::begin(kBookkeeping), std::end(kBookkeeping), table) != std::end(kBookkeeping);
}

void Settle(db::Connection& c, const db::DateTime& moment) {
    const Settling s(moment);
    db::Recordset cols =
        c.backend() == db::Backend::SQLite
            ? c.query(
                  "SELECT m.name AS t, p.name AS c FROM sqlite_master m, pragma_table_info(m.name) p "
                  "WHERE m.type = 'table' AND upper(p.type) = 'DATETIME'")
            : c.query(
                  "SELECT C.table_name AS t, C.column_name AS c FROM information_schema.columns C "
                  "JOIN information_schema.tables T ON T.table_schema = C.table_schema AND T.table_name = "
                  "C.table_name WHERE C.table_schema = current_schema() AND T.table_type = 'BASE TABLE' "
                  "AND C.data_type LIKE 'timestamp%'");
    std::string script;
    for (cols.first(); !cols.eof(); cols.next())
        if (!IsBookkeeping(cols["t"].asText()))
            script += s.sql(cols["t"].asText(), cols["c"].asText(), c.backend());
    db::Transaction tx(c);
    if (!script.empty())
        c.execScript(script);
    for (const TextDate& d : kTextDates) {
        // Fixed names of ours, left unquoted so that each backend folds them as its schema did.
        const std::string table = d.table, column = d.column;
        db::Recordset rows = c.query("SELECT UniKey, " + column + " AS v FROM " + table);
        for (rows.first(); !rows.eof(); rows.next()) {
            const auto v = ParseCompact(rows["v"].asText());
            if (v && s.at(*v) != *v)
                c.exec("UPDATE " + table + " SET " + column + " = ? WHERE UniKey = ?",
                       {db::Value(Compact(s.at(*v))), db::Value(rows["UniKey"].asInt())});
        }
    }
    tx.commit();
}

}  // namespace

std::string ProductVersion() {
    return DORVIK_VERSION;
}

int SchemaLevelOf(db::Connection& c) {
    return db::SchemaLevel(c);
}

int CreateOrUpgrade(db::Connection& c) {
    int n = db::ApplySchema(c, SchemaFiles(), ProductVersion());
    if (n)
        ResyncIdentities(c);
    return n;
}

int LoadDemo(db::Connection& c) {
    const db::DateTime moment = db::Now();
    // Only a demo made whole at once, in a database of no office yet, is moved: rows an office
    // wrote stay where they are.
    const bool fresh = db::AppliedLevels(c, "DEMO_APPLIED").empty() &&
                       c.query("SELECT COUNT(*) AS n FROM base")["n"].asInt() == 0;
    std::vector<db::SchemaFile> files = DemoFiles();
    for (db::SchemaFile& f : files) db::ReplaceToken(f.sql, "@NOW", MomentLiteral(moment, c.backend()));
    const int applied = db::ApplyFiles(c, files, "DEMO_APPLIED");
    if (applied && fresh)
        Settle(c, moment);
    if (applied)
        ResyncIdentities(c);
    return applied;
}

namespace {

struct DemoLogin {
    const char* name;
    const char* password;
};
// Fixed texts of the demo office, never input: safe to quote into role statements.
constexpr DemoLogin kDemoLogins[] = {
    {"admin", "admin"}, {"operator", "operator"}, {"dispatcher", "dispatcher"}, {"cashier", "cashier"}};

std::string QuoteLiteral(const std::string& v) {
    return Quoted(v, '\'');
}

}  // namespace

int CreateDemoLogins(db::Connection& c) {
    if (c.backend() == db::Backend::SQLite) {
        for (const auto& l : kDemoLogins) db::SqliteSetLogin(c, l.name, l.password);
        return static_cast<int>(std::size(kDemoLogins));
    }
    db::Recordset may = c.query(
        "SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END AS may FROM pg_roles WHERE rolname = "
        "current_user");
    if (may.empty() || may["may"].asInt() == 0)
        return 0;
    const std::string schema = c.query("SELECT current_schema() AS s")["s"].asText();
    const std::string database = c.query("SELECT current_database() AS d")["d"].asText();
    int n = 0;
    for (const auto& l : kDemoLogins) {
        const std::string role = QuoteIdent(l.name);
        // Roles belong to the whole server: another database may have made this one
        // already, perhaps at this very moment.
        if (c.query("SELECT 1 AS x FROM pg_roles WHERE rolname = ?", {db::Value(l.name)}).empty()) {
            try {
                c.exec("CREATE ROLE " + role + " LOGIN PASSWORD " + QuoteLiteral(l.password));
            } catch (const db::DbError&) {
                if (c.query("SELECT 1 AS x FROM pg_roles WHERE rolname = ?", {db::Value(l.name)}).empty())
                    throw;
            }
        }
        // Two databases setting the same role at once make the server refuse one of them.
        for (int attempt = 0;; ++attempt) {
            try {
                c.exec("ALTER ROLE " + role + " LOGIN PASSWORD " + QuoteLiteral(l.password));
                break;
            } catch (const db::DbError&) {
                if (attempt >= 4)
                    throw;
            }
        }
        c.exec("GRANT CONNECT ON DATABASE " + QuoteIdent(database) + " TO " + role);
        c.exec("GRANT USAGE ON SCHEMA " + QuoteIdent(schema) + " TO " + role);
        c.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + QuoteIdent(schema) + " TO " +
               role);
        c.exec("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA " + QuoteIdent(schema) + " TO " +
               role);
        ++n;
    }
    return n;
}

}  // namespace dorvik::database
