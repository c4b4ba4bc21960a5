// The SMS service's side of the SMS queue: the rows waiting to be sent, their states, the
// received SMS, the centres' message ids and delivery receipts, and the devices' states.
#include <cstdio>
#include <optional>

#include "database/procedures/codes/P_SMS_GSM.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::DateTime;
using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

constexpr int kStateDelivered = 10;
constexpr int kStateNotDelivered = 14;

// Minutes an SMS of a priority may wait (0: for ever), from the settings row.
struct TtlMinutes {
    int low = 0, normal = 0, high = 0;
    int forPriority(int priority) const { return priority >= 2 ? high : priority <= 0 ? low : normal; }
};

TtlMinutes ReadTtl(db::Connection& c) {
    TtlMinutes t;
    Recordset rs =
        c.query("SELECT SMSTTLLow, SMSTTLNormal, SMSTTLHigh FROM PROPERTIES ORDER BY UniKey LIMIT 1");
    if (!rs.empty()) {
        rs.first();
        t.low = rs["SMSTTLLow"].asInt32();
        t.normal = rs["SMSTTLNormal"].asInt32();
        t.high = rs["SMSTTLHigh"].asInt32();
    }
    return t;
}

// Outgoing SMS waiting to be sent, urgent ones first, each with TTL true when it waited
// longer than its priority allows.
void WaitingRows(ProcContext& p) {
    const TtlMinutes ttl = ReadTtl(p.db);
    const DateTime now = p.now();
    Recordset rows = p.db.query(
        "SELECT UniKey, Priority, Phone, Channel, SmsText, SMPP_name, DateCreate FROM SMS "
        "WHERE InOut = 1 AND SmsState = 2 ORDER BY Priority DESC, UniKey");
    Recordset out({"UniKey", "TTL", "Phone", "Channel", "SmsText", "SMPP_name"});
    for (rows.first(); !rows.eof(); rows.next()) {
        const int minutes = ttl.forPriority(rows["Priority"].asInt32());
        bool expired = false;
        if (minutes > 0) {
            const std::optional<DateTime> created = rows["DateCreate"].asOptionalDateTime();
            expired = created && created->secs + static_cast<std::int64_t>(minutes) * 60 < now.secs;
        }
        out.addRow({rows["UniKey"], Value(expired), rows["Phone"], rows["Channel"],
                    Value(rows["SmsText"].asText()), rows["SMPP_name"]});
    }
    p.setResult(std::move(out));
}

void SetState(ProcContext& p) {
    p.db.exec("UPDATE SMS SET SmsState = ?, DateUpdate = ? WHERE UniKey = ?",
              {Value(p.in("@SmsState").asInt32()), Value(p.now()), Value(p.in("@UniKey").asInt())});
}

// "%d.%m.%Y %H:%M:%S", the centre's time stamp of a received SMS.
std::optional<DateTime> ParseCentreDate(const std::string& text) {
    int d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d", &d, &m, &y, &hh, &mm, &ss) != 6)
        return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60)
        return std::nullopt;
    return DateTime::FromCivil(y, m, d, hh, mm, ss);
}

void StoreReceived(ProcContext& p) {
    Value centreDate;
    if (auto date = ParseCentreDate(p.in("@SMSCDate").asText()))
        centreDate = Value(*date);
    const Value device = p.in("@Device").isNull() ? Value() : Value(p.in("@Device").asInt());
    Recordset rs = p.db.query(
        "INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate, Device, "
        "SMSCDate) "
        "VALUES (0, ?, 1, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
        {Value(p.in("@SmsState").asInt32()), Value(p.in("@Phone").asText()), Value(p.in("@SmsText").asText()),
         Value(p.now()), Value(p.now()), device, centreDate});
    if (!rs.empty()) {
        rs.first();
        p.setOut("@UniKey", rs["UniKey"]);
    }
}

// A delivery receipt names the message id the centre gave one part of the SMS.
void Receipt(ProcContext& p, int state) {
    const std::string id = p.in("@message_id").asText();
    if (id.empty())
        return;
    Select update{
        "UPDATE SMS SET SmsState = ?, DateUpdate = ? WHERE UniKey IN (SELECT SMS FROM SmsSmppIds WHERE "
        "message_id = ?",
        {Value(state), Value(p.now()), Value(id)}};
    update.andIf("Device = ?", GivenInt(p.in("@Device")));
    p.db.exec(update.sql + ")", update.args);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_SMS_GSM::StoreReceived:
            StoreReceived(p);
            return;
        case proc::P_SMS_GSM::SetState:
            SetState(p);
            return;
        case proc::P_SMS_GSM::Delivered:
            Receipt(p, kStateDelivered);
            return;
        case proc::P_SMS_GSM::NotDelivered:
            Receipt(p, kStateNotDelivered);
            return;
        case proc::P_SMS_GSM::Waiting:
            WaitingRows(p);
            return;
        case proc::P_SMS_GSM::DeviceState:
            // A device's state: 0 shut down, 1 ready, 2 open but not ready, 3 not open.
            p.db.exec("UPDATE DeviceState SET DeviceState = ? WHERE UniKey = ?",
                      {Value(p.in("@DeviceState").asInt32()), Value(p.in("@Device").asInt())});
            return;
        case proc::P_SMS_GSM::StoreMessageId:
            // The message id an SMPP centre gave an accepted part.
            p.db.exec("INSERT INTO SmsSmppIds (SMS, Device, message_id, DateCreate) VALUES (?, ?, ?, ?)",
                      {Value(p.in("@UniKey").asInt()), Value(p.in("@Device").asInt()),
                       Value(p.in("@message_id").asText()), Value(p.now())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_SMS_GSM",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@SmsState", Type::Int},
      {"@SmsText", Type::Text},
      {"@Phone", Type::Text},
      {"@Device", Type::Int},
      {"@SMSCDate", Type::Text},
      {"@message_id", Type::Text},
      {"@DeviceState", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_SMS_GSM::Waiting},
               .writes = {proc::P_SMS_GSM::StoreReceived, proc::P_SMS_GSM::SetState,
                          proc::P_SMS_GSM::Delivered, proc::P_SMS_GSM::NotDelivered,
                          proc::P_SMS_GSM::DeviceState, proc::P_SMS_GSM::StoreMessageId}}}};

}  // namespace
}  // namespace dorvik::procedures
