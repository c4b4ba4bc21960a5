// Office administration on both backends: employees with their database logins, shifts,
// profiles and the rights tree, sessions, tasks, window objects, clean-up, translations.
#include <unistd.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_FormAction.h"
#include "database/procedures/codes/P_Profiles.h"
#include "database/procedures/codes/user_up.h"
#include "desktop/admin/admin_common.h"
#include "desktop/admin/form_action.h"
#include "desktop/admin/lng_messages.h"
#include "desktop/admin/rights.h"
#include "desktop/admin/sessions.h"
#include "desktop/admin/tasks.h"
#include "desktop/admin/users.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/phones/phone_card.h"
#include "desktop/phones/phone_list.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/backends.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

// The fixture signs in, marks the user as administrator and loads references and rights, so each
// test starts with a working session. Tests then drive the real frames and cards, answer dialogs
// through the `ui_` hooks, and check the outcome with plain SQL over `admin()`. A refusal is
// therefore proved twice: by the message shown and by the unchanged rows.
class AdminTest : public DesktopTest {
  protected:
    // The base set-up can skip a test, and GoogleTest's skip only marks it, so the early return
    // keeps the later steps from running without a connection. The administrator flag goes onto
    // the session after the sign-in and before the rights are read.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // PostgreSQL roles outlive a test's tables, so they are dropped by hand while the base
    // fixture's database is still there, which is why the base tear-down comes last.
    void TearDown() override {
        if (!roles_.empty() && db_ && db_->backend() == db::Backend::PostgreSQL) {
            dm_.reset();
            auto c = db_->connect();
            for (const std::string& r : roles_) {
                try {
                    // The order matters: PostgreSQL refuses to drop a role that still owns objects
                    // or holds privileges, and DROP OWNED BY clears both. A reserved name may have
                    // no role behind it, for instance the old name after a rename; the error is
                    // swallowed for that name and the loop goes on to the next.
                    c->exec("DROP OWNED BY \"" + r + "\"");
                    c->exec("DROP ROLE \"" + r + "\"");
                } catch (const db::DbError&) {
                }
            }
        }
        DesktopTest::TearDown();
    }
    // The query must name its single value `n`. It need not be a COUNT: the clean-up test also
    // reads a stored column through it by writing `StatCallAll AS n`.
    long long count(const std::string& sql, std::vector<db::Value> args = {}) {
        return admin()->query(sql, args)["n"].asInt();
    }
    // Answers dialogs of type D with `fill`; others are cancelled.
    template <class D>
    void onDialog(std::function<int(D&)> fill) {
        // The handler stays installed after this call returns, so it holds its own copy of `fill`.
        // A later call replaces it, which is how one test gives the same card type different
        // answers in turn. A card derived from D matches too, so `FieldCard` can stand for a card
        // whose exact class the test doesn't name.
        ui_.dialog = [fill](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return fill(*x);
            return int(QDialog::Rejected);
        };
    }
    // A login name of this test alone (PostgreSQL roles belong to the whole server).
    std::string freshLogin(const std::string& stem) {
        // With process 4321 the first call for "emp" gives "emp_4321_1" and the next for "emp_r"
        // gives "emp_r_4321_2". The name is recorded before anyone creates the role, so the
        // tear-down drops it even if the test stops halfway.
        const std::string name = stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial_);
        roles_.push_back(name);
        return name;
    }
    // Opens a separate connection with the test database's own settings and swaps only the name
    // and password. The query on Users makes a positive answer mean more than an accepted
    // password: the login can also read the tables. The connection closes on return, so no session
    // is left behind.
    bool logsIn(const std::string& login, const std::string& password) {
        db::ConnectionDef d = db_->def();
        d.user = login;
        d.password = password;
        try {
            auto c = db::Connection::Open(d);
            c->query("SELECT COUNT(*) AS n FROM Users");
            return true;
        } catch (const db::DbError&) {
            return false;
        }
    }
    // Revokes a right of the administrators' profile and reloads the rights, as "Обновить профиль" does.
    void revoke(const std::string& key) {
        // The parameter name is not in the condition, so every parameter of that element is
        // switched off for profile 1. Without the reload the session would go on answering from
        // the rights it read earlier.
        admin()->exec("UPDATE ProfileRights SET PValue = 0 WHERE Profile = 1 AND SNameIn = ?",
                      {db::Value(key)});
        Session().LoadUserRights();
    }
    // Goes through the card's own checks, and the result tells whether they let it close: a card
    // that refuses still has QDialog's initial result, which equals Rejected. Tests that return
    // Accepted directly leave out this step.
    static int Accept(FieldCard& card) {
        card.tryAccept();
        return card.result();
    }
    // Login names handed out by `freshLogin`, kept for the tear-down to drop.
    std::vector<std::string> roles_;
    int serial_ = 0;
};

// ---- employees ----

TEST_P(AdminTest, CancelledNewEmployeeLeavesNothingBehind) {
    const long long users = count("SELECT COUNT(*) AS n FROM Users");
    const long long links =
        count("SELECT COUNT(*) AS n FROM UserGeoRegions") + count("SELECT COUNT(*) AS n FROM UserZakazTypes");
    TFrameUsers f;
    f.InitFrame();
    // Stays 0 if the employee card never opens. The later check for a positive key then fails,
    // where otherwise the unchanged counts would pass without anything having been tried.
    long long blank = 0;
    // One handler serves two nested dialogs: `phones->Add()` below opens the number dialog while
    // the employee card is still being answered, and the handler is entered again for it.
    // `onDialog` would cancel the inner dialog, since it answers a single type.
    ui_.dialog = [&](QDialog& d) {
        if (auto* number = qobject_cast<TAddPhoneToBlackList*>(&d)) {
            number->NUMTEL->SetText(QStringLiteral("89167770011"));
            return Accept(*number);
        }
        auto* card = qobject_cast<TFormAddUser*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        // A new employee already has a row and a key while the card is open; the regions, types
        // and numbers added below refer to it. Cancelling therefore has to delete rows, not merely
        // forget what was typed.
        blank = card->key;
        // Regions, types and numbers are written at once, while the card is open.
        card->regions->choice->setCurrentIndex(0);
        card->regions->runAdd();
        card->types->choice->setCurrentIndex(0);
        card->types->runAdd();
        EXPECT_EQ(card->regions->model->rowCount(), 1);
        // Checked in the table and not in the grid, to prove that the type was written before the
        // card was answered.
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM UserZakazTypes WHERE UserKey = ?", {db::Value(card->key)}),
                  1);
        EXPECT_EQ(card->tabs()->tabText(1), QStringLiteral("Телефоны"));
        EXPECT_EQ(card->phones->model->rowCount(), 0);
        card->phones->Add();
        EXPECT_EQ(card->phones->model->rowCount(), 1);
        EXPECT_EQ(card->phones->currentValue("NUMTEL").asText(), "89167770011");
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneUsers WHERE UserKey = ?", {db::Value(card->key)}), 1);
        // The card is cancelled after all three kinds of rows exist, so the checks below show that
        // `NewExecute` cleans up what the pages wrote.
        return int(QDialog::Rejected);
    };
    f.NewExecute();
    ASSERT_GT(blank, 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Users"), users);
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM UserGeoRegions") + count("SELECT COUNT(*) AS n FROM UserZakazTypes"),
        links);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneUsers WHERE UserKey = ?", {db::Value(blank)}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM BLACKLIST WHERE NUMTEL = '89167770011'"), 0)
        << "a number entered in the card, and held by nothing else, goes with it";
}

