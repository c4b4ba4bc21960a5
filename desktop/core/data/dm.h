// The data module: the program's one database connection, the current user, the
// reference lists every screen reads, the rights, and connection recovery.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "desktop/core/data/records.h"
#include "platform/db/db.h"

namespace dorvik::desktop {

class TFormLogin;

struct CurrentUser {
    std::int64_t CurrentUserUniKey = 0;
    QString FIO;
    QString UserName;
    int UserProfile = 0;
    int UserProfileType = 0;
    bool isAdmin = false;
    QString DefaultAction;
    bool isSetZakazProp = false;
    int DriverPhotoCount = 0;
};

class TDM : public QObject {
    Q_OBJECT
public:
    TDM();
    ~TDM() override;

    // ---- connection ----
    // The connection definition (dorvik.udl) without the login.
    db::ConnectionDef def;
    QString loginName;
    QString loginPassword;
    int AuthType = 0;  // the login type in force
    // Opens the connection with the login name and password; throws db::DbError.
    void OpenConnection();
    void CloseConnection();
    bool connected() const;
    db::Connection& conn();

    // ---- login and start-up progress ----
    CurrentUser user;
    bool ShowLoginDialog(int mode);
    void ShowLoadingWindow(int maxSteps = 29);
    void LoadingStep(const QString& text);
    void CloseLoadingWindow();
    bool FindCurrentUser();
    TFormLogin* loginForm() const { return loginForm_; }

    // ---- loads ----
    bool LoadServerProperties();
    bool LoadReferenceData();
    void LoadUserRights();
    bool CheckRight(const QString& element, const QString& parameter);

    // A reference list by its component name ("Zone", "P_Rates", "Users"...); empty when not loaded.
    db::Recordset& ref(const std::string& name);
    bool refOpen(const std::string& name) const { return refs_.count(name) != 0; }
    void reopenRef(const std::string& name);
    std::string DBVERText;       // the database version, "неизвестно" for an empty table
    std::string ProductVersion;  // the client version the database expects
    TSoundsRecord sounds;

    // ---- failures ----
    bool RestoreConnection(const QString& error);
    // Runs a database step; an error is logged as "<where> Ошибка <message>", handed to
    // connection recovery and gives false.
    bool Guard(const QString& where, const std::function<void()>& step);
    bool terminateRequested() const { return terminate_; }
    void RequestTerminate();
    void clearReconnectGuard() { reconnectGuard_ = false; }

private:
    std::unique_ptr<db::Connection> conn_;
    std::map<std::string, db::Recordset> refs_;
    std::map<std::string, std::function<db::Recordset(db::Connection&)>> loaders_;
    TFormLogin* loginForm_ = nullptr;
    bool reconnectGuard_ = false;
    bool terminate_ = false;
    void load(const std::string& name, std::function<db::Recordset(db::Connection&)> loader);
    void fillUser(const db::Recordset& rs);
};

// The one data module of the program.
TDM* DM();

}  // namespace dorvik::desktop
