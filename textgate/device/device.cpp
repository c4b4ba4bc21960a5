/*
 * Runs one SMS device from a single thread that sleeps on a set of handles and turns each wake-up
 * into a send, a listing, a time-out or a read. Other code only puts commands on the queue under
 * QueueLock and sets WorkEvent; the thread then sends them one at a time, with a timer armed for
 * each answer. A command whose answer does not come goes back to waiting, and the device is closed
 * and opened again. Init has to run before StartThread, and Shutdown ends the thread before it
 * gives queued SMS back.
 */
#include "textgate/device/device.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/sys/waitable.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "textgate/device/sms_calls.h"
#include "textgate/pdu/sms_message.h"

namespace textgate {

int g_deviceTimersDueMs = 10000;
int g_timeOutUnitMs = 1000;

namespace {

// The port or socket as a handle of the device thread's wait: signalled while input waits.
class InputWaitable final : public sys::Waitable {
  public:
    // The descriptor is asked for at each call rather than stored, because the port closes and
    // opens under a new number while this object lives as long as the thread's loop.
    explicit InputWaitable(std::function<int()> fd) : fd_(std::move(fd)) {}
    int fd() const override { return fd_(); }
    // Takes the wake-up without reading; the bytes stay in the descriptor until OnInput fetches
    // them.
    bool consume() override { return true; }

  private:
    std::function<int()> fd_;
};

std::string CurrentFolder() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return ".";
    return buf;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// A number passes when it starts with one of the mask's lines. With the mask "+79\n+38" the number
// " +3805" is trimmed, fails on "+79" and passes on "+38". An empty mask, or an empty line in it,
// accepts any number.
bool MaskAccepts(std::string_view mask, std::string_view phone) {
    if (mask.empty())
        return true;
    phone = TrimView(phone);
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = mask.find('\n', start);
        std::string_view line =
            mask.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        // Takes the '\r' off lines that end in CRLF; the last line, having no newline after it, is
        // compared as it stands.
        if (lf != std::string_view::npos) {
            while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
        }
        if (line.empty() || phone.substr(0, line.size()) == line)
            return true;
        if (lf == std::string_view::npos)
            return false;
        start = lf + 1;
    }
}

k_textgate_base_class::k_textgate_base_class(const DeviceRow& r, DeviceHost& host) : row(r), host_(host) {}

// The log is closed here and not in a derived class, because derived destructors run first and
// k_COM_port's still writes to it through CloseDevice.
k_textgate_base_class::~k_textgate_base_class() {
    DeviceLog.Close();
}

void k_textgate_base_class::Log(std::string_view text, int level) const {
    sk::WriteLog(text, level);
}

sys::BusyLog k_textgate_base_class::BusyLogger() const {
    return [](std::string_view line) { sk::WriteLog(line, 1); };
}

void k_textgate_base_class::Init() {
    OkWord = "OK\r\n";
    ErrorWord = "ERROR\r\n";
    if (row.DeviceName == "PORTECH" && row.DeviceType == kNetworkGateway) {
        OkWord = "0\r\n";
        ErrorWord = "4\r\n";
    }
    IsOpen = false;
    NotReady = false;
    DeviceLog.Open(CurrentFolder() + "/portlog" + std::to_string(row.UniKey) + ".log");
    // Written even though both flags start false: the row must leave whatever state the
    // last run left in it.
    IsOpen = true;
    // With IsOpen true and false passed in, the change test holds: state 3 is queued, and the
    // device starts closed and not ready.
    SetDeviceState(false, true);
}

// Queues a write only when a flag changes, so repeated calls cost no more than a repaint. Closed
// outranks not ready: (false, true) gives 3, (true, true) gives 2 and (true, false) gives 1.
void k_textgate_base_class::SetDeviceState(bool open, bool notReady) {
    if (open != IsOpen.load() || notReady != NotReady.load()) {
        const int state = !open ? 3 : notReady ? 2 : 1;
        host_.QueueWrite(calls::SetDeviceState(row.UniKey, state));
        IsOpen = open;
        NotReady = notReady;
    }
    host_.Repaint();
}

bool k_textgate_base_class::StartThread() {
    if (!thread_.Start([this] { DeviceThread(); }, "textgate-dev")) {
        Log(ThreadFailureLine(), 0);
        return false;
    }
    return true;
}

// The result tells whether the device closed; a thread that would not end shows only in the log.
// The join comes before CloseDevice so that the thread has up to two waits of 2 seconds to let go
// of the port.
bool k_textgate_base_class::StopThread() {
    // The thread ends through the exit event, which the engine sets before it stops devices.
    if (!thread_.Join(2000)) {
        Log(ThreadStopLines(false), 0);
        thread_.Join(2000);
    } else {
        Log(ThreadStopLines(true), 0);
    }
    if (!CloseDevice()) {
        if (const char* line = CloseFailureLine())
            Log(line, 0);
        return false;
    }
    return true;
}

void k_textgate_base_class::Shutdown() {
    // The thread ends first, so no answer can move a part while the queue is given back.
    StopThread();
    // State 0 is written directly, since SetDeviceState can produce only 1, 2 and 3.
    host_.QueueWrite(calls::SetDeviceState(row.UniKey, 0));
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: Shutdown", BusyLogger());
        DropAllCommands();
    }
    Log("Завершающие процедуры для устройства: " + row.PortName + " выполнены.", 0);
}

