// The exchange client's connection thread, its framing and its commands. Texts are UTF-8
// inside and on the wire; only the pass hash needs the exchange's cp1251 bytes.
#include "mobgate/exchange/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <iconv.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <json/json.h>

#include "servicekit/helpers.h"
#include "servicekit/json_input.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

namespace {

// Talks to the exchange over one TCP connection served by its own thread. Callers queue JSON
// commands, the thread sends them one by one, and the blocks that come back are turned into
// records which callers collect with PopResult. Each session connects, waits for the greeting with
// its RndStr, logs in with a hash made from it, and then alternates between sending and reading; a
// failed session is followed by a pause and a new one. The queue, the results and the directories
// are shared under lock_, while wake_ cuts the thread's waits short. This counter numbers the
// commands of every client in the process.
std::atomic<int> g_commandCounter{1};

void Log(const std::string& text) {
    sk::WriteLog(text, 1);
}

// UTF-8 to cp1251; a character the code page lacks becomes '?'.
std::string ToCp1251(const std::string& utf8) {
    // Without a converter the text goes on unconverted, which for plain ASCII gives the same
    // bytes.
    iconv_t cd = iconv_open("CP1251//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string out;
    char buf[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o);
        // E2BIG only means that buf is full: what fitted has been appended and the next round goes
        // on from the advanced input. Any other error is stepped over by one byte, so the loop
        // ends even on broken text or on a character cut off at the end.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that is no UTF-8: skip it and go on.
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// The conversions of the exchange's values: a value of another kind reads as 0 or empty.
int ReadInt(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    // An absent key reads as null, which converts to 0. A number beyond the range of int is not
    // convertible and gives 0 as well.
    return x.isConvertibleTo(Json::intValue) ? x.asInt() : 0;
}
// Times are read as unsigned 32-bit numbers, so 3000000000 comes through whole where ReadInt would
// give 0; a negative number gives 0.
std::int64_t ReadTime(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    return x.isConvertibleTo(Json::uintValue) ? static_cast<std::int64_t>(x.asUInt()) : 0;
}
float ReadReal(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    return x.isConvertibleTo(Json::realValue) ? x.asFloat() : 0.0f;
}
// The missing text stands in only for an absent key. A key that is present but holds null, an
// array or an object gives an empty string, and a number gives its decimal text.
std::string ReadText(const Json::Value& v, const char* key, const char* missing = "") {
    if (!v.isMember(key))
        return missing;
    const Json::Value& x = v[key];
    if (x.isString())
        return x.asString();
    if (x.isBool())
        return x.asBool() ? "true" : "false";
    if (x.isNumeric())
        return x.asString();
    return {};
}
// A directory member name read as a decimal number: blanks and a sign, then digits.
int MemberCode(const std::string& name) {
    // Reading stops at the first character that is no digit, so "12a" gives 12, and a name without
    // leading digits gives 0. Names that give the same number share one map entry, and the one
    // read last wins.
    return static_cast<int>(std::strtol(name.c_str(), nullptr, 10));
}

// Fills everything of a full order except UniKey, which the caller has to keep or set itself. The
// callers differ in missingComment, the text used when the block has no Comment at all.
void ReadOrderKeys(const Json::Value& v, ZembaOrderRecord& o, const char* missingComment) {
    o.ZembaOrderState = ReadInt(v, "ZembaOrderState");
    o.CityIdFrom = ReadInt(v, "CityIdFrom");
    o.CityIdTo = ReadInt(v, "CityIdTo");
    o.StreetFrom = ReadText(v, "StreetFrom");
    o.AdditionalFrom = ReadText(v, "AdditionalFrom");
    o.LatitudeFrom = ReadReal(v, "LatitudeFrom");
    o.LongitudeFrom = ReadReal(v, "LongitudeFrom");
    o.StreetTo = ReadText(v, "StreetTo");
    o.AdditionalTo = ReadText(v, "AdditionalTo");
    o.LatitudeTo = ReadReal(v, "LatitudeTo");
    o.LongitudeTo = ReadReal(v, "LongitudeTo");
    o.CarrierType = ReadInt(v, "CarrierType");
    o.Price = ReadReal(v, "Price");
    o.ClientPhone = ReadText(v, "ClientPhone");
    o.PhoneId = ReadInt(v, "PhoneId");
    o.Comment = ReadText(v, "Comment", missingComment);
    o.CarDescription = ReadText(v, "CarDescription");
    o.CarGovNumber = ReadText(v, "CarGovNumber");
    o.CarCallNumber = ReadInt(v, "CarCallNumber");
    o.PreliminaryTime = ReadTime(v, "PreliminaryTime");
    o.Time0Km1Fixed2 = ReadInt(v, "Time0Km1Fixed2");
    o.StatusId = ReadInt(v, "StatusId");
    o.OrderId = ReadInt(v, "OrderId");
    o.WriteTime = ReadTime(v, "WriteTime");
    o.Publisher = ReadInt(v, "Publisher");
    o.Acceptor = ReadInt(v, "Acceptor");
    o.ServiceComission = ReadReal(v, "ServiceComission");
    o.PublisherComission = ReadReal(v, "PublisherComission");
    o.AcceptTime = ReadTime(v, "AcceptTime");
    o.TimeToLiveSec = ReadInt(v, "TimeToLiveSec");
    o.ToCarMin = ReadInt(v, "ToCarMin");
    o.SetCarInfoTime = ReadTime(v, "SetCarInfoTime");
}

// Touches only the fields a partial answer carries; the rest keep what the record held, so the
// caller passes a fresh one.
void ReadPartialKeys(const Json::Value& v, ZembaOrderRecord& o) {
    o.ZembaOrderState = ReadInt(v, "ZembaOrderState");
    o.Price = ReadReal(v, "Price");
    o.ClientPhone = ReadText(v, "ClientPhone");
    o.PhoneId = ReadInt(v, "PhoneId");
    o.CarDescription = ReadText(v, "CarDescription");
    o.CarGovNumber = ReadText(v, "CarGovNumber");
    o.CarCallNumber = ReadInt(v, "CarCallNumber");
    o.StatusId = ReadInt(v, "StatusId");
    o.OrderId = ReadInt(v, "OrderId");
    o.Acceptor = ReadInt(v, "Acceptor");
    o.AcceptTime = ReadTime(v, "AcceptTime");
    o.ServiceComission = ReadReal(v, "ServiceComission");
    o.PublisherComission = ReadReal(v, "PublisherComission");
}

void ReadTariffKeys(const Json::Value& v, ZembaTariffRecord& t) {
    t.Publisher = ReadInt(v, "Publisher");
    t.Acceptor = ReadInt(v, "Acceptor");
    t.CityId = ReadInt(v, "CityId");
    t.TariffId = ReadText(v, "TariffId");
    t.ServicePercent = ReadReal(v, "ServicePercent");
    t.ServiceFixed = ReadReal(v, "ServiceFixed");
    t.PublisherPercent = ReadReal(v, "PublisherPercent");
    t.PublisherFixed = ReadReal(v, "PublisherFixed");
    t.ServiceReturnForeit = ReadReal(v, "ServiceReturnForeit");
    t.PublisherReturnForeit = ReadReal(v, "PublisherReturnForeit");
    t.MinOrderPrice = ReadReal(v, "MinOrderPrice");
}

// A directory that is absent or no object gives an empty map. An entry whose value is neither text
// nor a boolean keeps its code with an empty name.
std::map<int, std::string> ReadNames(const Json::Value& dir) {
    std::map<int, std::string> out;
    if (!dir.isObject())
        return out;
    for (const std::string& name : dir.getMemberNames()) {
        const Json::Value& x = dir[name];
        out[MemberCode(name)] =
            x.isString() ? x.asString() : (x.isBool() ? (x.asBool() ? "true" : "false") : "");
    }
    return out;
}

// The map key comes from the member's name and ClientId from its body, and nothing here makes them
// agree. An entry that is no object still gets a default record under its code.
std::map<int, ZembaClientDbRecord> ReadClients(const Json::Value& dir) {
    std::map<int, ZembaClientDbRecord> out;
    if (!dir.isObject())
        return out;
    for (const std::string& name : dir.getMemberNames()) {
        const Json::Value& x = dir[name];
        ZembaClientDbRecord c;
        if (x.isObject()) {
            c.ClientId = ReadInt(x, "ClientId");
            c.FullName = ReadText(x, "FullName");
            c.ShortName = ReadText(x, "ShortName");
            c.LeaderName = ReadText(x, "LeaderName");
            c.Comment = ReadText(x, "Comment");
            c.TimeZone = ReadInt(x, "TimeZone");
            const Json::Value& cities = x["CityIdList"];
            // The cities are the member names of an object, their values being ignored; a list
            // sent as an array leaves CityIdList empty.
            if (cities.isObject())
                for (const std::string& city : cities.getMemberNames())
                    c.CityIdList.push_back(MemberCode(city));
        }
        out[MemberCode(name)] = std::move(c);
    }
    return out;
}

}  // namespace

TZembaClientBase::TZembaClientBase() = default;

TZembaClientBase::~TZembaClientBase() {
    // The owner destroys a client only once its thread has ended; a thread that overran
    // the program's stop is given up rather than left with a freed client.
    if (thread_.Joinable() && !thread_.Join(0))
        thread_.Detach();
    CloseSocket();
}

// Both pointers are borrowed and may be null, which turns off the shutdown check or the signal for
// new results. The connection thread reads them without a lock, so they are to be set before
// StartThread.
void TZembaClientBase::SetEvents(sys::Event* shutdown, sys::Event* data) {
    shutdown_ = shutdown;
    data_ = data;
}

// The counter belongs to the whole process, so a reset changes the numbering of every client, not
// just this one.
void TZembaClientBase::ResetCommandCounter(int next) {
    g_commandCounter = next;
}

// Gives the MD5 of the greeting's random text followed by the password, as 32 upper-case hex
// digits. The cp1251 conversion matters for letters outside ASCII, whose UTF-8 bytes would give
// another digest.
std::string TZembaClientBase::PassHash(const std::string& rndStr, const std::string& password) {
    const std::string bytes = ToCp1251(rndStr + password);
    unsigned char digest[16];
    sk::MD5Digest(bytes.size(), digest, bytes.data());
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        // The precision pads with a zero, so byte 10 becomes "0A"; two holds both digits and the
        // closing NUL.
        std::snprintf(two, sizeof two, "%2.2X", b);
        hex += two;
    }
    return hex;
}

std::string TZembaClientBase::WriteCommand(const Json::Value& command) {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        // An empty indentation keeps the command on one line, and emitUTF8 leaves Cyrillic letters
        // as they are instead of turning them into escapes.
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    // jsoncpp keeps an object's members ordered by name, byte by byte.
    return Json::writeString(builder, command) + "\n";
}

// Completes a command with its name, code and id, turns it into text and hands it to the
// connection thread. The caller gets the id back and can set it against the CommandId of a later
// result.
int TZembaClientBase::Queue(Json::Value& command, int code, const char* name, const char* logLine,
                            bool login) {
    command["CommandStr"] = name;
    command["CommandCode"] = code;
    int id = 0;
    {
        // The id is drawn and the command appended under one lock, so commands queued by different
        // threads stand in the order of their ids.
        std::lock_guard<std::mutex> g(lock_);
        id = login ? 0 : g_commandCounter.fetch_add(1);
        command["CommandId"] = id;
        std::string text = WriteCommand(command);
        Log(logLine);
        if (!login)
            commands_.push_back({id, code, std::move(text)});
    }
    // The connection thread may be inside the poll of RecvTextBlock, which also watches wake_;
    // this ends that wait early, so the command does not sit out the rest of it.
    wake_.Set();
    return id;
}

// Built apart from Queue, so the login never stands in commands_ and cannot be sent again from
// there. It needs the rndStr_ of the current connection, so ReadAuthBlock has to come first. Its
// id 0 lets ProcessIncomingBlock tell the login's answer from that of an ordinary GetDirectory.
std::string TZembaClientBase::LoginText() {
    Json::Value c(Json::objectValue);
    c["CommandStr"] = "DVZCommand_GetDirectory";
    c["CommandCode"] = 2;
    c["Login"] = login_;
    c["PassHash"] = PassHash(rndStr_, password_);
    c["CommandId"] = 0;
    Log("ZEMBA:Add GetDirectory");
    return WriteCommand(c);
}

int TZembaClientBase::InsertOrder(const ZembaOrderRecord& o) {
    Json::Value c(Json::objectValue);
    c["CityIdFrom"] = o.CityIdFrom;
    c["StreetFrom"] = o.StreetFrom;
    c["AdditionalFrom"] = o.AdditionalFrom;
    c["LatitudeFrom"] = static_cast<double>(o.LatitudeFrom);
    c["LongitudeFrom"] = static_cast<double>(o.LongitudeFrom);
    c["CityIdTo"] = o.CityIdTo;
    c["StreetTo"] = o.StreetTo;
    c["AdditionalTo"] = o.AdditionalTo;
    c["LatitudeTo"] = static_cast<double>(o.LatitudeTo);
    c["LongitudeTo"] = static_cast<double>(o.LongitudeTo);
    c["CarrierType"] = o.CarrierType;
    c["Price"] = static_cast<double>(o.Price);
    c["UniKey"] = o.UniKey;
    c["ClientPhone"] = o.ClientPhone;
    c["StatusId"] = o.StatusId;
    // Only the low 32 bits go out, matching the unsigned 32-bit reading in ReadTime; a time of -1
    // would be sent as 4294967295.
    c["PreliminaryTime"] =
        static_cast<Json::UInt>(static_cast<std::uint64_t>(o.PreliminaryTime) & 0xFFFFFFFFu);
    c["Time0Km1Fixed2"] = o.Time0Km1Fixed2;
    c["Comment"] = o.Comment;
    c["TimeToLiveSec"] = o.TimeToLiveSec;
    return Queue(c, 1, "DVZCommand_InsertOrder", "ZEMBA:Add InsertOrder");
}

// The same command as the login but without credentials and with an id from the counter. Unless
// that id is 0, its answer both refreshes the directories and reaches the caller as a result.
int TZembaClientBase::GetDirectory() {
    Json::Value c(Json::objectValue);
    return Queue(c, 2, "DVZCommand_GetDirectory", "ZEMBA:Add GetDirectory");
}

int TZembaClientBase::AcceptOrder(int orderId) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    return Queue(c, 3, "DVZCommand_AcceptOrder", "ZEMBA:Add AcceptOrder");
}

