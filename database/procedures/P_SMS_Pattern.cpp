// SMS templates and channels: here the channels SMS can be sent through.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

const RegisterLookup reg{"P_SMS_Pattern", 6, "SELECT UniKey, PortName FROM DeviceState ORDER BY UniKey"};

}  // namespace
}  // namespace dorvik::procedures
