// The SMS screens' procedures on both backends: the queue of what waits for an operator,
// an SMS's history, templates with their bindings and the channels' order.
#include <gtest/gtest.h>

#include "database/procedures/codes/P_SMS.h"
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "database/procedures/codes/P_SMS_Patterns_Link.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"

using namespace dorvik;
using db::Value;

namespace {

// Calls the SMS procedures and checks the rows and output parameters they give back, with a
// database of its own for each test. Tables are filled by plain inserts where a test needs
// particular states, and through the procedures' own add operations where those are under test.
// Keys returned by one step feed the next, so the statements within a test depend on their order.
// The small helpers turn a query or recordset into plain numbers that can be compared.
class SmsScreensProcTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, false);
        c = tdb->connect();
    }
    // Reads the first column of the first row by position, so the query needs no alias. No row and
    // a null both give -1: MAX(UniKey) on an empty table is one row holding null.
    long long N(const std::string& sql, const std::vector<Value>& v = {}) {
        db::Recordset rs = c->query(sql, v);
        return rs.empty() || rs.row(0)[0].isNull() ? -1 : rs.row(0)[0].asInt();
    }
    // The new key is read back as the highest one, which holds while the test is the sole writer
    // and keys grow.
    long long Sms(int inOut, int state, const char* phone, const char* text = "") {
        c->exec("INSERT INTO SMS (InOut, SmsState, Phone, SmsText, DateCreate) VALUES (?, ?, ?, ?, ?)",
                {Value(inOut), Value(state), Value(phone), Value(text), Value(db::Now())});
        return N("SELECT MAX(UniKey) FROM SMS");
    }
    // Keeps the order of the rows, which the conversation and channel checks rely on.
    static std::vector<long long> Keys(db::Recordset rs, const char* column = "UniKey") {
        std::vector<long long> keys;
        for (rs.first(); !rs.eof(); rs.next()) keys.push_back(rs[column].asInt());
        return keys;
    }
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(SmsScreensProcTest, TheQueueHoldsUnhandledIncomingSmsWebRequestsMessagesAndPhotos) {
    // State 6 with direction 0 is what the queue should pick up. The next two differ from it in
    // one respect or more: the state, or the direction. In all, seven candidates go in and four
    // may come out.
    const long long waiting = Sms(0, 6, "+79001");
    Sms(0, 7, "+79002");  // processed
    Sms(1, 2, "+79003");  // outgoing
    c->exec("INSERT INTO DRIVERS (FA, TaxiNum) VALUES ('Иванов', 77)");
    const long long driver = N("SELECT MAX(UniKey) FROM DRIVERS");
    // WEBState is left to the column's default here, while the second request has 9 and must stay
    // out of the queue.
    c->exec("INSERT INTO WEBOrders (Phone, DateCreate) VALUES ('+79004', ?)", {Value(db::Now())});
    const long long request = N("SELECT MAX(UniKey) FROM WEBOrders");
    c->exec("INSERT INTO WEBOrders (Phone, DateCreate, WEBState) VALUES ('+79005', ?, 9)",
            {Value(db::Now())});
    c->exec("INSERT INTO DriverMessages (Driver, Message, InOut, DateCreate) VALUES (?, 'Пробка', 0, ?)",
            {Value(driver), Value(db::Now())});
    const long long message = N("SELECT MAX(UniKey) FROM DriverMessages");
    c->exec("INSERT INTO DriversPhoto (Driver, CreateDatePhoto) VALUES (?, ?)",
            {Value(driver), Value(db::Now())});
    const long long photo = N("SELECT MAX(UniKeyPhoto) FROM DriversPhoto");
    // The review row has isChecked 0, so the photo counts among what still waits.
    c->exec("INSERT INTO DriversPhotoReview (Photo, isChecked) VALUES (?, 0)", {Value(photo)});

    db::Recordset q = c->open(db::Call("P_SMS").set("@R", proc::P_SMS::Queue));
    ASSERT_EQ(q.recordCount(), 4u);
    std::vector<std::pair<long long, long long>> kinds;
    // Kind and key are compared together, because the keys come from four tables and may be equal.
    // The expected list also fixes the order: 2 for the SMS, 3 for the web request, 4 for the
    // driver's message, 5 for the photo.
    for (q.first(); !q.eof(); q.next()) kinds.emplace_back(q["ZakazModuleType"].asInt(), q["UniKey"].asInt());
    const std::vector<std::pair<long long, long long>> expected{
        {2, waiting}, {3, request}, {4, message}, {5, photo}};
    EXPECT_EQ(kinds, expected);
    // The last row is the photo, as the comparison above has shown. Its Phone column carries the
    // driver's TaxiNum, 77.
    q.last();
    EXPECT_EQ(q["Zakaz"].asInt(), driver) << "a photo row names its driver";
    EXPECT_EQ(q["Phone"].asText(), "77");
}

