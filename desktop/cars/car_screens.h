// The screens of cars, photos, ratings and reviews as the main window reaches them.
#pragma once

#include <cstdint>

#include "platform/db/db.h"

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions Cars, Colors, CarModels, CarRequirements, DriverRating,
// ReviewDriver and DriversPhoto to the main window.
void RegisterCarScreens(TMainForm& main);

// The photo review window for a driver (0: the drivers waiting for review); false without
// the photo server's address or when the window closes without OK.
bool OpenDriverPhotos(std::int32_t driver, std::int32_t reviewItem);
// The review card; false when it closes without OK or the review no longer exists.
bool OpenReviewCard(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
                    std::int32_t phone);
// Mode 1 creates a car through the car card at once and gives its key.
db::Value PickCarOf(const db::Value& preselect, int mode);

}  // namespace dorvik::desktop
