// Where the subsystems meet the main window: each one registers here the main window's
// actions it handles. What one module offers another is declared in the offering module's
// offers.h; what a module below needs of one above it goes through the core's hooks.
#pragma once

#include <vector>

namespace dorvik::desktop {

class TMainForm;

// A subsystem's part of the main window: wires its navigation actions (by the names of the
// action table, whose captions and log names it keeps) and its panels.
using ScreenRegistration = void (*)(TMainForm& main);
// Called by the modules when they are installed, in the order the window is to wire them.
void AddScreens(ScreenRegistration registration);
const std::vector<ScreenRegistration>& RegisteredScreens();

}  // namespace dorvik::desktop
