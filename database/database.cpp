#include "database/database.h"

#include "platform/db/recordset.h"

namespace dorvik::database {

namespace {

// Rows inserted with their own keys leave PostgreSQL's identity sequences behind; move
// every sequence past the highest key so the next insert gets a fresh one.
void ResyncIdentities(db::Connection& c) {
    if (c.backend() != db::Backend::PostgreSQL) return;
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
                if (ch == '"') q += '"';
                q += ch;
            }
            return q + "\"";
        };
        c.query("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX(" + quote(column) + ") FROM " +
                    quote(table) + "), 0) + 1, false)",
                {db::Value(quote(table)), db::Value(column)});
    }
}

}  // namespace

std::string ProductVersion() { return DORVIK_VERSION; }

int SchemaLevelOf(db::Connection& c) { return db::SchemaLevel(c); }

int CreateOrUpgrade(db::Connection& c) {
    int n = db::ApplySchema(c, SchemaFiles(), ProductVersion());
    if (n) ResyncIdentities(c);
    return n;
}

int LoadDemo(db::Connection& c) {
    int applied = db::ApplyFiles(c, DemoFiles(), "DEMO_APPLIED");
    if (applied) ResyncIdentities(c);
    return applied;
}

}  // namespace dorvik::database
