// The library's one export: the program's JSON command in, the JSON answer out.
#include "outside/k_sipcore/k_sipcore.h"

#include "outside/k_sipcore/sip_engine.h"

#include <cstring>
#include <mutex>

namespace {

k_sipcore::SipEngine& engine() {
    static k_sipcore::SipEngine instance;
    return instance;
}

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, v);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int K_PROCESS_DATA(const char* command, int commandSize,
                                                                     char* answer, int answerSize) {
    // One command at a time: the program's thread and a settings dialog may both call.
    static std::mutex serial;
    std::lock_guard<std::mutex> lock(serial);
    const std::string text =
        (command && commandSize > 0) ? std::string(command, ::strnlen(command, commandSize)) : std::string();
    std::string reply = compact(engine().run(text));
    if (!answer || answerSize <= 0)
        return 0;
    if (static_cast<int>(reply.size()) >= answerSize) {
        reply = R"({"RES":"1","ERROR":"the answer does not fit"})";
        if (static_cast<int>(reply.size()) >= answerSize)
            return 0;
    }
    std::memcpy(answer, reply.c_str(), reply.size() + 1);
    return static_cast<int>(reply.size());
}
