// The program's composition: the one place that knows every subsystem.
#pragma once

namespace dorvik::desktop {

// Installs every subsystem's screens in the registry and fills the core's hooks, once; the
// main window wires the screens in this order.
void InstallModules();

}  // namespace dorvik::desktop
