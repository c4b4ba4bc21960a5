// What an order paid by a contract does to the contract's balance. A finished order (state
// 100) takes its non-cash price from the contract; the row remembers what it took and from
// which contract, so every later write of the order settles only the difference, in the
// caller's transaction.
#pragma once

#include "database/procedures/cash_balances.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// What the contract's company pays for a price: the price plus the contract's percent, to
// the nearest ten-thousandth.
inline db::Currency ContractPrice(db::ProcContext& p, long long contract, db::Currency price) {
    db::Recordset c = p.db.query("SELECT PercentForZakaz FROM Contracts WHERE UniKey = ?", {db::Value(contract)});
    if (c.empty()) return price;
    const double percent = c["PercentForZakaz"].asDouble();
    const long double units = static_cast<long double>(price.units) * (100.0L + percent) / 100.0L;
    return db::Currency{static_cast<std::int64_t>(units < 0 ? units - 0.5L : units + 0.5L)};
}

// Brings the contract balances in line with the order as it now stands; `removing` gives
// back what the order took (the order is about to be deleted).
inline void SettleContractOrder(db::ProcContext& p, long long order, bool removing = false) {
    db::Recordset r = p.db.query(
        "SELECT Contract, ZAKAZPLACE, Price, ContractCharge, ChargedContract FROM base WHERE UniKey = ?", {db::Value(order)});
    if (r.empty()) return;
    const long long contract = r["Contract"].isNull() ? 0 : r["Contract"].asInt();
    const long long charged = r["ChargedContract"].isNull() ? 0 : r["ChargedContract"].asInt();
    const db::Currency took = r["ContractCharge"].asCurrency();
    db::Currency due{};
    if (contract > 0) {
        const db::Currency price = ContractPrice(p, contract, r["Price"].asCurrency());
        // The acts and the journals show what the contract pays for the order.
        p.db.exec("UPDATE base SET ClearingPrice = ? WHERE UniKey = ?", {db::Value(price), db::Value(order)});
        if (!removing && r["ZAKAZPLACE"].asInt() == 100) due = price;
    }
    if (charged == contract && took == due) return;
    MoveContractBalance(p, charged, took);
    MoveContractBalance(p, contract, db::Currency{-due.units});
    p.db.exec("UPDATE base SET ContractCharge = ?, ChargedContract = ? WHERE UniKey = ?",
              {db::Value(due), due.units == 0 ? db::Value() : db::Value(contract), db::Value(order)});
}

}  // namespace dorvik::procedures
