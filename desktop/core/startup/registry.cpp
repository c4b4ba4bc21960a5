/*
 * Keeps one program-wide list of registration functions, without duplicates.
 */
#include "desktop/core/startup/registry.h"

namespace dorvik::desktop {

namespace {
// Built on first use, so even a static initialiser may add to it.
std::vector<ScreenRegistration>& Screens() {
    static std::vector<ScreenRegistration> screens;
    return screens;
}
}  // namespace

void AddScreens(ScreenRegistration registration) {
    for (ScreenRegistration r : Screens())
        if (r == registration)
            return;
    Screens().push_back(registration);
}

// The live list: adding during a loop over it can invalidate the iterators.
const std::vector<ScreenRegistration>& RegisteredScreens() {
    return Screens();
}

}  // namespace dorvik::desktop
