// A service's program run by its tests as an operator or systemd runs it: copied with the
// modules it loads into a folder of its own (its ini file, day log and crash files land
// there), started with arguments, without a display or on a private one, and under a
// stand-in of systemd's notify socket.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "database/testsupport/children.h"

namespace sk::testing {

namespace fs = std::filesystem;

// Until the condition holds; false when it did not within `ms`.
// The bound only ends a wait that failed: a two-core machine running several programs with
// their X servers side by side may take well over fifteen seconds to show a window.
inline bool Eventually(const std::function<bool()>& cond, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Everything the program's day log holds in the folder (each day's file, "k_depot_*.log").
inline std::string DayLog(const fs::path& dir, const std::string& program) {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(program + "_", 0) != 0 || name.find(".log") == std::string::npos)
            continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        all += ss.str();
    }
    return all;
}

// Runs a command with the display; its standard output.
inline std::string OnDisplay(const std::string& display, const std::string& command) {
    // The window titles are Cyrillic: xdotool matches them only in a UTF-8 locale.
    const std::string full = "DISPLAY=" + display + " LC_ALL=C.UTF-8 " + command + " 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(full.c_str(), "r")) {
        char b[256];
        while (std::fgets(b, sizeof b, f)) out += b;
        ::pclose(f);
    }
    return out;
}

// Whether a window of that title (xdotool's pattern) is on the display.
inline bool WindowShown(const std::string& display, const std::string& title) {
    return !OnDisplay(display, "xdotool search --name '" + title + "'").empty();
}

