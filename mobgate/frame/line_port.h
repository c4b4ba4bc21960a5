// A TCP port of the drivers' server that speaks in CR LF lines: the driver port, the
// statistics port and the passengers' web port. Its socket thread only cuts lines into the
// input queue and wakes the main worker thread through the port's own event; the main
// worker thread hands each line to the port's handler, queues the replies and the closes,
// and sends them in its process steps.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/socket_server.h"

namespace mobgate {

struct SocketLine {
    sk::ConnId socket = 0;
    std::string text;
    bool closed = false;  // not a line: the connection ended
    // One line many drivers get (a withdrawal's REJE): shared rather than copied for each.
    std::shared_ptr<const std::string> shared;
    std::string_view Text() const { return shared ? std::string_view(*shared) : std::string_view(text); }
};

class LinePort : public sk::TKelvorServerSocket {
  public:
    // `who` names the port in its log lines ("JAVA", "TKelvorStat").
    explicit LinePort(std::string who);
    ~LinePort() override;

    // The event this port sets when it has queued lines. Each port has its own: an event
    // shared by two ports is reset by one while the other still holds lines, which then
    // wait for whatever wakes the main worker thread next.
    void SetCommandsEvent(dorvik::sys::Event* commands);
    dorvik::sys::Event* CommandsEvent() const { return commands_; }

    // The process steps, on the main worker thread. The first takes the whole input queue
    // and resets the event in one hold of the input lock, so a line queued after it sets
    // the event again; the handlers then run without the lock, and the socket thread
    // goes on queueing meanwhile.
    void ProcessSocketCommand();
    void ProcessSocketOutData();
    void ProcessSocketShutdown();

    // Queues a reply: line breaks inside are dropped and CR LF ends it. Socket 0 is no one.
    void QueueLine(sk::ConnId socket, std::string text);

    // Lines in the input queue not yet taken by the main worker thread.
    std::size_t QueuedLines();

    // Slots of the socket base.
    bool PostDataToQueue(sk::TKelvorClientConnection& c) override;
    // The end is queued behind the connection's last lines, so the handler learns of it
    // in order.
    void OnConnectionClosed(sk::ConnId socket) override;

    std::vector<SocketLine> OutLines;
    std::vector<sk::ConnId> SocketsToClose;

  protected:
    // One line of a connection; false closes the connection after the replies queued.
    virtual bool HandleLine(sk::ConnId socket, const std::string& line) = 0;
    // The connection ended (after every line it sent was handled).
    virtual void HandleClosed(sk::ConnId) {}
    // Runs on the socket thread: waits for what the port needs before it listens, then
    // calls Serve. Exceptions are logged.
    virtual void SocketThread() = 0;

    void SetListenSettings(int port, bool keepAlive, int rcvBuf, int sndBuf);
    int ListenPort() const { return port_; }
    // Forgets the queues and starts the socket thread.
    bool StartSocketThread(const char* threadName);
    bool JoinSocketThread(int ms) { return socketThread_.Join(ms); }

  public:
    bool SocketThreadRunning() const { return socketThread_.Running(); }

  protected:
    // Listens and serves until `shutdown` is set, then one more pass, so what was handed
    // over goes out. False when the port could not listen.
    bool Serve(dorvik::sys::Event& shutdown);

    const std::string who_;

  private:
    const std::string postBusy_, postFree_, processBusy_, processFree_;
    dorvik::sys::CriticalSection InLinesLock;
    std::vector<SocketLine> InLines;
    dorvik::sys::Event* commands_ = nullptr;
    dorvik::sys::Thread socketThread_;
    int port_ = 0;
    bool keepAlive_ = true;
    int rcvBuf_ = 0;
    int sndBuf_ = 0;
};

}  // namespace mobgate
