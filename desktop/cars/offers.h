// What the cars offer the modules above them (the modules below reach the photos and the
// review card through the core's car hooks, which this module fills in), with the car card
// and the frames the driver's cards embed (his cars, his rating, his reviews).
#pragma once

#include <cstdint>

#include "desktop/cars/cars.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "platform/db/fwd.h"

namespace dorvik::desktop {

// The photo review window for a driver (0: the drivers waiting for review); false without
// the photo server's address or when the window closes without OK.
bool ShowDriverPhotos(std::int32_t driver, std::int32_t reviewItem);
// The review card; false when it closes without OK or the review no longer exists.
bool ShowReviewDialog(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
                      std::int32_t phone);
// The car picker; mode 1 creates a car through the car card at once and gives its key.
db::Value PickCar(const db::Value& preselect, int mode);

}  // namespace dorvik::desktop
