// k_textgate: the SMS service. Without arguments it is a window program (without a display
// it runs the same way without the window, until SIGTERM or SIGINT); with a dash command it
// installs, removes, starts or stops itself as a systemd service, or runs as one (-service).
#include "servicekit/service_host.h"
#include "textgate/frame/program.h"

#ifndef DORVIK_VERSION
#define DORVIK_VERSION "1.0.0.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

int main(int argc, char** argv) {
    return sk::RunService(textgate::TextgateProgram(), argc, argv);
}
