/*
 * Loads the devices from the database and feeds them the SMS that wait there. Start sets up the
 * database, builds devices from the enabled rows and then starts a thread that fetches on a timer.
 * Each fetch picks a device for a waiting SMS, splits the text into parts and pushes them to it;
 * states go back through queued writes. handedOut_ remembers SMS given away whose new state may
 * not show in the database yet. devicesLock_ guards Devices and is taken before handedLock_. Stop
 * ends the fetch thread first, then the devices, then the database.
 */
#include "textgate/engine/gsm_ports.h"

#include <chrono>
#include <thread>

#include "database/database.h"
#include "database/procedures/codes/P_SMS_GSM.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/service_host.h"
#include "textgate/device/com_port.h"
#include "textgate/device/sms_calls.h"
#include "textgate/device/voip_server.h"
#include "textgate/pdu/pdu_codec.h"
#include "textgate/smpp/smpp_server.h"

namespace textgate {

int g_fetchDueMs = 10000;
// 0 means that the period comes from Settings.GetNewSMSTimeInterval, given in seconds.
int g_fetchPeriodMs = 0;

namespace {

constexpr int kMaxParts = 6;
// UTF-16 units of one part: 140 octets of user data, less the six of the header.
constexpr int kUnitsAlone = 70;
constexpr int kUnitsWithHeader = 67;

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

// Reads one DeviceState row; throws DbError for a NULL where the row must have a value.
DeviceRow ReadRow(const db::Recordset& rs) {
    // One NULL here fails the whole load in LoadDevices.
    auto required = [&](const char* column) -> const db::Value& {
        const db::Value& v = rs[column];
        if (v.isNull())
            throw db::DbError(std::string("DeviceState.") + column + " is NULL");
        return v;
    };
    auto text = [&](const char* column) {
        return rs.hasColumn(column) ? rs[column].asText() : std::string();
    };
    // A missing column and a NULL both give the default, so a table without the SMPP columns still
    // loads.
    auto optional = [&](const char* column, int def) {
        return !rs.hasColumn(column) || rs[column].isNull() ? def : rs[column].asInt32();
    };
    DeviceRow r;
    r.isEnabled = true;
    r.DeviceType = required("DeviceType").asInt32();
    r.UniKey = required("UniKey").asInt32();
    r.MaxSmsLength = required("MaxSmsLength").asInt32();
    r.SMSRepeatAfterError = required("SMSRepeatAfterError").asInt32();
    r.SendGSMCommandTimeInterval = required("SendGSMCommandTimeInterval").asInt32();
    r.BaudRate = required("BaudRate").asInt32();
    r.CheckNewSMSRate = required("CheckNewSMSRate").asInt32();
    r.TimeOut = required("TimeOut").asInt32();
    r.StatusReportRequest = required("StatusReportRequest").asBool();
    r.serviceCenterAddress = text("serviceCenterAddress");
    r.DataLog = required("DataLog").asBool();
    r.SMSRecieveOnly = required("SMSRecieveOnly").asBool();
    r.InitCommand = text("InitCommand");
    r.ServerPort = required("ServerPort").asInt32();
    r.ServerAddress = text("ServerAddress");
    r.PortName = text("PortName");
    r.ModuleNumber = required("ModuleNumber").asInt32();
    r.COMPortName = text("COMPortName");
    r.ServerUserName = text("ServerUserName");
    r.ServerPassword = text("ServerPassword");
    r.DeviceName = text("DeviceName");
    r.src_addr = text("src_addr");
    r.SMSMask = text("SMSMask");
    r.SMPPSourceTon = optional("SMPPSourceTon", 5);
    r.SMPPSourceNPI = optional("SMPPSourceNPI", 0);
    r.SMPPDestNPI = optional("SMPPDestNPI", 1);
    r.SMPPDestTon = optional("SMPPDestTon", 1);
    r.SMPPBindType = optional("SMPPBindType", 0);
    r.SMPPEnquireLink = optional("SMPPEnquireLink", 55);
    r.SMPPWindow = optional("SMPPWindow", 1);
    if (r.SMPPWindow < 1)
        r.SMPPWindow = 1;
    return r;
}

}  // namespace

// Splits by UTF-16 units, as they are what fills a part, and returns commands that all carry the
// same key and reference. With maxLength 160, 150 units exceed 70, so parts of 67, 67 and 16
// result; 70 units stay one part. The reference belongs to the caller and is moved on here.
SplitResult SplitSms(int key, const std::string& text, const std::string& phone, const std::string& smppName,
                     int maxLength, std::uint8_t& reference) {
    SplitResult result;
    const std::u16string units = pdu::utf8ToUtf16(text);
    const int n = static_cast<int>(units.size());
    int per = std::min(maxLength, kUnitsAlone);
    if (n > per)
        per = std::min(maxLength, kUnitsWithHeader);
    // With 1, a cut behind a high surrogate would bring len to 0 and the loop would not advance.
    per = std::max(per, 2);  // room for a surrogate pair
    std::vector<std::u16string> pieces;
    for (int at = 0; at < n;) {
        int len = std::min(per, n - at);
        // A pair is not torn: if units 66 and 67 (from 0) form one, the first part takes 66 units
        // and the pair opens the next.
        if (at + len < n && IsHighSurrogate(units[static_cast<std::size_t>(at + len - 1)]))
            --len;
        pieces.push_back(units.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(len)));
        at += len;
    }
    // An empty text still gives one empty part, so the SMS is sent and gets its state; its
    // PartCount is 0.
    if (pieces.empty())
        pieces.emplace_back();
    if (static_cast<int>(pieces.size()) > kMaxParts) {
        pieces.resize(kMaxParts);
        result.cut = true;
    }
    const int count = text.empty() ? 0 : static_cast<int>(pieces.size());
    // Counting up from 253 gives 254, which becomes 1 at the next call.
    if (reference == 254)
        reference = 1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        DeviceCommand c;
        c.UniKey = key;
        c.Kind = kSmsPart;
        c.Text = pdu::utf16ToUtf8(pieces[i]);
        c.SmppName = smppName;
        c.Phone = phone;
        c.KeyText = std::to_string(key);
        c.Reference = reference;
        c.PartCount = static_cast<std::uint8_t>(count);
        c.PartNumber = static_cast<std::uint8_t>(i + 1);
        c.SequenceNumber = static_cast<std::uint32_t>(key);
        result.parts.push_back(std::move(c));
    }
    // Only a multi-part SMS uses up a reference; the next one must differ, or a receiver could
    // join parts of two messages.
    if (result.parts.size() >= 2)
        ++reference;
    return result;
}

