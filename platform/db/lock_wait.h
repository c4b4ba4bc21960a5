// What a thread does while it waits on another session's lock.
#pragma once

#include <functional>

namespace dorvik::db {

// A thread that waits on the database (another session's lock: SQLite's busy file, a
// PostgreSQL row or table lock; or a long statement) calls the program's hook about every
// 100 ms with the milliseconds waited so far, and once with -1 when the wait is over. A
// program with windows repaints there. No database call may start on that thread from
// inside the hook: one that does fails at once as Busy, as if it had met the lock itself.
using LockWaitHook = std::function<void(int waitedMs)>;
void SetLockWaitHook(LockWaitHook hook);

namespace detail {
bool LockWaitHooked();
void LockWaiting(int waitedMs);
// Ends a wait of this thread that called the hook; nothing when none did.
void LockWaitOver();
// Throws DbError Busy when the thread is inside the hook.
void RefuseInLockWait();
}  // namespace detail

}  // namespace dorvik::db
