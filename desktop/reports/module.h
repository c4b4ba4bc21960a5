// The reports' module: the report actions and the charts.
#pragma once

namespace dorvik::desktop {

void InstallReportsModule();

}  // namespace dorvik::desktop
