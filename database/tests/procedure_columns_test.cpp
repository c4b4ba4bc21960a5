// Columns the screens and the drivers' server show come from the rows that hold them, on
// both backends: no constant stands where the office has data.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DiscountPhone.h"
#include "database/procedures/codes/P_DriverJournal.h"
#include "database/procedures/codes/P_DriverRating.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Drivers_Place.h"
#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "database/procedures/codes/P_Parkings.h"
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/base_up.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"

using namespace dorvik;
using db::Value;

namespace {

// Fixture run once per backend. SetUp gives each test a database of its own and one connection,
// and the helpers write rows through that connection and pick cells out of result sets by key and
// column name.
class ProcedureColumnsTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    // The tests insert neither drivers 1 and 2, nor region 1, nor a DriverRating or BLACKLIST row;
    // they count on finding them after this set-up, so a change to the arguments here can break
    // them.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
    }
    // One test installs a fixed clock in the year 2100. gtest calls TearDown after a failed ASSERT
    // too, so that clock does not reach the next test.
    void TearDown() override { db::SetClock(nullptr); }
    // The clause is appended to the text as it stands, so the SQL must be a single INSERT with no
    // RETURNING or closing semicolon of its own, into a table that has a UniKey column.
    long long Insert(const std::string& sql, const std::vector<Value>& args = {}) {
        return c->query(sql + " RETURNING UniKey", args)["UniKey"].asInt();
    }
    // The row of the result whose key column holds the key.
    static const std::vector<Value>& Row(db::Recordset& rs, const std::string& keyColumn, long long key) {
        // A linear scan, where the first row with the key wins. The row comes back by reference,
        // so the recordset must outlive it and not be reassigned while the row is in use.
        for (std::size_t i = 0; i < rs.recordCount(); ++i) {
            if (rs.row(i).at(static_cast<std::size_t>(rs.columnIndex(keyColumn))).asInt() == key)
                return rs.row(i);
        }
        // Static because the function returns a reference, which must stay valid after the call.
        // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with this
        // empty row.
        static const std::vector<Value> none;
        ADD_FAILURE() << "no row with " << keyColumn << " " << key;
        return none;
    }
    // An empty row, which is what Row gives for a missing key, reads as a null Value instead of
    // throwing from at(). An isNull check would then pass, but Row has already failed the test.
    static Value At(db::Recordset& rs, const std::vector<Value>& row, const std::string& column) {
        return row.empty() ? Value() : row.at(static_cast<std::size_t>(rs.columnIndex(column)));
    }
    // Declared before the connection: members are destroyed in reverse order, so the connection
    // goes first and the database after it.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

