// Connection recovery with the database server stopped under a running program, and the
// outside library's phone cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "database/database.h"
#include "database/testsupport/stub_http_server.h"
#include "database/testsupport/testdb.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

class RecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(db::Backend::PostgreSQL);
        pg_ = std::make_unique<dorvik::test::PrivatePostgres>();
        {
            auto c = db::Connection::Open(pg_->def());
            database::LoadDemo(*c);
        }
        SetUiService(&ui_);
        dm_ = std::make_unique<TDM>();
        DbLink().def = pg_->def();
        DbLink().loginName = QString::fromStdString(pg_->def().user);
        DbLink().setLoginPassword(QString::fromStdString(pg_->def().password));
        DbLink().OpenConnection();
        Session().user.CurrentUserUniKey = 1;
        Session().user.UserProfile = 1;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    void TearDown() override {
        dm_.reset();
        SetUiService(nullptr);
    }
    // A list refresh of a screen: fails while the server is down.
    bool screenCall() {
        return DbLink().Guard(QStringLiteral("TFrameTest.Refresh"),
                              [&] { DbLink().conn().query("SELECT * FROM Zone"); });
    }

    std::unique_ptr<dorvik::test::PrivatePostgres> pg_;
    ScriptedUi ui_;
    std::unique_ptr<TDM> dm_;
};

TEST_F(RecoveryTest, OneQuestionForTwoFailuresAndYesReloadsTheLists) {
    pg_->stop();
    int second = -1;
    ui_.answer = [&](const QString&, const QString& text) {
        // A timer's call failing while the question is open asks nothing more.
        second = screenCall() ? 1 : 0;
        pg_->start();
        // What the server holds now must show after the reload.
        auto c = db::Connection::Open(pg_->def());
        c->exec("INSERT INTO Zone (NAMEZONE, GeoRegion) VALUES ('Аэропорт', 1)");
        c->exec(
            "UPDATE ProfileRights SET PValue = 0 WHERE Profile = 1 AND SNameIn = 'Users' AND DNameIn = "
            "'Visible'");
        return int(Ui::Yes);
    };
    EXPECT_FALSE(screenCall());
    EXPECT_EQ(second, 0);
    ASSERT_EQ(ui_.messages.size(), 1u) << "one question only";
    EXPECT_TRUE(ui_.messages[0].text.startsWith(QStringLiteral("Ошибка")));
    EXPECT_TRUE(ui_.messages[0].text.endsWith(QStringLiteral(
        "Утеряно соединение с базой данных! Восстановить?\n\rПри отказе программа будет закрыта.")));
    EXPECT_FALSE(DbLink().terminateRequested());
    EXPECT_TRUE(DbLink().connected());
    EXPECT_EQ(Refs().ref("Zone").recordCount(), 5u);
    EXPECT_FALSE(Session().CheckRight(QStringLiteral("Users"), QStringLiteral("Visible")));
    EXPECT_TRUE(screenCall());
}

TEST_F(RecoveryTest, NoOrAServerStillDownEndsTheProgram) {
    struct Case {
        int answer;
        bool failureShown;
    };
    bool running = true;
    for (const Case& c : {Case{Ui::No, false}, Case{Ui::Yes, true}}) {
        SCOPED_TRACE(c.answer);
        dm_ = std::make_unique<TDM>();
        DbLink().def = pg_->def();
        DbLink().loginName = QString::fromStdString(pg_->def().user);
        DbLink().setLoginPassword(QString::fromStdString(pg_->def().password));
        if (!running)
            pg_->start();
        DbLink().OpenConnection();
        pg_->stop();
        running = false;
        ui_.messages.clear();
        ui_.answer = [&](const QString&, const QString&) { return c.answer; };
        EXPECT_FALSE(DbLink().RestoreConnection(QString()));
        EXPECT_TRUE(DbLink().terminateRequested());
        ASSERT_FALSE(ui_.messages.empty());
        EXPECT_TRUE(ui_.messages[0].text.startsWith(QStringLiteral("Утеряно соединение")))
            << "empty error: no Ошибка line";
        EXPECT_EQ(ui_.count(QStringLiteral("Невозможно подключиться к серверу базы данных")),
                  c.failureShown ? 1 : 0);
        // The guard is cleared on every way out.
        ui_.messages.clear();
        EXPECT_FALSE(DbLink().RestoreConnection(QStringLiteral("x")));
        EXPECT_FALSE(ui_.messages.empty());
    }
}

