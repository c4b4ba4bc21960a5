// The passengers' web server of the drivers' server: a line port (JSON lines) whose lines
// are handled on the main worker thread in the web pass, the passengers' accounts with the
// binding of a connection to its account, the reference caches and the price workers.
//
// Threads: the socket thread only cuts lines and wakes the main worker thread (the port's
// commands event). The main worker thread runs Pass() on that event: every queued line
// through the command table, then everything queued for the connections goes out, then
// the connections whose command failed are closed. Replies queued from another thread
// (price answers) or outside a pass (pushes) go through PostOutData, which wakes the main
// worker thread, so they leave at once rather than with some later line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mobgate/cache/reload_step.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/frame/driver_side.h"
#include "mobgate/frame/line_port.h"
#include "mobgate/web/web_caches.h"
#include "mobgate/web/web_commands.h"
#include "mobgate/web/web_guard.h"
#include "platform/db/datetime.h"
#include "platform/sys/event.h"

namespace mobgate {

class WebPrices;

// A passenger's account (a number of the phone directory) and its run-time binding.
struct WebClientRecord {
    int UniKey = 0;              // the client key: @PhoneKey of the web orders
    sk::ConnId BoundSocket = 0;  // the connection that logged in as this account; 0 none
    std::string NUMTEL;
    std::string Word1;
    // A code by SMS that waits to be used (then it becomes Word1) and when it was sent
    // (seconds of the layer's clock); empty when none waits.
    std::string Code;
    std::int64_t CodeSent = 0;
    int GeoRegionFrom = 0;
    int StatCallAll = 0;
    int StatRefusal = 0;
    int ClientType = 0;               // from AUTH's "CT"
    double LastLat = 0, LastLon = 0;  // last GPSS
};

// The account rating the drivers see with an offer: 5 for a client without calls yet.
int WebClientRating(const WebClientRecord& c);

class TKelvorWeb : public LinePort {
  public:
    TKelvorWeb();
    ~TKelvorWeb() override;

    // Starts the socket thread (it listens once the database is ready) and the price
    // workers. `shutdown` stops the socket thread; `commands` is the port's own event on
    // which the main worker thread runs Pass(). Ini: KeepAlive, SO_RCVBUF, SO_SNDBUF,
    // UpdateServerPropertiesInterval (the overlap of the reloads), WebPriceThreads.
    bool StartServer(int port, dorvik::sys::Event* shutdown, dorvik::sys::Event* commands);
    bool StopServer();
    // Where the map library is loaded from; empty: beside the program, else by the
    // loader's search.
    std::string MapLibraryPath;
    bool Running() const { return running_; }

    // The web pass on the main worker thread.
    void Pass() REQUIRES_STATE_LOCK;

    // The drivers' server as the passengers' side may ask it; set before the port starts,
    // reached on the main worker thread.
    void SetDriverSide(DriverSideRef* drivers) { drivers_ = drivers; }
    DriverSide& Drivers() REQUIRES_STATE_LOCK { return **drivers_; }

    // Queues one reply or push for one connection; any thread. Socket 0 queues nothing.
    void PostOutData(sk::ConnId socket, std::string text);
    // Queues a reply during a pass (main worker thread): it leaves with this pass.
    void Reply(sk::ConnId socket, std::string text);
    // Queues `text` for the connection of every account with this key.
    bool SendToClientSockets(const std::string& text, int clientKey);
    // Client types 3 and 6 get no order pushes.
    static bool IsOrderPushClientType(int clientType) { return clientType != 3 && clientType != 6; }

    // Accounts (main worker thread) -----------------------------------------------------
    // The account bound to the connection; null when the connection has not logged in.
    WebClientRecord* ClientBySocket(sk::ConnId socket);
    // The first account with this phone exactly, else the first with another written
    // form of it (NationalNumber); null when none.
    WebClientRecord* FindWebClientByPhone(const std::string& phone);
    WebClientRecord* FindWebClientByKey(int key);
    // Binds the connection to the account (a previous connection of the account loses it).
    void Bind(WebClientRecord& client, sk::ConnId socket);

