#include "servicekit/ado.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/database_files.h"
#include "platform/db/error.h"
#include "platform/db/schema.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"

namespace sk {

namespace {

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// How far the queued writes' workers stand below the service's other threads (nice steps: a
// worker gets about a tenth of a core that a busy thread of the service also wants).
constexpr int kWriterPrioritySteps = 10;

// A worker carries at most this many waiting writes in one transaction, and adds none once it
// has run this long: a disk's flush is paid once for all of them, and another program that
// waits for the write lock (the embedded database's) waits a fraction of a second at most.
constexpr std::size_t kBatchWrites = 500;
constexpr std::chrono::milliseconds kBatchTime{200};
// A backlog (full batches waiting, as after an outage) is no longer work that can wait: its
// worker takes the service's own weight until the queue is short again, or a busy machine
// gives it a tenth of a core and the backlog grows faster than it lands. Still a batch
// thread, it never takes the core from the thread answering the drivers when it wakes.
constexpr std::size_t kBacklogEnds = kBatchWrites / 10;

// A statement time-out set for one execution, and the connection's own again after it.
class CommandTimeoutScope {
  public:
    CommandTimeoutScope(db::Connection* c, int timeoutSec, int normal)
        : c_(c), timeout_(timeoutSec), normal_(normal) {
        if (c_ && timeout_ > 0)
            c_->setCommandTimeout(timeout_);
    }
    ~CommandTimeoutScope() {
        if (c_ && timeout_ > 0 && c_->isOpen())
            c_->setCommandTimeout(normal_);
    }
    CommandTimeoutScope(const CommandTimeoutScope&) = delete;
    CommandTimeoutScope& operator=(const CommandTimeoutScope&) = delete;

