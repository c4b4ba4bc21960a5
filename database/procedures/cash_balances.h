// What a cash operation does to balances: a debit type adds its sum, a credit type takes
// it. A driver's balance is the sum of his operations; a client card keeps its balance in
// its row (orders spend from it as well), so an operation moves it by its own amount.
#pragma once

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// The signed amount of an operation row "I" whose type row is "T".
inline constexpr const char* kSignedSum = "CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END";

// Sets the driver's live balance from his operations.
inline void RestoreDriverBalance(db::ProcContext& p, long long driver) {
    if (driver <= 0) return;
    const db::Value balance = p.db.query(std::string("SELECT COALESCE(SUM(") + kSignedSum +
                                             "), 0) AS s FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.DRIVER = ?",
                                         {db::Value(driver)})["s"];
    const db::Value amount(balance.asCurrency());
    if (p.db.exec("UPDATE DriversPlace SET ActiveBalance = ? WHERE Driver = ?", {amount, db::Value(driver)}) == 0)
        p.db.exec("INSERT INTO DriversPlace (Driver, ActiveBalance) VALUES (?, ?)", {db::Value(driver), amount});
    // The drivers' server reloads changed drivers only.
    p.db.exec("UPDATE DRIVERS SET DateUpdate = ? WHERE UniKey = ?", {db::Value(p.now()), db::Value(driver)});
}

// Moves a client card's balance by an amount, exactly.
inline void MoveCardBalance(db::ProcContext& p, long long card, db::Currency amount) {
    if (card <= 0 || amount.units == 0) return;
    db::Recordset c = p.db.query("SELECT ActiveBalance FROM Cards WHERE UniKey = ?", {db::Value(card)});
    if (c.empty()) return;
    const db::Currency now{c["ActiveBalance"].asCurrency().units + amount.units};
    p.db.exec("UPDATE Cards SET ActiveBalance = ? WHERE UniKey = ?", {db::Value(now), db::Value(card)});
}

}  // namespace dorvik::procedures
