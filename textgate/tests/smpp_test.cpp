// The SMS service against a real SMPP 3.4 centre (smsc/centre.js): binds, concatenated
// submits, states from the responses, receipts, incoming SMS, the centre's own requests,
// broken links, malformed PDUs and the window of unanswered submits.
#include <gmock/gmock.h>

#include "textgate/device/sms_calls.h"
#include "textgate/tests/engine_fixture.h"
#include "textgate/tests/smsc_centre.h"

namespace textgate::testing {
namespace {

// Runs the SMS engine against a scripted SMPP centre, once for each database backend. Every test
// adds a device row that points at the centre's port before it calls Start, then drives the centre
// with JSON commands built on this helper. Results are read from two sides: the events the centre
// reports, and the SMS and device states in the database. Both sides change while the engine's
// work goes on, so the tests wait for an event or a state before the step that depends on it.
Json::Value Cmd(const char* name) {
    Json::Value v;
    v["cmd"] = name;
    return v;
}

// Adds the centre to the engine fixture. The centre lives as long as the test object, so its event
// list keeps growing across a Stop and a new Start within one test.
class SmppTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to leave by
        // itself before it demands a running centre.
        if (IsSkipped())
            return;
        ASSERT_TRUE(centre_.Running()) << centre_.Failure();
    }
    // Returns the key that DeviceStateOf takes. A bindType of 1 gives a transceiver bind; with 0
    // the last bind reported is a transmitter. The window limits the submits left unanswered at
    // one time.
    int AddCentre(int bindType = 0, int window = 1, int maxLength = 67, bool dataLog = false) {
        DeviceSpec row;
        row.type = kSmppCentre;
        row.portName = "SMPP";
        row.serverPort = centre_.Port();
        row.user = "taxi";
        row.password = "pw";
        row.srcAddr = "TAXI";
        row.bindType = bindType;
        row.window = window;
        row.maxSmsLength = maxLength;
        row.dataLog = dataLog;
        return AddDevice(row);
    }
    SmscCentre centre_;
};

