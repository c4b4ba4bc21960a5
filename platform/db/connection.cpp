/*
 * Turns connection texts and .udl files into definitions, opens the backend they name, and runs
 * nested transactions as plain SQL on whichever backend was opened. The outermost level is a real
 * transaction and inner levels are numbered savepoints, so begins must be closed in reverse order
 * by a commit or rollback. A reading transaction on SQLite also switches the whole connection to
 * query-only, which has to be undone when it ends. The rest is process-wide state: the hook called
 * while a thread waits for a lock, with per-thread flags against re-entry, and the replaceable
 * clock behind Now.
 */
#include "platform/db/connection.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/db/backends.h"
#include "platform/db/error.h"
#include "platform/db/lock_wait.h"

namespace dorvik::db {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, UTF-8 sequences included, pass
// through unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// UTF-16LE (with or without its byte-order mark) to UTF-8; .udl files are written so.
std::string Utf16LeToUtf8(const std::string& in) {
    std::string out;
    std::size_t i = (in.size() >= 2 && static_cast<unsigned char>(in[0]) == 0xFF &&
                     static_cast<unsigned char>(in[1]) == 0xFE)
                        ? 2
                        : 0;
    for (; i + 1 < in.size(); i += 2) {
        unsigned cp = static_cast<unsigned char>(in[i]) | (static_cast<unsigned char>(in[i + 1]) << 8);
        // A high surrogate takes the next two bytes as its second half: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which needs the four-byte form below. The extra step of
        // 2 keeps the second half from being read again as a character.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < in.size()) {
            unsigned lo =
                static_cast<unsigned char>(in[i + 2]) | (static_cast<unsigned char>(in[i + 3]) << 8);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Guards g_clock, which Now may read on one thread while SetClock replaces it on another.
std::mutex g_clockLock;
std::function<DateTime()> g_clock;

}  // namespace

// Walks the text pair by pair; i stands at the start of the next key. Unknown keys are skipped, a
// repeated key keeps its last value, and a tail without '=' ends the walk. Fields that no key
// names keep their defaults.
ConnectionDef ConnectionDef::Parse(std::string_view text) {
    ConnectionDef def;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos)
            break;
        std::string key = Lower(Trim(text.substr(i, eq - i)));
        std::size_t v = eq + 1;
        while (v < text.size() && text[v] == ' ') ++v;
        std::string value;
        // A quoted value may hold semicolons and outer blanks: Password="a;b" gives a;b, where the
        // unquoted form would stop at a. Whatever stands between the closing quote and the next
        // semicolon is dropped, and a missing closing quote takes the rest of the text.
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            char q = text[v];
            std::size_t close = text.find(q, v + 1);
            if (close == std::string_view::npos)
                close = text.size();
            value = std::string(text.substr(v + 1, close - v - 1));
            std::size_t semi = text.find(';', close);
            i = semi == std::string_view::npos ? text.size() : semi + 1;
        } else {
            std::size_t semi = text.find(';', v);
            if (semi == std::string_view::npos)
                semi = text.size();
            value = Trim(text.substr(v, semi - v));
            i = semi + 1;
        }
        if (key == "provider")
            def.provider = value;
        else if (key == "data source" || key == "server" || key == "host")
            def.dataSource = value;
        else if (key == "initial catalog" || key == "database")
            def.catalog = value;
        else if (key == "user id" || key == "uid" || key == "user")
            def.user = value;
        else if (key == "password" || key == "pwd")
            def.password = value;
        else if (key == "connect timeout")
            def.connectTimeoutSec = std::atoi(value.c_str());
    }
    return def;
}

