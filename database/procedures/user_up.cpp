// Employees of the dispatch office: the list read at login and by the employee screen,
// the employee card's save with the database login, the blank employee of a new card,
// and the geo regions and transport types whose orders an employee is shown.
#include "database/procedures/codes/user_up.h"
#include "database/procedures/new_records.h"
#include "platform/db/backends.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"
#include "platform/db/names.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

const char* const kOnlyAdmin = "Изменять имя пользователя и пароль может только администратор!";
const char* const kLoginTaken = "Пользователь с таким именем уже существует!";
const char* const kBadLogin =
    "Имя пользователя может содержать только латинские буквы, цифры и знаки \"_\", \".\", \"-\", \"@\"!";
const char* const kNoLoginForPassword = "Для пароля нужно указать имя пользователя!";

// Whether the connection runs for an administrator: an employee marked so, or (on a server)
// a role that may create roles.
bool CallerIsAdmin(ProcContext& p) {
    const std::string& login = p.db.login();
    if (!login.empty()) {
        db::Recordset me = p.db.query(
            "SELECT isAdmin FROM Users WHERE LOWER(UserName) = LOWER(?) ORDER BY UniKey", {Value(login)});
        if (!me.empty() && me["isAdmin"].asBool())
            return true;
    }
    if (p.db.backend() != db::Backend::PostgreSQL)
        return false;
    db::Recordset r = p.db.query(
        "SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END AS may FROM pg_roles WHERE rolname = "
        "current_user");
    return !r.empty() && r["may"].asInt() == 1;
}

