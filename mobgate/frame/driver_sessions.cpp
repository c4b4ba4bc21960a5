#include "mobgate/frame/driver_sessions.h"

#include <algorithm>
#include <mutex>

namespace mobgate {

namespace {

// Every index in the process (the server has one); looked up by the list it serves.
std::mutex g_registryLock;
std::vector<DriverSessions*>& Registry() {
    static std::vector<DriverSessions*> registry;
    return registry;
}

}  // namespace

DriverSessions::DriverSessions(const DriversList& list) : list_(list) {
    std::lock_guard<std::mutex> g(g_registryLock);
    Registry().push_back(this);
}

DriverSessions::~DriverSessions() {
    std::lock_guard<std::mutex> g(g_registryLock);
    std::erase(Registry(), this);
}

DriverSessions* DriverSessions::Of(const DriversList& list) {
    std::lock_guard<std::mutex> g(g_registryLock);
    for (DriverSessions* r : Registry()) {
        if (&r->list_ == &list)
            return r;
    }
    return nullptr;
}

void DriverSessions::TakeCandidates() {
    for (DriverRecord* d : candidates_) {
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
}

}  // namespace mobgate
