// The sessions soft locks are taken in. A lock lives only as long as the session that took
// it: a program killed with a card open leaves its row marked, and that mark must hold
// nobody off. On PostgreSQL the session is the server process of the holder's connection;
// on the embedded database, whose file has no server, it is the holder's own process.
#pragma once

#include <string>
#include <string_view>

namespace dorvik::db {

// This program's session as a lock on the embedded database records it: "proc:" host ":"
// process number ":" the process's start time, so that a later process given the same
// number is not taken for it.
std::string ProcessLockSession();

// Whether the program that took an embedded database's lock still runs: its process, same
// number and start time, runs on this host. A process of another host cannot be looked at
// and counts as running; any other token (none, or a server session's) names no program
// that runs.
bool ProcessLockSessionAlive(std::string_view token);

}  // namespace dorvik::db
