/*
 * Installs, removes, starts and stops a program as a systemd service, and is also the body of that
 * service once systemd runs it. ServiceCommandLine picks a Commands method from the first
 * argument; the management commands check the name, look at the unit file and run systemctl,
 * turning a failure into one text and exit code 1. The service command instead builds a
 * ServiceRun, where the calling thread starts the service and then sleeps until a watcher thread
 * passes on a stop signal. The two threads share one flag under a mutex, and signals reach the
 * watcher through a global pipe.
 */
#include "servicekit/service.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"

extern char** environ;

namespace sk {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F
    // may be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string FormatNumber(std::string_view format, int number) {
    // The formats are ours ("Cannot start service (%d)"), never outside input; one %d.
    std::string text(format);
    // Only the first %d is replaced, and a format without one comes back unchanged: "Cannot stop
    // service (%d)" with 7 gives "Cannot stop service (7)".
    const auto at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

// While exitCode is -1, spawnError holds the errno value of the pipe or spawn that failed;
// otherwise the program ran and spawnError stays 0.
struct ProgramResult {
    int exitCode = -1;  // -1: could not be run at all
    int spawnError = 0;
    std::string output;  // standard output and error together
};

// Runs a program with an argument vector, never through a shell, so no name or path
// can change what is run.
ProgramResult RunProgram(const std::vector<std::string>& args) {
    // Blocks until the program has ended and its output is closed; there is no time limit.
    ProgramResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.spawnError = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go into one pipe, so the output keeps the order in which the program wrote it.
    // The copies made by dup2 lose the close-on-exec flag, while the original pipe ends close by
    // themselves in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // With an empty standard input a program that asks a question reads end of file instead of
    // waiting for an answer.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The pointers borrow the strings of args, which must stay unchanged until the spawn has
    // returned; the null pointer ends the list.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // The spawn call returns its error number directly and does not report through errno. A
    // program name without a slash is searched for in PATH.
    const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read loop below would never see end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        result.spawnError = rc;
        return result;
    }
    // Output is drained before the wait: a child that fills the pipe blocks until someone reads,
    // so waiting first could hang both sides.
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // Only an interrupted wait is repeated. The wait also collects the child, so that no zombie
    // stays behind.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gets 128 plus the signal's number, as shells report it: SIGKILL,
    // 9, gives 137. It can therefore not be mistaken for success.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else
        result.exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

// Goes by the wording of the output, in any letter case, because the exit code alone does not tell
// a refusal from another failure.
bool SaysAccessDenied(const std::string& output) {
    const std::string lower = Lower(output);
    return lower.find("access denied") != std::string::npos ||
           lower.find("permission denied") != std::string::npos ||
           lower.find("authentication required") != std::string::npos;
}

// The error number of a failed helper program, as the texts know them.
int ProgramError(const ProgramResult& result) {
    // Meant for failed results only. A program that never ran has no output to look at, so its
    // spawn error decides; for one that ran, a refusal found in the text wins over the exit code.
    if (result.exitCode == -1)
        return result.spawnError == EACCES ? kErrorAccessDenied : result.spawnError;
    if (SaysAccessDenied(result.output))
        return kErrorAccessDenied;
    return result.exitCode;
}

// A read-only file system counts as a refusal too; other errno values pass through and end up as
// the number in the message.
int FileError(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? kErrorAccessDenied : error;
}

bool HasControlCharacter(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// systemd expands "%" specifiers in every value and "$" variables in command lines.
std::string EscapeUnitValue(std::string_view text) {
    // Doubling keeps the sign literal: "Load 100%" is written as "Load 100%%".
    std::string escaped;
    for (char c : text) {
        if (c == '%')
            escaped += '%';
        escaped += c;
    }
    return escaped;
}

// The quotes keep a path with blanks one argument. Quote and backslash get a backslash, percent
// and dollar signs are doubled: /srv/my app/$a becomes "/srv/my app/$$a".
std::string QuoteUnitArgument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        else if (c == '$')
            quoted += '$';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// /srv/app/prog gives /srv/app, /prog gives / and a bare prog gives a dot. The root case is apart
// because cutting at position 0 would leave an empty text.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SelfPath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. An empty
    // result means failure, which Install refuses.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool IsSystemFolder(const std::string& folder) {
    static const char* const kShared[] = {"/",          "/bin",           "/sbin",
                                          "/usr",       "/usr/bin",       "/usr/sbin",
                                          "/usr/local", "/usr/local/bin", "/usr/local/sbin",
                                          "/usr/lib",   "/opt",           "/etc",
                                          "/home",      "/root",          "/tmp",
                                          "/var",       "/var/tmp",       "/srv"};
    // Trailing slashes go first, so /usr/bin/ matches /usr/bin; a lone / is kept. The comparison
    // is of whole paths: /opt is refused, /opt/app is not.
    std::string normal = folder;
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    for (const char* shared : kShared)
        if (normal == shared)
            return true;
    return false;
}

// User names are lower case on Debian and at most 32 characters.
std::string DefaultAccount(std::string_view serviceName) {
    // Letters are lowered, and what is no letter, digit, underscore or hyphen becomes an
    // underscore: Photo.Server:2 gives photo_server_2. Install checks the result again before
    // using it.
    std::string account;
    for (char c : serviceName) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        account +=
            (std::isalnum(static_cast<unsigned char>(lower)) || lower == '_' || lower == '-') ? lower : '_';
        if (account.size() == 32)
            break;
    }
    return account;
}

