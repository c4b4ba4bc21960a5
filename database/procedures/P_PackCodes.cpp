// PIN codes of contracts' code packs: the packs of a contract and their codes, making,
// handing over, blocking and deleting packs, the journal of codes typed on the web, and
// what the order card does with a code: check it, take or free it, bind an order to its
// contract.
#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "database/procedures/unique_numbers.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// What a typed code can pay: the code's key, its contract and the contract's tariff, or
// the reason why it cannot pay an order.
struct CodeVerdict {
    // Empty means that the code can pay; the callers test this field to tell success from refusal.
    std::string reason;
    // The key of the PackCodes row, not the typed digits; 0 after a refusal.
    std::int64_t code = 0;
    std::int64_t contract = 0;
    // NULL after a refusal, and also when the contract names no tariff.
    Value rateDefault;
};

// Finds the typed code and runs the checks in a fixed order. The first one that fails gives the
// reason, so a code both blocked and expired is reported as blocked. It only reads: a caller that
// takes the code must guard against another request taking it in between, as ApplyToOrder does.
CodeVerdict Verdict(ProcContext& p) {
    // Codes are stored without separators, so the printed form "1234-5678" has to become
    // "12345678" before the lookup.
    std::string code;
    for (char c : p.in("@Code").asText())
        if (c != '-' && c != ' ')
            code += c;
    // The contract is joined with LEFT JOIN so that a code whose contract is not found is refused
    // for its contract and not reported as a code that does not exist.
    db::Recordset r = p.db.query(
        "SELECT K.UniKey, K.CodeEnabled, K.isUsed, P.PackEnabled, P.DateBegin, P.DateEnd, C.UniKey AS "
        "Contract, "
        "C.ContractEnabled, C.DateBegin AS ContractBegin, C.DateEnd AS ContractEnd, C.RateDefault "
        "FROM PackCodes K JOIN CodePacks P ON P.UniKey = K.Pack LEFT JOIN Contracts C ON C.UniKey = "
        "P.Contract "
        "WHERE K.Code = ?",
        {Value(code)});
    CodeVerdict v;
    // A refusal is built from a fresh verdict, so it carries no key, contract or tariff along with
    // its reason.
    auto refuse = [](const char* why) {
        CodeVerdict no;
        no.reason = why;
        return no;
    };
    if (r.empty())
        return refuse("Введенный PIN код не существует!");
    const db::DateTime now = p.now();
    // Both bounds belong to the period, and a NULL or zero date leaves that side open. With an end
    // of 31 March 23:59:59, that second is still inside and the next one is outside.
    auto outside = [&](const char* from, const char* to) {
        auto b = r[from].asOptionalDateTime();
        auto e = r[to].asOptionalDateTime();
        return (b && b->secs > 0 && now < *b) || (e && e->secs > 0 && now > *e);
    };
    // The code and its pack have separate switches, and either one blocks the payment.
    if (!r["CodeEnabled"].asBool() || !r["PackEnabled"].asBool())
        return refuse("PIN код заблокирован");
    if (r["isUsed"].asBool())
        return refuse("PIN код уже использован");
    if (outside("DateBegin", "DateEnd"))
        return refuse("Срок действия PIN кода истек");
    // ContractEnabled 1 marks a suspended contract.
    if (r["Contract"].isNull() || r["ContractEnabled"].asBool() || outside("ContractBegin", "ContractEnd"))
        return refuse("Договор PIN кода не действует");
    v.code = r["UniKey"].asInt();
    v.contract = r["Contract"].asInt();
    if (!r["RateDefault"].isNull())
        v.rateDefault = Value(r["RateDefault"].asInt());
    return v;
}

// Whether the code can pay an order; the reason when not. Nothing is taken here: the code
// is taken by the order's save, so a cancelled card leaves it free.
void Check(ProcContext& p) {
    const CodeVerdict v = Verdict(p);
    // The parameters are in and out, so success writes NULL here to clear whatever text came in.
    p.setOut("@Comments", v.reason.empty() ? Value() : Value(v.reason));
    // 0 stands for a refused code; WebCheck tests for it.
    p.setOut("@UniKey", Value(v.code));
    p.setOut("@Contract", v.code ? Value(v.contract) : Value());
    p.setOut("@RateDefault", v.rateDefault);
}

