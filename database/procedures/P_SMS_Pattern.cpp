// Message templates (codes 1 to 5) and the SMS channels the SMS service sends and receives
// through (codes 6 and above): the device rows in the order the service loads them.
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The join is wrapped in a subquery so that conditions and sorting added after WHERE 1=1 can name
// the result columns, TypeName included, through the one alias sss. A template whose type has no
// row stays in the list with a NULL TypeName.
constexpr const char* kPatterns =
    "SELECT * FROM (SELECT P.UniKey, P.PatternType, T.TypeName, P.Pattern FROM SMSPattern P "
    "LEFT JOIN SMSPatternType T ON T.UniKey = P.PatternType) sss WHERE 1=1";

// The columns of a device row as the channel card writes them; ReportPattern comes as @Pattern.
const std::vector<ColumnDecl> kDeviceColumns{
    {"isEnabled", Kind::Flag},
    {"DeviceType", Kind::Whole},
    {"PortName", Kind::Text},
    {"MaxSmsLength", Kind::Whole},
    {"SMSRepeatAfterError", Kind::Whole},
    {"TimeOut", Kind::Whole},
    {"SendGSMCommandTimeInterval", Kind::Whole},
    {"CheckNewSMSRate", Kind::Whole},
    {"serviceCenterAddress", Kind::Text},
    {"InitCommand", Kind::Text},
    {"DataLog", Kind::Flag},
    {"SMSRecieveOnly", Kind::Flag},
    {"ServerAddress", Kind::Text},
    {"ServerPort", Kind::Whole},
    {"ServerUserName", Kind::Text},
    {"ServerPassword", Kind::Text},
    {"StatusReportRequest", Kind::Flag},
    {"SMSMask", Kind::Text},
    {"OrderSrc", Kind::Key},
    {"DeviceName", Kind::Text},
    {"ModuleNumber", Kind::Whole},
    {"BaudRate", Kind::Whole},
    {"COMPortName", Kind::Text},
    {"src_addr", Kind::Text},
    {"SMPPSourceTon", Kind::Whole},
    {"SMPPDestTon", Kind::Whole},
    {"SMPPSourceNPI", Kind::Whole},
    {"SMPPDestNPI", Kind::Whole},
    {"SMPPBindType", Kind::Whole},
    {"SMPPEnquireLink", Kind::Whole},
};

// ReportPattern comes a second time as Pattern, the name under which the channel card sends it
// back. The order by Pos and then UniKey has to stay the same as in MoveDevice, or a move would
// swap other neighbours than the ones the list shows.
constexpr const char* kDevices =
    "SELECT D.*, D.ReportPattern AS Pattern, CASE D.DeviceType WHEN 0 THEN 'COM порт' WHEN 1 THEN 'VOIP GSM "
    "шлюз' "
    "WHEN 2 THEN 'SMS центр (протокол SMPP)' ELSE '' END AS mDeviceType FROM DeviceState D ORDER BY D.Pos, "
    "D.UniKey";

// The values follow the order of kDeviceColumns, with ReportPattern last. Both callers build their
// SQL in that same order and add their own value behind it, so a change of order here has to be
// made in both statements. A null @Pattern is stored as NULL.
std::vector<Value> DeviceValues(ProcContext& p) {
    std::vector<Value> v = ColumnValues(p, kDeviceColumns);
    v.push_back(p.in("@Pattern").isNull() ? Value() : Value(p.in("@Pattern").asText()));
    // An empty order source is none.
    for (std::size_t i = 0; i < kDeviceColumns.size(); ++i)
        if (kDeviceColumns[i].kind == Kind::Key)
            v[i] = KeyOrNull(v[i]);
    return v;
}

// A new row goes after the list's current row; the rows behind it move down one place.
void InsertDevice(ProcContext& p) {
    // @UniKey comes in as the row to insert after and goes out as the key of the new row. An empty
    // one is looked up as 0.
    const Value after = KeyOrNull(p.in("@UniKey"));
    db::Recordset at =
        p.db.query("SELECT Pos FROM DeviceState WHERE UniKey = ?", {after.isNull() ? Value(0) : after});
    long long pos = 0;
    // With no such row the device goes to the end; in an empty table MAX gives NULL, COALESCE
    // makes it 0 and the first device gets place 1.
    if (at.empty()) {
        db::Recordset last = p.db.query("SELECT COALESCE(MAX(Pos), 0) AS Pos FROM DeviceState");
        pos = last.row(0)[0].asInt() + 1;
    } else {
        pos = at.row(0)[0].asInt() + 1;
        // Room is made before the INSERT, as otherwise the new row would be moved along with the
        // others. With places 1, 2, 3 and the current row at 2, pos is 3, the old third row goes
        // to 4 and the new one takes 3.
        p.db.exec("UPDATE DeviceState SET Pos = Pos + 1 WHERE Pos >= ?", {Value(pos)});
    }
    std::vector<Value> v = DeviceValues(p);
    // Pos has to be the last value, as it is the last column named in the INSERT.
    v.push_back(Value(pos));
    const long long key =
        p.db.query("INSERT INTO DeviceState (" + NameList(kDeviceColumns) + ", ReportPattern, Pos) VALUES (" +
                       Placeholders(v.size()) + ") RETURNING UniKey",
                   v)["UniKey"]
            .asInt();
    p.setOut("@UniKey", Value(key));
}

