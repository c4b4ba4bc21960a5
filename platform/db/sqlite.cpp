#include <sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <locale.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/lock_sessions.h"
#include "platform/db/lock_wait.h"

namespace dorvik::db {

namespace {

constexpr int kLoginIterations = 20000;
// How long registering or removing a session may wait for another program's write.
constexpr int kSessionBusyMs = 200;
// How long a connection that found its file's locks lost waits for the process's other
// connections to that file to end their transactions before it opens again.
constexpr int kMostWaitForOthersMs = 5000;

// Waits for another program's lock as sqlite3_busy_timeout does, in the same short sleeps,
// and tells the program's lock-wait hook between them how long it has waited.
int BusyWait(void* most, int count) {
    thread_local std::chrono::steady_clock::time_point started;
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        started = now;
    const int limit = static_cast<int>(reinterpret_cast<std::intptr_t>(most));
    const int waited =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
    if (waited >= limit)
        return 0;
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int delay =
        std::min(count < static_cast<int>(std::size(kDelays)) ? kDelays[count] : 100, limit - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (waited + delay >= 100)
        detail::LockWaiting(waited + delay);
    return 1;
}

void SetBusyWait(sqlite3* db, int ms) {
    sqlite3_busy_handler(db, &BusyWait, reinterpret_cast<void*>(static_cast<std::intptr_t>(std::max(ms, 0))));
}

// lock_session_alive(token): 1 while the program that took a soft lock still runs, so
// that every query decides alike whether a marked row is held (lock_sessions.h).
void LockSessionAliveFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int(
        ctx, text && ProcessLockSessionAlive(std::string_view(text, static_cast<std::size_t>(n))) ? 1 : 0);
}

// Lower-cases UTF-8 text by Unicode rules, so Cyrillic street names match without regard
// to case (SQLite's own lower() knows only ASCII).
void ULowerFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const unsigned char* s = sqlite3_value_text(argv[0]);
    int n = sqlite3_value_bytes(argv[0]);
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n;) {
        unsigned c = s[i];
        unsigned cp;
        int len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c >> 5) == 6 && i + 1 < n) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
        } else if ((c >> 4) == 14 && i + 2 < n) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
        } else if ((c >> 3) == 30 && i + 3 < n) {
            cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        } else {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned lo = utf8 ? static_cast<unsigned>(towlower_l(static_cast<wint_t>(cp), utf8))
                           : (cp < 0x80 ? static_cast<unsigned>(std::tolower(static_cast<int>(cp))) : cp);
        if (lo < 0x80) {
            out += static_cast<char>(lo);
        } else if (lo < 0x800) {
            out += static_cast<char>(0xC0 | (lo >> 6));
            out += static_cast<char>(0x80 | (lo & 0x3F));
        } else if (lo < 0x10000) {
            out += static_cast<char>(0xE0 | (lo >> 12));
            out += static_cast<char>(0x80 | ((lo >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lo & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (lo >> 18));
            out += static_cast<char>(0x80 | ((lo >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((lo >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lo & 0x3F));
        }
        i += len;
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// SUM and TOTAL that keep money exact. Money lies in REAL columns; a value that is the
// nearest double of an amount with four decimals is added as a count of ten-thousandths,
// so ten thousand payments of 0.10 come to 1000.00 and a balance at its limit compares
// equal to it. As soon as one value has more decimals the whole sum falls back to a
// compensated double sum, which is what a float column needs. Integers stay integers.
// SQLite hands the state over as zeroed memory, so every member starts as zero or false.
struct ExactSum {
    __int128 units;     // the sum in ten-thousandths while every value is an amount
    std::int64_t ints;  // the sum while every value is an integer
    double sum, comp;   // compensated double sum of every value
    long long count;
    bool notInt, notAmounts, overflow;

    void addDouble(double x, int sign) {
        const double y = sign * x;
        const double t = sum + y;
        comp += std::fabs(sum) >= std::fabs(y) ? (sum - t) + y : (y - t) + sum;
        sum = t;
    }
    void add(sqlite3_value* v, int sign) {
        const int type = sqlite3_value_numeric_type(v);
        if (type == SQLITE_NULL)
            return;
        count += sign;
        if (type == SQLITE_INTEGER) {
            const std::int64_t i = sqlite3_value_int64(v);
            if (!notInt && __builtin_add_overflow(ints, sign * i, &ints))
                overflow = true;
            units += static_cast<__int128>(i) * 10000 * sign;
            addDouble(static_cast<double>(i), sign);
            return;
        }
        const double d = sqlite3_value_double(v);
        notInt = true;
        addDouble(d, sign);
        if (notAmounts)
            return;
        const double scaled = d * 10000.0;
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15) {
            notAmounts = true;
            return;
        }
        const long long r = std::llround(scaled);
        if (static_cast<double>(r) / 10000.0 != d) {
            notAmounts = true;
            return;
        }
        units += static_cast<__int128>(r) * sign;
    }
    double value() const {
        if (!notAmounts)
            return static_cast<double>(units) / 10000.0;
        return sum + comp;
    }
};

ExactSum* SumState(sqlite3_context* ctx, bool create) {
    return static_cast<ExactSum*>(sqlite3_aggregate_context(ctx, create ? sizeof(ExactSum) : 0));
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (ExactSum* s = SumState(ctx, true))
        s->add(argv[0], 1);
}
void SumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (ExactSum* s = SumState(ctx, true))
        s->add(argv[0], -1);
}
void SumResult(sqlite3_context* ctx, bool total) {
    const ExactSum* s = SumState(ctx, false);
    if (!s || s->count == 0) {
        if (total)
            sqlite3_result_double(ctx, 0.0);
        else
            sqlite3_result_null(ctx);
        return;
    }
    if (!total && !s->notInt) {
        if (s->overflow)
            sqlite3_result_error(ctx, "integer overflow", -1);
        else
            sqlite3_result_int64(ctx, s->ints);
        return;
    }
    sqlite3_result_double(ctx, s->value());
}
void SumValue(sqlite3_context* ctx) {
    SumResult(ctx, false);
}
void TotalValue(sqlite3_context* ctx) {
    SumResult(ctx, true);
}

void RegisterExactSums(sqlite3* db) {
    sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &SumStep,
                                   &SumValue, &SumValue, &SumInverse, nullptr);
    sqlite3_create_window_function(db, "total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &SumStep,
                                   &TotalValue, &TotalValue, &SumInverse, nullptr);
}

std::string UpperAscii(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return out;
}

std::string HashPassword(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), sizeof out, out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

class SqliteConnection;

// The connections of this process to each database file. SQLite keeps one record of locks
// and one shared-memory mapping per file and process, shared by all its connections: only
// when every one of them has closed does an open start from the file's true state.
struct FileUsers {
    std::set<SqliteConnection*> connections;
    int handles = 0;         // open SQLite handles on the file
    long long incident = 0;  // counts the times the file's locks or journal were found lost
};
std::mutex g_usersLock;
std::condition_variable g_usersChanged;
std::map<std::string, FileUsers> g_users;
// Incidents on any file, and the handles being opened by the count when each began: SQLite
// gives a new handle the state its other handles of the file in this process hold, so a
// handle opened before an incident carries the lost state until it closes, listed yet or not.
long long g_incidents = 0;
std::multiset<long long> g_opening;

// Closes a handle without the checkpoint a last close makes: the journal it holds may no
// longer be the file's, and copying that into the database would undo others' writes.
void CloseWithoutCheckpoint(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
}

// Lists a handle being opened until it is registered or dropped.
class Opening {
  public:
    Opening() {
        std::lock_guard<std::mutex> g(g_usersLock);
        seen_ = g_incidents;
        at_ = g_opening.insert(seen_);
    }
    ~Opening() {
        if (listed_) {
            std::lock_guard<std::mutex> g(g_usersLock);
            DoneLocked();
        }
    }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
    long long seen() const { return seen_; }
    // Called with g_usersLock held.
    void DoneLocked() {
        if (!listed_)
            return;
        g_opening.erase(at_);
        listed_ = false;
        g_usersChanged.notify_all();
    }

  private:
    long long seen_ = 0;
    std::multiset<long long>::iterator at_;
    bool listed_ = true;
};

// Whether /proc can show this process's own locks (it can since Linux 3.x); learnt at the
// first open, when the connection has just taken them.
enum class LockView { Unknown, Shown, Hidden };
std::atomic<LockView> g_lockView{LockView::Unknown};

struct HandleSettings {
    std::string path;  // SQLite's full name of the file
    int flags = 0;
    int busyMs = 30000;
};

// Opens a handle with the layer's functions and journal settings; throws DbError.
sqlite3* OpenHandle(const std::string& path, int flags, bool* wal);

class SqliteConnection : public Connection {
  public:
    SqliteConnection(sqlite3* db, HandleSettings settings, bool wal, Opening& opening)
        : db_(db), settings_(std::move(settings)), wal_(wal) {
        std::lock_guard<std::mutex> g(g_usersLock);
        opening.DoneLocked();
        FileUsers& users = g_users[settings_.path];
        users.connections.insert(this);
        incident_ = users.incident;
        // Opened before an incident, or beside a handle from before one, it has the lost
        // state: it opens again at its first call, once the older handles have closed.
        if (g_incidents != opening.seen() || OlderHandleOpen(users)) {
            CloseWithoutCheckpoint(db_);
            db_ = nullptr;
            return;
        }
        ++users.handles;
    }
    ~SqliteConnection() override { close(); }

    Backend backend() const override { return Backend::SQLite; }
    bool isOpen() const override { return open_; }
    void close() override {
        std::lock_guard<std::recursive_mutex> use(use_);
        if (db_ && sessionKey_ > 0) {
            // Another program's long write must not hold up a closing connection.
            SetBusyWait(db_, kSessionBusyMs);
            try {
                SqliteUnregisterSession(*this, sessionKey_);
            } catch (const DbError&) {
                // The registry drops rows of ended processes itself.
            }
        }
        sessionKey_ = 0;
        open_ = false;
        std::lock_guard<std::mutex> g(g_usersLock);
        if (db_)
            shut(g_users[settings_.path], false);
        auto it = g_users.find(settings_.path);
        if (it != g_users.end()) {
            it->second.connections.erase(this);
            if (it->second.connections.empty() && it->second.handles == 0)
                g_users.erase(it);
        }
    }
    void setCommandTimeout(int seconds) override { commandTimeout_ = seconds; }

    Recordset query(std::string_view sql, const std::vector<Value>& params) override {
        Use use(*this);
        Recordset rs;
        run(sql, params, &rs);
        return rs;
    }

    std::int64_t exec(std::string_view sql, const std::vector<Value>& params) override {
        Use use(*this);
        run(sql, params, nullptr);
        return sqlite3_changes64(db_);
    }

    Recordset queryPrepared(std::string_view sql, const std::vector<Value>& params) override {
        Use use(*this);
        ensureOpen();
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            if (prepared_.size() >= kMostPrepared)
                return query(sql, params);
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            // Kept for the connection's life: SQLite prepares it again by itself when the
            // schema changes under it.
            const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &st, &tail);
            if (rc != SQLITE_OK)
                fail(rc);
            if (!st)
                return Recordset();
            it = prepared_.emplace(std::string(sql), st).first;
        }
        sqlite3_stmt* st = it->second;
        // A kept statement must never keep its read transaction (nor its bindings) past
        // the call: reset it however the run ends.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{st};
        Recordset rs;
        step(st, params, &rs);
        return rs;
    }

    void execScript(std::string_view sql) override {
        Use use(*this);
        ensureOpen();
        char* err = nullptr;
        std::string s(sql);
        if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw DbError(msg);
        }
    }

    void setLogin(const std::string& login) { login_ = login; }
    void setSessionKey(long long key) { sessionKey_ = key; }
    void setBusyMs(int ms) {
        std::lock_guard<std::recursive_mutex> use(use_);
        settings_.busyMs = ms;
        if (db_)
            SetBusyWait(db_, ms);
    }

  private:
    // Held by the owner for each call. Before a call outside a transaction the connection
    // makes sure its locks and journal are still those of the file, and reopens when they
    // are not: a connection that went on alone would write where no other program reads,
    // and its last checkpoint would overwrite their newer pages.
    struct Use {
        SqliteConnection& c;
        std::lock_guard<std::recursive_mutex> lock;
        explicit Use(SqliteConnection& conn) : c(conn), lock(conn.use_) {
            detail::RefuseInLockWait();
            if (++c.depth_ > 1)
                return;
            try {
                c.beforeCall();
            } catch (...) {
                --c.depth_;
                throw;
            }
        }
        ~Use() {
            if (--c.depth_ == 0) {
                c.afterCall();
                detail::LockWaitOver();
            }
        }
    };

    bool inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

    void beforeCall() {
        if (!open_)
            return;
        if (!db_) {
            reopen();  // another connection of the file closed this one for a fresh start
            return;
        }
        if (inTransaction())
            return;
        const std::string problem =
            wal_ ? SqliteFilesProblem(settings_.path, g_lockView == LockView::Shown) : std::string();
        if (problem.empty() && !stale_)
            return;
        recover(problem);
    }

    void afterCall() {
        // Asked to close by another connection of the file while it was in a transaction:
        // the transaction has ended, so it closes now and reopens at its next call.
        if (stale_ && db_ && !inTransaction()) {
            std::lock_guard<std::mutex> g(g_usersLock);
            shut(g_users[settings_.path], true);
        }
    }

    // Closes every handle of this process on the file, waits (at most the busy time-out)
    // for those in a transaction to end, and opens again.
    void recover(const std::string& problem) {
        {
            std::unique_lock<std::mutex> g(g_usersLock);
            FileUsers& users = g_users[settings_.path];
            if (!problem.empty() && incident_ == users.incident)
                Raise(users, problem);
            incident_ = users.incident;
            ShutOthers(users, this);
            shut(users, true);
        }
        reopen();
    }

    // Counts and logs an incident on the file. Called with g_usersLock held.
    static void Raise(FileUsers& users, const std::string& problem) {
        ++users.incident;
        ++g_incidents;
        DatabaseLog("SQLite: " + problem + "; the connection is reopened");
    }

    // Closes the file's handles other than `self`'s that no call holds and no transaction
    // keeps; the others close when their call or transaction ends. Called with g_usersLock.
    static void ShutOthers(FileUsers& users, SqliteConnection* self) {
        for (SqliteConnection* other : users.connections) {
            if (other == self)
                continue;
            if (!other->use_.try_lock()) {
                other->stale_ = true;
                continue;
            }
            if (other->db_ && !other->inTransaction())
                other->shut(users, true);
            else if (other->db_)
                other->stale_ = true;
            other->use_.unlock();
        }
    }

    // Closes the handle; one reopened later skips the checkpoint a last close makes. Called
    // with g_usersLock held.
    void shut(FileUsers& users, bool reopenLater) {
        for (auto& [text, st] : prepared_) sqlite3_finalize(st);
        prepared_.clear();
        if (db_) {
            if (reopenLater)
                CloseWithoutCheckpoint(db_);
            else
                sqlite3_close_v2(db_);
            db_ = nullptr;
            --users.handles;
            g_usersChanged.notify_all();
        }
        stale_ = false;
        if (!reopenLater)
            open_ = false;
    }

    // Whether a handle opened before the file's last incident is still open: a handle opened
    // beside it would share the lost locks SQLite believes it holds and its index of the
    // replaced journal, and write where the other programs do not read. Called with
    // g_usersLock held.
    static bool OlderHandleOpen(const FileUsers& users) {
        if (!g_opening.empty() && *g_opening.begin() < g_incidents)
            return true;
        for (const SqliteConnection* c : users.connections)
            if (c->db_ && c->incident_ < users.incident)
                return true;
        return false;
    }

    // Opens again once every handle of this process from before the last incident has closed
    // (those in a transaction close when it ends); one that outlasts the wait fails the call
    // as a lost connection, to be tried again, rather than open beside it.
    void reopen() {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::min(settings_.busyMs, kMostWaitForOthersMs));
        for (;;) {
            WaitToOpen(settings_.path, until);
            Opening opening;
            bool wal = false;
            sqlite3* db = nullptr;
            try {
                db = OpenHandle(settings_.path, settings_.flags & ~SQLITE_OPEN_CREATE, &wal);
            } catch (const DbError& e) {
                throw DbError(e.what(), DbError::Kind::ConnectionLost);
            }
            SetBusyWait(db, settings_.busyMs);
            std::lock_guard<std::mutex> g(g_usersLock);
            opening.DoneLocked();
            FileUsers& users = g_users[settings_.path];
            if (g_incidents != opening.seen()) {
                // Another connection found a file lost again while this one opened.
                CloseWithoutCheckpoint(db);
                if (std::chrono::steady_clock::now() > until)
                    throw DbError("SQLite: " + settings_.path + " keeps being lost while it is opened again",
                                  DbError::Kind::ConnectionLost);
                continue;
            }
            ++users.handles;
            incident_ = users.incident;
            db_ = db;
            wal_ = wal;
            stale_ = false;
            return;
        }
    }

  public:
    // Before a handle of the file is opened beside this process's others: SQLite gives it
    // their locks and their map of the journal, so a problem they have not met yet (their
    // locks lost to a foreign close, a journal replaced, which another program may be cutting
    // short under the map) is raised for all of them first, and the open waits until those
    // from before an incident have closed. Throws a lost connection when they outlast `until`.
    static void WaitToOpen(const std::string& path, std::chrono::steady_clock::time_point until) {
        std::unique_lock<std::mutex> g(g_usersLock);
        auto it = g_users.find(path);
        if (it == g_users.end())
            return;
        FileUsers& users = it->second;
        // While handles from before the last incident are open, what the check finds is still
        // that incident's.
        bool wal = false;
        for (const SqliteConnection* c : users.connections) wal = wal || (c->db_ && c->wal_);
        if (wal && !OlderHandleOpen(users)) {
            const std::string problem = SqliteFilesProblem(path, g_lockView == LockView::Shown);
            if (!problem.empty()) {
                Raise(users, problem);
                ShutOthers(users, nullptr);
            }
        }
        if (!g_usersChanged.wait_until(g, until, [&] { return !OlderHandleOpen(users); }))
            throw DbError("SQLite: " + path +
                              " is still open on a connection from before its locks or journal were lost",
                          DbError::Kind::ConnectionLost);
    }

  private:
    void ensureOpen() const {
        if (!db_)
            throw DbError("Operation is not allowed when the object is closed.", true);
    }

    [[noreturn]] void fail(int rc) {
        std::string msg = sqlite3_errmsg(db_);
        int primary = rc & 0xFF;
        DbError::Kind kind = DbError::Kind::Statement;
        if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_NOTADB)
            kind = DbError::Kind::ConnectionLost;
        else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            kind = DbError::Kind::Busy;  // another program's write lock outlasted the busy time-out
        else if (primary == SQLITE_FULL || primary == SQLITE_NOMEM)
            kind = DbError::Kind::Full;
        throw DbError(msg, kind);
    }

    static int Progress(void* self) {
        auto* c = static_cast<SqliteConnection*>(self);
        return std::chrono::steady_clock::now() > c->deadline_ ? 1 : 0;
    }

    void run(std::string_view sql, const std::vector<Value>& params, Recordset* rs) {
        ensureOpen();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, &tail);
        if (rc != SQLITE_OK)
            fail(rc);
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } fin{st};
        if (!st) {
            if (rs)
                *rs = Recordset();
            return;
        }
        step(st, params, rs);
    }

    // Binds the parameters and runs the statement to its end, its rows into `rs`.
    void step(sqlite3_stmt* st, const std::vector<Value>& params, Recordset* rs) {
        int rc;
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(st))
            throw DbError("Statement expects " + std::to_string(sqlite3_bind_parameter_count(st)) +
                          " parameters, " + std::to_string(params.size()) + " given");
        RequireValidTextParams(params);
        for (std::size_t i = 0; i < params.size(); ++i) bind(st, static_cast<int>(i + 1), params[i]);

        if (commandTimeout_ > 0) {
            deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(commandTimeout_);
            sqlite3_progress_handler(db_, 10000, &SqliteConnection::Progress, this);
        }
        struct ClearProgress {
            sqlite3* db;
            bool on;
            ~ClearProgress() {
                if (on)
                    sqlite3_progress_handler(db, 0, nullptr, nullptr);
            }
        } clear{db_, commandTimeout_ > 0};

        int ncol = sqlite3_column_count(st);
        // Learnt once per statement: each value of the column is read by it.
        std::vector<Declared> decl;
        if (rs) {
            std::vector<std::string> names;
            for (int c = 0; c < ncol; ++c) {
                names.emplace_back(sqlite3_column_name(st, c));
                decl.push_back(DeclaredAs(UpperAscii(sqlite3_column_decltype(st, c))));
            }
            *rs = Recordset(std::move(names));
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!rs)
                continue;
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(ncol));
            for (int c = 0; c < ncol; ++c) row.push_back(read(st, c, decl[static_cast<std::size_t>(c)]));
            rs->addRow(std::move(row));
        }
        if (rc == SQLITE_INTERRUPT)
            throw DbError("Query timeout expired");
        if (rc != SQLITE_DONE)
            fail(rc);
        if (rs)
            rs->first();
    }

    static void bind(sqlite3_stmt* st, int i, const Value& v) {
        switch (v.type()) {
            case Type::Null:
                sqlite3_bind_null(st, i);
                break;
            case Type::Int:
                sqlite3_bind_int64(st, i, v.asInt());
                break;
            case Type::Bool:
                sqlite3_bind_int64(st, i, v.asBool() ? 1 : 0);
                break;
            case Type::Float:
            case Type::Currency:
                sqlite3_bind_double(st, i, v.asDouble());
                break;
            case Type::Text:
            case Type::DateTime: {
                std::string t = v.asText();
                sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case Type::Blob: {
                Blob b = v.asBlob();
                sqlite3_bind_blob(st, i, b.bytes.data(), static_cast<int>(b.bytes.size()), SQLITE_TRANSIENT);
                break;
            }
        }
    }

    // What a column's declared type asks of its stored values.
    enum class Declared { kOther, kMoney, kDate };
    static Declared DeclaredAs(const std::string& decl) {
        if (decl == "MONEY")
            return Declared::kMoney;
        if (decl == "DATETIME" || decl == "DATE")
            return Declared::kDate;
        return Declared::kOther;
    }

    static Value read(sqlite3_stmt* st, int c, Declared decl) {
        switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                return Value();
            case SQLITE_INTEGER: {
                std::int64_t i = sqlite3_column_int64(st, c);
                if (decl == Declared::kMoney)
                    return Value(Currency{i * 10000});
                return Value(static_cast<long long>(i));
            }
            case SQLITE_FLOAT: {
                double d = sqlite3_column_double(st, c);
                if (decl == Declared::kMoney)
                    return Value(Currency::FromDouble(d));
                return Value(d);
            }
            case SQLITE_BLOB: {
                const void* p = sqlite3_column_blob(st, c);
                int n = sqlite3_column_bytes(st, c);
                return Value(Blob{std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))});
            }
            default: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                int n = sqlite3_column_bytes(st, c);
                std::string text(t ? t : "", static_cast<std::size_t>(n));
                if (decl == Declared::kDate) {
                    if (auto dt = DateTime::Parse(text))
                        return Value(*dt);
                }
                if (decl == Declared::kMoney) {
                    Value tv(text);
                    return Value(tv.asCurrency());
                }
                return Value(std::move(text));
            }
        }
    }

    // More distinct texts than this are run unprepared: a caller that builds its texts
    // cannot fill the memory with statements.
    static constexpr std::size_t kMostPrepared = 64;

    sqlite3* db_;
    HandleSettings settings_;
    bool wal_;
    std::recursive_mutex use_;
    int depth_ = 0;                   // nesting of calls under use_
    std::atomic<bool> open_{true};    // false once closed by its owner
    std::atomic<bool> stale_{false};  // another connection found the file's locks lost
    long long incident_ = 0;
    std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;
    int commandTimeout_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    long long sessionKey_ = 0;
};

