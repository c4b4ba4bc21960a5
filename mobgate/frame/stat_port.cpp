#include "mobgate/frame/stat_port.h"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <json/json.h>

#include "mobgate/cache/orders.h"
#include "platform/sys/waitable.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/json_input.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

namespace {

// The port's one password, counted as an account: failures from many addresses lock it
// except for the addresses a monitor logged in from lately.
constexpr const char* kStatAccount = "TCPStatPassword";
// Monitoring clients from one address at once.
constexpr std::size_t kStatAddressConnections = 16;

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

bool ParseRequest(std::string_view line, Json::Value& out) {
    return sk::ParseOutsideJson(line, out);
}

TKelvorStat& Stat() {
    static TKelvorStat stat;
    return stat;
}

std::string MaskJsonMembers(std::string_view line, std::initializer_list<std::string_view> keys) {
    std::string out(line);
    for (std::string_view name : keys) {
        const std::string kKey = "\"" + std::string(name) + "\"";
        std::size_t pos = 0;
        while ((pos = out.find(kKey, pos)) != std::string::npos) {
            std::size_t i = pos + kKey.size();
            auto skipSpace = [&] {
                while (i < out.size() && (out[i] == ' ' || out[i] == '\t')) ++i;
            };
            skipSpace();
            if (i >= out.size() || out[i] != ':') {
                pos = i;
                continue;
            }
            ++i;
            skipSpace();
            std::size_t start = i;
            std::size_t end = i;
            if (i < out.size() && out[i] == '"') {
                start = ++end;
                while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
                end = std::min(end, out.size());
            } else {
                while (end < out.size() && out[end] != ',' && out[end] != '}') ++end;
            }
            out.replace(start, end - start, "***");
            pos = start + 3;
        }
    }
    // A key spelt with escapes is still the member to the parser: its value goes too.
    Json::Value request;
    if (ParseRequest(out, request) && request.isObject()) {
        for (std::string_view name : keys) {
            const Json::Value* member = request.find(name.data(), name.data() + name.size());
            const std::string value = member && member->isString() ? member->asString() : std::string();
            if (!value.empty() && value != "***") {
                for (std::size_t at = 0; (at = out.find(value, at)) != std::string::npos; at += 3)
                    out.replace(at, value.size(), "***");
            }
        }
    }
    return out;
}

std::string MaskStatPassword(std::string_view line) {
    return MaskJsonMembers(line, {"PWD"});
}

TKelvorStat::TKelvorStat() : LinePort("TKelvorStat"), Password(kBuiltInStatPassword) {
    // A few monitors at one place; a client must give the password within the login time.
    SetMaxClientsPerAddress(kStatAddressConnections);
    SetLoginTimeout(kLoginTimeout);
    SetDescriptorReserve(kStatAddressConnections);
}
TKelvorStat::~TKelvorStat() = default;

std::string TKelvorStat::MaskLineForLog(std::string_view line) const {
    return MaskStatPassword(sk::MaskPasswords(line));
}

bool TKelvorStat::Start(int port, bool keepAlive, int rcvBuf, int sndBuf, sys::Event* shutdown,
                        sys::Event* commands) {
    port_ = port;
    SetListenSettings(port, keepAlive, rcvBuf, sndBuf);
    shutdown_ = shutdown;
    SetCommandsEvent(commands);
    {
        std::lock_guard<std::mutex> g(authLock_);
        AuthorisedSockets.clear();
    }
    AuthGuard.Clear();
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        sqlReady_ = nullptr;
    }
    sqlLayerUp_.Reset();
    if (!StartSocketThread("mobgate-stat"))
        return false;
    started_ = true;
    return true;
}

void TKelvorStat::SqlLayerStarted(sys::Event* sqlReady) {
    if (!started_)
        return;
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        sqlReady_ = sqlReady;
    }
    sqlLayerUp_.Set();
}

