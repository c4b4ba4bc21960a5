// The call journal as the telephony panels write it (a call's row when it begins, its state
// changes, its recording and the order it led to) and the office's soft-phone workplaces.
#include "database/procedures/keys.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

Value TextOrNull(const Value& v) { return v.isNull() || v.asText().empty() ? Value() : Value(v.asText()); }

void Body(ProcContext& p) {
    switch (p.R()) {
        // ---- the soft phones' own codes ----
        case 1:  // the workplaces, for dialling a colleague
            p.setResult(p.db.query("SELECT UniKey, isOnLine, Phone, Comment, LastOnline, LastOffLine FROM SIPWorkPlaces "
                                   "WHERE 1 = 1" + p.selectOrder("Phone")));
            return;
        case 2: {  // a workplace goes on or off line; its first time adds it to the list
            const std::string phone = p.in("@Phone").asText().substr(0, 20);
            const bool on = p.in("@isOnLine").asBool();
            const Value now(p.now());
            if (p.db.query("SELECT UniKey FROM SIPWorkPlaces WHERE Phone = ?", {Value(phone)}).empty()) {
                p.db.exec("INSERT INTO SIPWorkPlaces (Phone, isOnLine, LastOnline, LastOffLine) VALUES (?, ?, ?, ?)",
                          {Value(phone), Value(on ? 1 : 0), on ? now : Value(), on ? Value() : now});
            } else {
                p.db.exec(on ? "UPDATE SIPWorkPlaces SET isOnLine = 1, LastOnline = ? WHERE Phone = ?"
                             : "UPDATE SIPWorkPlaces SET isOnLine = 0, LastOffLine = ? WHERE Phone = ?",
                          {now, Value(phone)});
            }
            return;
        }
        case 5:  // the call's state changed; answering also names the time and the operator
            p.db.exec("UPDATE PhoneHistory SET State = ?, DateAnswer = COALESCE(?, DateAnswer), "
                      "UserKey = COALESCE(?, UserKey), Zakaz = COALESCE(?, Zakaz), OrderSrc = COALESCE(?, OrderSrc) "
                      "WHERE UniKey = ?",
                      {Value(p.in("@State").asInt()), p.in("@DateAnswer"), KeyOrNull(p.in("@UserKey")),
                       KeyOrNull(p.in("@Zakaz")), KeyOrNull(p.in("@OrderSrc")), Value(p.in("@UniKey").asInt())});
            return;
        case 13:  // the call's recording, relative to the recordings folder
            p.db.exec("UPDATE PhoneHistory SET FileName = ?, OrderSrc = COALESCE(?, OrderSrc) WHERE UniKey = ?",
                      {TextOrNull(p.in("@FileName")), KeyOrNull(p.in("@OrderSrc")), Value(p.in("@UniKey").asInt())});
            return;
        // ---- codes shared with the call recorder ----
        case 3: {  // a call begins: its journal row, whose key comes back
            auto rs = p.db.query(
                "INSERT INTO PhoneHistory (DateOfCall, Zakaz, isInOut, Phone, InnerPhone, PhoneKey, ChannelName, State, "
                "OrderSrc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                {Value(p.now()), KeyOrNull(p.in("@Zakaz")), Value(p.in("@isInOut").asBool() ? 1 : 0),
                 Value(p.in("@Phone").asText().substr(0, 20)), TextOrNull(p.in("@InnerPhone")),
                 KeyOrNull(p.in("@PhoneKey")), TextOrNull(p.in("@ChannelName")), Value(p.in("@State").asInt()),
                 KeyOrNull(p.in("@OrderSrc"))});
            p.setOut("@UniKey", Value(rs.value("UniKey").asInt()));
            return;
        }
        case 7:  // the order the call led to
            p.db.exec("UPDATE PhoneHistory SET Zakaz = ? WHERE UniKey = ?",
                      {KeyOrNull(p.in("@Zakaz")), Value(p.in("@UniKey").asInt())});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_SIPWorkPlaces",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@Zakaz", Type::Int},
                                  {"@isInOut", Type::Bool},
                                  {"@Phone", Type::Text},
                                  {"@InnerPhone", Type::Text},
                                  {"@PhoneKey", Type::Int},
                                  {"@ChannelName", Type::Text},
                                  {"@State", Type::Int},
                                  {"@OrderSrc", Type::Int},
                                  {"@isOnLine", Type::Bool},
                                  {"@DateAnswer", Type::DateTime},
                                  {"@UserKey", Type::Int},
                                  {"@FileName", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
