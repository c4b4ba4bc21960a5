// Bindings of message templates to order states: the database sends the template by itself
// when an order of the module type reaches the state.
#include "database/procedures/codes/P_SMS_Patterns_Link.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The LEFT JOINs keep a binding in the list even when a lookup row is absent; one without a taxi
// service shows a NULL TaxiName. The subquery lets added conditions and sorting use the joined
// names through sss.
constexpr const char* kLinks =
    "SELECT * FROM (SELECT L.UniKey, L.isEnabled, L.ModuleType, M.ZakazModuleTypeName, L.ZakazPlace, "
    "Z.PLACE_NAME, "
    "L.SMSPattern, P.Pattern, L.isOtkazClienta, L.LPSrc, S.LPSrcName AS TaxiName FROM SMSPatternsLink L "
    "LEFT JOIN OrderModuleType M ON M.UniKey = L.ModuleType LEFT JOIN ZAKAZ_PLACE Z ON Z.ZPLACE = "
    "L.ZakazPlace "
    "LEFT JOIN SMSPattern P ON P.UniKey = L.SMSPattern LEFT JOIN LPSrc S ON S.UniKey = L.LPSrc) sss WHERE "
    "1=1";

// LPSrc has to stay last, because Values turns the last value into a key or NULL by position, not
// by name.
const std::vector<ColumnDecl> kColumns{{"ModuleType", Kind::Key},       {"ZakazPlace", Kind::Key},
                                       {"SMSPattern", Kind::Key},       {"isEnabled", Kind::Flag},
                                       {"isOtkazClienta", Kind::Whole}, {"LPSrc", Kind::Key}};

// Save and Add both take their values from here, in the order of kColumns, so an empty taxi
// service is stored as NULL by either.
std::vector<Value> Values(ProcContext& p) {
    std::vector<Value> v = ColumnValues(p, kColumns);
    v.back() = KeyOrNull(v.back());  // no taxi service: every one
    return v;
}

void Body(ProcContext& p) {
    const Value key = Value(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_SMS_Patterns_Link::List:
            SelectList(p, kLinks, "sss.ZakazPlace, sss.UniKey");
            return;
        case proc::P_SMS_Patterns_Link::Save: {
            UpdateWith(p, "SMSPatternsLink", kColumns, Values(p), {}, "UniKey = ?", {key});
            return;
        }
        case proc::P_SMS_Patterns_Link::Add: {
            std::vector<Value> v = Values(p);
            // Names, placeholders and values all come from kColumns, so their number and order
            // agree when a column is added.
            p.setOut("@UniKey", p.db.query("INSERT INTO SMSPatternsLink (" + NameList(kColumns) +
                                               ") VALUES (" + Placeholders(v.size()) + ") RETURNING UniKey",
                                           v)["UniKey"]);
            return;
        }
        case proc::P_SMS_Patterns_Link::Delete:
            // Once no binding names a template any more, DeleteTemplate in P_SMS_Pattern agrees to
            // delete it.
            p.db.exec("DELETE FROM SMSPatternsLink WHERE UniKey = ?", {key});
            return;
        default:
            p.unknownCode();
    }
}

// It reads kColumns while being built at program start, so it has to stay below that vector.
const db::RegisterProcedure reg{
    {"P_SMS_Patterns_Link", JoinParams(ListParams(), kColumns), Body,
     db::Codes{.reads = {proc::P_SMS_Patterns_Link::List},
               .writes = {proc::P_SMS_Patterns_Link::Save, proc::P_SMS_Patterns_Link::Add,
                          proc::P_SMS_Patterns_Link::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
