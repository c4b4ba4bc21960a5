// The k_textgate program around its engine, as the service host runs it: its names, its
// settings, its window (the device lamps and the SQL lamp, the settings dialog) and the
// engine's start and stop.
#pragma once

#include <string>

#include "servicekit/service_host.h"
#include "servicekit/window/window_program.h"
#include "textgate/engine/settings.h"

namespace textgate {

TextgateSettings& Settings();
// "%d.%d.%d" of the program file's version; "1.0" when it carries none.
std::string& VersionText();

// The engine's start and stop with the program's settings and day log.
bool ProgramStart();
void ProgramStop();

const sk::ServiceProgram& TextgateProgram();

// The status picture: "Порты" and a lamp for each of the first eight devices (blue empty
// slot, red not open, yellow not ready, green ready), "SQL сервер" and its bar.
sk::window::StatusPicture TextgateStatus();

using WindowSetup = sk::WindowSetup;
sk::window::WindowProgram MakeWindowProgram(const WindowSetup& setup);

}  // namespace textgate
