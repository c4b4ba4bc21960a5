/*
 * Holds the logged-in user and answers what his profile allows. FindCurrentUser fills the user
 * from the Users list, LoadUserRights then reads the rights for his profile, and CheckRight
 * searches them, so the calls belong in that order. The lists live in Refs() and are shared with
 * the rest of the program.
 */
#include "desktop/core/data/session.h"

#include "database/procedures/codes/P_Profiles.h"
#include "database/procedures/codes/user_up.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Latin letters A to Z lower-cased; every other character is compared as it is.
QString LatinLower(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        // Adding 32 takes 'A' (65) to 'a' (97). Cyrillic letters lie outside the range, so their
        // case still matters in CheckRight.
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}
}  // namespace

TUserSession& Session() {
    return *TUserSession::Current();
}

TUserSession::TUserSession() = default;

TUserSession::~TUserSession() = default;

// Without a current row the previous user stays as he was; nothing is cleared.
void TUserSession::fillUser(const db::Recordset& rs) {
    if (rs.empty() || rs.eof())
        return;
    user.CurrentUserUniKey = rs.value("UniKey").asInt();
    user.FIO = QString::fromStdString(rs.value("FIO").asText());
    user.UserName = QString::fromStdString(rs.value("UserName").asText());
    user.UserProfile = rs.value("UserProfile").asInt32();
    user.UserProfileType = rs.value("UserProfileType").asInt32();
    user.isAdmin = rs.value("isAdmin").asBool();
    user.DefaultAction = QString::fromStdString(rs.value("DefaultAction").asText());
    user.isSetZakazProp = rs.value("isSetZakazProp").asBool();
    user.DriverPhotoCount = rs.value("DriverPhotoCount").asInt32();
}

bool TUserSession::FindCurrentUser() {
    // For the other login types the search is skipped and the result is true, with `user` left
    // unchanged.
    if (!(DbLink().AuthType == 0 || (DbLink().AuthType == 1 && user.isAdmin)))
        return true;
    if (!Refs().refOpen("Users"))
        Refs().load("Users", [](db::Connection& c) {
            db::Call call("user_up");
            call.set("@R", proc::user_up::List);
            return c.open(call);
        });
    db::Recordset& users = Refs().ref("Users");
    // QString::toLower also folds Cyrillic, so the login name matches in any case, unlike the
    // names in CheckRight.
    const QString wanted = DbLink().loginName.toLower();
    for (users.first(); !users.eof(); users.next()) {
        if (QString::fromStdString(users["UserName"].asText()).toLower() == wanted) {
            fillUser(users);
            return true;
        }
    }
    return false;
}

void TUserSession::LoadUserRights() {
    // Copied into the loader, so reopenRef reads the rights of this same profile; after a change
    // of user LoadUserRights has to be called again.
    const long long profile = user.UserProfile;
    Refs().load("ProfileUser", [profile](db::Connection& c) {
        db::Call call("P_Profiles");
        call.set("@R", proc::P_Profiles::Rights).set("@ProfileUniKey", profile);
        return c.open(call);
    });
    Refs().load("PStructure", [](db::Connection& c) {
        db::Call call("P_Profiles");
        call.set("@R", proc::P_Profiles::Elements);
        return c.open(call);
    });
}

// The first row that matches element, parameter and profile decides. A list not loaded, an empty
// one or no matching row all give false, so a right is denied unless a row grants it.
bool TUserSession::CheckRight(const QString& element, const QString& parameter) {
    if (!Refs().refOpen("ProfileUser"))
        return false;
    db::Recordset& rs = Refs().ref("ProfileUser");
    if (rs.empty())
        return false;
    // The search moves the shared cursor, so the key of the current row is kept to return to it.
    // If the cursor was past the end, the list is left on its first row.
    const db::Value remembered = rs.eof() ? db::Value() : rs["UniKey"];
    const QString e = LatinLower(element);
    const QString p = LatinLower(parameter);
    bool result = false;
    for (rs.first(); !rs.eof(); rs.next()) {
        if (LatinLower(QString::fromStdString(rs["SNameIn"].asText())) == e &&
            LatinLower(QString::fromStdString(rs["DNameIn"].asText())) == p &&
            rs["Profile"].asInt() == user.UserProfile) {
            result = rs["PValue"].asBool();
            break;
        }
    }
    // The rights grid keeps its row.
    rs.first();
    if (!remembered.isNull())
        rs.locate("UniKey", remembered);
    return result;
}

}  // namespace dorvik::desktop
