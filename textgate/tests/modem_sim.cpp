/*
 * Plays the modem that the service talks to. ModemSim reads one descriptor on a thread of its own,
 * cuts the bytes into commands ended by CR and PDUs ended by Ctrl-Z, records both and answers
 * them. PtyModem gives it the master side of a pseudo-terminal, GatewayStandIn a socket whose
 * login dialogue is over. The threads sleep in poll and are ended through an eventfd; a ModemSim
 * has to be detached before its descriptor is closed. Its lock_ guards what a test sets or reads
 * while the thread runs.
 */
#include "textgate/tests/modem_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "database/testsupport/line_client.h"
#include "textgate/smpp/pdu.h"

namespace textgate::testing {

namespace {

// The pseudo-terminal's master is non-blocking, so a full buffer shows as EAGAIN and is tried
// again after a millisecond. Any other failure drops the rest of the text without a report.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ::usleep(1000);
        } else {
            return;
        }
    }
}

// The eventfd stays readable until someone reads it, so a stop is not lost when the thread is busy
// outside poll.
void Wake(int eventFd) {
    const std::uint64_t one = 1;
    (void)::write(eventFd, &one, sizeof one);
}

std::string Hex(const std::string& octets) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The octets are taken as unsigned: a signed 0x91 would shift to a negative index.
    for (unsigned char c : octets) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The address field of a PDU (length in digits, type, swapped semi-octets).
std::string Address(const std::string& number) {
    const bool international = !number.empty() && number[0] == '+';
    const std::string digits = international ? number.substr(1) : number;
    std::string out;
    out += static_cast<char>(digits.size());
    out += static_cast<char>(international ? 0x91 : 0x81);
    // Each pair of digits is swapped and an odd last digit is filled up with F: "+79001112233"
    // gives length 0x0B, type 0x91, then 97 00 11 21 32 F3. The plus sign counts neither as a
    // digit nor in the length.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int lo = digits[i] - '0';
        const int hi = i + 1 < digits.size() ? digits[i + 1] - '0' : 0xF;
        out += static_cast<char>((hi << 4) | lo);
    }
    return out;
}

// The digits of each octet are swapped: 0x42 is the year 24, and the last one, 0x21, is 12
// quarter-hours, hence the +3h.
const std::string kTimestamp("\x42\x50\x30\x41\x50\x90\x21", 7);  // 03.05.24 14:05:09 +3h

}  // namespace

std::string DeliverPdu(const std::string& sender, const std::string& text,
                       const std::vector<std::uint8_t>& header) {
    std::string pdu;
    pdu += '\0';  // no service-centre address
    // The bit 0x40 announces that the user data begins with a header; without it the header would
    // be read as text.
    pdu += static_cast<char>(header.empty() ? 0x04 : 0x44);
    pdu += Address(sender);
    pdu += '\0';    // PID
    pdu += '\x08';  // UCS-2
    pdu += kTimestamp;
    std::string ud;
    if (!header.empty()) {
        ud += static_cast<char>(header.size());
        ud.append(header.begin(), header.end());
    }
    ud += smpp::Utf8ToUcs2Be(text);
    // With UCS-2 the length counts octets, the header and its own length octet included: "world"
    // after a five-octet header gives 1 + 5 + 10 = 16. Nothing is split here, so the text must fit
    // into one SMS.
    pdu += static_cast<char>(ud.size());
    pdu += ud;
    return Hex(pdu);
}

std::string StatusReportPdu(const std::string& recipient) {
    std::string pdu;
    pdu += '\0';
    pdu += '\x06';
    pdu += '\x21';  // message reference
    pdu += Address(recipient);
    // Two times follow each other in a status report, the service centre's and that of the
    // delivery; the same value serves for both.
    pdu += kTimestamp;
    pdu += kTimestamp;
    pdu += '\0';  // delivered
    return Hex(pdu);
}

ModemSim::ModemSim() {
    // Non-blocking, so that the draining loop in Attach ends once the counter is zero instead of
    // hanging there.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ModemSim::~ModemSim() {
    Detach();
    ::close(stopFd_);
}

void ModemSim::Attach(int fd) {
    // The old thread is joined before its input is reset. Only the half-read input is dropped:
    // echo, silence, storage and the recorded commands and PDUs carry over to the new descriptor.
    Detach();
    {
        std::lock_guard<std::mutex> g(lock_);
        input_.clear();
        inPdu_ = false;
    }
    std::uint64_t drain;
    // Detach leaves the eventfd signalled. Without this the new thread would see the old stop and
    // return at its first poll.
    while (::read(stopFd_, &drain, sizeof drain) > 0) {
    }
    thread_ = std::thread([this, fd] { Serve(fd); });
}

