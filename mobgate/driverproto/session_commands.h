// A driver's session: his login (AUTH), which binds him to the connection once his
// password, his state and his application's version and type pass; the keep-alive (NOOP);
// and his information line told again (INFO).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

// Handles login, keep-alive and the repeated information line with state borrowed from the server.
// The handlers reach that state through the private accessors, which forward to references bound
// at construction, so a handler names neither the port nor the wrapper around the sessions. Login
// and the information line require the caller to hold the state lock, while the keep-alive is
// declared without it.
class SessionCommands {
  public:
    // Only references are bound and nothing is copied, so whatever they refer to must outlive this
    // object.
    explicit SessionCommands(const ServerParts& parts)
        : port_(parts.port),
          properties_(parts.properties),
          sessions_(parts.sessions),
          lists_(parts.lists),
          texts_(parts.texts),
          authGuard_(parts.authGuard),
          notices_(parts.notices),
          sessionSteps_(parts.sessionSteps) {}

    bool CmdNOOP(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdAUTH(sk::ConnId socket, DriverRecord* current, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdINFO(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    LinePort& Port() { return port_; }
    const ServerProperties& Properties() const { return properties_; }
    // Unwrapped on each call under the state lock, not once in the constructor, which does not
    // require the lock.
    DriverSessions& Sessions() REQUIRES_STATE_LOCK { return *sessions_; }
    const ReferenceLists& Lists() const { return lists_; }
    sk::PasswordGuard& AuthGuard() { return authGuard_; }
    DriverNotices& Notices() { return notices_; }
    SessionSteps& SessionSide() { return sessionSteps_; }
    std::string GetLngMessage(const std::string& name) const { return ReplyText(texts_, name); }
    void Log(std::string_view text, int level) { port_.Log(text, level); }
    // The text is taken by value and moved on, so passing a temporary avoids copying the line
    // here.
    void SendToDriver(sk::ConnId socket, std::string text) { port_.QueueLine(socket, std::move(text)); }
    std::string PeerAddress(sk::ConnId socket) { return port_.PeerAddress(socket); }

    LinePort& port_;
    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<DriverSessions>& sessions_;
    const ReferenceLists& lists_ GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts_;
    sk::PasswordGuard& authGuard_;
    DriverNotices& notices_;
    SessionSteps& sessionSteps_;
};

}  // namespace mobgate