// A driver typed the code for his order: the code is taken for that order once and the
// order is paid by its contract. One row tells the outcome: COMMENTS empty on success,
// else why the code was not applied.
void ApplyToOrder(ProcContext& p) {
    const Value order(p.in("@Zakaz").asInt());
    CodeVerdict v;
    // The order is looked up before the code, so a wrong order key cannot use up a code.
    if (p.db.query("SELECT 1 FROM base WHERE UniKey = ?", {order}).empty())
        v.reason = "Заказ не найден";
    else
        v = Verdict(p);
    // The isUsed = 0 condition settles a race: two requests may both pass Verdict with the same
    // code, but only one update changes the row. The other gets 0 rows and is refused.
    if (v.reason.empty() && p.db.exec("UPDATE PackCodes SET isUsed = 1, UseDate = ?, LastUpdate = ?, Zakaz = "
                                      "? WHERE UniKey = ? AND isUsed = 0",
                                      {Value(p.now()), Value(p.now()), order, Value(v.code)}) == 0)
        v.reason = "PIN код уже использован";
    if (v.reason.empty()) {
        db::Recordset org = p.db.query(
            "SELECT L.OrgName FROM Contracts C JOIN LegalPerson L ON L.UniKey = C.LegalPerson WHERE C.UniKey "
            "= ?",
            {Value(v.contract)});
        // The order is touched only after the code is taken. PIN receives the key of the code's
        // row, not its digits.
        p.db.exec("UPDATE base SET Contract = ?, PIN = ?, OrgName = ? WHERE UniKey = ?",
                  {Value(v.contract), Value(v.code),
                   Value(org.empty() ? std::string() : org["OrgName"].asText()), order});
        // Has to follow the update, since the contract must be on the order by then; Bind keeps
        // the same sequence.
        SettleContractOrder(p, order.asInt());
    }
    db::Recordset out({"RESULT", "COMMENTS"});
    out.addRow({Value(v.reason.empty() ? 1 : 0), v.reason.empty() ? Value() : Value(v.reason)});
    p.setResult(std::move(out));
}

// @PackEnabled 1 frees the code, 0 takes it; a code another order took is not taken again.
void Take(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    const Value order = p.in("@Zakaz").isNull() ? Value() : Value(p.in("@Zakaz").asInt());
    // Freeing clears the use date and the order as well as the flag. DeletePack looks at both
    // isUsed and Zakaz, so a link left behind would still hold the pack.
    if (p.in("@PackEnabled").asInt() == 1) {
        p.db.exec(
            "UPDATE PackCodes SET isUsed = 0, UseDate = NULL, Zakaz = NULL, LastUpdate = ? WHERE UniKey = ?",
            {Value(p.now()), key});
        return;
    }
    // A code already linked to this order passes again, so the same order can be saved repeatedly.
    // The link itself is not written here but in Bind.
    const std::int64_t n = p.db.exec(
        "UPDATE PackCodes SET isUsed = 1, UseDate = ?, LastUpdate = ? "
        "WHERE UniKey = ? AND (isUsed = 0 OR Zakaz = ?)",
        {Value(p.now()), Value(p.now()), key, order.isNull() ? Value(0) : order});
    // No row changed means that the code is used elsewhere or the key does not exist. Unlike
    // Check, this raises an error and does not return a reason.
    if (n == 0)
        throw db::DbError("PIN код уже использован");
}

// Puts a contract on an order, with or without a code, and copies the company's name to the order.
// It does not check the code or mark it used: Verdict and Take do that.
void Bind(ProcContext& p) {
    const Value order(p.in("@Zakaz").asInt());
    const Value contract(p.in("@Contract").asInt());
    // NULL and 0 both mean a contract without a code, and the order's PIN then becomes NULL.
    const Value code =
        p.in("@UniKey").isNull() || p.in("@UniKey").asInt() == 0 ? Value() : Value(p.in("@UniKey").asInt());
    db::Recordset org = p.db.query(
        "SELECT L.OrgName FROM Contracts C JOIN LegalPerson L ON L.UniKey = C.LegalPerson WHERE C.UniKey = ?",
        {contract});
    p.db.exec("UPDATE base SET Contract = ?, PIN = ?, OrgName = ? WHERE UniKey = ?",
              {contract, code, Value(org.empty() ? std::string() : org["OrgName"].asText()), order});
    // Take recognises the order's own code by this link when the order is saved again.
    if (!code.isNull())
        p.db.exec("UPDATE PackCodes SET Zakaz = ? WHERE UniKey = ?", {order, code});
    SettleContractOrder(p, order.asInt());
}

