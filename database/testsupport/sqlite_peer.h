// Looking at an embedded database from outside the program that holds it: the locks
// /proc/locks lists for it, journal files deleted under it, and another program reading and
// writing the same file with plain SQLite.
//
// The other program is the test program itself started again with DORVIK_DB_PEER set: it
// runs the statements, prints the first column of each row and ends before the tests start
// (its close, as the last user of the file, checkpoints and deletes the journal when it can).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace dorvik::test {

inline const bool kSqlitePeer = [] {
    const char* file = std::getenv("DORVIK_DB_PEER");
    const char* sql = std::getenv("DORVIK_DB_PEER_SQL");
    if (!file || !sql)
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::_Exit(2);
    sqlite3_busy_timeout(db, 5000);
    const int rc = sqlite3_exec(
        db, sql,
        [](void*, int n, char** v, char**) {
            if (n > 0)
                std::printf("%s\n", v[0] ? v[0] : "");
            return 0;
        },
        nullptr, nullptr);
    sqlite3_close(db);
    std::fflush(stdout);
    std::_Exit(rc == SQLITE_OK ? 0 : 3);
}();

// Runs the statements in another process on the file; what it printed, or why it failed.
inline std::string SqlitePeer(const std::string& file, const std::string& sql) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env{"DORVIK_DB_PEER=" + file, "DORVIK_DB_PEER_SQL=" + sql};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc != 0)
        return "spawn failed";
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "peer failed: " + text;
    return text;
}

inline ino_t FileInode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The locks /proc/locks lists for this process on the file.
inline int LocksHeld(const std::string& path) {
    const ino_t ino = FileInode(path);
    std::ifstream locks("/proc/locks");
    std::string line;
    int n = 0;
    const std::string pid = std::to_string(::getpid());
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string id, kind, advisory, mode, owner, device;
        in >> id >> kind;
        if (kind == "->")
            in >> kind;  // a waiter
        in >> advisory >> mode >> owner >> device;
        const auto colon = device.rfind(':');
        if (owner == pid && colon != std::string::npos &&
            std::strtoull(device.c_str() + colon + 1, nullptr, 10) == ino)
            ++n;
    }
    return n;
}

// This process's descriptors of files that were deleted while it held them ("(deleted)" in
// /proc/self/fd), among those whose name starts with `prefix`.
inline std::vector<std::string> DeletedUnderUs(const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind(prefix, 0) == 0 && target.find(" (deleted)") != std::string::npos)
            out.push_back(target);
    }
    return out;
}

}  // namespace dorvik::test
