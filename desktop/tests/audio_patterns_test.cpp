// The voice robot's patterns with their cards, played entries and key actions, on both
// database backends.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_Audio_IVR.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/telephony/audio/audio_library.h"
#include "desktop/telephony/audio/audio_pattern_parts.h"
#include "desktop/telephony/audio/audio_patterns.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Drives the pattern list, its cards and their two inner lists of played entries and key actions.
// A test sets a handler with onCard(), then calls the frame's New() or Update(), which opens a
// card that the handler fills and closes with ok(). Some tests build a card themselves and skip
// the frame. Entries and key actions are stored as soon as they are added, before the card is
// confirmed, and much of what is checked here follows from that.
class AudioPatternTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
    }
    // The query has to name its result column `n`, because that is the one read back.
    long long count(const std::string& sql) { return admin()->query(sql)["n"].asInt(); }
    long long patterns() { return count("SELECT COUNT(*) AS n FROM AudioPattern"); }
    // Phrase names may repeat, so the lowest key is taken.
    long long phrase(const std::string& name) {
        return admin()
            ->query("SELECT MIN(UniKey) AS k FROM AudioFiles WHERE AudioName = ?", {Value(name)})["k"]
            .asInt();
    }
    // Answers the pattern cards with `card`, the rest with Cancel; counts the cards shown.
    void onCard(std::function<int(TAudioPatternCard&)> card) {
        // The handler is copied into the hook because it runs later, when the frame opens a card.
        // It answers each card until the next onCard() call replaces it.
        ui_.dialog = [this, card](QDialog& d) {
            if (auto* c = dynamic_cast<TAudioPatternCard*>(&d)) {
                // Counted before the handler runs, so a cancelled card counts too. Tests use this
                // to tell a card that was cancelled from one that never opened.
                ++cards;
                return card(*c);
            }
            return int(QDialog::Rejected);
        };
    }
    // OK as the operator presses it: the checks, then the write.
    static int ok(FieldCard& c) {
        // The result is cleared so that it reports this attempt alone: it becomes Accepted when
        // the card closes, and stays 0 when a check keeps it open.
        c.setResult(0);
        c.tryAccept();
        return c.result();
    }
    int cards = 0;
};