// The two choices of the regions and transport types pages say what they add; the regions'
// one with the office's own word for its largest territory.
TEST_P(AdminTest, EmployeeCardChoicesHaveTheirLabels) {
    // Set before the card is built, because the region label and the tab caption checked below are
    // both made from this word.
    Server().GlobalRegionName = "Район";
    TFormAddUser card(1, false);
    card.FormShow();
    ASSERT_NE(card.regions->choiceLabel, nullptr);
    ASSERT_NE(card.types->choiceLabel, nullptr);
    EXPECT_EQ(card.regions->choiceLabel->text(), QStringLiteral("Район для добавления"));
    EXPECT_EQ(card.types->choiceLabel->text(), QStringLiteral("Тип транспортного средства для добавления"));
    // The tab is found through the page's own widget, so the check holds wherever the page stands
    // among the tabs.
    EXPECT_EQ(card.tabs()->tabText(card.tabs()->indexOf(card.regions->parentWidget())),
              QStringLiteral("Район (*)"));
}

TEST_P(AdminTest, EmployeeCardShowsTheEmployeesNumbersReadOnlyWhenTheCardIs) {
    // Employee 1 owns a number in the demo directory.
    const long long owned = count("SELECT COUNT(*) AS n FROM PhoneUsers WHERE UserKey = 1");
    // Without at least one number, the comparisons below would be 0 against 0 and prove nothing
    // about the list.
    ASSERT_GT(owned, 0);
    // Both modes must list the same numbers; what differs is whether the four actions can be used.
    for (bool readOnly : {false, true}) {
        TFormAddUser card(1, readOnly);
        card.FormShow();
        EXPECT_EQ(card.phones->model->rowCount(), owned) << readOnly;
        for (const char* a : {"Add", "Up", "Del", "UnLink"})
            EXPECT_EQ(card.phones->action(QLatin1String(a))->isEnabled(), !readOnly) << a << readOnly;
    }
}

// One employee goes through three saves: created with a shift and password, edited by name only,
// then given another login. After each save the login is tried for real, since the password can't
// be read back from the table.
TEST_P(AdminTest, NewEmployeeLogsInAndAnEditKeepsShiftAndPassword) {
    const std::string login = freshLogin("emp");
    TFrameUsers f;
    f.InitFrame();
    onDialog<TFormAddUser>([&](TFormAddUser& card) {
        card.setValue("FIO", db::Value("Орлова Вера"));
        card.setValue("UserProfile", db::Value(2));
        // MIN picks one key even if several shifts carry this name.
        card.setValue(
            "Smena",
            admin()->query("SELECT MIN(UniKey) AS k FROM Smena WHERE SmenaName = 'Ночная смена'")["k"]);
        card.setValue("Username", db::Value(login));
        card.setValue("pwd1", db::Value("Ночь#2026"));
        card.setValue("pwd2", db::Value("Ночь#2026"));
        return Accept(card);
    });
    f.NewExecute();
    db::Recordset row =
        admin()->query("SELECT UniKey, Smena, UserProfile FROM Users WHERE UserName = ?", {db::Value(login)});
    ASSERT_FALSE(row.empty());
    // Kept for the comparison after the edit. The check for null comes first so that a shift that
    // was not saved can't pass as a number.
    const db::Value shift = row["Smena"];
    ASSERT_FALSE(shift.isNull());
    // A right and a wrong password are both tried; a server that lets the login in with any
    // password would pass the first check alone.
    EXPECT_TRUE(logsIn(login, "Ночь#2026"));
    EXPECT_FALSE(logsIn(login, "wrong"));

    // A change of the name only: the card shows the shift, the empty password keeps the old one.
    f.Refresh();
    ASSERT_TRUE(f.locate(row["UniKey"].asInt()));
    // Replaces the handler that filled in the new employee; left in place, it would set the shift
    // and password again and hide a save that loses them.
    onDialog<TFormAddUser>([&](TFormAddUser& card) {
        EXPECT_EQ(card.value("Smena").asInt(), shift.asInt());
        EXPECT_TRUE(card.value("pwd1").asText().empty());
        card.setValue("FIO", db::Value("Орлова Вера Ивановна"));
        return Accept(card);
    });
    f.UpExecute();
    row = admin()->query("SELECT FIO, Smena FROM Users WHERE UserName = ?", {db::Value(login)});
    EXPECT_EQ(row["FIO"].asText(), "Орлова Вера Ивановна");
    EXPECT_EQ(row["Smena"].asInt(), shift.asInt());
    EXPECT_TRUE(logsIn(login, "Ночь#2026"));

    // A renamed login keeps its password; the old name no longer logs in.
    const std::string renamed = freshLogin("emp_r");
    f.Refresh();
    // The row is looked up by the old login, which it still has at this point; `UpExecute` edits
    // the current row, so it has to be the right one.
    f.locate(
        admin()->query("SELECT UniKey FROM Users WHERE UserName = ?", {db::Value(login)})["UniKey"].asInt());
    onDialog<TFormAddUser>([&](TFormAddUser& card) {
        card.setValue("Username", db::Value(renamed));
        return Accept(card);
    });
    f.UpExecute();
    EXPECT_TRUE(logsIn(renamed, "Ночь#2026"));
    EXPECT_FALSE(logsIn(login, "Ночь#2026"));
}

// Each case mends the fault the previous one was stopped by. The first has a blank name, passwords
// "a" and "b" that differ, and no profile, yet just the name is reported; the second has a name
// and gets as far as the passwords; the third reaches the profile; the fourth has no complaint.
TEST_P(AdminTest, EmployeeCardChecksInOrder) {
    struct Case {
        const char* fio;
        const char* pwd1;
        const char* pwd2;
        long long profile;
        QString complaint;
    };
    const std::vector<Case> cases{
        {"  ", "a", "b", 0, QStringLiteral("Не указано ФИО сотрудника!")},
        {"Иванов", "a", "b", 0, QStringLiteral("Неверно введено подтверждение пароля!")},
        {"Иванов", "", "", 0, QStringLiteral("Не выбран профиль для пользователя!")},
        {"Иванов", "", "", 2, QString()},
    };
    for (const Case& c : cases) {
        TFormAddUser card(0, false);
        card.setValue("FIO", db::Value(c.fio));
        card.setValue("pwd1", db::Value(c.pwd1));
        card.setValue("pwd2", db::Value(c.pwd2));
        // The 0 in the table stands for no choice and is turned into a null, the value of a field
        // left empty.
        card.setValue("UserProfile", c.profile ? db::Value(c.profile) : db::Value());
        // The comparison is with the whole text, not a part of it, so a second complaint in the
        // same answer would fail the case. Trimming takes off the line break around a message.
        EXPECT_EQ(card.complaints().trimmed(), c.complaint) << c.fio << c.pwd1 << c.pwd2;
    }
}

