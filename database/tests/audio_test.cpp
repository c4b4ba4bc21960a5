// The audio library, the voice robot's patterns, their entries and key actions, on both
// database backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_Audio_IVR.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Value;

namespace {

// Runs each test against the backend given as its parameter. SetUp makes a new database and
// connection for every test, so keys and row counts never depend on another test. The helpers go
// through the stored procedures, and the tests turn to plain SQL where they check or prepare rows
// directly.
class AudioProcTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
    }
    // Each call needs its operation code in @R; the tests add the other parameters to the returned
    // object. A call object keeps its values after it has run, which several tests use to send it
    // again with a few changes.
    db::Call call(const char* proc, int r) {
        db::Call x(proc);
        x.set("@R", r);
        return x;
    }
    db::Recordset openCode(const char* proc, int r) {
        db::Call x = call(proc, r);
        return c->open(x);
    }
    void runCode(const char* proc, int r) {
        db::Call x = call(proc, r);
        c->execute(x);
    }
    // Add returns no key, so the newest file is found as the highest one; that works because
    // nothing else writes to this test's database. The default body only has to be present, as the
    // tests that use it look at keys, names and order.
    long long addFile(const std::string& name, const std::string& body = "RIFF....WAVE") {
        db::Call x = call("P_AudioFiles", proc::P_AudioFiles::Add);
        x.set("@AudioName", name).set("@FileBody", db::Blob{body}).set("@isDigit", false).set("@Digit", 0);
        c->execute(x);
        return c->query("SELECT MAX(UniKey) AS k FROM AudioFiles")["k"].asInt();
    }
    // Runs one of the codes that create a pattern and returns the key from @UniKey. A null key
    // becomes 0, so a refused creation can be compared with 0. @InOut is sent only when a kind is
    // given.
    long long made(proc::P_AudioFiles::Code r, const Value& kind = Value()) {
        db::Call x = call("P_AudioFiles", r);
        x.out("@UniKey");
        if (!kind.isNull())
            x.set("@InOut", kind);
        c->execute(x);
        return x.get("@UniKey").isNull() ? 0 : x.get("@UniKey").asInt();
    }
    // Adds an entry at the end of the pattern. Kind 1 plays a recording and needs its key; spoken
    // values such as kind 3, the price, are added without a file.
    void append(long long pattern, int kind, const Value& file = Value()) {
        db::Call x = call("P_AudioFiles", proc::P_AudioFiles::AddEntry);
        x.set("@AudioPattern", pattern).set("@AudioPatternType", kind).set("@AudioFile", file);
        c->execute(x);
    }
    // The pattern's entries as "kind:phrase@pos" in play order.
    std::vector<std::string> entries(long long pattern) {
        // An entry without a recording has an empty name between the colon and the position, as in
        // "Цена проезда:@2". Comparing such lists checks kind, phrase, position and order at once.
        db::Call x = call("P_AudioFiles", proc::P_AudioFiles::Entries);
        x.set("@AudioPattern", pattern);
        db::Recordset rs = c->open(x);
        std::vector<std::string> out;
        for (rs.first(); !rs.eof(); rs.next())
            out.push_back(rs["AudioTypeName"].asText() + ":" + rs["AudioName"].asText() + "@" +
                          rs["Pos"].asText());
        return out;
    }
    // The index counts from 0 in play order while Pos counts from 1, so index 2 is the entry at
    // position 3. The list is read anew on each call, because moving or deleting entries changes
    // which key stands where.
    long long entryKey(long long pattern, std::size_t index) {
        db::Call x = call("P_AudioFiles", proc::P_AudioFiles::Entries);
        x.set("@AudioPattern", pattern);
        db::Recordset rs = c->open(x);
        return rs.row(index)[static_cast<std::size_t>(rs.columnIndex("UniKey"))].asInt();
    }
    // Returns null when nothing uses the file, otherwise the key of a user: a pattern's key or,
    // for a car's phrase, the car's number. The raw value is returned so that tests can tell null
    // from a key.
    Value usedBy(long long file) {
        db::Call x = call("P_AudioFiles", proc::P_AudioFiles::UsedBy);
        x.set("@AudioFile", file).out("@UniKey");
        c->execute(x);
        return x.get("@UniKey");
    }
    // Declared before the connection, so it is destroyed after it: members go in reverse order,
    // and the connection closes while its database still exists.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(AudioProcTest, LibraryKeepsTheRecordingsAndTheirNumberWords) {
    const std::string wav("RIFF\x24\x00\x00\x00WAVEfmt \x00\x01", 22);  // bytes with zeros survive
    db::Call add = call("P_AudioFiles", proc::P_AudioFiles::Add);
    // The word means five but is sent with Digit 7, so the check further down passes only if the
    // number is stored as sent and not derived from the name.
    add.set("@AudioName", "пять").set("@FileBody", db::Blob{wav}).set("@isDigit", true).set("@Digit", 7);
    c->execute(add);
    const long long five =
        c->query("SELECT UniKey FROM AudioFiles WHERE AudioName = 'пять'")["UniKey"].asInt();

    db::Call list = call("P_AudioFiles", proc::P_AudioFiles::List);
    // The fragment begins with AND, because the procedure joins it to conditions of its own.
    list.set("@SelectOrder", " AND AudioName='пять'");
    db::Recordset rows = c->open(list);
    ASSERT_EQ(rows.recordCount(), 1u);
    EXPECT_TRUE(rows["isDigit"].asBool());
    EXPECT_EQ(rows["Digit"].asInt(), 7);
    // The call sends no date, so the procedure must have filled it in.
    EXPECT_FALSE(rows["DateUpdate"].isNull());

    db::Call body = call("P_AudioFiles", proc::P_AudioFiles::FileBody);
    body.set("@UniKey", five);
    EXPECT_EQ(c->open(body)["FileBody"].asBlob().bytes, wav);

    db::Call change = call("P_AudioFiles", proc::P_AudioFiles::Save);
    // Save sends no recording and ReplaceBody sends no name. Reading the row after both shows that
    // neither call undoes the other's part.
    change.set("@UniKey", five).set("@AudioName", "пять рублей").set("@isDigit", false).set("@Digit", 0);
    c->execute(change);
    db::Call replace = call("P_AudioFiles", proc::P_AudioFiles::ReplaceBody);
    replace.set("@UniKey", five).set("@FileBody", db::Blob{"RIFFnew"});
    c->execute(replace);
    db::Recordset after =
        c->query("SELECT AudioName, isDigit, FileBody FROM AudioFiles WHERE UniKey = ?", {Value(five)});
    EXPECT_EQ(after["AudioName"].asText(), "пять рублей");
    EXPECT_FALSE(after["isDigit"].asBool());
    EXPECT_EQ(after["FileBody"].asBlob().bytes, "RIFFnew");

    // A folder's file is never a number word, whatever the caller says.
    db::Call folder = call("P_AudioFiles", proc::P_AudioFiles::AddFromFolder);
    // The number flag and a digit are sent on purpose; the row must still come out with false and
    // 0.
    folder.set("@AudioName", "hello")
        .set("@FileBody", db::Blob{"RIFF"})
        .set("@isDigit", true)
        .set("@Digit", 3);
    c->execute(folder);
    db::Recordset h = c->query("SELECT isDigit, Digit FROM AudioFiles WHERE AudioName = 'hello'");
    EXPECT_FALSE(h["isDigit"].asBool());
    EXPECT_EQ(h["Digit"].asInt(), 0);
}

