#include "servicekit/password_guard.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "database/procedures/codes/P_PasswordFailures.h"
#include "platform/db/backends.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace sk {

namespace db = dorvik::db;

namespace {

constexpr const char* kOverall = "*";
// Owners remembered at most; the oldest are forgotten first.
constexpr std::size_t kOwnersKept = 65536;

// The kinds of the shared rows.
enum Kind { kPair = 0, kAddress = 1, kAccount = 2, kAllAtOnce = 3, kOwner = 4 };

// A key as the table keeps it: a peer may send a login of any length, the row holds a
// bounded text that still tells one login from another.
// Bytes that are no UTF-8 text, which a server database refuses, are kept the same way.
std::string StoredKey(const std::string& key) {
    constexpr std::size_t kLongest = 240;
    if (key.size() <= kLongest && db::IsValidUtf8(key))
        return key;
    unsigned char digest[16];
    MD5Digest(key.size(), digest, key.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < key.size() && out.size() < 200; ++i) {
        const unsigned char ch = static_cast<unsigned char>(key[i]);
        out += ch >= 0x20 && ch < 0x7f ? key[i] : '?';
    }
    out += "#md5:";
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::int64_t SystemNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

int Failures(const FailureRecord& r, const FailureLimit& limit, std::int64_t now) {
    return FailureLimiter::Forgotten(r, limit, now) ? 0 : r.count;
}

}  // namespace

GuardDatabaseRun OwnConnectionRun() {
    struct Own {
        std::mutex lock;
        std::unique_ptr<db::Connection> connection;
    };
    auto own = std::make_shared<Own>();
    return [own](const std::function<void(db::Connection&)>& work) {
        // A check never waits for a connection to be made while the service has none: it
        // counts by itself meanwhile.
        SqlLayer& sql = Sql();
        if (!sql.Initialised() || !sql.SqlIsConnected(sql.SqlMainConnection()))
            return false;
        std::lock_guard<std::mutex> g(own->lock);
        try {
            if (!own->connection || !own->connection->isOpen())
                own->connection = db::Connection::Open(sql.Settings().connectionDef());
            work(*own->connection);
            return true;
        } catch (const std::exception& e) {
            WriteLog(std::string("SQL: PasswordGuard ") + e.what(), 0);
            own->connection.reset();
            return false;
        }
    };
}

GuardDatabaseQueue ServiceWriteQueue() {
    return [](db::Call call) { Sql().SendCommandToDataBase(std::move(call)); };
}

PasswordGuard::PasswordGuard(const PasswordGuardLimits& limits) {
    Configure(limits);
}

void PasswordGuard::Configure(const PasswordGuardLimits& limits) {
    login_ = limits.login;
    limits_ = limits;
    pairs_.Configure(limits.pair);
    addresses_.Configure(limits.address);
    accounts_.Configure(limits.account);
    overall_.Configure(limits.overall);
}

void PasswordGuard::ShareThrough(std::string name, GuardDatabaseRun run, GuardDatabaseQueue queue) {
    Sharing old;
    {
        std::lock_guard<std::mutex> g(sharedLock_);
        old = std::move(sharing_);
        sharing_ = {std::move(name), std::move(run), std::move(queue)};
    }
    // A runner given up closes its connection here, outside the lock (a check still
    // running with it closes it when done).
}

bool PasswordGuard::OwnersAddressLocked(const std::string& account, const std::string& pair) const {
    auto it = owners_.find(account);
    return it != owners_.end() && std::find(it->second.begin(), it->second.end(), pair) != it->second.end();
}

void PasswordGuard::RememberOwnerLocked(const std::string& account, const std::string& pair) {
    auto [it, fresh] = owners_.try_emplace(account);
    if (fresh) {
        ownerOrder_.push_back(account);
        if (ownerOrder_.size() > kOwnersKept) {
            owners_.erase(ownerOrder_.front());
            ownerOrder_.pop_front();
        }
    }
    std::vector<std::string>& own = it->second;
    std::erase(own, pair);
    own.push_back(pair);
    if (own.size() > kOwnAddresses)
        own.erase(own.begin());
}

// The lock of an account many addresses failed spares the owner's own addresses, and so
// does the lock of an address that failed many accounts: the drivers behind a carrier's or
// an office's one address would otherwise be shut out together by the guesses (or the stale
// saved passwords) of a few of them. Guessing this account from there is still bounded by
// the pair's lock; any other account, by the address's.
std::int64_t PasswordGuard::Decide(const View& v, std::int64_t now) const {
    std::int64_t locked = FailureLimiter::LockLeft(v.pair, now);
    if (!v.owner)
        locked = std::max(
            {locked, FailureLimiter::LockLeft(v.address, now), FailureLimiter::LockLeft(v.account, now)});
    // Strict checks refuse whoever has failed himself, never the others.
    if (const std::int64_t all = FailureLimiter::LockLeft(v.overall, now); all > 0) {
        const bool failedHimself = Failures(v.pair, limits_.pair, now) > 0 ||
                                   Failures(v.address, limits_.address, now) > 0 ||
                                   (!v.owner && Failures(v.account, limits_.account, now) > 0);
        if (failedHimself)
            locked = std::max(locked, all);
    }
    return locked;
}

std::int64_t PasswordGuard::LockedFor(const std::string& account, const std::string& address,
                                      std::int64_t now) const {
    const std::string from = StoredKey(AddressKey(address));
    const std::string who = StoredKey(account);
    const std::string pair = StoredKey(FailureKey(account, AddressKey(address)));
    // What the other services counted comes in at most a second late: a check asks the
    // database nothing more, so an honest login waits for no query.
    Poll(now);
    View v;
    v.pair = pairs_.Record(pair);
    v.address = addresses_.Record(from);
    v.account = accounts_.Record(who);
    v.overall = overall_.Record(kOverall);
    if (login_) {
        std::lock_guard<std::mutex> g(ownersLock_);
        v.owner = OwnersAddressLocked(who, pair);
    }
    return Decide(v, now);
}

void PasswordGuard::Failed(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string from = AddressKey(address);
    if (!FailedShared(account, from, now))
        FailedHere(account, from, now);
}

void PasswordGuard::FailedHere(const std::string& account, const std::string& from, std::int64_t now) {
    addresses_.Failed(StoredKey(from), now);
    if (overall_.Limit().attempts > 0)
        overall_.Failed(kOverall, now);
    // A name no account has: the address alone.
    if (account.empty())
        return;
    const int pairFailures = pairs_.Failed(StoredKey(FailureKey(account, from)), now);
    // A login's account counts the addresses that failed it, not their guesses; a code's
    // account is the one who guesses.
    if (!login_ || pairFailures == 1)
        accounts_.Failed(StoredKey(account), now);
}

void PasswordGuard::Succeeded(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string from = AddressKey(address);
    SucceededShared(account, from, now > 0 ? now : SystemNow());
    const std::string pair = StoredKey(FailureKey(account, from));
    pairs_.Succeeded(pair);
    if (!login_ || account.empty())
        return;
    std::lock_guard<std::mutex> g(ownersLock_);
    RememberOwnerLocked(StoredKey(account), pair);
}

void PasswordGuard::Clear() {
    pairs_.Clear();
    addresses_.Clear();
    accounts_.Clear();
    overall_.Clear();
    {
        std::lock_guard<std::mutex> g(ownersLock_);
        owners_.clear();
        ownerOrder_.clear();
    }
    // The next check reads again all the database holds.
    std::lock_guard<std::mutex> g(pollLock_);
    polledFrom_ = 0;
    nextPoll_ = 0;
}

// --- The database's side ------------------------------------------------------------------

PasswordGuard::Sharing PasswordGuard::SharedNow() const {
    std::lock_guard<std::mutex> g(sharedLock_);
    return sharing_;
}

// Takes what the database holds of the guard's rows changed since the last look, at most
// once a second: failures and locks another service counted, and its owners' addresses.
void PasswordGuard::Poll(std::int64_t now) const {
    std::unique_lock<std::mutex> g(pollLock_, std::try_to_lock);
    if (!g.owns_lock() || now < nextPoll_)
        return;
    const Sharing shared = SharedNow();
    if (!shared.run)
        return;
    nextPoll_ = now + 1;
    // A few seconds back: a failure written by a service whose clock runs a little behind.
    const std::int64_t from = polledFrom_ > 0 ? polledFrom_ - 5 : 0;
    auto* self = const_cast<PasswordGuard*>(this);
    const bool ok = shared.run([&](db::Connection& c) {
        db::Recordset rs = c.queryPrepared(
            "SELECT Kind, KeyText, Account, Failures, LastFailure, LockedUntil FROM PASSWORD_FAILURES WHERE "
            "GuardName = ? AND LastFailure >= ? AND ForgetAt > ?",
            {db::Value(shared.name), db::Value(static_cast<long long>(from)),
             db::Value(static_cast<long long>(now))});
        for (; !rs.eof(); rs.next()) {
            const std::string key = rs["KeyText"].asText();
            const FailureRecord r{rs["Failures"].asInt32(), rs["LastFailure"].asInt(),
                                  rs["LockedUntil"].asInt()};
            switch (rs["Kind"].asInt32()) {
                case kPair:
                    self->pairs_.Set(key, r);
                    break;
                case kAddress:
                    self->addresses_.Set(key, r);
                    break;
                case kAccount:
                    self->accounts_.Set(key, r);
                    break;
                case kAllAtOnce:
                    self->overall_.Set(key, r);
                    break;
                case kOwner:
                    if (login_) {
                        std::lock_guard<std::mutex> o(ownersLock_);
                        self->RememberOwnerLocked(rs["Account"].asText(), key);
                    }
                    break;
                default:
                    break;
            }
        }
    });
    if (ok)
        polledFrom_ = now;
}

bool PasswordGuard::FailedShared(const std::string& account, const std::string& from, std::int64_t now) {
    const Sharing shared = SharedNow();
    const std::string& name = shared.name;
    if (!shared.run)
        return false;
    // The counts as the database has them after this failure, taken here at once: a guess
    // heard here is judged by every failure any service counted.
    std::vector<std::pair<FailureLimiter*, std::pair<std::string, FailureRecord>>> counted;
    const bool ok = shared.run([&](db::Connection& c) {
        counted.clear();
        db::Transaction t(c);
        // One more failure of a key, read and written under the row's lock, so that two
        // services that hear guesses at once count both. The keys are always taken in this
        // order, so two such writers never wait for each other in a circle.
        auto fail = [&](Kind kind, const std::string& stored, const FailureLimit& limit,
                        FailureLimiter& here) {
            c.exec(
                "INSERT INTO PASSWORD_FAILURES (GuardName, Kind, KeyText, Failures, LastFailure, "
                "LockedUntil, "
                "ForgetAt) VALUES (?, ?, ?, 0, 0, 0, 0) ON CONFLICT (GuardName, Kind, KeyText) DO NOTHING",
                {db::Value(name), db::Value(static_cast<int>(kind)), db::Value(stored)});
            db::Recordset rs = c.queryPrepared(
                std::string("SELECT UniKey, Failures, LastFailure, LockedUntil FROM PASSWORD_FAILURES WHERE "
                            "GuardName = ? AND Kind = ? AND KeyText = ?") +
                    (c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : ""),
                {db::Value(name), db::Value(static_cast<int>(kind)), db::Value(stored)});
            FailureRecord r;
            std::int64_t row = 0;
            if (!rs.eof()) {
                row = rs["UniKey"].asInt();
                r = {rs["Failures"].asInt32(), rs["LastFailure"].asInt(), rs["LockedUntil"].asInt()};
            }
            r = FailureLimiter::AfterFailure(r, limit, now);
            c.exec(
                "UPDATE PASSWORD_FAILURES SET Failures = ?, LastFailure = ?, LockedUntil = ?, ForgetAt = ? "
                "WHERE "
                "UniKey = ?",
                {db::Value(r.count), db::Value(static_cast<long long>(r.last)),
                 db::Value(static_cast<long long>(r.lockedUntil)),
                 db::Value(static_cast<long long>(std::max(r.lockedUntil, r.last + limit.forgetAfter))),
                 db::Value(static_cast<long long>(row))});
            counted.push_back({&here, {stored, r}});
            return r.count;
        };
        fail(kAddress, StoredKey(from), limits_.address, addresses_);
        if (limits_.overall.attempts > 0)
            fail(kAllAtOnce, kOverall, limits_.overall, overall_);
        if (!account.empty()) {
            const int pairFailures = fail(kPair, StoredKey(FailureKey(account, from)), limits_.pair, pairs_);
            if (!login_ || pairFailures == 1)
                fail(kAccount, StoredKey(account), limits_.account, accounts_);
        }
        // Forgotten rows go a few at a time, and a table grown past its bound by a crowd of
        // new keys loses its weakest rows: those without a lock, with the fewest failures.
        c.exec(
            "DELETE FROM PASSWORD_FAILURES WHERE UniKey IN (SELECT UniKey FROM PASSWORD_FAILURES WHERE "
            "GuardName = ? AND ForgetAt <= ? ORDER BY ForgetAt LIMIT 32)",
            {db::Value(name), db::Value(static_cast<long long>(now))});
        if (sharedFailures_.fetch_add(1) % 256 == 0) {
            const std::int64_t rows =
                c.query("SELECT COUNT(*) AS n FROM PASSWORD_FAILURES WHERE GuardName = ?",
                        {db::Value(name)})["n"]
                    .asInt();
            if (rows > kSharedRows)
                c.exec(
                    "DELETE FROM PASSWORD_FAILURES WHERE UniKey IN (SELECT UniKey FROM PASSWORD_FAILURES "
                    "WHERE "
                    "GuardName = ? AND Kind <> 4 ORDER BY CASE WHEN LockedUntil > ? THEN 1 ELSE 0 END, "
                    "Failures, "
                    "LastFailure LIMIT ?)",
                    {db::Value(name), db::Value(static_cast<long long>(now)),
                     db::Value(static_cast<long long>(rows - kSharedRows + kSharedRows / 4))});
        }
        t.commit();
    });
    if (ok)
        for (const auto& [here, keyed] : counted) here->Set(keyed.first, keyed.second);
    return ok;
}

void PasswordGuard::SucceededShared(const std::string& account, const std::string& from, std::int64_t now) {
    const Sharing shared = SharedNow();
    if (!shared.queue)
        return;
    // Queued: the login goes on at once, and a check that comes before the write is done
    // sees at most the slips it forgets.
    shared.queue(db::Call("P_PasswordFailures")
                     .set("@R", proc::P_PasswordFailures::LoggedIn)
                     .set("@GuardName", shared.name)
                     .set("@KeyText", StoredKey(FailureKey(account, from)))
                     .set("@Account", login_ ? StoredKey(account) : std::string())
                     .set("@At", static_cast<long long>(now))
                     .set("@ForgetAt", static_cast<long long>(now + kOwnerDays * 86400))
                     .set("@Keep", static_cast<long long>(kOwnAddresses)));
}

}  // namespace sk
