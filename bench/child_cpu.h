// What a benchmark reads of a program it runs as a child process (bench/child_process.h):
// CPU time from /proc, for the whole process or for its threads of one name, and the
// latency counters it reports.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_process.h"

namespace bench {

// User and system clock ticks of one /proc/<pid>[/task/<tid>]/stat file.
inline long Ticks(const std::filesystem::path& stat) {
    std::ifstream f(stat);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    auto close = s.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// The ticks of every thread of the process named `name`.
inline long ThreadTicks(pid_t pid, const std::string& name) {
    long total = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n == name)
            total += Ticks(e.path() / "stat");
    }
    return total;
}

// Median, 99th percentile and maximum of the round trips, as counters.
inline void Percentiles(benchmark::State& state, std::vector<double>& micros,
                        const std::string& prefix = "") {
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters[prefix + "median_us"] = micros[micros.size() / 2];
    state.counters[prefix + "p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters[prefix + "max_us"] = micros.back();
}

}  // namespace bench
