// The two backends behind Connection::Open.
#pragma once

#include <functional>
#include <memory>

#include "platform/db/connection.h"

namespace dorvik::db {

std::unique_ptr<Connection> OpenSqlite(const ConnectionDef& def);
std::unique_ptr<Connection> OpenPostgres(const ConnectionDef& def, const std::function<bool()>& cancelled);

// SQLite logins: salted PBKDF2 hashes kept in the database file itself.
void SqliteSetLogin(Connection& c, const std::string& login, const std::string& password);
bool SqliteDropLogin(Connection& c, const std::string& login);

}  // namespace dorvik::db
