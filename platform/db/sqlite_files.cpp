// Which descriptors SQLite holds, and whether the locks and journal files behind them are
// still the ones the database's other programs see.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/db/backends.h"
#include "platform/db/database_files.h"

namespace dorvik::db {

namespace {

using OpenFn = int (*)(const char*, int, int);
using CloseFn = int (*)(int);

OpenFn g_open = nullptr;
CloseFn g_close = nullptr;

// SQLite's open descriptors, the names it opened them by and the files they were opened on:
// a descriptor stays on its file, so its identity is learnt once and each check afterwards
// only looks the names up.
struct Held {
    std::string name;
    bool known = false;  // the identity below was read
    dev_t dev = 0;
    ino_t ino = 0;
    // Whether the descriptor is on the file `st` describes.
    bool Is(const struct stat& st) const { return known && dev == st.st_dev && ino == st.st_ino; }
};
std::mutex g_fdLock;
std::map<int, Held> g_fds;

// Reading /proc for the locks costs more than a statement, so it is done when a descriptor of
// the database's files was closed somewhere (inotify tells of every close) and otherwise now
// and then, for a close that tells nothing (a duplicate of SQLite's own descriptor).
constexpr auto kLockCheckEvery = std::chrono::seconds(1);
int g_closes = -1;                     // inotify descriptor, -1 without inotify
std::map<int, std::string> g_watchOf;  // watch → database it belongs to
std::set<std::string> g_closed;        // databases with a close since their check
std::map<std::string, std::chrono::steady_clock::time_point> g_lockChecked;

std::mutex g_logLock;
std::function<void(const std::string&)> g_log;

int TrackedOpen(const char* path, int flags, int mode) {
    const int fd = g_open(path, flags, mode);
    if (fd >= 0) {
        Held held{path};
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            held.known = true;
            held.dev = st.st_dev;
            held.ino = st.st_ino;
        }
        std::lock_guard<std::mutex> g(g_fdLock);
        g_fds[fd] = std::move(held);
    }
    return fd;
}

int TrackedClose(int fd) {
    {
        // Forgotten before it is closed: once closed, the number may name another file.
        std::lock_guard<std::mutex> g(g_fdLock);
        g_fds.erase(fd);
    }
    return g_close(fd);
}

// Whether /proc/self/fdinfo lists a lock of this process on the descriptor's file.
bool FdHasLock(int fd) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    const int in = ::open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string text;
    char buf[1024];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(in);
    return text.find("\nlock:") != std::string::npos || text.rfind("lock:", 0) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// Notes the databases whose files someone closed since the last look. Called with g_fdLock.
void DrainCloses() {
    if (g_closes < 0)
        return;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(g_closes, buf, sizeof buf)) > 0;) {
        for (char* at = buf; at < buf + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(at);
            auto it = g_watchOf.find(ev->wd);
            if (it != g_watchOf.end()) {
                g_closed.insert(it->second);
                if (ev->mask & IN_IGNORED)
                    g_watchOf.erase(it);
            }
            at += sizeof(inotify_event) + ev->len;
        }
    }
}

bool LockCheckDue(const std::string& path) {
    if (g_closes < 0)
        return true;
    DrainCloses();
    const auto now = std::chrono::steady_clock::now();
    auto last = g_lockChecked.find(path);
    if (!g_closed.count(path) && last != g_lockChecked.end() && now - last->second < kLockCheckEvery)
        return false;
    g_closed.erase(path);
    g_lockChecked[path] = now;
    return true;
}

}  // namespace

void TrackSqliteFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Before SQLite starts (the look-up below starts it): its count of the memory it
        // holds, which nothing here reads, takes one lock of the whole process around every
        // allocation of every connection's statements.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall)
            return;
        auto open = reinterpret_cast<OpenFn>(vfs->xGetSystemCall(vfs, "open"));
        auto close = reinterpret_cast<CloseFn>(vfs->xGetSystemCall(vfs, "close"));
        if (!open || !close)
            return;
        g_open = open;
        g_close = close;
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&TrackedOpen));
        vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&TrackedClose));
        g_closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    });
}

