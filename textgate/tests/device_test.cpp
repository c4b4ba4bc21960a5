// The device base without a device: the reply parser on answers as modems and gateways
// write them, the splitting of texts into parts, number masks, and the PDU announced to
// AT+CMGS. A fake host records the database writes instead of making them.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>

#include "textgate/device/device.h"
#include "textgate/device/sms_calls.h"
#include "textgate/engine/gsm_ports.h"
#include "textgate/pdu/sms_message.h"

namespace textgate::testing {
namespace {

using ::testing::ElementsAre;

struct FakeHost : DeviceHost {
    std::vector<std::string> writes;
    bool storeFails = false;
    // Only the SMS states: the device's own state rows are not what these tests look at.
    void QueueWrite(db::Call call) override {
        if (call.get("@R").asInt() != 8)
            writes.push_back(call.text());
    }
    bool StoreNow(db::Call& call) override {
        if (storeFails)
            return false;
        writes.push_back(call.text());
        return true;
    }
    void Repaint() override {}
    sys::Event* ExitEvent() override { return &exit; }
    sys::Event exit{sys::ResetMode::kManual};
};

class FakeDevice final : public k_textgate_base_class {
  public:
    using k_textgate_base_class::k_textgate_base_class;
    bool InitDevice() override { return true; }
    int SendData(const char* bytes, std::size_t count) override {
        sent.emplace_back(bytes, count);
        return static_cast<int>(count);
    }
    bool CloseDevice() override {
        IsOpen = false;
        return true;
    }
    void Feed(const std::string& bytes) { TakeInput(bytes.data(), bytes.size()); }
    void Queue(DeviceCommand c) {
        sys::CriticalSectionGuard g(QueueLock);
        Commands.push_back(std::move(c));
    }
    std::vector<std::string> sent;

  protected:
    int InputFd() const override { return -1; }
    void OnInput() override {}
    void LogOpenFailure() override {}
    std::string ThreadFailureLine() const override { return {}; }
    const char* ThreadStopLines(bool) const override { return ""; }
};

// A device opens its port log in the current folder: the tests give it one of their own, so
// that nothing is left in the build's folders.
class InFolderOfItsOwn : public ::testing::Test {
  protected:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/textgate-device.XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

  private:
    std::filesystem::path oldDir_;
    std::filesystem::path dir_;
};
using ReplyParserTest = InFolderOfItsOwn;
using DeviceTest = InFolderOfItsOwn;

DeviceRow Row(int type, const std::string& name = {}) {
    DeviceRow r;
    r.UniKey = 7;
    r.DeviceType = type;
    r.DeviceName = name;
    r.PortName = "test";
    r.SMSRepeatAfterError = 1;
    r.TimeOut = 30;
    return r;
}

DeviceCommand Command(int kind, int state, const std::string& text = "AT\r\n") {
    DeviceCommand c;
    c.Kind = kind;
    c.State = state;
    c.Text = text;
    c.UniKey = 42;
    c.KeyText = "42";
    c.Phone = "+79001234567";
    return c;
}

TEST_F(ReplyParserTest, FinalAnswersCloseTheAwaitedCommandOnlyWhenTheyAreWholeAnswerLines) {
    struct Case {
        const char* name;
        int type;
        const char* deviceName;
        int kind;
        int state;
        const char* input;
        bool closed;     // the command left the queue
        int stateAfter;  // when it stayed
    };
    const Case cases[] = {
        {"modem OK", kSerialModem, "", kInitCommand, kSent, "AT\r\r\nOK\r\n", true, 0},
        {"modem ERROR", kSerialModem, "", kInitCommand, kSent, "\r\nERROR\r\n", true, 0},
        {"+CME ERROR", kSerialModem, "", kInitCommand, kSent, "\r\n+CME ERROR: 10\r\n", true, 0},
        {"+CMS ERROR on a part repeats it", kSerialModem, "", kSmsPart, kSent, "\r\n+CMS ERROR: 500\r\n",
         false, kWaiting},
        {"answer not complete yet", kSerialModem, "", kInitCommand, kSent, "\r\nO", false, kSent},
        {"PORTECH numeric success", kNetworkGateway, "PORTECH", kInitCommand, kSent, "\r\n0\r\n", true, 0},
        {"PORTECH listing line beginning with 0 is no answer", kNetworkGateway, "PORTECH", kListSms, kSent,
         "\r\n+CMGL: 1,0,,20\r\n0791448720003023240DD0E474D81C0EBB0100000111\r\n", false, kSent},
        {"serial modem named PORTECH keeps OK", kSerialModem, "PORTECH", kInitCommand, kSent, "\r\n0\r\n",
         false, kSent},
        {"prompt moves the part on", kSerialModem, "", kSmsPart, kHeaderSent, "\r\n> ", false, kPromptSeen},
        {"stray > does not hide an OK", kSerialModem, "", kInitCommand, kSent, "> \r\nOK\r\n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        FakeDevice device(Row(c.type, c.deviceName), host);
        device.Init();
        device.Queue(Command(c.kind, c.state));
        device.Feed(c.input);
        const auto commands = device.CommandsSnapshot();
        if (c.closed) {
            EXPECT_TRUE(commands.empty());
        } else {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].State, c.stateAfter);
        }
    }
}

TEST_F(ReplyParserTest, PromptTogetherWithAnOkTakesOnlyThePrompt) {
    FakeHost host;
    FakeDevice device(Row(kSerialModem), host);
    device.Init();
    device.Queue(Command(kSmsPart, kHeaderSent));
    device.Queue(Command(kInitCommand, kSent));
    device.Feed("\r\n> \r\nOK\r\n");
    const auto commands = device.CommandsSnapshot();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].State, kPromptSeen);
    EXPECT_EQ(device.InBufferSnapshot(), "");
}

