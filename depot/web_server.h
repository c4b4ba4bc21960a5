// The photo server's HTTP server: drivers' applications upload photos with /PutPicture,
// the desktop program fetches them by key with /GetPicture, both with basic
// authentication checked against the database; "/" serves root_object.html. One request
// per connection, answered and then closed; everything runs on one listening thread over
// the services' epoll socket base.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "depot/http_request.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/password_guard.h"
#include "servicekit/socket_server.h"

namespace depot {

// The one user name of the desktop program's photo requests; its password is the
// settings row's PasswordFileServer.
inline constexpr const char* kOperatorLogin = "operator";
// Request headers beyond this end the connection.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Request bodies read at once, all connections together: this many of the largest.
inline constexpr long long kBodiesAtOnce = 4;
// Seconds a connection has to send a request whose login holds (or one that needs none
// answered).
inline constexpr int kDepotLoginTimeout = 120;

class WebServerQ : public sk::TKelvorServerSocket {
  public:
    struct Options {
        int port = 0;
        bool keepAlive = true;
        int rcvBuf = 0;
        int sndBuf = 0;
        long long maxBodySize = 32LL * 1024 * 1024;
        int addressConnections = 256;            // connections from one address at once
        std::string programFolder;               // photos under its "data", root_object.html in it
        dorvik::sys::Event* shutdown = nullptr;  // the program's stop
        dorvik::sys::Event* ready = nullptr;     // the database is there: listen
    };

    // Starts the listening thread; false (logged) when it cannot be created.
    bool StartServer(const Options& options);
    // Ends the listening thread and closes every connection. Safe when never started.
    void StopServer();
    // Open client connections (the listening socket not counted).
    int ClientCount() const;
    // Redraws the window's connection count when a connection closes.
    void SetRepaint(std::function<void()> repaint);
    // Tests shorten the idle time-out of 120 s.
    void SetIdleTimeoutSeconds(int seconds) { SetIdleTimeout(seconds); }

    void Log(std::string_view text, int level) override;
    void OnConnectionClosed(sk::ConnId socket) override;
    bool PostDataToQueue(sk::TKelvorClientConnection& c) override;
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;
    bool OnOutputDrained(sk::TKelvorClientConnection& c) override;

    // Credentials: the operator login with PasswordFileServer, or a driver's application
    // login checked by the database; fills the state's driver and operator mark.
    // `checked` (when given) is false when the database could not be asked.
    bool FS_AuthUser(const std::string& login, const std::string& password, WebRequestState& state,
                     bool* checked = nullptr);
    // The stored path of a photo and its driver; empty when the key is unknown or the
    // database failed.
    std::string FS_GetFileNameByKey(std::int64_t key, std::int64_t& driver);
    // Registers a photo whose bytes wait in `tempFile` in the date folder and gives the
    // file its key's name; the row is taken back when the file cannot be renamed. The new
    // key, or 0 when nothing was registered.
    std::int64_t FS_GetNewFileKey(const std::string& dateFolder, std::int64_t driver,
                                  const std::string& tempFile);
    // The first n from 1 whose "Picture/<login>/n_*.jpg" does not exist; -1 when none is
    // free or the login cannot name a folder.
    int FindFreePictureNumber(const std::string& login);

  private:
    enum Dispatch { kSent = 0, kNotFound = 1, kAuthRequired = 2 };
    struct FileSource {
        int fd = -1;
        long long left = 0;
    };

    void SocketThread();
    // A level-1 trace of a request: any stranger causes it, so it is limited per kind and
    // address.
    void Trace(const std::string& peer, std::string_view kind, std::string_view text);
    // The request is answered: the connection ends. `readWhole`: nothing came beyond it.
    void Finish(sk::TKelvorClientConnection& c, WebRequestState& s, bool readWhole = false);
    void ProcessQuery(sk::TKelvorClientConnection& c, WebRequestState& s);
    Dispatch DispatchRequest(sk::TKelvorClientConnection& c, WebRequestState& s);
    Dispatch GetPicture(sk::TKelvorClientConnection& c, WebRequestState& s);
    Dispatch PutPicture(sk::TKelvorClientConnection& c, WebRequestState& s);
    Dispatch RootObject(sk::TKelvorClientConnection& c);

    void SendBinaryBlock(sk::ConnId socket, std::string_view bytes);
    void SendFile(sk::ConnId socket, std::string_view contentType, std::string_view bytes);
    void SendHtml(sk::ConnId socket, std::string_view text);
    // The 200 reply of a photo, its bytes read from the open file as the socket drains.
    void SendJpeg(sk::ConnId socket, int fd, long long size);
    void SendAuthRequired(sk::ConnId socket);
    void SendNotFound(sk::ConnId socket);
    void SendTooLarge(sk::ConnId socket);
    void SendBusy(sk::ConnId socket);
    // The body no longer counts among those being read.
    void ReleaseBody(WebRequestState& s);
    long long BodiesAtOnce() const;
    void CloseFileSource(sk::ConnId socket);

    Options options_;
    std::unordered_map<sk::ConnId, WebRequestState> states_;
    std::unordered_map<sk::ConnId, FileSource> files_;
    // Bytes of the bodies being read now (listening thread).
    long long bodiesReading_ = 0;
    std::mutex outputLock_;
    std::mutex repaintLock_;
    std::function<void()> repaint_;
    std::unique_ptr<dorvik::sys::Event> stop_;
    dorvik::sys::Thread thread_;
    bool started_ = false;
    // Failed credentials, per login and address (listening thread; emptied at each start).
    // The drivers' port counts the same logins alike.
    sk::PasswordGuard authGuard_;
};

// The process's one server.
WebServerQ& WebServer();

}  // namespace depot