void k_textgate_base_class::WriteSmsState(int key, int state) {
    host_.QueueWrite(calls::SetSmsState(key, state));
}

// Taking a set means that an SMS with several queued parts is released once. Its state write is
// queued before the host hears that the key is free.
void k_textgate_base_class::GiveBack(const std::set<int>& keys) {
    for (int key : keys) {
        WriteSmsState(key, calls::kBackInQueue);
        host_.SmsReleased(key);
    }
}

// The keys are gathered before the list is cleared, and the timer is cancelled because no command
// is left to wait for.
void k_textgate_base_class::DropAllCommands() {
    std::set<int> keys;
    for (const DeviceCommand& c : Commands)
        if (c.Kind == kSmsPart)
            keys.insert(c.UniKey);
    Commands.clear();
    CancelCommandTimeout();
    GiveBack(keys);
}

void k_textgate_base_class::PushNewSMS(DeviceCommand command) {
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: PushNewSMS", BusyLogger());
        Commands.push_back(std::move(command));
    }
    WorkEvent.Set();
}

// Each command is pushed to the front, so the list below is in reverse of the sending order: AT
// goes first, then ATE0, AT+CMGF=0, AT+CSCS and last the row's own InitCommand. All of them go
// ahead of SMS already waiting.
void k_textgate_base_class::PushATInitCommand() {
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: PushATInitCommand", BusyLogger());
        std::vector<std::string> texts;
        if (!row.InitCommand.empty())
            texts.push_back(row.InitCommand + "\r\n");
        texts.insert(texts.end(), {"AT+CSCS=\"UCS2\"\r\n", "AT+CMGF=0\r\n", "ATE0\r\n", "AT\r\n"});
        for (const std::string& text : texts) {
            // After a reopening, commands still queued from the last time are not doubled.
            // HasCommand takes QueueLock again while it is held here, so the lock must allow
            // re-entry by the same thread.
            if (HasCommand(text, kInitCommand))
                continue;
            DeviceCommand c;
            c.Kind = kInitCommand;
            c.Text = text;
            Commands.push_front(std::move(c));
        }
    }
    WorkEvent.Set();
}

void k_textgate_base_class::PushCheckNewSMSCommand() {
    if (!IsOpen)
        return;
    // A listing sent while deletions still wait could bring back messages that are already stored.
    if (isExistDeleteSMSCommand())
        return;
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: PushCheckNewSMSCommand", BusyLogger());
        if (HasCommand("AT+CMGL=4\r", kListSms))
            return;
        DeviceCommand c;
        c.Kind = kListSms;
        c.Text = "AT+CMGL=4\r";
        Commands.push_back(std::move(c));
        WorkEvent.Set();
        // Queuing a listing marks the device ready again; CommandTimeOutEvent is what marks it not
        // ready.
        SetDeviceState(IsOpen, false);
    }
    host_.Repaint();
}

// Counts parts and not messages: one SMS in three parts adds 3.
int k_textgate_base_class::QueuedSmsCount() {
    sys::CriticalSectionGuard g(QueueLock);
    return static_cast<int>(std::count_if(Commands.begin(), Commands.end(),
                                          [](const DeviceCommand& c) { return c.Kind == kSmsPart; }));
}

bool k_textgate_base_class::HasCommand(std::string_view text, int kind) {
    sys::CriticalSectionGuard g(QueueLock);
    return std::any_of(Commands.begin(), Commands.end(),
                       [&](const DeviceCommand& c) { return c.Kind == kind && c.Text == text; });
}

