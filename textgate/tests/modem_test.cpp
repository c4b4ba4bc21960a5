// The road of an SMS through a GSM modem on a pseudo-terminal and through a network
// gateway, on both database backends: the queue, the AT conversation, the states written
// back, received SMS, and recovery from silent, unplugged and dropped devices.
#include <algorithm>

#include <gmock/gmock.h>

#include "textgate/device/sms_calls.h"
#include "textgate/pdu/sms_message.h"
#include "textgate/tests/engine_fixture.h"
#include "textgate/tests/modem_sim.h"

namespace textgate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The user data of a PDU the service sent, read back by the codec.
struct SentPart {
    std::string phone, text;
    // The header without its own length octet, so a multi-part header has five octets here.
    pdu::Octets header;
};

SentPart ReadSubmit(const std::string& hex) {
    pdu::SMSMessageRef m = pdu::decodePdu(hex, false);
    auto* submit = dynamic_cast<pdu::SMSSubmitMessage*>(m.get());
    // Anything but a submit gives an empty part, which then fails the caller's comparisons instead
    // of crashing the test.
    if (submit == nullptr)
        return {};
    const pdu::SMSAddress a = submit->destinationAddress();
    std::string phone = (a.typeOfNumber == pdu::SMSAddress::kInternationalNumber ? "+" : "") + a.number;
    return {phone, submit->userData(), submit->userDataHeader()};
}

// Returns the commands up to the first one that begins with `stop`, or all of them if none does;
// with "AT+CMGS" this is what the service said before its first sending.
std::vector<std::string> CommandsBefore(const std::vector<std::string>& commands, const std::string& stop) {
    std::vector<std::string> out;
    for (const std::string& c : commands) {
        if (c.rfind(stop, 0) == 0)
            break;
        out.push_back(c);
    }
    return out;
}

class ModemTest : public EngineTest {
  protected:
    int AddModem(DeviceSpec row = {}) {
        row.comPortName = modem_.Path();
        return AddDevice(row);
    }
    // Made before SetUp and destroyed after TearDown, so the terminal is there for as long as the
    // engine runs.
    PtyModem modem_;
};

TEST_P(ModemTest, WaitingRowReachesTheModemAfterItsInitialisationAndIsMarkedSent) {
    DeviceSpec row;
    row.initCommand = "AT+CNMI=2,1";
    const int device = AddModem(row);
    const int key = AddSms("+79001234567", "Машина ждёт у подъезда, it's here");
    Start();

    ASSERT_TRUE(WaitState(key, calls::kSent));
    // The row's own command comes last, after the four that the service sends to each modem in
    // these tests.
    EXPECT_THAT(CommandsBefore(modem_.Sim().Commands(), "AT+CMGS"),
                ElementsAre("AT", "ATE0", "AT+CMGF=0", "AT+CSCS=\"UCS2\"", "AT+CNMI=2,1"));
    const std::vector<std::string> pdus = modem_.Sim().Pdus();
    ASSERT_EQ(pdus.size(), 1u);
    const SentPart part = ReadSubmit(pdus[0]);
    EXPECT_EQ(part.phone, "+79001234567");
    EXPECT_EQ(part.text, "Машина ждёт у подъезда, it's here");
    EXPECT_TRUE(part.header.empty());
    // AT+CMGS counts the octets after the (empty) service-centre field.
    const std::vector<std::string> commands = modem_.Sim().Commands();
    const auto cmgs = std::find_if(commands.begin(), commands.end(),
                                   [](const std::string& c) { return c.rfind("AT+CMGS=", 0) == 0; });
    ASSERT_NE(cmgs, commands.end());
    EXPECT_EQ(*cmgs, "AT+CMGS=" + std::to_string(pdus[0].size() / 2 - 1));
    EXPECT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 2 || DeviceStateOf(device) == 1; }));
    Stop();
    EXPECT_EQ(DeviceStateOf(device), 0);
    // Every queued write has landed now: the taking of the row never overtakes its result.
    EXPECT_EQ(SmsState(key), calls::kSent);
}

