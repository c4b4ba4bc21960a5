// The audio library, the voice robot's patterns with their played entries, and the
// phrases describing cars and order states, each list kept in its order.
#include <string>
#include <vector>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Renumbers an owner's rows from 1 in their present order, moving one row a place up (-1)
// or down (+1) first; at either end it stays. Table and column names are this file's own.
void Renumber(ProcContext& p, const std::string& table, const std::string& owner, const Value& ownerKey,
              long long moved, int step) {
    // UniKey settles the order of rows that share a position, so the result does not depend on how
    // the database returns them.
    auto rows = p.db.query("SELECT UniKey FROM " + table + " WHERE " + owner + " = ? ORDER BY Pos, UniKey",
                           {ownerKey});
    std::vector<long long> keys;
    for (rows.first(); !rows.eof(); rows.next()) keys.push_back(rows["UniKey"].asInt());
    // An index equal to the size means that the row to move is not among this owner's rows.
    std::size_t at = keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == moved)
            at = i;
    // A step of 0 skips the move and just closes gaps, which is how the deletions use this method;
    // the moved key is ignored then, so they pass 0.
    if (step != 0) {
        if (at == keys.size())
            return;
        // Signed arithmetic is needed: moving the first row up gives -1, which an unsigned index
        // would turn into a huge number. Either end returns before anything is written.
        const long long other = static_cast<long long>(at) + step;
        if (other < 0 || other >= static_cast<long long>(keys.size()))
            return;
        // With keys 7, 9, 4 and row 4 moved up, at is 2 and other is 1. The order becomes 7, 4, 9,
        // and the loop below stores positions 1, 2 and 3.
        std::swap(keys[at], keys[static_cast<std::size_t>(other)]);
    }
    // From 1 again, so gaps left by removed rows close as well.
    for (std::size_t i = 0; i < keys.size(); ++i)
        p.db.exec("UPDATE " + table + " SET Pos = ? WHERE UniKey = ?",
                  {Value(static_cast<long long>(i + 1)), Value(keys[i])});
}

// Adds a row at the end of an owner's list. The columns text must name the fields in the order of
// the values, without the owner and Pos, which are added here. Table, owner and column names are
// spliced into the SQL, so they must be constants of the code and not come from a parameter.
void Append(ProcContext& p, const std::string& table, const std::string& owner, const Value& ownerKey,
            const std::string& columns, std::vector<Value> values) {
    // An owner without rows gives 0, so the first row gets position 1.
    auto last = p.db.query("SELECT COALESCE(MAX(Pos), 0) AS P FROM " + table + " WHERE " + owner + " = ?",
                           {ownerKey});
    // The owner goes to the front and the position to the back, matching the column list below.
    // AddEntry passes two values, for example, and four placeholders result.
    values.insert(values.begin(), ownerKey);
    values.push_back(Value(last.value("P").asInt() + 1));
    p.db.exec("INSERT INTO " + table + " (" + owner + ", " + columns + ", Pos) VALUES (" +
                  Placeholders(values.size()) + ")",
              values);
}

// ---- the library ----

Value FileBody(const ProcContext& p) {
    // A body that was not sent is stored as NULL and is not read as a blob.
    const Value& b = p.in("@FileBody");
    return b.isNull() ? Value() : Value(b.asBlob());
}

// A file taken from a folder is stored as no digit, with Digit 0, whatever the two parameters
// hold; the manual way takes both from the card.
void AddFile(ProcContext& p, bool fromFolder) {
    p.db.exec(
        "INSERT INTO AudioFiles (AudioName, FileBody, isDigit, Digit, DateUpdate) VALUES (?, ?, ?, ?, ?)",
        {Value(p.in("@AudioName").asText()), FileBody(p),
         Value(!fromFolder && p.in("@isDigit").asBool() ? 1 : 0),
         Value(fromFolder ? 0LL : p.in("@Digit").asInt()), Value(p.now())});
}