// Clears the contract only while the order still has the one named, so a late request does not
// wipe a newer contract. The code stays used and linked; freeing it is a separate call of Take
// with @PackEnabled 1.
void Unbind(ProcContext& p) {
    p.db.exec("UPDATE base SET Contract = NULL, PIN = NULL, OrgName = '' WHERE UniKey = ? AND Contract = ?",
              {Value(p.in("@Zakaz").asInt()), Value(p.in("@Contract").asInt())});
    SettleContractOrder(p, p.in("@Zakaz").asInt());
}

constexpr int kCodeDigits = 8;

// "1234-5678" for the code 12345678.
Value Formatted(const std::vector<Value>& row) {
    // Reads the first column, so both queries in Codes must keep K.Code first.
    std::string code = row.at(0).asText();
    if (code.size() > 4)
        code.insert(code.size() / 2, "-");
    return Value(code);
}

// A pack of the contract: `perDay` codes for each day of the period, or `count` codes
// without one. The pack's key, 0 when none is made.
long long MakePack(ProcContext& p, bool withPeriod) {
    const Value contract(p.in("@Contract").asInt());
    const long long num = p.in("@Num").asInt();
    // The count and the contract are checked before anything is written, and a failure gives key
    // 0.
    if (num <= 0 || p.db.query("SELECT 1 FROM Contracts WHERE UniKey = ?", {contract}).empty())
        return 0;
    long long count = num;
    Value begin, end;
    if (withPeriod) {
        const db::DateTime b = p.in("@Datebegin").asDateTime(), e = p.in("@DateEnd").asDateTime();
        if (e < b)
            return 0;
        // Both end days count: from 1 March to 3 March at the same hour is 172800 seconds, so
        // 172800 / 86400 + 1 = 3 days, and 5 codes a day make 15.
        count = num * ((e.secs - b.secs) / 86400 + 1);
        int y, mo, d, h, mi, s;
        e.ToCivil(y, mo, d, h, mi, s);
        begin = Value(b);
        // The end moves to the last second of its day, because Verdict compares exact times and
        // would otherwise refuse codes during the final day.
        end = Value(db::DateTime::FromCivil(y, mo, d, 23, 59, 59));
    }
    // The limit applies to the whole pack, after the days are multiplied in, and keeps the later
    // cast to int within range.
    if (count > 100000)
        return 0;
    // The pack comes first because its codes need its key. Without a period both dates are NULL,
    // which Verdict reads as open on both sides.
    const long long pack = p.db.query(
                                   "INSERT INTO CodePacks (Contract, PackEnabled, CreateDate, LastUpdate, "
                                   "DateBegin, DateEnd) VALUES (?, 1, ?, ?, ?, ?) "
                                   "RETURNING UniKey",
                                   {contract, Value(p.now()), Value(p.now()), begin, end})["UniKey"]
                               .asInt();
    const bool made =
        InsertUnique(p, "PackCodes", static_cast<int>(count), kCodeDigits, [&](const std::string& code) {
            // A code that already exists gives 0 rows and no error, so the result tells whether
            // this code was added.
            return p.db.exec(
                "INSERT INTO PackCodes (Pack, Code, LastUpdate) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                {Value(pack), Value(code), Value(p.now())});
        });
    if (made)
        return pack;
    // The codes ran short: no half pack stays.
    p.db.exec("DELETE FROM PackCodes WHERE Pack = ?", {Value(pack)});
    p.db.exec("DELETE FROM CodePacks WHERE UniKey = ?", {Value(pack)});
    return 0;
}

// A pack whose codes paid an order stays; the others go with their codes.
void DeletePack(ProcContext& p) {
    const Value pack(p.in("@UniKey").asInt());
    // Either sign holds the pack: Take marks a code used without writing the order, and Bind
    // writes the order without the mark.
    if (!p.db.query("SELECT 1 FROM PackCodes WHERE Pack = ? AND (isUsed = 1 OR Zakaz IS NOT NULL) LIMIT 1",
                    {pack})
             .empty()) {
        p.setOut("@UniKey", Value(0));
        p.setOut("@Comments", Value("Коды пачки уже использованы в заказах"));
        return;
    }
    p.db.exec("DELETE FROM PackCodes WHERE Pack = ?", {pack});
    p.db.exec("DELETE FROM CodePacks WHERE UniKey = ?", {pack});
    p.setOut("@UniKey", pack);
    p.setOut("@Comments", Value());
}

// CodesCountEnabled counts the codes neither used nor linked to an order. It does not look at
// CodeEnabled, so blocked codes are in it too.
void Packs(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT P.UniKey, P.PackEnabled, P.CreateDate, P.LastUpdate, P.DateBegin, P.DateEnd, "
                   "P.FIO, P.DelivDate, P.Comments, "
                   "(SELECT COUNT(*) FROM PackCodes K WHERE K.Pack = P.UniKey) AS CodesCount, "
                   "(SELECT COUNT(*) FROM PackCodes K WHERE K.Pack = P.UniKey AND K.isUsed = 0 AND K.Zakaz "
                   "IS NULL) AS CodesCountEnabled "
                   "FROM CodePacks P WHERE P.Contract = ? ORDER BY P.CreateDate, P.UniKey",
                   {Value(p.in("@Contract").asInt())}));
}

