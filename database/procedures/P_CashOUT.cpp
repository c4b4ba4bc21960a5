// Payments out to clients' phone accounts. The desktop program queues them in state 1; an
// outside sender moves them on. Sending again and cancelling are allowed only in the
// states the screens allow them in, also when two workplaces act at once.
#include "database/procedures/codes/P_CashOUT.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/phone_carrier.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the queue of payments and guards their changes of state. Add puts a payment in with state
// 1, and SendAgain and Cancel both go through Move, which changes the state under a condition.
// List and One share this SELECT, so both return the same columns. The joins sit inside a
// subselect, which lets conditions and sorting use plain output names such as DateCreate or UNIKEY
// without table aliases. The LEFT JOINs keep a payment that has no order, user or discount.
const char* kPayments =
    "SELECT * FROM (SELECT O.UniKey AS UNIKEY, O.Phone, O.PhoneKey, O.SUMMA, O.pattern_id, O.State, "
    "S.TypeName, O.DateCreate, "
    "O.DateUpdate, O.DateProcess, UC.FIO AS UserCreatedFIO, UU.FIO AS UserUpdatedFIO, O.COMMENT, O.OrderKey, "
    "B.DateIn AS DATEIN, "
    "B.FullTrace AS OrderFullTrace, O.DiscountPhone, DR.DiscountName, DP.DiscountPercent, "
    "DP.DiscountSum FROM CashOut O LEFT JOIN CashOutState S ON S.UniKey = O.State "
    "LEFT JOIN Users UC ON UC.UniKey = O.CreateUser LEFT JOIN Users UU ON UU.UniKey = O.UpdateUser "
    "LEFT JOIN base B ON B.UniKey = O.OrderKey LEFT JOIN DiscountPhone DP ON DP.UniKey = O.DiscountPhone "
    "LEFT JOIN Discount DR ON DR.UniKey = DP.Discount) ppp WHERE 1=1";

// Moves a payment to `to` when it is in one of the states `from`; the database refuses otherwise.
void Move(ProcContext& p, int to, const char* from, const char* refusal) {
    // The state is tested and changed in one UPDATE, so no other workplace can slip in between. If
    // two users send a payment in state 4 again, the first turns it into 1; the second then finds
    // 1, which is not in "0, 4, 5", changes no row and gets the refusal. An unknown key ends in
    // the same refusal. The text of `from` becomes part of the statement, so it has to stay a
    // literal list written in this code.
    if (p.db.exec(
            std::string("UPDATE CashOut SET State = ?, DateUpdate = ? WHERE UniKey = ? AND State IN (") +
                from + ")",
            {Value(to), Value(p.now()), Value(p.in("@UniKey").asInt())}) == 0)
        throw db::DbError(refusal);
}

void Body(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_CashOUT::List:
            SelectList(p, kPayments, "DateCreate DESC");
            return;
        case proc::P_CashOUT::Change:
            // Only the comment and the marks of who changed it and when are written; the sum, the
            // phone and the state stay as they were.
            p.db.exec(
                "UPDATE CashOut SET COMMENT = ?, UpdateUser = ?, DateUpdate = ? WHERE UniKey = ?",
                {Value(p.in("@COMMENT").asText()), KeyOrNull(p.in("@UpdateUser")), Value(p.now()), key});
            return;
        case proc::P_CashOUT::Add: {
            if (p.in("@SUMMA").asCurrency().units == 0)
                throw db::DbError("Не введена сумма!");
            // The typed number in @Phone is not enough: the payment needs the key of a phone
            // entry, and both are stored.
            if (KeyOrNull(p.in("@Phonekey")).isNull())
                throw db::DbError("Не выбран номер телефона или он отсутствует в справочнике!");
            // An empty pattern is stored as NULL, not as empty text.
            const Value pattern =
                p.in("@pattern_id").asText().empty() ? Value() : Value(p.in("@pattern_id").asText());
            // State 1 is fixed in the statement, so a caller cannot choose another starting state.
            // RETURNING gives the key of this very row even when several workplaces add payments
            // at once.
            p.setOut("@UniKey", p.db.query("INSERT INTO CashOut (Phone, PhoneKey, SUMMA, pattern_id, State, "
                                           "DateCreate, CreateUser, COMMENT) "
                                           "VALUES (?, ?, ?, ?, 1, ?, ?, ?) RETURNING UniKey",
                                           {Value(p.in("@Phone").asText()), KeyOrNull(p.in("@Phonekey")),
                                            Value(p.in("@SUMMA").asCurrency()), pattern, Value(p.now()),
                                            KeyOrNull(p.in("@CreateUser")),
                                            Value(p.in("@COMMENT").asText())})["UniKey"]);
            return;
        }
        case proc::P_CashOUT::Delete:
            p.db.exec("DELETE FROM CashOut WHERE UniKey = ?", {key});
            return;
        case proc::P_CashOUT::One:
            // The condition can simply be appended because kPayments ends in WHERE 1=1 and gives
            // the key the name UNIKEY.
            p.setResult(p.db.query(std::string(kPayments) + " AND UNIKEY = ?", {key}));
            return;
        case proc::P_CashOUT::SendAgain:
            // State 1 is missing from the allowed ones, so a payment already queued is not queued
            // again.
            return Move(p, 1, "0, 4, 5", "Повтор отправки в этом состоянии платежа невозможен");
        case proc::P_CashOUT::Cancel:
            // State 3 is in neither list, so a cancelled payment can be neither cancelled twice
            // nor sent again.
            return Move(p, 3, "0, 1", "Отмена платежа в этом состоянии невозможна");
        case proc::P_CashOUT::StateNames:
            p.setResult(p.db.query("SELECT UniKey, TypeName FROM CashOutState ORDER BY UniKey"));
            return;
        case proc::P_CashOUT::CarrierOfPhone: {
            // The phone is first resolved to a carrier key, then the key to its name and pattern;
            // a key with no PhoneOperators row gives an empty result.
            const long long carrier = CarrierOf(p, p.in("@Phone").asText());
            p.setResult(
                p.db.query("SELECT OperatorPatternId, OperatorName FROM PhoneOperators WHERE UniKey = ?",
                           {Value(carrier)}));
            return;
        }
        default:
            p.unknownCode();
    }
}

// @UniKey, which Body reads and sets, is not spelled out here: it comes with ListParams.
const db::RegisterProcedure reg{
    {"P_CashOUT",
     ListParams({{"@COMMENT", Type::Text},
                 {"@UpdateUser", Type::Int},
                 {"@CreateUser", Type::Int},
                 {"@SUMMA", Type::Currency},
                 {"@Phonekey", Type::Int},
                 {"@Phone", Type::Text},
                 {"@pattern_id", Type::Text},
                 {"@State", Type::Int}}),
     Body,
     db::Codes{.reads = {proc::P_CashOUT::List, proc::P_CashOUT::One, proc::P_CashOUT::StateNames,
                         proc::P_CashOUT::CarrierOfPhone},
               .writes = {proc::P_CashOUT::Change, proc::P_CashOUT::Add, proc::P_CashOUT::Delete,
                          proc::P_CashOUT::SendAgain, proc::P_CashOUT::Cancel}}}};

}  // namespace
}  // namespace dorvik::procedures
