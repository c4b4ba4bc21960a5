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
#include "mobgate/cache/server_properties.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/background_read.h"
#include "mobgate/frame/settings.h"
#include "mobgate/frame/stat_port.h"
#include "mobgate/server/server.h"
#include "mobgate/web/web_order_commands.h"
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
        std::lock_guard<MainWorkerLock> state(server.StateLock());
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
        std::unique_lock<MainWorkerLock> state(server.StateLock());
        if (GetServerPropertiesFromDataBase(server.Properties()))
            break;
        state.unlock();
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
        std::lock_guard<MainWorkerLock> state(server.StateLock());
        return server.Properties().WEB_TCP_PORT;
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
        std::lock_guard<MainWorkerLock> state(Server().StateLock());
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

// The settings timer's pass: the office's settings and every list read with them, then
// the passengers' caches and the exchange's clients that follow them.
void ReloadSettings(k_mobgate& server) {
    server.Lists().GetDriverClientVersionListFromDatabase();
    GetServerPropertiesFromDataBase(server.Properties());
    server.Distribution().GetZakazPlaceFromDatabase();
    server.Lists().GetCarTypeAnalogAddFromDataBase();
    server.Geo().GetNearZoneListFromDatabase();
    server.Lists().GetDriverClientTypeListFromDatabase();
    server.Rules().LoadOrderTypes();
    server.Rules().LoadCircles();
    server.Rules().LoadRates();
    Protocol().Commands<TaximeterCommands>().GetGPXRateListFromDatabase();
    server.Rules().LoadCarTypeAnalogs();
    server.Lists().GetTimeToClienListFromDatabase();
    server.Lists().GetDriverCarLinkListFromDatabase();
    server.Lists().GetCarsListFromDatabase();
    server.Lists().GetOrderExitTypeListFromDatabase();
    server.GetZoneRectPointListFromDatabase();
    Protocol().Commands<TaximeterCommands>().PurgeOldTimedEntries();
    Protocol().Commands<AnnouncementCommands>().GetAdsListFromDatabase();
    if (server.Properties().WEB_TCP_PORT != 0 && Web().Running())
        Web().ReloadCaches(*server.ForPassengers());
    server.Exchange().UpdateClients();
    server.Exchange().RequestOrdersInfo();
    server.Port().ProcessSocketOutData();
    server.SettingsPassDone();
}

}  // namespace

