// Schema files applied in order; the level reached is kept in DBVER.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection_def.h"

namespace dorvik::db {

class Connection;

struct SchemaFile {
    int level = 0;     // from the file name's leading number: 001_base.sql is level 1
    std::string name;  // file name, for messages
    std::string sql;
};

// Turns the shared dialect of the schema files into the backend's own: the column types
// @KEY, @DATETIME, @MONEY, @FLOAT, @BLOB, @BIT, and blocks between "--@sqlite" or
// "--@postgres" and "--@end" kept for that backend only.
std::string TranslateSchema(std::string_view sql, Backend backend);

// Replaces `token` wherever it stands as a whole word (no letter, digit or underscore after it).
void ReplaceToken(std::string& s, std::string_view token, std::string_view by);

// The highest level applied, 0 for a new database.
int SchemaLevel(Connection& c);

// The levels the bookkeeping table lists as applied (none when it does not exist yet).
std::set<int> AppliedLevels(Connection& c, const std::string& table);

// Applies every file whose level the bookkeeping table does not list yet, lowest first,
// each in its own transaction, recording it there; `afterEach` runs inside that
// transaction. Returns the number applied; throws DbError naming the file that failed.
int ApplyFiles(Connection& c, const std::vector<SchemaFile>& files, const std::string& table,
               const std::function<void(const SchemaFile&)>& afterEach = {});

// The schema files, with the level reached written to DBVER (one row per upgrade run).
int ApplySchema(Connection& c, const std::vector<SchemaFile>& files, const std::string& productVersion);

// The highest level of the files (0 for none).
int HighestLevel(const std::vector<SchemaFile>& files);

// Why a program that knows the schema up to `knownLevel` (and is of `productVersion`,
// "1.6.0.12") must not work on this database: a newer schema (by the files applied, or by
// DBVER: a level, or a version in the dotted form of a newer program), or no settings row
// (PROPERTIES) in a database that has a schema. Empty when it may.
std::string SchemaProblem(Connection& c, int knownLevel, const std::string& productVersion);

}  // namespace dorvik::db
