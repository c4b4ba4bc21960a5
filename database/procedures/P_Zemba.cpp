// The order exchange: here the exchange's vehicle types.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

const RegisterLookup reg{"P_Zemba", 5, "SELECT CarrierType, CarrierTypeName FROM ZembaCarrierType ORDER BY CarrierTypeName"};

}  // namespace
}  // namespace dorvik::procedures
