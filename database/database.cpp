#include "database/database.h"

#include "platform/db/backends.h"
#include "platform/db/recordset.h"

namespace dorvik::database {

namespace {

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
        // Names come from the catalogue, never from input; quote them all the same.
        auto quote = [](const std::string& n) {
            std::string q = "\"";
            for (char ch : n) {
                if (ch == '"')
                    q += '"';
                q += ch;
            }
            return q + "\"";
        };
        c.query("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX(" + quote(column) +
                    ") FROM " + quote(table) + "), 0) + 1, false)",
                {db::Value(quote(table)), db::Value(column)});
    }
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
    int applied = db::ApplyFiles(c, DemoFiles(), "DEMO_APPLIED");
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

std::string QuoteIdent(const std::string& n) {
    std::string q = "\"";
    for (char ch : n) {
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

std::string QuoteLiteral(const std::string& v) {
    std::string q = "'";
    for (char ch : v) {
        if (ch == '\'')
            q += '\'';
        q += ch;
    }
    return q + "'";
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