TEST_P(AudioProcTest, DeletingAPhraseTakesItOutOfPatternsAndStates) {
    // Phrase A is used by the pattern alone, and B by the pattern and an order state. Deleting A
    // and then the whole library thus covers both kinds of use.
    const long long a = addFile("A"), b = addFile("B");
    EXPECT_TRUE(usedBy(a).isNull());
    const long long pattern = made(proc::P_AudioFiles::NewOutgoing);
    append(pattern, 1, Value(a));
    append(pattern, 3);
    append(pattern, 1, Value(b));
    // The state's phrase is inserted directly, so that the later deletion of the library has a row
    // to remove here.
    c->exec("INSERT INTO ZakazPlaceAudio (ZakazPlace, AudioFile, Pos) VALUES (13, ?, 1)", {Value(b)});
    EXPECT_EQ(usedBy(a).asInt(), pattern);

    db::Call del = call("P_AudioFiles", proc::P_AudioFiles::Delete);
    del.set("@UniKey", a);
    c->execute(del);
    // With A gone the rest moves up without a gap: the price goes from 2 to 1 and B from 3 to 2.
    EXPECT_EQ(entries(pattern), (std::vector<std::string>{"Цена проезда:@1", "Аудио файл:B@2"}));

    // The whole library: spoken values stay, renumbered; state phrases go.
    runCode("P_AudioFiles", proc::P_AudioFiles::DeleteAll);
    EXPECT_EQ(entries(pattern), (std::vector<std::string>{"Цена проезда:@1"}));
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM AudioFiles")["n"].asInt(), 0);
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM ZakazPlaceAudio")["n"].asInt(), 0);
}