// A file gone leaves no entry in a pattern or a state's phrases pointing nowhere.
void ForgetFile(ProcContext& p, const Value& file) {
    // The patterns are collected before the deletion, because the deleted rows are what names
    // them. DISTINCT makes a pattern that plays the file twice get renumbered once.
    auto patterns =
        p.db.query("SELECT DISTINCT AudioPattern FROM AudioPatternFiles WHERE AudioFile = ?", {file});
    p.db.exec("DELETE FROM AudioPatternFiles WHERE AudioFile = ?", {file});
    for (patterns.first(); !patterns.eof(); patterns.next())
        Renumber(p, "AudioPatternFiles", "AudioPattern", Value(patterns["AudioPattern"].asInt()), 0, 0);
    // The same three steps for the cars the file describes: remember the owners, delete, renumber.
    auto cars = p.db.query("SELECT DISTINCT Car FROM CarAudio WHERE AudioFile = ?", {file});
    p.db.exec("DELETE FROM CarAudio WHERE AudioFile = ?", {file});
    for (cars.first(); !cars.eof(); cars.next())
        Renumber(p, "CarAudio", "Car", Value(cars["Car"].asInt()), 0, 0);
    // And for the order states. Each of the three tables has its own owner column, so a further
    // table that refers to AudioFiles needs a block like these and a line in DeleteAll.
    auto places = p.db.query("SELECT DISTINCT ZakazPlace FROM ZakazPlaceAudio WHERE AudioFile = ?", {file});
    p.db.exec("DELETE FROM ZakazPlaceAudio WHERE AudioFile = ?", {file});
    for (places.first(); !places.eof(); places.next())
        Renumber(p, "ZakazPlaceAudio", "ZakazPlace", Value(places["ZakazPlace"].asInt()), 0, 0);
}

// ---- patterns ----

struct PatternColumn {
    // Goes into the SQL text as it stands, so it must be a constant of the code.
    const char* column;
    // The parameter the value is read from; it has to be declared in the registration at the end.
    const char* param;
    // Selects the conversion in SavePattern: keys go through KeyOrNull and the other kinds through
    // Stored, except for the three state columns, which are picked out by name.
    Kind kind;
};

// A state cleared in the card comes as -1: no state, as NULL is.
Value StateOrNull(const Value& v) {
    // Just negative numbers turn into NULL; 0 is kept as a state of its own.
    return v.isNull() || v.asInt() < 0 ? Value() : Value(v.asInt());
}

// The fields SaveOutgoing writes. SavePattern takes the column name and the value from the same
// entry, so the order of the entries does not matter, and a new field needs one entry here and its
// parameter. The pattern's name travels in @AudioName, the parameter that carries a file's name
// for the library codes.
const std::vector<PatternColumn> kOutgoing = {
    {"PatternName", "@AudioName", Kind::Text},
    {"ModuleType", "@ModuleType", Kind::Key},
    {"ZakazPLACE", "@ZakazPlace", Kind::Key},
    {"isEnabled", "@isEnabled", Kind::Flag},
    {"ZakazPlaceSuccess", "@ZakazPlaceSuccess", Kind::Key},
    {"ZakazPlaceError", "@ZakazPlaceError", Kind::Key},
    {"MaxRepeatCount", "@MaxRepeatCount", Kind::Whole},
    {"RepeatInterval", "@RepeatInterval", Kind::Whole},
    {"MinConversationTime", "@MinConversationTime", Kind::Whole},
    {"isOnlyPhoneType", "@isOnlyPhoneType", Kind::Flag},
    {"PhoneType", "@PhoneType", Kind::Key},
    {"WaitInputDTMF", "@WaitInputDTMF", Kind::Number},
    {"DriverExist", "@DriverExist", Kind::Whole},
    {"LPSrc", "@LPSrc", Kind::Key},
    {"DialMaxTime", "@DialMaxTime", Kind::Whole},
    {"wait_dtmf_action", "@wait_dtmf_action", Kind::Whole},
    {"wait_dtmf_next_pattern", "@wait_dtmf_next_pattern", Kind::Key},
    {"TransferPhone", "@TransferPhone", Kind::Text}};
