// The geography screens' entries in the main window.
#pragma once

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions GeoRegions, Zone, Streets and ExportData.
void RegisterGeographyScreens(TMainForm& form);

}  // namespace dorvik::desktop
