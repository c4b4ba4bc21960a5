// Deposits of drivers and their types.
#include "database/procedures/codes/P_zalog.h"
#include "database/procedures/driver_deposit.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps drivers' deposit entries in Zalog and their types in ZalogType, with Body choosing the
// operation by the @R code. Save, Add and Delete first change the entry and then call StoreDeposit
// for the driver concerned; operations on types do not touch it. @UniKey is shared: it names the
// entry or type to work on, and brings back a new key after Add and AddType or a usage count after
// DeleteType. A null @User stays null in the stored row instead of turning into a number.
Value User(const ProcContext& p) {
    return p.in("@User").isNull() ? Value() : Value(p.in("@User").asInt());
}

// Shared by AddType and SaveType, which call it before their SQL, so a refused type leaves the
// table unchanged. A @DbKr of 0 counts as not chosen.
void CheckType(const ProcContext& p) {
    if (p.in("@NameZalog").asText().empty())
        throw db::DbError("Не введено наименование!");
    if (p.in("@DbKr").asInt() == 0)
        throw db::DbError("Не введен тип операции!");
}

// Runs after the change to Zalog, so the statement sees the new state of the entries. The driver
// is bound twice, around the time, and this order has to match the placeholders of
// kStoreDriverDeposit.
void StoreDeposit(ProcContext& p, const Value& driver) {
    p.db.exec(kStoreDriverDeposit, {driver, Value(p.now()), driver});
}

void Body(ProcContext& p) {
    const Value now(p.now());
    switch (p.R()) {
        case proc::P_zalog::Entries:  // a driver's deposit entries
            // LEFT JOINs keep entries whose type or user is missing. UniKey settles equal dates:
            // of entries 7 and 9 on the same DATEOF, 9 comes first.
            p.setResult(
                p.db.query("SELECT Z.UniKey AS UNIKEY, Z.DATEOF, Z.SUMMA, Z.TYPEOF, T.NameZalog, "
                           "Z.DateCreate, Z.DateUpdate, "
                           "UC.FIO AS CreateFIO, UU.FIO AS UpdateFIO FROM Zalog Z LEFT JOIN ZalogType T ON "
                           "T.UniKey = Z.TYPEOF "
                           "LEFT JOIN Users UC ON UC.UniKey = Z.UserCreate LEFT JOIN Users UU ON UU.UniKey = "
                           "Z.UserUpdate "
                           "WHERE Z.DRIVER = ? ORDER BY Z.DATEOF DESC, Z.UniKey DESC",
                           {Value(p.in("@DRIVER").asInt())}));
            return;
        case proc::P_zalog::Save: {
            const Value driver(p.in("@DRIVER").asInt());
            // The driver is part of the condition, so an entry cannot be edited under another
            // driver's key. If nothing matches, no row changes, yet StoreDeposit still runs for
            // @DRIVER.
            p.db.exec(
                "UPDATE Zalog SET DATEOF = ?, SUMMA = ?, TYPEOF = ?, DateUpdate = ?, UserUpdate = ? WHERE "
                "UniKey = ? AND DRIVER = ?",
                {Value(p.in("@DATEOF").asDateTime()), Value(p.in("@SUMMA").asCurrency()),
                 Value(p.in("@TYPEOF").asInt()), now, User(p), Value(p.in("@UniKey").asInt()), driver});
            StoreDeposit(p, driver);
            return;
        }
        case proc::P_zalog::Add: {
            const Value driver(p.in("@DRIVER").asInt());
            // Only the creation stamp is written here; DateUpdate and UserUpdate are filled by
            // Save.
            db::Recordset r = p.db.query(
                "INSERT INTO Zalog (DRIVER, DATEOF, SUMMA, TYPEOF, DateCreate, UserCreate) VALUES (?, ?, ?, "
                "?, ?, ?) RETURNING UniKey",
                {driver, Value(p.in("@DATEOF").asDateTime()), Value(p.in("@SUMMA").asCurrency()),
                 Value(p.in("@TYPEOF").asInt()), now, User(p)});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            StoreDeposit(p, driver);
            return;
        }
        case proc::P_zalog::Delete: {
            // The driver is read from the entry before it is deleted, because afterwards nothing
            // would tell whose deposit to store. @DRIVER is not consulted for this operation.
            db::Recordset z =
                p.db.query("SELECT DRIVER FROM Zalog WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            // An entry that is already gone ends the call quietly, with no deposit stored.
            if (z.empty())
                return;
            p.db.exec("DELETE FROM Zalog WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            StoreDeposit(p, Value(z["DRIVER"].asInt()));
            return;
        }
        case proc::P_zalog::Types:
            p.setResult(
                p.db.query("SELECT Z.UniKey, Z.NameZalog, Z.DbKr, K.DbKrName FROM ZalogType Z "
                           "LEFT JOIN DbKr K ON K.UniKey = Z.DbKr ORDER BY Z.UniKey"));
            return;
        case proc::P_zalog::AddType:
            CheckType(p);
            // The caller gets the key of the new type in the same parameter that names a type for
            // SaveType and DeleteType.
            p.setOut(
                "@UniKey",
                p.db.query("INSERT INTO ZalogType (NameZalog, DbKr) VALUES (?, ?) RETURNING UniKey",
                           {Value(p.in("@NameZalog").asText()), Value(p.in("@DbKr").asInt())})["UniKey"]);
            return;
        case proc::P_zalog::SaveType:
            CheckType(p);
            p.db.exec("UPDATE ZalogType SET NameZalog = ?, DbKr = ? WHERE UniKey = ?",
                      {Value(p.in("@NameZalog").asText()), Value(p.in("@DbKr").asInt()),
                       Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_zalog::DeleteType: {  // deletes an unused type; else the number of entries that use it
            // The key is copied out first, since @UniKey is overwritten with the count below.
            const Value key(p.in("@UniKey").asInt());
            const Value uses = p.db.query("SELECT COUNT(*) AS n FROM Zalog WHERE TYPEOF = ?", {key})["n"];
            if (uses.asInt() == 0)
                p.db.exec("DELETE FROM ZalogType WHERE UniKey = ?", {key});
            // For type 5 used by three entries the row stays and @UniKey returns 3; for an unused
            // type the row is deleted and it returns 0.
            p.setOut("@UniKey", Value(uses.asInt()));
            return;
        }
        default:
            p.unknownCode();
    }
}

// One parameter list serves all the operations, and each reads just the ones it needs. @UniKey has
// to be InOut because Add, AddType and DeleteType answer through it.
const db::RegisterProcedure reg{
    {"P_zalog",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@DRIVER", Type::Int},
      {"@DATEOF", Type::DateTime},
      {"@SUMMA", Type::Currency},
      {"@TYPEOF", Type::Int},
      {"@User", Type::Int},
      {"@NameZalog", Type::Text},
      {"@DbKr", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_zalog::Entries, proc::P_zalog::Types},
               .writes = {proc::P_zalog::Save, proc::P_zalog::Add, proc::P_zalog::Delete,
                          proc::P_zalog::AddType, proc::P_zalog::SaveType, proc::P_zalog::DeleteType}}}};

}  // namespace
}  // namespace dorvik::procedures