// One command on one service name. The definition, the environment and the output stream are held
// by reference and must outlive the object. The public methods return the process's exit code.
class Commands {
  public:
    Commands(const ServiceDefinition& service, const ServiceEnvironment& environment, std::string name)
        : service_(service),
          env_(environment),
          name_(std::move(name)),
          out_(environment.out != nullptr ? *environment.out : std::cout) {}

    int Install();
    int Uninstall();
    int Start();
    int Stop();
    int Run();

  private:
    std::string UnitName() const { return name_ + ".service"; }
    std::string UnitPath() const { return env_.unitFolder + "/" + UnitName(); }
    bool UnitExists() const {
        struct stat st {};
        // lstat does not follow links, so a dangling link under the unit's name counts as
        // existing, just as it does for the exclusive open in Install.
        return lstat(UnitPath().c_str(), &st) == 0;
    }
    // Removed while it ran: it stays until it is stopped.
    bool RemovedButRunning() const { return Systemctl({"is-active", "--quiet", UnitName()}).exitCode == 0; }
    ProgramResult Systemctl(std::initializer_list<std::string> args) const {
        std::vector<std::string> argv{env_.systemctl};
        argv.insert(argv.end(), args);
        return RunProgram(argv);
    }
    // The result is always 1, so that a command can print its error and return in one statement.
    int Fail(int error, std::string_view format) {
        out_ << ServiceErrorText(error, format);
        out_.flush();
        return 1;
    }
    // Comes first in each management command, because the name becomes part of a file path and an
    // argument of systemctl. The rule admits no slash and no leading hyphen, so the name can
    // neither leave the unit folder nor be read as an option.
    bool CheckName(std::string_view format) {
        if (IsValidServiceName(name_))
            return true;
        Fail(kErrorInvalidName, format);
        return false;
    }
    bool EnsureAccount(const std::string& account, const std::string& folder, struct passwd& entry,
                       std::vector<char>& storage, int& error);

    // References to the caller's objects, not copies.
    const ServiceDefinition& service_;
    const ServiceEnvironment& env_;
    std::string name_;
    std::ostream& out_;
};

// Each format carries the one %d that FormatNumber fills; it is used only for errors without a
// text of their own in ServiceErrorText.
constexpr std::string_view kInstallFailed = "Cannot install service (%d)\n";
constexpr std::string_view kUninstallFailed = "Cannot uninstall service (%d)\n";
constexpr std::string_view kStartFailed = "Cannot start service (%d)\n";
constexpr std::string_view kStopFailed = "Cannot stop service (%d)\n";

bool LookUpAccount(const std::string& account, struct passwd& entry, std::vector<char>& storage) {
    // The text fields of entry point into storage, so storage must live, and not be resized, as
    // long as those fields are read.
    storage.assign(16384, '\0');
    // A name nobody has is no error for getpwnam_r: it returns 0 and leaves found null, so both
    // are tested.
    struct passwd* found = nullptr;
    return getpwnam_r(account.c_str(), &entry, storage.data(), storage.size(), &found) == 0 &&
           found != nullptr;
}