TEST_P(AudioProcTest, PatternEntriesKeepTheirPlayOrder) {
    const long long a = addFile("A"), b = addFile("B");
    const long long pattern = made(proc::P_AudioFiles::NewOutgoing);
    append(pattern, 1, Value(a));
    append(pattern, 3);
    append(pattern, 1, Value(b));
    EXPECT_EQ(entries(pattern),
              (std::vector<std::string>{"Аудио файл:A@1", "Цена проезда:@2", "Аудио файл:B@3"}));

    db::Call up = call("P_AudioFiles", proc::P_AudioFiles::EntryUp);
    // The procedure is given the entry's current position along with its key. B at 3 changes
    // places with the price at 2.
    up.set("@Pos", 3).set("@AudioPattern", pattern).set("@UniKey", entryKey(pattern, 2));
    c->execute(up);
    EXPECT_EQ(entries(pattern),
              (std::vector<std::string>{"Аудио файл:A@1", "Аудио файл:B@2", "Цена проезда:@3"}));
    // The first entry up and the last one down stay where they are.
    up.set("@Pos", 1).set("@UniKey", entryKey(pattern, 0));
    c->execute(up);
    db::Call down = call("P_AudioFiles", proc::P_AudioFiles::EntryDown);
    // Index 2 is the price entry by now, since the move above put it last; asking for its key
    // afresh is what makes this the last entry.
    down.set("@Pos", 3).set("@AudioPattern", pattern).set("@UniKey", entryKey(pattern, 2));
    c->execute(down);
    EXPECT_EQ(entries(pattern),
              (std::vector<std::string>{"Аудио файл:A@1", "Аудио файл:B@2", "Цена проезда:@3"}));

    db::Call del = call("P_AudioFiles", proc::P_AudioFiles::DeleteEntry);
    // The first entry is removed, so both remaining ones must be renumbered: B from 2 to 1 and the
    // price from 3 to 2.
    del.set("@UniKey", entryKey(pattern, 0));
    c->execute(del);
    EXPECT_EQ(entries(pattern), (std::vector<std::string>{"Аудио файл:B@1", "Цена проезда:@2"}));

    // A phrase entry needs its phrase; an unknown kind is no entry.
    EXPECT_THROW(append(pattern, 1), db::DbError);
    EXPECT_THROW(append(pattern, 9), db::DbError);
}

