#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {

using db::Value;

bool TakeSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user) {
    const Value s{std::string(subject)};
    db::Recordset held = p.db.query("SELECT UserKey FROM SoftLocks WHERE Subject = ? AND SubjectKey = ?", {s, Value(key)});
    if (!held.empty()) {
        if (held["UserKey"].asInt() != user) return false;
        p.db.exec("UPDATE SoftLocks SET LockTime = ? WHERE Subject = ? AND SubjectKey = ?", {Value(p.now()), s, Value(key)});
        return true;
    }
    p.db.exec("INSERT INTO SoftLocks (Subject, SubjectKey, UserKey, LockTime) VALUES (?, ?, ?, ?)",
              {s, Value(key), Value(user), Value(p.now())});
    return true;
}

void ReleaseSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user) {
    p.db.exec("DELETE FROM SoftLocks WHERE Subject = ? AND SubjectKey = ? AND UserKey = ?",
              {Value(std::string(subject)), Value(key), Value(user)});
}

std::int64_t LockingUser(db::ProcContext& p) {
    const Value& given = p.in("@CurrentUserUniKey");
    if (!given.isNull() && given.asInt() > 0) return given.asInt();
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

}  // namespace dorvik::procedures