GSMPorts::GSMPorts() = default;

GSMPorts::~GSMPorts() {
    StopDevices();
}

void GSMPorts::SetRepaint(std::function<void()> repaint) {
    repaint_.Attach(std::move(repaint));
}

void GSMPorts::Repaint() {
    repaint_.Request();
}

void GSMPorts::QueueWrite(db::Call call) {
    sk::Sql().SendCommandToDataBase(std::move(call));
}

// Runs the call on the caller's thread, unlike QueueWrite, because the device needs to know that
// the SMS is stored before it deletes it from the modem.
bool GSMPorts::StoreNow(db::Call& call) {
    return sk::Sql().RunLoader("StoreReceivedSMS", "SQL: ", [&](db::Connection& c) { c.execute(call); });
}

std::vector<Lamp> GSMPorts::Lamps(std::size_t count) {
    std::vector<Lamp> lamps(count, Lamp::kEmpty);
    std::unique_lock<std::mutex> g(devicesLock_, std::try_to_lock);
    // A table being rebuilt shows as it was last painted; the next repaint shows it new.
    if (!g.owns_lock())
        return lamps;
    for (std::size_t i = 0; i < count && i < Devices.size(); ++i) {
        const Device& d = *Devices[i];
        lamps[i] = !d.IsOpen ? Lamp::kClosed : d.NotReady ? Lamp::kNotReady : Lamp::kReady;
    }
    return lamps;
}