TEST_P(SmsScreensProcTest, HistoryListsTheConversationAndTheNumbersOtherSms) {
    const long long question = Sms(0, 6, "+79001", "Где машина?");
    // From another number, so it must not turn up in the conversation below.
    const long long other = Sms(0, 6, "+79002", "Чужое");
    // The new key comes back through the output parameter, so the call is run with execute, and
    // the answer is read from the call itself.
    db::Call answer("P_SMS");
    answer.set("@R", proc::P_SMS::Add)
        .set("@Parent", question)
        .set("@Phone", "+79001")
        .set("@SmsText", "Через 5 минут")
        .set("@SmsState", 2)
        .set("@Priority", 1)
        .set("@Channel", Value())
        .out("@UniKey");
    c->execute(answer);
    const long long reply = answer.get("@UniKey").asInt();
    EXPECT_EQ(N("SELECT Parent FROM SMS WHERE UniKey = ?", {Value(reply)}), question);
    // Asked from either end, the conversation must be the same: the question first, then its
    // reply.
    for (long long from : {question, reply}) {
        const std::vector<long long> listed =
            Keys(c->open(db::Call("P_SMS").set("@R", proc::P_SMS::Conversation).set("@UniKey", from)));
        EXPECT_EQ(listed, (std::vector<long long>{question, reply})) << from;
    }
    // An SMS without parent or reply is a conversation of one, not an empty list.
    EXPECT_EQ(Keys(c->open(db::Call("P_SMS").set("@R", proc::P_SMS::Conversation).set("@UniKey", other))),
              std::vector<long long>{other});
}

TEST_P(SmsScreensProcTest, ATemplateABindingSendsStaysUntilTheBindingGoes) {
    db::Call add("P_SMS_Pattern");
    add.set("@R", proc::P_SMS_Pattern::AddTemplate)
        .set("@Pattern", "Машина %GovNumber")
        .set("@PatternType", 3)
        .out("@UniKey");
    c->execute(add);
    const long long pattern = add.get("@UniKey").asInt();
    db::Call link("P_SMS_Patterns_Link");
    // @UniKey goes in as 0 and brings the new binding's key back. The 2 for @isOtkazClienta is
    // neither 0 nor 1, so reading 2 again proves that the column keeps a number and not a truth
    // value.
    link.set("@R", proc::P_SMS_Patterns_Link::Add)
        .set("@UniKey", 0)
        .set("@ModuleType", 1)
        .set("@ZakazPlace", proc::ZakazPlace::ArrivalGiven)
        .set("@SMSPattern", pattern)
        .set("@isEnabled", true)
        .set("@isOtkazClienta", 2)
        .set("@LPSrc", 0)
        .out("@UniKey");
    c->execute(link);
    const long long binding = link.get("@UniKey").asInt();
    db::Recordset rows = c->open(db::Call("P_SMS_Patterns_Link").set("@R", proc::P_SMS_Patterns_Link::List));
    ASSERT_EQ(rows.recordCount(), 1u);
    // The 0 passed as @LPSrc is read back as null.
    EXPECT_TRUE(rows["LPSrc"].isNull()) << "no taxi service: every one";
    // The binding was given the keys of the template and the place; the list supplies their texts.
    EXPECT_EQ(rows["Pattern"].asText(), "Машина %GovNumber");
    EXPECT_EQ(rows["PLACE_NAME"].asText(), "Время прибытия");
    EXPECT_EQ(rows["isOtkazClienta"].asInt(), 2);

    // A refused delete is reported through @Pattern and raises no error. While the binding exists
    // the text is not empty, and the template count stays at 1.
    db::Call del("P_SMS_Pattern");
    del.set("@R", proc::P_SMS_Pattern::DeleteTemplate).set("@UniKey", pattern).out("@Pattern");
    c->execute(del);
    EXPECT_FALSE(del.get("@Pattern").asText().empty()) << "the database says why";
    EXPECT_EQ(N("SELECT COUNT(*) FROM SMSPattern"), 1);
    c->execute(
        db::Call("P_SMS_Patterns_Link").set("@R", proc::P_SMS_Patterns_Link::Delete).set("@UniKey", binding));
    // A new call, so that the reason left in the first one's @Pattern cannot be taken for this
    // one's answer. Empty text now means that the template went.
    db::Call again("P_SMS_Pattern");
    again.set("@R", proc::P_SMS_Pattern::DeleteTemplate).set("@UniKey", pattern).out("@Pattern");
    c->execute(again);
    EXPECT_EQ(again.get("@Pattern").asText(), "");
    EXPECT_EQ(N("SELECT COUNT(*) FROM SMSPattern"), 0);

    // The picker of one kind lists that kind only.
    for (int kind : {1, 4})
        c->execute(db::Call("P_SMS_Pattern")
                       .set("@R", proc::P_SMS_Pattern::AddTemplate)
                       .set("@Pattern", "т")
                       .set("@PatternType", kind));
    // The fragment starts with AND because it extends a condition. Of the two templates just
    // added, kinds 1 and 4, it leaves one.
    EXPECT_EQ(c->open(db::Call("P_SMS_Pattern")
                          .set("@R", proc::P_SMS_Pattern::Templates)
                          .set("@SelectOrder", " AND PatternType=4"))
                  .recordCount(),
              1u);
    EXPECT_EQ(c->open(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Templates)).recordCount(), 2u);
}

