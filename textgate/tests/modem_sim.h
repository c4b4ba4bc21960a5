// Stand-ins for the SMS service's peers in the tests: a GSM modem that answers AT commands
// in PDU mode as real modems do, on a pseudo-terminal or behind a network gateway's login.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace textgate::testing {

// The modem's side of the conversation over one descriptor.
class ModemSim {
  public:
    struct Stored {
        int status = 0;  // 0 received unread ... 3 stored sent
        std::string pdu;
    };

    ModemSim();
    ~ModemSim();

    // Serves the descriptor on a thread of its own until Detach or destruction. `prefix`
    // is sent first (a gateway's module confirmation). The descriptor stays the caller's.
    void Attach(int fd);
    void Detach();

    // The next `count` PDUs are refused with `answer` ("ERROR", "+CMS ERROR: 500").
    void FailNextSubmits(int count, const std::string& answer);
    // No answer at all while set.
    void SetSilent(bool silent);
    void Store(int index, int status, const std::string& pdu);
    // Bytes the modem sends unasked.
    void Unsolicited(const std::string& text);

    // What came in: commands without their CR, and the PDUs after the prompts.
    std::vector<std::string> Commands();
    std::vector<std::string> Pdus();
    std::map<int, Stored> Storage();
    bool WaitFor(const std::function<bool()>& condition, int ms = 30000);

  private:
    void Serve(int fd);
    void Answer(int fd, const std::string& command);
    void Send(int fd, const std::string& text);

    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    int stopFd_ = -1;
    bool echo_ = true;
    bool silent_ = false;
    bool inPdu_ = false;
    int failCount_ = 0;
    int nextReference_ = 1;
    std::string failAnswer_;
    std::string input_;
    std::string unsolicited_;
    std::vector<std::string> commands_;
    std::vector<std::string> pdus_;
    std::map<int, Stored> storage_;
};

// A modem on a pseudo-terminal reached through a fixed path (a link to the terminal), so a
// reopened terminal is found under the same name.
class PtyModem {
  public:
    PtyModem();
    ~PtyModem();
    const std::string& Path() const { return link_; }
    ModemSim& Sim() { return sim_; }
    // Unplugs the modem (the service's reads fail) and plugs a new one in under the same path.
    void Reopen();

  private:
    void Open();
    void Close();
    std::string dir_, link_;
    int master_ = -1;
    int slave_ = -1;
    ModemSim sim_;
};

// A network gateway on loopback: "username:", "password:", the "]" prompt, "module N."
// and then the modem behind it.
class GatewayStandIn {
  public:
    GatewayStandIn();
    ~GatewayStandIn();
    int Port() const { return port_; }
    ModemSim& Sim() { return sim_; }
    // The module number the gateway confirms (default: the one asked for).
    void ConfirmModule(int module) { confirmModule_ = module; }
    // Drops the next connection right after the password.
    void DropAfterPassword() { dropAfterPassword_ = true; }
    // Lines the gateway received during logins.
    std::vector<std::string> LoginLines();
    int Connections() const { return connections_; }

  private:
    void Run();
    bool Login(int fd);
    int listen_ = -1;
    int port_ = 0;
    int stopFd_ = -1;
    std::atomic<int> confirmModule_{-1};
    std::atomic<bool> dropAfterPassword_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<std::string> loginLines_;
    int client_ = -1;
    std::thread thread_;
    ModemSim sim_;
};

// Hexadecimal PDU of an SMS-DELIVER as a modem lists it, for the listing tests (built by
// the codec under test, read back by the service).
std::string DeliverPdu(const std::string& sender, const std::string& text,
                       const std::vector<std::uint8_t>& header = {});
std::string StatusReportPdu(const std::string& recipient);

}  // namespace textgate::testing
