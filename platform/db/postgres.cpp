/*
 * Runs the database layer's SQL on a PostgreSQL server through libpq. OpenPostgres connects
 * without blocking, then hands the PGconn to a PgConnection, which owns it from there on. A
 * statement gets its placeholders numbered and its values bound by Bound, goes to the server
 * through run() or queryPrepared(), passes check(), which throws on failure, and comes back
 * through take() and read() as a Recordset of typed values. Results are asked for as text, and the
 * decoding helpers at the top rely on that. check() frees a result when it throws; otherwise
 * whoever received it must.
 */
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/lock_wait.h"

namespace dorvik::db {

namespace {

// Our SQL texts use "?" placeholders; PostgreSQL numbers them. Literals, quoted names and
// comments are left alone.
std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    // A doubled quote is an escaped quote inside the literal, so 'it''s ?' stays
                    // one stretch and its "?" is not numbered.
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j is sql.size(); substr clamps the length, the rest is copied
            // as it stands and the loop ends.
            out.append(sql.substr(i, j - i + 1));
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            if (j == std::string_view::npos)
                j = sql.size();
            out.append(sql.substr(i, j - i));
            // Steps back to the comment's last character, so that ++i lands on the newline and the
            // next round copies it.
            i = j - 1;
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// Reads decimal text into ten-thousandths with integers only, so no binary rounding creeps in:
// "12.34567" gives whole 12, frac 3456 and a round-up, so 123457 units. The sign is kept apart
// because the whole part of "-0.5" is 0 and could not carry it.
Currency ParseNumeric(const char* s) {
    bool neg = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    std::int64_t whole = 0;
    while (*s >= '0' && *s <= '9') whole = whole * 10 + (*s++ - '0');
    std::int64_t frac = 0;
    int digits = 0;
    bool roundUp = false;
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') {
            if (digits < 4) {
                frac = frac * 10 + (*s - '0');
                ++digits;
            } else if (digits == 4) {
                // The fifth decimal alone decides the rounding, half away from zero; digits then
                // stands at 5 and later decimals are skipped.
                roundUp = *s >= '5';
                ++digits;
            }
            ++s;
        }
    }
    // Pads a short fraction to four places: "1.5" has frac 5 after one digit, which becomes 5000.
    while (digits < 4) {
        frac *= 10;
        ++digits;
    }
    std::int64_t units = whole * 10000 + frac + (roundUp ? 1 : 0);
    return Currency{neg ? -units : units};
}

// Takes both text forms of a bytea: hex after a "\x" prefix, where "\x4142" gives "AB", and the
// escape form, which is left to libpq.
std::string DecodeBytea(const char* s, int n) {
    std::string out;
    if (n >= 2 && s[0] == '\\' && s[1] == 'x') {
        auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (int i = 2; i + 1 < n; i += 2) out += static_cast<char>(hex(s[i]) << 4 | hex(s[i + 1]));
        return out;
    }
    std::size_t len = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &len);
    if (raw) {
        out.assign(reinterpret_cast<char*>(raw), len);
        PQfreemem(raw);
    }
    return out;
}

// OIDs of the built-in types we read and bind.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kTimestamp = 1114, kTimestampTz = 1184, kDate = 1082;

class PgConnection : public Connection {
  public:
    explicit PgConnection(PGconn* c, std::string login) : conn_(c) { login_ = std::move(login); }
    ~PgConnection() override { close(); }

    Backend backend() const override { return Backend::PostgreSQL; }
    bool isOpen() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    void close() override {
        // Clearing the pointer makes a second close, or the destructor after it, do nothing, and
        // lets ensureOpen() refuse later statements.
        if (conn_)
            PQfinish(conn_);
        conn_ = nullptr;
    }
    void setCommandTimeout(int seconds) override {
        if (!conn_)
            return;
        // statement_timeout counts milliseconds, so 30 seconds go out as 30000; zero or less sends
        // 0, which turns the limit off.
        std::string sql = "SET statement_timeout = " + std::to_string(seconds > 0 ? seconds * 1000 : 0);
        PGresult* r = PQexec(conn_, sql.c_str());
        PQclear(r);
    }

    Recordset query(std::string_view sql, const std::vector<Value>& params) override {
        return take(run(sql, params));
    }

