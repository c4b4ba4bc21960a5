// dorvik-db: creates or upgrades the shared database and loads the demo city.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "database/database.h"
#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/recordset.h"

using namespace dorvik;

namespace {

// Turns the command line into one connection definition, opens the database with it once, and then
// runs the one command that was named. Arguments are checked before the open, so a wrongly called
// tool touches no database. Errors while opening are caught apart from errors of the command
// itself, because only the former get the hints on logins and missing databases. The exit code is
// 0 on success or when help was asked for, 2 for a wrong call and 1 when reading a definition
// file, opening or the command failed.
constexpr const char* kUsage =
    "Usage: dorvik-db COMMAND [connection]\n"
    "Commands:\n"
    "  create           create the database (SQLite: the file) or upgrade it to the newest schema\n"
    "  demo             load the demo city (after create)\n"
    "  info             print the schema level and the DBVER row\n"
    "  set-login NAME   SQLite: add a login or change its password (read from DORVIK_DB_NEW_PASSWORD\n"
    "                   or the first line of standard input)\n"
    "  drop-login NAME  SQLite: remove a login\n"
    "Connection:\n"
    "  --udl FILE                        a connection definition file\n"
    "  --provider SQLite|PostgreSQL --source PATH|HOST[:PORT] [--database NAME] [--user NAME]\n"
    "  The password comes from DORVIK_DB_PASSWORD, never from the command line.\n"
    "  --demo with create loads the demo city and adds the demo employees' logins\n"
    "  (admin, operator, dispatcher and cashier, each with his login as password) as well.\n"
    "Examples:\n"
    "  dorvik-db create --provider SQLite --source var/dorvik.db --demo\n"
    "  DORVIK_DB_PASSWORD=... dorvik-db info --provider SQLite --source var/dorvik.db --user admin\n"
    "  DORVIK_DB_PASSWORD=... dorvik-db create --provider PostgreSQL --source localhost:5432 --database "
    "dorvik "
    "--user dorvik\n";

// Asked for: the usage on standard output, success.
int Help() {
    std::cout << kUsage;
    return 0;
}

// Called wrongly: the usage on standard error, failure.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

// A command added to the chain in main must be named here too, or main turns it away before it
// reads any option.
bool IsCommand(const std::string& c) {
    return c == "create" || c == "demo" || c == "info" || c == "set-login" || c == "drop-login";
}

// SQLite files with logins and PostgreSQL both say so when a login or password is refused.
bool IsLoginRefusal(std::string message) {
    // tolower is undefined for negative values, and a byte above 127 may be negative as a plain
    // char, hence the cast to unsigned char first.
    for (char& ch : message) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The words must be in lower case, since the message has just been lowered. One match anywhere
    // is enough: "Password required" counts as a refusal through "password".
    for (const char* word : {"login failed", "password", "authentication failed"})
        if (message.find(word) != std::string::npos)
            return true;
    return false;
}

// A PostgreSQL server creates no database on its own, nor does this tool.
void MissingDatabaseHint(const db::ConnectionDef& def, const std::string& message) {
    // The provider is compared without regard to case, so "PostgreSQL" and "postgresql" both pass.
    // The message is searched as it came.
    std::string provider = def.provider;
    for (char& ch : provider) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (provider != "postgresql" || message.find("database") == std::string::npos ||
        message.find("does not exist") == std::string::npos)
        return;
    // Without a catalog the command shown names "dorvik"; without a user it shows the placeholder
    // OWNER, which the reader has to replace.
    const std::string name = def.catalog.empty() ? "dorvik" : def.catalog;
    std::cerr << "dorvik-db: the database must exist before dorvik-db fills it; the server's administrator "
                 "makes it:\n"
                 "  sudo -u postgres createdb --owner "
              << (def.user.empty() ? "OWNER" : def.user) << " --encoding UTF8 " << name << "\n";
}

// What a newcomer needs when the database refused an open without a password.
void LoginHint(const db::ConnectionDef& def) {
    std::cerr << "dorvik-db: this database asks for a login: ";
    if (def.user.empty())
        std::cerr << "name it with --user NAME and ";
    std::cerr << "put its password in the environment variable DORVIK_DB_PASSWORD "
                 "(passwords are never read from the command line), for example from standard input:\n"
                 "  read -rs DORVIK_DB_PASSWORD && export DORVIK_DB_PASSWORD\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    // Every argument is searched before anything else happens, so "create --help" prints the usage
    // and creates nothing.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Help();
    std::string command = argv[1];
    if (!IsCommand(command)) {
        std::cerr << "Unknown command " << command << "\n";
        return Usage();
    }
    std::string loginName;
    // Index of the first option. In "set-login anna --source x.db" argv[2] is the login name, so
    // the options start at 3.
    int first = 2;
    if (command == "set-login" || command == "drop-login") {
        if (argc < 3)
            return Usage();
        loginName = argv[2];
        first = 3;
    }
    db::ConnectionDef def;
    bool demo = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the value after the current option and moves i onto it, so the loop's own ++i goes
        // on behind it: with --source at 2, the value is argv[3] and the next option is read at 4.
        // A return here would leave only the lambda, so a missing value ends the process with
        // exit.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--udl") {
            // The file replaces the whole definition, so --provider, --source and --database
            // change it only when they come after --udl. The user is saved first and put back, so
            // --user wins on either side.
            std::string user = def.user;
            try {
                def = db::ConnectionDef::FromUdlFile(next());
            } catch (const db::DbError& e) {
                std::cerr << "dorvik-db: " << e.what() << "\n";
                return 1;
            }
            if (!user.empty())
                def.user = user;
        } else if (a == "--provider") {
            def.provider = next();
        } else if (a == "--source") {
            def.dataSource = next();
        } else if (a == "--database") {
            def.catalog = next();
        } else if (a == "--user") {
            def.user = next();
        } else if (a == "--demo") {
            demo = true;
        } else {
            std::cerr << "Unknown option " << a << "\n";
            return Usage();
        }
    }
    // Without a source the database would be one of the default name in the working folder:
    // the tool works only on the database it is given.
    if (def.dataSource.empty()) {
        std::cerr << "dorvik-db: no database is named: give --source PATH|HOST[:PORT] or --udl FILE\n";
        return 2;
    }
    if (def.provider.empty())
        def.provider = "SQLite";
    // Read after the options, so the variable replaces a password that a --udl file brought along;
    // when it is not set, that password stays.
    if (const char* pw = std::getenv("DORVIK_DB_PASSWORD"))
        def.password = pw;
    // Set last, so that nothing from a --udl file can turn it on for a command other than create.
    def.createIfMissing = command == "create";

    try {
        // Declared outside the inner try so that the connection outlives it and serves the
        // commands below.
        std::unique_ptr<db::Connection> c;
        try {
            c = db::Connection::Open(def);
        } catch (const db::DbError& e) {
            std::cerr << "dorvik-db: " << e.what() << "\n";
            // With a password given, a refusal means that it or the login was wrong, and the
            // message alone must do.
            if (def.password.empty() && IsLoginRefusal(e.what()))
                LoginHint(def);
            MissingDatabaseHint(def, e.what());
            return 1;
        }
        if (command == "create") {
            // A newer or broken database is left as it is: upgrading it would read as success.
            if (const std::string problem = db::SchemaProblem(*c, db::HighestLevel(database::SchemaFiles()),
                                                              database::ProductVersion());
                !problem.empty()) {
                std::cerr << "dorvik-db: " << problem << "\n";
                return 1;
            }
            // Run in a statement of its own before the output, so the level printed is the one
            // after the upgrade.
            int n = database::CreateOrUpgrade(*c);
            std::cout << "Schema: " << n << " file(s) applied, level " << database::SchemaLevelOf(*c) << "\n";
            if (demo) {
                std::cout << "Demo: " << database::LoadDemo(*c) << " file(s) loaded\n";
                std::cout << "Demo logins: " << database::CreateDemoLogins(*c)
                          << " (admin, operator, dispatcher, cashier: the password is the login)\n";
            }
        } else if (command == "demo") {
            // Loads the data only; the demo logins are added just by create with --demo.
            std::cout << "Demo: " << database::LoadDemo(*c) << " file(s) loaded\n";
        } else if (command == "info") {
            std::cout << "Database: " << def.text() << "\n";
            std::cout << "Schema level: " << database::SchemaLevelOf(*c) << " (this program knows "
                      << database::SchemaFiles().size() << " file(s))\n";
            // The row the programs read: the last one written.
            db::Recordset ver;
            // At level 0 the query is left out, since DBVER comes with the schema; ver then stays
            // empty and the "no row" line is printed. UniKey decides between rows with the same
            // LASTUPDATE.
            if (database::SchemaLevelOf(*c) > 0)
                ver = c->query(
                    "SELECT DBVER, ProductVersion, LASTUPDATE FROM DBVER ORDER BY LASTUPDATE DESC, UniKey "
                    "DESC "
                    "LIMIT 1");
            if (ver.empty())
                std::cout << "DBVER: no row (the schema has not been applied)\n";
            else
                std::cout << "DBVER: " << ver["DBVER"].asText() << ", client version "
                          << ver["ProductVersion"].asText() << ", written " << ver["LASTUPDATE"].asText()
                          << "\n";
        } else if (command == "set-login") {
            std::string pw;
            // The variable goes before standard input, which is not read at all when it is set.
            // The password is not accepted as an argument, because other users can often see those
            // in the process list.
            if (const char* p = std::getenv("DORVIK_DB_NEW_PASSWORD")) {
                pw = p;
            } else {
                std::getline(std::cin, pw);
            }
            db::SqliteSetLogin(*c, loginName, pw);
            std::cout << "Login " << loginName << " set\n";
        } else if (command == "drop-login") {
            // An unknown login is reported but is no failure: the exit code stays 0.
            std::cout << (db::SqliteDropLogin(*c, loginName) ? "Login removed\n" : "No such login\n");
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        // Reached by what a command throws once the database is open; the message is printed
        // without hints.
        std::cerr << "dorvik-db: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
