// The parkings a driver's application shows and the driver's move to another one.
#include <cstdlib>

#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/server.h"
#include "servicekit/helpers.h"

namespace mobgate {

bool CmdZONE(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string&) {
    s.SendZonesInfo(false, *d);
    return true;
}

bool CmdZOND(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string&) {
    s.SendZonesInfo(true, *d);
    return true;
}

bool CmdZONP(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    s.SendZoneDriverList(sk::GetAttrValue(line, "Zone"), *d);
    return true;
}

// A place chosen by hand counts only where the office lets drivers choose.
bool CmdSETZ(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string zone = sk::GetAttrValue(line, "Zone");
    if ((s.Properties.JisGPSManualSet || !s.Properties.GPSAutoSetZone) && !zone.empty())
        s.SetDriverQueueZone(std::atoi(zone.c_str()), *d);
    return true;
}

}  // namespace mobgate
