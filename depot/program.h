// The photo server process: start and stop, the database thread that keeps the settings
// row's PasswordFileServer, and what the window and the service control ask of it.
#pragma once

#include <functional>
#include <string>

#include "platform/sys/event.h"

namespace depot {

// Starts the database thread and the HTTP server; false when either could not start
// (the caller runs ProgramStop either way).
bool ProgramStart();
// Stops the HTTP server and the database thread and closes the database layer.
void ProgramStop();

bool StartDatabaseThread();
// Reads PasswordFileServer from the settings row; false when it could not be read.
bool GetServerPropertiesFromDataBase();

// The stop signal every wait of the server watches (null before the first start).
dorvik::sys::Event* ShutdownEvent();
// Sets the stop signal from any thread; a request before the start made its event is
// kept, so that start ends at its first wait.
void RequestShutdown();
void ClearShutdownRequest();

// The window's database lamp: the main connection slot exists and is connected.
bool DatabaseLampOn();

// The settings row's PasswordFileServer as last loaded (empty until the first load).
std::string PasswordFileServer();

// The folder the photos ("data") and root_object.html are found in: the program's folder
// unless set (tests).
std::string& ServerFolder();
// "%d.%d.%d" of the program file's version, or "1.0".
std::string& VersionText();
// Asks the window, when there is one, to redraw its status.
void SetRepaintMainWindow(std::function<void()> repaint);
void RepaintMainWindow();

}  // namespace depot
