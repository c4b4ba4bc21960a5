// The program's composition: the one place that knows every subsystem.
#pragma once

namespace dorvik::desktop {

// Installs every subsystem's screens and services in the registry, once; the main window
// wires the screens in this order.
void InstallModules();

}  // namespace dorvik::desktop
