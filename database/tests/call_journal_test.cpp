// The call journal, the robot tasks and the number rewrite rules on both backends.
#include <gtest/gtest.h>

#include "database/procedures/codes/P_Phone_Patterns.h"
#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Value;

namespace {

// Drives the stored procedures for calls, robot tasks, number rewriting and clearing through
// db::Call, on a test database made anew for each test and once per backend. Time is a field of
// the fixture that tests move forward by hand, so lengths and moments come out exact. Small
// helpers start a call, report its states and read the journal back. Rows the procedures do not
// create here, such as users, robot tasks and SMS, are put in by plain SQL, and their keys are
// read back before the procedures are run on them.
class CallJournalTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
        clock = db::DateTime::FromCivil(2026, 12, 14, 10, 0, 0);
        // The lambda reads the field at each call, so adding to clock.secs is enough to move time
        // for every later procedure.
        db::SetClock([this] { return clock; });
    }
    // The clock function is shared by the whole program and holds a pointer to this fixture; left
    // in place, it would read a destroyed object in the next test.
    void TearDown() override { db::SetClock(nullptr); }

    // The new row's key returns through the out parameter, so @UniKey has to be declared with out
    // before the call is executed. The ring moment is the fixture's clock at that time.
    long long NewCall(const std::string& phone, bool outgoing = false) {
        db::Call call("P_SIPWorkPlaces");
        call.set("@R", proc::P_SIPWorkPlaces::CallBegins)
            .out("@UniKey")
            .set("@isInOut", outgoing)
            .set("@Phone", phone)
            .set("@State", 12);
        call.set("@ChannelName", "Канал 1");
        c->execute(call);
        return call.get("@UniKey").asInt();
    }
    // Without a user the call passes null; the end reports do so, and the journal is still
    // expected to name the operator given with the answer.
    void State(long long key, int state, const Value& user = Value()) {
        db::Call call("P_SIPWorkPlaces");
        call.set("@R", proc::P_SIPWorkPlaces::SetCallState)
            .set("@UniKey", key)
            .set("@State", state)
            .set("@UserKey", user);
        c->execute(call);
    }
    // The text continues the procedure's own query, so it brings its leading space and its AND or
    // ORDER BY. When it is empty the parameter is not set at all, which leaves the default order
    // in force.
    db::Recordset Journal(const std::string& selectOrder = "") {
        db::Call call("P_SIPWorkPlaces");
        call.set("@R", proc::P_SIPWorkPlaces::CallJournal);
        if (!selectOrder.empty())
            call.set("@SelectOrder", selectOrder);
        return c->open(call);
    }
    // The callback adds its parameters after @R and before the call is opened. This helper suits
    // operations that return rows; Add, Change and Delete are executed directly.
    db::Recordset Patterns(proc::P_Phone_Patterns::Code r, const std::function<void(db::Call&)>& params) {
        db::Call call("P_Phone_Patterns");
        call.set("@R", r);
        params(call);
        return c->open(call);
    }

    // Members are destroyed in reverse order, so the connection closes before the database it
    // belongs to goes away. Keep tdb declared ahead of c.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
    db::DateTime clock;
};

