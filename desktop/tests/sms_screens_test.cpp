// The SMS screens on both backends: the one card for one recipient or many, the journal's
// filters and state changes, and the incoming queue's sound and soft locks.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/telephony/sound.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Drives the SMS card, journal, queue and template frames against the backend the test parameter
// picks, and judges them by row counts, widget state and the messages ui_ collected. Tests that
// need rows insert them with sms(). A handler put in ui_.dialog plays the operator, so it has to
// be set before the call that opens a card. Facts visible only while a card is open are copied to
// locals there and checked afterwards. RecordingPlayer replaces sound output with counters, which
// lets the queue test count beeps and files.
class RecordingPlayer : public TSoundPlayer {
  public:
    // The flag is dropped, so a test can compare the paths and their order but not how a file was
    // asked to be played.
    void Play(const QString& path, bool) override { played.push_back(path); }
    void Stop() override {}
    void Beep() override { ++beeps; }
    std::vector<QString> played;
    int beeps = 0;
};

class SmsScreensTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be tested
        // here before connecting.
        if (IsSkipped())
            return;
        connectAsAdministrator();
    }
    void TearDown() override {
        // The queue test registers a player that lives on its own stack and is gone by now, so the
        // pointer is replaced before the base class tears down.
        SetSoundPlayer(nullptr);
        DesktopTest::TearDown();
    }
    // The text goes straight after FROM, so it may be a bare table name or a table with its WHERE;
    // values belong in args, one for each question mark.
    long long count(const std::string& where, std::vector<db::Value> args = {}) {
        return admin()->query("SELECT COUNT(*) AS n FROM " + where, args)["n"].asInt();
    }
    // Inserts the row past the screens, with InOut 0 for incoming and 1 for outgoing. The same
    // time goes into both date columns, so a test can age a row by passing an earlier one.
    long long sms(int inOut, int state, const char* phone, db::DateTime at = db::Now()) {
        auto a = admin();
        a->exec(
            "INSERT INTO SMS (InOut, SmsState, Phone, SmsText, DateCreate, DateUpdate) VALUES (?, ?, ?, 'т', "
            "?, ?)",
            {db::Value(inOut), db::Value(state), db::Value(phone), db::Value(at), db::Value(at)});
        // The highest key is the new row's as long as keys grow and nothing else inserts between
        // the two statements.
        return a->query("SELECT MAX(UniKey) AS k FROM SMS")["k"].asInt();
    }
    // D is named by the caller. A dialog of another type is rejected at once, so an unexpected one
    // cannot hold up the test. The handler is copied into ui_, but locals it captured by reference
    // must still exist when a dialog opens.
    template <class D>
    void onDialog(std::function<int(D&)> fill) {
        ui_.dialog = [fill](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return fill(*x);
            return int(QDialog::Rejected);
        };
    }
    // A refused send leaves the result at 0, the value of QDialog::Rejected, so a handler that
    // returns it acts as if the operator then cancelled.
    static int typeAndSend(TFormAddSMS& d, const QString& text) {
        d.Memo->setPlainText(text);
        d.OK->click();
        return d.result();
    }
};

