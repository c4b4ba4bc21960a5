// Service control against a temporary unit folder and fake systemctl and useradd
// programs (shell scripts that record their arguments), and the run under a fake
// systemd: a datagram socket of the test's own as NOTIFY_SOCKET.
#include "servicekit/service.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "servicekit/logfile.h"

namespace fs = std::filesystem;

namespace sk {
namespace {

// A missing file gives an empty string instead of an error, which lets TakeCalls report no calls
// when the fake systemctl was not run.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what was there. Empty text still creates the file, and Activate relies on that because
// its marker counts by existing, not by its content.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The default account for installs. It exists on the machine running the tests, so an install with
// it has no need of useradd.
std::string CurrentUser() {
    const struct passwd* me = getpwuid(geteuid());
    return me != nullptr ? me->pw_name : "root";
}

// A temporary system: unit folder, the program in a folder with a blank in its name,
// and fake systemctl and useradd. The fake systemctl keeps "active" units as marker
// files, and fails a sub-command whose file "fail-<command>" exists, printing that
// file's text.
class FakeSystem {
  public:
    // The folders have to exist before the files are written, because WriteFile neither creates
    // parent folders nor reports a failed open.
    FakeSystem() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/dorvik-service-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(units());
        fs::create_directories(state());
        fs::create_directories(root_ / "Dorvik Office");
        WriteFile(program(), "#!/bin/sh\n");
        // The call is logged before the check for a fail file, so refused commands show up in
        // TakeCalls too. The unit is $3 for is-active, because --quiet comes before it, and $2 for
        // start and stop. With "is-active --quiet k_mobgate.service" the script looks for
        // state/active-k_mobgate.service and exits with 0 if it is there, otherwise with 3.
        // Commands outside the case list, such as enable and daemon-reload, just succeed.
        WriteScript(root_ / "systemctl",
                    "echo \"$*\" >> '" + calls().string() +
                        "'\n"
                        "state='" +
                        state().string() +
                        "'\n"
                        "cmd=\"$1\"\n"
                        "if [ -e \"$state/fail-$cmd\" ]; then cat \"$state/fail-$cmd\"; exit 1; fi\n"
                        "case \"$cmd\" in\n"
                        "  is-active) [ -e \"$state/active-$3\" ] && exit 0; exit 3 ;;\n"
                        "  start) touch \"$state/active-$2\" ;;\n"
                        "  stop) rm -f \"$state/active-$2\" ;;\n"
                        "esac\n"
                        "exit 0\n");
        // Logs its arguments and by default reports success without creating an account. A
        // fail-useradd file in the state folder makes it print that text and exit with 1.
        WriteScript(root_ / "useradd", "echo \"$*\" >> '" + (root_ / "useradd.calls").string() +
                                           "'\n"
                                           "if [ -e '" +
                                           (state() / "fail-useradd").string() + "' ]; then cat '" +
                                           (state() / "fail-useradd").string() + "'; exit 1; fi\nexit 0\n");
    }
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    ~FakeSystem() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path units() const { return root_ / "units"; }
    fs::path state() const { return root_ / "state"; }
    fs::path calls() const { return root_ / "systemctl.calls"; }
    fs::path program() const { return root_ / "Dorvik Office" / "k_mobgate"; }
    fs::path useraddCalls() const { return root_ / "useradd.calls"; }

    // The result keeps a pointer to the given stream, so the stream must outlive each use of the
    // environment.
    ServiceEnvironment Environment(std::ostream& out, std::string account = CurrentUser()) const {
        ServiceEnvironment env;
        env.unitFolder = units().string();
        env.systemctl = (root_ / "systemctl").string();
        env.useradd = (root_ / "useradd").string();
        env.programPath = program().string();
        env.account = std::move(account);
        env.out = &out;
        return env;
    }

    // Reads the log and deletes it, so each call returns just what was logged since the one
    // before. Removing a log that does not exist is no error, and the fake's ">>" creates it again
    // on the next call.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(calls()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(calls());
        return lines;
    }

  private:
    // Without the execute permission the script could not be started as a program. The first line
    // names the shell that runs it.
    static void WriteScript(const fs::path& path, const std::string& body) {
        WriteFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }
    fs::path root_;
};