void WatchSqliteFiles(const std::string& path) {
    std::lock_guard<std::mutex> g(g_fdLock);
    if (g_closes < 0)
        return;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const int wd =
            ::inotify_add_watch(g_closes, (path + suffix).c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
        if (wd >= 0)
            g_watchOf[wd] = path;
    }
}

std::string SqliteFilesProblem(const std::string& path, bool checkLocks) {
    std::lock_guard<std::mutex> g(g_fdLock);
    checkLocks = checkLocks && LockCheckDue(path);
    bool dbFd = false, dbLock = false, shmFd = false, shmLock = false;
    const std::string wal = path + "-wal", shm = path + "-shm";
    // What each name is now, looked up once a call: every connection of the file holds a
    // descriptor of its journal, and each is compared with the same file.
    struct Named {
        bool looked = false, there = false;
        struct stat now {};
    } walNow, shmNow;
    for (const auto& [fd, h] : g_fds) {
        const std::string& name = h.name;
        if (name == path) {
            dbFd = true;
            if (checkLocks && !dbLock)
                dbLock = FdHasLock(fd);
            continue;
        }
        if (name != wal && name != shm)
            continue;
        if (!h.known)
            continue;
        Named& named = name == wal ? walNow : shmNow;
        if (!named.looked) {
            named.looked = true;
            named.there = ::stat(name.c_str(), &named.now) == 0;
        }
        // The name still leading to the descriptor's file says that file is neither deleted
        // nor replaced: an open file's number is not given to another.
        if (!named.there || !h.Is(named.now))
            return name + " was deleted or replaced under the connection";
        if (name == shm) {
            shmFd = true;
            if (checkLocks && !shmLock)
                shmLock = FdHasLock(fd);
        }
    }
    if (checkLocks && ((dbFd && !dbLock) || (shmFd && !shmLock)))
        return "the locks on " + path + " were lost (a descriptor of the file was closed outside SQLite)";
    return {};
}

bool SqliteHoldsLocks(const std::string& path) {
    std::lock_guard<std::mutex> g(g_fdLock);
    bool db = false, shm = false;
    for (const auto& [fd, h] : g_fds) {
        if (h.name == path && !db)
            db = FdHasLock(fd);
        if (h.name == path + "-shm" && !shm)
            shm = FdHasLock(fd);
    }
    return db && shm;
}

namespace {

// Where a write to `path` lands: a relative name in the working folder, every link followed
// (a dangling one too: creating the file creates its target), the folders made canonical.
std::string WhereWritten(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        return path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    const fs::path whole = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : whole).string();
}

}  // namespace

bool IsOpenDatabaseFile(const std::string& path) {
    if (path.empty())
        return false;
    const std::string target = WhereWritten(path);
    struct stat there {};
    const bool exists = ::stat(target.c_str(), &there) == 0;
    std::lock_guard<std::mutex> g(g_fdLock);
    for (const auto& [fd, h] : g_fds) {
        const std::string& name = h.name;
        if (exists && h.Is(there))
            return true;
        // A companion SQLite has not made yet, or has deleted, is the database's all the same.
        const std::string where = WhereWritten(name);
        if (!exists && target == where)
            return true;
        for (const char* suffix : kCompanions) {
            struct stat companion {};
            if (exists ? ::stat((name + suffix).c_str(), &companion) == 0 && SameFile(companion, there)
                       : target == where + suffix)
                return true;
        }
    }
    return false;
}

void SetDatabaseLog(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> g(g_logLock);
    g_log = std::move(sink);
}

void DatabaseLog(const std::string& line) {
    std::lock_guard<std::mutex> g(g_logLock);
    if (g_log)
        g_log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace dorvik::db
