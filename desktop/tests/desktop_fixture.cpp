#include "desktop/tests/desktop_fixture.h"

#include "desktop/core/data/dm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/login_form.h"
#include "desktop/core/startup/main_form.h"

namespace dorvik::desktop::test {

int ScriptedUi::message(QWidget*, const QString& caption, const QString& text, Icon, Buttons buttons) {
    messages.push_back({caption, text});
    if (buttons == YesNo)
        return answer ? answer(caption, text) : Yes;
    return AnswerOk;
}

int ScriptedUi::exec(QDialog& d) {
    if (auto* f = qobject_cast<TFormLogin*>(&d))
        dialogModes.push_back(f->mode);
    return dialog ? dialog(d) : QDialog::Rejected;
}

void SaveShot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("DORVIK_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool ScriptedUi::saw(const QString& part) const {
    return count(part) > 0;
}

int ScriptedUi::count(const QString& part) const {
    int n = 0;
    for (const auto& m : messages)
        if (m.text.contains(part))
            ++n;
    return n;
}

DesktopTest::DesktopTest() = default;

DesktopTest::~DesktopTest() = default;

void DesktopTest::SetUp() {
    DORVIK_REQUIRE_BACKEND(GetParam());
    db_ = std::make_unique<dorvik::test::TestDatabase>(GetParam(), true, true, true);
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    SetRegistryFolder(dir_->path() + QStringLiteral("/config"));
    Local() = LocalSettings{};
    Server() = ServerSettings{};
    SetUiService(&ui_);
    dm_ = std::make_unique<TDM>();
}

void DesktopTest::TearDown() {
    UnloadMapLibrary();
    dm_.reset();
    SetUiService(nullptr);
}

void DesktopTest::writeProgramFiles(const QString& iniUser, const QString& iniPassword) {
    const db::ConnectionDef& d = db_->def();
    QFile udl(dir_->path() + QStringLiteral("/dorvik.udl"));
    ASSERT_TRUE(udl.open(QIODevice::WriteOnly));
    QString text =
        QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=") +
        QString::fromStdString(d.provider) + QStringLiteral(";Data Source=") +
        QString::fromStdString(d.dataSource);
    if (!d.catalog.empty())
        text += QStringLiteral(";Initial Catalog=") + QString::fromStdString(d.catalog);
    udl.write(text.toUtf8() + "\r\n");
    udl.close();
    if (!iniUser.isNull()) {
        QFile ini(dir_->path() + QStringLiteral("/dorvik.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[PATH]\ndbUserName=" + iniUser + "\ndbPassword=" + iniPassword + "\n").toUtf8());
    }
}

void DesktopTest::writeRegistry(const QString& text) {
    QDir().mkpath(dir_->path() + QStringLiteral("/config/Kelvor"));
    QFile f(RegistryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[General]\n" + text).toUtf8());
}

std::unique_ptr<TMainForm> DesktopTest::startMainAs(const QString& login) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\n"));
    loginAs(login, login);
    auto main = std::make_unique<TMainForm>(dir_->path());
    EXPECT_TRUE(main->FormCreate({}));
    return main;
}

void DesktopTest::loginAs(const QString& name, const QString& password, const QString& chooseFio) {
    ui_.dialog = [=](QDialog& d) {
        auto* f = qobject_cast<TFormLogin*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        if (f->mode == 1) {
            if (f->Username->isEnabled())
                f->Username->setText(name);
            f->pwd->setText(password);
            return int(QDialog::Accepted);
        }
        const int i = f->LC1->findText(chooseFio);
        if (i < 0)
            return int(QDialog::Rejected);
        f->LC1->setCurrentIndex(i);
        f->OKClick();
        return int(QDialog::Accepted);
    };
}

db::ConnectionDef DesktopTest::adminDef() const {
    db::ConnectionDef d = db_->def();
    // The demo logins guard the SQLite file; the PostgreSQL test role stays the owner.
    if (d.backend() == db::Backend::SQLite) {
        d.user = "admin";
        d.password = "admin";
    }
    return d;
}

void DesktopTest::connectAs(long long user, int profile) {
    DbLink().def = adminDef();
    DbLink().loginName = QString::fromStdString(adminDef().user);
    DbLink().setLoginPassword(QString::fromStdString(adminDef().password));
    DbLink().OpenConnection();
    Session().user.CurrentUserUniKey = user;
    Session().user.UserProfile = profile;
}

void DesktopTest::connectAsAdministrator() {
    connectAs(1, 1);
    Session().user.isAdmin = true;
    Refs().LoadReferenceData();
    Session().LoadUserRights();
}

void DesktopTest::connectAsUser(long long user, int profile) {
    if (DbLink().connected())
        DbLink().CloseConnection();
    connectAs(user, profile);
    db::Recordset u = admin()->query(
        "SELECT isAdmin, P.ProfileType FROM Users U JOIN Profiles P ON P.UniKey = U.UserProfile "
        "WHERE U.UniKey = ?",
        {db::Value(user)});
    Session().user.isAdmin = !u.empty() && u["isAdmin"].asBool();
    Session().user.UserProfileType = u.empty() ? 0 : u["ProfileType"].asInt32();
    Refs().LoadReferenceData();
    Session().LoadUserRights();
}

std::unique_ptr<db::Connection> DesktopTest::admin() {
    return db::Connection::Open(adminDef());
}

}  // namespace dorvik::desktop::test
