#include "desktop/telephony/sound.h"

#include <QApplication>
#include <QDir>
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
            if (!qApp) return;
            effect_ = new QSoundEffect(qApp);
        }
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->setLoopCount(loop ? QSoundEffect::Infinite : 1);
        effect_->play();
    }
    void Stop() override {
        if (effect_) effect_->stop();
    }
    void Beep() override { QApplication::beep(); }

private:
    QPointer<QSoundEffect> effect_;
};

TSoundPlayer* g_player = nullptr;

}  // namespace

TSoundPlayer& SoundPlayer() {
    static TQtSoundPlayer own;
    return g_player ? *g_player : own;
}

void SetSoundPlayer(TSoundPlayer* player) { g_player = player; }

QString ResolveSoundFile(const QString& configured) {
    QString path = configured.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    if (path.startsWith(QStringLiteral("./"))) path = path.mid(2);
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

}  // namespace dorvik::desktop