TEST_P(AdminTest, OnlyAnAdministratorChangesALoginOrPassword) {
    // The operator's own connection: his login is no administrator's.
    db::ConnectionDef d = db_->def();
    d.user = "operator";
    d.password = "operator";
    // Needs the demo login on the server; where it can't log in, the test is skipped and not
    // failed.
    if (!logsIn("operator", "operator"))
        GTEST_SKIP() << "the server has no demo logins";
    auto op = db::Connection::Open(d);
    struct Case {
        const char* what;
        db::Value username;
        db::Value password;
        bool refused;
    };
    // The order matters: the two refused saves run first and expect the stored name "Сидоров Олег
    // Петрович", while the accepted one shortens it to "Сидоров Олег". With that case first, the
    // refusals would find the short name and fail. An empty password means no change of password.
    const std::vector<Case> cases{{"new login", db::Value("sidorov2"), db::Value(), true},
                                  {"new password", db::Value("sidorov"), db::Value("x1"), true},
                                  {"neither", db::Value("sidorov"), db::Value(), false}};
    for (const Case& c : cases) {
        // The procedure is called directly over the operator's own connection, past the employee
        // card, so what is tested is the check in the database and not one in the window. A fresh
        // call for each case keeps an earlier `@SelectOrder` from being read again.
        db::Call save("user_up");
        save.set("@R", proc::user_up::Save)
            .set("@unikey", 3)
            .set("@working", 0)
            .set("@FIO", "Сидоров Олег")
            .set("@UserProfile", 2);
        save.set("@USERNAME", c.username).set("@password", c.password).set("@smena", db::Value());
        save.set("@isShowAllGeoRegion", 1).set("@isShowAllZakazType", 1).out("@SelectOrder");
        op->execute(save);
        // The procedure reports a refusal through `@SelectOrder`: a value means refused, null
        // means saved.
        EXPECT_EQ(!save.get("@SelectOrder").isNull(), c.refused) << c.what;
        // A refused login change must also leave the other fields of the same save unwritten, so
        // the name is compared and not just the login.
        const std::string fio =
            admin()->query("SELECT FIO, UserName FROM Users WHERE UniKey = 3")["FIO"].asText();
        EXPECT_EQ(fio, c.refused ? "Сидоров Олег Петрович" : "Сидоров Олег") << c.what;
    }
    EXPECT_EQ(admin()->query("SELECT UserName FROM Users WHERE UniKey = 3")["UserName"].asText(), "sidorov");
    // The refused rename must not have left a database login behind either.
    EXPECT_FALSE(db::DatabaseLoginExists(*admin(), "sidorov2"));
}

TEST_P(AdminTest, AServerLoginThatIsNoEmployeesCannotBeTaken) {
    // On a server the owner's role exists; in the embedded file the demo "operator" login
    // belongs to an employee: taking either name is refused.
    const std::string taken =
        db_->backend() == db::Backend::PostgreSQL ? db_->def().user : std::string("operator");
    db::Call save("user_up");
    save.set("@R", proc::user_up::Save)
        .set("@unikey", 3)
        .set("@working", 1)
        .set("@FIO", "Сидоров")
        .set("@UserProfile", 2);
    save.set("@USERNAME", taken).set("@password", "hijack").out("@SelectOrder");
    // Sent over the desktop's own connection and not the operator's, unlike the test above, so
    // here it is the name already being in use that has to stop the save.
    DbLink().conn().execute(save);
    EXPECT_FALSE(save.get("@SelectOrder").isNull());
    EXPECT_EQ(admin()->query("SELECT UserName FROM Users WHERE UniKey = 3")["UserName"].asText(), "sidorov");
}

TEST_P(AdminTest, WorkingToggleAndPickerMode) {
    TFrameUsers f;
    f.InitFrame();
    // Reads the frame's record set afresh on each call, so the same lambda answers for the list
    // before and after the toggle.
    auto listed = [&f](long long key) {
        const db::Recordset& rs = f.model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            if (f.valueAt(static_cast<int>(r), "UniKey").asInt() == key)
                return true;
        return false;
    };
    // The caption tells what the list currently shows: "Работающие" while those who left are
    // hidden, "Все" once they are listed as well.
    EXPECT_EQ(f.action(QStringLiteral("Working"))->text(), QStringLiteral("Работающие"));
    EXPECT_FALSE(listed(3)) << "Сидоров has left";
    f.ToggleWorking();
    EXPECT_EQ(f.action(QStringLiteral("Working"))->text(), QStringLiteral("Все"));
    EXPECT_TRUE(listed(3));

    // A second frame, opened for choosing an employee: it lists people, but adding and editing are
    // switched off.
    TFrameUsers picker;
    picker.InitFrame(true);
    EXPECT_FALSE(picker.action(QStringLiteral("new"))->isEnabled());
    EXPECT_FALSE(picker.action(QStringLiteral("Up"))->isEnabled());
}

TEST_P(AdminTest, ShiftsAreAddedAndRenamed) {
    TFormSmena s;
    const int before = s.list->model->rowCount();
    // The name typed here has 41 characters and is stored as its first 32. The limit counts
    // characters and not bytes: those 32 are 28 Cyrillic letters and 4 spaces, which take 60 bytes
    // in UTF-8.
    onDialog<FieldCard>([](FieldCard& card) {
        card.setValue("SmenaName", db::Value("Вечерняя смена с длинным названием больше"));
        return int(QDialog::Accepted);
    });
    s.NewExecute();
    EXPECT_EQ(s.list->model->rowCount(), before + 1);
    EXPECT_EQ(s.list->currentValue("SmenaName").asText(), "Вечерняя смена с длинным названи")
        << "32 characters";
    // No row is looked up before this edit, so the card also shows that the new shift became the
    // current row, and that it opens with the shortened name as stored.
    onDialog<FieldCard>([](FieldCard& card) {
        EXPECT_EQ(card.value("SmenaName").asText(), "Вечерняя смена с длинным названи");
        card.setValue("SmenaName", db::Value("Вечерняя"));
        return int(QDialog::Accepted);
    });
    s.UpExecute();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Smena WHERE SmenaName = 'Вечерняя'"), 1);
}

// ---- profiles and rights ----

