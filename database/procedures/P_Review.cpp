// Reviews of drivers by employees; the annulment of a negative review with the fine of
// the driver's transport type.
#include <string>
#include <vector>

#include "database/procedures/codes/P_Review.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

// The closing 1=1 lets One append its condition with AND. All joins are left joins, so a review
// stays visible without an order, a phone or an employee, as a passenger's review does. The
// driver's name is glued with ||, which gives null when one of its three parts is null.
const char* kReviewRows =
    "SELECT RR.UniKey, RR.Driver, D.FA || ' ' || D.IM || ' ' || D.OT AS DriverFIO, D.TaxiNum, D.CarType, "
    "RR.OrderKey, "
    "B.FullTrace, RR.PhoneKey, BL.NUMTEL, RR.ReviewType, RR.ReviewText, RR.ReviewRating, RR.isEnabled, "
    "RR.FineDate, "
    "RR.SUMMA, UF.FIO AS FIOFineUser, RR.CreateDate, UC.FIO AS CreateFIO, RR.UpdateDate, UU.FIO AS UpdateFIO "
    "FROM DriverReview RR LEFT JOIN DRIVERS D ON D.UniKey = RR.Driver LEFT JOIN base B ON B.UniKey = "
    "RR.OrderKey "
    "LEFT JOIN BLACKLIST BL ON BL.UniKey = RR.PhoneKey LEFT JOIN Users UF ON UF.UniKey = RR.FineUser "
    "LEFT JOIN Users UC ON UC.UniKey = RR.CreateUser LEFT JOIN Users UU ON UU.UniKey = RR.UpdateUser WHERE "
    "1=1";

// The annulment is recorded when the review becomes annulled: the date, the employee and
// the fine of the driver's transport type (when that type writes one off); restoring the
// review clears them.
void RecordAnnulment(ProcContext& p, std::int64_t review, bool wasAnnulled, const Value& user) {
    // A set isEnabled means annulled here, contrary to what the name suggests; a review in force
    // has 0.
    const bool annulled = p.in("@isEnabled").asBool();
    // Only a change of state counts. Saving an annulled review again, for example to correct its
    // text, keeps the first date, employee and fine.
    if (annulled == wasAnnulled)
        return;
    if (!annulled) {
        p.db.exec("UPDATE DriverReview SET FineDate = NULL, SUMMA = NULL, FineUser = NULL WHERE UniKey = ?",
                  {Value(review)});
        return;
    }
    // The fine is looked up for the driver passed in, whom both callers have just written to the
    // review. A driver without a matching transport type gives no row, and so no fine.
    Recordset fine = p.db.query(
        "SELECT ZT.DriverReviewCash, ZT.DriverReviewCashIn, ZT.ReviewFineSum FROM DRIVERS D "
        "JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = D.CarType WHERE D.UniKey = ?",
        {Value(p.in("@Driver").asInt())});
    Value sum;
    // The sum stays null unless the type has the fine switched on, names a non-zero
    // DriverReviewCashIn and has a fine above zero. With the first two met and a fine of 0, SUMMA
    // is null and not 0.
    if (!fine.empty() && fine["DriverReviewCash"].asBool() && !fine["DriverReviewCashIn"].isNull() &&
        fine["DriverReviewCashIn"].asInt() != 0 && fine["ReviewFineSum"].asCurrency().units > 0)
        sum = Value(fine["ReviewFineSum"].asCurrency());
    // The date and the employee are written even when no sum is due, so an annulment without a
    // fine is still on record.
    p.db.exec("UPDATE DriverReview SET FineDate = ?, SUMMA = ?, FineUser = ? WHERE UniKey = ?",
              {Value(p.now()), sum, user, Value(review)});
}

// The order must match the first six placeholders in both NewReview and ChangeReview, which append
// their own values after these. The rating isn't among them, so an employee's edit leaves a
// passenger's stars untouched.
std::vector<Value> ReviewValues(ProcContext& p) {
    return {Value(p.in("@Driver").asInt()),
            Value(p.in("@ReviewText").asText()),
            Value(p.in("@ReviewType").asBool() ? 1 : 0),
            KeyOrNull(p.in("@PhoneKey")),
            KeyOrNull(p.in("@OrderKey")),
            Value(p.in("@isEnabled").asBool() ? 1 : 0)};
}

void NewReview(ProcContext& p) {
    std::vector<Value> v = ReviewValues(p);
    const Value user = KeyOrNull(p.in("@CreateUser"));
    // A new review counts as updated at its creation by the same employee, which fills the last
    // four placeholders.
    v.insert(v.end(), {Value(p.now()), user, Value(p.now()), user});
    Recordset id = p.db.query(
        "INSERT INTO DriverReview (Driver, ReviewText, ReviewType, PhoneKey, OrderKey, isEnabled, "
        "CreateDate, CreateUser, "
        "UpdateDate, UpdateUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
        v);
    const std::int64_t key = id["UniKey"].asInt();
    // A new review has no earlier state, hence false: one entered as already annulled gets its
    // date and fine at once, any other is left as inserted.
    RecordAnnulment(p, key, false, user);
    p.setOut("@UniKey", Value(key));
}

