// A desktop program on a throw-away database: a program folder with dorvik.ini and
// dorvik.udl, a per-user key of its own and a scripted operator answering every box.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "database/testsupport/testdb.h"
#include "desktop/core/base/ui.h"

namespace dorvik::desktop {
class TDM;
class TMainForm;
}  // namespace dorvik::desktop

namespace dorvik::desktop::test {

struct Shown {
    QString caption;
    QString text;
};

class ScriptedUi : public Ui {
  public:
    std::vector<Shown> messages;
    std::vector<int> dialogModes;  // login dialogs, by mode
    // Answer to a Yes/No question (default Yes).
    std::function<int(const QString& caption, const QString& text)> answer;
    // Fills a dialog and gives its result (default: cancel).
    std::function<int(QDialog&)> dialog;

    int message(QWidget*, const QString& caption, const QString& text, Icon, Buttons buttons) override;
    int exec(QDialog& d) override;
    void processEvents() override {}
    bool saw(const QString& part) const;
    int count(const QString& part) const;
};

// With DORVIK_SHOTS naming a folder (a run under Xvfb), shows the window and saves it there
// as NAME.png; otherwise does nothing.
void SaveShot(QWidget& w, const QString& name);

class DesktopTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    DesktopTest();
    ~DesktopTest() override;
    void SetUp() override;
    void TearDown() override;

    // Writes dorvik.udl for the database; dorvik.ini with the given login.
    void writeProgramFiles(const QString& iniUser = QString(), const QString& iniPassword = QString());
    void writeRegistry(const QString& text);
    // Answers the login dialog: mode 1 with the name and password, mode 2 with the user's FIO.
    void loginAs(const QString& name, const QString& password, const QString& chooseFio = QString());
    // The whole program started by a demo employee whose password is his login, on the
    // login window that asks each employee for his own (AuthType=0).
    std::unique_ptr<TMainForm> startMainAs(const QString& login);
    std::unique_ptr<db::Connection> admin();
    // Opens the data module's connection with the administrator's login for a user and profile.
    void connectAs(long long user, int profile);
    // The demo administrator (user 1, profile 1) with the reference lists and rights loaded.
    void connectAsAdministrator();
    // The desktop as a user of his profile starts it (any connection before closed): his
    // administrator flag, the profile's type, the reference lists and rights.
    void connectAsUser(long long user, int profile);
    db::ConnectionDef adminDef() const;

    std::unique_ptr<dorvik::test::TestDatabase> db_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TDM> dm_;
    ScriptedUi ui_;
};

}  // namespace dorvik::desktop::test