class RightsTest : public AdminTest {
  protected:
    // A profile of the test's own (the demo profiles are built in).
    long long addProfile(const QString& name) {
        // Works through a frame of its own and returns the profile that frame has chosen
        // afterwards. On success this is the new key; when the name is refused the choice stays on
        // profile 1, so callers can tell the two apart.
        TFrameRights f;
        f.mainActions = {QStringLiteral("Users"), QStringLiteral("Profiles")};
        f.InitFrame();
        onDialog<TFormAddProfile>([&](TFormAddProfile& card) {
            card.setValue("ProfileName", db::Value(name.toStdString()));
            auto* c = qobject_cast<QComboBox*>(card.control("DefaultAction1"));
            // Takes the last action, because the first entry is the empty choice and a card
            // without a default action is refused.
            c->setCurrentIndex(c->count() - 1);
            return Accept(card);
        });
        f.ProfileAdd();
        return f.profileKey();
    }
    // Selects the element in the tree and its parameter in the list.
    static bool select(TFrameRights& f, const QString& element, const QString& parameter) {
        // Searches by the caption at any depth and takes the first match, so the captions used in
        // tests must be unique in the tree.
        const auto nodes = f.TV->findItems(element, Qt::MatchExactly | Qt::MatchRecursive);
        if (nodes.isEmpty())
            return false;
        // Has to come before the loop: the parameter list shows the parameters of the current
        // element.
        f.TV->setCurrentItem(nodes.first());
        for (int i = 0; i < f.Det->count(); ++i)
            if (f.Det->item(i)->text() == parameter) {
                f.Det->setCurrentRow(i);
                return true;
            }
        return false;
    }
    // Reads a value by the internal names, while `select` works with captions: "Users" and
    // "Visible" here are "Сотрудники" and "Видимость" on the screen.
    db::Value right(long long profile, const char* element, const char* parameter) {
        return admin()->query(
            "SELECT PValue FROM ProfileRights WHERE Profile = ? AND SNameIn = ? AND DNameIn = ?",
            {db::Value(profile), db::Value(element), db::Value(parameter)})["PValue"];
    }
};

