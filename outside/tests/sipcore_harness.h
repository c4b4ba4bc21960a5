// What the SIP library's tests and benchmark drive it with: the library loaded in this
// process as the program loads it, a peer instance in a child process, sipp scenarios,
// loopback ports and WAV files.
#pragma once

#include "database/testsupport/children.h"
#include "outside/k_sipcore/k_sipcore.h"

#include <json/json.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sipcore_harness {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, v);
}

// Text that does not parse, an empty answer included, gives a null value. Reading "RES" from it
// then yields an empty string, which equals neither "0" nor "1", so a test comparing the result
// fails instead of throwing.
inline Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    if (!r->parse(text.data(), text.data() + text.size(), &v, &errors))
        return Json::Value();
    return v;
}

// A UDP port on loopback nobody holds right now.
inline int freeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed sin_port asks the kernel to pick the port at bind, and getsockname then reads
    // back which one it chose. The socket is closed before returning, so the port is found but not
    // reserved: the caller should bind it soon.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// One event in the form both Library::waitFor and Peer::waitFor return, so tests treat the two
// sides alike.
struct Event {
    int code = 0;
    int line = 0;
    std::string text;
};

// The library as the program holds it: loaded by file name, events through a pipe.
class Library {
  public:
    explicit Library(const std::string& path) {
        // RTLD_NOW resolves the symbols here, so a missing dependency fails in the constructor and
        // not at some later call. RTLD_LOCAL keeps the library's names out of the rest of the
        // process; its entry point is reached through dlsym alone.
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(::dlerror());
        process_ = reinterpret_cast<decltype(process_)>(::dlsym(handle_, "K_PROCESS_DATA"));
        if (!process_ || ::pipe(pipe_) != 0)
            throw std::runtime_error("no K_PROCESS_DATA");
    }
    ~Library() {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    // The write end of the pipe. Tests pass its number as HWND in INIT_TRANSPORT, and waitFor
    // reads the events from the other end.
    int eventFd() const { return pipe_[1]; }

    // The length passed includes the terminating NUL. The return value is taken as the number of
    // answer bytes; zero or less becomes an empty string, which command() turns into a null value.
    std::string raw(const std::string& command) {
        std::vector<char> answer(4096, '\0');
        const int n = process_(command.c_str(), static_cast<int>(command.size() + 1), answer.data(),
                               static_cast<int>(answer.size()));
        return std::string(answer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    }
    Json::Value command(const Json::Value& c) { return parse(raw(compact(c))); }

    // The next event with `code` (others seen on the way are kept in `seen`).
    std::optional<Event> waitFor(int code, std::chrono::milliseconds timeout = 5s) {
        // The deadline is fixed once, so unrelated events arriving in between do not prolong the
        // wait.
        const auto deadline = Clock::now() + timeout;
        // Events read during earlier waits come first, oldest first, so the order in which a test
        // asks for different codes need not match the order of their arrival. Each match is
        // removed: two events of the same code satisfy two calls. Waiting for a code that no event
        // carries works as a pause that still collects events.
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->code == code) {
                Event e = *it;
                pending_.erase(it);
                return e;
            }
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{pipe_[0], POLLIN, 0};
            // A time-out or an interrupted poll both land here; the loop recomputes the time left
            // and decides there whether to give up.
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
                continue;
            Event e;
            // On the pipe an event is a fixed-size record followed by textSize bytes of text with
            // no terminator. Both parts must be consumed together, or the next record would be
            // read from the middle of this one's text.
            k_sipcore::EventRecord r{};
            if (!readAll(&r, sizeof r))
                return std::nullopt;
            e.code = r.code;
            e.line = r.line;
            e.text.resize(r.textSize);
            if (r.textSize && !readAll(e.text.data(), r.textSize))
                return std::nullopt;
            // The history in seen gets every event read, the wanted one too, while pending_ gets
            // only those still to be asked for.
            seen.push_back(e);
            if (e.code == code)
                return e;
            pending_.push_back(e);
        }
    }
    // Called before each test so that an event left from the previous one cannot satisfy a wait.
    // It drops what waitFor has already read; bytes still in the pipe are left for the next wait.
    void forget() {
        pending_.clear();
        seen.clear();
    }

