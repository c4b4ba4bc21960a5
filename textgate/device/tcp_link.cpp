/*
 * Opens IPv4 TCP connections with a bounded wait and sends whole buffers over them. TcpConnect
 * turns the address into a sockaddr, starts a non-blocking connect and waits for its outcome;
 * failures come back as a kind and a code. TcpConnectDevice turns that result into a log line and
 * a plain descriptor. The socket stays non-blocking afterwards, so TcpSendAll must deal with a
 * full send buffer itself.
 */
#include "textgate/device/tcp_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "servicekit/logfile.h"

namespace textgate {

ConnectResult TcpConnect(const std::string& address, int port, int timeoutMs, const ConnectLines& lines) {
    ConnectResult r;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool dotted = !address.empty() && address.find_first_not_of("0123456789.") == std::string::npos;
    if (dotted) {
        sk::WriteLog(lines.byAddress, 1);
        if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
            r.failure = ConnectResult::kResolve;
            r.error = EINVAL;
            return r;
        }
    } else {
        sk::WriteLog(lines.byName, 1);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr) {
            r.failure = ConnectResult::kResolve;
            // A getaddrinfo code, not an errno.
            r.error = rc;
            return r;
        }
        sa.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        r.failure = ConnectResult::kSocket;
        r.error = errno;
        return r;
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, timeoutMs);
        int err = 0;
        socklen_t len = sizeof err;
        // poll also reports a refused connection as ready, so SO_ERROR decides whether it was
        // made.
        if (rc == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
            rc = 0;
        } else {
            // 0 from poll means that the time ran out; otherwise the socket's own error comes
            // before errno.
            errno = rc == 0 ? ETIMEDOUT : (err != 0 ? err : errno);
            rc = -1;
        }
    }
    if (rc != 0) {
        r.failure = ConnectResult::kConnect;
        // Read before close, which may change errno.
        r.error = errno;
        ::close(fd);
        return r;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    r.fd = fd;
    return r;
}

int TcpConnectDevice(const std::string& portName, const std::string& address, int port,
                     const ConnectLines& lines) {
    // The 5 seconds bound the connect, not the name lookup before it.
    const ConnectResult r = TcpConnect(address, port, 5000, lines);
    switch (r.failure) {
        case ConnectResult::kNone:
            sk::WriteLog(lines.connected, 0);
            return r.fd;
        case ConnectResult::kSocket:
            sk::WriteLog(lines.socketFailure + portName, 0);
            break;
        case ConnectResult::kResolve:
            sk::WriteLog("Error: Невозможно определить IP адрес устройства " + portName +
                             ". code: " + std::to_string(r.error),
                         0);
            break;
        case ConnectResult::kConnect:
            sk::WriteLog("Error: Невозможно подключить устройство " + portName + " к серверу " + address +
                             ":" + std::to_string(port) + ". Ошибка: " + std::to_string(r.error),
                         0);
            break;
    }
    return -1;
}

bool TcpSendAll(int fd, const char* bytes, std::size_t count, int& error) {
    std::size_t done = 0;
    while (done < count) {
        // May take only part of the bytes. MSG_NOSIGNAL turns a closed peer into EPIPE instead of
        // a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) == 1)
                continue;
            // The second is counted anew for each wait, so a slow peer that keeps reading is not
            // cut off.
            error = ETIMEDOUT;
            return false;
        }
        error = n < 0 ? errno : EPIPE;
        return false;
    }
    return true;
}

}  // namespace textgate