TEST_P(AudioPatternTest, CancellingANewPatternOfAnyKindLeavesNoRow) {
    TFrameAudioPattern frame;
    frame.InitFrame();
    const long long before = patterns();
    // An outgoing pattern, an incoming one and a connection, which differ in the fields and lists
    // their cards have.
    for (int kind : {1, 0, 3}) {
        SCOPED_TRACE(kind);
        onCard([](TAudioPatternCard& c) {
            EXPECT_TRUE(c.isNew);
            EXPECT_TRUE(c.cancelButton()->isEnabled());
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(frame.New(kind), 0);
        // A new card already has a key while it is open, so the table is counted to show that
        // Cancel leaves nothing behind under it.
        EXPECT_EQ(patterns(), before);
    }
    // Without this the test would also pass if no card had opened, since New() returns 0 in that
    // case too.
    EXPECT_EQ(cards, 3);
}

TEST_P(AudioPatternTest, OnceSomethingIsStoredUnderANewPatternItCanOnlyBeCompleted) {
    TFrameAudioPattern frame;
    frame.InitFrame();
    const long long before = patterns();
    onCard([this](TAudioPatternCard& c) {
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Новый входящий аудио шаблон"));
        // Adds an entry that speaks a value, not a recorded phrase. It is stored under the new
        // pattern's key straight away, and from then on Cancel is switched off.
        c.Files->AddSpoken(3);
        EXPECT_FALSE(c.cancelButton()->isEnabled());
        c.reject();
        EXPECT_EQ(c.result(), 0) << "neither Cancel nor the close box drops the entries";
        EXPECT_EQ(ok(c), 0) << "a name is still required";
        EXPECT_TRUE(ui_.saw(QStringLiteral("не введено наименование")));
        c.setValue("PatternName", Value("Ответ известным"));
        return ok(c);
    });
    const long long key = frame.New(0);
    ASSERT_GT(key, 0);
    // One more row although the first OK was refused: both attempts complete the same pattern.
    EXPECT_EQ(patterns(), before + 1);
    // The list moves to the new row, so the values below are read from it.
    EXPECT_EQ(frame.currentKey(), key);
    EXPECT_EQ(frame.currentValue("PatternName").asText(), "Ответ известным");
    EXPECT_EQ(frame.currentValue("PatternTypeName").asText(), "Входящий");
    // The tariff the office works by now is the new pattern's.
    EXPECT_FALSE(frame.currentValue("Rate").isNull());

    // A key action under a new outgoing pattern does the same.
    onCard([](TAudioPatternCard& c) {
        // Checked by hand because the assertions that stop a test return void and cannot be used
        // in a lambda that returns int.
        if (!c.IVR) {
            ADD_FAILURE() << "an outgoing card has key actions";
            return int(QDialog::Rejected);
        }
        // The inner list writes under this key, so it is set before the call below.
        c.IVR->PatternKey = c.PatternKey;
        // Adds the action through the stored procedure, without opening the key action's own card:
        // key 1, action 3, which needs no further fields.
        db::Call add("P_Audio_IVR");
        add.set("@R", proc::P_Audio_IVR::Add)
            .set("@AudioPattern", c.PatternKey)
            .set("@DTMF", "1")
            .set("@AActionKey", 3);
        c.IVR->write(add, true, false);
        // Follows the write and lets the card know that something is stored under it; the next
        // line sees its effect.
        c.IVR->setChanged();
        EXPECT_FALSE(c.cancelButton()->isEnabled());
        c.setValue("PatternName", Value("Звонок"));
        // An outgoing pattern needs a module type as well as a name, while the incoming one above
        // closed with just a name.
        c.setValue("ModuleType", Value(1));
        return ok(c);
    });
    EXPECT_GT(frame.New(1), 0);
    // Counted from the start of the test: one incoming and one outgoing pattern.
    EXPECT_EQ(patterns(), before + 2);
}

TEST_P(AudioPatternTest, ConnectionPatternsOnePerKind) {
    TFrameAudioPattern frame;
    frame.InitFrame();
    onCard([](TAudioPatternCard& c) {
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Шаблон для соединения Водитель-Оператор"));
        // `isHidden` tells whether the field itself was hidden, whether or not the card is on
        // screen; `isVisible` would be false for every field of a card not shown.
        EXPECT_FALSE(c.control("TransferPhone")->isHidden());
        EXPECT_EQ(c.IVR, nullptr);
        c.setValue("PatternName", Value("Водитель звонит оператору"));
        c.setValue("TransferPhone", Value("100"));
        return ok(c);
    });
    const long long key = frame.New(3);
    ASSERT_GT(key, 0);
    EXPECT_EQ(
        admin()
            ->query("SELECT TransferPhone, MaxRepeatCount, DialMaxTime FROM AudioPattern WHERE UniKey = ?",
                    {Value(key)})["TransferPhone"]
            .asText(),
        "100");

    // The demo has "Водитель-Клиент": asked for again it opens nothing.
    cards = 0;
    const long long before = patterns();
    // A refusal returns 0 just as Cancel does, so the card counter and the message are what tell
    // them apart.
    EXPECT_EQ(frame.New(2), 0);
    EXPECT_EQ(cards, 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Шаблон данного типа уже существует")));
    EXPECT_EQ(patterns(), before);

    // The passenger's connections call no number of their own.
    onCard([](TAudioPatternCard& c) {
        EXPECT_TRUE(c.control("TransferPhone")->isHidden());
        return int(QDialog::Rejected);
    });
    frame.New(5);
    // This kind has no pattern yet, so its card does open; only the kind already present is
    // refused.
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(patterns(), before);
}

TEST_P(AudioPatternTest, OutgoingCardChecksAndSavesWhatItShows) {
    TFormAddAudioPattern card;
    card.Setup(0, 0, true, 0);
    // The key is there right after Setup, before anything is saved, because entries and key
    // actions need a pattern to belong to.
    ASSERT_GT(card.PatternKey, 0);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Новый исходящий аудио шаблон"));
    EXPECT_TRUE(card.value("isEnabled").asBool());
    EXPECT_EQ(card.value("MaxRepeatCount").asInt(), 3);
    EXPECT_EQ(card.value("RepeatInterval").asInt(), 15);
    EXPECT_EQ(card.value("MinConversationTime").asInt(), 5);
    EXPECT_EQ(card.value("DialMaxTime").asInt(), 60);
    // The box depends on `isOnlyPhoneType`, which starts out off; it is switched on further down.
    EXPECT_FALSE(card.control("PhoneType")->isEnabled());
    // The whole text is compared, so these two are the only required fields of an untouched card.
    // They are reported together, one to a line.
    EXPECT_EQ(card.complaints(), QStringLiteral("не введено наименование\r\nНе введен тип модуля\r\n"));
    // A new card never touched sends no state; one cleared with its button sends -1.
    EXPECT_TRUE(card.StateParam("ZakazPLACE").isNull());
    // Given a value first, so that the button has something to clear.
    card.setValue("ZakazPlaceError", Value(6));
    // The button is found by its object name: "Clear_" and the field's name.
    auto* clear = card.findChild<QToolButton*>(QStringLiteral("Clear_ZakazPlaceError"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(card.value("ZakazPlaceError").isNull());
    // Both states look empty on the card, but the parameter differs: an untouched box of a new
    // card sends NULL, a cleared one -1.
    EXPECT_EQ(card.StateParam("ZakazPlaceError").asInt(), -1);

    card.setValue("PatternName", Value("Машина ждет"));
    card.setValue("ModuleType", Value(1));
    card.setValue("ZakazPLACE", Value(3));
    card.setValue("isOnlyPhoneType", Value(1));
    EXPECT_TRUE(card.control("PhoneType")->isEnabled());
    card.setValue("PhoneType", Value(0));
    card.setValue("WaitInputDTMF", Value(2.5));
    card.setValue("wait_dtmf_action", Value(2));
    EXPECT_EQ(ok(card), QDialog::Accepted);
    // Read back through the administrator's connection, so these checks concern the stored row and
    // not the card's own values.
    db::Recordset row =
        admin()->query("SELECT * FROM AudioPattern WHERE UniKey = ?", {Value(card.PatternKey)});
    EXPECT_EQ(row["PatternName"].asText(), "Машина ждет");
    EXPECT_EQ(row["InOut"].asInt(), 1);
    EXPECT_EQ(row["ZakazPLACE"].asInt(), 3);
    // The -1 sent for a cleared state is an instruction, not a value: the column ends up NULL.
    EXPECT_TRUE(row["ZakazPlaceError"].isNull());
    EXPECT_TRUE(row["isOnlyPhoneType"].asBool());
    // A fraction is used on purpose: a column or parameter of whole numbers would lose the half.
    EXPECT_DOUBLE_EQ(row["WaitInputDTMF"].asDouble(), 2.5);
    EXPECT_EQ(row["wait_dtmf_action"].asInt(), 2);

    // Opened again, it shows what was saved; an empty state box stays "no state" (-1).
    TFormAddAudioPattern edit;
    edit.Setup(card.PatternKey, 0, false, 0);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Изменение исходящего аудио шаблона"));
    EXPECT_EQ(edit.value("PatternName").asText(), "Машина ждет");
    EXPECT_EQ(edit.value("ZakazPLACE").asInt(), 3);
    // This state was never touched on either card. On the new card such a box gives NULL, but on
    // one opened for a change it gives -1.
    EXPECT_EQ(edit.StateParam("ZakazPlaceSuccess").asInt(), -1);
    // The box is enabled from the loaded flag, without anyone clicking it.
    EXPECT_TRUE(edit.control("PhoneType")->isEnabled());
}

TEST_P(AudioPatternTest, EntriesAreAppendedAndMovedInPlayOrder) {
    TFormAddAudioPattern card;
    card.Setup(0, 0, true, 0);
    TFrameAudioPatternFiles& files = *card.Files;
    files.AddAudioFile(phrase("Здравствуйте"));
    files.AddSpoken(3);
    files.AddAudioFile(phrase("Машина ожидает"));
    // Puts each row as "type:phrase", in list order. A spoken value has no phrase, so its text
    // ends at the colon.
    auto names = [&files] {
        std::vector<std::string> out;
        for (int r = 0; r < files.model->rowCount(); ++r)
            out.push_back(files.valueAt(r, "AudioTypeName").asText() + ":" +
                          files.valueAt(r, "AudioName").asText());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Аудио файл:Здравствуйте",
                                                 "Цена проезда:", "Аудио файл:Машина ожидает"}));
    // Adding leaves the list on the new entry, so this is the key of the last one, at position 3;
    // positions count from 1.
    const long long b = files.currentKey();
    EXPECT_EQ(files.currentValue("Pos").asInt(), 3);
    // Third becomes second, and the spoken price slides down to third.
    files.Move(proc::P_AudioFiles::EntryUp);
    EXPECT_EQ(names(), (std::vector<std::string>{"Аудио файл:Здравствуйте", "Аудио файл:Машина ожидает",
                                                 "Цена проезда:"}));
    EXPECT_EQ(files.currentKey(), b) << "the moved entry stays current";
    files.Move(proc::P_AudioFiles::EntryUp);
    // The entry is already first after the move before this, so this one has nowhere to go and
    // must leave the order alone.
    files.Move(proc::P_AudioFiles::EntryUp);
    EXPECT_EQ(names().front(), "Аудио файл:Машина ожидает");
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    files.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Вы действительно хотите удалить?")));
    // The current entry, now at the top, is the one removed, leaving two of the three.
    EXPECT_EQ(names().size(), 2u);

    // "Аудио файл" takes the phrase the library stands on after OK.
    ui_.dialog = [this](QDialog& d) {
        auto* lib = qobject_cast<TFormAudioFiles*>(&d);
        if (!lib)
            return int(QDialog::Rejected);
        // Moving the list before accepting is how a phrase is chosen: the picker returns the row
        // the library stands on.
        lib->List->locate(phrase("семь"));
        return int(QDialog::Accepted);
    };
    files.AddAudioFile();
    EXPECT_EQ(names().back(), "Аудио файл:семь");
    // The entries were stored one by one, so this card, still new, can no longer be cancelled.
    EXPECT_FALSE(card.cancelButton()->isEnabled());
}

TEST_P(AudioPatternTest, KeyActionCardAsksForWhatItsKindNeeds) {
    TFormAddAudioAction card;
    // Fills the boxes, and has to come first, as the choices below are looked up in them.
    card.LoadLists();
    auto choose = [&card](int kind) {
        // Finds the kind by the key stored with the item, so the order of the list does not
        // matter.
        card.AActionKey->setCurrentIndex(card.AActionKey->findData(QVariant::fromValue<qlonglong>(kind)));
    };
    choose(4);
    // The missing key is complained of first, and the order state that kind 4 asks for comes as
    // well.
    EXPECT_TRUE(card.Complaints().startsWith(QStringLiteral("Не введен DTMF код\r")));
    EXPECT_TRUE(card.Complaints().contains(QStringLiteral("не введен статус заказа\r")));
    EXPECT_FALSE(card.OrderState->isHidden());
    EXPECT_TRUE(card.TransferPhone->isHidden());
    card.DTMF->setCurrentIndex(card.DTMF->findText(QStringLiteral("#")));
    EXPECT_EQ(card.Complaints(), QStringLiteral("не введен статус заказа\r"));
    // Each kind asks for its own field: 4 for an order state, 1 for a telephone number, 2 for a
    // pattern. Changing the kind also drops the complaint of the one before.
    choose(1);
    EXPECT_EQ(card.Complaints(), QStringLiteral("Не введен номер телефона!\r"));
    EXPECT_FALSE(card.TransferPhone->isHidden());
    EXPECT_TRUE(card.OrderState->isHidden());
    choose(2);
    EXPECT_EQ(card.Complaints(), QStringLiteral("Не введен шаблон\r"));
    // A kind the card has no fields for needs only the key.
    choose(3);
    EXPECT_EQ(card.Complaints(), QString());
    choose(6);
    EXPECT_EQ(card.Complaints(), QString());

    // The frame writes what the card holds, hidden fields as NULL.
    TFrameAudioIVR frame;
    // A pattern from the demo data, which already has key actions; the new row is counted on top
    // of them.
    frame.InitFrame(4701);
    const int demo = frame.model->rowCount();
    ui_.dialog = [](QDialog& d) {
        auto* c = qobject_cast<TFormAddAudioAction*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        c->DTMF->setCurrentIndex(c->DTMF->findText(QStringLiteral("5")));
        c->AActionKey->setCurrentIndex(c->AActionKey->findData(QVariant::fromValue<qlonglong>(4)));
        c->OrderState->setCurrentIndex(c->OrderState->findData(QVariant::fromValue<qlonglong>(6)));
        c->NextAction->setCurrentIndex(1);
        // Fills a field that kind 4 hides. The text is there in the card, but must not reach the
        // table.
        c->TransferPhone->setText(QStringLiteral("hidden"));
        return int(QDialog::Accepted);
    };
    frame.New();
    ASSERT_EQ(frame.model->rowCount(), demo + 1);
    db::Recordset row = admin()->query("SELECT * FROM Audio_IVR WHERE AudioPattern = 4701 AND DTMF = '5'");
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row["OrderState"].asInt(), 6);
    EXPECT_EQ(row["NextAction"].asInt(), 1);
    // The field's text was "hidden" when the card was accepted, so NULL shows that the visible
    // fields alone are written.
    EXPECT_TRUE(row["TransferPhone"].isNull());

    // Changing it: the card opens with the row's values.
    frame.locate(row["UniKeyIVR"].asInt());
    ui_.dialog = [](QDialog& d) {
        auto* c = qobject_cast<TFormAddAudioAction*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        EXPECT_EQ(c->DTMF->currentText(), QStringLiteral("5"));
        EXPECT_EQ(c->OrderState->currentData().toLongLong(), 6);
        c->DTMF->setCurrentIndex(c->DTMF->findText(QStringLiteral("7")));
        return int(QDialog::Accepted);
    };
    frame.Update();
    EXPECT_EQ(frame.currentValue("DTMF").asText(), "7");
    // The order state 6 chosen when the action was added is still there, shown by its name:
    // changing the key left it alone.
    EXPECT_EQ(frame.currentValue("PLACE_NAME").asText(), "Нет клиента");
}

TEST_P(AudioPatternTest, ListEditsAndDeletesTheDemoPatterns) {
    TFrameAudioPattern frame;
    frame.InitFrame();
    ASSERT_EQ(frame.model->rowCount(), 3);
    EXPECT_EQ(frame.selectOrder(), QString()) << "no order clause without a title sort";
    QStringList menu;
    // The menu's order matters: it follows the kind numbers given to New() in these tests, from 0
    // for incoming to 5 for passenger to operator.
    for (QAction* a : frame.action(QStringLiteral("New"))->menu()->actions()) menu << a->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Входящий"), QStringLiteral("Исходящий"),
                                 QStringLiteral("Водитель-Клиент"), QStringLiteral("Водитель-Оператор"),
                                 QStringLiteral("Клиент-Водитель"), QStringLiteral("Клиент-Оператор")}));
    ASSERT_TRUE(frame.locate(4701));
    onCard([this](TAudioPatternCard& c) {
        EXPECT_EQ(c.windowTitle(), QStringLiteral("Изменение исходящего аудио шаблона"));
        EXPECT_EQ(c.value("PatternName").asText(), "Машина подъехала");
        EXPECT_EQ(c.Files->model->rowCount(), 3);
        EXPECT_EQ(c.IVR->model->rowCount(), 3);
        // This pattern has entries and key actions too, yet Cancel works: the restriction applies
        // only to a pattern that is still new.
        EXPECT_TRUE(c.cancelButton()->isEnabled());
        if (GetParam() == db::Backend::SQLite)
            SaveShot(c, QStringLiteral("audio_pattern_card"));
        c.setValue("PatternName", Value("Машина на месте"));
        return ok(c);
    });
    frame.Update();
    EXPECT_EQ(frame.currentKey(), 4701);
    EXPECT_EQ(frame.currentValue("PatternName").asText(), "Машина на месте");
    // The state was not touched on the card, so it has to survive a save that changed just the
    // name.
    EXPECT_EQ(frame.currentValue("PLACE_NAME").asText(), "Такси ждет");

    frame.resize(1000, 260);
    if (GetParam() == db::Backend::SQLite)
        SaveShot(frame, QStringLiteral("audio_patterns"));
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    frame.Delete();
    // Guards the next line, which takes the last message.
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(frame.model->rowCount(), 2);
    // The pattern's key actions go with it, so none is left pointing at a missing pattern.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Audio_IVR WHERE AudioPattern = 4701"), 0);

    // Operators see the list but change nothing.
    connectAs(2, 2);
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    // A new frame, built after the rights are loaded; the one above was set up for the
    // administrator.
    TFrameAudioPattern readOnly;
    readOnly.InitFrame();
    for (const char* a : {"New", "Update", "Delete"})
        EXPECT_FALSE(readOnly.action(QLatin1String(a))->isVisible()) << a;
}

