// The program's version text, as the drivers' applications and the day log are told it.
#pragma once

#include <string>

namespace mobgate {

// "1.6.2" when the file carries none; the start sets it from the program file.
std::string& VersionText();

}  // namespace mobgate
