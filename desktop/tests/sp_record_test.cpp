// The call-recorder panel over the recorder's folder: calls played in by the recorder tool
// reach the panel and the journal, the connection loss, dialling out through masked
// channels, the connect failures, the active channel and the recorder's dialogs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTreeWidget>

#include "desktop/admin/local_prop.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/telephony/call_line.h"
#include "desktop/telephony/recorder/sp_dialogs.h"
#include "desktop/telephony/recorder/sp_settings_page.h"
#include "desktop/telephony/sp_record_panel.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "outside/sprecord/sp_event.h"
#include "outside/sprecord/sp_folder.h"

namespace dorvik::desktop::test {
namespace {

using namespace sprecord;

class SpRecordTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(RecorderFolderFiles(folder.path()).create());
    }
    // The panel on the recorder's folder with the registry lines given (channel settings).
    std::unique_ptr<TFrameSpRecordPanel> start(const QString& registry) {
        writeRegistry(QStringLiteral("UseSpRecord=1\n") + registry);
        connectAsAdministrator();
        Local().UseSpRecord = true;
        Local().SpServer = folder.path();
        auto panel = std::make_unique<TFrameSpRecordPanel>();
        panel->StartRecorder(nullptr);
        return panel;
    }
    // Runs the recorder tool; its standard output.
    QString play(const QStringList& args) {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sprecord_play"),
                QStringList{QStringLiteral("--root"), folder.path()} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    db::Recordset journal(long long key) {
        return admin()->query(
            "SELECT Phone, State, FileName, DateAnswer, Duration, isInOut, ChannelName FROM PhoneHistory "
            "WHERE UniKey = ?",
            {db::Value(key)});
    }
    QTemporaryDir folder;
};

const QString kChannel1 = QStringLiteral(
    "SpChannel_isEnabled1=1\nSpChannel_isVisible1=1\nSpChannel_isJournal1=1\nSpChannel_ToCall1=1\n");

// The recorder tool plays a caller into channel 1: the caller's number (rewritten 8 -> 7),
// the journal row with its answer, its end and the recording the recorder names after the
// end, written with @R=13; the next call on the channel gets its own row.
TEST_P(SpRecordTest, APlayedCallWritesItsJournalRowAndItsRecording) {
    auto panel = start(kChannel1);
    ASSERT_TRUE(panel->IsChannelConnected(1));
    EXPECT_EQ(panel->StatusBar->text(), QStringLiteral("подключено"));
    EXPECT_EQ(panel->lineNumber[0]->text(), QStringLiteral("нет звонков"));

    const QString wav =
        play({QStringLiteral("--channel"), QStringLiteral("1"), QStringLiteral("--number"),
              QStringLiteral("89161234567"), QStringLiteral("--seconds"), QStringLiteral("1")});
    panel->PollChannels();
    const long long key = panel->channels[0].JournalKey;
    ASSERT_GT(key, 0) << "the row's key stays after the call ended";
    db::Recordset row = journal(key);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row["Phone"].asText(), "79161234567");
    EXPECT_EQ(row["State"].asInt(), 2) << "the end state reaches the row after the answer";
    EXPECT_FALSE(row["DateAnswer"].isNull());
    EXPECT_EQ(row["isInOut"].asInt(), 0);
    EXPECT_EQ(row["ChannelName"].asText(), "Канал 1");
    EXPECT_EQ(QString::fromStdString(row["FileName"].asText()), QFileInfo(wav).fileName());
    EXPECT_EQ(panel->lineNumber[0]->text(), QStringLiteral("нет звонков"));
    EXPECT_TRUE(panel->channels[0].Phone.Phone.isEmpty());

    // The recording is a WAV with sound in it.
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 44 + 8000);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));

    // A missed call on the same channel: a new row, the first one keeps what it had.
    play({QStringLiteral("--channel"), QStringLiteral("1"), QStringLiteral("--number"),
          QStringLiteral("89035550000"), QStringLiteral("--no-answer")});
    panel->PollChannels();
    const long long second = panel->channels[0].JournalKey;
    ASSERT_GT(second, key);
    EXPECT_EQ(journal(second)["Phone"].asText(), "79035550000");
    EXPECT_EQ(journal(second)["State"].asInt(), 2);
    EXPECT_EQ(journal(key)["State"].asInt(), 2);
    EXPECT_EQ(panel->lineNumber[0]->text(), QStringLiteral("???????????"));
}

