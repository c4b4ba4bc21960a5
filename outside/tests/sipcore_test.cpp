// The SIP library as the phone panel uses it: loaded in this process, talking on loopback
// to a second instance in a peer process and to sipp scenarios.
#include "outside/k_sipcore/sip_events.h"
#include "outside/tests/sipcore_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace sipcore_harness;
using namespace k_sipcore;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "Pa55-word-never-logged";

fs::path workFolder() {
    static const fs::path folder = [] {
        std::string t = (fs::temp_directory_path() / "sipcore-test-XXXXXX").string();
        return fs::path(::mkdtemp(t.data()));
    }();
    return folder;
}

// The recordings, tones and log of a run go when the run ends.
class WorkFolderCleanup : public ::testing::Environment {
  public:
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(workFolder(), ec);
    }
};
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new WorkFolderCleanup);

const fs::path& logPath() {
    static const fs::path path = workFolder() / "k_sipcore.log";
    return path;
}

// The library's log, named before it first starts, so the test can read what it wrote.
const bool logNamed = [] {
    ::setenv("K_SIPCORE_LOG", logPath().c_str(), 1);
    return true;
}();

Library& library() {
    static Library instance(SIPCORE_LIBRARY_PATH);
    return instance;
}

std::string res(const Json::Value& answer) {
    return answer["RES"].asString();
}

// Everything the office's phone relies on before the transport is up.
TEST(SipCommands, AnswersFailureForWhatItCannotRun) {
    Library& lib = library();
    EXPECT_EQ(res(parse(lib.raw("not json"))), "1");
    EXPECT_EQ(res(parse(lib.raw("[1,2]"))), "1");
    EXPECT_EQ(res(parse(lib.raw(R"({"CMD":"FLY_TO_MOON"})"))), "1");
    // Commands before the transport is up fail rather than touch a stack that is not there.
    EXPECT_EQ(res(lib.command(lineCommand("ANSWER", 0))), "1");
    // An HWND that is no open descriptor never becomes the event target.
    Json::Value bad = initCommand(0, 2, 0);
    bad["HWND"] = "987654";
    EXPECT_EQ(res(lib.command(bad)), "1");
    // Taking down a transport that is not up lets the program unload the library.
    Json::Value uninit;
    uninit["CMD"] = "UNINIT_TRANSPORT";
    EXPECT_EQ(res(lib.command(uninit)), "0");
}

// Our instance (the panel's, two lines) and the peer's; each is the other's "server", so
// numbers dial straight across without a registrar.
class SipCall : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ourPort = freeUdpPort();
        peerPort = freeUdpPort();
        tone = (workFolder() / "tone.wav").string();
        writeToneWav(tone);
        Library& lib = library();
        ASSERT_EQ(res(lib.command(initCommand(ourPort, 5 /* capped at 2 */, lib.eventFd()))), "0");
        ASSERT_EQ(
            res(lib.command(regCommand("101", "127.0.0.1:" + std::to_string(peerPort), true, kPassword))),
            "0");
        peer = new Peer(SIPCORE_PEER_PATH, {"K_SIPCORE_PLAY_FILE=" + tone});
        ASSERT_EQ(res(peer->command(initCommand(peerPort, 2))), "0");
        ASSERT_EQ(res(peer->command(regCommand("89161234567", "127.0.0.1:" + std::to_string(ourPort), true))),
                  "0");
    }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
        Json::Value uninit;
        uninit["CMD"] = "UNINIT_TRANSPORT";
        library().command(uninit);
    }
    void SetUp() override { library().forget(); }

    // The peer calls us; our line rings.
    static Event ringFromPeer(const std::string& channel = "SIP/trunk-0001-00000001") {
        Json::Value call;
        call["CMD"] = "MAKE_CALL";
        call["PHONE"] = "101";
        call["HEADERS"]["X-Channel"] = channel;
        EXPECT_EQ(res(peer->command(call)), "0");
        auto ring = library().waitFor(kIncoming);
        EXPECT_TRUE(ring.has_value());
        return ring.value_or(Event{});
    }

    static Json::Value dialPeer() {
        Json::Value dial;
        dial["CMD"] = "MAKE_CALL";
        dial["PHONE"] = "89161234567";
        return library().command(dial);
    }

    static void nameRecording(const fs::path& file) {
        Json::Value name = lineCommand("SET_FILE_NAME", 0);
        name["FILENAME"] = file.string();
        ASSERT_EQ(res(library().command(name)), "0");
    }

    // Lets the peer's tone reach the recording (about a second of it) before the call ends.
    static void waitForAudio(const fs::path& file) {
        std::error_code ec;
        for (const auto until = Clock::now() + 5s;
             Clock::now() < until && (fs::file_size(file, ec) < 64000 || ec);)
            library().waitFor(-1, 50ms);
    }

    // We hang up line 0; the peer hears the far end end it.
    static void hangUpOurs() {
        EXPECT_EQ(res(library().command(lineCommand("HANG_OFF", 0))), "0");
        EXPECT_TRUE(library().waitFor(kEndedByUs));
        EXPECT_TRUE(peer->waitFor(kEndedByFarEnd));
    }

    static void answer(int line) {
        ASSERT_EQ(res(library().command(lineCommand("ANSWER", line))), "0");
        ASSERT_TRUE(library().waitFor(kAnswered));
        ASSERT_TRUE(peer->waitFor(kAnswered));
    }

    static inline int ourPort = 0, peerPort = 0;
    static inline std::string tone;
    static inline Peer* peer = nullptr;
};

