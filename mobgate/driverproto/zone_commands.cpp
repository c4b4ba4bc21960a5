// The parkings a driver's application shows and the driver's move to another one.
#include <cstdlib>

#include "mobgate/driverproto/commands.h"
#include "servicekit/helpers.h"

namespace mobgate {

bool CmdZONE(DriverCommands& s, sk::ConnId, DriverRecord* d, const std::string&) {
    s.Queues().SendZonesInfo(false, *d);
    return true;
}

bool CmdZOND(DriverCommands& s, sk::ConnId, DriverRecord* d, const std::string&) {
    s.Queues().SendZonesInfo(true, *d);
    return true;
}

bool CmdZONP(DriverCommands& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    s.Queues().SendZoneDriverList(sk::GetAttrValue(line, "Zone"), *d);
    return true;
}

// A place chosen by hand counts only where the office lets drivers choose.
bool CmdSETZ(DriverCommands& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string zone = sk::GetAttrValue(line, "Zone");
    if ((s.Properties().JisGPSManualSet || !s.Properties().GPSAutoSetZone) && !zone.empty())
        s.Queues().SetDriverQueueZone(std::atoi(zone.c_str()), *d);
    return true;
}

}  // namespace mobgate