TEST(PhoneCache, KeysSurviveAReopenAndTheLibraryIsNeeded) {
    QTemporaryDir dir;
    ASSERT_TRUE(LoadMapLibrary());
    const QString path = LocalCacheFile(dir.path() + QStringLiteral("/"), QStringLiteral("cache_phones.txt"));
    EXPECT_EQ(path, dir.path() + QStringLiteral("/cache_phones.txt"));
    ASSERT_EQ(PhonesCacheInit(path), 0);
    EXPECT_EQ(PhonesCacheGetMaxKey(), 0);
    EXPECT_EQ(PhonesCacheAdd(17, QStringLiteral("79161234567")), 1);
    EXPECT_EQ(PhonesCacheAdd(5, QStringLiteral("4951112233")), 1);
    EXPECT_EQ(PhonesCacheAdd(18, QStringLiteral("bad\nnumber")), 0);
    ASSERT_EQ(PhonesCacheInit(path), 0) << "reopening closes first";
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("79161234567")), 17);
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("4951112233")), 5);
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("000")), 0);
    EXPECT_EQ(PhonesCacheGetMaxKey(), 17);
    UnloadMapLibrary();
    EXPECT_FALSE(PhonesCacheOpen());
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("79161234567")), 0);
    QString local = QStringLiteral("unchanged");
    EXPECT_FALSE(HttpGetFile(QStringLiteral("{}"), local));
    EXPECT_EQ(local, QStringLiteral("unchanged"));
}

TEST(PhotoDownload, FetchesByKeyWithBasicAuthenticationIntoTheLocalCache) {
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const std::string jpeg("\xFF\xD8\xFF\xE0 photo bytes \x00\x01", 19);
    dorvik::test::StubHttpServer server([&](const std::string& target) {
        dorvik::test::StubReply reply;
        if (target == "/GetPicture?KEY=42") {
            reply.body = jpeg;
        } else {
            reply.status = 404;
        }
        return reply;
    });
    ASSERT_TRUE(LoadMapLibrary());
    auto request = [&](const std::string& key) {
        return QString::fromStdString("{\"CMD\":\"GETFILE\",\"SERVER\":\"" + server.BaseUrl() +
                                      "\",\"KEY\":\"" + key +
                                      "\",\"USERNAME\":\"depot\",\"PASSWORD\":\"s3cret\"}");
    };

    QString local;
    ASSERT_TRUE(HttpGetFile(request("42"), local));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << local.toStdString();
    EXPECT_EQ(f.readAll().toStdString(), jpeg);
    EXPECT_TRUE(local.startsWith(cache.path()));
    ASSERT_FALSE(server.Requests().empty());
    // "depot:s3cret" in base64.
    EXPECT_EQ(server.Requests().back().authorization, "Basic ZGVwb3Q6czNjcmV0");

    // A photo the server does not have leaves no file behind; a key that is not a plain
    // number never becomes part of a local file name, and is not asked for.
    QString missing = QStringLiteral("unchanged");
    EXPECT_FALSE(HttpGetFile(request("7"), missing));
    EXPECT_EQ(missing, QStringLiteral("unchanged"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(local).dir().filePath(QStringLiteral("7.download"))));
    const auto asked = server.Requests().size();
    EXPECT_FALSE(HttpGetFile(request("../../etc/passwd"), missing));
    EXPECT_FALSE(HttpGetFile(request("42/../1"), missing));
    EXPECT_EQ(server.Requests().size(), asked);
    UnloadMapLibrary();
    qunsetenv("XDG_CACHE_HOME");
}

TEST(ProgramLog, OneLinePerEventOnlyWhenSwitchedOn) {
    QTemporaryDir dir;
    Local() = LocalSettings{};
    Local().DirectoryLocalCache = dir.path();
    ASSERT_TRUE(LoadMapLibrary());
    EXPECT_EQ(LogInit(), 0) << "off by default";
    LogLine(QStringLiteral("dropped"));
    Local().isSaveLogFile = true;
    ASSERT_EQ(LogInit(), 1);
    LogLine(QStringLiteral("first"));
    LogLine(QStringLiteral("  \t "));
    LogLine(QStringLiteral("second"));
    Local().isSaveLogFile = false;
    LogLine(QStringLiteral("after off"));
    UnloadMapLibrary();
    QFile f(dir.path() + QStringLiteral("/dorvik.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" second")));
    Local() = LocalSettings{};
}

}  // namespace
}  // namespace dorvik::desktop::test
