// Chart kinds: a name and the query that counts what the chart shows over a period.
#include <cctype>

#include "database/procedures/codes/P_Charts.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Kinds below this key come with the system; new kinds are numbered from it.
constexpr std::int64_t kFirstUserKind = 10000;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A kind's query as the database runs it: one SELECT (or WITH ... SELECT) whose @Date1,
// @Date2 and @ChartType become bound parameters in the order they occur. Anything else (a
// second statement, a write, a parameter of another name) is refused.
std::string BindKindQuery(const std::string& text, const Value& date1, const Value& date2, const Value& type,
                          std::vector<Value>& args) {
    std::string sql;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto refuse = [](const std::string& why) { throw db::DbError("Запрос графика отклонен: " + why); };
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {  // quoted text or name, copied as it stands
            const std::size_t end = text.find(c, i + 1);
            if (end == std::string::npos)
                refuse("незакрытая кавычка");
            sql.append(text, i, end - i + 1);
            i = end + 1;
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            const std::size_t end = text.find('\n', i);
            i = end == std::string::npos ? n : end;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                refuse("незакрытый комментарий");
            i = end + 2;
            sql += ' ';
            continue;
        }
        if (c == ';') {
            // Only blanks may follow the one statement.
            if (text.find_first_not_of(" \t\r\n;", i) != std::string::npos)
                refuse("больше одного оператора");
            break;
        }
        if (c == '@') {
            std::size_t j = i + 1;
            while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            const std::string name = Lower(text.substr(i + 1, j - i - 1));
            if (name == "date1")
                args.push_back(date1);
            else if (name == "date2")
                args.push_back(date2);
            else if (name == "charttype")
                args.push_back(type);
            else
                refuse("неизвестный параметр @" + text.substr(i + 1, j - i - 1));
            sql += '?';
            i = j;
            continue;
        }
        if (c == '?')
            refuse("параметры задаются только как @Date1, @Date2, @ChartType");
        sql += c;
        ++i;
    }
    const std::size_t start = sql.find_first_not_of(" \t\r\n(");
    const std::string head = start == std::string::npos ? std::string() : Lower(sql.substr(start, 6));
    if (head.rfind("select", 0) != 0 && head.rfind("with", 0) != 0)
        refuse("допускается только SELECT");
    return sql;
}

void RunKind(ProcContext& p) {
    db::Recordset kind = p.db.query("SELECT ChartSQL FROM Charts WHERE UniKey = ?", {p.in("@UniKey")});
    // A kind another user has just removed draws an empty chart.
    if (kind.empty()) {
        p.setResult(p.db.query("SELECT '' AS ChartLabel, 0 AS ChartCount WHERE 1 = 0"));
        return;
    }
    std::vector<Value> args;
    const std::string sql =
        BindKindQuery(kind["ChartSQL"].asText(), p.in("@Date1"), p.in("@Date2"), p.in("@ChartType"), args);
    // The office's command time-out bounds a kind's query like any long report.
    db::Recordset props = p.db.query("SELECT CurrentCommandTimeOut FROM PROPERTIES LIMIT 1");
    const int timeout = props.empty() ? 0 : props["CurrentCommandTimeOut"].asInt32();
    if (timeout > 0)
        p.db.setCommandTimeout(timeout);
    db::Recordset rs = p.db.query(sql, args);
    if (!rs.hasColumn("ChartLabel") || !rs.hasColumn("ChartCount"))
        throw db::DbError("Запрос графика должен вернуть поля ChartLabel и ChartCount");
    p.setResult(std::move(rs));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Charts::List:
            p.setResult(p.db.query("SELECT UniKey, ChartName, ChartSQL FROM Charts ORDER BY UniKey"));
            return;
        case proc::P_Charts::Add: {
            db::Recordset mx = p.db.query("SELECT COALESCE(MAX(UniKey), 0) AS m FROM Charts");
            const std::int64_t key = std::max(mx["m"].asInt() + 1, kFirstUserKind);
            p.db.exec("INSERT INTO Charts (UniKey, ChartName, ChartSQL) VALUES (?, ?, ?)",
                      {Value(key), Value(p.in("@ChartName").asText()), Value(p.in("@ChartSQL").asText())});
            p.setOut("@UniKey", key);
            return;
        }
        case proc::P_Charts::Save:
            p.db.exec(
                "UPDATE Charts SET ChartName = ?, ChartSQL = ? WHERE UniKey = ?",
                {Value(p.in("@ChartName").asText()), Value(p.in("@ChartSQL").asText()), p.in("@UniKey")});
            return;
        case proc::P_Charts::Run:
            RunKind(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Charts",
                                 {{"@R", Type::Int},
                                  {"@ChartName", Type::Text},
                                  {"@ChartSQL", Type::Text},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@Date1", Type::DateTime},
                                  {"@Date2", Type::DateTime},
                                  {"@ChartType", Type::Int}},
                                 Body,
                                 db::Codes{.reads = {proc::P_Charts::List, proc::P_Charts::Run},
                                           .writes = {proc::P_Charts::Add, proc::P_Charts::Save}}}};

}  // namespace
}  // namespace dorvik::procedures