// A connection pattern has fewer fields on its card. Columns not listed here are left as they are
// by the save.
const std::vector<PatternColumn> kConnection = {
    {"PatternName", "@AudioName", Kind::Text},          {"isEnabled", "@isEnabled", Kind::Flag},
    {"MaxRepeatCount", "@MaxRepeatCount", Kind::Whole}, {"RepeatInterval", "@RepeatInterval", Kind::Whole},
    {"DialMaxTime", "@DialMaxTime", Kind::Whole},       {"TransferPhone", "@TransferPhone", Kind::Text}};
// An incoming pattern names no order states and no repeat settings; it has the action on the call
// and the rate instead.
const std::vector<PatternColumn> kIncoming = {
    {"PatternName", "@AudioName", Kind::Text},
    {"InPatternType", "@InPatternType", Kind::Whole},
    {"CallActionIn", "@CallActionIn", Kind::Whole},
    {"TransferPhone", "@TransferPhone", Kind::Text},
    {"isEnabled", "@isEnabled", Kind::Flag},
    {"Rate", "@Rate", Kind::Key},
    {"DriverExist", "@DriverExist", Kind::Whole},
    {"WaitInputDTMF", "@WaitInputDTMF", Kind::Number},
    {"PhoneType", "@PhoneType", Kind::Key},
    {"isOnlyPhoneType", "@isOnlyPhoneType", Kind::Flag},
    {"wait_dtmf_action", "@wait_dtmf_action", Kind::Whole},
    {"wait_dtmf_next_pattern", "@wait_dtmf_next_pattern", Kind::Key}};

// Writes one pattern from a column table. The kind guards the row: it has to match InOut in the
// WHERE, so a card saved under the wrong code changes nothing.
void SavePattern(ProcContext& p, const std::vector<PatternColumn>& cols, int kind) {
    std::string set;
    std::vector<Value> v;
    // The SET text and the values grow in the same pass, which keeps each placeholder beside its
    // value. For kConnection the text starts "PatternName = ?, isEnabled = ?".
    for (const PatternColumn& c : cols) {
        set += std::string(set.empty() ? "" : ", ") + c.column + " = ?";
        const Value& in = p.in(c.param);
        const std::string col = c.column;
        // These three are listed as keys but need their own conversion, because the card sends -1
        // for a cleared state.
        if (col == "ZakazPLACE" || col == "ZakazPlaceSuccess" || col == "ZakazPlaceError")
            v.push_back(StateOrNull(in));
        else if (c.kind == Kind::Key)
            v.push_back(KeyOrNull(in));
        else
            v.push_back(Stored(in, c.kind));
    }
    // The three values that follow the columns must be pushed in this order: DateUpdate, then
    // UniKey, then InOut, as the placeholders stand in the statement.
    v.push_back(Value(p.now()));
    v.push_back(Value(p.in("@UniKey").asInt()));
    v.push_back(Value(kind));
    // The kind stays what the row was made as; a save under another kind's code writes nothing.
    const std::string where =
        kind == 2 ? " WHERE UniKey = ? AND InOut BETWEEN ? AND 5" : " WHERE UniKey = ? AND InOut = ?";
    // Kind 2 serves all connection patterns: the bound 2 is the lower end of the range 2 to 5. A
    // row with InOut 4 is saved through it, while an outgoing row with InOut 1 is not touched.
    p.db.exec("UPDATE AudioPattern SET " + set + ", DateUpdate = ?" + where, v);
}

// Makes an empty row with just its kind and returns the key. The caller fills in the rest later
// through the save code of the same kind.
long long NewPattern(ProcContext& p, int kind) {
    return p.db
        .query("INSERT INTO AudioPattern (InOut, PatternName, DateUpdate) VALUES (?, '', ?) RETURNING UniKey",
               {Value(kind), Value(p.now())})["UniKey"]
        .asInt();
}

