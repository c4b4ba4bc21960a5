// The SIP phone panel over the real SIP library, loaded from the program's folder as the
// program loads it, while a second phone (the peer tool: another instance of the library
// in a child process) calls it on loopback: the ringing line with the rewritten number,
// the answer, the journal row through its states, the star key both ways, the recording
// under the dated folders, hold and resume, and the call's end from either side.
#include <dlfcn.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>

#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/telephony/dtmf_form.h"
#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sound.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/sip_dial.h"
#include "outside/k_sipcore/sip_events.h"
#include "outside/tests/sipcore_harness.h"

namespace dorvik::desktop::test {
namespace {

namespace sh = sipcore_harness;
using namespace std::chrono_literals;

struct SilentPlayer : TSoundPlayer {
    void Play(const QString&, bool) override {}
    void Stop() override {}
    void Beep() override {}
};

// A journal state that ends a call.
bool Ends(int state) {
    return state >= 1 && state <= 4;
}

Json::Value PeerLineCommand(const char* name, const char* extraName = nullptr,
                            const char* extraValue = nullptr) {
    Json::Value c = sh::lineCommand(name, 0);
    if (extraName)
        c[extraName] = extraValue;
    return c;
}

class SipPanelLiveTest : public DesktopTest {
  protected:
    static QString libraryPath() {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + SipLibraryFile();
    }

    // The stack is loaded once for the run: the panel unloads the library when it stops, and
    // loading liblinphone again for every test only costs time.
    static void SetUpTestSuite() {
        resident_ = dlopen(libraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    }

    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NE(resident_, nullptr) << "the SIP library beside the tests: " << libraryPath().toStdString();
        connectAsAdministrator();
        Server().HowGetOrderSrc = 0;
        SetSipLibraryFolder(QString());  // the program's folder, where the build puts the library
        SetSoundPlayer(&player_);
        const int ourPort = sh::freeUdpPort();
        const int peerPort = sh::freeUdpPort();
        LocalSettings& l = Local();
        l.UseVoIP = true;
        l.SIPUserName = QStringLiteral("101");
        l.SIPServer = QStringLiteral("127.0.0.1:%1").arg(peerPort);
        l.SIPWhithoutReg = true;
        l.SIPRegTimeOut = 60;
        l.SIPHeaderTrunkName = QStringLiteral("X-Channel");
        l.SIPbound_addr = QStringLiteral("127.0.0.1");
        l.SIPLocalPort = QString::number(ourPort);
        l.SIPHeaderTrunkExpr = QStringLiteral("trunk[0-9]+");
        l.AudioFileDirectoryPhoneHistory = records_.path();

        // The peer's "microphone" is a tone, so the recording has something to hold.
        const std::string tone = (tones_.path() + QStringLiteral("/tone.wav")).toStdString();
        sh::writeToneWav(tone);
        peerTool_ =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/k_sipcore_peer")).toStdString();
        peer_ =
            std::make_unique<sh::Peer>(peerTool_, std::vector<std::string>{"K_SIPCORE_PLAY_FILE=" + tone});
        ASSERT_EQ(peer_->command(sh::initCommand(peerPort, 2))["RES"].asString(), "0");
        ASSERT_EQ(
            peer_->command(sh::regCommand("89161234567", "127.0.0.1:" + std::to_string(ourPort), true))["RES"]
                .asString(),
            "0");

        panel_ = std::make_unique<TFrameIPphonePanel>();
        panel_->resize(260, 300);
        panel_->StartPhone(nullptr);
        ASSERT_TRUE(panel_->IsOnline)
            << "without registration the workplace is on line at once: "
            << (ui_.messages.empty() ? std::string() : ui_.messages.back().text.toStdString());
    }
    void TearDown() override {
        peer_.reset();
        if (panel_) {
            panel_->StopPhone();
            panel_.reset();
        }
        SetSoundPlayer(nullptr);
        DesktopTest::TearDown();
    }

