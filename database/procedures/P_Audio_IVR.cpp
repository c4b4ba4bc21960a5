// What each key the caller presses does under a voice robot pattern.
#include <string>

#include "database/procedures/codes/P_Audio_IVR.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The robot hears only the telephone's twelve keys.
std::string CheckedKey(const Value& v) {
    const std::string k = v.asText();
    // Exactly one character passes, so an empty text and "12" are both refused, while "0", "#" and
    // "*" go through. The size is tested first, so k[0] is read only when it is the sole
    // character.
    if (k.size() != 1 || !((k[0] >= '0' && k[0] <= '9') || k[0] == '#' || k[0] == '*'))
        throw db::DbError("P_Audio_IVR: the key \"" + k + "\" is not a telephone key.");
    return k;
}

// Builds the eight values that Add and Save share. Their order must match the column order of both
// statements, because the parameters are bound by position. The checked key throws from here,
// before either statement runs, so a bad key leaves the table as it was.
std::vector<Value> ActionValues(const ProcContext& p) {
    const Value& phone = p.in("@TransferPhone");
    const Value& next = p.in("@NextAction");
    // Three kinds of empty are handled: a null phone or order state stays NULL, the two dictionary
    // keys pass through KeyOrNull, and the next action turns NULL when it is null or negative. An
    // action of -1 is therefore stored as NULL, while 0 is stored as 0.
    return {Value(p.in("@AudioPattern").asInt()),
            Value(CheckedKey(p.in("@DTMF"))),
            phone.isNull() ? Value() : Value(phone.asText()),
            Value(p.in("@AActionKey").asInt()),
            KeyOrNull(p.in("@NextPattern")),
            p.in("@OrderState").isNull() ? Value() : Value(p.in("@OrderState").asInt()),
            KeyOrNull(p.in("@OrderExitType")),
            next.isNull() || next.asInt() < 0 ? Value() : Value(next.asInt())};
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Audio_IVR::List:
            // The left joins keep a row whose next pattern, order state or exit type is NULL; only
            // the joined name comes back empty. Rows with the same key are ordered by UniKeyIVR,
            // which keeps the list stable.
            SelectList(
                p,
                "SELECT * FROM (SELECT I.UniKeyIVR, I.AudioPattern, I.DTMF, I.AActionKey, A.AudioActionName, "
                "I.TransferPhone, I.NextPattern, "
                "P.PatternName, I.OrderState, ZP.PLACE_NAME, I.OrderExitType, E.ZakazExitName, I.NextAction "
                "FROM Audio_IVR I LEFT JOIN AudioActions A ON A.AudioActionKey = I.AActionKey "
                "LEFT JOIN AudioPattern P ON P.UniKey = I.NextPattern LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE "
                "= I.OrderState "
                "LEFT JOIN ZakazExit E ON E.UniKey = I.OrderExitType WHERE I.AudioPattern = ?) IVR WHERE 1=1",
                "DTMF, UniKeyIVR", {Value(p.in("@AudioPattern").asInt())});
            return;
        case proc::P_Audio_IVR::Add:
            p.db.exec(
                "INSERT INTO Audio_IVR (AudioPattern, DTMF, TransferPhone, AActionKey, NextPattern, "
                "OrderState, "
                "OrderExitType, NextAction) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                ActionValues(p));
            return;
        case proc::P_Audio_IVR::Save: {
            std::vector<Value> v = ActionValues(p);
            // The row's own key goes in ninth, to meet the last placeholder, the one in the WHERE
            // clause.
            v.push_back(Value(p.in("@UniKeyIVR").asInt()));
            p.db.exec(
                "UPDATE Audio_IVR SET AudioPattern = ?, DTMF = ?, TransferPhone = ?, AActionKey = ?, "
                "NextPattern = ?, "
                "OrderState = ?, OrderExitType = ?, NextAction = ? WHERE UniKeyIVR = ?",
                v);
            return;
        }
        case proc::P_Audio_IVR::Actions:
            p.setResult(p.db.query(
                "SELECT AudioActionKey, AudioActionName FROM AudioActions ORDER BY AudioActionKey"));
            return;
        case proc::P_Audio_IVR::Delete:
            p.db.exec("DELETE FROM Audio_IVR WHERE UniKeyIVR = ?", {Value(p.in("@UniKeyIVR").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// Registration happens when this object is constructed, with no explicit call. Each code handled
// in Body also stands under reads or writes here, so a new case has to be added in both places.
const db::RegisterProcedure reg{
    {"P_Audio_IVR",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UniKeyIVR", Type::Int},
      {"@AudioPattern", Type::Int},
      {"@DTMF", Type::Text},
      {"@TransferPhone", Type::Text},
      {"@AActionKey", Type::Int},
      {"@NextPattern", Type::Int},
      {"@OrderState", Type::Int},
      {"@OrderExitType", Type::Int},
      {"@NextAction", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_Audio_IVR::List, proc::P_Audio_IVR::Actions},
               .writes = {proc::P_Audio_IVR::Add, proc::P_Audio_IVR::Save, proc::P_Audio_IVR::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
