// Discount rules (promotions), the VIP clients' discounts taken from them, what is left
// of each promotion for a VIP client, and the clean-up of unused discounts of past ones.
#include <algorithm>

#include "database/procedures/client_discounts.h"
#include "database/procedures/codes/P_Discount.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Stores the discount rules in Discount, counts how many orders a VIP client is from the next
// prize, and deletes or blocks unused discounts once their rule has ended. Body picks the branch
// by p.R(); a VIP client's own discounts go through kVIP. Two answers travel back as text in
// @DiscountName: the refusal to delete a rule and the number of rows cleaned up. kRule feeds the
// insert, the update and the parameter list, so it must stay above reg, which reads it while being
// initialised.
const std::vector<ColumnDecl> kRule = {
    {"DiscountName", Kind::Text}, {"Surprise", Kind::Text},
    {"DateBegin", Kind::Time},    {"DateEnd", Kind::Time},
    {"isFree", Kind::Flag},       {"FreeLimit", Kind::Money},
    {"Discount", Kind::Money},    {"DiscountPercent", Kind::Number},
    {"CN1", Kind::Whole},         {"CN2", Kind::Whole},
    {"CN3", Kind::Whole},         {"isDriverRecalc", Kind::Flag},
    {"isGetRate", Kind::Flag},    {"isSumStartTravelCount", Kind::Flag},
    {"CarType", Kind::Key},       {"RegionFrom", Kind::Key},
    {"ActionType", Kind::Whole},  {"DateBeginType", Kind::Whole},
};

// Ties the shared client-discount code to the DiscountVIP table and its VIP column.
const ClientDiscounts kVIP{"DiscountVIP", "VIP", false};

// Cuts p.now() back to midnight, so 14:35 becomes 00:00 of the same day. Remains and CleanUp both
// compare DateEnd with it: a rule whose DateEnd is today's midnight is still in force all day and
// is cleaned up from tomorrow.
db::DateTime Today(const ProcContext& p) {
    int y, mo, d, h, mi, s;
    p.now().ToCivil(y, mo, d, h, mi, s);
    return db::DateTime::FromCivil(y, mo, d);
}

// A rule is stored with either its money or its percent discount, and a free ride keeps
// only its limit.
void CheckRule(ProcContext& p) {
    if (p.in("@DiscountName").asText().empty())
        throw db::DbError("Не введено наименование!");
    // Applies to paid rides only: 50 in money together with 10 percent is refused, either one
    // alone passes, and so do two zeros. With @isFree set the pair is not compared.
    if (!p.in("@isFree").asBool() && p.in("@Discount").asCurrency().units > 0 &&
        p.in("@DiscountPercent").asDouble() > 0)
        throw db::DbError("Скидка может быть только в валюте или только в процентах!");
}

// CheckRule throws before any SQL runs, so a refused rule leaves the table as it was. Adding
// returns the new key in @UniKey; changing finds the row by the @UniKey passed in.
void SaveRule(ProcContext& p, bool isNew) {
    CheckRule(p);
    if (isNew) {
        p.setOut("@UniKey", Value(InsertRow(p, "Discount", kRule, {}, "UniKey")));
        return;
    }
    UpdateRow(p, "Discount", kRule, {}, "UniKey = ?", {Value(p.in("@UniKey").asInt())});
}

void DeleteRule(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    // One row in either table is enough to keep the rule. The refusal is no exception: the caller
    // learns of it from the text in @DiscountName, which is null after a delete.
    for (const char* t : {"DiscountVIP", "DiscountPhone"})
        if (!p.db.query(std::string("SELECT 1 FROM ") + t + " WHERE Discount = ? LIMIT 1", {key}).empty()) {
            p.setOut("@DiscountName", Value("Скидка уже начислена клиентам. Удаление невозможно."));
            return;
        }
    p.db.exec("DELETE FROM Discount WHERE UniKey = ?", {key});
    p.setOut("@DiscountName", Value());
}

