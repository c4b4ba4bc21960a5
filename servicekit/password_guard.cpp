#include "servicekit/password_guard.h"

#include <algorithm>
#include <ctime>

#include "platform/db/backends.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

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

GuardDatabaseRun MainConnectionRun() {
    return [](const std::function<void(db::Connection&)>& work) {
        // A check never waits for a connection to be made: while there is none, the
        // process counts by itself.
        SqlLayer& sql = Sql();
        if (!sql.Initialised() || !sql.SqlIsConnected(sql.SqlMainConnection()))
            return false;
        return sql.RunLoader("PasswordGuard", "SQL: PasswordGuard ", work);
    };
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

void PasswordGuard::ShareThrough(std::string name, GuardDatabaseRun run) {
    std::lock_guard<std::mutex> g(sharedLock_);
    sharedName_ = std::move(name);
    run_ = std::move(run);
}

bool PasswordGuard::OwnersAddressLocked(const std::string& account, const std::string& from) const {
    auto it = owners_.find(account);
    return it != owners_.end() && std::find(it->second.begin(), it->second.end(), from) != it->second.end();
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
    const std::string from = AddressKey(address);
    View v;
    if (!ReadShared(account, from, v)) {
        v.pair = pairs_.Record(FailureKey(account, from));
        v.address = addresses_.Record(from);
        v.account = accounts_.Record(account);
        v.overall = overall_.Record(kOverall);
        if (login_) {
            std::lock_guard<std::mutex> g(ownersLock_);
            v.owner = OwnersAddressLocked(account, from);
        }
    }
    return Decide(v, now);
}

void PasswordGuard::Failed(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string from = AddressKey(address);
    if (!FailedShared(account, from, now))
        FailedHere(account, from, now);
}

void PasswordGuard::FailedHere(const std::string& account, const std::string& from, std::int64_t now) {
    addresses_.Failed(from, now);
    if (overall_.Limit().attempts > 0)
        overall_.Failed(kOverall, now);
    // A name no account has: the address alone.
    if (account.empty())
        return;
    const int pairFailures = pairs_.Failed(FailureKey(account, from), now);
    // A login's account counts the addresses that failed it, not their guesses; a code's
    // account is the one who guesses.
    if (!login_ || pairFailures == 1)
        accounts_.Failed(account, now);
}

void PasswordGuard::Succeeded(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string from = AddressKey(address);
    SucceededShared(account, from, now > 0 ? now : SystemNow());
    pairs_.Succeeded(FailureKey(account, from));
    if (!login_ || account.empty())
        return;
    std::lock_guard<std::mutex> g(ownersLock_);
    auto [it, fresh] = owners_.try_emplace(account);
    if (fresh) {
        ownerOrder_.push_back(account);
        if (ownerOrder_.size() > kOwnersKept) {
            owners_.erase(ownerOrder_.front());
            ownerOrder_.pop_front();
        }
    }
    std::vector<std::string>& own = it->second;
    std::erase(own, from);
    own.push_back(from);
    if (own.size() > kOwnAddresses)
        own.erase(own.begin());
}

void PasswordGuard::Clear() {
    pairs_.Clear();
    addresses_.Clear();
    accounts_.Clear();
    overall_.Clear();
    std::lock_guard<std::mutex> g(ownersLock_);
    owners_.clear();
    ownerOrder_.clear();
}

// --- The database's side ------------------------------------------------------------------

std::pair<std::string, GuardDatabaseRun> PasswordGuard::SharedRunner() const {
    std::lock_guard<std::mutex> g(sharedLock_);
    return {sharedName_, run_};
}

bool PasswordGuard::ReadShared(const std::string& account, const std::string& from, View& v) const {
    const auto [name, run] = SharedRunner();
    if (!run)
        return false;
    // An owner's address is kept under the same key as the login's failures from there.
    const std::string pair = StoredKey(FailureKey(account, from));
    View read;
    const bool ok = run([&](db::Connection& c) {
        db::Recordset rs = c.queryPrepared(
            "SELECT Kind, Failures, LastFailure, LockedUntil FROM PASSWORD_FAILURES WHERE GuardName = ? AND "
            "((Kind = 0 AND KeyText = ?) OR (Kind = 1 AND KeyText = ?) OR (Kind = 2 AND KeyText = ?) OR "
            "(Kind = 3 AND KeyText = ?) OR (Kind = 4 AND KeyText = ?))",
            {db::Value(name), db::Value(pair), db::Value(StoredKey(from)), db::Value(StoredKey(account)),
             db::Value(kOverall), db::Value(pair)});
        for (; !rs.eof(); rs.next()) {
            const FailureRecord r{rs["Failures"].asInt32(), rs["LastFailure"].asInt(),
                                  rs["LockedUntil"].asInt()};
            switch (rs["Kind"].asInt32()) {
                case kPair:
                    read.pair = r;
                    break;
                case kAddress:
                    read.address = r;
                    break;
                case kAccount:
                    read.account = r;
                    break;
                case kAllAtOnce:
                    read.overall = r;
                    break;
                case kOwner:
                    read.owner = login_;
                    break;
                default:
                    break;
            }
        }
    });
    if (ok)
        v = read;
    return ok;
}

bool PasswordGuard::FailedShared(const std::string& account, const std::string& from, std::int64_t now) {
    const auto [name, run] = SharedRunner();
    if (!run)
        return false;
    return run([&](db::Connection& c) {
        db::Transaction t(c);
        // One more failure of a key, read and written under the row's lock, so that two
        // services that hear guesses at once count both. The keys are always taken in this
        // order, so two such writers never wait for each other in a circle.
        auto fail = [&](Kind kind, const std::string& key, const FailureLimit& limit) {
            const std::string stored = StoredKey(key);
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
            return r.count;
        };
        fail(kAddress, from, limits_.address);
        if (limits_.overall.attempts > 0)
            fail(kAllAtOnce, kOverall, limits_.overall);
        if (!account.empty()) {
            const int pairFailures = fail(kPair, FailureKey(account, from), limits_.pair);
            if (!login_ || pairFailures == 1)
                fail(kAccount, account, limits_.account);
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
}

bool PasswordGuard::SucceededShared(const std::string& account, const std::string& from, std::int64_t now) {
    const auto [name, run] = SharedRunner();
    if (!run)
        return false;
    const std::string pair = StoredKey(FailureKey(account, from));
    return run([&](db::Connection& c) {
        // A driver who logs in again from where he always does, without a failure meanwhile,
        // writes nothing.
        db::Recordset rs = c.queryPrepared(
            "SELECT Kind, LastFailure FROM PASSWORD_FAILURES WHERE GuardName = ? AND KeyText = ? AND "
            "(Kind = 0 OR Kind = 4)",
            {db::Value(name), db::Value(pair)});
        bool failed = false, known = false;
        for (; !rs.eof(); rs.next()) {
            if (rs["Kind"].asInt32() == kPair)
                failed = true;
            else
                known = rs["LastFailure"].asInt() > now - 86400;
        }
        const bool remember = login_ && !account.empty() && !known;
        if (!failed && !remember)
            return;
        db::Transaction t(c);
        if (failed)
            c.exec("DELETE FROM PASSWORD_FAILURES WHERE GuardName = ? AND Kind = 0 AND KeyText = ?",
                   {db::Value(name), db::Value(pair)});
        if (remember) {
            // The owner's address, renewed at most once a day; his 16 latest are kept.
            const std::string owned = StoredKey(account);
            c.exec(
                "INSERT INTO PASSWORD_FAILURES (GuardName, Kind, KeyText, Account, Failures, LastFailure, "
                "LockedUntil, ForgetAt) VALUES (?, 4, ?, ?, 0, ?, 0, ?) ON CONFLICT (GuardName, Kind, "
                "KeyText) DO "
                "UPDATE SET LastFailure = excluded.LastFailure, ForgetAt = excluded.ForgetAt",
                {db::Value(name), db::Value(pair), db::Value(owned), db::Value(static_cast<long long>(now)),
                 db::Value(static_cast<long long>(now + kOwnerDays * 86400))});
            db::Recordset own = c.queryPrepared(
                "SELECT UniKey FROM PASSWORD_FAILURES WHERE GuardName = ? AND Kind = 4 AND Account = ? ORDER "
                "BY "
                "LastFailure DESC, UniKey DESC",
                {db::Value(name), db::Value(owned)});
            std::vector<std::int64_t> older;
            for (std::size_t n = 0; !own.eof(); own.next(), ++n)
                if (n >= kOwnAddresses)
                    older.push_back(own["UniKey"].asInt());
            for (std::int64_t key : older)
                c.exec("DELETE FROM PASSWORD_FAILURES WHERE UniKey = ?",
                       {db::Value(static_cast<long long>(key))});
        }
        t.commit();
    });
}

}  // namespace sk