void ModemSim::Detach() {
    if (!thread_.joinable())
        return;
    Wake(stopFd_);
    thread_.join();
}

void ModemSim::FailNextSubmits(int count, const std::string& answer) {
    std::lock_guard<std::mutex> g(lock_);
    // Counts PDUs only; commands are answered as usual meanwhile. A new call replaces whatever was
    // left of the old count.
    failCount_ = count;
    failAnswer_ = answer;
}

void ModemSim::SetSilent(bool silent) {
    std::lock_guard<std::mutex> g(lock_);
    silent_ = silent;
}

void ModemSim::Store(int index, int status, const std::string& pdu) {
    std::lock_guard<std::mutex> g(lock_);
    storage_[index] = {status, pdu};
}

std::vector<std::string> ModemSim::Commands() {
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
}

std::vector<std::string> ModemSim::Pdus() {
    std::lock_guard<std::mutex> g(lock_);
    return pdus_;
}

std::map<int, ModemSim::Stored> ModemSim::Storage() {
    std::lock_guard<std::mutex> g(lock_);
    return storage_;
}

// The condition runs without lock_ held, because it usually calls Commands or Storage, which take
// that lock themselves.
bool ModemSim::WaitFor(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

void ModemSim::Unsolicited(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    unsolicited_ += text;
}

void ModemSim::Send(int fd, const std::string& text) {
    WriteAll(fd, text);
}

void ModemSim::Serve(int fd) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // The 20 ms limit lets text queued by Unsolicited go out although the service sends
        // nothing.
        if (::poll(p, 2, 20) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        std::string out;
        {
            std::lock_guard<std::mutex> g(lock_);
            out.swap(unsolicited_);
        }
        if (!out.empty())
            Send(fd, out);
        if (!(p[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The service closed its side; wait for it to open again or for the stop.
            ::usleep(20000);
            continue;
        }
        // Held until all complete input is worked off. Answer therefore uses the fields without
        // locking, and a test that sees a command in Commands knows that its answer has been
        // written too.
        std::lock_guard<std::mutex> g(lock_);
        input_.append(buf, static_cast<std::size_t>(n));
        // The echo goes out before the input is parsed, so ATE0 is itself still echoed, as are the
        // commands before it.
        if (echo_ && !inPdu_)
            WriteAll(fd, std::string(buf, static_cast<std::size_t>(n)));
        // One read may bring several commands or a piece of one: after "AT\rATE" the "AT" is
        // answered and "ATE" waits in input_ for its CR.
        for (;;) {
            if (inPdu_) {
                const std::size_t z = input_.find('\x1A');
                if (z == std::string::npos)
                    break;
                std::string pdu = input_.substr(0, z);
                input_.erase(0, z + 1);
                inPdu_ = false;
                pdus_.push_back(pdu);
                if (silent_)
                    continue;
                // A refused PDU has already been recorded, so Pdus counts tries and not successes.
                // It uses up no message reference.
                if (failCount_ > 0) {
                    --failCount_;
                    WriteAll(fd, "\r\n" + failAnswer_ + "\r\n");
                } else {
                    WriteAll(fd, "\r\n+CMGS: " + std::to_string(nextReference_++) + "\r\n\r\nOK\r\n");
                }
                continue;
            }
            const std::size_t cr = input_.find('\r');
            if (cr == std::string::npos)
                break;
            std::string command = input_.substr(0, cr);
            input_.erase(0, cr + 1);
            // An LF after the CR may also arrive with the next read; it then stands before the
            // next command and is stripped there.
            if (!input_.empty() && input_[0] == '\n')
                input_.erase(0, 1);
            while (!command.empty() && command[0] == '\n') command.erase(0, 1);
            if (command.empty())
                continue;
            commands_.push_back(command);
            changed_.notify_all();
            // While silent, AT+CMGS gets no prompt and does not switch to reading a PDU either.
            // What is swallowed now is not answered later, even after the silence ends.
            if (!silent_)
                Answer(fd, command);
        }
    }
}

void ModemSim::Answer(int fd, const std::string& command) {
    if (command == "ATE0") {
        echo_ = false;
        WriteAll(fd, "\r\nOK\r\n");
    } else if (command.rfind("AT+CMGS=", 0) == 0) {
        // From here on the input is a PDU until Ctrl-Z; the CR no longer ends anything.
        inPdu_ = true;
        WriteAll(fd, "\r\n> ");
    } else if (command == "AT+CMGL=4") {
        std::string listing;
        // The length leaves out the service-centre octet: a PDU of 6 characters is listed as 6 / 2
        // - 1 = 2. A stored PDU therefore needs at least two characters.
        for (const auto& [index, stored] : storage_)
            listing += "\r\n+CMGL: " + std::to_string(index) + "," + std::to_string(stored.status) + ",," +
                       std::to_string(stored.pdu.size() / 2 - 1) + "\r\n" + stored.pdu;
        WriteAll(fd, listing + "\r\n\r\nOK\r\n");
    } else if (command.rfind("AT+CMGD=", 0) == 0) {
        // The index starts after the 8 characters of "AT+CMGD="; deleting an index that is not
        // stored is answered with OK as well.
        storage_.erase(std::atoi(command.c_str() + 8));
        WriteAll(fd, "\r\nOK\r\n");
    } else if (command.rfind("AT", 0) == 0) {
        WriteAll(fd, "\r\nOK\r\n");
    } else {
        WriteAll(fd, "\r\nERROR\r\n");
    }
}

PtyModem::PtyModem() {
    char tmpl[] = "/tmp/textgate-pty.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    link_ = dir_ + "/ttyGSM0";
    Open();
}

PtyModem::~PtyModem() {
    sim_.Detach();
    Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PtyModem::Open() {
    ::openpty(&master_, &slave_, nullptr, nullptr, nullptr);
    // Raw mode keeps the terminal from echoing the modem's answers back to it and from translating
    // CR and LF. The slave side stays open here, so the service closing its own handle does not
    // hang up the master.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    char name[256];
    ::ptsname_r(master_, name, sizeof name);
    std::error_code ec;
    std::filesystem::remove(link_, ec);
    std::filesystem::create_symlink(name, link_, ec);
    sim_.Attach(master_);
}

void PtyModem::Close() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void PtyModem::Reopen() {
    // The link goes first: once closed, the terminal's number is free for another test
    // running in parallel, and the service must never open that one through the old link.
    std::error_code ec;
    std::filesystem::remove(link_, ec);
    // The thread still polls master_, so it has to end before the descriptor is closed.
    sim_.Detach();
    Close();
    Open();
}

GatewayStandIn::GatewayStandIn() {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(4);
    listen_ = l.fd;
    port_ = l.port;
    // Started last, because Run uses both descriptors at once.
    thread_ = std::thread([this] { Run(); });
}

GatewayStandIn::~GatewayStandIn() {
    Wake(stopFd_);
    // Run is joined first, since it may still attach a new connection to sim_; only then is it
    // certain which client is left to detach and close. A login under way does not delay this,
    // because ReadLine watches stopFd_ too.
    thread_.join();
    sim_.Detach();
    if (client_ >= 0)
        ::close(client_);
    ::close(listen_);
    ::close(stopFd_);
}

std::vector<std::string> GatewayStandIn::LoginLines() {
    std::lock_guard<std::mutex> g(lock_);
    return loginLines_;
}

// Reads one line (up to CR LF) from the socket; false when the peer left or the stop came.
static bool ReadLine(int fd, int stopFd, std::string& line) {
    line.clear();
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(p, 2, 10000) <= 0)
            return false;
        if (p[1].revents & POLLIN)
            return false;
        // Read one byte at a time, so that nothing beyond the line end is taken from the socket:
        // what follows the login belongs to ModemSim.
        char c;
        if (::read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

bool GatewayStandIn::Login(int fd) {
    std::string user, password, module;
    WriteAll(fd, "Welcome\r\nusername:");
    if (!ReadLine(fd, stopFd_, user))
        return false;
    WriteAll(fd, "password:");
    if (!ReadLine(fd, stopFd_, password))
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        loginLines_.push_back(user);
        loginLines_.push_back(password);
    }
    // The exchange clears the flag, so only one connection is dropped. Its user and password are
    // already in loginLines_ by then.
    if (dropAfterPassword_.exchange(false))
        return false;
    WriteAll(fd, "\r\n]");
    if (!ReadLine(fd, stopFd_, module))
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        loginLines_.push_back(module);
    }
    // "module2" gives 2, and a line that does not begin with "module" gives -1. A number set by
    // ConfirmModule takes the place of the one asked for, and the login still counts as done on
    // this side.
    const int asked = module.rfind("module", 0) == 0 ? std::atoi(module.c_str() + 6) : -1;
    const int confirmed = confirmModule_ >= 0 ? confirmModule_.load() : asked;
    WriteAll(fd, "\r\nmodule " + std::to_string(confirmed) + ".\r\n");
    return true;
}

void GatewayStandIn::Run() {
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted before the login, so dropped and failed logins are included.
        ++connections_;
        // One client at a time: a new connection ends the service of the old one before its login
        // begins.
        sim_.Detach();
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
        if (!Login(fd)) {
            ::close(fd);
            continue;
        }
        client_ = fd;
        sim_.Attach(fd);
    }
}

}  // namespace textgate::testing
