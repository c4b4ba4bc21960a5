// What an order paid by a contract does to the contract's balance. A finished order (state
// 100) takes its non-cash price from the contract; the row remembers what it took and from
// which contract, so every later write of the order settles only the difference, in the
// caller's transaction.
#pragma once

#include <string>
#include <vector>

#include "database/procedures/cash_balances.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// What the contract's company pays for a price: the price plus the contract's percent, to
// the nearest ten-thousandth.
inline db::Currency ContractPrice(db::ProcContext& p, long long contract, db::Currency price) {
    db::Recordset c =
        p.db.query("SELECT PercentForZakaz FROM Contracts WHERE UniKey = ?", {db::Value(contract)});
    if (c.empty())
        return price;
    const double percent = c["PercentForZakaz"].asDouble();
    const long double units = static_cast<long double>(price.units) * (100.0L + percent) / 100.0L;
    return db::Currency{static_cast<std::int64_t>(units < 0 ? units - 0.5L : units + 0.5L)};
}

// Brings the contract balances in line with the order as it now stands; `removing` gives
// back what the order took (the order is about to be deleted). Every road that writes an
// order's state comes through here, so here a closed order gets the moment it was closed
// when the road gave none (the driver's close gives his own), and an order opened again
// loses it: the drivers' server names a driver's last closed order by it.
inline void SettleContractOrder(db::ProcContext& p, long long order, bool removing = false) {
    db::Recordset r = p.db.query(
        "SELECT Contract, ZAKAZPLACE, Price, ContractCharge, ChargedContract, DateEnd FROM base WHERE UniKey "
        "= ?",
        {db::Value(order)});
    if (r.empty())
        return;
    const bool closed = r["ZAKAZPLACE"].asInt() == proc::ZakazPlace::Closed;
    if (!removing && closed == r["DateEnd"].isNull())
        p.db.exec("UPDATE base SET DateEnd = ? WHERE UniKey = ?",
                  {closed ? db::Value(p.now()) : db::Value(), db::Value(order)});
    const long long contract = r["Contract"].isNull() ? 0 : r["Contract"].asInt();
    const long long charged = r["ChargedContract"].isNull() ? 0 : r["ChargedContract"].asInt();
    const db::Currency took = r["ContractCharge"].asCurrency();
    db::Currency due{};
    if (contract > 0) {
        const db::Currency price = ContractPrice(p, contract, r["Price"].asCurrency());
        // The acts and the journals show what the contract pays for the order.
        p.db.exec("UPDATE base SET ClearingPrice = ? WHERE UniKey = ?", {db::Value(price), db::Value(order)});
        if (!removing && r["ZAKAZPLACE"].asInt() == proc::ZakazPlace::Closed)
            due = price;
    }
    if (charged == contract && took == due)
        return;
    MoveContractBalance(p, charged, took);
    MoveContractBalance(p, contract, db::Currency{-due.units});
    p.db.exec("UPDATE base SET ContractCharge = ?, ChargedContract = ? WHERE UniKey = ?",
              {db::Value(due), due.units == 0 ? db::Value() : db::Value(contract), db::Value(order)});
}

// What a contract's balance is made of: its cash operations (a debit type adds, a credit
// type takes) less what its finished orders took. Stores it and returns it.
inline db::Currency RestoreContractBalance(db::ProcContext& p, long long contract) {
    const db::Value key(contract);
    const db::Currency paid =
        p.db.query(
                std::string("SELECT COALESCE(SUM(") + kSignedSum +
                    "), 0) AS s FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.ALegalPerson = ?",
                {key})["s"]
            .asCurrency();
    const db::Currency spent =
        p.db.query("SELECT COALESCE(SUM(ContractCharge), 0) AS s FROM base WHERE ChargedContract = ?",
                   {key})["s"]
            .asCurrency();
    const db::Currency balance{paid.units - spent.units};
    p.db.exec("UPDATE Contracts SET CurBalance = ? WHERE UniKey = ?", {db::Value(balance), key});
    return balance;
}

// The orders a change is about to touch, chosen before it runs: the change may move them
// out of its own condition.
inline std::vector<long long> OrdersWhere(db::ProcContext& p, const std::string& where,
                                          const std::vector<db::Value>& args) {
    std::vector<long long> keys;
    db::Recordset r = p.db.query("SELECT UniKey FROM base WHERE " + where, args);
    for (std::size_t i = 0; i < r.recordCount(); ++i) keys.push_back(r.row(i)[0].asInt());
    return keys;
}

inline void SettleContractOrders(db::ProcContext& p, const std::vector<long long>& orders) {
    for (long long order : orders) SettleContractOrder(p, order);
}

}  // namespace dorvik::procedures
