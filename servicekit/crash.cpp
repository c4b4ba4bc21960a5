/*
 * Catches fatal signals, writes a dated log and a dump of the fault, and can split such a dump
 * back into its parts. Installation reads the program's symbols, stores the report settings and
 * sets up an alternate stack before it replaces default signal actions. At a crash, OnFatalSignal
 * hands the signal to the stored callback, such as the report writer, and raises it again if the
 * callback returns. Crash-time code relies on that prepared global state and builds its text in
 * fixed buffers. The dump's section headings are shared by writer and parser, so both must change
 * together.
 */
#include "servicekit/crash.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

extern char** environ;

namespace sk {
namespace {

struct HandledSignal {
    int signal;
    const char* name;
    struct sigaction previous;
};

// A signal added here also needs a case in SignalName and GetExceptionName; without them the
// report calls it just "signal".
HandledSignal g_signals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}},   {SIGFPE, "SIGFPE", {}},
    {SIGILL, "SIGILL", {}},   {SIGABRT, "SIGABRT", {}},
};

// Stored before Install runs, so a handler that fires at once already finds its callback. Atomic
// because the crash may happen on another thread than the one that sets it.
std::atomic<CrashCallback> g_callback{nullptr};
// Turns true at the first fatal signal and is not reset, so the callback runs at most once in the
// life of the process.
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

// sa_handler and sa_sigaction may share storage, so sa_handler counts only while SA_SIGINFO is
// clear. SIG_IGN is not the default either, so Install leaves an ignored signal ignored.
bool IsDefault(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Runs on the crashing thread. A callback that returns leads to the default action through
// raise(); one that ends the process, as ReportCrash can, does not get that far.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    HandledSignal* handled = FindSignal(signal);
    // The previous disposition goes back first: a fault inside the callback, or the
    // signal raised again below, then ends where it would have without us.
    if (handled != nullptr)
        sigaction(signal, &handled->previous, nullptr);

    // exchange lets one entry through. A further one, say from a different fatal signal raised
    // inside the callback, finds true and goes straight on to raise().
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
    // tm_gmtoff counts seconds east of UTC, so LocalNow can add it as it is: 3600 for UTC+1,
    // -18000 for UTC-5. If the call fails the offset stays 0 and times are in UTC.
    if (localtime_r(&now, &local) != nullptr)
        g_utcOffset = local.tm_gmtoff;

    for (auto& s : g_signals) {
        struct sigaction current {};
        // A signal that already has a handler keeps it. The choice is made signal by signal, so
        // some may be taken over and others not.
        if (sigaction(s.signal, nullptr, &current) != 0 || !IsDefault(current))
            continue;
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        // SA_SIGINFO delivers the info and context the report reads. SA_ONSTACK uses the thread's
        // alternate stack if it has one. SA_NODEFER stays unset, since OnFatalSignal counts on its
        // signal being blocked.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // Stored before the handler goes in, because OnFatalSignal puts it back before it calls
        // anything else that matters.
        s.previous = current;
        sigaction(s.signal, &action, nullptr);
    }
}

// Minimal async-signal-safe text building on a fixed buffer.
class SafeText {
  public:
    // Text that no longer fits in the buffer is dropped without a sign, here and in the other Add
    // methods. Nothing terminates the buffer, so Data() must be used together with Length().
    void Add(const char* text) {
        while (*text != '\0' && length_ < sizeof(buffer_)) buffer_[length_++] = *text++;
    }
    // Decimal, padded with zeros to at least width: 7 at width 2 gives "07", 2024 at width 2 stays
    // "2024". Digits are produced lowest first and copied back in reverse.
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
            // Negating in unsigned arithmetic also covers the lowest long long, whose positive
            // counterpart does not fit the signed type. -5 converts to 2^64 - 5, and 0 minus that
            // wraps to 5.
            AddUnsigned(0ULL - static_cast<unsigned long long>(value));
        } else {
            AddUnsigned(static_cast<unsigned long long>(value));
        }
    }
    // Lower case with a prefix and no padding. 0 gives "0x0", because the loop takes a digit
    // before it tests the value.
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
    // Upper-case hexadecimal, at least width digits, no prefix.
    void AddHexUpper(unsigned long long value, int width) {
        static const char kHex[] = "0123456789ABCDEF";
        char digits[2 * sizeof(value)];
        int n = 0;
        do {
            digits[n++] = kHex[value & 0xF];
            value >>= 4;
        } while (value != 0);
        // Width is a minimum: 0x33 at width 4 gives "0033", while a 12-digit address at width 8 is
        // printed in full.
        for (int pad = width - n; pad > 0; --pad) Add("0");
        while (n > 0 && length_ < sizeof(buffer_)) buffer_[length_++] = digits[--n];
    }
    void AddBytes(const char* bytes, std::size_t count) {
        while (count-- > 0 && length_ < sizeof(buffer_)) buffer_[length_++] = *bytes++;
    }
    const char* Data() const { return buffer_; }
    std::size_t Length() const { return length_; }
    void Clear() { length_ = 0; }
    // write() may take only part of the text, so the loop goes on from where it stopped. An
    // interrupted call is tried again; any other failure drops the rest.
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