// A call's row follows its course: the answer keeps its moment and operator, the end its
// length (from the answer), and a recording reported after the end still reaches the row.
TEST_P(CallJournalTest, ACallsRowFollowsItsCourseToTheRecording) {
    c->exec("INSERT INTO Users (FIO, UserName) VALUES ('Петров Петр', 'petrov')");
    const long long user = c->query("SELECT MAX(UniKey) AS k FROM Users")["k"].asInt();
    const long long key = NewCall("79161234567");
    // The ring is at 10:00:00, the answer at 10:00:05 and the first end at 10:01:05. The length is
    // therefore 60, not the 65 seconds since the ring, and the second end at 10:01:35 must not
    // turn it into 90.
    clock.secs += 5;
    State(key, 0, Value(user));
    clock.secs += 60;
    State(key, 3);
    clock.secs += 30;
    State(key, 2);  // a second end report keeps the first length
    db::Call file("P_SIPWorkPlaces");
    file.set("@R", proc::P_SIPWorkPlaces::SetRecording)
        .set("@UniKey", key)
        .set("@FileName", "2026\\12\\14\\5.wav");
    c->execute(file);

    db::Recordset rs = Journal(" AND PH.UniKey=" + std::to_string(key));
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs["Phone"].asText(), "79161234567");
    // The second end report still replaces state 3 with 2; only the length is held from the first.
    EXPECT_EQ(rs["State"].asInt(), 2);
    EXPECT_EQ(rs["PhoneHistoryStateName"].asText(), "Завершен оператором");
    EXPECT_EQ(rs["Duration"].asInt(), 60);
    EXPECT_EQ(rs["TimeAnswer"].asDateTime().secs, db::DateTime::FromCivil(2026, 12, 14, 10, 0, 5).secs);
    EXPECT_EQ(rs["UserAnsweringFIO"].asText(), "Петров Петр");
    EXPECT_EQ(rs["FileName"].asText(), "2026\\12\\14\\5.wav");  // backslashes kept
    EXPECT_EQ(rs["InOut"].asInt(), 0);

    // A call nobody answered lasts from its ring.
    const long long missed = NewCall("79035550101", true);
    clock.secs += 20;
    State(missed, 4);
    EXPECT_EQ(Journal(" AND PH.UniKey=" + std::to_string(missed))["Duration"].asInt(), 20);
}

TEST_P(CallJournalTest, TheJournalTakesConditionsSortsAndClears) {
    const long long a = NewCall("79160000001");
    // The minute sets b at 10:01:00 against a at 10:00:00, so newest first has one right answer
    // and the bound of 10:00:30 below falls between the two.
    clock.secs += 60;
    const long long b = NewCall("79160000002");
    c->exec("UPDATE PhoneHistory SET Zakaz = 77 WHERE UniKey = ?", {Value(b)});

    db::Recordset all = Journal();  // newest first by default
    ASSERT_GE(all.recordCount(), 2u);
    EXPECT_EQ(all["UniKey"].asInt(), b);
    EXPECT_EQ(Journal(" AND Zakaz=77").recordCount(), 1u);
    EXPECT_EQ(Journal(" AND DateOfCall>='2026-12-14 10:00:30'")["UniKey"].asInt(), b);
    // Sorting by phone puts a first, the reverse of the default order, so this fails if the given
    // order is ignored.
    EXPECT_EQ(Journal(" ORDER BY Phone ASC")["UniKey"].asInt(), a);

    db::Call clear("P_SIPWorkPlaces");
    clear.set("@R", proc::P_SIPWorkPlaces::ClearCallJournal);
    c->execute(clear);
    EXPECT_TRUE(Journal().empty());
}