    // Runs the window's events (the library's events arrive through them) until `done`
    // holds or the time is up.
    template <class Done>
    bool waitUntil(Done done, std::chrono::milliseconds limit = 8s) {
        QElapsedTimer clock;
        clock.start();
        QTimer wake;  // lets the loop look at the clock while nothing else happens
        wake.start(20);
        while (!done()) {
            if (clock.elapsed() > limit.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    bool lineAt(int event) {
        return waitUntil([&] { return panel_->Lines[0].LastEvent == event; });
    }
    void peerCalls() {
        Json::Value call;
        call["CMD"] = "MAKE_CALL";
        call["PHONE"] = "101";
        call["HEADERS"]["X-Channel"] = "SIP/trunk1-00000012";
        ASSERT_EQ(peer_->command(call)["RES"].asString(), "0");
        ASSERT_TRUE(lineAt(3)) << "the workplace's line never rang";
    }
    db::Recordset row(long long key) {
        return admin()->query("SELECT * FROM PhoneHistory WHERE UniKey = ?", {db::Value(key)});
    }
    void trigger(const char* name) { panel_->action(QString::fromLatin1(name))->trigger(); }

    static inline void* resident_ = nullptr;
    std::string peerTool_;
    SilentPlayer player_;
    QTemporaryDir records_, tones_;
    std::unique_ptr<sh::Peer> peer_;
    std::unique_ptr<TFrameIPphonePanel> panel_;
};

TEST_P(SipPanelLiveTest, APeersCallRingsIsAnsweredRecordedAndEndedByEitherSide) {
    TFrameIPphonePanel& p = *panel_;
    peerCalls();
    // The caller's 8 becomes 7 by the office's rule; the trunk's channel is cut out.
    EXPECT_EQ(p.PhoneLabel[0]->text(), QStringLiteral("79161234567"));
    EXPECT_EQ(p.Lines[0].ChannelName, QStringLiteral("trunk1"));
    EXPECT_EQ(p.AnswerButton->text(), QStringLiteral("Ответить (F5)"));
    const long long key = p.Lines[0].JournalKey;
    ASSERT_GT(key, 0);
    EXPECT_EQ(row(key)["State"].asInt32(), 12);
    EXPECT_EQ(row(key)["Phone"].asText(), "79161234567");

    // F5 answers: the peer hears the answer; the row is answered by this operator.
    trigger("VoIP_Answer");
    ASSERT_TRUE(peer_->waitFor(k_sipcore::kAnswered)) << "the peer never heard the answer";
    EXPECT_EQ(p.Lines[0].LastEvent, 6);
    EXPECT_EQ(p.AnswerButton->text(), QStringLiteral("Повесить (F5)"));
    db::Recordset r = row(key);
    EXPECT_EQ(r["State"].asInt32(), 0);
    EXPECT_FALSE(r["DateAnswer"].isNull());
    EXPECT_EQ(r["UserKey"].asInt(), Session().user.CurrentUserUniKey);

    // The pad's star goes out as "x" and the peer hears "*"; the peer's own star reaches the
    // library and leaves the line talking.
    TFormCallDTMF pad;
    pad.PressKey(QLatin1Char('*'));
    const auto heard = peer_->waitFor(k_sipcore::kDtmfReceived);
    ASSERT_TRUE(heard) << "the peer heard no key";
    EXPECT_EQ(heard->text, "*");
    EXPECT_EQ(peer_->command(PeerLineCommand("SEND_DTMF", "CODE", "x"))["RES"].asString(), "0");

    // A second of the peer's tone reaches the recording, named by the row's date and key.
    const QDate today = QDate::currentDate();
    const QString dated = today.toString(QStringLiteral("yyyy/MM/dd"));
    const QString file = records_.path() + QLatin1Char('/') + dated + QLatin1Char('/') +
                         QString::number(key) + QStringLiteral(".wav");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(file).size() >= 64000; }, 5s)) << file.toStdString();
    EXPECT_EQ(p.Lines[0].LastEvent, 6);

    // The peer hangs up: the call ended by the far end (journal state 1), the line idle.
    EXPECT_EQ(peer_->command(PeerLineCommand("HANG_OFF"))["RES"].asString(), "0");
    ASSERT_TRUE(lineAt(8));
    EXPECT_EQ(row(key)["State"].asInt32(), 1);
    EXPECT_EQ(p.PhoneLabel[0]->text(), QStringLiteral("нет звонков"));
    EXPECT_EQ(p.Lines[0].JournalKey, 0);