    // Reference caches (main worker thread reloads; any thread reads) ------------------
    std::shared_ptr<const WebReference> Reference() const { return reference_.Get(); }
    // Every reload of the settings tick, in order, then one new snapshot.
    void ReloadCaches(const DriverSide& drivers) REQUIRES_STATE_LOCK;
    // The same reloads read apart from their apply, after the server's settings are taken;
    // PublishReference follows their apply.
    std::vector<ReloadStep> ReloadSteps(const DriverSide& drivers) REQUIRES_STATE_LOCK;
    // The accounts reload: accounts changed since the last one; a deleted or disabled
    // account is dropped and its connection no longer counts as logged in.
    ReloadStep WEBClientsStep();
    ReloadStep StreetListStep();
    ReloadStep CityListStep();
    ReloadStep HouseListStep();
    ReloadStep LPSrcListStep();
    ReloadStep ZoneRangeListStep();
    ReloadStep LPSrcRateLinkListStep();
    ReloadStep RequirementListStep();
    // Takes the tariffs and settings of the drivers' server into the next snapshot.
    void TakeServerState(const DriverSide& drivers) REQUIRES_STATE_LOCK;
    // Makes what the reloads built visible to the readers.
    void PublishReference();
    // Replaces every reference list at once (tests and benchmarks without a database).
    void UseReference(WebReference ref) {
        next_ = std::move(ref);
        PublishReference();
    }
    // The settings row as the drivers' server last loaded it (main worker thread).
    const ServerProperties& Settings() const { return settings_; }

    // Prices ---------------------------------------------------------------------------
    WebPrices& Prices() { return *prices_; }

    // The limits on codes, logins and route prices (main worker thread).
    WebGuard& Guard() { return guard_; }

    // Tests and benchmarks -------------------------------------------------------------
    using LinePort::SocketThreadRunning;
    using TKelvorServerSocket::SetIdleTimeout;
    // Forgets every account, cache and queue (a test on another database).
    void ResetState();
    std::size_t PostedCount();

  protected:
    bool HandleLine(sk::ConnId socket, const std::string& line) override { return WEBCommand(socket, line); }
    void HandleClosed(sk::ConnId socket) override;
    std::string MaskLineForLog(std::string_view line) const override;
    void SocketThread() override;
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;

  public:
    // One request line of one connection; false closes the connection after its replies.
    bool WEBCommand(sk::ConnId socket, const std::string& line);

  private:
    void Unbind(sk::ConnId socket);
    void IndexClients();
    void TakePosted();

    std::atomic<bool> running_{false};
    int port_ = 0;
    dorvik::sys::Event* shutdown_ = nullptr;

    // Accounts, in order of first arrival, with their indexes (first match kept).
    std::vector<WebClientRecord> clients_;
    std::unordered_map<std::string, std::size_t> clientByPhone_, clientByNational_;
    std::unordered_map<int, std::size_t> clientByKey_;
    std::unordered_map<sk::ConnId, std::size_t> clientBySocket_;
    dorvik::db::DateTime clientsSince_;

    // The reloads' working copies (main worker thread) and the published snapshot.
    WebReference next_;
    WebReferenceHolder reference_;
    dorvik::db::DateTime streetsSince_, housesSince_, zoneRangesSince_, rateLinksSince_;
    bool housesLoaded_ = false, zoneRangesLoaded_ = false, rateLinksLoaded_ = false;
    int overlapSeconds_ = 30;
    ServerProperties settings_;

    // Replies from other threads and from outside a pass.
    std::mutex postedLock_;
    std::vector<SocketLine> posted_;

    std::unique_ptr<WebPrices> prices_;
    WebGuard guard_;
    DriverSideRef* drivers_ = nullptr;
};

// A request line for the log: the values of "PWD" and "PIN" masked.
std::string MaskWebLine(std::string_view line);

// The process's one web server.
TKelvorWeb& Web();

// "%d.%m.%y %H:%M:%S" of a reload's since-date, for its log lines.
std::string SinceText(const dorvik::db::DateTime& t);

}  // namespace mobgate
