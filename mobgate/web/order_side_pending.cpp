// The order side of the web protocol (orders, drivers, order queries) is not here yet:
// no commands. The files that bring it define OrderSideWebCommands() and remove this one.
#include "mobgate/web/web_commands.h"

namespace mobgate {

std::vector<WebCommandEntry> OrderSideWebCommands() { return {}; }

}  // namespace mobgate
