// The two backends behind Connection::Open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection_def.h"
#include "platform/db/fwd.h"

namespace dorvik::db {

std::unique_ptr<Connection> OpenSqlite(const ConnectionDef& def);
std::unique_ptr<Connection> OpenPostgres(const ConnectionDef& def, const std::function<bool()>& cancelled);

// Well-formed UTF-8 as a PostgreSQL server checks it: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF, no NUL byte.
bool IsValidUtf8(std::string_view text);
// Refuses (a statement error) a text parameter that is not well-formed UTF-8, before the
// statement reaches the database: both backends keep outside bytes out of the data, and
// PostgreSQL's own refusal cannot be mistaken for a lost connection.
void RequireValidTextParams(const std::vector<Value>& params);

// SQLite logins: salted PBKDF2 hashes kept in the database file itself.
void SqliteSetLogin(Connection& c, const std::string& login, const std::string& password);
bool SqliteDropLogin(Connection& c, const std::string& login);

// ---- the descriptors SQLite holds (sqlite_files.cpp) ----

// Lets this layer see every file SQLite opens and closes; call before the first open.
void TrackSqliteFiles();
// Lets the layer hear of every close of the database's files (theirs as they are now).
void WatchSqliteFiles(const std::string& path);
// Why the files of the database SQLite opened as `path` can no longer be trusted: this
// process lost its locks on it (`checkLocks`), or a -wal or -shm it holds open was deleted
// or replaced. Empty when they are sound.
std::string SqliteFilesProblem(const std::string& path, bool checkLocks);
// Whether /proc shows this process's locks on the database and on its -shm.
bool SqliteHoldsLocks(const std::string& path);
void DatabaseLog(const std::string& line);

}  // namespace dorvik::db

namespace dorvik::db {

// ---- database logins of employees (either backend) ----

// The PostgreSQL password verifier "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>"
// made here, so the password itself never travels to the server. `salt` empty: random.
std::string ScramSha256Verifier(const std::string& password, const std::string& salt = {},
                                int iterations = 4096);
// Creates the login or gives it a new password: an entry of the SQLite login table, or a
// PostgreSQL role (with the rights on this database that the office's programs need).
void SetDatabaseLogin(Connection& c, const std::string& login, const std::string& password);
// Renames a login, keeping its password; false when there was none by the old name.
bool RenameDatabaseLogin(Connection& c, const std::string& from, const std::string& to);
// Removes a login; false when there was none.
bool DropDatabaseLogin(Connection& c, const std::string& login);
bool DatabaseLoginExists(Connection& c, const std::string& login);
// A login name the office accepts: letters, digits, "_", ".", "-", "@", 1 to 63 characters.
bool ValidLoginName(const std::string& login);

// ---- open sessions of the embedded database ----

// Adds this connection to the file's session registry (when the file has one); its key, 0
// when not registered.
long long SqliteRegisterSession(Connection& c, const std::string& login);
void SqliteUnregisterSession(Connection& c, long long key);
// Whether the process of a session row on this machine still runs.
bool SessionProcessAlive(long long processId);
// This machine's name, as sessions record it.
std::string LocalHostName();

}  // namespace dorvik::db
