#include "addrtool/house_script.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "database/procedures/codes/P_AddrTool.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/db/names.h"
#include "platform/db/recordset.h"

namespace addrtool {

namespace db = dorvik::db;

namespace {

constexpr int kLastNumber = 4999;
constexpr std::size_t kHouseChars = 16;

std::string Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

void EraseAll(std::string& s, std::string_view what) {
    for (std::size_t pos; (pos = s.find(what)) != std::string::npos;) s.erase(pos, what.size());
}

std::string CutChars(const std::string& s, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == chars)
            return s.substr(0, i);
    }
    return s;
}

int ReadNumber(std::string_view text, std::string_view item) {
    const std::string t = Trim(text);
    int n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::runtime_error("Неверный диапазон номеров домов: " + std::string(item));
    return n;
}

// "1-7", "Ч(8-12)", "Н(1-9)": even ("Ч") or odd ("Н") numbers of the range.
void ExpandRange(const std::string& item, std::vector<std::string>& out) {
    std::string body = item;
    int parity = -1;
    if (body.rfind("Ч", 0) == 0) {
        parity = 0;
        body.erase(0, std::string_view("Ч").size());
    } else if (body.rfind("Н", 0) == 0) {
        parity = 1;
        body.erase(0, std::string_view("Н").size());
    }
    body = Trim(body);
    if (!body.empty() && body.front() == '(') {
        if (body.back() != ')')
            throw std::runtime_error("Неверный диапазон номеров домов: " + item);
        body = body.substr(1, body.size() - 2);
    }
    const std::size_t dash = body.find('-');
    const int from = ReadNumber(std::string_view(body).substr(0, dash), item);
    const int to = ReadNumber(std::string_view(body).substr(dash + 1), item);
    for (int n = std::max(from, 1); n <= std::min(to, kLastNumber); ++n) {
        if (parity < 0 || n % 2 == parity)
            out.push_back(std::to_string(n));
    }
}

std::string Building(std::string item) {
    std::size_t cut = item.find("к");
    if (cut == std::string::npos)
        cut = item.find("стр");
    if (cut != std::string::npos)
        item.erase(cut);
    EraseAll(item, "двлд");
    EraseAll(item, "влд");
    return CutChars(Trim(item), kHouseChars);
}

}  // namespace

std::vector<std::string> ExpandHouseList(std::string_view address) {
    std::vector<std::string> out;
    const std::string text = Trim(address);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = Trim(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
        if (item.empty() || item == "-")
            continue;
        if (item.find('-') != std::string::npos) {
            ExpandRange(item, out);
        } else if (std::string house = Building(item); !house.empty()) {
            out.push_back(std::move(house));
        }
    }
    return out;
}

std::string BindNamedParameters(std::string_view sql,
                                const std::vector<std::pair<std::string, db::Value>>& values,
                                std::vector<db::Value>& bound) {
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (quote) {
            if (ch == quote)
                quote = 0;
            out += ch;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
            continue;
        }
        const bool cast = i + 1 < sql.size() && sql[i + 1] == ':';  // PostgreSQL's "::type"
        if (ch == ':' && cast) {
            out += "::";
            ++i;
            continue;
        }
        if (ch == ':' && i + 1 < sql.size() &&
            (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            std::size_t end = i + 1;
            while (end < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
                ++end;
            const std::string_view name = sql.substr(i + 1, end - i - 1);
            bool known = false;
            for (const auto& [key, value] : values) {
                if (db::SameName(key, name)) {
                    bound.push_back(value);
                    known = true;
                    break;
                }
            }
            if (!known)
                throw std::runtime_error("Неизвестный параметр :" + std::string(name));
            out += '?';
            i = end - 1;
            continue;
        }
        out += ch;
    }
    return out;
}

long long RunHouseScript(db::Connection& c, const std::string& script, long long streetKey,
                         const std::string& address) {
    if (Trim(script).empty()) {
        long long added = 0;
        for (const std::string& house : ExpandHouseList(address)) {
            db::Call call("P_AddrTool");
            call.set("@R", proc::P_AddrTool::AddHouse).set("@Street", streetKey).set("@House", house);
            added += c.open(call)["RES"].asInt();
        }
        return added;
    }
    std::vector<db::Value> bound;
    const std::string sql = BindNamedParameters(
        script, {{"StreetKey", db::Value(streetKey)}, {"ADDRESS", db::Value(address)}}, bound);
    db::Recordset rs = c.query(sql, bound);
    if (rs.empty() || !rs.hasColumn("RES"))
        throw std::runtime_error("Скрипт не вернул строку с полем RES");
    return rs["RES"].asInt();
}

}  // namespace addrtool
