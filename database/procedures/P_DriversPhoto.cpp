// Drivers' photos: the photo server's credentials check, the file of a photo key and the
// registration of a new upload; the operators' review of the photos.
#include <string>
#include <vector>

#include "database/procedures/codes/P_DriversPhoto.h"
#include "database/procedures/lists.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

// The file of a photo, as stored ("2024/05/03/4711.jpg"), and the driver it belongs to.
void FileOfPhoto(ProcContext& p) {
    p.setResult(p.db.query("SELECT Path, Driver FROM DriversPhoto WHERE UniKeyPhoto = ?",
                           {Value(p.in("@UniKey").asInt())}));
}

// A driver's application login: the first driver of the login decides alone, the
// password is compared as the drivers' server compares it (trailing blanks of the given
// one dropped), and a dismissed driver is refused.
void CheckDriverLogin(ProcContext& p) {
    Recordset out({"Driver", "RESULT"});
    const std::string login = p.in("@Login").asText();
    std::string given = p.in("@Password").asText();
    while (!given.empty() &&
           (given.back() == ' ' || given.back() == '\t' || given.back() == '\r' || given.back() == '\n'))
        given.pop_back();
    if (!login.empty()) {
        Recordset d = p.db.query(
            "SELECT UniKey, JPassword, v_state FROM DRIVERS WHERE JLogin = ? ORDER BY UniKey LIMIT 1",
            {Value(login)});
        if (!d.empty()) {
            const bool accepted =
                !d["JPassword"].isNull() && d["JPassword"].asText() == given && d["v_state"].asInt() <= 0;
            out.addRow({Value(d["UniKey"].asInt()), Value(accepted ? 1 : 0)});
        }
    }
    p.setResult(std::move(out));
}

// A new photo of the driver in the given date folder; its stored path is the folder, the
// new key and ".jpg", always with "/" between the parts.
void RegisterPhoto(ProcContext& p) {
    std::string folder = p.in("@Path").asText();
    for (char& ch : folder) {
        if (ch == '\\')
            ch = '/';
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    Recordset id = p.db.query(
        "INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) VALUES (?, ?, '') RETURNING UniKeyPhoto",
        {Value(p.in("@Driver").asInt()), Value(p.now())});
    const std::int64_t key = id["UniKeyPhoto"].asInt();
    p.db.exec("UPDATE DriversPhoto SET Path = ? WHERE UniKeyPhoto = ?",
              {Value(folder + std::to_string(key) + ".jpg"), Value(key)});
    Recordset out({"RESULT"});
    out.addRow({Value(key)});
    p.setResult(std::move(out));
}

// A driver's photos, newest first: at most @TopCount (all when 0 or less), within the
// period when one is given.
void PhotosOfDriver(ProcContext& p) {
    Select photos{
        "SELECT P.UniKeyPhoto, P.CreateDatePhoto, COALESCE(R.isChecked, 0) AS isChecked, U.FIO, "
        "R.CheckedDate, P.Driver "
        "FROM DriversPhoto P LEFT JOIN DriversPhotoReview R ON R.Photo = P.UniKeyPhoto "
        "LEFT JOIN Users U ON U.UniKey = R.CheckedUser WHERE P.Driver = ?",
        {Value(p.in("@Driver").asInt())}};
    photos.andIf("P.CreateDatePhoto >= ?", GivenTime(p.in("@Date1")))
        .andIf("P.CreateDatePhoto <= ?", GivenTime(p.in("@Date2")));
    photos.sql += " ORDER BY P.CreateDatePhoto DESC, P.UniKeyPhoto DESC";
    if (p.in("@TopCount").asInt() > 0) {
        photos.sql += " LIMIT ?";
        photos.args.emplace_back(p.in("@TopCount").asInt());
    }
    p.setResult(p.db.query(photos.sql, photos.args));
}

// The review action's line in the driver's photo history.
void LogReview(ProcContext& p, int action, const Value& comment = {}) {
    p.db.exec(
        "INSERT INTO DriverPhotoHistory (Driver, DriverPhoto, ActionType, UserKey, DateIn, Comment) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {Value(p.in("@Driver").asInt()), Value(p.in("@UniKey").asInt()), Value(action),
         Value(p.in("@CheckedUser").asInt()), Value(p.now()), comment});
}

void MarkChecked(ProcContext& p, const Value& reason = {}) {
    const Value photo(p.in("@UniKey").asInt()), user(p.in("@CheckedUser").asInt()), now(p.now());
    if (p.db.query("SELECT 1 FROM DriversPhotoReview WHERE Photo = ?", {photo}).empty())
        p.db.exec(
            "INSERT INTO DriversPhotoReview (Photo, isChecked, CheckedUser, CheckedDate, RejectReason) "
            "VALUES (?, 1, ?, ?, ?)",
            {photo, user, now, reason});
    else
        p.db.exec(
            "UPDATE DriversPhotoReview SET isChecked = 1, CheckedUser = ?, CheckedDate = ?, RejectReason = ? "
            "WHERE Photo = ?",
            {user, now, reason, photo});
}

