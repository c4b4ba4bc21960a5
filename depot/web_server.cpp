#include "depot/web_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database/procedures/codes/P_DriversPhoto.h"
#include "depot/program.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/db/database_files.h"
#include "platform/sys/waitable.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace depot {

namespace db = dorvik::db;
namespace sys = dorvik::sys;
namespace fs = std::filesystem;

namespace {

// A photo goes from its file to the socket as the socket takes it (never through a
// buffer of ours), at most this much per call.
constexpr std::size_t kFilePiece = 1024 * 1024;

// The file of a photo and the driver it belongs to.
constexpr std::string_view kFileOfPhoto = "SELECT Path, Driver FROM DriversPhoto WHERE UniKeyPhoto = ?";

const std::string kNotFoundPage =
    "<html><head><title>Not Found</title></head><body>Sorry, the object you requested was not "
    "found.</body></html>";

bool NeedsLogin(const std::string& path) {
    return path == "/GetPicture" || path == "/PutPicture";
}

bool SamePassword(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "/" between the parts, whatever the row holds.
std::string SlashPath(std::string path) {
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

// Whether a stored photo path (already with slashes) names a file below the photo folder:
// relative, and no part of it goes up. The database may have been written by anyone who
// reaches it; the server never reads a file outside its folder for it.
bool InsidePhotoFolder(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        if (path.substr(0, slash) == "..")
            return false;
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return true;
}

// Where "Authorization:" begins (any case), from `from` on.
std::size_t FindAuthorization(const std::string& text, std::size_t from) {
    static constexpr std::string_view kName = "authorization:";
    for (std::size_t i = from; i + kName.size() <= text.size(); ++i) {
        if (strncasecmp(text.c_str() + i, kName.data(), kName.size()) == 0)
            return i;
    }
    return std::string::npos;
}

// The value of a form or query field read as a decimal number (0 when it is none).
std::int64_t FieldNumber(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

WebServerQ& WebServer() {
    static WebServerQ server;
    return server;
}

void WebServerQ::Log(std::string_view text, int level) {
    if (level > sk::AdvancedLog())
        return;
    // The traces of received bytes would carry the credentials: they never reach the log.
    std::string line(text);
    std::size_t at = 0;
    while ((at = FindAuthorization(line, at)) != std::string::npos) {
        at += 14;
        const std::size_t end = line.find_first_of("\r\n", at);
        line.replace(at, (end == std::string::npos ? line.size() : end) - at, " ***");
    }
    sk::WriteLog(line, level);
}

void WebServerQ::SetRepaint(std::function<void()> repaint) {
    std::lock_guard<std::mutex> g(repaintLock_);
    repaint_ = std::move(repaint);
}

int WebServerQ::ClientCount() const {
    const std::size_t n = ConnectionCount();
    return n > 0 ? static_cast<int>(n - 1) : 0;
}

bool WebServerQ::StartServer(const Options& options) {
    options_ = options;
    bodiesReading_ = 0;
    SetMaxClientsPerAddress(static_cast<std::size_t>(std::max(options.addressConnections, 0)));
    // A connection that has not sent a request whose login holds within the time goes,
    // whatever it sends.
    SetLoginTimeout(kDepotLoginTimeout);
    authGuard_.Clear();
    // The drivers' port checks the same passwords: both count every guess in the database.
    authGuard_.ShareThrough(sk::kDriverPasswordGuard, sk::OwnConnectionRun(), sk::ServiceWriteQueue());
    stop_ = std::make_unique<sys::Event>(sys::ResetMode::kManual);
    if (!thread_.Start([this] { SocketThread(); }, "depot-socket")) {
        Log("TKelvorWeb: cann't create socket thread", 0);
        stop_.reset();
        return false;
    }
    started_ = true;
    return true;
}

void WebServerQ::StopServer() {
    if (!started_)
        return;
    stop_->Set();
    if (!thread_.Join(2000) && !thread_.Join(2000)) {
        Log("SOCKET: socket thread did not end in time", 0);
        thread_.Detach();
        (void)stop_.release();  // the thread still watches it
    }
    Log("SOCKET: stop server socket port " + std::to_string(options_.port), 0);
    // The guard's own connection is closed with the stop, not with the process's statics.
    authGuard_.ShareThrough({}, nullptr, nullptr);
    stop_.reset();
    started_ = false;
}

void WebServerQ::SocketThread() {
    try {
        Log("TKelvorWeb: socket server thread starting... " + std::to_string(options_.port), 0);
        std::vector<sys::Waitable*> waits{stop_.get()};
        if (options_.shutdown)
            waits.push_back(options_.shutdown);
        if (options_.ready)
            waits.push_back(options_.ready);
        // Listening starts once the database has answered; until then the system refuses
        // connections.
        if (options_.ready && sys::WaitForAny(waits, sys::kInfinite) != static_cast<int>(waits.size()) - 1) {
            ShutdownServerSocket();
            return;
        }
        greeting.clear();
        Listen(options_.port, options_.keepAlive, options_.rcvBuf, options_.sndBuf);
        WatchFd(stop_->fd());
        for (bool last = stop_->IsSet();;) {
            // A pass closes the connection whose bytes made it throw; whatever escapes even
            // that is logged, and the server serves on.
            try {
                Accept(last ? 0 : 200);
            } catch (const std::exception& e) {
                Log(std::string("SOCKET: socket pass failed: ") + e.what(), 0);
            }
            if (last)
                break;
            // The stop event wakes the pass itself: it is asked only when it did.
            last = WatchedFdFired() && stop_->IsSet();
        }
        ShutdownServerSocket();
    } catch (const std::exception&) {
        Log("TKelvorWeb: unknown exception", 0);
    }
}

void WebServerQ::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    WebRequestState& s = states_[c.socket] = WebRequestState{};
    s.peer = c.peerAddress;
}

void WebServerQ::Trace(const std::string& peer, std::string_view kind, std::string_view text) {
    if (sk::AdvancedLog() >= 1)
        LogLimited(kind, peer, text, 1);
}

void WebServerQ::OnConnectionClosed(sk::ConnId socket) {
    if (sk::AdvancedLog() >= 1) {
        auto it = states_.find(socket);
        Trace(it == states_.end() ? std::string() : it->second.peer, "SOCKET OnConnectionClosed",
              "SOCKET " + std::to_string(socket) + " OnConnectionClosed");
    }
    if (auto it = states_.find(socket); it != states_.end()) {
        ReleaseBody(it->second);
        states_.erase(it);
    }
    CloseFileSource(socket);
    std::lock_guard<std::mutex> g(repaintLock_);
    if (repaint_)
        repaint_();
}

void WebServerQ::CloseFileSource(sk::ConnId socket) {
    auto it = files_.find(socket);
    if (it == files_.end())
        return;
    ::close(it->second.fd);
    files_.erase(it);
}

bool WebServerQ::OnOutputDrained(sk::TKelvorClientConnection& c) {
    auto it = files_.find(c.socket);
    if (it == files_.end())
        return false;
    FileSource& f = it->second;
    // A reader that keeps reading is not idle, however long its photo takes.
    c.lastReadTime = sk::SteadySeconds();
    while (f.left > 0) {
        const ssize_t n = ::sendfile(c.fd, f.fd, nullptr,
                                     static_cast<std::size_t>(std::min<long long>(f.left, kFilePiece)));
        if (n > 0) {
            f.left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0) {
            c.closing = true;
        } else {
            // The file shrank under us: the client sees a short reply and its end.
            Log("SOCKET: photo file could not be read to its end", 0);
        }
        break;
    }
    CloseFileSource(c.socket);
    return false;
}

bool WebServerQ::PostDataToQueue(sk::TKelvorClientConnection& c) {
    auto it = states_.find(c.socket);
    if (c.inBuffer.empty() || it == states_.end())
        return false;
    WebRequestState& s = it->second;
    if (s.done) {
        // One request per connection: what follows the first is dropped.
        c.inBuffer.clear();
        return false;
    }
    s.rawInput += c.inBuffer;
    c.inBuffer.clear();

    HeaderEvents events;
    events.credentials = [this, &s, &c](const std::string& login, const std::string& password) {
        // Guesses are counted per login and address, whatever the connection; a locked
        // login is refused (401) without its password being looked at.
        const std::int64_t now = db::Now().secs;
        if (const std::int64_t locked = authGuard_.LockedFor(login, c.peerAddress, now); locked > 0) {
            if (sk::AdvancedLog() >= 1)
                LogLimited("SOCKET: Authorization locked", c.peerAddress,
                           "SOCKET: Authorization of " + login + " from " + c.peerAddress + " locked for " +
                               std::to_string(locked) + " s",
                           1);
            return;
        }
        bool checked = true;
        if (FS_AuthUser(login, password, s, &checked)) {
            s.authorized = true;
            s.login = login;
            authGuard_.Succeeded(login, c.peerAddress);
        } else if (checked) {
            // A database that could not be asked guessed nothing.
            authGuard_.Failed(login, c.peerAddress, now);
            if (const std::int64_t lock = authGuard_.LockedFor(login, c.peerAddress, now); lock > 0)
                LogLimited("SOCKET: Authorization failures lock", c.peerAddress,
                           "SOCKET: Authorization failures lock the login " + login + " from " +
                               c.peerAddress + " for " + std::to_string(lock) + " s",
                           0);
        }
    };
    while (!s.headersDone) {
        Trace(s.peer, "Text", "Text");
        const std::size_t eol = s.rawInput.find("\r\n");
        if (eol == std::string::npos || s.headerBytes + eol + 2 > kMaxHeaderBytes) {
            if (s.headerBytes + s.rawInput.size() > kMaxHeaderBytes) {
                LogLimited("SOCKET: request headers longer than", c.peerAddress,
                           "SOCKET: request headers longer than " + std::to_string(kMaxHeaderBytes) +
                               " bytes, connection closed " + c.peerAddress,
                           0);
                s.done = true;
                RequestCloseLocked(c);
            }
            return true;
        }
        const std::string line = s.rawInput.substr(0, eol);
        s.rawInput.erase(0, eol + 2);
        s.headerBytes += eol + 2;
        if (sk::AdvancedLog() >= 1)
            Trace(s.peer, "Recv String", "Recv String: " + line);
        if (!TakeHeaderLine(s, line, events))
            continue;

        // Every refusal comes before the body is read: a stranger's upload costs no memory.
        // Only a logged-in request carries a body of any size.
        const bool login = NeedsLogin(s.path);
        if (s.contentLength < 0 || s.contentLength > options_.maxBodySize ||
            (!login && s.contentLength > static_cast<long long>(kMaxHeaderBytes))) {
            SendTooLarge(c.socket);
            Finish(c, s);
            return true;
        }
        if (login && !s.authorized) {
            SendAuthRequired(c.socket);
            Finish(c, s);
            return true;
        }
        // Logged in: an upload may take longer than the time to log in.
        if (s.authorized)
            SetTrusted(c.socket, true);
        if (s.contentLength > 0) {
            // The bodies read at once are bounded, whoever sends them.
            if (bodiesReading_ + s.contentLength > BodiesAtOnce()) {
                LogLimited("SOCKET: request bodies being read", c.peerAddress,
                           "SOCKET: " + std::to_string(bodiesReading_) +
                               " bytes of request bodies being read, a body of " +
                               std::to_string(s.contentLength) + " bytes refused for a while " +
                               c.peerAddress,
                           0);
                SendBusy(c.socket);
                Finish(c, s);
                return true;
            }
            s.bodyCounted = s.contentLength;
            bodiesReading_ += s.bodyCounted;
            s.rawInput.reserve(static_cast<std::size_t>(s.contentLength));
        }
        if (s.expectContinue && s.contentLength > 0 &&
            static_cast<long long>(s.rawInput.size()) < s.contentLength)
            // The client waits before it sends the body: it is told to only now.
            SendBinaryBlock(c.socket, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    Trace(s.peer, "Binary", "Binary");
    if (static_cast<long long>(s.rawInput.size()) < s.contentLength)
        return true;
    // Bytes beyond the announced body belong to no request of this connection.
    const bool more = static_cast<long long>(s.rawInput.size()) > s.contentLength;
    s.rawInput.resize(static_cast<std::size_t>(s.contentLength));
    s.body = std::move(s.rawInput);
    s.rawInput.clear();
    ProcessQuery(c, s);
    Trace(s.peer, "ProcessQuery == -1. Disconnect", "ProcessQuery == -1. Disconnect");
    Finish(c, s, !more);
    return true;
}

void WebServerQ::ReleaseBody(WebRequestState& s) {
    bodiesReading_ -= s.bodyCounted;
    s.bodyCounted = 0;
}

long long WebServerQ::BodiesAtOnce() const {
    return kBodiesAtOnce * std::max(options_.maxBodySize, 1LL);
}

void WebServerQ::Finish(sk::TKelvorClientConnection& c, WebRequestState& s, bool readWhole) {
    ReleaseBody(s);
    s.done = true;
    s.rawInput.clear();
    s.body.clear();
    s.body.shrink_to_fit();
    s.parameters.clear();
    if (readWhole && c.outBuffer.empty() && !c.streaming) {
        // The request was read to its last byte and the whole reply has gone to the
        // system: the connection closes once this event is served.
        c.closeWhenServed = true;
        return;
    }
    // The client may still be sending (a body refused before it came, bytes after the
    // request): closing now would throw the reply away with a reset. The reply goes out,
    // then this side ends, and the connection closes once the client has ended its side.
    CloseWhenSent(c.socket);
}

void WebServerQ::ProcessQuery(sk::TKelvorClientConnection& c, WebRequestState& s) {
    const bool trace = sk::AdvancedLog() >= 1;
    if (trace) {
        Trace(s.peer, "ProcessQuery", "ProcessQuery");
        Trace(s.peer, "Method=", "Method=" + std::to_string(s.method));
        Trace(s.peer, "GurQuestionObject=", "GurQuestionObject=" + s.path);
    }
    if (s.method == 1) {
        if (s.multipart)
            ParseMultipartBody(s.body, s.boundary, s.parameters);
        else
            ParseUrlEncoded(s.body, s.parameters);
    }
    if (trace)
        for (const auto& [name, part] : s.parameters) Trace(s.peer, "Param:", "Param: " + name);
    switch (DispatchRequest(c, s)) {
        case kNotFound:
            SendNotFound(c.socket);
            break;
        case kAuthRequired:
            SendAuthRequired(c.socket);
            break;
        case kSent:
            break;
    }
}

WebServerQ::Dispatch WebServerQ::DispatchRequest(sk::TKelvorClientConnection& c, WebRequestState& s) {
    if (s.path == "/GetPicture")
        return GetPicture(c, s);
    if (s.path == "/PutPicture")
        return PutPicture(c, s);
    if (s.path == "/")
        return RootObject(c);
    return kNotFound;
}

WebServerQ::Dispatch WebServerQ::GetPicture(sk::TKelvorClientConnection& c, WebRequestState& s) {
    if (s.login.empty())
        return kAuthRequired;
    auto key = s.parameters.find("KEY");
    if (key == s.parameters.end() || key->second.contentType != "text/plain")
        return kNotFound;
    const std::int64_t photo = FieldNumber(key->second.data);
    if (photo <= 0)
        return kNotFound;
    std::int64_t owner = 0;
    const std::string path = FS_GetFileNameByKey(photo, owner);
    if (path.empty())
        return kNotFound;
    // A driver sees his own photos only; another's answers as an unknown key does.
    if (!s.isOperator && owner != s.driver)
        return kNotFound;
    const std::string relative = SlashPath(path);
    if (!InsidePhotoFolder(relative)) {
        Log("SOCKET: photo " + std::to_string(photo) + " names a file outside the photo folder", 0);
        return kNotFound;
    }
    const std::string file = options_.programFolder + "/data/" + relative;
    // Reading the database's own file would drop the process's SQLite locks on it when closed.
    if (db::IsOpenDatabaseFile(file))
        return kNotFound;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kNotFound;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotFound;
    }
    // Corked, the head waits for the file's first bytes, and the last bytes wait for the
    // close, whose end of stream then rides in their segment: one packet fewer per photo.
    // The connection always ends with a close or a shutdown, which send what waits.
    if (st.st_size > 0) {
        const int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
    }
    SendJpeg(c.socket, fd, static_cast<long long>(st.st_size));
    return kSent;
}

WebServerQ::Dispatch WebServerQ::PutPicture(sk::TKelvorClientConnection& c, WebRequestState& s) {
    if (s.login.empty())
        return kAuthRequired;
    auto image = s.parameters.find("IMAGE");
    if (image == s.parameters.end())
        return kNotFound;
    const std::string& type = image->second.contentType;
    if (type != "image/jpeg" && type != "image/pjpeg")
        return kNotFound;
    if (FindFreePictureNumber(s.login) < 0)
        return kNotFound;

    int year, month, day, hour, minute, second;
    db::Now().ToCivil(year, month, day, hour, minute, second);
    char folder[32];
    std::snprintf(folder, sizeof folder, "%04d/%02d/%02d/", year, month, day);
    const std::string dir = options_.programFolder + "/data/" + folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log("SOCKET: cannot create the folder " + dir + ": " + ec.message(), 0);
        return kNotFound;
    }
    // The bytes land in a temporary file first: a photo row never names a file that is
    // not whole.
    std::string temp = dir + ".upload-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Log("SOCKET: cannot create a file in " + dir, 0);
        return kNotFound;
    }
    const std::string& data = image->second.data;
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool whole = written == data.size();
    if (::close(fd) != 0 || !whole) {
        Log("SOCKET: cannot write the photo file " + temp, 0);
        ::unlink(temp.c_str());
        return kNotFound;
    }
    const std::int64_t key = FS_GetNewFileKey(folder, s.isOperator ? 0 : s.driver, temp);
    if (key <= 0) {
        ::unlink(temp.c_str());
        return kNotFound;
    }
    SendHtml(c.socket, "<html><head><title>Demo server/title></head><body><h1>Upload success. Id=" +
                           std::to_string(key) + " </h1></body></html>");
    return kSent;
}

WebServerQ::Dispatch WebServerQ::RootObject(sk::TKelvorClientConnection& c) {
    std::ifstream f(options_.programFolder + "/root_object.html", std::ios::binary);
    if (!f)
        return kNotFound;
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    text = text.substr(0, text.find('\0'));
    SendHtml(c.socket, text);
    return kSent;
}

int WebServerQ::FindFreePictureNumber(const std::string& login) {
    // The login names a folder here: it must not lead out of it.
    if (login.empty() || login.find('/') != std::string::npos || login.find('\\') != std::string::npos ||
        login.find("..") != std::string::npos)
        return -1;
    const std::string base = options_.programFolder + "/Picture/" + login + "/";
    for (int n = 1; n <= 99999; ++n) {
        if (!sk::FileExists(base + std::to_string(n) + "_*.jpg"))
            return n;
    }
    return -1;
}

// Database ----------------------------------------------------------------------------

bool WebServerQ::FS_AuthUser(const std::string& login, const std::string& password, WebRequestState& state,
                             bool* checked) {
    if (checked)
        *checked = true;
    if (password.empty())
        return false;
    if (login == kOperatorLogin) {
        const std::string expected = PasswordFileServer();
        if (!expected.empty() && SamePassword(expected, password)) {
            state.isOperator = true;
            return true;
        }
    }
    bool accepted = false;
    std::int64_t driver = state.driver;
    const bool asked = sk::Sql().RunLoader("FS_AuthUser", "SQL: FS_AuthUser ", [&](db::Connection& conn) {
        db::Call call("P_DriversPhoto");
        call.set("@R", proc::P_DriversPhoto::CheckLogin).set("@Login", login).set("@Password", password);
        db::Recordset rs = conn.open(call);
        for (rs.first(); !rs.eof(); rs.next()) {
            driver = rs.value("Driver").asInt();
            if (rs.value("RESULT").asInt() == 1)
                accepted = true;
        }
    });
    if (checked)
        *checked = asked;
    if (accepted) {
        state.driver = driver;
        state.isOperator = false;
    }
    return accepted;
}

std::string WebServerQ::FS_GetFileNameByKey(std::int64_t key, std::int64_t& driver) {
    std::string path;
    sk::Sql().RunLoader("FS_GetFileNameByKey", "SQL: FS_GetFileNameByKey ", [&](db::Connection& conn) {
        // What code 6 of P_DriversPhoto gives, read with the statement the connection keeps
        // prepared: every photo fetched runs it, and one statement needs no transaction.
        db::Recordset rs = conn.queryPrepared(kFileOfPhoto, {db::Value(key)});
        for (rs.first(); !rs.eof(); rs.next()) {
            path = rs.value("Path").asText();
            driver = rs.value("Driver").asInt();
        }
    });
    return path;
}

std::int64_t WebServerQ::FS_GetNewFileKey(const std::string& dateFolder, std::int64_t driver,
                                          const std::string& tempFile) {
    std::int64_t key = 0;
    const bool ok =
        sk::Sql().RunLoader("FS_GetNewFileKey", "SQL: FS_GetNewFileKey ", [&](db::Connection& conn) {
            db::Transaction t(conn);
            db::Call call("P_DriversPhoto");
            call.set("@R", proc::P_DriversPhoto::Register).set("@Path", dateFolder).set("@Driver", driver);
            db::Recordset rs = conn.open(call);
            std::int64_t registered = 0;
            for (rs.first(); !rs.eof(); rs.next()) registered = rs.value("RESULT").asInt();
            if (registered <= 0)
                return;
            const std::string file =
                options_.programFolder + "/data/" + dateFolder + std::to_string(registered) + ".jpg";
            if (::rename(tempFile.c_str(), file.c_str()) != 0) {
                Log("SOCKET: cannot name the photo file " + file, 0);
                return;  // the row goes back with the transaction
            }
            try {
                t.commit();
            } catch (...) {
                ::rename(file.c_str(), tempFile.c_str());
                throw;
            }
            key = registered;
        });
    return ok ? key : 0;
}

// Replies -----------------------------------------------------------------------------

void WebServerQ::SendBinaryBlock(sk::ConnId socket, std::string_view bytes) {
    if (!outputLock_.try_lock()) {
        Log("SendBinaryBlock: ProcessSocketOutData Critical Section BUSY", 1);
        outputLock_.lock();
        Log("SendBinaryBlock: ProcessSocketOutData Critical Section FREE", 1);
    }
    std::lock_guard<std::mutex> g(outputLock_, std::adopt_lock);
    WriteOutBufferUTF8(socket, bytes);
}

// The head of a 200 reply; the body follows it.
static std::string OkHead(std::string_view contentType, long long length) {
    return "HTTP/1.1 200 Ok\r\nConnection: close\r\nCache-Control: no-store, no-cache, must-revalidate, "
           "max-age=0\r\n"
           "Content-Type: " +
           std::string(contentType) + "\r\nContent-length: " + std::to_string(length) + "\r\n\r\n";
}

void WebServerQ::SendFile(sk::ConnId socket, std::string_view contentType, std::string_view bytes) {
    SendBinaryBlock(socket, OkHead(contentType, static_cast<long long>(bytes.size())) + std::string(bytes));
}

void WebServerQ::SendHtml(sk::ConnId socket, std::string_view text) {
    SendFile(socket, "text/html; charset=windows-1251", text);
}

void WebServerQ::SendJpeg(sk::ConnId socket, int fd, long long size) {
    // The file follows the head piece by piece, as the socket takes it.
    CloseFileSource(socket);
    files_[socket] = FileSource{fd, size};
    SendBinaryBlock(socket, OkHead("image/jpeg", size));
}

void WebServerQ::SendAuthRequired(sk::ConnId socket) {
    static const char* const kLines[] = {
        "HTTP/1.0 401 Authorization Required",
        "WWW-Authenticate: Basic realm=\"Picture server authorization\"",
        "Connection: close",
        "Content-Type: text/html; charset=windows-1251",
        "",
        "<HTML>",
        "<HEAD>",
        "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
        "<title>Autentification required</title>",
        "</HEAD>",
        "<BODY>",
        "Autentification required",
        "<BODY>",
        "</HTML>",
    };
    std::string reply;
    for (const char* line : kLines) reply += std::string(line) + "\r\n";
    SendBinaryBlock(socket, reply);
}

void WebServerQ::SendNotFound(sk::ConnId socket) {
    const std::string page = kNotFoundPage + "\r\n";
    SendBinaryBlock(
        socket,
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=windows-1251\r\nContent-length: " +
            std::to_string(page.size()) + "\r\n\r\n" + page);
}

void WebServerQ::SendBusy(sk::ConnId socket) {
    SendBinaryBlock(socket,
                    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 5\r\n"
                    "Content-length: 0\r\n\r\n");
}

void WebServerQ::SendTooLarge(sk::ConnId socket) {
    const std::string page =
        "<html><head><title>Request Entity Too Large</title></head><body>The request is too "
        "large.</body></html>";
    SendBinaryBlock(socket,
                    "HTTP/1.1 413 Request Entity Too Large\r\nConnection: close\r\nContent-Type: text/html; "
                    "charset=windows-1251\r\nContent-length: " +
                        std::to_string(page.size()) + "\r\n\r\n" + page);
}

}  // namespace depot