  private:
    db::Connection* c_;
    int timeout_, normal_;
};

}  // namespace

std::shared_ptr<db::Connection> SqlConnectionSlot::connection() const {
    std::lock_guard<std::mutex> g(ptrLock_);
    return connection_;
}

void SqlConnectionSlot::setConnection(std::shared_ptr<db::Connection> c) {
    std::shared_ptr<db::Connection> old;
    {
        std::lock_guard<std::mutex> g(ptrLock_);
        old = std::move(connection_);
        connection_ = std::move(c);
    }
    // `old` closes here, outside the pointer lock.
}

SqlSettings SqlSettings::FromIni(const DatabaseSettings& ini) {
    SqlSettings s;
    s.provider = ini.ADOProvider;
    s.server = ini.ADOServer;
    s.database = ini.ADODatabase;
    s.user = ini.ADOUserName;
    s.password = ini.ADOPassword;
    s.connectTimeout = ini.ADOConnectTimeout;
    s.commandTimeout = ini.ADOCommandTimeout;
    s.repeatCount = ini.ADOCommandRepeateCount;
    s.saveQueueCount = ini.SaveQueueCount;
    return s;
}

db::ConnectionDef SqlSettings::connectionDef() const {
    db::ConnectionDef def;
    def.provider = provider;
    def.dataSource = server;
    def.catalog = database;
    def.user = user;
    def.password = password;
    def.commandTimeoutSec = connectTimeout;
    def.connectTimeoutSec = 15;
    return def;
}

SqlLayer::SqlLayer() = default;

SqlLayer::~SqlLayer() {
    if (initialised_)
        SqlDone();
    JoinConnector();
}

void SqlLayer::SetSettings(const SqlSettings& s) {
    std::lock_guard<std::mutex> g(settingsLock_);
    settings_ = s;
}

SqlSettings SqlLayer::Settings() const {
    std::lock_guard<std::mutex> g(settingsLock_);
    return settings_;
}

void SqlLayer::SetRepaint(std::function<void()> repaint) {
    repaint_ = std::move(repaint);
}

void SqlLayer::Repaint() {
    if (repaint_)
        repaint_();
}

bool SqlLayer::Stopping() const {
    if (exit_ && exit_->IsSet())
        return true;
    if (!shutdown_ || !shutdown_->IsSet())
        return false;
    // While a stop waits for the queue a worker may still connect, until the wait ends.
    return std::chrono::steady_clock::now().time_since_epoch().count() >= drainUntil_.load();
}

bool SqlLayer::SqlInit() {
    std::lock_guard<std::mutex> layer(layerLock_);
    SqlSettings s = Settings();
    reconnectTime_ = scheduledReconnectAllowed_ ? s.reconnectTime : 0;
    try {
        ready_ = std::make_unique<sys::Event>(sys::ResetMode::kManual);
        exit_ = std::make_unique<sys::Event>(sys::ResetMode::kManual);
    } catch (const std::exception&) {
        WriteLog("PROGRAM: can't init COM object.", 0);
        return false;
    }
    auto main = std::make_unique<SqlConnectionSlot>();
    main->isMain = true;
    slots_.push_back(std::move(main));
    // A failure ends the workers started before it.
    auto abandon = [this](const std::string& why) {
        WriteLog(why, 0);
        exit_->Set();
        for (auto& started : slots_) {
            if (!started->isMain)
                started->thread.Join(2000);
        }
        slots_.clear();
        ready_.reset();
        exit_.reset();
        return false;
    };
    for (int i = 0; i < s.saveQueueCount; ++i) {
        auto slot = std::make_unique<SqlConnectionSlot>();
        try {
            slot->wake = std::make_unique<sys::Event>(sys::ResetMode::kAuto);
        } catch (const std::exception&) {
            return abandon("PROGRAM: can't init COM object.");
        }
        SqlConnectionSlot* raw = slot.get();
        if (!slot->thread.Start([this, raw] { SqlWorkerThread(raw); }, "sql-worker"))
            return abandon("PROGRAM: can't create thread for SQL commands №" + std::to_string(i));
        slots_.push_back(std::move(slot));
    }
    // Writes left queued by an earlier run in this process go out with the new workers: a
    // worker looks at the queue before it waits.
    initialised_ = true;
    return true;
}

bool SqlLayer::SqlDone() {
    // A connect under way ends before the slot it fills is freed (outside the layer's lock,
    // which its lamp's redraw may take).
    JoinConnector();
    std::lock_guard<std::mutex> layer(layerLock_);
    if (!initialised_)
        return true;
    const bool stopping = shutdown_ && shutdown_->IsSet();
    if (stopping)
        DrainBeforeStop();
    exit_->Set();
    for (auto& slot : slots_) {
        if (!slot->isMain) {
            // A thread cannot be killed on Linux: one that does not end in time is left
            // detached, and every wait it could be in watches the exit event.
            if (!slot->thread.Join(2000) && !slot->thread.Join(2000)) {
                WriteLog("PROGRAM: SQL thread did not end in time", 0);
                slot->thread.Detach();
            }
            WriteLog("PROGRAM: destroy thread for SQL queue", 0);
        }
        if (slot->connection()) {
            slot->setConnection(nullptr);
            WriteLog(" PROGRAM: release COM ADO MS SQL Server", 0);
        }
    }
    std::size_t left = 0;
    {
        sys::CriticalSectionGuard g(queueLock_);
        idle_.clear();
        left = queue_.size();
    }
    // Confirmed to the drivers when queued: an office must learn what a stop did not write.
    if (stopping && left > 0)
        WriteLog("SQL: the stop leaves " + std::to_string(left) + " queued writes unwritten", 0);
    slots_.clear();
    ready_.reset();
    exit_.reset();
    initialised_ = false;
    return true;
}

bool SqlLayer::MainConnectionUp() const {
    std::lock_guard<std::mutex> layer(layerLock_);
    return initialised_ && !slots_.empty() && SqlIsConnected(slots_.front().get());
}

SqlConnectionSlot* SqlLayer::SqlMainConnection() {
    return slots_.empty() ? nullptr : slots_.front().get();
}

bool SqlLayer::SqlIsConnected(SqlConnectionSlot* slot) const {
    if (!slot)
        return false;
    auto c = slot->connection();
    return c && c->isOpen();
}

bool SqlLayer::SqlConnect(SqlConnectionSlot* slot) {
    const db::ConnectionDef def = Settings().connectionDef();
    slot->setConnection(nullptr);
    db::SetDatabaseLog([](const std::string& line) { WriteLog("SQL: " + line, 0); });
    WriteLog("SQL: Options to connect to SQL Server:" + def.text(), 0);
    try {
        auto c = db::Connection::Open(def, [this] { return Stopping(); });
        if (const int known = Settings().knownSchemaLevel; known > 0) {
            // A program must not write to a database whose schema it does not know.
            if (const std::string problem = db::SchemaProblem(*c, known, Settings().productVersion);
                !problem.empty()) {
                WriteLog("SQL: connection refused: " + problem, 0);
                Repaint();
                return false;
            }
        }
        if (!slot->isMain && c->backend() == db::Backend::PostgreSQL) {
            // A write that waits for another session's lock gives up as busy a little before
            // its statement time-out would refuse it: a held lock is no fault of the write,
            // which waits and goes again, while a time-out counts against it.
            const SqlSettings s = Settings();
            const int sec = s.commandTimeout > 0 ? s.commandTimeout : s.connectTimeout;
            if (sec > 0)
                c->exec("SET lock_timeout = " + std::to_string(std::max(1, sec * 900)));
        }
        slot->setConnection(std::shared_ptr<db::Connection>(std::move(c)));
    } catch (const db::DbError& e) {
        if (Stopping()) {
            WriteLog("SQL: received the event completion of the program - the output from the thread SQL", 0);
            return false;
        }
        WriteLog(std::string("SQL: Connection Problem: ") + e.what() + "\r\n", 0);
        Repaint();
        return false;
    }
    slot->lastConnect = NowSeconds();
    WriteLog("SQL: Connection to SQL server successfully!", 0);
    Repaint();
    WriteLog("SQL: Initialize SQL Server successfully passed!", 0);
    return true;
}

std::string SqlLayer::SchemaRefusal() {
    const int known = Settings().knownSchemaLevel;
    if (known <= 0)
        return {};
    std::string problem;
    try {
        auto c = db::Connection::Open(Settings().connectionDef(), [this] { return Stopping(); });
        problem = db::SchemaProblem(*c, known, Settings().productVersion);
    } catch (const db::DbError&) {
        // Not reachable now: each connection looks once it is.
    }
    return problem;
}

bool SqlLayer::SqlEnsureConnected(SqlConnectionSlot* slot) {
    if (!slot)
        return false;
    if (SqlIsConnected(slot))
        return true;
    if (slot->isMain && mainConnectAside_ && slot->lastConnect > 0) {
        ConnectMainAside(slot);
        return false;
    }
    return ConnectNow(slot);
}

void SqlLayer::ConnectMainAside(SqlConnectionSlot* slot) {
    std::lock_guard<std::mutex> g(connectorLock_);
    if (connectorBusy_)
        return;
    if (connector_.joinable())
        connector_.join();  // the last connect, ended
    connectorBusy_ = true;
    connector_ = std::thread([this, slot] {
        ConnectNow(slot);
        std::lock_guard<std::mutex> done(connectorLock_);
        connectorBusy_ = false;
    });
}

void SqlLayer::JoinConnector() {
    std::thread ended;
    {
        std::lock_guard<std::mutex> g(connectorLock_);
        ended = std::move(connector_);
    }
    if (ended.joinable())
        ended.join();
}

bool SqlLayer::ConnectNow(SqlConnectionSlot* slot) {
    sys::CriticalSectionGuard g(slot->connectLock);
    if (SqlIsConnected(slot))
        return true;  // another thread connected it meanwhile
    if (!SqlConnect(slot)) {
        Repaint();
        return false;
    }
    return true;
}

void SqlLayer::SqlDisconnect(SqlConnectionSlot* slot) {
    if (!slot || !slot->connection())
        return;
    bool wasOpen = SqlIsConnected(slot);
    slot->setConnection(nullptr);
    if (wasOpen) {
        Repaint();
        WriteLog("SQL: disconnect from Database", 0);
    }
}

bool SqlLayer::SqlLock(SqlConnectionSlot* slot, std::string_view who, sys::Event* stop) {
    for (;;) {
        if (slot->executionLock.TryEnter()) {
            WriteLog("SQL: ADO SQL CS CAPTURE " + std::string(who), 2);
            return true;
        }
        WriteLog("SQL: ADO SQL CS BUSY " + std::string(who), 2);
        if (stop) {
            if (stop->Wait(100))
                return false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void SqlLayer::SqlLogComError(SqlConnectionSlot* slot, const db::DbError& error) {
    WriteLog(std::string(" SQL: ") + error.what(), 0);
    // A statement the database refused (bad data, a constraint, a lock) leaves the
    // connection sound: dropping it would let any refused input cut the program off.
    if (error.connectionLost())
        SqlDisconnect(slot);
}

bool SqlLayer::SendCommandToDataBase(db::Call call) {
    const int limit = Settings().queueLimit;
    SqlConnectionSlot* woken = nullptr;
    {
        sys::CriticalSectionGuard g(queueLock_, "PROGRAM: SendCommandToDataBase Critical Section BUSY",
                                    "PROGRAM: SendCommandToDataBase Critical Section FREE",
                                    [](std::string_view line) { WriteLog(line, 1); });
        // The writes already queued keep their place; the newest is the one refused.
        if (limit > 0 && queue_.size() >= static_cast<std::size_t>(limit)) {
            WriteLog(
                "SQL: queue full (" + std::to_string(queue_.size()) + "), command refused: " + call.text(),
                0);
            return false;
        }
        queue_.push_back(SqlCommandItem{std::move(call), false, 0});
        // One worker is enough: only the head is ever in progress, and while one is, its
        // worker takes the next itself. The others sleep on; waking them all for every write
        // cost each a trip through the scheduler for nothing, on the cores that answer peers.
        if (!queue_.front().inProgress && !idle_.empty()) {
            woken = idle_.back();
            idle_.pop_back();
        }
    }
    if (woken)
        woken->wake->Set();
    return true;
}

std::size_t SqlLayer::QueueCount() const {
    sys::CriticalSectionGuard g(queueLock_);
    return queue_.size();
}

bool SqlLayer::WorkOrIdle(SqlConnectionSlot* slot) {
    sys::CriticalSectionGuard g(queueLock_);
    if (!queue_.empty() && !queue_.front().inProgress)
        return true;
    // A write queued behind the one in progress waits for its worker, which takes it after
    // FinishBatch; this one sleeps meanwhile. It is not among the idle ones yet: each wake-up
    // takes it out (NotIdle).
    idle_.push_back(slot);
    return false;
}

void SqlLayer::NotIdle(SqlConnectionSlot* slot) {
    sys::CriticalSectionGuard g(queueLock_);
    std::erase(idle_, slot);
}

// Only the head of the queue is ever in progress, so writes land in queue order whatever
// the number of workers: a taken offer and the next state of the same order never swap. The
// head takes the writes behind it into its transaction, except one that runs alone, and the
// writes of a transaction whose COMMIT got no answer go together again.
std::vector<SqlCommandItem*> SqlLayer::TakeBatch() {
    std::vector<SqlCommandItem*> batch;
    sys::CriticalSectionGuard g(queueLock_);
    if (queue_.empty() || queue_.front().inProgress)
        return batch;
    const SqlCommandItem& head = queue_.front();
    for (SqlCommandItem& item : queue_) {
        if (!batch.empty() && (batch.size() >= kBatchWrites || head.alone || item.alone ||
                               item.unconfirmedXid != head.unconfirmedXid))
            break;
        item.inProgress = true;
        batch.push_back(&item);
    }
    return batch;
}

void SqlLayer::FinishBatch(const std::vector<SqlCommandItem*>& batch, const BatchOutcome& outcome,
                           std::chrono::steady_clock::duration took) {
    std::vector<db::Call> landed;
    std::size_t left = 0;
    {
        sys::CriticalSectionGuard g(queueLock_);
        for (std::size_t i = outcome.landed; i < batch.size(); ++i) batch[i]->inProgress = false;
        if (outcome.result == SqlExecResult::Failed && outcome.failedAt < batch.size()) {
            // Only a statement the database refused counts; from now on it runs alone.
            SqlCommandItem& item = *batch[outcome.failedAt];
            ++item.failures;
            item.alone = true;
            const int repeat = Settings().repeatCount;
            if (item.failures > static_cast<std::uint32_t>(repeat < 0 ? 0 : repeat)) {
                WriteLog("SQL: command dropped after " + std::to_string(item.failures) +
                             " attempts: " + item.call.text(),
                         0);
                queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(outcome.failedAt));
            }
        } else if (outcome.result == SqlExecResult::Failed) {
            // The COMMIT itself was refused: no one write is to blame, so each goes alone.
            for (SqlCommandItem* item : batch) item->alone = true;
        }
        if (batch.size() > 1)
            landed.reserve(outcome.landed);
        for (std::size_t i = 0; i < outcome.landed; ++i) {
            if (batch.size() > 1)
                landed.push_back(std::move(queue_.front().call));
            queue_.pop_front();
        }
        landedSinceDepthLine_ += outcome.landed;
        left = queue_.size();
    }
    // A write run alone logged its own line. A batch's lines go to the log as one write: line
    // by line, the log's lock changed hands hundreds of times with a writer that gives way
    // to every other thread, and the thread answering the drivers waited at each line it
    // logged meanwhile.
    if (!landed.empty() && AdvancedLog() >= 1) {
        const std::string head =
            LogTimeStamp() + " SQL: query success (" +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(took).count()) + "sec/" +
            std::to_string(left) + "): ";
        std::string lines;
        for (const db::Call& call : landed) {
            lines += head;
            lines += call.text();
            lines += "\r\n";
        }
        GlobalLog().Write(lines);
    }
    // The next write goes at once rather than on the next timer tick: the worker that
    // finished looks at the queue before it waits.
}

SqlLayer::BatchOutcome SqlLayer::RunBatch(SqlConnectionSlot* slot, const std::vector<SqlCommandItem*>& batch,
                                          int timeoutSec) {
    BatchOutcome out;
    if (batch.size() == 1) {
        out.result = Execute(slot, *batch.front(), timeoutSec);
        out.landed = out.result == SqlExecResult::Done ? 1 : 0;
        return out;
    }
    auto c = slot->connection();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t xid = 0;
    std::size_t ran = 0;
    bool committing = false;
    try {
        if (!c)
            throw db::DbError("Operation is not allowed when the object is closed.", true);
        CommandTimeoutScope timeout(c.get(), timeoutSec, Settings().connectTimeout);
        const bool pg = c->backend() == db::Backend::PostgreSQL;
        if (pg && batch.front()->unconfirmedXid != 0) {
            switch (AskUnconfirmed(*c, batch.front()->unconfirmedXid)) {
                case SqlExecResult::Done:
                    for (SqlCommandItem* item : batch)
                        WriteLog("SQL: committed before the connection was lost: " + item->call.text(), 0);
                    out.landed = batch.size();
                    return out;
                case SqlExecResult::Unavailable:
                    throw db::DbError("the transaction of the broken connection is still open",
                                      db::DbError::Kind::Busy);
                case SqlExecResult::Failed:
                    for (SqlCommandItem* item : batch) item->unconfirmedXid = 0;
                    break;
            }
        }
        // Each write is a savepoint of the batch's transaction (a call opens its own), and the
        // disk's flush comes once, at the COMMIT.
        db::Transaction tx(*c);
        if (pg)
            xid = c->query("SELECT txid_current() AS x")["x"].asInt();
        for (; ran < batch.size(); ++ran) {
            if (ran > 0 && std::chrono::steady_clock::now() - start >= kBatchTime)
                break;
            db::Call copy = batch[ran]->call;
            c->execute(copy);
        }
        committing = true;
        tx.commit();
    } catch (const db::DbError& e) {
        const std::string what = committing ? "COMMIT of " + std::to_string(ran) + " writes"
                                            : batch[std::min(ran, batch.size() - 1)]->call.text();
        if (timeoutSec > 0)
            WriteLog("SQL: ExecSQLCommand error: " + what + " | " + e.what() +
                         " /TimeOut=" + std::to_string(timeoutSec),
                     0);
        else
            WriteLog("SQL ExecSQLCommand error: " + what + " | " + e.what(), 0);
        if (e.connectionLost()) {
            // Lost after the COMMIT went out, only the server knows whether these landed.
            if (committing && xid != 0)
                for (std::size_t i = 0; i < ran; ++i) batch[i]->unconfirmedXid = xid;
            if (timeoutSec > 0) {
                SqlDisconnect(slot);
            } else if (c) {
                slot->setConnection(nullptr);
                Repaint();
            }
        }
        out.result = e.databaseUnavailable() ? SqlExecResult::Unavailable : SqlExecResult::Failed;
        // The whole transaction was rolled back: the writes before the refused one go again
        // without it, and it goes alone.
        out.failedAt = committing ? batch.size() : ran;
        return out;
    }
    out.landed = ran;
    return out;
}

SqlExecResult SqlLayer::ExecSQLCommand(SqlConnectionSlot* slot, SqlCommandItem& item) {
    return Execute(slot, item, 0);
}

SqlExecResult SqlLayer::ExecSQLCommandTimed(SqlConnectionSlot* slot, SqlCommandItem& item, int timeoutSec) {
    return Execute(slot, item, timeoutSec);
}

// Runs the write once. A connection that breaks after the COMMIT was sent leaves it unknown
// whether the write landed; on PostgreSQL the transaction's id answers that on the next
// connection, so the write is never run twice. False: it had landed already.
bool SqlLayer::RunOnce(db::Connection& c, SqlCommandItem& item) {
    db::Call copy = item.call;
    if (c.backend() != db::Backend::PostgreSQL) {
        c.execute(copy);
        return true;
    }
    if (item.unconfirmedXid != 0) {
        switch (AskUnconfirmed(c, item.unconfirmedXid)) {
            case SqlExecResult::Done:
                item.unconfirmedXid = 0;
                return false;
            case SqlExecResult::Unavailable:
                throw db::DbError("the transaction of the broken connection is still open",
                                  db::DbError::Kind::Busy);
            case SqlExecResult::Failed:
                item.unconfirmedXid = 0;  // rolled back (or too old to tell): run it again
                break;
        }
    }
    std::int64_t xid = 0;
    try {
        c.open(copy,
               [&](db::Connection& inTx) { xid = inTx.query("SELECT txid_current() AS x")["x"].asInt(); });
    } catch (const db::DbError& e) {
        // Lost before the COMMIT went out, the transaction was rolled back, and the server
        // says so when asked; lost after, only the server knows.
        if (e.connectionLost() && xid != 0)
            item.unconfirmedXid = xid;
        throw;
    }
    return true;
}

SqlExecResult SqlLayer::AskUnconfirmed(db::Connection& c, std::int64_t xid) {
    const std::string status =
        c.query("SELECT txid_status(?) AS s", {db::Value(static_cast<long long>(xid))})["s"].asText();
    if (status == "committed")
        return SqlExecResult::Done;
    if (status == "in progress") {
        // The server has not yet ended the broken session's transaction.
        if (exit_)
            exit_->Wait(100);
        return SqlExecResult::Unavailable;
    }
    return SqlExecResult::Failed;
}

// timeoutSec 0: the connection's own statement time-out (ADOConnectTimeout) applies.
SqlExecResult SqlLayer::Execute(SqlConnectionSlot* slot, SqlCommandItem& item, int timeoutSec) {
    const db::Call& call = item.call;
    auto c = slot->connection();
    auto start = std::chrono::steady_clock::now();
    try {
        if (!c)
            throw db::DbError("Operation is not allowed when the object is closed.", true);
        CommandTimeoutScope timeout(c.get(), timeoutSec, Settings().connectTimeout);
        if (!RunOnce(*c, item)) {
            WriteLog("SQL: committed before the connection was lost: " + call.text(), 0);
            return SqlExecResult::Done;
        }
    } catch (const db::DbError& e) {
        if (timeoutSec > 0)
            WriteLog("SQL: ExecSQLCommand error: " + call.text() + " | " + e.what() +
                         " /TimeOut=" + std::to_string(timeoutSec),
                     0);
        else
            WriteLog("SQL ExecSQLCommand error: " + call.text() + " | " + e.what(), 0);
        // A connection that only met another session's lock, or a statement the database
        // refused, is sound and is kept.
        if (e.connectionLost()) {
            if (timeoutSec > 0) {
                SqlDisconnect(slot);
            } else if (c) {
                slot->setConnection(nullptr);
                Repaint();
            }
        }
        return e.databaseUnavailable() ? SqlExecResult::Unavailable : SqlExecResult::Failed;
    }
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    WriteLog("SQL: query success (" + std::to_string(secs) + "sec/" + std::to_string(QueueCount()) +
                 "): " + call.text(),
             1);
    return SqlExecResult::Done;
}

void SqlLayer::SqlWorkerThread(SqlConnectionSlot* slot) {
    PrepareCrashStackForThread();
    // A queued write has been put aside to wait already: the threads that answer peers take
    // a busy core before it (a login's two writes would otherwise hold the next login's line
    // back), and it still gets its share of a core that stays busy.
    sys::LowerCurrentThreadPriority(kWriterPrioritySteps);
    bool backlog = false;
    ready_->Set();
    sys::WaitableTimer timer(sys::ResetMode::kAuto);
    if (!timer.Set(workerTimerStartMs_, 500))
        WriteLog("PROGRAM: can't init timer hTimerSQLQueue", 0);
    for (;;) {
        // With a write to take the wait only looks at the exit and the timer.
        const bool work = WorkOrIdle(slot);
        int which = sys::WaitForAny({exit_.get(), slot->wake.get(), &timer}, work ? 0 : sys::kInfinite);
        if (!work)
            NotIdle(slot);
        if (which == 0 || which == sys::kWaitFailed) {
            SqlDisconnect(slot);
            return;
        }
        LogDepth();
        if (which == 2 && reconnectTime_ > 0 && slot->lastConnect > 0 &&
            NowSeconds() - slot->lastConnect > reconnectTime_ && slot->connection()) {
            SqlDisconnect(slot);
            WriteLog("PROGRAM: scheduled reconnect to the SQL server", 0);
        }
        if (!SqlEnsureConnected(slot)) {
            // The writes waiting are tried again on the timer's next tick (every 500 ms), not
            // in a tight loop against a database that is down.
            if (sys::WaitForAny({exit_.get(), &timer}, sys::kInfinite) != 1) {
                SqlDisconnect(slot);
                return;
            }
            continue;
        }
        const std::vector<SqlCommandItem*> batch = TakeBatch();
        if (batch.empty())
            continue;
        if (!backlog && batch.size() >= kBatchWrites) {
            // Best effort: a process that may not step back up stays where it is.
            sys::LowerCurrentThreadPriority(-kWriterPrioritySteps);
            backlog = true;
        } else if (backlog && batch.size() < kBacklogEnds) {
            sys::LowerCurrentThreadPriority(kWriterPrioritySteps);
            backlog = false;
        }
        const auto start = std::chrono::steady_clock::now();
        const BatchOutcome outcome = RunBatch(slot, batch, Settings().commandTimeout);
        FinishBatch(batch, outcome, std::chrono::steady_clock::now() - start);
        // Busy, full or gone: the writes keep their place and go again on the timer's next
        // tick, not in a loop against the same wall that fills the log.
        if (outcome.result == SqlExecResult::Unavailable &&
            sys::WaitForAny({exit_.get(), &timer}, sys::kInfinite) != 1) {
            SqlDisconnect(slot);
            return;
        }
    }
}

void SqlLayer::LogDepth() {
    std::size_t waiting = 0, landed = 0;
    {
        sys::CriticalSectionGuard g(queueLock_);
        const auto now = std::chrono::steady_clock::now();
        if (queue_.empty()) {
            depthLineAt_ = now;
            landedSinceDepthLine_ = 0;
            return;
        }
        if (now - depthLineAt_ < std::chrono::milliseconds(depthLinePeriodMs_))
            return;
        waiting = queue_.size();
        landed = landedSinceDepthLine_;
        depthLineAt_ = now;
        landedSinceDepthLine_ = 0;
    }
    WriteLog("SQL: queue: " + std::to_string(waiting) + " writes waiting, " + std::to_string(landed) +
                 " landed in the last minute",
             0);
}

void SqlLayer::DrainBeforeStop() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs_);
    drainUntil_ = until.time_since_epoch().count();
    while (QueueCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drainUntil_ = 0;
}

long long SqlLayer::ADOGetIntValue(std::string_view sql, std::string_view column,
                                   const std::vector<db::Value>& params) {
    long long result = 0;
    SqlConnectionSlot* slot = SqlMainConnection();
    if (!slot || !SqlEnsureConnected(slot))
        return 0;
    if (!SqlLock(slot, "ADOGetIntValue", shutdown_))
        return 0;
    try {
        auto c = slot->connection();
        if (!c)
            throw db::DbError("Operation is not allowed when the object is closed.", true);
        db::Recordset rs = c->query(sql, params);
        for (rs.first(); !rs.eof(); rs.next()) result = rs.value(column).asInt();
    } catch (const db::DbError& e) {
        WriteLog("SQL error command: " + std::string(sql), 1);
        SqlLogComError(slot, e);
    }
    SqlUnlock(slot);
    return result;
}

bool SqlLayer::RunLoader(std::string_view who, std::string_view errorLine,
                         const std::function<void(db::Connection&)>& fn) {
    SqlConnectionSlot* slot = SqlMainConnection();
    if (!slot || !SqlEnsureConnected(slot))
        return false;
    if (!SqlLock(slot, who, shutdown_))
        return false;
    bool ok = true;
    try {
        auto c = slot->connection();
        if (!c)
            throw db::DbError("Operation is not allowed when the object is closed.", true);
        fn(*c);
    } catch (const db::DbError& e) {
        WriteLog(std::string(errorLine) + e.what(), 0);
        SqlLogComError(slot, e);
        ok = false;
    }
    SqlUnlock(slot);
    return ok;
}

SqlLayer& Sql() {
    static SqlLayer layer;
    return layer;
}

}  // namespace sk