bool Commands::EnsureAccount(const std::string& account, const std::string& folder, struct passwd& entry,
                             std::vector<char>& storage, int& error) {
    // An account that already exists is used as it is; only a missing one is created.
    if (LookUpAccount(account, entry, storage))
        return true;
    // A system account of its own, which cannot log in.
    const ProgramResult created = RunProgram({env_.useradd, "--system", "--user-group", "--no-create-home",
                                              "--home-dir", folder, "--shell", "/usr/sbin/nologin", account});
    if (created.exitCode != 0) {
        error = ProgramError(created);
        return false;
    }
    // The new account is looked up again because the caller needs its user and group numbers,
    // which useradd does not return.
    if (!LookUpAccount(account, entry, storage)) {
        error = kErrorNoneMapped;
        return false;
    }
    return true;
}

// All checks come before the first change to the system. After them the order is unit file,
// account, ownership, reload, enable, and each failure from the file on removes the unit file
// again.
int Commands::Install() {
    if (!CheckName(kInstallFailed))
        return 1;
    if (UnitExists())
        return Fail(kErrorServiceExists, kInstallFailed);
    if (RemovedButRunning())
        return Fail(kErrorServiceMarkedForDelete, kInstallFailed);
    const std::string program = env_.programPath.empty() ? SelfPath() : env_.programPath;
    // A line end in the path would add directives of its own to the unit.
    if (program.empty() || program[0] != '/' || HasControlCharacter(program))
        return Fail(kErrorInvalidName, kInstallFailed);
    // The service's account is given the program's folder; a folder the whole system
    // shares is nobody's to give.
    if (IsSystemFolder(FolderOf(program)))
        return Fail(kErrorDirectory, kInstallFailed);
    // The account is held to the same rule as a service name, since it goes unescaped into the
    // unit's User line and becomes an argument of useradd.
    const std::string account = env_.account.empty() ? DefaultAccount(name_) : env_.account;
    if (!IsValidServiceName(account))
        return Fail(kErrorInvalidName, kInstallFailed);

    const std::string unit = ServiceUnitText(service_, program, account);
    // O_EXCL makes the check and the creation one step: a unit that appeared since UnitExists is
    // reported as existing and not overwritten.
    const int fd = open(UnitPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(errno == EEXIST ? kErrorServiceExists : FileError(errno), kInstallFailed);
    std::size_t written = 0;
    int writeError = 0;
    // A write may take only part of the text, so the loop goes on from what was accepted. A write
    // of 0 bytes is treated as an input/output error, or the loop might never end.
    while (written < unit.size()) {
        const ssize_t n = write(fd, unit.data() + written, unit.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeError = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closing can report a write error that came late; it counts only when no earlier error was
    // seen, so the first cause is the one shown.
    if (close(fd) != 0 && writeError == 0)
        writeError = errno;
    // A half-done install is taken back, so that the next try does not meet "already exists".
    auto undo = [&](int error) {
        // Takes back the unit file only. An account created on the way stays, and the next try
        // finds it through EnsureAccount.
        unlink(UnitPath().c_str());
        return Fail(error, kInstallFailed);
    };
    if (writeError != 0)
        return undo(FileError(writeError));

    // The service writes its day log, crash files and dumps into its folder and reads its
    // settings file there (readable by its owner only, as it holds the database password).
    const std::string folder = FolderOf(program);
    struct passwd entry {};
    std::vector<char> storage;
    int accountError = 0;
    if (!EnsureAccount(account, folder, entry, storage, accountError))
        return undo(accountError);
    // Changes the folder itself, not what is in it; the settings file is handed over separately
    // below.
    if (chown(folder.c_str(), entry.pw_uid, entry.pw_gid) != 0)
        return undo(FileError(errno));
    if (!service_.iniFile.empty()) {
        const std::string ini = folder + "/" + service_.iniFile;
        // lchown changes a link itself and not the file it points to. A settings file that is not
        // there yet is no failure.
        if (lchown(ini.c_str(), entry.pw_uid, entry.pw_gid) != 0 && errno != ENOENT)
            return undo(FileError(errno));
    }

    // systemd must read the new unit before it can be enabled.
    const ProgramResult reload = Systemctl({"daemon-reload"});
    if (reload.exitCode != 0)
        return undo(ProgramError(reload));
    const ProgramResult enabled = Systemctl({"enable", UnitName()});
    if (enabled.exitCode != 0) {
        // By now systemd has loaded the unit, so removing the file is not enough: a second reload
        // makes systemd drop it. The error reported is that of the enable, whatever the reload
        // returns.
        const int error = ProgramError(enabled);
        unlink(UnitPath().c_str());
        Systemctl({"daemon-reload"});
        return Fail(error, kInstallFailed);
    }
    return 0;
}

int Commands::Uninstall() {
    if (!CheckName(kUninstallFailed))
        return 1;
    if (!UnitExists())
        return Fail(kErrorServiceDoesNotExist, kUninstallFailed);
    // Disabling comes while the unit file still exists, because systemctl reads its install
    // section there; it removes the link that starts the service at boot.
    const ProgramResult disabled = Systemctl({"disable", UnitName()});
    if (disabled.exitCode != 0)
        return Fail(ProgramError(disabled), kUninstallFailed);
    if (unlink(UnitPath().c_str()) != 0)
        return Fail(FileError(errno), kUninstallFailed);
    // A running service keeps running until it is stopped, then it is gone.
    const ProgramResult reload = Systemctl({"daemon-reload"});
    if (reload.exitCode != 0)
        return Fail(ProgramError(reload), kUninstallFailed);
    return 0;
}

int Commands::Start() {
    if (!CheckName(kStartFailed))
        return 1;
    if (!UnitExists())
        return Fail(RemovedButRunning() ? kErrorServiceMarkedForDelete : kErrorServiceDoesNotExist,
                    kStartFailed);
    if (Systemctl({"is-active", "--quiet", UnitName()}).exitCode == 0)
        return Fail(kErrorServiceAlreadyRunning, kStartFailed);
    // For a unit of type notify systemctl returns only once the service has reported ready or
    // failed, so this command may wait as long as the start routine does.
    const ProgramResult started = Systemctl({"start", UnitName()});
    if (started.exitCode != 0)
        return Fail(ProgramError(started), kStartFailed);
    return 0;
}

int Commands::Stop() {
    if (!CheckName(kStopFailed))
        return 1;
    // A unit whose file is gone but which still runs can be stopped as well; that is what ends a
    // service uninstalled while running.
    if (!UnitExists() && !RemovedButRunning())
        return Fail(kErrorServiceDoesNotExist, kStopFailed);
    if (Systemctl({"is-active", "--quiet", UnitName()}).exitCode != 0)
        return Fail(kErrorServiceNotActive, kStopFailed);
    const ProgramResult stopped = Systemctl({"stop", UnitName()});
    if (stopped.exitCode != 0)
        return Fail(ProgramError(stopped), kStopFailed);
    return 0;
}

// --- The run under systemd ---------------------------------------------------------------

// SIGTERM may reach any thread of the process; the handler only writes a byte into a
// pipe that the watcher thread reads.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    // The handler may interrupt code that has just failed and not yet read errno, so the value is
    // put back. A full pipe loses the byte without harm, as unread stop bytes are already waiting.
    const int savedErrno = errno;
    const char byte = 'T';
    [[maybe_unused]] ssize_t n = write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

class ServiceRun {
  public:
    explicit ServiceRun(const ServiceDefinition& service) : service_(service) {}

    int Run() {
        // The pipe exists before the handlers are installed, as they write to it. It is
        // non-blocking so that the handler can never hang in the thread it interrupted.
        if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return 1;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Many system calls interrupted by the signal then resume instead of failing with EINTR in
        // the service's code.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &previousTerm_);
        sigaction(SIGINT, &action, &previousInt_);
        // The watcher runs before the start routine does, so a stop is heard even while the
        // service is still starting.
        std::thread watcher([this] { Watch(); });

        const int rc = Serve();

        // This byte ends the watcher. It must be joined before the pipe is closed, and the earlier
        // handlers are put back first too, so that a later signal does not write to a closed
        // descriptor.
        const char quit = 'Q';
        [[maybe_unused]] ssize_t n = write(g_stopPipe[1], &quit, 1);
        watcher.join();
        sigaction(SIGTERM, &previousTerm_, nullptr);
        sigaction(SIGINT, &previousInt_, nullptr);
        close(g_stopPipe[0]);
        close(g_stopPipe[1]);
        g_stopPipe[0] = g_stopPipe[1] = -1;
        return rc;
    }

  private:
    // Returns the exit code: 0 after a requested stop, 2 when the start was refused because of the
    // settings, 1 for other failures. The stop routine runs on each path, also after a failed
    // start, so it must cope with a service only partly started.
    int Serve() {
        const bool started = service_.start ? service_.start() : false;
        if (!started) {
            WriteLog("PROGRAM: class init error/StartServiceThread", 1);
            if (service_.stop)
                service_.stop();
            std::lock_guard<std::mutex> lock(mutex_);
            // Stopped while it started: that is a stop, not a failure.
            return stopRequested_ ? 0 : StartRefusedForSettings() ? 2 : 1;
        }
        // The lock is held over both the test and the message. Watch sets the flag and sends
        // STOPPING under the same lock, so READY can never follow STOPPING.
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stopRequested_ && sd_notify(0, "READY=1") < 0) {
            // systemd cannot be told: it would take the service for hung, so it ends.
            stopRequested_ = true;
            // Released before the stop routine, which may take long, so that the watcher can still
            // take the lock and see the quit byte. With the flag set, a signal arriving now is
            // ignored.
            lock.unlock();
            WriteLog("PROGRAM: program exit/KillService", 1);
            if (service_.stop)
                service_.stop();
            return 1;
        }
        // The flag is tested before sleeping, so a stop that came during the start is not missed
        // although its wake-up is already past.
        stopChanged_.wait(lock, [this] { return stopRequested_; });
        lock.unlock();
        if (service_.stop)
            service_.stop();
        return 0;
    }

    void Watch() {
        for (;;) {
            struct pollfd pfd {
                g_stopPipe[0], POLLIN, 0
            };
            // Sleeps without a time limit; only a byte in the pipe or an error ends the wait.
            if (poll(&pfd, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            char byte = 0;
            // One byte at a time, so each signal and the final quit byte get a turn of their own.
            // When nothing could be read the loop goes back to poll.
            const ssize_t n = read(g_stopPipe[0], &byte, 1);
            if (n <= 0)
                continue;
            if (byte == 'Q')
                return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Only the first stop counts: a repeated SIGTERM or SIGINT neither logs nor calls
                // requestStop again.
                if (stopRequested_)
                    continue;
                stopRequested_ = true;
                sd_notify(0, "STOPPING=1");
            }
            // The lock is already released here, so the service's own code never runs under it.
            // requestStop is called on the watcher thread and must be able to run while the start
            // routine is still busy on the other one.
            WriteLog("PROGRAM: program exit/KillService", 1);
            // The waits of a start still running end on this at once; the stop routine
            // itself runs only after the start has returned.
            if (service_.requestStop)
                service_.requestStop();
            stopChanged_.notify_all();
        }
    }

    const ServiceDefinition& service_;
    std::mutex mutex_;
    std::condition_variable stopChanged_;
    bool stopRequested_ = false;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

int Commands::Run() {
    // Only systemd starts the service; by hand the program says how to.
    const char* socket = std::getenv("NOTIFY_SOCKET");
    // systemd sets this variable for units of type notify, the type that ServiceUnitText writes.
    // The empty format is enough, as this error has a fixed text.
    if (socket == nullptr || *socket == '\0')
        return Fail(kErrorFailedServiceControllerConnect, "");
    return ServiceRun(service_).Run();
}

// Never set back, so it holds for the rest of the process. Atomic, so the mark may be set from a
// thread other than the one running Serve.
std::atomic<bool> g_refusedForSettings{false};

}  // namespace

// Changes the exit code only when called before the start routine returns false: Serve then
// returns 2 instead of 1.
void MarkStartRefusedForSettings() {
    g_refusedForSettings = true;
}

bool StartRefusedForSettings() {
    return g_refusedForSettings;
}

// The named errors have fixed texts and ignore the format; any other number is put into the
// format, or into "Error %d" when the format is empty.
std::string ServiceErrorText(int error, std::string_view format) {
    switch (error) {
        case kErrorAccessDenied:
            return "Access is denied. You do not have access rights.\n";
        case kErrorServiceAlreadyRunning:
            return "An instance of the service is already running.\n";
        case kErrorServiceDoesNotExist:
            return "The specified service does not exist as an installed service.\n";
        case kErrorServiceNotActive:
            return "The service has not been started.\n";
        case kErrorFailedServiceControllerConnect:
            return std::string("The service process could not connect to the service controller.\n") +
                   "Use the '-start' to start the service.\n";
        case kErrorServiceMarkedForDelete:
            return "The specified service has been marked for deletion.\n";
        case kErrorServiceExists:
            return "The specified service already exists.\n";
        default:
            return FormatNumber(format.empty() ? std::string_view("Error %d\n") : format, error);
    }
}

std::string ServiceUsageText(std::string_view programName) {
    return "Usage: " + std::string(programName) + ".exe -[start|stop|install|uninstall] [ServiceName]\r\n";
}

std::vector<std::string> CommandLineToArgv(std::string_view commandLine) {
    std::vector<std::string> args;
    std::size_t i = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < commandLine.size()) {
        while (i < commandLine.size() && isBlank(commandLine[i])) ++i;
        if (i >= commandLine.size())
            break;
        // Quotes switch blank splitting off and on and are dropped themselves; there is no escape
        // for them. The line a "b c"d "" gives three arguments: a, b cd and an empty one. A quote
        // left open runs to the end of the line.
        std::string arg;
        bool quoted = false;
        while (i < commandLine.size() && (quoted || !isBlank(commandLine[i]))) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                arg += commandLine[i];
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool IsValidServiceName(std::string_view name) {
    // With the limit of 200 the name plus ".service" stays below the 255 bytes Linux file systems
    // commonly allow for a file name.
    if (name.empty() || name.size() > 200)
        return false;
    // The first character is held to a stricter rule, so that no name starts with a hyphen, like
    // an option, or with a dot.
    if (!std::isalnum(static_cast<unsigned char>(name[0])) && name[0] != '_')
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-' && c != '.' && c != ':')
            return false;
    }
    return true;
}

std::string ServiceUnitText(const ServiceDefinition& service, const std::string& programPath,
                            const std::string& account) {
    // Control characters become blanks, because a line end in the display name would start a new
    // directive. The path and the account are not cleaned here: the caller must have checked them,
    // as Install does.
    std::string description = service.displayName;
    for (char& c : description)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    std::ostringstream unit;
    unit << "[Unit]\n"
         << "Description=" << EscapeUnitValue(description) << "\n"
         << "Wants=network-online.target\n"
         << "After=network-online.target\n"
         << "\n"
         << "[Service]\n"
         // Ready is told only once the start routine succeeded, which waits for the
         // database as long as it takes.
         << "Type=notify\n"
         << "NotifyAccess=main\n"
         << "TimeoutStartSec=infinity\n"
         << "ExecStart=" << QuoteUnitArgument(programPath) << " -service\n"
         << "User=" << account << "\n"
         << "LimitNOFILE=" << kServiceOpenFiles << "\n"
         << "\n"
         << "[Install]\n"
         << "WantedBy=multi-user.target\n";
    return unit.str();
}

int ServiceCommandLine(int argc, const char* const* argv, const ServiceDefinition& service,
                       const ServiceEnvironment& environment) {
    std::ostream& out = environment.out != nullptr ? *environment.out : std::cout;
    // -1 tells the caller that no service command was given; the other returns are exit codes.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return -1;
    const std::string_view first = argv[1];
    if (first.empty() || first[0] != '-') {
        out << ServiceUsageText(service.name);
        out.flush();
        return 0;
    }
    // A second argument replaces the defined service name, so one program can be installed under
    // several names.
    const std::string name = argc >= 3 && argv[2] != nullptr ? std::string(argv[2]) : service.name;
    Commands commands(service, environment, name);
    // The hyphen is cut off and the letter case ignored: -Install and -install are the same
    // command.
    const std::string command = Lower(first.substr(1));
    if (command == "service")
        return commands.Run();
    if (command == "start")
        return commands.Start();
    if (command == "stop")
        return commands.Stop();
    if (command == "install")
        return commands.Install();
    if (command == "uninstall")
        return commands.Uninstall();
    return 0;
}

}  // namespace sk
