// Photos of about 200 KB fetched with wrk at 1, 16 and 64 connections, every request on
// a connection of its own ("Connection: close": the photo server answers one request
// per connection): the photo server with the operator login, and in the same run nginx
// (worker_processes 1, as the photo server has one socket thread) serving the same files
// with a configuration of its own in a temporary folder. Each count is measured in rounds
// (three, or DORVIK_BENCH_ROUNDS), the two servers alternating, and printed as min / median
// / max. The goal: at least 0.8 of nginx's requests per second at each connection count.
// Every reply of every run is checked (status 200, no error, and exactly the photo's bytes
// and a head of one size each; before the runs, every photo once byte for byte from both
// servers): a run with a wrong reply or a socket error is reported and fails the bench.
// Beside the rates, each server's CPU time per reply (all its threads), which the other
// programs on the machine disturb far less than the rates.
//
//   build/bin/depot_photo_bench [seconds per run, default 5]
//   DORVIK_BENCH_PROGRAM=/other/k_depot build/bin/depot_photo_bench
//   DORVIK_BENCH_SERVER_CPUS=2 DORVIK_BENCH_LOAD_CPUS=3-6 build/bin/depot_photo_bench
//     (both servers on the same cores, wrk on others; taskset lists)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "database/procedures/codes/P_DriversPhoto.h"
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
        if (c.connected())
            return true;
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

