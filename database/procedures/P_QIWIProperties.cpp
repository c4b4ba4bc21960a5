// Settings of the payment agents, read by the program that receives their payments.
#include "database/procedures/codes/P_QIWIProperties.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// One list of settings serves the insert, the update and the procedure's parameters, so these
// three cannot drift apart. The List query spells out its columns by hand, and a setting added
// here shows up there only when it is added to that text too.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"Port", Kind::Whole},
        {"isEnabled", Kind::Flag},
        {"QIWI_Operator", Kind::Key},
        {"QIWI_min_sum", Kind::Money},
        {"QIWI_max_sum", Kind::Money},
        {"QIWI_in_percent", Kind::Number},
        {"QIWI_CashType", Kind::Key},
        {"QIWI_TYPEOF", Kind::Key},
        {"QIWI_msg_pattern", Kind::Text},
        {"QIWI_send_JAVA", Kind::Flag},
        {"QIWI_sendSMS", Kind::Flag},
        {"QIWI_AccountType", Kind::Whole},
        {"UseOutBuffer", Kind::Flag},
        {"SocketReceiveTimeout", Kind::Whole},
        {"SocketSendTimeout", Kind::Whole},
        {"ChannelName", Kind::Text},
    };
    return cols;
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_QIWIProperties::List:
            // Operator, cash and operation type are optional, hence the LEFT JOINs: an agent
            // without them is still listed, with null names. Wrapping the query lets conditions
            // after WHERE 1=1 refer to joined names such as TypeName without a table prefix.
            SelectList(p,
                       "SELECT * FROM (SELECT A.UniKey, A.isEnabled, A.ChannelName, A.QIWI_Operator, "
                       "O.TypeName, A.QIWI_min_sum, "
                       "A.QIWI_max_sum, A.QIWI_in_percent, A.QIWI_CashType, C.CashName, A.QIWI_TYPEOF, "
                       "T.CashInName, "
                       "A.QIWI_AccountType, A.QIWI_sendSMS, A.QIWI_send_JAVA, A.QIWI_msg_pattern, A.Port, "
                       "A.SocketSendTimeout, "
                       "A.SocketReceiveTimeout, A.UseOutBuffer FROM QIWIProperties A LEFT JOIN QIWI_Operator "
                       "O ON O.UniKey = A.QIWI_Operator "
                       "LEFT JOIN CashTypes C ON C.UniKey = A.QIWI_CashType LEFT JOIN CashInT T ON T.UniKey "
                       "= A.QIWI_TYPEOF) aaa "
                       "WHERE 1=1",
                       "UniKey");
            return;
        case proc::P_QIWIProperties::Add:
        case proc::P_QIWIProperties::Change: {
            // Adding and changing share this check, so an agent cannot be saved with an empty
            // name. It throws before either write.
            if (p.in("@ChannelName").asText().empty())
                throw db::DbError("не введено наименование");
            if (p.R() == proc::P_QIWIProperties::Add) {
                // The key of the new row goes back in @UniKey; a change returns nothing new, as
                // the caller already supplied the key.
                p.setOut("@UniKey", Value(InsertRow(p, "QIWIProperties", Columns(), {}, "UniKey")));
                return;
            }
            UpdateRow(p, "QIWIProperties", Columns(), {}, "UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        }
        case proc::P_QIWIProperties::Delete:
            p.db.exec("DELETE FROM QIWIProperties WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// @UniKey is not among the setting columns, so it has to come from ListParams, and JoinParams puts
// the two sets together.
const db::RegisterProcedure reg{
    {"P_QIWIProperties", JoinParams(ListParams(), Columns()), Body,
     db::Codes{.reads = {proc::P_QIWIProperties::List},
               .writes = {proc::P_QIWIProperties::Add, proc::P_QIWIProperties::Change,
                          proc::P_QIWIProperties::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