int TZembaClientBase::SetOrderStatus(int orderId, int statusId, float price) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    c["StatusId"] = statusId;
    c["Price"] = static_cast<double>(price);
    return Queue(c, 4, "DVZCommand_SetOrderStatus", "ZEMBA:Add DVZCommand_SetOrderStatus");
}

int TZembaClientBase::ReturnOrder(int orderId) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    return Queue(c, 6, "DVZCommand_ReturnOrder", "ZEMBA:Add ReturnMyOrder");
}

int TZembaClientBase::ForceReturnOrder(int orderId) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    return Queue(c, 7, "DVZCommand_ForceReturnOrder", "ZEMBA:Add DVZCommand_ForceReturnOrder");
}

int TZembaClientBase::AddCarDescription(int orderId, const std::string& fullDescription,
                                        const std::string& govNumber, int callNumber, int toCarMin) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    c["FullDescription"] = fullDescription;
    c["GovNumber"] = govNumber;
    c["CallNumber"] = callNumber;
    c["ToCarMin"] = toCarMin;
    return Queue(c, 8, "DVZCommand_AddCarDescription", "ZEMBA:Add DVZCommand_AddCarDescription");
}

int TZembaClientBase::GetTariffByPubisherAndAcceptor(int publisher, int acceptor, int cityId) {
    Json::Value c(Json::objectValue);
    c["Publisher"] = publisher;
    c["Acceptor"] = acceptor;
    c["CityId"] = cityId;
    return Queue(c, 9, "DVZCommand_GetTariffByPubisherAndAcceptor",
                 "ZEMBA:Add DVZCommand_GetTariffByPubisherAndAcceptor");
}

