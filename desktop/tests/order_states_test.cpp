// Order states: the editor's write (whole seconds, a cleared web state stored as NULL),
// next states and audio written at once whatever the editor's OK, the web states, and the
// dialog of the states each console shows (never the closed state, each line its own code).
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/orders/states/zakaz_place.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Runs the order-state screens against each database backend and checks what they leave in the
// tables. Set-up connects, makes the session user an administrator, loads the reference data and
// then the rights, and routes dialogs to the test's own answer function. A test fills answer first
// and then calls a frame method such as Up, which opens the card; the lambda acts as the user
// inside it and returns the dialog's result. Afterwards row reads the tables through admin(), so
// that stored data is checked and not only what the widgets show.
class OrderStatesTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be checked here
        // before anything uses the connection.
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
        // The lambda looks at answer when a dialog opens, so a test can assign it after set-up;
        // while it is empty, a dialog is answered with Rejected.
        ui_.dialog = [this](QDialog& d) { return answer ? answer(d) : int(QDialog::Rejected); };
    }
    db::Recordset row(const std::string& sql, const std::vector<db::Value>& args = {}) {
        return admin()->query(sql, args);
    }
    // The list standing on a state.
    std::unique_ptr<TFrameZakazPlace> listOn(int state) {
        auto f = std::make_unique<TFrameZakazPlace>();
        f->InitFrame();
        // EXPECT, because ASSERT needs a function returning void; if the state is missing, the
        // failure is recorded and the frame is still returned.
        EXPECT_TRUE(f->States->locate(state));
        return f;
    }
    // The lambdas stored here capture the test's locals by reference, so dialogs may be opened
    // only while the test body runs.
    std::function<int(QDialog&)> answer;
};

// The states list opens in the office's stored layout: its order, without the hidden flags.
TEST_P(OrderStatesTest, TheListOpensInItsStoredLayout) {
    auto frame = listOn(13);
    std::vector<std::string> fields;
    for (const GridColumn& c : frame->States->model->columns()) fields.push_back(c.field);
    EXPECT_EQ(fields, (std::vector<std::string>{"ZakazPlace", "ZPLACE", "PLACE_NAME", "ShapeColorZakaz",
                                                "ShapeColorCar", "WebStateName", "PredvInterval"}));
    EXPECT_TRUE(static_cast<bool>(frame->States->model->columns()[0].picture))
        << "the state's picture is still drawn";
}

// Fractional seconds are cut and not rounded: 90.7 typed into the card is stored as 90.
TEST_P(OrderStatesTest, TheEditorStoresWholeSecondsAndAClearedWebStateAsNull) {
    auto frame = listOn(13);
    // The web state has to be set beforehand, or the NULL check after the edit would prove nothing
    // about the clear button.
    ASSERT_FALSE(row("SELECT OrderWEBState FROM ZAKAZ_PLACE WHERE ZPLACE = 13")["OrderWEBState"].isNull());
    QString caption;
    answer = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZakazPlace*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        caption = card->windowTitle();
        // Typed into the edit itself and not passed through setValue, so the card receives the
        // fraction as text.
        static_cast<QLineEdit*>(card->control("PredvInterval"))->setText(QStringLiteral("90.7"));
        card->findChild<QPushButton*>(QStringLiteral("ClearWebState"))->click();
        card->setValue("TimerType", db::Value(1));
        card->setValue("ShapeColorCar", db::Value(255));
        card->setValue("isDriverExists", db::Value(1));
        // The result is read back from the card and not assumed to be Accepted, so a refused save
        // shows in the check on Up.
        card->tryAccept();
        return card->result();
    };
    ASSERT_TRUE(frame->Up());
    EXPECT_EQ(caption, QStringLiteral("Статус заказа: К клиенту"));
    db::Recordset r = row("SELECT * FROM ZAKAZ_PLACE WHERE ZPLACE = 13");
    EXPECT_EQ(r["PredvInterval"].asInt(), 90);
    EXPECT_TRUE(r["OrderWEBState"].isNull());
    EXPECT_EQ(r["TimerType"].asInt(), 1);
    EXPECT_EQ(r["ShapeColorCar"].asInt(), 255);
    EXPECT_TRUE(r["isDriverExists"].asBool());
    EXPECT_EQ(r["PLACE_NAME"].asText(), "К клиенту") << "the name is not edited here";
    // Pickers and painters see the change at once.
    db::Recordset& states = Refs().ref("ZakazPlace");
    // The cached set is not reloaded by the test, so the edit itself must have refreshed it;
    // locate makes state 13 the current row for the next read.
    ASSERT_TRUE(states.locate("ZPLACE", db::Value(13)));
    EXPECT_EQ(states["ShapeColorCar"].asInt(), 255);
}