TEST_P(SmsScreensTest, ThreeRecipientsGetOneSmsEachWithTheirOwnNameAndCallSign) {
    // Later counts are compared with this number, so rows already in the database do not matter.
    const long long before = count("SMS");
    // The first number is written with brackets and dashes on purpose: the card shows it as given,
    // while the stored row must hold +79001111111. The last field is the call sign.
    std::vector<AListPhones> recipients{
        {QStringLiteral("+7(900)111-11-11"), QStringLiteral("Иванов"), {}, {}, {}, QStringLiteral("17")},
        {QStringLiteral("+79002222222"), QStringLiteral("Петров"), {}, {}, {}, QStringLiteral("28")},
        {QStringLiteral("+79003333333"), QStringLiteral("Сидоров"), {}, {}, {}, QStringLiteral("39")}};
    QString shownList;
    bool stateFree = true;
    // The first OK with no text is refused and the card stays open.
    onDialog<TFormAddSMS>([&](TFormAddSMS& d) {
        shownList = d.RecipientsBox->toPlainText();
        stateFree = d.State->isEnabled();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новые исходящие SMS сообщения"));
        EXPECT_EQ(d.Priority->currentIndex(), 0);
        d.OK->click();
        EXPECT_EQ(d.result(), 0) << "empty text keeps the card open";
        SaveShot(d, QStringLiteral("sms_card_many"));
        // Both spellings of the name macro are used to show that either is replaced: for the first
        // recipient the text becomes "Иванов, ваш позывной 17. Иванов!".
        return typeAndSend(d, QStringLiteral("%FIO, ваш позывной %callsign. %fio!"));
    });
    EXPECT_EQ(SendSMSToMany(nullptr, recipients, 0), 3);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен текст сообщения!")));
    EXPECT_EQ(ui_.messages.front().caption, QStringLiteral("Ошибка"));
    // Each entry ends with a comma and a space, the last one too, so the trailing separator is
    // part of the expected text.
    EXPECT_EQ(shownList,
              QStringLiteral("Иванов (+7(900)111-11-11), Петров (+79002222222), Сидоров (+79003333333), "));
    EXPECT_FALSE(stateFree) << "the state is chosen for one recipient only";
    EXPECT_EQ(count("SMS"), before + 3);
    for (const auto& [phone, text] : {std::pair{"+79001111111", "Иванов, ваш позывной 17. Иванов!"},
                                      std::pair{"+79002222222", "Петров, ваш позывной 28. Петров!"},
                                      std::pair{"+79003333333", "Сидоров, ваш позывной 39. Сидоров!"}})
        EXPECT_EQ(count("SMS WHERE Phone = ? AND SmsText = ? AND InOut = 1 AND SmsState = 2 AND Priority = 0 "
                        "AND Parent IS NULL",
                        {db::Value(phone), db::Value(text)}),
                  1)
            << phone;

    // Cancel queues nothing.
    ui_.dialog = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_EQ(SendSMSToMany(nullptr, recipients, 0), 0);
    EXPECT_EQ(count("SMS"), before + 3);
}

TEST_P(SmsScreensTest, ASingleSmsKeepsItsMacrosAndReturnsItsKeyToTheOpener) {
    const long long answered = sms(0, 6, "+79005550000");
    bool locked = false;
    onDialog<TFormAddSMS>([&](TFormAddSMS& d) {
        locked = !d.PhoneEdit->isEnabled();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новое исходящее SMS сообщение"));
        EXPECT_EQ(d.Priority->currentIndex(), 1) << "unchosen shows as normal";
        EXPECT_TRUE(d.OK->text().startsWith(QStringLiteral("Отправить")));
        return typeAndSend(d, QStringLiteral("Спасибо, %FIO"));
    });
    // The incoming row's key is passed so that the reply is stored with it as Parent; the returned
    // key is then used to read the reply back.
    const long long key =
        ShowSendSMSDialog(QStringLiteral("+79005550000"), QString(), answered, nullptr, true);
    ASSERT_GT(key, 0);
    EXPECT_TRUE(locked);
    db::Recordset rs = admin()->query("SELECT * FROM SMS WHERE UniKey = ?", {db::Value(key)});
    // With one recipient the macro is stored as typed, unlike the sending to many, where each row
    // gets its own name.
    EXPECT_EQ(rs["SmsText"].asText(), "Спасибо, %FIO");
    EXPECT_EQ(rs["Parent"].asInt(), answered);
    EXPECT_EQ(rs["SmsState"].asInt(), 2);
    EXPECT_EQ(rs["CreateUser"].asInt(), 1);

    // No number: refused with its message; Cancel then gives 0.
    int tries = 0;
    onDialog<TFormAddSMS>([&](TFormAddSMS& d) {
        ++tries;
        typeAndSend(d, QStringLiteral("текст"));
        return d.result();
    });
    EXPECT_EQ(ShowSendSMSDialog(QString(), QString(), 0, nullptr, false), 0);
    // One opening shows that the refused number did not bring up a second card after the first one
    // closed.
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер телефона!")));
}

