// The files of an embedded database that this process holds open.
//
// SQLite's locks are POSIX locks, which belong to the process and the file: a close() of
// any other descriptor of the database, its -wal or its -shm (a file dialog guessing a
// type from the contents, a copy, a photo read) drops every lock SQLite holds on it, and
// another program may then checkpoint and delete the journal under this one. Code outside
// SQLite asks here before it opens a file it did not make itself.
#pragma once

#include <functional>
#include <string>

namespace dorvik::db {

// Whether writing `path` would write the file of an embedded database this process has open,
// or one of its companions (-wal, -shm, -journal), there or not yet: the path is taken from
// the working folder when relative and followed through links, dangling ones too; nothing is
// opened. Every writer of a file whose name comes from a user or a setting asks here first.
bool IsOpenDatabaseFile(const std::string& path);

// Where the database layer reports that it found its locks lost or its journal replaced
// and reopened the connection (once per such event). Unset: standard error.
void SetDatabaseLog(std::function<void(const std::string&)> sink);

}  // namespace dorvik::db
