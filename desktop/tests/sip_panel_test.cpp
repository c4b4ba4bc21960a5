// The SIP phone panel over a stand-in library: calls ringing, answered, held, transferred
// and ended with their journal rows and recording names; the tone pad and the dial dialog;
// the data module's telephony bridges; the IP telephony page of the local settings; the
// faults the panel guards against (no library, refused registration, bad answers, foreign
// lines, the password kept out of the log).
#include <dlfcn.h>

#include <json/reader.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "desktop/admin/local_prop.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/telephony/dtmf_form.h"
#include "desktop/telephony/journal/phone_journal.h"
#include "desktop/telephony/offers.h"
#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sip_phone_select.h"
#include "desktop/telephony/sip_settings.h"
#include "desktop/telephony/sound.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "desktop/tests/sip_dial.h"

namespace dorvik::desktop::test {
namespace {

// The stand-in library's own controls, bound from the same loaded file the panel uses.
struct FakeSip {
    // Null when the file could not be loaded. The pointers below then stay null too, so SetUp
    // checks the handle before a test touches them.
    void* handle = nullptr;
    void (*reset)() = nullptr;
    const char* (*log)() = nullptr;
    void (*setAnswer)(const char*, const char*) = nullptr;
    void (*refuse)(int) = nullptr;
    void (*lineInfo)(int, const char*, const char*) = nullptr;
    void (*raise)(int, int, const char*) = nullptr;

    FakeSip() {
        const QString path = QStringLiteral(DORVIK_FAKE_SIPCORE_DIR "/") + SipLibraryFile();
        // dlopen counts references and hands back the copy already loaded when the same file is
        // opened twice. That is why the answers set here reach the panel, and the panel's commands
        // show up in this log.
        handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        bind(reset, "fake_sipcore_reset");
        bind(log, "fake_sipcore_log");
        bind(setAnswer, "fake_sipcore_set_answer");
        bind(refuse, "fake_sipcore_refuse_registration");
        bind(lineInfo, "fake_sipcore_set_line_info");
        bind(raise, "fake_sipcore_emit");
        reset();
    }
    ~FakeSip() {
        if (handle)
            dlclose(handle);
    }
    template <class F>
    void bind(F& f, const char* name) {
        // F is deduced from the field passed in, so the field's declaration alone fixes the
        // signature. dlsym knows the name but not the types, and a changed export must be matched
        // by hand above.
        f = reinterpret_cast<F>(dlsym(handle, name));
    }
    // The commands of one name, parsed, in the order sent.
    std::vector<Json::Value> sent(const std::string& cmd) const {
        // Reads the whole log again on each call, from the last reset on. A result kept in a
        // variable is a snapshot and does not grow with later commands, so tests call this again
        // after a further step.
        std::vector<Json::Value> out;
        const QStringList lines = QString::fromUtf8(log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& l : lines) {
            Json::Value v;
            Json::CharReaderBuilder b;
            std::unique_ptr<Json::CharReader> r(b.newCharReader());
            const std::string s = l.toStdString();
            // A line that does not parse is skipped, and one without CMD compares as an empty
            // text, so neither can be counted as the wanted command.
            if (r->parse(s.data(), s.data() + s.size(), &v, nullptr) && v["CMD"].asString() == cmd)
                out.push_back(v);
        }
        return out;
    }
};

// Keeps what the program played instead of playing it.
struct RecordingPlayer : TSoundPlayer {
    // Pairs of the path and the loop flag, in playing order. The list is not emptied during a
    // test, so a match may come from an earlier step.
    std::vector<std::pair<QString, bool>> played;
    int stops = 0;
    void Play(const QString& path, bool loop) override { played.emplace_back(path, loop); }
    void Stop() override { ++stops; }
    void Beep() override {}
    // Compares the end of the path, since the folder in front depends on where the program was
    // built. The loop flag must match as well: a ring is expected looped, a tone or the hang-up
    // sound played once.
    bool heard(const QString& file, bool loop) const {
        for (const auto& [p, l] : played)
            if (p.endsWith(file) && l == loop)
                return true;
        return false;
    }
};

class SipPanelTest : public DesktopTest {
  protected:
    // Prepares the workplace but starts no panel. Tests still change settings such as
    // SIPChannelCount after this and before start(), and the panel must see those values from its
    // beginning.
    void SetUp() override {
        DesktopTest::SetUp();
        // A fatal failure or a skip in the base returns from the base's SetUp alone, so it has to
        // be asked for here. Otherwise the lines below would run without a prepared session.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NE(fake_.handle, nullptr) << dlerror();
        connectAsAdministrator();
        Server().HowGetOrderSrc = 0;  // the order source comes from the channel
        SetSipLibraryFolder(QStringLiteral(DORVIK_FAKE_SIPCORE_DIR));
        // The player is lent by address. TearDown takes it back before player_ is destroyed with
        // the fixture.
        SetSoundPlayer(&player_);
        LocalSettings& l = Local();
        l.UseVoIP = true;
        l.SIPUserName = QStringLiteral("101");
        // The quote and the backslash are deliberate: joined into JSON without escaping they would
        // break the command. The log test relies on both characters as well.
        l.SIPPassword = QStringLiteral("pa\"ss\\word");
        l.SIPServer = QStringLiteral("127.0.0.1");
        // Cuts the trunk out of the channel text: "SIP/trunk1-00000012" gives "trunk1", the match
        // ending at the dash. "SIP/app-1" does not match.
        l.SIPHeaderTrunkExpr = QStringLiteral("trunk[0-9]+");
        l.AudioFileDirectoryPhoneHistory = records_.path();
        // Without a per-user key the sounds are unnamed; a workplace that has one names these.
        l.SIPRingInWaveFileName = QStringLiteral(".\\Sounds\\ringin.wav");
        l.SIPRingInWaveFileName2 = QStringLiteral(".\\Sounds\\ringin2.wav");
        l.SIPRingOutWaveFileName = QStringLiteral(".\\Sounds\\RingOut.wav");
        l.SIPDisconnectFileName = QStringLiteral(".\\Sounds\\Disconnect.wav");
        // The office's rule for incoming numbers: a leading 8 becomes 7.
        admin()->exec(
            "INSERT INTO Phone_Patterns (InOut, IFSymDigit, SymDigit, Action, PosDigit, CountDigit, "
            "InsertDigit, "
            "isEnabledOperator) VALUES (0, 1, '8', 0, 1, 1, '7', 1)");
    }
    // GoogleTest also calls this when SetUp stopped early, and then there is no panel to stop. The
    // panel goes first, while the library, the player and the session it uses are still there; the
    // global player and folder are put back after it.
    void TearDown() override {
        if (panel_) {
            panel_->StopPhone();
            panel_.reset();
        }
        SetSoundPlayer(nullptr);
        SetSipLibraryFolder(QString());
        DesktopTest::TearDown();
    }
    // A started panel, on line once the library's registration event arrived.
    TFrameIPphonePanel& start() {
        // The new panel is built before this assignment destroys an old one. A test that starts
        // twice therefore stops and resets the first panel itself, so that two never share the
        // library.
        panel_ = std::make_unique<TFrameIPphonePanel>();
        panel_->resize(260, 300);
        panel_->StartPhone(nullptr);
        // Registration is reported as an event that waits in the panel's queue. Without draining
        // it here the panel would still be off line when the test begins.
        panel_->DrainEvents();
        return *panel_;
    }
    // Raises a library event and handles it at once, so the caller can check the result on the
    // next line without running an event loop.
    void event(int code, int line = 0, const char* text = nullptr) {
        fake_.raise(code, line, text);
        panel_->DrainEvents();
    }
    // The number and channel are set before the event, because the event carries neither: while
    // handling code 3 the panel asks the library for them with GET_LINE_INFO.
    void ring(int line, const char* phone, const char* channel = "SIP/trunk1-00000012") {
        fake_.lineInfo(line, phone, channel);
        event(3, line);
    }
    // Queries the table anew on each call. A recordset taken earlier keeps its old values, so
    // tests fetch the row again after a step that changes it.
    db::Recordset row(long long key) {
        return admin()->query("SELECT * FROM PhoneHistory WHERE UniKey = ?", {db::Value(key)});
    }
    // The states met in these tests: 12 while ringing or dialling, 0 once answered, 2 when the
    // operator hangs up, and 1, 3, 4 or 11 when the library ends the call.
    int state(long long key) { return row(key)["State"].asInt32(); }
    void trigger(const char* name) { panel_->action(QString::fromLatin1(name))->trigger(); }