// Swaps the row with its neighbour above (-1) or below (+1); at either end nothing moves.
void MoveDevice(ProcContext& p, int direction) {
    // Places are made distinct first, so that a swap always changes the order.
    db::Recordset rows = p.db.query("SELECT UniKey FROM DeviceState ORDER BY Pos, UniKey");
    // The keys stand in list order, so a row's new place is its index plus one.
    std::vector<long long> keys;
    for (std::size_t i = 0; i < rows.recordCount(); ++i) keys.push_back(rows.row(i)[0].asInt());
    const long long key = p.in("@UniKey").asInt();
    // A key that is not in the list swaps nothing, but the places are still renumbered below.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != key)
            continue;
        // Signed arithmetic lets the first row moved up give -1, which the range check rejects; an
        // unsigned index would wrap round to a huge number.
        const long long j = static_cast<long long>(i) + direction;
        if (j >= 0 && j < static_cast<long long>(keys.size()))
            std::swap(keys[i], keys[static_cast<std::size_t>(j)]);
        break;
    }
    // Every row is written, swapped or not, which turns equal places and gaps into 1 to n. If keys
    // 7, 8, 9 have places 1, 1, 4, moving 9 up gives the order 7, 9, 8 with places 1, 2, 3.
    for (std::size_t i = 0; i < keys.size(); ++i)
        p.db.exec("UPDATE DeviceState SET Pos = ? WHERE UniKey = ?",
                  {Value(static_cast<long long>(i + 1)), Value(keys[i])});
}

// @UniKey is the key of a template or of a device, depending on the code. @Pattern likewise has
// several uses: the template text, a device's ReportPattern, and the answer of DeleteTemplate.
void Body(ProcContext& p) {
    const Value key = Value(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_SMS_Pattern::Templates:
            SelectList(p, kPatterns, "sss.PatternType, sss.UniKey");
            return;
        case proc::P_SMS_Pattern::ChangeTemplate:
            p.db.exec("UPDATE SMSPattern SET Pattern = ?, PatternType = ? WHERE UniKey = ?",
                      {Value(p.in("@Pattern").asText()), Value(p.in("@PatternType").asInt()), key});
            return;
        case proc::P_SMS_Pattern::AddTemplate:
            p.setOut("@UniKey",
                     p.db.query(
                         "INSERT INTO SMSPattern (Pattern, PatternType) VALUES (?, ?) RETURNING UniKey",
                         {Value(p.in("@Pattern").asText()), Value(p.in("@PatternType").asInt())})["UniKey"]);
            return;
        case proc::P_SMS_Pattern::DeleteTemplate:
            // A template an order-state binding sends stays; the binding must go first.
            if (!p.db.query("SELECT UniKey FROM SMSPatternsLink WHERE SMSPattern = ? LIMIT 1", {key})
                     .empty()) {
                // The refusal is no error: the call ends normally with this text in @Pattern, so
                // the caller has to look there to learn that the template is still in place.
                p.setOut("@Pattern",
                         Value(std::string("Шаблон используется в привязке к состоянию заказа.")));
                return;
            }
            p.db.exec("DELETE FROM SMSPattern WHERE UniKey = ?", {key});
            // @Pattern goes both ways, so it is cleared after a delete; a text left in it from the
            // call could be taken for a refusal.
            p.setOut("@Pattern", Value(std::string()));
            return;
        case proc::P_SMS_Pattern::TemplateTypes:
            p.setResult(p.db.query("SELECT UniKey, TypeName FROM SMSPatternType ORDER BY UniKey"));
            return;
        case proc::P_SMS_Pattern::Channels:
            p.setResult(p.db.query(kDevices));
            return;
        case proc::P_SMS_Pattern::ChangeChannel: {
            // The key goes last, for the WHERE behind the columns and ReportPattern. Pos is not
            // among them, so a changed channel keeps its place in the list.
            std::vector<Value> v = DeviceValues(p);
            v.push_back(key);
            p.db.exec(
                "UPDATE DeviceState SET " + SetList(kDeviceColumns) + ", ReportPattern = ? WHERE UniKey = ?",
                v);
            return;
        }
        case proc::P_SMS_Pattern::AddChannel:
            InsertDevice(p);
            return;
        case proc::P_SMS_Pattern::ChannelUp:
            // The list sorts by ascending Pos, so up means one index lower.
            MoveDevice(p, -1);
            return;
        case proc::P_SMS_Pattern::ChannelDown:
            MoveDevice(p, +1);
            return;
        default:
            p.unknownCode();
    }
}

// The device parameters are made from kDeviceColumns, the same list that gives the SQL its names
// and values, so a column added there reaches the parameters, the INSERT and the UPDATE together.
std::vector<db::ParamDecl> Params() {
    return JoinParams(
        ListParams({{"@Pattern", Type::Text, db::Direction::InOut}, {"@PatternType", Type::Int}}),
        kDeviceColumns);
}

// This object is built at program start and calls Params(), which reads kDeviceColumns. Objects of
// one source file are initialised in the order they are defined, so the registration has to stay
// below that vector.
const db::RegisterProcedure reg{
    {"P_SMS_Pattern", Params(), Body,
     db::Codes{.reads = {proc::P_SMS_Pattern::Templates, proc::P_SMS_Pattern::TemplateTypes,
                         proc::P_SMS_Pattern::Channels},
               .writes = {proc::P_SMS_Pattern::ChangeTemplate, proc::P_SMS_Pattern::AddTemplate,
                          proc::P_SMS_Pattern::DeleteTemplate, proc::P_SMS_Pattern::ChangeChannel,
                          proc::P_SMS_Pattern::AddChannel, proc::P_SMS_Pattern::ChannelUp,
                          proc::P_SMS_Pattern::ChannelDown}}}};

}  // namespace
}  // namespace dorvik::procedures