TEST_P(ModemTest, ErrorAnswersRepeatThePartUntilTheAllowanceIsUsedUp) {
    struct Case {
        const char* answer;
        int failures;
        int expectedPdus;
        int expectedState;
    };
    // SMSRepeatAfterError 1: two tries in all.
    const Case cases[] = {{"ERROR", 5, 2, calls::kSendError},
                          {"+CMS ERROR: 500", 5, 2, calls::kSendError},
                          {"+CME ERROR: 10", 1, 2, calls::kSent}};
    // With two tries in all, five refusals outlast them and end in an error after two PDUs, while
    // a single refusal is followed by a second PDU that is accepted.
    DeviceSpec row;
    row.repeatAfterError = 1;
    AddModem(row);
    Start();
    std::size_t pdusBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Also clears what the case before left over: of its five refusals only two were used. All
        // cases share one modem, hence the counting from pdusBefore.
        modem_.Sim().FailNextSubmits(c.failures, c.answer);
        const int key = AddSms("+79001234567", "test");
        ASSERT_TRUE(WaitState(key, c.expectedState))
            << SmsState(key) << " after " << modem_.Sim().Pdus().size() - pdusBefore;
        EXPECT_EQ(modem_.Sim().Pdus().size() - pdusBefore, static_cast<std::size_t>(c.expectedPdus));
        pdusBefore = modem_.Sim().Pdus().size();
    }
}

TEST_P(ModemTest, LongTextGoesInThreePartsWithOneReference) {
    DeviceSpec row;
    // 150 letters at 65 a part: two parts would hold only 130, so three are needed.
    row.maxSmsLength = 65;
    AddModem(row);
    std::string text;
    for (int i = 0; i < 150; ++i) text += static_cast<char>('a' + i % 26);
    const int key = AddSms("+79001234567", text);
    Start();
    ASSERT_TRUE(WaitState(key, calls::kSent));
    const std::vector<std::string> pdus = modem_.Sim().Pdus();
    ASSERT_EQ(pdus.size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const SentPart part = ReadSubmit(pdus[i]);
        ASSERT_EQ(part.header.size(), 5u);
        // The five octets are the kind of header (0 for parts with a one-octet reference), the
        // length of what follows (3), the reference, the number of parts and the part's own number
        // from 1. The reference is the service's choice, so it is only compared with that of the
        // first part.
        EXPECT_EQ(part.header[0], 0x00);
        EXPECT_EQ(part.header[1], 0x03);
        EXPECT_EQ(part.header[2], ReadSubmit(pdus[0]).header[2]);
        EXPECT_EQ(part.header[3], 3);
        EXPECT_EQ(part.header[4], i + 1);
        joined += part.text;
    }
    EXPECT_EQ(joined, text);
}

// Four rows, of which one may go out: the others ask for a disabled device, miss the mask "+7", or
// are older than the time allowed.
TEST_P(ModemTest, RowsTheModemMustNotTakeGetTheirStatesOrStayUntouched) {
    DeviceSpec row;
    row.mask = "+7";
    AddModem(row);
    DeviceSpec closed;
    closed.enabled = false;
    const int closedDevice = AddDevice(closed);
    const int toClosedChannel = AddSms("+79001234567", "via a closed channel", closedDevice);
    const int maskMiss = AddSms("+380441234567", "abroad");
    conn_->exec("UPDATE PROPERTIES SET SMSTTLNormal = 5");
    const int expired = AddSms("+79001234567", "too late");
    // Dated 600 seconds back, which must be past the limit set just above; the row added after it
    // is fresh and must pass the same limit.
    conn_->exec("UPDATE SMS SET DateCreate = ? WHERE UniKey = ?",
                {db::Value(db::DateTime{db::Now().secs - 600}), db::Value(expired)});
    const int sent = AddSms("+79001234567", "in time");
    // The state alone would not show whether the row had been taken and put back, since it would
    // end in the same state; the date of its last change does.
    auto lastChange = [&] {
        db::Recordset rs =
            conn_->query("SELECT DateUpdate FROM SMS WHERE UniKey = ?", {db::Value(toClosedChannel)});
        rs.first();
        return rs["DateUpdate"].asText();
    };
    const std::string untouched = lastChange();
    Start();
    // Added last, so by the time it is sent the engine has had its chance at the rows before it,
    // and the checks that nothing happened mean something.
    ASSERT_TRUE(WaitState(sent, calls::kSent));
    EXPECT_TRUE(WaitState(maskMiss, calls::kNoDevice));
    EXPECT_TRUE(WaitState(expired, calls::kExpired));
    EXPECT_EQ(SmsState(toClosedChannel), calls::kBackInQueue);
    EXPECT_EQ(lastChange(), untouched);
    EXPECT_EQ(modem_.Sim().Pdus().size(), 1u);
}

