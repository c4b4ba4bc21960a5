// What the photo server's tests share: a raw HTTP peer on loopback, curl as the real
// client, and the server started in this process on a throw-away database.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"
#include "depot/program.h"
#include "depot/settings.h"
#include "depot/web_server.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/test_database.h"

namespace depot::testing {

namespace fs = std::filesystem;

inline bool WaitFor(const std::function<bool()>& cond, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

inline std::string Base64(const std::string& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

inline std::string RandomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A peer that sends raw bytes and reads until the server closes.
class RawClient {
  public:
    // `source`: another address of the loopback network (127.0.0.2, ...), so the server
    // sees another peer.
    explicit RawClient(int port, int rcvBuf = 0, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (rcvBuf > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Ends this side of the connection (HTTP allows it after the request); reading goes on.
    void EndSending() { ::shutdown(fd_, SHUT_WR); }
    // Goes away with the reply unread: the system answers the server's next bytes with a
    // reset.
    void Abandon() {
        ::close(fd_);
        fd_ = -1;
    }
    // Everything until the server closes; `closed` tells whether it did within the wait.
    std::string ReadAll(int ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!closed_ && std::chrono::steady_clock::now() < end) ReadSome(20);
        return got_;
    }
    // Reads what comes within the wait.
    const std::string& ReadSome(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) {
            char b[65536];
            const ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n <= 0)
                closed_ = true;
            else
                got_.append(b, static_cast<std::size_t>(n));
        }
        return got_;
    }
    bool closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string got_;
};

// Runs curl; its standard output (and error, with `withErrors`) and exit code.
struct CurlResult {
    int code = -1;
    std::string out;
};
inline CurlResult Curl(const std::string& args, bool withErrors = false) {
    const std::string cmd = "curl -s -S --max-time 30 " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    CurlResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char b[65536];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) r.out.append(b, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The 401 reply, line by line.
inline const std::string& AuthRequiredReply() {
    static const std::string reply =
        "HTTP/1.0 401 Authorization Required\r\n"
        "WWW-Authenticate: Basic realm=\"Picture server authorization\"\r\n"
        "Connection: close\r\n"
        "Content-Type: text/html; charset=windows-1251\r\n"
        "\r\n"
        "<HTML>\r\n<HEAD>\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
        "<title>Autentification required</title>\r\n</HEAD>\r\n<BODY>\r\nAutentification "
        "required\r\n<BODY>\r\n"
        "</HTML>\r\n";
    return reply;
}

inline const std::string& NotFoundReply() {
    static const std::string reply =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=windows-1251\r\nContent-length: "
        "111\r\n\r\n"
        "<html><head><title>Not Found</title></head><body>Sorry, the object you requested was not "
        "found.</body>"
        "</html>\r\n";
    return reply;
}

// The server of this process on a database of the test's own, its photos in a folder of
// the test's own.
class ServerFixture {
  public:
    // The folder, the settings and the server's options, without starting it.
    void Prepare(const dorvik::db::ConnectionDef& def, const std::string& name) {
        oldDir_ = fs::current_path();
        dir = fs::temp_directory_path() / ("depot-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);  // the day log lands here
        DepotSettings& s = Settings();
        s = DepotSettings{};
        sk::testing::UseDatabase(s, def, 1);
        s.UpdateServerPropertiesInterval = 1;
        s.AdvancedLog = 1;
        s.Port = 0;
        s.KeepAlive = true;
        ServerFolder() = dir.string();
        WebServer().bindAddress = "127.0.0.1";
        WebServer().SetIdleTimeoutSeconds(120);
        ClearShutdownRequest();
    }
    // `configure` changes the settings before the server reads them.
    void Start(const dorvik::db::ConnectionDef& def, const std::string& name,
               const std::function<void(DepotSettings&)>& configure = {}) {
        Prepare(def, name);
        if (configure)
            configure(Settings());
        started_ = ProgramStart();
        ASSERT_TRUE(started_);
        ASSERT_TRUE(WaitFor([] { return WebServer().BoundPort() != 0; })) << Log();
        port = WebServer().BoundPort();
        base = "http://127.0.0.1:" + std::to_string(port);
    }
    void Stop() {
        if (started_)
            ProgramStop();
        started_ = false;
        sk::GlobalLog().Close();
        if (!oldDir_.empty())
            fs::current_path(oldDir_);
        fs::remove_all(dir);
    }
    std::string Log() const {
        for (auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("k_depot_", 0) == 0)
                return ReadFile(e.path());
        }
        return "";
    }
    // One request on a connection of its own; the whole reply.
    std::string Exchange(const std::string& request, const char* source = nullptr) {
        RawClient c(port, 0, source);
        c.Send(request);
        return c.ReadAll();
    }
    static std::string Get(const std::string& target, const std::string& credentials = "") {
        std::string r = "GET " + target + " HTTP/1.1\r\nHost: x\r\n";
        if (!credentials.empty())
            r += "Authorization: Basic " + Base64(credentials) + "\r\n";
        return r + "\r\n";
    }

    fs::path dir;
    int port = 0;
    std::string base;

  private:
    fs::path oldDir_;
    bool started_ = false;
};

}  // namespace depot::testing
