// The cars' module: cars, their dictionaries, photos, ratings and reviews, with the openers they offer the
// others.
#pragma once

namespace dorvik::desktop {

void InstallCarsModule();

}  // namespace dorvik::desktop