// The print form joins the pack, contract and company with inner joins, so it gives no rows when
// one of them is not found. The other form uses a LEFT JOIN to the orders, which keeps the codes
// no order has taken.
void Codes(ProcContext& p, bool forPrint) {
    const char* sql =
        forPrint
            ? "SELECT K.Code, K.UniKey, K.CodeEnabled, P.DateBegin, P.DateEnd, P.FIO, P.DelivDate, "
              "P.Comments, C.Num, "
              "C.DateBegin AS ContractDate, L.OrgName, L.OrgNameFull FROM PackCodes K JOIN CodePacks P ON "
              "P.UniKey = K.Pack "
              "JOIN Contracts C ON C.UniKey = P.Contract JOIN LegalPerson L ON L.UniKey = C.LegalPerson "
              "WHERE K.Pack = ? ORDER BY K.UniKey"
            : "SELECT K.Code, K.UniKey, K.CodeEnabled, K.UseDate, Z.ClearingPrice, Z.FullTrace, "
              "K.LastUpdate, K.Zakaz "
              "FROM PackCodes K LEFT JOIN base Z ON Z.UniKey = K.Zakaz WHERE K.Pack = ? ORDER BY K.UniKey";
    p.setResult(WithColumn(p.db.query(sql, {Value(p.in("@UniKey").asInt())}), "FormattedCode", Formatted));
}

