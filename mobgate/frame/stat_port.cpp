#include "mobgate/frame/stat_port.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <json/json.h>

#include "platform/sys/waitable.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

namespace {

void LogLevel1(std::string_view line) { sk::WriteLog(line, 1); }

const char kMenu[] =
    "{\"CMD\":\"MENU\",\"MENU\":[{\"INNERNAME\":\"VOVOREZSTAT\",\"NAME\":\"Статистика\"},"
    "{\"INNERNAME\":\"JORDERS\",\"NAME\":\"Распределение заказов\"}]}";

// Monitoring clients know the styled form (one member per line, which the reply then
// loses with its line breaks).
std::string Styled(const Json::Value& answer) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(answer);
#pragma GCC diagnostic pop
}

}  // namespace

TKelvorStat& Stat() {
    static TKelvorStat stat;
    return stat;
}

TKelvorStat::TKelvorStat() : Password("p-wumb") {}
TKelvorStat::~TKelvorStat() = default;

bool TKelvorStat::Start(int port, bool keepAlive, int rcvBuf, int sndBuf, sys::Event* shutdown, sys::Event* commands) {
    port_ = port;
    keepAlive_ = keepAlive;
    rcvBuf_ = rcvBuf;
    sndBuf_ = sndBuf;
    shutdown_ = shutdown;
    commands_ = commands;
    {
        sys::CriticalSectionGuard g(InLinesLock);
        InLines.clear();
    }
    OutLines.clear();
    SocketsToClose.clear();
    {
        std::lock_guard<std::mutex> g(authLock_);
        AuthorisedSockets.clear();
    }
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        sqlReady_ = nullptr;
    }
    sqlLayerUp_.Reset();
    if (!socketThread_.Start([this] { SocketThread(); }, "mobgate-stat")) {
        Log("TKelvorStat: cannt create socket thread", 0);
        return false;
    }
    started_ = true;
    return true;
}

void TKelvorStat::SqlLayerStarted(sys::Event* sqlReady) {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        sqlReady_ = sqlReady;
    }
    sqlLayerUp_.Set();
}

void TKelvorStat::SocketThread() {
    sk::PrepareCrashStackForThread();
    Log("TKelvorStat: socket server thread starting... " + std::to_string(port_), 0);
    // Like the driver port, it listens only once the database layer is ready.
    if (sys::WaitForAny({shutdown_, &sqlLayerUp_}, sys::kInfinite) != 1) return;
    sys::Event* ready = nullptr;
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        ready = sqlReady_;
    }
    if (ready == nullptr || sys::WaitForAny({shutdown_, ready}, sys::kInfinite) != 1) return;
    try {
        greeting.clear();
        if (!Listen(port_, keepAlive_, rcvBuf_, sndBuf_)) return;
        WatchFd(shutdown_->fd());
        bool stop = false;
        do {
            stop = shutdown_->IsSet();
            Accept(stop ? 0 : 1000);
        } while (!stop);
        ShutdownServerSocket();
    } catch (...) {
        Log("TKelvorStat: unknown exception", 0);
    }
}

void TKelvorStat::Stop() {
    if (started_) {
        if (!socketThread_.Join(2000) && !socketThread_.Join(2000))
            Log("TKelvorStat: socket thread did not end in time", 0);
    }
    Log("TKelvorStat: socket thread exit port=" + std::to_string(started_ ? port_ : 0), 0);
    started_ = false;
    port_ = 0;
}

bool TKelvorStat::PostDataToQueue(sk::TKelvorClientConnection& c) {
    bool queued = CutLinesIntoQueue(c, InLinesLock, InLines, "TKelvorStat");
    if (queued && commands_) commands_->Set();
    return queued;
}

void TKelvorStat::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    Log("TKelvorStat: Incoming Connection " + c.peerAddress, 1);
}

void TKelvorStat::OnConnectionClosed(sk::ConnId socket) {
    Log("TKelvorStat: OnConnectionClosed:" + std::to_string(socket), 1);
    std::lock_guard<std::mutex> g(authLock_);
    AuthorisedSockets.erase(socket);
}

bool TKelvorStat::IsAuthorised(sk::ConnId socket) const {
    std::lock_guard<std::mutex> g(authLock_);
    return AuthorisedSockets.count(socket) != 0;
}