// Removes the pattern's own entries and key actions, then clears the references other rows hold to
// it, and deletes the pattern last, so that no step leaves a row pointing to a missing pattern.
void DeletePattern(ProcContext& p, const Value& key) {
    p.db.exec("DELETE FROM AudioPatternFiles WHERE AudioPattern = ?", {key});
    p.db.exec("DELETE FROM Audio_IVR WHERE AudioPattern = ?", {key});
    // Patterns and key actions that went on to it go nowhere now.
    p.db.exec("UPDATE AudioPattern SET wait_dtmf_next_pattern = NULL WHERE wait_dtmf_next_pattern = ?",
              {key});
    p.db.exec("UPDATE Audio_IVR SET NextPattern = NULL WHERE NextPattern = ?", {key});
    p.db.exec("DELETE FROM AudioPattern WHERE UniKey = ?", {key});
}

// The inner query computes the display names, and the outer one makes them usable in conditions
// and sorting like stored columns. DriverExistName is NULL for connection patterns, where InOut is
// above 1; for the others a value besides 1 and 2, NULL included, gets the ELSE text.
constexpr const char* kPatternList =
    "SELECT * FROM (SELECT P.UniKey, P.InOut, P.isEnabled, P.PatternName, P.ModuleType, P.ZakazPLACE, "
    "P.ZakazPlaceError, "
    "P.ZakazPlaceSuccess, P.DriverExist, P.isOnlyPhoneType, P.PhoneType, P.LPSrc, P.MaxRepeatCount, "
    "P.RepeatInterval, "
    "P.MinConversationTime, P.DialMaxTime, P.WaitInputDTMF, P.wait_dtmf_action, P.wait_dtmf_next_pattern, "
    "P.TransferPhone, P.InPatternType, P.CallActionIn, P.Rate, P.DateUpdate, ZP.PLACE_NAME, "
    "M.ZakazModuleTypeName, "
    "CASE WHEN P.InOut > 1 THEN NULL WHEN P.DriverExist = 1 THEN 'с водителем' WHEN P.DriverExist = 2 THEN "
    "'без водителя' "
    "ELSE 'не имеет значения' END AS DriverExistName, L.LPSrcName AS TaxiName, "
    "CASE P.InOut WHEN 0 THEN 'Входящий' WHEN 1 THEN 'Исходящий' WHEN 2 THEN 'Водитель-Клиент' "
    "WHEN 3 THEN 'Водитель-Оператор' WHEN 4 THEN 'Клиент-Оператор' WHEN 5 THEN 'Клиент-Водитель' END AS "
    "PatternTypeName "
    "FROM AudioPattern P LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = P.ZakazPLACE "
    "LEFT JOIN OrderModuleType M ON M.UniKey = P.ModuleType LEFT JOIN LPSrc L ON L.UniKey = P.LPSrc) AP "
    "WHERE 1=1";

// The placeholder stands inside the inner query, before any condition added at the end, so the
// pattern's key must be the first bound value. Entries without a file stay in the list with a NULL
// AudioName, thanks to the left join.
constexpr const char* kPatternFiles =
    "SELECT * FROM (SELECT F.UniKey, F.AudioPattern, F.AudioPatternType, F.AudioFile, F.Pos, "
    "CASE F.AudioPatternType WHEN 1 THEN 'Аудио файл' WHEN 2 THEN 'Описание авто' WHEN 3 THEN 'Цена проезда' "
    "WHEN 4 THEN 'Время до клиента' WHEN 5 THEN 'Статус заказа' END AS AudioTypeName, A.AudioName "
    "FROM AudioPatternFiles F LEFT JOIN AudioFiles A ON A.UniKey = F.AudioFile WHERE F.AudioPattern = ?) PF "
    "WHERE 1=1";

