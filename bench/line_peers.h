// Peers of the line-protocol benchmarks: a loopback client connection, a send that
// finishes on a non-blocking socket, and the minimal epoll line-echo server the drivers'
// server is measured against.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>

namespace bench {

// Thousands of peers need as many descriptors as the hard limit allows.
inline void RaiseOpenFileLimit() {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// A connection to the port on 127.0.0.1 without Nagle's delay; -1 when refused.
inline int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Makes the connection non-blocking and watches it for input.
inline void WatchReadable(int epollFd, int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

// The next line from a blocking socket, CR LF included; "" after ten seconds of silence or
// when the peer closed.
inline std::string ReadLine(int fd) {
    std::string line;
    for (;;) {
        char ch;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return "";
        if (::recv(fd, &ch, 1, 0) != 1) return "";
        line += ch;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return line;
    }
}

// Sends the whole text; on a full non-blocking socket it waits for room, and gives up when
// none comes within a second.
inline void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
            continue;
        }
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// A minimal line-echo server: one thread, epoll, every complete line sent back as it is.
class EchoServer {
public:
    EchoServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd_, SOMAXCONN);
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        epollFd_ = ::epoll_create1(0);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listenFd_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
        thread_ = std::thread([this] { Run(); });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        for (auto& [fd, buffer] : buffers_) ::close(fd);
        ::close(epollFd_);
        ::close(listenFd_);
    }
    int port() const { return port_; }

private:
    void Run() {
        epoll_event events[256];
        char buf[65536];
        while (!stop_) {
            int n = ::epoll_wait(epollFd_, events, 256, 100);
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == listenFd_) {
                    int c;
                    while ((c = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                        int one = 1;
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        epoll_event ev{};
                        ev.events = EPOLLIN;
                        ev.data.fd = c;
                        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, c, &ev);
                        buffers_[c];
                    }
                    continue;
                }
                ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
                    ::close(fd);
                    buffers_.erase(fd);
                    continue;
                }
                std::string& in = buffers_[fd];
                in.append(buf, static_cast<std::size_t>(got));
                std::size_t end = in.rfind("\r\n");
                if (end == std::string::npos) continue;
                SendAll(fd, in.substr(0, end + 2));
                in.erase(0, end + 2);
            }
        }
    }

    int listenFd_ = -1, epollFd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::unordered_map<int, std::string> buffers_;
    std::thread thread_;
};

}  // namespace bench