    // The library finishes the file shortly after the call: a valid WAV with the tone in it,
    // and the row names it from the year folder on, with backslashes.
    sh::WavCheck wav;
    waitUntil([&] { return (wav = sh::checkWav(file.toStdString())).valid; }, 3s);
    ASSERT_TRUE(wav.valid) << wav.why;
    EXPECT_GT(wav.seconds, 0.5);
    EXPECT_GT(wav.peak, 2000) << "the peer's tone is not in the recording";
    QString relative = dated + QLatin1Char('/') + QString::number(key) + QStringLiteral(".wav");
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(QString::fromStdString(row(key)["FileName"].asText()), relative);

    // The next call the operator answers and ends with F5: journal state 2 for a new row,
    // and the peer hears the far end hang up.
    peerCalls();
    const long long second = p.Lines[0].JournalKey;
    ASSERT_GT(second, key);
    trigger("VoIP_Answer");
    ASSERT_TRUE(peer_->waitFor(k_sipcore::kAnswered));

    // F7 holds the call and takes it back. The library takes a key only once the call is
    // ready for it (a key pressed too early changes nothing), so the operator presses again.
    ASSERT_TRUE(waitUntil([&] {
        trigger("SIP_Line_HOLD_action");
        return p.Lines[0].LastEvent == 13;
    })) << "the call was never held";
    EXPECT_EQ(p.HoldButton->text(), QStringLiteral("Отмена удержания (F7)"));
    ASSERT_TRUE(waitUntil([&] {
        trigger("SIP_Line_HOLD_action");
        return p.HoldButton->text() == QStringLiteral("Удержание линии (F7)");
    })) << "the held call was never taken back";
    ASSERT_TRUE(lineAt(14)) << "the library never reported the call taken back: " << p.Lines[0].LastEvent;
    EXPECT_EQ(row(second)["State"].asInt32(), 0);

