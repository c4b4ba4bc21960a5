// Threads (CreateThread / WaitForSingleObject on a thread / GetExitCodeThread) over
// std::thread, with a join that can time out.
//
// Linux cannot terminate a thread. Where a Part waits a bounded time for a thread and
// then terminates it, Join returns false and the thread keeps running: the caller logs
// the overrun and goes on (its loops watch the shutdown event, so the thread ends on its
// own later). A Thread object that still runs when destroyed or restarted is detached,
// never std::terminate; whatever its function uses must then outlive it.
#pragma once

#include <sys/types.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace dorvik::sys {

// Kernel id of the calling thread (gettid), for log lines.
pid_t CurrentThreadSystemId();

// Bulk work nobody waits for (a refresh read in the background, a queued write) gives way to
// the threads that answer: the calling thread's nice value (Linux keeps one per thread) rises
// by `steps`, at most to 19, and it becomes a batch thread, which a wake-up never lets take
// the core from the thread running there. Best effort: a refusal leaves it as it was.
void LowerCurrentThreadPriority(int steps);

// A thread that answers (it reads a request, hands it on or sends the reply) takes the core
// in short turns: woken, it then has the core within a tenth of a millisecond instead of
// after the whole turn of the thread running there (a database commit, a broadcast's
// share: several milliseconds), though its share of the core stays what it was. Best
// effort: a kernel without turns of a thread's own (before 6.12) leaves it as it was.
// A thread inherits its creator's turns: bulk work started from such a thread gives them
// back with `shorten` false.
void ShortenCurrentThreadTurns(bool shorten = true);

// The threads that run the process's own work: every Thread, and each thread started
// otherwise whose function holds a ThreadPresence for its whole run (its first local). A
// process waits for them all before its static objects are destroyed: a thread still
// closing a connection then would free what is already gone.
class ThreadPresence {
  public:
    // `name` (empty: the thread's own) names it in the line of a process that cannot wait.
    explicit ThreadPresence(std::string_view name = {});
    ~ThreadPresence();
    ThreadPresence(const ThreadPresence&) = delete;
    ThreadPresence& operator=(const ThreadPresence&) = delete;

  private:
    std::uint64_t id_;
};

// How many such threads run now.
std::size_t LiveThreads();
// Waits up to `ms` for every such thread to end; the names of those still running then
// (empty when all have ended).
std::vector<std::string> AwaitLiveThreads(int ms);

class Thread {
  public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts fn on a new thread; fn returns nothing or an exit code (int or convertible).
    // Returns once the thread runs; false when it cannot be created. A previous thread
    // of this object is joined when it has ended and detached when it still runs. name
    // (at most 15 bytes are kept) shows in ps/gdb/crash logs.
    template <class F>
    requires std::invocable<F&>
    bool Start(F&& fn, std::string_view name = {}) {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            return StartImpl(
                [f = std::forward<F>(fn)]() mutable {
                    f();
                    return 0;
                },
                name);
        } else {
            return StartImpl([f = std::forward<F>(fn)]() mutable { return static_cast<int>(f()); }, name);
        }
    }

    // Waits up to timeoutMs (-1: no limit) for the thread to end. True when it has ended
    // (or none was started); false on time-out (it keeps running) or when called from the
    // thread itself.
    bool Join(int timeoutMs = -1);

    // Gives the running thread up without waiting for it.
    void Detach();

    // A thread was started and not yet joined or detached.
    bool Joinable() const { return thread_.joinable(); }
    // The thread was started and its function has not returned.
    bool Running() const;
    // The function's result once it has returned (0 for a function returning nothing).
    std::optional<int> ExitCode() const;

    // Ids of the last started thread (kept after Join); default / 0 before any Start.
    std::thread::id Id() const { return id_; }
    pid_t SystemId() const { return systemId_; }

  private:
    struct State;
    bool StartImpl(std::function<int()> fn, std::string_view name);
    void Release();

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id id_;
    pid_t systemId_ = 0;
};

}  // namespace dorvik::sys