// The phrases as people read them, capitals among small letters and on either backend: a
// plain ORDER BY compares code points, so "Здравствуйте" would come before "адрес". The
// list's own sort by name (its default, or a title click) keeps its direction.
std::string PhrasesByName(const ProcContext& p) {
    std::string tail = p.selectOrder("AudioName");
    // The comparison is made at the end of the text, so at most one of the three forms fits: a
    // text ending in DESC does not end in the bare column name.
    for (const char* dir : {"", " ASC", " DESC"}) {
        const std::string plain = std::string(" ORDER BY AudioName") + dir;
        // The length is tested first because the subtraction is unsigned and would wrap around for
        // a text shorter than the ending.
        if (tail.size() < plain.size() || tail.compare(tail.size() - plain.size(), plain.size(), plain) != 0)
            continue;
        // " ORDER BY AudioName DESC" becomes " ORDER BY ulower(AudioName) DESC, AudioName DESC,
        // UniKey". Names that differ just in case then have a fixed order, and equal names follow
        // their key.
        tail.replace(tail.size() - plain.size(), plain.size(),
                     std::string(" ORDER BY ulower(AudioName)") + dir + ", AudioName" + dir + ", UniKey");
        break;
    }
    // A sort by another column comes back unchanged.
    return tail;
}