// NULL, an empty or a blank text: no value.
std::string TextOrEmpty(const Value& v) {
    std::string s = v.isNull() ? std::string() : v.asText();
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void Refuse(ProcContext& p, const char* text) {
    p.setOut("@SelectOrder", Value(std::string(text)));
}

void SaveEmployee(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    db::Recordset row = p.db.query("SELECT UserName, isDefault FROM Users WHERE UniKey = ?", {Value(key)});
    if (row.empty())
        throw db::DbError("user_up: employee " + std::to_string(key) + " does not exist.");
    const std::string oldLogin = row["UserName"].asText();
    const bool builtIn = row["isDefault"].asBool();
    // A built-in employee keeps his login name; a NULL name means the employee has no login.
    const std::string login = builtIn ? oldLogin : TextOrEmpty(p.in("@USERNAME"));
    const Value& password = p.in("@password");
    const bool loginChanged = !db::SameName(login, oldLogin);
    const bool passwordGiven = !password.isNull() && !password.asText().empty();
    if ((loginChanged || passwordGiven) && !CallerIsAdmin(p))
        return Refuse(p, kOnlyAdmin);
    if (!login.empty() && loginChanged) {
        if (!db::ValidLoginName(login))
            return Refuse(p, kBadLogin);
        if (!p.db.query("SELECT UniKey FROM Users WHERE LOWER(UserName) = LOWER(?) AND UniKey <> ?",
                        {Value(login), Value(key)})
                 .empty())
            return Refuse(p, kLoginTaken);
        // Nor may an employee take over a login of the server that is not an employee's.
        if (db::DatabaseLoginExists(p.db, login))
            return Refuse(p, kLoginTaken);
    }
    if (passwordGiven && login.empty())
        return Refuse(p, kNoLoginForPassword);

    const Value smena =
        p.in("@smena").isNull() || p.in("@smena").asInt() == 0 ? Value() : Value(p.in("@smena").asInt());
    if (builtIn) {
        // Name, login, profile, the working flag and the show-all flags stay as built in.
        p.db.exec("UPDATE Users SET Smena = ? WHERE UniKey = ?", {smena, Value(key)});
    } else {
        p.db.exec(
            "UPDATE Users SET FIO = ?, UserName = ?, UserProfile = ?, isWorking = ?, Smena = ?, "
            "isShowAllGeoRegion = ?, isShowAllZakazType = ? WHERE UniKey = ?",
            {Value(TextOrEmpty(p.in("@FIO"))), Value(login), Value(p.in("@UserProfile").asInt()),
             Value(p.in("@working").asBool() ? 1 : 0), smena,
             Value(p.in("@isShowAllGeoRegion").asBool() ? 1 : 0),
             Value(p.in("@isShowAllZakazType").asBool() ? 1 : 0), Value(key)});
    }

    // The database login follows the employee's: renamed with its password, dropped with
    // the name, and its password replaced only when a new one is typed.
    if (loginChanged && !oldLogin.empty()) {
        if (login.empty())
            db::DropDatabaseLogin(p.db, oldLogin);
        else
            db::RenameDatabaseLogin(p.db, oldLogin, login);
    }
    if (passwordGiven)
        db::SetDatabaseLogin(p.db, login, password.asText());
}

// Adds a region or a type once; a second time gives the text to show.
void AddLink(ProcContext& p, const char* table, const char* column, const char* param, const char* twice) {
    const Value user(p.in("@UniKey").asInt());
    const Value item(p.in(param).asInt());
    const std::string t(table), c(column);
    if (!p.db.query("SELECT UniKey FROM " + t + " WHERE UserKey = ? AND " + c + " = ?", {user, item}).empty())
        return Refuse(p, twice);
    p.db.exec("INSERT INTO " + t + " (UserKey, " + c + ", DateCreated) VALUES (?, ?, ?)",
              {user, item, Value(p.now())});
}

void RemoveLink(ProcContext& p, const char* table, const char* column, const char* param) {
    p.db.exec(std::string("DELETE FROM ") + table + " WHERE UserKey = ? AND " + column + " = ?",
              {Value(p.in("@UniKey").asInt()), Value(p.in(param).asInt())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::user_up::List: {
            // The profile's settings, where the profile has them, win over the employee's
            // older own columns.
            std::string sql =
                "SELECT U.UniKey, U.FIO, U.UserName, U.UserProfile, COALESCE(P.ProfileType, 0) AS "
                "UserProfileType, "
                "U.isAdmin, COALESCE(P.DefaultAction, U.DefaultAction) AS DefaultAction, "
                "COALESCE(P.isSetZakazProp, U.isSetZakazProp) AS isSetZakazProp, "
                "COALESCE(P.DriverPhotoCount, U.DriverPhotoCount) AS DriverPhotoCount, U.isWorking, "
                "U.isWorking AS working, U.isDefault, U.Smena, U.isShowAllGeoRegion, U.isShowAllZakazType, "
                "P.ProfileName, S.SmenaName FROM Users U LEFT JOIN Profiles P ON P.UniKey = U.UserProfile "
                "LEFT JOIN Smena S ON S.UniKey = U.Smena WHERE 1=1";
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
        case proc::user_up::Save:
            return SaveEmployee(p);
        case proc::user_up::Create:
            p.setOut(
                "@UniKey",
                p.db.query("INSERT INTO Users (FIO, UserName, UserProfile, isWorking, isDefault, DateCreate) "
                           "VALUES ('', '', 0, 1, 0, ?) RETURNING UniKey",
                           {Value(p.now())})["UniKey"]);
            return;
        case proc::user_up::LoggedIn:
            // The user has logged in: the moment is kept for the sessions screen.
            p.db.exec("UPDATE Users SET LastLogin = ? WHERE UniKey = ?", {Value(p.now()), p.in("@UniKey")});
            return;
        case proc::user_up::Choice:  // the employees to choose from: the working ones and the one already
                                     // chosen
            p.setResult(p.db.query(
                "SELECT UniKey AS UNIKEY, FIO FROM Users WHERE (isWorking = 1 OR UniKey = ?) AND FIO <> '' "
                "ORDER BY FIO",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::user_up::DropNew:  // only a blank employee of a cancelled card; a saved one has a name
            DropNewRecord(p, NewRecord::Employee, p.in("@UniKey").asInt());
            return;
        case proc::user_up::AddGeoRegion:
            return AddLink(p, "UserGeoRegions", "GeoRegion", "@GeoRegion",
                           "Этот район уже добавлен сотруднику!");
        case proc::user_up::RemoveGeoRegion:
            return RemoveLink(p, "UserGeoRegions", "GeoRegion", "@GeoRegion");
        case proc::user_up::GeoRegions:
            p.setResult(p.db.query(
                "SELECT L.GeoRegion, G.NameGeoRegion AS NAMEGEOREGION, L.DateCreated FROM UserGeoRegions L "
                "LEFT JOIN GeoRegions G ON G.UniKey = L.GeoRegion WHERE L.UserKey = ? ORDER BY "
                "G.NameGeoRegion",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::user_up::ZakazTypes:
            p.setResult(p.db.query(
                "SELECT L.ZakazType, T.ZAKAZ_TYPE, T.TC_tax, T.TC_percent FROM UserZakazTypes L "
                "LEFT JOIN ZAKAZ_TYPE T ON T.UniKey = L.ZakazType WHERE L.UserKey = ? ORDER BY T.ZAKAZ_TYPE",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::user_up::AddZakazType:
            return AddLink(p, "UserZakazTypes", "ZakazType", "@ZakazType",
                           "Этот тип транспортного средства уже добавлен сотруднику!");
        case proc::user_up::RemoveZakazType:
            return RemoveLink(p, "UserZakazTypes", "ZakazType", "@ZakazType");
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"user_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@working", Type::Bool},
      {"@CurrentUserUniKey", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@FIO", Type::Text},
      {"@UserProfile", Type::Int},
      {"@USERNAME", Type::Text},
      {"@password", Type::Text},
      {"@smena", Type::Int},
      {"@isShowAllGeoRegion", Type::Bool},
      {"@isShowAllZakazType", Type::Bool},
      {"@GeoRegion", Type::Int},
      {"@ZakazType", Type::Int}},
     Body,
     db::Codes{.reads = {proc::user_up::List, proc::user_up::Choice, proc::user_up::GeoRegions,
                         proc::user_up::ZakazTypes},
               .writes = {proc::user_up::Save, proc::user_up::Create, proc::user_up::LoggedIn,
                          proc::user_up::DropNew, proc::user_up::AddGeoRegion, proc::user_up::RemoveGeoRegion,
                          proc::user_up::AddZakazType, proc::user_up::RemoveZakazType}}}};

}  // namespace
}  // namespace dorvik::procedures
