// Employees' database logins on either backend, and the session registry of the embedded
// database (a server keeps its own list of connections).
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"

namespace dorvik::db {

namespace {

// Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating zero,
// hence the extra byte: 16 bytes need 24 + 1, 32 bytes need 44 + 1. The resize cuts the zero off
// again.
std::string Base64(const unsigned char* data, std::size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Doubles inner quotes, so a"b becomes "a""b". Quoting also keeps PostgreSQL from folding the name
// to lower case, which would otherwise miss the exact match on rolname.
std::string QuoteIdent(const std::string& n) {
    std::string q = "\"";
    for (char ch : n) {
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

// The verifier holds only base64 letters, digits, '$', ':' and '-', so it can stand as a
// literal in the role statement (the server takes no bound value there).
std::string VerifierLiteral(const std::string& v) {
    for (char ch : v) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        std::strchr("+/=$:-", ch) != nullptr;
        if (!ok)
            throw DbError("Invalid password verifier");
    }
    return "'" + v + "'";
}

// Lets callers treat a database without the login table as one without logins instead of failing
// on the missing table.
bool SqliteLoginTable(Connection& c) {
    return !c.query("SELECT name FROM sqlite_master WHERE type='table' AND name='DB_LOGINS'").empty();
}

// The role must come already quoted, since it is pasted into each statement. ALL TABLES and ALL
// SEQUENCES cover only what exists at this moment; objects created later need the grants run
// again.
void GrantOffice(Connection& c, const std::string& role) {
    const std::string schema = c.query("SELECT current_schema() AS s")["s"].asText();
    const std::string database = c.query("SELECT current_database() AS d")["d"].asText();
    c.exec("GRANT CONNECT ON DATABASE " + QuoteIdent(database) + " TO " + role);
    c.exec("GRANT USAGE ON SCHEMA " + QuoteIdent(schema) + " TO " + role);
    c.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + QuoteIdent(schema) + " TO " +
           role);
    c.exec("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA " + QuoteIdent(schema) + " TO " + role);
}

void RequireValid(const std::string& login) {
    if (!ValidLoginName(login))
        throw DbError("Invalid login name '" + login + "'.");
}

}  // namespace

// The length is counted in bytes, and 63 is the longest name PostgreSQL keeps by default; a longer
// one would be cut short. Quotes, blanks and non-ASCII letters are refused.
bool ValidLoginName(const std::string& login) {
    if (login.empty() || login.size() > 63)
        return false;
    for (char ch : login) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '.' || ch == '-' || ch == '@';
        if (!ok)
            return false;
    }
    return true;
}

// Builds the text PostgreSQL stores for a SCRAM password; given in this form it is taken as it is,
// so the plain password never appears in the role statement. An empty salt means a fresh random
// one, so two calls with the same password then differ; passing a salt makes the result
// repeatable.
std::string ScramSha256Verifier(const std::string& password, const std::string& saltIn, int iterations) {
    std::string salt = saltIn;
    if (salt.empty()) {
        unsigned char s[16];
        if (RAND_bytes(s, sizeof s) != 1)
            throw DbError("No random bytes for the password salt");
        salt.assign(reinterpret_cast<char*>(s), sizeof s);
    }
    unsigned char salted[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), sizeof salted, salted);
    // Only the hash of the client key goes into the verifier, never the client key itself: a login
    // is checked by hashing the key the client proves it holds. The 10 in both HMAC calls is the
    // length of the label without its terminating zero.
    unsigned char clientKey[32], serverKey[32], storedKey[32];
    unsigned int len = 0;
    HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Client Key"), 10,
         clientKey, &len);
    HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Server Key"), 10,
         serverKey, &len);
    SHA256(clientKey, sizeof clientKey, storedKey);
    return "SCRAM-SHA-256$" + std::to_string(iterations) + ":" +
           Base64(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
           Base64(storedKey, sizeof storedKey) + ":" + Base64(serverKey, sizeof serverKey);
}

// SQLite logins match without regard to case, PostgreSQL roles only exactly. The table test comes
// first, so the second query never runs against a missing table.
bool DatabaseLoginExists(Connection& c, const std::string& login) {
    if (c.backend() == Backend::SQLite)
        return SqliteLoginTable(c) &&
               !c.query("SELECT Login FROM DB_LOGINS WHERE Login = ? COLLATE NOCASE", {Value(login)}).empty();
    return !c.query("SELECT 1 AS x FROM pg_roles WHERE rolname = ?", {Value(login)}).empty();
}