void Body(ProcContext& p) {
    // What this key refers to depends on the code: a file, a pattern, a pattern's entry, or a
    // phrase of a car or a state.
    const Value key(p.in("@UniKey").asInt());
    switch (p.R()) {
        // ---- the library ----
        case proc::P_AudioFiles::List:
            // The bodies are left out of the list; the FileBody code fetches one file's body by
            // its key.
            p.setResult(p.db.query(
                "SELECT UniKey, AudioName, isDigit, Digit, DateUpdate, FileName FROM AudioFiles WHERE 1=1" +
                PhrasesByName(p)));
            return;
        case proc::P_AudioFiles::Add:
            AddFile(p, false);
            return;
        case proc::P_AudioFiles::FileBody:
            p.setResult(p.db.query("SELECT FileBody FROM AudioFiles WHERE UniKey = ?", {key}));
            return;
        case proc::P_AudioFiles::Save:
            // The body is not written here; ReplaceBody changes it separately. Both codes set
            // DateUpdate.
            p.db.exec(
                "UPDATE AudioFiles SET AudioName = ?, isDigit = ?, Digit = ?, DateUpdate = ? WHERE UniKey = "
                "?",
                {Value(p.in("@AudioName").asText()), Value(p.in("@isDigit").asBool() ? 1 : 0),
                 Value(p.in("@Digit").asInt()), Value(p.now()), key});
            return;
        case proc::P_AudioFiles::ReplaceBody:
            p.db.exec("UPDATE AudioFiles SET FileBody = ?, DateUpdate = ? WHERE UniKey = ?",
                      {FileBody(p), Value(p.now()), key});
            return;
        case proc::P_AudioFiles::Delete:
            // The references go first: ForgetFile finds the affected lists through rows that still
            // name this file.
            ForgetFile(p, key);
            p.db.exec("DELETE FROM AudioFiles WHERE UniKey = ?", {key});
            return;
        case proc::P_AudioFiles::DeleteAll:  // the whole library: patterns keep only their spoken values
            // Entries with a NULL AudioFile are the spoken values, kinds 2 to 5, and they stay.
            // The two tables after this one are emptied completely, so they need no renumbering.
            p.db.exec("DELETE FROM AudioPatternFiles WHERE AudioFile IS NOT NULL");
            p.db.exec("DELETE FROM ZakazPlaceAudio");
            p.db.exec("DELETE FROM CarAudio");
            p.db.exec("DELETE FROM AudioFiles");
            {
                // The remaining entries close up: positions 2 and 4 become 1 and 2. The loop
                // visits every pattern, and for one without entries Renumber writes nothing.
                auto patterns = p.db.query("SELECT UniKey FROM AudioPattern");
                for (patterns.first(); !patterns.eof(); patterns.next())
                    Renumber(p, "AudioPatternFiles", "AudioPattern", Value(patterns["UniKey"].asInt()), 0, 0);
            }
            return;
        case proc::P_AudioFiles::AddFromFolder:
            AddFile(p, true);
            return;
        // a pattern using the file, else a state or a car it describes; NULL when unused
        case proc::P_AudioFiles::UsedBy: {
            const Value file(p.in("@AudioFile").asInt());
            // K mixes keys of patterns, states and cars, so the result tells that the file is in
            // use but not by which of them. The caller has to test for NULL, not for 0.
            auto used = p.db.query(
                "SELECT AudioPattern AS K FROM AudioPatternFiles WHERE AudioFile = ? "
                "UNION ALL SELECT ZakazPlace AS K FROM ZakazPlaceAudio WHERE AudioFile = ? "
                "UNION ALL SELECT Car AS K FROM CarAudio WHERE AudioFile = ? LIMIT 1",
                {file, file, file});
            p.setOut("@UniKey", used.empty() ? Value() : Value(used["K"].asInt()));
            return;
        }
        // ---- patterns ----
        case proc::P_AudioFiles::Patterns:
            SelectList(p, kPatternList, "");
            return;
        case proc::P_AudioFiles::NewOutgoing:
            // The 1 is the InOut value of outgoing patterns and must agree with the kind
            // SaveOutgoing passes.
            p.setOut("@UniKey", Value(NewPattern(p, 1)));
            return;
        case proc::P_AudioFiles::SaveOutgoing:
            SavePattern(p, kOutgoing, 1);
            return;
        case proc::P_AudioFiles::DeletePattern:
            DeletePattern(p, key);
            return;
        case proc::P_AudioFiles::Entries:
            SelectList(p, kPatternFiles, "Pos, UniKey", {Value(p.in("@AudioPattern").asInt())});
            return;
        case proc::P_AudioFiles::AddEntry: {
            const int kind = p.in("@AudioPatternType").asInt32();
            // Only a phrase entry names a file; the spoken values come from the order.
            const Value file = kind == 1 ? KeyOrNull(p.in("@AudioFile")) : Value();
            // Kind 1 without a file throws, as does a kind outside 1 to 5. Kind 3 sent with a file
            // is accepted, and the file is dropped.
            if (kind < 1 || kind > 5 || (kind == 1 && file.isNull()))
                throw db::DbError("P_AudioFiles: an entry of kind " + std::to_string(kind) +
                                  " without its file.");
            Append(p, "AudioPatternFiles", "AudioPattern", Value(p.in("@AudioPattern").asInt()),
                   "AudioPatternType, AudioFile", {Value(kind), file});
            return;
        }
        case proc::P_AudioFiles::DeleteEntry: {
            // The owner must be read before the deletion, since the row is what names it. A key
            // that is not found leaves nothing to renumber.
            auto owner = p.db.query("SELECT AudioPattern FROM AudioPatternFiles WHERE UniKey = ?", {key});
            p.db.exec("DELETE FROM AudioPatternFiles WHERE UniKey = ?", {key});
            if (!owner.empty())
                Renumber(p, "AudioPatternFiles", "AudioPattern", Value(owner["AudioPattern"].asInt()), 0, 0);
            return;
        }
        case proc::P_AudioFiles::EntryUp:
        case proc::P_AudioFiles::EntryDown:
            // Both directions share one call; up is a step of -1 because positions grow downwards.
            // The key must belong to the pattern given, or Renumber returns without a change.
            Renumber(p, "AudioPatternFiles", "AudioPattern", Value(p.in("@AudioPattern").asInt()),
                     key.asInt(), p.R() == proc::P_AudioFiles::EntryUp ? -1 : +1);
            return;
        case proc::P_AudioFiles::NewConnection: {  // one connection pattern of each kind at most
            const int kind = p.in("@InOut").asInt32();
            // The range is tested first, so the query runs just for kinds 2 to 5. A kind out of
            // range or already present gives a NULL @UniKey instead of an error, and the caller
            // has to check for it.
            if (kind < 2 || kind > 5 ||
                !p.db.query("SELECT UniKey FROM AudioPattern WHERE InOut = ?", {Value(kind)}).empty()) {
                p.setOut("@UniKey", Value());
                return;
            }
            p.setOut("@UniKey", Value(NewPattern(p, kind)));
            return;
        }
        case proc::P_AudioFiles::SaveConnection:
            // The 2 covers kinds 2 to 5, so the card need not say which connection pattern it
            // saves.
            SavePattern(p, kConnection, 2);
            return;
        case proc::P_AudioFiles::NewIncoming:
            p.setOut("@UniKey", Value(NewPattern(p, 0)));
            return;
        case proc::P_AudioFiles::SaveIncoming:
            SavePattern(p, kIncoming, 0);
            return;
        case proc::P_AudioFiles::NextPatterns:  // patterns a call can go on to: incoming and outgoing ones
            // Connection patterns, InOut 2 to 5, are left out. The names sort without regard to
            // case, with the exact name and then the key deciding between equals.
            p.setResult(
                p.db.query("SELECT UniKey, PatternName FROM AudioPattern WHERE InOut IN (0, 1) "
                           "ORDER BY ulower(PatternName), PatternName, UniKey"));
            return;
        case proc::P_AudioFiles::IncomingPatterns:
            p.setResult(
                p.db.query("SELECT UniKey, PatternName FROM AudioPattern WHERE InOut = 0 "
                           "ORDER BY ulower(PatternName), PatternName, UniKey"));
            return;
        // ---- the phrases describing a car ----
        case proc::P_AudioFiles::CarPhrases:
            // A phrase whose file row is missing still shows, with a NULL name, so it can be found
            // and removed.
            p.setResult(
                p.db.query("SELECT CA.UniKey AS UNIKEY, A.AudioName, CA.Pos FROM CarAudio CA "
                           "LEFT JOIN AudioFiles A ON A.UniKey = CA.AudioFile WHERE CA.Car = ? ORDER BY "
                           "CA.Pos, CA.UniKey",
                           {Value(p.in("@Car").asInt())}));
            return;
        case proc::P_AudioFiles::AddCarPhrase:
            // The new phrase goes behind the car's last one. The same file may be added more than
            // once, as nothing here checks for it.
            Append(p, "CarAudio", "Car", Value(p.in("@Car").asInt()), "AudioFile",
                   {Value(p.in("@AudioFile").asInt())});
            return;
        case proc::P_AudioFiles::DeleteCarPhrase: {
            // As with a pattern's entry, the car is read before its phrase is deleted, and the
            // rest then close up from 1.
            auto owner = p.db.query("SELECT Car FROM CarAudio WHERE UniKey = ?", {key});
            p.db.exec("DELETE FROM CarAudio WHERE UniKey = ?", {key});
            if (!owner.empty())
                Renumber(p, "CarAudio", "Car", Value(owner["Car"].asInt()), 0, 0);
            return;
        }
        case proc::P_AudioFiles::CarPhraseUp:
        case proc::P_AudioFiles::CarPhraseDown:
            Renumber(p, "CarAudio", "Car", Value(p.in("@Car").asInt()), key.asInt(),
                     p.R() == proc::P_AudioFiles::CarPhraseUp ? -1 : +1);
            return;
        // ---- the phrases of order states ----
        case proc::P_AudioFiles::StatePhrases:  // the phrases of a state
            p.setResult(
                p.db.query("SELECT ZA.UniKey AS UNIKEY, A.AudioName, ZA.Pos FROM ZakazPlaceAudio ZA "
                           "LEFT JOIN AudioFiles A ON A.UniKey = ZA.AudioFile WHERE ZA.ZakazPlace = ? ORDER "
                           "BY ZA.Pos, ZA.UniKey",
                           {Value(p.in("@ZakazPlace").asInt())}));
            return;
        case proc::P_AudioFiles::AddStatePhrase:  // attach a phrase at the end
            Append(p, "ZakazPlaceAudio", "ZakazPlace", Value(p.in("@ZakazPlace").asInt()), "AudioFile",
                   {Value(p.in("@AudioFile").asInt())});
            return;
        case proc::P_AudioFiles::DeleteStatePhrase:
            p.db.exec("DELETE FROM ZakazPlaceAudio WHERE UniKey = ?", {key});
            return;
        case proc::P_AudioFiles::StatePhraseUp:
        case proc::P_AudioFiles::StatePhraseDown:
            // The move works within the phrases of the state given in @ZakazPlace; a key from
            // another state changes nothing.
            Renumber(p, "ZakazPlaceAudio", "ZakazPlace", Value(p.in("@ZakazPlace").asInt()), key.asInt(),
                     p.R() == proc::P_AudioFiles::StatePhraseUp ? -1 : +1);
            return;
        default:
            p.unknownCode();
    }
}

