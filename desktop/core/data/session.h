// The user logged in and what his profile allows.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/base/current_instance.h"

namespace dorvik::db {
class Recordset;
}

namespace dorvik::desktop {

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

class TUserSession : public CurrentInstance<TUserSession> {
  public:
    TUserSession();
    ~TUserSession();
    TUserSession(const TUserSession&) = delete;
    TUserSession& operator=(const TUserSession&) = delete;

    CurrentUser user;
    // Developer mode ("/develop" on the command line): layouts' columns and descriptions
    // become editable.
    bool developerMode = false;

    // Finds the login name among the users (only for the login types that name a user).
    bool FindCurrentUser();
    // Takes the user of the list's current row.
    void fillUser(const db::Recordset& rs);
    void LoadUserRights();
    bool CheckRight(const QString& element, const QString& parameter);
};

// The session of the data module in force.
TUserSession& Session();

}  // namespace dorvik::desktop