// Creates the login or changes its password. On PostgreSQL the rights are granted in both cases,
// so setting a password again also covers tables added since.
void SetDatabaseLogin(Connection& c, const std::string& login, const std::string& password) {
    RequireValid(login);
    if (c.backend() == Backend::SQLite) {
        SqliteSetLogin(c, login, password);
        return;
    }
    const std::string role = QuoteIdent(login);
    const std::string verifier = VerifierLiteral(ScramSha256Verifier(password));
    if (DatabaseLoginExists(c, login))
        c.exec("ALTER ROLE " + role + " LOGIN PASSWORD " + verifier);
    else
        c.exec("CREATE ROLE " + role + " LOGIN PASSWORD " + verifier);
    GrantOffice(c, role);
}

// Only the new name has to be valid; the old one merely has to exist, so a login with an unusual
// name can still be renamed. Returns false when there is no such login.
bool RenameDatabaseLogin(Connection& c, const std::string& from, const std::string& to) {
    RequireValid(to);
    if (!DatabaseLoginExists(c, from))
        return false;
    if (c.backend() == Backend::SQLite)
        return c.exec("UPDATE DB_LOGINS SET Login = ? WHERE Login = ? COLLATE NOCASE",
                      {Value(to), Value(from)}) > 0;
    // A SCRAM verifier does not depend on the role's name, so the password stays valid.
    c.exec("ALTER ROLE " + QuoteIdent(from) + " RENAME TO " + QuoteIdent(to));
    return true;
}

// On PostgreSQL the role stays, so DatabaseLoginExists still finds it afterwards; a later
// SetDatabaseLogin takes the ALTER branch, whose LOGIN lets it in again.
bool DropDatabaseLogin(Connection& c, const std::string& login) {
    if (c.backend() == Backend::SQLite)
        return SqliteDropLogin(c, login);
    if (!DatabaseLoginExists(c, login))
        return false;
    // The role may own objects or hold rights elsewhere; it then only loses its login.
    c.exec("ALTER ROLE " + QuoteIdent(login) + " NOLOGIN");
    return true;
}

std::string LocalHostName() {
    char host[256] = {};
    // One byte less than the buffer is offered, so a name that fills it still ends in a zero.
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but belongs
// to another user. Zero and negative numbers are refused first, because kill would address process
// groups with them.
bool SessionProcessAlive(long long processId) {
    if (processId <= 0)
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

// Returns the key of the new row, to be handed to SqliteUnregisterSession at the end, or 0 when
// the database keeps no session table.
long long SqliteRegisterSession(Connection& c, const std::string& login) {
    if (c.query("SELECT name FROM sqlite_master WHERE type='table' AND name='DB_SESSIONS'").empty())
        return 0;
    const std::string host = LocalHostName();
    // Rows of programs on this machine that ended without removing theirs.
    Recordset rows = c.query("SELECT UniKey, ProcessId FROM DB_SESSIONS WHERE HostName = ?", {Value(host)});
    // Only rows of this host are tested, since a process number says nothing about another
    // machine.
    for (rows.first(); !rows.eof(); rows.next())
        if (!SessionProcessAlive(rows["ProcessId"].asInt()))
            c.exec("DELETE FROM DB_SESSIONS WHERE UniKey = ?", {rows["UniKey"]});
    return c
        .query(
            "INSERT INTO DB_SESSIONS (ProcessId, Program, LoginN, HostName, DateConnect) VALUES (?, ?, ?, ?, "
            "?) "
            "RETURNING UniKey",
            {Value(static_cast<long long>(getpid())), Value(std::string(program_invocation_short_name)),
             Value(login), Value(host), Value(Now())})["UniKey"]
        .asInt();
}

void SqliteUnregisterSession(Connection& c, long long key) {
    // A key of 0 means nothing was registered, perhaps because the table does not exist, so no
    // statement is run.
    if (key > 0)
        c.exec("DELETE FROM DB_SESSIONS WHERE UniKey = ?", {Value(key)});
}

}  // namespace dorvik::db