// A caller with his code and no prefix rings on the recorder (4957654321, as the directory
// keeps him): the channel shows the number whole, and F2 opens the order card with it whole,
// not cut to the local mask's "400-00-00", and with the directory's client.
TEST_P(SpRecordTest, ATenDigitCallerRingingOnTheRecorderStaysWholeUpToTheCard) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\nUseSpRecord=1\nSpServer=") + folder.path() + QLatin1Char('\n') +
                  kChannel1);
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    auto main = std::make_unique<TMainForm>(dir_->path());
    ASSERT_TRUE(main->FormCreate({}));
    ASSERT_NE(main->recorderPanel, nullptr);
    TFrameSpRecordPanel& panel = *main->recorderPanel;
    ASSERT_TRUE(panel.IsChannelConnected(1));
    const long long client =
        admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '4957654321'")["UniKey"].asInt();
    ASSERT_GT(client, 0) << "the demo's directory knows the caller";

    // The recorder reports the ring and the caller; the panel reads them on its own timer.
    RecorderFolderFiles recorder(folder.path());
    ASSERT_TRUE(recorder.report(1, EV_RING));
    ASSERT_TRUE(recorder.report(1, EV_CALLER_NUMBER, QStringLiteral("4957654321")));
    // Waited for by letting events run for up to ten seconds, not in a nested loop of its own,
    // which a quit asked earlier in the process would end at once.
    WaitFor([&] { return panel.lineNumber[0]->text().contains(QStringLiteral("4957654321")); }, 10000);
    EXPECT_TRUE(panel.lineNumber[0]->text().contains(QStringLiteral("4957654321")))
        << panel.lineNumber[0]->text().toStdString();

    QString shown, stripped;
    long long found = 0;
    ui_.dialog = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZakaz*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        shown = Shows(*card, QStringLiteral("CLIENTTEL"));
        stripped = StripPhone(shown);
        found = card->caller().PhoneKey;
        return int(QDialog::Rejected);
    };
    Activate(main.get());
    Press(main.get(), Qt::Key_F2);
    EXPECT_EQ(stripped, QStringLiteral("4957654321")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("400-00-00"))) << shown.toStdString();
    EXPECT_EQ(found, client) << "the directory's client";
    main->close();
}

// A channel that is not journalled writes nothing; its caller still shows.
TEST_P(SpRecordTest, AChannelOutsideTheJournalWritesNoRow) {
    auto panel = start(QStringLiteral("SpChannel_isEnabled2=1\nSpChannel_isVisible2=1\n"));
    const long long before = admin()->query("SELECT COUNT(*) AS n FROM PhoneHistory")["n"].asInt();
    Event ring;
    ring.code = EV_CALLER_NUMBER;
    ring.number = QStringLiteral("89160000002");
    panel->HandleRecorderEvent(2, ring);
    EXPECT_EQ(panel->lineNumber[1]->text(), QStringLiteral("79160000002"));
    EXPECT_EQ(panel->channels[1].JournalKey, 0);
    EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM PhoneHistory")["n"].asInt(), before);
}

// The recorder's connection goes: the message with its code, every one of the 15 channels
// "отключено" (also those never enabled), the status bar no longer "подключено", an open
// call's row ends with state 1.
TEST_P(SpRecordTest, TheConnectionLossMarksAllFifteenChannels) {
    auto panel = start(kChannel1);
    ASSERT_EQ(panel->StatusBar->text(), QStringLiteral("подключено"));
    Event caller;
    caller.code = EV_CALLER_NUMBER;
    caller.number = QStringLiteral("79160000001");
    panel->HandleRecorderEvent(1, caller);
    const long long key = panel->channels[0].JournalKey;
    ASSERT_GT(key, 0);
    play({QStringLiteral("--lost"), QStringLiteral("0x100FF")});
    panel->PollChannels();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Соединение с SpRecord прекращено: 65791")));
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(panel->lineNumber[n]->text(), QStringLiteral("отключено"));
        EXPECT_EQ(panel->state[n].StateImage, 11);
        EXPECT_EQ(panel->state[n].PanelColor, 12632256);
        EXPECT_TRUE(panel->channels[n].Phone.Phone.isEmpty());
    }
    EXPECT_EQ(panel->StatusBar->text(), QStringLiteral("не подключено"));
    EXPECT_EQ(journal(key)["State"].asInt(), 1);
}

