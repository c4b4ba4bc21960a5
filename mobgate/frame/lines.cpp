#include "mobgate/frame/lines.h"

#include <algorithm>

namespace mobgate {

std::string QuoteSafe(std::string text, char replacement) {
    std::replace(text.begin(), text.end(), '"', replacement);
    return text;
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
