// Database access of the services: one main connection slot for reads (shared by the
// main worker, the start-up and the web threads, taking turns under its execution lock),
// and a queue of writes nobody waits for, executed by worker threads with their own
// connections, the writes waiting carried in few transactions. Every connection is opened
// on demand and reopened after an error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/db/call.h"
#include "platform/db/error.h"
#include "platform/db/fwd.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/database_settings.h"

namespace sk {

namespace db = dorvik::db;
namespace sys = dorvik::sys;

// The ini file's database settings (section ADOServer).
struct SqlSettings {
    std::string provider;     // ADOProvider
    std::string server;       // ADOServer
    std::string database;     // ADODatabase
    std::string user;         // ADOUserName
    std::string password;     // ADOPassword, never logged
    int connectTimeout = 30;  // ADOConnectTimeout: time-out of every statement on a connection
    int commandTimeout = 0;   // ADOCommandTimeout: 0 untimed queued writes, else their own time-out
    int repeatCount = 2;      // ADOCommandRepeateCount
    int saveQueueCount = 2;   // SaveQueueCount
    int reconnectTime = 0;    // SQLReconnectTime, seconds; 0 never
    // SaveQueueLimit: writes the queue holds while the database is away; past it new writes
    // are refused, so a long outage cannot eat the memory. 0 or less: no bound.
    int queueLimit = 100000;
    // The highest schema level the program knows: a connection to a database of a newer
    // schema, or one without its settings row, is refused (SchemaProblem). 0: not looked at.
    int knownSchemaLevel = 0;
    std::string productVersion;  // the program's version, beside the level

    // The settings of a service's ini file; the reconnect and the queue bound at their
    // defaults.
    static SqlSettings FromIni(const DatabaseSettings& ini);
    // What a connection of these settings opens: every statement times out after
    // ADOConnectTimeout; the connect itself has its own bound.
    db::ConnectionDef connectionDef() const;
};

struct SqlConnectionSlot {
    bool isMain = false;
    sys::Thread thread;
    sys::CriticalSection executionLock;
    sys::CriticalSection connectLock;
    std::atomic<std::int64_t> lastConnect{0};  // seconds since 1970; 0 never connected
    // A worker's own wake-up: a queued write wakes one idle worker, not every one.
    std::unique_ptr<sys::Event> wake;

    // The open connection or null. Readers on other threads (the window's lamp) take a
    // copy, so a disconnect never frees it under them.
    std::shared_ptr<db::Connection> connection() const;
    void setConnection(std::shared_ptr<db::Connection> c);

  private:
    mutable std::mutex ptrLock_;
    std::shared_ptr<db::Connection> connection_;
};

// What became of one execution of a queued write.
enum class SqlExecResult {
    Done,
    Failed,       // the database refused the statement: counts towards ADOCommandRepeateCount
    Unavailable,  // no connection, no lock or no room: says nothing about the statement, which
                  // keeps its place and is tried again until it lands
};

struct SqlCommandItem {
    db::Call call;
    bool inProgress = false;
    std::uint32_t failures = 0;
    // PostgreSQL: the transaction whose COMMIT was sent when the connection broke; whether
    // the write already landed is asked of the server before it runs again. 0: none. The
    // writes of one transaction carry the same id and are taken together again.
    std::int64_t unconfirmedXid = 0;
    // The database refused it among others: it runs alone from now on, so that its failures
    // cost no other write.
    bool alone = false;
};

class SqlLayer {
  public:
    SqlLayer();
    ~SqlLayer();

    // Settings in force; read again at each use, except the worker count and the
    // scheduled reconnect, which SqlInit copies.
    void SetSettings(const SqlSettings& s);
    SqlSettings Settings() const;
    // The program's stop event: pending connects and lock waits end when it fires.
    void SetShutdownEvent(sys::Event* shutdown) { shutdown_ = shutdown; }
    // Asked to redraw the database lamp after every connect and disconnect.
    void SetRepaint(std::function<void()> repaint);
    // Which of the drivers' server's extras this program has (the SMS service's copy has
    // neither the scheduled reconnect nor the lock traces).
    void SetScheduledReconnect(bool on) { scheduledReconnectAllowed_ = on; }
    // A program whose main connection serves a thread that answers peers (the drivers'
    // server): once it was made, a lost main connection is made again on a thread of its
    // own, and a read that finds it down meanwhile fails at once instead of waiting for the
    // connect (its caller tries again on its next tick, as it does while the database is away).
    void SetMainConnectAside(bool on) { mainConnectAside_ = on; }
    // A worker's timer (its retries while the database is away, the scheduled reconnect)
    // first wakes this long after SqlInit, then every 500 ms. The tests shorten the wait.
    void SetWorkerTimerStart(int ms) { workerTimerStartMs_ = ms; }
    // How long a stop (SqlDone with the stop event set) waits for the writes still queued
    // before it gives them up (10 s); the tests shorten it.
    void SetStopWait(int ms) { stopWaitMs_ = ms; }
    // How often the day log tells the queue's depth while writes wait (a minute); the tests
    // shorten it.
    void SetDepthLinePeriod(int ms) { depthLinePeriodMs_ = ms; }

    // Made and taken down under a lock of their own, so that MainConnectionUp never reads
    // a slot that is being freed.
    bool SqlInit();
    bool SqlDone();
    // The windows' database lamp: the main connection slot exists and is connected. Safe
    // from any thread, also while the layer is made or taken down.
    bool MainConnectionUp() const;