TEST(SpRecordMasks, AMaskFitsNumbersOfItsLengthAndDigits) {
    const struct {
        const char* masks;
        const char* number;
        bool fits;
    } cases[] = {{"64XXXXX", "6412345", true},       {"64XXXXX", "641234", false},
                 {"64XXXXX", "6512345", false},      {"64xxxxx", "6499999", true},
                 {"", "89161234567", true},          {"  \n", "1", true},
                 {"7XXX\n64XXXXX", "6400000", true}, {" 64XXXXX ", "6400000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.masks) + " / " + c.number);
        EXPECT_EQ(TFrameSpRecordPanel::MaskFits(QString::fromUtf8(c.masks), QString::fromUtf8(c.number)),
                  c.fits);
    }
}

// Dialling out: the first fitting free channel marked for calls is seized, the number is
// dialled when the line is ready, the call has its own row; hanging up releases the line.
TEST_P(SpRecordTest, DiallingOutTakesAFittingChannelAndHangsUp) {
    auto panel =
        start(kChannel1 + QStringLiteral("SpChannel_Mask1=64XXXXX\n") +
              QStringLiteral("SpChannel_isEnabled3=1\nSpChannel_isVisible3=1\n"));  // 3 is not for calls
    EXPECT_FALSE(panel->SpMakeCall(QStringLiteral("  ")));
    EXPECT_FALSE(panel->SpMakeCall(QStringLiteral("641234")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нет линий для звонка или все линии заняты.")));
    EXPECT_EQ(ui_.messages.back().caption, QStringLiteral("Исходящий звонок 641234"));

    ASSERT_TRUE(panel->SpMakeCall(QStringLiteral("6412345")));
    const long long key = panel->channels[0].JournalKey;
    ASSERT_GT(key, 0);
    EXPECT_EQ(journal(key)["isInOut"].asInt(), 1);
    EXPECT_EQ(journal(key)["Phone"].asText(), "6412345");
    panel->SpSetActiveChannel(1);
    EXPECT_TRUE(panel->SpIsActiveLineBusy());
    panel->PollChannels();  // ready to dial, then the number dialled
    RecorderFolderFiles files(folder.path());
    EXPECT_EQ(files.state(1).value(QStringLiteral("dialled")), QStringLiteral("6412345"));
    EXPECT_EQ(panel->lineNumber[0]->text(), QStringLiteral("6412345"));
    EXPECT_EQ(panel->state[0].StateImage, 5);
    // A second call finds the only fitting channel busy.
    EXPECT_FALSE(panel->SpMakeCall(QStringLiteral("6400000")));

    panel->HangUp->trigger();
    EXPECT_FALSE(panel->SpIsActiveLineBusy());
    panel->PollChannels();
    EXPECT_EQ(panel->lineNumber[0]->text(), QStringLiteral("нет звонков"));
}

// One client is journalled in one form whichever way the call goes and whichever panel
// takes it: a call in from 89035550101 and a call out to him (the line dialling the number
// as the operator gave it, no outgoing rule of the demo changing it) both keep 79035550101,
// as the phone panel does.
TEST_P(SpRecordTest, AClientIsJournalledInTheCallersFormInAndOut) {
    auto panel = start(kChannel1);
    ASSERT_TRUE(panel->IsChannelConnected(1));
    const std::string form = CallersForm(QStringLiteral("89035550101")).toStdString();
    EXPECT_EQ(form, "79035550101") << "the demo's rule for callers with the trunk prefix 8";
    play({QStringLiteral("--channel"), QStringLiteral("1"), QStringLiteral("--number"),
          QStringLiteral("89035550101"), QStringLiteral("--no-answer")});
    panel->PollChannels();
    const long long in = panel->channels[0].JournalKey;
    ASSERT_GT(in, 0);
    EXPECT_EQ(journal(in)["Phone"].asText(), form);
    EXPECT_EQ(journal(in)["isInOut"].asInt(), 0);

    ASSERT_TRUE(panel->SpMakeCall(QStringLiteral("89035550101")));
    const long long out = panel->channels[0].JournalKey;
    ASSERT_GT(out, in);
    EXPECT_EQ(journal(out)["Phone"].asText(), form);
    EXPECT_EQ(journal(out)["isInOut"].asInt(), 1);
    panel->PollChannels();
    EXPECT_EQ(RecorderFolderFiles(folder.path()).state(1).value(QStringLiteral("dialled")),
              QStringLiteral("89035550101"))
        << "the line dials the number as the outgoing rules leave it";
    panel->HangUp->trigger();
}

// A channel the recorder does not know and a recorder that cannot be reached: the channel's
// box names it and the result; the others still connect.
TEST_P(SpRecordTest, ConnectFailuresNameTheChannelAndTheResult) {
    auto panel = start(kChannel1 + QStringLiteral("SpChannel_isEnabled2=1\nSpChannel_Name2=Нет такого\n"));
    EXPECT_TRUE(ui_.saw(
        QStringLiteral("Невозможно подключиться к каналу: Нет такого Ошибка:SPR_E_NOTFOUNDCHANNELNAME")));
    EXPECT_TRUE(panel->IsChannelConnected(1));
    EXPECT_FALSE(panel->IsChannelConnected(2));
    EXPECT_EQ(panel->lineNumber[1]->text(), QStringLiteral("не подключено"));

    EXPECT_TRUE(SpRecordCheckServer(folder.path()));
    EXPECT_FALSE(SpRecordCheckServer(folder.path() + QStringLiteral("/missing")));
    Local().SpServer = folder.path() + QStringLiteral("/missing");
    panel->DisconnectAllChannels();
    panel->ConnectAllChannels();
    EXPECT_TRUE(
        ui_.saw(QStringLiteral("Невозможно подключиться к каналу: Канал 1 Ошибка:CreateRemoteComObject")));
}

// With SpSetActiveChannel on, a caller makes his channel the active one; with it off the
// active channel stays. The status bar's double click disconnects and connects again.
TEST_P(SpRecordTest, TheActiveChannelAndTheStatusBar) {
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        auto panel = start(kChannel1 + QStringLiteral("SpChannel_isEnabled7=1\nSpChannel_isVisible7=1\n"));
        Local().SpSetActiveChannel = follow;
        Event e;
        e.code = EV_CALLER_NUMBER;
        e.number = QStringLiteral("79160000007");
        panel->HandleRecorderEvent(7, e);
        EXPECT_EQ(panel->GetActiveChannel(), follow ? 7 : 1);
        EXPECT_EQ(panel->cardLines[0]->text(),
                  follow ? QStringLiteral("нет в справочнике") : QStringLiteral("---"));
        Event none;
        none.code = EV_CALLER_NUMBER;
        panel->HandleRecorderEvent(7, none);
        EXPECT_EQ(panel->lineNumber[6]->text(), QStringLiteral("???????????"));
    }
    auto panel = start(kChannel1);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(panel->StatusBar, &dbl);
    EXPECT_FALSE(panel->TimerSpRecord->isActive());
    EXPECT_EQ(panel->StatusBar->text(), QStringLiteral("не подключено"));
    EXPECT_FALSE(panel->IsChannelConnected(1));
    QApplication::sendEvent(panel->StatusBar, &dbl);
    EXPECT_TRUE(panel->TimerSpRecord->isActive());
    EXPECT_TRUE(panel->IsChannelConnected(1));
}

// The record layout: the code at 4, the number at 16, the channel at 112, the path at 308.
TEST(SpRecordEvents, TheRecordKeepsItsOffsets) {
    Event e;
    e.code = EV_CHANNEL_NAME;
    e.time = 46000.5;
    e.number = QStringLiteral("8916");
    e.channelName = QStringLiteral("Канал");
    e.filePath = QStringLiteral("C:\\rec\\a.wav");
    const QByteArray r = EncodeEvent(e);
    ASSERT_EQ(r.size(), kEventSize);
    EXPECT_EQ(static_cast<unsigned char>(r[4]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(r[6]), 0x01);
    EXPECT_EQ(r[16], '8');
    EXPECT_EQ(r[112], QChar(u'К').unicode() & 0xFF);
    EXPECT_EQ(r[308], 'C');
    const Event d = DecodeEvent(r);
    EXPECT_EQ(d.code, e.code);
    EXPECT_DOUBLE_EQ(d.time, e.time);
    EXPECT_EQ(d.number, e.number);
    EXPECT_EQ(d.channelName, e.channelName);
    EXPECT_EQ(d.filePath, e.filePath);
    Event lost;
    lost.code = EV_CONNECTION_LOST;
    lost.data = 5;
    EXPECT_EQ(DecodeEvent(EncodeEvent(lost)).data, 5);
    EXPECT_EQ(DecodeEvent(QByteArray(10, '\0')).code, 0);  // a short record reads as zeros
}

// The channel dialogs list the recorder's names and keep a name it does not list.
TEST_P(SpRecordTest, TheChannelDialogsListTheRecordersNames) {
    connectAsAdministrator();
    Local().SpServer = folder.path();
    TFormSelectSpRecordChannel pick;
    pick.Load(QStringLiteral("Канал 3"));
    EXPECT_EQ(pick.ChannelName->count(), 15);
    EXPECT_EQ(pick.Result(), QStringLiteral("Канал 3"));
    pick.Load(QStringLiteral("Старый канал"));
    EXPECT_EQ(pick.ChannelName->count(), 16);
    EXPECT_EQ(pick.Result(), QStringLiteral("Старый канал"));

    TFormSpRecordChannel card;
    TSpRecordLine line;
    line.name = QStringLiteral("Линия 2");
    line.isEnabled = true;
    line.mask = QStringLiteral("64XXXXX");
    line.isJournal = true;
    card.Load(line, folder.path(), true);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Настройки канала записи"));
    EXPECT_EQ(card.ChannelName->currentText(), QStringLiteral("Линия 2"));
    EXPECT_TRUE(card.GroupChannels->isEnabled());
    const TSpRecordLine back = card.Result();
    EXPECT_EQ(back.mask, QStringLiteral("64XXXXX"));
    EXPECT_TRUE(back.isJournal);
    EXPECT_FALSE(back.ToCall);

    SpRecordLoadChannelList(pick.ChannelName, folder.path(), 3, nullptr);
    EXPECT_TRUE(ui_.saw(QStringLiteral("SPR_E_INVALIDARG")));
}

// The recorder's page of the local settings: both telephonies stored on give way to the SIP
// phone once; a channel edited in its dialog is stored with the settings; "Открыть" checks
// that the recorder can be reached.
TEST_P(SpRecordTest, TheSettingsPageKeepsTheChannelsAndGivesWayToTheSipPhone) {
    writeRegistry(QStringLiteral("SpChannel_Name2=Канал 5\nSpChannel_isEnabled2=1\n"));
    connectAsAdministrator();
    Local().UseSpRecord = true;
    Local().UseVoIP = true;
    Local().SpServer = folder.path() + QStringLiteral("/missing");
    TFormProp d(dir_->path() + QStringLiteral("/dorvik.ini"));
    EXPECT_EQ(ui_.count(QStringLiteral("Нельзя использовать SpRecord одновременно с IP телефонией!")), 1);
    auto* page = d.findChild<TSpRecordSettingsPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->UseSpRecord->isChecked());
    EXPECT_EQ(page->lines[1].name, QStringLiteral("Канал 5"));
    EXPECT_EQ(page->Channels->topLevelItem(1)->text(0), QStringLiteral("Канал 5"));

    EXPECT_FALSE(page->CheckServer());
    EXPECT_TRUE(ui_.saw(QStringLiteral("Невозможно подключиться к серверу SpRecord.")));
    page->SpServer->setText(folder.path());
    EXPECT_TRUE(page->CheckServer());

    ui_.dialog = [](QDialog& dialog) {
        auto* c = qobject_cast<TFormSpRecordChannel*>(&dialog);
        if (!c)
            return int(QDialog::Rejected);
        c->Masks->setPlainText(QStringLiteral("64XXXXX"));
        c->ToCall->setChecked(true);
        return int(QDialog::Accepted);
    };
    page->EditChannel(1);
    EXPECT_EQ(page->Channels->topLevelItem(1)->text(1), QStringLiteral("64XXXXX"));
    EXPECT_EQ(page->Channels->topLevelItem(1)->text(3), QStringLiteral("да"));
    ASSERT_TRUE(d.OKClick());
    EXPECT_FALSE(Local().UseSpRecord);
    EXPECT_EQ(Local().SpServer, folder.path());
    TSpRecordLine stored[15];
    ASSERT_TRUE(LoadSpRecordSettings(stored));
    EXPECT_EQ(stored[1].mask, QStringLiteral("64XXXXX"));
    EXPECT_TRUE(stored[1].ToCall);
    EXPECT_TRUE(stored[1].isEnabled);
}

INSTANTIATE_TEST_SUITE_P(Backends, SpRecordTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
