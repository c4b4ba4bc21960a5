// The address utility on a throw-away database: a program folder with dorvik.udl, an
// optional dorvik.ini, the map library (pointed at a stub map service) and an
// administrator who answers every box and dialog as the test says.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addrtool/main_window.h"
#include "database/testsupport/stub_http_server.h"
#include "database/testsupport/testdb.h"
#include "desktop/core/base/ui.h"

// Readable texts in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace addrtool::test {

class Administrator : public dorvik::desktop::Ui {
  public:
    std::vector<QString> messages;
    std::vector<QString> dialogs;  // window titles, in the order shown
    int answer = Yes;
    // Fills a dialog and gives its result; without one every dialog is cancelled.
    std::function<int(QDialog&)> dialog;
    // Runs where the window would process its messages (a job between two items).
    std::function<void()> onEvents;

    int message(QWidget*, const QString& caption, const QString& text, Icon, Buttons buttons) override;
    int exec(QDialog& d) override;
    void processEvents() override;
    bool saw(const QString& part) const;
};

// Every test's map service: its handler answers the map library's web requests.
dorvik::test::StubHttpServer& MapService();
void SetMapAnswers(dorvik::test::StubHttpServer::Handler handler);

class AddrToolTest : public ::testing::TestWithParam<dorvik::db::Backend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // dorvik.udl for the database, dorvik.ini with the login (a null name: no ini), the
    // map library beside them; then the window.
    void writeProgramFiles(const QString& iniUser, const QString& iniPassword, bool library = true);
    void writeUdl();
    void openWindow();
    // Program files with the database's own login, the test's rows, then the window.
    void startWith(const std::function<void(dorvik::db::Connection&)>& rows);
    // The database's own login for the ini file.
    QString dbUser() const;
    QString dbPassword() const;
    std::unique_ptr<dorvik::db::Connection> db();
    std::vector<QString> log(class QListWidget* list) const;
    long long scalar(const std::string& sql, const std::vector<dorvik::db::Value>& params = {});

    std::unique_ptr<dorvik::test::TestDatabase> database_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MainWindow> window_;
    Administrator admin_;
};

}  // namespace addrtool::test
