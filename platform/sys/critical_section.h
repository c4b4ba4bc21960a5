// Critical sections (EnterCriticalSection / TryEnterCriticalSection / LeaveCriticalSection):
// recursive mutexes, plus the services' "try first; when busy log, then wait" rule.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace dorvik::sys {

class CriticalSection {
  public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Recursive: the owning thread enters again at once; every Enter / successful
    // TryEnter is matched by one Leave.
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

    // Lockable, so std::lock_guard / std::unique_lock / std::scoped_lock work too.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

  private:
    std::recursive_mutex mutex_;
};

// Where the busy lines go: servicekit passes a lambda that writes the day log at the
// level its caller logs busy locks at.
using BusyLog = std::function<void(std::string_view)>;

// Tries the section; when another thread holds it, logs busyText, waits for it, then
// logs freeText. Returns true when it had to wait. A null log writes nothing.
bool EnterLogged(CriticalSection& cs, std::string_view busyText, std::string_view freeText,
                 const BusyLog& log);
// The common texts: who + " Critical Section BUSY" and who + " Critical Section FREE"
// (who such as "PROGRAM: SendCommandToDataBase").
bool EnterLogged(CriticalSection& cs, std::string_view who, const BusyLog& log);

// RAII: enters on construction (plainly, or by the busy-logging rule), leaves on
// destruction.
class CriticalSectionGuard {
  public:
    explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    CriticalSectionGuard(CriticalSection& cs, std::string_view who, const BusyLog& log) : cs_(cs) {
        EnterLogged(cs_, who, log);
    }
    CriticalSectionGuard(CriticalSection& cs, std::string_view busyText, std::string_view freeText,
                         const BusyLog& log)
        : cs_(cs) {
        EnterLogged(cs_, busyText, freeText, log);
    }
    ~CriticalSectionGuard() { cs_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

  private:
    CriticalSection& cs_;
};

}  // namespace dorvik::sys
