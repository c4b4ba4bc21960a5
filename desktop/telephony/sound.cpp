#include "desktop/telephony/sound.h"

#include <QApplication>
#include <QDir>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

namespace dorvik::desktop {

namespace {

class TQtSoundPlayer : public TSoundPlayer {
public:
    void Play(const QString& path, bool loop) override {
        if (!effect_) effect_ = std::make_unique<QSoundEffect>();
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
    std::unique_ptr<QSoundEffect> effect_;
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