// Robot tasks: repeat and cancel reach only the robot's outgoing kinds; the state list names
// the states the tasks show.
TEST_P(CallJournalTest, RobotTasksAreRepeatedOrCancelled) {
    c->exec("INSERT INTO BLACKLIST (NUMTEL) VALUES ('79167770000')");
    const Value phoneKey = c->query("SELECT MAX(UniKey) AS k FROM BLACKLIST")["k"];
    c->exec(
        "INSERT INTO ARobot (CallType, InOut, PhoneKey, State, DateCreate, PatternName) VALUES (9, 2, ?, 10, "
        "?, 'Шаблон')",
        {phoneKey, Value(clock)});
    const long long task = c->query("SELECT MAX(UniKey) AS k FROM ARobot")["k"].asInt();
    // This row shares CallType 9 with the task above but has InOut 0 instead of 2. Its state 7 is
    // what must survive the attempt to repeat it.
    c->exec(
        "INSERT INTO ARobot (CallType, InOut, Phone, State, DateCreate) VALUES (9, 0, '79160000009', 7, ?)",
        {Value(clock)});
    const long long incoming = c->query("SELECT MAX(UniKey) AS k FROM ARobot")["k"].asInt();

    auto robot = [&](const std::string& where) {
        db::Call call("P_SIPWorkPlaces");
        call.set("@R", proc::P_SIPWorkPlaces::RobotJournal).set("@SelectOrder", where);
        return c->open(call);
    };
    auto setState = [&](long long key, int state) {
        db::Call call("P_SIPWorkPlaces");
        call.set("@R", proc::P_SIPWorkPlaces::SetRobotState).set("@UniKey", key).set("@State", state);
        c->execute(call);
    };
    db::Recordset rs = robot(" AND PH.UniKey=" + std::to_string(task));
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs["Phone"].asText(), "79167770000");  // the phone's number when the task has none
    EXPECT_EQ(rs["PhoneHSN"].asText(), "Ошибка");
    EXPECT_EQ(rs["PatternName"].asText(), "Шаблон");

    setState(task, 8);
    rs = robot(" AND PH.UniKey=" + std::to_string(task));
    EXPECT_EQ(rs["State"].asInt(), 8);
    EXPECT_FALSE(rs["DateClosed"].isNull());
    // Repeating undoes the cancelling: state 8 filled DateClosed, and state 6 has to empty it
    // again and leave isDone at 0.
    setState(task, 6);
    rs = robot(" AND PH.UniKey=" + std::to_string(task));
    EXPECT_EQ(rs["State"].asInt(), 6);
    EXPECT_TRUE(rs["DateClosed"].isNull());
    EXPECT_EQ(c->query("SELECT isDone FROM ARobot WHERE UniKey = ?", {Value(task)})["isDone"].asInt(), 0);

    setState(incoming, 6);  // an incoming call is no task
    EXPECT_EQ(robot(" AND PH.UniKey=" + std::to_string(incoming))["State"].asInt(), 7);
    // A state that is not accepted raises an error even for a real task, whereas the incoming call
    // above was passed over without one.
    EXPECT_THROW(setState(task, 3), db::DbError);

    db::Call states("P_SIPWorkPlaces");
    states.set("@R", proc::P_SIPWorkPlaces::CallStateNames);
    db::Recordset names = c->open(states);
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(names.hasColumn("PhoneHistoryStateName"));
}