// The CPU time (user and system, all threads) the process has used, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos)
        return 0;
    std::istringstream in(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name: state, then fields 4..13, then utime (14) and stime (15).
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The taskset prefix that puts a command on the given cores (none: anywhere).
std::string OnCpus(const char* cpus) {
    return cpus && *cpus ? "taskset -c " + std::string(cpus) + " " : std::string();
}

// wrk's "Requests/sec:", and whether every reply was a whole photo (see WriteScript): no
// error of any kind, and the bytes beyond the photos a head of the same size each (the
// size of `head`, which the first clean run of a server sets).
struct WrkResult {
    double rps = 0;
    double cpuPerRequest = 0;  // µs of the server's CPU time per reply
    bool clean = false;
    std::string text;
};

WrkResult Wrk(int port, const fs::path& script, int connections, int seconds, const char* cpus,
              long long& head, pid_t server) {
    const int threads = connections < 4 ? connections : 4;
    WrkResult r;
    const double cpuBefore = CpuSeconds(server);
    r.text = Run(OnCpus(cpus) + "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) +
                 " -d" + std::to_string(seconds) + "s -s " + script.string() +
                 " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1");
    const auto at = r.text.find("Requests/sec:");
    if (at != std::string::npos)
        r.rps = std::atof(r.text.c_str() + at + 13);
    long long replies = 0, bytes = 0, errors = -1;
    if (const auto p = r.text.find("CHECKED "); p != std::string::npos)
        std::sscanf(r.text.c_str() + p, "CHECKED %lld BYTES %lld ERRORS %lld", &replies, &bytes, &errors);
    const long long extra = bytes - replies * static_cast<long long>(kPhotoSize);
    bool sameHeads = replies > 0 && extra % replies == 0;
    if (sameHeads) {
        const long long each = extra / replies;
        if (head == 0 && each > 0 && each < 1024)
            head = each;
        sameHeads = each == head;
    }
    r.clean = r.rps > 0 && errors == 0 && sameHeads;
    if (replies > 0)
        r.cpuPerRequest = (CpuSeconds(server) - cpuBefore) * 1e6 / static_cast<double>(replies);
    return r;
}

// A wrk script that walks the photos round robin, each request closing its connection.
// At its end it prints what every reply was checked against: wrk counts a reply only once
// its announced length has come (a connection closed before is a read error), so with no
// errors and no status but 200, every reply carried exactly the photo's bytes when the
// bytes read are the photos' bytes plus a head of fixed length each. (A script's own
// look at every body would make wrk the slower side.)
void WriteScript(const fs::path& file, const std::vector<std::string>& paths,
                 const std::string& extraHeader) {
    std::ofstream s(file);
    s << "local paths = {";
    for (const auto& p : paths) s << "\"" << p << "\",";
    s << "}\nlocal i = 0\n"
         "wrk.headers[\"Connection\"] = \"close\"\n";
    if (!extraHeader.empty())
        s << extraHeader << "\n";
    s << "request = function()\n  i = i % #paths + 1\n  return wrk.format(\"GET\", paths[i])\nend\n"
         "function done(summary, latency, requests)\n"
         "  local e = summary.errors\n"
         "  io.write(string.format(\"CHECKED %d BYTES %d ERRORS %d\\n\", summary.requests, summary.bytes,\n"
         "    e.connect + e.read + e.write + e.status + e.timeout))\n"
         "end\n";
}

// One GET on a connection of its own: everything the server sent until it closed.
std::string Fetch(int port, const std::string& path, const std::string& authorization) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
            (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") + "\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char b[65536];
            for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;)
                reply.append(b, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

// The body of a 200 reply is exactly the photo.
bool WholePhoto(const std::string& reply, const std::string& photo) {
    const auto end = reply.find("\r\n\r\n");
    return reply.rfind("HTTP/1.1 200", 0) == 0 && end != std::string::npos && reply.substr(end + 4) == photo;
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
    std::vector<std::string> depotPaths, nginxPaths, photos;
    {
        auto c = database.connect();
        std::mt19937 gen(42);
        for (int i = 0; i < kPhotos; ++i) {
            db::Call reg("P_DriversPhoto");
            reg.set("@R", proc::P_DriversPhoto::Register).set("@Path", "2024/05/03/").set("@Driver", 0);
            const std::int64_t key = c->open(reg)["RESULT"].asInt();
            std::string bytes(kPhotoSize, '\0');
            for (char& ch : bytes) ch = static_cast<char>(gen());
            const fs::path file = dir / "data/2024/05/03" / (std::to_string(key) + ".jpg");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
            photos.push_back(bytes);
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

    const std::string credentials = "Basic b3BlcmF0b3I6cGhvdG8=";  // operator:photo
    WriteScript(dir / "depot.lua", depotPaths, "wrk.headers[\"Authorization\"] = \"" + credentials + "\"");
    WriteScript(dir / "nginx.lua", nginxPaths, "");

    const char* program = std::getenv("DORVIK_BENCH_PROGRAM");
    depot.Start(program && *program ? program : K_DEPOT_PATH,
                "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                    "\nSaveQueueCount=1\nUpdateServerPropertiesInterval=30\n[MAIN]\nPort=" +
                    std::to_string(depotPort) + "\nAdvancedLog=0\n");
    // Both servers on the same cores when they are given (nginx's worker inherits them,
    // the photo server's threads are moved there once it answers), wrk on its own.
    const char* serverCpus = std::getenv("DORVIK_BENCH_SERVER_CPUS");
    const char* loadCpus = std::getenv("DORVIK_BENCH_LOAD_CPUS");
    const bool pinned = serverCpus && *serverCpus;
    std::vector<std::string> nginxCommand;
    if (pinned)
        nginxCommand = {"taskset", "-c", serverCpus};
    for (const std::string& a :
         {std::string("nginx"), std::string("-e"), (dir / "logs/error.log").string(), std::string("-p"),
          dir.string(), std::string("-c"), (dir / "nginx.conf").string()})
        nginxCommand.push_back(a);
    const pid_t nginx = bench::StartInFolder(dir, nginxCommand);
    int rc = 0;
    if (!Answers(depotPort) || !Answers(nginxPort)) {
        std::fprintf(stderr, "a server did not start; see %s\n", dir.c_str());
        rc = 1;
    } else if (pinned && Run("taskset -a -c -p " + std::string(serverCpus) + " " + std::to_string(depot.pid) +
                             " >/dev/null 2>&1 && echo ok")
                             .empty()) {
        std::fprintf(stderr, "the photo server could not be put on cores %s\n", serverCpus);
        rc = 1;
    } else {
        // Both serve every photo whole before anything is timed.
        for (int i = 0; i < kPhotos; ++i) {
            if (!WholePhoto(Fetch(depotPort, depotPaths[i], credentials), photos[i]) ||
                !WholePhoto(Fetch(nginxPort, nginxPaths[i], ""), photos[i])) {
                std::fprintf(stderr, "photo %d did not come back whole from %s\n", i,
                             WholePhoto(Fetch(depotPort, depotPaths[i], credentials), photos[i]) ? "nginx"
                                                                                                 : "k_depot");
                rc = 1;
            }
        }
    }
    // nginx serves from its one worker, the child of the process started here.
    pid_t nginxWorker = 0;
    if (rc == 0) {
        nginxWorker = static_cast<pid_t>(std::atoi(Run("pgrep -P " + std::to_string(nginx)).c_str()));
        if (nginxWorker <= 0) {
            std::fprintf(stderr, "nginx's worker was not found\n");
            rc = 1;
        }
    }
    if (rc == 0) {
        const char* roundsText = std::getenv("DORVIK_BENCH_ROUNDS");
        const int rounds = std::max(1, roundsText && *roundsText ? std::atoi(roundsText) : 3);
        auto spread = [](std::vector<double> v, const char* format) {
            std::sort(v.begin(), v.end());
            char f[64], b[128];
            std::snprintf(f, sizeof f, "%s / %s / %s", format, format, format);
            std::snprintf(b, sizeof b, f, v.front(), v[v.size() / 2], v.back());
            return std::string(b);
        };
        std::printf("min / median / max of %d rounds of %d s; servers on cores %s, wrk on cores %s\n", rounds,
                    seconds, pinned ? serverCpus : "any", loadCpus && *loadCpus ? loadCpus : "any");
        std::printf("%-12s %22s %22s %18s %16s %16s\n", "connections", "k_depot req/s", "nginx req/s",
                    "ratio", "k_depot CPU µs", "nginx CPU µs");
        bool ended = false;
        for (const int connections : {1, 16, 64}) {
            std::vector<double> mine, theirs, ratios, myCpu, theirCpu;
            long long depotHead = 0, nginxHead = 0;
            for (int r = 0; r < rounds && !ended; ++r) {
                // A server that ended (another program's stop reached it) makes the rest
                // of the figures meaningless.
                int status = 0;
                const char* which = ::waitpid(depot.pid, &status, WNOHANG) != 0 ? "the photo server"
                                    : ::waitpid(nginx, &status, WNOHANG) != 0   ? "nginx"
                                                                                : nullptr;
                if (which) {
                    std::printf("%s ended during the runs (%s %d); the photo server's log ends:\n%s\n", which,
                                WIFSIGNALED(status) ? "signal" : "exit code",
                                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                                Run("tail -n 15 " + (dir / "k_depot_").string() + "* 2>&1").c_str());
                    ended = true;
                    rc = 1;
                    break;
                }
                const WrkResult d =
                    Wrk(depotPort, dir / "depot.lua", connections, seconds, loadCpus, depotHead, depot.pid);
                const WrkResult n =
                    Wrk(nginxPort, dir / "nginx.lua", connections, seconds, loadCpus, nginxHead, nginxWorker);
                mine.push_back(d.rps);
                theirs.push_back(n.rps);
                myCpu.push_back(d.cpuPerRequest);
                theirCpu.push_back(n.cpuPerRequest);
                ratios.push_back(n.rps > 0 ? d.rps / n.rps : 0);
                if (!d.clean)
                    std::printf("k_depot run was not clean:\n%s\n", d.text.c_str());
                if (!n.clean)
                    std::printf("nginx run was not clean:\n%s\n", n.text.c_str());
                if (!d.clean || !n.clean)
                    rc = 1;
            }
            if (ratios.empty())
                break;
            std::sort(ratios.begin(), ratios.end());
            std::printf("%-12d %22s %22s %18s %16s %16s%s\n", connections, spread(mine, "%.0f").c_str(),
                        spread(theirs, "%.0f").c_str(), spread(ratios, "%.2f").c_str(),
                        spread(myCpu, "%.0f").c_str(), spread(theirCpu, "%.0f").c_str(),
                        ratios[ratios.size() / 2] >= 0.8 ? "" : "  median below the goal of 0.80");
        }
    }
    depot.Stop();
    bench::StopChild(nginx);
    return rc;
}
