/*
 * Runs the engine inside a test against a database and a folder of the test's own. SetUp makes
 * both and sets the service's timers; a test then inserts device and SMS rows through conn_, calls
 * Start, and polls the same tables for what the engine writes back. Start gives the engine the
 * definition of that same database, and started_ lets Stop be called from a test body and again
 * from TearDown. The current folder and the global log belong to the whole process, so TearDown
 * closes the one and restores the other.
 */
#include "textgate/tests/engine_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database/procedures/codes/P_SMS.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/test_database.h"

namespace textgate::testing {

bool WaitUntil(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts, and with ms at 0 it is still tested once.
    return condition();
}

void EngineTest::SetUp() {
    DORVIK_REQUIRE_BACKEND(GetParam());
    db_ = std::make_unique<dorvik::test::TestDatabase>(GetParam());
    conn_ = db_->connect();
    g_deviceTimersDueMs = 50;
    g_fetchDueMs = 50;
    g_fetchPeriodMs = 100;
    g_timeOutUnitMs = 1000;
    sk::SetAdvancedLog(1);
    // The devices write their logs into the current folder: one of the test's own.
    oldDir_ = std::filesystem::current_path().string();
    // mkdtemp writes the folder's name over the X's, so the template must be a writable array and
    // not a literal.
    char tmpl[] = "/tmp/textgate-test.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
    sk::GlobalLog().Open(dir_ + "/k_textgate.log");
}

void EngineTest::TearDown() {
    Stop();
    // dir_ is empty when SetUp ended before making the folder; there is then no log to close and
    // no folder to return to.
    if (dir_.empty())
        return;
    sk::GlobalLog().Close();
    std::filesystem::current_path(oldDir_);
    // Kept for reading when the test failed.
    if (!HasFailure())
        std::filesystem::remove_all(dir_);
}

std::string EngineTest::AllLogs() {
    std::string all;
    // The iterator promises no order of files, so callers can search the joined text but not rely
    // on which log comes first.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        std::ifstream f(e.path());
        std::stringstream ss;
        ss << f.rdbuf();
        all += ss.str();
    }
    return all;
}

int EngineTest::AddDevice(const DeviceSpec& s) {
    // The values bind by position: 24 columns, but only 22 values, because Pos (0) and
    // SendGSMCommandTimeInterval (200) are written into the statement.
    db::Recordset rs = conn_->query(
        "INSERT INTO DeviceState (Pos, isEnabled, DeviceType, PortName, DeviceName, MaxSmsLength, "
        "SMSRepeatAfterError, "
        "SendGSMCommandTimeInterval, CheckNewSMSRate, TimeOut, COMPortName, InitCommand, SMSMask, "
        "ServerAddress, "
        "ServerPort, ServerUserName, ServerPassword, ModuleNumber, src_addr, SMPPBindType, SMPPWindow, "
        "SMPPEnquireLink, "
        "StatusReportRequest, DataLog) VALUES (0, ?, ?, ?, ?, ?, ?, 200, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?) "
        "RETURNING UniKey",
        {db::Value(s.enabled ? 1 : 0), db::Value(s.type),         db::Value(s.portName),
         db::Value(s.deviceName),      db::Value(s.maxSmsLength), db::Value(s.repeatAfterError),
         db::Value(s.checkNewSmsRate), db::Value(s.timeOut),      db::Value(s.comPortName),
         db::Value(s.initCommand),     db::Value(s.mask),         db::Value(s.serverAddress),
         db::Value(s.serverPort),      db::Value(s.user),         db::Value(s.password),
         db::Value(s.module),          db::Value(s.srcAddr),      db::Value(s.bindType),
         db::Value(s.window),          db::Value(s.enquireLink),  db::Value(s.statusReport ? 1 : 0),
         db::Value(s.dataLog ? 1 : 0)});
    rs.first();
    return rs["UniKey"].asInt32();
}

int EngineTest::AddSms(const std::string& phone, const std::string& text, int channel) {
    db::Call call("P_SMS");
    call.set("@R", proc::P_SMS::Add)
        .set("@Phone", phone)
        .set("@SmsText", text)
        .set("@SmsState", 2)
        .out("@UniKey");
    // 0 means that no channel is asked for, and the parameter is then left out of the call.
    if (channel != 0)
        call.set("@Channel", channel);
    conn_->execute(call);
    return call.get("@UniKey").asInt32();
}

void EngineTest::Start() {
    TextgateSettings s;
    sk::testing::UseDatabase(s, db_->def(), 1);
    s.SMSinQueue = 5;
    s.GetNewSMSTimeInterval = 1;
    s.AdvancedLog = 1;
    Engine().Settings = s;
    ASSERT_TRUE(Engine().Start());
    // Reached only when the engine started: the assertion above returns first on failure, and Stop
    // then does nothing.
    started_ = true;
}

void EngineTest::Stop() {
    if (!started_)
        return;
    started_ = false;
    Engine().Stop();
}

int EngineTest::SmsState(int key) {
    db::Recordset rs = conn_->query("SELECT SmsState FROM SMS WHERE UniKey = ?", {db::Value(key)});
    // A missing row gives -1, so WaitState simply goes on polling.
    if (rs.empty())
        return -1;
    rs.first();
    return rs["SmsState"].asInt32();
}

bool EngineTest::WaitState(int key, int state, int ms) {
    return WaitUntil([&] { return SmsState(key) == state; }, ms);
}

int EngineTest::DeviceStateOf(int device) {
    db::Recordset rs =
        conn_->query("SELECT DeviceState FROM DeviceState WHERE UniKey = ?", {db::Value(device)});
    rs.first();
    return rs["DeviceState"].asInt32();
}

std::vector<std::string> EngineTest::Received() {
    db::Recordset rs = conn_->query("SELECT Phone, SmsText FROM SMS WHERE InOut = 0 ORDER BY UniKey");
    std::vector<std::string> out;
    for (rs.first(); !rs.eof(); rs.next()) out.push_back(rs["Phone"].asText() + "|" + rs["SmsText"].asText());
    return out;
}

}  // namespace textgate::testing
