// The screens of cars, photos, ratings and reviews as the main window reaches them.
#pragma once

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions Cars, Colors, CarModels, CarRequirements, DriverRating,
// ReviewDriver and DriversPhoto to the main window.
void RegisterCarScreens(TMainForm& main);

}  // namespace dorvik::desktop