TEST_P(ModemTest, SilentModemIsReopenedAndThePartGoesOutAfterwards) {
    DeviceSpec row;
    row.timeOut = 1;
    AddModem(row);
    Start();
    // The initialisation is four commands long when the device has no initCommand. The simulator
    // records and answers a command under one lock, so once four are seen the fourth has been
    // answered, and the silence cannot cut into the initialisation.
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return modem_.Sim().Commands().size() >= 4; }));
    modem_.Sim().SetSilent(true);
    const int key = AddSms("+79001234567", "hello");
    ASSERT_TRUE(WaitState(key, calls::kTaken));
    // The silent modem shows no prompt: the part waits at its AT+CMGS.
    auto announced = [&] {
        const auto c = modem_.Sim().Commands();
        return std::count_if(c.begin(), c.end(),
                             [](const std::string& s) { return s.rfind("AT+CMGS=", 0) == 0; });
    };
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return announced() == 1; }));
    // Marks where the silent phase ends, so that the "AT" looked for below is that of the new
    // initialisation and not the first one.
    const std::size_t before = modem_.Sim().Commands().size();
    // Ending the silence does not answer the swallowed AT+CMGS, so the service still has to run
    // into its time-out of one second.
    modem_.Sim().SetSilent(false);
    // After the time-out the modem is initialised again from "AT", then the part is resent.
    ASSERT_TRUE(WaitState(key, calls::kSent));
    const std::vector<std::string> commands = modem_.Sim().Commands();
    EXPECT_NE(std::find(commands.begin() + static_cast<long>(before), commands.end(), "AT"), commands.end());
    // One announcement was swallowed and one repeated. Only the second got a prompt, hence the
    // single PDU.
    EXPECT_EQ(announced(), 2);
    EXPECT_EQ(modem_.Sim().Pdus().size(), 1u);
}

TEST_P(ModemTest, UnpluggedModemIsOpenedAgainWhenItComesBack) {
    AddModem();
    Start();
    const int first = AddSms("+79001234567", "one");
    // Shows that the first terminal was in use before it is taken away.
    ASSERT_TRUE(WaitState(first, calls::kSent));
    modem_.Reopen();
    const int second = AddSms("+79001234567", "two");
    ASSERT_TRUE(WaitState(second, calls::kSent));
    // The simulator keeps its records across Reopen, so the newest PDU is the one sent through the
    // new terminal.
    EXPECT_EQ(ReadSubmit(modem_.Sim().Pdus().back()).text, "two");
}