// The cases run in order on one database, so what an early case writes is still there for the
// later ones. An ASSERT inside a case leaves only its lambda, and the loop goes on to the next
// case.
TEST_P(ProcedureColumnsTest, ListsShowTheDataTheirRowsHold) {
    // Read once, so the moments written and the moments expected are computed from the same value
    // and can be compared for equality.
    const db::DateTime now = db::Now();
    struct Case {
        const char* what;
        std::function<void()> check;
    } const cases[] = {
        {"the drivers list: the tariff in force, its percent and fixed charge",
         [&] {
             // Clears whatever tariffs the driver already has, so the two inserted below are the
             // only candidates.
             c->exec("DELETE FROM TAKSA WHERE DRIVER = 1");
             // An ended tariff and the current one.
             c->exec(
                 "INSERT INTO TAKSA (DRIVER, DATEIN, DATEOUT, TAXI_percent, TAXI_taksa) VALUES (1, ?, ?, 7, "
                 "40)",
                 {Value(db::DateTime{now.secs - 86400 * 30}), Value(db::DateTime{now.secs - 86400})});
             // No DATEOUT is given, and it starts one day ago, at the very moment the first tariff
             // ends. The list must therefore show 12.5 and 150, not the ended 7 and 40; the half
             // also shows up a percent cut to a whole number.
             c->exec("INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa) VALUES (1, ?, 12.5, 150)",
                     {Value(db::DateTime{now.secs - 86400})});
             db::Recordset rs = c->open(db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::List));
             const auto& ivanov = Row(rs, "UNIKEY", 1);
             EXPECT_DOUBLE_EQ(At(rs, ivanov, "taxi_percent").asDouble(), 12.5);
             EXPECT_DOUBLE_EQ(At(rs, ivanov, "taxi_taksa").asDouble(), 150);
             // With no tariff left the driver must still be listed, since Row fails on a missing
             // key, and his percent must be null rather than 0.
             c->exec("DELETE FROM TAKSA WHERE DRIVER = 2");
             // Replaces the rows that ivanov refers to, so ivanov must not be read after this
             // line.
             rs = c->open(db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::List));
             EXPECT_TRUE(At(rs, Row(rs, "UNIKEY", 2), "taxi_percent").isNull())
                 << "a driver without a tariff";
         }},
        {"rating rules: the names of their tasks",
         [&] {
             const long long task = Insert("INSERT INTO Tasks (TaskName) VALUES ('Обнулить рейтинг')");
             const long long reset = Insert("INSERT INTO Tasks (TaskName) VALUES ('Пересчитать рейтинг')");
             // No WHERE: all rules get the same two tasks, so it does not matter which one the
             // result lists first. The two names differ, so swapped columns would be noticed.
             c->exec("UPDATE DriverRating SET Task = ?, TaskReset = ?", {Value(task), Value(reset)});
             db::Recordset rs = c->open(db::Call("P_DriverRating").set("@R", proc::P_DriverRating::Rules));
             ASSERT_FALSE(rs.empty());
             EXPECT_EQ(rs["TaskName"].asText(), "Обнулить рейтинг");
             EXPECT_EQ(rs["TaskNameReset"].asText(), "Пересчитать рейтинг");
         }},
        {"a number's discount remainders: the rule's name, period and gift",
         [&] {
             const long long rule = Insert(
                 "INSERT INTO Discount (DiscountName, Surprise, DateBegin, DateEnd, CN1, CN2, CN3) "
                 "VALUES ('Каждая пятая', 'Шоколадка', ?, ?, 5, 2, 4)",
                 {Value(db::DateTime::FromCivil(2026, 1, 1)), Value(db::DateTime::FromCivil(2026, 12, 31))});
             // Takes the row with the lowest key as the number; its UniKey is what DiscountPhone
             // stores as PhoneKey and what the procedure is asked for.
             const long long phone =
                 c->query("SELECT UniKey FROM BLACKLIST ORDER BY UniKey LIMIT 1")["UniKey"].asInt();
             c->exec(
                 "INSERT INTO DiscountPhone (PhoneKey, Discount, isEnabled, DateCreated) VALUES (?, ?, 1, ?)",
                 {Value(phone), Value(rule), Value(now)});
             db::Recordset rs = c->open(db::Call("P_DiscountPhone")
                                            .set("@R", proc::P_DiscountPhone::Left)
                                            .set("@PhoneKey", phone)
                                            .set("@SelectOrder", ""));
             ASSERT_FALSE(rs.empty());
             EXPECT_EQ(rs["DiscountName"].asText(), "Каждая пятая");
             EXPECT_EQ(rs["Surprise"].asText(), "Шоколадка");
             EXPECT_EQ(rs["DateEnd"].asDateTime(), db::DateTime::FromCivil(2026, 12, 31));
             EXPECT_EQ(rs["CN1"].asInt(), 5);
             EXPECT_EQ(rs["CN3"].asInt(), 4);
         }},
        {"geo points in region mode: the region's own centre and radius",
         [&] {
             // Three different values, so a column filled from its neighbour or from a constant
             // fails the check.
             c->exec("UPDATE GeoRegions SET lat = 55.75, lon = 37.61, radius = 2500 WHERE UniKey = 1");
             db::Recordset rs = c->open(db::Call("P_Parkings").set("@R", proc::P_Parkings::GeoRegions));
             const auto& region = Row(rs, "UniKey", 1);
             EXPECT_DOUBLE_EQ(At(rs, region, "lat").asDouble(), 55.75);
             EXPECT_DOUBLE_EQ(At(rs, region, "lon").asDouble(), 37.61);
             EXPECT_DOUBLE_EQ(At(rs, region, "radius").asDouble(), 2500);
         }},
        {"the drivers' server's driver rows: ratings and photo dates",
         [&] {
             c->exec("UPDATE DriversPlace SET RatingFinal = 42, RatingFinalInvisible = 7 WHERE Driver = 1");
             c->exec("UPDATE DRIVERS SET DateAcceptPhoto = ?, DateRejectPhoto = NULL WHERE UniKey = 1",
                     {Value(db::DateTime{now.secs - 3600})});
             // Two photos, taken 7200 and 600 seconds ago. TMP_DATE_LAST_PHOTO must be the later
             // one, now minus 600 seconds.
             c->exec(
                 "INSERT INTO DriversPhoto (Driver, CreateDatePhoto, Path) VALUES (1, ?, 'a.jpg'), (1, ?, "
                 "'b.jpg')",
                 {Value(db::DateTime{now.secs - 7200}), Value(db::DateTime{now.secs - 600})});
             // The date lies far in the past so that driver 1 counts as changed since then.
             db::Recordset drivers = c->open(db::Call("P_Drivers_Actions")
                                                 .set("@R", proc::P_Drivers_Actions::ChangedSince)
                                                 .set("@time", db::DateTime::FromCivil(2000, 1, 1)));
             const auto& d = Row(drivers, "UniKey", 1);
             EXPECT_EQ(At(drivers, d, "RatingFinal").asInt(), 42);
             EXPECT_EQ(At(drivers, d, "RatingFinalInvisible").asInt(), 7);
             // The accept and reject dates were written to DRIVERS and the photos to DriversPhoto,
             // yet all are expected in the place rows, matched by the driver's key.
             db::Recordset places =
                 c->open(db::Call("P_Drivers_Place").set("@R", proc::P_Drivers_Place::All));
             const auto& p = Row(places, "Driver", 1);
             EXPECT_EQ(At(places, p, "DateAcceptPhoto").asDateTime(), (db::DateTime{now.secs - 3600}));
             EXPECT_TRUE(At(places, p, "DateRejectPhoto").isNull());
             EXPECT_EQ(At(places, p, "TMP_DATE_LAST_PHOTO").asDateTime(), (db::DateTime{now.secs - 600}));
         }},
        {"a driver's application journal: each event the drivers' server writes by the name of what "
         "happened",
         [&] {
             // Type 12 is not among the events checked: the list goes from 11 to 13.
             const std::pair<int, const char*> events[] = {
                 {1, "Вход в программу"},
                 {2, "Выход из программы"},
                 {3, "Отказ от нового заказа"},
                 {4, "Пропуск полученного заказа"},
                 {5, "Отказ от текущего заказа"},
                 {6, "Взял новый заказ"},
                 {7, "Взял свободный заказ"},
                 {8, "Пропуск нового заказа"},
                 {9, "Пропуск неполученного заказа"},
                 {10, "В конец очереди при смене стоянки"},
                 {11, "Смена стоянки"},
                 {13, "В конец очереди за отключения"},
                 {14, "Тревога"},
             };
             std::vector<std::pair<long long, const char*>> written;
             for (const auto& [type, name] : events) {
                 c->execute(db::Call("P_Drivers_Actions")
                                .set("@R", proc::P_Drivers_Actions::Journal)
                                .set("@JournalType", type)
                                .set("@Driver", 1));
                 // The highest key is the row just written, as long as keys grow and nothing else
                 // writes to the journal in between.
                 written.emplace_back(c->query("SELECT MAX(UniKey) AS k FROM DriverJournal")["k"].asInt(),
                                      name);
             }
             // Opened once, after all the events are written. Rows are looked up by key, so the
             // journal's own sort order does not matter.
             db::Recordset journal = c->open(
                 db::Call("P_DriverJournal").set("@R", proc::P_DriverJournal::OfDriver).set("@Driver", 1));
             for (const auto& [key, name] : written)
                 EXPECT_EQ(At(journal, Row(journal, "UNIKEY", key), "DriverJournalType").asText(), name);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.check();
    }
}