    trigger("VoIP_Answer");
    EXPECT_TRUE(peer_->waitFor(k_sipcore::kEndedByFarEnd)) << "the peer's call did not end";
    // The library's own report of the end (sent before the peer heard it) finds no row to
    // change: the line let go of its row when F5 ended the call.
    p.DrainEvents();
    EXPECT_EQ(row(second)["State"].asInt32(), 2);
    EXPECT_EQ(p.Lines[0].LastEvent, 8);
}

// F10 on a talking call hangs it up and, on Yes, calls the number back: the peer rings
// again and the new outgoing row follows the call.
TEST_P(SipPanelLiveTest, CallBackDialsThePeerAgain) {
    TFrameIPphonePanel& p = *panel_;
    peerCalls();
    const long long first = p.Lines[0].JournalKey;
    trigger("VoIP_Answer");
    ASSERT_TRUE(peer_->waitFor(k_sipcore::kAnswered));
    trigger("SIP_bumer");
    EXPECT_TRUE(ui_.saw(QStringLiteral("Перезвонить на номер 79161234567 ?")));
    EXPECT_EQ(row(first)["State"].asInt32(), 2);
    EXPECT_TRUE(peer_->waitFor(k_sipcore::kEndedByFarEnd));
    ASSERT_TRUE(peer_->waitFor(k_sipcore::kIncoming))
        << "the peer was not called back; "
        << (ui_.messages.empty() ? std::string() : ui_.messages.back().text.toStdString());
    const long long back = p.Lines[0].JournalKey;
    ASSERT_GT(back, first);
    EXPECT_TRUE(row(back)["isInOut"].asBool());
    EXPECT_EQ(row(back)["Phone"].asText(), "79161234567");
    EXPECT_EQ(peer_->command(PeerLineCommand("ANSWER"))["RES"].asString(), "0");
    ASSERT_TRUE(lineAt(6)) << "the call back never talked: " << p.Lines[0].LastEvent;
    EXPECT_EQ(row(back)["State"].asInt32(), 0);
    EXPECT_EQ(row(first)["State"].asInt32(), 2) << "the first call's end report changes nothing";
    trigger("VoIP_Answer");
    EXPECT_TRUE(peer_->waitFor(k_sipcore::kEndedByFarEnd));
    EXPECT_EQ(row(back)["State"].asInt32(), 2);
}

// F8 hands the talking caller to a number picked in the dial dialog: the caller's phone
// rings the target, and once the target answers the workplace's leg ends.
TEST_P(SipPanelLiveTest, TransferHandsTheCallerToTheTarget) {
    // Here the office's server is the target phone, so the number typed reaches it.
    const int targetPort = sh::freeUdpPort();
    sh::Peer target(peerTool_);
    ASSERT_EQ(target.command(sh::initCommand(targetPort, 1))["RES"].asString(), "0");
    panel_->StopPhone();
    Local().SIPServer = QStringLiteral("127.0.0.1:%1").arg(targetPort);
    panel_->StartPhone(nullptr);
    ASSERT_TRUE(panel_->IsOnline);
    TFrameIPphonePanel& p = *panel_;

    // A caller of no server of its own dials the workplace straight, so the transfer's new
    // call goes straight to the target too.
    sh::Peer caller(peerTool_);
    ASSERT_EQ(caller.command(sh::initCommand(sh::freeUdpPort(), 2))["RES"].asString(),
              "0");  // a line for the new call
    Json::Value call;
    call["CMD"] = "MAKE_CALL";
    call["PHONE"] = "101@127.0.0.1:" + Local().SIPLocalPort.toStdString();
    ASSERT_EQ(caller.command(call)["RES"].asString(), "0");
    ASSERT_TRUE(lineAt(3));
    const long long key = p.Lines[0].JournalKey;
    trigger("VoIP_Answer");
    ASSERT_TRUE(caller.waitFor(k_sipcore::kAnswered));
    ui_.dialog = DialNumber(QStringLiteral("555"));
    trigger("SIP_Transfer");
    EXPECT_EQ(p.Lines[0].LastEvent, 15);
    EXPECT_EQ(p.PhoneLabel[0]->text(), QStringLiteral("перенаправление"));
    ASSERT_TRUE(target.waitFor(k_sipcore::kIncoming)) << "the target never rang";
    ASSERT_EQ(target.command(PeerLineCommand("ANSWER"))["RES"].asString(), "0");
    ASSERT_TRUE(lineAt(8)) << "the workplace's leg did not end: " << p.Lines[0].LastEvent;
    EXPECT_TRUE(Ends(row(key)["State"].asInt32())) << row(key)["State"].asInt32();
    // The caller now talks to the target.
    EXPECT_TRUE(target.waitFor(k_sipcore::kAnswered));
    EXPECT_EQ(target.command(PeerLineCommand("HANG_OFF"))["RES"].asString(), "0");
    EXPECT_TRUE(caller.waitFor(k_sipcore::kEndedByFarEnd));
}

// A service code ends in "#" ("*100#", the balance of a mobile account): F6 dials it as the
// pad typed it, and the office's server (the peer here) gets the call.
TEST_P(SipPanelLiveTest, AServiceCodeEndingInTheHashKeyIsDialled) {
    TFrameIPphonePanel& p = *panel_;
    ui_.dialog = DialNumber(QStringLiteral("*100#"));
    trigger("SIP_Call");
    EXPECT_FALSE(ui_.saw(QStringLiteral("Невозможно установить связь с абонентом")));
    ASSERT_TRUE(peer_->waitFor(k_sipcore::kIncoming)) << "the server never got the call";
    const long long key = p.Lines[0].JournalKey;
    ASSERT_GT(key, 0);
    EXPECT_EQ(row(key)["Phone"].asText(), "*100#");
    EXPECT_TRUE(row(key)["isInOut"].asBool());
    EXPECT_EQ(peer_->command(PeerLineCommand("HANG_OFF"))["RES"].asString(), "0");
    EXPECT_TRUE(waitUntil([&] { return p.Lines[0].LastEvent == 8; }));
}

INSTANTIATE_TEST_SUITE_P(Backends, SipPanelLiveTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
