// The passengers' web protocol: one JSON object per line, looked up by its "CMD" in one
// table of commands.
//
// How a command joins the table: each command file keeps an array of WebCommandEntry and
// a function that returns it; WebCommandTable() (web_dispatch.cpp) adds every such
// function's entries once. The account and reference commands come from
// AccountWebCommands() (account_commands.cpp); the order side's commands come from
// OrderSideWebCommands(), which the order files define (until they exist,
// order_side_pending.cpp gives an empty list; whoever adds the order files deletes it).
// A name given twice is a programming error: the table keeps the first and logs the rest.
//
// A handler runs on the main worker thread inside a web pass. It answers with
// web.Reply(r.socket, text) (or web.PostOutData from another thread) and returns false
// to have the connection closed after what it queued.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "servicekit/socket_server.h"

namespace mobgate {

class TKelvorWeb;
struct WebClientRecord;

// One request line as the handlers see it.
struct WebRequest {
    sk::ConnId socket = 0;
    const std::string& line;  // as received (UTF-8), without its CR LF
    const Json::Value& json;  // the parsed object
    WebClientRecord* client;  // the account bound to this connection; null when none

    // A member read as text. Absent or null: `def`. true/false: "true"/"false". A number
    // gives its decimal text, so an application that sends 5 where "5" is meant is
    // understood; an array or object where a text is read gives `def` as well.
    std::string Text(std::string_view name, std::string_view def = {}) const;
    // The text's leading integer (atoi rules: 0 when it does not start with a number).
    long long Int(std::string_view name, std::string_view def = {}) const;
    // Decimal member: commas become points first, then the leading number (0 when none).
    double Float(std::string_view name, std::string_view def = {}) const;
};

using WebCommandHandler = bool (*)(TKelvorWeb& web, WebRequest& request);

struct WebCommandEntry {
    std::string_view name;  // matched exactly and case-sensitively
    bool needsClient;       // a connection without an account bound is closed, unanswered
    WebCommandHandler handler;
};

// Commands of the account and reference file and of the order side.
std::vector<WebCommandEntry> AccountWebCommands();
std::vector<WebCommandEntry> OrderSideWebCommands();

using WebCommandMap = std::unordered_map<std::string_view, WebCommandEntry>;
// Every command, built once on first use.
const WebCommandMap& WebCommandTable();

// Helpers shared by the command files ------------------------------------------------

// A member of a JSON object read as text, by the rules of WebRequest::Text.
std::string JsonText(const Json::Value& object, std::string_view name, std::string_view def = {});

// The styled writer's form: members in key order, " : " between key and value, each
// member on its own line indented by three blanks (the line breaks go when queued).
std::string WriterForm(const Json::Value& object);
// A JSON string literal, escaped, UTF-8 kept.
std::string JsonQuoted(std::string_view text);

// The leading integer of a text, as the C library's atoi reads it (overflow saturates).
long long LeadingInt(std::string_view text);
// The leading decimal number of a text (atof), 0 when there is none.
double LeadingFloat(std::string_view text);

}  // namespace mobgate
