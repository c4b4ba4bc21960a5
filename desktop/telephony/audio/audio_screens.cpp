/*
 * Ties the AudioPatterns action to a handler that builds a new pattern list, whose loading and
 * grid focus wait in the callback given to ShowInWorkPanel.
 */
#include "desktop/telephony/audio/audio_screens.h"

#include <QTableView>

#include "desktop/core/startup/main_form.h"
#include "desktop/telephony/audio/audio_patterns.h"

namespace dorvik::desktop {

void RegisterAudioScreens(TMainForm& main) {
    TMainForm* m = &main;
    m->wire("AudioPatterns", [m] {
        auto* f = new TFrameAudioPattern(m->Panel2);
        m->ShowInWorkPanel(f, [f] {
            f->InitFrame();
            f->MainGrid->setFocus();
        });
    });
}

}  // namespace dorvik::desktop
