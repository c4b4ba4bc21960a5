// A list refresh while another program (a drivers' server's write, a batch in sqlite3) holds
// a write transaction open: the refresh reads the last committed rows without waiting for it.
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/consoles/radist_view.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

class ListRefreshUnderWriterTest : public DesktopTest {};

TEST_P(ListRefreshUnderWriterTest, ARefreshDoesNotWaitForAnotherProgramsWriteTransaction) {
    DbLink().def = adminDef();
    DbLink().loginName = QString::fromStdString(adminDef().user);
    DbLink().setLoginPassword(QString::fromStdString(adminDef().password));
    DbLink().OpenConnection();
    Session().user.CurrentUserUniKey = 1;
    Session().user.UserProfile = 1;
    TFrameZakazExitType frame;
    frame.InitFrame(0, false);
    const int before = frame.model->rowCount();

    // The other program keeps the write lock (SQLite: BEGIN IMMEDIATE) until it commits; a
    // refresh that waited for it would fail after the busy time-out instead.
    auto other = admin();
    other->begin();
    other->exec("INSERT INTO ZakazExit (ZakazExitName, isError, Pos) VALUES ('Авария', 1, 0)");
    ASSERT_TRUE(frame.Refresh());
    EXPECT_EQ(frame.model->rowCount(), before) << "a row not yet committed was shown";
    EXPECT_TRUE(ui_.messages.empty());

    other->commit();
    ASSERT_TRUE(frame.Refresh());
    EXPECT_EQ(frame.model->rowCount(), before + 1);
}

// The order consoles refresh while another program holds the SQLite file's write lock
// (BEGIN EXCLUSIVE): each shows the committed orders at once. The program's statements give
// up on a lock after a second, so a refresh that waited would fail with a message instead.
TEST_P(ListRefreshUnderWriterTest, TheConsolesRefreshWhileAnotherProgramHoldsTheWriteLock) {
    if (GetParam() != db::Backend::SQLite)
        GTEST_SKIP() << "the file's write lock is SQLite's";
    DbLink().def = adminDef();
    DbLink().def.commandTimeoutSec = 1;
    DbLink().loginName = QString::fromStdString(adminDef().user);
    DbLink().setLoginPassword(QString::fromStdString(adminDef().password));
    DbLink().OpenConnection();
    Session().user.CurrentUserUniKey = 1;
    Session().user.UserProfile = 1;
    Session().user.isAdmin = true;
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    admin()->exec("INSERT INTO base (ZAKAZPLACE, DateIn, StreetFrom) VALUES (1, ?, 'Ленина ул.')",
                  {db::Value(db::Now())});

    auto other = admin();
    other->exec("BEGIN EXCLUSIVE");
    other->exec("INSERT INTO base (ZAKAZPLACE, DateIn, StreetFrom) VALUES (1, ?, 'не сохранён')",
                {db::Value(db::Now())});
    for (int view : {0, 1, 2, 5}) {
        SCOPED_TRACE(view);
        TFormAdminView console;
        console.viewType = view;
        console.InitConsole();
        console.RefreshList();
        EXPECT_GT(console.model->rowCount(), 0);
    }
    TFormRadistView radio;
    radio.RefreshExecute();
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text.toStdString();
    other->exec("ROLLBACK");
}

INSTANTIATE_TEST_SUITE_P(Backends, ListRefreshUnderWriterTest,
                         ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