// The order matters: the settings must be in place before the schema check and SqlInit, and the
// fetch thread starts last, when Devices is filled.
bool GSMPorts::Start() {
    sk::WriteLog("PROGRAM: starting...", 0);
    sk::SetAdvancedLog(Settings.AdvancedLog);
    sk::SqlSettings sql = sk::SqlSettings::FromIni(Settings);
    sql.knownSchemaLevel = db::HighestLevel(dorvik::database::SchemaFiles());
    sql.productVersion = dorvik::database::ProductVersion();
    sk::Sql().SetSettings(sql);
    sk::Sql().SetScheduledReconnect(false);
    sk::Sql().SetShutdownEvent(&exit_);
    // A database this program must not serve stops the start with the reason.
    if (const std::string problem = sk::Sql().SchemaRefusal(); !problem.empty()) {
        sk::ReportStartProblem(problem + "; the program does not start");
        return false;
    }
    if (!sk::Sql().SqlInit())
        return false;
    // A failed load is tried again each second until it succeeds or exit_ is set.
    while (!LoadDevices()) {
        if (exit_.Wait(1000))
            return false;
    }
    if (sk::Sql().SqlMainConnection() == nullptr)
        return false;
    if (!fetchThread_.Start([this] { GetSMSThread(); }, "textgate-fetch")) {
        sk::WriteLog("PROGRAM: Невозможно создать основной поток для обслуживания очередей", 0);
        return false;
    }
    return true;
}

// False leaves Devices untouched, so Start may call again. Rows of an unknown type or beyond
// kMaxDevices are skipped and do not make it fail.
bool GSMPorts::LoadDevices() {
    db::Recordset rs;
    if (!sk::Sql().RunLoader("LoadDevices", "SQL: ", [&](db::Connection& c) {
            rs = c.query("SELECT * FROM DeviceState ORDER BY Pos, UniKey");
        }))
        return false;
    // Every row is read before any device starts, so a bad row never leaves half a table
    // behind for the next attempt to load twice.
    std::vector<DeviceRow> rows;
    try {
        for (rs.first(); !rs.eof(); rs.next()) {
            // Checked before ReadRow, so a NULL in another column of a disabled row does no harm.
            const db::Value& enabled = rs["isEnabled"];
            if (enabled.isNull() || !enabled.asBool())
                continue;
            DeviceRow row = ReadRow(rs);
            if (row.DeviceType < kSerialModem || row.DeviceType > kSmppCentre)
                continue;
            if (static_cast<int>(rows.size()) == kMaxDevices) {
                sk::WriteLog("SQL: более " + std::to_string(kMaxDevices) + " устройств, устройство " +
                                 std::to_string(row.UniKey) + " не загружено",
                             0);
                continue;
            }
            rows.push_back(std::move(row));
        }
    } catch (const db::DbError& e) {
        sk::WriteLog(std::string("SQL: ") + e.what(), 0);
        return false;
    }
    std::lock_guard<std::mutex> g(devicesLock_);
    for (const DeviceRow& row : rows) {
        std::unique_ptr<Device> d;
        switch (row.DeviceType) {
            case kSerialModem:
                d = std::make_unique<k_COM_port>(row, *this);
                break;
            case kNetworkGateway:
                d = std::make_unique<k_voip_server>(row, *this);
                break;
            default:
                d = std::make_unique<k_smpp_server>(row, *this);
                break;
        }
        // Such a device is still started: it can receive, and GetNewSMSFromDataBase passes it over
        // when sending.
        if (row.MaxSmsLength < 1 && !row.SMSRecieveOnly)
            sk::WriteLog("SQL: устройство " + row.PortName + ": MaxSmsLength " +
                             std::to_string(row.MaxSmsLength) + " - SMS для отправки не выдаются",
                         0);
        // Init goes first: k_voip_server::StartThread counts on the row's state being written by
        // then.
        d->Init();
        d->StartThread();
        Devices.push_back(std::move(d));
    }
    sk::WriteLog("SQL: channel update:" + std::to_string(Devices.size()), 1);
    return true;
}

