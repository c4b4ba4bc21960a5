// The program's one database connection: its definition and login, opening and closing,
// and the guard every database step runs under, which hands a lost connection to recovery.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "desktop/core/base/current_instance.h"
#include "platform/db/connection.h"
#include "platform/db/connection_def.h"
#include "platform/db/error.h"

namespace dorvik::desktop {

class TDbLink : public CurrentInstance<TDbLink> {
  public:
    TDbLink();
    ~TDbLink();
    TDbLink(const TDbLink&) = delete;
    TDbLink& operator=(const TDbLink&) = delete;

    // The connection definition (dorvik.udl) without the login.
    db::ConnectionDef def;
    QString loginName;
    // The password is kept only to open the connection: it is set and cleared, never read
    // back, shown or logged.
    void setLoginPassword(const QString& password) { loginPassword_ = password; }
    void clearLoginPassword() { loginPassword_.clear(); }
    bool hasLoginPassword() const { return !loginPassword_.isEmpty(); }
    int AuthType = 0;  // the login type in force
    // Opens the connection with the login name and password; throws db::DbError.
    void OpenConnection();
    void CloseConnection();
    bool connected() const;
    db::Connection& conn();

    // What a connection opened again loads before the program goes on (the reference lists
    // and rights under the loading window); throws when it cannot.
    std::function<void()> reload;
    bool RestoreConnection(const QString& error);
    // Runs a database step; an error is logged as "<where> Ошибка <message>", handed to
    // connection recovery and gives false.
    bool Guard(const QString& where, const std::function<void()>& step);
    bool terminateRequested() const { return terminate_; }
    void RequestTerminate();

  private:
    QString loginPassword_;
    std::unique_ptr<db::Connection> conn_;
    bool reconnectGuard_ = false;
    bool terminate_ = false;
};

// The connection of the data module in force.
TDbLink& DbLink();

}  // namespace dorvik::desktop
