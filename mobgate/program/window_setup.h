// What the drivers' server shows in its window: its names and menus, its status picture
// (the database lamp, the connected drivers, the uptime) and its ini keys as the settings
// window's fields. No Qt here: the window itself is loaded only in window mode.
#pragma once

#include "servicekit/service_host.h"
#include "servicekit/window/window_program.h"

namespace mobgate {

using WindowSetup = sk::WindowSetup;

// Fills the window program's own parts.
void DescribeWindow(sk::window::WindowProgram& p, const WindowSetup& setup);

// The whole window program of the drivers' server.
sk::window::WindowProgram MakeWindowProgram(const WindowSetup& setup);

}  // namespace mobgate
