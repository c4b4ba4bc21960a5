#include "platform/sys/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace dorvik::sys {

// Shared by the object and its thread, so a detached thread outlives the object safely.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    int exitCode = 0;
    pid_t tid = 0;
};

pid_t CurrentThreadSystemId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

namespace {

// The kernel's sched_attr as of its first version (48 bytes), which every later kernel
// takes; glibc has no wrapper for the call on the systems we run on.
struct SchedAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};
static_assert(sizeof(SchedAttributes) == 48);

bool SetCurrentThreadScheduling(int policy, int nice, std::uint64_t turnNs) {
    SchedAttributes a{};
    a.size = sizeof a;
    a.policy = static_cast<std::uint32_t>(policy);
    a.nice = nice;  // the call sets it too
    a.runtime = turnNs;
    return ::syscall(SYS_sched_setattr, static_cast<id_t>(CurrentThreadSystemId()), &a, 0U) == 0;
}

}  // namespace

void LowerCurrentThreadPriority(int steps) {
    const auto self = static_cast<id_t>(CurrentThreadSystemId());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0)
        return;
    const int nice = std::min(19, now + steps);
    // As a batch thread it also never takes the core from the thread running where it is
    // woken: its turn comes when that one sleeps, or at the scheduler's tick. A writer woken
    // by a login's writes would otherwise push the socket thread that woke it off its core,
    // with the login's next line still to read, while the other core sat idle.
    if (!SetCurrentThreadScheduling(SCHED_BATCH, nice, 0))
        ::setpriority(PRIO_PROCESS, self, nice);
}

void ShortenCurrentThreadTurns(bool shorten) {
    const auto self = static_cast<id_t>(CurrentThreadSystemId());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0)
        return;
    // A batch thread stays one; anything else is a normal thread.
    const int policy = ::sched_getscheduler(0) == SCHED_BATCH ? SCHED_BATCH : SCHED_OTHER;
    // The shortest turn the kernel allows (ns), or its own.
    SetCurrentThreadScheduling(policy, nice, shorten ? 100'000 : 0);
}

namespace {

struct Presences {
    std::mutex mutex;
    std::condition_variable ended;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::string> running;
};

// Never destroyed: threads leave it while the process's static objects go.
Presences& LivePresences() {
    static Presences* p = new Presences;
    return *p;
}

}  // namespace

ThreadPresence::ThreadPresence(std::string_view name) {
    std::string text(name);
    if (text.empty()) {
        char own[16] = {};
        if (::pthread_getname_np(::pthread_self(), own, sizeof own) == 0)
            text = own;
    }
    Presences& p = LivePresences();
    std::lock_guard lock(p.mutex);
    id_ = ++p.next;
    p.running.emplace(id_, std::move(text));
}

ThreadPresence::~ThreadPresence() {
    Presences& p = LivePresences();
    {
        std::lock_guard lock(p.mutex);
        p.running.erase(id_);
    }
    p.ended.notify_all();
}

std::size_t LiveThreads() {
    Presences& p = LivePresences();
    std::lock_guard lock(p.mutex);
    return p.running.size();
}

std::vector<std::string> AwaitLiveThreads(int ms) {
    Presences& p = LivePresences();
    std::unique_lock lock(p.mutex);
    p.ended.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [&] { return p.running.empty(); });
    std::vector<std::string> names;
    for (const auto& [id, name] : p.running)
        names.push_back(name.empty() ? "thread " + std::to_string(id) : name);
    return names;
}

Thread::~Thread() {
    Release();
}

// Joins an ended thread, detaches one that still runs.
void Thread::Release() {
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    bool done;
    {
        std::lock_guard lock(state_->mutex);
        done = state_->done;
    }
    if (done)
        thread_.join();
    else
        thread_.detach();
}

bool Thread::StartImpl(std::function<int()> fn, std::string_view name) {
    Release();
    auto state = std::make_shared<State>();
    std::string threadName(name.substr(0, 15));
    try {
        thread_ = std::thread([state, threadName, fn = std::move(fn)]() mutable {
            if (!threadName.empty())
                ::pthread_setname_np(::pthread_self(), threadName.c_str());
            // Counted before its starter goes on, and until its function's locals are gone.
            ThreadPresence presence(threadName);
            // What the function holds goes before the thread is counted out.
            std::function<int()> body = std::move(fn);
            {
                std::lock_guard lock(state->mutex);
                state->tid = CurrentThreadSystemId();
                state->started = true;
            }
            state->cv.notify_all();
            // An exception escaping fn ends the process (std::terminate, then the crash
            // handler), as an unhandled exception in a Windows thread does.
            int code = body();
            {
                std::lock_guard lock(state->mutex);
                state->exitCode = code;
                state->done = true;
            }
            state->cv.notify_all();
        });
    } catch (const std::system_error&) {
        state_.reset();
        id_ = {};
        systemId_ = 0;
        return false;
    }
    state_ = state;
    id_ = thread_.get_id();
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->started; });
    systemId_ = state->tid;
    return true;
}

bool Thread::Join(int timeoutMs) {
    if (!thread_.joinable())
        return true;
    if (thread_.get_id() == std::this_thread::get_id())
        return false;
    {
        std::unique_lock lock(state_->mutex);
        auto done = [&] { return state_->done; };
        if (timeoutMs < 0)
            state_->cv.wait(lock, done);
        else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
            return false;
    }
    thread_.join();  // the function has returned; only the thread's exit is left
    return true;
}

void Thread::Detach() {
    if (thread_.joinable())
        thread_.detach();
}

bool Thread::Running() const {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return !state_->done;
}

std::optional<int> Thread::ExitCode() const {
    if (!state_)
        return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (!state_->done)
        return std::nullopt;
    return state_->exitCode;
}

}  // namespace dorvik::sys