TEST_F(SipCall, IncomingCallRingsAnswersRecordsAndFarEndHangsUp) {
    Library& lib = library();
    const Event ring = ringFromPeer();
    EXPECT_EQ(ring.line, 0);

    // The caller's number both ways the panel may read it, and the trunk's channel name.
    for (const char* type : {"0", "1"}) {
        Json::Value info = lineCommand("GET_LINE_INFO", 0);
        info["TYPE"] = type;
        const Json::Value a = lib.command(info);
        EXPECT_EQ(res(a), "0");
        EXPECT_EQ(a["PHONE"].asString(), "89161234567") << "TYPE " << type;
        EXPECT_EQ(a["LAST_CHANNEL_NAME"].asString(), "SIP/trunk-0001-00000001");
    }

    // The panel names the file as the journal row appears; the dated folders do not exist yet.
    const fs::path record = workFolder() / "calls" / "2026" / "12" / "14" / "4711.wav";
    nameRecording(record);
    answer(0);

    waitForAudio(record);

    EXPECT_EQ(res(peer->command(lineCommand("HANG_OFF", 0))), "0");
    const auto end = lib.waitFor(kEndedByFarEnd);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->line, 0);
    EXPECT_TRUE(peer->waitFor(kEndedByUs));

    // The recorder's writer finishes the file shortly after the call ends.
    WavCheck wav = checkWav(record.string());
    for (const auto until = Clock::now() + 3s; !wav.valid && Clock::now() < until;
         wav = checkWav(record.string()))
        lib.waitFor(-1, 50ms);
    ASSERT_TRUE(wav.valid) << wav.why;
    EXPECT_GT(wav.seconds, 0.5);
    EXPECT_GT(wav.peak, 2000) << "the far end's tone is not in the recording";
}

TEST_F(SipCall, OurHangUpEndsTheCallAsOurs) {
    Library& lib = library();
    ringFromPeer();
    answer(0);
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 0))), "0");
    const auto end = lib.waitFor(kEndedByUs);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->line, 0);
    EXPECT_TRUE(peer->waitFor(kEndedByFarEnd));
    // The line is free again: hanging it up once more has no call to end.
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 0))), "1");
}

TEST_F(SipCall, RejectingARingingCallEndsItAsOurs) {
    Library& lib = library();
    ringFromPeer();
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kEndedByUs));
    // Declined: for the caller the far end ended it.
    EXPECT_TRUE(peer->waitFor(kEndedByFarEnd));
}

