/*
 * Builds the SIP library's JSON commands and reads its answers, accepting a result code as a
 * number or as text.
 */
#include "desktop/telephony/sip_json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace dorvik::desktop {

std::string SipCommandText(const char* cmd, std::initializer_list<SipMember> members) {
    std::string text = "{\"CMD\":" + Json::valueToQuotedString(cmd);
    for (const SipMember& m : members) {
        text += ',';
        text += Json::valueToQuotedString(m.first);
        text += ':';
        text += Json::valueToQuotedString(m.second.c_str());
    }
    text += '}';
    return text;
}

int SipIntMember(const Json::Value& v, int fallback) {
    if (v.isInt())
        return v.asInt();
    if (v.isUInt() && v.asUInt() <= 0x7fffffffu)
        return static_cast<int>(v.asUInt());
    if (!v.isString())
        return fallback;
    const std::string s = v.asString();
    if (s.empty())
        return fallback;
    // stoi stops at the first character that is not a digit, so the count it used is compared with
    // the length: "12" gives 12, while "12x" uses 2 of 3 characters and gives the fallback. Text
    // without digits or out of range throws and gives it too.
    std::size_t used = 0;
    try {
        const int n = std::stoi(s, &used);
        return used == s.size() ? n : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

bool SipParseAnswer(const std::string& text, Json::Value& answer, int& res) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    answer = Json::Value();
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors) || !answer.isObject() ||
        !answer.isMember("RES"))
        return false;
    // Marks an unreadable RES, so an answer carrying this very value is refused as well.
    constexpr int kNotANumber = -0x7fffffff;
    res = SipIntMember(answer["RES"], kNotANumber);
    return res != kNotANumber;
}

}  // namespace dorvik::desktop
