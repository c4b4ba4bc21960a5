// Deposits of drivers and their types.
#include "database/procedures/driver_deposit.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

Value User(const ProcContext& p) { return p.in("@User").isNull() ? Value() : Value(p.in("@User").asInt()); }

void StoreDeposit(ProcContext& p, const Value& driver) { p.db.exec(kStoreDriverDeposit, {driver, Value(p.now()), driver}); }

void Body(ProcContext& p) {
    const Value now(p.now());
    switch (p.R()) {
        case 1:  // a driver's deposit entries
            p.setResult(p.db.query(
                "SELECT Z.UniKey AS UNIKEY, Z.DATEOF, Z.SUMMA, Z.TYPEOF, T.NameZalog, Z.DateCreate, Z.DateUpdate, "
                "UC.FIO AS CreateFIO, UU.FIO AS UpdateFIO FROM Zalog Z LEFT JOIN ZalogType T ON T.UniKey = Z.TYPEOF "
                "LEFT JOIN Users UC ON UC.UniKey = Z.UserCreate LEFT JOIN Users UU ON UU.UniKey = Z.UserUpdate "
                "WHERE Z.DRIVER = ? ORDER BY Z.DATEOF DESC, Z.UniKey DESC",
                {Value(p.in("@DRIVER").asInt())}));
            return;
        case 2: {
            const Value driver(p.in("@DRIVER").asInt());
            p.db.exec("UPDATE Zalog SET DATEOF = ?, SUMMA = ?, TYPEOF = ?, DateUpdate = ?, UserUpdate = ? WHERE UniKey = ? AND DRIVER = ?",
                      {Value(p.in("@DATEOF").asDateTime()), Value(p.in("@SUMMA").asCurrency()), Value(p.in("@TYPEOF").asInt()),
                       now, User(p), Value(p.in("@UniKey").asInt()), driver});
            StoreDeposit(p, driver);
            return;
        }
        case 3: {
            const Value driver(p.in("@DRIVER").asInt());
            db::Recordset r = p.db.query(
                "INSERT INTO Zalog (DRIVER, DATEOF, SUMMA, TYPEOF, DateCreate, UserCreate) VALUES (?, ?, ?, ?, ?, ?) RETURNING UniKey",
                {driver, Value(p.in("@DATEOF").asDateTime()), Value(p.in("@SUMMA").asCurrency()), Value(p.in("@TYPEOF").asInt()),
                 now, User(p)});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            StoreDeposit(p, driver);
            return;
        }
        case 4: {
            db::Recordset z = p.db.query("SELECT DRIVER FROM Zalog WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            if (z.empty()) return;
            p.db.exec("DELETE FROM Zalog WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            StoreDeposit(p, Value(z["DRIVER"].asInt()));
            return;
        }
        case 5:
            p.setResult(p.db.query("SELECT UniKey, NameZalog, DbKr FROM ZalogType ORDER BY UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_zalog",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@DRIVER", Type::Int},
                                  {"@DATEOF", Type::DateTime},
                                  {"@SUMMA", Type::Currency},
                                  {"@TYPEOF", Type::Int},
                                  {"@User", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 5}}};

}  // namespace
}  // namespace dorvik::procedures
