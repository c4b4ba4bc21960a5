// SMS of the office as the journal and the SMS card see them: the list, one SMS, new
// outgoing SMS, changes, states, the state names and the links to orders and earlier SMS.
#include "database/procedures/codes/P_SMS.h"
#include "database/procedures/lists.h"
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

// What waits for an operator, newest first within its kind: incoming SMS not yet handled,
// web requests no order was made of, drivers' messages not yet processed and drivers'
// photos not yet reviewed (their Zakaz is the driver's key).
constexpr const char* kQueue =
    "SELECT * FROM ("
    "SELECT s.UniKey, 2 AS ZakazModuleType, s.InOut, s.SmsState, s.Phone, "
    "(SELECT MAX(l.Zakaz) FROM SMSZakazLink l WHERE l.SMS = s.UniKey) AS Zakaz, s.DateCreate "
    "FROM SMS s WHERE s.SmsState = 6 AND s.InOut = 0 "
    "UNION ALL "
    "SELECT w.UniKey, 3, 0, NULL, w.Phone, w.Zakaz, w.DateCreate FROM WEBOrders w "
    "WHERE w.Zakaz IS NULL AND w.isClosed = 0 AND COALESCE(w.WEBState, 0) NOT IN (7, 8, 9, 11) "
    "UNION ALL "
    "SELECT m.UniKey, 4, 0, NULL, CAST(d.TaxiNum AS VARCHAR(50)), NULL, m.DateCreate FROM DriverMessages m "
    "LEFT JOIN DRIVERS d ON d.UniKey = m.Driver WHERE m.InOut = 0 AND m.isProcessed = 0 "
    "UNION ALL "
    "SELECT f.UniKeyPhoto, 5, 0, NULL, CAST(d.TaxiNum AS VARCHAR(50)), f.Driver, f.CreateDatePhoto "
    "FROM DriversPhotoReview r JOIN DriversPhoto f ON f.UniKeyPhoto = r.Photo "
    "LEFT JOIN DRIVERS d ON d.UniKey = f.Driver WHERE r.isChecked = 0"
    ") q ORDER BY ZakazModuleType, DateCreate";

// The SMS of a conversation: the SMS itself, those it answers up the chain and those that
// answer it, and the others of the same number.
constexpr const char* kHistory =
    " WHERE (sss.UniKey = ? OR sss.Parent = ? OR sss.UniKey = (SELECT h.Parent FROM SMS h WHERE h.UniKey = "
    "?) "
    "OR sss.Phone = (SELECT h.Phone FROM SMS h WHERE h.UniKey = ?))";

