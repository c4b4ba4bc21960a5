// The orders' module: the consoles, the order card, the exchange, the order reference lists
// and the queue panel, with the services they offer the other subsystems.
#pragma once

namespace dorvik::desktop {

void InstallOrdersModule();

}  // namespace dorvik::desktop
