// The services' crash report, tried in child processes that install it and then crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "servicekit/crash.h"

namespace fs = std::filesystem;

namespace sk {
namespace {

// Crashes child processes on purpose and judges what is left behind: the log, the dump, the text
// on standard error and the way the child ended. CrashChild forks, sets these signals back to
// their defaults, installs the report and calls a crash function, while the parent waits and only
// then reads the files. Each test that crashes a child points the report at a TempFolder of its
// own, so the files found there belong to that test. CrashReportTable puts the cases of
// kCrashCases through one set of checks; the single tests after it cover appending, a dump that
// cannot be created, file names and fixed texts.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A page that may not be touched: a real fault, in a function of the program's own that
// no other module exports, so only the program's symbol table can name it.
[[gnu::noinline]] void CrashByWrite() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        _exit(4);
    *static_cast<volatile int*>(page) = 1;
    // Reached only if the write did not fault. The codes 4, 5 and CrashChild's 3 differ from the
    // expected 128 + signal, so a crash that did not happen cannot pass for one that did.
    _exit(5);
}

[[gnu::noinline]] void CrashByAbort() {
    std::abort();
}

volatile int g_depth = 0;
// Being volatile, it is read anew on every call, so the compiler cannot assume that the recursion
// has no end and reshape it.
volatile bool g_deeper = true;

// Every frame keeps a buffer in use after the call, so none can be folded into a loop.
[[gnu::noinline]] int Recurse(int n) {
    // Makes each frame at least 512 bytes, so a stack of 8 MiB, for example, is used up after at
    // most 16384 calls.
    volatile char buffer[512];
    buffer[0] = static_cast<char>(n);
    g_depth = n;
    return g_deeper ? Recurse(n + 1) + buffer[0] : 0;
}

[[gnu::noinline]] void CrashByRecursion() {
    // Passing the result on keeps the recursion from being dropped as unused.
    _exit(Recurse(0));
}

void CrashByRecursionInThread() {
    std::thread worker([] {
        // An alternate signal stack belongs to one thread, so the worker has to prepare its own
        // before it overflows; the one set up in the main thread does not serve it.
        PrepareCrashStackForThread();
        CrashByRecursion();
    });
    // Keeps the main thread waiting until the crash ends the whole process. If it went on,
    // CrashChild would leave with 3 before the report was done.
    worker.join();
}

class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/dorvik-crash-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        // Setting this variable to any value, even an empty one, keeps the folders so that the
        // logs and dumps can be looked at after a run.
        if (std::getenv("DORVIK_KEEP_CRASH_FILES") != nullptr)
            return;
        // The overload with an error code is used because a destructor must not throw.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