// Forgets a key, so that the SMS may be handed out again if the database still shows it waiting.
void GSMPorts::SmsReleased(int key) {
    std::lock_guard<std::mutex> g(handedLock_);
    handedOut_.erase(key);
}

// Walks Devices without a lock of its own, so the caller must hold devicesLock_.
bool GSMPorts::IsSmsQueued(int key) {
    for (auto& d : Devices)
        if (d->IsSmsQueued(key))
            return true;
    return false;
}

void GSMPorts::GetSMSThread() {
    sk::PrepareCrashStackForThread();
    sys::WaitableTimer timer;
    // Widened before the multiplication, so a long interval in seconds does not overflow int.
    const std::int64_t period = g_fetchPeriodMs > 0
                                    ? g_fetchPeriodMs
                                    : static_cast<std::int64_t>(Settings.GetNewSMSTimeInterval) * 1000;
    if (!timer.Set(g_fetchDueMs, period))
        sk::WriteLog("PROGRAM: cannot SetWaitableTimer for SQL", 0);
    for (;;) {
        const int index = sys::WaitForAny({&timer, &exit_}, sys::kInfinite);
        if (index != 0)
            break;
        GetNewSMSFromDataBase();
    }
    sk::WriteLog("PROGRAM: GetSMSThread finish", 0);
}

// One fetch: reads the waiting rows, brings handedOut_ up to date with them, then gives each
// remaining row to the first device that can take it. A row is passed over if it was handed out
// before or is still in a device's queue, and is only marked if it has expired.
void GSMPorts::GetNewSMSFromDataBase() {
    sk::WriteLog("PROGRAM: GetNewSMSFromDataBase", 1);
    {
        std::lock_guard<std::mutex> g(devicesLock_);
        bool anySender = false;
        for (auto& d : Devices) anySender = anySender || !d->row.SMSRecieveOnly;
        if (!anySender)
            return;
    }
    // The rows are read first and the lock of the connection given up before any device's
    // queue lock is taken: a device stores received SMS through the same connection.
    db::Recordset rs;
    if (!sk::Sql().RunLoader("GetNewSMSFromDataBase", "SQL: ", [&](db::Connection& c) {
            db::Call call("P_SMS_GSM");
            call.set("@R", proc::P_SMS_GSM::Waiting);
            rs = c.open(call);
        }))
        return;
    std::lock_guard<std::mutex> g(devicesLock_);
    {
        std::lock_guard<std::mutex> h(handedLock_);
        std::set<int> stillWaiting;
        // With {5, 8} handed out and rows 8 and 9 waiting, {8} is kept: 5 is forgotten and 9 was
        // not given out yet.
        for (rs.first(); !rs.eof(); rs.next())
            if (handedOut_.count(rs["UniKey"].asInt32()))
                stillWaiting.insert(rs["UniKey"].asInt32());
        // A row the queue no longer shows waiting has its state written: it is forgotten.
        handedOut_.swap(stillWaiting);
    }
    for (rs.first(); !rs.eof() && !exit_.IsSet(); rs.next()) {
        const int key = rs["UniKey"].asInt32();
        {
            // The kTaken write may still be queued, so the row can look waiting although a device
            // has the SMS; without this check it could be sent twice.
            std::lock_guard<std::mutex> h(handedLock_);
            if (handedOut_.count(key))
                continue;
        }
        if (IsSmsQueued(key))
            continue;
        if (rs["TTL"].asBool()) {
            sk::WriteLog("SQL: Получено из БД просроченное SMS", 1);
            QueueWrite(calls::SetSmsState(key, calls::kExpired));
            continue;
        }
        const std::string phone = rs["Phone"].asText();
        if (phone.empty())
            continue;
        const int channel = rs["Channel"].asInt32();
        Device* chosen = nullptr;
        bool maskMiss = false;
        // Devices stand in table order (Pos, then UniKey), so the first usable one wins and later
        // ones serve as overflow.
        for (auto& d : Devices) {
            if (!d->IsOpen || d->NotReady || d->row.SMSRecieveOnly || d->row.MaxSmsLength < 1)
                continue;
            if (d->QueuedSmsCount() > Settings.SMSinQueue)
                continue;
            if (channel != 0) {
                // A non-zero channel names the device by its UniKey, and the mask is not asked.
                if (d->row.UniKey != channel)
                    continue;
            } else if (!d->MatchesSMSMask(phone)) {
                maskMiss = true;
                continue;
            }
            chosen = d.get();
            break;
        }
        if (chosen == nullptr) {
            // Set only if an open, ready device with room refused the phone. If all were closed,
            // busy or not ready, no state is written and the row is tried again at the next fetch.
            if (maskMiss) {
                sk::WriteLog("SQL: Переводим SMS в статус нет устройства для отправки: " + phone, 1);
                QueueWrite(calls::SetSmsState(key, calls::kNoDevice));
            }
            sk::WriteLog("GSMPorts: not found", 1);
            continue;
        }
        sk::WriteLog("SQL: Получено из БД новое SMS для отправки на номер: " + phone, 1);
        SplitResult split = SplitSms(key, rs["SmsText"].asText(), phone, rs["SMPP_name"].asText(),
                                     chosen->row.MaxSmsLength, ConcatReference);
        if (split.cut)
            sk::WriteLog("SQL: SMS " + std::to_string(key) + " длиннее шести частей, отправлены первые шесть",
                         0);
        {
            std::lock_guard<std::mutex> h(handedLock_);
            // Recorded before the parts are pushed, so a SmsReleased that follows at once finds
            // the key to erase.
            handedOut_.insert(key);
        }
        // Queued before the device has the parts: the writes land in queue order, and a
        // device that answers quickly would otherwise have its final state overwritten.
        QueueWrite(calls::SetSmsState(key, calls::kTaken));
        for (DeviceCommand& part : split.parts) chosen->PushNewSMS(std::move(part));
    }
    sk::WriteLog("PROGRAM: GetNewSMSFromDataBase exit", 1);
}

