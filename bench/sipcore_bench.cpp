// The SIP library as the phone panel drives it, against a peer instance in a child process,
// both on loopback:
// - CommandRoundTripDuringCall: GET_LINE_INFO and SET_LINE answered while a call talks
//   (the commands the panel sends on every ring and line change); goal: median under 1 ms,
//   p99 under 10 ms.
// - InviteToIncomingEvent: from the peer being told to dial to event 3 arriving in our pipe;
//   goal: p99 under 100 ms. The time includes the peer reading its command, so it is an
//   upper bound of INVITE-to-event.
//
//   build/bin/sipcore_bench
#include "bench/child_cpu.h"
#include "outside/k_sipcore/sip_events.h"
#include "outside/tests/sipcore_harness.h"

#include <benchmark/benchmark.h>

using namespace sipcore_harness;
using namespace k_sipcore;

namespace {

struct Office {
    Library lib{SIPCORE_LIBRARY_PATH};
    int ourPort = freeUdpPort();
    int peerPort = freeUdpPort();
    std::unique_ptr<Peer> peer;
    bool ready = false;

    Office() {
        if (lib.command(initCommand(ourPort, 2, lib.eventFd()))["RES"].asString() != "0")
            return;
        lib.command(regCommand("101", "127.0.0.1:" + std::to_string(peerPort), true));
        peer = std::make_unique<Peer>(SIPCORE_PEER_PATH);
        if (peer->command(initCommand(peerPort, 2))["RES"].asString() != "0")
            return;
        peer->command(regCommand("89161234567", "127.0.0.1:" + std::to_string(ourPort), true));
        ready = true;
    }

    void dial() {
        Json::Value call;
        call["CMD"] = "MAKE_CALL";
        call["PHONE"] = "101";
        call["HEADERS"]["X-Channel"] = "SIP/trunk-0001";
        peer->command(call);
    }
};

Office& office() {
    static Office o;
    return o;
}

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void CommandRoundTripDuringCall(benchmark::State& state) {
    Office& o = office();
    if (!o.ready) {
        state.SkipWithError("the library or its peer did not start");
        return;
    }
    o.lib.forget();
    o.dial();
    if (!o.lib.waitFor(kIncoming) || o.lib.command(lineCommand("ANSWER", 0))["RES"].asString() != "0" ||
        !o.lib.waitFor(kAnswered)) {
        state.SkipWithError("no call");
        return;
    }
    Json::Value info = lineCommand("GET_LINE_INFO", 0);
    info["TYPE"] = "1";
    const std::string infoText = compact(info);
    const std::string lineText = compact(lineCommand("SET_LINE", 0));
    std::vector<double> micros;
    bool flip = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string answer = o.lib.raw((flip = !flip) ? infoText : lineText);
        micros.push_back(microsSince(start));
        benchmark::DoNotOptimize(answer);
    }
    bench::Percentiles(state, micros);
    o.lib.command(lineCommand("HANG_OFF", 0));
    o.lib.waitFor(kEndedByUs);
    o.peer->waitFor(kEndedByFarEnd);
}
BENCHMARK(CommandRoundTripDuringCall)->Iterations(4000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void InviteToIncomingEvent(benchmark::State& state) {
    Office& o = office();
    if (!o.ready) {
        state.SkipWithError("the library or its peer did not start");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        o.lib.forget();
        const auto start = Clock::now();
        o.dial();
        if (!o.lib.waitFor(kIncoming)) {
            state.SkipWithError("the call did not ring");
            return;
        }
        micros.push_back(microsSince(start));
        // Rejected, and gone on both sides before the next call.
        state.PauseTiming();
        o.lib.command(lineCommand("HANG_OFF", 0));
        o.lib.waitFor(kEndedByUs);
        o.peer->waitFor(kEndedByFarEnd);
        state.ResumeTiming();
    }
    bench::Percentiles(state, micros);
}
BENCHMARK(InviteToIncomingEvent)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
