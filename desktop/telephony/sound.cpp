#include "desktop/telephony/sound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

namespace dorvik::desktop {

namespace {

class TQtSoundPlayer : public TSoundPlayer {
  public:
    void Play(const QString& path, bool loop) override {
        // The effect belongs to the application, so it goes before the sound system does; a
        // static of its own would outlive both and tear down a dead audio backend at exit.
        if (!effect_) {
            if (!qApp)
                return;
            effect_ = new QSoundEffect(qApp);
            // Qt Multimedia's sample cache deadlocks at exit while its loader thread still
            // decodes a sample, so the program lets the sample finish loading before it ends.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, effect_,
                             [e = effect_.data()] { Settle(*e); });
        }
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->setLoopCount(loop ? QSoundEffect::Infinite : 1);
        effect_->play();
    }
    void Stop() override {
        if (effect_)
            effect_->stop();
    }
    void Beep() override { QApplication::beep(); }

  private:
    static void Settle(QSoundEffect& e) {
        e.stop();
        QElapsedTimer waited;
        waited.start();
        while (e.status() == QSoundEffect::Loading && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    QPointer<QSoundEffect> effect_;
};

TSoundPlayer* g_player = nullptr;
TSoundPlayer* g_own = nullptr;

}  // namespace

TSoundPlayer& SoundPlayer() {
    static TQtSoundPlayer qt;
    if (g_player)
        return *g_player;
    return g_own ? *g_own : qt;
}

void SetSoundPlayer(TSoundPlayer* player) {
    g_player = player;
}
void SetOwnSoundPlayer(TSoundPlayer* player) {
    g_own = player;
}

QString ResolveSoundFile(const QString& configured) {
    QString path = configured.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    if (path.startsWith(QStringLiteral("./")))
        path = path.mid(2);
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

}  // namespace dorvik::desktop