void TKelvorStat::SocketThread() {
    Log("TKelvorStat: socket server thread starting... " + std::to_string(port_), 0);
    // Like the driver port, it listens only once the database layer is ready.
    if (sys::WaitForAny({shutdown_, &sqlLayerUp_}, sys::kInfinite) != 1)
        return;
    sys::Event* ready = nullptr;
    {
        std::lock_guard<std::mutex> g(sqlReadyLock_);
        ready = sqlReady_;
    }
    if (ready == nullptr || sys::WaitForAny({shutdown_, ready}, sys::kInfinite) != 1)
        return;
    greeting.clear();
    if (Serve(*shutdown_))
        ShutdownServerSocket();
}

void TKelvorStat::Stop() {
    if (started_) {
        if (!JoinSocketThread(2000) && !JoinSocketThread(2000))
            Log("TKelvorStat: socket thread did not end in time", 0);
    }
    Log("TKelvorStat: socket thread exit port=" + std::to_string(started_ ? port_ : 0), 0);
    started_ = false;
    port_ = 0;
}

void TKelvorStat::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    if (sk::AdvancedLog() >= 1)
        LogLimited("TKelvorStat: Incoming Connection", c.peerAddress,
                   "TKelvorStat: Incoming Connection " + c.peerAddress, 1);
}

void TKelvorStat::OnConnectionClosed(sk::ConnId socket) {
    if (sk::AdvancedLog() >= 1)
        LogLimited("TKelvorStat: OnConnectionClosed", PeerAddress(socket),
                   "TKelvorStat: OnConnectionClosed:" + std::to_string(socket), 1);
    LinePort::OnConnectionClosed(socket);
}

void TKelvorStat::HandleClosed(sk::ConnId socket) {
    std::lock_guard<std::mutex> g(authLock_);
    AuthorisedSockets.erase(socket);
}

bool TKelvorStat::IsAuthorised(sk::ConnId socket) const {
    std::lock_guard<std::mutex> g(authLock_);
    return AuthorisedSockets.count(socket) != 0;
}

void TKelvorStat::SendReply(sk::ConnId socket, std::string text) {
    if (socket == 0)
        return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    if (sk::AdvancedLog() >= 1)
        LogLimited("TKelvorStat: reply", PeerAddress(socket),
                   "TKelvorStat: " + text + "\r\n" + std::to_string(socket), 1);
    QueueLine(socket, std::move(text));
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
    if (line.size() < 5)
        return false;
    // Text is UTF-8 inside the program as on the wire: nothing to convert.
    Json::Value request;
    if (!ParseRequest(line, request)) {
        LogLimited("StatCommand: parse json fail.", PeerAddress(socket), "StatCommand: parse json fail.", 0);
        return false;
    }
    const Json::Value* cmdMember = request.isObject() ? request.find("CMD", "CMD" + 3) : nullptr;
    const std::string cmd = cmdMember && cmdMember->isString() ? cmdMember->asString() : std::string();
    if (cmd.empty())
        return false;
    Log("StatCommand IN: " + sk::CutOutsideText(MaskStatPassword(line)), 2);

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
        // The port has one password and no login: its failures are counted per address
        // and, from many addresses, for the password itself. A locked check answers as a
        // wrong password does, without the password being looked at.
        const std::string address = PeerAddress(socket);
        const std::int64_t now = NowSecs();
        const std::int64_t locked = pwd.empty() ? 0 : AuthGuard.LockedFor(kStatAccount, address, now);
        if (pwd.empty()) {
            answer["RES"] = "1";
        } else if (locked == 0 && PasswordMatches(pwd)) {
            AuthGuard.Succeeded(kStatAccount, address);
            SetTrusted(socket, true);
            std::lock_guard<std::mutex> g(authLock_);
            AuthorisedSockets.emplace(socket, true);
            answer["RES"] = "0";
            result = true;
        } else {
            if (locked == 0)
                AuthGuard.Failed(kStatAccount, address, now);
            answer["RES"] = "3";
        }
        if (sk::AdvancedLog() >= 1)
            LogLimited(
                "WEBCommand: AUTH socket", address,
                "WEBCommand: AUTH socket" + std::to_string(socket) +
                    (locked > 0 ? " locked for " + std::to_string(locked) + " s " + address : std::string()),
                1);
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
