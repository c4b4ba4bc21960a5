// The drivers' server object: the driver port and the owner of every cache the main
// worker thread keeps. Socket threads only cut lines and queue them; everything else runs
// on the main worker thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mobgate/distribution/drivers.h"
#include "mobgate/distribution/server_properties.h"
#include "mobgate/driverproto/reference_lists.h"
#include "mobgate/frame/driver_sessions.h"
#include "mobgate/frame/line_port.h"
#include "platform/db/value.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/socket_server.h"

namespace mobgate {

struct ZakazPlaceRecord {
    int ZPLACE = 0;
    std::string PLACE_NAME;
    bool ShowPrice = true;
    int TimerType = 0;
    bool isTaximeterEnabled = true;
    bool isGetGPSAddressFrom = false;
    bool isOfflineEnabled = false;
    int PredvInterval = 0;
    int OrderWEBState = 0;
    std::string WebStateName;
};

struct DriverMessageQueueItem {
    int MessageKey = 0;
    int Driver = 0;
    std::string Message;
    bool isReplyForm = false;
    bool isManual = false;
    std::string Date;
};

// What the end-of-queue rule needs of an order type (the rest of the record comes with
// the order types cache).
struct ZakazTypeRecord {
    int UniKey = 0;
    int NewOrderDisconnectLimit = 0;
};

class k_mobgate : public LinePort {
public:
    k_mobgate();
    ~k_mobgate() override;

    // Timer periods and keep-alive settings (ini).
    int GetNewZakazTimeInterval = 0, UpdateDriversTimeInterval = 0, StatusDriversTimeInterval = 0,
        DriverMessagesTimeInterval = 0, UpdateServerPropertiesInterval = 0;
    int NOOPINTERVALCOUNT = 0;
    int NOOPINTERVAL = 0;
    dorvik::db::DateTime lastDriversUpdate;
    // Written by the main worker thread, read by the window.
    std::atomic<int> ConnectedDriversCount{0};

    // Completed passes of the drivers and settings timers (the window and the tests watch
    // them from other threads).
    std::atomic<int> DriversPasses{0};
    std::atomic<int> SettingsPasses{0};

    ServerProperties Properties;
    DriversList Drivers;
    // The drivers of Drivers with a session, by connection.
    DriverSessions Sessions{Drivers};
    std::vector<ZakazPlaceRecord> ZakazPlaceList;
    std::vector<ZakazTypeRecord> ZakazTypeList;
    ReferenceLists Lists;
    std::deque<DriverMessageQueueItem> DriverMessageQueue;

    // The events of the process (shutdown, driver lines queued).
    void SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* driverCommands);
    // Asked to repaint the main window; never waits for the window thread.
    void SetRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }
    // Where the answers to passengers' offers go (the web server, when it runs).
    void SetWebAnswer(std::function<void(int webClient, const std::string& json)> f) { webAnswer_ = std::move(f); }

    bool Start(int port, bool keepAlive, int rcvBuf, int sndBuf);
    void Stop();

    // Main worker thread (the process steps are the line port's).
    void SendToDriver(sk::ConnId socket, std::string text);
    void SendNoop();
    void CheckOrderDriverTimeouts();
    bool DriverCommand(sk::ConnId socket, const std::string& line);
    DriverRecord* FindSessionByLogin(const std::string& login, const std::string& password);

    // Reply texts.
    bool GetLngMessagesFromDataBase();
    std::string GetLngMessage(const std::string& name) const;
    std::size_t LngMessageCount() const { return lngMessages_.size(); }

    // Caches loaded on the timers.
    bool GetZakazPlaceFromDatabase();
    bool UpdateDriversFromDataBase();
    void SortDriverList();

    // Journal, message queue and session count.
    void QueueDriverMessage(const std::string& message, int messageKey, int driver, bool isReplyForm, bool isManual,
                            const std::string& date);
    void WriteDriverJournal(int type, int driver, int order);
    int CountConnectedDrivers() const;

    // Driver protocol services used by the login.
    bool SendDriverMessage(int driver, const std::string& text, bool isReplyForm, bool isManual,
                           const std::string& date);
    std::string FormatAppUpdateInfo(const DriverRecord& d) const;
    void SendToEndQueueOnDisconnect(DriverRecord& d);
    // The driver information line arrives with the INFO builder; until then a changed
    // driver gets nothing.
    void SendDriverInfo(DriverRecord& d);

    // The main worker thread holds this while it works on a wake; the stop takes it to
    // release the sessions, so the two never touch the drivers at the same time.
    std::timed_mutex& StateLock() { return stateLock_; }

    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;

    // Forgets every cache and driver (a test that starts on another database).
    void ResetState();
    // For tests: shorter idle time-out, and the port actually bound.
    using TKelvorServerSocket::SetIdleTimeout;
    using LinePort::SocketThreadRunning;

protected:
    bool HandleLine(sk::ConnId socket, const std::string& line) override { return DriverCommand(socket, line); }
    void HandleClosed(sk::ConnId socket) override { ReleaseSession(socket); }
    void SocketThread() override;

private:
    void ReleaseSession(sk::ConnId socket);
    void SetAllDriversOffline();
    void RepaintMainWindow();
    bool Auth(sk::ConnId socket, DriverRecord* current, const std::string& line);

    dorvik::sys::Event* shutdown_ = nullptr;
    std::function<void()> repaint_;
    std::timed_mutex stateLock_;
    dorvik::sys::Event sessionsReleased_{dorvik::sys::ResetMode::kManual};
    std::function<void(int, const std::string&)> webAnswer_;
    std::unordered_map<std::string, std::string> lngMessages_;
};

// The process's one drivers' server.
k_mobgate& Server();

}  // namespace mobgate