    std::vector<Event> seen;

  private:
    // A read from a pipe may return fewer bytes than asked, so this repeats until the buffer is
    // full. It blocks without regard to waitFor's deadline; end of file or an error gives false.
    bool readAll(void* buffer, size_t size) {
        auto* p = static_cast<char*>(buffer);
        while (size) {
            const ssize_t n = ::read(pipe_[0], p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    void* handle_ = nullptr;
    int (*process_)(const char*, int, char*, int) = nullptr;
    int pipe_[2] = {-1, -1};
    std::vector<Event> pending_;
};

// A child process whose stdin we write and whose stdout we read line by line.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
          bool quiet = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            throw std::runtime_error("pipe");
        // A log named for this process is its own; a child writes one only when told. What
        // the child starts with is made here: between its fork and its program it only
        // moves descriptors (see children.h).
        std::vector<std::string> environment = dorvik::test::ChildEnvironment(env, {"K_SIPCORE_LOG"});
        std::vector<std::string> arguments = argv;
        const std::vector<char*> args = dorvik::test::ExecList(arguments),
                                 envp = dorvik::test::ExecList(environment);
        // Opened before the fork, so the child has only to duplicate it. The close-on-exec flag is
        // not copied by dup2, so descriptors 1 and 2 stay open in the new program while this one
        // closes.
        const int null = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        pid_ = ::fork();
        // If execve fails the child leaves with code 127, through _exit so that the parent's exit
        // handlers and buffered output are not run twice. The failure shows in the parent as a
        // non-zero exitStatus().
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            if (quiet) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            } else {
                ::dup2(out[1], 1);
            }
            ::close(in[1]);
            ::close(out[0]);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (null >= 0)
            ::close(null);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps the writing end of the child's input and the reading end of its output.
        // Its own copy of the output's writing end has to be closed, or read would never report
        // end of file after the child exits.
        in_ = in[1];
        out_ = out[0];
    }
    ~Child() {
        if (in_ >= 0)
            ::close(in_);
        // Closing the input above lets a child that reads until end of file leave by itself. It
        // gets 3 s for that, then SIGTERM and 2 s more, then SIGKILL. A pid_ of -1 means
        // finished() has already collected it.
        if (pid_ > 0 && !finished(3s)) {
            ::kill(pid_, SIGTERM);
            if (!finished(2s))
                ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    void closeInput() {
        ::close(in_);
        in_ = -1;
    }
    void send(const std::string& line) {
        // The newline completes the command for the reader, so `line` must not contain one. A
        // write that takes only part of the line counts as a failure too.
        const std::string l = line + "\n";
        if (::write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
            throw std::runtime_error("peer gone");
    }
    // The next output line starting with `prefix`; other lines are kept for later calls.
    std::optional<std::string> waitLine(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            for (auto it = lines_.begin(); it != lines_.end(); ++it)
                if (it->rfind(prefix, 0) == 0) {
                    std::string l = *it;
                    lines_.erase(it);
                    return l;
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            // End of file ends the wait at once instead of using up the time-out. Complete lines
            // read before it have already been searched; a last piece without a newline is never
            // returned.
            if (n <= 0)
                return std::nullopt;
            // A read can end anywhere in a line, so the tail waits in partial_ for its newline.
            // For example "READY\nEVE" yields the line "READY" and leaves "EVE" for the next read
            // to continue.
            partial_.append(buffer, static_cast<size_t>(n));
            for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
                lines_.push_back(partial_.substr(0, nl));
                partial_.erase(0, nl + 1);
            }
        }
    }
    // Asks every 20 ms whether the child has exited, and collects it when it has. False means the
    // time ran out, and the child is then still uncollected.
    bool finished(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // This is the raw wait status, not the exit code: code 1 reads as 256 on Linux.
                // Only a normal exit with code 0 gives 0, which is what the tests compare with.
                exitStatus_ = status;
                pid_ = -1;
                return true;
            }
            if (r < 0)
                return true;
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 20);  // the child's exit has no descriptor to wait on
        }
        return false;
    }
    // Stays -1 until finished() has collected the child, so call that first.
    int exitStatus() const { return exitStatus_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int exitStatus_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

// The second phone: k_sipcore_peer in a child process.
class Peer {
  public:
    Peer(const std::string& peerPath, const std::vector<std::string>& env = {}) : child_({peerPath}, env) {
        // Waiting for this line ensures the peer is running before the first command is sent.
        if (!child_.waitLine("READY", 10s))
            throw std::runtime_error("the peer did not start");
    }
    // Answers carry no number tying them to a command; the next "ANSWER " line is taken, so
    // commands go one at a time. Events printed meanwhile stay in the child's line list for
    // waitFor. No answer in time gives a null value.
    Json::Value command(const Json::Value& c, std::chrono::milliseconds timeout = 8s) {
        child_.send(compact(c));
        const auto line = child_.waitLine("ANSWER ", timeout);
        return line ? parse(line->substr(7)) : Json::Value();
    }
    std::optional<Event> waitFor(int code, std::chrono::milliseconds timeout = 5s) {
        // The blank after the code matters: without it, waiting for code 1 would also match code
        // 12.
        const auto line = child_.waitLine("EVENT " + std::to_string(code) + " ", timeout);
        if (!line)
            return std::nullopt;
        Event e;
        e.code = code;
        const auto rest = line->substr(7 + std::to_string(code).size());
        const auto blank = rest.find(' ');
        e.line = std::stoi(rest.substr(0, blank));
        e.text = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        return e;
    }

  private:
    Child child_;
};

// A sipp scenario from outside/k_sipcore/sipp, run once against `target` (empty: it waits
// as a server).
inline std::unique_ptr<Child> sipp(const std::string& folder, const std::string& scenario, int port,
                                   const std::string& target = {}, int calls = 1) {
    // The -m count makes sipp exit once that many calls are done, and -timeout bounds a run whose
    // calls never come. Its output is discarded, so the outcome is read through finished() and
    // exitStatus(), not waitLine().
    std::vector<std::string> argv{"/usr/bin/sipp",
                                  "-sf",
                                  folder + "/" + scenario,
                                  "-i",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(port),
                                  "-mp",
                                  std::to_string(freeUdpPort()),
                                  "-m",
                                  std::to_string(calls),
                                  "-nostdin",
                                  "-timeout",
                                  "20",
                                  "-s",
                                  "101"};
    if (!target.empty())
        argv.push_back(target);
    return std::make_unique<Child>(argv, std::vector<std::string>{}, true);
}

// Numbers travel as strings, as in the other command builders. The hwnd is a descriptor number,
// normally Library::eventFd(); peers are started with the default 0.
inline Json::Value initCommand(int localPort, int maxCalls, int hwnd = 0) {
    Json::Value c;
    c["CMD"] = "INIT_TRANSPORT";
    c["SIPpublic_addr"] = "";
    c["SIPbound_addr"] = "127.0.0.1";
    c["SIPServerPort"] = "";
    c["SIPLocalPort"] = std::to_string(localPort);
    c["AEC"] = "0";
    c["CNG"] = "0";
    c["VAD"] = "0";
    c["AGC"] = "0";
    c["HWND"] = std::to_string(hwnd);
    c["MAX_CALLS"] = std::to_string(maxCalls);
    return c;
}

// With withoutRegistration set, the server is only where numbers are dialled, and the tests expect
// no registrar there.
inline Json::Value regCommand(const std::string& user, const std::string& server, bool withoutRegistration,
                              const std::string& password = "") {
    Json::Value c;
    c["CMD"] = "REG_SERVER";
    c["SIPUserName"] = user;
    c["SIPPassword"] = password;
    c["SIPServer"] = server;
    c["SIPUserDomain"] = "";
    c["SIPHeaderChannelNameDef"] = "X-Channel";
    c["SIPForceContact"] = "";
    c["SIPRegTimeOut"] = "60";
    c["SIPWhithoutReg"] = withoutRegistration ? "1" : "0";
    return c;
}

inline Json::Value lineCommand(const char* name, int line) {
    Json::Value c;
    c["CMD"] = name;
    c["LINE"] = std::to_string(line);
    return c;
}

// A mono 16-bit tone, what the peer's "microphone" says.
inline void writeToneWav(const std::string& path, int seconds = 5, int rate = 8000) {
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataSize = samples * 2;
    std::ofstream f(path, std::ios::binary);
    // Integers are written in the machine's own byte order, which matches WAV's little-endian
    // fields only on a little-endian host. The u32 and u16 readers in checkWav rely on the same.
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36. Five seconds at 8000 Hz are 40000 samples, 80000 data bytes, so
    // 80036 is written here.
    u32(36 + dataSize);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataSize);
    // A 440 Hz sine with amplitude 12000, well inside the 16-bit range and far above the peak of
    // 2000 the tests look for in a recording.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / rate))));
}

