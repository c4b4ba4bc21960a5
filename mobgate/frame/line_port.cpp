#include "mobgate/frame/line_port.h"

#include <algorithm>
#include <mutex>

#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

namespace {

void LogLevel1(std::string_view line) {
    sk::WriteLog(line, 1);
}

}  // namespace

LinePort::LinePort(std::string who)
    : who_(std::move(who)),
      postBusy_(who_ + ": PostDataToQueue Critical Section BUSY"),
      postFree_(who_ + ": PostDataToQueue Critical Section is FREE"),
      processBusy_(who_ + ": ProcessSocketCommand Critical Section BUSY"),
      processFree_(who_ + ": ProcessSocketCommand Critical Section FREE") {}
LinePort::~LinePort() = default;

void LinePort::SetCommandsEvent(sys::Event* commands) {
    commands_ = commands;
}

void LinePort::SetListenSettings(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    port_ = port;
    keepAlive_ = keepAlive;
    rcvBuf_ = rcvBuf;
    sndBuf_ = sndBuf;
}

bool LinePort::StartSocketThread(const char* threadName) {
    {
        sys::CriticalSectionGuard g(InLinesLock);
        InLines.clear();
    }
    OutLines.clear();
    SocketsToClose.clear();
    if (!socketThread_.Start(
            [this] {
                sk::PrepareCrashStackForThread();
                try {
                    SocketThread();
                } catch (...) {
                    Log(who_ + ": unknown exception", 0);
                }
            },
            threadName)) {
        Log(who_ + ": cannt create socket thread", 0);
        return false;
    }
    return true;
}

bool LinePort::Serve(sys::Event& shutdown) {
    if (!Listen(port_, keepAlive_, rcvBuf_, sndBuf_))
        return false;
    WatchFd(shutdown.fd());
    bool stop = false;
    do {
        stop = shutdown.IsSet();
        Accept(stop ? 0 : 1000);
    } while (!stop);
    return true;
}

std::size_t LinePort::QueuedLines() {
    sys::CriticalSectionGuard g(InLinesLock);
    return InLines.size();
}

bool LinePort::PostDataToQueue(sk::TKelvorClientConnection& c) {
    if (c.inBuffer.empty())
        return false;
    if (sk::BufferFindCrLf(c.inBuffer) == 0) {
        // Line ends without a line before them are dropped.
        std::size_t n = 0;
        while (n < c.inBuffer.size() && (c.inBuffer[n] == '\r' || c.inBuffer[n] == '\n')) ++n;
        c.inBuffer.erase(0, n);
        return false;
    }
    bool wake = false;
    bool queued = false;
    {
        sys::CriticalSectionGuard g(InLinesLock, postBusy_, postFree_, LogLevel1);
        // The event stays set while the queue holds lines (it is reset only together with
        // taking them): only the first line into an empty queue needs to set it.
        wake = InLines.empty();
        std::string line;
        while (sk::BufferCutLine(c.inBuffer, line)) {
            InLines.push_back(SocketLine{c.socket, std::move(line), false});
            line.clear();
            queued = true;
        }
    }
    if (queued && wake && commands_)
        commands_->Set();
    return queued;
}

void LinePort::OnConnectionClosed(sk::ConnId socket) {
    if (socket == 0)
        return;
    bool wake = false;
    {
        sys::CriticalSectionGuard g(InLinesLock);
        wake = InLines.empty();
        InLines.push_back(SocketLine{socket, {}, true});
    }
    if (wake && commands_)
        commands_->Set();
}

void LinePort::ProcessSocketCommand() {
    std::vector<SocketLine> batch;
    {
        sys::CriticalSectionGuard g(InLinesLock, processBusy_, processFree_, LogLevel1);
        if (commands_)
            commands_->Reset();
        batch.swap(InLines);
    }
    for (const auto& l : batch) {
        if (l.closed) {
            HandleClosed(l.socket);
            continue;
        }
        if (!HandleLine(l.socket, l.text)) {
            Log(who_ + ": ProcessSocketCommand disconnect", 1);
            SocketsToClose.push_back(l.socket);
        }
    }
}

void LinePort::ProcessSocketOutData() {
    if (OutLines.empty())
        return;
    {
        auto& m = ConnectionsLock();
        if (!m.try_lock()) {
            Log(who_ + ": ProcessSocketOutData Critical Section BUSY", 1);
            m.lock();
            Log(who_ + ": ProcessSocketOutData Critical Section FREE", 1);
        }
        std::lock_guard<std::recursive_mutex> g(m, std::adopt_lock);
        for (const auto& l : OutLines) WriteOutBufferUTF8(l.socket, l.Text());
    }
    OutLines.clear();
}

void LinePort::ProcessSocketShutdown() {
    if (SocketsToClose.empty())
        return;
    std::vector<sk::ConnId> list;
    list.swap(SocketsToClose);
    for (sk::ConnId s : list) ShutdownClientSocket(s);
    Log(who_ + ": ProcessSocketShutdown success", 1);
}

void LinePort::QueueLine(sk::ConnId socket, std::string text) {
    if (socket == 0)
        return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    text += "\r\n";
    OutLines.push_back(SocketLine{socket, std::move(text), false});
}

}  // namespace mobgate