// Unused discounts of promotions that have ended: deleted (13) or blocked (14).
void CleanUp(ProcContext& p, bool remove) {
    long long n = 0;
    for (const char* t : {"DiscountVIP", "DiscountPhone"}) {
        // Only rows with no Zakaz are touched, and rules without a DateEnd never count as ended.
        // Blocking also asks for isEnabled = 1, so rows blocked earlier are not counted again;
        // deleting takes blocked rows too.
        const std::string where =
            std::string(" WHERE Zakaz IS NULL") + (remove ? "" : " AND isEnabled = 1") +
            " AND Discount IN (SELECT UniKey FROM Discount WHERE DateEnd IS NOT NULL AND DateEnd < ?)";
        n += p.db.exec(
            (remove ? std::string("DELETE FROM ") + t : std::string("UPDATE ") + t + " SET isEnabled = 0") +
                where,
            {Value(Today(p))});
    }
    // One total for both tables: 3 rows in DiscountVIP and 2 in DiscountPhone give "5".
    p.setOut("@DiscountName", Value(std::to_string(n)));
}

// The next prize order after `done` orders: every cn1-th order from cn2 to cn3; 0 when
// no prize is left.
long long OrdersToPrize(long long done, long long cn1, long long cn2, long long cn3) {
    // A step of at least 1 keeps the remainder below from dividing by zero.
    cn1 = std::max(1LL, cn1);
    cn2 = std::max(1LL, cn2);
    // The search starts at the next order, or at cn2 if that is still ahead. Counting from cn2 as
    // 1, k is rounded up to a multiple of cn1: with cn1 = 5, cn2 = 1 and 7 orders done, k goes
    // from 8 to 10 and the answer is 3.
    long long k = std::max(done + 1, cn2);
    const long long rest = (k - cn2 + 1) % cn1;
    if (rest)
        k += cn1 - rest;
    // With cn1 = 5, cn2 = 10 and nothing done the prize is order 14, so a cn3 of 12 gives 0. A cn3
    // of 0 gives 0 as well, since k is at least 1.
    return k <= cn3 ? k - done : 0;
}