struct WavCheck {
    bool valid = false;
    std::string why;
    int channels = 0;
    int rate = 0;
    double seconds = 0;
    double peak = 0;  // highest absolute sample, 0..32767
};

// Reads a 16-bit PCM WAV file: chunks walked with their sizes checked against the file.
inline WavCheck checkWav(const std::string& path) {
    WavCheck w;
    std::ifstream f(path, std::ios::binary);
    // A file that does not exist or is still empty gives no bytes and so fails the header check
    // below, which lets a test call this repeatedly until the recording is finished.
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        std::uint32_t v;
        // Copied with memcpy because the offset need not be aligned. Neither reader checks bounds;
        // the callers below do that first.
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        std::uint16_t v;
        std::memcpy(&v, &bytes[at], 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0) {
        w.why = "no RIFF WAVE header";
        return w;
    }
    size_t at = 12;
    int bits = 0;
    while (at + 8 <= bytes.size()) {
        const std::string id(&bytes[at], 4);
        const std::uint32_t size = u32(at + 4);
        // Checked before any of the chunk's content is read, so a header announcing more data than
        // has been written is reported here.
        if (at + 8 + size > bytes.size()) {
            w.why = "chunk " + id + " runs past the end";
            return w;
        }
        // At least 16 bytes are required because the fields read below reach up to the bits per
        // sample at offset 14 of the content.
        if (id == "fmt " && size >= 16) {
            if (u16(at + 8) != 1) {
                w.why = "not PCM";
                return w;
            }
            w.channels = u16(at + 10);
            w.rate = static_cast<int>(u32(at + 12));
            bits = u16(at + 22);
        } else if (id == "data") {
            // Until a fmt chunk has been read bits is 0, so a data chunk that comes first is
            // refused. This also rules out division by zero in the length below.
            if (bits != 16 || w.channels < 1 || w.rate <= 0) {
                w.why = "no 16-bit fmt before data";
                return w;
            }
            const size_t count = size / 2;
            for (size_t i = 0; i < count; ++i)
                w.peak = std::max(
                    w.peak, std::fabs(static_cast<double>(static_cast<std::int16_t>(u16(at + 8 + 2 * i)))));
            // Samples of all channels are counted together, hence the division by channels: 80000
            // bytes of mono at 8000 Hz are 40000 samples, or 5 s.
            w.seconds = static_cast<double>(count) / w.channels / w.rate;
            w.valid = true;
            return w;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte that it does not
        // count: a 5-byte chunk advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    w.why = "no data chunk";
    return w;
}

}  // namespace sipcore_harness