// Admission and refusal exclude each other: the drivers' server's photo control reads
// whichever of the two dates is set.
void AdmitOrRefuse(ProcContext& p, bool admit) {
    const Value reason = admit ? Value() : p.in("@RejectReason");
    MarkChecked(p, reason);
    p.db.exec(admit ? "UPDATE DRIVERS SET DateAcceptPhoto = ?, DateRejectPhoto = NULL, DateUpdate = ? WHERE "
                      "UniKey = ?"
                    : "UPDATE DRIVERS SET DateRejectPhoto = ?, DateAcceptPhoto = NULL, DateUpdate = ? WHERE "
                      "UniKey = ?",
              {Value(p.now()), Value(p.now()), Value(p.in("@Driver").asInt())});
    LogReview(p, admit ? 4 : 5, reason);
}

// The photo becomes the main photo of the car; drivers working on the car show it too.
void SetCarMainPhoto(ProcContext& p) {
    const Value photo(p.in("@UniKey").asInt()), car(p.in("@Car").asInt());
    p.db.exec("UPDATE Cars SET DriverPhotoKey = ? WHERE UniKey = ?", {photo, car});
    p.db.exec("DELETE FROM DriverPhotoCarLink WHERE Car = ?", {car});
    p.db.exec("INSERT INTO DriverPhotoCarLink (DriverPhotoKey, Car) VALUES (?, ?)", {photo, car});
    p.db.exec("UPDATE DRIVERS SET DriverPhotoKey = ?, DateUpdate = ? WHERE Car = ?",
              {photo, Value(p.now()), car});
    LogReview(p, 10);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriversPhoto::OfDriver:
            PhotosOfDriver(p);
            return;
        // drivers with photos nobody has looked at, longest waiting first
        case proc::P_DriversPhoto::Unchecked:
            p.setResult(p.db.query(
                "SELECT P.Driver, D.TaxiNum AS CallSign, D.FA || ' ' || D.IM || ' ' || D.OT AS DriverFIO "
                "FROM DriversPhoto P JOIN DRIVERS D ON D.UniKey = P.Driver "
                "WHERE NOT EXISTS (SELECT 1 FROM DriversPhotoReview R WHERE R.Photo = P.UniKeyPhoto) "
                "GROUP BY P.Driver, D.TaxiNum, D.FA, D.IM, D.OT ORDER BY MIN(P.CreateDatePhoto), P.Driver"));
            return;
        case proc::P_DriversPhoto::Checked:
            MarkChecked(p);
            LogReview(p, 3);
            return;
        case proc::P_DriversPhoto::Admit:
            AdmitOrRefuse(p, true);
            return;
        case proc::P_DriversPhoto::Refuse:
            AdmitOrRefuse(p, false);
            return;
        case proc::P_DriversPhoto::CarMainPhoto:
            SetCarMainPhoto(p);
            return;
        case proc::P_DriversPhoto::File:
            FileOfPhoto(p);
            return;
        case proc::P_DriversPhoto::CheckLogin:
            CheckDriverLogin(p);
            return;
        case proc::P_DriversPhoto::Register:
            RegisterPhoto(p);
            return;
        case proc::P_DriversPhoto::LockReview:
            SoftLockCode(p, "DriverPhoto", "@isLock");
            return;  // a photo review being looked at
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriversPhoto",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int},
      {"@Login", Type::Text},
      {"@Password", Type::Text},
      {"@Path", Type::Text},
      {"@Driver", Type::Int},
      {"@isLock", Type::Int},
      {"@ret", Type::Int, db::Direction::InOut},
      {"@CurrentUserUniKey", Type::Int},
      {"@TopCount", Type::Int},
      {"@Date1", Type::DateTime},
      {"@Date2", Type::DateTime},
      {"@CheckedUser", Type::Int},
      {"@RejectReason", Type::Text},
      {"@Car", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_DriversPhoto::OfDriver, proc::P_DriversPhoto::Unchecked,
                         proc::P_DriversPhoto::File, proc::P_DriversPhoto::CheckLogin},
               .writes = {proc::P_DriversPhoto::Checked, proc::P_DriversPhoto::Admit,
                          proc::P_DriversPhoto::Refuse, proc::P_DriversPhoto::Register,
                          proc::P_DriversPhoto::CarMainPhoto, proc::P_DriversPhoto::LockReview}}}};

}  // namespace
}  // namespace dorvik::procedures
