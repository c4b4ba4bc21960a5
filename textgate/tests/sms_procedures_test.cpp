// The database side of the SMS queue on both backends: which rows wait and which have
// expired by their priority, received SMS with their centre's date, receipts found by the
// centre's message id, and the SMS screens' row and state names.
#include <map>

#include <gmock/gmock.h>

#include "database/procedures/codes/P_SMS.h"
#include "database/procedures/codes/P_SMS_GSM.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "textgate/device/sms_calls.h"

namespace textgate::testing {
namespace {

namespace db = dorvik::db;

// Calls the SMS stored procedures directly on a new database for each test, on each backend. Rows
// enter through Insert or the calls that the device code builds, and the results are read back
// through a procedure's recordset or plain SQL. No engine or centre runs, so a row's age is set by
// rewriting its creation time and nothing changes a row between two steps.
class SmsProceduresTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        database_ = std::make_unique<dorvik::test::TestDatabase>(GetParam());
        c_ = database_->connect();
    }
    // Adds a row through the procedure and then moves its DateCreate back by ageSeconds, so that
    // expiry can be tested without waiting. The default state 2 is the one that waits for sending.
    int Insert(const std::string& phone, int priority, std::int64_t ageSeconds, int state = 2) {
        db::Call call("P_SMS");
        call.set("@R", proc::P_SMS::Add)
            .set("@Phone", phone)
            .set("@SmsText", "t")
            .set("@SmsState", state)
            .set("@Priority", priority)
            .out("@UniKey");
        c_->execute(call);
        // The key is an output parameter, filled into the call by execute, so it can be read only
        // afterwards.
        const int key = call.get("@UniKey").asInt32();
        c_->exec("UPDATE SMS SET DateCreate = ? WHERE UniKey = ?",
                 {db::Value(db::DateTime{db::Now().secs - ageSeconds}), db::Value(key)});
        return key;
    }
    db::Recordset Run(db::Call call) { return c_->open(call); }
    int State(int key) {
        db::Recordset rs = c_->query("SELECT SmsState FROM SMS WHERE UniKey = ?", {db::Value(key)});
        rs.first();
        return rs["SmsState"].asInt32();
    }
    std::unique_ptr<dorvik::test::TestDatabase> database_;
    std::unique_ptr<db::Connection> c_;
};

TEST_P(SmsProceduresTest, WaitingRowsExpireByTheirPrioritysMinutes) {
    // The limits are in minutes, while the ages below are in seconds. Priority 0 is low, 1 normal
    // and 2 high.
    c_->exec("UPDATE PROPERTIES SET SMSTTLLow = 60, SMSTTLNormal = 10, SMSTTLHigh = 2");
    struct Case {
        int priority;
        std::int64_t age;
        bool expired;
    };
    // Each pair lies on either side of its limit: 59 and 61 minutes for 60, 9 and 11 for 10, 1 and
    // 3 for 2.
    const Case cases[] = {{0, 59 * 60, false}, {0, 61 * 60, true}, {1, 9 * 60, false},
                          {1, 11 * 60, true},  {2, 60, false},     {2, 3 * 60, true}};
    std::map<int, bool> expected;
    for (const Case& c : cases) expected[Insert("+7900", c.priority, c.age)] = c.expired;
    // State 5 is already sent, so this row must be missing from the result, not merely unexpired.
    const int sent = Insert("+7900", 1, 0, 5);
    db::Call call("P_SMS_GSM");
    call.set("@R", proc::P_SMS_GSM::Waiting);
    db::Recordset rs = Run(call);
    std::map<int, bool> got;
    int lastPriorityKey = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        got[rs["UniKey"].asInt32()] = rs["TTL"].asBool();
        // Overwritten on every row, so after the loop it holds the key of the last one.
        lastPriorityKey = rs["UniKey"].asInt32();
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.count(sent), 0u);
    // Urgent rows come first, low ones last.
    rs.first();
    // Keys follow the order of insertion in the new database: 5 and 6 are the urgent rows, 1 and 2
    // the low ones. Key 5 is expected ahead of 6 although 6 has the earlier creation time.
    EXPECT_EQ(rs["UniKey"].asInt32(), 5);
    EXPECT_EQ(lastPriorityKey, 2);
}

