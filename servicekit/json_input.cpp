/*
 * Runs jsoncpp with a bounded nesting depth and turns its exceptions into a plain false.
 */
#include "servicekit/json_input.h"

#include <exception>
#include <memory>

namespace sk {

bool ParseOutsideJson(std::string_view text, Json::Value& out, std::string* errors) {
    // Built on the first call and then only read, so threads can share it; each call makes its own
    // reader.
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        b["stackLimit"] = kOutsideJsonDepth;
        return b;
    }();
    std::string why;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (reader->parse(text.data(), text.data() + text.size(), &out, &why))
            return true;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown reader failure";
    }
    // Drops whatever a failed parse had already stored, leaving null.
    out = Json::Value();
    if (errors)
        *errors = std::move(why);
    return false;
}

}  // namespace sk
