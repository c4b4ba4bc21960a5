#include "servicekit/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sk {

namespace {

std::mutex& ClockLock() {
    static std::mutex lock;
    return lock;
}

LogClock& ClockSlot() {
    static LogClock clock;
    return clock;
}

std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string StampOf(std::time_t t) {
    std::tm tm = LocalTm(t);
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &tm);
    return std::string(buffer, n);
}

}  // namespace

void SetLogClock(LogClock clock) {
    std::lock_guard<std::mutex> guard(ClockLock());
    ClockSlot() = std::move(clock);
}

std::time_t LogNow() {
    LogClock clock;
    {
        std::lock_guard<std::mutex> guard(ClockLock());
        clock = ClockSlot();
    }
    return clock ? clock() : std::time(nullptr);
}

std::string LogTimeStamp() {
    return StampOf(LogNow());
}

std::string DayFileName(const std::string& baseName, int year, int month, int day) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "_%4.4d_%2.2d_%2.2d", year, month, day);
    std::size_t slash = baseName.rfind('/');
    std::size_t dot = baseName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return baseName + suffix;
    std::string name = baseName;
    name.insert(dot, suffix);
    return name;
}

CLogFile::~CLogFile() {
    Close();
}

bool CLogFile::Open(const std::string& baseName) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return OpenLocked(baseName, LogNow());
}

void CLogFile::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    CloseLocked();
    active_ = false;
}

bool CLogFile::IsOpen() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return fd_ >= 0;
}

std::string CLogFile::CurrentPath() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return fd_ >= 0 ? path_ : std::string();
}

void CLogFile::Write(std::string_view text) {
    if (text.empty())
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!active_)
        return;
    RollIfNewDayLocked(LogNow());
    WriteLocked(text);
}

CLogFile& CLogFile::operator<<(std::string_view text) {
    Write(text);
    return *this;
}

CLogFile& CLogFile::operator<<(long long number) {
    Write(std::to_string(number));
    return *this;
}

void CLogFile::WriteLine(std::string_view text) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!active_)
        return;
    // The moment is taken under the lock, so the lines of the file stay in time order.
    std::time_t now = LogNow();
    RollIfNewDayLocked(now);
    if (fd_ < 0)
        return;
    std::string line = StampOf(now);
    line.reserve(line.size() + text.size() + 3);
    line += ' ';
    line += text;
    line += "\r\n";
    WriteLocked(line);
}

bool CLogFile::OpenLocked(const std::string& baseName, std::time_t now) {
    CloseLocked();
    if (&baseName != &baseName_)
        baseName_ = baseName;
    active_ = true;
    // The date is kept even when the open fails: the next try is on a later day, not on
    // every line of this one.
    std::tm tm = LocalTm(now);
    year_ = tm.tm_year + 1900;
    month_ = tm.tm_mon + 1;
    day_ = tm.tm_mday;
    std::string path = DayFileName(baseName_, year_, month_, day_);
    // Appending only: restarts on the same day add to the file, and other processes may
    // read and write it while the service runs.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    path_ = std::move(path);
    return true;
}

void CLogFile::RollIfNewDayLocked(std::time_t now) {
    if (!active_)
        return;
    std::tm tm = LocalTm(now);
    if (tm.tm_year + 1900 == year_ && tm.tm_mon + 1 == month_ && tm.tm_mday == day_)
        return;
    OpenLocked(baseName_, now);
}

void CLogFile::WriteLocked(std::string_view bytes) {
    if (fd_ < 0)
        return;
    // One write per call; only a short write (disk full, signal) makes a second one.
    // A failed write is not reported: there is nowhere left to report it.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (n == 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void CLogFile::CloseLocked() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

namespace {
std::atomic<int> g_advancedLog{0};
}

CLogFile& GlobalLog() {
    // Never destroyed: threads and the crash handler may still log while the process's
    // static objects are being torn down.
    static CLogFile* log = new CLogFile;
    return *log;
}

void SetAdvancedLog(int level) {
    g_advancedLog.store(level, std::memory_order_relaxed);
}

int AdvancedLog() {
    return g_advancedLog.load(std::memory_order_relaxed);
}

void WriteLog(std::string_view text, int level) {
    if (AdvancedLog() < level)
        return;
    GlobalLog().WriteLine(text);
}

}  // namespace sk
