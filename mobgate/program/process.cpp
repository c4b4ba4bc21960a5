#include "mobgate/program/process.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "database/database.h"
#include "mobgate/cache/reload_step.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/background_read.h"
#include "mobgate/frame/settings.h"
#include "mobgate/frame/stat_port.h"
#include "mobgate/server/server.h"
#include "mobgate/web/web_order_commands.h"
#include "mobgate/web/web_orders.h"
#include "mobgate/web/web_server.h"
#include "platform/sys/thread.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"
#include "servicekit/service_host.h"
#include "servicekit/stop_request.h"

namespace mobgate {

namespace db = dorvik::db;
namespace sys = dorvik::sys;

int g_delayedTimersDueMs = 10000;

DriverCommands& Protocol() {
    static DriverCommands protocol(Server().ProtocolParts());
    return protocol;
}

namespace {
// The main worker thread's time for the orders or the status refresh on one wake: the
// drivers' lines that came meanwhile are answered before it goes on.
constexpr std::chrono::milliseconds kRefreshShare{1};
// A round of the main loop that ran longer offers its core to the socket thread before the next.
constexpr std::chrono::microseconds kLongRound{200};
}  // namespace

namespace {

sk::StopRequest g_stop;
// Made by each start with the stop event; a main thread that overran keeps its own.
std::mutex g_eventsLock;
std::unique_ptr<sys::Event> g_zembaData, g_driverCommands, g_webCommands, g_statCommands;
sys::Thread g_mainThread;

const std::string kSeparator(66, '=');

// SIGUSR1 runs the refresh passes now: the tests step them this way rather than wait out
// their periods. The handler only signals the event the main worker thread serves.
sys::Event& RefreshSignal() {
    static sys::Event event(sys::ResetMode::kAuto);
    return event;
}

void OnRefreshSignal(int) {
    const int savedErrno = errno;
    RefreshSignal().Set();
    errno = savedErrno;
}

}  // namespace

sys::Event* ShutdownEvent() {
    return g_stop.Event();
}

void RequestShutdown() {
    g_stop.Request();
}

void ClearShutdownRequest() {
    g_stop.Clear();
}

bool ProgramStart() {
    IniSettings& s = Settings();
    sk::SetAdvancedLog(s.AdvancedLog);
    sk::GlobalLog().Open("k_mobgate.log");
    sk::WriteLog(kSeparator, 0);

    if (const char* name = std::setlocale(LC_ALL, s.locale.c_str()))
        sk::WriteLog(std::string("PROGRAM: set locale LC_ALL success ") + name, 0);
    else
        sk::WriteLog("PROGRAM: set locale LC_ALL failed " + s.locale, 0);
    if (const char* name = std::setlocale(LC_NUMERIC, "C"))
        sk::WriteLog(std::string("PROGRAM: set locale LC_NUMERIC success ") + name, 0);
    else
        sk::WriteLog("PROGRAM: set locale LC_NUMERIC failed", 0);
    sk::WriteLog("PROGRAM: test atof=" + sk::FloatToStr6(std::atof("33.1111")), 0);

    sys::Event* const shutdown = g_stop.Renew();
    {
        std::lock_guard<std::mutex> g(g_eventsLock);
        g_zembaData = std::make_unique<sys::Event>(sys::ResetMode::kManual);
        g_driverCommands = std::make_unique<sys::Event>(sys::ResetMode::kManual);
        g_webCommands = std::make_unique<sys::Event>(sys::ResetMode::kManual);
        g_statCommands = std::make_unique<sys::Event>(sys::ResetMode::kManual);
    }
    sk::WriteLog("PROGRAM: starting... Version " + VersionText(), 0);
    RefreshSignal();  // made here: never first in the handler
    struct sigaction step {};
    step.sa_handler = OnRefreshSignal;
    sigemptyset(&step.sa_mask);
    step.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &step, nullptr);

    k_mobgate& server = Server();
    // Ports that cannot be opened (an address not of this machine, a port another program
    // holds) stop the start with what must change, rather than a server no one reaches.
    for (const auto& [port, setting] : {std::pair{s.Port, "Port"}, std::pair{s.TCPStatPort, "TCPStatPort"}}) {
        if (setting == std::string_view("TCPStatPort") && port == 0)
            continue;
        if (const std::string problem = sk::ListenProblem(server.Port().bindAddress, port, setting);
            !problem.empty()) {
            sk::ReportStartProblem(problem + "; the program does not start");
            return false;
        }
    }
    server.SetEvents(shutdown, g_driverCommands.get());
    {
        // Before the main worker runs, its lock is free to take.
        StateHold state(server.StateLock());
        server.Exchange().SetEvents(shutdown, g_zembaData.get());
    }
    server.SetPeriods({.GetNewZakazTimeInterval = s.GetNewZakazTimeInterval,
                       .UpdateDriversTimeInterval = s.UpdateDriversTimeInterval,
                       .StatusDriversTimeInterval = s.StatusDriversTimeInterval,
                       .DriverMessagesTimeInterval = s.DriverMessagesTimeInterval,
                       .UpdateServerPropertiesInterval = s.UpdateServerPropertiesInterval,
                       .NOOPINTERVALCOUNT = s.NOOPINTERVALCOUNT,
                       .NOOPINTERVAL = s.NOOPINTERVAL});

