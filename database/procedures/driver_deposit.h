// The remaining deposit of a driver kept in his row: what the deposit types add less what
// they take back. The drivers' server checks balances against it, so the row is stamped.
#pragma once

namespace dorvik::procedures {

// Parameters: the moment of the change, the driver, the driver again.
inline constexpr const char* kStoreDriverDeposit =
    "UPDATE DRIVERS SET ZALOGSUMMA = (SELECT COALESCE(SUM(CASE WHEN T.DbKr = 2 THEN -Z.SUMMA ELSE Z.SUMMA "
    "END), 0) "
    "FROM Zalog Z LEFT JOIN ZalogType T ON T.UniKey = Z.TYPEOF WHERE Z.DRIVER = ?), DateUpdate = ? WHERE "
    "UniKey = ?";

}  // namespace dorvik::procedures
