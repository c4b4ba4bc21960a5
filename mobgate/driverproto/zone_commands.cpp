// The parkings a driver's application shows and the driver's move to another one.
#include <cstdlib>

#include "mobgate/driverproto/queue_commands.h"
#include "servicekit/helpers.h"

namespace mobgate {

bool QueueCommands::CmdZONE(sk::ConnId, DriverRecord* d, const std::string&) {
    queues_.SendZonesInfo(false, *d);
    return true;
}

bool QueueCommands::CmdZOND(sk::ConnId, DriverRecord* d, const std::string&) {
    queues_.SendZonesInfo(true, *d);
    return true;
}

bool QueueCommands::CmdZONP(sk::ConnId, DriverRecord* d, const std::string& line) {
    queues_.SendZoneDriverList(sk::GetAttrValue(line, "Zone"), *d);
    return true;
}

// A place chosen by hand counts only where the office lets drivers choose.
bool QueueCommands::CmdSETZ(sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string zone = sk::GetAttrValue(line, "Zone");
    if ((properties_.JisGPSManualSet || !properties_.GPSAutoSetZone) && !zone.empty())
        queues_.SetDriverQueueZone(std::atoi(zone.c_str()), *d);
    return true;
}

}  // namespace mobgate
