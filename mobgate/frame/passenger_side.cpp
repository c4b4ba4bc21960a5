#include "mobgate/frame/passenger_side.h"

#include <json/json.h>

namespace mobgate {

namespace {

// A JSON string as the passengers' applications read it: escaped, UTF-8 kept as it is.
std::string JsonString(const std::string& text) {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return Json::writeString(builder, Json::Value(text));
}

}  // namespace

std::string JsonTextObject(const std::vector<std::pair<std::string_view, std::string>>& members) {
    // Members keep the given order, which a JSON object value of the library would sort.
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (text.size() > 1)
            text += ',';
        text += JsonString(std::string(key));
        text += ':';
        text += JsonString(value);
    }
    return text + "}";
}

std::string OrderDriverRefusal(const std::string& why, int driver) {
    return JsonTextObject(
        {{"CMD", "ORDERDRIVER"}, {"RES", "0"}, {"RESSTR", why}, {"DRIVER", std::to_string(driver)}});
}

}  // namespace mobgate