TEST_P(RightsTest, TreeShowsTopLevelAndChildrenAndHidesOrphans) {
    auto a = admin();
    // Parent 0 marks a top-level element. The second row points at parent 999999, which no element
    // has, and so must not appear at all. Both are inserted before the frame is opened, so its
    // tree is built with them in the table.
    a->exec(
        "INSERT INTO PStructure (Parent, isMainMenu, SNameIn, SNameDisplay, Pos) VALUES (0, 0, 'NewTop', "
        "'Верх без родителя', 9000)");
    a->exec(
        "INSERT INTO PStructure (Parent, isMainMenu, SNameIn, SNameDisplay, Pos) VALUES (999999, 0, "
        "'Orphan', 'Сирота', 9001)");
    TFrameRights f;
    f.InitFrame();
    f.SetProfile(1);
    f.RefreshExecute();
    auto top = [&f](const QString& t) {
        for (int i = 0; i < f.TV->topLevelItemCount(); ++i)
            if (f.TV->topLevelItem(i)->text(0) == t)
                return f.TV->topLevelItem(i);
        // The cast gives both return statements the same type; a bare nullptr would keep the
        // lambda's return type from being deduced.
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    ASSERT_TRUE(top(QStringLiteral("Администрирование")));
    EXPECT_TRUE(top(QStringLiteral("Верх без родителя")));
    // Looks at all levels, since an orphan hung under some other element would be as wrong as one
    // at the top.
    EXPECT_TRUE(f.TV->findItems(QStringLiteral("Сирота"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // Children under their parent, in the server's order.
    QTreeWidgetItem* adminGroup = top(QStringLiteral("Администрирование"));
    EXPECT_EQ(adminGroup->child(0)->text(0), QStringLiteral("Сотрудники"));
    EXPECT_EQ(adminGroup->child(0)->child(0)->text(0), QStringLiteral("Новый сотрудник"));
    // The parameters of the chosen element for the chosen profile.
    ASSERT_TRUE(select(f, QStringLiteral("Сотрудники"), QStringLiteral("Видимость")));
    EXPECT_EQ(f.Det->count(), 2);
}

TEST_P(RightsTest, ValuesChangeOnlyWithTheRightAndNotOnADefaultProfile) {
    const long long p = addProfile(QStringLiteral("Старшие операторы"));
    // Profiles 1 and 2 are built in, and a refused name would give 1, so a larger key proves that
    // the test works on its own profile.
    ASSERT_GT(p, 2);
    EXPECT_EQ(right(p, "Users", "Visible").asInt(), 0) << "a new profile holds every right, off";

    TFrameRights f;
    f.InitFrame();
    f.SetProfile(p);
    f.RefreshExecute();
    ASSERT_TRUE(select(f, QStringLiteral("Сотрудники"), QStringLiteral("Видимость")));
    f.SetParameter(true);
    EXPECT_EQ(right(p, "Users", "Visible").asInt(), 1);
    // Chosen anew before the toggle, so this step doesn't depend on the selection outliving the
    // change above. The value goes from 0 to 1 by setting and back to 0 by toggling.
    ASSERT_TRUE(select(f, QStringLiteral("Сотрудники"), QStringLiteral("Видимость")));
    f.ToggleParameter();
    EXPECT_EQ(right(p, "Users", "Visible").asInt(), 0);

    // A default profile: refused with its message, nothing sent.
    f.SetProfile(2);
    ASSERT_TRUE(select(f, QStringLiteral("Сотрудники"), QStringLiteral("Видимость")));
    // Read before the attempts, so the check holds whichever value the demo data gives this right.
    const db::Value before = right(2, "Users", "Visible");
    f.SetParameter(true);
    EXPECT_TRUE(ui_.saw(QStringLiteral(
        "Нельзя изменить профиль по умолчанию: Операторы\r\nСоздайте пользовательский профиль.")));
    f.ToggleParameter();
    EXPECT_TRUE(ui_.saw(QStringLiteral(
        "Нельзя изменить профиль по умолчанию: Операторы\r\nСоздайте пользовательский профиль")));
    EXPECT_EQ(right(2, "Users", "Visible").asInt(), before.asInt());

    // The right is asked when the change is made: taken away after the screen opened, it stops all three.
    f.SetProfile(p);
    // The right is taken from profile 1, the one the session works under, and not from profile
    // `p`, the one being edited.
    revoke("ProfileSetPar");
    ASSERT_TRUE(select(f, QStringLiteral("Сотрудники"), QStringLiteral("Видимость")));
    f.SetParameter(true);
    f.ToggleParameter();
    f.SetParameter(false);
    EXPECT_EQ(right(p, "Users", "Visible").asInt(), 0);
    // One message is expected for each of the three attempts, so none of them may give up
    // silently.
    EXPECT_GE(ui_.count(QStringLiteral("Нет прав на изменение параметров профиля.")), 3);
}

TEST_P(RightsTest, ProfileRefusalsChangeNothing) {
    const long long profiles = count("SELECT COUNT(*) AS n FROM Profiles");
    // The second "Операторы" clashes with built-in profile 2. The helper then returns 1, the
    // frame's starting choice, and the row count confirms that nothing was added.
    EXPECT_EQ(addProfile(QStringLiteral("Операторы")), 1) << "a duplicate name is refused; the choice stays";
    EXPECT_TRUE(ui_.saw(QStringLiteral("уже существует")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Profiles"), profiles);

    TFrameRights f;
    f.InitFrame();
    f.SetProfile(2);
    f.ProfileDelete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нельзя удалить профиль по умолчанию: Операторы")));
    // A profile an employee works under stays.
    const long long p = addProfile(QStringLiteral("Диспетчеры"));
    admin()->exec("UPDATE Users SET UserProfile = ? WHERE UniKey = 3", {db::Value(p)});
    // Profile `p` was added through another frame, so this one is filled again before it can
    // choose it.
    f.InitFrame();
    f.SetProfile(p);
    f.ProfileDelete();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Profiles WHERE UniKey = ?", {db::Value(p)}), 1);
    EXPECT_TRUE(ui_.saw(QStringLiteral("назначен сотрудникам")));
    // The employee goes back to profile 2, which lifts the reason for the refusal; the same
    // deletion now succeeds and takes the profile's rights rows with it.
    admin()->exec("UPDATE Users SET UserProfile = 2 WHERE UniKey = 3");
    f.ProfileDelete();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Profiles WHERE UniKey = ?", {db::Value(p)}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ProfileRights WHERE Profile = ?", {db::Value(p)}), 0);
    EXPECT_EQ(f.profileKey(), 1) << "the choice falls back to profile 1";
}

TEST_P(RightsTest, TemplateEditingKeepsTheProgramsChecks) {
    // Set before the frame is opened. Developer mode allows what the test above is refused:
    // changing the template, and setting a value on a built-in profile.
    Session().developerMode = true;
    TFrameRights f;
    f.InitFrame();
    f.SetProfile(1);
    f.RefreshExecute();
    // A new element under "Сотрудники" with a parameter: every profile gets it, switched off.
    f.TV->setCurrentItem(
        f.TV->findItems(QStringLiteral("Сотрудники"), Qt::MatchExactly | Qt::MatchRecursive).first());
    onDialog<TFormAddProfileStructure>([](TFormAddProfileStructure& d) {
        // No picture is chosen, and the query after `AddElement` checks that this is stored as
        // NULL and not as some number.
        EXPECT_TRUE(d.imageId().isNull());
        d.setValue("SNameIn", db::Value("Users_Export"));
        d.setValue("SNameDisplay", db::Value("Выгрузка сотрудников"));
        return Accept(d);
    });
    f.AddElement();
    EXPECT_TRUE(
        admin()
            ->query("SELECT MenuImageID FROM PStructure WHERE SNameIn = 'Users_Export'")["MenuImageID"]
            .isNull());
    // Stops the test if the element is missing, because the next statement takes the first item of
    // the same search, which an empty list doesn't have.
    ASSERT_FALSE(
        f.TV->findItems(QStringLiteral("Выгрузка сотрудников"), Qt::MatchExactly | Qt::MatchRecursive)
            .isEmpty());
    f.TV->setCurrentItem(
        f.TV->findItems(QStringLiteral("Выгрузка сотрудников"), Qt::MatchExactly | Qt::MatchRecursive)
            .first());
    // The same card type serves elements and parameters; `AddParameter` puts the new one on the
    // element currently chosen in the tree.
    onDialog<TFormAddProfileStructure>([](TFormAddProfileStructure& d) {
        d.setValue("SNameIn", db::Value("Enabled"));
        d.setValue("SNameDisplay", db::Value("Доступность"));
        return Accept(d);
    });
    f.AddParameter();
    ASSERT_EQ(f.Det->count(), 1);
    f.Det->setCurrentRow(0);
    // One row for each profile, all with value 0. This has to be counted before
    // `SetParameter(true)` turns one of them on.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ProfileRights WHERE SNameIn = 'Users_Export' AND PValue = 0"),
              count("SELECT COUNT(*) AS n FROM Profiles"));
    f.SetParameter(true);  // developer mode may change a default profile
    Session().LoadUserRights();
    // The names are given in another case than they were stored in ("Users_Export", "Enabled"), so
    // this also proves that rights are looked up without regard to case.
    EXPECT_TRUE(Session().CheckRight(QStringLiteral("users_export"), QStringLiteral("ENABLED")));

    // An element with children is refused; its child can go.
    f.TV->setCurrentItem(
        f.TV->findItems(QStringLiteral("Сотрудники"), Qt::MatchExactly | Qt::MatchRecursive).first());
    f.DeleteElement();
    EXPECT_TRUE(ui_.saw(QStringLiteral("вложенные элементы")));
    f.TV->setCurrentItem(
        f.TV->findItems(QStringLiteral("Выгрузка сотрудников"), Qt::MatchExactly | Qt::MatchRecursive)
            .first());
    f.DeleteElement();
    // Deleting an element must also remove its rights rows from every profile.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ProfileRights WHERE SNameIn = 'Users_Export'"), 0);
}

TEST_P(RightsTest, DefaultActionIsOfferedOnlyForActionsAndPreselectedExactly) {
    TFormAddProfile card(1);
    // Two different comparisons meet here. The allowed list says "users" and still offers the
    // element "Users", so offering ignores case; the stored default "Users" is preselected because
    // it matches the element's name exactly.
    card.FillDefaultActions(QStringLiteral("Users"), {QStringLiteral("users"), QStringLiteral("Smena")});
    auto* c = qobject_cast<QComboBox*>(card.control("DefaultAction1"));
    QStringList offered;
    // Starts at 1 because entry 0 is the empty choice.
    for (int i = 1; i < c->count(); ++i) offered << c->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Сотрудники"), QStringLiteral("Смены")}));
    EXPECT_EQ(c->currentText(), QStringLiteral("Сотрудники"));
    EXPECT_EQ(card.defaultActionName(), QStringLiteral("Users"));
    // "USERS" differs in case from the offered action, so nothing is chosen and the card asks for
    // an action to be picked.
    card.FillDefaultActions(QStringLiteral("USERS"), {QStringLiteral("Users")});
    EXPECT_EQ(card.defaultActionName(), QString()) << "preselected only on an exact match";
    EXPECT_TRUE(card.complaints().contains(QStringLiteral("Не введено действие по умолчанию!")));
}

TEST_P(RightsTest, CashTypesOfAProfileLimitTheOperationChoice) {
    auto a = admin();
    const db::Value fine = a->query("SELECT UniKey FROM CashInT WHERE CashInName = 'Штраф'")["UniKey"];
    const db::Value topUp =
        a->query("SELECT UniKey FROM CashInT WHERE CashInName = 'Пополнение баланса'")["UniKey"];
    const long long all = count("SELECT COUNT(*) AS n FROM CashInT");
    // Counts the types the procedure offers a user; `chosen` is the type an operation already has,
    // or null for a new one.
    auto offered = [&](long long user, const db::Value& chosen) {
        db::Call c("P_CashIn");
        c.set("@R", proc::P_CashIn::Types).set("@CurrentUserUniKey", user).set("@UniKey", chosen);
        return static_cast<long long>(DbLink().conn().open(c).recordCount());
    };
    // The operators' profile allows only its own types: none yet, then the fine.
    a->exec("DELETE FROM ProfileCashInT WHERE Profile = 2");
    EXPECT_EQ(offered(2, db::Value()), 0);
    TFormAddProfile card(2);
    card.FillDefaultActions(QString(), {});
    EXPECT_FALSE(card.cashTypes->addButton->isEnabled()) << "the type picker belongs to the finance screens";
    db::Call link("P_Profiles");
    link.set("@R", proc::P_Profiles::AddCashType).set("@ProfileUniKey", 2).set("@CashInTKey", fine);
    DbLink().conn().execute(link);
    // Linking the same type again must not add a second row; the grid below is expected to hold
    // exactly one.
    DbLink().conn().execute(link);  // twice is once
    // The link was written past the card, so its grid has to read the table again.
    card.cashTypes->reload();
    ASSERT_EQ(card.cashTypes->model->rowCount(), 1);
    EXPECT_EQ(offered(2, db::Value()), 1);
    // The fine is allowed by the profile and the top-up comes from the operation itself, which
    // makes two.
    EXPECT_EQ(offered(2, topUp), 2) << "the type already chosen stays offered";
    EXPECT_EQ(offered(1, db::Value()), all) << "the administrators may use every type";
    // "Убрать" after the question.
    card.cashTypes->runRemove();
    EXPECT_EQ(card.cashTypes->model->rowCount(), 0);
    EXPECT_EQ(offered(2, db::Value()), 0);
}

// ---- sessions and clean-up ----

TEST_P(AdminTest, SessionsListedAndEndedOnlyWithTheRight) {
    db::ConnectionDef d = db_->def();
    d.user = "operator";
    d.password = "operator";
    if (!logsIn("operator", "operator"))
        GTEST_SKIP() << "the server has no demo logins";
    // This connection is the session to be ended, so it must stay open until the checks on it are
    // done.
    auto other = db::Connection::Open(d);
    other->query("SELECT 1 AS x");
    TFrameServerSessions f;
    f.InitFrame();
    // Gives -1 when the login is not listed. It is asked again after each refresh, because rows
    // can move and an earlier number may point at another session.
    auto find = [&f] {
        for (int r = 0; r < f.model->rowCount(); ++r)
            if (f.valueAt(r, "LoginN").asText() == "operator")
                return r;
        return -1;
    };
    const int row = find();
    ASSERT_GE(row, 0);
    EXPECT_EQ(f.valueAt(row, "FIO").asText(), "Петрова Анна Сергеевна");

    // Without the right nothing happens, whatever the button showed when the screen opened.
    revoke("SessionKill");
    f.MainGrid->selectRow(row);
    f.MainGrid->setCurrentIndex(f.model->index(row, 0));
    f.KillExecute();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нет прав на завершение сессий.")));
    // The session itself is tried, not just the message: a refused kill must leave the other
    // connection working.
    EXPECT_NO_THROW(other->query("SELECT 1 AS x"));

    admin()->exec("UPDATE ProfileRights SET PValue = 1 WHERE Profile = 1 AND SNameIn = 'SessionKill'");
    Session().LoadUserRights();
    f.Refresh();
    f.MainGrid->setCurrentIndex(f.model->index(find(), 0));
    f.KillExecute();
    // SQLite runs inside the program, so there is no server to end someone else's connection. The
    // frame says so, and the session leaves the list when its owner closes it.
    if (db_->backend() == db::Backend::SQLite) {
        EXPECT_TRUE(ui_.saw(QStringLiteral("не может завершить соединение")));
        EXPECT_NO_THROW(other->query("SELECT 1 AS x"));
        // A closed connection leaves the list.
        other.reset();
        f.Refresh();
        EXPECT_LT(find(), 0);
        return;
    }
    // The server ends the session: the connection fails and the list no longer has it.
    EXPECT_THROW(other->query("SELECT 1 AS x"), db::DbError);
    // The ended session may be listed a moment longer, so the list is read again up to 100 times
    // with 20 ms between, about two seconds, before the test gives up.
    for (int i = 0; i < 100 && find() >= 0; ++i) {
        QThread::msleep(20);
        f.Refresh();
    }
    EXPECT_LT(find(), 0);
}

TEST_P(AdminTest, CleanUpDeletesOlderRowsOfTheTickedKinds) {
    // The proposed date is the first day of the previous month: 15 January 2027 gives 1 December
    // 2026, which also crosses the year.
    EXPECT_EQ(TFormClearDatabase::DefaultDate(db::DateTime::FromCivil(2027, 1, 15)).ToString(),
              db::DateTime::FromCivil(2026, 12, 1).ToString());
    auto a = admin();
    a->exec("DELETE FROM ZoneRangeJournal");
    // The dates lie around the limit of 1 December 00:00: two before it, one exactly on it and one
    // after. Two rows are expected to stay, so the row on the limit is kept and only earlier ones
    // go.
    for (const char* when :
         {"2026-10-05 10:00:00", "2026-11-30 23:59:00", "2026-12-01 00:00:00", "2026-12-10 08:00:00"}) {
        a->exec(
            "INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, DateChange, TypeOfChange) VALUES (1, 2, ?, 1)",
            {db::Value(*db::DateTime::Parse(when))});
        a->exec("INSERT INTO DriverJournal (Driver, JournalType, DateCreate) VALUES (1, 1, ?)",
                {db::Value(*db::DateTime::Parse(when))});
    }
    const long long journal = count("SELECT COUNT(*) AS n FROM DriverJournal");
    TFormClearDatabase w;
    // The card proposes cash type 5 when such a type exists and leaves the field empty when it
    // doesn't, so the expected value is worked out from the table.
    EXPECT_EQ(w.value("DriverTaksaCashIn").isNull() ? 0 : w.value("DriverTaksaCashIn").asInt(),
              count("SELECT COUNT(*) AS n FROM CashInT WHERE UniKey = 5") ? 5 : 0);
    w.setValue("DateEnd", db::Value(db::DateTime::FromCivil(2026, 12, 1)));
    // The fraction is dropped, giving 1. With two rows to delete, the clean-up has to repeat its
    // pack and can't finish in one go.
    w.setValue("RowsPackSize", db::Value(1.9));  // a pack of one row at a time
    w.setValue("isDriverJournal", db::Value(false));
    // Says No to the final question alone and Yes to any other, so the run gets as far as that
    // question before it is stopped.
    ui_.answer = [](const QString&, const QString& text) {
        return text.startsWith(QStringLiteral("Произвести очистку базы данных?")) ? int(Ui::No)
                                                                                  : int(Ui::Yes);
    };
    EXPECT_FALSE(w.Run());
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZoneRangeJournal"), 4) << "No sends nothing";
    // Back to the fixture's own answers, which let the clean-up go through.
    ui_.answer = nullptr;
    EXPECT_TRUE(w.Run());
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZoneRangeJournal"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM DriverJournal"), journal) << "unticked kinds stay";
}

TEST_P(AdminTest, CleanUpTakesWhatHangsOnDeletedOrdersAndRecountsNumbers) {
    auto a = admin();
    // The counts 99 and 9 match no orders, so a recount that didn't happen would show.
    a->exec(
        "INSERT INTO BLACKLIST (NUMTEL, PhoneType, StatCallAll, StatRefusal) VALUES ('89165550000', 0, 99, "
        "9)");
    const db::Value phone = a->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89165550000'")["UniKey"];
    // Makes an order for the number with one row in each of the six tables that hang on it, and
    // returns its key. The dated rows get the order's own date.
    auto order = [&](const char* at, int refused) {
        const db::Value key =
            a->query("INSERT INTO base (DateIn, PhoneKey, OTKAZCLIENTA) VALUES (?, ?, ?) RETURNING UniKey",
                     {db::Value(*db::DateTime::Parse(at)), phone, db::Value(refused)})["UniKey"];
        const db::Value when(*db::DateTime::Parse(at));
        a->exec("INSERT INTO HISTORY (BaseKey, ACTIONDATE, UserKey) VALUES (?, ?, 1)", {key, when});
        a->exec("INSERT INTO ComplexTrack (Zakaz, Position) VALUES (?, 1)", {key});
        a->exec("INSERT INTO FineBase (Zakaz, DateCreate) VALUES (?, ?)", {key, when});
        a->exec("INSERT INTO GPXTrack (Zakaz, PointTime) VALUES (?, ?)", {key, when});
        a->exec("INSERT INTO GPXCalc (Zakaz) VALUES (?)", {key});
        a->exec("INSERT INTO ARobot (CallType, Zakaz, DateCreate) VALUES (1, ?, ?)", {key, when});
        return key;
    };
    // One order lies before the limit and two after it. Once the old one is gone, the recount must
    // give 2 calls and 1 refusal; counting before the deletion would give 3 calls.
    const db::Value old = order("2026-10-05 10:00:00", 0);
    const db::Value kept = order("2026-12-10 08:00:00", 1);
    order("2026-12-11 08:00:00", 0);

    TFormClearDatabase w;
    w.setValue("DateEnd", db::Value(db::DateTime::FromCivil(2026, 12, 1)));
    w.setValue("isRestorePhoneStat", db::Value(true));
    EXPECT_TRUE(w.Run());
    const struct {
        const char* table;
        const char* column;
    } children[] = {{"HISTORY", "BaseKey"}, {"ComplexTrack", "Zakaz"}, {"FineBase", "Zakaz"},
                    {"GPXTrack", "Zakaz"},  {"GPXCalc", "Zakaz"},      {"ARobot", "Zakaz"}};
    for (const auto& c : children) {
        // Table and column names can't be bound as parameters, so they are joined into the text
        // from the constants above; the key is still bound.
        const std::string q =
            std::string("SELECT COUNT(*) AS n FROM ") + c.table + " WHERE " + c.column + " = ?";
        EXPECT_EQ(count(q, {old}), 0) << c.table;
        EXPECT_EQ(count(q, {kept}), 1) << c.table;
    }
    db::Recordset stat = a->query("SELECT StatCallAll, StatRefusal FROM BLACKLIST WHERE UniKey = ?", {phone});
    EXPECT_EQ(stat["StatCallAll"].asInt(), 2);
    EXPECT_EQ(stat["StatRefusal"].asInt(), 1);

    // Without the recount the counts stay as they are; an unticked robot journal stays.
    a->exec("UPDATE BLACKLIST SET StatCallAll = 50 WHERE UniKey = ?", {phone});
    // This robot row belongs to no order and is older than the limit, so it can survive only
    // because its own kind is unticked in the second run.
    a->exec("INSERT INTO ARobot (CallType, DateCreate) VALUES (1, '2026-01-01 00:00:00')");
    w.setValue("isRestorePhoneStat", db::Value(false));
    w.setValue("isPhoneHistoryAutoRobot", db::Value(false));
    EXPECT_TRUE(w.Run());
    EXPECT_EQ(count("SELECT StatCallAll AS n FROM BLACKLIST WHERE UniKey = ?", {phone}), 50);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ARobot WHERE DateCreate < '2026-02-01 00:00:00'"), 1);
}

// ---- tasks ----

TEST_P(AdminTest, TaskCardSavesWhatTheRunnerReads) {
    TFrameTasks f;
    f.InitFrame();
    onDialog<TFormAddTask>([](TFormAddTask& card) {
        card.setValue("TaskName", db::Value("Ночная выгрузка"));
        // The text goes straight into the editor as a user would leave it. An empty time is stored
        // as "00:00", and the timeout 2.7 below loses its fraction and becomes 2.
        static_cast<QLineEdit*>(card.control("TaskTime"))->setText(QString());
        card.setValue("TimeOut", db::Value(2.7));
        card.setValue("StartType", db::Value(4));
        // `isVisibleTo` asks whether the field would show if the card did; plain `isVisible` would
        // be false for both fields when the card itself isn't on the screen.
        EXPECT_FALSE(card.control("TaskDay")->isVisibleTo(&card));
        EXPECT_TRUE(card.control("TaskPeriod")->isVisibleTo(&card));
        return Accept(card);
    });
    f.NewExecute();
    db::Recordset t = admin()->query(
        "SELECT UniKey, TaskTime, TimeOut, StartType FROM Tasks WHERE TaskName = 'Ночная выгрузка'");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t["TaskTime"].asText(), "00:00");
    EXPECT_EQ(t["TimeOut"].asInt(), 2);
    // After saving, the list must stand on the new task.
    EXPECT_EQ(f.tasks->currentKey(), t["UniKey"].asInt());

    // An invalid time keeps the card open; a card without a name too.
    TFormAddTask card;
    card.LoadTask(false, t["UniKey"].asInt());
    // Neither 25 hours nor 70 minutes exists. The wrong time stays in the card for the checks
    // below, so once the name is emptied too, the complaints hold both faults and the name has to
    // come first.
    static_cast<QLineEdit*>(card.control("TaskTime"))->setText(QStringLiteral("25:70"));
    EXPECT_FALSE(card.CheckTime());
    EXPECT_TRUE(card.complaints().contains(QStringLiteral("Неверно указано время запуска!")));
    card.setValue("TaskName", db::Value(""));
    EXPECT_TRUE(card.complaints().startsWith(QStringLiteral("не введено наименование\r")));

    // A built-in task is not deleted; another one is, after the question.
    f.tasks->locate(admin()->query("SELECT UniKey FROM Tasks WHERE isDefault = 1")["UniKey"].asInt());
    f.DelExecute();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нельзя удалить задачу по умолчанию!")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Tasks WHERE isDefault = 1"), 1);
    f.tasks->locate(t["UniKey"].asInt());
    f.DelExecute();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Tasks WHERE TaskName = 'Ночная выгрузка'"), 0);
}

