// Soft locks of the subjects operators work on: the lock is granted when the subject is free
// or already the caller's, and only its holder releases it.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace dorvik::procedures
