// The drivers' server as a systemd service: its names and its start and stop routines.
#pragma once

#include "servicekit/service.h"

namespace mobgate {

sk::ServiceDefinition MobgateService();

}  // namespace mobgate
