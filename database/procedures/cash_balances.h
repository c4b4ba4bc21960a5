// What a cash operation does to balances: a debit type adds its sum, a credit type takes
// it. A driver's balance is the sum of his operations; a client card and a contract keep
// their balances in their rows (orders spend from them as well), so an operation moves
// them by its own amount.
#pragma once

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// The signed amount of an operation row "I" whose type row is "T".
inline constexpr const char* kSignedSum = "CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END";

// Sets the driver's live balance from his operations.
inline void RestoreDriverBalance(db::ProcContext& p, long long driver) {
    if (driver <= 0)
        return;
    const db::Value balance =
        p.db.query(std::string("SELECT COALESCE(SUM(") + kSignedSum +
                       "), 0) AS s FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.DRIVER = ?",
                   {db::Value(driver)})["s"];
    const db::Value amount(balance.asCurrency());
    if (p.db.exec("UPDATE DriversPlace SET ActiveBalance = ? WHERE Driver = ?",
                  {amount, db::Value(driver)}) == 0)
        p.db.exec("INSERT INTO DriversPlace (Driver, ActiveBalance) VALUES (?, ?)",
                  {db::Value(driver), amount});
    // The drivers' server reloads changed drivers only.
    p.db.exec("UPDATE DRIVERS SET DateUpdate = ? WHERE UniKey = ?", {db::Value(p.now()), db::Value(driver)});
}

// Moves the balance kept in a row (a client card's, a contract's) by an amount, exactly.
inline void MoveRowBalance(db::ProcContext& p, const char* table, const char* column, long long key,
                           db::Currency amount) {
    if (key <= 0 || amount.units == 0)
        return;
    const std::string where = std::string(" FROM ") + table + " WHERE UniKey = ?";
    db::Recordset c = p.db.query(std::string("SELECT ") + column + " AS b" + where, {db::Value(key)});
    if (c.empty())
        return;
    const db::Currency now{c["b"].asCurrency().units + amount.units};
    p.db.exec(std::string("UPDATE ") + table + " SET " + column + " = ? WHERE UniKey = ?",
              {db::Value(now), db::Value(key)});
}

inline void MoveCardBalance(db::ProcContext& p, long long card, db::Currency amount) {
    MoveRowBalance(p, "Cards", "ActiveBalance", card, amount);
}

inline void MoveContractBalance(db::ProcContext& p, long long contract, db::Currency amount) {
    MoveRowBalance(p, "Contracts", "CurBalance", contract, amount);
}

// What one operation row books: the driver, the card and the contract, and its signed amount.
struct CashOwners {
    long long driver = 0, card = 0, contract = 0;
    db::Currency amount{};
};

inline CashOwners CashOwnersOf(db::ProcContext& p, long long key) {
    CashOwners o;
    db::Recordset r = p.db.query(
        std::string("SELECT I.DRIVER, I.Card, I.ALegalPerson, ") + kSignedSum +
            " AS Signed FROM CashIn I LEFT JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.UniKey = ?",
        {db::Value(key)});
    if (r.empty())
        return o;
    o.driver = r["DRIVER"].asInt();
    o.card = r["Card"].asInt();
    o.contract = r["ALegalPerson"].asInt();
    o.amount = r["Signed"].asCurrency();
    return o;
}

// Moves the balances an operation moved as `before` to where it moves them as `after`.
inline void RebookCash(db::ProcContext& p, const CashOwners& before, const CashOwners& after) {
    MoveCardBalance(p, before.card, db::Currency{-before.amount.units});
    MoveCardBalance(p, after.card, after.amount);
    MoveContractBalance(p, before.contract, db::Currency{-before.amount.units});
    MoveContractBalance(p, after.contract, after.amount);
    RestoreDriverBalance(p, before.driver);
    if (after.driver != before.driver)
        RestoreDriverBalance(p, after.driver);
}

// Deletes one operation and takes back what it did to the balances.
inline void DeleteCashOperation(db::ProcContext& p, long long key) {
    const CashOwners before = CashOwnersOf(p, key);
    p.db.exec("DELETE FROM CashIn WHERE UniKey = ?", {db::Value(key)});
    RebookCash(p, before, CashOwners{});
}

}  // namespace dorvik::procedures
