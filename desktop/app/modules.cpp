/*
 * Calls the install function of each subsystem in a fixed order, and does so a single time however
 * often it is asked.
 */
#include "desktop/app/modules.h"

#include "desktop/admin/module.h"
#include "desktop/cars/module.h"
#include "desktop/drivers/module.h"
#include "desktop/finance/module.h"
#include "desktop/geography/module.h"
#include "desktop/orders/module.h"
#include "desktop/phones/module.h"
#include "desktop/reports/module.h"
#include "desktop/tariffs/module.h"
#include "desktop/telephony/module.h"

namespace dorvik::desktop {

void InstallModules() {
    // A function-local static is initialised once, even with concurrent callers, so a repeated
    // call skips the lambda and registers nothing twice.
    static const bool installed = [] {
        InstallOrdersModule();
        InstallCarsModule();
        InstallTariffsModule();
        InstallGeographyModule();
        InstallDriversModule();
        InstallAdminModule();
        InstallTelephonyModule();
        InstallPhonesModule();
        InstallFinanceModule();
        InstallReportsModule();
        return true;
    }();
    (void)installed;
}

}  // namespace dorvik::desktop