TEST_P(SmsScreensProcTest, ChannelsAreInsertedAfterTheCurrentOneAndMoveWithinTheList) {
    // The same parameter takes the key of the channel to insert after and returns the key of the
    // new one. The first call passes 0, as there is no channel yet.
    auto insert = [&](const char* name, long long after) {
        db::Call add("P_SMS_Pattern");
        add.set("@R", proc::P_SMS_Pattern::AddChannel)
            .set("@UniKey", after)
            .set("@PortName", name)
            .set("@isEnabled", true)
            .set("@DeviceType", 2)
            .set("@SMPPSourceNPI", 14)
            .set("@Pattern", "доставлено")
            .set("@DeviceName", "")
            .set("@OrderSrc", 0);
        add.out("@UniKey", Value(after));
        c->execute(add);
        return add.get("@UniKey").asInt();
    };
    const long long a = insert("A", 0);
    const long long b = insert("B", a);
    // Also placed after A, which already has B behind it: A, B becomes A, M, B. Appending at the
    // end would give A, B, M.
    const long long mid = insert("M", a);
    // Queries again on every call, so it shows the order after the latest move.
    auto order = [&] {
        return Keys(c->open(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Channels)));
    };
    EXPECT_EQ(order(), (std::vector<long long>{a, mid, b}));
    db::Recordset rs = c->open(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Channels));
    // The recordset stands on its first row. Any row would do, since the three channels were added
    // with the same settings and differ in name.
    EXPECT_EQ(rs["SMPPSourceNPI"].asInt(), 14);
    // What went in as @Pattern is stored as the channel's ReportPattern.
    EXPECT_EQ(rs["ReportPattern"].asText(), "доставлено");
    EXPECT_EQ(rs["mDeviceType"].asText(), "SMS центр (протокол SMPP)");
    EXPECT_TRUE(rs["OrderSrc"].isNull());
    EXPECT_EQ(rs["DeviceName"].asText(), "");

    c->execute(db::Call("P_SMS_Pattern")
                   .set("@R", proc::P_SMS_Pattern::ChannelUp)
                   .set("@UniKey", a));  // the first stays first
    EXPECT_EQ(order(), (std::vector<long long>{a, mid, b}));
    // A move swaps neighbours: A, M, B becomes M, A, B.
    c->execute(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::ChannelDown).set("@UniKey", a));
    EXPECT_EQ(order(), (std::vector<long long>{mid, a, b}));
    c->execute(db::Call("P_SMS_Pattern")
                   .set("@R", proc::P_SMS_Pattern::ChannelDown)
                   .set("@UniKey", b));  // the last stays last
    EXPECT_EQ(order(), (std::vector<long long>{mid, a, b}));
    c->execute(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::ChannelUp).set("@UniKey", b));
    EXPECT_EQ(order(), (std::vector<long long>{mid, b, a}));
}

INSTANTIATE_TEST_SUITE_P(Backends, SmsScreensProcTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
