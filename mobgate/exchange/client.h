// The drivers' server's client of an order-exchange server: one TCP connection per
// connection row, run by a thread of its own that logs in, sends the queued commands one at
// a time and turns every received block into a result record for the main worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/event.h"
#include "platform/sys/thread.h"

namespace Json {
class Value;
}

namespace mobgate {

// One order as the exchange carries it; times count seconds since 1970 (UTC).
struct ZembaOrderRecord {
    int UniKey = 0;
    int ZembaOrderState = 0;
    int CityIdFrom = -1, CityIdTo = -1;
    std::string StreetFrom, AdditionalFrom;
    float LatitudeFrom = 0, LongitudeFrom = 0;
    std::string StreetTo, AdditionalTo;
    float LatitudeTo = 0, LongitudeTo = 0;
    int CarrierType = 0;
    float Price = 0;
    std::string ClientPhone;
    int PhoneId = 0;
    std::string Comment, CarDescription, CarGovNumber;
    int CarCallNumber = 0;
    std::int64_t PreliminaryTime = 0;
    int Time0Km1Fixed2 = 1;
    int StatusId = -1;
    int OrderId = 0;
    std::int64_t WriteTime = 0;
    int Publisher = 0, Acceptor = 0;
    float ServiceComission = 0, PublisherComission = 0;
    std::int64_t AcceptTime = 0;
    int TimeToLiveSec = -1;
    int ToCarMin = -1;
    std::int64_t SetCarInfoTime = 0;
};

struct ZembaTariffRecord {
    int Publisher = 0, Acceptor = 0, CityId = 0;
    std::string TariffId;
    float ServicePercent = 0, ServiceFixed = 0, PublisherPercent = 0, PublisherFixed = 0,
          ServiceReturnForeit = 0, PublisherReturnForeit = 0, MinOrderPrice = 0;
};

// A taxi service known to the exchange.
struct ZembaClientDbRecord {
    int ClientId = 0;
    std::string FullName, ShortName, LeaderName, Comment;
    int TimeZone = 0;
    std::vector<int> CityIdList;
};

struct ZembaCommandRecord {
    int CommandId = 0;
    int CommandCode = 0;
    std::string text;  // the command's JSON line, or the stop marker
};

struct ZembaResultRecord {
    int CommandId = 0;
    int CommandCode = 0;
    int Num = 0;
    int OperationStatus = 0;
    std::string ErrorString;
    int reason = 0;
    ZembaOrderRecord order;
    ZembaTariffRecord tariff;
};

// The columns of one ZembaExchange row as a client holds them.
struct ZembaExchangeSettings {
    int UEKey = 0;
    bool isEnabled = false;
    int UEProvider = 0;
    bool isLockOwnOrders = false, isLockForeignOrders = false, toSend = false;
    int ServerPort = 0;
    int ForeignOrderSrc = 0;
    int OrderPastUpdateTime = 0;
    int ForeignLpSrc = 0;
    int RequestOrderTimeOut = 0;
    int ForeignReturnET = 0, ForeignReturnOS = 0, ForeignRejectET = 0, ForeignTimeOutET = 0;
    std::string ServerAddress, UserName, UserPassword;
    int TimeToLiveSec = 120;
};

// Statuses of the connection's steps.
enum ZembaStatus : int {
    kZembaOk = 0,
    kZembaNothing = 2,     // nothing received
    kZembaIncomplete = 3,  // no complete block yet
    kZembaNoSocket = -2,
    kZembaConnectError = -3,
    kZembaRecvError = -4,
    kZembaSendError = -6,
    kZembaBadBlock = -8,
    kZembaNoGreeting = -9,  // no greeting within the greeting wait
    kZembaOverflow = -10,   // too much received without a block end
    kZembaIOCtlError = -12,
};

inline constexpr const char* kZembaStopMarker = "Disconnect";

class TZembaClientBase {
  public:
    TZembaClientBase();
    virtual ~TZembaClientBase();
    TZembaClientBase(const TZembaClientBase&) = delete;
    TZembaClientBase& operator=(const TZembaClientBase&) = delete;

    // The connection row; written and read on the main worker thread only.
    ZembaExchangeSettings Settings;

    // The program's stop event and the event that wakes the main worker thread for results.
    void SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* data);

