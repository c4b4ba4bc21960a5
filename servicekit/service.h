// Service control of the three services (k_mobgate, k_textgate, k_depot): the dash
// commands that install, remove, start and stop the program as a systemd service, and
// the run under systemd itself.
//
// Usage from a service's main():
//
//     sk::ServiceDefinition service;
//     service.name = "k_mobgate";                     // also the unit's and account's name
//     service.displayName = "Dorvik: JAVA server";
//     service.iniFile = "k_mobgate.ini";              // handed to the service account
//     service.start = [] { return ProgramStart(); };  // runs on the calling thread
//     service.requestStop = [] { hEventShutdown.Set(); };  // at once on SIGTERM
//     service.stop = [] { ProgramStop(); };           // after start has returned
//     const int rc = sk::ServiceCommandLine(argc, argv, service);
//     if (rc != -1)
//         return rc;          // a command was handled, or the service ran and ended
//     ... window program ...
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

struct ServiceDefinition {
    std::string name;         // "k_mobgate"; a second argument replaces it
    std::string displayName;  // "Dorvik: JAVA server"
    // The settings file in the program's folder ("k_mobgate.ini"); -install hands it to
    // the service's account, which must read it. Empty: none.
    std::string iniFile;
    // The program's start routine; false when start-up failed.
    std::function<bool()> start;
    // Called on SIGTERM at once, on the signal watcher's thread, while start may still
    // run: sets the event that every wait of the server watches. May be empty.
    std::function<void()> requestStop;
    // The program's stop routine; run once, after start has returned.
    std::function<void()> stop;
};

// A start that failed on a setting that does not fit (told already) ends the process with 2,
// as a settings file that does not fit does, not with the 1 of a failed start. Any thread.
void MarkStartRefusedForSettings();
bool StartRefusedForSettings();

// Where the commands act. The defaults are the real system; tests point them at a
// temporary unit folder and fake programs.
struct ServiceEnvironment {
    std::string unitFolder = "/etc/systemd/system";
    std::string systemctl = "systemctl";
    std::string useradd = "useradd";
    // The program's own file; empty: the running executable.
    std::string programPath;
    // The account the unit runs under; empty: the service name. Created by -install
    // when it does not exist.
    std::string account;
    std::ostream* out = nullptr;  // nullptr: standard output
};

// Windows-compatible error numbers: the texts that users and scripts know stay keyed by
// them.
enum ServiceError : int {
    kErrorAccessDenied = 5,
    kErrorInvalidName = 123,
    kErrorDirectory = 267,
    kErrorServiceAlreadyRunning = 1056,
    kErrorServiceDoesNotExist = 1060,
    kErrorServiceNotActive = 1062,
    kErrorFailedServiceControllerConnect = 1063,
    kErrorServiceMarkedForDelete = 1072,
    kErrorServiceExists = 1073,
    kErrorNoneMapped = 1332,
};

// The text for an error: the fixed text of a known error, otherwise the format filled
// with the number (an empty format gives "Error %d\n").
std::string ServiceErrorText(int error, std::string_view format);

// "Usage: " + the program's name + ".exe -[start|stop|install|uninstall] [ServiceName]" CR LF.
std::string ServiceUsageText(std::string_view programName);

// Splits a command line on blanks, tabs, CR and LF; a double quote opens a quoted part
// up to the next one (which may hold blanks), the quotes themselves are dropped, there
// is no escape character.
std::vector<std::string> CommandLineToArgv(std::string_view commandLine);

// A unit name systemd accepts that cannot leave the unit folder nor read as an option.
bool IsValidServiceName(std::string_view name);

// The unit file -install writes for the service.
std::string ServiceUnitText(const ServiceDefinition& service, const std::string& programPath,
                            const std::string& account);

// -1: no argument, the caller runs the window program. Otherwise the process's exit
// code: 0 when the command was done (or the word was not a command), 1 when it failed
// or the service could not start.
int ServiceCommandLine(int argc, const char* const* argv, const ServiceDefinition& service,
                       const ServiceEnvironment& environment = {});

}  // namespace sk
