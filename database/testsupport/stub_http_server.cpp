/*
 * Accepts loopback connections on one thread and serves a single request on each in a thread of
 * its own: read it, record it, ask the handler, reply, close. The threads share the lists of
 * requests and of threads, both guarded by lock_, and stopEvent_, which wakes them at destruction.
 * The handler runs on the connection threads, possibly several at once, so it must guard its own
 * state.
 */
#include "database/testsupport/stub_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <stdexcept>

#include "database/testsupport/line_client.h"

namespace dorvik::test {
namespace {

// send may take only part of the data, so this loops from where it left off. MSG_NOSIGNAL turns a
// client that hung up into a false result instead of a SIGPIPE that would end the test program.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The key carries the CR LF before the name, so a name matches only at the start of a line, in
// either case. For "Content-Length: 12" the value begins after the 17 characters of the key and
// the spaces. Empty when the header is absent.
std::string HeaderValue(const std::string& head, const char* name) {
    const std::string key = std::string("\r\n") + name + ":";
    for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(head.c_str() + at, key.c_str(), key.size()) != 0)
            continue;
        std::size_t begin = head.find_first_not_of(' ', at + key.size());
        std::size_t end = head.find("\r\n", at + 2);
        return head.substr(begin, end - begin);
    }
    return {};
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

StubHttpServer::StubHttpServer(Handler handler) : handler_(std::move(handler)) {
    stopEvent_ = eventfd(0, EFD_CLOEXEC);
    if (stopEvent_ < 0)
        throw std::runtime_error("stub server: no socket");
    const LoopbackListener listener = ListenOnLoopback(64);
    if (listener.fd < 0)
        throw std::runtime_error("stub server: cannot listen on loopback");
    listener_ = listener.fd;
    port_ = listener.port;
    // Started last, since the loop uses both descriptors at once. Clients may connect before it
    // runs: the kernel queues them on the listening socket.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

StubHttpServer::~StubHttpServer() {
    const uint64_t one = 1;
    (void)!write(stopEvent_, &one, sizeof one);
    // Joined first, so that no connection thread is added after the swap below.
    acceptThread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Taken out under the lock but joined without it: a connection thread still needs lock_ to
        // record its request.
        connections.swap(connections_);
    }
    for (auto& thread : connections) thread.join();
    close(listener_);
    close(stopEvent_);
}

std::string StubHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<StubRequest> StubHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::string> StubHttpServer::Targets() const {
    std::vector<std::string> targets;
    // Requests() takes lock_ itself, and the mutex is not recursive, so it must not be held here.
    for (const auto& request : Requests()) targets.push_back(request.target);
    return targets;
}

void StubHttpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard<std::mutex> guard(lock_);
        connections_.emplace_back([this, connection] { Serve(connection); });
    }
}

void StubHttpServer::Serve(int connection) {
    std::string head;
    char chunk[4096];
    // Waits for the client or the server's stop; false when either ended the talk.
    auto waitReadable = [&] {
        pollfd fds[2] = {{connection, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0)
            if (errno != EINTR)
                return false;
        // Nobody reads stopEvent_, so it stays readable after the one write and stops all the
        // waiting threads, not just the first.
        return fds[1].revents == 0;
    };
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable())
            break;
        ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        head.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::size_t first = head.find(' ');
    const std::size_t second = first == std::string::npos ? first : head.find(' ', first + 1);
    // Both spaces must lie in the first line. "GET /tiles/1 HTTP/1.1" has them at 3 and 12, giving
    // the 8 characters "/tiles/1"; anything else is closed unrecorded.
    if (lineEnd == std::string::npos || second == std::string::npos || second > lineEnd) {
        close(connection);
        return;
    }
    const std::string target = head.substr(first + 1, second - first - 1);
    const std::size_t headEnd = head.find("\r\n\r\n");
    // The last recv of the head may have brought the start of the body too; only the rest is read
    // below.
    std::string body = headEnd == std::string::npos ? std::string() : head.substr(headEnd + 4);
    const std::string length = HeaderValue(head.substr(0, headEnd), "Content-Length");
    const std::size_t expected = length.empty() ? 0 : static_cast<std::size_t>(std::stoul(length));
    while (body.size() < expected && waitReadable()) {
        ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        body.append(chunk, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The values follow the field order of StubRequest, where the method comes fourth.
        requests_.push_back({target, HeaderValue(head, "User-Agent"), HeaderValue(head, "Authorization"),
                             head.substr(0, first), HeaderValue(head, "Content-Type"), body});
    }

    // Called after the request is recorded and the lock released, so a handler may itself call
    // Requests() or Targets().
    const StubReply reply = handler_(target);
    if (reply.neverAnswer) {
        // Silent until the client hangs up or the test ends.
        while (waitReadable() && recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
    } else {
        SendAll(connection, "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                reply.body);
    }
    close(connection);
}

}  // namespace dorvik::test