struct CivilTime {
    long long year;
    int month, day, hour, minute, second;
};

// The local time now, without localtime_r.
CivilTime LocalNow() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Shifting the clock by the stored offset first lets the rest of the calculation treat local
    // time as if it were UTC.
    long long seconds = static_cast<long long>(now.tv_sec) + g_utcOffset.load();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 can leave a negative rest. -3600 gives
    // day 0 and rest -3600, corrected to day -1 and 82800, that is 23:00 on the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    // 400 Gregorian years have 146097 days. The adjustment makes the division round down for days
    // before the origin.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Takes the leap days out so that dividing by 365 gives the year within the era. For
    // 1970-01-01 dayOfEra is 135080, and (135080 - 92 + 3 - 0) / 365 is 369.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March as 0; five months from March on have 153 days. For 1970-01-01
    // dayOfYear is 306, so mp is 10, the day is 306 - 306 + 1 = 1 and the month is 10 - 9 = 1.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the March-based year before, hence the extra one: 369 +
    // 4 * 400 + 1 = 1970.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CivilTime{year,
                     static_cast<int>(month),
                     static_cast<int>(day),
                     static_cast<int>(rest / 3600),
                     static_cast<int>(rest / 60 % 60),
                     static_cast<int>(rest % 60)};
}

// "%d.%m.%Y %H:%M:%S"
void AddTimeStamp(SafeText& text, const CivilTime& t) {
    text.AddUnsigned(static_cast<unsigned long long>(t.day), 2);
    text.Add(".");
    text.AddUnsigned(static_cast<unsigned long long>(t.month), 2);
    text.Add(".");
    text.AddSigned(t.year);
    text.Add(" ");
    text.AddUnsigned(static_cast<unsigned long long>(t.hour), 2);
    text.Add(":");
    text.AddUnsigned(static_cast<unsigned long long>(t.minute), 2);
    text.Add(":");
    text.AddUnsigned(static_cast<unsigned long long>(t.second), 2);
}

void AddTimeStamp(SafeText& text) {
    AddTimeStamp(text, LocalNow());
}

}  // namespace

// False leaves callback and signals as they were. True means that the callback is stored and
// Install has run, not that every signal was taken over. A later call swaps the callback without
// installing again.
bool SetCrashHandlerFilter(CrashCallback callback) {
    if (callback == nullptr)
        return false;
    // dladdr serves as a test that the address lies in a loaded object; what it fills in is not
    // used.
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(callback), &where) == 0)
        return false;
    g_callback.store(callback);
    std::call_once(g_installOnce, Install);
    return true;
}

// Uses no report state, so a callback of one's own can call it without InstallCrashReport. Entries
// are appended to the file; false means that the path was empty or could not be opened.
bool WriteCrashLog(const char* path, const char* header, const CrashInfo& crash) {
    if (path == nullptr || *path == '\0')
        return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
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
        // abort() has no fault address to give, so si_addr would mean nothing here.
        if (crash.signal != SIGABRT) {
            text.Add(", address ");
            text.AddHex(reinterpret_cast<std::uintptr_t>(crash.info->si_addr));
        }
    }
    text.Add("\nback-trace:\n");
    // Must reach the file first, because backtrace_symbols_fd writes straight to the descriptor
    // and not through this buffer.
    text.WriteTo(fd);

    void* frames[64];
    const int count = backtrace(frames, 64);
    // Unlike backtrace_symbols this form does not allocate its result, which matters when the heap
    // may be damaged.
    backtrace_symbols_fd(frames, count, fd);

    SafeText end;
    end.Add("\n");
    end.WriteTo(fd);
    close(fd);
    return true;
}

// --- The services' crash report -------------------------------------------------------

