/*
 * Finds driver records by connection and by login through two indexes of pointers into a list
 * owned elsewhere. Find, Candidate and Forget first move waiting candidates into the connection
 * index, so the binding made by a login shows at the next such call. Both lookups check the record
 * itself before returning it; an entry that no longer fits is dropped, or the login index is built
 * again.
 */
#include "mobgate/frame/driver_sessions.h"

namespace mobgate {

DriverSessions::DriverSessions(const DriversList& list) : list_(list) {}

void DriverSessions::TakeCandidates() {
    for (DriverRecord* d : candidates_) {
        // A candidate still without a connection was not bound; he is dropped, since Find takes 0
        // as no connection.
        if (d->Socket != 0)
            bySocket_[d->Socket] = d;
    }
    candidates_.clear();
}

DriverRecord* DriverSessions::Find(sk::ConnId socket) {
    if (socket == 0)
        return nullptr;
    if (!candidates_.empty())
        TakeCandidates();
    auto it = bySocket_.find(socket);
    if (it == bySocket_.end())
        return nullptr;
    if (it->second->Socket == socket)
        return it->second;
    bySocket_.erase(it);
    return nullptr;
}

void DriverSessions::Candidate(DriverRecord& d) {
    // An earlier candidate has had his login answered by now.
    if (!candidates_.empty())
        TakeCandidates();
    candidates_.push_back(&d);
}

void DriverSessions::Forget(sk::ConnId socket) {
    if (!candidates_.empty())
        TakeCandidates();
    bySocket_.erase(socket);
}

void DriverSessions::Clear() {
    bySocket_.clear();
    candidates_.clear();
    byLogin_.clear();
    loginsStale_ = true;
}

void DriverSessions::IndexLogins() {
    byLogin_.clear();
    for (const DriverRecord& d : list_) {
        if (!d.isDeleted && !d.JLogin.empty())
            byLogin_[d.JLogin].push_back(const_cast<DriverRecord*>(&d));
    }
    loginsIndexed_ = list_.size();
    loginsStale_ = false;
}

DriverRecord* DriverSessions::FindLogin(std::string_view login) {
    if (login.empty())
        return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (loginsStale_ || loginsIndexed_ != list_.size())
            IndexLogins();
        auto it = byLogin_.find(std::string(login));
        // A miss is final and the list is not walked, so code that gives a record a new login must
        // call LoginsChanged, or the login stays unfound until the list's size changes.
        if (it == byLogin_.end())
            return nullptr;
        const std::vector<DriverRecord*>& records = it->second;
        bool current = true;
        for (const DriverRecord* d : records) current = current && !d->isDeleted && d->JLogin == login;
        if (!current) {
            // Changed behind the index's back: built again once.
            loginsStale_ = true;
            continue;
        }
        if (records.size() == 1)
            return records.front();
        // A login two records share: the first in the list decides, as the list stands.
        for (const DriverRecord& d : list_) {
            if (!d.isDeleted && d.JLogin == login)
                return const_cast<DriverRecord*>(&d);
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace mobgate
