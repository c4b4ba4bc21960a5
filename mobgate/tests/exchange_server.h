// A small order-exchange server of our own on loopback for the client's tests: it greets
// with a random text, checks the login's pass hash, answers the login with the directories
// and every other command with a reason-7 answer, records every block it receives, and
// sends on demand whatever bytes a test hands it or drops the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "database/testsupport/line_client.h"

namespace mobgate::testing {

class TestExchangeServer {
  public:
    struct Received {
        int connection = 0;
        std::string raw;  // the block's bytes before its 0x08
        Json::Value json;
        bool followedByNul = false;
    };

    // `passHash` is what the login must carry; the directories answer a good login.
    TestExchangeServer(std::string rndStr, std::string login, std::string passHash)
        : rndStr_(std::move(rndStr)), login_(std::move(login)), passHash_(std::move(passHash)) {
        const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(8);
        listen_ = l.fd;
        port_ = l.port;
        thread_ = std::thread([this] { Run(); });
    }
    ~TestExchangeServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
        if (conn_ >= 0)
            ::close(conn_);
    }

    int port() const { return port_; }

    // What the server sends after a good login (reason 2, CommandId 0).
    void SetDirectories(Json::Value directories) {
        std::lock_guard<std::mutex> g(m_);
        directories_ = std::move(directories);
    }
    // Greeting text sent on each connection (a test may send a wrong one).
    void SetGreeting(std::string block) {
        std::lock_guard<std::mutex> g(m_);
        greeting_ = std::move(block);
    }
    // The answer to a command code: its OperationStatus, error text and Num (the OrderId
    // of the command when Num is -1).
    void SetAnswer(int code, int status, std::string error = "", int num = -1) {
        std::lock_guard<std::mutex> g(m_);
        answers_[code] = {status, std::move(error), num};
    }
    void SetSilent(int code) {
        std::lock_guard<std::mutex> g(m_);
        silent_[code] = true;
    }

    // Bytes for the current connection, sent as they are.
    void SendRaw(const std::string& bytes) {
        std::lock_guard<std::mutex> g(m_);
        outgoing_ += bytes;
    }
    // One block: the JSON, 0x08 and a NUL.
    void SendBlock(const Json::Value& v) { SendRaw(Write(v) + std::string("\x08\0", 2)); }
    void Drop() { drop_ = true; }

    std::vector<Received> Blocks() {
        std::lock_guard<std::mutex> g(m_);
        return received_;
    }
    // The commands received with a CommandStr, in order.
    std::vector<Json::Value> Commands() {
        std::vector<Json::Value> out;
        for (const Received& r : Blocks())
            if (r.json.isObject() && r.json.isMember("CommandStr"))
                out.push_back(r.json);
        return out;
    }
    int Connections() const { return connections_.load(); }
    int Logins() const { return logins_.load(); }
    bool LoggedIn() const { return loggedIn_.load(); }

    template <class F>
    static bool WaitFor(F cond, int ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return cond();
    }

    static std::string Write(const Json::Value& v) {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return Json::writeString(b, v);
    }

  private:
    struct Answer {
        int status = 0;
        std::string error;
        int num = -1;
    };

