// Where the shared database is and which backend opens it: the connection definition of a
// .udl file or a connection text. The provider names the backend: "SQLite" (a file, the
// embedded default) or "PostgreSQL" (host:port and database).
#pragma once

#include <string>
#include <string_view>

namespace dorvik::db {

enum class Backend { SQLite, PostgreSQL };

struct ConnectionDef {
    std::string provider;    // "SQLite" or "PostgreSQL" (any case)
    std::string dataSource;  // SQLite: file path; PostgreSQL: host or host:port
    std::string catalog;     // database name (SQLite: file name when Data Source is a host name)
    std::string user;
    std::string password;  // never logged, never part of text()
    int connectTimeoutSec = 30;
    int commandTimeoutSec = 0;     // 0: none
    bool createIfMissing = false;  // SQLite: only the database tool creates a new file

    // "Provider=...;Data Source=...;Initial Catalog=...;User ID=...;Password=..." (keys
    // in any case, values may be quoted).
    static ConnectionDef Parse(std::string_view text);
    // A .udl file: an "[oledb]" line, comment lines, then the connection text; UTF-16 or
    // UTF-8. Throws DbError when the file cannot be read or names no database (no
    // connection text, or an empty Data Source).
    static ConnectionDef FromUdlFile(const std::string& path);
    // "Provider=...;Initial Catalog=...;Data Source=..." without the user or password.
    std::string text() const;
    Backend backend() const;  // throws DbError for a provider this build does not have
    // The SQLite file this definition opens: Data Source when it names a file, otherwise
    // Initial Catalog + ".db" (Data Source "localhost", "(local)", "." or empty).
    std::string sqlitePath() const;
};

}  // namespace dorvik::db