TEST_F(ReplyParserTest, PartsOfOneSmsWriteSentOnlyForTheLastAndSendErrorAfterTheLastTry) {
    FakeHost host;
    FakeDevice device(Row(kSerialModem), host);
    device.Init();
    host.writes.clear();
    DeviceCommand first = Command(kSmsPart, kSent);
    first.PartCount = 2;
    first.PartNumber = 1;
    device.Queue(first);
    device.Feed("\r\n+CMGS: 1\r\n\r\nOK\r\n");
    EXPECT_TRUE(host.writes.empty());
    DeviceCommand last = first;
    last.PartNumber = 2;
    device.Queue(last);
    device.Feed("\r\n+CMGS: 2\r\n\r\nOK\r\n");
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0], calls::SetSmsState(42, calls::kSent).text());
    // SMSRepeatAfterError 1: the first error sends the part again from its AT+CMGS, the
    // second gives the SMS up.
    device.IsOpen = true;
    device.Queue(Command(kSmsPart, kSent, "again"));
    device.Feed("\r\nERROR\r\n");
    ASSERT_EQ(device.CommandsSnapshot().size(), 1u);
    EXPECT_EQ(device.CommandsSnapshot()[0].Attempts, 1);
    device.SendCommandToPort();
    EXPECT_EQ(device.sent.back().rfind("AT+CMGS=", 0), 0u);
    device.Feed("\r\n> ");
    device.SendCommandToPort();
    EXPECT_EQ(device.sent.back().back(), '\x1A');
    device.Feed("\r\nERROR\r\n");
    EXPECT_TRUE(device.CommandsSnapshot().empty());
    EXPECT_EQ(host.writes.back(), calls::SetSmsState(42, calls::kSendError).text());
}

TEST_F(ReplyParserTest, GatewayLoginAnswersEachPromptAndChoosesItsModule) {
    FakeHost host;
    DeviceRow row = Row(kNetworkGateway);
    row.ServerUserName = "admin";
    row.ServerPassword = "pw";
    row.ModuleNumber = 2;
    FakeDevice device(row, host);
    device.Init();
    device.IsOpen = true;
    device.Queue(Command(kLogin, kWaiting, ""));
    const std::pair<const char*, const char*> steps[] = {
        {"Welcome\r\nusername:", "admin\r\n"}, {"password:", "pw\r\n"}, {"\r\n]", "module2\r\n"}};
    for (const auto& [prompt, answer] : steps) {
        device.Feed(prompt);
        device.SendCommandToPort();
        ASSERT_FALSE(device.sent.empty());
        EXPECT_EQ(device.sent.back(), answer);
    }
    device.Feed("\r\nmodule 3.\r\n");
    EXPECT_FALSE(device.LoggedIn);
    device.Feed("\r\nmodule 2.\r\n");
    EXPECT_TRUE(device.LoggedIn);
    device.SendCommandToPort();
    EXPECT_EQ(device.sent.back(), "AT\r\n");
}

TEST_F(ReplyParserTest, StoredPartsAreDeletedOnlyAfterTheirRowWasStored) {
    FakeHost host;
    host.storeFails = true;
    FakeDevice device(Row(kSerialModem), host);
    device.Init();
    // One message at index 4 from +79001112233, UCS-2 "Hi".
    auto list = [&] {
        device.Queue(Command(kListSms, kSent, "AT+CMGL=4\r"));
        device.Feed(
            "\r\n+CMGL: 4,1,,18\r\n0004"
            "0B919700112132F3"
            "0008"
            "42503041509021"
            "04"
            "00480069\r\n\r\nOK\r\n");
    };
    list();
    for (const DeviceCommand& c : device.CommandsSnapshot()) EXPECT_NE(c.Kind, kDeleteSms);
    host.storeFails = false;
    list();
    const auto commands = device.CommandsSnapshot();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Text, "AT+CMGD=4\r");
    ASSERT_FALSE(host.writes.empty());
    EXPECT_NE(host.writes.back().find("+79001112233"), std::string::npos);
    EXPECT_NE(host.writes.back().find("Hi"), std::string::npos);
}

