// Creating, upgrading and filling the shared database.
#pragma once

#include <string>
#include <vector>

#include "platform/db/fwd.h"
#include "platform/db/schema.h"

namespace dorvik::database {

// The schema files and the demo city compiled into every program.
const std::vector<db::SchemaFile>& SchemaFiles();
const std::vector<db::SchemaFile>& DemoFiles();

// The programs' file version, four numbers (the project version and the build number),
// written to DBVER.ProductVersion as the client version this database expects.
std::string ProductVersion();

// Brings the schema to the newest level; returns the number of files applied.
int CreateOrUpgrade(db::Connection& c);
// Loads the demo files not loaded yet, written as of the moment db::Now() gives; a demo loaded
// whole into a database without orders has nothing dated after that moment (what its files
// put later in the day is moved into the hours already gone). Returns the number of files.
int LoadDemo(db::Connection& c);
int SchemaLevelOf(db::Connection& c);

// Database logins of the demo office's employees, "admin" (password "admin") and
// "operator" (password "operator"), matching the demo users' UserName. SQLite: entries of
// the file's login table; PostgreSQL: roles with the rights the desktop program needs on
// this database, created only when the connected role may create roles. Returns the
// number of logins set up.
int CreateDemoLogins(db::Connection& c);

}  // namespace dorvik::database
