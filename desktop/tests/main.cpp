// The desktop tests run offscreen with one application object for all of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryFile>

#include "desktop/app/modules.h"
#include "desktop/core/data/cell_room.h"
#include "desktop/core/dialogs/file_dialogs.h"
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
    // Offscreen unless a display is asked for (screenshots under Xvfb). The offscreen screen
    // is the office's 1366x768, not the plugin's 800x600: windows that bound themselves to
    // their screen are tried at the size they are made for.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/dorvik-screen-XXXXXX.json"));
    if ((platform.isEmpty() || platform == "offscreen") && screens.open()) {
        screens.write(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1366, "height": 768,
                          "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    } else if (platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    static SilentPlayer silent;
    dorvik::desktop::SetOwnSoundPlayer(&silent);
    dorvik::desktop::InstallModules();
    // The grids keep their texts whole as the program's do.
    dorvik::desktop::KeepEveryViewsTextsWhole();
    dorvik::desktop::DressEveryFileDialog();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