TEST_P(AdminTest, RunHistoryPeriods) {
    // Today and yesterday depend on the clock, so it is fixed at noon of 14 December 2026; the
    // expected counts hold for that day.
    db::SetClock([] { return db::DateTime::FromCivil(2026, 12, 14, 12, 0, 0); });
    auto a = admin();
    const db::Value task = a->query("SELECT MIN(UniKey) AS k FROM Tasks")["k"];
    // A run at exactly 00:00 sits on the border of the two days. Both periods include their ends,
    // so it is counted in today's three and again in yesterday's two.
    a->exec("INSERT INTO TaskHistory (Task, isOk, DateProcess, TimeWait) VALUES (?, 1, ?, 1)",
            {task, db::Value(db::DateTime::FromCivil(2026, 12, 14, 0, 0, 0))});
    TFrameTasks f;
    f.InitFrame();
    const int today = f.history->model->rowCount();
    EXPECT_EQ(today, 3) << "two demo runs of today and the one at midnight";
    f.history->runPeriod(QStringLiteral("AllYesterday"));
    EXPECT_EQ(f.history->model->rowCount(), 2) << "yesterday's run and the run exactly at midnight of today";
    // The clock is shared by the whole process; left fixed, it would change what later tests see.
    db::SetClock(nullptr);
}