    // The pattern has to match the whole file name, not a part of it. A directory is listed in no
    // fixed order, so the result is sorted by path.
    std::vector<fs::path> Files(const std::string& pattern) const {
        std::vector<fs::path> found;
        const std::regex re(pattern);
        for (const auto& entry : fs::directory_iterator(path_))
            if (std::regex_match(entry.path().filename().string(), re))
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    fs::path path_;
};

// Tells a child killed by a signal from one that exited. With SIGSEGV as 11, {false, 139} means
// the report ended the process itself with 128 + 11, and {true, 11} means the signal was left to
// kill it.
struct Outcome {
    bool signalled = false;
    int code = 0;  // the signal, or the exit code
};

// Forks a child that installs the report with the settings and crashes as told; its
// standard error goes to the file given.
Outcome CrashChild(const CrashReportSettings& settings, void (*crash)(),
                   const std::string& errors = "/dev/null") {
    const pid_t child = fork();
    if (child == 0) {
        // Done before the install and the crash, so whatever the report prints lands in the file.
        // If the file cannot be opened, the child keeps the standard error it inherited.
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            dup2(fd, STDERR_FILENO);
        // Start without handlers, whatever this test program or a sanitizer set up.
        for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
        InstallCrashReport(settings);
        crash();
        // Reached only if the crash function returns. _exit leaves without running the exit
        // handlers or flushing the stream buffers copied from the test program.
        _exit(3);
    }
    int status = 0;
    // Blocks until the child has ended, so the caller reads files that the child no longer writes.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status))
        return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

// The log's name holds only the day and the dump's also the time, which is why crashes of one day
// share a log. The dump's name begins with the module name, so tests that use this pattern set
// k_mobgate.
const char* kLogName = R"(crash_\d{4}_\d\d_\d\d\.log)";
const char* kDumpName = R"(k_mobgate\d{8}_\d\d-\d\d-\d\d\.DMP)";
const std::string kStamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";

// --- Crashes -------------------------------------------------------------------------------

enum class Helper { None, Closes, PassesOn };

struct CrashCase {
    const char* name;
    void (*crash)();
    const char* crashFunction;  // to be named in the back-trace
    bool netExcept;
    // Decides the exit code of the script that plays the dialog: 0 for Closes, 1 for PassesOn, and
    // no script at all for None.
    Helper helper;
    Outcome outcome;
    const char* exceptionName;  // nullptr: nothing may be written
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class CrashReportTable : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportTable, Case) {
    const CrashCase& c = GetParam();
    TempFolder folder;
    CrashReportSettings settings;
    settings.folder = folder.path().string();
    settings.moduleName = "k_mobgate";
    settings.netExcept = c.netExcept;
    const fs::path helperArgs = folder.path() / "helper.args";
    if (c.helper != Helper::None) {
        const fs::path script = folder.path() / "crash-dialog";
        // The script records its arguments in helper.args and exits with the answer under test:
        // after 0 the child exits with 128 + signal, after 1 the signal itself kills it.
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" > '" << helperArgs.string() << "'\nexit "
                              << (c.helper == Helper::Closes ? 0 : 1) << "\n";
        // A file made by a stream has no execute permission, so the script could not be started
        // without this.
        fs::permissions(script, fs::perms::owner_all);
        settings.dialogHelper = {script.string(), "--crash"};
    }

    // Standard error goes to a second folder, because the NETEXCEPT case requires the first one to
    // stay empty.
    TempFolder outside;
    const std::string errorsPath = (outside.path() / "stderr").string();
    const Outcome outcome = CrashChild(settings, c.crash, errorsPath);
    EXPECT_EQ(outcome.signalled, c.outcome.signalled);
    EXPECT_EQ(outcome.code, c.outcome.code);
    const std::string overflowNote =
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\nEXCEPTION_STACK_OVERFLOW occurred\n"
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
    const bool overflow =
        c.exceptionName != nullptr && std::string(c.exceptionName) == "EXCEPTION_STACK_OVERFLOW";
    // Only a stack overflow prints a note; for every other case standard error must stay empty.
    EXPECT_EQ(ReadFile(errorsPath), overflow ? overflowNote : "");

    const auto logs = folder.Files(kLogName);
    const auto dumps = folder.Files(kDumpName);
    if (c.exceptionName == nullptr) {
        EXPECT_TRUE(fs::is_empty(folder.path())) << "NETEXCEPT: nothing is written";
        return;
    }
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_EQ(dumps.size(), 1u);

    const std::string log = ReadFile(logs[0]);
    EXPECT_TRUE(std::regex_search(log, std::regex("^" + kStamp + "={44}\r\n" + kStamp +
                                                  " k_mobgate caused an " + c.exceptionName + " in module ")))
        << log;
    // The back-trace is symbolised down to the program's own (unexported) functions.
    const std::string crashFunction = c.crashFunction;
    // [^\r]* cannot cross a line end, so the module and the function must stand in the same line
    // of the back-trace. The pattern also expects the test program to be called servicekit_tests.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\r\n" + kStamp + R"( [0-9A-F]{4}:[0-9A-F]{8,} servicekit_tests, [^\r]*)" +
                        crashFunction)))
        << log;
    // This word occurs in the message logged when the dump cannot be created, so its absence means
    // that no such failure was reported.
    EXPECT_EQ(log.find("дамп"), std::string::npos) << log;

    const std::string dump = ReadFile(dumps[0]);
    CrashDumpReport report;
    ASSERT_TRUE(ParseCrashDump(dump, report)) << dump;
    EXPECT_EQ(report.reason.rfind(std::string("k_mobgate caused an ") + c.exceptionName, 0), 0u)
        << report.reason;
    // RIP is the instruction pointer of x86-64, so this check holds for that processor only.
    EXPECT_NE(report.registers.find("RIP="), std::string::npos) << report.registers;
    ASSERT_FALSE(report.callStack.empty());
    // The function may be in any frame, since library frames can lie above it, as those of abort
    // do.
    bool named = false;
    for (const auto& frame : report.callStack)
        named = named || frame.find(crashFunction) != std::string::npos;
    EXPECT_TRUE(named) << dump;
    EXPECT_NE(dump.find("\nMemory map:\n"), std::string::npos);
    // The main thread's stack is listed near the end of the map, so a copy cut short would lack
    // it.
    EXPECT_NE(dump.find("[stack]"), std::string::npos) << "the memory map is copied whole";

    if (c.helper != Helper::None) {
        // The dump's path is added after the configured arguments; "$*" joins them with spaces and
        // echo ends the line.
        EXPECT_EQ(ReadFile(helperArgs), "--crash " + dumps[0].string() + "\n");
    }
}

