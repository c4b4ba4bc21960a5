/*
 * Registers the cars' screens and fills the photo and review entries of the core's car hooks.
 */
#include "desktop/cars/module.h"

#include "desktop/cars/car_screens.h"
#include "desktop/cars/offers.h"
#include "desktop/core/startup/car_hooks.h"
#include "desktop/core/startup/registry.h"

namespace dorvik::desktop {

void InstallCarsModule() {
    AddScreens(&RegisterCarScreens);
    CarHooks& hooks = CarsHook();
    hooks.ShowDriverPhotos = &ShowDriverPhotos;
    hooks.ShowReviewDialog = &ShowReviewDialog;
}

}  // namespace dorvik::desktop
