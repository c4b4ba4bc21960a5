/*
 * Keeps two kinds of lock. Soft locks are rows of SoftLocks found by subject and key and owned by
 * a user; SoftLockCode settles the user, then takes or releases. Order locks are marks on the
 * order row, and the SQL built here checks them against live sessions, so the token from
 * LockSessionToken and the text HeldLockSql compares must keep one format.
 */
#include "database/procedures/soft_locks.h"

#include "platform/db/lock_sessions.h"

namespace dorvik::procedures {

using db::Value;

bool TakeSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user) {
    const Value s{std::string(subject)};
    db::Recordset held =
        p.db.query("SELECT UserKey FROM SoftLocks WHERE Subject = ? AND SubjectKey = ?", {s, Value(key)});
    if (!held.empty()) {
        // A holder asking again only renews LockTime; the lock's age is not weighed here, so
        // another user is refused however old it is.
        if (held["UserKey"].asInt() != user)
            return false;
        p.db.exec("UPDATE SoftLocks SET LockTime = ? WHERE Subject = ? AND SubjectKey = ?",
                  {Value(p.now()), s, Value(key)});
        return true;
    }
    p.db.exec("INSERT INTO SoftLocks (Subject, SubjectKey, UserKey, LockTime) VALUES (?, ?, ?, ?)",
              {s, Value(key), Value(user), Value(p.now())});
    return true;
}

void ReleaseSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user) {
    // With UserKey in the condition, releasing a free lock or another user's deletes nothing and
    // raises no error.
    p.db.exec("DELETE FROM SoftLocks WHERE Subject = ? AND SubjectKey = ? AND UserKey = ?",
              {Value(std::string(subject)), Value(key), Value(user)});
}

std::int64_t LockingUser(db::ProcContext& p) {
    const Value& given = p.in("@CurrentUserUniKey");
    // NULL, 0 and negative keys all fall through to the login, and a login without a user gives 0.
    if (!given.isNull() && given.asInt() > 0)
        return given.asInt();
    db::Recordset u = p.db.query("SELECT UniKey FROM Users WHERE UserName = ? ORDER BY UniKey LIMIT 1",
                                 {Value(p.db.login())});
    return u.empty() ? 0 : u["UniKey"].asInt();
}

void SoftLockCode(db::ProcContext& p, std::string_view subject, std::string_view flagParam) {
    const std::int64_t key = p.in("@UniKey").asInt();
    const std::int64_t user = LockingUser(p);
    if (p.in(flagParam).asInt() == 1)
        p.setOut("@ret", Value(TakeSoftLock(p, subject, key, user) ? 1 : 0));
    else
        ReleaseSoftLock(p, subject, key, user);
}

std::string LockSessionToken(db::ProcContext& p) {
    if (p.db.backend() == db::Backend::PostgreSQL) {
        // The session's own role, as the server's list of sessions names it.
        db::Recordset r = p.db.query("SELECT pg_backend_pid() AS pid, session_user AS who");
        // Process 4321 of login anna gives "pg:4321:anna".
        return "pg:" + std::to_string(r["pid"].asInt()) + ":" + r["who"].asText();
    }
    return db::ProcessLockSession();
}

std::string HeldLockSql(const db::ProcContext& p, std::string_view row) {
    const std::string r(row);
    // A NULL LockSession equals no session's text, so such a mark counts as dead.
    const std::string alive =
        p.db.backend() == db::Backend::PostgreSQL
            ? "EXISTS (SELECT 1 FROM pg_stat_activity lock_sa WHERE 'pg:' || lock_sa.pid || ':' || "
              "lock_sa.usename = " +
                  r + ".LockSession)"
            : "lock_session_alive(" + r + ".LockSession) = 1";
    return "(COALESCE(" + r + ".LOCKBAS, 0) > 0 AND " + alive + ")";
}

std::string LiveLockColumn(const db::ProcContext& p, std::string_view row) {
    return "CASE WHEN " + HeldLockSql(p, row) + " THEN " + std::string(row) + ".LOCKBAS ELSE 0 END";
}

}  // namespace dorvik::procedures
