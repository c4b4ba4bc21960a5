// Cash operations: the journal, one operation, the admissibility check, writes and the
// kinds of operation a user may book. A user whose profile does not allow every kind is
// offered only the profile's kinds and the one already chosen.
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/cash_balances.h"
#include "database/procedures/keys.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The columns a write stores from its parameters.
const std::vector<ColumnDecl>& Columns() {
    // The order matters in one place: DATEOF must stay first, because Insert skips the first entry
    // and Update reads v[0] as the date. The same list also supplies parameters to the
    // registration at the end, so a column added here becomes a parameter as well as a stored
    // column.
    static const std::vector<ColumnDecl> cols{
        {"DATEOF", Kind::Time}, {"SUMMA", Kind::Money},      {"CashType", Kind::Key},
        {"TYPEOF", Kind::Key},  {"COMMENT", Kind::Text},     {"PNum", Kind::Text},
        {"PDate", Kind::Time},  {"ALegalPerson", Kind::Key}, {"UserPerson", Kind::Key},
        {"DRIVER", Kind::Key},  {"Card", Kind::Key},
    };
    return cols;
}

Value CurrentUser(const ProcContext& p) {
    // @UserUpdate wins whenever it is not null; @CurrentUserUniKey is read only in its absence. A
    // zero is not null, so it does not fall back.
    const Value& u = p.in("@UserUpdate").isNull() ? p.in("@CurrentUserUniKey") : p.in("@UserUpdate");
    return KeyOrNull(u);
}

// The journal: every operation with its counterparty's name. The rows are a derived table
// "ccc", so the screens' conditions name its columns plainly.
const char* kJournal =
    "SELECT * FROM (SELECT I.UniKey AS UNIKEY, I.DATEOF, I.SUMMA, I.CashType, I.TYPEOF, I.COMMENT, I.PNum, "
    "I.PDate, "
    "I.ALegalPerson, I.UserPerson, I.DRIVER, I.Card, I.CashInParent, T.CashInName AS NameCash, T.DbKr, "
    "CT.CashName, "
    "CASE WHEN I.ALegalPerson IS NOT NULL THEN LP.OrgName || ' (№' || K.Num || ')' "
    "WHEN I.UserPerson IS NOT NULL THEN U.FIO "
    "WHEN I.DRIVER IS NOT NULL THEN '(' || CAST(D.TaxiNum AS VARCHAR(16)) || ') ' || D.FA || ' ' || D.IM || "
    "' ' || D.OT "
    "WHEN I.Card IS NOT NULL THEN 'Карта ' || C.CardNumber ELSE '' END AS ContrAgentName "
    "FROM CashIn I LEFT JOIN CashInT T ON T.UniKey = I.TYPEOF LEFT JOIN CashTypes CT ON CT.UniKey = "
    "I.CashType "
    "LEFT JOIN Contracts K ON K.UniKey = I.ALegalPerson LEFT JOIN LegalPerson LP ON LP.UniKey = "
    "K.LegalPerson "
    "LEFT JOIN Users U ON U.UniKey = I.UserPerson LEFT JOIN DRIVERS D ON D.UniKey = I.DRIVER "
    "LEFT JOIN Cards C ON C.UniKey = I.Card) ccc WHERE 1=1";

// The journal; each row also tells what it brought in and what it paid out (kept exactly,
// in money), so a printed total is income less payouts.
void Journal(ProcContext& p) {
    db::Recordset rs = p.db.query(kJournal + p.selectOrder("DATEOF DESC"));
    // The positions are looked up once and captured by value, while rs is replaced after each
    // added column. They hold only as long as the columns already there keep their places.
    const int sum = rs.columnIndex("SUMMA"), kind = rs.columnIndex("DbKr");
    // DbKr 2 marks a payout; any other value counts as income.
    const auto payout = [kind](const std::vector<Value>& r) { return r[kind].asInt() == 2; };
    // A SUMMA of 150 with DbKr 2 gives SumIn 0, SumOut 150 and SignedSUMMA -150; with DbKr 1 it
    // gives 150, 0 and 150. So SumIn less SumOut equals SignedSUMMA in each row.
    rs = WithColumn(rs, "SumIn", [=](const std::vector<Value>& r) {
        return Value(payout(r) ? db::Currency{} : r[sum].asCurrency());
    });
    rs = WithColumn(rs, "SumOut", [=](const std::vector<Value>& r) {
        return Value(payout(r) ? r[sum].asCurrency() : db::Currency{});
    });
    rs = WithColumn(rs, "SignedSUMMA", [=](const std::vector<Value>& r) {
        return Value(db::Currency{payout(r) ? -r[sum].asCurrency().units : r[sum].asCurrency().units});
    });
    p.setResult(std::move(rs));
}

