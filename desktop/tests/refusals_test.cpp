// A statement the database refuses on a sound connection is told as a refusal, with its
// message, and the program goes on; only a connection really gone brings the question
// whether to reconnect (whose No closes the program). The screens that met refusals: the
// cash desks, a long house name, a chart whose query the database rejects, a refused save.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_Zemba.h"
#include "desktop/core/data/connection.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/geography/streets.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/offers.h"
#include "desktop/reports/charts.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

const QString kLost = QStringLiteral("Утеряно соединение с базой данных!");

class RefusalTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
    }
    // The program still runs, on its connection, and asked nothing about reconnecting.
    void expectGoingOn() {
        EXPECT_FALSE(ui_.saw(kLost));
        EXPECT_FALSE(DbLink().terminateRequested());
        EXPECT_NO_THROW(DbLink().conn().query("SELECT 1"));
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
         [](db::Connection& c) {
             c.open(db::Call("P_Zemba").set("@R", proc::P_Zemba::Journal).set("@NoSuchThing", 1));
         },
         "@NoSuchThing"},
        {"a procedure's own refusal",
         [](db::Connection& c) { c.execute(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::Add)); },
         "Не введено наименование кассы!"},
        {"text that is no UTF-8",
         [](db::Connection& c) { c.query("SELECT ? AS t", {db::Value(std::string("\xFF\xFE", 2))}); },
         "UTF-8"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_.messages.clear();
        EXPECT_FALSE(DbLink().Guard(QStringLiteral("TFrameTest.Refresh"), [&] { k.call(DbLink().conn()); }));
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(ui_.messages[0].text.contains(QString::fromUtf8(k.shown)))
            << ui_.messages[0].text.toStdString();
        expectGoingOn();
    }
    // The connection gone: now the question comes.
    ui_.messages.clear();
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    DbLink().conn().close();
    EXPECT_FALSE(
        DbLink().Guard(QStringLiteral("TFrameTest.Refresh"), [&] { DbLink().conn().query("SELECT 1"); }));
    EXPECT_TRUE(ui_.saw(kLost));
    EXPECT_TRUE(DbLink().connected()) << "Yes reconnected";
}

