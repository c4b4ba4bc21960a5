// Announcements for the employees, the drivers and the client organisations.
#include "database/procedures/codes/P_ADS.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The values of an announcement as the card sets them, checked as the card checks them.
std::vector<Value> AdsValues(ProcContext& p) {
    // The start date is required, and it is checked first because the test on the end date
    // compares against it.
    const auto begin = p.in("@DateBegin").asOptionalDateTime();
    if (!begin)
        throw db::DbError("P_ADS: the start date is missing.");
    // A NULL end date means an open end and passes. Equal dates are refused too: a start and an
    // end both at 10:00 throw.
    const auto end = p.in("@DateEnd").asOptionalDateTime();
    if (end && *end <= *begin)
        throw db::DbError("P_ADS: the end date is not after the start date.");
    const long long type = p.in("@AdsType").asInt();
    if (type < 0 || type > 2)
        throw db::DbError("P_ADS: unknown audience " + std::to_string(type) + ".");
    // The order here is a contract with both writers: Add binds the values by position to its
    // column list, and Save removes the author by index. A field added or moved here has to be
    // moved in both statements as well.
    return {Value(p.in("@ShortName").asText()),
            Value(p.in("@AdsText").asText()),
            Value(type),
            Value(*begin),
            end ? Value(*end) : Value(),
            KeyOrNull(p.in("@UserCreate")),
            KeyOrNull(p.in("@CarType"))};
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ADS::List:
            // The left joins keep an announcement in the list when its author or its car type has
            // no matching row.
            SelectList(p,
                       "SELECT * FROM (SELECT A.AdsKey, A.AdsType, A.ShortName, A.AdsText, A.DateBegin, "
                       "A.DateEnd, U.FIO, "
                       "A.DateCreate, A.CarType, Z.ZAKAZ_TYPE, A.UserCreate FROM ADS A LEFT JOIN Users U ON "
                       "U.UniKey = A.UserCreate "
                       "LEFT JOIN ZAKAZ_TYPE Z ON Z.UniKey = A.CarType) aaa WHERE 1=1",
                       "aaa.AdsKey");
            return;
        case proc::P_ADS::Add: {
            std::vector<Value> v = AdsValues(p);
            // The creation time is the eighth value and fills the last placeholder, DateCreate.
            v.push_back(Value(p.now()));
            p.setOut(
                "@AdsKey",
                p.db.query("INSERT INTO ADS (ShortName, AdsText, AdsType, DateBegin, DateEnd, UserCreate, "
                           "CarType, DateCreate) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING AdsKey",
                           v)["AdsKey"]);
            return;
        }
        case proc::P_ADS::Save: {
            // The author and the creation time stay those of the first writer.
            std::vector<Value> v = AdsValues(p);
            // Index 5 is @UserCreate. With it gone @CarType moves into its place, so six values
            // match the six SET columns and the key pushed next fills the WHERE.
            v.erase(v.begin() + 5);
            v.push_back(Value(p.in("@AdsKey").asInt()));
            p.db.exec(
                "UPDATE ADS SET ShortName = ?, AdsText = ?, AdsType = ?, DateBegin = ?, DateEnd = ?, CarType "
                "= ? "
                "WHERE AdsKey = ?",
                v);
            return;
        }
        case proc::P_ADS::Delete:
            p.db.exec("DELETE FROM ADS WHERE AdsKey = ?", {Value(p.in("@AdsKey").asInt())});
            return;
        case proc::P_ADS::InForce: {
            // In force now for one audience: started, and without end or not yet ended.
            const Value now(p.now());
            // One moment is bound to both comparisons, and both ends count: an announcement ending
            // exactly now is still returned. The newest start comes first, and the higher key wins
            // between equal starts.
            p.setResult(
                p.db.query("SELECT AdsKey, CarType, ShortName, AdsText, DateEnd, DateBegin FROM ADS "
                           "WHERE AdsType = ? AND DateBegin <= ? AND (DateEnd IS NULL OR DateEnd >= ?) "
                           "ORDER BY DateBegin DESC, AdsKey DESC",
                           {Value(p.in("@AdsType").asInt()), now, now}));
            return;
        }
        default:
            p.unknownCode();
    }
}

// @AdsKey goes both ways: Add returns the new key in it, while Save and Delete read the row's key
// from it.
const db::RegisterProcedure reg{
    {"P_ADS",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@AdsKey", Type::Int, db::Direction::InOut},
      {"@ShortName", Type::Text},
      {"@AdsText", Type::Text},
      {"@AdsType", Type::Int},
      {"@DateBegin", Type::DateTime},
      {"@DateEnd", Type::DateTime},
      {"@UserCreate", Type::Int},
      {"@CarType", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_ADS::List, proc::P_ADS::InForce},
               .writes = {proc::P_ADS::Add, proc::P_ADS::Save, proc::P_ADS::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