TEST_P(AudioProcTest, PatternsOfEachKindAreMadeSavedAndListed) {
    const long long out = made(proc::P_AudioFiles::NewOutgoing);
    ASSERT_GT(out, 0);
    db::Call save = call("P_AudioFiles", proc::P_AudioFiles::SaveOutgoing);
    // Some values are sent in a form that the procedure converts: the success state -1 is read
    // back as null and DialMaxTime 45.9 as 45, while WaitInputDTMF keeps its fraction of 7.5. The
    // checks on the list below rely on these choices.
    save.set("@UniKey", out)
        .set("@AudioName", "Машина подъехала")
        .set("@ModuleType", 1)
        .set("@ZakazPlace", proc::ZakazPlace::TaxiWaiting)
        .set("@isEnabled", true)
        .set("@ZakazPlaceSuccess", -1)
        .set("@ZakazPlaceError", Value())
        .set("@InOut", 1)
        .set("@MaxRepeatCount", 4)
        .set("@RepeatInterval", 20)
        .set("@MinConversationTime", 6)
        .set("@isOnlyPhoneType", true)
        .set("@PhoneType", 0)
        .set("@WaitInputDTMF", 7.5)
        .set("@DriverExist", 1)
        .set("@LPSrc", Value())
        .set("@DialMaxTime", 45.9)
        .set("@wait_dtmf_action", 3)
        .set("@wait_dtmf_next_pattern", Value())
        .set("@TransferPhone", "100");
    c->execute(save);

    const long long in = made(proc::P_AudioFiles::NewIncoming, Value(0));
    db::Call saveIn = call("P_AudioFiles", proc::P_AudioFiles::SaveIncoming);
    // The incoming pattern names the outgoing one as its next pattern. The end of the test needs
    // this link to see it cleared when the outgoing pattern is deleted.
    saveIn.set("@UniKey", in)
        .set("@AudioName", "Входящий")
        .set("@InPatternType", 4)
        .set("@CallActionIn", 1)
        .set("@TransferPhone", Value())
        .set("@InOut", 0)
        .set("@isEnabled", false)
        .set("@Rate", Value())
        .set("@DriverExist", 0)
        .set("@WaitInputDTMF", 0.0)
        .set("@PhoneType", Value())
        .set("@isOnlyPhoneType", false)
        .set("@wait_dtmf_action", 3)
        .set("@wait_dtmf_next_pattern", out);
    c->execute(saveIn);

    // One connection pattern of each kind; kinds outside 2 to 5 make none.
    const long long drv = made(proc::P_AudioFiles::NewConnection, Value(2));
    EXPECT_GT(drv, 0);
    // A second pattern of kind 2 is refused, and made turns the missing key into 0.
    EXPECT_EQ(made(proc::P_AudioFiles::NewConnection, Value(2)), 0);
    EXPECT_EQ(made(proc::P_AudioFiles::NewConnection, Value(1)), 0);
    EXPECT_GT(made(proc::P_AudioFiles::NewConnection, Value(5)), 0);
    db::Call saveDrv = call("P_AudioFiles", proc::P_AudioFiles::SaveConnection);
    saveDrv.set("@UniKey", drv)
        .set("@AudioName", "Водитель и клиент")
        .set("@isEnabled", true)
        .set("@MaxRepeatCount", 2)
        .set("@RepeatInterval", 30)
        .set("@DialMaxTime", 50)
        .set("@TransferPhone", Value());
    c->execute(saveDrv);
    // A save under another kind's code changes nothing.
    saveDrv.set("@UniKey", out).set("@AudioName", "чужой");
    // The call now carries the outgoing pattern's key with the code for connection patterns. The
    // name read from the list below must still be the one saved earlier.
    c->execute(saveDrv);

    db::Call list = call("P_AudioFiles", proc::P_AudioFiles::Patterns);
    // Sorting by key gives the order of creation: outgoing, incoming, then kind 2 and kind 5. The
    // checks step through the rows in that order.
    list.set("@SelectOrder", " ORDER BY UniKey");
    db::Recordset rs = c->open(list);
    // Four rows also prove that the two refused connection patterns left nothing behind. This is
    // an assertion that stops the test, since the reads after it need those rows.
    ASSERT_EQ(rs.recordCount(), 4u);
    EXPECT_EQ(rs["PatternName"].asText(), "Машина подъехала");
    EXPECT_EQ(rs["PLACE_NAME"].asText(), "Такси ждет");
    EXPECT_EQ(rs["ZakazPLACE"].asInt(), 3);
    EXPECT_TRUE(rs["ZakazPlaceSuccess"].isNull()) << "-1 means no state";
    EXPECT_EQ(rs["DialMaxTime"].asInt(), 45);
    EXPECT_DOUBLE_EQ(rs["WaitInputDTMF"].asDouble(), 7.5);
    EXPECT_EQ(rs["DriverExistName"].asText(), "с водителем");
    EXPECT_EQ(rs["PatternTypeName"].asText(), "Исходящий");
    rs.next();
    EXPECT_EQ(rs["PatternName"].asText(), "Входящий");
    EXPECT_FALSE(rs["isEnabled"].asBool());
    EXPECT_EQ(rs["wait_dtmf_next_pattern"].asInt(), out);
    rs.next();
    EXPECT_EQ(rs["PatternName"].asText(), "Водитель и клиент");
    EXPECT_EQ(rs["PatternTypeName"].asText(), "Водитель-Клиент");
    EXPECT_EQ(rs["RepeatInterval"].asInt(), 30);

    EXPECT_EQ(openCode("P_AudioFiles", proc::P_AudioFiles::NextPatterns).recordCount(), 2u);
    EXPECT_EQ(openCode("P_AudioFiles", proc::P_AudioFiles::IncomingPatterns).recordCount(), 1u);

    // Deleting the outgoing pattern takes its entries and actions, and nothing goes on to it.
    append(out, 2);
    db::Call ivr = call("P_Audio_IVR", proc::P_Audio_IVR::Add);
    // This gives the incoming pattern a second link to the outgoing one, this time through a key
    // action, so the deletion has two places to clear.
    ivr.set("@AudioPattern", in).set("@DTMF", "2").set("@AActionKey", 2).set("@NextPattern", out);
    c->execute(ivr);
    db::Call del = call("P_AudioFiles", proc::P_AudioFiles::DeletePattern);
    del.set("@UniKey", out);
    c->execute(del);
    EXPECT_EQ(
        c->query("SELECT COUNT(*) AS n FROM AudioPatternFiles WHERE AudioPattern = ?", {Value(out)})["n"]
            .asInt(),
        0);
    // The incoming pattern and its key action must survive with an empty link; reading the columns
    // back also needs both rows to be there.
    EXPECT_TRUE(c->query("SELECT wait_dtmf_next_pattern FROM AudioPattern WHERE UniKey = ?",
                         {Value(in)})["wait_dtmf_next_pattern"]
                    .isNull());
    EXPECT_TRUE(
        c->query("SELECT NextPattern FROM Audio_IVR WHERE AudioPattern = ?", {Value(in)})["NextPattern"]
            .isNull());
}