void ChangeReview(ProcContext& p) {
    const std::int64_t key = p.in("@UniKey").asInt();
    // The old state has to be read before the update overwrites isEnabled; otherwise
    // RecordAnnulment would see no change and never record or clear a fine.
    Recordset before = p.db.query("SELECT isEnabled FROM DriverReview WHERE UniKey = ?", {Value(key)});
    // An unknown key changes nothing and reports nothing.
    if (before.empty())
        return;
    std::vector<Value> v = ReviewValues(p);
    const Value user = KeyOrNull(p.in("@UpdateUser"));
    // The review's key goes last because it fills the WHERE placeholder after the two update
    // stamps.
    v.insert(v.end(), {Value(p.now()), user, Value(key)});
    p.db.exec(
        "UPDATE DriverReview SET Driver = ?, ReviewText = ?, ReviewType = ?, PhoneKey = ?, OrderKey = ?, "
        "isEnabled = ?, "
        "UpdateDate = ?, UpdateUser = ? WHERE UniKey = ?",
        v);
    RecordAnnulment(p, key, before["isEnabled"].asBool(), user);
}

// A passenger's review of his own web order: kept with the request and, when a driver
// drove the order, in the drivers' reviews (4 and 5 stars count as positive). A second
// review of the same order replaces the first.
void PassengerReview(ProcContext& p) {
    // Here @OrderKey is the key of the web request, whereas Add and Save store it as the key in
    // base. The key in base is taken from the request below.
    const Value order(p.in("@OrderKey").asInt());
    const Value phone(p.in("@PhoneKey").asInt());
    // The phone must match as well as the key, so a passenger can't review a request made from
    // another phone. The left join keeps a request that has no order in base yet.
    Recordset w = p.db.query(
        "SELECT W.Zakaz, B.Driver FROM WEBOrders W LEFT JOIN base B ON B.UniKey = W.Zakaz WHERE W.UniKey = ? "
        "AND W.PhoneKey = ?",
        {order, phone});
    if (w.empty())
        return;
    const Value rating(p.in("@ReviewRating").asInt());
    const Value text(p.in("@ReviewText").asText());
    // This comes before the driver check, so the review is kept with the request even if nobody
    // drove the order.
    p.db.exec("UPDATE WEBOrders SET ReviewRating = ?, ReviewText = ?, DateUpdate = ? WHERE UniKey = ?",
              {rating, text, Value(p.now()), order});
    if (w["Driver"].isNull() || w["Driver"].asInt() == 0)
        return;
    const Value zakaz(w["Zakaz"].asInt());
    // The stars become the positive flag: 4 gives 1, 3 gives 0.
    const Value positive(p.in("@ReviewRating").asInt() >= 4 ? 1 : 0);
    // The number of changed rows decides between replacing and inserting. A replacement leaves
    // isEnabled and the fine columns alone, so a review that was annulled stays annulled under its
    // new text.
    if (p.db.exec("UPDATE DriverReview SET ReviewText = ?, ReviewRating = ?, ReviewType = ?, UpdateDate = ? "
                  "WHERE OrderKey = ? AND PhoneKey = ?",
                  {text, rating, positive, Value(p.now()), zakaz, phone}) > 0)
        return;
    // The review starts in force, with isEnabled 0, and without a creating employee, since the
    // passenger wrote it.
    p.db.exec(
        "INSERT INTO DriverReview (Driver, OrderKey, PhoneKey, ReviewType, ReviewText, ReviewRating, "
        "isEnabled, "
        "CreateDate, UpdateDate) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)",
        {Value(w["Driver"].asInt()), zakaz, phone, positive, text, rating, Value(p.now()), Value(p.now())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Review::List:
            // The second argument is the sort order: newest reviews first.
            SelectList(p, kReviewRows, "RR.CreateDate DESC");
            return;
        case proc::P_Review::Add:
            NewReview(p);
            return;
        case proc::P_Review::Save:
            ChangeReview(p);
            return;
        case proc::P_Review::Delete:
            // The row goes together with its fine columns; the copy that PassengerReview kept in
            // WEBOrders isn't touched.
            p.db.exec("DELETE FROM DriverReview WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Review::One:
            p.setResult(p.db.query(std::string(kReviewRows) + " AND RR.UniKey = ?",
                                   {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Review::Passenger:
            PassengerReview(p);
            return;
        default:
            p.unknownCode();
    }
}

// The parameters named here are only the review's own; @UniKey, which Body reads and NewReview
// sets, has to come from ListParams.
const db::RegisterProcedure reg{{"P_Review",
                                 ListParams({{"@CreateUser", Type::Int},
                                             {"@UpdateUser", Type::Int},
                                             {"@Driver", Type::Int},
                                             {"@ReviewText", Type::Text},
                                             {"@ReviewType", Type::Bool},
                                             {"@PhoneKey", Type::Int},
                                             {"@OrderKey", Type::Int},
                                             {"@isEnabled", Type::Bool},
                                             {"@ReviewRating", Type::Int}}),
                                 Body,
                                 db::Codes{.reads = {proc::P_Review::List, proc::P_Review::One},
                                           .writes = {proc::P_Review::Add, proc::P_Review::Save,
                                                      proc::P_Review::Delete, proc::P_Review::Passenger}}}};

}  // namespace
}  // namespace dorvik::procedures