    if (s.TCPStatPort != 0 && (s.TCPStatPassword.empty() || s.TCPStatPassword == kBuiltInStatPassword)) {
        // Everyone knows the built-in password: the port would show the office's figures to
        // anyone who asks. The drivers are served all the same.
        const std::string line =
            "TKelvorStat: the statistics port " + std::to_string(s.TCPStatPort) +
            " stays closed: its password is " +
            (s.TCPStatPassword.empty() ? std::string("empty") : std::string("the built-in one")) +
            "; set TCPStatPassword in section [MAIN] of k_mobgate.ini (or in the settings "
            "window) to a password of your own and start the program again";
        sk::WriteLog(line, 0);
        std::fprintf(stderr, "k_mobgate: %s\n", line.c_str());
    } else if (s.TCPStatPort != 0) {
        TKelvorStat& stat = Stat();
        stat.Password = s.TCPStatPassword;
        // Monitoring is offered where the drivers are served, not on every address.
        stat.bindAddress = server.Port().bindAddress;
        if (!stat.Start(s.TCPStatPort, s.KeepAlive, s.SoRcvBuf, s.SoSndBuf, shutdown, g_statCommands.get()))
            return false;
    }

    sk::SqlSettings sql = sk::SqlSettings::FromIni(s);
    sql.reconnectTime = s.SQLReconnectTime;
    sql.queueLimit = s.SaveQueueLimit;
    sql.knownSchemaLevel = db::HighestLevel(dorvik::database::SchemaFiles());
    sql.productVersion = dorvik::database::ProductVersion();
    sk::Sql().SetSettings(sql);
    sk::Sql().SetShutdownEvent(shutdown);
    // The main worker answers the drivers: it never waits for a reconnect.
    sk::Sql().SetMainConnectAside(true);
    if (const std::string problem = sk::Sql().SchemaRefusal(); !problem.empty()) {
        sk::ReportStartProblem(problem + "; the program does not start");
        return false;
    }
    if (!sk::Sql().SqlInit())
        return false;
    Stat().SqlLayerStarted(&sk::Sql().hEventSQLReady());

    for (;;) {
        {
            StateHold state(server.StateLock());
            if (GetServerPropertiesFromDataBase(*server.Properties()))
                break;
        }
        if (shutdown->Wait(1000))
            return false;
    }
    if (!sk::SettingsFit(ServerPropertiesProblems()))
        return false;
    if (!sk::Sql().SqlMainConnection())
        return false;
    server.GetLngMessagesFromDataBase();

    const auto& ini = Settings();
    server.Port().SetMaxClientsPerAddress(static_cast<std::size_t>(std::max(ini.AddressConnections, 0)));
    server.SetLineHandler(&Protocol());
    if (!server.Start(ini.Port, ini.KeepAlive, ini.SoRcvBuf, ini.SoSndBuf))
        return false;
    // The passengers' web server, ready before the main worker thread's first settings tick
    // fills its caches; the drivers' server runs on without it when it cannot start.
    WebOrderCache().Clear();
    Web().SetDriverSide(&server.ForPassengers());
    Web().bindAddress = server.Port().bindAddress;
    // A web port that cannot be opened is told with what must change; the drivers are
    // served all the same.
    const int webPort = [&server] {
        StateHold state(server.StateLock());
        return server.Properties()->WEB_TCP_PORT;
    }();
    std::string webProblem;
    if (webPort > 0)
        webProblem = sk::ListenProblem(server.Port().bindAddress, webPort, "WEB_TCP_PORT (PROPERTIES)");
    if (!webProblem.empty())
        sk::ReportStartProblem(webProblem + "; the passengers' port does not start");
    else if (webPort > 0 && Web().StartServer(webPort, shutdown, g_webCommands.get()))
        server.SetPassengerSide(&WebPassengerSide());
    if (!g_mainThread.Start([] { return MainThread(); }, "mobgate-main")) {
        sk::WriteLog("PROGRAM: cann't create main thread", 0);
        return false;
    }
    return true;
}