// Takes the devices out under the lock but shuts them down outside it, so Lamps and others do not
// wait for Shutdown. A second call finds an empty table.
void GSMPorts::StopDevices() {
    std::vector<std::unique_ptr<Device>> devices;
    {
        std::lock_guard<std::mutex> g(devicesLock_);
        devices.swap(Devices);
    }
    for (auto& d : devices) {
        d->Shutdown();
        d.reset();
    }
    Repaint();
}

// Can take about 5.5 seconds besides the devices' own shutdown: two waits of 2 seconds for the
// fetch thread and 1.5 for queued writes.
void GSMPorts::Stop() {
    sk::WriteLog("PROGRAM: Остановка программы", 0);
    exit_.Set();
    // The fetch ends before the devices go, so it never touches a freed one.
    if (!fetchThread_.Join(2000) && !fetchThread_.Join(2000))
        sk::WriteLog("PROGRAM: GetSMSThread did not end in time", 0);
    StopDevices();
    {
        // A later Start must not pass over SMS because this run had handed them out.
        std::lock_guard<std::mutex> h(handedLock_);
        handedOut_.clear();
    }
    // The last states are still queued: give the SQL workers a moment to write them.
    if (sk::Sql().Initialised()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (sk::Sql().QueueCount() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sk::Sql().SqlDone();
    sk::WriteLog("PROGRAM: Программа завершила работу", 0);
    sk::WriteLog(" " + std::string(66, '='), 0);
    // Lets Start be used again; while exit_ is set a new fetch thread would end at once.
    exit_.Reset();
}

GSMPorts& Engine() {
    static GSMPorts engine;
    return engine;
}

}  // namespace textgate
