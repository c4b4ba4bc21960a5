// SMS of the office as the journal and the SMS card see them: the list, one SMS, new
// outgoing SMS, changes, states, the state names and the links to orders and earlier SMS.
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

// Every column of an SMS row; the order link is the latest one made.
constexpr const char* kSelect =
    "SELECT sss.UniKey, sss.InOut, sss.SmsState, st.StateName, sss.Priority, sss.Phone, sss.SmsText, "
    "sss.DateCreate, sss.DateUpdate, "
    "(SELECT l.Zakaz FROM SMSZakazLink l WHERE l.SMS = sss.UniKey ORDER BY l.DateCreate DESC LIMIT 1) AS "
    "Zakaz, "
    "(SELECT l.DateCreate FROM SMSZakazLink l WHERE l.SMS = sss.UniKey ORDER BY l.DateCreate DESC LIMIT 1) "
    "AS LinkDateCreate, "
    "(SELECT u.FIO FROM SMSZakazLink l JOIN Users u ON u.UniKey = l.CreateUser WHERE l.SMS = sss.UniKey "
    "ORDER BY l.DateCreate DESC LIMIT 1) AS szlFIO, "
    "sss.OrderSrc, sss.Channel, sss.Parent, sss.Device, sss.SMSCDate, 2 AS ZakazModuleType "
    "FROM SMS sss LEFT JOIN SmsStates st ON st.UniKey = sss.SmsState";

Value OptionalKey(const Value& v) {
    return v.isNull() || v.asInt() == 0 ? Value() : Value(v.asInt());
}

void Body(ProcContext& p) {
    const Value key = Value(p.in("@UniKey").asInt());
    switch (p.R()) {
        case 1:
            p.setResult(
                p.db.query(std::string(kSelect) + " WHERE 1=1" + p.selectOrder("sss.DateCreate DESC")));
            return;
        case 2:
            p.db.exec(
                "UPDATE SMS SET Phone = ?, SmsText = ?, SmsState = ?, Priority = ?, Channel = ?, DateUpdate "
                "= ? "
                "WHERE UniKey = ?",
                {Value(p.in("@Phone").asText()), Value(p.in("@SmsText").asText()),
                 Value(p.in("@SmsState").asInt32()), Value(p.in("@Priority").asInt32()),
                 OptionalKey(p.in("@Channel")), Value(p.now()), key});
            return;
        case 3: {
            Recordset rs = p.db.query(
                "INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate, "
                "Channel, Parent, "
                "CreateUser) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                {Value(p.in("@SmsState").isNull() ? 2 : p.in("@SmsState").asInt32()),
                 Value(p.in("@Priority").asInt32()), Value(p.in("@Phone").asText()),
                 Value(p.in("@SmsText").asText()), Value(p.now()), Value(p.now()),
                 OptionalKey(p.in("@Channel")), OptionalKey(p.in("@Parent")), OptionalKey(p.in("@User"))});
            rs.first();
            p.setOut("@UniKey", rs["UniKey"]);
            return;
        }
        case 4:
            p.db.exec("UPDATE SMS SET SmsState = ?, DateUpdate = ? WHERE UniKey = ?",
                      {Value(p.in("@SmsState").asInt32()), Value(p.now()), key});
            return;
        case 5:
            p.setResult(p.db.query("SELECT UniKey, StateName FROM SmsStates ORDER BY UniKey"));
            return;
        case 7:
            p.setResult(p.db.query(std::string(kSelect) + " WHERE sss.UniKey = ?", {key}));
            return;
        case 8:
            p.db.exec(
                "INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate, CreateUser) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (SMS, Zakaz) DO NOTHING",
                {key, Value(p.in("@Zakaz").asInt()), Value(p.now()), OptionalKey(p.in("@User"))});
            return;
        case 10:
            p.db.exec("DELETE FROM SMSZakazLink WHERE SMS = ? AND Zakaz = ?",
                      {key, Value(p.in("@Zakaz").asInt())});
            return;
        case 11:
            p.db.exec("UPDATE SMS SET Parent = ? WHERE UniKey = ?", {OptionalKey(p.in("@Parent")), key});
            return;
        case 20: SoftLockCode(p, "SMS", "@isLocked"); return;  // an SMS being answered
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_SMS",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@Phone", Type::Text},
                                  {"@SmsText", Type::Text},
                                  {"@SmsState", Type::Int},
                                  {"@Priority", Type::Int, db::Direction::In, Value(1)},
                                  {"@Channel", Type::Int},
                                  {"@Parent", Type::Int},
                                  {"@Zakaz", Type::Int},
                                  {"@User", Type::Int},
                                  {"@isLocked", Type::Int},
                                  {"@ret", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