TEST_P(AudioProcTest, KeyActionsOfAPattern) {
    const long long pattern = made(proc::P_AudioFiles::NewOutgoing);
    // A name is set directly so that the list has something to show for the next pattern, which is
    // this same pattern.
    c->exec("UPDATE AudioPattern SET PatternName = 'Шаблон' WHERE UniKey = ?", {Value(pattern)});
    db::Recordset kinds = openCode("P_Audio_IVR", proc::P_Audio_IVR::Actions);
    // Only a lower bound is checked, so further kinds of action do not break the test.
    EXPECT_GE(kinds.recordCount(), 5u);

    db::Call add = call("P_Audio_IVR", proc::P_Audio_IVR::Add);
    add.set("@AudioPattern", pattern)
        .set("@DTMF", "9")
        .set("@TransferPhone", Value())
        .set("@AActionKey", 4)
        .set("@NextPattern", pattern)
        .set("@OrderState", 4)
        .set("@OrderExitType", Value())
        .set("@NextAction", 1);
    c->execute(add);
    // The call object still holds the values for key 9, so the state and next pattern that do not
    // belong to this action are set to null explicitly.
    add.set("@DTMF", "#")
        .set("@AActionKey", 1)
        .set("@TransferPhone", "100")
        .set("@OrderState", Value())
        .set("@NextPattern", Value())
        .set("@NextAction", -1);
    c->execute(add);

    db::Call list = call("P_Audio_IVR", proc::P_Audio_IVR::List);
    list.set("@AudioPattern", pattern);
    db::Recordset rs = c->open(list);
    ASSERT_EQ(rs.recordCount(), 2u);
    // The action for # was added second but is listed first, so the list does not follow the order
    // of adding.
    EXPECT_EQ(rs["DTMF"].asText(), "#");
    EXPECT_EQ(rs["TransferPhone"].asText(), "100");
    // NextAction was sent as -1, which is stored as no next action.
    EXPECT_TRUE(rs["NextAction"].isNull());
    rs.next();
    EXPECT_EQ(rs["AudioActionName"].asText(), "Изменить статус заказа");
    EXPECT_EQ(rs["PatternName"].asText(), "Шаблон");
    EXPECT_EQ(rs["PLACE_NAME"].asText(), "Отказ клиента");
    EXPECT_EQ(rs["NextAction"].asInt(), 1);
    const long long nine = rs["UniKeyIVR"].asInt();

    db::Call change = call("P_Audio_IVR", proc::P_Audio_IVR::Save);
    change.set("@UniKeyIVR", nine).set("@AudioPattern", pattern).set("@DTMF", "*").set("@AActionKey", 3);
    c->execute(change);
    EXPECT_EQ(c->query("SELECT DTMF, OrderState FROM Audio_IVR WHERE UniKeyIVR = ?", {Value(nine)})["DTMF"]
                  .asText(),
              "*");

    // Only the telephone's twelve keys.
    for (const char* bad : {"", "A", "12"}) {
        // All other values are those accepted with # above, so the key is the only reason for the
        // error.
        add.set("@DTMF", bad);
        EXPECT_THROW(c->execute(add), db::DbError) << bad;
    }
    db::Call del = call("P_Audio_IVR", proc::P_Audio_IVR::Delete);
    del.set("@UniKeyIVR", nine);
    c->execute(del);
    // One of two actions is left, which also shows that the three refused keys added no rows.
    EXPECT_EQ(c->open(list).recordCount(), 1u);
}