TEST_P(SmsScreensTest, AnIncomingSmsIsProcessedOrRecycledFromItsCard) {
    const long long in = sms(0, 6, "+79006660000");
    const long long failed = sms(1, 4, "+79006660001");
    const long long out = sms(1, 3, "+79006660002");
    struct Case {
        long long key;
        const char* action;
        int state;
    };
    // Each action is tried from a state that enables it: incoming 6 goes to 9, outgoing 4 goes to
    // 11, and outgoing 3 goes back to 2. The last row is reopened below in its new state.
    for (const Case& c :
         {Case{in, "SMSToRecycle", 9}, Case{failed, "SMSError", 11}, Case{out, "ReSend", 2}}) {
        TFormAddSMS card;
        card.IsNew = false;
        card.SMSKey = c.key;
        ASSERT_TRUE(card.Open());
        // The action is found by its object name, which lets the table above hold plain text; the
        // null test comes first so that a wrong name fails cleanly.
        QAction* a = card.findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_TRUE(a && a->isEnabled()) << c.action;
        a->trigger();
        // Triggering the action both writes the state and closes the card as accepted, with no
        // click on OK.
        EXPECT_EQ(card.result(), QDialog::Accepted) << c.action;
        EXPECT_EQ(count("SMS WHERE UniKey = ? AND SmsState = ?", {db::Value(c.key), db::Value(c.state)}), 1)
            << c.action;
    }
    // Waiting again, the outgoing SMS offers neither resend nor failure, nor the incoming actions.
    TFormAddSMS card;
    card.IsNew = false;
    card.SMSKey = out;
    ASSERT_TRUE(card.Open());
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Редактирование исходящего SMS"));
    for (QAction* a : {card.ReSend, card.SMSError, card.SMSToZakaz, card.SMSok, card.SMSAnswer})
        EXPECT_FALSE(a->isEnabled());
    // An incoming SMS came through no channel of ours: the channel row goes with its caption.
    auto* caption = card.findChild<QLabel*>(QStringLiteral("ChannelCaption"));
    ASSERT_NE(caption, nullptr);
    // The cards are never shown here, so isVisible() would be false for every widget; isHidden()
    // tells whether one was hidden explicitly.
    EXPECT_FALSE(caption->isHidden() || card.Channel->isHidden());
    TFormAddSMS incoming;
    incoming.IsNew = false;
    incoming.SMSKey = sms(0, 6, "+79006660003");
    ASSERT_TRUE(incoming.Open());
    // The casts give the list one element type, since the widgets are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(incoming.Channel), static_cast<QWidget*>(incoming.ClearChannel),
                       static_cast<QWidget*>(incoming.findChild<QLabel*>(QStringLiteral("ChannelCaption")))})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_P(SmsScreensTest, TheJournalFiltersByIsoPeriodsAndTogglesDirection) {
    // Both ages are taken from one reading of the clock: 600 seconds falls inside the last hour,
    // 7200 seconds is two hours and falls outside it.
    const db::DateTime now = db::Now();
    const long long fresh = sms(0, 6, "+79007770000", db::DateTime{now.secs - 600});
    const long long old = sms(1, 2, "+79007770001", db::DateTime{now.secs - 7200});
    TFrameSMS f;
    f.InitFrame();
    // Dates in conditions are ISO literals both backends read.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ AND DateCreate>='\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d'$"))
            .match(f.periodCondition)
            .hasMatch())
        << f.periodCondition.toStdString();
    // locate() tells whether the row is listed and also makes it the current one, so it serves
    // below both as a check and as a selection.
    EXPECT_TRUE(f.locate(fresh));
    EXPECT_FALSE(f.locate(old)) << "older than an hour";
    f.runPeriod(QStringLiteral("FilterAll"));
    EXPECT_TRUE(f.locate(old));
    EXPECT_TRUE(f.action(QStringLiteral("FilterAll"))->isChecked());
    EXPECT_FALSE(f.action(QStringLiteral("FilterHour"))->isChecked());

    // The period still admits both rows, so only the direction can remove the outgoing one.
    f.action(QStringLiteral("FilterIn"))->trigger();
    EXPECT_TRUE(f.locate(fresh));
    EXPECT_FALSE(f.locate(old));
    f.action(QStringLiteral("FilterIn"))->trigger();  // again: no direction
    EXPECT_FALSE(f.action(QStringLiteral("FilterIn"))->isChecked());
    EXPECT_TRUE(f.extraCondition.isEmpty());
    EXPECT_TRUE(f.locate(old));
    // The expected number comes from the loaded rows, because the list may hold more than the two
    // added here.
    EXPECT_EQ(f.StatusBar->text(),
              QStringLiteral("Всего: ") + QString::number(f.model->recordset().recordCount()));

    // Retry asks for outgoing rows only; an incoming row is left alone.
    ASSERT_TRUE(f.locate(fresh));
    f.Retry();
    EXPECT_EQ(count("SMS WHERE UniKey = ? AND SmsState = 6", {db::Value(fresh)}), 1);
    EXPECT_TRUE(ui_.messages.empty());
    // Recycle bin on the selection; again on a recycled row asks nothing.
    f.ToRecycle();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Изменено 1 SMS")));
    EXPECT_EQ(count("SMS WHERE UniKey = ? AND SmsState = 9", {db::Value(fresh)}), 1);
    // Messages pile up in ui_, so they are cleared to make the emptiness check speak of the second
    // call alone.
    ui_.messages.clear();
    ASSERT_TRUE(f.locate(fresh));
    f.ToRecycle();
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_P(SmsScreensTest, AnOrdersJournalListsItsLinkedSmsWithoutPeriods) {
    // The linked row is 30 * 86400 = 2592000 seconds old, thirty days, so any short period filter
    // would drop it.
    const long long linked = sms(1, 7, "+79008880000", db::DateTime{db::Now().secs - 30 * 86400});
    // This row has the same phone and state but no link, which proves that the link picks the rows
    // and not the number.
    sms(1, 7, "+79008880000");
    admin()->exec("INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate) VALUES (?, 424242, ?)",
                  {db::Value(linked), db::Value(db::Now())});
    TFrameSMS f;
    // The order key has to be set before InitFrame, which loads the list.
    f.ZakazKey = 424242;
    f.InitFrame();
    ASSERT_EQ(f.model->recordset().recordCount(), 1u);
    EXPECT_EQ(f.currentKey(), linked);
    EXPECT_EQ(f.currentValue("Zakaz").asInt(), 424242);
    for (const char* n : {"SMSFilter", "FilterAll", "FilterHour"})
        EXPECT_FALSE(f.action(QString::fromLatin1(n))->isVisible()) << n;
}

