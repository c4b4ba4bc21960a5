// Cash operations: here the kinds of operation a charge is booked by.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

const RegisterLookup reg{"P_CashIn", 5, "SELECT UniKey AS UNIKEY, CashInName FROM CashInT ORDER BY CashInName"};

}  // namespace
}  // namespace dorvik::procedures