TEST_F(SipCall, DialledCallRingsThePeerAndCarriesTheStarKeyAndHold) {
    Library& lib = library();
    const Json::Value made = dialPeer();
    ASSERT_EQ(res(made), "0");
    EXPECT_EQ(made["LINE"].asString(), "0");
    ASSERT_TRUE(peer->waitFor(kIncoming));
    EXPECT_TRUE(lib.waitFor(kOutgoingRinging));
    EXPECT_EQ(res(peer->command(lineCommand("ANSWER", 0))), "0");
    ASSERT_TRUE(lib.waitFor(kAnswered));

    // The pad's "x" is the star key on the wire.
    Json::Value key = lineCommand("SEND_DTMF", 0);
    key["CODE"] = "x";
    EXPECT_EQ(res(lib.command(key)), "0");
    const auto heard = peer->waitFor(kDtmfReceived);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->text, "*");
    key["CODE"] = "7";
    EXPECT_EQ(res(lib.command(key)), "0");
    EXPECT_EQ(peer->waitFor(kDtmfReceived).value_or(Event{}).text, "7");
    key["CODE"] = "7; rm";
    EXPECT_EQ(res(lib.command(key)), "1");

    EXPECT_EQ(res(lib.command(lineCommand("HOLD_LINE", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kHeld));
    EXPECT_EQ(res(lib.command(lineCommand("UNHOLD_LINE", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kResumed));
    // A talking line is not held: nothing to take back.
    EXPECT_EQ(res(lib.command(lineCommand("UNHOLD_LINE", 0))), "1");

    hangUpOurs();
}

TEST_F(SipCall, DialledCallIsRecordedIntoTheFileNamedAfterItWasPlaced) {
    Library& lib = library();
    ASSERT_EQ(res(dialPeer()), "0");
    // As the panel does: the journal row, and with it the file name, follows the dial.
    const fs::path record = workFolder() / "calls" / "out" / "4712.wav";
    nameRecording(record);
    ASSERT_TRUE(peer->waitFor(kIncoming));
    ASSERT_EQ(res(peer->command(lineCommand("ANSWER", 0))), "0");
    ASSERT_TRUE(lib.waitFor(kAnswered));
    waitForAudio(record);
    hangUpOurs();
    const WavCheck wav = checkWav(record.string());
    ASSERT_TRUE(wav.valid) << wav.why;
    EXPECT_GT(wav.peak, 2000) << "the far end's tone is not in the recording";
}

TEST_F(SipCall, FileNamesThatAreNoFullPathAreRefused) {
    Library& lib = library();
    ringFromPeer();
    for (const char* file : {"relative/4711.wav", "4711.wav"}) {
        Json::Value name = lineCommand("SET_FILE_NAME", 0);
        name["FILENAME"] = file;
        EXPECT_EQ(res(lib.command(name)), "1") << file;
    }
    // The program's own separators name the same dated folders.
    Json::Value name = lineCommand("SET_FILE_NAME", 0);
    name["FILENAME"] = (workFolder() / "win").string() + "\\2024\\03\\05\\4711.wav";
    EXPECT_EQ(res(lib.command(name)), "0");
    EXPECT_TRUE(fs::is_directory(workFolder() / "win" / "2024" / "03" / "05"));
    hangUpOurs();
}

TEST_F(SipCall, CodecPrioritiesReorderTheTableAndZeroSwitchesACodecOff) {
    Library& lib = library();
    Json::Value get;
    get["CMD"] = "GET_CODECS";
    const Json::Value before = lib.command(get);
    ASSERT_EQ(res(before), "0");
    ASSERT_GT(before["CODECS"].size(), 2u);
    auto set = [&](const std::string& name, int priority) {
        Json::Value c;
        c["CMD"] = "SET_CODEC_PRIORITY";
        c["NAME"] = name;
        c["PRIORITY"] = std::to_string(priority);
        return res(lib.command(c));
    };
    EXPECT_EQ(set("PCMA/8000", 1000), "0");
    EXPECT_EQ(set("PCMU/8000", 0), "0");
    EXPECT_EQ(set("NO-SUCH/8000", 5), "1");
    const Json::Value after = lib.command(get);
    EXPECT_EQ(after["CODECS"][0]["NAME"].asString(), "PCMA/8000");
    EXPECT_EQ(after["CODECS"][0]["PRIORITY"].asInt(), 1000);
    for (const auto& codec : after["CODECS"]) {
        if (codec["NAME"].asString() == "PCMU/8000") {
            EXPECT_EQ(codec["PRIORITY"].asInt(), 0);
        }
    }
    // Back as it was for the other calls.
    EXPECT_EQ(set("PCMU/8000", 900), "0");
}

TEST_F(SipCall, WithoutASoundCardThereAreNoDevicesAndNoSoundTest) {
    Library& lib = library();
    Json::Value devices;
    devices["CMD"] = "GET_DEVICE_LIST";
    const Json::Value a = lib.command(devices);
    EXPECT_EQ(res(a), "0");
    EXPECT_TRUE(a["DEVICE_OUT"].isArray());
    EXPECT_TRUE(a["DEVICE_IN"].isArray());
    Json::Value test;
    test["CMD"] = "START_LOOPBACK_TEST";
    if (a["DEVICE_IN"].empty()) {
        EXPECT_EQ(res(lib.command(test)), "1");
    }
    Json::Value volume;
    volume["CMD"] = "SET_VOLUME";
    volume["OUT_DEVICE"] = "";
    volume["OUT_VOLUME"] = "200";
    volume["IN_DEVICE"] = "";
    volume["IN_VOLUME"] = "0";
    EXPECT_EQ(res(lib.command(volume)), "0");
    volume["OUT_DEVICE"] = "no such card";
    EXPECT_EQ(res(lib.command(volume)), "1");
}

TEST_F(SipCall, NumbersThatWouldRewriteTheAddressAreRefused) {
    for (const char* phone : {"", "100>;x=y", "100?Subject=x", "100 200", "a@b c"}) {
        Json::Value dial;
        dial["CMD"] = "MAKE_CALL";
        dial["PHONE"] = phone;
        EXPECT_EQ(res(library().command(dial)), "1") << phone;
    }
}

// A service code ending in "#" goes to the server with the "#" escaped, so that it is the
// number's and not the start of the address's fragment; the far end rings.
TEST_F(SipCall, AServiceCodeEndingInTheHashKeyIsDialled) {
    Library& lib = library();
    Json::Value dial;
    dial["CMD"] = "MAKE_CALL";
    dial["PHONE"] = "*100#";
    const Json::Value made = lib.command(dial);
    ASSERT_EQ(res(made), "0") << made["ERROR"].asString();
    ASSERT_TRUE(peer->waitFor(kIncoming)) << "the server never got the call";
    EXPECT_EQ(res(peer->command(lineCommand("HANG_OFF", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kErrorEnded) || lib.waitFor(kEndedByFarEnd));
}

TEST_F(SipCall, TwoLinesRingAndAThirdCallerHearsBusy) {
    Library& lib = library();
    const Event first = ringFromPeer("SIP/a-1");
    EXPECT_EQ(first.line, 0);

    // Two more callers, each a phone of its own.
    auto caller = [&](const std::string& user) {
        auto p = std::make_unique<Peer>(SIPCORE_PEER_PATH);
        EXPECT_EQ(res(p->command(initCommand(freeUdpPort(), 1))), "0");
        EXPECT_EQ(res(p->command(regCommand(user, "127.0.0.1:" + std::to_string(ourPort), true))), "0");
        Json::Value call;
        call["CMD"] = "MAKE_CALL";
        call["PHONE"] = "101";
        call["HEADERS"]["X-Channel"] = "SIP/" + user;
        EXPECT_EQ(res(p->command(call)), "0");
        return p;
    };
    auto second = caller("222");
    const auto ring = lib.waitFor(kIncoming);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->line, 1);
    Json::Value info = lineCommand("GET_LINE_INFO", 1);
    info["TYPE"] = "1";
    const Json::Value lineInfo = lib.command(info);
    EXPECT_EQ(lineInfo["PHONE"].asString(), "222");
    EXPECT_EQ(lineInfo["LAST_CHANNEL_NAME"].asString(), "SIP/222");

    // The third is refused busy and never reaches the program.
    auto third = caller("333");
    EXPECT_TRUE(third->waitFor(kErrorEnded));
    EXPECT_FALSE(lib.waitFor(kIncoming, 300ms));

    // Answering the second line while the first rings; then both end.
    answer(1);
    EXPECT_EQ(res(lib.command(lineCommand("SET_LINE", 1))), "0");
    EXPECT_EQ(res(lib.command(lineCommand("SET_LINE", 2))), "1");
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 0))), "0");
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 1))), "0");
    EXPECT_TRUE(lib.waitFor(kEndedByUs));
    EXPECT_TRUE(lib.waitFor(kEndedByUs));
    EXPECT_TRUE(peer->waitFor(kEndedByFarEnd));
    EXPECT_TRUE(second->waitFor(kEndedByFarEnd));
}