int TZembaClientBase::SetOrderNotifyMode(std::int64_t beginTime) {
    Json::Value c(Json::objectValue);
    c["Mode"] = 1;
    c["BeginTime"] = static_cast<Json::UInt>(static_cast<std::uint64_t>(beginTime) & 0xFFFFFFFFu);
    c["EndTime"] = static_cast<Json::UInt>(0);
    return Queue(c, 10, "DVZCommand_SetOrderNotifyMode", "ZEMBA:Add DVZCommand_SetOrderNotifyMode");
}

int TZembaClientBase::GetOrderPartialInfo(int orderId) {
    Json::Value c(Json::objectValue);
    c["OrderId"] = orderId;
    return Queue(c, 12, "DVZCommand_GetOrderPartialInfo", "ZEMBA:Add DVZCommand_GetOrderPartialInfo");
}

// Does not wait: with no result it returns false and leaves out as it was. Results come in the
// order they were queued; call it until it returns false, as one signal of data_ may stand for
// several.
bool TZembaClientBase::PopResult(ZembaResultRecord& out) {
    std::lock_guard<std::mutex> g(lock_);
    if (results_.empty())
        return false;
    out = std::move(results_.front());
    results_.pop_front();
    return true;
}

// Hands out a copy, so the caller can walk through it without the lock while a new directory
// replaces the original.
std::map<int, std::string> TZembaClientBase::SnapshotCityDirectory() const {
    std::lock_guard<std::mutex> g(lock_);
    return cities_;
}
std::map<int, std::string> TZembaClientBase::SnapshotCarrierTypeDirectory() const {
    std::lock_guard<std::mutex> g(lock_);
    return carrierTypes_;
}
std::map<int, ZembaClientDbRecord> TZembaClientBase::SnapshotClientDbDirectory() const {
    std::lock_guard<std::mutex> g(lock_);
    return clients_;
}
// Counts the command being sent as well, because RunSession removes it only after the send; a
// waiting stop marker counts too.
std::size_t TZembaClientBase::QueuedCommands() const {
    std::lock_guard<std::mutex> g(lock_);
    return commands_.size();
}
std::size_t TZembaClientBase::QueuedResults() const {
    std::lock_guard<std::mutex> g(lock_);
    return results_.size();
}