bool LoginTableExists(Connection& c) {
    Recordset rs = c.query("SELECT name FROM sqlite_master WHERE type='table' AND name='DB_LOGINS'");
    return !rs.empty();
}

}  // namespace

namespace {

sqlite3* OpenHandle(const std::string& path, int flags, bool* wal) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
        if (raw)
            sqlite3_close_v2(raw);
        throw DbError("Cannot open database \"" + path + "\": " + msg);
    }
    SetBusyWait(raw, 30000);
    sqlite3_create_function_v2(raw, "ulower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &ULowerFunc,
                               nullptr, nullptr, nullptr);
    // Not deterministic: a program may end between two statements.
    sqlite3_create_function_v2(raw, "lock_session_alive", 1, SQLITE_UTF8, nullptr, &LockSessionAliveFunc,
                               nullptr, nullptr, nullptr);
    RegisterExactSums(raw);
    std::string mode;
    char* err = nullptr;
    rc = sqlite3_exec(
        raw, "PRAGMA journal_mode=WAL",
        [](void* out, int n, char** values, char**) {
            if (n > 0 && values[0])
                *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &mode, &err);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(raw, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(raw);
        sqlite3_free(err);
        sqlite3_close_v2(raw);
        throw DbError("Cannot open database \"" + path + "\": " + msg);
    }
    *wal = mode == "wal";
    // A first read takes the shared locks a connection of the file holds from then on.
    sqlite3_exec(raw, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    if (*wal) {
        const char* full = sqlite3_db_filename(raw, "main");
        if (full && *full)
            WatchSqliteFiles(full);
    }
    return raw;
}

// The name SQLite gives a file it opens: absolute, its links followed.
std::string SqliteFullName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    const std::filesystem::path full = std::filesystem::weakly_canonical(whole, ec);
    return ec ? whole.string() : full.string();
}

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const ConnectionDef& def) {
    std::string path = def.sqlitePath();
    struct stat sb;
    if (!def.createIfMissing && ::stat(path.c_str(), &sb) != 0)
        throw DbError("Cannot open database \"" + path + "\": the file does not exist.");
    TrackSqliteFiles();
    HandleSettings settings;
    // Every call on a handle is made under its connection's own lock (use_, which the
    // closing of another's handle takes too), so SQLite's lock around each of its calls, a
    // step and every column read, would be a second one paid for nothing.
    settings.flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (def.createIfMissing ? SQLITE_OPEN_CREATE : 0);
    // Waiting for another program's write lock is part of a statement's time: with a
    // statement time-out set, that bounds it; otherwise the connect time-out does.
    const int busySec = def.commandTimeoutSec > 0 ? def.commandTimeoutSec
                                                  : (def.connectTimeoutSec > 0 ? def.connectTimeoutSec : 30);
    settings.busyMs = busySec * 1000;
    SqliteConnection::WaitToOpen(
        SqliteFullName(path), std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(std::min(settings.busyMs, kMostWaitForOthersMs)));
    bool wal = false;
    Opening opening;
    sqlite3* raw = OpenHandle(path, settings.flags, &wal);
    // Reopens go by SQLite's full name of the file: the working folder may change.
    const char* full = sqlite3_db_filename(raw, "main");
    settings.path = full && *full ? full : path;
    SetBusyWait(raw, settings.busyMs);
    auto conn = std::make_unique<SqliteConnection>(raw, settings, wal, opening);
    conn->setCommandTimeout(def.commandTimeoutSec);

    // A file with logins refuses an open without the right password, as a server would.
    Connection& base = *conn;
    if (LoginTableExists(base)) {
        Recordset logins = base.query("SELECT COUNT(*) AS n FROM DB_LOGINS");
        if (logins["n"].asInt() > 0) {
            Recordset rs =
                base.query("SELECT Salt, Hash, Iterations FROM DB_LOGINS WHERE Login = ? COLLATE NOCASE",
                           {Value(def.user)});
            bool ok = false;
            if (!rs.empty()) {
                std::string salt = rs["Salt"].asBlob().bytes;
                std::string want = rs["Hash"].asBlob().bytes;
                std::string got = HashPassword(def.password, salt, rs["Iterations"].asInt32());
                ok = want.size() == got.size() && CRYPTO_memcmp(want.data(), got.data(), got.size()) == 0;
            }
            if (!ok)
                throw DbError("Login failed for user '" + def.user + "'.");
        }
    }
    // The connection has read, so it holds its locks now: whether /proc shows them tells
    // whether lost locks can be seen at all on this system.
    if (wal && g_lockView == LockView::Unknown)
        g_lockView = SqliteHoldsLocks(settings.path) ? LockView::Shown : LockView::Hidden;
    conn->setLogin(def.user);
    // The registry is a courtesy: a file that cannot be written, or another program's long
    // write, leaves this connection unlisted rather than waiting for it.
    conn->setBusyMs(kSessionBusyMs);
    try {
        conn->setSessionKey(SqliteRegisterSession(*conn, def.user));
    } catch (const DbError&) {
    }
    conn->setBusyMs(settings.busyMs);
    return conn;
}