namespace {

// Function symbols of the program file itself, read and demangled at installation: at
// crash time only the dynamic symbols would be found (dladdr), which leaves out every
// function that is not exported, that is nearly all of a program's own.
struct FunctionSymbol {
    // Address as the file has it, without the load bias; FindSymbol subtracts the bias before it
    // compares.
    std::uintptr_t start;
    std::uintptr_t size;
    // Points into ReportState::names, which must not change once these pointers are taken.
    const char* name;
};

struct LoadRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// Everything the report needs, built at installation and only read afterwards.
struct ReportState {
    std::string folder;
    std::string module;
    std::vector<std::string> helperArgs;
    // The pointers lead into helperArgs and g_dumpPath, so a change to helperArgs means building
    // this list again.
    std::vector<char*> helperArgv;  // helperArgs, the dump path, nullptr
    std::vector<std::string> names;
    std::vector<FunctionSymbol> symbols;  // sorted by start
    std::uintptr_t bias = 0;
    std::vector<LoadRange> programRanges;
    std::string programName;  // base name of the program file
};

// While this is null, ReportCrash returns at once and FindSymbol relies on dladdr alone.
ReportState* g_report = nullptr;
// Static so that helperArgv can hold its address from installation on; the name itself is filled
// in at the crash.
char g_dumpPath[4096];
constexpr int kMaxFrames = 64;

// The result points into path: "/usr/bin/app" gives "app", and a name without a slash comes back
// whole.
const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/')
            base = p + 1;
    return base;
}

// Takes the load ranges from the loader, then the function names from the program file. Each early
// return leaves the symbol list empty, and FindSymbol then gives no function names for the
// program's own addresses.
void LoadProgramSymbols(ReportState& state) {
    // The first object dl_iterate_phdr reports is the program itself.
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* target = static_cast<ReportState*>(data);
            target->bias = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD)
                    target->programRanges.push_back(
                        {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
            }
            // A non-zero result ends the iteration, so the shared libraries are not visited.
            return 1;
        },
        &state);

    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    state.programName = BaseName(path);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    void* map = MAP_FAILED;
    // The file must be large enough for the header that is read from the mapping below.
    if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr)))
        map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
    // The section table is read only if this is a 64-bit ELF file with entries of the expected
    // size and the table ends inside the file.
    const bool valid =
        std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
        header->e_shentsize == sizeof(Elf64_Shdr) &&
        header->e_shoff + static_cast<std::size_t>(header->e_shnum) * sizeof(Elf64_Shdr) <= size;
    if (valid) {
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
        const Elf64_Shdr* table = nullptr;
        // The first pass looks for the full symbol table. A stripped program has none, so the
        // second settles for the dynamic one.
        for (int pass = 0; pass < 2 && table == nullptr; ++pass)
            for (int i = 0; i < header->e_shnum; ++i)
                if (sections[i].sh_type == (pass == 0 ? SHT_SYMTAB : SHT_DYNSYM)) {
                    table = &sections[i];
                    break;
                }
        if (table != nullptr && table->sh_link < header->e_shnum &&
            table->sh_offset + table->sh_size <= size) {
            const Elf64_Shdr& strings = sections[table->sh_link];
            if (strings.sh_offset + strings.sh_size <= size) {
                const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + table->sh_offset);
                const std::size_t count = table->sh_size / sizeof(Elf64_Sym);
                const char* names = reinterpret_cast<const char*>(bytes + strings.sh_offset);
                // Keeps indexes instead of pointers for now: names may move its strings while it
                // grows, and the characters of a short string move with it.
                std::vector<std::pair<FunctionSymbol, std::size_t>> found;
                for (std::size_t i = 0; i < count; ++i) {
                    const Elf64_Sym& sym = symbols[i];
                    // Leaves out data symbols, functions without an address in this file, such as
                    // imported ones, and names that would start beyond the string table.
                    if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 ||
                        sym.st_name >= strings.sh_size)
                        continue;
                    const char* mangled = names + sym.st_name;
                    int status = 0;
                    // Fails for names that are not mangled, such as main or C functions, which are
                    // then kept as they stand. The result comes from malloc, hence the free below.
                    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
                    state.names.emplace_back(status == 0 && demangled != nullptr ? demangled : mangled);
                    std::free(demangled);
                    found.push_back(
                        {FunctionSymbol{sym.st_value, sym.st_size, nullptr}, state.names.size() - 1});
                }
                // names has its final size now, so the pointers stay good.
                for (auto& [symbol, index] : found) {
                    symbol.name = state.names[index].c_str();
                    state.symbols.push_back(symbol);
                }
                std::sort(state.symbols.begin(), state.symbols.end(),
                          [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
            }
        }
    }
    // The names were copied into the state, so nothing points into the mapping any more.
    munmap(map, size);
}

