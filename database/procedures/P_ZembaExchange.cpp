// Connections to order-exchange servers, as the administrators keep them.
#include "database/procedures/codes/P_ZembaExchange.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Lists, adds and edits the connection rows of ZembaExchange, with Body choosing the operation by
// the @R code. The column list here feeds the parameters declared in reg, the values gathered by
// Values and the SQL of Insert and Update, so a new column is declared in one place. Names and
// values are matched by position, and UEProvider has to stay first because Update drops the first
// element of both. toSend is not in the list; TogglePublish flips it on its own.
const std::vector<ColumnDecl>& Columns() {
    // Being local to the function, the list is built on the first call, so reg can already use it
    // while namespace-scope objects are being initialised.
    static const std::vector<ColumnDecl> cols{
        {"UEProvider", Kind::Key},
        {"ForeignReturnET", Kind::Key},
        {"ForeignReturnOS", Kind::Key},
        {"ForeignRejectET", Kind::Key},
        {"ForeignTimeOutET", Kind::Key},
        {"ForeignOrderSrc", Kind::Key},
        {"ForeignLpSrc", Kind::Key},
        {"isLockOwnOrders", Kind::Flag},
        {"isLockForeignOrders", Kind::Flag},
        {"RequestOrderTimeOut", Kind::Whole},
        {"OrderPastUpdateTime", Kind::Whole},
        {"ServerPort", Kind::Whole},
        {"ServerAddress", Kind::Text},
        {"UserName", Kind::Text},
        {"UserPassword", Kind::Text},
        {"UEName", Kind::Text},
        {"isEnabled", Kind::Flag},
        {"TimeToLiveSec", Kind::Whole},
        {"OwnReturnTimeOutOrderState", Kind::Key},
    };
    return cols;
}

// A published order stays at least this long on the exchange.
constexpr long long kMinTimeToLive = 10;

// Returns one value per entry of Columns(), in the same order. An empty UEName throws here, before
// Insert or Update has sent any SQL.
std::vector<Value> Values(const ProcContext& p) {
    std::vector<Value> v = ColumnValues(p, Columns());
    for (std::size_t i = 0; i < Columns().size(); ++i) {
        const std::string name = Columns()[i].name;
        if (name == "UEName" && v[i].asText().empty())
            throw db::DbError("не введено наименование");
        // Raises a short lifetime instead of refusing it: 5 is stored as 10, while 30 stays 30.
        if (name == "TimeToLiveSec" && v[i].asInt() < kMinTimeToLive)
            v[i] = Value(kMinTimeToLive);
        // rfind with position 0 tests for a prefix, so ForeignOrderSrc matches but
        // isLockForeignOrders does not. UEProvider is a key too, yet it is stored as it came.
        if (name == "OwnReturnTimeOutOrderState" || name.rfind("Foreign", 0) == 0)
            v[i] = KeyOrNull(v[i]);
    }
    return v;
}

void List(ProcContext& p) {
    // The LEFT JOIN keeps a connection whose provider row is missing; its UEPName and UEPComment
    // are then null.
    SelectList(p,
               "SELECT E.*, P.UEPName, P.UEPComment FROM ZembaExchange E "
               "LEFT JOIN ZembaExchangeProvider P ON P.UEPKey = E.UEProvider WHERE 1=1",
               "E.UEName");
}

void Insert(ProcContext& p) {
    std::vector<Value> v = Values(p);
    // RETURNING hands back the new key from the insert itself, so no second query has to find the
    // row.
    const long long key = p.db.query("INSERT INTO ZembaExchange (" + NameList(Columns()) + ") VALUES (" +
                                         Placeholders(v.size()) + ") RETURNING UEKey",
                                     v)["UEKey"]
                              .asInt();
    p.setOut("@UEKey", Value(key));
}

void Update(ProcContext& p) {
    // The exchange type of an existing connection stays.
    std::vector<ColumnDecl> cols(Columns().begin() + 1, Columns().end());
    std::vector<Value> v = Values(p);
    // Values still includes UEProvider, so its value is dropped to keep v in step with cols;
    // otherwise each value would land one column off.
    v.erase(v.begin());
    UpdateWith(p, "ZembaExchange", cols, std::move(v), {}, "UEKey = ?", {Value(p.in("@UEKey").asInt())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZembaExchange::Providers:
            p.setResult(p.db.query("SELECT * FROM ZembaExchangeProvider ORDER BY UEPKey"));
            return;
        case proc::P_ZembaExchange::List:
            List(p);
            return;
        case proc::P_ZembaExchange::Add:
            Insert(p);
            return;
        case proc::P_ZembaExchange::Save:
            Update(p);
            return;
        // The flip is done inside one statement, without reading the row first: 0 becomes 1, and
        // any other value, null included, becomes 0.
        case proc::P_ZembaExchange::TogglePublish:  // publishing on or off for one connection
            p.db.exec(
                "UPDATE ZembaExchange SET toSend = CASE WHEN toSend = 0 THEN 1 ELSE 0 END WHERE UEKey = ?",
                {Value(p.in("@UEKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// A code handled in Body is also listed here, as a read or as a write.
const db::RegisterProcedure reg{
    {"P_ZembaExchange",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@UEKey", Type::Int, db::Direction::InOut},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_ZembaExchange::Providers, proc::P_ZembaExchange::List},
               .writes = {proc::P_ZembaExchange::Add, proc::P_ZembaExchange::Save,
                          proc::P_ZembaExchange::TogglePublish}}}};

}  // namespace
}  // namespace dorvik::procedures