TEST_P(SmppTest, BothBindsSubmitConcatenatedPartsAndTakeTheirStatesFromTheResponses) {
    // The centre's events add up over both passes. Each pass sends three parts and one single SMS,
    // so 4 submits are expected after the first and 8 after the second.
    for (int bindType : {0, 1}) {
        SCOPED_TRACE(bindType);
        // Without this the second pass would also start the device of the first one.
        conn_->exec("DELETE FROM DeviceState");
        AddCentre(bindType, 1, 65);
        std::string text;
        // With a limit of 65, two parts hold at most 130 characters, so 150 need a third. The ten
        // characters of the other SMS fit in one submit.
        for (int i = 0; i < 150; ++i) text += static_cast<char>('A' + i % 26);
        const int longSms = AddSms("+79001234567", text);
        const int shortSms = AddSms("+79001234568", "Такси ждёт");
        Start();
        ASSERT_TRUE(WaitState(longSms, calls::kSent));
        ASSERT_TRUE(WaitState(shortSms, calls::kSent));
        const auto binds = centre_.Events("bind");
        EXPECT_EQ(binds.back()["kind"].asString(), bindType == 1 ? "transceiver" : "transmitter");
        EXPECT_EQ(binds.back()["system_id"].asString(), "taxi");
        std::vector<Json::Value> parts, single;
        // The centre reports a submit before it answers, but its report may still be on its way.
        ASSERT_TRUE(centre_.WaitEvents("submit", 4u * (bindType + 1)));
        for (const Json::Value& s : centre_.Events("submit"))
            (s["destination_addr"].asString() == "+79001234567" ? parts : single).push_back(s);
        ASSERT_EQ(parts.size(), 3u * (bindType + 1)) << single.size();
        std::string joined;
        // Only the last three parts belong to this pass: in the second there are six, and the loop
        // starts at index 3.
        for (std::size_t i = parts.size() - 3; i < parts.size(); ++i) {
            const Json::Value& p = parts[i];
            // Bit 0x40 of esm_class says that the message starts with a user data header; data
            // coding 8 is UCS-2, expected here even for Latin letters.
            EXPECT_EQ(p["esm_class"].asInt() & 0x40, 0x40);
            EXPECT_EQ(p["data_coding"].asInt(), 8);
            ASSERT_EQ(p["udh"].size(), 1u);
            const Json::Value& ie = p["udh"][0];
            // The header element is the one for concatenated SMS: identifier 0, length 3, then the
            // reference, the number of parts and this part's number. The reference must be the
            // same in all three parts or a phone could not join them.
            EXPECT_EQ(ie[0].asInt(), 0);
            EXPECT_EQ(ie[1].asInt(), 3);
            EXPECT_EQ(ie[2].asInt(), parts[parts.size() - 3]["udh"][0][2].asInt());
            EXPECT_EQ(ie[3].asInt(), 3);
            // Part numbers count from 1: with six parts collected, index 3 gives 3 - 3 + 1 = 1.
            EXPECT_EQ(ie[4].asUInt(), i - (parts.size() - 3) + 1);
            EXPECT_EQ(p["source_addr"].asString(), "TAXI");
            joined += p["message"].asString();
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(single.back()["esm_class"].asInt(), 0);
        EXPECT_EQ(single.back()["message"].asString(), "Такси ждёт");
        Stop();
    }
}

TEST_P(SmppTest, RefusedSubmitFailsTheSmsAndReceiptsAreMatchedByTheCentresId) {
    AddCentre();
    Start();
    Json::Value refuse = Cmd("refuse");
    refuse["count"] = 1;
    centre_.Command(refuse);
    const int refused = AddSms("+79001230001", "refused");
    // Waiting for the failure here makes sure that the single refusal is used up before the next
    // two SMS are queued.
    ASSERT_TRUE(WaitState(refused, calls::kSendError));
    const int delivered = AddSms("+79001230002", "delivered");
    const int lost = AddSms("+79001230003", "lost");
    ASSERT_TRUE(WaitState(delivered, calls::kSent));
    ASSERT_TRUE(WaitState(lost, calls::kSent));
    for (const Json::Value& s : centre_.Events("submit")) {
        // The refused submit was never accepted, so it gets no receipt.
        if (s["status"].asInt() != 0)
            continue;
        Json::Value receipt = Cmd("receipt");
        receipt["message_id"] = s["message_id"];
        // A receipt travels the other way, so the submit's destination becomes its source.
        receipt["source_addr"] = s["destination_addr"];
        receipt["stat"] = s["destination_addr"].asString() == "+79001230002" ? "DELIVRD" : "UNDELIV";
        centre_.Command(receipt);
    }
    // State 10 follows from DELIVRD and 14 from UNDELIV.
    EXPECT_TRUE(WaitState(delivered, 10));
    EXPECT_TRUE(WaitState(lost, 14));
    EXPECT_TRUE(centre_.WaitEvents("deliver_sm_resp", 2));
}

TEST_P(SmppTest, IncomingCyrillicSmsIsStoredAndAcknowledged) {
    const int device = AddCentre(1);
    Start();
    // State 1 means bound; before that the centre has no link on which to send the SMS.
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    Json::Value incoming = Cmd("incoming");
    incoming["source_addr"] = "79001112233";
    incoming["text"] = "Заберите меня с Ленина 5, it's cold";
    centre_.Command(incoming);
    ASSERT_TRUE(WaitUntil([&] { return !Received().empty(); }));
    // The centre sends the number without a plus, and it is stored with one.
    EXPECT_THAT(Received(), ::testing::ElementsAre("+79001112233|Заберите меня с Ленина 5, it's cold"));
    ASSERT_TRUE(centre_.WaitEvents("deliver_sm_resp", 1));
    EXPECT_EQ(centre_.Events("deliver_sm_resp").front()["status"].asInt(), 0);
}

TEST_P(SmppTest, IncomingLongSmsIsStoredOnceJoinedByPartNumber) {
    const int device = AddCentre(1);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    Json::Value parts = Cmd("incoming_parts");
    parts["source_addr"] = "+79004445566";
    parts["reference"] = 7;
    // Part 2 goes first on purpose: joining in order of arrival would give the halves the wrong
    // way round.
    for (const auto& [number, text] : {std::pair{2, "вторая половина"}, std::pair{1, "Первая половина, "}}) {
        Json::Value part;
        part["number"] = number;
        part["text"] = text;
        parts["parts"].append(part);
    }
    centre_.Command(parts);
    // Each part is acknowledged by itself, though together they make one stored SMS.
    ASSERT_TRUE(centre_.WaitEvents("deliver_sm_resp", 2));
    ASSERT_TRUE(WaitUntil([&] { return !Received().empty(); }));
    EXPECT_THAT(Received(), ::testing::ElementsAre("+79004445566|Первая половина, вторая половина"));
}

TEST_P(SmppTest, CentresRequestsAreAnsweredAndMalformedStreamsReconnect) {
    const int device = AddCentre(1);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    // An enquire_link arriving in three pieces is answered with its own sequence number.
    centre_.Command(Cmd("pieces"));
    ASSERT_TRUE(centre_.WaitEvents("enquire_link_resp", 1));
    EXPECT_EQ(centre_.Events("enquire_link_resp").front()["sequence"].asInt(), 4242);
    // An unknown command gets generic_nack.
    centre_.Command(Cmd("unknown"));
    ASSERT_TRUE(centre_.WaitEvents("generic_nack", 1));
    EXPECT_EQ(centre_.Events("generic_nack").front()["sequence"].asInt(), 77);
    // Status 3 is the protocol's code for an invalid command id.
    EXPECT_EQ(centre_.Events("generic_nack").front()["status"].asInt(), 3);
    // unbind gets unbind_resp and a close; the link is made and bound again.
    centre_.Command(Cmd("unbind"));
    ASSERT_TRUE(centre_.WaitEvents("unbind_resp", 1));
    // Bind events are counted from the start of the test: the first is the original link, then one
    // more follows each break, up to 4 after the drop.
    ASSERT_TRUE(centre_.WaitEvents("bind", 2));
    // A length no PDU can have closes; so does a dropped link. Both bind again.
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    centre_.Command(Cmd("badlength"));
    ASSERT_TRUE(centre_.WaitEvents("bind", 3));
    // The centre can report a bind before the engine has handled the response, so the bind event
    // alone does not show that the link is ready to be broken again.
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    centre_.Command(Cmd("drop"));
    ASSERT_TRUE(centre_.WaitEvents("bind", 4));
    const int key = AddSms("+79001234567", "after all that");
    EXPECT_TRUE(WaitState(key, calls::kSent));
}

TEST_P(SmppTest, ThePasswordReachesNoLogNotEvenInTheBindsDump) {
    const int device = AddCentre(0, 1, 67, true);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 1; }));
    // The centre must really have received the password, or its absence from the logs would prove
    // nothing.
    EXPECT_EQ(centre_.Events("bind").front()["password"].asString(), "pw");
    Stop();
    const std::string logs = AllLogs();
    // Shows that the dump of outgoing data was written, so the searches below have something to
    // look through.
    EXPECT_NE(logs.find(" OUT("), std::string::npos);
    EXPECT_EQ(logs.find("70 77 00"), std::string::npos);  // "pw" and its end in the hex dump
    // An empty string would be found at position 0 of any text, so a database without a password
    // is checked with a byte that the logs should not contain.
    EXPECT_EQ(logs.find(db_->def().password.empty() ? "\x01" : db_->def().password), std::string::npos);
}

