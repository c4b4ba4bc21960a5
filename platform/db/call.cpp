#include "platform/db/call.h"

#include "platform/db/names.h"
#include "platform/db/recordset.h"

namespace dorvik::db {

namespace {
// Passwords never reach a log line, whichever procedure carries them; nor does what pays or
// logs in like one: a PIN or pack code (bills a contract), a code word (a passenger's
// login) and a client card's number (pays from the card's balance).
bool IsSecretParam(std::string_view name) {
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return lower.find("pass") != std::string::npos || lower.find("pwd") != std::string::npos ||
           lower.find("word") != std::string::npos || lower == "@pin" || lower == "@code" ||
           lower == "@cardnumber";
}

// The value as an SQL literal, for log lines only (never executed).
std::string Literal(const Value& v) {
    switch (v.type()) {
        case Type::Null:
            return "NULL";
        case Type::Int:
        case Type::Float:
        case Type::Currency:
        case Type::Bool:
            return v.asText();
        case Type::Blob:
            return "<" + std::to_string(v.asBlob().bytes.size()) + " bytes>";
        default: {
            std::string out = "'";
            for (char c : v.asText()) {
                if (c == '\'')
                    out += '\'';
                out += c;
            }
            return out + "'";
        }
    }
}
}  // namespace

std::string CanonicalParamName(std::string_view name) {
    if (!name.empty() && name.front() == '@')
        name.remove_prefix(1);
    return "@" + std::string(name);
}

const CallParam* Call::find(std::string_view name) const {
    std::string c = CanonicalParamName(name);
    for (const auto& p : params_) {
        if (SameName(p.name, c))
            return &p;
    }
    return nullptr;
}

CallParam* Call::find(std::string_view name) {
    return const_cast<CallParam*>(static_cast<const Call*>(this)->find(name));
}

Call& Call::set(std::string_view name, Value v) {
    if (CallParam* p = find(name)) {
        p->value = std::move(v);
        return *this;
    }
    params_.push_back(CallParam{CanonicalParamName(name), std::move(v), Direction::In});
    return *this;
}

Call& Call::out(std::string_view name, Value initial) {
    if (CallParam* p = find(name)) {
        p->value = std::move(initial);
        p->dir = Direction::InOut;
        return *this;
    }
    params_.push_back(CallParam{CanonicalParamName(name), std::move(initial), Direction::InOut});
    return *this;
}

const Value& Call::get(std::string_view name) const {
    static const Value kNull;
    const CallParam* p = find(name);
    return p ? p->value : kNull;
}

void Call::assign(std::string_view name, Value v) {
    if (CallParam* p = find(name))
        p->value = std::move(v);
}

std::string Call::text() const {
    std::string s = "EXEC [dbo].[" + procedure_ + "]";
    bool first = true;
    for (const auto& p : params_) {
        s += first ? " " : ", ";
        first = false;
        s += p.name + "=" + (IsSecretParam(p.name) && !p.value.isNull() ? "'***'" : Literal(p.value));
        if (p.dir != Direction::In)
            s += " OUTPUT";
    }
    return s;
}

}  // namespace dorvik::db
