// Photos of about 200 KB fetched with wrk at 1, 16 and 64 connections, every request on
// a connection of its own ("Connection: close": the photo server answers one request
// per connection): the photo server with the operator login, and in the same run nginx
// (worker_processes 1, as the photo server has one socket thread) serving the same files
// with a configuration of its own in a temporary folder. Each count is measured in rounds
// (three, or DORVIK_BENCH_ROUNDS), the two servers alternating, and printed as min / median
// / max. The goal: at least 0.8 of nginx's requests per second at each connection count.
//
//   build/bin/depot_photo_bench [seconds per run, default 5]
//   DORVIK_BENCH_PROGRAM=/other/k_depot build/bin/depot_photo_bench
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;

namespace {

constexpr int kPhotos = 32;
constexpr std::size_t kPhotoSize = 200 * 1024;

bool Answers(int port) {
    for (int i = 0; i < 200; ++i) {
        test::LineClient c(port);
        if (c.connected()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char b[4096];
        while (std::fgets(b, sizeof b, f)) out += b;
        ::pclose(f);
    }
    return out;
}

// wrk's "Requests/sec:" and the count of non-2xx answers and socket errors.
struct WrkResult {
    double rps = 0;
    bool clean = false;
    std::string text;
};

WrkResult Wrk(int port, const fs::path& script, int connections, int seconds) {
    const int threads = connections < 4 ? connections : 4;
    WrkResult r;
    r.text = Run("wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                 std::to_string(seconds) + "s -s " + script.string() + " http://127.0.0.1:" + std::to_string(port) +
                 "/ 2>&1");
    const auto at = r.text.find("Requests/sec:");
    if (at != std::string::npos) r.rps = std::atof(r.text.c_str() + at + 13);
    r.clean = r.text.find("Non-2xx") == std::string::npos && r.text.find("Socket errors") == std::string::npos;
    return r;
}

// A wrk script that walks the photos round robin, each request closing its connection.
void WriteScript(const fs::path& file, const std::vector<std::string>& paths, const std::string& extraHeader) {
    std::ofstream s(file);
    s << "local paths = {";
    for (const auto& p : paths) s << "\"" << p << "\",";
    s << "}\nlocal i = 0\n"
         "wrk.headers[\"Connection\"] = \"close\"\n";
    if (!extraHeader.empty()) s << extraHeader << "\n";
    s << "request = function()\n  i = i % #paths + 1\n  return wrk.format(\"GET\", paths[i])\nend\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
    if (Run("command -v wrk").empty() || Run("command -v nginx || ls /usr/sbin/nginx").empty()) {
        std::fprintf(stderr, "wrk and nginx are needed (scripts/setup installs them)\n");
        return 1;
    }

    // The photo server's folder holds the photos, and nginx's files beside them.
    bench::ChildInFolder depot("depot-bench");
    const fs::path& dir = depot.dir;
    fs::create_directories(dir / "logs");
    fs::permissions(dir, fs::perms::all ^ fs::perms::group_write ^ fs::perms::others_write);
    test::TestDatabase database(db::Backend::SQLite, true, true);

    // The photos: rows registered as the server registers them, files where it keeps them.
    std::vector<std::string> depotPaths, nginxPaths;
    {
        auto c = database.connect();
        std::mt19937 gen(42);
        for (int i = 0; i < kPhotos; ++i) {
            db::Call reg("P_DriversPhoto");
            reg.set("@R", 8).set("@Path", "2024/05/03/").set("@Driver", 0);
            const std::int64_t key = c->open(reg)["RESULT"].asInt();
            std::string bytes(kPhotoSize, '\0');
            for (char& ch : bytes) ch = static_cast<char>(gen());
            const fs::path file = dir / "data/2024/05/03" / (std::to_string(key) + ".jpg");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
            depotPaths.push_back("/GetPicture?KEY=" + std::to_string(key));
            nginxPaths.push_back("/2024/05/03/" + std::to_string(key) + ".jpg");
        }
    }

    const int depotPort = test::FreeLoopbackPort();
    const int nginxPort = test::FreeLoopbackPort();
    std::ofstream(dir / "nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << (dir / "nginx.pid").string() << ";\nerror_log "
        << (dir / "logs/error.log").string() << ";\nevents { worker_connections 4096; }\nhttp {\n"
        << "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 0;\n"
        << "  client_body_temp_path " << (dir / "body").string() << ";\n"
        << "  types { image/jpeg jpg; }\n"
        << "  server {\n    listen 127.0.0.1:" << nginxPort << ";\n    root " << (dir / "data").string()
        << ";\n  }\n}\n";

    const std::string auth = "wrk.headers[\"Authorization\"] = \"Basic b3BlcmF0b3I6cGhvdG8=\"";  // operator:photo
    WriteScript(dir / "depot.lua", depotPaths, auth);
    WriteScript(dir / "nginx.lua", nginxPaths, "");

    depot.Start(K_DEPOT_PATH, "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                                  "\nSaveQueueCount=1\nUpdateServerPropertiesInterval=30\n[MAIN]\nPort=" +
                                  std::to_string(depotPort) + "\nAdvancedLog=0\n");
    const pid_t nginx = bench::StartInFolder(dir, {"nginx", "-e", (dir / "logs/error.log").string(), "-p", dir.string(),
                                                   "-c", (dir / "nginx.conf").string()});
    int rc = 0;
    if (!Answers(depotPort) || !Answers(nginxPort)) {
        std::fprintf(stderr, "a server did not start; see %s\n", dir.c_str());
        rc = 1;
    } else {
        const char* roundsText = std::getenv("DORVIK_BENCH_ROUNDS");
        const int rounds = std::max(1, roundsText && *roundsText ? std::atoi(roundsText) : 3);
        auto spread = [](std::vector<double> v, const char* format) {
            std::sort(v.begin(), v.end());
            char f[64], b[128];
            std::snprintf(f, sizeof f, "%s / %s / %s", format, format, format);
            std::snprintf(b, sizeof b, f, v.front(), v[v.size() / 2], v.back());
            return std::string(b);
        };
        std::printf("min / median / max of %d rounds of %d s\n", rounds, seconds);
        std::printf("%-12s %24s %24s %20s\n", "connections", "k_depot req/s", "nginx req/s", "ratio");
        for (const int connections : {1, 16, 64}) {
            std::vector<double> mine, theirs, ratios;
            for (int r = 0; r < rounds; ++r) {
                const WrkResult d = Wrk(depotPort, dir / "depot.lua", connections, seconds);
                const WrkResult n = Wrk(nginxPort, dir / "nginx.lua", connections, seconds);
                mine.push_back(d.rps);
                theirs.push_back(n.rps);
                ratios.push_back(n.rps > 0 ? d.rps / n.rps : 0);
                if (!d.clean) std::printf("k_depot run was not clean:\n%s\n", d.text.c_str());
                if (!n.clean) std::printf("nginx run was not clean:\n%s\n", n.text.c_str());
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("%-12d %24s %24s %20s%s\n", connections, spread(mine, "%.0f").c_str(),
                        spread(theirs, "%.0f").c_str(), spread(ratios, "%.2f").c_str(),
                        ratios[ratios.size() / 2] >= 0.8 ? "" : "  median below the goal of 0.80");
        }
    }
    depot.Stop();
    bench::StopChild(nginx);
    return rc;
}