// One call runs one branch, picked by the code in p.R(). The reading branches leave a recordset as
// the result, and Add hands its new key back through @UniKey. Each code handled here also stands
// in the reads or the writes of the registration below, so a new code needs a case here and a
// place there; a code with no case ends in unknownCode.
void Body(ProcContext& p) {
    // Read once for all branches; List, Add, StateNames and Queue do not use it.
    const Value key = Value(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_SMS::List:
            // The WHERE 1=1 gives the text from selectOrder a condition to continue from. That
            // text is joined to kSelect, so column names in it have to fit the alias sss, as the
            // order passed here does.
            p.setResult(
                p.db.query(std::string(kSelect) + " WHERE 1=1" + p.selectOrder("sss.DateCreate DESC")));
            return;
        case proc::P_SMS::Change:
            // All five fields are written on each call, so the caller has to send the unchanged
            // ones too. Direction, parent and order links are left alone.
            p.db.exec(
                "UPDATE SMS SET Phone = ?, SmsText = ?, SmsState = ?, Priority = ?, Channel = ?, DateUpdate "
                "= ? "
                "WHERE UniKey = ?",
                {Value(p.in("@Phone").asText()), Value(p.in("@SmsText").asText()),
                 Value(p.in("@SmsState").asInt32()), Value(p.in("@Priority").asInt32()),
                 KeyOrNull(p.in("@Channel")), Value(p.now()), key});
            return;
        case proc::P_SMS::Add: {
            // InOut 1 marks the SMS as outgoing. Without @SmsState it gets state 2, and InOut 1
            // with state 2 is what WaitingRows in P_SMS_GSM picks up, so the SMS is queued for
            // sending at once; another state keeps it out of that queue. DateCreate also starts
            // the waiting time that WaitingRows measures.
            Recordset rs = p.db.query(
                "INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate, "
                "Channel, Parent, "
                "CreateUser) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                {Value(p.in("@SmsState").isNull() ? 2 : p.in("@SmsState").asInt32()),
                 Value(p.in("@Priority").asInt32()), Value(p.in("@Phone").asText()),
                 Value(p.in("@SmsText").asText()), Value(p.now()), Value(p.now()),
                 KeyOrNull(p.in("@Channel")), KeyOrNull(p.in("@Parent")), KeyOrNull(p.in("@User"))});
            // An INSERT of one VALUES row returns one row, so the key is read without a check for
            // an empty result.
            rs.first();
            p.setOut("@UniKey", rs["UniKey"]);
            return;
        }
        case proc::P_SMS::SetState:
            // An incoming SMS leaves kQueue as soon as its state is no longer 6. Putting an
            // outgoing one back to 2 makes it wait again, but its age still counts from
            // DateCreate: with a limit of 10 minutes, a row created 30 minutes ago comes out as
            // expired.
            p.db.exec("UPDATE SMS SET SmsState = ?, DateUpdate = ? WHERE UniKey = ?",
                      {Value(p.in("@SmsState").asInt32()), Value(p.now()), key});
            return;
        case proc::P_SMS::StateNames:
            p.setResult(p.db.query("SELECT UniKey, StateName FROM SmsStates ORDER BY UniKey"));
            return;
        case proc::P_SMS::Queue:
            // The rows come from four tables, so a UniKey is unique only together with its
            // ZakazModuleType. They are sorted by kind, 2 to 5, and inside a kind by ascending
            // DateCreate.
            p.setResult(p.db.query(kQueue));
            return;
        case proc::P_SMS::One:
            p.setResult(p.db.query(std::string(kSelect) + " WHERE sss.UniKey = ?", {key}));
            return;
        case proc::P_SMS::Conversation:
            // The four placeholders of kHistory all take the same key. Parents are followed one
            // step only: if 3 answers 2 and 2 answers 1, asking for 3 gives 3 and 2, and 1 comes
            // along only when its phone is the same. The brackets around the OR terms keep them
            // together when another condition is added with AND.
            SelectList(p, std::string(kSelect) + kHistory, "sss.DateCreate, sss.UniKey",
                       {key, key, key, key});
            return;
        case proc::P_SMS::LinkOrder:
            // Linking the same pair again changes nothing, so the first link keeps its date and
            // user. As kSelect shows the link with the latest date, linking to 10, then 20, then
            // 10 again still shows 20. The ON CONFLICT clause needs a unique index on (SMS,
            // Zakaz).
            p.db.exec(
                "INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate, CreateUser) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (SMS, Zakaz) DO NOTHING",
                {key, Value(p.in("@Zakaz").asInt()), Value(p.now()), KeyOrNull(p.in("@User"))});
            return;
        case proc::P_SMS::UnlinkOrder:
            // Only this pair is removed. If it was the latest link, kSelect falls back to the next
            // latest one, or to NULL when none is left.
            p.db.exec("DELETE FROM SMSZakazLink WHERE SMS = ? AND Zakaz = ?",
                      {key, Value(p.in("@Zakaz").asInt())});
            return;
        case proc::P_SMS::SetParent:
            // An empty @Parent is stored as NULL, which takes the SMS out of its chain. DateUpdate
            // is not touched here, unlike in Change and SetState.
            p.db.exec("UPDATE SMS SET Parent = ? WHERE UniKey = ?", {KeyOrNull(p.in("@Parent")), key});
            return;
        case proc::P_SMS::Lock:
            SoftLockCode(p, "SMS", "@isLocked");
            return;  // an SMS being answered
        default:
            p.unknownCode();
    }
}

// @R and @UniKey are not listed because ListParams brings them. @Priority defaults to 1, which
// TtlMinutes in P_SMS_GSM treats as normal.
const db::RegisterProcedure reg{
    {"P_SMS",
     ListParams({{"@Phone", Type::Text},
                 {"@SmsText", Type::Text},
                 {"@SmsState", Type::Int},
                 {"@Priority", Type::Int, db::Direction::In, Value(1)},
                 {"@Channel", Type::Int},
                 {"@Parent", Type::Int},
                 {"@Zakaz", Type::Int},
                 {"@User", Type::Int},
                 {"@isLocked", Type::Int},
                 {"@ret", Type::Int, db::Direction::InOut},
                 {"@CurrentUserUniKey", Type::Int}}),
     Body,
     db::Codes{
         .reads = {proc::P_SMS::List, proc::P_SMS::StateNames, proc::P_SMS::Queue, proc::P_SMS::One,
                   proc::P_SMS::Conversation},
         .writes = {proc::P_SMS::Change, proc::P_SMS::Add, proc::P_SMS::SetState, proc::P_SMS::LinkOrder,
                    proc::P_SMS::UnlinkOrder, proc::P_SMS::SetParent, proc::P_SMS::Lock}}}};

}  // namespace
}  // namespace dorvik::procedures