    // Members are destroyed in reverse order, so the panel goes before the folder, the player and
    // the library handle it depends on. Keep fake_ first and panel_ last.
    FakeSip fake_;
    RecordingPlayer player_;
    QTemporaryDir records_;
    std::unique_ptr<TFrameIPphonePanel> panel_;
};

// ---- a call from ringing to its end ----

TEST_P(SipPanelTest, AnIncomingCallIsRewrittenJournalledRecordedAnsweredAndHungUp) {
    TFrameIPphonePanel& p = start();
    ASSERT_TRUE(p.IsOnline);
    EXPECT_EQ(p.StatusBar->text(), QStringLiteral("В сети"));
    ASSERT_EQ(fake_.sent("INIT_TRANSPORT").size(), 1u);
    // The commands carry numbers as texts. With the channel count left alone the panel asks for
    // one call at a time.
    EXPECT_EQ(fake_.sent("INIT_TRANSPORT")[0]["MAX_CALLS"].asString(), "1");

    // The part from the @ on is dropped, then the office's rule removes one digit at position 1
    // and puts 7 there: 89161234567 becomes 79161234567.
    ring(0, "89161234567@pbx.local");
    // A reference, so the checks see the line as it is at that moment and not as it was when the
    // call came in.
    const TSIPLine& line = p.Lines[0];
    EXPECT_EQ(line.LastEvent, 3);
    EXPECT_EQ(line.Phone.Phone, QStringLiteral("79161234567"));
    EXPECT_EQ(p.PhoneLabel[0]->text(), QStringLiteral("79161234567"));
    EXPECT_EQ(line.ChannelName, QStringLiteral("trunk1"));
    EXPECT_EQ(line.OrderSrc, 1) << "the demo source of trunk1";
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/ringin.wav"), true));
    // The directory holds the client as 89161234567: the rewritten number is the same client.
    EXPECT_EQ(line.Phone.PhoneKey,
              admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89161234567'")["UniKey"].asInt());
    EXPECT_EQ(p.CardLine[3]->text(), QStringLiteral("есть в справочнике"));
    EXPECT_FALSE(p.CardLine[1]->text().isEmpty()) << "the client's owners";
    // Copied by value: hanging up sets the line's JournalKey back to 0, and the row is still
    // checked after that.
    const long long key = line.JournalKey;
    ASSERT_GT(key, 0);
    db::Recordset r = row(key);
    EXPECT_EQ(r["State"].asInt32(), 12);
    EXPECT_EQ(r["Phone"].asText(), "79161234567");
    EXPECT_EQ(r["InnerPhone"].asText(), "101");
    EXPECT_EQ(r["ChannelName"].asText(), "trunk1");
    EXPECT_EQ(r["OrderSrc"].asInt32(), 1);
    EXPECT_FALSE(r["isInOut"].asBool());
    EXPECT_EQ(r["WorkplaceUser"].asInt(), Session().user.CurrentUserUniKey)
        << "the employee at the workplace";
    EXPECT_TRUE(r["UserKey"].isNull()) << "nobody answered yet";

    // The recording: YYYY/MM/DD/<key>.wav under the root; the row keeps the Windows form.
    const QDate today = QDate::currentDate();
    const QString dated = today.toString(QStringLiteral("yyyy/MM/dd"));
    const QString full = records_.path() + QLatin1Char('/') + dated + QLatin1Char('/') +
                         QString::number(key) + QStringLiteral(".wav");
    const auto names = fake_.sent("SET_FILE_NAME");
    // The last command counts, since the name may be sent more than once; the one in force must
    // carry this call's key.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(QString::fromStdString(names.back()["FILENAME"].asString()), full);
    EXPECT_TRUE(QDir(records_.path() + QLatin1Char('/') + dated).exists());
    // The row stores the path from the recordings root with backslashes. Key 42 would be kept as
    // YYYY\MM\DD\42.wav, while the library gets the full path with forward slashes.
    QString relative = dated + QLatin1Char('/') + QString::number(key) + QStringLiteral(".wav");
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(QString::fromStdString(r["FileName"].asText()), relative);

    // F5 answers: state 0 with the time and the operator.
    trigger("VoIP_Answer");
    EXPECT_EQ(fake_.sent("ANSWER").size(), 1u);
    // No event was raised for the answer: the panel moves the line to 6 itself as soon as the
    // library accepts the ANSWER command.
    EXPECT_EQ(p.Lines[0].LastEvent, 6);
    EXPECT_EQ(p.AnswerButton->text(), QStringLiteral("Повесить (F5)"));
    r = row(key);
    EXPECT_EQ(r["State"].asInt32(), 0);
    EXPECT_FALSE(r["DateAnswer"].isNull());
    EXPECT_EQ(r["UserKey"].asInt(), Session().user.CurrentUserUniKey);

    // F5 again hangs up: state 2, the line idle and the hang-up sound.
    trigger("VoIP_Answer");
    EXPECT_EQ(fake_.sent("HANG_OFF").size(), 1u);
    EXPECT_EQ(state(key), 2);
    // Code 8 as a line's last event stands for an idle line, free for the next call.
    EXPECT_EQ(p.Lines[0].LastEvent, 8);
    EXPECT_EQ(p.Lines[0].JournalKey, 0);
    EXPECT_EQ(p.PhoneLabel[0]->text(), QStringLiteral("нет звонков"));
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/Disconnect.wav"), false));
}

// The journal names the end as the operator reads it: a call the far end (the caller)
// ended is cut off, not a line that was never there.
TEST_P(SipPanelTest, ACallEndedByTheLibraryWritesItsEndState) {
    start();
    // Each row pairs the library's event with the State it must leave in the journal and the name
    // the journal shows for that state.
    const struct {
        int event;
        int state;
        const char* name;
    } cases[] = {{7, 1, "Разъединено"},
                 {8, 3, "Завершен абонентом"},
                 {18, 4, "Не отвечен"},
                 // The library gave the call up: the far end sent no audio for its media time-out.
                 {22, 11, "Разъединено: нет звука"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ring(0, "89161234567");
        event(6);
        // Taken before the ending event, which clears the key from the line.
        const long long key = panel_->Lines[0].JournalKey;
        ASSERT_GT(key, 0);
        EXPECT_EQ(state(key), 0);
        event(c.event);
        EXPECT_EQ(state(key), c.state);
        // A new journal frame for each round, so that it loads the row after its end state was
        // written.
        TFramePhoneJournal journal;
        journal.InitFrame();
        ASSERT_TRUE(journal.calls->locate(key));
        EXPECT_EQ(journal.calls->currentValue("PhoneHistoryStateName").asText(), c.name);
        // Whichever event ended the call, the line itself comes to rest at 8. The difference
        // between 7, 8, 18 and 22 survives in the journal row alone.
        EXPECT_EQ(panel_->Lines[0].LastEvent, 8);
        EXPECT_EQ(panel_->CardLine[0]->text(), QStringLiteral("---"));
    }
}

// The buttons' captions by the active line's last event. Only the events the caption rule
// names change a caption, so a call answered after ringing keeps "Повесить (F6)" on the
// call button (F6 then opens the dial dialog) until the line is idle again.
TEST_P(SipPanelTest, ButtonCaptionsFollowTheActiveLinesLastEvent) {
    TFrameIPphonePanel& p = start();
    const struct {
        const char* step;
        std::function<void()> run;
        const char* answer;
        const char* call;
        const char* hold;
    } steps[] = {
        {"idle", [] {}, "Ответить (F5)", "Звонить (F6)", "Удержание линии (F7)"},
        {"rings", [&] { ring(0, "89161234567"); }, "Ответить (F5)", "Повесить (F6)", "Удержание линии (F7)"},
        {"F5 answers", [&] { trigger("VoIP_Answer"); }, "Повесить (F5)", "Повесить (F6)",
         "Удержание линии (F7)"},
        {"F7 holds", [&] { trigger("SIP_Line_HOLD_action"); }, "Повесить (F5)", "Повесить (F6)",
         "Отмена удержания (F7)"},
        {"F7 resumes", [&] { trigger("SIP_Line_HOLD_action"); }, "Повесить (F5)", "Повесить (F6)",
         "Удержание линии (F7)"},
        {"redirecting", [&] { event(15); }, "Повесить (F5)", "Повесить (F6)", "Удержание линии (F7)"},
        {"transfer refused", [&] { event(19, 0, "403 Forbidden"); }, "Повесить (F5)", "Повесить (F6)",
         "Удержание линии (F7)"},
        {"far end hangs up", [&] { event(7); }, "Ответить (F5)", "Звонить (F6)", "Удержание линии (F7)"},
        {"dials out", [&] { p.SipMakeCall(QStringLiteral("102")); }, "Повесить (F5)", "Звонить (F6)",
         "Удержание линии (F7)"},
        {"far end answers", [&] { event(6); }, "Повесить (F5)", "Звонить (F6)", "Удержание линии (F7)"},
        {"F7 holds again", [&] { trigger("SIP_Line_HOLD_action"); }, "Повесить (F5)", "Звонить (F6)",
         "Отмена удержания (F7)"},
        {"far end hangs up held", [&] { event(8); }, "Ответить (F5)", "Звонить (F6)",
         "Отмена удержания (F7)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.run();
        EXPECT_EQ(p.AnswerButton->text(), QString::fromUtf8(s.answer));
        EXPECT_EQ(p.CallButton->text(), QString::fromUtf8(s.call));
        EXPECT_EQ(p.HoldButton->text(), QString::fromUtf8(s.hold));
        // Also true for the first step, before any call: an idle line shows dashes in the whole
        // card, and the dashes come back after each end of a call.
        if (p.Lines[0].LastEvent == 8) {
            for (QLabel* c : p.CardLine) EXPECT_EQ(c->text(), QStringLiteral("---"));
        }
    }
}

// ---- hold, transfer, call back, tones ----

TEST_P(SipPanelTest, HoldTransferAndCallBackDriveTheLibrary) {
    TFrameIPphonePanel& p = start();
    ring(0, "89161234567");
    trigger("VoIP_Answer");
    // Kept for the check after the call back, when the line already carries the key of the second
    // call.
    const long long first = p.Lines[0].JournalKey;

    trigger("SIP_Line_HOLD_action");
    EXPECT_EQ(fake_.sent("HOLD_LINE").size(), 1u);
    EXPECT_EQ(p.Lines[0].LastEvent, 13);
    EXPECT_EQ(p.HoldButton->text(), QStringLiteral("Отмена удержания (F7)"));
    trigger("SIP_Line_HOLD_action");
    EXPECT_EQ(fake_.sent("UNHOLD_LINE").size(), 1u);
    EXPECT_EQ(p.Lines[0].LastEvent, 6);

    // Transfer to a number picked in the dial dialog; the library then refuses it.
    ui_.dialog = DialNumber(QStringLiteral("102"));
    // The dial dialog opens inside this trigger, so the routine that fills it in had to be set
    // beforehand.
    trigger("SIP_Transfer");
    const auto transfers = fake_.sent("TRANSFER");
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0]["PHONE"].asString(), "102");
    EXPECT_EQ(transfers[0]["LINE"].asString(), "0");
    EXPECT_EQ(p.Lines[0].LastEvent, 15);
    // The refusal's text comes with the event and is shown under the panel's own sentence. The
    // line goes back to 6: the call with the client continues.
    event(19, 0, "403 Forbidden");
    EXPECT_TRUE(ui_.saw(QStringLiteral("Невозможно перенаправить\r\n403 Forbidden")));
    EXPECT_EQ(p.Lines[0].LastEvent, 6);

    // Call back: hung up with state 2, then dialled again on Yes.
    QString asked;
    // Set before the trigger because the question is asked during it. The text is captured by
    // reference to be checked afterwards.
    ui_.answer = [&](const QString&, const QString& text) {
        asked = text;
        return int(Ui::Yes);
    };
    trigger("SIP_bumer");
    EXPECT_EQ(asked, QStringLiteral("Перезвонить на номер 79161234567 ?"));
    EXPECT_EQ(state(first), 2);
    EXPECT_EQ(fake_.sent("HANG_OFF").size(), 2u);
    const auto calls = fake_.sent("MAKE_CALL");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["PHONE"].asString(), "79161234567");
    const long long second = p.Lines[0].JournalKey;
    // The call back gets a journal row of its own. The first row keeps state 2, and the new one
    // stands at 12 until the far end answers.
    ASSERT_GT(second, first);
    EXPECT_TRUE(row(second)["isInOut"].asBool());
    EXPECT_EQ(state(second), 12);
    EXPECT_EQ(p.Lines[0].LastEvent, 5);
    EXPECT_EQ(p.CardLine[3]->text(), QStringLiteral("нет в справочнике"))
        << "an outgoing call is not looked up";
}

// The library reports what the panel has often applied already; its report arriving after
// the operator moved on (held the call, hung up) does not undo that.
TEST_P(SipPanelTest, LateEventsOfTheLibraryDoNotUndoTheOperatorsAction) {
    TFrameIPphonePanel& p = start();
    ring(0, "89161234567");
    trigger("VoIP_Answer");
    trigger("SIP_Line_HOLD_action");
    ASSERT_EQ(p.Lines[0].LastEvent, 13);
    event(6);  // the answer, reported late
    EXPECT_EQ(p.Lines[0].LastEvent, 13);
    EXPECT_EQ(p.HoldButton->text(), QStringLiteral("Отмена удержания (F7)"));
    // The hold's own report finds the line at 13 already. F5 on the held line then hangs up, as it
    // does on a talking one.
    event(13);  // the hold, confirmed
    trigger("VoIP_Answer");
    ASSERT_EQ(p.Lines[0].LastEvent, 8);
    // Hold, resume and redirect reports reach a line that is idle by now. Taking one of them would
    // make the free line look busy and block the next call.
    for (int late : {13, 14, 15}) {
        SCOPED_TRACE(late);
        event(late);
        EXPECT_EQ(p.Lines[0].LastEvent, 8);
    }
    EXPECT_TRUE(p.SipMakeCall(QStringLiteral("102"))) << "the line stays free";
    // A dialled call is answered by the far end as before; the answer reported again after
    // F5 ended it leaves the line idle and the row ended by the operator.
    event(6);
    // The same event 6 counts here because the line was dialling (5). On a held line (13) or an
    // idle one (8) it is dropped.
    EXPECT_EQ(p.Lines[0].LastEvent, 6);
    const long long key = p.Lines[0].JournalKey;
    trigger("VoIP_Answer");
    event(6);
    EXPECT_EQ(p.Lines[0].LastEvent, 8);
    EXPECT_EQ(state(key), 2);
}

TEST_P(SipPanelTest, TheTonePadSendsTheStarAsXOnlyWhileTheLineTalks) {
    start();
    TFormCallDTMF idle;
    // There is no call yet, so the key reaches the player and sends nothing to the library.
    idle.PressKey(QLatin1Char('5'));
    EXPECT_TRUE(fake_.sent("SEND_DTMF").empty()) << "no call: the key only sounds";
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/dtmf/5.wav"), false));

    ring(0, "89161234567");
    event(6);
    TFormCallDTMF pad;
    pad.PressKey(QLatin1Char('*'));
    pad.PressKey(QLatin1Char('#'));
    pad.PressKey(QLatin1Char('a'));
    // The star stays "*" in the pad's display; x is used just for the command and the sound file.
    // The letter is refused altogether: neither shown nor sent.
    EXPECT_EQ(pad.Digits(), QStringLiteral("*#"));
    const auto tones = fake_.sent("SEND_DTMF");
    // Exactly two: neither the 5 pressed before the call nor the letter left a command.
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0]["CODE"].asString(), "x");
    EXPECT_EQ(tones[1]["CODE"].asString(), "#");
    EXPECT_EQ(tones[0]["LINE"].asString(), "0");
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/dtmf/x.wav"), false));
}

