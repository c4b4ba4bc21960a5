// Employees of the dispatch office: the users list read at login and the login mark.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            std::string sql =
                "SELECT U.UniKey, U.FIO, U.UserName, U.UserProfile, COALESCE(P.ProfileType, 0) AS UserProfileType, "
                "U.isAdmin, U.DefaultAction, U.isSetZakazProp, U.DriverPhotoCount, U.isWorking, U.isDefault, "
                "P.ProfileName FROM Users U LEFT JOIN Profiles P ON P.UniKey = U.UserProfile WHERE 1=1";
            std::vector<Value> args;
            if (!p.in("@working").isNull()) {
                sql += " AND U.isWorking = ?";
                args.push_back(Value(p.in("@working").asBool() ? 1 : 0));
            }
            // The caller's conditions and sort, built by the desktop program for its own user.
            sql += p.selectOrder("U.FIO");
            p.setResult(p.db.query(sql, args));
            return;
        }
        case 5:
            // The user has logged in: the moment is kept for the sessions screen.
            p.db.exec("UPDATE Users SET LastLogin = ? WHERE UniKey = ?", {Value(p.now()), p.in("@UniKey")});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"user_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@working", Type::Bool},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
