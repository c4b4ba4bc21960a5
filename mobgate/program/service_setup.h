// The drivers' server as the service host runs it: its names, its settings, its window and
// its start and stop.
#pragma once

#include "servicekit/service.h"
#include "servicekit/service_host.h"

namespace mobgate {

const sk::ServiceProgram& MobgateProgram();

}  // namespace mobgate