void TKelvorStat::ProcessSocketCommand() {
    if (!started_) return;
    sys::CriticalSectionGuard g(InLinesLock, "TKelvorStat: ProcessSocketCommand Critical Section BUSY",
                                "TKelvorStat: ProcessSocketCommand Critical Section FREE", LogLevel1);
    if (commands_) commands_->Reset();
    for (const auto& l : InLines) {
        if (!StatCommand(l.socket, l.text)) {
            Log("TKelvorStat: ProcessSocketCommand disconnect", 1);
            SocketsToClose.push_back(l.socket);
        }
    }
    InLines.clear();
}

void TKelvorStat::ProcessSocketOutData() {
    if (!started_ || OutLines.empty()) return;
    {
        auto& m = ConnectionsLock();
        if (!m.try_lock()) {
            Log("TKelvorStat: ProcessSocketOutData Critical Section BUSY", 1);
            m.lock();
            Log("TKelvorStat: ProcessSocketOutData Critical Section FREE", 1);
        }
        std::lock_guard<std::recursive_mutex> lock(m, std::adopt_lock);
        for (const auto& l : OutLines) WriteOutBufferUTF8(l.socket, l.text);
    }
    OutLines.clear();
}

void TKelvorStat::ProcessSocketShutdown() {
    if (!started_ || SocketsToClose.empty()) return;
    std::vector<sk::ConnId> list;
    list.swap(SocketsToClose);
    for (sk::ConnId s : list) ShutdownClientSocket(s);
    Log("TKelvorStat: ProcessSocketShutdown success", 1);
}

void TKelvorStat::SendReply(sk::ConnId socket, std::string text) {
    if (socket == 0) return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    text += "\r\n";
    Log("TKelvorStat: " + text + std::to_string(socket), 1);
    OutLines.push_back(SocketLine{socket, std::move(text), false});
}

// Both sides are hashed first, so the comparison runs over equal lengths and takes the
// same time whatever was sent: a client cannot find the password byte by byte, nor its
// length.
bool TKelvorStat::PasswordMatches(const std::string& given) const {
    unsigned char a[SHA256_DIGEST_LENGTH];
    unsigned char b[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
    SHA256(reinterpret_cast<const unsigned char*>(Password.data()), Password.size(), b);
    return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

bool TKelvorStat::StatCommand(sk::ConnId socket, const std::string& line) {
    if (line.size() < 5) return false;
    // Text is UTF-8 inside the program as on the wire: nothing to convert.
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &request, &errors)) {
        Log("StatCommand: parse json fail.", 0);
        return false;
    }
    const Json::Value* cmdMember = request.isObject() ? request.find("CMD", "CMD" + 3) : nullptr;
    const std::string cmd = cmdMember && cmdMember->isString() ? cmdMember->asString() : std::string();
    if (cmd.empty()) return false;
    Log("StatCommand IN: " + line, 2);

    if (cmd == "NOOP") {
        SendReply(socket, "{\"CMD\":\"NOOP\"}");
        return true;
    }
    if (cmd == "AUTH") {
        Json::Value answer;
        answer["CMD"] = "AUTH";
        const Json::Value* pwdMember = request.find("PWD", "PWD" + 3);
        const std::string pwd = pwdMember && pwdMember->isString() ? pwdMember->asString() : std::string();
        bool result = false;
        if (pwd.empty()) {
            answer["RES"] = "1";
        } else if (PasswordMatches(pwd)) {
            std::lock_guard<std::mutex> g(authLock_);
            AuthorisedSockets.emplace(socket, true);
            answer["RES"] = "0";
            result = true;
        } else {
            answer["RES"] = "3";
        }
        Log("WEBCommand: AUTH socket" + std::to_string(socket), 1);
        SendReply(socket, Styled(answer));
        return result;
    }
    // The menu tells what statistics there are: only for a client that gave the password.
    if (cmd == "MENU" && IsAuthorised(socket)) {
        SendReply(socket, kMenu);
        Log("WEBCommand: MENU " + std::to_string(socket), 1);
        return true;
    }
    Json::Value answer;
    answer["RES"] = "1";
    SendReply(socket, Styled(answer));
    return false;
}

}  // namespace mobgate
