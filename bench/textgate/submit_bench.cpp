// Submits per second from the SMPP client to a centre on loopback, with one and with ten
// submit_sm allowed unanswered. The centre answers at once, so the figure is the client's
// own cost and the round trips the window lets it overlap.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "database/testsupport/line_client.h"
#include "platform/db/call.h"
#include "textgate/engine/gsm_ports.h"
#include "textgate/smpp/pdu.h"
#include "textgate/smpp/smpp_server.h"

namespace {

using namespace textgate;

// Stands in for the program around the device and turns its writes into a progress count: a queued
// call whose "@R" is 4 adds one to `sent`, others are dropped. BM_SubmitsPerSecond waits on that
// count to know when a batch is done.
struct Host : DeviceHost {
    void QueueWrite(db::Call call) override {
        if (call.get("@R").asInt() == 4)
            sent.fetch_add(1);
    }
    bool StoreNow(db::Call&) override { return true; }
    void Repaint() override {}
    sys::Event* ExitEvent() override { return &exit; }
    // Atomic because the benchmark thread polls it while the device works on a thread of its own.
    std::atomic<int> sent{0};
    sys::Event exit{sys::ResetMode::kManual};
};

// A centre that binds anyone and accepts every submit_sm.
class Centre {
  public:
    // The socket is listening before the thread starts, so Port() is valid on return and a client
    // may connect before Run reaches accept.
    Centre() {
        const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(1);
        listen_ = l.fd;
        port_ = l.port;
        thread_ = std::thread([this] { Run(); });
    }
    // The shutdown wakes an accept that is blocking Run, and the descriptor is closed only after
    // the join, so Run never uses a closed number. It does not end a recv on an accepted
    // connection: the client must have hung up by then, or the join waits.
    ~Centre() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }

  private:
    // Serves one client at a time. A recv may bring part of a PDU or several, so the reader keeps
    // the remainder between calls, and the answers to everything complete go out in one send.
    void Run() {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            smpp::StreamReader reader;
            std::uint32_t id = 0;
            char buf[65536];
            for (ssize_t n; !stop_ && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
                reader.Feed(buf, static_cast<std::size_t>(n));
                std::string out;
                for (smpp::Pdu pdu; reader.Next(pdu) == smpp::StreamReader::Result::kPdu;) {
                    const auto& h = pdu.header;
                    // A response carries its request's command id with the top bit set, and the
                    // same sequence number, by which the client matches it to the request.
                    if (h.id == smpp::kBindTransmitter || h.id == smpp::kBindTransceiver)
                        out += smpp::EncodeIdResponse(h.id | 0x80000000u, 0, h.sequence, "bench");
                    else if (h.id == smpp::kSubmitSm)
                        out +=
                            smpp::EncodeIdResponse(smpp::kSubmitSmResp, 0, h.sequence, std::to_string(++id));
                    else if (h.id == smpp::kEnquireLink || h.id == smpp::kUnbind)
                        out += smpp::EncodeHeaderOnly(h.id | 0x80000000u, 0, h.sequence);
                }
                if (!out.empty())
                    (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_SubmitsPerSecond(benchmark::State& state) {
    g_deviceTimersDueMs = 10;
    // The centre and the host are declared before the device, so they are destroyed after it and
    // outlast its use of them.
    Centre centre;
    Host host;
    DeviceRow row;
    row.UniKey = 1;
    row.DeviceType = kSmppCentre;
    row.ServerAddress = "127.0.0.1";
    row.ServerPort = centre.Port();
    row.ServerUserName = "bench";
    row.ServerPassword = "pw";
    row.SMPPBindType = 1;
    row.SMPPWindow = static_cast<int>(state.range(0));
    row.SMPPEnquireLink = 3600;
    row.TimeOut = 30;
    row.MaxSmsLength = 67;
    row.SendGSMCommandTimeInterval = 1000;
    k_smpp_server device(row, host);
    device.Init();
    device.StartThread();
    while (!device.LoggedIn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    constexpr int kBatch = 500;
    int key = 0;
    for (auto _ : state) {
        // The target counts on from what is already sent: 500 for the first batch, 1000 for the
        // second. An iteration ends only when its whole batch is counted.
        const int target = host.sent.load() + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            std::uint8_t reference = 0;
            // The text is 29 characters against the limit of 67 passed here, so the first part
            // holds all of it.
            SplitResult split =
                SplitSms(++key, "Машина подъедет через 5 минут", "+79001234567", "", 67, reference);
            device.PushNewSMS(std::move(split.parts.front()));
        }
        while (host.sent.load() < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    host.exit.Set();
    device.Shutdown();
}
// The argument becomes SMPPWindow. Wall time is used because the work happens on other threads.
BENCHMARK(BM_SubmitsPerSecond)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