    SqlConnectionSlot* SqlMainConnection();
    bool SqlEnsureConnected(SqlConnectionSlot* slot);
    bool SqlIsConnected(SqlConnectionSlot* slot) const;
    bool SqlConnect(SqlConnectionSlot* slot);
    void SqlDisconnect(SqlConnectionSlot* slot);
    // Takes the slot's execution lock, polling every 100 ms; false when `stop` fired first.
    bool SqlLock(SqlConnectionSlot* slot, std::string_view who, sys::Event* stop);
    void SqlUnlock(SqlConnectionSlot* slot) { slot->executionLock.Leave(); }
    void SqlLogComError(SqlConnectionSlot* slot, const db::DbError& error);

    // Queues a write. Writes reach the database in the order they were queued, a worker
    // carrying those waiting in one transaction, a savepoint each. False (with a log line)
    // only when the queue already holds SaveQueueLimit writes.
    bool SendCommandToDataBase(db::Call call);
    SqlExecResult ExecSQLCommand(SqlConnectionSlot* slot, SqlCommandItem& item);
    SqlExecResult ExecSQLCommandTimed(SqlConnectionSlot* slot, SqlCommandItem& item, int timeoutSec);

    // Runs the query on the main slot and gives the integer column of its last row; 0 when
    // there is no row, no connection or the lock was not taken.
    long long ADOGetIntValue(std::string_view sql, std::string_view column,
                             const std::vector<db::Value>& params = {});

    // The loader pattern: fn runs with the main slot's connection under its execution
    // lock. A database error logs `errorLine` followed by the message (level 0), drops the
    // connection and gives false, as does a missing connection or a stop while waiting.
    bool RunLoader(std::string_view who, std::string_view errorLine,
                   const std::function<void(db::Connection&)>& fn);

    // Why the database must not be served (its schema is newer than the program's, or it
    // lacks its settings row); empty when it may be, or when it could not be asked now.
    // A service's start asks it and stops with the text: every later connection is refused
    // for the same reason anyway.
    std::string SchemaRefusal();

    sys::Event& hEventSQLReady() { return *ready_; }
    std::size_t QueueCount() const;
    bool Initialised() const { return initialised_; }

  private:
    void SqlWorkerThread(SqlConnectionSlot* slot);
    // True when the head of the queue is free to take; otherwise the worker is put among the
    // idle ones, for the next write to wake.
    bool WorkOrIdle(SqlConnectionSlot* slot);
    // The worker woke: a write queued now is not handed to it.
    void NotIdle(SqlConnectionSlot* slot);
    // What became of a batch: its first `landed` writes are in the database; when that is
    // not all, `result` says why the rest are not, and a refused write is `failedAt`.
    struct BatchOutcome {
        std::size_t landed = 0;
        SqlExecResult result = SqlExecResult::Done;
        std::size_t failedAt = 0;
    };
    // The writes at the head of the queue that go in one transaction, marked in progress.
    std::vector<SqlCommandItem*> TakeBatch();
    BatchOutcome RunBatch(SqlConnectionSlot* slot, const std::vector<SqlCommandItem*>& batch, int timeoutSec);
    void FinishBatch(const std::vector<SqlCommandItem*>& batch, const BatchOutcome& outcome,
                     std::chrono::steady_clock::duration took);
    SqlExecResult Execute(SqlConnectionSlot* slot, SqlCommandItem& item, int timeoutSec);
    bool RunOnce(db::Connection& c, SqlCommandItem& item);
    // Whether the writes of a transaction whose COMMIT got no answer landed: Done, Unavailable
    // while the server has not yet ended it, Failed when they did not (run them again).
    SqlExecResult AskUnconfirmed(db::Connection& c, std::int64_t xid);
    // Once a depth-line period while writes wait: how many wait, how many landed meanwhile.
    void LogDepth();
    // A stop gives the workers a bounded time to land what is queued, then says what is left.
    void DrainBeforeStop();
    void Repaint();
    bool Stopping() const;
    // Connects the slot unless another thread did meanwhile.
    bool ConnectNow(SqlConnectionSlot* slot);
    // Starts the main connection's connect on the connector thread, unless one runs.
    void ConnectMainAside(SqlConnectionSlot* slot);
    void JoinConnector();

    mutable std::mutex settingsLock_;
    SqlSettings settings_;
    int reconnectTime_ = 0;
    bool scheduledReconnectAllowed_ = true;
    std::atomic<bool> mainConnectAside_{false};
    std::mutex connectorLock_;
    std::thread connector_;
    bool connectorBusy_ = false;
    int workerTimerStartMs_ = 10000;
    int stopWaitMs_ = 10000;
    int depthLinePeriodMs_ = 60000;
    sys::Event* shutdown_ = nullptr;
    // Until when (the steady clock's count) a stop waits for the queue; 0 when it does not.
    std::atomic<std::chrono::steady_clock::rep> drainUntil_{0};
    std::function<void()> repaint_;

    std::unique_ptr<sys::Event> ready_, exit_;
    std::vector<std::unique_ptr<SqlConnectionSlot>> slots_;
    bool initialised_ = false;
    // Held by SqlInit, SqlDone and MainConnectionUp.
    mutable std::mutex layerLock_;

    // The queue outlives SqlDone: writes still queued are run by the workers of the next
    // SqlInit (a restart inside the process).
    mutable sys::CriticalSection queueLock_;
    std::deque<SqlCommandItem> queue_;
    // Workers waiting for a write, the one idle last at the back: it is woken first, its
    // connection's pages still cached (queueLock_).
    std::vector<SqlConnectionSlot*> idle_;
    // Writes landed since the last depth line, and when it was written or the queue last
    // found empty (queueLock_).
    std::size_t landedSinceDepthLine_ = 0;
    std::chrono::steady_clock::time_point depthLineAt_ = std::chrono::steady_clock::now();
};

// The process's one layer.
SqlLayer& Sql();

}  // namespace sk
