/*
 * Takes an uncontended section silently through TryEnter; a refused try logs, blocks in Enter and
 * logs again, so either way the caller returns owning it and owes one Leave.
 */
#include "platform/sys/critical_section.h"

#include <string>

namespace dorvik::sys {

bool EnterLogged(CriticalSection& cs, std::string_view busyText, std::string_view freeText,
                 const BusyLog& log) {
    if (cs.TryEnter())
        return false;
    if (log)
        log(busyText);
    cs.Enter();
    if (log)
        log(freeText);
    return true;
}

bool EnterLogged(CriticalSection& cs, std::string_view who, const BusyLog& log) {
    if (cs.TryEnter())
        return false;
    std::string text(who);
    if (log)
        log(text + " Critical Section BUSY");
    // Blocks only after the busy line is out.
    cs.Enter();
    if (log)
        log(text + " Critical Section FREE");
    return true;
}

}  // namespace dorvik::sys
