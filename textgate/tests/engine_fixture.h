// The engine against a throw-away database of either backend: device rows, SMS rows, and
// waits on what the service writes back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "textgate/engine/gsm_ports.h"

namespace textgate::testing {

namespace db = dorvik::db;

struct DeviceSpec {
    int type = kSerialModem;
    std::string portName = "Modem";
    std::string deviceName;
    int maxSmsLength = 67;
    int repeatAfterError = 2;
    int checkNewSmsRate = 0;  // no listing unless a test wants one
    // Seconds without an answer before the device is reopened: long, so that a slow
    // machine never reaches it unless a test shortens it to watch the reopening.
    int timeOut = 30;
    std::string comPortName;
    std::string initCommand;
    std::string mask;
    std::string serverAddress = "127.0.0.1";
    int serverPort = 0;
    std::string user = "user";
    std::string password = "secret";
    int module = 0;
    std::string srcAddr;
    int bindType = 0;
    int window = 1;
    int enquireLink = 55;
    bool statusReport = false;
    bool enabled = true;
    bool dataLog = false;
};

// Generous ceilings: the waits return as soon as the condition holds, and a loaded machine
// (the whole suite in parallel on two cores) may take many seconds for a reconnection.
constexpr int kWaitCeilingMs = 30000;

bool WaitUntil(const std::function<bool()>& condition, int ms = kWaitCeilingMs);

class EngineTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    int AddDevice(const DeviceSpec& row);
    int AddSms(const std::string& phone, const std::string& text, int channel = 0);
    void Start();
    void Stop();

    int SmsState(int key);
    bool WaitState(int key, int state, int ms = kWaitCeilingMs);
    int DeviceStateOf(int device);
    // Received rows (InOut 0) in key order: "phone|text".
    std::vector<std::string> Received();
    // Every log the service wrote during the test (its day log and the devices' logs).
    std::string AllLogs();

    std::unique_ptr<dorvik::test::TestDatabase> db_;
    std::unique_ptr<db::Connection> conn_;
    bool started_ = false;
    std::string oldDir_, dir_;
};

}  // namespace textgate::testing
