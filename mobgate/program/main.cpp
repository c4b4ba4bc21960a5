// k_mobgate: the drivers' server. Without arguments it is a window program (without a
// display it says so and runs the same way without the window, until SIGTERM or SIGINT);
// with a dash command it installs, removes, starts or stops itself as a systemd service,
// or runs as one (-service).
#include "mobgate/program/service_setup.h"
#include "servicekit/service_host.h"

#ifndef DORVIK_VERSION
#define DORVIK_VERSION "1.6.2.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

int main(int argc, char** argv) {
    return sk::RunService(mobgate::MobgateProgram(), argc, argv);
}