void ProgramStop() {
    sk::WriteLog("PROGRAM: set shutdown event/Destroy application", 1);
    // Not a request from outside: the next start (a restart) runs normally.
    g_stop.Signal();
    if (ShutdownEvent()) {
        Server().Stop();
        Stat().Stop();
        Web().StopServer();
        Server().SetPassengerSide(nullptr);
        // Past its time it is waited for all the same: what follows closes the database
        // layer and the events it still uses, and the process's static objects go after.
        sk::AwaitThreadOrLeave(g_mainThread, "PROGRAM: main thread did not end in time", "the main thread");
    }
    // The exchange clients see the shutdown event; each is waited for at most 20 s.
    {
        StateHold state(Server().StateLock());
        Server().Exchange().StopClients();
        Server().Exchange().SetEvents(nullptr, nullptr);
    }
    {
        std::lock_guard<std::mutex> g(g_eventsLock);
        g_driverCommands.reset();
        g_webCommands.reset();
        g_zembaData.reset();
        g_statCommands.reset();
    }
    Server().SetEvents(ShutdownEvent(), nullptr);
    // The offline marks of the drivers just released are still queued: the write layer's stop
    // waits its bounded time for them and says what it leaves.
    sk::Sql().SqlDone();
    sk::WriteLog("PROGRAM: END", 0);
    sk::WriteLog(kSeparator, 0);
    sk::GlobalLog().Close();
}

namespace {

// The settings timer's reads: the office's settings and every list read with them, in the
// order they are applied (the settings first: the lists after them see the new ones).
std::vector<ReloadStep> SettingsSteps(k_mobgate& server) REQUIRES_STATE_LOCK {
    std::vector<ReloadStep> steps;
    steps.push_back(server.Lists()->GetDriverClientVersionListFromDatabaseStep());
    steps.push_back(ServerPropertiesStep(*server.Properties()));
    steps.push_back(server.Distribution().GetZakazPlaceFromDatabaseStep());
    steps.push_back(server.Lists()->GetCarTypeAnalogAddFromDataBaseStep());
    steps.push_back(server.Geo()->GetNearZoneListFromDatabaseStep());
    steps.push_back(server.Lists()->GetDriverClientTypeListFromDatabaseStep());
    steps.push_back(server.Rules().LoadOrderTypesStep());
    steps.push_back(server.Rules().LoadCirclesStep());
    steps.push_back(server.Rules().LoadRatesStep());
    steps.push_back(Protocol().Commands<TaximeterCommands>().GetGPXRateListFromDatabaseStep());
    steps.push_back(server.Rules().LoadCarTypeAnalogsStep());
    steps.push_back(server.Lists()->GetTimeToClienListFromDatabaseStep());
    steps.push_back(server.Lists()->GetDriverCarLinkListFromDatabaseStep());
    steps.push_back(server.Lists()->GetCarsListFromDatabaseStep());
    steps.push_back(server.Lists()->GetOrderExitTypeListFromDatabaseStep());
    steps.push_back(server.Geo()->GetZoneRectPointListFromDatabaseStep(server.Properties()->JParkType));
    steps.push_back(Protocol().Commands<AnnouncementCommands>().GetAdsListFromDatabaseStep());
    steps.push_back(server.Exchange().UpdateClientsStep());
    return steps;
}

// The passengers' caches follow the settings when their server runs: they take what the
// settings pass applied, so they are read after it.
bool WebCachesFollow(k_mobgate& server) REQUIRES_STATE_LOCK {
    return server.Properties()->WEB_TCP_PORT != 0 && Web().Running();
}

// What ends a settings pass once its lists and the passengers' caches are in: the
// exchange's clients asked for what they carry.
void EndSettings(k_mobgate& server) REQUIRES_STATE_LOCK {
    Protocol().Commands<TaximeterCommands>().PurgeOldTimedEntries();
    server.Exchange().RequestOrdersInfo();
    server.Port().ProcessSocketOutData();
    server.SettingsPassDone();
}

// The whole pass at once on the main connection: the first, before any driver is served.
void ReloadSettings(k_mobgate& server) REQUIRES_STATE_LOCK {
    for (const ReloadStep& step : SettingsSteps(server)) RunReloadStep(step);
    if (WebCachesFollow(server))
        Web().ReloadCaches(*server.ForPassengers());
    EndSettings(server);
}

// The main worker thread between its wakes: its timers, the reads it runs aside and how far
// their results are applied, and one handler per event it waits for.
class MainWorker {
  public:
    MainWorker(k_mobgate& server, sys::Event* shutdown, sys::Event* driverCommands, sys::Event* zembaData,
               sys::Event* webCommands, sys::Event* statCommands);
    MainWorker(const MainWorker&) = delete;
    MainWorker& operator=(const MainWorker&) = delete;

