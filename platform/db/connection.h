// A connection to the shared database: plain statements, transactions and procedure calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection_def.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

namespace dorvik::db {

class Call;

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
    void execute(Call& call);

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

// "Now" for every procedure and program, so that both backends and the tests agree.
DateTime Now();
void SetClock(std::function<DateTime()> clock);  // nullptr: the system's local time

}  // namespace dorvik::db
