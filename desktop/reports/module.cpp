/*
 * Passes the report screens' registration function to AddScreens without calling it here.
 */
#include "desktop/reports/module.h"

#include "desktop/core/startup/registry.h"
#include "desktop/reports/register.h"

namespace dorvik::desktop {

void InstallReportsModule() {
    AddScreens(&RegisterReportScreens);
}

}  // namespace dorvik::desktop
