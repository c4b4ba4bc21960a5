// The answer to a taximeter record (GPXS) with 1,000 and with 200,000 records of the last
// hour held: a record the application repeats is found by its mobile key and order key,
// a new one is kept and its write queued. Goal: no slower with 200,000 held than with 1,000.
// The handler runs in this process on the server object; its lines and writes are only
// queued (no connection, no database), so the figure is the server's own work.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/program/process.h"
#include "mobgate/server/server.h"

namespace {

using mobgate::k_mobgate;

mobgate::DriverRecord& Driver() {
    static mobgate::DriverRecord d = [] {
        mobgate::DriverRecord r;
        r.UniKey = 1;
        r.Socket = 1;
        return r;
    }();
    return d;
}

// Mobile keys of one width in both cases, so that the figures differ by the records held and
// not by the length of the line.
constexpr int kFirstMobileKey = 1000000;

// The server holding `held` records of order 7, mobile keys from kFirstMobileKey on.
k_mobgate& Holding(int held) {
    k_mobgate& s = mobgate::Server();
    s.ProtocolParts().extras.ReceivedGpx.clear();
    for (int i = kFirstMobileKey; i < kFirstMobileKey + held; ++i) {
        mobgate::GpxRecord r;
        r.OrderKey = 7;
        r.MobileKey = i;
        r.DateBegin = "10.01.2026 07:05:00";
        r.DateEnd = "10.01.2026 07:40:00";
        r.ReceivedAt = mobgate::NowSecs();
        s.ProtocolParts().extras.ReceivedGpx.Add(r);
    }
    return s;
}

std::string Line(int mobileKey) {
    return "GPXS OK=\"7\" MK=\"" + std::to_string(mobileKey) +
           "\" DB=\"10.01.2026 07:05:00\" DE=\"10.01.2026 07:40:00\" PR=\"25,5\" CT=\"3\" CE=\"4,1\" "
           "SUM=\"104,55\" "
           "MS=\"61\" TP=\"120\"";
}

void BM_GpxsRepeatedRecord(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    k_mobgate& s = Holding(held);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> pick(kFirstMobileKey, kFirstMobileKey + held - 1);
    std::vector<std::string> lines;
    for (int i = 0; i < 4096; ++i) lines.push_back(Line(pick(rng)));
    std::size_t next = 0;
    mobgate::TaximeterCommands& taximeter = mobgate::Protocol().Commands<mobgate::TaximeterCommands>();
    for (auto _ : state) {
        taximeter.CmdGPXS(1, &Driver(), lines[next++ & 4095]);
        if (s.Port().OutLines.size() > 4096)
            s.Port().OutLines.clear();
    }
    s.Port().OutLines.clear();
    state.counters["held"] = static_cast<double>(s.ProtocolParts().extras.ReceivedGpx.size());
}
BENCHMARK(BM_GpxsRepeatedRecord)->Arg(1000)->Arg(200000)->Unit(benchmark::kNanosecond);

void BM_GpxsNewRecord(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    k_mobgate& s = Holding(held);
    int next = kFirstMobileKey + held;
    mobgate::TaximeterCommands& taximeter = mobgate::Protocol().Commands<mobgate::TaximeterCommands>();
    for (auto _ : state) {
        taximeter.CmdGPXS(1, &Driver(), Line(next++));
        if (s.Port().OutLines.size() > 4096)
            s.Port().OutLines.clear();
    }
    s.Port().OutLines.clear();
}
// A fixed count: each new record stays held and queues a write.
BENCHMARK(BM_GpxsNewRecord)->Arg(1000)->Arg(200000)->Iterations(50000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
