#include "desktop/core/startup/registry.h"

#include "desktop/core/base/k_map.h"

namespace dorvik::desktop {

void ReportMissingOffer(const char* name) {
    LogLine(QStringLiteral("No module offers ") + QString::fromLatin1(name));
}

Offers& Offered() {
    static Offers offers;
    return offers;
}

namespace {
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

const std::vector<ScreenRegistration>& RegisteredScreens() {
    return Screens();
}

}  // namespace dorvik::desktop
