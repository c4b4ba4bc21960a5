/*
 * Runs a call recorder on plain files: one class reads and writes the channel list, event logs and
 * state files, and two client objects turn them into the recorder's result codes. Events are
 * appended as fixed-size records, and a connected channel polls them through its own byte offset.
 * Line commands read the state map, check it, save it whole and then append the matching event. A
 * client has to connect a channel by name and switch events on before it receives records.
 */
#include "outside/sprecord/sp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace dorvik::sprecord {

// A setting of blanks alone counts as empty, and blanks around a path are dropped, so " /srv/rec "
// gives "/srv/rec".
QString RecorderFolder(const QString& server) {
    if (!server.trimmed().isEmpty())
        return server.trimmed();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dorvik/sprecord");
}

// The channel list is what marks a folder as a recorder's; the folder alone is not enough.
bool RecorderFolderFiles::exists() const {
    return QFileInfo(root_ + QStringLiteral("/channels.txt")).isFile();
}

// An existing list is kept as it is, whatever count asks for, so a repeated call succeeds and
// renames nothing.
bool RecorderFolderFiles::create(int count) {
    if (exists())
        return true;
    if (!QDir().mkpath(root_) || !QDir().mkpath(recordsFolder()))
        return false;
    // QSaveFile puts the list in place only at commit, so exists() cannot see a half-written one.
    QSaveFile f(root_ + QStringLiteral("/channels.txt"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&f);
    for (int n = 1; n <= count; ++n) out << "Линия " << n << '\t' << "Канал " << n << '\n';
    // The stream buffers its text; without this flush the commit could store an incomplete list.
    out.flush();
    return f.commit();
}

// A channel's number is its position among the lines that are not blank, so reordering the file
// renumbers channels and detaches them from their chN files. An unreadable file gives an empty
// list.
QList<ChannelNames> RecorderFolderFiles::channels() const {
    QList<ChannelNames> out;
    QFile f(root_ + QStringLiteral("/channels.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        ChannelNames n;
        n.hardware = parts.value(0).trimmed();
        n.user = parts.value(1, n.hardware).trimmed();
        out.append(n);
    }
    return out;
}

// The match is exact and the first of equal names wins. Any kind other than 1 compares user names,
// so callers check the kind beforehand.
int RecorderFolderFiles::channelNumber(const QString& name, int kind) const {
    const QList<ChannelNames> all = channels();
    for (int i = 0; i < all.size(); ++i)
        if ((kind == 1 ? all[i].hardware : all[i].user) == name)
            return i + 1;
    return 0;
}

QString RecorderFolderFiles::eventsFile(int channel) const {
    return root_ + QStringLiteral("/ch%1.events").arg(channel);
}
QString RecorderFolderFiles::stateFile(int channel) const {
    return root_ + QStringLiteral("/ch%1.state").arg(channel);
}
QString RecorderFolderFiles::lockFile(int channel) const {
    return root_ + QStringLiteral("/ch%1.lock").arg(channel);
}
QString RecorderFolderFiles::recordsFolder() const {
    return root_ + QStringLiteral("/records");
}

// NextEvent steps through this file in strides of kEventSize (308 + 520 = 828 bytes), so whole
// records have to be appended.
bool RecorderFolderFiles::append(int channel, const Event& e) const {
    QFile f(eventsFile(channel));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray rec = EncodeEvent(e);
    return f.write(rec) == rec.size();
}

bool RecorderFolderFiles::report(int channel, std::int32_t code, const QString& number) const {
    Event e;
    e.code = code;
    e.time = Now();
    e.number = number;
    return append(channel, e);
}

// Starts from line=1, so a channel without a state file has a working line; entries in the file
// override that.
QMap<QString, QString> RecorderFolderFiles::state(int channel) const {
    QMap<QString, QString> out{{QStringLiteral("line"), QStringLiteral("1")}};
    QFile f(stateFile(channel));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "a=b=c" gives a the value "b=c"; lines with no name before
        // the sign are skipped.
        if (eq > 0)
            out[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return out;
}

// Replaces the whole file. Pass the full map from state() with the changes made in it, or the
// other values are lost.
bool RecorderFolderFiles::setState(int channel, const QMap<QString, QString>& values) const {
    QSaveFile f(stateFile(channel));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&f);
    for (auto it = values.begin(); it != values.end(); ++it) out << it.key() << '=' << it.value() << '\n';
    out.flush();
    return f.commit();
}

// The fraction is the time of day in local time: 06:00 on 31 December 1899 is 1.25.
double RecorderFolderFiles::Now() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return static_cast<double>(epoch.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

namespace {

class FolderServer : public IRecorderServer {
  public:
    explicit FolderServer(QString root) : files_(std::move(root)) {}
    std::uint32_t Connect() override { return files_.exists() ? SPR_S_OK : SPR_E_SPRECORDPRGNOTFOUND; }
    std::uint32_t ChannelList(int kind, QString& names) override {
        if (kind != 1 && kind != 2)
            return SPR_E_INVALIDARG;
        if (!files_.exists())
            return SPR_E_NOCONNECT;
        QStringList list;
        for (const ChannelNames& n : files_.channels()) list.append(kind == 1 ? n.hardware : n.user);
        names = list.join(QLatin1Char('|'));
        return SPR_S_OK;
    }

  private:
    RecorderFolderFiles files_;
};

// channel_ is 0 while unconnected, and the operations refuse on that. offset_ is the start of the
// next unread record. exclusive_ means this object created the lock file and has to remove it.
class FolderChannel : public IRecorderChannel {
  public:
    explicit FolderChannel(QString root) : files_(std::move(root)) {}
    ~FolderChannel() override { Disconnect(); }

    std::uint32_t Connect(const QString& name, int flags) override {
        if (channel_)
            return SPR_E_ALREADYUSE;
        if (!files_.exists())
            return SPR_E_NOCONNECT;
        // The low two bits choose the kind of name and bit 4 asks for exclusive use: flags 5 is a
        // hardware name held exclusively, while 0 and 3 are refused.
        const int kind = flags & 3;
        if (kind != 1 && kind != 2)
            return SPR_E_INVALIDARG;
        const int n = files_.channelNumber(name, kind);
        if (n == 0)
            return SPR_E_NOTFOUNDCHANNELNAME;
        // A lock turns away shared clients too, not just those asking for exclusive use.
        if (QFileInfo::exists(files_.lockFile(n)))
            return SPR_E_INEXCLUSIVEMODE;
        if (flags & 4) {
            QFile lock(files_.lockFile(n));
            // NewOnly fails if the file exists, so when two clients both pass the check above, one
            // gets the lock.
            if (!lock.open(QIODevice::NewOnly | QIODevice::WriteOnly))
                return SPR_E_INEXCLUSIVEMODE;
            exclusive_ = true;
        }
        channel_ = n;
        // Only what happens from now on is reported.
        offset_ = QFileInfo(files_.eventsFile(n)).size();
        return SPR_S_OK;
    }
    // Switching off only pauses delivery: offset_ stays put, and records appended meanwhile arrive
    // after switching on again.
    std::uint32_t EnableEvents(bool on) override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        events_ = on;
        return SPR_S_OK;
    }
    bool Connected() override { return channel_ != 0; }
    std::uint32_t Disconnect() override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        // The lock's name comes from channel_, so it is removed before channel_ is cleared.
        if (exclusive_)
            QFile::remove(files_.lockFile(channel_));
        exclusive_ = false;
        channel_ = 0;
        return SPR_S_OK;
    }
    // Hands over one record a call, so a client repeats it until the result is no longer SPR_S_OK.
    std::uint32_t NextEvent(QByteArray& record) override {
        if (!channel_ || !events_)
            return SPR_S_FALSE;
        QFile f(files_.eventsFile(channel_));
        // A record still being appended is left for a later poll: at offset 1656 the file must
        // hold at least 2484 bytes.
        if (!f.open(QIODevice::ReadOnly) || f.size() < offset_ + kEventSize)
            return SPR_S_FALSE;
        f.seek(offset_);
        record = f.read(kEventSize);
        if (record.size() != kEventSize)
            return SPR_S_FALSE;
        offset_ += kEventSize;
        return SPR_S_OK;
    }
    std::uint32_t HasLine(bool& has) override { return flag(QStringLiteral("line"), has); }
    std::uint32_t Talking(bool& talking) override { return flag(QStringLiteral("talking"), talking); }
    std::uint32_t Dialling(bool& dialling) override { return flag(QStringLiteral("dialling"), dialling); }
    // Parameter 1 is the talking flag, 0 when absent; parameter 11 is the direction, 1 when
    // absent.
    std::uint32_t Parameter(int number, int& value) override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        const auto s = files_.state(channel_);
        if (number == 1)
            value = s.value(QStringLiteral("talking")).toInt();
        else if (number == 11)
            value = s.value(QStringLiteral("direction"), QStringLiteral("1")).toInt();
        else
            return SPR_E_INVALIDARG;
        return SPR_S_OK;
    }
    std::uint32_t LineFree(bool& free) override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        const auto s = files_.state(channel_);
        free = s.value(QStringLiteral("line")) == QLatin1String("1") &&
               s.value(QStringLiteral("seized")) != QLatin1String("1") &&
               s.value(QStringLiteral("talking")) != QLatin1String("1");
        return SPR_S_OK;
    }
    // Seizing the line is answered by the line's readiness to dial.
    std::uint32_t Seize() override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        auto s = files_.state(channel_);
        if (s.value(QStringLiteral("line")) != QLatin1String("1"))
            return SPR_E_NOCONNECT;
        if (s.value(QStringLiteral("seized")) == QLatin1String("1"))
            return SPR_E_LOOPBYOTHER;
        s[QStringLiteral("seized")] = QStringLiteral("1");
        s[QStringLiteral("direction")] = QStringLiteral("0");
        // The state is saved before the event goes out, so a client reacting to the event already
        // finds the line seized.
        if (!files_.setState(channel_, s))
            return SPR_E_CMDWAITERROR;
        files_.report(channel_, EV_READY_TO_DIAL);
        return SPR_S_OK;
    }
    std::uint32_t Dial(const QString& number, int mode) override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        if (mode != 2)
            return SPR_E_INVALIDARG;
        // At most 47 characters, one fewer than the 48 an event record's number field holds.
        static const QRegularExpression digits(QStringLiteral("^[0-9*#+]{1,47}$"));
        if (!digits.match(number).hasMatch())
            return SPR_E_BADNUMBER;
        auto s = files_.state(channel_);
        // Dialling needs a successful Seize first, and in this class only Release clears the
        // dialling flag for another number.
        if (s.value(QStringLiteral("seized")) != QLatin1String("1"))
            return SPR_E_LOOPOPEN;
        if (s.value(QStringLiteral("dialling")) == QLatin1String("1"))
            return SPR_E_NUMBERDIALLING;
        s[QStringLiteral("dialling")] = QStringLiteral("1");
        s[QStringLiteral("dialled")] = number;
        if (!files_.setState(channel_, s))
            return SPR_E_CMDWAITERROR;
        files_.report(channel_, EV_OUTGOING_NUMBER, number);
        return SPR_S_OK;
    }
    std::uint32_t Release() override {
        if (!channel_)
            return SPR_E_NOCONNECT;
        auto s = files_.state(channel_);
        if (s.value(QStringLiteral("seized")) != QLatin1String("1"))
            return SPR_E_LOOPOPEN;
        // Talking is cleared as well, so the line counts as free again; direction keeps its last
        // value.
        for (const char* k : {"seized", "dialling", "talking"})
            s[QString::fromLatin1(k)] = QStringLiteral("0");
        s.remove(QStringLiteral("dialled"));
        if (!files_.setState(channel_, s))
            return SPR_E_CMDWAITERROR;
        files_.report(channel_, EV_IDLE);
        return SPR_S_OK;
    }

  private:
    // Only the exact text "1" reads as true; an absent name is false.
    std::uint32_t flag(const QString& name, bool& out) {
        if (!channel_)
            return SPR_E_NOCONNECT;
        out = files_.state(channel_).value(name) == QLatin1String("1");
        return SPR_S_OK;
    }
    RecorderFolderFiles files_;
    int channel_ = 0;
    qint64 offset_ = 0;
    bool events_ = false;
    bool exclusive_ = false;
};

}  // namespace

// A folder without a channel list still gives an object, whose Connect then returns
// SPR_E_SPRECORDPRGNOTFOUND.
std::unique_ptr<IRecorderServer> FolderRecorderFactory::CreateServer(const QString& host) {
    const QString root = RecorderFolder(host);
    if (!QFileInfo(root).isDir())
        return nullptr;
    return std::make_unique<FolderServer>(root);
}

std::unique_ptr<IRecorderChannel> FolderRecorderFactory::CreateChannel(const QString& host) {
    const QString root = RecorderFolder(host);
    if (!QFileInfo(root).isDir())
        return nullptr;
    return std::make_unique<FolderChannel>(root);
}

}  // namespace dorvik::sprecord
