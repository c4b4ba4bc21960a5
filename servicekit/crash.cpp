#include "servicekit/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

namespace sk {
namespace {

struct HandledSignal {
    int signal;
    const char* name;
    struct sigaction previous;
};

HandledSignal g_signals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}},   {SIGFPE, "SIGFPE", {}},
    {SIGILL, "SIGILL", {}},   {SIGABRT, "SIGABRT", {}},
};

std::atomic<CrashCallback> g_callback{nullptr};
std::atomic<bool> g_crashing{false};
std::once_flag g_installOnce;
// localtime_r may take glibc's time-zone lock, which a crash can leave held; the
// offset is taken once at installation instead (a DST switch since then is ignored).
std::atomic<long> g_utcOffset{0};

HandledSignal* FindSignal(int signal) {
    for (auto& s : g_signals)
        if (s.signal == signal)
            return &s;
    return nullptr;
}

bool IsDefault(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    HandledSignal* handled = FindSignal(signal);
    // The previous disposition goes back first: a fault inside the callback, or the
    // signal raised again below, then ends where it would have without us.
    if (handled != nullptr)
        sigaction(signal, &handled->previous, nullptr);

    if (!g_crashing.exchange(true)) {
        if (CrashCallback callback = g_callback.load())
            callback(CrashInfo{signal, info, context});
    }

    // Only default dispositions are ever replaced, so chaining means the default action.
    // The signal is blocked while this handler runs: raised again it stays pending and
    // is delivered as soon as the handler returns. A hardware fault would recur by
    // itself, but a raise() or kill() would not.
    raise(signal);
    errno = savedErrno;
}

void Install() {
    // backtrace() loads libgcc's unwinder on its first use, which must not happen
    // inside a signal handler.
    void* frames[2];
    backtrace(frames, 2);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        g_utcOffset = local.tm_gmtoff;

    for (auto& s : g_signals) {
        struct sigaction current {};
        if (sigaction(s.signal, nullptr, &current) != 0 || !IsDefault(current))
            continue;
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        s.previous = current;
        sigaction(s.signal, &action, nullptr);
    }
}

// Minimal async-signal-safe text building on a fixed buffer.
class SafeText {
  public:
    void Add(const char* text) {
        while (*text != '\0' && length_ < sizeof(buffer_)) buffer_[length_++] = *text++;
    }
    void AddUnsigned(unsigned long long value, int width = 0) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && n < static_cast<int>(sizeof(digits)));
        for (int pad = width - n; pad > 0; --pad) Add("0");
        while (n > 0 && length_ < sizeof(buffer_)) buffer_[length_++] = digits[--n];
    }
    void AddSigned(long long value) {
        if (value < 0) {
            Add("-");
            AddUnsigned(0ULL - static_cast<unsigned long long>(value));
        } else {
            AddUnsigned(static_cast<unsigned long long>(value));
        }
    }
    void AddHex(std::uintptr_t value) {
        static const char kHex[] = "0123456789abcdef";
        char digits[2 * sizeof(value)];
        int n = 0;
        do {
            digits[n++] = kHex[value & 0xF];
            value >>= 4;
        } while (value != 0);
        Add("0x");
        while (n > 0 && length_ < sizeof(buffer_)) buffer_[length_++] = digits[--n];
    }
    void WriteTo(int fd) const {
        std::size_t done = 0;
        while (done < length_) {
            ssize_t n = write(fd, buffer_ + done, length_ - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    char buffer_[1024];
    std::size_t length_ = 0;
};

// "%d.%m.%Y %H:%M:%S" of the local time, without localtime_r.
void AddTimeStamp(SafeText& text) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = static_cast<long long>(now.tv_sec) + g_utcOffset.load();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    text.AddUnsigned(static_cast<unsigned long long>(day), 2);
    text.Add(".");
    text.AddUnsigned(static_cast<unsigned long long>(month), 2);
    text.Add(".");
    text.AddSigned(year);
    text.Add(" ");
    text.AddUnsigned(static_cast<unsigned long long>(rest / 3600), 2);
    text.Add(":");
    text.AddUnsigned(static_cast<unsigned long long>(rest / 60 % 60), 2);
    text.Add(":");
    text.AddUnsigned(static_cast<unsigned long long>(rest % 60), 2);
}

}  // namespace

bool SetCrashHandlerFilter(CrashCallback callback) {
    if (callback == nullptr)
        return false;
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(callback), &where) == 0)
        return false;
    g_callback.store(callback);
    std::call_once(g_installOnce, Install);
    return true;
}

bool WriteCrashLog(const char* path, const char* header, const CrashInfo& crash) {
    if (path == nullptr || *path == '\0')
        return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    SafeText text;
    AddTimeStamp(text);
    text.Add(" ");
    text.Add(header != nullptr ? header : "");
    text.Add("\nsignal ");
    text.AddSigned(crash.signal);
    const HandledSignal* handled = FindSignal(crash.signal);
    if (handled != nullptr) {
        text.Add(" (");
        text.Add(handled->name);
        text.Add(")");
    }
    if (crash.info != nullptr) {
        text.Add(", code ");
        text.AddSigned(crash.info->si_code);
        if (crash.signal != SIGABRT) {
            text.Add(", address ");
            text.AddHex(reinterpret_cast<std::uintptr_t>(crash.info->si_addr));
        }
    }
    text.Add("\nback-trace:\n");
    text.WriteTo(fd);

    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);

    SafeText end;
    end.Add("\n");
    end.WriteTo(fd);
    close(fd);
    return true;
}

}  // namespace sk
