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

// The SQL condition "the order row `row` (a table or its alias) is held by a live lock":
// LOCKBAS is set and the session that set it still lives (the server still lists it, or
// the program still runs). A mark whose session is gone, or that names none, holds nobody
// off: the consoles' lists, the order card, the drivers' server and the drivers' takes all
// read it as no lock.
std::string HeldLockSql(const db::ProcContext& p, std::string_view row);
// The same as a column: the row's LOCKBAS while the lock lives, else 0.
std::string LiveLockColumn(const db::ProcContext& p, std::string_view row);

}  // namespace dorvik::procedures