bool k_textgate_base_class::IsSmsQueued(int key) {
    sys::CriticalSectionGuard g(QueueLock);
    return std::any_of(Commands.begin(), Commands.end(),
                       [&](const DeviceCommand& c) { return c.Kind == kSmsPart && c.UniKey == key; });
}

bool k_textgate_base_class::isExistDeleteSMSCommand() {
    sys::CriticalSectionGuard g(QueueLock, "PROGRAM: isExistDeleteSMSCommand", BusyLogger());
    return std::any_of(Commands.begin(), Commands.end(),
                       [](const DeviceCommand& c) { return c.Kind == kDeleteSms; });
}

bool k_textgate_base_class::MatchesSMSMask(std::string_view phone) const {
    return MaskAccepts(row.SMSMask, phone);
}

// Each byte becomes two digits and a space, the last one too: 1A 07 gives "1A 07 " with six
// characters, hence three per byte reserved.
std::string k_textgate_base_class::BytesToHexText(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
        out += ' ';
    }
    return out;
}

// Returns an empty string when the text or number cannot be encoded; SendCommandToPort relies on
// that to fail the SMS instead of sending it.
std::string k_textgate_base_class::EncodeSubmitPDU(const std::string& text, const std::string& phone,
                                                   std::uint8_t reference, std::uint8_t partCount,
                                                   std::uint8_t partNumber) {
    try {
        pdu::SMSSubmitMessage m;
        if (row.DeviceType == kSerialModem && !row.serviceCenterAddress.empty())
            m.setSCAddress(pdu::SMSAddress(row.serviceCenterAddress));
        // 0x08 selects UCS-2 text in the GSM data coding scheme.
        m.setDataCodingScheme(0x08);
        m.setRejectDuplicates(false);
        m.setMessageReference(255);
        m.setStatusReportRequest(row.StatusReportRequest);
        m.setDestinationAddress(pdu::SMSAddress(phone));
        m.setUserData(text);
        // A concatenation element: identifier 0, length 3, then reference, count and number. Part
        // 2 of 3 under reference 7 gives 00 03 07 03 02. A single-part SMS goes without it.
        if (partCount >= 2)
            m.setUserDataHeader({0x00, 0x03, reference, partCount, partNumber});
        return m.encodePdu();
    } catch (const std::exception& e) {
        Log(std::string("Error: Ошибка конвертации пакета PDU: ") + e.what(), 0);
        return {};
    }
}

// CommandDueMs is set when the device thread starts, from TimeOut and its unit: 30 seconds give
// 30000. A value of zero or less still arms the timer, due after 1 ms.
void k_textgate_base_class::ArmCommandTimeout() {
    if (!hTimerCommandTimeout.Set(CommandDueMs > 0 ? CommandDueMs : 1))
        Log("Error: Не удалось инициализировать таймер hTimerCommandTimeout", 0);
}

void k_textgate_base_class::DataLogLine(std::string_view direction, std::string_view bytes) {
    if (!row.DataLog)
        return;
    std::string line(direction);
    line += sk::LogTimeStamp();
    line += ' ';
    std::string data(bytes);
    // A gateway echoes what it is sent, its password too.
    if (!row.ServerPassword.empty())
        sk::ReplaceAll(data, row.ServerPassword, "***");
    line += data;
    line += "\r\n";
    DeviceLog.Write(line);
}