// Whatever road closes an order stamps the moment, and an order opened again loses it: the
// drivers' server names a driver's last closed order by it.
TEST_P(ProcedureColumnsTest, EveryRoadThatClosesAnOrderStampsItsEnd) {
    // Makes an order of driver 1 in the given state. Its calls come after the clock is fixed
    // below, so DateIn is the fixed moment too.
    auto order = [&](int state) {
        return Insert(
            "INSERT INTO base (ZAKAZPLACE, Driver, ZAKAZ_TYPE, Rate, DateIn) VALUES (?, 1, 1, 1, ?)",
            {Value(state), Value(db::Now())});
    };
    // Returns the raw Value, so a caller can tell an order with no end (null) from one with a
    // date.
    auto end = [&](long long key) {
        return c->query("SELECT DateEnd FROM base WHERE UniKey = ?", {Value(key)})["DateEnd"];
    };
    // A moment far from the real time: a DateEnd equal to it must have come from this clock and
    // not from the database server's own.
    db::SetClock([] { return db::DateTime::FromCivil(2100, 5, 1, 10, 0, 0); });
    struct Road {
        const char* what;
        std::function<void(long long)> close;
    } const roads[] = {
        {"the order card",
         [&](long long key) {
             c->execute(db::Call("base_up")
                            .set("@R", proc::base_up::Update)
                            .set("@UniKey", key)
                            .set("@ZakazPlace", proc::ZakazPlace::Closed)
                            .set("@Driver", 1));
         }},
        {"the exchange",
         [&](long long key) {
             // The order is first marked as not own. No state is passed to the procedure, which
             // must bring the order to 100 by itself.
             c->exec("UPDATE base SET isOwn = 0 WHERE UniKey = ?", {Value(key)});
             c->execute(db::Call("P_Zemba")
                            .set("@R", proc::P_Zemba::AcceptFailed)
                            .set("@UniKey", key)
                            .set("@OrderId", 1)
                            .set("@ZembaExchange", 1));
         }},
        {"the end of the distribution",
         [&](long long key) {
             // order() makes a state 13 order with a driver, while a distribution ends on an order
             // in state 14 that nobody has taken, so the row is put into that shape first.
             c->exec("UPDATE base SET ZAKAZPLACE = 14, Driver = NULL WHERE UniKey = ?", {Value(key)});
             c->execute(db::Call("P_Order_Change_OrderPlace")
                            .set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
                            .set("@Orderkey", key)
                            .set("@OrderPlace", 100));
         }},
        {"the driver",
         [&](long long key) {
             c->execute(db::Call("P_Drivers_Actions")
                            .set("@R", proc::P_Drivers_Actions::SetOrderState)
                            .set("@Zakaz", key)
                            .set("@ZakazPlace", proc::ZakazPlace::Closed)
                            .set("@Driver", 1));
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        // A new order for each road, so a stamp left by one cannot pass for the work of another.
        const long long key = order(13);
        r.close(key);
        // Checked before the stamp, so that a road which did not close the order is reported as
        // such and not as a missing date.
        ASSERT_EQ(
            c->query("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {Value(key)})["ZAKAZPLACE"].asInt(),
            100);
        EXPECT_EQ(end(key).asDateTime(), db::DateTime::FromCivil(2100, 5, 1, 10, 0, 0));
    }
    // Opened again and closed later: the later moment.
    const long long key = order(13);
    c->execute(db::Call("base_up")
                   .set("@R", proc::base_up::Update)
                   .set("@UniKey", key)
                   .set("@ZakazPlace", proc::ZakazPlace::Closed)
                   .set("@Driver", 1));
    // Moving the order back to an open state must clear the stamp; the null check below comes
    // before the second closing, which would hide a stamp left in place.
    c->execute(db::Call("base_up")
                   .set("@R", proc::base_up::Update)
                   .set("@UniKey", key)
                   .set("@ZakazPlace", proc::ZakazPlace::ToClient)
                   .set("@Driver", 1));
    EXPECT_TRUE(end(key).isNull());
    // One hour later, so the second closing must write 11:00; a stamp kept from the first would
    // read 10:00.
    db::SetClock([] { return db::DateTime::FromCivil(2100, 5, 1, 11, 0, 0); });
    c->execute(db::Call("base_up")
                   .set("@R", proc::base_up::Update)
                   .set("@UniKey", key)
                   .set("@ZakazPlace", proc::ZakazPlace::Closed)
                   .set("@Driver", 1));
    EXPECT_EQ(end(key).asDateTime(), db::DateTime::FromCivil(2100, 5, 1, 11, 0, 0));
    // The roads above closed other orders of driver 1 at 10:00, so this one, closed at 11:00, must
    // be named as his last.
    db::Recordset last =
        c->open(db::Call("P_ZakazInfo").set("@R", proc::P_ZakazInfo::LastClosed).set("@Driver", 1));
    EXPECT_EQ(last["UniKey"].asInt(), key);
}

// Runs each test once for each backend in AllBackends. The backend's name becomes part of the test
// name, so the names must be unique and use only characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, ProcedureColumnsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
