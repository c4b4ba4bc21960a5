// The call journal as the telephony panels write it (a call's row when it begins, its state
// changes, its recording and the order it led to), the robot's tasks and the office's
// soft-phone workplaces.
#include <algorithm>

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

Value TextOrNull(const Value& v) {
    return v.isNull() || v.asText().empty() ? Value() : Value(v.asText());
}

// ---- the call and robot journals ----

// The operators' calls under the alias the journal's conditions and sort use (PH): FIO is
// the employee at the workplace the call reached, UserAnsweringFIO the one who answered.
void CallJournal(ProcContext& p) {
    SelectList(p,
               "SELECT * FROM (SELECT H.UniKey, H.isInOut AS InOut, H.DateOfCall, H.DateAnswer AS "
               "TimeAnswer, H.Duration, "
               "H.Phone, H.InnerPhone, S.PhoneHistoryStateName, W.FIO, H.ChannelName, H.FileName, A.FIO AS "
               "UserAnsweringFIO, "
               "H.Zakaz, H.State, H.PhoneKey FROM PhoneHistory H LEFT JOIN PhoneHistoryState S ON S.UniKey = "
               "H.State "
               "LEFT JOIN Users W ON W.UniKey = H.WorkplaceUser LEFT JOIN Users A ON A.UniKey = H.UserKey) "
               "PH WHERE 1=1",
               "PH.DateOfCall DESC");
}

// The voice robot's tasks; a task without its own number shows its phone's.
void RobotJournal(ProcContext& p) {
    SelectList(
        p,
        "SELECT * FROM (SELECT A.UniKey, A.InOut, S.PhoneHistoryStateName AS PhoneHSN, COALESCE(A.Phone, "
        "B.NUMTEL) AS Phone, "
        "A.DateCreate, A.DateClosed, A.DateAnswer AS TimeAnswer, A.Duration, A.PatternName, A.Zakaz, A.State "
        "FROM ARobot A LEFT JOIN PhoneHistoryState S ON S.UniKey = A.State "
        "LEFT JOIN BLACKLIST B ON B.UniKey = A.PhoneKey) PH WHERE 1=1",
        "PH.DateCreate DESC");
}

// A robot task is called again (6) or cancelled (8); incoming calls (kind 0) are no tasks.
void SetRobotState(ProcContext& p) {
    const int state = p.in("@State").asInt32();
    if (state != 6 && state != 8)
        throw db::DbError("P_SIPWorkPlaces: неверное состояние задания");
    const bool cancel = state == 8;
    p.db.exec(
        "UPDATE ARobot SET State = ?, isDone = ?, DateClosed = ?, DateDone = ? "
        "WHERE UniKey = ? AND InOut BETWEEN 1 AND 5",
        {Value(state), Value(cancel ? 1 : 0), cancel ? Value(p.now()) : Value(),
         cancel ? Value(p.now()) : Value(), Value(p.in("@UniKey").asInt())});
}

// ---- a journalled call's course ----

// States that end a call: the line went (1), the operator (2) or the caller (3) hung up,
// nobody answered (4), the far end's audio stopped for the media time-out (11).
bool EndsCall(int state) {
    return (state >= 1 && state <= 4) || state == 11;
}