// Turns one block into a result record: the common fields first, then those that its reason calls
// for. A block that is no JSON object returns an error, on which RunSession drops the connection.
int TZembaClientBase::ProcessIncomingBlock(const std::string& block) {
    Json::Value v;
    if (!sk::ParseOutsideJson(block, v) || !v.isObject()) {
        Log("ZEMBA:~JSON parsing not success");
        return kZembaBadBlock;
    }
    ZembaResultRecord r;
    r.reason = ReadInt(v, "reason");
    r.CommandId = ReadInt(v, "CommandId");
    r.CommandCode = ReadInt(v, "CommandCode");
    r.Num = ReadInt(v, "Num");
    r.ErrorString = ReadText(v, "ErrorString");
    r.OperationStatus = ReadInt(v, "OperationStatus");
    // Read before the switch for the reasons that leave the order alone. The cases that start a
    // fresh order lose this value, except reason 10, which carries it over.
    r.order.UniKey = ReadInt(v, "UniKey");
    switch (r.reason) {
        case 2: {
            // All four directories are parsed before the lock is taken, so other threads wait only
            // for the moves. Each one is replaced whole, so a directory absent from this block
            // becomes empty.
            auto carriers = ReadNames(v["CarrierTypeDirectory"]);
            auto statuses = ReadNames(v["OrderStatusDirectory"]);
            auto cities = ReadNames(v["CityDirectory"]);
            auto clients = ReadClients(v["ClientDbDirectory"]);
            std::lock_guard<std::mutex> g(lock_);
            carrierTypes_ = std::move(carriers);
            orderStatuses_ = std::move(statuses);
            cities_ = std::move(cities);
            clients_ = std::move(clients);
            break;
        }
        case 3:
        case 5:
            r.order = ZembaOrderRecord{};
            ReadOrderKeys(v, r.order, "");
            break;
        case 4:
        case 6:
            r.order = ZembaOrderRecord{};
            r.order.OrderId = ReadInt(v, "OrderId");
            break;
        case 9:
            ReadTariffKeys(v, r.tariff);
            break;
        case 10: {
            // The fresh order would wipe UniKey and ReadOrderKeys does not read it, so it is saved
            // and put back. Here an absent Comment reads as "0", where reasons 3 and 5 give an
            // empty text.
            const int key = r.order.UniKey;
            r.order = ZembaOrderRecord{};
            r.order.UniKey = key;
            ReadOrderKeys(v, r.order, "0");
            break;
        }
        case 11:
            r.order = ZembaOrderRecord{};
            ReadPartialKeys(v, r.order);
            break;
        default:
            break;
    }
    // ReadInt gives 0 for an absent OperationStatus, so a block without one also marks the client
    // as connected.
    if (r.OperationStatus == 0)
        connected_ = true;
    // No caller queued the login, so its good answer ends here with the directories stored. A
    // refused login has another OperationStatus and goes on into the results, where the caller can
    // see it.
    if (r.reason == 2 && r.CommandId == 0 && r.OperationStatus == 0)
        return kZembaOk;
    {
        std::lock_guard<std::mutex> g(lock_);
        results_.push_back(std::move(r));
    }
    // Signalled after the record is in the queue and the lock is released, so whoever wakes finds
    // the result there.
    if (data_)
        data_->Set();
    return kZembaOk;
}