TEST_F(DeviceTest, AtCmgsCountsThePduWithoutTheServiceCentreAddress) {
    for (const char* centre : {"", "+79010000000"}) {
        SCOPED_TRACE(centre);
        FakeHost host;
        DeviceRow row = Row(kSerialModem);
        row.serviceCenterAddress = centre;
        FakeDevice device(row, host);
        device.Init();
        device.IsOpen = true;
        device.Queue(Command(kSmsPart, kWaiting, "hello"));
        device.SendCommandToPort();
        const std::string pdu = device.CommandsSnapshot().at(0).Pdu;
        const int scaOctets = std::stoi(pdu.substr(0, 2), nullptr, 16);
        EXPECT_EQ(scaOctets, *centre ? 7 : 0);
        EXPECT_EQ(device.sent.at(0), "AT+CMGS=" + std::to_string(pdu.size() / 2 - 1 - scaOctets) + "\r");
    }
}

TEST_F(DeviceTest, InitialisationIsQueuedFirstAndNeverTwice) {
    FakeHost host;
    DeviceRow row = Row(kSerialModem);
    row.InitCommand = "AT+CNMI=2,1";
    FakeDevice device(row, host);
    device.Init();
    device.Queue(Command(kSmsPart, kWaiting, "waiting part"));
    device.PushATInitCommand();
    device.PushATInitCommand();
    std::vector<std::string> texts;
    for (const DeviceCommand& c : device.CommandsSnapshot()) texts.push_back(c.Text);
    EXPECT_THAT(texts, ElementsAre("AT\r\n", "ATE0\r\n", "AT+CMGF=0\r\n", "AT+CSCS=\"UCS2\"\r\n",
                                   "AT+CNMI=2,1\r\n", "waiting part"));
}

TEST_F(DeviceTest, HexDumpOfOctets) {
    const std::uint8_t octets[] = {0x00, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(k_textgate_base_class::BytesToHexText(octets, 4), "00 7F 80 FF ");
}

TEST(MaskTest, PrefixesOnePerLine) {
    struct Case {
        const char* mask;
        const char* phone;
        bool accepted;
    };
    const Case cases[] = {
        {"", "+380441234567", true},           {"+7\r\n+380", "+380441234567", true},
        {"+7\r\n+380", "+49301234567", false}, {"+7\r\n+380\n", "+49301234567", true},
        {"+7", "  +79001234567\r\n", true},    {"+7 ", "+79001234567", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskAccepts(c.mask, c.phone), c.accepted) << c.mask << " / " << c.phone;
}

TEST(SplitTest, PartsAreCutInUtf16UnitsWithinOneUserData) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        int maxLength;
        std::vector<int> unitsPerPart;
        int partCount;
        bool cut;
    };
    const Case cases[] = {
        {"exactly L", std::string(65, 'a'), 65, {65}, 1, false},
        {"L + 1", std::string(66, 'a'), 65, {65, 1}, 2, false},
        {"150 by 65", std::string(150, 'a'), 65, {65, 65, 20}, 3, false},
        {"70 alone fits", std::string(70, 'a'), 200, {70}, 1, false},
        {"71 needs headers: 67 a part", std::string(71, 'a'), 200, {67, 4}, 2, false},
        {"Cyrillic counts characters", std::string(10, 'x') + "Привет", 8, {8, 8}, 2, false},
        {"a pair is never cut", std::string(66, 'a') + emoji + "b", 67, {66, 3}, 2, false},
        {"more than six parts", std::string(500, 'a'), 67, {67, 67, 67, 67, 67, 67}, 6, true},
        {"empty text", "", 67, {0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t reference = 9;
        const SplitResult r = SplitSms(5, c.text, "+7900", "", c.maxLength, reference);
        std::vector<int> units;
        for (const DeviceCommand& p : r.parts) {
            units.push_back(static_cast<int>(pdu::utf8ToUtf16(p.Text).size()));
            EXPECT_EQ(p.PartCount, c.partCount);
            EXPECT_EQ(p.Reference, 9);
        }
        EXPECT_EQ(units, c.unitsPerPart);
        EXPECT_EQ(r.cut, c.cut);
        EXPECT_EQ(reference, r.parts.size() >= 2 ? 10 : 9);
    }
}

TEST(SplitTest, ReferencesWrapFrom253ToOne) {
    std::uint8_t reference = 253;
    SplitSms(1, std::string(100, 'a'), "+7900", "", 67, reference);
    EXPECT_EQ(reference, 254);
    const SplitResult r = SplitSms(2, std::string(100, 'a'), "+7900", "", 67, reference);
    EXPECT_EQ(r.parts[0].Reference, 1);
    EXPECT_EQ(reference, 2);
}

}  // namespace
}  // namespace textgate::testing