// Leaves the start, requestStop and stop routines unset. The command tests don't need them, and
// the run tests fill in those they want to observe.
ServiceDefinition Mobgate() {
    ServiceDefinition service;
    service.name = "k_mobgate";
    service.displayName = "Dorvik: JAVA server";
    service.iniFile = "k_mobgate.ini";
    return service;
}

// Runs one command line against the fake system and returns its exit code, with everything it
// printed in out. The program name goes in front as argv[0], so {"-install", "MyName"} is passed
// on as three arguments.
int Command(FakeSystem& system, std::vector<std::string> args, std::string& out,
            std::string account = CurrentUser()) {
    args.insert(args.begin(), "k_mobgate");
    std::vector<const char*> argv;
    // The pointers refer into args, so args must not change from here until the call has returned.
    for (const auto& arg : args) argv.push_back(arg.c_str());
    // The closing null pointer is not counted in argc, which is taken from args and not from argv.
    argv.push_back(nullptr);
    std::ostringstream text;
    const int rc = ServiceCommandLine(static_cast<int>(args.size()), argv.data(), Mobgate(),
                                      system.Environment(text, std::move(account)));
    out = text.str();
    return rc;
}

// --- Commands --------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    // An empty function means a fresh system with nothing installed. Calls that the preparation
    // causes are dropped before the command under test runs.
    std::function<void(FakeSystem&)> before;  // state before the command (after TakeCalls)
    std::vector<std::string> args;
    int rc;
    // Compared as a whole, so line ends count: the usage text ends in \r\n, the error texts in \n.
    std::string out;
    std::vector<std::string> calls;  // what systemctl was asked, in order
    // File names in the unit folder after the command, listed in sorted order because the test
    // sorts what it finds.
    std::vector<std::string> unitsAfter;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its messages.
// Without it the struct would be printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// Installs as a preparation step and discards the calls made. The default name is left out of the
// command line, so this also goes through the path where no name is given. ASSERT_EQ needs a
// function returning void, and on failure it leaves just this helper, not the test that called it.
void Install(FakeSystem& system, const std::string& name = "k_mobgate") {
    std::string out;
    std::vector<std::string> args{"-install"};
    if (name != "k_mobgate")
        args.push_back(name);
    ASSERT_EQ(Command(system, args, out), 0) << out;
    system.TakeCalls();
}

// Takes the full unit name with its ".service" ending, as the fake compares it with the argument
// systemctl gets. It writes no unit file, so without a prior Install it produces a service that
// runs but is no longer installed.
void Activate(FakeSystem& system, const std::string& unit) {
    WriteFile(system.state() / ("active-" + unit), "");
}

// The command is a systemctl sub-command or "useradd", since both fakes look for their fail file
// in the same folder. The text matters: the cases expect wording about denied access or required
// authentication to become the access message, and other text to give the numbered one.
void FailWith(FakeSystem& system, const std::string& command, const std::string& text) {
    WriteFile(system.state() / ("fail-" + command), text);
}

class ServiceCommands : public ::testing::TestWithParam<CommandCase> {};

// Prepares the system, forgets the calls made so far, runs the command and then compares four
// things: exit code, output, the systemctl calls in order, and the unit files left behind.
TEST_P(ServiceCommands, Case) {
    const CommandCase& c = GetParam();
    FakeSystem system;
    if (c.before)
        c.before(system);
    system.TakeCalls();

    std::string out;
    EXPECT_EQ(Command(system, c.args, out), c.rc);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(system.TakeCalls(), c.calls);
    std::vector<std::string> units;
    for (const auto& entry : fs::directory_iterator(system.units())) units.push_back(entry.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, c.unitsAfter);
}

// Must stay above the table, which copies it: objects in one source file are initialised in the
// order of their definitions.
const std::string kUsage = "Usage: k_mobgate.exe -[start|stop|install|uninstall] [ServiceName]\r\n";

