// The soft lock of an order (LOCKBAS, which the drivers' server respects), the deletion of
// an order, and the marks that an operator or radio dispatcher has seen it.
#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

std::int64_t User(ProcContext& p) {
    const Value& u = p.in("@UNIKEY_USER");
    return !u.isNull() && u.asInt() > 0 ? u.asInt() : LockingUser(p);
}

// Granted when no live lock holds the order, or the user's own does. A lock whose
// session is gone is taken over.
void Lock(ProcContext& p) {
    const Value key(p.in("@UNIKEY").asInt());
    const std::int64_t user = User(p);
    const std::int64_t changed = p.db.exec(
        "UPDATE base SET LOCKBAS = 1, LockUser = ?, LockTime = ?, LockSession = ? "
        "WHERE UniKey = ? AND (LockUser = ? OR NOT " +
            HeldLockSql(p, "base") + ")",
        {Value(user), Value(p.now()), Value(LockSessionToken(p)), key, Value(user)});
    db::Recordset rs({"ret"});
    rs.addRow({Value(changed > 0 ? 1 : 0)});
    p.setResult(std::move(rs));
}

// Only the holder frees the lock.
void Unlock(ProcContext& p) {
    p.db.exec(
        "UPDATE base SET LOCKBAS = 0, LockUser = NULL, LockTime = NULL, LockSession = NULL "
        "WHERE UniKey = ? AND LockUser = ?",
        {Value(p.in("@UNIKEY").asInt()), Value(User(p))});
}

// Frees the lock whoever holds it: an unlock right of some console (A_UnLock, O_UnLock,
// R_UnLock...) is needed for it, so only that right, not any login, frees another user's
// order.
void ForceUnlock(ProcContext& p) {
    db::Recordset right = p.db.query(
        "SELECT 1 FROM ProfileRights pr JOIN Users u ON u.UserProfile = pr.Profile WHERE u.UniKey = ? "
        "AND LOWER(pr.SNameIn) LIKE '%\\_unlock' ESCAPE '\\' AND LOWER(pr.DNameIn) = 'enabled' AND pr.PValue "
        "= 1 LIMIT 1",
        {Value(User(p))});
    if (right.empty())
        throw db::DbError("Нет права разблокировать заказ");
    p.db.exec(
        "UPDATE base SET LOCKBAS = 0, LockUser = NULL, LockTime = NULL, LockSession = NULL WHERE UniKey = ?",
        {Value(p.in("@UNIKEY").asInt())});
}

void Delete(ProcContext& p) {
    const Value key(p.in("@UNIKEY").asInt());
    db::Recordset cur = p.db.query(
        "SELECT " + LiveLockColumn(p, "base") + " AS LOCKBAS, LockUser FROM base WHERE UniKey = ?", {key});
    if (cur.empty()) {
        p.setOut("@UNIKEY", Value(0));
        p.setOut("@Comment", Value("Заказ №" + std::to_string(key.asInt()) + " не найден"));
        return;
    }
    if (cur["LOCKBAS"].asInt() > 0 && cur["LockUser"].asInt() != User(p)) {
        p.setOut("@UNIKEY", Value(0));
        p.setOut("@Comment", Value("Заказ открыт другим сотрудником"));
        return;
    }
    // The contract gets back what the order took.
    SettleContractOrder(p, key.asInt(), true);
    for (const char* sql :
         {"DELETE FROM ComplexTrack WHERE Zakaz = ?", "DELETE FROM FineBase WHERE Zakaz = ?",
          "DELETE FROM ZakazOtherServices WHERE OrderKey = ?",
          "DELETE FROM OrderRequirementLink WHERE Zakaz = ?", "DELETE FROM HISTORY WHERE BaseKey = ?",
          "UPDATE PackCodes SET isUsed = 0, UseDate = NULL, Zakaz = NULL WHERE Zakaz = ?",
          "DELETE FROM base WHERE UniKey = ?"})
        p.db.exec(sql, {key});
    p.setOut("@UNIKEY", Value(1));
    p.setOut("@Comment", Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::LOCK_ROW::Lock:
            Lock(p);
            return;
        case proc::LOCK_ROW::Unlock:
            Unlock(p);
            return;
        case proc::LOCK_ROW::Delete:
            Delete(p);
            return;
        case proc::LOCK_ROW::SeenByOperator:
            p.db.exec("UPDATE base SET V_OPERATOR = 1 WHERE UniKey = ?", {Value(p.in("@UNIKEY").asInt())});
            return;
        case proc::LOCK_ROW::SeenByRadio:
            p.db.exec("UPDATE base SET V_RADIST = 1 WHERE UniKey = ?", {Value(p.in("@UNIKEY").asInt())});
            return;
        case proc::LOCK_ROW::ForceUnlock:
            ForceUnlock(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"LOCK_ROW",
     {{"@R", Type::Int},
      {"@UNIKEY", Type::Int, db::Direction::InOut},
      {"@UNIKEY_USER", Type::Int},
      {"@Comment", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.writes = {proc::LOCK_ROW::Lock, proc::LOCK_ROW::Unlock, proc::LOCK_ROW::Delete,
                          proc::LOCK_ROW::SeenByOperator, proc::LOCK_ROW::SeenByRadio,
                          proc::LOCK_ROW::ForceUnlock}}}};

}  // namespace
}  // namespace dorvik::procedures
