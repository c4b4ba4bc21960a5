// Acts of work done: the list, one act with its orders, the act's writes and the making of
// acts for a period from the contracts' finished orders.
#include <cmath>
#include <cstdlib>

#include "database/procedures/codes/P_Acts.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The act rows under the alias the lists' conditions name (aaa), so a condition may name
// the computed columns as well.
const char* kActs =
    "SELECT * FROM (SELECT A.UniKey, A.ANum, A.UseDate, A.Datebegin, A.DateEnd, A.Contract, C.Num, "
    "C.DateBegin AS cDatebegin, "
    "O.OrgName, L.OrgName AS ContAgentOrgName, A.ActSumma, A.NPercent, A.ActSummaP, A.Comments, "
    "A.CreateDate, A.LastUpdate, "
    "A.OurLegalPerson, C.LegalPerson FROM Acts A JOIN Contracts C ON C.UniKey = A.Contract JOIN LegalPerson "
    "L ON "
    "L.UniKey = C.LegalPerson LEFT JOIN LegalPerson O ON O.UniKey = A.OurLegalPerson) aaa WHERE 1=1";

void List(ProcContext& p) {
    // One act, else the acts of one contract, else all.
    const Value act = GivenKey(p.in("@UniKey"));
    Select list{kActs};
    // The contract counts when no act key was given; with one, a NULL goes in its place, so the
    // act is found whatever contract came along.
    list.andIf("aaa.UniKey = ?", act)
        .andIf("aaa.Contract = ?", act.isNull() ? GivenKey(p.in("@Contract")) : Value());
    SelectList(p, list, "aaa.UseDate DESC, aaa.UniKey DESC");
}

// The orders of one act, or of the acts a print condition names, with the act's columns.
void Lines(ProcContext& p) {
    // The inner joins give one row per ActOrders row, so an act without orders yields none. Our
    // legal person and the PIN code are left joins: their columns come back NULL when there is no
    // match.
    std::string sql =
        "SELECT * FROM (SELECT A.UniKey, A.ANum, A.UseDate, A.Datebegin, A.DateEnd, A.Contract, C.Num, "
        "C.DateBegin AS cDatebegin, "
        "O.OrgName, O.OrgNameFull, O.INN, O.KPP, O.Address, O.BOSS, L.OrgName AS ContAgentOrgName, "
        "L.OrgNameFull AS ContAgentOrgNameFull, L.INN AS ContAgentINN, L.Address AS ContAgentAddress, "
        "A.ActSumma, A.NPercent, "
        "A.ActSummaP, A.Comments, Z.UniKey AS Zakaz, Z.DateIn, Z.FullTrace, X.Summa, Z.ClearingPrice, K.Code "
        "AS PINCODE "
        "FROM ActOrders X JOIN Acts A ON A.UniKey = X.Act JOIN base Z ON Z.UniKey = X.Zakaz "
        "JOIN Contracts C ON C.UniKey = A.Contract JOIN LegalPerson L ON L.UniKey = C.LegalPerson "
        "LEFT JOIN LegalPerson O ON O.UniKey = A.OurLegalPerson LEFT JOIN PackCodes K ON K.UniKey = Z.PIN) "
        "aaa WHERE 1=1";
    std::vector<Value> args;
    // UniKey in this query is the act's key; the order's own key is the column Zakaz.
    if (!p.in("@UniKey").isNull() && p.in("@UniKey").asInt() > 0) {
        sql += " AND aaa.UniKey = ?";
        args.push_back(Value(p.in("@UniKey").asInt()));
    }
    // Sorting by act first keeps the orders of one act together when several acts are printed.
    SelectList(p, sql, "aaa.UniKey, aaa.DateIn", args);
}

// Adds a percentage to an amount held in whole units, rounding to the nearest unit with halves
// away from zero: 333 units at 2.5 percent give 341.325, stored as 341. A negative percent lowers
// the amount.
db::Currency WithPercent(db::Currency sum, double percent) {
    const long double units = static_cast<long double>(sum.units) * (100.0L + percent) / 100.0L;
    return db::Currency{static_cast<std::int64_t>(std::llround(static_cast<double>(units)))};
}

void Update(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    // The total with percent is worked out from the stored ActSumma, not from the former
    // ActSummaP, so repeated edits do not pile up: 10000 units at 10 percent give 11000, and a
    // later change to 5 gives 10500.
    db::Recordset a = p.db.query("SELECT ActSumma FROM Acts WHERE UniKey = ?", {key});
    if (a.empty())
        return;
    const double percent = p.in("@NPercent").asDouble();
    // The act number is typed as text: its whole part counts.
    const long long num =
        static_cast<long long>(std::trunc(std::strtod(p.in("@ANum").asText().c_str(), nullptr)));
    // A number typed as "12/3" is stored as 12, and "abc" as 0. A missing comment or use date
    // overwrites the stored one with NULL.
    p.db.exec(
        "UPDATE Acts SET Comments = ?, NPercent = ?, ANum = ?, UseDate = ?, ActSummaP = ?, LastUpdate = ? "
        "WHERE UniKey = ?",
        {p.in("@Comment").isNull() ? Value() : Value(p.in("@Comment").asText()), Value(percent), Value(num),
         p.in("@UseDate").isNull() ? Value() : Value(p.in("@UseDate").asDateTime()),
         Value(WithPercent(a["ActSumma"].asCurrency(), percent)), Value(p.now()), key});
}