// The query is wrapped so that conditions and sorting can use the output names, such as FIO,
// without knowing the inner tables.
void Journal(ProcContext& p) {
    SelectList(p,
               "SELECT * FROM (SELECT H.UniKey, H.DateCreate, H.PIN, H.PIN AS PINS, H.IP, U.FIO, "
               "H.STREETFROM, H.Zakaz "
               "FROM PINHistory H LEFT JOIN Users U ON U.UniKey = H.UserCreated) WWW WHERE 1=1",
               "WWW.DateCreate");
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_PackCodes::Packs:
            Packs(p);
            return;
        case proc::P_PackCodes::SavePack:
            // All three fields are written each time: one passed as NULL is cleared, not kept.
            p.db.exec(
                "UPDATE CodePacks SET DelivDate = ?, Comments = ?, FIO = ?, LastUpdate = ? WHERE UniKey = ?",
                {p.in("@DelivDate").isNull() ? Value() : Value(p.in("@DelivDate").asDateTime()),
                 p.in("@Comments").isNull() ? Value() : Value(p.in("@Comments").asText()),
                 p.in("@FIO").isNull() ? Value() : Value(p.in("@FIO").asText()), Value(p.now()),
                 Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_PackCodes::MakePack:
            p.setOut("@UniKey", Value(MakePack(p, false)));
            return;
        case proc::P_PackCodes::MakePeriodPack:
            p.setOut("@UniKey", Value(MakePack(p, true)));
            return;
        case proc::P_PackCodes::DeletePack:
            DeletePack(p);
            return;
        case proc::P_PackCodes::PackCodes:
            Codes(p, false);
            return;
        case proc::P_PackCodes::EnableCode:
            // @PackEnabled acts on a single code here: 1 enables it and other values block it. In
            // Take the same parameter frees or takes a code.
            p.db.exec("UPDATE PackCodes SET CodeEnabled = ?, LastUpdate = ? WHERE UniKey = ?",
                      {Value(p.in("@PackEnabled").asInt() == 1 ? 1 : 0), Value(p.now()),
                       Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_PackCodes::PrintCodes:
            Codes(p, true);
            return;
        case proc::P_PackCodes::Journal:
            Journal(p);
            return;
        case proc::P_PackCodes::DisablePack:
            // Blocks the codes one by one and leaves the pack's own PackEnabled alone, so
            // EnableCode can open single codes again afterwards.
            p.db.exec("UPDATE PackCodes SET CodeEnabled = 0, LastUpdate = ? WHERE Pack = ?",
                      {Value(p.now()), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_PackCodes::Check:
            Check(p);
            return;
        case proc::P_PackCodes::WebCheck:  // a web request's PIN: a code that cannot pay (blocked, used,
                                           // expired) is unknown
            Check(p);
            // Runs after Check and relies on reading back the 0 it set. The web caller gets NULL
            // for the key, while @Comments still holds the reason.
            if (p.in("@UniKey").asInt() == 0) {
                p.setOut("@UniKey", Value());
                p.setOut("@Contract", Value());
            }
            return;
        case proc::P_PackCodes::Take:
            Take(p);
            return;
        case proc::P_PackCodes::BindOrder:
            Bind(p);
            return;
        case proc::P_PackCodes::UnbindOrder:
            Unbind(p);
            return;
        case proc::P_PackCodes::ApplyToOrder:
            ApplyToOrder(p);
            return;
        case proc::P_PackCodes::PassengerAsks: {  // a passenger's application asks about a PIN: NULL when it
                                                  // can pay an order
            const CodeVerdict v = Verdict(p);
            db::Recordset out({"PINError"});
            out.addRow({v.reason.empty() ? Value() : Value(v.reason)});
            p.setResult(std::move(out));
            return;
        }
        default:
            p.unknownCode();
    }
}

// Check, WebCheck and PassengerAsks are listed as reads because Verdict changes nothing; a check
// that began to take codes would have to move to the writes.
const db::RegisterProcedure reg{
    {"P_PackCodes",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@Code", Type::Text},
      {"@Price", Type::Currency},
      {"@Comments", Type::Text, db::Direction::InOut},
      {"@Contract", Type::Int, db::Direction::InOut},
      {"@RateDefault", Type::Int, db::Direction::InOut},
      {"@PackEnabled", Type::Int},
      {"@Zakaz", Type::Int},
      {"@Num", Type::Int},
      {"@Datebegin", Type::DateTime},
      {"@DateEnd", Type::DateTime},
      {"@DelivDate", Type::DateTime},
      {"@FIO", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{
         .reads = {proc::P_PackCodes::Packs, proc::P_PackCodes::PackCodes, proc::P_PackCodes::PrintCodes,
                   proc::P_PackCodes::Check, proc::P_PackCodes::Journal, proc::P_PackCodes::WebCheck,
                   proc::P_PackCodes::PassengerAsks},
         .writes = {proc::P_PackCodes::SavePack, proc::P_PackCodes::MakePack, proc::P_PackCodes::DeletePack,
                    proc::P_PackCodes::EnableCode, proc::P_PackCodes::Take, proc::P_PackCodes::MakePeriodPack,
                    proc::P_PackCodes::BindOrder, proc::P_PackCodes::UnbindOrder,
                    proc::P_PackCodes::DisablePack, proc::P_PackCodes::ApplyToOrder}}}};

}  // namespace
}  // namespace dorvik::procedures
