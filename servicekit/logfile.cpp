#include "servicekit/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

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
    const std::string stamp = StampOf(now);
    // Lines lost while the file could not be written (its disk full) are told first, once
    // it can be written again.
    if (lost_ > 0) {
        const std::string told = stamp + " LOG: " + std::to_string(lost_) +
                                 " line(s) could not be written to the day log and are lost (" +
                                 std::strerror(lostErrno_) + ")\r\n";
        if (!WriteLocked(told)) {
            ++lost_;
            return;
        }
        lost_ = 0;
    }
    std::string line = stamp;
    line.reserve(line.size() + text.size() + 3);
    line += ' ';
    line += text;
    line += "\r\n";
    if (WriteLocked(line))
        return;
    if (lost_++ == 0) {
        lostErrno_ = errno;
        // Told once for each time the log stops taking lines, where a service's operator
        // still looks (under systemd, its journal).
        std::fprintf(stderr,
                     "%s: the day log %s cannot be written (%s): its lines are lost until it can be, then "
                     "it tells how many\n",
                     program_invocation_short_name, path_.c_str(), std::strerror(lostErrno_));
        std::fflush(stderr);
    }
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
    // The lines hold phones, addresses and positions: the service's own group may read
    // them, nobody else.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd_ < 0)
        return false;
    // A file an older run made readable for everyone is narrowed as well.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && (st.st_mode & 0027) != 0)
        ::fchmod(fd_, st.st_mode & 0750);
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

bool CLogFile::WriteLocked(std::string_view bytes) {
    if (fd_ < 0)
        return false;
    // One write per call; only a short write (disk full, signal) makes a second one.
    off_t begun = -1;  // where a text cut short began
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n == 0 ? ENOSPC : errno;
            // The piece written is taken back, so no torn line stays in the file; unless
            // another writer has appended after it meanwhile.
            struct stat st {};
            if (begun >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == ::lseek(fd_, 0, SEEK_CUR))
                (void)::ftruncate(fd_, begun);
            errno = error;
            return false;
        }
        // Appending leaves the offset at the end of what was written.
        if (begun < 0 && static_cast<std::size_t>(n) < bytes.size())
            begun = ::lseek(fd_, 0, SEEK_CUR) - n;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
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

namespace {
thread_local LogShare* t_logShare = nullptr;

void WriteShared(std::string_view text) {
    if (t_logShare)
        t_logShare->WriteLine(text);
    else
        GlobalLog().WriteLine(text);
}
}  // namespace

LogShare* SetThreadLogShare(LogShare* share) {
    return std::exchange(t_logShare, share);
}

void WriteLog(std::string_view text, int level) {
    if (AdvancedLog() < level)
        return;
    WriteShared(text);
}

namespace {

// The counts of the lines of one kind in the second now running. Entries live only for
// their second: a flood from many addresses leaves nothing behind once it has been told.
class LimitedLines {
  public:
    bool Admit(std::string_view kind, std::string_view address) {
        std::lock_guard<std::mutex> g(lock_);
        const std::time_t now = LogNow();
        if (now != second_)
            FlushLocked(now);
        auto at = kinds_.find(kind);
        if (at == kinds_.end())
            at = kinds_.emplace(std::string(kind), Kind{}).first;
        Kind& k = at->second;
        std::string key(address);
        auto it = k.byAddress.find(key);
        if (it == k.byAddress.end()) {
            // Past this many addresses in one second the rest share one count.
            if (k.byAddress.size() >= kMaxAddresses)
                key = kOthers;
            it = k.byAddress.try_emplace(std::move(key)).first;
        }
        Count& c = it->second;
        if (c.written < kLimitedPerAddress && k.written < kLimitedPerKind) {
            ++c.written;
            ++k.written;
            return true;
        }
        ++c.leftOut;
        return false;
    }

    void Flush() {
        std::lock_guard<std::mutex> g(lock_);
        const std::time_t now = LogNow();
        if (now != second_)
            FlushLocked(now);
    }

    void Reset() {
        std::lock_guard<std::mutex> g(lock_);
        kinds_.clear();
        second_ = 0;
    }

  private:
    struct Count {
        int written = 0;
        long long leftOut = 0;
    };
    struct Kind {
        int written = 0;
        std::unordered_map<std::string, Count> byAddress;
    };
    static constexpr std::size_t kMaxAddresses = 1024;
    // Counts told one by one for a kind; the addresses beyond share one line.
    static constexpr std::size_t kToldAddresses = 5;
    static constexpr const char* kOthers = "other addresses";

    // The second is over: its counts are told and forgotten.
    void FlushLocked(std::time_t now) {
        second_ = now;
        std::vector<std::string> lines;
        for (auto& [kind, k] : kinds_) {
            std::vector<std::pair<long long, const std::string*>> counts;
            for (const auto& [address, c] : k.byAddress)
                if (c.leftOut > 0)
                    counts.emplace_back(c.leftOut, &address);
            // The largest counts are told one by one, the rest together.
            const std::size_t told = std::min(counts.size(), kToldAddresses);
            std::partial_sort(counts.begin(), counts.begin() + told, counts.end(),
                              [](const auto& a, const auto& b) { return a.first > b.first; });
            for (std::size_t i = 0; i < told; ++i) {
                const std::string& address = *counts[i].second;
                lines.push_back(kind + " from " +
                                (address.empty() ? std::string("an unknown address") : address) + ": " +
                                std::to_string(counts[i].first) + " more such lines left out");
            }
            long long restLines = 0;
            for (std::size_t i = told; i < counts.size(); ++i) restLines += counts[i].first;
            if (restLines > 0)
                lines.push_back(kind + " from " + std::to_string(counts.size() - told) + " more addresses: " +
                                std::to_string(restLines) + " more such lines left out");
            k.written = 0;
            k.byAddress.clear();
        }
        for (const std::string& line : lines) GlobalLog().WriteLine(line);
    }

    std::mutex lock_;
    std::time_t second_ = 0;
    std::map<std::string, Kind, std::less<>> kinds_;
};

LimitedLines& Limited() {
    static LimitedLines* lines = new LimitedLines;  // never destroyed, as the log itself
    return *lines;
}

}  // namespace

bool AdmitLimitedLine(std::string_view kind, std::string_view address) {
    return Limited().Admit(kind, address);
}

void WriteLogLimited(std::string_view kind, std::string_view address, std::string_view text, int level) {
    if (AdvancedLog() < level)
        return;
    if (AdmitLimitedLine(kind, address))
        WriteShared(CutOutsideText(text));
}

std::string CutOutsideText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // Not inside a character: its continuation bytes stay with it or go with it.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string out(text.substr(0, end));
    out += "... (";
    out += std::to_string(text.size());
    out += " bytes)";
    return out;
}

void FlushLimitedLog() {
    Limited().Flush();
}

void ResetLimitedLog() {
    Limited().Reset();
}

}  // namespace sk