void Types(ProcContext& p) {
    // Without a user the query runs as it stands and returns every type; WHERE 1=1 lets the
    // profile condition be appended with AND.
    std::string sql =
        "SELECT UniKey AS UNIKEY, CashInName, Percents, DbKr, IsClearing FROM CashInT T WHERE 1=1";
    std::vector<Value> args;
    const Value user = CurrentUser(p);
    if (!user.isNull()) {
        db::Recordset prof = p.db.query(
            "SELECT P.UniKey, P.isAllAccess FROM Users U JOIN Profiles P ON P.UniKey = U.UserProfile WHERE "
            "U.UniKey = ?",
            {user});
        // A user with no matching profile row is treated as restricted, not as having full access.
        if (prof.empty() || !prof["isAllAccess"].asBool()) {
            sql +=
                " AND (T.UniKey IN (SELECT CashInT FROM ProfileCashInT WHERE Profile = ?) OR T.UniKey = ?)";
            // The arguments follow the order of the two placeholders: profile, then chosen type.
            // Without a profile, key 0 stands in, which leaves just the chosen type unless links
            // are stored under profile 0.
            args.push_back(prof.empty() ? Value(0) : prof["UniKey"]);
            // In this call @UniKey carries the type already chosen, not an operation, so an old
            // choice stays visible after the profile has lost it.
            args.push_back(Value(p.in("@UniKey").asInt()));
        }
    }
    p.setResult(p.db.query(sql + " ORDER BY CashInName", args));
}

// Whether an operation may be booked: its desk and type exist and agree on cash or non-cash.
void Admissible(ProcContext& p) {
    db::Recordset t =
        p.db.query("SELECT IsClearing FROM CashInT WHERE UniKey = ?", {Value(p.in("@TYPEOF").asInt())});
    db::Recordset d =
        p.db.query("SELECT IsClearing FROM CashTypes WHERE UniKey = ?", {Value(p.in("@CashType").asInt())});
    std::string why;
    // The first failed test gives the reason. Both rows must be known to exist before their
    // IsClearing values are compared; a type with 1 and a desk with 0, for example, gets the
    // message about a non-cash operation at a cash desk.
    if (t.empty())
        why = "Тип операции не найден! ";
    else if (d.empty())
        why = "Касса не найдена! ";
    else if (p.in("@SUMMA").asCurrency().units == 0)
        why = "Не введена сумма! ";
    else if (t["IsClearing"].asInt() != d["IsClearing"].asInt())
        why = t["IsClearing"].asInt()
                  ? "Операция безналичного расчета не проводится через кассу наличного расчета! "
                  : "Операция наличного расчета не проводится через расчетный счет! ";
    // The verdict comes back in @UniKey, 1 for admissible and 0 for refused, so the caller's value
    // there is overwritten. @COMMENT holds the reason, or null.
    p.setOut("@UniKey", Value(why.empty() ? 1 : 0));
    p.setOut("@COMMENT", why.empty() ? Value() : Value(why));
}

// A second operation names its first; a first operation never hangs under another one.
Value Parent(ProcContext& p) {
    // Having no parent is normal and gives null; a key that names no stored operation throws.
    // Insert calls this while building its arguments, so the exception comes before the row is
    // written.
    const Value parent = KeyOrNull(p.in("@CashInParent"));
    if (parent.isNull())
        return parent;
    if (p.db.query("SELECT UniKey FROM CashIn WHERE UniKey = ?", {parent}).empty())
        throw db::DbError("P_CashIn: the first operation " + parent.asText() + " does not exist.");
    return parent;
}

void CheckRequired(ProcContext& p) {
    // Only zero is refused; a negative sum passes.
    if (p.in("@SUMMA").asCurrency().units == 0)
        throw db::DbError("P_CashIn: an operation without a sum is not stored.");
    if (KeyOrNull(p.in("@CashType")).isNull() || KeyOrNull(p.in("@TYPEOF")).isNull())
        throw db::DbError("P_CashIn: an operation needs its cash desk and type.");
}

