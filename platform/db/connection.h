// Connections to the shared database. The provider of the connection definition names the
// backend: "SQLite" (a file, the embedded default) or "PostgreSQL" (host:port and database).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/call.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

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

class Connection {
  public:
    virtual ~Connection();

    // Opens a connection; throws DbError with the backend's message. `cancelled` is polled
    // while a network connect is pending, so a stopping program never waits it out.
    static std::unique_ptr<Connection> Open(const ConnectionDef& def,
                                            const std::function<bool()>& cancelled = {});

    virtual Backend backend() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual void setCommandTimeout(int seconds) = 0;

    // Plain SQL in the subset both backends run, with "?" placeholders bound in order.
    virtual Recordset query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // query() for a statement a server runs for every request: the text is parsed once
    // per connection and kept, later calls only bind and run it. A new connection (after
    // a reconnect) prepares it again, and a change of the tables under it is followed
    // (SQLite prepares anew by itself; PostgreSQL's refusal of a stale plan makes it
    // prepare anew and run once more). Statements outside a transaction see what others
    // committed before they run, as query() does.
    virtual Recordset queryPrepared(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Returns the number of rows changed.
    virtual std::int64_t exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Several statements without parameters (schema files).
    virtual void execScript(std::string_view sql) = 0;

    // Transactions nest: inner levels become savepoints. An outermost write transaction
    // takes SQLite's write lock at once (BEGIN IMMEDIATE), so it never fails half-way on a
    // lock upgrade.
    void begin();
    // An outermost transaction that only reads: one snapshot, no write lock, so it never
    // waits for another program's writer; any write in it fails. Nested, it is a savepoint.
    void beginRead();
    void commit();
    void rollback();
    int transactionDepth() const { return txDepth_; }

    // Runs a stored procedure of the catalogue: outputs come back in the call, the rows
    // it selects in the result (empty when it selects none). `started` runs first inside
    // the call's transaction (the queued writes note the transaction's id there).
    Recordset open(Call& call, const std::function<void(Connection&)>& started = {});
    void execute(Call& call) { (void)open(call); }

    // Name of the login the connection runs under (for procedures that record who did it).
    const std::string& login() const { return login_; }

  protected:
    std::string login_;

  private:
    void endReadOnly();
    int txDepth_ = 0;
    bool readOnly_ = false;  // the outermost transaction is a reading one
};

// Rolls back unless committed.
class Transaction {
  public:
    enum Mode { Write, Read };
    explicit Transaction(Connection& c, Mode mode = Write) : c_(c) {
        if (mode == Read)
            c_.beginRead();
        else
            c_.begin();
    }
    ~Transaction() {
        if (!done_) {
            try {
                c_.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        c_.commit();
        done_ = true;
    }

  private:
    Connection& c_;
    bool done_ = false;
};

// A thread that waits on the database (another session's lock: SQLite's busy file, a
// PostgreSQL row or table lock; or a long statement) calls the program's hook about every
// 100 ms with the milliseconds waited so far, and once with -1 when the wait is over. A
// program with windows repaints there. No database call may start on that thread from
// inside the hook: one that does fails at once as Busy, as if it had met the lock itself.
using LockWaitHook = std::function<void(int waitedMs)>;
void SetLockWaitHook(LockWaitHook hook);

namespace detail {
bool LockWaitHooked();
void LockWaiting(int waitedMs);
// Ends a wait of this thread that called the hook; nothing when none did.
void LockWaitOver();
// Throws DbError Busy when the thread is inside the hook.
void RefuseInLockWait();
}  // namespace detail

// "Now" for every procedure and program, so that both backends and the tests agree.
DateTime Now();
void SetClock(std::function<DateTime()> clock);  // nullptr: the system's local time

}  // namespace dorvik::db