// A new code needs its case in Body and an entry in reads or writes here. @UniKey goes both ways:
// the New codes and UsedBy return a key in it, and the others that use it read the row's key from
// it.
const db::RegisterProcedure reg{
    {"P_AudioFiles",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@ZakazPlace", Type::Int},
      {"@AudioFile", Type::Int},
      {"@Pos", Type::Int},
      {"@Car", Type::Int},
      {"@AudioName", Type::Text},
      {"@FileBody", Type::Blob},
      {"@isDigit", Type::Bool},
      {"@Digit", Type::Int},
      {"@AudioPattern", Type::Int},
      {"@AudioPatternType", Type::Int},
      {"@InOut", Type::Int},
      {"@ModuleType", Type::Int},
      {"@isEnabled", Type::Bool},
      {"@ZakazPlaceSuccess", Type::Int},
      {"@ZakazPlaceError", Type::Int},
      {"@MaxRepeatCount", Type::Float},
      {"@RepeatInterval", Type::Float},
      {"@MinConversationTime", Type::Float},
      {"@isOnlyPhoneType", Type::Bool},
      {"@PhoneType", Type::Int},
      {"@WaitInputDTMF", Type::Float},
      {"@DriverExist", Type::Int},
      {"@LPSrc", Type::Int},
      {"@DialMaxTime", Type::Float},
      {"@wait_dtmf_action", Type::Int},
      {"@wait_dtmf_next_pattern", Type::Int},
      {"@TransferPhone", Type::Text},
      {"@InPatternType", Type::Int},
      {"@CallActionIn", Type::Int},
      {"@Rate", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_AudioFiles::List, proc::P_AudioFiles::FileBody, proc::P_AudioFiles::UsedBy,
                         proc::P_AudioFiles::Patterns, proc::P_AudioFiles::Entries,
                         proc::P_AudioFiles::CarPhrases, proc::P_AudioFiles::NextPatterns,
                         proc::P_AudioFiles::IncomingPatterns, proc::P_AudioFiles::StatePhrases},
               .writes = {proc::P_AudioFiles::Add,
                          proc::P_AudioFiles::Save,
                          proc::P_AudioFiles::ReplaceBody,
                          proc::P_AudioFiles::Delete,
                          proc::P_AudioFiles::DeleteAll,
                          proc::P_AudioFiles::AddFromFolder,
                          proc::P_AudioFiles::NewOutgoing,
                          proc::P_AudioFiles::SaveOutgoing,
                          proc::P_AudioFiles::DeletePattern,
                          proc::P_AudioFiles::AddEntry,
                          proc::P_AudioFiles::DeleteEntry,
                          proc::P_AudioFiles::EntryUp,
                          proc::P_AudioFiles::EntryDown,
                          proc::P_AudioFiles::NewConnection,
                          proc::P_AudioFiles::SaveConnection,
                          proc::P_AudioFiles::AddCarPhrase,
                          proc::P_AudioFiles::DeleteCarPhrase,
                          proc::P_AudioFiles::CarPhraseUp,
                          proc::P_AudioFiles::CarPhraseDown,
                          proc::P_AudioFiles::NewIncoming,
                          proc::P_AudioFiles::SaveIncoming,
                          proc::P_AudioFiles::AddStatePhrase,
                          proc::P_AudioFiles::DeleteStatePhrase,
                          proc::P_AudioFiles::StatePhraseUp,
                          proc::P_AudioFiles::StatePhraseDown}}}};

}  // namespace
}  // namespace dorvik::procedures