bool InProgram(std::uintptr_t address) {
    for (const auto& range : g_report->programRanges)
        if (address >= range.begin && address < range.end)
            return true;
    return false;
}

// The symbol holding the address, and the offset into it.
struct SymbolAt {
    const char* module = nullptr;
    const char* name = nullptr;
    std::uintptr_t offset = 0;
};

// Searches the installed table for program addresses and asks dladdr for others. With functions at
// 0x1000 (size 0x40) and 0x1100, the relative address 0x1010 finds 0x1100 as the first start
// beyond it, steps back and gives offset 16. 0x1050 lies past the end of the first, so just the
// module is given.
SymbolAt FindSymbol(std::uintptr_t address) {
    SymbolAt at;
    if (g_report != nullptr && InProgram(address)) {
        at.module = g_report->programName.c_str();
        const std::uintptr_t relative = address - g_report->bias;
        const auto& symbols = g_report->symbols;
        auto it =
            std::upper_bound(symbols.begin(), symbols.end(), relative,
                             [](std::uintptr_t value, const FunctionSymbol& s) { return value < s.start; });
        if (it != symbols.begin()) {
            --it;
            // A symbol recorded with size 0 still matches its own first address.
            if (relative < it->start + std::max<std::uintptr_t>(it->size, 1)) {
                at.name = it->name;
                at.offset = relative - it->start;
            }
        }
        return at;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0) {
        if (info.dli_fname != nullptr)
            at.module = BaseName(info.dli_fname);
        if (info.dli_sname != nullptr) {
            at.name = info.dli_sname;
            at.offset = address - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
        }
    }
    return at;
}

// CS sits in the low 16 bits of a slot shared by the segment registers. 0 stands for a missing
// context or another processor.
unsigned CodeSegment(const void* context) {
#if defined(__x86_64__)
    if (context != nullptr)
        return static_cast<unsigned>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_CSGSFS] &
                                     0xFFFF);
#endif
    (void)context;
    return 0;
}