TEST_P(SmsScreensTest, TheQueueSoundsOncePerNewIncomingItem) {
    // Declared before the queue frame, so it is destroyed after it and outlives any sound the
    // frame asks for.
    RecordingPlayer player;
    SetSoundPlayer(&player);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("new.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The player only notes the path and never decodes the file, so four bytes are enough.
    file.write("RIFF");
    file.close();
    // The sound settings and the refresh time come before InitFrame, because the first load
    // already sounds and the timer takes its interval, in milliseconds, there.
    Refs().sounds.SoundNewSMSEnabled = true;
    Refs().sounds.SoundNewSMSBeep = true;
    Refs().sounds.SoundNewSMS = wav;
    Local().RefreshTime = 7000;
    TFrameSMSQueue q;
    q.InitFrame();
    EXPECT_EQ(q.TimerSMSRefresh->interval(), 7000);
    EXPECT_TRUE(q.TimerSMSRefresh->isActive());
    ASSERT_FALSE(q.model->recordset().empty()) << "the demo's incoming SMS wait";
    // The rows already waiting at the first load sound once as a set: one beep and one file.
    EXPECT_EQ(player.beeps, 1);
    EXPECT_EQ(player.played, std::vector<QString>{wav});
    SaveShot(q, QStringLiteral("sms_queue"));
    // The refresh is called directly, so the test does not wait for the seven-second timer.
    for (int tick = 0; tick < 3; ++tick) q.RefreshQueue();
    EXPECT_EQ(player.beeps, 1) << "nothing new: silent";
    const long long arrived = sms(0, 6, "+79009990000");
    // The first refresh takes the beeps from 1 to 2; the second sees the same row and must not
    // make it 3.
    q.RefreshQueue();
    q.RefreshQueue();
    EXPECT_EQ(player.beeps, 2) << "one new SMS sounds once";
    EXPECT_TRUE(q.locate(arrived));
    sms(1, 6, "+79009990001");  // outgoing rows never sound
    q.RefreshQueue();
    EXPECT_EQ(player.beeps, 2);

    // Held by another operator: the card does not open.
    admin()->exec("INSERT INTO SoftLocks (Subject, SubjectKey, UserKey, LockTime) VALUES ('SMS', ?, 2, ?)",
                  {db::Value(arrived), db::Value(db::Now())});
    int cards = 0;
    // This handler counts a dialog of any type, so zero means that nothing at all was opened.
    ui_.dialog = [&](QDialog&) {
        ++cards;
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(q.locate(arrived));
    q.SMSOpen();
    EXPECT_EQ(cards, 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("SMS открыт другим сотрудником")));
    // Without this the next SMSOpen would be refused for the same reason.
    admin()->exec("DELETE FROM SoftLocks WHERE Subject = 'SMS'");
    // Free: the card opens on it and the lock is released after.
    onDialog<TFormAddSMS>([&](TFormAddSMS& d) {
        ++cards;
        EXPECT_EQ(d.SMSKey, arrived);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Редактирование входящего SMS"));
        SaveShot(d, QStringLiteral("sms_card_incoming"));
        d.SMSok->trigger();
        return d.result();
    });
    // Any question asked meanwhile is answered No, and the row must still reach state 7.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    ASSERT_TRUE(q.locate(arrived));
    q.SMSOpen();
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(count("SMS WHERE UniKey = ? AND SmsState = 7", {db::Value(arrived)}), 1);
    EXPECT_EQ(count("SoftLocks WHERE Subject = 'SMS'"), 0);
    EXPECT_FALSE(q.locate(arrived)) << "handled: off the queue";
}

TEST_P(SmsScreensTest, TemplatesOfOneKindAndTheirBindingCard) {
    TFrameSMSPatterns all;
    all.InitFrame(0);
    TFrameSMSPatterns drivers;
    drivers.InitFrame(4);
    // Kind 0 lists templates of every kind and 4 only its own, so the strict comparison needs at
    // least one template of another kind.
    EXPECT_GT(all.model->recordset().recordCount(), drivers.model->recordset().recordCount());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(drivers.model->recordset().empty());
    for (std::size_t r = 0; r < drivers.model->recordset().recordCount(); ++r)
        EXPECT_EQ(drivers.valueAt(static_cast<int>(r), "PatternType").asInt(), 4);

    // A binding card with nothing chosen tells only the last missing choice.
    TFrameSMSPatternsLink links;
    links.InitFrame();
    const std::size_t before = links.model->recordset().recordCount();
    int shown = 0;
    // The refused accept leaves the result at 0, so the card closes as cancelled and the row count
    // must not change.
    ui_.dialog = [&](QDialog& d) {
        ++shown;
        if (auto* card = qobject_cast<FieldCard*>(&d))
            card->tryAccept();
        return d.result();
    };
    links.Edit(true);
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().text.trimmed(), QStringLiteral("Не введен шаблон"));
    EXPECT_EQ(links.model->recordset().recordCount(), before);
}

// Runs every TEST_P above once for each backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, SmsScreensTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
