#include "desktop/cars/module.h"

#include "desktop/cars/car_screens.h"
#include "desktop/core/startup/registry.h"

namespace dorvik::desktop {

void InstallCarsModule() {
    AddScreens(&RegisterCarScreens);
    Offers& o = Offered();
    o.ShowDriverPhotos = &OpenDriverPhotos;
    o.ShowReviewDialog = &OpenReviewCard;
    o.PickCar = &PickCarOf;
}

}  // namespace dorvik::desktop