TEST_P(AudioProcTest, CarPhrasesKeepTheirOrderAndGoWithTheirPhrase) {
    const long long a = addFile("A"), b = addFile("B");
    // Phrase A is added twice for the same car, so the test covers repeated phrases and, at the
    // end, the removal of both at once.
    for (long long f : {a, b, a}) {
        db::Call add = call("P_AudioFiles", proc::P_AudioFiles::AddCarPhrase);
        add.set("@Car", 7).set("@AudioFile", f);
        c->execute(add);
    }
    // Joins each name with its position, so "A1B2A3" stands for A at 1, B at 2 and A again at 3.
    auto names = [this] {
        db::Call list = call("P_AudioFiles", proc::P_AudioFiles::CarPhrases);
        list.set("@Car", 7);
        db::Recordset rs = c->open(list);
        std::string out;
        for (rs.first(); !rs.eof(); rs.next()) out += rs["AudioName"].asText() + rs["Pos"].asText();
        return out;
    };
    EXPECT_EQ(names(), "A1B2A3");
    db::Call list = call("P_AudioFiles", proc::P_AudioFiles::CarPhrases);
    list.set("@Car", 7);
    db::Recordset rs = c->open(list);
    // An opened recordset stands on its first row, so one step reaches B at position 2, the entry
    // to be moved.
    rs.next();
    db::Call up = call("P_AudioFiles", proc::P_AudioFiles::CarPhraseUp);
    up.set("@Pos", 2).set("@Car", 7).set("@UniKey", rs["UNIKEY"].asInt());
    c->execute(up);
    EXPECT_EQ(names(), "B1A2A3");
    // B belongs to no pattern, so the user reported is the car itself, number 7.
    EXPECT_EQ(usedBy(b).asInt(), 7);
    db::Call del = call("P_AudioFiles", proc::P_AudioFiles::Delete);
    del.set("@UniKey", a);
    c->execute(del);
    // Deleting the file removes both entries of A, at 2 and 3; B keeps position 1.
    EXPECT_EQ(names(), "B1");
}

// Creates every AudioProcTest test once for each backend, with the backend's name in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, AudioProcTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// The demo office's robot: number words with playable recordings and three patterns.
class AudioDemoTest : public AudioProcTest {
  protected:
    // Replaces the base SetUp and does not call it, as that would make a database without the demo
    // data these tests read.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
    }
};

TEST_P(AudioDemoTest, NumberWordsAndPatternsAreThere) {
    db::Recordset words =
        c->query("SELECT AudioName, Digit, FileBody FROM AudioFiles WHERE isDigit = 1 ORDER BY Digit");
    ASSERT_EQ(words.recordCount(), 57u);
    EXPECT_EQ(words["AudioName"].asText(), "ноль");
    for (words.first(); !words.eof(); words.next()) {
        const std::string body = words["FileBody"].asBlob().bytes;
        // The size is a 44-byte WAV header plus 1600 bytes of samples, 1644 in all. It is asserted
        // first because substr throws when its start lies beyond the end of a shorter body. The
        // marks checked next are those of a plain WAV file: RIFF at 0, WAVE with the format chunk
        // at 8 and data at 36.
        ASSERT_EQ(body.size(), 44u + 1600u) << words["AudioName"].asText();
        EXPECT_EQ(body.substr(0, 4), "RIFF");
        EXPECT_EQ(body.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(body.substr(36, 4), "data");
    }
    words.last();
    EXPECT_EQ(words["AudioName"].asText(), "квинтиллионов");
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM AudioFiles WHERE FileBody IS NULL")["n"].asInt(), 0);

    db::Recordset patterns = openCode("P_AudioFiles", proc::P_AudioFiles::Patterns);
    EXPECT_EQ(patterns.recordCount(), 3u);
    for (patterns.first(); !patterns.eof(); patterns.next()) {
        // The key is taken from the current row, and each of the three patterns must have at least
        // one entry to play.
        const long long key = patterns["UniKey"].asInt();
        EXPECT_FALSE(entries(key).empty()) << patterns["PatternName"].asText();
    }
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM Audio_IVR")["n"].asInt(), 5);
    // New rows after the demo's own keys.
    EXPECT_GT(made(proc::P_AudioFiles::NewOutgoing), 4703);
}

// The derived fixture is a suite of its own and needs its own instantiation; the tests written for
// AudioProcTest are not repeated on the demo data.
INSTANTIATE_TEST_SUITE_P(Backends, AudioDemoTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