// The call's state; the answer keeps its moment and its operator, the end its length.
void SetCallState(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    const int state = p.in("@State").asInt32();
    if (state == 0) {
        p.db.exec(
            "UPDATE PhoneHistory SET State = 0, DateAnswer = COALESCE(DateAnswer, ?), "
            "UserKey = COALESCE(?, UserKey) WHERE UniKey = ?",
            {Value(p.now()), KeyOrNull(p.in("@UserKey")), key});
        return;
    }
    if (!EndsCall(state)) {
        p.db.exec("UPDATE PhoneHistory SET State = ? WHERE UniKey = ?", {Value(state), key});
        return;
    }
    db::Recordset row =
        p.db.query("SELECT DateOfCall, DateAnswer, DateEnd FROM PhoneHistory WHERE UniKey = ?", {key});
    if (row.empty())
        return;
    if (!row["DateEnd"].isNull()) {  // a late report of the same end keeps the first length
        p.db.exec("UPDATE PhoneHistory SET State = ? WHERE UniKey = ?", {Value(state), key});
        return;
    }
    const db::DateTime from =
        row["DateAnswer"].isNull() ? row["DateOfCall"].asDateTime() : row["DateAnswer"].asDateTime();
    const long long seconds = std::max<long long>(0, p.now().secs - from.secs);
    p.db.exec("UPDATE PhoneHistory SET State = ?, DateEnd = ?, Duration = ? WHERE UniKey = ?",
              {Value(state), Value(p.now()), Value(seconds), key});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        // ---- the soft phones' own codes ----
        case proc::P_SIPWorkPlaces::Workplaces:  // the workplaces, for dialling a colleague
            SelectList(p,
                       "SELECT UniKey, isOnLine, Phone, Comment, LastOnline, LastOffLine FROM SIPWorkPlaces "
                       "WHERE 1 = 1",
                       "Phone");
            return;
        case proc::P_SIPWorkPlaces::SetWorkplaceOnline: {  // a workplace goes on or off line; its first time
                                                           // adds it to the list
            const std::string phone = p.in("@Phone").asText().substr(0, 20);
            const bool on = p.in("@isOnLine").asBool();
            const Value now(p.now());
            if (p.db.query("SELECT UniKey FROM SIPWorkPlaces WHERE Phone = ?", {Value(phone)}).empty()) {
                p.db.exec(
                    "INSERT INTO SIPWorkPlaces (Phone, isOnLine, LastOnline, LastOffLine) VALUES (?, ?, ?, "
                    "?)",
                    {Value(phone), Value(on ? 1 : 0), on ? now : Value(), on ? Value() : now});
            } else {
                p.db.exec(on ? "UPDATE SIPWorkPlaces SET isOnLine = 1, LastOnline = ? WHERE Phone = ?"
                             : "UPDATE SIPWorkPlaces SET isOnLine = 0, LastOffLine = ? WHERE Phone = ?",
                          {now, Value(phone)});
            }
            return;
        }
        // ---- codes shared with the call recorder ----
        case proc::P_SIPWorkPlaces::CallBegins: {  // a call begins: its journal row (with the workplace's
                                                   // employee), whose key comes back
            auto rs = p.db.query(
                "INSERT INTO PhoneHistory (DateOfCall, Zakaz, isInOut, Phone, InnerPhone, PhoneKey, "
                "ChannelName, State, "
                "OrderSrc, WorkplaceUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                {Value(p.now()), KeyOrNull(p.in("@Zakaz")), Value(p.in("@isInOut").asBool() ? 1 : 0),
                 Value(p.in("@Phone").asText().substr(0, 20)), TextOrNull(p.in("@InnerPhone")),
                 KeyOrNull(p.in("@PhoneKey")), TextOrNull(p.in("@ChannelName")),
                 Value(p.in("@State").asInt()), KeyOrNull(p.in("@OrderSrc")), KeyOrNull(p.in("@UserKey"))});
            p.setOut("@UniKey", Value(rs.value("UniKey").asInt()));
            return;
        }
        // The call's course and its recording, as both telephony panels report them.
        case proc::P_SIPWorkPlaces::SetCallState:
            return SetCallState(p);
        case proc::P_SIPWorkPlaces::SetRecording:
            p.db.exec("UPDATE PhoneHistory SET FileName = ? WHERE UniKey = ?",
                      {TextOrNull(p.in("@FileName")), Value(p.in("@UniKey").asInt())});
            return;
        // The call and robot journals.
        case proc::P_SIPWorkPlaces::CallJournal:
            return CallJournal(p);
        case proc::P_SIPWorkPlaces::ClearCallJournal:
            p.db.exec("DELETE FROM PhoneHistory");
            return;
        case proc::P_SIPWorkPlaces::RobotJournal:
            return RobotJournal(p);
        case proc::P_SIPWorkPlaces::SetRobotState:
            return SetRobotState(p);
        case proc::P_SIPWorkPlaces::CallStateNames:
            p.setResult(
                p.db.query("SELECT UniKey, PhoneHistoryStateName FROM PhoneHistoryState ORDER BY UniKey"));
            return;
        case proc::P_SIPWorkPlaces::SetCallOrder:  // the order the call led to
            p.db.exec("UPDATE PhoneHistory SET Zakaz = ? WHERE UniKey = ?",
                      {KeyOrNull(p.in("@Zakaz")), Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_SIPWorkPlaces",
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
      {"@UserKey", Type::Int},
      {"@DateAnswer", Type::DateTime},
      {"@FileName", Type::Text},
      {"@Comment", Type::Text},
      {"@isOnLine", Type::Bool},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_SIPWorkPlaces::Workplaces, proc::P_SIPWorkPlaces::CallJournal,
                         proc::P_SIPWorkPlaces::RobotJournal, proc::P_SIPWorkPlaces::CallStateNames},
               .writes = {proc::P_SIPWorkPlaces::SetWorkplaceOnline, proc::P_SIPWorkPlaces::CallBegins,
                          proc::P_SIPWorkPlaces::SetCallState, proc::P_SIPWorkPlaces::ClearCallJournal,
                          proc::P_SIPWorkPlaces::SetCallOrder, proc::P_SIPWorkPlaces::SetRobotState,
                          proc::P_SIPWorkPlaces::SetRecording}}}};

}  // namespace
}  // namespace dorvik::procedures