void Insert(ProcContext& p) {
    CheckRequired(p);
    const Value user = CurrentUser(p);
    // One reading of the clock serves CreateDate, LastUpdate and a missing DATEOF, so the three
    // agree.
    const Value now(p.now());
    const Value date = p.in("@DATEOF").isNull() ? now : Value(p.in("@DATEOF").asDateTime());
    // DATEOF is left out of the parameter columns because it is passed separately below, with its
    // default already applied.
    std::vector<ColumnDecl> cols(Columns().begin() + 1, Columns().end());
    const long long key = InsertRow(p, "CashIn", cols,
                                    {{"DATEOF", date},
                                     {"CashInParent", Parent(p)},
                                     {"CreateDate", now},
                                     {"LastUpdate", now},
                                     {"UserCreated", user},
                                     {"UserUpdated", user}},
                                    "UniKey");
    // A new operation had no owners before, hence the empty first set. The second is looked up by
    // key, so the row must already be inserted.
    RebookCash(p, CashOwners{}, CashOwnersOf(p, key));
    p.setOut("@UniKey", Value(key));
}

void Update(ProcContext& p) {
    CheckRequired(p);
    const long long key = p.in("@UniKey").asInt();
    // The owners must be read before the update: if an edit moves the operation from card 5 to
    // card 8, the row afterwards names only 8, and card 5 could no longer be found for rebooking.
    const CashOwners before = CashOwnersOf(p, key);
    // The values run parallel to Columns(), so v[0] is DATEOF. A null date becomes the current
    // time; the stored date is not kept.
    std::vector<Value> v = ColumnValues(p, Columns());
    if (v[0].isNull())
        v[0] = Value(p.now());
    // No row changed means the key is unknown, and that throws before any rebooking. CashInParent,
    // CreateDate and UserCreated are not in the written set, so an edit leaves them as they were.
    if (UpdateWith(p, "CashIn", Columns(), std::move(v),
                   {{"LastUpdate", Value(p.now())}, {"UserUpdated", CurrentUser(p)}}, "UniKey = ?",
                   {Value(key)}) == 0)
        throw db::DbError("P_CashIn: operation " + std::to_string(key) + " does not exist.");
    RebookCash(p, before, CashOwnersOf(p, key));
    p.setOut("@UniKey", Value(key));
}

void Delete(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    // An operation that others name in CashInParent is kept, since deleting it would leave them
    // pointing at a missing row. The refusal is reported through the outputs, @UniKey 0 and a
    // message, not by an exception.
    if (!p.db.query("SELECT UniKey FROM CashIn WHERE CashInParent = ?", {Value(key)}).empty()) {
        p.setOut("@UniKey", Value(0));
        p.setOut("@COMMENT",
                 Value("Невозможно удалить: к операции привязана вторая операция. Удалите сначала ее."));
        return;
    }
    DeleteCashOperation(p, key);
    p.setOut("@UniKey", Value(key));
    // @COMMENT is also an input, so it is cleared on success to keep the caller's text from being
    // taken for a refusal.
    p.setOut("@COMMENT", Value());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        // Save changes an existing operation and throws if there is none; new ones come through
        // Add.
        case proc::P_CashIn::Save:
            return Update(p);
        case proc::P_CashIn::Add:
            return Insert(p);
        case proc::P_CashIn::Delete:
            return Delete(p);
        case proc::P_CashIn::Types:
            return Types(p);
        case proc::P_CashIn::Journal:
            Journal(p);
            return;
        case proc::P_CashIn::One:
            // The users are joined with LEFT JOIN so that an operation with no recorded creator or
            // editor is still returned, with null names.
            p.setResult(p.db.query(
                "SELECT I.UniKey AS UNIKEY, I.DATEOF, I.SUMMA, I.CashType, I.TYPEOF, I.COMMENT, I.PNum, "
                "I.PDate, I.ALegalPerson, "
                "I.UserPerson, I.DRIVER, I.Card, I.CashInParent, I.CreateDate, I.LastUpdate, UC.FIO AS "
                "UserCreatedFIO, "
                "UU.FIO AS UserUpdatedFIO FROM CashIn I LEFT JOIN Users UC ON UC.UniKey = I.UserCreated "
                "LEFT JOIN Users UU ON UU.UniKey = I.UserUpdated WHERE I.UniKey = ?",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_CashIn::Admissible:
            return Admissible(p);
        default:
            p.unknownCode();
    }
}

// @COMMENT also appears in Columns(), but is declared here as InOut because Admissible and Delete
// answer through it. Admissible counts as a read: it runs two SELECTs and sets outputs, storing
// nothing.
const db::RegisterProcedure reg{
    {"P_CashIn",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@CurrentUserUniKey", Type::Int},
                 {"@UserUpdate", Type::Int},
                 {"@CashInParent", Type::Int},
                 {"@COMMENT", Type::Text, db::Direction::InOut},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_CashIn::Types, proc::P_CashIn::Journal, proc::P_CashIn::One,
                         proc::P_CashIn::Admissible},
               .writes = {proc::P_CashIn::Save, proc::P_CashIn::Add, proc::P_CashIn::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