// context is the third argument of an SA_SIGINFO handler and points to a ucontext_t. 0 means
// unknown, and FaultFrames then adds no frame for it.
std::uintptr_t FaultPc(const void* context) {
    if (context == nullptr)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

std::uintptr_t FaultSp(const void* context) {
    if (context == nullptr)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    return 0;
#endif
}

// A fault right around the stack pointer is the stack running out: the pointer itself
// has gone past the stack's end, or the frame being set up lies there.
bool IsStackOverflow(const CrashInfo& crash) {
    if (crash.signal != SIGSEGV || crash.info == nullptr || crash.context == nullptr)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(crash.info->si_addr);
    const std::uintptr_t sp = FaultSp(crash.context);
    constexpr std::uintptr_t kNear = 64 * 1024;
    // Distance on either side of sp, larger minus smaller because the values are unsigned. A fault
    // 8 bytes below sp counts; one at address 0x10 is far from a normal sp and does not, and
    // address 0 is ruled out outright.
    return address != 0 && sp != 0 && (address > sp ? address - sp : sp - address) < kNear;
}

// " %s()+%04d byte(s)", or " %s " at offset 0, after a ","; nothing without a symbol.
void AddSymbolPart(SafeText& text, const SymbolAt& at) {
    if (at.name == nullptr)
        return;
    text.Add(", ");
    text.Add(at.name);
    // A demangled name already carries its parameter list.
    const bool hasParameters = std::strchr(at.name, '(') != nullptr;
    // For main, offset 0 gives ", main() " and offset 16 gives ", main()+0016 byte(s)". For f(int)
    // the latter is ", f(int)+0016 byte(s)".
    if (at.offset == 0) {
        text.Add(hasParameters ? " " : "() ");
        return;
    }
    text.Add(hasParameters ? "+" : "()+");
    text.AddUnsigned(at.offset, 4);
    text.Add(" byte(s)");
}

// "%04X:%08X" segment and address, a blank, the module's base name, the symbol part.
void AddFrameLine(SafeText& text, unsigned segment, std::uintptr_t address, bool faulting) {
    text.AddHexUpper(segment, 4);
    text.Add(":");
    text.AddHexUpper(address, 8);
    text.Add(" ");
    // A return address points after its call; the call itself is one byte before.
    const SymbolAt at = FindSymbol(faulting || address == 0 ? address : address - 1);
    text.Add(at.module != nullptr ? at.module : "<UNKNOWN>");
    // The lookup went one byte back, so the shown offset gets it back. If a call ends a function
    // at 0x1000 of size 0x40, its return address 0x1040 is looked up as 0x103f, offset 63, and
    // shown as 64; looked up as it is, it would fall outside the function.
    SymbolAt shown = at;
    if (!faulting && shown.name != nullptr)
        shown.offset += 1;
    AddSymbolPart(text, shown);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Needs g_report. Gives a line such as "svc caused an EXCEPTION_ACCESS_VIOLATION in module svc at
// 0033:00401010, main()+0016 byte(s)", which log and dump share.
void AddFaultReason(SafeText& text, const CrashInfo& crash) {
    text.Add(g_report->module.c_str());
    text.Add(" caused an ");
    // The overflow test comes first because such a fault is also a SIGSEGV and would otherwise be
    // named an access violation.
    const char* name = IsStackOverflow(crash)
                           ? "EXCEPTION_STACK_OVERFLOW"
                           : GetExceptionName(crash.signal, crash.info ? crash.info->si_code : 0);
    text.Add(name != nullptr ? name : SignalName(crash.signal));
    const std::uintptr_t pc = FaultPc(crash.context);
    // Looked up as it is, not one byte back: this is the faulting instruction itself and not a
    // return address.
    const SymbolAt at = FindSymbol(pc);
    text.Add(" in module ");
    text.Add(at.module != nullptr ? at.module : "<UNKNOWN>");
    text.Add(" at ");
    text.AddHexUpper(CodeSegment(crash.context), 4);
    text.Add(":");
    text.AddHexUpper(pc, 8);
    AddSymbolPart(text, at);
}

void AddRegisters(SafeText& text, const void* context) {
#if defined(__x86_64__)
    if (context == nullptr) {
        text.Add("(no registers)");
        return;
    }
    const greg_t* r = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    struct Named {
        const char* label;
        int index;
        int width;
    };
    // Made of constants, so no initialisation has to run inside the handler. A null label ends a
    // shorter row.
    static const Named kRows[][5] = {
        {{"RAX=", REG_RAX, 16},
         {"  RBX=", REG_RBX, 16},
         {"  RCX=", REG_RCX, 16},
         {"  RDX=", REG_RDX, 16},
         {"  RSI=", REG_RSI, 16}},
        {{"RDI=", REG_RDI, 16},
         {"  RBP=", REG_RBP, 16},
         {"  RSP=", REG_RSP, 16},
         {"  RIP=", REG_RIP, 16},
         {"  FLG=", REG_EFL, 8}},
        {{"R8=", REG_R8, 16},
         {"  R9=", REG_R9, 16},
         {"  R10=", REG_R10, 16},
         {"  R11=", REG_R11, 16},
         {"  R12=", REG_R12, 16}},
        {{"R13=", REG_R13, 16},
         {"  R14=", REG_R14, 16},
         {"  R15=", REG_R15, 16},
         {nullptr, 0, 0},
         {nullptr, 0, 0}},
    };
    for (const auto& row : kRows) {
        for (const Named& reg : row) {
            if (reg.label == nullptr)
                break;
            text.Add(reg.label);
            text.AddHexUpper(static_cast<unsigned long long>(r[reg.index]), reg.width);
        }
        text.Add("\n");
    }
    // One slot packs the segment registers in 16 bits each: CS lowest, then GS, then FS.
    const auto segments = static_cast<unsigned long long>(r[REG_CSGSFS]);
    text.Add("CS=");
    text.AddHexUpper(segments & 0xFFFF, 4);
    text.Add("   FS=");
    text.AddHexUpper((segments >> 32) & 0xFFFF, 4);
    text.Add("  GS=");
    text.AddHexUpper((segments >> 16) & 0xFFFF, 4);
#else
    (void)context;
    text.Add("(registers of this processor are not reported)");
#endif
}

void WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void WriteText(int fd, const char* text) {
    WriteAll(fd, text, std::strlen(text));
}

// The call stack from the faulting frame on: the frames of the handler itself, above the
// fault, are left out.
int FaultFrames(const CrashInfo& crash, std::uintptr_t* out) {
    // Eight extra places for frames above the fault, so that kMaxFrames can remain after those are
    // dropped.
    void* frames[kMaxFrames + 8];
    const int count = backtrace(frames, kMaxFrames + 8);
    const std::uintptr_t pc = FaultPc(crash.context);
    int first = -1;
    // If the handler's own frames fill 0 to 3 and frames[4] is the pc, the result begins with
    // frames[4].
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    int n = 0;
    // A pc missing from the back-trace is put first, followed by the whole trace, handler frames
    // included. So out[0] is the pc whenever it is known, which is how the callers recognise the
    // faulting frame.
    if (first < 0) {
        if (pc != 0)
            out[n++] = pc;
        first = 0;
    }
    for (int i = first; i < count && n < kMaxFrames; ++i)
        out[n++] = reinterpret_cast<std::uintptr_t>(frames[i]);
    return n;
}

// Replaces a file of the same name. The headings must stay exactly as ParseCrashDump compares
// them. ReportCrash uses the returned code to note a failure in the log.
int WriteDump(const char* path, const CrashInfo& crash, const std::uintptr_t* frames, int count) {
    if (path == nullptr || *path == '\0')
        return kDumpBadFileName;
    // It holds register values, which may hold anything the program had in hand.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return kDumpCannotCreate;
    SafeText text;
    text.Add("Reason:\n");
    AddFaultReason(text, crash);
    text.Add("\nSignal:\n");
    text.AddSigned(crash.signal);
    text.Add(" (");
    text.Add(SignalName(crash.signal));
    text.Add(")");
    if (crash.info != nullptr) {
        text.Add(", code ");
        text.AddSigned(crash.info->si_code);
        text.Add(", address ");
        text.AddHex(reinterpret_cast<std::uintptr_t>(crash.info->si_addr));
    }
    text.Add(", process ");
    text.AddSigned(getpid());
    text.Add(", thread ");
    text.AddSigned(gettid());
    text.Add("\nRegisters:\n");
    AddRegisters(text, crash.context);
    text.Add("\nCall stack:\n");
    text.WriteTo(fd);
    const unsigned segment = CodeSegment(crash.context);
    for (int i = 0; i < count; ++i) {
        // A fresh buffer for each frame, so the size limit applies to one line and not to the
        // whole stack.
        SafeText line;
        AddFrameLine(line, segment, frames[i], i == 0 && frames[i] == FaultPc(crash.context));
        line.Add("\n");
        line.WriteTo(fd);
    }
    // The stack lines hold run-time addresses; the map shows where each file was loaded, so they
    // can be traced back afterwards.
    WriteText(fd, "Memory map:\n");
    bool complete = false;
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(maps, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            WriteAll(fd, buffer, static_cast<std::size_t>(n));
        }
        close(maps);
    }
    // A delayed write error may show up only at close(), so its result counts too, next to the map
    // having been read to its end.
    const bool closed = close(fd) == 0;
    return complete && closed ? kDumpWritten : kDumpWriteFailed;
}

constexpr int kHelperPassesOn = 1;

// Runs the dialog helper on the dump and waits for the operator's choice.
int RunDialogHelper() {
    // No helper, a failed fork and a helper killed by a signal all give -1. That differs from
    // kHelperPassesOn, so ReportCrash then ends the process itself.
    if (g_report->helperArgv.empty())
        return -1;
    // _Fork does not run the pthread_atfork handlers, which may want locks that the crash left
    // held.
    const pid_t child = _Fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The crashing thread has the signal blocked; the helper must not inherit that.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // execve does not search PATH, so the first helper argument must be the path of the
        // program.
        execve(g_report->helperArgv[0], g_report->helperArgv.data(), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Registered by InstallCrashReport as the callback. Returning hands the signal back to
// OnFatalSignal and so to the default action; this happens when there is no report state or the
// helper asks for it.
void ReportCrash(const CrashInfo& crash) {
    if (g_report == nullptr)
        return;
    if (IsStackOverflow(crash)) {
        // Where a debugger looks first.
        WriteText(STDERR_FILENO,
                  "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\nEXCEPTION_STACK_OVERFLOW occurred\n"
                  "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    }
    // Taken once, so that both file names and the log lines carry the same time, even across
    // midnight.
    const CivilTime now = LocalNow();

    // One log a day, such as crash_2024_03_05.log, to which further crashes are appended.
    SafeText path;
    path.Add(g_report->folder.c_str());
    path.Add("/crash_");
    path.AddSigned(now.year);
    path.Add("_");
    path.AddUnsigned(static_cast<unsigned long long>(now.month), 2);
    path.Add("_");
    path.AddUnsigned(static_cast<unsigned long long>(now.day), 2);
    path.Add(".log");
    // SafeText does not terminate its text, so it is copied to where a final zero can be set.
    char logPath[1100];
    const std::size_t logLength = std::min(path.Length(), sizeof logPath - 1);
    std::memcpy(logPath, path.Data(), logLength);
    logPath[logLength] = '\0';

    // Named to the second: module svc on 5 March 2024 at 14:07:09 gives svc05032024_14-07-09.DMP.
    SafeText dump;
    dump.Add(g_report->folder.c_str());
    dump.Add("/");
    dump.Add(g_report->module.c_str());
    dump.AddUnsigned(static_cast<unsigned long long>(now.day), 2);
    dump.AddUnsigned(static_cast<unsigned long long>(now.month), 2);
    dump.AddSigned(now.year);
    dump.Add("_");
    dump.AddUnsigned(static_cast<unsigned long long>(now.hour), 2);
    dump.Add("-");
    dump.AddUnsigned(static_cast<unsigned long long>(now.minute), 2);
    dump.Add("-");
    dump.AddUnsigned(static_cast<unsigned long long>(now.second), 2);
    dump.Add(".DMP");
    const std::size_t dumpLength = std::min(dump.Length(), sizeof g_dumpPath - 1);
    std::memcpy(g_dumpPath, dump.Data(), dumpLength);
    g_dumpPath[dumpLength] = '\0';

    std::uintptr_t frames[kMaxFrames];
    const int count = FaultFrames(crash, frames);
    const std::uintptr_t pc = FaultPc(crash.context);
    const unsigned segment = CodeSegment(crash.context);

    const int log = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (log >= 0) {
        SafeText line;
        AddTimeStamp(line, now);
        for (int i = 0; i < 44; ++i) line.Add("=");
        line.Add("\r\n");
        AddTimeStamp(line, now);
        line.Add(" ");
        AddFaultReason(line, crash);
        line.Add("\r\n");
        line.WriteTo(log);
        for (int i = 0; i < count; ++i) {
            SafeText frame;
            AddTimeStamp(frame, now);
            frame.Add(" ");
            AddFrameLine(frame, segment, frames[i], i == 0 && frames[i] == pc);
            frame.Add("\r\n");
            frame.WriteTo(log);
        }
    }
    // Comes after the log lines, so the log already holds the stack if the dump fails. It is tried
    // even when the log could not be opened.
    const int status = WriteDump(g_dumpPath, crash, frames, count);
    if (log >= 0) {
        if (status != kDumpWritten) {
            SafeText line;
            AddTimeStamp(line, now);
            line.Add(" Невозможно создать дамп.");
            line.Add(g_dumpPath);
            line.Add("\r\n");
            line.WriteTo(log);
        }
        close(log);
    }

    // The operator may pass the fault on to the system; otherwise the process ends here,
    // as the crash is handled.
    if (!g_report->helperArgv.empty() && RunDialogHelper() == kHelperPassesOn)
        return;
    // _exit runs no exit handlers or static destructors, which could trip over damaged state. The
    // code follows the shell's convention for a fatal signal: SIGSEGV, 11, gives 139.
    _exit(128 + crash.signal);
}

// The alternate signal stack of one thread, given back when the thread ends.
class AlternateStack {
  public:
    AlternateStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
            return;  // the thread has one already
        stack_t alternate{};
        alternate.ss_size = 256 * 1024;
        alternate.ss_sp = std::malloc(alternate.ss_size);
        // memory_ is set only once the stack is in use, so the destructor leaves alone a stack
        // that this object did not install.
        if (alternate.ss_sp != nullptr && sigaltstack(&alternate, nullptr) == 0) {
            memory_ = alternate.ss_sp;
        } else {
            std::free(alternate.ss_sp);
        }
    }
    ~AlternateStack() {
        if (memory_ == nullptr)
            return;
        // Disabled before it is freed, or a later signal on this thread could run on released
        // memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory_);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

  private:
    void* memory_ = nullptr;
};

}  // namespace

// Acts on the calling thread alone, so each thread whose stack overflow should be reported must
// call it itself. The first call in a thread sets the stack up; later ones do nothing.
void PrepareCrashStackForThread() {
    thread_local AlternateStack stack;
    (void)stack;
}

// May be called again: the symbols are read once, while folder, module and helper are replaced.
// The state is complete before the handler is installed for the first time.
CrashFilter InstallCrashReport(const CrashReportSettings& settings) {
    if (settings.netExcept)
        return CrashFilter::Disabled;
    if (g_report == nullptr) {
        auto state = std::make_unique<ReportState>();
        LoadProgramSymbols(*state);
        g_report = state.release();  // read by the signal handler until the process ends
    }
    ReportState& state = *g_report;
    // An empty folder means the current directory. Trailing slashes go because ReportCrash adds
    // its own: "/var/log//" becomes "/var/log", while "/" stays.
    state.folder = settings.folder.empty() ? "." : settings.folder;
    while (state.folder.size() > 1 && state.folder.back() == '/') state.folder.pop_back();
    state.module = settings.moduleName;
    state.helperArgs = settings.dialogHelper;
    // The old pointers led into strings that have just been replaced. Without a helper the list
    // stays empty, which is what ReportCrash tests.
    state.helperArgv.clear();
    if (!state.helperArgs.empty()) {
        for (auto& arg : state.helperArgs) state.helperArgv.push_back(arg.data());
        state.helperArgv.push_back(g_dumpPath);
        state.helperArgv.push_back(nullptr);
    }

    // A stack that has run out leaves the handler nothing to run on but a stack of its
    // own; this covers the thread that installs the report, which is the main thread.
    PrepareCrashStackForThread();
    return SetCrashHandlerFilter(ReportCrash) ? CrashFilter::Installed : CrashFilter::NotInstalled;
}

// Null for Disabled, which has no line to log, so the caller must test the result.
const char* CrashFilterLogLine(CrashFilter filter) {
    switch (filter) {
        case CrashFilter::Installed:
            return "PROGRAM: SetCrashHandlerFilter!";
        case CrashFilter::NotInstalled:
            return " PROGRAM: Unable to set crash filter!";
        default:
            return nullptr;
    }
}

// Translates a signal and its si_code into Windows exception names. Null for a signal it does not
// know, for which AddFaultReason turns to SignalName.
const char* GetExceptionName(int signal, int code) {
    switch (signal) {
        case SIGSEGV:
            return "EXCEPTION_ACCESS_VIOLATION";
        case SIGBUS:
            // Other bus errors, such as touching a mapped file beyond its end, count as page
            // errors.
            return code == BUS_ADRALN ? "EXCEPTION_DATATYPE_MISALIGNMENT" : "EXCEPTION_IN_PAGE_ERROR";
        case SIGILL:
            return (code == ILL_PRVOPC || code == ILL_PRVREG) ? "EXCEPTION_PRIV_INSTRUCTION"
                                                              : "EXCEPTION_ILLEGAL_INSTRUCTION";
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return "EXCEPTION_INT_DIVIDE_BY_ZERO";
                case FPE_INTOVF:
                    return "EXCEPTION_INT_OVERFLOW";
                case FPE_FLTDIV:
                    return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
                case FPE_FLTOVF:
                    return "EXCEPTION_FLT_OVERFLOW";
                case FPE_FLTUND:
                    return "EXCEPTION_FLT_UNDERFLOW";
                case FPE_FLTRES:
                    return "EXCEPTION_FLT_INEXACT_RESULT";
                case FPE_FLTSUB:
                    return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
                // FPE_FLTINV and codes not listed above end up here.
                default:
                    return "EXCEPTION_FLT_INVALID_OPERATION";
            }
        case SIGABRT:
            // An exception that no handler caught ends in abort(), as does a failed check.
            return "EXCEPTION_ABORT";
        default:
            return nullptr;
    }
}

// Reads back what WriteDump wrote. Lines under Signal and Memory map are skipped, as is text
// before the first heading. False means that no "Reason:" line was found; other missing sections
// just leave their fields empty.
bool ParseCrashDump(std::string_view text, CrashDumpReport& report) {
    report = CrashDumpReport{};
    enum class Section { None, Reason, Signal, Registers, CallStack, Map } section = Section::None;
    bool sawReason = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then becomes size + 1 and the loop
        // ends.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line == "Reason:") {
            section = Section::Reason;
            sawReason = true;
        } else if (line == "Signal:") {
            section = Section::Signal;
        } else if (line == "Registers:") {
            section = Section::Registers;
        } else if (line == "Call stack:") {
            section = Section::CallStack;
        } else if (line == "Memory map:") {
            section = Section::Map;
        } else if (section == Section::Reason) {
            // The newline goes between lines and not after the last: "A" and "B" become "A\nB".
            report.reason += (report.reason.empty() ? "" : "\n") + std::string(line);
        } else if (section == Section::Registers) {
            report.registers += (report.registers.empty() ? "" : "\n") + std::string(line);
        } else if (section == Section::CallStack) {
            report.callStack.emplace_back(line);
        }
    }
    return sawReason;
}

}  // namespace sk
