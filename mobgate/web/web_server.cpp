#include "mobgate/web/web_server.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "mobgate/frame/settings.h"
#include "mobgate/web/web_prices.h"
#include "platform/db/connection.h"
#include "platform/sys/waitable.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;
namespace db = dorvik::db;

namespace {

db::DateTime FirstSince() {
    return db::DateTime::FromCivil(2000, 1, 1, 0, 0, 0);
}

// The map library is looked for beside the program first, then by the loader's search.
void* OpenMapLibrary(const std::string& path) {
    if (!path.empty())
        return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const std::string beside = ProgramFolder() + "/libk_cartograph.so";
    if (void* h = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
        return h;
    return ::dlopen("libk_cartograph.so", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

TKelvorWeb& Web() {
    static TKelvorWeb web;
    return web;
}

int WebClientRating(const WebClientRecord& c) {
    if (c.StatCallAll == 0)
        return 5;
    const int good = c.StatCallAll - c.StatRefusal;
    return std::clamp(good * 5 / c.StatCallAll, 0, 5);
}

std::string SinceText(const db::DateTime& t) {
    int y, mo, d, h, mi, s;
    t.ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d:%02d", d, mo, y % 100, h, mi, s);
    return buf;
}

TKelvorWeb::TKelvorWeb() : LinePort("WEB"), prices_(std::make_unique<WebPrices>(*this)) {
    clientsSince_ = streetsSince_ = housesSince_ = zoneRangesSince_ = rateLinksSince_ = FirstSince();
}

TKelvorWeb::~TKelvorWeb() {
    prices_->Stop();
}

void TKelvorWeb::ResetState() {
    clients_.clear();
    IndexClients();
    next_ = WebReference{};
    reference_.Publish(std::make_shared<WebReference>());
    clientsSince_ = streetsSince_ = housesSince_ = zoneRangesSince_ = rateLinksSince_ = FirstSince();
    housesLoaded_ = zoneRangesLoaded_ = rateLinksLoaded_ = false;
    settings_ = ServerProperties{};
    guard_.Clear();
    guard_.Configure(WebGuardSettings{});
    std::lock_guard<std::mutex> g(postedLock_);
    posted_.clear();
}

namespace {
// Descriptors kept for the passengers' connections, which a crowd of drivers' connections
// does not take.
constexpr std::size_t kWebDescriptors = 256;
}  // namespace

bool TKelvorWeb::StartServer(int port, sys::Event* shutdown, sys::Event* commands) {
    const IniSettings& ini = mobgate::Settings();
    port_ = port;
    shutdown_ = shutdown;
    SetListenSettings(port, ini.KeepAlive, ini.SoRcvBuf, ini.SoSndBuf);
    SetCommandsEvent(commands);
    ResetState();
    // Until the settings row is read, the limit the descriptors allow.
    SetMaxClients(WebConnectionLimit(0, 0));
    SetMaxClientsPerAddress(static_cast<std::size_t>(ServerProperties{}.WEBAddressConnections));
    // A peer that has not logged in holds a connection for a minute of silence at most, and
    // for two minutes from its accept whatever it sends: keep-alives alone must not hold a
    // descriptor for good. A passenger asking without a login connects again.
    SetAnonymousIdleTimeout(60);
    SetLoginTimeout(kLoginTimeout);
    SetDescriptorReserve(kWebDescriptors);
    overlapSeconds_ = ini.UpdateServerPropertiesInterval > 0 ? ini.UpdateServerPropertiesInterval : 30;
    clientsSince_ = streetsSince_ = housesSince_ = zoneRangesSince_ = rateLinksSince_ = FirstSince();
    greeting.clear();

    // Looked up at every start: the library of this start's settings answers. A loaded
    // library is never unloaded (its crash handler stays registered with the process).
    prices_->SetMapEntry(nullptr);
    if (void* lib = OpenMapLibrary(MapLibraryPath)) {
        if (auto entry = reinterpret_cast<KProcessDataFunction>(::dlsym(lib, "K_PROCESS_DATA"))) {
            prices_->SetMapEntry(entry);
        } else {
            ::dlclose(lib);
            Log("PROGRAM: can't load k_cartograph.dll function K_PROCESS_DATA", 1);
        }
    } else {
        Log("PROGRAM: can't load k_cartograph.dll", 1);
    }
    prices_->Start(ini.WebPriceThreads > 0 ? ini.WebPriceThreads : 8,
                   static_cast<std::size_t>(ini.WebPriceQueue > 0 ? ini.WebPriceQueue : 256));
    if (!StartSocketThread("mobgate-web")) {
        prices_->Stop();
        return false;
    }
    running_ = true;
    return true;
}

void TKelvorWeb::SocketThread() {
    Log("WEB: socket server thread starting... " + std::to_string(port_), 0);
    if (sys::WaitForAny({shutdown_, &sk::Sql().hEventSQLReady()}, sys::kInfinite) != 1)
        return;
    greeting.clear();
    if (Serve(*shutdown_))
        ShutdownServerSocket();
}

bool TKelvorWeb::StopServer() {
    if (running_) {
        if (!JoinSocketThread(2000) && !JoinSocketThread(2000))
            Log("WEB: socket thread did not end in time", 0);
        prices_->Stop();
    }
    Log("WEB: socket thread exit port=" + std::to_string(port_), 0);
    running_ = false;
    return true;
}

void TKelvorWeb::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    if (sk::AdvancedLog() >= 1)
        LogLimited("Web Incoming Connection", c.peerAddress, "Web Incoming Connection " + c.peerAddress, 1);
}

// Pass ---------------------------------------------------------------------------------

void TKelvorWeb::Pass() {
    ProcessSocketCommand();
    // What was posted from other threads, or before this pass, leaves with its replies; a
    // post after this takes the event again and so a pass of its own.
    TakePosted();
    ProcessSocketOutData();
    ProcessSocketShutdown();
}

void TKelvorWeb::TakePosted() {
    std::vector<SocketLine> lines;
    {
        std::lock_guard<std::mutex> g(postedLock_);
        lines.swap(posted_);
    }
    for (auto& l : lines) OutLines.push_back(std::move(l));
}

std::size_t TKelvorWeb::PostedCount() {
    std::lock_guard<std::mutex> g(postedLock_);
    return posted_.size();
}

void TKelvorWeb::Reply(sk::ConnId socket, std::string text) {
    if (socket == 0)
        return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    if (sk::AdvancedLog() >= 2)
        Log("WEB: OUT DATA:" + text + "\r\n" + std::to_string(socket), 2);
    QueueLine(socket, std::move(text));
}

void TKelvorWeb::PostOutData(sk::ConnId socket, std::string text) {
    if (socket == 0)
        return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    if (sk::AdvancedLog() >= 2)
        Log("WEB: OUT DATA:" + text + "\r\n" + std::to_string(socket), 2);
    text += "\r\n";
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(postedLock_);
        wake = posted_.empty();
        posted_.push_back(SocketLine{socket, std::move(text), false, {}});
    }
    // Outside a pass nothing else would move it: wake the main worker thread.
    if (wake && CommandsEvent())
        CommandsEvent()->Set();
}

bool TKelvorWeb::SendToClientSockets(const std::string& text, int clientKey) {
    if (WebClientRecord* c = FindWebClientByKey(clientKey); c && c->BoundSocket != 0)
        PostOutData(c->BoundSocket, text);
    return false;
}

// Accounts and binding -------------------------------------------------------------------

void TKelvorWeb::IndexClients() {
    clientByPhone_.clear();
    clientByKey_.clear();
    clientBySocket_.clear();
    clientByNational_.clear();
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        clientByPhone_.emplace(clients_[i].NUMTEL, i);
        clientByNational_.emplace(NationalNumber(clients_[i].NUMTEL, settings_), i);
        clientByKey_.emplace(clients_[i].UniKey, i);
        if (clients_[i].BoundSocket != 0)
            clientBySocket_.emplace(clients_[i].BoundSocket, i);
    }
}

WebClientRecord* TKelvorWeb::ClientBySocket(sk::ConnId socket) {
    if (socket == 0)
        return nullptr;
    auto it = clientBySocket_.find(socket);
    return it == clientBySocket_.end() ? nullptr : &clients_[it->second];
}

WebClientRecord* TKelvorWeb::FindWebClientByPhone(const std::string& phone) {
    auto it = clientByPhone_.find(phone);
    if (it != clientByPhone_.end())
        return &clients_[it->second];
    // The directory may hold the number in another of its written forms.
    it = clientByNational_.find(NationalNumber(phone, settings_));
    return it == clientByNational_.end() ? nullptr : &clients_[it->second];
}

WebClientRecord* TKelvorWeb::FindWebClientByKey(int key) {
    auto it = clientByKey_.find(key);
    return it == clientByKey_.end() ? nullptr : &clients_[it->second];
}

void TKelvorWeb::Bind(WebClientRecord& client, sk::ConnId socket) {
    if (client.BoundSocket == socket)
        return;
    if (client.BoundSocket != 0)
        clientBySocket_.erase(client.BoundSocket);
    // A connection speaks for one account: logging in as another moves it.
    if (WebClientRecord* other = ClientBySocket(socket))
        other->BoundSocket = 0;
    client.BoundSocket = socket;
    clientBySocket_[socket] = static_cast<std::size_t>(&client - clients_.data());
    // A logged-in passenger may stay silent longer than an anonymous peer.
    SetTrusted(socket, true);
}

void TKelvorWeb::Unbind(sk::ConnId socket) {
    auto it = clientBySocket_.find(socket);
    if (it == clientBySocket_.end())
        return;
    clients_[it->second].BoundSocket = 0;
    clientBySocket_.erase(it);
    SetTrusted(socket, false);
}

void TKelvorWeb::HandleClosed(sk::ConnId socket) {
    Unbind(socket);
}

}  // namespace mobgate