int MainThread() {
    sk::PrepareCrashStackForThread();
    // Every driver's line is handled here: it takes the core before the database's writers
    // and the broadcasts.
    sys::ShortenCurrentThreadTurns();
    sys::Event* shutdown = ShutdownEvent();
    sys::Event* driverCommands = g_driverCommands.get();
    sys::Event* zembaData = g_zembaData.get();
    sys::Event* webCommands = g_webCommands.get();
    sys::Event* statCommands = g_statCommands.get();
    // The ready event stays set: the driver port's thread waits for it as well.
    if (sys::WaitForAny({shutdown, &sk::Sql().hEventSQLReady()}, sys::kInfinite) != 1)
        return 1;

    k_mobgate& server = Server();
    OrderDistribution& distribution = server.Distribution();
    sys::WaitableTimer hTimerZakaz, hTimerDrivers, hTimerStatusDrivers, hTimerDriverMessages,
        hTimerServerProperties, hTimerSendNOOP, hTimerSendNewZakaz;
    auto arm = [](sys::WaitableTimer& t, std::int64_t due, int periodSec, const char* name) {
        if (!t.Set(due, static_cast<std::int64_t>(periodSec) * 1000))
            sk::WriteLog(std::string("PROGRAM: cann't init ") + name, 0);
    };
    const std::int64_t later = g_delayedTimersDueMs;
    arm(hTimerDrivers, 0, server.Periods().UpdateDriversTimeInterval, "hTimerDrivers");
    arm(hTimerZakaz, later, server.Periods().GetNewZakazTimeInterval, "hTimerZakaz");
    arm(hTimerStatusDrivers, 0, server.Periods().StatusDriversTimeInterval, "hTimerStatusDrivers");
    arm(hTimerDriverMessages, later, server.Periods().DriverMessagesTimeInterval, "hTimerDriverMessages");
    arm(hTimerServerProperties, 0, server.Periods().UpdateServerPropertiesInterval, "hTimerServerProperties");
    arm(hTimerSendNOOP, later, server.Periods().NOOPINTERVAL, "hTimerSendNOOP");
    if (!hTimerSendNewZakaz.Set(later, 1000))
        sk::WriteLog("PROGRAM: cann't init hTimerSendNewZakaz", 0);

    // The status of the whole fleet is read on a thread of its own: at ten thousand drivers
    // the read takes long enough that the drivers' answers would wait for it. The main
    // worker thread applies what was read when it is in.
    bool firstStatus = true;
    std::vector<DriverStatusRow> statusRows;
    bool statusApplying = false;
    std::size_t statusNext = 0;
    sys::Event statusMore(sys::ResetMode::kManual);
    BackgroundRead statusRead(
        "status-read",
        [&statusRows](dorvik::db::Connection& c) { statusRows = OrderDistribution::ReadDriverStatus(c); },
        false, "UpdateStatusFromDataBase");
    // So are the changed drivers and the active orders: a pass after the logins of a whole
    // fleet reads every driver, and a thousand orders take their time as well.
    bool firstDrivers = true, driversAsked = false;
    dorvik::db::DateTime driversSince;
    k_mobgate::DriverRows driverRows;
    BackgroundRead driversRead(
        "drivers-read",
        [&](dorvik::db::Connection& c) { k_mobgate::ReadDrivers(c, driversSince, driverRows); }, false,
        "UpdateDriversFromDataBase");
    OrderDistribution::OrderRows orderRows;
    // The orders read are applied a share at a time ("more orders" goes on with them), then
    // the orders the read no longer returned are swept a share at a time, and no other read is
    // asked meanwhile.
    bool ordersApplying = false, ordersSweeping = false;
    std::size_t ordersNext = 0;
    sys::Event ordersMore(sys::ResetMode::kManual);
    BackgroundRead ordersRead(
        "orders-read",
        [&orderRows](dorvik::db::Connection& c) { OrderDistribution::ReadOrders(c, orderRows); }, false,
        "GetNewZakazFromDataBase");
    // What the drivers timer runs after the drivers refresh, whether or not it reached the
    // database.
    auto afterDrivers = [&server, &distribution] {
        distribution.CheckDriversState();
        distribution.GetGeoListFromDatabase();
        server.Rules().LoadCarRequirements();
        Protocol().Commands<DriverUpkeep>().ProcessDriversNoGPS();
        server.Port().ProcessSocketOutData();
        server.DriversPassDone();
    };

    // PINs the drivers and the passengers check are looked up on a reader too: at most 256
    // wait, 4 of one driver or passenger.
    QueuedReads pinChecks("pin-checks", 256, 4);
    server.SetPinChecks(&pinChecks);

    // A status read applied a share at a time: `fresh` when its reader has just finished,
    // otherwise the next share.
    auto applyStatus = [&](bool fresh) {
        if (fresh) {
            statusApplying = statusRead.Finished();
            statusNext = 0;
            if (statusApplying)
                distribution.BeginDriverStatus();
        }
        if (statusApplying) {
            statusNext = distribution.ApplyDriverStatusRows(statusRows, statusNext, kRefreshShare);
            if (statusNext < statusRows.size()) {
                statusMore.Set();
                server.Port().ProcessSocketOutData();
                return;
            }
            distribution.FinishDriverStatus();
        }
        statusApplying = false;
        statusMore.Reset();
        statusRows.clear();
        server.Port().ProcessSocketOutData();
    };
    // The orders read, applied a share at a time, then the orders the read no longer returned
    // swept a share at a time. Rows read before an error keep their effect; the sweep needs
    // the whole result.
    auto applyOrders = [&](bool fresh) {
        if (fresh) {
            ordersRead.Finished();
            ordersNext = 0;
            ordersSweeping = false;
        } else if (!ordersApplying) {
            ordersMore.Reset();
            return;
        }
        if (!ordersSweeping) {
            ordersNext = distribution.ApplyOrderRows(orderRows, ordersNext, kRefreshShare);
            if (ordersNext < orderRows.rows.size()) {
                ordersMore.Set();
                server.Port().ProcessSocketOutData();
                return;
            }
            distribution.BeginOrdersSweep(orderRows);
            ordersSweeping = true;
            ordersNext = 0;
        }
        ordersNext = distribution.SweepOrders(orderRows, ordersNext, kRefreshShare);
        if (ordersNext < orderRows.gone.size()) {
            ordersMore.Set();
            server.Port().ProcessSocketOutData();
            return;
        }
        ordersMore.Reset();
        ordersSweeping = false;
        distribution.EndOrdersSweep(orderRows);
        orderRows = {};
        ordersApplying = false;
        if (server.Properties().WEB_TCP_PORT != 0 && Web().Running())
            WebOrderCache().ProcessUpdateOrdersList();
        server.Exchange().RunQueuedCommands();
        server.Port().ProcessSocketOutData();
    };

    // What runs on which event. Every ready event is served in this order on each wake, so a
    // stream of driver lines never starves the timers; the shutdown ends the loop first.
    struct MainEvent {
        const char* name;
        sys::Waitable* handle;
        std::function<void()> run;
    };
    const std::vector<MainEvent> events = {
        {"shutdown", shutdown, nullptr},
        {"refresh signal", &RefreshSignal(),
         [&] {
             arm(hTimerZakaz, 0, server.Periods().GetNewZakazTimeInterval, "hTimerZakaz");
             arm(hTimerDrivers, 0, server.Periods().UpdateDriversTimeInterval, "hTimerDrivers");
             arm(hTimerStatusDrivers, 0, server.Periods().StatusDriversTimeInterval, "hTimerStatusDrivers");
             arm(hTimerDriverMessages, 0, server.Periods().DriverMessagesTimeInterval,
                 "hTimerDriverMessages");
             if (!hTimerSendNewZakaz.Set(0, 1000))
                 sk::WriteLog("PROGRAM: cann't init hTimerSendNewZakaz", 0);
         }},
        {"orders timer", &hTimerZakaz,
         [&] {
             server.Rules().LoadOrderRequirements();
             // Applied when read ("orders read"); one still running or being applied is not
             // asked again. Every pass begins with its line, before its reader traces the
             // read (a reader that is idle always takes the question).
             if (!ordersApplying) {
                 server.Port().Log("DATABASE: begin orders update from DB", 2);
                 distribution.NoteHeldOrders(orderRows);
                 ordersApplying = ordersRead.Ask();
             }
         }},
        {"drivers timer", &hTimerDrivers,
         [&] {
             // The first refresh, before any driver is served, runs here: it loads the whole
             // fleet. Later ones are read aside ("drivers read").
             if (firstDrivers) {
                 // Until it succeeds no driver can log in: a failed one (the database busy or
                 // slow to answer at the start) is tried again a second later, not a whole
                 // period later.
                 firstDrivers = !server.UpdateDriversFromDataBase();
                 if (firstDrivers)
                     arm(hTimerDrivers, 1000, server.Periods().UpdateDriversTimeInterval, "hTimerDrivers");
                 afterDrivers();
             } else if (!driversAsked) {
                 driversSince = server.LastDriversUpdate();
                 server.Port().Log("DATABASE: drivers update begin from DB", 2);
                 driversAsked = driversRead.Ask();
             }
         }},
        {"status timer", &hTimerStatusDrivers,
         [&] {
             // The first refresh, before any driver is served, runs here: the drivers start
             // from the database's state. Later ones are read aside; one still running when
             // the timer comes again is not asked twice.
             if (firstStatus) {
                 firstStatus = false;
                 distribution.UpdateStatusFromDataBase();
                 server.Port().ProcessSocketOutData();
             } else if (!statusApplying) {
                 statusRead.Ask();
             }
         }},
        {"driver messages timer", &hTimerDriverMessages,
         [&] {
             server.ProcessDriverMessage();
             server.Port().ProcessSocketOutData();
         }},
        {"settings timer", &hTimerServerProperties, [&server] { ReloadSettings(server); }},
        {"keep-alive timer", &hTimerSendNOOP,
         [&] {
             server.SendNoop();
             server.Port().ProcessSocketOutData();
             server.Port().ProcessSocketShutdown();
         }},
        {"driver lines", driverCommands, [&server] { server.Port().LinesStep(); }},
        {"distribution tick", &hTimerSendNewZakaz,
         [&] {
             server.Exchange().DropUnansweredTakes();
             server.Exchange().ProcessResults();
             distribution.ProcessTaskZakazQueue();
             server.CheckOrderDriverTimeouts();
             server.Port().ProcessSocketOutData();
         }},
        {"exchange results", zembaData,
         [&] {
             server.Exchange().ProcessResults();
             server.Port().ProcessSocketOutData();
         }},
        {"passenger lines", webCommands,
         [&] {
             if (server.Properties().WEB_TCP_PORT != 0 && Web().Running())
                 Web().Pass();
             else
                 webCommands->Reset();
         }},
        {"statistics lines", statCommands, [] { Stat().LinesStep(); }},
        {"status read", &statusRead.Done(), [&] { applyStatus(true); }},
        {"PIN checks", &pinChecks.Done(),
         [&] {
             pinChecks.Pass();
             server.Port().ProcessSocketOutData();
         }},
        {"drivers read", &driversRead.Done(),
         [&] {
             driversAsked = false;
             if (driversRead.Finished())
                 server.ApplyDrivers(driverRows);
             driverRows = {};
             afterDrivers();
         }},
        {"orders read", &ordersRead.Done(), [&] { applyOrders(true); }},
        {"more orders", &ordersMore, [&] { applyOrders(false); }},
        {"more status", &statusMore, [&] { applyStatus(false); }},
    };
    std::vector<sys::Waitable*> handles;
    handles.reserve(events.size());
    for (const MainEvent& e : events) handles.push_back(e.handle);
    // A login, or a driver's leaving, that finds this loop waiting is handled by the port's
    // socket thread under the same lock, without waking it.
    server.Port().HandleHereUnder(&server.StateLock());
    for (;;) {
        std::vector<int> ready = sys::WaitForAnyAll(handles, sys::kInfinite);
        if (ready.empty())
            continue;
        if (!events[static_cast<std::size_t>(ready.front())].run)
            break;
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard<MainWorkerLock> state(server.StateLock());
            for (int index : ready) events[static_cast<std::size_t>(index)].run();
        }
        // A short turn ends only at the scheduler's tick (up to 4 ms), and the socket thread
        // woken meanwhile is often queued on this core while another sits idle: after a long
        // round (a refresh's share, a keep-alive tick) the core is offered to it before the next.
        if (std::chrono::steady_clock::now() - started > kLongRound)
            std::this_thread::yield();
    }
    {
        std::lock_guard<MainWorkerLock> state(server.StateLock());
        server.Port().HandleHereUnder(nullptr);
        server.SetPinChecks(nullptr);
    }
    sk::WriteLog(" PROGRAM: Event Main Thread End", 1);
    sk::WriteLog(" PROGRAM: Main Thread End.", 0);
    return 0;
}

}  // namespace mobgate
