// A statement the database refuses on a sound connection is told as a refusal, with its
// message, and the program goes on; only a connection really gone brings the question
// whether to reconnect (whose No closes the program). The screens that met refusals: the
// cash desks, a long house name, a chart whose query the database rejects, a refused save.
#include <QAction>
#include <QListWidget>

#include "desktop/finance/cash/cash_lists.h"
#include "desktop/geography/streets.h"
#include "desktop/reports/charts.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

const QString kLost = QStringLiteral("Утеряно соединение с базой данных!");

class RefusalTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) return;
        connectAsAdministrator();
    }
    // The program still runs, on its connection, and asked nothing about reconnecting.
    void expectGoingOn() {
        EXPECT_FALSE(ui_.saw(kLost));
        EXPECT_FALSE(dm_->terminateRequested());
        EXPECT_NO_THROW(dm_->conn().query("SELECT 1"));
    }
};

TEST_P(RefusalTest, ARefusedStatementIsShownAndALostConnectionIsAsked) {
    struct Case {
        const char* what;
        std::function<void(db::Connection&)> call;
        const char* shown;  // a part of the message the operator reads
    } const cases[] = {
        {"an unknown column", [](db::Connection& c) { c.query("SELECT nonsense FROM Zone"); }, "nonsense"},
        {"a parameter the procedure lacks",
         [](db::Connection& c) { c.open(db::Call("P_Zemba").set("@R", 1).set("@NoSuchThing", 1)); }, "@NoSuchThing"},
        {"a procedure's own refusal", [](db::Connection& c) { c.execute(db::Call("P_CashTypes").set("@R", 3)); },
         "Не введено наименование кассы!"},
        {"text that is no UTF-8",
         [](db::Connection& c) { c.query("SELECT ? AS t", {db::Value(std::string("\xFF\xFE", 2))}); }, "UTF-8"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_.messages.clear();
        EXPECT_FALSE(dm_->Guard(QStringLiteral("TFrameTest.Refresh"), [&] { k.call(dm_->conn()); }));
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(ui_.messages[0].text.contains(QString::fromUtf8(k.shown))) << ui_.messages[0].text.toStdString();
        expectGoingOn();
    }
    // The connection gone: now the question comes.
    ui_.messages.clear();
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    dm_->conn().close();
    EXPECT_FALSE(dm_->Guard(QStringLiteral("TFrameTest.Refresh"), [&] { dm_->conn().query("SELECT 1"); }));
    EXPECT_TRUE(ui_.saw(kLost));
    EXPECT_TRUE(dm_->connected()) << "Yes reconnected";
}

// "Кассы": the desks of the office with what lies in each; a desk with operations cannot go,
// and the operator is told why.
TEST_P(RefusalTest, TheCashDesksListShowsEveryDeskWithItsBalanceAndARefusedDeleteIsTold) {
    auto a = admin();
    const db::Recordset desks = a->query("SELECT UniKey, CashName FROM CashTypes ORDER BY UniKey");
    ASSERT_GT(desks.recordCount(), 0u);
    const long long desk = desks.row(0).at(0).asInt();
    TFrameCashTypes frame;
    frame.InitFrame();
    EXPECT_TRUE(ui_.messages.empty());
    ASSERT_EQ(frame.model->rowCount(), static_cast<int>(desks.recordCount()));
    ASSERT_TRUE(frame.locate(desk));
    const double before = frame.currentValue("Rest").asDouble();
    const long long debit = a->query("SELECT UniKey FROM CashInT WHERE DbKr <> 2 ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    a->exec("INSERT INTO CashIn (CashType, TYPEOF, SUMMA, DATEOF) VALUES (?, ?, 1250, ?)",
            {db::Value(desk), db::Value(debit), db::Value(db::Now())});
    frame.action(QStringLiteral("Refresh"))->trigger();
    ASSERT_TRUE(frame.locate(desk));
    EXPECT_DOUBLE_EQ(frame.currentValue("Rest").asDouble(), before + 1250);

    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    frame.action(QStringLiteral("Delete"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Невозможно удалить: по кассе уже проведены операции.")));
    expectGoingOn();
    EXPECT_EQ(a->query("SELECT COUNT(*) AS n FROM CashTypes WHERE UniKey = ?", {db::Value(desk)})["n"].asInt(), 1);
}

// The house card takes 40 characters, and so does the database on either backend.
TEST_P(RefusalTest, AFortyCharacterHouseNameIsSaved) {
    auto a = admin();
    const long long street = a->query("SELECT UniKey FROM COD_STREET ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    const QString name = QStringLiteral("Торговый центр «Северный», корпус 2, стр");
    ASSERT_EQ(name.size(), 40);
    TFormAddStreet card;
    card.InitStreet(street, QStringLiteral("Заречный"));
    ui_.dialog = [&](QDialog& d) {
        auto* h = qobject_cast<TFormAddHouse*>(&d);
        if (!h) return int(QDialog::Rejected);
        h->fields.setValue("House", db::Value(name.toStdString()));
        return int(QDialog::Accepted);
    };
    card.Houses->action(QStringLiteral("NewHouse"))->trigger();
    expectGoingOn();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(a->query("SELECT COUNT(*) AS n FROM COD_HOUSE WHERE Street = ? AND HOUSE = ?",
                       {db::Value(street), db::Value(name.toStdString())})["n"]
                  .asInt(),
              1);
}

// A save the database refuses (here a rule the office added to its houses): the operator
// reads the database's reason, the street card stays open and the next save goes through.
TEST_P(RefusalTest, ARefusedSaveIsShownAndTheCardGoesOn) {
    auto a = admin();
    if (GetParam() == db::Backend::PostgreSQL)
        a->exec("ALTER TABLE COD_HOUSE ADD CONSTRAINT ck_house_demolished CHECK (HOUSE <> 'снесён')");
    else
        a->exec("CREATE TRIGGER ck_house_demolished BEFORE INSERT ON COD_HOUSE WHEN NEW.HOUSE = 'снесён' "
                "BEGIN SELECT RAISE(ABORT, 'ck_house_demolished'); END");
    const long long street = a->query("SELECT UniKey FROM COD_STREET ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    TFormAddStreet card;
    card.InitStreet(street, QStringLiteral("Заречный"));
    QString typed;
    ui_.dialog = [&](QDialog& d) {
        auto* h = qobject_cast<TFormAddHouse*>(&d);
        if (!h) return int(QDialog::Rejected);
        h->fields.setValue("House", db::Value(typed.toStdString()));
        return int(QDialog::Accepted);
    };
    typed = QStringLiteral("снесён");
    card.Houses->action(QStringLiteral("NewHouse"))->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(QStringLiteral("ck_house_demolished"))) << ui_.messages[0].text.toStdString();
    expectGoingOn();

    ui_.messages.clear();
    typed = QStringLiteral("77к3");
    card.Houses->action(QStringLiteral("NewHouse"))->trigger();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(a->query("SELECT COUNT(*) AS n FROM COD_HOUSE WHERE Street = ? AND HOUSE IN ('снесён', '77к3')", {db::Value(street)})["n"]
                  .asInt(),
              1);
}

// A chart kind whose query the database rejects: its message is shown, the kinds before it
// stay drawn and the program goes on.
TEST_P(RefusalTest, ARefusedChartQueryIsShownAndTheOtherKindsStayDrawn) {
    admin()->exec("INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (10000, 'Ошибочный', "
                  "'SELECT NoSuchColumn AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE DateIn >= @Date1')");
    reports::TFrameChart frame;
    frame.InitFrame();
    ASSERT_GE(frame.Kinds->count(), 3);
    for (int i = 0; i < frame.Kinds->count(); ++i) frame.Kinds->item(i)->setCheckState(Qt::Checked);
    ui_.messages.clear();
    for (QAction* a : frame.findChildren<QAction*>())
        if (a->text() == QStringLiteral("Построить")) a->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(QStringLiteral("nosuchcolumn"), Qt::CaseInsensitive))
        << ui_.messages[0].text.toStdString();
    expectGoingOn();
    EXPECT_EQ(frame.built.size(), static_cast<std::size_t>(frame.Kinds->count() - 1)) << "the delivered kinds are drawn";
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusalTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