ConnectionDef ConnectionDef::FromUdlFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw DbError("Cannot read the connection file " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string raw = ss.str();
    // Without a byte-order mark, a zero second byte gives UTF-16LE away, since an ASCII first
    // character such as '[' is stored as 5B 00.
    bool utf16 = (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
                  static_cast<unsigned char>(raw[1]) == 0xFE) ||
                 (raw.size() >= 2 && raw[1] == '\0');
    std::string text = utf16 ? Utf16LeToUtf8(raw) : raw;
    // Left in place, the UTF-8 mark would hide a leading '[' or ';' from the test below, and that
    // line would be taken for the connection text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '[')
            continue;
        // The first line that is not blank, a comment or a section heading decides; later lines
        // are never read.
        ConnectionDef def = Parse(line);
        // Opened as it is, a text without a Data Source would open (or make) a database of the
        // default name in whatever folder the program runs in.
        if (def.dataSource.empty())
            throw DbError("The connection file " + path +
                          " names no database: its connection text has no Data Source");
        return def;
    }
    throw DbError("The connection file " + path + " holds no connection text");
}

std::string ConnectionDef::text() const {
    return "Provider=" + provider + ";Initial Catalog=" + catalog + ";Data Source=" + dataSource;
}

Backend ConnectionDef::backend() const {
    std::string p = Lower(provider);
    if (p == "sqlite" || p == "sqlite3")
        return Backend::SQLite;
    if (p == "postgresql" || p == "postgres" || p == "pgsql")
        return Backend::PostgreSQL;
    throw DbError("Provider cannot be found. It may not be properly installed: '" + provider + "'");
}

// With Initial Catalog "office" and Data Source "localhost" this gives "office.db", a path
// relative to the working folder; with both empty it gives "dorvik.db".
std::string ConnectionDef::sqlitePath() const {
    std::string ds = Lower(dataSource);
    if (ds.empty() || ds == "localhost" || ds == "(local)" || ds == ".")
        return (catalog.empty() ? std::string("dorvik") : catalog) + ".db";
    return dataSource;
}

Connection::~Connection() = default;

// Only the PostgreSQL connect is given the cancel poll; SQLite opens a local file.
std::unique_ptr<Connection> Connection::Open(const ConnectionDef& def,
                                             const std::function<bool()>& cancelled) {
    switch (def.backend()) {
        case Backend::SQLite:
            return OpenSqlite(def);
        case Backend::PostgreSQL:
            return OpenPostgres(def, cancelled);
    }
    throw DbError("Unknown backend");
}