// The calls column fixes how far a command gets as well as what it asks. A refused enable is
// followed by a second daemon-reload, and the unit file is gone again. An install over an existing
// unit, or a name that is not valid, is turned down before systemctl is asked anything.
const CommandCase kCommandCases[] = {
    {"InstallWritesAndEnables",
     nullptr,
     {"-install"},
     0,
     "",
     {"is-active --quiet k_mobgate.service", "daemon-reload", "enable k_mobgate.service"},
     {"k_mobgate.service"}},
    {"UpperCaseInstallIsInstall",
     nullptr,
     {"-INSTALL"},
     0,
     "",
     {"is-active --quiet k_mobgate.service", "daemon-reload", "enable k_mobgate.service"},
     {"k_mobgate.service"}},
    {"WordWithoutDashPrintsUsage", nullptr, {"install"}, 0, kUsage, {}, {}},
    {"InstallingTwice",
     [](FakeSystem& s) { Install(s); },
     {"-install"},
     1,
     "The specified service already exists.\n",
     {},
     {"k_mobgate.service"}},
    {"InstallUnderAnotherName",
     nullptr,
     {"-install", "MyName"},
     0,
     "",
     {"is-active --quiet MyName.service", "daemon-reload", "enable MyName.service"},
     {"MyName.service"}},
    {"StartUnderAnotherName",
     [](FakeSystem& s) { Install(s, "MyName"); },
     {"-Start", "MyName"},
     0,
     "",
     {"is-active --quiet MyName.service", "start MyName.service"},
     {"MyName.service"}},
    {"NameThatLeavesTheUnitFolder",
     nullptr,
     {"-install", "../k_mobgate"},
     1,
     "Cannot install service (123)\n",
     {},
     {}},
    {"NameThatReadsAsAnOption", nullptr, {"-start", "--now"}, 1, "Cannot start service (123)\n", {}, {}},
    {"EnableRefusedTakesTheUnitBack",
     [](FakeSystem& s) { FailWith(s, "enable", "Failed to enable unit: Access denied\n"); },
     {"-install"},
     1,
     "Access is denied. You do not have access rights.\n",
     {"is-active --quiet k_mobgate.service", "daemon-reload", "enable k_mobgate.service", "daemon-reload"},
     {}},
    {"StartNotInstalled",
     nullptr,
     {"-start"},
     1,
     "The specified service does not exist as an installed service.\n",
     {"is-active --quiet k_mobgate.service"},
     {}},
    // Uninstalled while it runs: it goes once it is stopped.
    {"StartRemovedButRunning",
     [](FakeSystem& s) { Activate(s, "k_mobgate.service"); },
     {"-start"},
     1,
     "The specified service has been marked for deletion.\n",
     {"is-active --quiet k_mobgate.service"},
     {}},
    {"InstallRemovedButRunning",
     [](FakeSystem& s) { Activate(s, "k_mobgate.service"); },
     {"-install"},
     1,
     "The specified service has been marked for deletion.\n",
     {"is-active --quiet k_mobgate.service"},
     {}},
    {"StopRemovedButRunning",
     [](FakeSystem& s) { Activate(s, "k_mobgate.service"); },
     {"-stop"},
     0,
     "",
     {"is-active --quiet k_mobgate.service", "is-active --quiet k_mobgate.service", "stop k_mobgate.service"},
     {}},
    {"StopNotInstalled",
     nullptr,
     {"-stop"},
     1,
     "The specified service does not exist as an installed service.\n",
     {"is-active --quiet k_mobgate.service"},
     {}},
    {"StartRunning",
     [](FakeSystem& s) {
         // Install has to come before Activate. With the active marker already set, the install
         // would be refused as marked for deletion, as InstallRemovedButRunning shows.
         Install(s);
         Activate(s, "k_mobgate.service");
     },
     {"-start"},
     1,
     "An instance of the service is already running.\n",
     {"is-active --quiet k_mobgate.service"},
     {"k_mobgate.service"}},
    {"StartFails",
     [](FakeSystem& s) {
         Install(s);
         // The text says nothing about access, so the expected output is the numbered form,
         // "Cannot start service (1)".
         FailWith(s, "start", "Job failed.\n");
     },
     {"-start"},
     1,
     "Cannot start service (1)\n",
     {"is-active --quiet k_mobgate.service", "start k_mobgate.service"},
     {"k_mobgate.service"}},
    {"StopRunning",
     [](FakeSystem& s) {
         Install(s);
         Activate(s, "k_mobgate.service");
     },
     {"-stop"},
     0,
     "",
     {"is-active --quiet k_mobgate.service", "stop k_mobgate.service"},
     {"k_mobgate.service"}},
    {"StopNotStarted",
     [](FakeSystem& s) { Install(s); },
     {"-stop"},
     1,
     "The service has not been started.\n",
     {"is-active --quiet k_mobgate.service"},
     {"k_mobgate.service"}},
    {"StopRefused",
     [](FakeSystem& s) {
         Install(s);
         Activate(s, "k_mobgate.service");
         // This wording has no "denied" in it, yet it must lead to the same access message as the
         // refused enable above.
         FailWith(s, "stop", "Failed to stop k_mobgate.service: Interactive authentication required.\n");
     },
     {"-stop"},
     1,
     "Access is denied. You do not have access rights.\n",
     {"is-active --quiet k_mobgate.service", "stop k_mobgate.service"},
     {"k_mobgate.service"}},
    {"Uninstall",
     [](FakeSystem& s) { Install(s); },
     {"-uninstall"},
     0,
     "",
     {"disable k_mobgate.service", "daemon-reload"},
     {}},
    {"UninstallNotInstalled",
     nullptr,
     {"-uninstall"},
     1,
     "The specified service does not exist as an installed service.\n",
     {},
     {}},
    {"UninstallRefusedKeepsTheUnit",
     [](FakeSystem& s) {
         Install(s);
         // A failing disable must end the uninstall there: no daemon-reload follows and the unit
         // file stays.
         FailWith(s, "disable", "No.\n");
     },
     {"-uninstall"},
     1,
     "Cannot uninstall service (1)\n",
     {"disable k_mobgate.service"},
     {"k_mobgate.service"}},
    {"OtherDashWordDoesNothing", nullptr, {"-console"}, 0, "", {}, {}},
};