// ---- the connection thread ----------------------------------------------------------------

bool TZembaClientBase::StartThread() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // The session works from these copies, so a later change of Settings counts only from the
        // next StartThread.
        address_ = Settings.ServerAddress;
        port_ = Settings.ServerPort;
        login_ = Settings.UserName;
        password_ = Settings.UserPassword;
    }
    if (threadStarted_)
        StopThread();
    // Has to follow StopThread, which sets the flag; with the flag still set the new thread would
    // end before its login.
    stopAsked_ = false;
    Log("ZEMBA:start thread");
    threadStarted_ = thread_.Start([this] { CallBackThread(); }, "zemba");
    return true;
}

void TZembaClientBase::RequestStop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        Log("ZEMBA:Add disconnect");
        // The marker goes to the front and so overtakes the waiting commands. TakeStopMarker then
        // clears the queue, and commands not yet sent are dropped.
        commands_.push_front({g_commandCounter.load(), 0, kZembaStopMarker});
    }
    // The flag serves the waits that do not look at the queue, namely the one for the greeting and
    // the pause between connections. The wake-up comes last, so a woken thread finds both the
    // marker and the flag.
    stopAsked_ = true;
    wake_.Set();
}

// Only looks, without asking the thread to stop or waiting for it; a thread that has finished is
// joined on the way.
bool TZembaClientBase::ThreadEnded() {
    if (!threadStarted_)
        return true;
    if (thread_.Running())
        return false;
    thread_.Join(0);
    return true;
}

