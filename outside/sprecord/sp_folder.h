// The call recorder over a folder: what the recorder's client side (the panel's channel and
// server objects) and the side that produces the calls (a recording engine, or the tool
// that plays a call in) share. Only Qt Core is used here.
//
// Layout of the folder:
//   channels.txt       one channel a line: its hardware name, a tab, its user name
//   chN.events         the channel's events, appended records of sp_event.h's layout
//   chN.state          the line's state as name=value lines (line, talking, dialling,
//                      direction, seized, dialled)
//   chN.lock           present while a client holds the channel in exclusive mode
//   records/           the recordings, WAV
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "outside/sprecord/sp_event.h"

namespace dorvik::sprecord {

// The folder of a server setting: the setting itself, or for an empty one this computer's
// folder (the user's data folder, "sprecord" under it).
QString RecorderFolder(const QString& server);

struct ChannelNames {
    QString hardware;
    QString user;
};

class RecorderFolderFiles {
  public:
    explicit RecorderFolderFiles(QString root) : root_(std::move(root)) {}
    const QString& root() const { return root_; }
    bool exists() const;
    // Creates the folder with `count` channels named "Линия N" / "Канал N" unless it holds
    // a channel list already.
    bool create(int count = 15);
    QList<ChannelNames> channels() const;
    // 1-based number of the channel with that name of the kind (1 hardware, 2 user); 0 when none.
    int channelNumber(const QString& name, int kind) const;
    QString eventsFile(int channel) const;
    QString stateFile(int channel) const;
    QString lockFile(int channel) const;
    QString recordsFolder() const;
    // Appends one event to a channel's file.
    bool append(int channel, const Event& e) const;
    // Appends an event of now with its code and number (if any).
    bool report(int channel, std::int32_t code, const QString& number = QString()) const;
    QMap<QString, QString> state(int channel) const;
    bool setState(int channel, const QMap<QString, QString>& values) const;
    // Now as the recorder's event time (days since 30 December 1899).
    static double Now();

  private:
    QString root_;
};

// ---- the client side, as the panel calls it (the recorder's automation operations) ----

class IRecorderServer {
  public:
    virtual ~IRecorderServer() = default;
    virtual std::uint32_t Connect() = 0;                              // 201
    virtual std::uint32_t ChannelList(int kind, QString& names) = 0;  // 210, "|"-joined
};

class IRecorderChannel {
  public:
    virtual ~IRecorderChannel() = default;
    virtual std::uint32_t Connect(const QString& name, int flags) = 0;  // 201
    virtual std::uint32_t EnableEvents(bool on) = 0;                    // 222
    virtual bool Connected() = 0;                                       // 246
    virtual std::uint32_t Disconnect() = 0;                             // 202
    virtual std::uint32_t NextEvent(QByteArray& record) = 0;            // 206: 0 when one came
    virtual std::uint32_t HasLine(bool& has) = 0;                       // 217
    virtual std::uint32_t Talking(bool& talking) = 0;                   // 216
    virtual std::uint32_t Dialling(bool& dialling) = 0;                 // 219
    virtual std::uint32_t Parameter(int number, int& value) = 0;        // 243
    virtual std::uint32_t LineFree(bool& free) = 0;                     // 242
    virtual std::uint32_t Seize() = 0;                                  // 213
    virtual std::uint32_t Dial(const QString& number, int mode) = 0;    // 209
    virtual std::uint32_t Release() = 0;                                // 214
};

// Creates the recorder's objects on a host (empty: this computer); nullptr when it cannot.
class IRecorderFactory {
  public:
    virtual ~IRecorderFactory() = default;
    virtual std::unique_ptr<IRecorderServer> CreateServer(const QString& host) = 0;
    virtual std::unique_ptr<IRecorderChannel> CreateChannel(const QString& host) = 0;
};

// Our recorder over a folder.
class FolderRecorderFactory : public IRecorderFactory {
  public:
    std::unique_ptr<IRecorderServer> CreateServer(const QString& host) override;
    std::unique_ptr<IRecorderChannel> CreateChannel(const QString& host) override;
};

}  // namespace dorvik::sprecord
