/*
 * Runs a Node script as a child process and talks with it over two pipes: JSON lines go to its
 * standard input, and its standard output is parsed into a shared event list. The constructor
 * installs the npm package if needed, forks, starts the reader thread and waits for the event that
 * carries the port. The reader appends under a mutex and queries copy matches out under the same
 * mutex. A failed start leaves its reason in failure_ and the port at 0.
 */
#include "textgate/tests/smsc_centre.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace textgate::testing {

SmscCentre::SmscCentre() {
    const std::string dir = TEXTGATE_SMSC_DIR;
    {
        // The tests run in parallel processes, and "npm ci" starts by deleting node_modules:
        // one install at a time, and none once a parallel one has finished.
        const int lock = ::open((dir + "/.install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        // Written only after a whole install: a half-done one (killed, or raced by an older
        // run) is installed again rather than trusted.
        const std::string done = dir + "/node_modules/.complete";
        // Looked up only after the wait for the lock, so a process that waited sees the marker the
        // other one wrote.
        bool installed = std::filesystem::exists(done);
        if (!installed) {
            // A fresh machine: the package comes from npm as the lock file names it.
            const std::string install = "npm ci --prefix '" + dir + "' --no-audit --no-fund >/dev/null 2>&1";
            installed = std::system(install.c_str()) == 0;
            if (installed)
                ::close(::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
        if (lock >= 0)
            ::close(lock);
        if (!installed) {
            failure_ = "npm ci failed in " + dir;
            return;
        }
    }
    int toChild[2], fromChild[2];
    // dup2 clears close-on-exec on descriptors 0 and 1, so node keeps just those two; holding the
    // write end of its own input would hide the end of file from it.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        failure_ = "pipe";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::chdir(dir.c_str());
        ::execlp("node", "node", "centre.js", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    reader_ = std::thread([this] { Read(); });
    if (!WaitEvents("listening", 1, 20000)) {
        failure_ = "the centre did not start (is node installed?)";
        return;
    }
    port_ = Events("listening").front()["port"].asInt();
}

SmscCentre::~SmscCentre() {
    if (in_ >= 0)
        ::close(in_);
    // The child must end before the join: its exit closes the pipe's write end, which wakes the
    // reader from read. out_ is closed last, when no thread reads it.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable())
        reader_.join();
    if (out_ >= 0)
        ::close(out_);
}

void SmscCentre::Read() {
    std::string buffer;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0)
            return;
        buffer.append(buf, static_cast<std::size_t>(n));
        // A read may end mid-line: after {"a":1}, a newline and {"b", the first object is parsed
        // and {"b" waits for the next chunk.
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            Json::Value v;
            Json::CharReaderBuilder builder;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            if (reader->parse(line.data(), line.data() + line.size(), &v, &errors)) {
                std::lock_guard<std::mutex> g(lock_);
                events_.push_back(v);
            }
        }
    }
}

void SmscCentre::Command(const Json::Value& command) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string line = Json::writeString(builder, command) + "\n";
    (void)::write(in_, line.data(), line.size());
}

// Events are never removed, so counts run from the start: to await a second event of a name, pass
// 2.
std::vector<Json::Value> SmscCentre::Events(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Json::Value> out;
    for (const Json::Value& e : events_)
        if (e["event"].asString() == name)
            out.push_back(e);
    return out;
}

bool SmscCentre::WaitEvents(const std::string& name, std::size_t count, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (Events(name).size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look catches an event that came during the final sleep.
    return Events(name).size() >= count;
}

}  // namespace textgate::testing