TEST_P(SipPanelTest, OneBusyLineLeavesNoLineForAnotherCall) {
    start();
    ring(0, "89161234567");
    // A line that rings counts as busy even though nobody has answered it.
    EXPECT_FALSE(panel_->SipMakeCall(QStringLiteral("102")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Все линии софтфона заняты.")));
    // The refusal comes before the library is asked, so no command may be in the log.
    EXPECT_TRUE(fake_.sent("MAKE_CALL").empty());
}

TEST_P(SipPanelTest, ASecondCallOnTheOtherLineRingsTheSecondRingAndKeepsTheActiveLine) {
    // Must be set before start(), which brings up as many lines as this setting allows.
    Local().SIPChannelCount = 2;
    TFrameIPphonePanel& p = start();
    ring(0, "89161234567");
    event(6);
    // The second number goes through the same rewriting: 89035550000 is shown as 79035550000.
    ring(1, "89035550000", "SIP/app-1");
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/ringin2.wav"), true));
    // A new ring does not take the operator away from the talk in progress. The active line
    // changes when SipSetActiveLine is called below.
    EXPECT_EQ(p.ActiveLine, 0);
    EXPECT_EQ(p.PhoneLabel[1]->text(), QStringLiteral("79035550000"));
    // The panel is not shown in this test, so isVisible() would be false for its children.
    // isHidden() tells whether the line's own panel was hidden.
    EXPECT_FALSE(p.LinePanel[1]->isHidden());
    p.SipSetActiveLine(1);
    EXPECT_EQ(p.activeLine().Phone.Phone, QStringLiteral("79035550000"));
}

// ---- start-up failures ----

TEST_P(SipPanelTest, AMissingLibraryOrARefusedRegistrationIsShown) {
    // Three failures in turn: no library file, a registration refused by event, and a registration
    // command answered with an error. Each one must show its message and leave the panel off line.
    QTemporaryDir empty;
    SetSipLibraryFolder(empty.path());
    TFrameIPphonePanel& p = start();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Ошибка! Не найден файл libk_sipcore.so")));
    EXPECT_FALSE(p.IsOnline);
    EXPECT_FALSE(p.SipMakeCall(QStringLiteral("102")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Все линии софтфона заняты."))) << "the lines never came on line";
    p.StopPhone();
    // Destroyed before the next start(), so the second panel does not come up beside the first.
    panel_.reset();

    SetSipLibraryFolder(QStringLiteral(DORVIK_FAKE_SIPCORE_DIR));
    ui_.messages.clear();
    fake_.refuse(1);
    Local().SIPWhithoutReg = false;  // the refusal comes from the server's registration
    TFrameIPphonePanel& q = start();
    EXPECT_TRUE(ui_.saw(QStringLiteral(
        "Вы отключены от сервера IP телефонии или\r\nНе удалось зарегистрировать аккаунт IP телефонии")));
    EXPECT_FALSE(q.IsOnline);
    EXPECT_EQ(q.StatusBar->text(), QStringLiteral("Не в сети"));
    q.StopPhone();
    panel_.reset();

    // The previous message ends with the very sentence expected below, so the old boxes must go
    // before the third attempt.
    ui_.messages.clear();
    fake_.refuse(0);
    fake_.setAnswer("REG_SERVER", "{\"RES\":\"1\"}");
    start();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не удалось зарегистрировать аккаунт IP телефонии")));
    EXPECT_FALSE(panel_->IsOnline);
}

// ---- what the panel guards against ----

TEST_P(SipPanelTest, AnswersWithoutResOrNotJsonAreFailures) {
    start();
    // An answer counts as success when RES is zero, as text or as number. Broken JSON, a missing
    // RES and a RES that is no number are failures and must leave the call unanswered.
    const struct {
        const char* answer;
        bool talks;
    } cases[] = {{"not json", false},       {"{\"LINE\":\"0\"}", false}, {"{\"RES\":\"zero\"}", false},
                 {"{\"RES\":\"0\"}", true}, {"{\"RES\":0}", true},       {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ring(0, "89161234567");
        fake_.setAnswer("ANSWER", c.answer);
        panel_->VoIP_AnswerOnly();
        EXPECT_EQ(panel_->Lines[0].LastEvent == 6, c.talks);
        // Ends the call whether or not it was answered, so that the next round can ring on the
        // same line.
        event(8);
    }
    // A call the library places on no line it names is not a call.
    fake_.setAnswer("MAKE_CALL", "{\"RES\":\"0\"}");
    // RES says success but no LINE comes with it. The panel cannot tell which line the call is on
    // and treats it as not made.
    EXPECT_FALSE(panel_->SipMakeCall(QStringLiteral("102")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Невозможно установить связь с абонентом: 102")));
}

TEST_P(SipPanelTest, SettingsReachTheLibraryAsTheTextsTheyAreAndThePasswordStaysOutOfTheLog) {
    QTemporaryDir logDir;
    // The log's folder and switch are set before the logging library is loaded and started, and
    // the panel starts after that, so its first commands are in the file.
    Local().DirectoryLocalCache = logDir.path();
    Local().isSaveLogFile = true;
    ASSERT_TRUE(LoadMapLibrary());
    ASSERT_EQ(LogInit(), 1);
    // More than the panel can show: the count is cut to 2 before it is sent as MAX_CALLS.
    Local().SIPChannelCount = 7;
    // Put into the command unescaped, this text would close its own string and add a second CMD.
    // The command must arrive with its CMD unchanged and the domain whole.
    Local().SIPUserDomain = QStringLiteral("office\"; \"CMD\":\"x");
    start();
    ring(0, "89161234567");
    UnloadMapLibrary();

    const auto reg = fake_.sent("REG_SERVER");
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0]["SIPPassword"].asString(), "pa\"ss\\word");
    EXPECT_EQ(reg[0]["SIPUserDomain"].asString(), "office\"; \"CMD\":\"x");
    EXPECT_EQ(reg[0]["CMD"].asString(), "REG_SERVER");
    EXPECT_EQ(fake_.sent("INIT_TRANSPORT")[0]["MAX_CALLS"].asString(), "2") << "the panel has two lines";

    QFile log(logDir.path() + QStringLiteral("/dorvik.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // These two lines prove that the panel really wrote to the log. Without them the missing
    // password below would prove nothing, as an empty file would pass too.
    EXPECT_TRUE(text.contains(QStringLiteral("TFrameIPphonePanel SIP_InitTransport")));
    EXPECT_TRUE(text.contains(QStringLiteral("SIP_INVITE_INCOMING ")));
    // This looks for the password as typed. The next check looks for its JSON form, where the
    // backslash is doubled; there the quote has a backslash before it, so this search alone would
    // miss it.
    EXPECT_FALSE(text.contains(QStringLiteral("pa\"ss"))) << "the SIP password never reaches the log";
    EXPECT_FALSE(text.contains(QStringLiteral("ss\\\\word")));
}

TEST_P(SipPanelTest, EventsForForeignLinesAreIgnoredAndRegisteringAgainKeepsTheWorkplaceNumber) {
    TFrameIPphonePanel& p = start();
    // The panel's lines are 0 and 1, so 2 and -1 lie just outside on either side. Such events must
    // be dropped before a line is looked up: GET_LINE_INFO may not even be sent.
    fake_.lineInfo(1, "89161234567", "");
    event(3, 2);
    event(6, -1);
    EXPECT_TRUE(fake_.sent("GET_LINE_INFO").empty());
    EXPECT_EQ(p.Lines[0].LastEvent, 8);
    EXPECT_EQ(p.Lines[1].LastEvent, 0);

    auto online = [&] {
        return admin()->query("SELECT isOnLine FROM SIPWorkPlaces WHERE Phone = '101'")["isOnLine"].asBool();
    };
    EXPECT_TRUE(online());
    p.SIP_unregServer();
    EXPECT_FALSE(online());
    EXPECT_EQ(p.StatusBar->text(), QStringLiteral("Не в сети"));
    p.SIP_regServer();
    // The result of registering again also comes as an event, so the queue is drained before the
    // workplace is looked up.
    p.DrainEvents();
    EXPECT_TRUE(online());
    ring(0, "89161234567");
    EXPECT_EQ(row(p.Lines[0].JournalKey)["InnerPhone"].asText(), "101");
    // Event 17 changes nothing; event 2 while on line goes off line without a box.
    event(17);
    EXPECT_EQ(p.Lines[0].LastEvent, 3);
    ui_.messages.clear();
    // Contrast this with a refusal during start-up, which shows a message. Losing an established
    // registration just changes the status.
    event(2);
    EXPECT_FALSE(p.IsOnline);
    EXPECT_TRUE(ui_.messages.empty());
}

// ---- the data module's bridges ----

TEST_P(SipPanelTest, TheBridgesDialAnswerAndHangUpThroughThePanel) {
    start();
    EXPECT_FALSE(GetCallState());
    const long long order = admin()->query("SELECT MIN(UniKey) AS k FROM base")["k"].asInt();
    ASSERT_GT(order, 0);
    // Brackets and dashes are removed before dialling: 8(916)123-45-67 goes out as 89161234567.
    // The order's key is stored in the journal row's Zakaz.
    ASSERT_TRUE(DialPhone(QStringLiteral("8(916)123-45-67"), order));
    EXPECT_EQ(fake_.sent("MAKE_CALL")[0]["PHONE"].asString(), "89161234567")
        << "outgoing numbers keep their 8";
    const long long linked = panel_->Lines[0].JournalKey;
    EXPECT_EQ(row(linked)["Zakaz"].asInt(), order);
    EXPECT_EQ(row(linked)["Phone"].asText(), "79161234567")
        << "the journal keeps the client as his calls in come";
    EXPECT_EQ(row(linked)["Phone"].asText(), CallersForm(QStringLiteral("89161234567")).toStdString());
    EXPECT_TRUE(GetCallState());
    HangUpCall();
    EXPECT_EQ(state(linked), 2);
    EXPECT_FALSE(GetCallState());

    // Order 0 means there is no order, and the row gets a null link instead of a key that leads
    // nowhere.
    ASSERT_TRUE(DialPhone(QStringLiteral("102"), 0));
    EXPECT_TRUE(row(panel_->Lines[0].JournalKey)["Zakaz"].isNull()) << "no order, no link";
    HangUpCall();

    ring(0, "89161234567");
    EXPECT_EQ(row(panel_->Lines[0].JournalKey)["Phone"].asText(), "79161234567") << "one form both ways";
    AnswerCall();
    EXPECT_EQ(panel_->Lines[0].LastEvent, 6);
    HangUpCall();

    // Both telephonies on: the recorder dials too, the result is the phone's.
    Local().UseSpRecord = true;
    QStringList recorderDialled;
    // Both hooks replace global ones, and this one holds a reference to a local list. They are put
    // back at the end of the test, before the list is destroyed.
    RecorderCalls().dial = [&](const QString& n) { recorderDialled << n; };
    RecorderCalls().activeBusy = [] { return false; };
    EXPECT_TRUE(DialPhone(QStringLiteral("(102)"), 0));
    EXPECT_EQ(recorderDialled, QStringList{QStringLiteral("102")});
    // The phone's line is dialling at this point, yet the state is false: with the recorder on,
    // activeBusy decides.
    EXPECT_FALSE(GetCallState()) << "the recorder's answer replaces the phone's";
    RecorderCalls() = TRecorderCalls{};
}

// With the soft phone started the order card shows its call button in sight: Ctrl+F12 on
// the client's number calls him through the phone ("отбой" while the call lasts), and
// Ctrl+F12 again hangs up ("вызов").
TEST_P(SipPanelTest, TheOrderCardCallsAndHangsUpByCtrlF12ThroughThePhone) {
    ASSERT_TRUE(Refs().LoadServerProperties());  // the office's phone masks
    start();
    TFormAddZakaz c;
    c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    ASSERT_TRUE(ActivateAndWait(&c));
    // Looks the button up anew on each call, so the caption read is the current one after every
    // key press.
    const auto button = [&c] { return c.shown(QStringLiteral("ButtonMakeCall")); };
    ASSERT_TRUE(button().visible);
    EXPECT_TRUE(button().inSight) << "in sight on the card";
    EXPECT_EQ(button().text, QStringLiteral("вызов"));
    // The focus goes to the number field first, since Ctrl+F12 is tried on the client's number and
    // the typed text must land there.
    ASSERT_TRUE(GoTo(c, QStringLiteral("CLIENTTEL")));
    Type(&c, QStringLiteral("89035550101"));
    Press(&c, Qt::Key_F12, Qt::ControlModifier);
    ASSERT_EQ(fake_.sent("MAKE_CALL").size(), 1u);
    // The number goes out as typed. The rule that turns 8 into 7 is for incoming numbers.
    EXPECT_EQ(fake_.sent("MAKE_CALL")[0]["PHONE"].asString(), "89035550101");
    EXPECT_EQ(button().text, QStringLiteral("отбой"));
    Press(&c, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_FALSE(fake_.sent("HANG_OFF").empty());
    EXPECT_EQ(button().text, QStringLiteral("вызов"));
    c.hide();
}

// ---- the dial dialog and the settings page ----

TEST_P(SipPanelTest, TheDialDialogListsTheWorkplacesAndDialsWhatThePadTyped) {
    start();
    TFormSIP_Phone_Select d;
    d.show();
    ASSERT_GE(d.List->model->rowCount(), 3);
    // Finds the row by the workplace's key, so the test does not depend on the order in which the
    // list is sorted.
    ASSERT_TRUE(d.List->locate(
        admin()->query("SELECT UniKey FROM SIPWorkPlaces WHERE Phone = '200'")["UniKey"].asInt()));
    d.TakeCurrentRow();
    EXPECT_EQ(d.PhoneEdit->Text(), QStringLiteral("200"));
    d.PressKey(QLatin1Char('*'));
    // A star does not fit a phone mask. The pad removes the mask so that "200" can grow to "200*".
    EXPECT_TRUE(d.PhoneEdit->EditMask().isEmpty());
    d.CallClick();
    EXPECT_EQ(d.ChosenNumber(), QStringLiteral("200*"));
    EXPECT_TRUE(player_.heard(QStringLiteral("/Sounds/dtmf/x.wav"), false));

    TFormSIP_Phone_Select empty;
    // A second dialog, emptied on purpose: calling without a number shows the message and must not
    // close the dialog as accepted.
    empty.Clear();
    empty.CallClick();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер телефона")));
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST_P(SipPanelTest, TheSettingsPageShowsDevicesAndCodecsAndSendsWhatWasChosen) {
    // One codec to a line, written as priority, dash, name. The panel reads this at start, which
    // gives GSM its 100 below.
    Local().SIPCodecPriority = QStringLiteral("100-GSM\r\n");
    Local().SIPSpeakerID = QStringLiteral("Динамики B");
    Local().SIPMicrophoneID = QStringLiteral("нет такого");
    TFrameIPphonePanel& p = start();
    ASSERT_EQ(p.CodecCount, 4);
    EXPECT_EQ(p.Codecs[0].Name, QStringLiteral("PCMA"));
    EXPECT_EQ(p.Codecs[2].Name, QStringLiteral("GSM"));
    EXPECT_EQ(p.Codecs[2].Priority, 100);

    // Opened after the panel has started, so that the page can offer the devices and codecs of the
    // running library.
    TFormProp d(dir_->path() + QStringLiteral("/dorvik.ini"));
    auto* page = d.findChild<TSipSettingsPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->UseVoIP->isChecked());
    EXPECT_EQ(page->Speaker->currentText(), QStringLiteral("Динамики B"));
    EXPECT_EQ(page->Microphone->currentText(), QStringLiteral("Микрофон A"))
        << "an unknown device selects the first";
    ASSERT_EQ(page->Used->count(), 3);
    EXPECT_EQ(page->Available->count(), 1);
    // Moving the one spare codec, speex, puts it fourth, at index 3. Three places up bring it to
    // index 0, and the further step up has no effect.
    page->Available->setCurrentRow(0);
    page->MoveToUsed();
    page->Used->setCurrentRow(3);
    page->MoveUsed(-3);
    page->MoveUsed(-1);  // at the top: nothing moves
    EXPECT_EQ(page->Used->item(0)->text(), QStringLiteral("speex"));

    page->TestClick();
    EXPECT_EQ(page->Test->text(), QStringLiteral("Стоп"));
    // Set while the loopback test is already running, so it does not disturb this one. It meets
    // the next start, at the end of the test.
    fake_.setAnswer("START_LOOPBACK_TEST", "{\"RES\":\"1\"}");
    page->SpeakerVolume->setValue(77);
    // The slider acts at once: the volume is sent while the page is open, before OK stores it.
    EXPECT_EQ(fake_.sent("SET_VOLUME").back()["OUT_VOLUME"].asString(), "77");

    EXPECT_TRUE(d.OKClick());
    // Priorities are given from the top of the list: the first codec gets 250, the next ones 249,
    // 248 and 247.
    EXPECT_EQ(Local().SIPCodecPriority, QStringLiteral("250-speex\r\n249-PCMA\r\n248-PCMU\r\n247-GSM\r\n"));
    EXPECT_EQ(Local().SIPSpeakerVolume, 77);
    const auto prio = fake_.sent("SET_CODEC_PRIORITY");
    ASSERT_GE(prio.size(), 4u);
    // The last four commands are the ones OK sent. Counting from the end leaves out priorities
    // sent earlier, when the panel started.
    EXPECT_EQ(prio[prio.size() - 4]["NAME"].asString(), "speex");
    d.done(QDialog::Rejected);
    // Closing the dialog stops the running loopback test, so the microphone is not left playing
    // into the speakers.
    EXPECT_EQ(fake_.sent("STOP_LOOPBACK_TEST").size(), 1u);
    EXPECT_EQ(page->Test->text(), QStringLiteral("Тест"));

    // A failed start leaves the button as it was.
    page->TestClick();
    EXPECT_EQ(page->Test->text(), QStringLiteral("Тест"));
}

// ---- sounds and the picture ----

TEST(PhoneSounds, TheBuildMakesValidWavFilesBesideTheProgram) {
    QStringList files = {QStringLiteral("ringin.wav"), QStringLiteral("ringin2.wav"),
                         QStringLiteral("RingOut.wav"), QStringLiteral("Disconnect.wav")};
    // The star's tone is stored as x.wav, the name under which the tone pad plays it.
    for (QChar k : QStringLiteral("0123456789#x"))
        files << QStringLiteral("dtmf/") + k + QStringLiteral(".wav");
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        QFile wav(ResolveSoundFile(QStringLiteral(".\\Sounds\\") + f));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << wav.fileName().toStdString();
        const QByteArray b = wav.readAll();
        // 44 bytes are the header of a plain PCM file, so a larger size means that there is sound
        // after it.
        ASSERT_GT(b.size(), 44);
        EXPECT_EQ(b.left(4), QByteArray("RIFF"));
        EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
        // WAV numbers are little-endian. The cast to quint8 keeps a byte above 127 from turning
        // negative. For the rate, bytes 0x40 and 0x1F give 64 + 31 * 256 = 8000.
        auto u16 = [&](int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; };
        auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        EXPECT_EQ(u16(22), 1) << "mono";
        EXPECT_EQ(u32(24), 8000u);
        EXPECT_EQ(u16(34), 16);
        // The data size at offset 40 leaves out the 44 bytes before it, and the RIFF size at
        // offset 4 leaves out the first 8. Both sums must come to the length of the file.
        EXPECT_EQ(u32(40) + 44, quint32(b.size())) << "the data chunk ends with the file";
        EXPECT_EQ(u32(4) + 8, quint32(b.size()));
    }
}

// While a known caller's call rings, the panel at the height the main window gives it (the
// band of 260 less its caption) shows the number and, right under it, the caller's card:
// the owners, the orders and refusals, the directory's word, each whole; and every button,
// "Тоновый набор" the last, in sight without scrolling.
TEST_P(SipPanelTest, TheCallersCardIsReadFirstAndStandsInThePanelsBand) {
    ASSERT_TRUE(Refs().LoadServerProperties());
    // Set again because LoadServerProperties has just loaded the server's properties over what
    // SetUp chose.
    Server().HowGetOrderSrc = 0;
    start();
    panel_->resize(std::max(230, panel_->minimumWidth()), 260 - 20);
    // Must really be shown: visibility and visible regions are meaningless for a hidden window.
    panel_->show();
    ring(0, "89161234567");
    // Lets the layout settle after the call filled in the card, before positions and widths are
    // measured.
    QApplication::processEvents();
    EXPECT_TRUE(panel_->ButtonBar->isVisible());
    EXPECT_EQ(panel_->CardLine[1]->text(), QStringLiteral("Ирина"));
    EXPECT_TRUE(panel_->CardLine[2]->text().startsWith(QStringLiteral("Всего: ")))
        << panel_->CardLine[2]->text().toStdString();
    EXPECT_EQ(panel_->CardLine[3]->text(), QStringLiteral("есть в справочнике"));
    for (QLabel* l : {panel_->PhoneLabel[0], panel_->CardLine[1], panel_->CardLine[2], panel_->CardLine[3]}) {
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_TRUE(l->isVisible());
        // An equal region means that no edge of the label is cut off by the area around it. The
        // width check below covers the other case, a label in view but too narrow for its text.
        EXPECT_EQ(l->visibleRegion(), QRegion(l->rect())) << "in the panel's visible area";
        EXPECT_GE(l->width(), l->sizeHint().width()) << "whole";
    }
    // Both positions are mapped to the panel, because y values inside different parents cannot be
    // compared.
    EXPECT_LT(panel_->CardLine[3]->mapTo(panel_.get(), QPoint(0, 0)).y(),
              panel_->AnswerButton->mapTo(panel_.get(), QPoint(0, 0)).y())
        << "the card is read before the buttons";
    for (QPushButton* b : {panel_->AnswerButton, panel_->CallButton, panel_->HoldButton,
                           panel_->TransferButton, panel_->RedialButton, panel_->DTMFButton}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_EQ(b->visibleRegion(), QRegion(b->rect())) << "in the panel's visible area";
        EXPECT_GE(b->width(), b->sizeHint().width()) << "its caption whole";
    }
    EXPECT_LE(panel_->minimumWidth(), 1366 / 4) << "the bar stays a side bar of the office's screen";
    SaveShot(*panel_, QStringLiteral("sip_panel_ringing_known_caller"));
}

TEST_P(SipPanelTest, ShotOfThePanelInACall) {
    ASSERT_TRUE(Refs().LoadServerProperties());  // the office's line colours
    Server().HowGetOrderSrc = 0;
    // Two channels, so that there is an inactive line whose colour can be compared with the active
    // one.
    Local().SIPChannelCount = 2;
    start();
    ring(0, "89265550000");  // a number the directory does not hold
    event(6);
    SaveShot(*panel_, QStringLiteral("sip_panel_call"));
    EXPECT_EQ(panel_->PhoneLabel[0]->text(), QStringLiteral("79265550000"));
    // A new client's line takes the office's colour for new clients; the active line's
    // number is red, the other line's green.
    EXPECT_EQ(panel_->LinePanel[0]->palette().color(QPalette::Window),
              ColorFromNumber(Server().PhoneColorNewClient));
    // Without this the comparison above could pass with a colour that was not set at all.
    EXPECT_NE(Server().PhoneColorNewClient, 0) << "the demo office has its colours";
    EXPECT_EQ(panel_->PhoneLabel[0]->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(panel_->PhoneLabel[1]->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
}

// Runs each SipPanelTest once for every database backend and puts the backend's name into the
// test's name, so a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Backends, SipPanelTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
