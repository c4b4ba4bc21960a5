// The SMPP centre of the tests (smsc/centre.js on the npm package "smpp") as a child
// process: its events as JSON values, its commands as JSON lines.
#pragma once

#include <json/json.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace textgate::testing {

class SmscCentre {
  public:
    SmscCentre();
    ~SmscCentre();
    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    const std::string& Failure() const { return failure_; }

    void Command(const Json::Value& command);
    std::vector<Json::Value> Events(const std::string& name);
    // Waits until `count` events of that name have come.
    bool WaitEvents(const std::string& name, std::size_t count, int ms = 30000);

  private:
    void Read();
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
    std::string failure_;
    std::mutex lock_;
    std::vector<Json::Value> events_;
    std::thread reader_;
};

}  // namespace textgate::testing
