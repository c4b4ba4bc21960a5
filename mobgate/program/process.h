// The drivers' server process: start-up and stop sequences and the main worker thread.
#pragma once

#include <string>

#include "mobgate/frame/version.h"
#include "platform/sys/event.h"

namespace mobgate {

class DriverCommands;

// The process's one driver protocol, answering the lines of the process's drivers' server.
DriverCommands& Protocol();

// Starts the server: day log, locale, events, SQL layer, settings row (retried once a
// second until it loads or the server is stopped), reply texts, driver port, main
// worker thread. False when a step failed; the caller runs ProgramStop either way.
bool ProgramStart();
// Stops everything ProgramStart started, in order, and closes the day log.
void ProgramStop();

// The stop signal every loop of the server watches (null before the first start).
dorvik::sys::Event* ShutdownEvent();
// Sets the stop signal from any thread (the signal watcher, the window, the tests). A
// request that comes before the start has made its stop event is kept: that start ends
// at its first wait.
void RequestShutdown();
// Forgets a kept request (a restart after the stop it asked for).
void ClearShutdownRequest();

// Orders, driver messages, keep-alives and the distribution tick start this long after
// the main worker thread (tests shorten it).
extern int g_delayedTimersDueMs;

// The main worker thread's body; 1 when it ended before the SQL layer was ready.
int MainThread();

}  // namespace mobgate
