// A stand-in for the SIP library in the desktop tests: it answers the phone panel's
// commands as the calling contract says, keeps every command it was sent, and lets a test
// put events into the panel's pipe or choose an answer of its own for a command.
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "outside/k_sipcore/k_sipcore.h"

namespace {

// Plays the SIP library for the phone panel with one process-wide state, g. K_PROCESS_DATA logs
// the JSON command and has Answer() build the reply, which may change the state of the two lines.
// Events travel the other way: Emit() writes a record to the descriptor that INIT_TRANSPORT handed
// over, so nothing is sent before that command. The fake_sipcore_ functions let a test steer and
// read the state, and fake_sipcore_reset() clears what the test before it left.
struct State {
    std::string log;                             // the commands, one a line
    std::map<std::string, std::string> answers;  // CMD -> literal answer ("" = none)
    int fd = -1;                                 // HWND of INIT_TRANSPORT
    // Set anew by INIT_TRANSPORT, to 2 if the command carries no MAX_CALLS.
    int maxCalls = 2;
    bool refuseRegistration = false;
    bool busy[2] = {false, false};
    std::string phone[2], channel[2];
} g;

std::string Write(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    // No indentation keeps the answer on one line.
    w["indentation"] = "";
    return Json::writeString(w, v);
}

void Emit(int code, int line, const std::string& text) {
    if (g.fd < 0)
        return;
    if (line >= 0 && line < 2) {
        if (code >= 3 && code <= 6)
            g.busy[line] = true;
        if (code == 7 || code == 8 || code == 18)
            g.busy[line] = false;
    }
    // The header carries the text's length in bytes, by which the reader knows where the record
    // ends. Header and text go out in one write so that they are not split between two.
    k_sipcore::EventRecord rec{k_sipcore::kEventMessage, code, line, static_cast<std::uint32_t>(text.size())};
    std::string bytes(reinterpret_cast<const char*>(&rec), sizeof rec);
    bytes += text;
    if (::write(g.fd, bytes.data(), bytes.size()) < 0)
        return;
}

std::string Answer(const Json::Value& cmd) {
    const std::string name = cmd.get("CMD", "").asString();
    // A literal answer replaces the command's effects as well: with one set for INIT_TRANSPORT,
    // the descriptor is not stored.
    auto own = g.answers.find(name);
    if (own != g.answers.end())
        return own->second;
    Json::Value a(Json::objectValue);
    // Success is the default, also for a command that has no branch below.
    a["RES"] = "0";
    const int line = std::atoi(cmd.get("LINE", "0").asString().c_str());
    if (name == "INIT_TRANSPORT") {
        g.fd = std::atoi(cmd.get("HWND", "-1").asString().c_str());
        g.maxCalls = std::atoi(cmd.get("MAX_CALLS", "2").asString().c_str());
    } else if (name == "REG_SERVER") {
        // The registration event is in the pipe before the command has returned its own answer.
        if (cmd.get("SIPWhithoutReg", "0").asString() != "1")
            Emit(g.refuseRegistration ? 2 : 1, 0, "");
    } else if (name == "GET_CODECS") {
        const char* names[] = {"PCMA", "PCMU", "GSM", "speex"};
        const int prio[] = {250, 249, 0, 0};
        for (int i = 0; i < 4; ++i) {
            Json::Value c;
            // Priorities alternate between number and text, 250 but "249", so the panel has to
            // read both forms.
            c["PRIORITY"] = i % 2 ? Json::Value(std::to_string(prio[i])) : Json::Value(prio[i]);
            c["NAME"] = names[i];
            a["CODECS"].append(c);
        }
    } else if (name == "GET_DEVICE_LIST") {
        a["DEVICE_OUT"].append("Динамики A");
        a["DEVICE_OUT"].append("Динамики B");
        a["DEVICE_IN"].append("Микрофон A");
        a["DEVICE_IN"].append("Микрофон B");
    } else if (name == "GET_LINE_INFO") {
        if (line < 0 || line > 1)
            return "{\"RES\":\"1\"}";
        a["PHONE"] = g.phone[line];
        a["LAST_CHANNEL_NAME"] = g.channel[line];
    } else if (name == "MAKE_CALL") {
        int free = -1;
        for (int i = 0; i < g.maxCalls && i < 2 && free < 0; ++i)
            if (!g.busy[i])
                free = i;
        if (free < 0)
            return "{\"RES\":\"1\"}";
        // Busy at once, without waiting for an event, so a second call straight after gets the
        // other line.
        g.busy[free] = true;
        a["LINE"] = std::to_string(free);
    } else if (name == "HANG_OFF") {
        if (line >= 0 && line < 2)
            g.busy[line] = false;
    } else if (name == "UNINIT_TRANSPORT") {
        g.fd = -1;
    }
    return Write(a);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int K_PROCESS_DATA(const char* command, int commandSize, char* answer,
                                                          int answerSize) {
    // The length comes from the terminating null; commandSize only tells whether there is a
    // command at all.
    std::string text(command, commandSize > 0 ? std::strlen(command) : 0);
    g.log += text;
    g.log += '\n';
    Json::Value cmd;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    std::string out;
    if (!r->parse(text.data(), text.data() + text.size(), &cmd, &errors) || !cmd.isObject())
        out = "{\"RES\":\"1\"}";
    else
        out = Answer(cmd);
    // An empty literal answer ends here: the caller gets 0 and its buffer is left untouched.
    if (out.empty() || answerSize <= 0)
        return 0;
    // Leaves room for the null: the 11 bytes of a refusal in a buffer of 8 are cut to 7, and 7 is
    // returned.
    const int n = std::min<int>(static_cast<int>(out.size()), answerSize - 1);
    std::memcpy(answer, out.data(), static_cast<std::size_t>(n));
    answer[n] = '\0';
    return n;
}

__attribute__((visibility("default"))) void fake_sipcore_reset() {
    g.log.clear();
    g.answers.clear();
    g.fd = -1;
    g.refuseRegistration = false;
    g.busy[0] = g.busy[1] = false;
    for (int i = 0; i < 2; ++i) g.phone[i].clear(), g.channel[i].clear();
}

__attribute__((visibility("default"))) const char* fake_sipcore_log() {
    // The pointer is good only until the next command or reset changes the log.
    return g.log.c_str();
}

// A literal answer for every later command of that name; nullptr gives the own one back.
__attribute__((visibility("default"))) void fake_sipcore_set_answer(const char* cmd, const char* answer) {
    if (answer)
        g.answers[cmd] = answer;
    else
        g.answers.erase(cmd);
}

__attribute__((visibility("default"))) void fake_sipcore_refuse_registration(int refuse) {
    g.refuseRegistration = refuse != 0;
}

// The caller a later GET_LINE_INFO reports for the line.
__attribute__((visibility("default"))) void fake_sipcore_set_line_info(int line, const char* phone,
                                                                       const char* channel) {
    if (line < 0 || line > 1)
        return;
    g.phone[line] = phone;
    g.channel[line] = channel;
}

__attribute__((visibility("default"))) void fake_sipcore_emit(int code, int line, const char* text) {
    // Goes through Emit(), so a test's event also marks the line busy or free.
    Emit(code, line, text ? text : "");
}
}