    // Starts the connection thread with the row's address, port, login and password; a
    // thread that ran before is stopped first.
    virtual bool StartThread();
    // Stops the connection thread, waiting at most 20 s for it (program stop).
    virtual void StopThread();
    // Asks the connection thread to stop and returns at once: the stop marker goes to the
    // front of the queue and every wait of the thread ends.
    void RequestStop();
    // The connection thread has ended (or never ran); then it is joined.
    bool ThreadEnded();
    virtual bool IsConnected() const { return connected_.load(); }

    // Commands, numbered and queued for the connection thread; each returns its CommandId.
    int InsertOrder(const ZembaOrderRecord& order);
    virtual int AcceptOrder(int orderId);
    virtual int ReturnOrder(int orderId);
    virtual int SetOrderStatus(int orderId, int statusId, float price);
    virtual int AddCarDescription(int orderId, const std::string& fullDescription,
                                  const std::string& govNumber, int callNumber, int toCarMin);
    virtual int ForceReturnOrder(int orderId);
    virtual int GetOrderPartialInfo(int orderId);
    int GetDirectory();
    int SetOrderNotifyMode(std::int64_t beginTime);
    int GetTariffByPubisherAndAcceptor(int publisher, int acceptor, int cityId);

    bool PopResult(ZembaResultRecord& out);
    std::map<int, std::string> SnapshotCityDirectory() const;
    std::map<int, std::string> SnapshotCarrierTypeDirectory() const;
    std::map<int, ZembaClientDbRecord> SnapshotClientDbDirectory() const;
    std::size_t QueuedCommands() const;
    std::size_t QueuedResults() const;

    // Reads one received block into the directories and the result queue; 0, or -8 when
    // the block is not a JSON object.
    int ProcessIncomingBlock(const std::string& block);

    // Upper-case hex MD5 of the cp1251 bytes of the greeting's random text followed by the
    // password, as the exchange computes it.
    static std::string PassHash(const std::string& rndStr, const std::string& password);
    // A command's JSON as it goes on the wire: members in byte order of their names, no
    // white space, a line feed at the end.
    static std::string WriteCommand(const Json::Value& command);
    // The next number a command gets; tests start a sequence from 1.
    static void ResetCommandCounter(int next = 1);

    // Bounds of the connection (tests shorten the waits).
    static constexpr std::size_t kMaxRecvBuffer = 1 << 20;
    std::atomic<int> GreetingWaitMs{30000};
    int ReconnectPauseMs = 500;
    // The clock the reconnect pause is measured by, in monotonic milliseconds; set before
    // StartThread. Tests hold it and step it, then call ClockStepped so the waiting thread
    // reads it again instead of sleeping the pause out.
    std::function<std::int64_t()> PauseClockMs;
    void ClockStepped() { wake_.Set(); }
    // What is left of the reconnect pause as the thread last read its clock; -1 outside it.
    int PauseLeftMs() const { return pauseLeftMs_.load(); }

  protected:
    // The connection thread's steps.
    void CallBackThread();
    int RunSession();
    int ConnectToDB();
    int ReadAuthBlock();
    int RecvTextBlock(std::string& block);
    int SendTextBlock(const std::string& text);
    void CloseSocket();
    // Takes the stop marker when it is first in the queue: empties the queue and leaves the
    // stop result. True when it was there.
    bool TakeStopMarker();
    bool StopAsked() const;
    // Waits at most ms for the shutdown event or a stop; true when one of them came.
    bool WaitShutdownOrStop(int ms);
    // The pause between a broken connection and the next attempt, on PauseClockMs; a
    // queued command does not shorten it, a stop or the shutdown ends it (true).
    bool PauseBeforeReconnect();

    int Queue(Json::Value& command, int code, const char* name, const char* logLine, bool login = false);
    std::string LoginText();

    mutable std::mutex lock_;  // the client lock: queues and directories
    std::deque<ZembaCommandRecord> commands_;
    std::deque<ZembaResultRecord> results_;
    std::map<int, std::string> carrierTypes_, orderStatuses_, cities_;
    std::map<int, ZembaClientDbRecord> clients_;

    // The connection thread's own copies of the connection values.
    std::string address_, login_, password_;
    int port_ = 0;
    std::string rndStr_;
    int socket_ = -1;
    std::string recvBuffer_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopAsked_{false};
    std::atomic<int> pauseLeftMs_{-1};

    dorvik::sys::Event* shutdown_ = nullptr;
    dorvik::sys::Event* data_ = nullptr;
    // Wakes the connection thread's waits: a command queued or a stop asked.
    dorvik::sys::Event wake_{dorvik::sys::ResetMode::kManual};
    dorvik::sys::Thread thread_;
    bool threadStarted_ = false;
};

}  // namespace mobgate
