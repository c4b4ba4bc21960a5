// The photo server as the service host runs it: its names, its settings, its window (the
// database lamp, the open connections, the uptime, its ini keys as the settings window's
// fields) and its start and stop. No Qt here: the window itself is loaded only in window
// mode.
#pragma once

#include "servicekit/service_host.h"
#include "servicekit/window/window_program.h"

namespace depot {

const sk::ServiceProgram& DepotProgram();

using WindowSetup = sk::WindowSetup;

// The whole window program of the photo server.
sk::window::WindowProgram MakeWindowProgram(const WindowSetup& setup);

}  // namespace depot