    Recordset queryPrepared(std::string_view sql, const std::vector<Value>& params) override {
        ensureOpen();
        detail::RefuseInLockWait();
        RequireValidTextParams(params);
        const Bound b(params);
        // The server fixes the parameters' types at the prepare: each set of types has its
        // own statement.
        std::string key(sql);
        // The zero byte parts the SQL from the type list: one integer parameter gives the text,
        // the zero byte and "20,".
        key += '\0';
        for (Oid t : b.types) key += std::to_string(t) + ",";
        auto it = prepared_.find(key);
        // At the limit only a statement not yet kept takes the unprepared path; those already in
        // the map still run by name.
        if (it == prepared_.end() && prepared_.size() >= kMostPrepared)
            return query(sql, params);
        for (int attempt = 0;; ++attempt) {
            if (it == prepared_.end()) {
                // The counter never goes back, so a statement prepared anew cannot collide with a
                // name the server may still hold.
                std::string name = "dorvik_p" + std::to_string(++preparedCount_);
                PGresult* r = PQprepare(conn_, name.c_str(), NumberPlaceholders(sql).c_str(),
                                        static_cast<int>(b.types.size()), b.types.data());
                check(r);
                PQclear(r);
                // Stored only after check() has passed, so a failed prepare leaves no entry. The
                // key is moved away here and must be restored before it is used again.
                it = prepared_.emplace(std::move(key), std::move(name)).first;
            }
            PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(b.values.size()),
                                         b.values.data(), b.lengths.data(), b.formats.data(), 0);
            const ExecStatusType st = PQresultStatus(r);
            // Only an idle session is retried: inside a transaction the error has already aborted
            // it, and a new prepare would be refused as well.
            if (attempt == 0 && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK &&
                PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
                // The tables changed so that the kept plan no longer fits ("cached plan
                // must not change result type"), or the statement is gone (DISCARD): it is
                // prepared anew and run once more.
                const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                const std::string_view code = state ? state : "";
                if (code == "0A000" || code == "26000") {
                    PQclear(r);
                    // The key may have been moved into the map, so it is copied back before
                    // erase() destroys the entry.
                    key = it->first;
                    // The reply is dropped: DEALLOCATE fails when the statement is already gone,
                    // and with no transaction open that failure disturbs nothing.
                    PQclear(PQexec(conn_, ("DEALLOCATE " + it->second).c_str()));
                    prepared_.erase(it);
                    it = prepared_.end();
                    continue;
                }
            }
            check(r);
            return take(r);
        }
    }

    // The rows of a result, which it frees.
    Recordset take(PGresult* r) {
        Recordset rs;
        int ncol = PQnfields(r);
        std::vector<std::string> names;
        std::vector<Oid> types;
        for (int c = 0; c < ncol; ++c) {
            names.emplace_back(PQfname(r, c));
            types.push_back(PQftype(r, c));
        }
        rs = Recordset(std::move(names));
        int nrow = PQntuples(r);
        for (int i = 0; i < nrow; ++i) {
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(ncol));
            for (int c = 0; c < ncol; ++c) row.push_back(read(r, i, c, types[static_cast<std::size_t>(c)]));
            rs.addRow(std::move(row));
        }
        // Must follow the last read(), because the pointers PQgetvalue returns lead into this
        // result.
        PQclear(r);
        rs.first();
        return rs;
    }

    std::int64_t exec(std::string_view sql, const std::vector<Value>& params) override {
        PGresult* r = run(sql, params);
        // For a command that counts no rows, such as CREATE TABLE, PQcmdTuples gives an empty
        // string, which atoll reads as 0.
        std::int64_t n = std::atoll(PQcmdTuples(r));
        PQclear(r);
        return n;
    }

    void execScript(std::string_view sql) override {
        ensureOpen();
        detail::RefuseInLockWait();
        // PQexec needs a terminated string, which a string_view does not promise. It accepts
        // several statements separated by semicolons but no parameters, so "?" is not numbered
        // here.
        std::string s(sql);
        PGresult* r = PQexec(conn_, s.c_str());
        check(r);
        PQclear(r);
    }

  private:
    void ensureOpen() const {
        // Tests only for a closed object; a connection the server dropped still passes, and
        // check() reports it once the statement fails.
        if (!conn_)
            throw DbError("Operation is not allowed when the object is closed.", true);
    }

    void check(PGresult* r) {
        // PQresultStatus reads a null result as a fatal error, so a statement that could not be
        // sent also ends in the throw below.
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY)
            return;
        std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        DbError::Kind kind = Classify(state ? std::string_view(state) : std::string_view());
        PQclear(r);
        // A broken connection outranks the SQLSTATE, since an error libpq raises itself carries
        // none and would be classed as Statement.
        if (PQstatus(conn_) != CONNECTION_OK)
            kind = DbError::Kind::ConnectionLost;
        throw DbError(msg.empty() ? std::string("server closed the connection unexpectedly") : msg, kind);
    }

    // SQLSTATE classes that say nothing about the statement: the server going away or
    // refusing sessions, losing a lock race the statement may win on its next try, and a
    // server out of disk or memory for now.
    static DbError::Kind Classify(std::string_view state) {
        if (state.empty())
            return DbError::Kind::Statement;
        // The first test takes the whole 08 class, so 08006 counts as lost; the others match one
        // code each, and 23505, say, falls through to Statement.
        if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03" ||
            state == "53300")
            return DbError::Kind::ConnectionLost;
        if (state == "40001" || state == "40P01" || state == "55P03")
            return DbError::Kind::Busy;
        if (state == "53100" || state == "53200")  // disk full, out of memory
            return DbError::Kind::Full;
        return DbError::Kind::Statement;
    }

    // Parameters in the shape libpq sends them: text, except blobs; types the server
    // would not guess.
    struct Bound {
        // values points into these strings, so storage has its full size from the start, and a
        // Bound must outlive the libpq call and not be copied.
        std::vector<std::string> storage;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;

        explicit Bound(const std::vector<Value>& params)
            : storage(params.size()),
              values(params.size()),
              lengths(params.size()),
              formats(params.size()),
              types(params.size()) {
            for (std::size_t i = 0; i < params.size(); ++i) {
                const Value& v = params[i];
                formats[i] = 0;
                // Type 0 leaves the server to infer the type from the statement; Null and Text
                // keep it.
                types[i] = 0;
                switch (v.type()) {
                    case Type::Null:
                        values[i] = nullptr;
                        // Skips the assignments after the switch, because a null pointer is how
                        // libpq is told of SQL NULL.
                        continue;
                    case Type::Int:
                        storage[i] = v.asText();
                        types[i] = kInt8;
                        break;
                    case Type::Bool:
                        storage[i] = v.asBool() ? "1" : "0";
                        types[i] = kInt4;
                        break;
                    case Type::Float: {
                        char buf[40];
                        // Seventeen significant digits bring a finite double back unchanged.
                        std::snprintf(buf, sizeof buf, "%.17g", v.asDouble());
                        storage[i] = buf;
                        types[i] = kFloat8;
                        break;
                    }
                    case Type::Currency:
                        storage[i] = v.asText();
                        types[i] = kNumeric;
                        break;
                    case Type::DateTime:
                        storage[i] = v.asText();
                        types[i] = kTimestamp;
                        break;
                    case Type::Blob:
                        storage[i] = v.asBlob().bytes;
                        types[i] = kBytea;
                        // Binary format sends the bytes as they are, and is the one case where
                        // libpq heeds lengths.
                        formats[i] = 1;
                        break;
                    case Type::Text:
                        storage[i] = v.asText();
                        break;
                }
                // data() is not null even for an empty string, so empty text stays distinct from
                // NULL.
                values[i] = storage[i].data();
                lengths[i] = static_cast<int>(storage[i].size());
            }
        }
    };

    PGresult* run(std::string_view sql, const std::vector<Value>& params) {
        ensureOpen();
        RequireValidTextParams(params);
        std::string text = NumberPlaceholders(sql);
        const Bound b(params);
        detail::RefuseInLockWait();
        PGresult* r = nullptr;
        // Without a hook one blocking call will do; with one, sending and waiting are split so
        // that the wait can be reported. If sending fails, r stays null and check() takes the
        // message from the connection.
        if (!detail::LockWaitHooked()) {
            r = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), b.types.data(),
                             b.values.data(), b.lengths.data(), b.formats.data(), 0);
        } else if (PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), b.types.data(),
                                     b.values.data(), b.lengths.data(), b.formats.data(), 0)) {
            r = awaitResult();
        }
        check(r);
        return r;
    }

    // The answer to a statement sent, waited for in short polls that tell the program's
    // lock-wait hook how long the server has kept it (another session's lock, as a rule).
    PGresult* awaitResult() {
        const auto started = std::chrono::steady_clock::now();
        while (PQisBusy(conn_)) {
            pollfd pfd{PQsocket(conn_), POLLIN, 0};
            if (::poll(&pfd, 1, 100) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(conn_))
                break;
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
            // PQisBusy is asked again so that an answer just arrived is not reported as a wait. An
            // answer after 250 ms leads to about two calls, near 100 and 200.
            if (waited >= 100 && PQisBusy(conn_))
                detail::LockWaiting(static_cast<int>(waited));
        }
        detail::LockWaitOver();
        // One statement gives one result; a second one would be an error that came after it.
        PGresult* last = nullptr;
        // libpq takes no new command until PQgetResult has returned null, so the results are
        // drained; a later error replaces what came before it, and other later results are
        // dropped.
        while (PGresult* next = PQgetResult(conn_)) {
            if (last && PQresultStatus(next) != PGRES_FATAL_ERROR) {
                PQclear(next);
                continue;
            }
            PQclear(last);
            last = next;
        }
        return last;
    }

    static Value read(PGresult* r, int row, int col, Oid type) {
        // Has to be asked first: PQgetvalue gives an empty string for NULL, just as for empty
        // text.
        if (PQgetisnull(r, row, col))
            return Value();
        const char* s = PQgetvalue(r, row, col);
        switch (type) {
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid:
                return Value(static_cast<long long>(std::atoll(s)));
            case kBool:
                return Value(s[0] == 't' ? 1 : 0);
            case kFloat4:
            case kFloat8:
                return Value(std::strtod(s, nullptr));
            case kNumeric:
                return Value(ParseNumeric(s));
            case kTimestamp:
            case kTimestampTz:
            case kDate: {
                // Text that DateTime::Parse does not accept is passed on as text instead of being
                // lost.
                if (auto dt = DateTime::Parse(s))
                    return Value(*dt);
                return Value(std::string(s));
            }
            case kBytea:
                return Value(Blob{DecodeBytea(s, PQgetlength(r, row, col))});
            default:
                return Value(std::string(s, static_cast<std::size_t>(PQgetlength(r, row, col))));
        }
    }

    // More distinct texts than this are run unprepared: a caller that builds its texts
    // cannot fill the server's memory with statements.
    static constexpr std::size_t kMostPrepared = 64;

    PGconn* conn_;
    // Statement text and parameter types -> the name it was prepared under on this
    // connection; a new connection starts empty, as the server's side does.
    std::map<std::string, std::string> prepared_;
    unsigned preparedCount_ = 0;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const ConnectionDef& def, const std::function<bool()>& cancelled) {
    std::string host = def.dataSource.empty() ? "localhost" : def.dataSource;
    std::string port = "5432";
    // "db1:5433" gives host db1 and port 5433. The comma form is tried only when this test fails;
    // with neither, the port stays 5432.
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    } else if (auto comma = host.rfind(','); comma != std::string::npos) {
        port = host.substr(comma + 1);  // SQL Server's "host,port"
        host = host.substr(0, comma);
    }
    int timeout = def.connectTimeoutSec > 0 ? def.connectTimeoutSec : 30;
    std::string timeoutText = std::to_string(timeout);
    std::string dbname = def.catalog.empty() ? std::string("dorvik") : def.catalog;
    // Keys and values are matched by position and both lists end in null, so a key added here
    // needs its value at the same place below. A null user or password leaves libpq to its own
    // defaults.
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "connect_timeout",
                          "client_encoding",
                          "application_name",
                          nullptr};
    const char* vals[] = {host.c_str(),
                          port.c_str(),
                          dbname.c_str(),
                          def.user.empty() ? nullptr : def.user.c_str(),
                          def.password.empty() ? nullptr : def.password.c_str(),
                          timeoutText.c_str(),
                          "UTF8",
                          "dorvik",
                          nullptr};
    PGconn* c = PQconnectStartParams(keys, vals, 0);
    if (!c)
        throw DbError("Out of memory while connecting to the database server");
    // Throws on each call, so nothing after it runs. The message is already a copy when PQfinish
    // frees the connection it came from.
    auto fail = [&](const std::string& why) {
        std::string msg = why;
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        PQfinish(c);
        throw DbError(msg, DbError::Kind::ConnectionLost);
    };
    if (PQstatus(c) == CONNECTION_BAD)
        fail(PQerrorMessage(c));

    // PQconnectPoll does not apply connect_timeout itself, so the limit is kept here.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // libpq wants the first wait to be for writing, before PQconnectPoll has been called at all.
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK) {
        if (st == PGRES_POLLING_FAILED)
            fail(PQerrorMessage(c));
        // The socket is fetched anew on each round, as libpq may open another while it tries
        // further addresses.
        pollfd pfd{PQsocket(c), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        for (;;) {
            if (cancelled && cancelled())
                fail("Connecting cancelled: the program is stopping");
            if (std::chrono::steady_clock::now() > deadline)
                fail("Connection timeout expired");
            // Slices of 50 ms bound how late a cancel or the deadline is noticed; zero means
            // nothing has happened yet.
            int n = ::poll(&pfd, 1, 50);
            if (n != 0)
                break;
        }
        st = PQconnectPoll(c);
    }
    // From here conn owns c: if the SET below throws, its destructor closes the connection.
    auto conn = std::make_unique<PgConnection>(c, def.user);
    conn->execScript("SET client_min_messages = warning");
    // Zero sends nothing and the server's own default stays, whereas setCommandTimeout(0) would
    // turn the limit off.
    if (def.commandTimeoutSec > 0)
        conn->setCommandTimeout(def.commandTimeoutSec);
    return conn;
}

}  // namespace dorvik::db
