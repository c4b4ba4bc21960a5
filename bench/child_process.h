// A program a benchmark runs as a child process: copied into a folder of its own with its
// ini file, started there without a display and its servers on loopback, stopped at the
// end.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Starts a program as a child process working in `dir`, without a display (a service then
// runs without its window), its servers bound to loopback; the child's id. The first
// argument is the program: a path, or a name looked up in PATH.
inline pid_t StartInFolder(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
        ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The program copied into `dir`, run there without arguments.
inline pid_t StartInFolder(const std::filesystem::path& dir, const std::string& program) {
    return StartInFolder(dir, std::vector<std::string>{(dir / program).string()});
}

// Ends a child: SIGTERM, and SIGKILL when it still runs five seconds later.
inline void StopChild(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A program run as a child in a folder of its own (its ini file, day log and data beside
// it); the child stopped and the folder removed with the object.
class ChildInFolder {
  public:
    explicit ChildInFolder(const std::string& tag)
        : dir(std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ChildInFolder() {
        Stop();
        std::filesystem::remove_all(dir);
    }
    ChildInFolder(const ChildInFolder&) = delete;
    ChildInFolder& operator=(const ChildInFolder&) = delete;

    // Copies the file into the folder under the name.
    void Copy(const std::filesystem::path& from, const std::string& name) const {
        std::filesystem::copy_file(from, dir / name, std::filesystem::copy_options::overwrite_existing);
    }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    // Copies the program into the folder, writes its ini file (the program's name and
    // ".ini") beside it and starts it there.
    void Start(const std::filesystem::path& program, const std::string& ini) {
        const std::string name = program.filename().string();
        Copy(program, name);
        Write(name + ".ini", ini);
        pid = StartInFolder(dir, name);
    }
    void Stop() {
        StopChild(pid);
        pid = -1;
    }

    const std::filesystem::path dir;
    pid_t pid = -1;
};

}  // namespace bench