    // Serves the events until the shutdown.
    void Run();

  private:
    void ArmTimers();
    void RefreshNow() REQUIRES_STATE_LOCK;
    static void Arm(sys::WaitableTimer& timer, std::int64_t due, int periodSec, const char* name);

    // One handler per event of the table below.
    void OrdersTimer() REQUIRES_STATE_LOCK;
    void DriversTimer() REQUIRES_STATE_LOCK;
    void StatusTimer() REQUIRES_STATE_LOCK;
    void DriverMessagesTimer() REQUIRES_STATE_LOCK;
    void SettingsTimer() REQUIRES_STATE_LOCK;
    void KeepAliveTimer() REQUIRES_STATE_LOCK;
    void DriverLines() REQUIRES_STATE_LOCK;
    void DistributionTick() REQUIRES_STATE_LOCK;
    void ExchangeResults() REQUIRES_STATE_LOCK;
    void PassengerLines() REQUIRES_STATE_LOCK;
    void StatisticsLines() REQUIRES_STATE_LOCK;
    void StatusRead() REQUIRES_STATE_LOCK;
    void PinChecks() REQUIRES_STATE_LOCK;
    void DriversRead() REQUIRES_STATE_LOCK;
    void OrdersRead() REQUIRES_STATE_LOCK;
    void MoreOrders() REQUIRES_STATE_LOCK;
    void MoreStatus() REQUIRES_STATE_LOCK;
    void MessagesRead() REQUIRES_STATE_LOCK;
    void SettingsRead() REQUIRES_STATE_LOCK;
    void MoreSettings() REQUIRES_STATE_LOCK;
    void WebOrdersRead() REQUIRES_STATE_LOCK;

    // What the drivers timer runs after the drivers refresh and the lists read with it,
    // whether or not it reached the database.
    void AfterDrivers() REQUIRES_STATE_LOCK;
    // A status read applied a share at a time: `fresh` when its reader has just finished,
    // otherwise the next share.
    void ApplyStatus(bool fresh) REQUIRES_STATE_LOCK;
    // The orders read, applied a share at a time, then the orders the read no longer returned
    // swept a share at a time. Rows read before an error keep their effect; the sweep needs
    // the whole result.
    void ApplyOrders(bool fresh) REQUIRES_STATE_LOCK;
    // The sweep's share; false while more is to come.
    bool SweepOrders() REQUIRES_STATE_LOCK;
    // The end of a whole orders pass: what follows the orders on the passengers' side and
    // the exchange.
    void EndOrders() REQUIRES_STATE_LOCK;
    // The settings read applied a share at a time, a list's apply whole; `fresh` when its
    // reader has just finished.
    void ApplySettings(bool fresh) REQUIRES_STATE_LOCK;
    // What the share before a wake queued goes out, and the wake to come is asked for.
    void MoreToCome(sys::Event& more) REQUIRES_STATE_LOCK;

    k_mobgate& server_;
    OrderDistribution& distribution_;
    sys::Event* const shutdown_;
    sys::Event* const driverCommands_;
    sys::Event* const zembaData_;
    sys::Event* const webCommands_;
    sys::Event* const statCommands_;
    sys::WaitableTimer ordersTimer_, driversTimer_, statusTimer_, driverMessagesTimer_, settingsTimer_,
        keepAliveTimer_, distributionTimer_;