// What is left of each promotion in force for a VIP client.
void Remains(ProcContext& p) {
    const Value vip(p.in("@VIP").asInt());
    db::Recordset v = p.db.query("SELECT StartTravelCount FROM VIP WHERE UniKey = ?", {vip});
    // An unknown VIP key counts as no earlier trips instead of failing.
    const long long start = v.empty() ? 0 : v["StartTravelCount"].asInt();
    const db::DateTime today = Today(p);
    // The values are bound in the order of the question marks: the client in the inner count, then
    // now for the start and midnight for the end. The outer SELECT lets what selectOrder appends
    // use DiscountCountAll like a plain column.
    db::Recordset rules = p.db.query(
        "SELECT * FROM (SELECT R.UniKey AS UNIKEY, R.DiscountName, R.DateBegin, R.DateEnd, R.Surprise, "
        "R.FreeLimit, R.CN1, "
        "R.CN2, R.CN3, R.DateBeginType, R.isSumStartTravelCount, "
        "(SELECT COUNT(*) FROM DiscountVIP D WHERE D.VIP = ? AND D.Discount = R.UniKey) AS DiscountCountAll "
        "FROM Discount R WHERE (R.DateBegin IS NULL OR R.DateBegin <= ?) AND (R.DateEnd IS NULL OR R.DateEnd "
        ">= ?)) R WHERE 1=1" +
            p.selectOrder("DiscountName"),
        {vip, Value(p.now()), Value(today)});
    db::Recordset out({"UNIKEY", "DiscountName", "DiscountCount", "DiscountCountAll", "ZakazCount",
                       "DateBegin", "DateEnd", "Surprise", "FreeLimit", "CN1", "CN2", "CN3"});
    for (std::size_t i = 0; i < rules.recordCount(); ++i) {
        auto col = [&](const char* name) {
            return rules.row(i).at(static_cast<std::size_t>(rules.columnIndex(name)));
        };
        // Type 1 counts only today's orders, so the way to the prize starts again at midnight;
        // other types count from the rule's DateBegin.
        const db::DateTime from = col("DateBeginType").asInt() == 1 ? today : col("DateBegin").asDateTime();
        long long orders = p.db.query("SELECT COUNT(*) AS n FROM base WHERE vip = ? AND ZakazPlace = " +
                                          InSql(proc::ZakazPlace::Closed) + " AND DateIn >= ?",
                                      {vip, Value(from)})["n"]
                               .asInt();
        // Added before OrdersToPrize, so the starting trips move the client towards the prize and
        // also show in ZakazCount.
        if (col("isSumStartTravelCount").asBool())
            orders += start;
        out.addRow({col("UNIKEY"), col("DiscountName"),
                    Value(OrdersToPrize(orders, col("CN1").asInt(), col("CN2").asInt(), col("CN3").asInt())),
                    col("DiscountCountAll"), Value(orders), col("DateBegin"), col("DateEnd"), col("Surprise"),
                    col("FreeLimit"), col("CN1"), col("CN2"), col("CN3")});
    }
    p.setResult(std::move(out));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Discount::Rules:
            // The columns are spelled out here, so one added to kRule has to be added to this list
            // too.
            SelectList(p,
                       "SELECT UniKey AS UNIKEY, UniKey, DiscountName, Surprise, DateBegin, DateEnd, isFree, "
                       "FreeLimit, Discount, "
                       "DiscountPercent, CN1, CN2, CN3, isDriverRecalc, isGetRate, isSumStartTravelCount, "
                       "CarType, RegionFrom, "
                       "ActionType, DateBeginType FROM Discount WHERE 1=1",
                       "DiscountName");
            return;
        case proc::P_Discount::ChangeRule:
            SaveRule(p, false);
            return;
        case proc::P_Discount::AddRule:
            SaveRule(p, true);
            return;
        case proc::P_Discount::DeleteRule:
            DeleteRule(p);
            return;
        case proc::P_Discount::VipDiscounts:
            kVIP.list(p);
            return;
        case proc::P_Discount::RuleNames:
            p.setResult(p.db.query("SELECT UniKey, DiscountName FROM Discount ORDER BY DiscountName"));
            return;
        case proc::P_Discount::AddVipDiscount:
            kVIP.write(p, true);
            return;
        case proc::P_Discount::ChangeVipDiscount:
            kVIP.write(p, false);
            return;
        case proc::P_Discount::Remains:
            Remains(p);
            return;
        case proc::P_Discount::DeleteUnused:
            CleanUp(p, true);
            return;
        case proc::P_Discount::BlockUnused:
            CleanUp(p, false);
            return;
        default:
            // Codes without a case of their own, such as those for deleting, blocking and
            // unblocking a VIP discount, are offered to kVIP.state; p.unknownCode() follows only
            // when it returns false.
            if (!kVIP.state(p))
                p.unknownCode();
    }
}

// @DiscountName is InOut because DeleteRule and CleanUp answer through it. A new code needs a
// place in reads or writes as well as its handling in Body.
const db::RegisterProcedure reg{
    {"P_Discount",
     JoinParams(ListParams({{"@DiscountName", Type::Text, db::Direction::InOut},
                            {"@VIP", Type::Int},
                            {"@UserCreated", Type::Int},
                            {"@UserUpdated", Type::Int},
                            {"@DiscountSum", Type::Currency},
                            {"@isManual", Type::Bool},
                            {"@Discount", Type::Currency}}),
                kRule),
     Body,
     db::Codes{.reads = {proc::P_Discount::Rules, proc::P_Discount::VipDiscounts, proc::P_Discount::RuleNames,
                         proc::P_Discount::Remains},
               .writes = {proc::P_Discount::ChangeRule, proc::P_Discount::AddRule,
                          proc::P_Discount::DeleteRule, proc::P_Discount::AddVipDiscount,
                          proc::P_Discount::ChangeVipDiscount, proc::P_Discount::DeleteVipDiscount,
                          proc::P_Discount::BlockVipDiscount, proc::P_Discount::UnblockVipDiscount,
                          proc::P_Discount::DeleteUnused, proc::P_Discount::BlockUnused}}}};

}  // namespace
}  // namespace dorvik::procedures