TEST_F(SipCall, TransferRingsTheTargetAndEndsOurLegWhenItAnswers) {
    Library& lib = library();
    // A caller and a target of their own, without a server: each dials the other directly.
    const int targetPort = freeUdpPort();
    Peer target(SIPCORE_PEER_PATH);
    ASSERT_EQ(res(target.command(initCommand(targetPort, 1))), "0");
    Peer caller(SIPCORE_PEER_PATH);
    ASSERT_EQ(res(caller.command(initCommand(freeUdpPort(), 2))), "0");
    Json::Value call;
    call["CMD"] = "MAKE_CALL";
    call["PHONE"] = "101@127.0.0.1:" + std::to_string(ourPort);
    ASSERT_EQ(res(caller.command(call)), "0");
    ASSERT_TRUE(lib.waitFor(kIncoming));
    ASSERT_EQ(res(lib.command(lineCommand("ANSWER", 0))), "0");
    ASSERT_TRUE(lib.waitFor(kAnswered));

    Json::Value transfer = lineCommand("TRANSFER", 0);
    transfer["PHONE"] = "555@127.0.0.1:" + std::to_string(targetPort);
    ASSERT_EQ(res(lib.command(transfer)), "0");
    const auto redirecting = lib.waitFor(kRedirecting);
    ASSERT_TRUE(redirecting);
    EXPECT_EQ(redirecting->line, 0);
    ASSERT_TRUE(target.waitFor(kIncoming));
    const auto ringing = lib.waitFor(kTransferRinging);
    ASSERT_TRUE(ringing);
    EXPECT_EQ(ringing->line, 0);
    ASSERT_EQ(res(target.command(lineCommand("ANSWER", 0))), "0");
    const auto ended = lib.waitFor(kEndedByUs);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->line, 0);
    // The caller now talks to the target.
    EXPECT_TRUE(target.waitFor(kAnswered));
    EXPECT_EQ(res(target.command(lineCommand("HANG_OFF", 0))), "0");
    EXPECT_TRUE(caller.waitFor(kEndedByFarEnd));
}