TEST_P(SmppTest, DeviceStateFollowsTheLinkFromClosedToBoundToShutDown) {
    // The centre is away at first, then answers its bind slowly.
    centre_.Command(Cmd("pause"));
    ASSERT_TRUE(centre_.WaitEvents("done", 1));
    Json::Value delay = Cmd("bind_delay");
    // The delay holds the device between connected and bound long enough for polling to catch
    // state 2.
    delay["ms"] = 600;
    centre_.Command(delay);
    const int device = AddCentre();
    Start();
    std::vector<int> seen;
    // Polls until the wanted state and notes each change on the way; a state read twice in a row
    // is recorded once.
    auto follow = [&](int until) {
        return WaitUntil([&] {
            const int s = DeviceStateOf(device);
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
            return s == until;
        });
    };
    ASSERT_TRUE(follow(3));
    centre_.Command(Cmd("resume"));
    ASSERT_TRUE(follow(1));
    Stop();
    seen.push_back(DeviceStateOf(device));
    // The column's default before the first write is 0.
    if (seen.front() == 0)
        seen.erase(seen.begin());
    // In order: no connection, connected but not bound, bound, and stopped.
    EXPECT_THAT(seen, ::testing::ElementsAre(3, 2, 1, 0));
}

TEST_P(SmppTest, UnansweredSubmitsAreBoundedByTheWindow) {
    for (int window : {1, 3}) {
        SCOPED_TRACE(window);
        conn_->exec("DELETE FROM DeviceState");
        // Removes the SMS of the previous pass, which would otherwise wait in the queue beside the
        // five new ones.
        conn_->exec("DELETE FROM SMS");
        Json::Value silent = Cmd("silent");
        silent["on"] = true;
        centre_.Command(silent);
        const std::size_t before = centre_.Events("submit").size();
        AddCentre(1, window);
        for (int i = 0; i < 5; ++i) AddSms("+7900123456" + std::to_string(i), "window");
        Start();
        ASSERT_TRUE(centre_.WaitEvents("submit", before + static_cast<std::size_t>(window)));
        // Reaching the window is only half of the check: the pause gives a submit too many the
        // time to arrive. Five SMS are queued, more than either window lets through.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(centre_.Events("submit").size() - before, static_cast<std::size_t>(window));
        Stop();
        silent["on"] = false;
        centre_.Command(silent);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SmppTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace textgate::testing