TEST_P(ModemTest, PartAwaitingItsPromptWhenTheModemIsUnpluggedGoesOutOnTheNewOneAtOnce) {
    DeviceSpec row;
    // 600 seconds against a waiting ceiling of 30: if the part waited for its time-out, the test
    // would fail.
    row.timeOut = 600;  // far beyond the wait: only the reopening may move the part
    AddModem(row);
    Start();
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return modem_.Sim().Commands().size() >= 4; }));
    modem_.Sim().SetSilent(true);
    const int key = AddSms("+79001234567", "across the unplugging");
    // The part must already hang at its missing prompt when the modem goes; otherwise this would
    // only repeat the test before.
    ASSERT_TRUE(modem_.Sim().WaitFor([&] {
        const auto c = modem_.Sim().Commands();
        return std::any_of(c.begin(), c.end(),
                           [](const std::string& s) { return s.rfind("AT+CMGS=", 0) == 0; });
    }));
    // Lifted before the reopening, because the silence carries over and the new modem would not
    // answer either. The old AT+CMGS stays unanswered.
    modem_.Sim().SetSilent(false);
    modem_.Reopen();
    ASSERT_TRUE(WaitState(key, calls::kSent));
    EXPECT_EQ(ReadSubmit(modem_.Sim().Pdus().back()).text, "across the unplugging");
}

TEST_P(ModemTest, StopGivesBackTheSmsWhosePartsWereStillWithTheDevice) {
    DeviceSpec row;
    // Longer than the waits here, so that a reopening does not interfere before the stop.
    row.timeOut = 60;
    const int device = AddModem(row);
    Start();
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return modem_.Sim().Commands().size() >= 4; }));
    modem_.Sim().SetSilent(true);
    const int inProgress = AddSms("+79001234567", "first");
    const int waiting = AddSms("+79001234567", "second");
    ASSERT_TRUE(WaitState(inProgress, calls::kTaken));
    // Both rows are taken although the modem has answered for neither: the second has to be given
    // back as well as the first.
    ASSERT_TRUE(WaitState(waiting, calls::kTaken));
    Stop();
    EXPECT_EQ(SmsState(inProgress), calls::kBackInQueue);
    EXPECT_EQ(SmsState(waiting), calls::kBackInQueue);
    EXPECT_EQ(DeviceStateOf(device), 0);
}

TEST_P(ModemTest, ListingIsStoredJoinedByPartNumberAndEveryListedIndexDeleted) {
    DeviceSpec row;
    row.checkNewSmsRate = 1;
    AddModem(row);
    modem_.Sim().Store(1, 1, DeliverPdu("+79001112233", "Привет, мир! it's me"));
    // Part 2 of 2 lies at the lower index, so joining in the order of the listing would give
    // "worldHello ". The shared reference 0x2A ties it to the next entry.
    modem_.Sim().Store(2, 0, DeliverPdu("+79004445566", "world", {0x00, 0x03, 0x2A, 0x02, 0x02}));
    modem_.Sim().Store(3, 0, DeliverPdu("+79004445566", "Hello ", {0x00, 0x03, 0x2A, 0x02, 0x01}));
    // A status report and an unreadable entry: neither may show up among the received SMS, yet
    // both must be deleted, or they would be listed again each time.
    modem_.Sim().Store(4, 0, StatusReportPdu("+79001234567"));
    modem_.Sim().Store(5, 1, "0011ZZ");
    Start();
    // The rows are read as soon as the storage is empty, so this relies on an SMS being written to
    // the database before its last index is deleted.
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return modem_.Sim().Storage().empty(); }));
    EXPECT_THAT(Received(), ElementsAre("+79001112233|Привет, мир! it's me", "+79004445566|Hello world"));
}