    // The status of the whole fleet is read on a thread of its own: at ten thousand drivers
    // the read takes long enough that the drivers' answers would wait for it. The main
    // worker thread applies what was read when it is in.
    bool firstStatus_ = true;
    std::vector<DriverStatusRow> statusRows_;
    bool statusApplying_ = false;
    std::size_t statusNext_ = 0;
    sys::Event statusMore_{sys::ResetMode::kManual};
    BackgroundRead statusRead_{
        "status-read", [this](db::Connection& c) { statusRows_ = OrderDistribution::ReadDriverStatus(c); },
        false, "UpdateStatusFromDataBase"};
    // So are the changed drivers and the active orders: a pass after the logins of a whole
    // fleet reads every driver, and a thousand orders take their time as well.
    bool firstDrivers_ = true, driversAsked_ = false;
    db::DateTime driversSince_;
    k_mobgate::DriverRows driverRows_;
    // The lists read with the drivers: the parkings and the cars' requirements.
    std::vector<ReloadStep> afterDrivers_;
    std::vector<bool> afterDriversDone_;
    BackgroundRead driversRead_{"drivers-read",
                                [this](db::Connection& c) {
                                    k_mobgate::ReadDrivers(c, driversSince_, driverRows_);
                                    ReadReloadSteps(c, afterDrivers_, afterDriversDone_);
                                },
                                false, "UpdateDriversFromDataBase"};
    OrderDistribution::OrderRows orderRows_;
    // The orders read are applied a share at a time ("more orders" goes on with them), then
    // the orders the read no longer returned are swept a share at a time, and no other read is
    // asked meanwhile.
    bool ordersApplying_ = false, ordersSweeping_ = false;
    std::size_t ordersNext_ = 0;
    sys::Event ordersMore_{sys::ResetMode::kManual};
    // The orders' requirements, read with the orders and applied before them.
    std::vector<ReloadStep> beforeOrders_;
    std::vector<bool> beforeOrdersDone_;
    BackgroundRead ordersRead_{"orders-read",
                               [this](db::Connection& c) {
                                   OrderDistribution::ReadOrders(c, orderRows_);
                                   ReadReloadSteps(c, beforeOrders_, beforeOrdersDone_);
                               },
                               false, "GetNewZakazFromDataBase"};
    // The drivers' messages and the settings pass are read aside as well: while a backlog
    // of writes lands the database answers each read late, and the settings pass reads
    // some twenty lists in a row. What they read is applied here.
    ReloadStep messagesStep_;
    bool messagesAsked_ = false;
    BackgroundRead messagesRead_{"messages-read", [this](db::Connection& c) { messagesStep_.read(c); }, false,
                                 "ProcessDriverMessage"};
    // A pass reads the settings and their lists, then the passengers' caches (`settingsWeb_`).
    bool firstSettings_ = true, settingsAsked_ = false, settingsApplying_ = false, settingsWeb_ = false;
    std::vector<ReloadStep> settingsSteps_;
    std::vector<bool> settingsDone_;
    std::size_t settingsNext_ = 0;
    sys::Event settingsMore_{sys::ResetMode::kManual};
    BackgroundRead settingsRead_{
        "settings-read", [this](db::Connection& c) { ReadReloadSteps(c, settingsSteps_, settingsDone_); },
        false};
    // The passengers' open orders, read after each orders pass while their server runs.
    bool webOrdersAsked_ = false;
    std::vector<web::WebOrderRecord> webOrderRows_;
    BackgroundRead webOrdersRead_{"web-orders-read",
                                  [this](db::Connection& c) { webOrderRows_ = web::ReadOpenWebOrders(c); },
                                  false, "ProcessUpdateOrdersList"};
    // PINs the drivers and the passengers check are looked up on a reader too: at most 256
    // wait, 4 of one driver or passenger.
    QueuedReads pinChecks_{"pin-checks", 256, 4};

