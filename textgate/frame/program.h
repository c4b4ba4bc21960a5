// The k_textgate program around its engine: the settings file beside the program, the
// service definition, the window program's picture, menus and dialogs.
#pragma once

#include <optional>
#include <string>

#include "servicekit/helpers.h"
#include "servicekit/service.h"
#include "servicekit/window/window_program.h"
#include "textgate/engine/settings.h"

namespace textgate {

TextgateSettings& Settings();
std::string ProgramFolder();
std::string IniPath();
// "%d.%d.%d" of the program file's version; "1.0" when it carries none.
std::string VersionText(const std::optional<sk::FileVersion>& version);

// "K_TEXTGATE DORVIK модуль" and the version.
std::string WindowTitle(const std::string& version);

// The engine's start and stop with the program's settings and day log.
bool ProgramStart();
void ProgramStop();

sk::ServiceDefinition TextgateService();

// The status picture: "Порты" and a lamp for each of the first eight devices (blue empty
// slot, red not open, yellow not ready, green ready), "SQL сервер" and its bar.
sk::window::StatusPicture TextgateStatus();

struct WindowSetup {
    std::string iniPath;
    std::optional<sk::FileVersion> version;
    sk::window::ThreadHook* repaint = nullptr;
    sk::window::ThreadHook* quit = nullptr;
    std::string startedLine;
};
sk::window::WindowProgram MakeWindowProgram(const WindowSetup& setup);

}  // namespace textgate