// What the database refuses is told in Russian, the database's own text below it; a refusal a
// procedure words for the operator stays as it is. Each as the backend gives it.
TEST_P(RefusalTest, ARefusalIsToldInRussianWithTheDatabasesTextBelow) {
    const bool pg = GetParam() == db::Backend::PostgreSQL;
    if (pg)
        admin()->exec(
            "DO $$ BEGIN CREATE ROLE dorvik_no_rights; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    struct Case {
        const char* what;
        bool pgOnly;  // SQLite has no table rights and gives NULL for a division by zero
        std::function<void(db::Connection&)> call;
        std::function<void(db::Connection&)> after;
        const char* sentence;
        const char* database;  // the database's text, in part
    } const cases[] = {
        {"a table the database lacks", false,
         [](db::Connection& c) { c.query("SELECT * FROM ZalogTypeOld"); }, nullptr,
         "В базе данных нет таблицы «", "zalogtypeold"},
        {"a table the login may not read", true,
         [](db::Connection& c) {
             c.exec("SET ROLE dorvik_no_rights");
             c.query("SELECT * FROM zakazexit");
         },
         [](db::Connection& c) { c.exec("RESET ROLE"); }, "нет прав на «zakazexit»",
         "permission denied for table zakazexit"},
        {"a database open for reading only", false,
         [pg](db::Connection& c) {
             c.exec(pg ? "SET default_transaction_read_only = on" : "PRAGMA query_only = 1");
             c.exec("UPDATE Zone SET NAMEZONE = NAMEZONE");
         },
         [pg](db::Connection& c) {
             c.exec(pg ? "SET default_transaction_read_only = off" : "PRAGMA query_only = 0");
         },
         "База данных открыта только для чтения", pg ? "read-only transaction" : "readonly database"},
        {"a division by zero", true, [](db::Connection& c) { c.query("SELECT 1 / 0 AS v"); }, nullptr,
         "Деление на ноль", "division by zero"},
        {"a procedure's own refusal", false,
         [](db::Connection& c) { c.execute(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::Add)); },
         nullptr, "Не введено наименование кассы!", nullptr},
    };
    for (const Case& k : cases) {
        if (k.pgOnly && !pg)
            continue;
        SCOPED_TRACE(k.what);
        ui_.messages.clear();
        EXPECT_FALSE(DbLink().Guard(QStringLiteral("TFrameTest.Refresh"), [&] { k.call(DbLink().conn()); }));
        if (k.after)
            k.after(DbLink().conn());
        ASSERT_EQ(ui_.messages.size(), 1u);
        const QString text = ui_.messages[0].text;
        const QString first = text.section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(first.contains(QString::fromUtf8(k.sentence))) << text.toStdString();
        // Russian but for the database's name of what was refused, in quotes.
        const QString words = QString(first).remove(QRegularExpression(QStringLiteral("«[^»]*»")));
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))))
            << "the sentence is Russian: " << text.toStdString();
        if (k.database) {
            EXPECT_TRUE(text.section(QStringLiteral("\n\n"), 1)
                            .contains(QString::fromUtf8(k.database), Qt::CaseInsensitive))
                << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains(QStringLiteral("Сообщение базы данных"))) << text.toStdString();
        }
        expectGoingOn();
    }
    // As the operator sees it, under a real display.
    if (!qEnvironmentVariableIsEmpty("DORVIK_SHOTS") &&
        QGuiApplication::platformName() == QStringLiteral("xcb")) {
        SetUiService(nullptr);
        QTimer::singleShot(800, [] {
            QWidget* box = QApplication::activeModalWidget();
            QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("DORVIK_SHOTS") +
                                                                 QStringLiteral("/refusal.png"));
            if (box)
                box->close();
        });
        DbLink().Guard(QStringLiteral("TFrameTest.Refresh"),
                       [&] { DbLink().conn().query("SELECT * FROM ZalogTypeOld"); });
        SetUiService(&ui_);
    }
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
    const long long debit =
        a->query("SELECT UniKey FROM CashInT WHERE DbKr <> 2 ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    a->exec("INSERT INTO CashIn (CashType, TYPEOF, SUMMA, DATEOF) VALUES (?, ?, 1250, ?)",
            {db::Value(desk), db::Value(debit), db::Value(db::Now())});
    frame.action(QStringLiteral("Refresh"))->trigger();
    ASSERT_TRUE(frame.locate(desk));
    EXPECT_DOUBLE_EQ(frame.currentValue("Rest").asDouble(), before + 1250);

    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    frame.action(QStringLiteral("Delete"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Невозможно удалить: по кассе уже проведены операции.")));
    expectGoingOn();
    EXPECT_EQ(
        a->query("SELECT COUNT(*) AS n FROM CashTypes WHERE UniKey = ?", {db::Value(desk)})["n"].asInt(), 1);
}

// The house card takes 40 characters, and so does the database on either backend.
TEST_P(RefusalTest, AFortyCharacterHouseNameIsSaved) {
    auto a = admin();
    const long long street =
        a->query("SELECT UniKey FROM COD_STREET ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    const QString name = QStringLiteral("Торговый центр «Северный», корпус 2, стр");
    ASSERT_EQ(name.size(), 40);
    TFormAddStreet card;
    card.InitStreet(street, QStringLiteral("Заречный"));
    ui_.dialog = [&](QDialog& d) {
        auto* h = qobject_cast<TFormAddHouse*>(&d);
        if (!h)
            return int(QDialog::Rejected);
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
        a->exec(
            "CREATE TRIGGER ck_house_demolished BEFORE INSERT ON COD_HOUSE WHEN NEW.HOUSE = 'снесён' "
            "BEGIN SELECT RAISE(ABORT, 'ck_house_demolished'); END");
    const long long street =
        a->query("SELECT UniKey FROM COD_STREET ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
    TFormAddStreet card;
    card.InitStreet(street, QStringLiteral("Заречный"));
    QString typed;
    ui_.dialog = [&](QDialog& d) {
        auto* h = qobject_cast<TFormAddHouse*>(&d);
        if (!h)
            return int(QDialog::Rejected);
        h->fields.setValue("House", db::Value(typed.toStdString()));
        return int(QDialog::Accepted);
    };
    typed = QStringLiteral("снесён");
    card.Houses->action(QStringLiteral("NewHouse"))->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(QStringLiteral("ck_house_demolished")))
        << ui_.messages[0].text.toStdString();
    expectGoingOn();

    ui_.messages.clear();
    typed = QStringLiteral("77к3");
    card.Houses->action(QStringLiteral("NewHouse"))->trigger();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(a->query("SELECT COUNT(*) AS n FROM COD_HOUSE WHERE Street = ? AND HOUSE IN ('снесён', '77к3')",
                       {db::Value(street)})["n"]
                  .asInt(),
              1);
}

// A chart kind whose query the database rejects: its message is shown, the kinds before it
// stay drawn and the program goes on.
TEST_P(RefusalTest, ARefusedChartQueryIsShownAndTheOtherKindsStayDrawn) {
    admin()->exec(
        "INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (10000, 'Ошибочный', "
        "'SELECT NoSuchColumn AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE DateIn >= @Date1')");
    reports::TFrameChart frame;
    frame.InitFrame();
    ASSERT_GE(frame.Kinds->count(), 3);
    for (int i = 0; i < frame.Kinds->count(); ++i) frame.Kinds->item(i)->setCheckState(Qt::Checked);
    ui_.messages.clear();
    for (QAction* a : frame.findChildren<QAction*>())
        if (a->text() == QStringLiteral("Построить"))
            a->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(QStringLiteral("nosuchcolumn"), Qt::CaseInsensitive))
        << ui_.messages[0].text.toStdString();
    expectGoingOn();
    EXPECT_EQ(frame.built.size(), static_cast<std::size_t>(frame.Kinds->count() - 1))
        << "the delivered kinds are drawn";
}

// F1 on a filled new card while another program holds the database's write lock: the
// operator reads in Russian that the data were busy and that nothing was lost, finds the card
// with all he typed, and F1 once the lock is gone saves the order once.
TEST_P(RefusalTest, ALockedDatabaseRefusesTheCardInRussianAndKeepsWhatWasTyped) {
    if (GetParam() != db::Backend::SQLite)
        GTEST_SKIP() << "the write lock of the embedded database";
    DbLink().CloseConnection();
    DbLink().def.commandTimeoutSec = 1;
    DbLink().OpenConnection();
    auto holder = admin();
    const long long before = holder->query("SELECT COUNT(*) AS n FROM base")["n"].asInt();
    holder->exec("BEGIN IMMEDIATE");
    holder->exec("UPDATE Zone SET NAMEZONE = NAMEZONE");
    int shown = 0;
    QStringList kept;
    ui_.dialog = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZakaz*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        ActivateAndWait(card);
        if (shown++ == 0) {
            EXPECT_TRUE(TypeTrip(*card, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"),
                                 QStringLiteral("Садовая ул.")));
        } else {
            kept << Shows(*card, QStringLiteral("STREETFROM")) << Shows(*card, QStringLiteral("HOUSEFROM"))
                 << Shows(*card, QStringLiteral("STREETTO"));
            holder->exec("ROLLBACK");
        }
        card->setResult(0);
        Press(card, Qt::Key_F1);
        card->hide();
        return card->result();
    };
    std::int32_t key = 0;
    TPhoneRecord phone;
    phone.Phone = QStringLiteral("9035550101");
    EXPECT_TRUE(AddNewZakaz(phone, QString(), key, 1, 0, 0, 0, 0, 0, nullptr, db::Currency{}, nullptr));
    ASSERT_EQ(shown, 2);
    ASSERT_EQ(ui_.messages.size(), 1u);
    const QString text = ui_.messages[0].text;
    EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("Ошибка"));
    const QString told = text.section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_TRUE(told.contains(QStringLiteral("Данные заняты другой программой"))) << text.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("ничего не потеряно"))) << text.toStdString();
    EXPECT_FALSE(told.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << text.toStdString();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("Вокзальная площадь"), QStringLiteral("1"),
                                 QStringLiteral("Садовая ул.")}));
    EXPECT_GT(key, 0);
    EXPECT_EQ(holder->query("SELECT COUNT(*) AS n FROM base")["n"].asInt(), before + 1);
    expectGoingOn();
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusalTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