void TZembaClientBase::StopThread() {
    RequestStop();
    if (!threadStarted_)
        return;
    // The connection thread cannot join itself. Called from there, the request is left standing
    // and the session ends when it next looks at the queue or the flag.
    if (thread_.Id() == std::this_thread::get_id())
        return;
    Log("ZEMBA:wait thread");
    if (thread_.Join(20000)) {
        Log("ZEMBA:wait thread success");
        // Cleared only after a successful join. After a timeout it stays set, so ThreadEnded can
        // still tell when the thread finishes.
        threadStarted_ = false;
    } else {
        Log("ZEMBA:wait thread fail");
    }
}

bool TZembaClientBase::StopAsked() const {
    return stopAsked_.load();
}

// The answer tells whether a stop or shutdown is pending, not what ended the wait: a newly queued
// command also sets wake_, and then the result is false. The check before waiting catches a
// request that came earlier.
bool TZembaClientBase::WaitShutdownOrStop(int ms) {
    if (StopAsked() || (shutdown_ && shutdown_->IsSet()))
        return true;
    std::vector<sys::Waitable*> handles{&wake_};
    if (shutdown_)
        handles.push_back(shutdown_);
    sys::WaitForAny(handles, ms);
    return StopAsked() || (shutdown_ && shutdown_->IsSet());
}

bool TZembaClientBase::PauseBeforeReconnect() {
    // The steady clock keeps a change of the system time from stretching or cutting the pause;
    // PauseClockMs replaces it when set.
    const auto now = [this]() -> std::int64_t {
        if (PauseClockMs)
            return PauseClockMs();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t start = now();
    bool stopped = false;
    for (;;) {
        // The wake-up is read afresh each round: commands queued meanwhile stay queued for
        // the next connection, whose loop looks at the queue itself.
        wake_.Reset();
        // Counted from the start of the pause, so wake-ups do not prolong it. With a pause of 5000
        // ms and a command queued after 1200 ms, the next round waits for the remaining 3800.
        const std::int64_t left = ReconnectPauseMs - (now() - start);
        if (left <= 0)
            break;
        pauseLeftMs_ = static_cast<int>(left);
        // The flags are checked again after the Reset above, so a stop whose wake-up was just
        // cleared is still noticed.
        if (WaitShutdownOrStop(static_cast<int>(left))) {
            stopped = true;
            break;
        }
    }
    // -1 stands for no pause in progress.
    pauseLeftMs_ = -1;
    return stopped;
}

// Acts only when the marker heads the queue, and otherwise changes nothing. The stop is reported
// as a result with the marker's id, and everything queued behind the marker is discarded.
bool TZembaClientBase::TakeStopMarker() {
    ZembaResultRecord r;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (commands_.empty() || commands_.front().text != kZembaStopMarker)
            return false;
        r.CommandId = commands_.front().CommandId;
        r.ErrorString = "ZEMBA: disconnect success";
        results_.push_back(std::move(r));
        commands_.clear();
    }
    return true;
}

// Setting -1 makes a second call harmless; without it a repeated close could hit a descriptor
// whose number has been given out again.
void TZembaClientBase::CloseSocket() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

void TZembaClientBase::CallBackThread() {
    Log("ZEMBA:>>CallBackThread");
    for (;;) {
        Log("ZEMBA:>> in thread");
        // Whatever a peer's block makes the session throw ends this connection as a block
        // that cannot be read does, never the process; the next connection follows.
        int status = kZembaBadBlock;
        try {
            status = RunSession();
        } catch (const std::exception& e) {
            Log(std::string("ZEMBA: session failed: ") + e.what());
        } catch (...) {
            Log("ZEMBA: session failed");
        }
        Log("ZEMBA:<< in thread");
        CloseSocket();
        connected_ = false;
        // Half a block left from the old connection would otherwise be joined to the front of the
        // next greeting and spoil it.
        recvBuffer_.clear();
        // RunSession returns kZembaOk only for a stop or shutdown; every other status leads to the
        // pause and a new connection.
        if (status == kZembaOk)
            break;
        if (PauseBeforeReconnect()) {
            // No session is running to take the marker, so it is taken here. After a mere shutdown
            // there is usually none, and the call does nothing.
            TakeStopMarker();
            break;
        }
    }
    Log("ZEMBA:<<CallBackThread");
}