// Keeps at most one command waiting for its answer. An SMS part takes two calls: the first sends
// the AT+CMGS header, and a later one, once the part is in kPromptSeen, sends the PDU. The first
// pass finishes such a part or finds one in flight; only if it stops at neither does the second
// pass start a waiting command.
void k_textgate_base_class::SendCommandToPort() {
    // WorkEvent stays set on this return, so the work is not forgotten while the device is closed.
    if (!IsOpen)
        return;
    bool stopped = false;
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: SendCommandToPort", BusyLogger());
        for (DeviceCommand& c : Commands) {
            if (c.State == kHeaderSent || c.State == kSent) {
                stopped = true;
                break;
            }
            if (c.Kind == kSmsPart && c.State == kPromptSeen) {
                std::string data = c.Pdu;
                // Ctrl-Z ends the PDU at the AT+CMGS prompt; without it the modem would go on
                // waiting for data.
                data += '\x1A';
                if (SendData(data.data(), data.size()) < 1) {
                    Log("GSM: Ошибка отправки PDU в " + row.PortName + ": " + c.Pdu, 0);
                    // k_COM_port::SendData closes the port when a write falls short. The part then
                    // keeps its state until InitDevice puts it back to waiting, and it starts
                    // again from the header.
                    if (!IsOpen) {
                        stopped = true;
                        break;
                    }
                    continue;
                }
                DataLogLine("OUT: ", data);
                c.State = kSent;
                Log("GSM: PDU успешно отправлено в " + row.PortName + ": " + c.Pdu, 1);
                ArmCommandTimeout();
                stopped = true;
                break;
            }
        }
    }
    if (!stopped) {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: SendCommandToPort2", BusyLogger());
        for (auto it = Commands.begin(); it != Commands.end() && IsOpen;) {
            DeviceCommand& c = *it;
            if (c.State != kWaiting) {
                ++it;
                continue;
            }
            if (c.Kind == kSmsPart) {
                c.Pdu = EncodeSubmitPDU(c.Text, c.Phone, c.Reference, c.PartCount, c.PartNumber);
                if (c.Pdu.empty()) {
                    // Nothing a modem could take: the SMS fails rather than block the queue.
                    WriteSmsState(c.UniKey, calls::kSendError);
                    it = Commands.erase(it);
                    continue;
                }
                // AT+CMGS wants the length without the service centre field, whose first octet
                // holds its own length. A PDU of 56 hex digits starting with 07 is 28 octets: 28 -
                // 1 - 7 = 20. Starting with 00, 42 digits also give 20.
                const auto scaOctets = std::stoi(c.Pdu.substr(0, 2), nullptr, 16);
                c.PduLength = static_cast<int>(c.Pdu.size() / 2) - 1 - scaOctets;
                const std::string header = "AT+CMGS=" + std::to_string(c.PduLength) + "\r";
                // Whatever an earlier command left unread must not be taken for this answer.
                ClearInBuffer();
                if (SendData(header.data(), header.size()) > 0) {
                    DataLogLine("OUT: ", header);
                    c.State = kHeaderSent;
                    Log("GSM: отправка заголовка SMS в " + row.PortName + " порт для номера: " + c.Phone, 1);
                    ArmCommandTimeout();
                    break;
                }
                Log("Error: Ошибка отправки заголовка SMS в " + row.PortName + " порт для номера: " + c.Phone,
                    0);
                ++it;
                continue;
            }
            if (c.Kind == kListSms) {
                ClearInBuffer();
                if (SendData(c.Text.data(), c.Text.size()) > 0) {
                    DataLogLine("OUT: ", c.Text);
                    // There is no prompt to wait for here, so the command goes straight to kSent.
                    c.State = kSent;
                    Log("GSM: команда проверки новых SMS отправлена в " + row.PortName + " порт.", 1);
                    ArmCommandTimeout();
                    break;
                }
                Log("Error: Ошибка отправки команды в " + row.PortName + " порт", 1);
                ++it;
                continue;
            }
            if (c.Kind == kLogin || c.Kind == kInitCommand || c.Kind == kDeleteSms) {
                if (c.Text.empty()) {
                    ++it;
                    continue;
                }
                if (c.Kind != kLogin)
                    ClearInBuffer();
                if (SendData(c.Text.data(), c.Text.size()) > 0) {
                    // The gateway's login answers are never logged: one of them is a password.
                    DataLogLine("OUT: ",
                                c.Kind == kLogin ? std::string_view("<login>") : std::string_view(c.Text));
                    c.State = kSent;
                    if (c.Kind != kLogin)
                        Log("GSM: AT команда отправлена в " + row.PortName + " порт: " + c.Text, 1);
                    ArmCommandTimeout();
                    break;
                }
                Log("Error: Ошибка отправки команды в " + row.PortName + " порт", 0);
                ArmCommandTimeout();
                // The thread finds the device closed on its next pass and goes through InitDevice.
                SetDeviceState(false, NotReady);
                break;
            }
            ++it;
        }
    }
    WorkEvent.Reset();
}

