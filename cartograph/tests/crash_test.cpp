// The crash handler the library installs when it is loaded, tried in child processes
// that load a fresh copy of the library and then crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "library_copy.h"
#include "servicekit/crash.h"

namespace cartograph_test {
namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void HostHandler(int) {
    _exit(42);
}

enum class Crash { FaultingWrite, Abort, RaiseSegv };

[[noreturn]] void CrashNow(Crash how) {
    switch (how) {
        case Crash::FaultingWrite: {
            // A page that may not be touched: a real fault, which no sanitizer reports first.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED)
                _exit(4);
            *static_cast<volatile int*>(page) = 1;
            break;
        }
        case Crash::Abort:
            std::abort();
        case Crash::RaiseSegv:
            raise(SIGSEGV);
            break;
    }
    _exit(0);
}

struct CrashCase {
    const char* name;
    int hostHandlerFor;  // 0: the host program has no handler of its own
    Crash crash;
    int expectedSignal;  // the process must still end by this signal, or
    int expectedExit;    // exit with this code (the host's handler ran)
    const char* logged;  // signal named in crash.log; nullptr: no crash.log
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class CrashTable : public ::testing::TestWithParam<CrashCase> {};

std::string Today() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", std::localtime(&now));
    return text;
}

TEST_P(CrashTable, LibraryHandlerWritesCrashLogAndKeepsTheHostsHandler) {
    const CrashCase& c = GetParam();
    LibraryCopy library;
    const std::string dayBefore = Today();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Start from a host without handlers, whatever this test program (or a
        // sanitizer's run-time) has set up, then add the case's own.
        for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
        if (c.hostHandlerFor != 0)
            std::signal(c.hostHandlerFor, HostHandler);
        try {
            library.Load();
        } catch (...) {
            _exit(3);
        }
        CrashNow(c.crash);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    if (c.expectedSignal != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.expectedSignal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.expectedExit);
    }

    const std::string logPath = library.FileInFolder("crash.log");
    if (c.logged == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(logPath));
        return;
    }
    const std::string log = ReadFile(logPath);
    std::smatch stamp;
    ASSERT_TRUE(std::regex_search(
        log, stamp, std::regex(R"(^(\d\d\.\d\d\.\d{4}) \d\d:\d\d:\d\d libk_cartograph\.so 1\.0\.0\.0\n)")))
        << log;
    EXPECT_TRUE(stamp[1] == dayBefore || stamp[1] == Today()) << log;
    EXPECT_NE(log.find(std::string("(") + c.logged + ")"), std::string::npos) << log;
    EXPECT_NE(log.find("back-trace:\n"), std::string::npos) << log;
    // The handler itself runs in the library, so its frames name the library's file.
    EXPECT_NE(log.find("libk_cartograph.so("), std::string::npos) << log;
}

const CrashCase kCrashCases[] = {
    {"FaultIsLoggedAndStillKills", 0, Crash::FaultingWrite, SIGSEGV, 0, "SIGSEGV"},
    {"AbortIsLoggedAndStillKills", 0, Crash::Abort, SIGABRT, 0, "SIGABRT"},
    {"RaisedSignalIsLoggedAndStillKills", 0, Crash::RaiseSegv, SIGSEGV, 0, "SIGSEGV"},
    {"HostHandlerIsKept", SIGSEGV, Crash::RaiseSegv, 0, 42, nullptr},
    {"OtherSignalsAreStillCovered", SIGSEGV, Crash::Abort, SIGABRT, 0, "SIGABRT"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CrashTable, ::testing::ValuesIn(kCrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashHandlerFilter, RefusesWhatIsNotCode) {
    int notCode = 0;
    EXPECT_FALSE(sk::SetCrashHandlerFilter(nullptr));
    EXPECT_FALSE(sk::SetCrashHandlerFilter(reinterpret_cast<sk::CrashCallback>(&notCode)));
}

}  // namespace
}  // namespace cartograph_test
