// The statistics port: a second, small TCP server for monitoring clients. One JSON object
// per line; NOOP, AUTH and MENU. Its socket thread only cuts lines; the main worker
// thread answers them on the port's own wake-up event.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "mobgate/frame/line_port.h"
#include "platform/sys/event.h"
#include "servicekit/password_guard.h"

namespace mobgate {

// The password the statistics port was first shipped with: known to everyone, so a port
// left with it (or with none) is never opened.
inline constexpr const char* kBuiltInStatPassword = "p-wumb";

class TKelvorStat : public LinePort {
  public:
    TKelvorStat();
    ~TKelvorStat() override;

    // The password of AUTH (the ini setting TCPStatPassword).
    std::string Password;
    // Failed AUTHs: an address is locked for a growing time, and failures from many
    // addresses lock the port's one password for every address but those a monitor gave it
    // from lately. Main worker thread; emptied at each start.
    sk::PasswordGuard AuthGuard;

    // Starts the socket thread; it listens once the database layer is up. It stops on the
    // process's `shutdown` and wakes the main worker with `commands`, an event of its own.
    bool Start(int port, bool keepAlive, int rcvBuf, int sndBuf, dorvik::sys::Event* shutdown,
               dorvik::sys::Event* commands);
    // Tells the waiting socket thread that the database layer exists now (its ready event
    // is made by the layer's start, after this port was started).
    void SqlLayerStarted(dorvik::sys::Event* sqlReady);
    void Stop();

    // Handles one request; false asks for the connection to be closed.
    bool StatCommand(sk::ConnId socket, const std::string& line);
    void SendReply(sk::ConnId socket, std::string text);

    void OnConnectionClosed(sk::ConnId socket) override;
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;

    int port() const { return port_; }
    bool IsAuthorised(sk::ConnId socket) const;
    using TKelvorServerSocket::SetIdleTimeout;

  protected:
    bool HandleLine(sk::ConnId socket, const std::string& line) override { return StatCommand(socket, line); }
    void HandleClosed(sk::ConnId socket) override;
    void SocketThread() override;
    // The password of AUTH is masked in the received-lines trace too.
    std::string MaskLineForLog(std::string_view line) const override;

  private:
    bool PasswordMatches(const std::string& given) const;

    // Written by StatCommand and read by IsAuthorised, which any thread may ask.
    mutable std::mutex authLock_;
    std::map<sk::ConnId, bool> AuthorisedSockets;

    int port_ = 0;
    bool started_ = false;
    dorvik::sys::Event* shutdown_ = nullptr;
    std::mutex sqlReadyLock_;
    dorvik::sys::Event* sqlReady_ = nullptr;
    dorvik::sys::Event sqlLayerUp_{dorvik::sys::ResetMode::kManual};
};

// The statistics request with the value of its PWD member masked, for log lines; also a
// line that is not JSON, or is cut short, loses what follows "PWD".
std::string MaskStatPassword(std::string_view line);
// The same for the values of every named member (the web port masks "PWD" and "PIN").
std::string MaskJsonMembers(std::string_view line, std::initializer_list<std::string_view> keys);

// Parses one JSON request line; false when it is not JSON or nests deeper than any request
// does. Never throws.
bool ParseRequest(std::string_view line, Json::Value& out);

// The process's one statistics port.
TKelvorStat& Stat();

}  // namespace mobgate
