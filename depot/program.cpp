/*
 * Runs the photo server's parts around one stop event. ProgramStart renews the event, checks the
 * port and the database, then starts the database thread and the HTTP server, both of which
 * receive it. The thread loads the settings row, sets g_ready for the server and reloads the row
 * on a timer until the stop. ProgramStop signals the event, stops the server, waits for the thread
 * and closes the database layer last, since the thread still uses it.
 */
#include "depot/program.h"

#include <memory>
#include <mutex>

#include "database/database.h"
#include "depot/settings.h"
#include "depot/web_server.h"
#include "platform/db/connection.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/thread.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/service_host.h"
#include "servicekit/socket_server.h"
#include "servicekit/stop_request.h"
#include "servicekit/window/window_program.h"

namespace depot {

namespace sys = dorvik::sys;
namespace db = dorvik::db;

namespace {

sk::StopRequest g_stop;
// Set once the settings row was read: the listening thread listens only then, so the
// first drivers are never refused for want of the operator password.
std::unique_ptr<sys::Event> g_ready;
sys::Thread g_databaseThread;

// Guards the two strings below, which the database thread writes while others read.
std::mutex g_propertiesLock;
std::string g_passwordFileServer;
std::string g_nationalCurrencyStr;

sk::window::ThreadHook g_repaint;

const std::string kSeparator(66, '=');

void DatabaseThread() {
    sk::PrepareCrashStackForThread();
    sk::WriteLog("PROGRAM: database thread created", 0);
    // Ending here leaves g_ready unset, so the server does not begin to listen.
    if (!sk::Sql().SqlInit())
        return;
    sys::Event* shutdown = ShutdownEvent();
    sys::Event& sqlReady = sk::Sql().hEventSQLReady();
    // The workers announce themselves; without workers there is nobody to wait for.
    if (Settings().SaveQueueCount > 0) {
        for (;;) {
            // The result is the index of the event that was set: 0 for the stop, 1 for the
            // workers. Anything else, such as a timeout, waits again.
            const int r = sys::WaitForAny({shutdown, &sqlReady}, 1000);
            if (r == 0)
                return;
            if (r == 1)
                break;
        }
    }
    sqlReady.Reset();
    for (;;) {
        if (GetServerPropertiesFromDataBase())
            break;
        // The pause between attempts is spent on the stop event, so a shutdown need not wait for
        // the database to answer.
        if (shutdown->Wait(1000))
            return;
    }
    // The successful load has just set this event itself, so it is cleared once more.
    sqlReady.Reset();
    // The password is stored by now if a row was found. The event is manual-reset and stays set
    // for later waits.
    g_ready->Set();
    RepaintMainWindow();

    sys::WaitableTimer hTimerServerProperties(sys::ResetMode::kAuto);
    // Widened before the multiplication: an interval of 3000000 gives 3000000000, beyond a 32-bit
    // int. A negative interval becomes 0.
    const std::int64_t period = static_cast<std::int64_t>(Settings().UpdateServerPropertiesInterval) * 1000;
    if (!hTimerServerProperties.Set(0, period < 0 ? 0 : period))
        sk::WriteLog(" PROGRAM: cann't init hTimerServerProperties", 0);
    for (;;) {
        const int r = sys::WaitForAny({shutdown, &hTimerServerProperties}, sys::kInfinite);
        if (r == 0)
            break;
        if (r == 1)
            GetServerPropertiesFromDataBase();
    }
    sk::WriteLog(" PROGRAM: Event Database Thread End", 1);
    sk::WriteLog(" PROGRAM: Database Thread End.", 0);
}

}  // namespace

std::string& ServerFolder() {
    // Worked out at the first call only; the reference lets a caller replace it, which must happen
    // before ProgramStart copies it into the server's options.
    static std::string folder = dorvik::sys::StateFolder(sk::ProgramFolder());
    return folder;
}

std::string& VersionText() {
    static std::string version = "1.0";
    return version;
}

void SetRepaintMainWindow(std::function<void()> repaint) {
    g_repaint.Attach(std::move(repaint));
}

void RepaintMainWindow() {
    g_repaint.Request();
}

sys::Event* ShutdownEvent() {
    return g_stop.Event();
}

void RequestShutdown() {
    g_stop.Request();
}

void ClearShutdownRequest() {
    g_stop.Clear();
}

bool DatabaseLampOn() {
    return sk::Sql().MainConnectionUp();
}

std::string PasswordFileServer() {
    std::lock_guard<std::mutex> g(g_propertiesLock);
    // The copy is made under the lock, so the caller's string is not affected by a later reload.
    return g_passwordFileServer;
}

// Reads into local strings and takes the lock only to store them, so readers of the password never
// wait for the query.
bool GetServerPropertiesFromDataBase() {
    std::string password;
    std::string currency;
    bool found = false;
    const bool ok = sk::Sql().RunLoader(
        "GetServerPropertiesFromDataBase", "SQL: GetServerPropertiesFromDataBase ", [&](db::Connection& c) {
            db::Recordset rs = c.query(
                "SELECT PP.PasswordFileServer, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
                "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency LIMIT 1");
            for (rs.first(); !rs.eof(); rs.next()) {
                currency = rs["NationalCurrencyStr"].asText();
                password = rs["PasswordFileServer"].asText();
                found = true;
            }
        });
    if (!ok)
        return false;
    // An empty table counts as success: the old values stay and true is returned, so
    // DatabaseThread goes on to set g_ready.
    if (found) {
        std::lock_guard<std::mutex> g(g_propertiesLock);
        g_passwordFileServer = password;
        g_nationalCurrencyStr = currency;
    }
    sk::Sql().hEventSQLReady().Set();
    sk::WriteLog("DATABASE: properties update success from DB", 1);
    return true;
}

bool StartDatabaseThread() {
    if (!g_databaseThread.Start([] { DatabaseThread(); }, "depot-database")) {
        sk::WriteLog("PROGRAM: cann't create database thread", 0);
        return false;
    }
    return true;
}

bool ProgramStart() {
    const DepotSettings& s = Settings();
    sk::SetAdvancedLog(s.AdvancedLog);
    if (!sk::GlobalLog().IsOpen())
        sk::GlobalLog().Open("k_depot.log");
    // Renewed before anything that waits on it is started; the thread and the server work with
    // this same event.
    sys::Event* const shutdown = g_stop.Renew();
    // Must exist before the database thread starts, because that thread sets it.
    g_ready = std::make_unique<sys::Event>(sys::ResetMode::kManual);

    // A port that cannot be opened, or a database this program must not serve, stops the
    // start with what must change.
    if (const std::string problem = sk::ListenProblem(WebServer().bindAddress, s.Port, "Port");
        !problem.empty()) {
        sk::ReportStartProblem(problem + "; the program does not start");
        return false;
    }
    sk::SqlSettings sql = sk::SqlSettings::FromIni(s);
    sql.knownSchemaLevel = db::HighestLevel(dorvik::database::SchemaFiles());
    sql.productVersion = dorvik::database::ProductVersion();
    sk::Sql().SetSettings(sql);
    sk::Sql().SetShutdownEvent(shutdown);
    sk::Sql().SetScheduledReconnect(false);
    sk::Sql().SetRepaint([] { RepaintMainWindow(); });
    // Asked after SetSettings, as the answer depends on the settings, and before the thread
    // starts, so a refusal leaves no thread behind.
    if (const std::string problem = sk::Sql().SchemaRefusal(); !problem.empty()) {
        sk::ReportStartProblem(problem + "; the program does not start");
        return false;
    }

    if (!StartDatabaseThread())
        return false;
    WebServerQ::Options web;
    web.port = s.Port;
    web.keepAlive = s.KeepAlive;
    web.rcvBuf = s.SoRcvBuf;
    web.sndBuf = s.SoSndBuf;
    web.maxBodySize = s.MaxRequestBodySize;
    web.addressConnections = s.AddressConnections;
    web.programFolder = ServerFolder();
    web.shutdown = shutdown;
    // Only borrowed: g_ready keeps ownership, and the next ProgramStart replaces the event, so the
    // server must have stopped by then.
    web.ready = g_ready.get();
    WebServer().SetRepaint([] { RepaintMainWindow(); });
    return WebServer().StartServer(web);
}

void ProgramStop() {
    // Signalled first, so the server and the database thread can wind down at the same time.
    g_stop.Signal();
    WebServer().StopServer();
    // A thread cannot be killed here: past its time it is waited for all the same, as the
    // database layer closed next is still in its hands.
    sk::AwaitThreadOrLeave(g_databaseThread, "PROGRAM: database thread did not end in time",
                           "the database thread");
    sk::Sql().SqlDone();
    sk::WriteLog("PROGRAM: END", 0);
    sk::WriteLog(kSeparator, 0);
}

}  // namespace depot
