// Extra services of an order (child seat, pets...) and their units of measure.
#include "database/procedures/codes/P_OtherServices.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The columns are declared once for three uses: the update, the insert and the parameter list of
// the registration. A column added here therefore reaches all three. The vector is built on the
// first call and shared afterwards.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"ServiceName", Kind::Text},
                                              {"Price", Kind::Money},
                                              {"Measure", Kind::Key},
                                              {"PercentPrice", Kind::Number}};
    return cols;
}

// Dispatches on the operation code. The list and the units are plain reads; Save and Add write the
// columns declared in Columns(), and Delete also cleans the tariffs' links to the service.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_OtherServices::Uncoded:  // the list is called without an operation code
        case proc::P_OtherServices::List:
            SelectList(
                p,
                "SELECT sss.UniKey, sss.ServiceName, sss.Price, sss.Measure, M.MeasureName, sss.PercentPrice "
                "FROM OtherServices sss LEFT JOIN Measure M ON M.UniKey = sss.Measure WHERE 1=1",
                "sss.ServiceName");
            return;
        case proc::P_OtherServices::Save: {
            UpdateRow(p, "OtherServices", Columns(), {}, "UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        }
        case proc::P_OtherServices::Add: {
            // The key of the new row goes back through @UniKey, which the caller needs for a later
            // Save or Delete.
            p.setOut("@UniKey", Value(InsertRow(p, "OtherServices", Columns(), {}, "UniKey")));
            return;
        }
        case proc::P_OtherServices::Delete: {
            const Value key(p.in("@UniKey").asInt());
            // A service leaves the tariffs' lists with it.
            p.db.exec("DELETE FROM Rate_OtherService_Link WHERE OtherService = ?", {key});
            // Drivers' links are kept in a table of their own and have to be removed separately.
            p.db.exec("DELETE FROM Rate_OtherService_Link_Driver WHERE OtherService = ?", {key});
            // The stored count is taken afresh for all tariffs, so it has to run after the links
            // are gone: a tariff with 3 services that loses this one gets 2. The drivers' links
            // are not part of this count.
            p.db.exec(
                "UPDATE Rates SET OtherServiceCount = (SELECT COUNT(*) FROM Rate_OtherService_Link L "
                "WHERE L.Rate = Rates.UniKey)");
            // The service itself goes last, so no link is left pointing at a missing row between
            // the steps.
            p.db.exec("DELETE FROM OtherServices WHERE UniKey = ?", {key});
            return;
        }
        case proc::P_OtherServices::Measures:
            p.setResult(p.db.query("SELECT UniKey, MeasureName FROM Measure ORDER BY MeasureName"));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_OtherServices", JoinParams(ListParams(), Columns()), Body,
     db::Codes{.reads = {proc::P_OtherServices::Uncoded, proc::P_OtherServices::List,
                         proc::P_OtherServices::Measures},
               .writes = {proc::P_OtherServices::Save, proc::P_OtherServices::Add,
                          proc::P_OtherServices::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
