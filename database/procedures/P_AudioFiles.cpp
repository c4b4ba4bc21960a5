// The audio library and the phrases attached to order states, kept in their order.
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Moves a state's phrase one place up (-1) or down (+1) by swapping it with its neighbour;
// at either end nothing changes.
void MovePhrase(ProcContext& p, int step) {
    const Value place(p.in("@ZakazPlace").asInt());
    const Value key(p.in("@UniKey").asInt());
    auto rows = p.db.query("SELECT UniKey FROM ZakazPlaceAudio WHERE ZakazPlace = ? ORDER BY Pos, UniKey", {place});
    std::vector<long long> keys;
    for (rows.first(); !rows.eof(); rows.next()) keys.push_back(rows["UniKey"].asInt());
    std::size_t at = keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key.asInt()) at = i;
    if (at == keys.size()) return;
    const long long other = static_cast<long long>(at) + step;
    if (other < 0 || other >= static_cast<long long>(keys.size())) return;
    std::swap(keys[at], keys[static_cast<std::size_t>(other)]);
    // Renumbered from 1, so gaps left by removed phrases close as well.
    for (std::size_t i = 0; i < keys.size(); ++i)
        p.db.exec("UPDATE ZakazPlaceAudio SET Pos = ? WHERE UniKey = ?",
                  {Value(static_cast<long long>(i + 1)), Value(keys[i])});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:  // the library
            p.setResult(p.db.query("SELECT UniKey, AudioName, FileName FROM AudioFiles WHERE 1=1" +
                                   p.selectOrder("AudioName")));
            return;
        case 400:  // the phrases of a state
            p.setResult(p.db.query(
                "SELECT ZA.UniKey AS UNIKEY, A.AudioName, ZA.Pos FROM ZakazPlaceAudio ZA "
                "LEFT JOIN AudioFiles A ON A.UniKey = ZA.AudioFile WHERE ZA.ZakazPlace = ? ORDER BY ZA.Pos, ZA.UniKey",
                {Value(p.in("@ZakazPlace").asInt())}));
            return;
        case 401: {  // attach a phrase at the end
            const Value place(p.in("@ZakazPlace").asInt());
            auto last = p.db.query("SELECT COALESCE(MAX(Pos), 0) AS P FROM ZakazPlaceAudio WHERE ZakazPlace = ?", {place});
            p.db.exec("INSERT INTO ZakazPlaceAudio (ZakazPlace, AudioFile, Pos) VALUES (?, ?, ?)",
                      {place, Value(p.in("@AudioFile").asInt()), Value(last.value("P").asInt() + 1)});
            return;
        }
        case 402:
            p.db.exec("DELETE FROM ZakazPlaceAudio WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case 403: MovePhrase(p, -1); return;
        case 404: MovePhrase(p, +1); return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_AudioFiles",
                                 {{"@R", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@ZakazPlace", Type::Int},
                                  {"@AudioFile", Type::Int},
                                  {"@Pos", Type::Int}},
                                 Body, db::ReadOnlyCodes{1, 400}}};

}  // namespace
}  // namespace dorvik::procedures
