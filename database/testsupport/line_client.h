// A peer for the line protocols of the servers (drivers' port, statistics port): connects
// on loopback, sends lines, reads CR LF lines with a time-out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace dorvik::test {

// A port nobody holds right now on 127.0.0.1.
int FreeLoopbackPort();

// A socket listening on 127.0.0.1 at a port the kernel picks, as every stand-in server of
// the tests and benchmarks opens one: close-on-exec (the programs a test starts do not
// inherit it), with address reuse and the backlog given. fd -1 when none could be had.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};
inline LoopbackListener ListenOnLoopback(int backlog, bool nonBlocking = false) {
    LoopbackListener l;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return l;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return l;
    }
    l.fd = fd;
    l.port = ntohs(a.sin_port);
    return l;
}

class LineClient {
  public:
    // `whileWaiting` runs between reads (a window test pumps its events there).
    explicit LineClient(int port, std::function<void()> whileWaiting = {})
        : LineClient(port, nullptr, std::move(whileWaiting)) {}
    // From another address of the loopback network (127.0.0.2, ...), so a server sees
    // another peer.
    LineClient(int port, const char* source, std::function<void()> whileWaiting = {})
        : whileWaiting_(std::move(whileWaiting)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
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
    ~LineClient() { Close(); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Line(const std::string& line) { Send(line + "\r\n"); }

    // The next line without its CR LF; "" when none came in time or the server closed.
    std::string ReadLine(int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto pos = buf_.find("\r\n");
            if (pos != std::string::npos) {
                std::string line = buf_.substr(0, pos);
                buf_.erase(0, pos + 2);
                return line;
            }
            if (closed_ || std::chrono::steady_clock::now() >= end)
                return "";
            if (whileWaiting_)
                whileWaiting_();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, whileWaiting_ ? 5 : 20) <= 0)
                continue;
            char b[65536];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n <= 0)
                closed_ = true;
            else
                buf_.append(b, static_cast<std::size_t>(n));
        }
    }
    // True once the server has closed the connection (lines still buffered are dropped).
    bool Closed(int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!closed_ && std::chrono::steady_clock::now() < end) ReadLine(20);
        return closed_;
    }
    // Nothing arrives within the wait and the connection stays.
    bool Quiet(int ms = 400) { return ReadLine(ms).empty() && !closed_; }
    bool closedAlready() const { return closed_; }

  private:
    std::function<void()> whileWaiting_;
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string buf_;
};

}  // namespace dorvik::test
