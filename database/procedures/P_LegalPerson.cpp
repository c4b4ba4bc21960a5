// Legal persons (counterparties): the list, one card, its writes, the duplicate check, and
// what the order card reads of a contract's company.
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/backends.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The requisites the card writes; the web password is handled apart.
const std::vector<ColumnDecl> kColumns = {
    {"OrgName", Kind::Text},  {"OrgNameFull", Kind::Text},  {"KPP", Kind::Text},
    {"INN", Kind::Text},      {"AddressReal", Kind::Text},  {"Address", Kind::Text},
    {"BOSS", Kind::Text},     {"Comments", Kind::Text},     {"email", Kind::Text},
    {"BankName", Kind::Text}, {"BankDeposite", Kind::Text}, {"BankBIK", Kind::Text},
    {"BankKorr", Kind::Text}, {"WEBLogin", Kind::Text},     {"IsOwnOrg", Kind::Flag},
};

// A legal person is active while it is one of ours, has no contract yet, or has a contract
// in force: not suspended and not ended (an open end never ends).
const char* kActive =
    " AND (LP.IsOwnOrg = 1 OR NOT EXISTS (SELECT 1 FROM Contracts A WHERE A.LegalPerson = LP.UniKey) OR "
    "EXISTS "
    "(SELECT 1 FROM Contracts A WHERE A.LegalPerson = LP.UniKey AND A.ContractEnabled = 0 AND "
    "(A.DateEnd IS NULL OR A.DateEnd >= ?)))";

void List(ProcContext& p) {
    std::string sql =
        "SELECT LP.UniKey AS UNIKEY, LP.IsOwnOrg, LP.OrgName, LP.OrgNameFull, LP.INN, LP.KPP, LP.Address, "
        "LP.AddressReal, "
        "LP.email, LP.BOSS, LP.CreateDate, LP.LastUpdate FROM LegalPerson LP WHERE 1=1";
    std::vector<Value> args;
    if (p.in("@isOnlyActive").asInt() == 1) {
        sql += kActive;
        int y, mo, d, h, mi, s;
        p.now().ToCivil(y, mo, d, h, mi, s);
        args.push_back(Value(db::DateTime::FromCivil(y, mo, d)));
    }
    sql += p.in("@Filter").asText();
    SelectList(p, sql, "LP.OrgName", args);
}

void Card(ProcContext& p) {
    p.setResult(p.db.query(
        "SELECT LP.UniKey, LP.OrgName, LP.OrgNameFull, LP.INN, LP.KPP, LP.Address, LP.AddressReal, LP.BOSS, "
        "LP.email, "
        "LP.BankName, LP.BankDeposite, LP.BankBIK, LP.BankKorr, LP.WEBLogin, "
        "CASE WHEN LP.WEBPassword IS NULL OR LP.WEBPassword = '' THEN 0 ELSE 1 END AS HasWEBPassword, "
        "LP.Comments, "
        "LP.IsOwnOrg, LP.CreateDate, LP.LastUpdate, UC.FIO AS UserCreatedFIO, UU.FIO AS UserUpdatedFIO "
        "FROM LegalPerson LP LEFT JOIN Users UC ON UC.UniKey = LP.UserCreated LEFT JOIN Users UU ON "
        "UU.UniKey = LP.UserUpdated "
        "WHERE LP.UniKey = ?",
        {Value(p.in("@UniKey").asInt())}));
}

// A web password typed in the card is kept as a salted verifier; nothing typed keeps the
// stored one.
void StorePassword(ProcContext& p, long long key) {
    const std::string typed = p.in("@WEBPassword").asText();
    if (typed.empty())
        return;
    p.db.exec("UPDATE LegalPerson SET WEBPassword = ? WHERE UniKey = ?",
              {Value(db::ScramSha256Verifier(typed)), Value(key)});
}

void Save(ProcContext& p, bool isNew) {
    const Value user =
        p.in("@CurrentUserUniKey").isNull() ? Value() : Value(p.in("@CurrentUserUniKey").asInt());
    long long key = p.in("@UniKey").asInt();
    if (isNew) {
        key = InsertRow(p, "LegalPerson", kColumns,
                        {{"CreateDate", Value(p.now())},
                         {"LastUpdate", Value(p.now())},
                         {"UserCreated", user},
                         {"UserUpdated", user}},
                        "UniKey");
        p.setOut("@UniKey", Value(key));
    } else {
        UpdateRow(p, "LegalPerson", kColumns, {{"LastUpdate", Value(p.now())}, {"UserUpdated", user}},
                  "UniKey = ?", {Value(key)});
    }
    StorePassword(p, key);
}

// A legal person with contracts is not deleted: the contracts carry its payments and acts.
void Delete(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    if (!p.db.query("SELECT 1 FROM Contracts WHERE LegalPerson = ? LIMIT 1", {key}).empty()) {
        p.setOut("@Reason", Value("У контрагента есть договоры. Сначала удалите договоры."));
        return;
    }
    p.db.exec("DELETE FROM LegalPerson WHERE UniKey = ?", {key});
    p.setOut("@Reason", Value());
}

// Another legal person with the same taxpayer number and registration reason code.
void Duplicate(ProcContext& p) {
    std::string inn;
    for (char c : p.in("@INN").asText())
        if (c != '_' && c != ' ')
            inn += c;
    db::Recordset r = p.db.query(
        "SELECT COUNT(*) AS n FROM LegalPerson WHERE INN = ? AND COALESCE(KPP, '') = ? AND UniKey <> ?",
        {Value(inn), Value(p.in("@KPP").asText()), Value(p.in("@UNIKEY").asInt())});
    db::Recordset out({"ret"});
    out.addRow({Value(r["n"].asInt() > 0 ? 1 : 0)});
    p.setResult(std::move(out));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_LegalPerson::List:
            List(p);
            return;
        case proc::P_LegalPerson::Save:
            Save(p, false);
            return;
        case proc::P_LegalPerson::Create:
            Save(p, true);
            return;
        case proc::P_LegalPerson::Delete:
            Delete(p);
            return;
        case proc::P_LegalPerson::Duplicates:
            Duplicate(p);
            return;
        case proc::P_LegalPerson::Card:
            Card(p);
            return;
        case proc::P_LegalPerson::OfContract:  // the legal person of a contract
            p.setResult(
                p.db.query("SELECT LP.UniKey, LP.OrgName, LP.BOSS FROM Contracts C JOIN LegalPerson LP ON "
                           "LP.UniKey = C.LegalPerson "
                           "WHERE C.UniKey = ?",
                           {db::Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_LegalPerson::ContractPrice:  // what the contract's company pays for a price
            p.setOut("@ClearingPrice", db::Value(ContractPrice(p, p.in("@UniKey").asInt(),
                                                               p.in("@ClearingPrice").asCurrency())));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_LegalPerson",
     JoinParams(ListParams({{"@ClearingPrice", Type::Currency, db::Direction::InOut},
                            {"@isOnlyActive", Type::Int},
                            {"@Filter", Type::Text},
                            {"@Reason", Type::Text, db::Direction::InOut},
                            {"@WEBPassword", Type::Text},
                            {"@CurrentUserUniKey", Type::Int}}),
                kColumns),
     Body,
     db::Codes{
         .reads = {proc::P_LegalPerson::List, proc::P_LegalPerson::Duplicates, proc::P_LegalPerson::Card,
                   proc::P_LegalPerson::OfContract, proc::P_LegalPerson::ContractPrice},
         .writes = {proc::P_LegalPerson::Save, proc::P_LegalPerson::Create, proc::P_LegalPerson::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
