// A JSON object whose members come out in the order they were added. The map reads
// members by name, but people read the log, and jsoncpp's own writer sorts them.
// Every value is escaped by jsoncpp, so no caller joins quotes by hand.
#pragma once

#include <json/json.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace dorvik::mapjson {

// One JSON string, escaped by jsoncpp; Cyrillic stays UTF-8 so log lines stay readable.
inline std::string Quoted(const std::string& value) {
    static const Json::StreamWriterBuilder writer = [] {
        Json::StreamWriterBuilder b;
        b["emitUTF8"] = true;
        b["indentation"] = "";
        return b;
    }();
    return Json::writeString(writer, Json::Value(value));
}

// A coordinate or distance as the map expects it: the shortest form with up to 15
// significant digits and always a point, whatever the locale says.
inline std::string Number(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

class Object {
  public:
    Object& add(const std::string& name, const std::string& value) {
        members_.emplace_back(name, Quoted(value));
        return *this;
    }
    Object& add(const std::string& name, const char* value) {
        return add(name, std::string(value ? value : ""));
    }
    Object& add(const std::string& name, const Object& value) {
        members_.emplace_back(name, value.str());
        return *this;
    }
    Object& add(const std::string& name, const std::vector<Object>& items) {
        std::string text = "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i)
                text += ',';
            text += items[i].str();
        }
        text += ']';
        members_.emplace_back(name, std::move(text));
        return *this;
    }
    Object& addNumber(const std::string& name, long long value) {
        members_.emplace_back(name, std::to_string(value));
        return *this;
    }
    bool empty() const { return members_.empty(); }

    std::string str() const {
        std::string text = "{";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i)
                text += ',';
            const std::string& name = members_[i].first;
            text += Quoted(name);
            text += ':';
            text += members_[i].second;
        }
        text += '}';
        return text;
    }

  private:
    std::vector<std::pair<std::string, std::string>> members_;
};

}  // namespace dorvik::mapjson
