// A small HTTP server on 127.0.0.1 standing in for the web services the programs call (map
// services, the photo server): every request is recorded and answered by the test's
// handler, one thread per connection.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvik::test {

struct StubReply {
    int status = 200;
    std::string body;
    bool neverAnswer = false;  // keep the connection open and silent until the client gives up
};

struct StubRequest {
    std::string target;         // path and query as sent
    std::string userAgent;      // the User-Agent header
    std::string authorization;  // the Authorization header
    std::string method;         // "GET", "POST"...
    std::string contentType;    // the Content-Type header
    std::string body;           // as long as its Content-Length says
};

class StubHttpServer {
  public:
    using Handler = std::function<StubReply(const std::string& target)>;

    explicit StubHttpServer(Handler handler);
    ~StubHttpServer();
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    std::string BaseUrl() const;
    std::vector<StubRequest> Requests() const;
    std::vector<std::string> Targets() const;

  private:
    void AcceptLoop();
    void Serve(int connection);

    Handler handler_;
    int listener_ = -1;
    int stopEvent_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> connections_;
    std::vector<StubRequest> requests_;
};

}  // namespace dorvik::test