TEST_F(SipCall, TransferToABusyTargetFailsWithItsReason) {
    Library& lib = library();
    ringFromPeer();
    answer(0);
    // The caller reaches the target through us (we are its server), and we refuse a
    // second call from the same caller busy.
    Json::Value transfer = lineCommand("TRANSFER", 0);
    transfer["PHONE"] = "555@127.0.0.1:" + std::to_string(freeUdpPort());
    ASSERT_EQ(res(lib.command(transfer)), "0");
    const auto failed = lib.waitFor(kTransferFailed);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->text.empty());
    // Our line still has its call.
    hangUpOurs();
}

// Our instance against sipp: a registrar that accepts or refuses, and trunk calls.
class SipTrunk : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ourPort = freeUdpPort();
        Library& lib = library();
        ASSERT_EQ(res(lib.command(initCommand(ourPort, 2, lib.eventFd()))), "0");
    }
    static void TearDownTestSuite() {
        Json::Value uninit;
        uninit["CMD"] = "UNINIT_TRANSPORT";
        library().command(uninit);
    }
    void SetUp() override { library().forget(); }
    static std::string us() { return "127.0.0.1:" + std::to_string(ourPort); }

    static void expectScenarioPassed(Child& sippRun) {
        EXPECT_TRUE(sippRun.finished(5s));
        EXPECT_EQ(sippRun.exitStatus(), 0) << "the trunk's scenario failed";
    }

    // A trunk call of `scenario`, answered, then sent on to another number.
    static std::unique_ptr<Child> transferredTrunkCall(const std::string& scenario) {
        Library& lib = library();
        auto trunk = sipp(SIPP_SCENARIOS, scenario, freeUdpPort(), us());
        Json::Value transfer = lineCommand("TRANSFER", 0);
        transfer["PHONE"] = "555@127.0.0.1:5999";
        const bool started = lib.waitFor(kIncoming) && res(lib.command(lineCommand("ANSWER", 0))) == "0" &&
                             lib.waitFor(kAnswered) && res(lib.command(transfer)) == "0";
        return started ? std::move(trunk) : nullptr;
    }

    static inline int ourPort = 0;
};

TEST_F(SipTrunk, RegistrarThatAcceptsRegistersAndRegistersAgainAfterUnregistering) {
    Library& lib = library();
    const int port = freeUdpPort();
    auto registrar = sipp(SIPP_SCENARIOS, "registrar_accept.xml", port, {}, 2);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(res(lib.command(regCommand("101", server, false, kPassword))), "0");
    EXPECT_TRUE(lib.waitFor(kRegistered));
    Json::Value unreg;
    unreg["CMD"] = "UNREG_SERVER";
    EXPECT_EQ(res(lib.command(unreg)), "0");
    ASSERT_EQ(res(lib.command(regCommand("101", server, false, kPassword))), "0");
    EXPECT_TRUE(lib.waitFor(kRegistered));
    EXPECT_EQ(res(lib.command(unreg)), "0");
    EXPECT_TRUE(registrar->finished(5s)) << "the registrar did not see both accounts come and go";
    EXPECT_FALSE(lib.waitFor(kDisconnected, 200ms)) << "unregistering is no refusal";
}