void SqliteSetLogin(Connection& c, const std::string& login, const std::string& password) {
    if (c.backend() != Backend::SQLite)
        throw DbError("Logins of a PostgreSQL server are its roles");
    c.execScript(
        "CREATE TABLE IF NOT EXISTS DB_LOGINS (Login TEXT PRIMARY KEY COLLATE NOCASE, Salt BLOB NOT NULL, "
        "Hash BLOB NOT NULL, Iterations INTEGER NOT NULL)");
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw DbError("No random bytes for the password salt");
    std::string s(reinterpret_cast<char*>(salt), sizeof salt);
    c.exec(
        "INSERT INTO DB_LOGINS (Login, Salt, Hash, Iterations) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(Login) DO UPDATE SET Salt = excluded.Salt, Hash = excluded.Hash, "
        "Iterations = excluded.Iterations",
        {Value(login), Value(Blob{s}), Value(Blob{HashPassword(password, s, kLoginIterations)}),
         Value(kLoginIterations)});
}

bool SqliteDropLogin(Connection& c, const std::string& login) {
    if (!LoginTableExists(c))
        return false;
    return c.exec("DELETE FROM DB_LOGINS WHERE Login = ? COLLATE NOCASE", {Value(login)}) > 0;
}

}  // namespace dorvik::db