// One act per contract with finished orders in the period that no act covers yet. The
// client's contracts only when a client is named.
void Generate(ProcContext& p) {
    const Value from(p.in("@Datebegin").asDateTime()), to(p.in("@DateEnd").asDateTime());
    const double percent = p.in("@NPercent").asDouble();
    // Both ends of the period are included. Running the same period again picks up just the orders
    // that are still uncovered.
    std::string sql =
        "SELECT Z.UniKey, Z.Contract, Z.ClearingPrice FROM base Z JOIN Contracts C ON C.UniKey = Z.Contract "
        "WHERE Z.ZakazPlace = " +
        InSql(proc::ZakazPlace::Closed) +
        " AND Z.DateIn >= ? AND Z.DateIn <= ? "
        "AND NOT EXISTS (SELECT 1 FROM ActOrders X WHERE X.Zakaz = Z.UniKey)";
    Select unbilled{sql, {from, to}};
    // Here @UniKey holds a client's legal person key, not an act key as in the other codes.
    unbilled.andIf("C.LegalPerson = ?", GivenKey(p.in("@UniKey")));
    // The loop opens a new act whenever the contract changes, so the rows must come sorted by
    // contract; otherwise one contract could get several acts.
    db::Recordset orders = p.db.query(unbilled.sql + " ORDER BY Z.Contract, Z.DateIn", unbilled.args);
    long long next = p.db.query("SELECT COALESCE(MAX(ANum), 0) AS n FROM Acts")["n"].asInt() + 1;
    const Value useDate = p.in("@UseDate").isNull() ? Value(p.now()) : Value(p.in("@UseDate").asDateTime());
    int made = 0;
    // An act of 0 means that none is open yet, which makes the first call of close do nothing.
    long long lastContract = 0, act = 0;
    db::Currency sum{};
    auto close = [&] {
        if (!act)
            return;
        p.db.exec("UPDATE Acts SET ActSumma = ?, ActSummaP = ? WHERE UniKey = ?",
                  {Value(sum), Value(WithPercent(sum, percent)), Value(act)});
    };
    for (std::size_t i = 0; i < orders.recordCount(); ++i) {
        const long long contract = orders.row(i).at(1).asInt();
        // close has to run before act and sum are replaced, since it reads both through its
        // reference capture.
        if (contract != lastContract) {
            close();
            act = p.db.query(
                          "INSERT INTO Acts (ANum, UseDate, Datebegin, DateEnd, Contract, OurLegalPerson, "
                          "NPercent, CreateDate, "
                          "LastUpdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                          {Value(next++), useDate, from, to, Value(contract),
                           Value(p.in("@OurLegalPerson").asInt()), Value(percent), Value(p.now()),
                           Value(p.now())})["UniKey"]
                      .asInt();
            lastContract = contract;
            sum = {};
            ++made;
        }
        const db::Currency price = orders.row(i).at(2).asCurrency();
        // Whole units are added and the percentage is applied once to the total: 100 and 250 units
        // at 10 percent give 350 and 385.
        sum.units += price.units;
        p.db.exec("INSERT INTO ActOrders (Act, Zakaz, Summa) VALUES (?, ?, ?)",
                  {Value(act), orders.row(i).at(0), Value(price)});
    }
    // No contract change follows the last group, so its totals are written here.
    close();
    p.setOut("@CountRes", Value(made));
    p.setOut("@UniKey", made ? Value(lastContract) : Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Acts::List:
            List(p);
            return;
        case proc::P_Acts::Update:
            Update(p);
            return;
        case proc::P_Acts::Delete: {
            const Value key(p.in("@UniKey").asInt());
            // The order links go first, so no link is left to an act that is gone; without them
            // Generate can bill those orders again.
            p.db.exec("DELETE FROM ActOrders WHERE Act = ?", {key});
            p.db.exec("DELETE FROM Acts WHERE UniKey = ?", {key});
            return;
        }
        case proc::P_Acts::Generate:
            Generate(p);
            return;
        case proc::P_Acts::Lines:
            Lines(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_Acts",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@Contract", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Comment", Type::Text},
      {"@NPercent", Type::Float},
      {"@ANum", Type::Text},
      {"@UseDate", Type::DateTime},
      {"@Datebegin", Type::DateTime},
      {"@DateEnd", Type::DateTime},
      {"@OurLegalPerson", Type::Int},
      {"@CountRes", Type::Int, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_Acts::List, proc::P_Acts::Lines},
               .writes = {proc::P_Acts::Update, proc::P_Acts::Delete, proc::P_Acts::Generate}}}};

}  // namespace
}  // namespace dorvik::procedures