TEST_F(SipTrunk, RegistrarThatRefusesReportsDisconnected) {
    Library& lib = library();
    const int port = freeUdpPort();
    auto registrar = sipp(SIPP_SCENARIOS, "registrar_refuse.xml", port);
    ASSERT_EQ(res(lib.command(regCommand("101", "127.0.0.1:" + std::to_string(port), false, kPassword))),
              "0");
    EXPECT_TRUE(lib.waitFor(kDisconnected));
    EXPECT_FALSE(lib.waitFor(kRegistered, 200ms));
    Json::Value unreg;
    unreg["CMD"] = "UNREG_SERVER";
    EXPECT_EQ(res(lib.command(unreg)), "0");
}

TEST_F(SipTrunk, TrunkCallCarriesItsChannelAndTheFarEndHangsUp) {
    Library& lib = library();
    auto trunk = sipp(SIPP_SCENARIOS, "invite_channel_bye.xml", freeUdpPort(), us());
    ASSERT_TRUE(lib.waitFor(kIncoming));
    Json::Value info = lineCommand("GET_LINE_INFO", 0);
    info["TYPE"] = "0";
    const Json::Value a = lib.command(info);
    EXPECT_EQ(a["PHONE"].asString(), "89161234567");
    EXPECT_EQ(a["LAST_CHANNEL_NAME"].asString(), "SIP/trunk-0042-00000001");
    ASSERT_EQ(res(lib.command(lineCommand("ANSWER", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kAnswered));
    const auto end = lib.waitFor(kEndedByFarEnd);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->line, 0);
    expectScenarioPassed(*trunk);
}

TEST_F(SipTrunk, RefusedTransferReportsTheReasonAndKeepsTheCall) {
    Library& lib = library();
    auto trunk = transferredTrunkCall("refer_refused.xml");
    ASSERT_TRUE(trunk);
    const auto refused = lib.waitFor(kTransferRefused);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->text.empty());
    EXPECT_EQ(res(lib.command(lineCommand("HANG_OFF", 0))), "0");
    EXPECT_TRUE(lib.waitFor(kEndedByUs));
    expectScenarioPassed(*trunk);
}

TEST_F(SipTrunk, TransferThatRingsThenSucceedsEndsOurLeg) {
    Library& lib = library();
    auto trunk = transferredTrunkCall("transfer_rings.xml");
    ASSERT_TRUE(trunk);
    EXPECT_TRUE(lib.waitFor(kRedirecting));
    EXPECT_TRUE(lib.waitFor(kTransferRinging));
    const auto ended = lib.waitFor(kEndedByUs);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->line, 0);
    expectScenarioPassed(*trunk);
}

// A far end that holds or mutes and sends no audio stays on the line: its own hang-up ends
// the call as usual. One silent for the whole media time-out is given up, and the end says
// that nobody hung up. The stack here has a time-out of 4 s (the program's is an hour).
TEST(SipMedia, ASilentFarEndStaysOnTheLineAndOnlyTheMediaTimeOutEndsItAsSuch) {
    const struct {
        const char* scenario;
        int ends;
    } cases[] = {{"invite_silent_bye.xml", kEndedByFarEnd}, {"invite_silent_wait.xml", kMediaLost}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const int port = freeUdpPort();
        Peer us(SIPCORE_PEER_PATH);
        Json::Value init = initCommand(port, 1);
        init["MEDIA_TIMEOUT"] = "4";
        ASSERT_EQ(res(us.command(init)), "0");
        ASSERT_EQ(res(us.command(regCommand("101", "127.0.0.1:" + std::to_string(freeUdpPort()), true))),
                  "0");
        auto farEnd = sipp(SIPP_SCENARIOS, c.scenario, freeUdpPort(), "127.0.0.1:" + std::to_string(port));
        ASSERT_TRUE(us.waitFor(kIncoming));
        ASSERT_EQ(res(us.command(lineCommand("ANSWER", 0))), "0");
        ASSERT_TRUE(us.waitFor(kAnswered));
        const auto end = us.waitFor(c.ends, 10s);
        ASSERT_TRUE(end) << "the call did not end as " << c.ends;
        EXPECT_EQ(end->line, 0);
        EXPECT_TRUE(farEnd->finished(10s));
        EXPECT_EQ(farEnd->exitStatus(), 0) << "the far end's scenario failed";
    }
}

// Runs after the registrations above: the log has their commands, never the password.
TEST_F(SipTrunk, PasswordNeverReachesTheLog) {
    std::ifstream in(logPath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("REG_SERVER"), std::string::npos) << "the log was not written";
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

}  // namespace
