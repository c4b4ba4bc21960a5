// The call journal as the telephony panels write it: a call's row when it begins, and the
// order the call led to.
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
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
