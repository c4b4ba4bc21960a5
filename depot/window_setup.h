// What the photo server hands to the window program: its names, its ini keys as the
// settings window's fields, its status picture and its start and stop. No Qt here: the
// window itself is loaded only in window mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "servicekit/helpers.h"
#include "servicekit/window/window_program.h"

namespace depot {

struct WindowSetup {
    std::string iniPath;                     // where the settings window saves
    std::optional<sk::FileVersion> version;  // the program file's version, when it has one
    std::int64_t startTime = 0;              // steady seconds when the process began
    sk::window::ThreadHook* repaint = nullptr;
    sk::window::ThreadHook* quit = nullptr;
    std::string startedLine;                 // the crash filter's line, once started
};

sk::window::WindowProgram MakeWindowProgram(const WindowSetup& setup);

}  // namespace depot
