// Soft locks of the subjects operators work on: the lock is granted when the subject is free
// or already the caller's, and only its holder releases it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// True when the lock is now the user's.
bool TakeSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user);
// Frees the lock when the user holds it; another user's lock stays.
void ReleaseSoftLock(db::ProcContext& p, std::string_view subject, std::int64_t key, std::int64_t user);
// The user on whose behalf a lock call runs: the caller's @CurrentUserUniKey when given, else
// the database login's user.
std::int64_t LockingUser(db::ProcContext& p);
// The shared body of the lock codes: @isLocked (or @isLock) 1 takes and answers in @ret, 0 frees.
void SoftLockCode(db::ProcContext& p, std::string_view subject, std::string_view flagParam);

// The session an order lock is taken in, as the order row keeps it (LockSession): on
// PostgreSQL the server process of the caller's connection ("pg:" pid ":" login), on
// SQLite the calling program's process ("proc:" host ":" pid ":" start time).
std::string LockSessionToken(db::ProcContext& p);
// False when the session that took a lock is gone: on PostgreSQL no server process of that
// number and login is in pg_stat_activity; on SQLite no process of that number and start
// time runs on this host. A lock without a session (taken before sessions were recorded)
// and a process of another host cannot be looked at and count as alive.
bool LockSessionAlive(db::ProcContext& p, const std::string& token);
// The locked orders whose holders' sessions are gone.
std::vector<std::int64_t> OrdersOfDeadHolders(db::ProcContext& p);

}  // namespace dorvik::procedures