// "Новый шаблон" is a drop-down: a click on its face opens the kinds' menu, whether its bar
// is wide enough for every button or has put the last ones on rows below.
TEST_P(AudioPatternTest, NewPatternsFaceOpensItsMenuAtAnyWidth) {
    TFrameAudioPattern frame;
    frame.InitFrame();
    QAction* add = frame.action(QStringLiteral("New"));
    // Wide, narrow and wide again: the last pass checks that buttons moved to lower rows come back
    // up.
    for (int width : {1000, 240, 1000}) {
        SCOPED_TRACE(width);
        frame.resize(width, 300);
        Activate(&frame);
        // The bars are laid out again through posted events, which may post more, so several
        // rounds are run before anything is measured.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        int rows = 0;
        QToolButton* face = nullptr;
        for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
            // Hidden bars are passed over, so the count is of rows really on screen.
            if (!bar->isVisible())
                continue;
            ++rows;
            // The button may sit on a different bar after each resize, so it is looked up anew; a
            // bar without this action gives null.
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(add)); b && b->isVisible())
                face = b;
        }
        // Checks both directions: 240 must need more than one row, and 1000 must fit in one.
        EXPECT_EQ(rows > 1, width < 500) << rows << " rows of tool bar";
        ASSERT_NE(face, nullptr);
        QStringList opened;
        // Queued before the click because an open menu runs its own event loop: the click does not
        // return until the menu is closed, and this timer is what reads and closes it. If no menu
        // opens, the list stays empty and the check below fails.
        QTimer::singleShot(0, &frame, [&opened] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) opened << a->text();
                menu->close();
            }
        });
        // Six pixels from the left edge is the face of the button, well away from an arrow at its
        // right end.
        Click(face, QPoint(6, face->height() / 2));
        EXPECT_EQ(opened.size(), 6) << opened.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(opened.value(0), QStringLiteral("Входящий"));
    }
}

// Each test above runs once per backend, with the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AudioPatternTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
