// The administration's module: staff, profiles, settings, sessions, tasks and announcements, with the staff
// picker.
#pragma once

namespace dorvik::desktop {

void InstallAdminModule();

}  // namespace dorvik::desktop