    // What runs on which event. Every ready event is served in this order on each wake, so a
    // stream of driver lines never starves the timers; the shutdown ends the loop first.
    struct Handler {
        const char* name;
        sys::Waitable* handle;
        void (MainWorker::*run)();
    };
    const std::vector<Handler> handlers_{
        {"shutdown", shutdown_, nullptr},
        {"refresh signal", &RefreshSignal(), &MainWorker::RefreshNow},
        {"orders timer", &ordersTimer_, &MainWorker::OrdersTimer},
        {"drivers timer", &driversTimer_, &MainWorker::DriversTimer},
        {"status timer", &statusTimer_, &MainWorker::StatusTimer},
        {"driver messages timer", &driverMessagesTimer_, &MainWorker::DriverMessagesTimer},
        {"settings timer", &settingsTimer_, &MainWorker::SettingsTimer},
        {"keep-alive timer", &keepAliveTimer_, &MainWorker::KeepAliveTimer},
        {"driver lines", driverCommands_, &MainWorker::DriverLines},
        {"distribution tick", &distributionTimer_, &MainWorker::DistributionTick},
        {"exchange results", zembaData_, &MainWorker::ExchangeResults},
        {"passenger lines", webCommands_, &MainWorker::PassengerLines},
        {"statistics lines", statCommands_, &MainWorker::StatisticsLines},
        {"status read", &statusRead_.Done(), &MainWorker::StatusRead},
        {"PIN checks", &pinChecks_.Done(), &MainWorker::PinChecks},
        {"drivers read", &driversRead_.Done(), &MainWorker::DriversRead},
        {"orders read", &ordersRead_.Done(), &MainWorker::OrdersRead},
        {"more orders", &ordersMore_, &MainWorker::MoreOrders},
        {"more status", &statusMore_, &MainWorker::MoreStatus},
        {"messages read", &messagesRead_.Done(), &MainWorker::MessagesRead},
        {"settings read", &settingsRead_.Done(), &MainWorker::SettingsRead},
        {"more settings", &settingsMore_, &MainWorker::MoreSettings},
        {"web orders read", &webOrdersRead_.Done(), &MainWorker::WebOrdersRead},
    };
};

MainWorker::MainWorker(k_mobgate& server, sys::Event* shutdown, sys::Event* driverCommands,
                       sys::Event* zembaData, sys::Event* webCommands, sys::Event* statCommands)
    : server_(server),
      distribution_(server.Distribution()),
      shutdown_(shutdown),
      driverCommands_(driverCommands),
      zembaData_(zembaData),
      webCommands_(webCommands),
      statCommands_(statCommands) {}

void MainWorker::Arm(sys::WaitableTimer& timer, std::int64_t due, int periodSec, const char* name) {
    if (!timer.Set(due, static_cast<std::int64_t>(periodSec) * 1000))
        sk::WriteLog(std::string("PROGRAM: cann't init ") + name, 0);
}

void MainWorker::ArmTimers() {
    const std::int64_t later = g_delayedTimersDueMs;
    const k_mobgate::TimerPeriods& periods = server_.Periods();
    Arm(driversTimer_, 0, periods.UpdateDriversTimeInterval, "hTimerDrivers");
    Arm(ordersTimer_, later, periods.GetNewZakazTimeInterval, "hTimerZakaz");
    Arm(statusTimer_, 0, periods.StatusDriversTimeInterval, "hTimerStatusDrivers");
    Arm(driverMessagesTimer_, later, periods.DriverMessagesTimeInterval, "hTimerDriverMessages");
    Arm(settingsTimer_, 0, periods.UpdateServerPropertiesInterval, "hTimerServerProperties");
    Arm(keepAliveTimer_, later, periods.NOOPINTERVAL, "hTimerSendNOOP");
    if (!distributionTimer_.Set(later, 1000))
        sk::WriteLog("PROGRAM: cann't init hTimerSendNewZakaz", 0);
}

// The refresh passes and the distribution tick run at once, then keep their periods.
void MainWorker::RefreshNow() {
    const k_mobgate::TimerPeriods& periods = server_.Periods();
    Arm(ordersTimer_, 0, periods.GetNewZakazTimeInterval, "hTimerZakaz");
    Arm(driversTimer_, 0, periods.UpdateDriversTimeInterval, "hTimerDrivers");
    Arm(statusTimer_, 0, periods.StatusDriversTimeInterval, "hTimerStatusDrivers");
    Arm(driverMessagesTimer_, 0, periods.DriverMessagesTimeInterval, "hTimerDriverMessages");
    if (!distributionTimer_.Set(0, 1000))
        sk::WriteLog("PROGRAM: cann't init hTimerSendNewZakaz", 0);
}

void MainWorker::Run() {
    ArmTimers();
    server_.SetPinChecks(&pinChecks_);
    std::vector<sys::Waitable*> handles;
    handles.reserve(handlers_.size());
    for (const Handler& h : handlers_) handles.push_back(h.handle);
    // A login, or a driver's leaving, that finds this loop waiting is handled by the port's
    // socket thread under the same lock, without waking it.
    server_.Port().HandleHereUnder(&server_.StateLock());
    for (;;) {
        std::vector<int> ready = sys::WaitForAnyAll(handles, sys::kInfinite);
        if (ready.empty())
            continue;
        if (!handlers_[static_cast<std::size_t>(ready.front())].run)
            break;
        const auto started = std::chrono::steady_clock::now();
        {
            StateHold state(server_.StateLock());
            for (int index : ready) (this->*handlers_[static_cast<std::size_t>(index)].run)();
        }
        // A short turn ends only at the scheduler's tick (up to 4 ms), and the socket thread
        // woken meanwhile is often queued on this core while another sits idle: after a long
        // round (a refresh's share, a keep-alive tick) the core is offered to it before the next.
        if (std::chrono::steady_clock::now() - started > kLongRound)
            std::this_thread::yield();
    }
    StateHold state(server_.StateLock());
    server_.Port().HandleHereUnder(nullptr);
    server_.SetPinChecks(nullptr);
}

void MainWorker::OrdersTimer() {
    // Applied when read ("orders read"); one still running or being applied is not asked
    // again. Every pass begins with its line, before its reader traces the read (a reader
    // that is idle always takes the question).
    if (!ordersApplying_) {
        server_.Port().Log("DATABASE: begin orders update from DB", 2);
        distribution_.NoteHeldOrders(orderRows_);
        beforeOrders_.clear();
        beforeOrders_.push_back(server_.Rules().LoadOrderRequirementsStep());
        ordersApplying_ = ordersRead_.Ask();
    }
}

void MainWorker::DriversTimer() {
    // The first refresh, before any driver is served, runs here: it loads the whole fleet.
    // Later ones are read aside ("drivers read").
    if (firstDrivers_) {
        // Until it succeeds no driver can log in: a failed one (the database busy or slow to
        // answer at the start) is tried again a second later, not a whole period later.
        firstDrivers_ = !server_.UpdateDriversFromDataBase();
        if (firstDrivers_)
            Arm(driversTimer_, 1000, server_.Periods().UpdateDriversTimeInterval, "hTimerDrivers");
        distribution_.GetGeoListFromDatabase();
        server_.Rules().LoadCarRequirements();
        AfterDrivers();
    } else if (!driversAsked_) {
        driversSince_ = server_.LastDriversUpdate();
        server_.Port().Log("DATABASE: drivers update begin from DB", 2);
        afterDrivers_.clear();
        afterDrivers_.push_back(distribution_.GetGeoListFromDatabaseStep());
        afterDrivers_.push_back(server_.Rules().LoadCarRequirementsStep());
        driversAsked_ = driversRead_.Ask();
    }
}

void MainWorker::StatusTimer() {
    // The first refresh, before any driver is served, runs here: the drivers start from the
    // database's state. Later ones are read aside; one still running when the timer comes
    // again is not asked twice.
    if (firstStatus_) {
        firstStatus_ = false;
        distribution_.UpdateStatusFromDataBase();
        server_.Port().ProcessSocketOutData();
    } else if (!statusApplying_) {
        statusRead_.Ask();
    }
}

void MainWorker::DriverMessagesTimer() {
    // One read at a time: a timer that comes while one is read or not yet applied asks none.
    if (messagesAsked_)
        return;
    messagesStep_ = server_.DriverMessagesStep();
    messagesAsked_ = messagesRead_.Ask();
}

void MainWorker::SettingsTimer() {
    // The first pass, before any driver is served, runs here: the lists a login and the
    // distribution need are in before the first driver's line.
    if (firstSettings_) {
        firstSettings_ = false;
        ReloadSettings(server_);
        return;
    }
    if (settingsAsked_)
        return;
    settingsSteps_ = SettingsSteps(server_);
    settingsAsked_ = settingsRead_.Ask();
}

void MainWorker::KeepAliveTimer() {
    server_.SendNoop();
    server_.Port().ProcessSocketOutData();
    server_.Port().ProcessSocketShutdown();
}

void MainWorker::DriverLines() {
    server_.Port().LinesStep();
}

void MainWorker::DistributionTick() {
    server_.Exchange().DropUnansweredTakes();
    server_.Exchange().ProcessResults();
    distribution_.ProcessTaskZakazQueue();
    server_.CheckOrderDriverTimeouts();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::ExchangeResults() {
    server_.Exchange().ProcessResults();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::PassengerLines() {
    if (server_.Properties()->WEB_TCP_PORT != 0 && Web().Running())
        Web().Pass();
    else
        webCommands_->Reset();
}

void MainWorker::StatisticsLines() {
    Stat().LinesStep();
}

void MainWorker::StatusRead() {
    ApplyStatus(true);
}

void MainWorker::PinChecks() {
    pinChecks_.Pass();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::DriversRead() {
    driversAsked_ = false;
    if (driversRead_.Finished())
        server_.ApplyDrivers(driverRows_);
    driverRows_ = {};
    afterDriversDone_.resize(afterDrivers_.size(), false);
    for (std::size_t i = 0; i < afterDrivers_.size(); ++i)
        if (afterDriversDone_[i])
            afterDrivers_[i].apply();
    afterDrivers_.clear();
    afterDriversDone_.clear();
    AfterDrivers();
}

void MainWorker::OrdersRead() {
    ApplyOrders(true);
}

void MainWorker::MoreOrders() {
    ApplyOrders(false);
}

void MainWorker::MoreStatus() {
    ApplyStatus(false);
}

void MainWorker::MessagesRead() {
    messagesAsked_ = false;
    if (messagesRead_.Finished())
        messagesStep_.apply();
    messagesStep_ = {};
    server_.Port().ProcessSocketOutData();
}

void MainWorker::SettingsRead() {
    ApplySettings(true);
}

void MainWorker::MoreSettings() {
    ApplySettings(false);
}

void MainWorker::WebOrdersRead() {
    webOrdersAsked_ = false;
    if (webOrdersRead_.Finished() && WebCachesFollow(server_))
        WebOrderCache().ApplyOpenOrders(webOrderRows_);
    webOrderRows_.clear();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::AfterDrivers() {
    distribution_.CheckDriversState();
    Protocol().Commands<DriverUpkeep>().ProcessDriversNoGPS();
    server_.Port().ProcessSocketOutData();
    server_.DriversPassDone();
}

void MainWorker::MoreToCome(sys::Event& more) {
    more.Set();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::ApplyStatus(bool fresh) {
    if (fresh) {
        statusApplying_ = statusRead_.Finished();
        statusNext_ = 0;
        if (statusApplying_)
            distribution_.BeginDriverStatus();
    }
    if (statusApplying_) {
        statusNext_ = distribution_.ApplyDriverStatusRows(statusRows_, statusNext_, kRefreshShare);
        if (statusNext_ < statusRows_.size())
            return MoreToCome(statusMore_);
        distribution_.FinishDriverStatus();
    }
    statusApplying_ = false;
    statusMore_.Reset();
    statusRows_.clear();
    server_.Port().ProcessSocketOutData();
}

void MainWorker::ApplySettings(bool fresh) {
    if (fresh) {
        // A read that failed midway (its connection lost) still applies the lists it read.
        settingsRead_.Finished();
        settingsDone_.resize(settingsSteps_.size(), false);
        settingsApplying_ = true;
        settingsNext_ = 0;
    } else if (!settingsApplying_) {
        settingsMore_.Reset();
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kRefreshShare;
    while (settingsNext_ < settingsSteps_.size()) {
        if (settingsDone_[settingsNext_])
            settingsSteps_[settingsNext_].apply();
        ++settingsNext_;
        if (settingsNext_ < settingsSteps_.size() && std::chrono::steady_clock::now() >= until)
            return MoreToCome(settingsMore_);
    }
    settingsMore_.Reset();
    settingsApplying_ = false;
    settingsSteps_.clear();
    settingsDone_.clear();
    if (!settingsWeb_ && WebCachesFollow(server_)) {
        settingsSteps_ = Web().ReloadSteps(*server_.ForPassengers());
        settingsWeb_ = settingsRead_.Ask();
        if (settingsWeb_)
            return;
        settingsSteps_.clear();
    }
    if (settingsWeb_)
        Web().PublishReference();
    settingsWeb_ = settingsAsked_ = false;
    EndSettings(server_);
}

void MainWorker::ApplyOrders(bool fresh) {
    if (fresh) {
        ordersRead_.Finished();
        beforeOrdersDone_.resize(beforeOrders_.size(), false);
        for (std::size_t i = 0; i < beforeOrders_.size(); ++i)
            if (beforeOrdersDone_[i])
                beforeOrders_[i].apply();
        beforeOrders_.clear();
        beforeOrdersDone_.clear();
        ordersNext_ = 0;
        ordersSweeping_ = false;
    } else if (!ordersApplying_) {
        ordersMore_.Reset();
        return;
    }
    if (!ordersSweeping_) {
        ordersNext_ = distribution_.ApplyOrderRows(orderRows_, ordersNext_, kRefreshShare);
        if (ordersNext_ < orderRows_.rows.size())
            return MoreToCome(ordersMore_);
        distribution_.BeginOrdersSweep(orderRows_);
        ordersSweeping_ = true;
        ordersNext_ = 0;
    }
    if (SweepOrders())
        EndOrders();
}

bool MainWorker::SweepOrders() {
    ordersNext_ = distribution_.SweepOrders(orderRows_, ordersNext_, kRefreshShare);
    if (ordersNext_ < orderRows_.gone.size()) {
        MoreToCome(ordersMore_);
        return false;
    }
    return true;
}

void MainWorker::EndOrders() {
    ordersMore_.Reset();
    ordersSweeping_ = false;
    distribution_.EndOrdersSweep(orderRows_);
    orderRows_ = {};
    ordersApplying_ = false;
    if (WebCachesFollow(server_) && !webOrdersAsked_)
        webOrdersAsked_ = webOrdersRead_.Ask();
    server_.Exchange().RunQueuedCommands();
    server_.Port().ProcessSocketOutData();
}

}  // namespace

int MainThread() {
    sk::PrepareCrashStackForThread();
    // Every driver's line is handled here: it takes the core before the database's writers
    // and the broadcasts.
    sys::ShortenCurrentThreadTurns();
    sys::Event* shutdown = ShutdownEvent();
    // The ready event stays set: the driver port's thread waits for it as well.
    if (sys::WaitForAny({shutdown, &sk::Sql().hEventSQLReady()}, sys::kInfinite) != 1)
        return 1;
    MainWorker worker(Server(), shutdown, g_driverCommands.get(), g_zembaData.get(), g_webCommands.get(),
                      g_statCommands.get());
    worker.Run();
    sk::WriteLog(" PROGRAM: Event Main Thread End", 1);
    sk::WriteLog(" PROGRAM: Main Thread End.", 0);
    return 0;
}

}  // namespace mobgate