int TZembaClientBase::ConnectToDB() {
    Log("ZEMBA: Try Connect");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_ & 0xFFFF));
    // An address made only of digits, dots and blanks is parsed directly once its blanks are
    // removed, and is never looked up as a name. An empty one takes the lookup branch.
    bool dotted = !address_.empty();
    for (char ch : address_)
        dotted = dotted && (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == ' ');
    if (dotted) {
        std::string a;
        for (char ch : address_)
            if (ch != ' ')
                a += ch;
        if (inet_pton(AF_INET, a.c_str(), &addr.sin_addr) != 1) {
            Log("ZEMBA: ConnectToDB - DVZStatus_ConnectError");
            return kZembaConnectError;
        }
    } else {
        addrinfo hints{};
        // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid; the first
        // address found is used.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(address_.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) {
            Log("ZEMBA: host not found " + address_);
            Log("ZEMBA: ConnectToDB - DVZStatus_ConnectError");
            return kZembaConnectError;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        freeaddrinfo(res);
    }
    // The error returns from here on leave the socket open, and CallBackThread closes it after the
    // session. SOCK_CLOEXEC keeps it from programs the process may start.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        Log("ZEMBA: ConnectToDB - DVZStatus_ConnectError");
        return kZembaConnectError;
    }
    Log("ZEMBA: socket ok");
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Log("ZEMBA: ConnectToDB - DVZStatus_ConnectError");
        return kZembaConnectError;
    }
    Log("ZEMBA:connect ok");
    // Switched only after connect, which while blocking gives its final outcome at once. From here
    // on send and recv return immediately, and the waiting is done in poll.
    const int flags = fcntl(socket_, F_GETFL, 0);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        Log("ZEMBA: ConnectToDB - DVZStatus_IOCtlSocketError");
        return kZembaIOCtlError;
    }
    Log("ZEMBA: ioctlsocket ok");
    return kZembaOk;
}

// Sends the whole block or returns an error; a block sent in part is not continued, as the session
// ends on that error.
int TZembaClientBase::SendTextBlock(const std::string& text) {
    Log("ZEMBA:~~>SendTextBlock");
    std::string bytes = text;
    // Every block ends with byte 8 and a NUL. Appending to a std::string counts the NUL in its
    // size, so it is sent too.
    bytes += '\x08';
    bytes += '\0';
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so done moves on by what was taken. MSG_NOSIGNAL
        // makes a closed connection return an error instead of raising SIGPIPE, which by default
        // would end the process.
        const ssize_t n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{socket_, POLLOUT, 0};
            // Waits up to 10 seconds for room in the send buffer; if none appears, the block
            // counts as failed.
            if (::poll(&p, 1, 10000) > 0)
                continue;
        }
        Log("ZEMBA:~~<SendTextBlock - DVZStatus_SendError");
        return kZembaSendError;
    }
    Log("ZEMBA:~~<SendTextBlock - DVZStatus_Ok");
    return kZembaOk;
}

// Yields at most one block per call, after at most one wait of a second and one recv. More blocks
// from the same recv stay in recvBuffer_ for the next calls, and without a whole block the status
// tells an empty buffer from an unfinished block.
int TZembaClientBase::RecvTextBlock(std::string& block) {
    block.clear();
    if (socket_ < 0)
        return kZembaNoSocket;
    // A block already received waits for nobody.
    if (recvBuffer_.find('\x08') == std::string::npos) {
        pollfd p[2] = {{socket_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        const int r = ::poll(p, 2, 1000);
        if (r < 0 && errno != EINTR) {
            Log("ZEMBA:socket error");
            return kZembaNoSocket;
        }
        if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[1024];
            const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
            // A non-blocking recv may still find nothing after poll. Then n is -1, the loop below
            // adds nothing and the buffer is judged as it stands.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Log("ZEMBA: recv error");
                return kZembaRecvError;
            }
            if (n == 0) {
                Log("ZEMBA: connection reset by peer");
                return kZembaRecvError;
            }
            // The NUL that follows a block's end is padding; no block is lost behind it.
            for (ssize_t i = 0; i < n; ++i)
                if (buf[i] != '\0')
                    recvBuffer_ += buf[i];
        }
    }
    if (recvBuffer_.empty())
        return kZembaNothing;
    Log("ZEMBA:RecvBuffer.length()=" + std::to_string(recvBuffer_.size()));
    const std::size_t n = recvBuffer_.find('\x08');
    if (n == std::string::npos) {
        // Tested only when no block end is found, so a peer that never ends its block cannot make
        // the buffer grow without limit.
        if (recvBuffer_.size() >= kMaxRecvBuffer) {
            Log("ZEMBA: RecvBuffer over " + std::to_string(kMaxRecvBuffer) + " bytes without a block end");
            return kZembaOverflow;
        }
        return kZembaIncomplete;
    }
    Log("ZEMBA:!!! p. n=" + std::to_string(n));
    // With "ab", the end byte and "cd" in the buffer, n is 2: block gets "ab", the first 3 bytes
    // are erased and "cd" waits for its own end.
    block = recvBuffer_.substr(0, n);
    if (n + 1 < recvBuffer_.size()) {
        recvBuffer_.erase(0, n + 1);
        Log("ZEMBA:!RecvBuffer-n");
    } else {
        recvBuffer_.clear();
        Log("ZEMBA:!RecvBuffer=''");
    }
    return kZembaOk;
}

