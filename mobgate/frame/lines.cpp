#include "mobgate/frame/lines.h"

#include <algorithm>

#include "servicekit/helpers.h"
#include "servicekit/socket_server.h"

namespace mobgate {

namespace {

// A double quote would end the attribute it stands in.
void ReplaceQuotes(std::string& text, std::size_t from, char replacement) {
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '"', replacement);
}

}  // namespace

std::string QuoteSafe(std::string text, char replacement) {
    ReplaceQuotes(text, 0, replacement);
    return text;
}

std::string Quoted(const std::string& key, const std::string& value) {
    // Made in one buffer: every reply's attributes go through here.
    std::string out;
    out.reserve(key.size() + value.size() + 4);
    out += ' ';
    out += key;
    out += "=\"";
    const std::size_t from = out.size();
    out += value;
    ReplaceQuotes(out, from, '\'');
    out += '"';
    return out;
}

void AppendKeepAliveAnswer(std::string& out, std::string_view line) {
    // Straight into the caller's buffer: every round trip of every driver comes here. The
    // value holds no quote (it ends at one) and loses the line ends a reply can't hold.
    const std::string_view k = sk::AttrValueView(line, "K");
    if (k.empty())
        return;
    out += "NOOP K=\"";
    for (const char ch : k)
        if (ch != '\r' && ch != '\n')
            out += ch;
    out += '"';
}

std::string MaskDriverLine(std::string_view line) {
    std::string out = sk::MaskPasswords(line);
    static constexpr std::string_view kKey = "PIN=\"";
    for (std::size_t pos = out.find(kKey); pos != std::string::npos; pos = out.find(kKey, pos + 1)) {
        // Only the attribute itself, not a key that merely ends in PIN.
        if (pos != 0 && out[pos - 1] != ' ')
            continue;
        const std::size_t start = pos + kKey.size();
        std::size_t end = out.find('"', start);
        if (end == std::string::npos)
            end = out.size();
        out.replace(start, end - start, "***");
    }
    return out;
}

AttrLine& AttrLine::Add(std::string_view key, const std::string& value, char replacement) {
    text_ += ' ';
    text_ += key;
    text_ += "=\"";
    text_ += QuoteSafe(value, replacement);
    text_ += '"';
    return *this;
}

AttrLine& AttrLine::Add(std::string_view key, long long value) {
    return Add(key, std::to_string(value));
}

AttrLine& AttrLine::AddSpaced(std::string_view key, const std::string& value) {
    text_ += ' ';
    return Add(key, value);
}

}  // namespace mobgate
