// The statistics port: a second, small TCP server for monitoring clients. One JSON object
// per line; NOOP, AUTH and MENU. Its socket thread only cuts lines; the main worker
// thread answers them, right after the driver port's lines.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mobgate/frame/server.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class TKelvorStat : public sk::TKelvorServerSocket {
public:
    TKelvorStat();
    ~TKelvorStat() override;

    // The password of AUTH (the ini setting TCPStatPassword).
    std::string Password;

    // Starts the socket thread; it listens once the database layer is up. The events are
    // the process's: it stops on `shutdown` and wakes the main worker with `commands`.
    bool Start(int port, bool keepAlive, int rcvBuf, int sndBuf, dorvik::sys::Event* shutdown,
               dorvik::sys::Event* commands);
    // Tells the waiting socket thread that the database layer exists now (its ready event
    // is made by the layer's start, after this port was started).
    void SqlLayerStarted(dorvik::sys::Event* sqlReady);
    void Stop();

    // Main worker thread; each returns at once when the port was not started.
    void ProcessSocketCommand();
    void ProcessSocketOutData();
    void ProcessSocketShutdown();
    // Handles one request; false asks for the connection to be closed.
    bool StatCommand(sk::ConnId socket, const std::string& line);
    void SendReply(sk::ConnId socket, std::string text);

    void OnConnectionClosed(sk::ConnId socket) override;
    bool PostDataToQueue(sk::TKelvorClientConnection& c) override;
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;

    int port() const { return port_; }
    bool IsAuthorised(sk::ConnId socket) const;
    using TKelvorServerSocket::SetIdleTimeout;

private:
    void SocketThread();
    bool PasswordMatches(const std::string& given) const;

    dorvik::sys::CriticalSection InLinesLock;
    dorvik::sys::Thread socketThread_;
    std::vector<SocketLine> OutLines;
    std::vector<sk::ConnId> SocketsToClose;
    std::vector<SocketLine> InLines;
    // Written by StatCommand on the main worker thread and by OnConnectionClosed on the
    // socket thread.
    mutable std::mutex authLock_;
    std::map<sk::ConnId, bool> AuthorisedSockets;

    int port_ = 0;
    bool started_ = false;
    bool keepAlive_ = true;
    int rcvBuf_ = 0;
    int sndBuf_ = 0;
    dorvik::sys::Event* shutdown_ = nullptr;
    dorvik::sys::Event* commands_ = nullptr;
    std::mutex sqlReadyLock_;
    dorvik::sys::Event* sqlReady_ = nullptr;
    dorvik::sys::Event sqlLayerUp_{dorvik::sys::ResetMode::kManual};
};

// The process's one statistics port.
TKelvorStat& Stat();

}  // namespace mobgate
