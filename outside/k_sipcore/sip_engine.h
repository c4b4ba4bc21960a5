// The SIP library's engine: one thread owns the linphone core and runs every command the
// program sends; the program's thread only posts work and waits for the answer.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace k_sipcore {

class SipEngine {
  public:
    SipEngine();
    ~SipEngine();
    SipEngine(const SipEngine&) = delete;
    SipEngine& operator=(const SipEngine&) = delete;

    // Runs one command given as JSON text and gives the answer object (always with RES).
    Json::Value run(const std::string& commandText);

    // How long a command waits for the stack's thread.
    static constexpr std::chrono::milliseconds kCommandTimeout{5000};
    // How often the stack runs when no command wakes it: SIP and media timers, and how
    // soon an incoming INVITE becomes an event.
    static constexpr std::chrono::milliseconds kTick{5};

    struct Stack;  // lives on the stack's thread only

  private:
    Json::Value post(std::function<Json::Value(Stack&)> work);
    void threadMain();
    void startThread();
    void stopThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Stack&)>> queue_;
    bool stopping_ = false;
    std::thread thread_;
    std::unique_ptr<Stack> stack_;
    bool initialised_ = false;  // touched by the caller's thread only
};

}  // namespace k_sipcore