// ---- window objects ----

TEST_P(AdminTest, WindowObjectsShowDefaultsAndKeepSettingsPerProfile) {
    TFormAction w;
    w.InitForForm(QStringLiteral("FormAddZakaz"));
    EXPECT_TRUE(w.ProfileCombo->isEnabled());
    EXPECT_EQ(w.profileKey(), 1);
    // Row 1 has no settings of profile 1: the defaults show.
    ASSERT_GT(w.list->model->rowCount(), 20);
    // Objects are found by their internal name, since their keys and places in the list may
    // differ. `FillPanel` then shows the settings of the current row for the chosen profile.
    w.list->locate(
        admin()->query("SELECT UniKey FROM FormActions WHERE InnerName = 'findTaxi'")["UniKey"].asInt());
    w.FillPanel();
    EXPECT_TRUE(w.FAVisible->isChecked());
    EXPECT_TRUE(w.FAEnabled->isChecked());
    EXPECT_EQ(w.FAHotKey->currentText(), QStringLiteral("F1"));
    // The operators' settings: "такси ждет" hidden, another key for "к клиенту".
    w.ProfileCombo->setCurrentIndex(w.ProfileCombo->findData(QVariant::fromValue<qlonglong>(2)));
    w.list->locate(
        admin()->query("SELECT UniKey FROM FormActions WHERE InnerName = 'to_client'")["UniKey"].asInt());
    w.FillPanel();
    EXPECT_EQ(w.FAHotKey->currentText(), QStringLiteral("Shift+F2"));
    // A typed key that is not in the list is kept.
    w.FAHotKey->setEditText(QStringLiteral("Alt+X"));
    w.FAVisible->setChecked(false);
    w.ApplyExecute();
    db::Recordset row = admin()->query(
        "SELECT FP.HotKey, FP.Visible FROM FormActionProfile FP JOIN FormActions F ON F.UniKey = "
        "FP.FormAction "
        "WHERE F.InnerName = 'to_client' AND FP.Profile = 2");
    EXPECT_EQ(row["HotKey"].asText(), "Alt+X");
    EXPECT_EQ(row["Visible"].asInt(), 0);
    // Settings are stored for each profile separately: changing them for profile 2 must not create
    // a row for profile 1, which goes on showing the defaults.
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM FormActionProfile FP JOIN FormActions F ON F.UniKey = FP.FormAction "
              "WHERE F.InnerName = 'to_client' AND FP.Profile = 1"),
        0)
        << "the administrators' window is untouched";
    // Down swaps with the next object for this profile only.
    const long long key = w.list->currentKey();
    // The key and the row are noted before the move; afterwards the same object must be current,
    // one row lower.
    const int at = w.list->MainGrid->currentIndex().row();
    w.Move(proc::P_FormAction::MoveDown);
    EXPECT_EQ(w.list->currentKey(), key);
    EXPECT_EQ(w.list->MainGrid->currentIndex().row(), at + 1);

    // Outside developer mode nothing new is added; a non-administrator keeps his own profile.
    Session().user.isAdmin = false;
    Session().user.UserProfile = 2;
    // A new window is opened, because whose settings may be edited is decided when it is filled
    // from the session.
    TFormAction own;
    own.InitForForm(QStringLiteral("FormAddZakaz"));
    EXPECT_FALSE(own.ProfileCombo->isEnabled());
    EXPECT_EQ(own.profileKey(), 2);
    EXPECT_FALSE(own.list->action(QStringLiteral("New"))->isVisible());
}

