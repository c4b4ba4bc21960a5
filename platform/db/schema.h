// Schema files applied in order; the level reached is kept in DBVER.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace dorvik::db {

struct SchemaFile {
    int level = 0;     // from the file name's leading number: 001_base.sql is level 1
    std::string name;  // file name, for messages
    std::string sql;
};

// Turns the shared dialect of the schema files into the backend's own: the column types
// @KEY, @DATETIME, @MONEY, @FLOAT, @BLOB, @BIT, and blocks between "--@sqlite" or
// "--@postgres" and "--@end" kept for that backend only.
std::string TranslateSchema(std::string_view sql, Backend backend);

// The highest level applied, 0 for a database without DBVER.
int SchemaLevel(Connection& c);

// Applies the files above the database's level, each in its own transaction, then adds a
// DBVER row. Returns the number of files applied. Throws DbError naming the file that failed.
int ApplySchema(Connection& c, const std::vector<SchemaFile>& files, const std::string& productVersion);

}  // namespace dorvik::db
