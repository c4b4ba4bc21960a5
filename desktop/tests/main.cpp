// The desktop tests run offscreen with one application object for all of them.
#include <gtest/gtest.h>

#include <QApplication>

#include "desktop/telephony/sound.h"

namespace {

// The tests never reach the sound system: a test that listens puts its own player in place.
class SilentPlayer : public dorvik::desktop::TSoundPlayer {
public:
    void Play(const QString&, bool) override {}
    void Stop() override {}
    void Beep() override {}
};

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless a display is asked for (screenshots under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    static SilentPlayer silent;
    dorvik::desktop::SetOwnSoundPlayer(&silent);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