// Puts the command in flight back to waiting, so that it is sent again after the device has been
// reopened.
void k_textgate_base_class::CommandTimeOutEvent() {
    SetDeviceState(IsOpen, true);
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: CommandTimeOutEvent", BusyLogger());
        for (auto it = Commands.begin(); it != Commands.end(); ++it) {
            if (it->State == kWaiting)
                continue;
            it->State = kWaiting;
            // Counts this time-out before comparing. With SMSRepeatAfterError at 2 the limit is 3,
            // so the part is retried after three time-outs and dropped at the fourth.
            if (it->Kind == kSmsPart && ++it->Timeouts > row.SMSRepeatAfterError + 1) {
                // This device does not get the part through: another may.
                const int key = it->UniKey;
                Commands.erase(it);
                // While other parts of the SMS are still queued here it is not released, or
                // another device could take it up at the same time.
                if (!IsSmsQueued(key))
                    GiveBack({key});
            }
            break;
        }
        CancelCommandTimeout();
    }
    Log("Error: " + row.PortName +
            ": от устройства не получен ответ в течении: " + std::to_string(row.TimeOut) + " секунд.",
        0);
    if (CloseDevice()) {
        // For a serial port this also queues the init commands ahead of the returned command, so
        // the modem is set up again before the retry. If opening fails, the thread's loop tries
        // again.
        InitDevice();
        Log(row.PortName + ": выполнена переинициализация устройства.", 0);
    }
}

void k_textgate_base_class::TakeInput(const char* bytes, std::size_t count) {
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: ParseInBuffer", BusyLogger());
        // Input beyond the limit is dropped: with 499990 bytes held and 20 arriving, 9 are kept.
        // The comparison keeps the unsigned subtraction from wrapping.
        const std::size_t room = kInBufferLimit > InBuffer.size() ? kInBufferLimit - InBuffer.size() : 0;
        InBuffer.append(bytes, std::min(room, count));
    }
    ParseInBuffer();
}

std::vector<DeviceCommand> k_textgate_base_class::CommandsSnapshot() {
    sys::CriticalSectionGuard g(QueueLock);
    return {Commands.begin(), Commands.end()};
}

std::string k_textgate_base_class::InBufferSnapshot() {
    sys::CriticalSectionGuard g(QueueLock);
    return InBuffer;
}

void k_textgate_base_class::DeviceThread() {
    sk::PrepareCrashStackForThread();
    sys::Event* exitEvent = host_.ExitEvent();
    {
        sys::CriticalSectionGuard g(QueueLock);
        InBuffer.clear();
    }
    CommandDueMs = row.TimeOut * g_timeOutUnitMs;
    sys::WaitableTimer periodic, sendTick;
    // An interval of 0 leaves the timer unset; it stays among the handles all the same, so the
    // indexes do not shift.
    if (PeriodicTimerMs() > 0 && !periodic.Set(g_deviceTimersDueMs, PeriodicTimerMs()))
        Log(row.DeviceType == kSmppCentre
                ? "Error: Не удалось инициализировать таймер hTimerEnquire_linkTimeInterval"
                : "Error: Не удалось инициализировать таймер hTimer",
            0);
    if (row.SendGSMCommandTimeInterval > 0 &&
        !sendTick.Set(g_deviceTimersDueMs, row.SendGSMCommandTimeInterval))
        Log("Error: Не удалось инициализировать таймер hTimerSendGSMCommandTimeInterval", 0);
    InputWaitable input([this] { return InputFd(); });
    // The order fixes the numbers used below: 0 work, 1 periodic, 2 answer time-out, 3 send tick,
    // 4 exit, 5 input. A handle added or moved here needs the switch and the exit test changed
    // with it.
    sys::Waitable* const handles[] = {&WorkEvent, &periodic, &hTimerCommandTimeout,
                                      &sendTick,  exitEvent, &input};
    for (;;) {
        // A closed device wakes at least once a second to open again.
        const int index = sys::WaitForAny(handles, IsOpen ? sys::kInfinite : 1000);
        if (index == 4)
            break;
        if (index == sys::kWaitFailed) {
            // The pause keeps a wait that fails again and again from spinning, and still notices
            // the exit event.
            if (exitEvent->Wait(50))
                break;
            continue;
        }
        if (!IsOpen) {
            if (!InitDevice()) {
                LogOpenFailure();
                // Waiting on the exit event instead of sleeping lets a stop cut the retry delay
                // short.
                if (exitEvent->Wait(OpenRetryMs()))
                    break;
                continue;
            }
            // This wake-up served only to reopen; any other index is still handled below, now with
            // the device open.
            if (index == sys::kWaitTimeout)
                continue;
        }
        switch (index) {
            case 0:
            case 3:
                OnSendTick();
                break;
            case 1:
                if (IsOpen)
                    OnPeriodicTimer();
                break;
            case 2:
                if (IsOpen)
                    CommandTimeOutEvent();
                break;
            case 5:
                OnInput();
                break;
            default:
                break;
        }
    }
}

}  // namespace textgate