TEST_P(SmsProceduresTest, NoTtlSettingNeverExpires) {
    // A year old, and the limits in PROPERTIES are left as the new database has them.
    const int old = Insert("+7900", 1, 365LL * 24 * 3600);
    db::Call call("P_SMS_GSM");
    call.set("@R", proc::P_SMS_GSM::Waiting);
    db::Recordset rs = Run(call);
    ASSERT_TRUE(rs.locate("UniKey", db::Value(old)));
    EXPECT_FALSE(rs["TTL"].asBool());
}

TEST_P(SmsProceduresTest, ReceivedSmsKeepsItsTextAndTheCentresDate) {
    db::Call call =
        calls::StoreReceived("it's \"quoted\"; DROP TABLE SMS;--", "+79001112233", 3, "03.05.2024 14:05:09");
    c_->execute(call);
    db::Recordset rs = c_->query("SELECT InOut, SmsState, SmsText, Phone, Device, SMSCDate FROM SMS");
    ASSERT_EQ(rs.recordCount(), 1u);
    rs.first();
    EXPECT_EQ(rs["InOut"].asInt32(), 0);
    EXPECT_EQ(rs["SmsState"].asInt32(), calls::kReceived);
    // The quotes and the SQL inside the text must come back unchanged, which holds only if the
    // text is passed as a value and never becomes part of a statement.
    EXPECT_EQ(rs["SmsText"].asText(), "it's \"quoted\"; DROP TABLE SMS;--");
    EXPECT_EQ(rs["Device"].asInt32(), 3);
    // The centre's date is read day first: 03.05 is day 3 of month 5.
    EXPECT_EQ(rs["SMSCDate"].asDateTime(), db::DateTime::FromCivil(2024, 5, 3, 14, 5, 9));
}

TEST_P(SmsProceduresTest, ReceiptsFindTheirSmsByTheCentresMessageId) {
    const int a = Insert("+7901", 1, 0, 5);
    const int b = Insert("+7902", 1, 0, 5);
    db::Call idA = calls::StoreMessageId(a, 1, "abc-1");
    db::Call idB = calls::StoreMessageId(b, 1, "abc-2");
    c_->execute(idA);
    c_->execute(idB);
    db::Call delivered = calls::Receipt(true, "abc-1", "+7901", 1);
    db::Call lost = calls::Receipt(false, "abc-2", "+7902", 1);
    // Carries the message id of the first SMS but comes from device 2. It runs last, so if the
    // device were not part of the match, the first SMS would end in state 14 and not 10.
    db::Call otherDevice = calls::Receipt(false, "abc-1", "+7901", 2);
    c_->execute(delivered);
    c_->execute(lost);
    c_->execute(otherDevice);
    EXPECT_EQ(State(a), 10);
    EXPECT_EQ(State(b), 14);
}

TEST_P(SmsProceduresTest, SmsScreensReadTheRowAndTheStateNames) {
    const int key = Insert("+79001234567", 2, 0);
    db::Call one("P_SMS");
    one.set("@R", proc::P_SMS::One).set("@UniKey", key);
    db::Recordset rs = Run(one);
    ASSERT_EQ(rs.recordCount(), 1u);
    rs.first();
    // The screens read these columns by name, so a renamed or dropped one has to fail here.
    for (const char* column :
         {"UniKey", "InOut", "SmsState", "StateName", "Priority", "Phone", "SmsText", "DateCreate",
          "DateUpdate", "Zakaz", "LinkDateCreate", "szlFIO", "OrderSrc", "Channel", "ZakazModuleType"})
        EXPECT_TRUE(rs.hasColumn(column)) << column;
    EXPECT_EQ(rs["StateName"].asText(), "ждет отправки");
    // Outgoing rows have InOut 1, received ones 0.
    EXPECT_EQ(rs["InOut"].asInt32(), 1);
    db::Call names("P_SMS");
    names.set("@R", proc::P_SMS::StateNames);
    db::Recordset states = Run(names);
    // In this recordset UniKey is the state's number, not the key of an SMS.
    for (int state : {2, 3, 4, 5, 6, 12, 13}) EXPECT_TRUE(states.locate("UniKey", db::Value(state))) << state;
}

INSTANTIATE_TEST_SUITE_P(Backends, SmsProceduresTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace textgate::testing