// Names each test after its case, for example Table/ServiceCommands.Case/StartFails. GoogleTest
// requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ServiceCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The result -1 is distinct from the 0 and 1 that commands return, so a caller can tell that no
// command was given. Nothing is printed and systemctl is not called.
TEST(ServiceCommandLine, NoArgumentMeansWindowProgram) {
    FakeSystem system;
    std::string out;
    const char* argv[] = {"k_mobgate", nullptr};
    std::ostringstream text;
    EXPECT_EQ(ServiceCommandLine(1, argv, Mobgate(), system.Environment(text)), -1);
    EXPECT_EQ(text.str(), "");
    EXPECT_TRUE(system.TakeCalls().empty());
}

TEST(ServiceInstall, UnitRunsTheProgramWithServiceUnderItsAccount) {
    FakeSystem system;
    std::string out;
    ASSERT_EQ(Command(system, {"-install"}, out), 0) << out;
    // The searches below include the line break on both sides, so each one matches a whole line of
    // the unit and not part of a longer value.
    const std::string unit = ReadFile(system.units() / "k_mobgate.service");
    // Quoted: the folder's blank must not split the path (nor let another program run).
    EXPECT_NE(unit.find("\nExecStart=\"" + system.program().string() + "\" -service\n"), std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nDescription=Dorvik: JAVA server\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nUser=" + CurrentUser() + "\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
    // Room for 100,000 drivers' connections beside the database, log and files.
    EXPECT_NE(unit.find("\nLimitNOFILE=102400\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nWantedBy=multi-user.target\n"), std::string::npos) << unit;
    // The fake creates this file on its first call, so its absence proves that useradd was not
    // run.
    EXPECT_FALSE(fs::exists(system.useraddCalls())) << "an existing account is not created again";
}

// systemd reads %n as a specifier and $HOME as a variable, so both signs must be doubled to stay
// literal. Quotes and backslashes inside the quoted path each get a backslash: \k becomes \\k. In
// the description "100% up" becomes "100%% up".
TEST(ServiceInstall, UnitTextEscapesWhatSystemdWouldExpand) {
    ServiceDefinition service = Mobgate();
    service.displayName = "100% up";
    const std::string unit = ServiceUnitText(service, "/opt/a \"b\"/$HOME%n\\k", "k_mobgate");
    EXPECT_NE(unit.find("\nDescription=100%% up\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"/opt/a \\\"b\\\"/$$HOME%%n\\\\k\" -service\n"), std::string::npos)
        << unit;
}

TEST(ServiceInstall, MissingAccountIsCreatedAsSystemAccount) {
    FakeSystem system;
    std::string out;
    // The fake useradd creates nothing, so the account is still unknown afterwards: the
    // install fails and leaves no unit behind.
    EXPECT_EQ(Command(system, {"-install", "MyName"}, out, ""), 1);
    EXPECT_EQ(out, "Cannot install service (1332)\n");
    // With an empty account the name comes from the service name in lower case, so MyName asks for
    // myname. The home folder is the program's own. The fake joins its arguments with blanks, so
    // the blank in that folder's name looks like any other separator here.
    EXPECT_EQ(ReadFile(system.useraddCalls()), "--system --user-group --no-create-home --home-dir " +
                                                   system.program().parent_path().string() +
                                                   " --shell /usr/sbin/nologin myname\n");
    EXPECT_FALSE(fs::exists(system.units() / "MyName.service"));
}

// The account must not exist on the machine running the test, otherwise useradd would not be asked
// and its refusal would not be seen.
TEST(ServiceInstall, AccountCreationRefused) {
    FakeSystem system;
    FailWith(system, "useradd", "useradd: Permission denied.\n");
    std::string out;
    EXPECT_EQ(Command(system, {"-install"}, out, "dorvik_no_such_account"), 1);
    EXPECT_EQ(out, "Access is denied. You do not have access rights.\n");
    EXPECT_FALSE(fs::exists(system.units() / "k_mobgate.service"));
}

// The program path is replaced in the environment, so this calls ServiceCommandLine directly
// instead of using Command. The refusal must come before a unit is written.
TEST(ServiceInstall, SharedSystemFolderIsRefused) {
    FakeSystem system;
    // The doubled slash in the last path checks that another spelling of a shared folder is
    // refused too.
    for (const char* program : {"/usr/bin/k_mobgate", "/opt/k_mobgate", "/usr/local/bin//k_mobgate"}) {
        std::ostringstream text;
        ServiceEnvironment env = system.Environment(text);
        env.programPath = program;
        const char* argv[] = {"k_mobgate", "-install", nullptr};
        EXPECT_EQ(ServiceCommandLine(2, argv, Mobgate(), env), 1) << program;
        EXPECT_EQ(text.str(), "Cannot install service (267)\n") << program;
        EXPECT_TRUE(fs::is_empty(system.units())) << program;
    }
}

// The one recorded call shows that the install gets past the is-active question and fails before
// daemon-reload and enable.
TEST(ServiceInstall, UnitFolderMissing) {
    FakeSystem system;
    fs::remove_all(system.units());
    std::string out;
    EXPECT_EQ(Command(system, {"-install"}, out), 1);
    EXPECT_EQ(out, "Cannot install service (2)\n");
    EXPECT_EQ(system.TakeCalls(), std::vector<std::string>{"is-active --quiet k_mobgate.service"});
}

// --- Texts -------------------------------------------------------------------------------

TEST(ServiceErrorText, KnownErrorsAndFormats) {
    // 1063 and 1072 have texts of their own, which win even when a format is passed. A number
    // without a text, such as 87, goes into the format, or after "Error " when the format is
    // empty.
    EXPECT_EQ(ServiceErrorText(1063, ""),
              "The service process could not connect to the service controller.\n"
              "Use the '-start' to start the service.\n");
    EXPECT_EQ(ServiceErrorText(1072, "Cannot stop service (%d)\n"),
              "The specified service has been marked for deletion.\n");
    EXPECT_EQ(ServiceErrorText(87, ""), "Error 87\n");
    EXPECT_EQ(ServiceErrorText(87, "Cannot stop service (%d)\n"), "Cannot stop service (87)\n");
}

// Blanks, tabs and line ends separate arguments, and a run of them produces no empty argument.
TEST(CommandLineToArgv, SplitsAndQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Quotes may open in the middle of a word: a"b c"d gives ab cd. A quote left open runs to the
    // end of the line. A backslash does not escape: in back\"slash it is kept, and the quote after
    // it is still dropped as a quote.
    const Case cases[] = {
        {"", {}},
        {"  k_mobgate\t-install \r\n MyName ", {"k_mobgate", "-install", "MyName"}},
        {"\"C:\\Program Files\\k_mobgate.exe\" -start", {"C:\\Program Files\\k_mobgate.exe", "-start"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"open to the end", {"open to the end"}},
        {"back\\\"slash", {"back\\slash"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.args) << c.line;
}

// A dot is accepted inside a name but not as its first character, and neither is a dash. The
// slash, blank, "@", line break and semicolon are refused.
TEST(IsValidServiceName, Table) {
    for (const char* good : {"k_mobgate", "MyName", "k_depot-2", "a.b", "x:y"})
        EXPECT_TRUE(IsValidServiceName(good)) << good;
    for (const char* bad : {"", "../x", "a/b", "-x", ".hidden", "a b", "a@b", "a\nb", "name;rm"})
        EXPECT_FALSE(IsValidServiceName(bad)) << bad;
}

// --- The run under systemd ---------------------------------------------------------------

// A datagram socket standing in for systemd's notification socket.
class FakeNotifySocket {
  public:
    // Binds the socket first and then points NOTIFY_SOCKET at it. An object of this class must
    // exist before the service run begins, so that the run finds the variable set and a socket
    // ready to receive.
    FakeNotifySocket() {
        char pattern[] = "/tmp/dorvik-notify-XXXXXX";
        folder_ = mkdtemp(pattern);
        path_ = folder_ + "/notify";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The old value is copied before setenv, because the pointer from getenv may not survive a
        // change of the environment.
        const char* old = getenv("NOTIFY_SOCKET");
        if (old != nullptr)
            previous_ = old;
        setenv("NOTIFY_SOCKET", path_.c_str(), 1);
    }
    ~FakeNotifySocket() {
        // An empty saved value is treated as if the variable had not been set.
        if (previous_.empty())
            unsetenv("NOTIFY_SOCKET");
        else
            setenv("NOTIFY_SOCKET", previous_.c_str(), 1);
        close(fd_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The next message, waiting for it.
    std::string Receive() {
        // On a datagram socket one recv returns exactly one message, so two notifications sent in
        // quick succession are not run together. There is no time limit: the test hangs if the
        // message does not come.
        char buffer[512];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("<error>");
    }
    // A message already sent, or "" when there is none.
    std::string Pending() {
        char buffer[512];
        // MSG_DONTWAIT makes recv return at once with -1 when nothing is queued, which becomes the
        // empty string.
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    std::string folder_;
    std::string path_;
    std::string previous_;
    int fd_ = -1;
};

// What the service's routines saw, in order.
class Journal {
  public:
    // Called from the service's routines on their own thread while the test may be waiting in
    // WaitFor, hence the lock.
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Looks through the whole list, so it returns at once when the event was added before the wait
    // began.
    void WaitFor(const std::string& event) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock,
                      [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // mutex.
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Runs the service in the calling thread and returns its exit code once it has ended. The
// systemctl and unit paths don't exist, so a run that depended on them would fail.
int RunService(const ServiceDefinition& service) {
    const char* argv[] = {"k_mobgate", "-service", nullptr};
    std::ostringstream out;
    ServiceEnvironment env;
    env.out = &out;
    env.systemctl = "/nonexistent/systemctl";
    env.unitFolder = "/nonexistent";
    return ServiceCommandLine(2, argv, service, env);
}

class ServiceRunTest : public ::testing::Test {
  protected:
    // The log is global to the process, so each test opens it in a fresh folder and TearDown
    // closes it before that folder is deleted.
    void SetUp() override {
        char pattern[] = "/tmp/dorvik-servicelog-XXXXXX";
        logFolder_ = mkdtemp(pattern);
        ASSERT_TRUE(GlobalLog().Open(logFolder_ + "/k_mobgate.log"));
        SetAdvancedLog(1);
    }
    void TearDown() override {
        GlobalLog().Close();
        SetAdvancedLog(0);
        std::error_code ignored;
        fs::remove_all(logFolder_, ignored);
    }
    std::string Log() { return ReadFile(GlobalLog().CurrentPath()); }

    std::string logFolder_;
};

// RunService blocks until the service ends, so it gets its own thread while the test plays the
// part of systemd.
TEST_F(ServiceRunTest, ReadyOnlyAfterStartSucceededAndStoppingOnSigterm) {
    FakeNotifySocket systemd;
    Journal journal;
    ServiceDefinition service = Mobgate();
    service.start = [&] {
        journal.Add(systemd.Pending().empty() ? "start, nothing told yet" : "start, already told");
        return true;
    };
    service.requestStop = [&] { journal.Add("request stop"); };
    service.stop = [&] { journal.Add("stop"); };

    // A value the run is not expected to return, so a result that was not stored stands out.
    int rc = -2;
    std::thread run([&] { rc = RunService(service); });
    // Waiting for this message before sending the signal makes sure that SIGTERM arrives after the
    // start, not during it.
    EXPECT_EQ(systemd.Receive(), "READY=1");
    // The signal goes to the whole test process. It survives because the running service has taken
    // over SIGTERM, whose default action would end the process.
    kill(getpid(), SIGTERM);
    EXPECT_EQ(systemd.Receive(), "STOPPING=1");
    // rc is written by the other thread and may be read only after this join.
    run.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(journal.Events(),
              (std::vector<std::string>{"start, nothing told yet", "request stop", "stop"}));
    EXPECT_NE(Log().find(" PROGRAM: program exit/KillService\r\n"), std::string::npos) << Log();
}

// No signal is needed here, so the service runs in the test's own thread. The stop routine must
// run even though the start returned false, and the exit code is 1.
TEST_F(ServiceRunTest, FailedStartIsNeverReadyAndStops) {
    FakeNotifySocket systemd;
    Journal journal;
    ServiceDefinition service = Mobgate();
    service.start = [&] {
        journal.Add("start");
        return false;
    };
    service.stop = [&] { journal.Add("stop"); };
    EXPECT_EQ(RunService(service), 1);
    EXPECT_EQ(systemd.Pending(), "");
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"start", "stop"}));
    EXPECT_NE(Log().find(" PROGRAM: class init error/StartServiceThread\r\n"), std::string::npos) << Log();
}

// The start is still waiting (for the database): SIGTERM ends the wait at once through
// requestStop, and the stop routine runs only once the start has returned.
TEST_F(ServiceRunTest, SigtermWhileStarting) {
    FakeNotifySocket systemd;
    Journal journal;
    std::mutex mutex;
    std::condition_variable shutdownSet;
    bool shutdown = false;
    ServiceDefinition service = Mobgate();
    service.start = [&] {
        journal.Add("start waits");
        std::unique_lock<std::mutex> lock(mutex);
        // The condition also covers a requestStop that comes between the journal entry and this
        // wait: shutdown is then already true and the wait ends at once.
        shutdownSet.wait(lock, [&] { return shutdown; });
        journal.Add("start gives up");
        return false;
    };
    // Must be called while start is still blocked, so from another thread. If it came after start
    // had returned, the two would wait for each other for good.
    service.requestStop = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        shutdown = true;
        shutdownSet.notify_all();
    };
    service.stop = [&] { journal.Add("stop"); };

    int rc = -2;
    std::thread run([&] { rc = RunService(service); });
    // Makes sure the start routine has been entered before the signal is sent, otherwise the test
    // could stop the service before it starts.
    journal.WaitFor("start waits");
    kill(getpid(), SIGTERM);
    EXPECT_EQ(systemd.Receive(), "STOPPING=1");
    run.join();
    // The start returns false here as in FailedStartIsNeverReadyAndStops, but the stop request
    // turns the expected exit code from 1 into 0.
    EXPECT_EQ(rc, 0) << "a stop during the start is no failure";
    EXPECT_EQ(systemd.Pending(), "") << "never ready";
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"start waits", "start gives up", "stop"}));
}

// Without NOTIFY_SOCKET the run is refused before the start routine is called. The upper-case
// "-SERVICE" also checks that the word is matched regardless of case.
TEST_F(ServiceRunTest, StartedByHandSaysHowToStart) {
    const char* old = getenv("NOTIFY_SOCKET");
    const std::string previous = old != nullptr ? old : "";
    unsetenv("NOTIFY_SOCKET");
    bool started = false;
    ServiceDefinition service = Mobgate();
    // Yields true as well as recording the call, so a start made by mistake would count as
    // successful and be caught by the check on started.
    service.start = [&] { return started = true; };
    const char* argv[] = {"k_mobgate", "-SERVICE", nullptr};
    std::ostringstream out;
    ServiceEnvironment env;
    env.out = &out;
    EXPECT_EQ(ServiceCommandLine(2, argv, service, env), 1);
    if (!previous.empty())
        setenv("NOTIFY_SOCKET", previous.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_EQ(out.str(),
              "The service process could not connect to the service controller.\n"
              "Use the '-start' to start the service.\n");
}

}  // namespace
}  // namespace sk
