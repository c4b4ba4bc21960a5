// Work shifts (brigades) of the office's employees.
#include "database/procedures/codes/smena_up.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Shift names are at most 32 characters (UTF-8 counted by character).
std::string ShiftName(const Value& v) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the loop stops on
    // the first byte of the 33rd character and the cut never splits one. Forty two-byte Cyrillic
    // letters (80 bytes) stop at i = 64, leaving 32 letters; a shorter name runs to the end and is
    // kept whole.
    std::string s = v.asText();
    std::size_t chars = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > 32)
            break;
    }
    return s.substr(0, i);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::smena_up::List:
            // The key as second sort column keeps shifts of the same name in a steady order.
            p.setResult(p.db.query("SELECT UniKey, SmenaName FROM Smena ORDER BY SmenaName, UniKey"));
            return;
        case proc::smena_up::Save:
            p.db.exec("UPDATE Smena SET SmenaName = ? WHERE UniKey = ?",
                      {Value(ShiftName(p.in("@SmenaName"))), Value(p.in("@UniKey").asInt())});
            return;
        case proc::smena_up::Add:
            // RETURNING gives the new row's key in the inserting statement itself, with no second
            // query.
            p.setOut("@UniKey", p.db.query("INSERT INTO Smena (SmenaName) VALUES (?) RETURNING UniKey",
                                           {Value(ShiftName(p.in("@SmenaName")))})["UniKey"]);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"smena_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@SmenaName", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::smena_up::List}, .writes = {proc::smena_up::Save, proc::smena_up::Add}}}};

}  // namespace
}  // namespace dorvik::procedures