TEST_P(ModemTest, IncompleteMultiPartSmsStaysOnTheModemUntilItsSiblingArrives) {
    DeviceSpec row;
    row.checkNewSmsRate = 1;
    AddModem(row);
    modem_.Sim().Store(7, 0, DeliverPdu("+79004445566", "second half", {0x00, 0x03, 0x11, 0x02, 0x02}));
    Start();
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = modem_.Sim().Commands();
        // A second listing means that the first has been dealt with, so finding index 7 still
        // stored afterwards shows that it was left there on purpose and not merely not reached
        // yet.
        return std::count(c.begin(), c.end(), "AT+CMGL=4") >= 2;
    }));
    EXPECT_EQ(modem_.Sim().Storage().count(7), 1u);
    EXPECT_THAT(Received(), IsEmpty());
    // Arrives at a higher index but is part 1, so its text must come first in the joined row.
    modem_.Sim().Store(8, 0, DeliverPdu("+79004445566", "first half, ", {0x00, 0x03, 0x11, 0x02, 0x01}));
    ASSERT_TRUE(modem_.Sim().WaitFor([&] { return modem_.Sim().Storage().empty(); }));
    EXPECT_THAT(Received(), ElementsAre("+79004445566|first half, second half"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ModemTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

class GatewayTest : public EngineTest {
  protected:
    // The default time-out is read from DeviceSpec, so it follows a change made there.
    int AddGateway(int module = 2, int timeOut = DeviceSpec{}.timeOut) {
        DeviceSpec row;
        row.type = kNetworkGateway;
        row.portName = "Gateway";
        row.serverPort = gateway_.Port();
        row.user = "admin";
        // The apostrophe checks that the password passes through the database and the login
        // unchanged; being so unusual, it can also be searched for in the logs.
        row.password = "p4ss'word";
        row.module = module;
        row.timeOut = timeOut;
        // Turns on the log of the traffic, which the test of the dropped link searches for "OUT:
        // ".
        row.dataLog = true;
        return AddDevice(row);
    }
    GatewayStandIn gateway_;
};

TEST_P(GatewayTest, LoginChoosesTheModuleAndTheSmsGoesOutThroughIt) {
    const int device = AddGateway(2);
    const int key = AddSms("+79001234567", "через шлюз");
    Start();
    ASSERT_TRUE(WaitState(key, calls::kSent));
    // The module number 2 of the row must arrive as "module2", after the user and the password.
    EXPECT_THAT(gateway_.LoginLines(), ElementsAre("admin", "p4ss'word", "module2"));
    EXPECT_THAT(CommandsBefore(gateway_.Sim().Commands(), "AT+CMGS"),
                ElementsAre("AT", "ATE0", "AT+CMGF=0", "AT+CSCS=\"UCS2\""));
    EXPECT_EQ(ReadSubmit(gateway_.Sim().Pdus().at(0)).text, "через шлюз");
    EXPECT_TRUE(WaitUntil([&] { return DeviceStateOf(device) != 3; }));
}

TEST_P(GatewayTest, AnotherModulesConfirmationDoesNotCompleteTheLogin) {
    gateway_.ConfirmModule(3);
    // Asks for module 2 while the gateway confirms 3; a time-out of one second keeps the wait for
    // the second login short.
    const int device = AddGateway(2, 1);
    Start();
    // The login never completes, so its time-out ends the link and the service logs in
    // anew: a second connection shows the wrong confirmation was waited out, not taken.
    ASSERT_TRUE(WaitUntil([&] { return gateway_.Connections() >= 2; }));
    EXPECT_THAT(gateway_.Sim().Commands(), IsEmpty());
    EXPECT_TRUE(WaitUntil([&] { return DeviceStateOf(device) == 2; }));
}

TEST_P(GatewayTest, DroppedLinkLogsInAgain) {
    // Set before Start, so it hits the first connection, and only that one.
    gateway_.DropAfterPassword();
    AddGateway(2);
    const int key = AddSms("+79001234567", "again");
    Start();
    ASSERT_TRUE(WaitState(key, calls::kSent));
    EXPECT_GE(gateway_.Connections(), 2);
    // The first login breaks off after the password and so has no module line; the second runs
    // from the user name to the end.
    EXPECT_THAT(gateway_.LoginLines(), ElementsAre("admin", "p4ss'word", "admin", "p4ss'word", "module2"));
    // The engine is stopped before its logs are read, so that they are no longer being written to.
    Stop();
    // The traffic is logged, the password is not.
    const std::string logs = AllLogs();
    // Finding the traffic first gives the next check its worth: in an empty log the password would
    // be missing as well.
    EXPECT_NE(logs.find("OUT: "), std::string::npos);
    EXPECT_EQ(logs.find("p4ss'word"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, GatewayTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace textgate::testing
