// One request line of a passenger's connection: checks, parsing, the command table.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "mobgate/frame/stat_port.h"
#include "mobgate/web/web_commands.h"
#include "mobgate/web/web_server.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace {

// The range form of find takes both ends of the name, so the view needs no terminating zero. The
// pointer leads into `object` and lasts only as long as it does; null means no such member, or no
// object at all.
const Json::Value* Member(const Json::Value& object, std::string_view name) {
    if (!object.isObject())
        return nullptr;
    return object.find(name.data(), name.data() + name.size());
}

}  // namespace

std::string WebRequest::Text(std::string_view name, std::string_view def) const {
    return JsonText(json, name, def);
}

std::string JsonText(const Json::Value& object, std::string_view name, std::string_view def) {
    const Json::Value* v = Member(object, name);
    if (!v || v->isNull())
        return std::string(def);
    if (v->isString())
        return v->asString();
    if (v->isBool())
        return v->asBool() ? "true" : "false";
    // A double with a whole value counts as integral too, so 5.0 reads as "5". Zero and above take
    // the unsigned branch, which keeps numbers beyond the signed 64-bit range; negative ones take
    // the signed branch.
    if (v->isIntegral())
        return v->isUInt64() ? std::to_string(v->asUInt64()) : std::to_string(v->asInt64());
    if (v->isDouble()) {
        // Left here are numbers with a fraction or outside the 64-bit range. Fifteen significant
        // digits give 0.1 back as "0.1", without a tail of binary rounding.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v->asDouble());
        return buf;
    }
    return std::string(def);
}

long long WebRequest::Int(std::string_view name, std::string_view def) const {
    return LeadingInt(Text(name, def));
}

double WebRequest::Float(std::string_view name, std::string_view def) const {
    std::string t = Text(name, def);
    for (char& c : t)
        if (c == ',')
            c = '.';
    return LeadingFloat(t);
}

long long LeadingInt(std::string_view text) {
    // The copy gives strtoll the terminating zero a view may lack; "12abc" gives 12.
    const std::string s(text);
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v;
}

double LeadingFloat(std::string_view text) {
    const std::string s(text);
    return std::strtod(s.c_str(), nullptr);
}

std::string WriterForm(const Json::Value& object) {
    // The styled writer's own layout, kept by hand: the library's styled writer is
    // deprecated, and the applications read exactly this.
    std::string out = "{";
    bool first = true;
    for (const std::string& key : object.getMemberNames()) {
        out += first ? "\n   " : ",\n   ";
        first = false;
        out += JsonQuoted(key);
        out += " : ";
        const Json::Value& v = object[key];
        if (v.isString()) {
            out += JsonQuoted(v.asString());
        } else {
            Json::StreamWriterBuilder b;
            // With no indentation a nested array or object stays on one line; only the outer
            // members get lines of their own.
            b["indentation"] = "";
            b["emitUTF8"] = true;
            out += Json::writeString(b, v);
        }
    }
    // An empty object comes out as "{}", without a line break.
    out += first ? "}" : "\n}";
    return out;
}

std::string JsonQuoted(std::string_view text) {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return Json::writeString(builder, Json::Value(std::string(text)));
}

const WebCommandMap& WebCommandTable() {
    static const WebCommandMap table = [] {
        WebCommandMap m;
        // The map holds views of the names while each returned vector dies after its loop, so a
        // name must point to text that outlives the table, such as a string literal.
        for (auto* part : {&AccountWebCommands, &OrderSideWebCommands}) {
            for (const WebCommandEntry& e : part()) {
                if (!m.emplace(e.name, e).second)
                    sk::WriteLog("WEB: command given twice: " + std::string(e.name), 0);
            }
        }
        return m;
    }();
    return table;
}

std::string MaskWebLine(std::string_view line) {
    return MaskJsonMembers(line, {"PWD", "PIN"});
}

std::string TKelvorWeb::MaskLineForLog(std::string_view line) const {
    return MaskWebLine(line);
}

// False closes the connection. That happens unanswered for a line under five characters, text that
// does not parse, a missing CMD, or a command that needs an account where none is bound; an
// unknown command gets an ERROR answer first.
bool TKelvorWeb::WEBCommand(sk::ConnId socket, const std::string& line) {
    WebClientRecord* client = ClientBySocket(socket);
    if (line.size() < 5)
        return false;

    Json::Value request;
    if (!ParseRequest(line, request)) {
        LogLimited("WEB Command: parse json fail.", PeerAddress(socket), "WEB Command: parse json fail.", 0);
        return false;
    }
    const Json::Value* cmdMember = Member(request, "CMD");
    // A CMD sent as a number counts as missing, unlike the members read through Text.
    const std::string cmd = cmdMember && cmdMember->isString() ? cmdMember->asString() : std::string();
    if (cmd.empty())
        return false;
    if (sk::AdvancedLog() >= 2)
        Log("WEB: IN DATA:" + sk::CutOutsideText(MaskLineForLog(line)), 2);

    const WebCommandMap& table = WebCommandTable();
    auto it = table.find(cmd);
    if (it == table.end()) {
        Json::Value answer;
        answer["CMD"] = "ERROR";
        answer["RES"] = "1";
        Reply(socket, WriterForm(answer));
        return false;
    }
    if (it->second.needsClient && !client)
        return false;
    // `r` refers to the local `request` and the caller's `line`, so a handler that passes work to
    // another thread must copy what it needs first.
    WebRequest r{socket, line, request, client};
    try {
        return it->second.handler(*this, r);
    } catch (const std::exception& e) {
        // A handler's surprise must not end the server; the connection goes.
        LogLimited("WEB: command failed", PeerAddress(socket),
                   std::string("WEB: command ") + cmd + " failed: " + e.what(), 0);
        return false;
    }
}

}  // namespace mobgate
