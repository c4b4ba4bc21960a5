// Drivers' photos: the photo server's credentials check, the file of a photo key and the
// registration of a new upload.
#include <string>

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
    while (!given.empty() && (given.back() == ' ' || given.back() == '\t' || given.back() == '\r' ||
                              given.back() == '\n'))
        given.pop_back();
    if (!login.empty()) {
        Recordset d = p.db.query(
            "SELECT UniKey, JPassword, v_state FROM DRIVERS WHERE JLogin = ? ORDER BY UniKey LIMIT 1", {Value(login)});
        if (!d.empty()) {
            const bool accepted = !d["JPassword"].isNull() && d["JPassword"].asText() == given &&
                                  d["v_state"].asInt() <= 0;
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
        if (ch == '\\') ch = '/';
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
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

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6: FileOfPhoto(p); return;
        case 7: CheckDriverLogin(p); return;
        case 8: RegisterPhoto(p); return;
        case 11: SoftLockCode(p, "DriverPhoto", "@isLock"); return;  // a photo review being looked at
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriversPhoto",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int},
                                  {"@Login", Type::Text},
                                  {"@Password", Type::Text},
                                  {"@Path", Type::Text},
                                  {"@Driver", Type::Int},
                                  {"@isLock", Type::Int},
                                  {"@ret", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