// A savepoint is named after the depth before it opens, so the first nested level is sp1. commit
// and rollback lower the depth first and so arrive at the same name. The depth rises only after
// the statement succeeded, so a failed begin leaves nothing to close.
void Connection::begin() {
    if (txDepth_ == 0)
        exec(backend() == Backend::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
    else
        exec("SAVEPOINT sp" + std::to_string(txDepth_));
    ++txDepth_;
}

void Connection::beginRead() {
    // A nested read takes its mode from the outermost transaction: inside a writing one, nothing
    // here stops a write.
    if (txDepth_ > 0) {
        begin();
        return;
    }
    if (backend() == Backend::SQLite) {
        // A deferred transaction reads one WAL snapshot without the write lock; query_only
        // turns a write into an error instead of a silent wait for the lock.
        exec("PRAGMA query_only = 1");
        try {
            exec("BEGIN DEFERRED");
        } catch (...) {
            // readOnly_ is not set yet, so endReadOnly would do nothing; the setting has to be
            // undone here or the connection would go on refusing writes.
            exec("PRAGMA query_only = 0");
            throw;
        }
    } else {
        exec("BEGIN READ ONLY");
    }
    readOnly_ = true;
    ++txDepth_;
}

// query_only belongs to the connection and outlives COMMIT and ROLLBACK, so it is reset by hand;
// PostgreSQL's READ ONLY ends with its transaction. Does nothing after a writing transaction.
void Connection::endReadOnly() {
    if (!readOnly_)
        return;
    readOnly_ = false;
    if (backend() == Backend::SQLite && isOpen())
        exec("PRAGMA query_only = 0");
}

void Connection::commit() {
    if (txDepth_ <= 0)
        return;
    // Lowered before the statement runs: after a failed COMMIT the depth is already 0, and the
    // rollback in Transaction's destructor returns at once. That is why the failure branch below
    // has to send its own ROLLBACK.
    --txDepth_;
    if (txDepth_ == 0) {
        try {
            exec("COMMIT");
        } catch (...) {
            // A COMMIT that failed may leave the transaction open (SQLite): end it, so the
            // connection is fit for the next call.
            try {
                if (isOpen())
                    exec("ROLLBACK");
            } catch (...) {
            }
            try {
                endReadOnly();
            } catch (...) {
            }
            // The caller gets the COMMIT's own error; failures of the clean-up above are swallowed
            // so that they cannot replace it.
            throw;
        }
        endReadOnly();
    } else {
        exec("RELEASE SAVEPOINT sp" + std::to_string(txDepth_));
    }
}

void Connection::rollback() {
    if (txDepth_ <= 0)
        return;
    --txDepth_;
    // A closed connection has no transaction left at any level, so the whole depth is cleared and
    // the rollbacks of enclosing Transaction objects become no-ops.
    if (!isOpen()) {
        txDepth_ = 0;
        readOnly_ = false;
        return;
    }
    if (txDepth_ == 0) {
        // Leaves query-only mode after the ROLLBACK, also when that throws. The destructor must
        // swallow errors, because one escaping it would end the program.
        struct Restore {
            Connection* c;
            ~Restore() {
                try {
                    c->endReadOnly();
                } catch (...) {
                }
            }
        } restore{this};
        exec("ROLLBACK");
    } else {
        // ROLLBACK TO undoes the work but keeps the savepoint itself; the RELEASE removes it, so
        // the name is free for the next level.
        exec("ROLLBACK TO SAVEPOINT sp" + std::to_string(txDepth_));
        exec("RELEASE SAVEPOINT sp" + std::to_string(txDepth_));
    }
}

namespace {

std::mutex g_lockWaitMutex;
LockWaitHook g_lockWaitHook;
// Mirrors whether a hook is set, so LockWaitHooked can answer without taking the mutex.
std::atomic<bool> g_lockWaitHooked{false};
thread_local bool t_inLockWaitHook = false;
// Set once this thread has reported a wait, and so still owes the hook its closing -1.
thread_local bool t_lockWaitShown = false;

// Hands out a copy, so the hook runs without the mutex held: it may replace itself, and a hook
// being replaced on another thread stays alive until its call returns.
LockWaitHook CurrentLockWaitHook() {
    std::lock_guard<std::mutex> g(g_lockWaitMutex);
    return g_lockWaitHook;
}

void CallLockWaitHook(int waitedMs) {
    const LockWaitHook hook = CurrentLockWaitHook();
    if (!hook || t_inLockWaitHook)
        return;
    t_inLockWaitHook = true;
    try {
        hook(waitedMs);
    } catch (...) {
        // What the program shows while it waits must not end the statement it waits for.
    }
    t_inLockWaitHook = false;
}

}  // namespace

void SetLockWaitHook(LockWaitHook hook) {
    std::lock_guard<std::mutex> g(g_lockWaitMutex);
    g_lockWaitHook = std::move(hook);
    g_lockWaitHooked = static_cast<bool>(g_lockWaitHook);
}

namespace detail {

bool LockWaitHooked() {
    return g_lockWaitHooked;
}

void LockWaiting(int waitedMs) {
    if (t_inLockWaitHook)
        return;
    t_lockWaitShown = true;
    CallLockWaitHook(waitedMs);
}

// Can be called after any statement: without a reported wait it does nothing. The flag is cleared
// before the call, so one wait gives one -1.
void LockWaitOver() {
    if (!t_lockWaitShown || t_inLockWaitHook)
        return;
    t_lockWaitShown = false;
    CallLockWaitHook(-1);
}

void RefuseInLockWait() {
    if (t_inLockWaitHook)
        throw DbError("database is locked: the connection is waiting for another session's lock",
                      DbError::Kind::Busy);
}

}  // namespace detail

DateTime Now() {
    {
        std::lock_guard<std::mutex> g(g_clockLock);
        // The set clock runs with the lock held, so it must not call Now or SetClock itself: the
        // mutex is not recursive.
        if (g_clock)
            return g_clock();
    }
    return DateTime::FromLocalTime(std::time(nullptr));
}

void SetClock(std::function<DateTime()> clock) {
    std::lock_guard<std::mutex> g(g_clockLock);
    g_clock = std::move(clock);
}

}  // namespace dorvik::db
