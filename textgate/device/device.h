// The base of every SMS device of the service (serial modem, network gateway, SMPP
// centre): the settings of its DeviceState row, its own log, its open and ready flags with
// their database writes, its command queue with the AT sending machine of modems and
// gateways, the parser of their answers, and the device thread that every kind runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/fwd.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "platform/sys/waitable_timer.h"
#include "servicekit/logfile.h"

namespace textgate {

namespace sys = dorvik::sys;
namespace db = dorvik::db;

// Device kinds of the DeviceType column.
enum DeviceType : int { kSerialModem = 0, kNetworkGateway = 1, kSmppCentre = 2 };

// The settings of one DeviceState row, under their column names.
struct DeviceRow {
    int UniKey = 0;
    std::string DeviceName;
    int DeviceType = 0;
    bool StatusReportRequest = false;
    int MaxSmsLength = 0;
    int SMSRepeatAfterError = 0;
    int SendGSMCommandTimeInterval = 0;
    int BaudRate = 0;
    int CheckNewSMSRate = 0;
    int TimeOut = 0;
    std::string serviceCenterAddress;
    bool DataLog = false;
    bool SMSRecieveOnly = false;
    std::string InitCommand;
    int ServerPort = 0;
    std::string ServerAddress;
    std::string ServerUserName;
    std::string ServerPassword;
    std::string PortName;
    int ModuleNumber = 0;
    bool isEnabled = false;
    std::string COMPortName;
    std::string src_addr;
    std::string SMSMask;
    int SMPPSourceTon = 5;
    int SMPPSourceNPI = 0;
    int SMPPDestTon = 1;
    int SMPPDestNPI = 1;
    int SMPPBindType = 0;
    int SMPPEnquireLink = 55;
    int SMPPWindow = 1;
};

// Command kinds of the queue.
enum CommandKind : int {
    kSmsPart = 1,
    kLogin = 2,  // gateway login step; SMPP bind
    kListSms = 3,
    kInitCommand = 4,
    kDeleteSms = 5,
    kEnquireLink = 6,
    kDeliverSmResp = 7,
    kEnquireLinkResp = 8,
    kSubmitSmResp = 9,
    kGenericNack = 10,
    kUnbindResp = 11,
};

// Command states.
enum CommandState : int { kWaiting = 0, kHeaderSent = 1, kPromptSeen = 2, kSent = 100 };

struct DeviceCommand {
    int UniKey = 0;  // SMS key of a part
    int State = kWaiting;
    int Kind = 0;
    int Attempts = 0;  // error answers to this part
    int Timeouts = 0;  // answers that never came for this part
    std::string Text;
    std::string SmppName;
    std::string Phone;
    std::string Pdu;
    std::string KeyText;
    int PduLength = 0;
    std::uint8_t Reference = 0;
    std::uint8_t PartCount = 0;
    std::uint8_t PartNumber = 0;
    // The SMS key of a part; for an SMPP response entry, the request's sequence number.
    std::uint32_t SequenceNumber = 0;
    // SMPP: the sequence number the PDU went out with, which its response carries.
    std::uint32_t SentSequence = 0;
    std::int64_t SentAtMs = 0;
    // SMPP: a response entry's command status.
    std::uint32_t Status = 0;
};

// One part of a received multi-part SMS whose siblings have not all arrived.
struct ReceivedPart {
    std::string Text;
    std::string Phone;
    std::uint8_t Reference = 0;
    std::uint8_t PartCount = 0;
    std::uint8_t PartNumber = 0;
    std::string Index;  // where the modem keeps it; deleted once the whole SMS is stored
};

// What a device needs of the program around it.
struct DeviceHost {
    virtual ~DeviceHost() = default;
    // A database write nobody waits for.
    virtual void QueueWrite(db::Call call) = 0;
    // A write that must be done before the device goes on (a received SMS before the modem
    // forgets it); false when it was not stored.
    virtual bool StoreNow(db::Call& call) = 0;
    virtual void Repaint() = 0;
    // An SMS was given back to the queue (state 2): it may be handed out again.
    virtual void SmsReleased(int key) {}
    // The service's exit event.
    virtual sys::Event* ExitEvent() = 0;
};

// Delay of the device timers' first tick (10 s in service; the tests shorten it) and the
// unit of TimeOut (seconds in service).
extern int g_deviceTimersDueMs;
extern int g_timeOutUnitMs;

class k_textgate_base_class {
  public:
    k_textgate_base_class(const DeviceRow& row, DeviceHost& host);
    virtual ~k_textgate_base_class();
    k_textgate_base_class(const k_textgate_base_class&) = delete;
    k_textgate_base_class& operator=(const k_textgate_base_class&) = delete;

