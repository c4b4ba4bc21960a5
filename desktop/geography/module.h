// The geography module: regions, zones, streets and the data export, with the region picker.
#pragma once

namespace dorvik::desktop {

void InstallGeographyModule();

}  // namespace dorvik::desktop
