// Contracts of legal persons: the lists, one contract, its writes and the recount of its balance.
#include "database/procedures/codes/P_Contracts.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the contracts of legal persons: Create makes an almost empty row, Save fills it from the
// card, and Delete refuses while other tables use it. These columns are both the parameters of the
// card and what Save writes, and Save addresses one of them by its index, so their order matters.
// LegalPerson is not among them: it is set in Create, and Save cannot move a contract to another
// person.
const std::vector<ColumnDecl> kColumns = {
    {"Num", Kind::Text},
    {"DateBegin", Kind::Time},
    {"DateEnd", Kind::Time},
    {"Comments", Kind::Text},
    {"ContractType", Kind::Whole},
    {"CreditSum", Kind::Money},
    {"PercentForZakaz", Kind::Number},
    {"RateDefault", Kind::Key},
    {"ContractEnabled", Kind::Flag},
};

// Ends without a WHERE because List and One each add their own. The inner join leaves out a
// contract whose legal person has no row.
const char* kRow =
    "SELECT C.UniKey, C.Num, C.DateBegin, C.DateEnd, C.ContractEnabled, C.ContractType, C.CreditSum, "
    "C.PercentForZakaz, "
    "C.RateDefault, C.Comments, C.CurBalance, C.CreateDate, C.LastUpdate, LL.UniKey AS LegalPerson, "
    "LL.UniKey AS ALegalPerson, LL.OrgName FROM Contracts C JOIN LegalPerson LL ON LL.UniKey = "
    "C.LegalPerson ";

// The key as second sort column gives contracts begun on the same day a steady order.
void List(ProcContext& p) {
    Select list{std::string(kRow) + "WHERE 1=1"};
    SelectList(p, list.andIf("C.LegalPerson = ?", GivenInt(p.in("@ALegalPerson"))), "C.DateBegin, C.UniKey");
}

// A new, empty contract of a legal person, begun today, for the card to fill.
void Create(ProcContext& p) {
    int y, mo, d, h, mi, s;
    // The current time is split and only year, month and day are put back, so a contract made at
    // 14:35 begins at the start of that day, while CreateDate and LastUpdate keep the full time.
    p.now().ToCivil(y, mo, d, h, mi, s);
    const long long key =
        p.db.query(
                "INSERT INTO Contracts (LegalPerson, Num, DateBegin, CreateDate, LastUpdate) VALUES (?, '', "
                "?, ?, ?) "
                "RETURNING UniKey",
                {Value(p.in("@ALegalPerson").asInt()), Value(db::DateTime::FromCivil(y, mo, d)),
                 Value(p.now()), Value(p.now())})["UniKey"]
            .asInt();
    p.setOut("@UniKey", Value(key));
}

void Save(ProcContext& p) {
    // The values run parallel to kColumns, so index 5 below is CreditSum, counting Num as 0 and
    // ContractType as 4. A column inserted before it would make the reset hit the wrong value.
    // With contract type 0, a credit of 1000 sent by the card is stored as 0.
    std::vector<Value> v = ColumnValues(p, kColumns);
    // A prepaid contract has no credit.
    if (p.in("@ContractType").asInt() == 0)
        v[5] = Value(db::Currency{});
    // LastUpdate is passed apart from the card's columns, so it is the server's time and not a
    // value from the caller.
    UpdateWith(p, "Contracts", kColumns, std::move(v), {{"LastUpdate", Value(p.now())}}, "UniKey = ?",
               {Value(p.in("@UniKey").asInt())});
}

// A contract that paid for something stays: its orders, PIN packs and acts refer to it.
void Delete(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    // Each entry pairs a query that finds one dependent row with the reason shown to the user. A
    // further table that refers to contracts needs its own entry.
    struct Child {
        const char* sql;
        const char* reason;
    } children[] = {
        {"SELECT 1 FROM base WHERE Contract = ? LIMIT 1", "По договору есть заказы. Удаление невозможно."},
        {"SELECT 1 FROM CodePacks WHERE Contract = ? LIMIT 1",
         "У договора есть пачки PIN кодов. Удаление невозможно."},
        {"SELECT 1 FROM Acts WHERE Contract = ? LIMIT 1", "По договору выписаны акты. Удаление невозможно."},
    };
    // The first match ends the check: a contract with both orders and acts reports just the
    // orders.
    for (const Child& c : children)
        if (!p.db.query(c.sql, {key}).empty()) {
            // The refusal comes back as text in @SelectOrder and not as an error, so the caller
            // has to read that parameter to learn whether the contract is gone.
            p.setOut("@SelectOrder", Value(c.reason));
            return;
        }
    p.db.exec("DELETE FROM Contracts WHERE UniKey = ?", {key});
    // The parameter goes both ways, so it is cleared after a deletion; otherwise the caller's own
    // text could pass for a refusal.
    p.setOut("@SelectOrder", Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Contracts::List:
            List(p);
            return;
        case proc::P_Contracts::Save:
            Save(p);
            return;
        case proc::P_Contracts::Create:
            Create(p);
            return;
        case proc::P_Contracts::Delete:
            Delete(p);
            return;
        case proc::P_Contracts::One:  // one contract with its legal person
            p.setResult(
                p.db.query(std::string(kRow) + "WHERE C.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Contracts::Recount: {  // the balance counted afresh from the contract's operations and
                                            // orders
            const long long key = p.in("@UniKey").asInt();
            // An unknown key gives a zero balance without starting the recount.
            const bool known = !p.db.query("SELECT 1 FROM Contracts WHERE UniKey = ?", {Value(key)}).empty();
            // The balance travels in @CreditSum, which on Save carries the credit limit instead.
            p.setOut("@CreditSum", Value(known ? RestoreContractBalance(p, key) : db::Currency{}));
            return;
        }
        case proc::P_Contracts::Pick:  // contracts of every legal person, for the pickers
            // Disabled contracts are not filtered out by this text; ContractEnabled is returned so
            // that the caller can tell them apart.
            SelectList(
                p,
                "SELECT C.UniKey, C.ContractEnabled, C.Num, LL.OrgName, LL.Address, C.DateBegin, C.DateEnd, "
                "C.Comments AS COMMENTS, C.ContractType, C.CurBalance, C.CreditSum, C.PercentForZakaz, "
                "C.RateDefault, "
                "LL.UniKey AS ALegalPerson FROM Contracts C JOIN LegalPerson LL ON LL.UniKey = C.LegalPerson "
                "WHERE 1=1",
                "LL.OrgName");
            return;
        default:
            p.unknownCode();
    }
}

// @CreditSum is declared here as well as in kColumns because Recount returns its result through
// it.
const db::RegisterProcedure reg{
    {"P_Contracts",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@ALegalPerson", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut},
                 {"@CreditSum", Type::Currency, db::Direction::InOut}},
                kColumns),
     Body,
     db::Codes{.reads = {proc::P_Contracts::List, proc::P_Contracts::One, proc::P_Contracts::Pick},
               .writes = {proc::P_Contracts::Save, proc::P_Contracts::Create, proc::P_Contracts::Delete,
                          proc::P_Contracts::Recount}}}};

}  // namespace
}  // namespace dorvik::procedures