// The rule card's rule tried on a sample; stored rules by direction and use; checks on write.
TEST_P(CallJournalTest, RewriteRulesAreKeptTriedAndApplied) {
    // Rules already in the table could also match the samples and would upset the count of one in
    // the list.
    c->exec("DELETE FROM Phone_Patterns");
    // The base rule shared by Try, Add, Change and the refused calls. It takes one digit at
    // position 1 and puts 7 in its place: 89161234567 becomes 79161234567. The null @IFNumDigit
    // sets no condition on length.
    auto rule = [](db::Call& call) {
        call.set("@InOut", false).set("@IFNumDigit", Value()).set("@NumDigit", 0).set("@IFSymDigit", 1);
        call.set("@SymDigit", "8")
            .set("@Action", 0)
            .set("@PosDigit", 1)
            .set("@CountDigit", 1)
            .set("@InsertDigit", "7");
    };
    db::Recordset tried = Patterns(proc::P_Phone_Patterns::Try, [&](db::Call& call) {
        rule(call);
        call.set("@Phone", "89161234567");
    });
    ASSERT_EQ(tried.recordCount(), 1u);
    EXPECT_EQ(tried["Phone"].asText(), "79161234567");
    // A rule that does not match gives no row, not the number unchanged, so callers must test for
    // an empty result before reading Phone.
    EXPECT_TRUE(Patterns(proc::P_Phone_Patterns::Try, [&](db::Call& call) {
                    rule(call);
                    call.set("@Phone", "79161234567");
                }).empty());

    db::Call add("P_Phone_Patterns");
    add.set("@R", proc::P_Phone_Patterns::Add).out("@UniKey");
    rule(add);
    add.set("@isEnabledOperator", true);
    c->execute(add);
    const long long key = add.get("@UniKey").asInt();
    ASSERT_GT(key, 0);

    // Exactly one of the two uses is asked for at a time; the other flag is passed as null, not
    // false.
    auto apply = [&](bool out, const std::string& phone, bool sms) {
        return Patterns(proc::P_Phone_Patterns::Apply, [&](db::Call& call) {
            call.set("@InOut", out)
                .set("@Phone", phone)
                .set("@isEnabledOperator", sms ? Value() : Value(true));
            call.set("@isEnabledSMS", sms ? Value(true) : Value());
        });
    };
    EXPECT_EQ(apply(false, "89161234567", false)["Phone"].asText(), "79161234567");
    EXPECT_TRUE(apply(true, "89161234567", false).empty());  // not for numbers dialled out
    EXPECT_TRUE(apply(false, "89161234567", true).empty());  // not for SMS

    db::Call change("P_Phone_Patterns");
    change.set("@R", proc::P_Phone_Patterns::Change).set("@UniKey", key);
    rule(change);
    // Setting a name again replaces the value from the base rule. Action 2 inserts without
    // removing, even though @CountDigit is still 1: 89161234567 has 11 digits, meets >= 11 and
    // becomes +89161234567.
    change.set("@Action", 2)
        .set("@InsertDigit", "+")
        .set("@isEnabledSMS", true)
        .set("@IFNumDigit", ">=")
        .set("@NumDigit", 11);
    c->execute(change);
    db::Recordset list = Patterns(proc::P_Phone_Patterns::List, [](db::Call&) {});
    ASSERT_EQ(list.recordCount(), 1u);
    EXPECT_EQ(list["IFNumDigit"].asText(), ">=");
    EXPECT_EQ(list["isEnabledSMS"].asInt(), 1);
    EXPECT_EQ(apply(false, "89161234567", true)["Phone"].asText(), "+89161234567");

    db::Call bad("P_Phone_Patterns");
    bad.set("@R", proc::P_Phone_Patterns::Add);
    rule(bad);
    // Positions count from 1, so 0 is refused when the rule is written.
    bad.set("@PosDigit", 0);
    EXPECT_THROW(c->execute(bad), db::DbError);
    // The position is made valid again so that the second refusal tests the comparison sign alone.
    bad.set("@PosDigit", 1).set("@IFNumDigit", "=>");
    EXPECT_THROW(c->execute(bad), db::DbError);

    db::Call del("P_Phone_Patterns");
    del.set("@R", proc::P_Phone_Patterns::Delete).set("@UniKey", key);
    c->execute(del);
    EXPECT_TRUE(Patterns(proc::P_Phone_Patterns::List, [](db::Call&) {}).empty());
}

// Clearing SMS takes their order links; clearing orders unlinks the calls kept.
TEST_P(CallJournalTest, ClearingTakesWhatHangsOnTheDeletedRows) {
    // The message and its link date from January, before the June bound given to the clearing,
    // while the call is made on the fixture's December clock and so stays.
    const db::DateTime old = db::DateTime::FromCivil(2026, 1, 1);
    c->exec("INSERT INTO SMS (Phone, SmsText, DateCreate) VALUES ('79160000001', 'x', ?)", {Value(old)});
    const Value sms = c->query("SELECT MAX(UniKey) AS k FROM SMS")["k"];
    c->exec("INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate) VALUES (?, 5, ?)", {sms, Value(old)});
    const long long call = NewCall("79160000001");
    // This test inserts no order with this key, so the kept call points at an order that is not
    // there; clearing orders must set such a link to null.
    c->exec("UPDATE PhoneHistory SET Zakaz = 999999 WHERE UniKey = ?", {Value(call)});

    db::Call clear("P_clear_database");
    clear.set("@DateEnd", db::DateTime::FromCivil(2026, 6, 1)).set("@isSMS", true).set("@isBase", true);
    clear.set("@RowsPackSize", 100.0);
    c->execute(clear);
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM SMSZakazLink WHERE SMS = ?", {sms})["n"].asInt(), 0);
    EXPECT_TRUE(c->query("SELECT Zakaz FROM PhoneHistory WHERE UniKey = ?", {Value(call)})["Zakaz"].isNull());
}

// The name function labels each run with its backend; GoogleTest requires these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, CallJournalTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
