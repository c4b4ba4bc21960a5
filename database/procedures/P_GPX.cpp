// Taximeter tracks of orders; here the calc types the tariffs' price rows are written by.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

const RegisterLookup reg{"P_GPX", 7, "SELECT UniKey, GPXCalcTypeName, CommentForOperator, isValueTo FROM GPXCalcType ORDER BY UniKey"};

}  // namespace
}  // namespace dorvik::procedures