// The values follow the order of CrashCase's fields. Overflow cases look for Recurse, whose frames
// fill the stack, and not for the function that started it.
const CrashCase kCrashCases[] = {
    {"FaultWritesLogAndDump",
     CrashByWrite,
     "CrashByWrite",
     false,
     Helper::None,
     {false, 128 + SIGSEGV},
     "EXCEPTION_ACCESS_VIOLATION"},
    {"AbortWritesLogAndDump",
     CrashByAbort,
     "CrashByAbort",
     false,
     Helper::None,
     {false, 128 + SIGABRT},
     "EXCEPTION_ABORT"},
    // The handler still has a stack of its own to run on.
    {"StackOverflow",
     CrashByRecursion,
     "Recurse",
     false,
     Helper::None,
     {false, 128 + SIGSEGV},
     "EXCEPTION_STACK_OVERFLOW"},
    {"StackOverflowInAnotherThread",
     CrashByRecursionInThread,
     "Recurse",
     false,
     Helper::None,
     {false, 128 + SIGSEGV},
     "EXCEPTION_STACK_OVERFLOW"},
    {"NetExceptWritesNothing", CrashByWrite, "", true, Helper::None, {true, SIGSEGV}, nullptr},
    {"DialogClose",
     CrashByWrite,
     "CrashByWrite",
     false,
     Helper::Closes,
     {false, 128 + SIGSEGV},
     "EXCEPTION_ACCESS_VIOLATION"},
    {"DialogPassesOnToTheSystem",
     CrashByWrite,
     "CrashByWrite",
     false,
     Helper::PassesOn,
     {true, SIGSEGV},
     "EXCEPTION_ACCESS_VIOLATION"},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CrashReportTable, ::testing::ValuesIn(kCrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

size_t CountSeparators(const std::string& log) {
    size_t count = 0;
    const std::regex separator(kStamp + "={44}\r\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), separator); it != std::sregex_iterator();
         ++it)
        ++count;
    return count;
}

TEST(CrashReport, TwoCrashesOnOneDayAppendToOneFile) {
    TempFolder folder;
    CrashReportSettings settings;
    // The folder ends with a slash here and without one in the other tests, so both forms are
    // covered.
    settings.folder = folder.path().string() + "/";
    settings.moduleName = "k_mobgate";
    CrashChild(settings, CrashByWrite);
    CrashChild(settings, CrashByAbort);

    const auto logs = folder.Files(kLogName);
    ASSERT_FALSE(logs.empty());
    size_t separators = 0;
    // Summed over all the logs, so the count is 2 even when midnight puts the crashes in two
    // files.
    for (const auto& log : logs) separators += CountSeparators(ReadFile(log));
    EXPECT_EQ(separators, 2u);
    // The crash log holds what the day log holds: nobody outside the service's group reads it.
    for (const auto& log : logs)
        EXPECT_EQ(static_cast<int>(fs::status(log).permissions() & fs::perms::all), 0640) << log;
    // Two files only when midnight fell between the two crashes.
    if (logs.size() == 1) {
        const std::string log = ReadFile(logs[0]);
        // The first crash standing before the second shows that the report appends. If the first
        // were gone, find would give npos, the largest value, and the comparison would fail.
        EXPECT_LT(log.find("EXCEPTION_ACCESS_VIOLATION"), log.find("EXCEPTION_ABORT")) << log;
    }
}

TEST(CrashReport, DumpThatCannotBeCreatedIsLogged) {
    TempFolder folder;
    CrashReportSettings settings;
    settings.folder = folder.path().string();
    // The module name is the start of the dump's file name, so the slash leads into a folder that
    // does not exist and creating the dump fails. The log's name does not contain it, so the log
    // is still written.
    settings.moduleName = "no-such-folder/k_mobgate";
    const Outcome outcome = CrashChild(settings, CrashByWrite);
    EXPECT_FALSE(outcome.signalled);
    const auto logs = folder.Files(kLogName);
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadFile(logs[0]);
    EXPECT_TRUE(
        std::regex_search(log, std::regex("\r\n" + kStamp + " Невозможно создать дамп\\." +
                                          folder.path().string() + "/no-such-folder/" + kDumpName + "\r\n")))
        << log;
}

// --- Names and texts -------------------------------------------------------------------------

TEST(CrashReport, FilesAreNamedForTheDayAndTheMomentOfTheCrash) {
    TempFolder folder;
    CrashReportSettings settings;
    settings.folder = folder.path().string();
    settings.moduleName = "k_mobgate";
    const std::time_t before = std::time(nullptr);
    CrashChild(settings, CrashByWrite);
    const std::time_t after = std::time(nullptr);
    // The names the report may give: one pair for each second the crash may have fallen in.
    std::set<std::string> logNames, dumpNames;
    // If the clock read 10 seconds before and 11 after, both dump names are accepted, and normally
    // one log name, as the set drops the repeat.
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char day[64], moment[64];
        std::strftime(day, sizeof day, "crash_%Y_%m_%d.log", &local);
        std::strftime(moment, sizeof moment, "k_mobgate%d%m%Y_%H-%M-%S.DMP", &local);
        logNames.insert(day);
        dumpNames.insert(moment);
    }
    const auto logs = folder.Files(kLogName);
    const auto dumps = folder.Files(kDumpName);
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(logNames.count(logs[0].filename().string()), 1u) << logs[0];
    EXPECT_EQ(dumpNames.count(dumps[0].filename().string()), 1u) << dumps[0];
}

TEST(CrashReport, FilterLogLines) {
    EXPECT_STREQ(CrashFilterLogLine(CrashFilter::Installed), "PROGRAM: SetCrashHandlerFilter!");
    EXPECT_STREQ(CrashFilterLogLine(CrashFilter::NotInstalled), " PROGRAM: Unable to set crash filter!");
    EXPECT_EQ(CrashFilterLogLine(CrashFilter::Disabled), nullptr);
    CrashReportSettings disabled;
    disabled.netExcept = true;
    // Runs in the test process itself and not in a child; with netExcept set the answer is
    // Disabled.
    EXPECT_EQ(InstallCrashReport(disabled), CrashFilter::Disabled);
}

TEST(CrashReport, ExceptionNames) {
    struct Case {
        int signal;
        int code;
        const char* name;
    };
    // One signal can have several names, chosen by its code: SIGFPE gives one for integer and
    // another for floating division. SIGTERM is not a crash and has none.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, "EXCEPTION_ACCESS_VIOLATION"},
        {SIGFPE, FPE_INTDIV, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTDIV, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {SIGILL, ILL_ILLOPC, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, "EXCEPTION_PRIV_INSTRUCTION"},
        {SIGBUS, BUS_ADRALN, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, "EXCEPTION_IN_PAGE_ERROR"},
        {SIGABRT, SI_TKILL, "EXCEPTION_ABORT"},
        {SIGTERM, SI_USER, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = GetExceptionName(c.signal, c.code);
        EXPECT_EQ(name == nullptr ? std::string("<none>") : name, c.name == nullptr ? "<none>" : c.name)
            << c.signal << "/" << c.code;
    }
}

}  // namespace
}  // namespace sk
