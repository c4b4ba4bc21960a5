// Cash desks.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

const RegisterLookup reg{"P_CashTypes", 1, "SELECT UniKey AS UNIKEY, CashName FROM CashTypes ORDER BY CashName"};

}  // namespace
}  // namespace dorvik::procedures