class ServiceProcess {
  public:
    // The folder (in the temporary folder) and the files: the program first, then the
    // modules it loads from its folder.
    ServiceProcess(const std::string& folder, std::initializer_list<const char*> files)
        : dir(fs::temp_directory_path() / folder), name_(fs::path(*files.begin()).filename().string()) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* file : files) fs::copy_file(file, dir / fs::path(file).filename());
    }
    ~ServiceProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Writes the program's ini file.
    void Ini(const std::string& text) { std::ofstream(dir / (name_ + ".ini")) << text; }

    // Starts the copied program with the arguments, its ports on loopback: without a
    // display unless one is named (then in a desktop session's UTF-8 locale, as X window
    // titles are set in its encoding), as a systemd service when a notify socket is named.
    void Run(const std::vector<std::string>& args = {}, const std::string& notifySocket = "",
             const std::string& display = "") {
        // Everything the program starts with is made here: the child only execs it (see
        // children.h).
        std::vector<std::string> set{"DORVIK_BIND_ADDRESS=" + bindAddress};
        if (!notifySocket.empty())
            set.push_back("NOTIFY_SOCKET=" + notifySocket);
        if (!display.empty()) {
            set.push_back("DISPLAY=" + display);
            set.push_back("LC_ALL=C.UTF-8");
            // The session bus library that Qt loads keeps a buffer to the end.
            const std::string suppressions = (dir / "lsan.supp").string();
            std::ofstream(suppressions) << "leak:libdbus-1.so\n";
            set.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
        }
        // Under the address sanitizer a fault must reach the program's own handler.
        const char* asan = std::getenv("ASAN_OPTIONS");
        set.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":handle_segv=0");
        std::vector<std::string> env = dorvik::test::ChildEnvironment(
            set, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET"});
        std::vector<std::string> arguments{(dir / name_).string()};
        arguments.insert(arguments.end(), args.begin(), args.end());
        const std::vector<char*> argv = dorvik::test::ExecList(arguments), envp = dorvik::test::ExecList(env);
        // What the program tells whoever started it.
        const std::string errors = (dir / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits for the end; the exit status, or -1 when it outlived the wait.
    int WaitExit(int ms) {
        if (pid <= 0)
            return -1;
        int status = -1;
        if (!Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms))
            return -1;
        pid = -1;
        return status;
    }
    // Sends SIGTERM and waits for the exit; false when the program outlived the wait or
    // did not end with 0.
    bool Terminate(int ms) {
        ::kill(pid, SIGTERM);
        const int status = WaitExit(ms);
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A start that must be refused: runs the program and waits for its end. The exit code
    // (-1 when it went on running) and whether its standard error and its day log both say
    // `said`.
    struct Refusal {
        int exit = -1;
        bool told = false;
    };
    Refusal RunRefused(const std::string& said, int ms = 15000) {
        Run();
        const int status = WaitExit(ms);
        Refusal r;
        if (status != -1)
            r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.told = Stderr().find(said) != std::string::npos && Log().find(said) != std::string::npos;
        return r;
    }

    // Everything the day log holds, its days in order.
    std::string Log() const {
        ReadOn();
        std::string all;
        for (const auto& [name, file] : followed_)
            if (file)
                all += file->text;
        return all;
    }
    // The crash files the program left in its folder (crash_<date>.log and the dumps).
    std::vector<std::string> CrashFiles() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("crash", 0) == 0 || name.find(".DMP") != std::string::npos)
                found.push_back(name);
        }
        return found;
    }
    // What the program wrote to its standard error.
    std::string Stderr() const {
        std::ifstream f(dir / "stderr.txt", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Whether the day log says `text` within the wait. A busy server's log grows to
    // megabytes, and the wait looks every few milliseconds: each look reads and searches only
    // what the log gained since the last.
    bool LogHas(const std::string& text, int ms = 15000) const {
        for (auto& [name, file] : followed_)
            if (file)
                file->searched = 0;
        return Eventually(
            [&] {
                ReadOn();
                for (auto& [name, file] : followed_) {
                    if (!file)
                        continue;
                    // A line being written may have held the start of the text at the last look.
                    const std::size_t from =
                        file->searched >= text.size() ? file->searched - text.size() + 1 : 0;
                    file->searched = file->text.size();
                    if (file->text.find(text, from) != std::string::npos)
                        return true;
                }
                return false;
            },
            ms);
    }
    // The day log's lines without their time stamps.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line.size() > 20 ? line.substr(20) : "");
        }
        return out;
    }

    const fs::path dir;
    pid_t pid = -1;
    // DORVIK_BIND_ADDRESS of the next Run.
    std::string bindAddress = "127.0.0.1";

  private:
    // A day log file as read so far, and how far LogHas has searched it. Held open, so that
    // a file removed and written anew (a test clearing the log of an earlier run) is never
    // taken for the one read: the old one's inode stays taken while it is held.
    struct Followed {
        Followed() = default;
        Followed(const Followed&) = delete;
        Followed& operator=(const Followed&) = delete;
        ~Followed() {
            if (fd >= 0)
                ::close(fd);
        }
        int fd = -1;
        std::string text;
        std::size_t searched = 0;
    };
    // Reads what each of the program's day log files gained since the last call.
    void ReadOn() const {
        std::map<std::string, fs::path> present;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(name_ + "_", 0) == 0 && name.find(".log") != std::string::npos)
                present.emplace(name, e.path());
        }
        for (auto it = followed_.begin(); it != followed_.end();)
            it = present.count(it->first) ? std::next(it) : followed_.erase(it);
        for (const auto& [name, path] : present) {
            auto& file = followed_[name];
            struct stat onDisk {
            }, held{};
            if (::stat(path.c_str(), &onDisk) != 0)
                continue;
            if (!file || file->fd < 0 || ::fstat(file->fd, &held) != 0 || held.st_ino != onDisk.st_ino ||
                held.st_dev != onDisk.st_dev ||
                static_cast<std::size_t>(onDisk.st_size) < file->text.size()) {
                file = std::make_unique<Followed>();
                file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (file->fd < 0)
                    continue;
            }
            char buf[65536];
            ssize_t n;
            while ((n = ::pread(file->fd, buf, sizeof buf, static_cast<off_t>(file->text.size()))) > 0)
                file->text.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::string name_;
    // By file name: the day's date in it puts the days in order.
    mutable std::map<std::string, std::unique_ptr<Followed>> followed_;
};

// systemd's side played by a datagram socket: what the service tells it, in order.
class FakeNotifySocket {
  public:
    explicit FakeNotifySocket(const fs::path& path) : path_(path.string()) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~FakeNotifySocket() { ::close(fd_); }
    FakeNotifySocket(const FakeNotifySocket&) = delete;
    FakeNotifySocket& operator=(const FakeNotifySocket&) = delete;
    bool bound() const { return bound_; }
    const std::string& path() const { return path_; }
    // The next message, or "" when none came within the wait.
    std::string Next(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return "";
        char b[4096];
        const ssize_t n = ::recv(fd_, b, sizeof b, 0);
        return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : "";
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace sk::testing