TEST_P(OrderStatesTest, NextStatesAndAudioAreWrittenAtOnceAndKeptOnCancel) {
    auto frame = listOn(3);
    const auto nextCount = [this] {
        return row("SELECT COUNT(*) AS n FROM ZakazPlaceJavaAdd WHERE ZakazPlace = 3")["n"].asInt();
    };
    // Counted first because the demo data may already hold next states for state 3.
    const long long before = nextCount();
    int refusals = 0;
    answer = [&](QDialog& d) {
        // AddNext opens the picker while the card is still being answered, so this same lambda is
        // entered a second time, and the picker's branch returns before the card's code.
        if (auto* picker = qobject_cast<TFormAddZakazPlaceShort*>(&d)) {
            // OK with no state chosen is refused and the picker stays open.
            picker->done(QDialog::Accepted);
            if (picker->result() != QDialog::Accepted)
                ++refusals;
            picker->ZakazPlace->setCurrentIndex(picker->ZakazPlace->findData(12));
            return int(QDialog::Accepted);
        }
        auto* card = qobject_cast<TFormAddZakazPlace*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        card->AddNext();
        // Two phrases from the library, the second moved above the first, then the first removed.
        long long phrase = 2;
        // Takes the place of the phrase chooser and reads phrase by reference, so a new value
        // there picks another phrase; phrase is local, so this must not be called once the lambda
        // has returned.
        card->pickAudio = [&phrase] { return phrase; };
        card->AddAudio();
        phrase = 3;
        card->AddAudio();
        EXPECT_EQ(card->AudioGrid->rowCount(), 2);
        card->AudioGrid->setCurrentCell(1, 0);
        card->MoveAudio(proc::P_AudioFiles::StatePhraseUp);
        EXPECT_EQ(card->AudioGrid->currentItem()->text(), QStringLiteral("Машина ожидает"))
            << "the moved phrase stays selected";
        EXPECT_EQ(card->AudioGrid->item(0, 0)->text(), QStringLiteral("Машина ожидает"));
        // After the move the phrase added first stands in row 1, so that one is removed and the
        // phrase added second remains.
        card->AudioGrid->setCurrentCell(1, 0);
        card->DeleteAudio();
        EXPECT_EQ(card->AudioGrid->rowCount(), 1);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(frame->Up());
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен статус заказа! ")));
    // Exactly one more row although Up returned false: the refused OK in the picker wrote none.
    EXPECT_EQ(nextCount(), before + 1);
    db::Recordset audio =
        row("SELECT A.AudioName, ZA.Pos FROM ZakazPlaceAudio ZA JOIN AudioFiles A ON A.UniKey = ZA.AudioFile "
            "WHERE ZA.ZakazPlace = 3 ORDER BY ZA.Pos");
    ASSERT_EQ(audio.recordCount(), 1u);
    EXPECT_EQ(audio["AudioName"].asText(), "Машина ожидает");
    // Pos counts from 1 while the grid counts rows from 0, so the phrase in row 0 is stored with
    // Pos 1.
    EXPECT_EQ(audio["Pos"].asInt(), 1);
}

TEST_P(OrderStatesTest, AWebStateIsRenamedAddedAndDeletedOnlyWhenNoStateUsesIt) {
    auto frame = listOn(1);
    int changes = 0;
    // Expected once for each stored change: rename and addition make 2, the refused deletion adds
    // nothing, and the successful one makes 3.
    frame->onChanged = [&] { ++changes; };
    QString typed;
    answer = [&](QDialog& d) {
        auto* s = qobject_cast<TFormSelectString*>(&d);
        if (!s)
            return int(QDialog::Rejected);
        s->Edit->setText(typed);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(frame->WebStates->locate(1));
    typed = QStringLiteral("Ищем для вас машину");
    // With false the current line is renamed; with true a new one is added.
    frame->WebEdit(false);
    EXPECT_EQ(row("SELECT WebStateName FROM WebState WHERE UniKey = 1")["WebStateName"].asText(),
              "Ищем для вас машину");
    typed = QStringLiteral("Водитель опаздывает");
    frame->WebEdit(true);
    const long long added =
        row("SELECT UniKey FROM WebState WHERE WebStateName = 'Водитель опаздывает'")["UniKey"].asInt();
    ASSERT_GT(added, 0);
    EXPECT_EQ(changes, 2);

    // State 1 sets web state 1: it stays, with the reason; the new one goes.
    ASSERT_TRUE(frame->WebStates->locate(1));
    frame->WebDelete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Статус используется в заказах, удаление невозможно.")));
    EXPECT_EQ(row("SELECT COUNT(*) AS n FROM WebState WHERE UniKey = 1")["n"].asInt(), 1);
    ASSERT_TRUE(frame->WebStates->locate(added));
    frame->WebDelete();
    EXPECT_EQ(row("SELECT COUNT(*) AS n FROM WebState WHERE UniKey = ?", {db::Value(added)})["n"].asInt(), 0);
    EXPECT_EQ(changes, 3);
}

TEST_P(OrderStatesTest, TheConsoleStatesDialogListsEachStateButTheClosedOneUnderItsOwnCode) {
    {
        auto c = admin();
        // Two states of one name; a state chosen by nobody with a default, one with neither.
        c->exec("UPDATE ZAKAZ_PLACE SET PLACE_NAME = 'Ожидание' WHERE ZPLACE IN (3, 12)");
        // Rows for this console and profile are cleared so that the ticks depend on the inserts
        // below: state 5 is shown by default only, 6 by the profile's own row only, and 4 has
        // neither.
        c->exec("DELETE FROM ZakazPlaceVisible WHERE ConsoleType = 1 AND Profile = 2");
        c->exec("DELETE FROM ZakazPlaceVisibleDef WHERE ConsoleType = 1");
        c->exec("INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) VALUES (5, 1, 1)");
        c->exec(
            "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (6, 1, 2, "
            "1)");
    }
    TFormSelectZakazPlaces dialog;
    dialog.SetConsoleType(1);
    EXPECT_EQ(dialog.Heading->text(), QStringLiteral("Для вида Оператор"));
    dialog.Profile->setCurrentIndex(dialog.Profile->findData(2));
    const long long states = row("SELECT COUNT(*) AS n FROM ZAKAZ_PLACE WHERE ZPLACE <> 100")["n"].asInt();
    ASSERT_EQ(dialog.StatesList->count(), states);
    std::map<int, QListWidgetItem*> byCode;
    // Keyed by the code in UserRole, since the texts of states 3 and 12 are now the same.
    for (int i = 0; i < dialog.StatesList->count(); ++i)
        byCode[dialog.StatesList->item(i)->data(Qt::UserRole).toInt()] = dialog.StatesList->item(i);
    // Uses count, because indexing the map with a missing code would insert a null item.
    EXPECT_EQ(byCode.count(100), 0u);
    EXPECT_EQ(byCode[5]->checkState(), Qt::Checked) << "the default holds while the profile chose nothing";
    EXPECT_EQ(byCode[6]->checkState(), Qt::Checked);
    EXPECT_EQ(byCode[4]->checkState(), Qt::Unchecked);
    byCode[3]->setCheckState(Qt::Unchecked);
    byCode[12]->setCheckState(Qt::Checked);
    byCode[6]->setCheckState(Qt::Unchecked);
    dialog.accept();
    auto visible = [this](int state) {
        db::Recordset r =
            row("SELECT isVisible FROM ZakazPlaceVisible WHERE ZakazPlace = ? AND ConsoleType = 1 AND "
                "Profile = 2",
                {db::Value(state)});
        // -1 means no row and differs from a stored 0: state 3 had no row before, yet accept must
        // write a 0 for it.
        return r.empty() ? -1 : static_cast<int>(r["isVisible"].asInt());
    };
    EXPECT_EQ(visible(3), 0);
    EXPECT_EQ(visible(12), 1) << "the second state of a shared name keeps its own line";
    EXPECT_EQ(visible(6), 0);
    EXPECT_EQ(visible(100), -1);

    // The operators' console now lists exactly the ticked states.
    Session().user.UserProfile = 2;
    QString filter;
    // The call takes a console type but no profile, which is why the session's profile is set to 2
    // first.
    GetConsoleStatesFilter(1, filter);
    QString inner = filter;
    // With the wrapper gone, the codes are compared whole; a plain text search for 3 would also
    // match 13.
    inner.remove(QStringLiteral(" IN (")).remove(QLatin1Char(')'));
    const QStringList codes = inner.split(QLatin1Char(','));
    EXPECT_TRUE(codes.contains(QStringLiteral("12"))) << filter.toStdString();
    EXPECT_TRUE(codes.contains(QStringLiteral("5")));
    EXPECT_FALSE(codes.contains(QStringLiteral("3")));
    EXPECT_FALSE(codes.contains(QStringLiteral("6")));
}

TEST_P(OrderStatesTest, OnlyAnAdministratorChoosesTheProfile) {
    // Undoes the administrator flag from SetUp before the dialog is built; the profile box must
    // then stand on the user's own profile and be locked.
    Session().user.isAdmin = false;
    Session().user.UserProfile = 2;
    TFormSelectZakazPlaces dialog;
    dialog.SetConsoleType(10);
    EXPECT_EQ(dialog.Heading->text(), QStringLiteral("Для вида Радист"));
    EXPECT_FALSE(dialog.Profile->isEnabled());
    EXPECT_EQ(dialog.Profile->currentData().toInt(), 2);
    TFormSelectZakazPlaces other;
    other.SetConsoleType(11);
    // Type 11 gets the neutral heading, unlike 1 and 10, which have names.
    EXPECT_EQ(other.Heading->text(), QStringLiteral("Вид..."));
}

// Every test runs once for each backend, with the backend's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, OrderStatesTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
