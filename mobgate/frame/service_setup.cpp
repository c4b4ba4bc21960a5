#include "mobgate/frame/service_setup.h"

#include "mobgate/frame/process.h"

namespace mobgate {

sk::ServiceDefinition MobgateService() {
    sk::ServiceDefinition service;
    service.name = "k_mobgate";
    service.displayName = "Dorvik: JAVA server";
    service.iniFile = "k_mobgate.ini";
    service.start = [] { return ProgramStart(); };
    // On SIGTERM at once, also before the start has made its stop event.
    service.requestStop = [] { RequestShutdown(); };
    service.stop = [] { ProgramStop(); };
    return service;
}

}  // namespace mobgate