// ---- translations ----

TEST_P(AdminTest, TranslationsEditTheChosenLanguage) {
    // The language is switched off first, to show that texts can be prepared for it before anyone
    // uses it.
    admin()->exec("UPDATE Languages SET isEnabled = 0 WHERE LngKey = 'en'");
    admin()->exec(
        "INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES ('TEST_ONLY_RU', 'ru', 'Только "
        "по-русски')");
    TFormLngMessages w;
    const int en = w.LngMain1->findData(QStringLiteral("en"));
    ASSERT_GE(en, 0) << "a switched-off language is still offered";
    w.LngMain1->setCurrentIndex(en);
    const auto found = w.Names->findItems(QStringLiteral("TEST_ONLY_RU"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    w.Names->setCurrentItem(found.first());
    w.NameChosen();
    // The Russian text must not be shown as if it were the English one; the list of texts still
    // holds that single Russian row.
    EXPECT_TRUE(w.MessageText->text().isEmpty());
    EXPECT_EQ(w.texts->rowCount(), 1);
    w.SaveText();  // empty: nothing
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM LNG_MESSAGES WHERE MessageName = 'TEST_ONLY_RU'"), 1);
    w.MessageText->setText(QStringLiteral("English only"));
    // English had no text for this message, so saving adds a row, which makes two; the Russian one
    // stays.
    w.SaveText();
    EXPECT_EQ(
        admin()
            ->query(
                "SELECT MessageText FROM LNG_MESSAGES WHERE MessageName = 'TEST_ONLY_RU' AND LngKey = 'en'")
                ["MessageText"]
            .asText(),
        "English only");
    EXPECT_EQ(w.texts->rowCount(), 2);
}

// Each test of the fixture runs once for every backend in the list, with the backend's name at the
// end of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
// `RightsTest` is a suite of its own although it derives from `AdminTest`, so its tests need their
// own list of backends to run with.
INSTANTIATE_TEST_SUITE_P(Backends, RightsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