// Reads until the first whole block, which must be the greeting, and keeps its RndStr for the
// login. It also returns kZembaOk when a stop or shutdown cuts the wait short; rndStr_ is then not
// renewed, so RunSession checks for a stop before logging in.
int TZembaClientBase::ReadAuthBlock() {
    std::string block;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GreetingWaitMs.load());
    for (;;) {
        if (StopAsked() || (shutdown_ && shutdown_->IsSet()))
            return kZembaOk;
        // Tested between reads, so the limit can be overrun by about the one second that
        // RecvTextBlock may wait.
        if (std::chrono::steady_clock::now() >= end) {
            Log("ZEMBA: no greeting within " + std::to_string(GreetingWaitMs.load() / 1000) + " s");
            return kZembaNoGreeting;
        }
        wake_.Reset();
        const int status = RecvTextBlock(block);
        // Only a negative status ends the wait; an empty or unfinished buffer leads to another
        // round.
        if (status < 0) {
            Log("ZEMBA: JSON read block 1 not success");
            return status;
        }
        if (status == kZembaOk)
            break;
    }
    Json::Value v;
    if (!sk::ParseOutsideJson(block, v) || !v.isObject()) {
        Log("ZEMBA: JSON parsing 1 not success");
        return kZembaBadBlock;
    }
    // Tested by type as well as value, so an absent reason or the text "1" is refused.
    if (!v["reason"].isIntegral() || v["reason"].asInt() != 1) {
        Log("ZEMBA: No autent block");
        return kZembaBadBlock;
    }
    rndStr_ = ReadText(v, "RndStr");
    return kZembaOk;
}

int TZembaClientBase::RunSession() {
    int status = ConnectToDB();
    if (status != kZembaOk)
        return status;
    status = ReadAuthBlock();
    if (status != kZembaOk)
        return status;
    if (StopAsked() || (shutdown_ && shutdown_->IsSet())) {
        TakeStopMarker();
        return kZembaOk;
    }
    // The login goes first: a server that checks logins refuses whatever comes before it.
    // The commands still queued from the last connection follow it.
    status = SendTextBlock(LoginText());
    if (status != kZembaOk)
        return status;
    std::string block;
    for (;;) {
        // Cleared before the look at the queue. A command added after that look sets wake_ again
        // and ends the poll; cleared afterwards, its signal could be lost and the command would
        // wait out the poll.
        wake_.Reset();
        std::optional<ZembaCommandRecord> first;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!commands_.empty())
                first = commands_.front();
        }
        if (!first) {
            // Shutdown is looked at only once the queue is empty, so waiting commands still go out
            // first; a stop marker, by contrast, goes ahead of them.
            if (shutdown_ && shutdown_->IsSet())
                return kZembaOk;
            status = RecvTextBlock(block);
            if (status < 0) {
                Log("ZEMBA:Status=" + std::to_string(status));
                return status;
            }
            if (status == kZembaOk) {
                status = ProcessIncomingBlock(block);
                if (status < 0)
                    return status;
            } else if (status == kZembaNothing) {
                if (shutdown_ && shutdown_->IsSet())
                    return kZembaOk;
            }
            continue;
        }
        if (first->text == kZembaStopMarker) {
            TakeStopMarker();
            return kZembaOk;
        }
        // If this fails the command is still at the head of the queue and is sent again after the
        // next login.
        status = SendTextBlock(first->text);
        if (status != kZembaOk)
            return status;
        {
            // Sent once: it leaves the queue whatever the answer.
            std::lock_guard<std::mutex> g(lock_);
            // RequestStop may have put its marker in front during the send. The comparison then
            // fails and the marker stays for the next round, where it also clears the command
            // already sent.
            if (!commands_.empty() && commands_.front().CommandId == first->CommandId &&
                commands_.front().text == first->text)
                commands_.pop_front();
        }
        // One read after each send keeps incoming blocks moving while the queue is long. The block
        // need not answer this command; with none ready, the loop simply goes on.
        status = RecvTextBlock(block);
        if (status < 0)
            return status;
        if (status == kZembaOk) {
            status = ProcessIncomingBlock(block);
            if (status < 0)
                return status;
        }
    }
}

}  // namespace mobgate
