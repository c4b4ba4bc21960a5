#include "database/procedures/soft_locks.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace dorvik::procedures {

using db::Value;

bool TakeSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user) {
    const Value s{std::string(subject)};
    db::Recordset held =
        p.db.query("SELECT UserKey FROM SoftLocks WHERE Subject = ? AND SubjectKey = ?", {s, Value(key)});
    if (!held.empty()) {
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
    p.db.exec("DELETE FROM SoftLocks WHERE Subject = ? AND SubjectKey = ? AND UserKey = ?",
              {Value(std::string(subject)), Value(key), Value(user)});
}

std::int64_t LockingUser(db::ProcContext& p) {
    const Value& given = p.in("@CurrentUserUniKey");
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

namespace {

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The start time of a process of this host (clock ticks after boot, /proc/PID/stat's 22nd
// field); empty when there is no such process.
std::string ProcessStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat))
        return {};
    // The command name in parentheses may hold blanks: the fields are counted after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22)
            return field;
    return {};
}

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

}  // namespace

std::string LockSessionToken(db::ProcContext& p) {
    if (p.db.backend() == db::Backend::PostgreSQL) {
        db::Recordset r = p.db.query("SELECT pg_backend_pid() AS pid");
        return "pg:" + std::to_string(r["pid"].asInt()) + ":" + p.db.login();
    }
    const long pid = static_cast<long>(::getpid());
    return "proc:" + HostName() + ":" + std::to_string(pid) + ":" + ProcessStart(pid);
}

bool LockSessionAlive(db::ProcContext& p, const std::string& token) {
    // A lock taken before sessions were recorded names none: nothing says it is gone.
    if (token.empty())
        return true;
    const std::vector<std::string> parts = Split(token, ':');
    if (parts.size() >= 3 && parts[0] == "pg") {
        if (p.db.backend() != db::Backend::PostgreSQL)
            return false;
        // The login after the number may itself hold a colon.
        const std::string login = token.substr(parts[0].size() + parts[1].size() + 2);
        db::Recordset r = p.db.query("SELECT 1 AS alive FROM pg_stat_activity WHERE pid = ? AND usename = ?",
                                     {Value(std::stoll(parts[1])), Value(login)});
        return !r.empty();
    }
    if (parts.size() == 4 && parts[0] == "proc") {
        if (parts[1] != HostName())
            return true;
        const std::string start = ProcessStart(std::stol(parts[2]));
        return !start.empty() && start == parts[3];
    }
    return false;
}

std::vector<std::int64_t> OrdersOfDeadHolders(db::ProcContext& p) {
    std::vector<std::int64_t> dead;
    db::Recordset locked = p.db.query("SELECT UniKey, LockSession FROM base WHERE LOCKBAS <> 0");
    for (locked.first(); !locked.eof(); locked.next()) {
        const std::string token =
            locked["LockSession"].isNull() ? std::string() : locked["LockSession"].asText();
        if (!LockSessionAlive(p, token))
            dead.push_back(locked["UniKey"].asInt());
    }
    return dead;
}

}  // namespace dorvik::procedures