    void Run() {
        while (!stop_) {
            // A connection accepted in this round replaces the one polled: its readiness
            // says nothing of the new one, whose read would block.
            const int polled = conn_;
            pollfd p[2] = {{listen_, POLLIN, 0}, {polled, POLLIN, 0}};
            const int n = ::poll(p, polled >= 0 ? 2 : 1, 10);
            if (n > 0 && (p[0].revents & POLLIN))
                Accept();
            if (polled >= 0 && conn_ == polled && n > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadSome();
            if (conn_ >= 0)
                Flush();
            if (conn_ >= 0 && drop_.exchange(false))
                Close();
        }
    }
    void Accept() {
        const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        if (conn_ >= 0)
            Close();
        conn_ = c;
        ++connections_;
        buffer_.clear();
        std::string greeting;
        {
            std::lock_guard<std::mutex> g(m_);
            outgoing_.clear();
            greeting = greeting_;
        }
        if (greeting == "-")
            return;  // a server that never greets
        if (greeting.empty()) {
            Json::Value v;
            v["reason"] = 1;
            v["RndStr"] = rndStr_;
            greeting = Write(v);
        }
        SendRaw(greeting + std::string("\x08\0", 2));
    }
    void Close() {
        ::close(conn_);
        conn_ = -1;
        loggedIn_ = false;
    }
    void ReadSome() {
        char buf[4096];
        const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
        if (n <= 0) {
            Close();
            return;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = buffer_.find('\x08')) != std::string::npos;) {
            Received r;
            r.connection = connections_;
            r.raw = buffer_.substr(0, end);
            r.followedByNul = end + 1 < buffer_.size() && buffer_[end + 1] == '\0';
            buffer_.erase(0, end + 1 + (r.followedByNul ? 1 : 0));
            Json::CharReaderBuilder b;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(b.newCharReader());
            reader->parse(r.raw.data(), r.raw.data() + r.raw.size(), &r.json, &errors);
            {
                std::lock_guard<std::mutex> g(m_);
                received_.push_back(r);
            }
            Reply(r.json);
        }
    }
    void Reply(const Json::Value& c) {
        if (!c.isObject())
            return;
        const int code = c["CommandCode"].asInt();
        if (code == 2 && c.isMember("Login")) {
            ++logins_;
            if (c["Login"].asString() != login_ || c["PassHash"].asString() != passHash_) {
                Json::Value v;
                v["reason"] = 7;
                v["CommandId"] = 0;
                v["CommandCode"] = 2;
                v["OperationStatus"] = 1;
                v["ErrorString"] = "wrong login";
                SendBlock(v);
                drop_ = true;
                return;
            }
            loggedIn_ = true;
            Json::Value v;
            {
                std::lock_guard<std::mutex> g(m_);
                v = directories_.isObject() ? directories_ : Json::Value(Json::objectValue);
            }
            v["reason"] = 2;
            v["CommandId"] = 0;
            v["CommandCode"] = 2;
            v["OperationStatus"] = 0;
            SendBlock(v);
            // Then the word that the office is in: the client asks for what it needs.
            Json::Value in;
            in["reason"] = 1;
            in["OperationStatus"] = 0;
            SendBlock(in);
            return;
        }
        if (code == 2) {
            Json::Value v;
            {
                std::lock_guard<std::mutex> g(m_);
                v = directories_.isObject() ? directories_ : Json::Value(Json::objectValue);
            }
            v["reason"] = 2;
            v["CommandId"] = c["CommandId"];
            v["CommandCode"] = 2;
            v["OperationStatus"] = 0;
            SendBlock(v);
            return;
        }
        if (code == 9) {
            Json::Value v;
            v["reason"] = 9;
            v["CommandId"] = c["CommandId"];
            v["CommandCode"] = 9;
            v["OperationStatus"] = 0;
            v["Publisher"] = c["Publisher"];
            v["Acceptor"] = c["Acceptor"];
            v["CityId"] = c["CityId"];
            v["TariffId"] = "T" + std::to_string(c["Publisher"].asInt());
            v["PublisherFixed"] = 12.5;
            v["PublisherPercent"] = 10;
            v["PublisherReturnForeit"] = 50;
            v["ServicePercent"] = 2;
            v["ServiceFixed"] = 5;
            v["ServiceReturnForeit"] = 20.75;
            SendBlock(v);
            return;
        }
        struct Answer a;
        {
            std::lock_guard<std::mutex> g(m_);
            if (silent_.count(code))
                return;
            if (auto it = answers_.find(code); it != answers_.end())
                a = it->second;
        }
        Json::Value v;
        v["reason"] = 7;
        v["CommandId"] = c["CommandId"];
        v["CommandCode"] = code;
        v["OperationStatus"] = a.status;
        v["ErrorString"] = a.error;
        v["Num"] = a.num == -1 ? c["OrderId"].asInt() : a.num;
        if (code == 1) {
            v["UniKey"] = c["UniKey"];
            if (a.num == -1)
                v["Num"] = 700000 + c["UniKey"].asInt();
        }
        SendBlock(v);
    }
    void Flush() {
        std::string out;
        {
            std::lock_guard<std::mutex> g(m_);
            out.swap(outgoing_);
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::send(conn_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                Close();
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    std::string rndStr_, login_, passHash_;
    int listen_ = -1, conn_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false}, drop_{false}, loggedIn_{false};
    std::atomic<int> connections_{0}, logins_{0};
    std::mutex m_;
    std::string buffer_, outgoing_, greeting_;
    Json::Value directories_;
    std::map<int, Answer> answers_;
    std::map<int, bool> silent_;
    std::vector<Received> received_;
};

}  // namespace mobgate::testing
