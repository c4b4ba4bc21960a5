#include "depot/program.h"

#include <memory>
#include <mutex>

#include "depot/settings.h"
#include "depot/web_server.h"
#include "platform/db/connection.h"
#include "platform/sys/thread.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"

namespace depot {

namespace sys = dorvik::sys;
namespace db = dorvik::db;

namespace {

std::mutex g_eventsLock;
bool g_stopRequested = false;
std::unique_ptr<sys::Event> g_shutdown;
// Set once the settings row was read: the listening thread listens only then, so the
// first drivers are never refused for want of the operator password.
std::unique_ptr<sys::Event> g_ready;
// Held while the database layer is made and taken down, so the window's lamp never reads
// a slot that is being freed.
std::mutex g_sqlLayerLock;
sys::Thread g_databaseThread;

std::mutex g_propertiesLock;
std::string g_passwordFileServer;
std::string g_nationalCurrencyStr;

std::mutex g_repaintLock;
std::function<void()> g_repaint;

const std::string kSeparator(66, '=');

void DatabaseThread() {
    sk::PrepareCrashStackForThread();
    sk::WriteLog("PROGRAM: database thread created", 0);
    {
        std::lock_guard<std::mutex> g(g_sqlLayerLock);
        if (!sk::Sql().SqlInit()) return;
    }
    sys::Event* shutdown = g_shutdown.get();
    sys::Event& sqlReady = sk::Sql().hEventSQLReady();
    // The workers announce themselves; without workers there is nobody to wait for.
    if (Settings().SaveQueueCount > 0) {
        for (;;) {
            const int r = sys::WaitForAny({shutdown, &sqlReady}, 1000);
            if (r == 0) return;
            if (r == 1) break;
        }
    }
    sqlReady.Reset();
    for (;;) {
        if (GetServerPropertiesFromDataBase()) break;
        if (shutdown->Wait(1000)) return;
    }
    sqlReady.Reset();
    g_ready->Set();
    RepaintMainWindow();

    sys::WaitableTimer hTimerServerProperties(sys::ResetMode::kAuto);
    const std::int64_t period = static_cast<std::int64_t>(Settings().UpdateServerPropertiesInterval) * 1000;
    if (!hTimerServerProperties.Set(0, period < 0 ? 0 : period))
        sk::WriteLog(" PROGRAM: cann't init hTimerServerProperties", 0);
    for (;;) {
        const int r = sys::WaitForAny({shutdown, &hTimerServerProperties}, sys::kInfinite);
        if (r == 0) break;
        if (r == 1) GetServerPropertiesFromDataBase();
    }
    sk::WriteLog(" PROGRAM: Event Database Thread End", 1);
    sk::WriteLog(" PROGRAM: Database Thread End.", 0);
}

}  // namespace

std::string& ServerFolder() {
    static std::string folder = ProgramFolder();
    return folder;
}

std::string& VersionText() {
    static std::string version = "1.0";
    return version;
}

void SetRepaintMainWindow(std::function<void()> repaint) {
    std::lock_guard<std::mutex> g(g_repaintLock);
    g_repaint = std::move(repaint);
}

void RepaintMainWindow() {
    std::lock_guard<std::mutex> g(g_repaintLock);
    if (g_repaint) g_repaint();
}

sys::Event* ShutdownEvent() {
    std::lock_guard<std::mutex> g(g_eventsLock);
    return g_shutdown.get();
}

void RequestShutdown() {
    std::lock_guard<std::mutex> g(g_eventsLock);
    g_stopRequested = true;
    if (g_shutdown) g_shutdown->Set();
}

void ClearShutdownRequest() {
    std::lock_guard<std::mutex> g(g_eventsLock);
    g_stopRequested = false;
}

bool DatabaseLampOn() {
    std::lock_guard<std::mutex> g(g_sqlLayerLock);
    if (!sk::Sql().Initialised()) return false;
    sk::SqlConnectionSlot* slot = sk::Sql().SqlMainConnection();
    return slot != nullptr && sk::Sql().SqlIsConnected(slot);
}

std::string PasswordFileServer() {
    std::lock_guard<std::mutex> g(g_propertiesLock);
    return g_passwordFileServer;
}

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
    if (!ok) return false;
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
    if (!sk::GlobalLog().IsOpen()) sk::GlobalLog().Open("k_depot.log");
    {
        std::lock_guard<std::mutex> g(g_eventsLock);
        g_shutdown = std::make_unique<sys::Event>(sys::ResetMode::kManual);
        if (g_stopRequested) g_shutdown->Set();
    }
    g_ready = std::make_unique<sys::Event>(sys::ResetMode::kManual);

    sk::SqlSettings sql;
    sql.provider = s.ADOProvider;
    sql.server = s.ADOServer;
    sql.database = s.ADODatabase;
    sql.user = s.ADOUserName;
    sql.password = s.ADOPassword;
    sql.connectTimeout = s.ADOConnectTimeout;
    sql.commandTimeout = s.ADOCommandTimeout;
    sql.repeatCount = s.ADOCommandRepeateCount;
    sql.saveQueueCount = s.SaveQueueCount;
    sk::Sql().SetSettings(sql);
    sk::Sql().SetShutdownEvent(g_shutdown.get());
    sk::Sql().SetScheduledReconnect(false);
    sk::Sql().SetRepaint([] { RepaintMainWindow(); });

    if (!StartDatabaseThread()) return false;
    WebServerQ::Options web;
    web.port = s.Port;
    web.keepAlive = s.KeepAlive;
    web.rcvBuf = s.SoRcvBuf;
    web.sndBuf = s.SoSndBuf;
    web.maxBodySize = s.MaxRequestBodySize;
    web.programFolder = ServerFolder();
    web.shutdown = g_shutdown.get();
    web.ready = g_ready.get();
    WebServer().SetRepaint([] { RepaintMainWindow(); });
    return WebServer().StartServer(web);
}

void ProgramStop() {
    {
        std::lock_guard<std::mutex> g(g_eventsLock);
        if (g_shutdown) g_shutdown->Set();
    }
    WebServer().StopServer();
    if (!g_databaseThread.Join(2000) && !g_databaseThread.Join(2000)) {
        // A thread cannot be killed here: it watches the stop event and ends on its own.
        sk::WriteLog("PROGRAM: database thread did not end in time", 0);
        g_databaseThread.Detach();
        // It still waits on these: they are left to it.
        std::lock_guard<std::mutex> g(g_eventsLock);
        (void)g_shutdown.release();
        (void)g_ready.release();
    }
    {
        std::lock_guard<std::mutex> g(g_sqlLayerLock);
        sk::Sql().SqlDone();
    }
    sk::WriteLog("PROGRAM: END", 0);
    sk::WriteLog(kSeparator, 0);
}

}  // namespace depot
