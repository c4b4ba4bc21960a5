// The voice robot's screens in the main window: the pattern list's navigation action.
#pragma once

namespace dorvik::desktop {

class TMainForm;

void RegisterAudioScreens(TMainForm& main);

}  // namespace dorvik::desktop
