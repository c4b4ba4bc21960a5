// The drivers' sessions by connection: a driver's line finds its driver in constant time,
// not by a walk of the drivers list (which holds every driver of the office, most of them
// offline).
//
// A session is bound in one place only, the login, which takes its driver from
// FindSessionByLogin; that names the driver here as a candidate, and the candidate is
// indexed under whatever connection the login gave him. An entry is trusted only while
// its driver still holds that connection, so a session released or moved by any code is
// never found under the old connection. Records of the list must stay where they are (the
// list only grows and is re-sorted in place); whoever empties the list clears the index.
//
// Logins are indexed too, so a login costs the same whatever the size of the fleet. The
// login index is built again when the list's size changes or LoginsChanged says a login or
// a removal changed; an entry is trusted only while its record still carries the login.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mobgate/cache/drivers.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class DriverSessions {
  public:
    explicit DriverSessions(const DriversList& list);
    DriverSessions(const DriverSessions&) = delete;
    DriverSessions& operator=(const DriverSessions&) = delete;

    // The driver holding the connection; null for none (or connection 0).
    DriverRecord* Find(sk::ConnId socket);
    // The driver a login matched; the login may bind him to its connection next.
    void Candidate(DriverRecord& d);
    // The connection ended: its entry goes.
    void Forget(sk::ConnId socket);
    // The list was emptied.
    void Clear();

    // The record that decides a login: the first of the list (in its present order) with
    // that login that is not removed; null when none.
    DriverRecord* FindLogin(std::string_view login);
    // A record's login or removal mark changed.
    void LoginsChanged() { loginsStale_ = true; }

  private:
    void TakeCandidates();
    void IndexLogins();

    const DriversList& list_;
    std::unordered_map<sk::ConnId, DriverRecord*> bySocket_;
    std::vector<DriverRecord*> candidates_;
    // Records by login; a login two records share keeps both, and the list's order
    // decides between them.
    std::unordered_map<std::string, std::vector<DriverRecord*>> byLogin_;
    std::size_t loginsIndexed_ = 0;  // the list's size when the index was built
    bool loginsStale_ = true;
};

}  // namespace mobgate
