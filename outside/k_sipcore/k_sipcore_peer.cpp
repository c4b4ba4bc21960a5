// k_sipcore_peer: a second SIP phone for tests, benchmarks and screenshots. It loads
// libk_sipcore.so (from its own folder, or the path given as the first argument), runs
// each JSON command read from stdin, one a line, and prints
//   ANSWER <json>                 for every command,
//   EVENT <code> <line> <text>    for every event the library reports,
// one a line. INIT_TRANSPORT gets the peer's own event pipe as HWND. At the end of
// stdin the transport is taken down.
#include "outside/k_sipcore/k_sipcore.h"

#include <json/json.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using ProcessData = int (*)(const char*, int, char*, int);

std::mutex outputMutex;

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool readAll(int fd, void* buffer, size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void printEvents(int fd) {
    k_sipcore::EventRecord r{};
    while (readAll(fd, &r, sizeof r)) {
        std::string text(r.textSize, '\0');
        if (r.textSize > 0 && !readAll(fd, text.data(), r.textSize))
            break;
        say("EVENT " + std::to_string(r.code) + " " + std::to_string(r.line) + " " + text);
    }
}

std::string libraryPath(int argc, char** argv) {
    if (argc > 1)
        return argv[1];
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "libk_sipcore.so").string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = libraryPath(argc, argv);
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::cerr << "k_sipcore_peer: " << ::dlerror() << "\n";
        return 2;
    }
    auto process = reinterpret_cast<ProcessData>(::dlsym(library, "K_PROCESS_DATA"));
    if (!process) {
        std::cerr << "k_sipcore_peer: no K_PROCESS_DATA in " << path << "\n";
        return 2;
    }
    int events[2];
    if (::pipe(events) != 0)
        return 2;
    std::thread reader(printEvents, events[0]);
    say("READY");

    bool up = false;
    auto run = [&](std::string command) {
        Json::Value parsed;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
        const bool isJson = parser->parse(command.data(), command.data() + command.size(), &parsed, &errors);
        if (isJson && parsed.isObject() && parsed["CMD"].asString() == "INIT_TRANSPORT") {
            parsed["HWND"] = std::to_string(events[1]);
            Json::StreamWriterBuilder w;
            w["indentation"] = "";
            command = Json::writeString(w, parsed);
        }
        char answer[4096] = {};
        const int n = process(command.c_str(), static_cast<int>(command.size() + 1), answer, sizeof answer);
        const std::string reply(answer, n > 0 ? static_cast<size_t>(n) : 0);
        if (isJson && parsed.isObject() && reply.find("\"RES\":\"0\"") != std::string::npos) {
            if (parsed["CMD"].asString() == "INIT_TRANSPORT")
                up = true;
            if (parsed["CMD"].asString() == "UNINIT_TRANSPORT")
                up = false;
        }
        say("ANSWER " + reply);
    };

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        run(line);
    }
    if (up)
        run(R"({"CMD":"UNINIT_TRANSPORT"})");
    ::close(events[1]);
    reader.join();
    ::close(events[0]);
    // The library is left loaded: its stack's threads are gone, and unloading at exit gains nothing.
    return 0;
}
