// sprecord_play: plays a call into the call recorder's folder. The channel's events are
// appended as the recorder reports them (ring, caller number, off hook, talk, on hook) and
// the conversation is written as a WAV recording, so a panel connected to that channel sees
// a real call; the recording's name is reported after the call ended, as recorders do.
//
//   sprecord_play --root DIR --init                      folder with 15 channels
//   sprecord_play --root DIR --channel N --number 8916... [--seconds S] [--no-answer]
//   sprecord_play --root DIR --lost CODE                 the recorder's connection goes
//   sprecord_play --wav FILE [--seconds S]               a short tone recording only
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include "outside/sprecord/sp_event.h"
#include "outside/sprecord/sp_folder.h"

using namespace dorvik::sprecord;

namespace {

int Fail(const QString& text) {
    QTextStream(stderr) << "sprecord_play: " << text << '\n';
    return 2;
}

bool WriteWav(const QString& path, double seconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray wav = ToneWav(seconds, 440);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const QString& name, const QString& def = QString()) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
    };
    const double seconds = value(QStringLiteral("--seconds"), QStringLiteral("1")).toDouble();
    if (seconds <= 0 || seconds > 3600)
        return Fail(QStringLiteral("--seconds must be above 0 and at most 3600"));
    if (args.contains(QStringLiteral("--wav")))
        return WriteWav(value(QStringLiteral("--wav")), seconds)
                   ? 0
                   : Fail(QStringLiteral("cannot write the WAV file"));

    const QString root = value(QStringLiteral("--root"));
    if (root.isEmpty())
        return Fail(QStringLiteral("--root DIR is required"));
    RecorderFolderFiles files(root);
    if (args.contains(QStringLiteral("--init")))
        return files.create() ? 0 : Fail(QStringLiteral("cannot create ") + root);
    if (!files.exists())
        return Fail(root + QStringLiteral(" is no recorder folder (run --init)"));

    Event e;
    e.time = RecorderFolderFiles::Now();
    if (args.contains(QStringLiteral("--lost"))) {
        bool ok = false;
        e.code = EV_CONNECTION_LOST;
        e.data = value(QStringLiteral("--lost")).toInt(&ok, 0);
        if (!ok)
            return Fail(QStringLiteral("--lost needs a code"));
        for (int n = 1; n <= files.channels().size(); ++n) files.append(n, e);
        return 0;
    }

    bool ok = false;
    const int channel = value(QStringLiteral("--channel")).toInt(&ok);
    if (!ok || channel < 1 || channel > files.channels().size())
        return Fail(QStringLiteral("--channel N names no channel"));
    const QString number = value(QStringLiteral("--number"));
    const bool answered = !args.contains(QStringLiteral("--no-answer"));

    auto emitEvent = [&](std::int32_t code, const QString& text = QString()) {
        return files.report(channel, code, text);
    };
    auto state = files.state(channel);
    state[QStringLiteral("direction")] = QStringLiteral("1");
    files.setState(channel, state);
    emitEvent(EV_RING);
    emitEvent(EV_CALLER_NUMBER, number);
    if (!answered) {
        emitEvent(EV_NOT_ANSWERED);
        return 0;
    }
    state[QStringLiteral("talking")] = QStringLiteral("1");
    files.setState(channel, state);
    emitEvent(EV_TALK_BEGIN);
    const QString name =
        QStringLiteral("ch%1_%2.wav")
            .arg(channel)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")));
    const QString path = files.recordsFolder() + QLatin1Char('/') + name;
    if (!WriteWav(path, seconds))
        return Fail(QStringLiteral("cannot write ") + path);
    state[QStringLiteral("talking")] = QStringLiteral("0");
    files.setState(channel, state);
    emitEvent(EV_TALK_END);
    Event rec;
    rec.code = EV_RECORD_FILE;
    rec.time = RecorderFolderFiles::Now();
    rec.filePath = QDir::toNativeSeparators(path);
    files.append(channel, rec);
    QTextStream(stdout) << path << '\n';
    return 0;
}