    // The kind's five operations.
    virtual bool StartThread();
    virtual bool StopThread();
    virtual bool InitDevice() = 0;
    virtual int SendData(const char* bytes, std::size_t count) = 0;
    virtual bool CloseDevice() = 0;

    void Init();
    void Shutdown();
    void SetDeviceState(bool open, bool notReady);

    void PushNewSMS(DeviceCommand command);
    void PushATInitCommand();
    void PushCheckNewSMSCommand();
    void SendCommandToPort();
    virtual void CommandTimeOutEvent();
    std::string EncodeSubmitPDU(const std::string& text, const std::string& phone, std::uint8_t reference,
                                std::uint8_t partCount, std::uint8_t partNumber);
    int QueuedSmsCount();
    bool HasCommand(std::string_view text, int kind);
    bool IsSmsQueued(int key);
    bool MatchesSMSMask(std::string_view phone) const;
    static std::string BytesToHexText(const std::uint8_t* bytes, std::size_t count);

    // Answers of modems and gateways.
    void ParseInBuffer();
    bool isExistDeleteSMSCommand();

    const DeviceRow row;
    std::atomic<bool> IsOpen{false};
    std::atomic<bool> NotReady{false};
    std::atomic<bool> LoggedIn{false};

    // For the tests: the queue as it stands.
    std::vector<DeviceCommand> CommandsSnapshot();
    std::string InBufferSnapshot();

  protected:
    // The device thread: waits on the work event, the kind's two timers, the answer
    // time-out, the exit event and the port or socket itself, so answers are read as they
    // arrive.
    void DeviceThread();
    // The descriptor answers arrive on; -1 while closed.
    virtual int InputFd() const = 0;
    // Reads what arrived and acts on it.
    virtual void OnInput() = 0;
    virtual void OnSendTick() { SendCommandToPort(); }
    // The kind's periodic timer: the listing of received SMS, or the SMPP link check.
    virtual int PeriodicTimerMs() const { return row.CheckNewSMSRate * 1000; }
    virtual void OnPeriodicTimer() { PushCheckNewSMSCommand(); }
    virtual void LogOpenFailure() = 0;
    virtual int OpenRetryMs() const { return 500; }
    virtual std::string ThreadFailureLine() const = 0;
    virtual const char* ThreadStopLines(bool stopped) const = 0;
    virtual const char* CloseFailureLine() const { return nullptr; }

    // Appends received bytes to InBuffer (bounded) and parses.
    void TakeInput(const char* bytes, std::size_t count);

    // Queue helpers; call with QueueLock held.
    void ArmCommandTimeout();
    void CancelCommandTimeout() { hTimerCommandTimeout.Cancel(); }
    // Removes every queued command, giving each SMS with a part among them back to the
    // queue (state 2, once per SMS).
    void DropAllCommands();
    void GiveBack(const std::set<int>& keys);
    void WriteSmsState(int key, int state);
    void ClearInBuffer() { InBuffer.clear(); }
    void DataLogLine(std::string_view direction, std::string_view bytes);

    void Log(std::string_view text, int level) const;
    sys::BusyLog BusyLogger() const;

    DeviceHost& host_;
    sk::CLogFile DeviceLog;
    std::string OkWord, ErrorWord;
    bool firstAnswerParsed_ = false;
    sys::CriticalSection QueueLock;
    std::list<DeviceCommand> Commands;
    std::vector<ReceivedPart> ReceivedParts;
    std::string InBuffer;
    sys::Event WorkEvent{sys::ResetMode::kManual};
    sys::WaitableTimer hTimerCommandTimeout{sys::ResetMode::kAuto};
    int CommandDueMs = 0;
    sys::Thread thread_;

    static constexpr std::size_t kInBufferLimit = 499999;

  private:
    // Reply parsing steps.
    bool TakePrompt();
    void TakeUnsolicited(const std::string& text);
    bool TakeLoginPrompts(const std::string& text);
    std::size_t StripThrough(std::string_view text);
    std::size_t RemoveAll(std::string_view text);
    void ParseCMGLList(const std::string& text);
    void PushDeleteSMSCommand(const std::string& index);

  protected:
    // One part of a multi-part SMS received: kept until its siblings are there, then the
    // whole text, joined by part number, is stored. `index` is where a modem keeps the part
    // (deleted only once the SMS is stored); empty for a centre's part.
    enum class PackResult { kKept, kRepeat, kStored, kNotStored };
    PackResult ProcessReceivedSMSPack(const std::string& text, const std::string& phone,
                                      std::uint8_t reference, std::uint8_t partCount, std::uint8_t partNumber,
                                      const std::string& index);
    bool StoreReceived(const std::string& text, const std::string& phone, const std::string& date);
};

using Device = k_textgate_base_class;

// Splits a number mask (prefixes one per line) and tells whether it accepts the number.
bool MaskAccepts(std::string_view mask, std::string_view phone);

}  // namespace textgate
