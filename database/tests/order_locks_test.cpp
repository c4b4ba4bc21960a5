// An operator's lock on an order and a driver's take of it, on both backends: the lock holds
// every take off while its session lives, a lock whose session is gone (or that names none)
// is no lock for the consoles, the card and the drivers' server, and a take records the
// driver's call sign.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/codes/P_DriverOrderAssign.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/base_up.h"
#include "database/testsupport/order_locks.h"
#include "database/testsupport/testdb.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Value;

namespace {

constexpr long long kDriver = 7, kCallSign = 112;

class OrderLockTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
        c->exec("INSERT INTO Users (UniKey, FIO, UserName) VALUES (1, 'Анна', 'anna')");
        c->exec("INSERT INTO Users (UniKey, FIO, UserName) VALUES (2, 'Борис', 'boris')");
        c->exec("INSERT INTO DRIVERS (UniKey, FA, IM, TaxiNum) VALUES (?, 'Петров', 'Иван', ?)",
                {Value(kDriver), Value(kCallSign)});
    }
    long long Order(int state, bool predv = false) {
        return c
            ->query(
                "INSERT INTO base (ZAKAZPLACE, isPredv, StreetFrom) VALUES (?, ?, 'Ленина ул.') RETURNING "
                "UniKey",
                {Value(state), Value(predv ? 1 : 0)})["UniKey"]
            .asInt();
    }
    long long Column(long long order, const std::string& column) {
        db::Recordset r = c->query("SELECT " + column + " FROM base WHERE UniKey = ?", {Value(order)});
        return r.empty() || r.row(0).at(0).isNull() ? -1 : r.row(0).at(0).asInt();
    }
    // LOCKBAS of each order as the drivers' server reads the active orders.
    std::map<long long, long long> ServerLocks() {
        std::map<long long, long long> out;
        db::Recordset rs = c->open(db::Call("P_ZakazInfo").set("@R", proc::P_ZakazInfo::Open));
        for (rs.first(); !rs.eof(); rs.next()) out[rs["UniKey"].asInt()] = rs["LOCKBAS"].asInt();
        return out;
    }
    // The consoles' list of orders (only those without a live lock when asked), with the
    // lock each row shows.
    std::map<long long, long long> Listed(bool unlockedOnly) {
        db::Call q("base_up");
        q.set("@R", proc::base_up::Consoles);
        if (unlockedOnly)
            q.set("@LOCKBAS", 0);
        std::map<long long, long long> out;
        db::Recordset rs = c->open(q);
        for (rs.first(); !rs.eof(); rs.next()) out[rs["UNIKEY"].asInt()] = rs["LOCKBAS"].asInt();
        return out;
    }
    bool Lock(long long order, long long user) { return test::LockOrder(*c, order, user); }
    // A server may list a closed session a moment after its program ended.
    static bool Eventually(const std::function<bool()>& cond) {
        for (int i = 0; i < 100; ++i) {
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return cond();
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(OrderLockTest, ALockWhoseSessionIsGoneIsNoLockForTheListsTheCardAndTheServer) {
    const long long gone = Order(1), held = Order(1), unnamed = Order(1), free = Order(1);
    test::LockOrderInAProgramThatEnds(tdb->def(), gone, 2);
    // Boris keeps his card open on another workstation.
    auto boris = tdb->connect();
    ASSERT_TRUE(test::LockOrder(*boris, held, 2));
    // A mark that names no session (rows locked before sessions were recorded).
    c->exec("UPDATE base SET LOCKBAS = 1, LockUser = 2 WHERE UniKey = ?", {Value(unnamed)});
    EXPECT_EQ(Column(gone, "LOCKBAS"), 1) << "the mark itself stays in the row";

    const std::map<long long, long long> noneButHeld{{gone, 0}, {held, 1}, {unnamed, 0}, {free, 0}};
    ASSERT_TRUE(Eventually([&] { return ServerLocks() == noneButHeld; })) << "the drivers' server";
    EXPECT_EQ(Listed(false), noneButHeld) << "the consoles";
    EXPECT_EQ(Listed(true), (std::map<long long, long long>{{gone, 0}, {unnamed, 0}, {free, 0}}))
        << "the consoles that hide locked orders";
    db::Recordset single =
        c->open(db::Call("P_ZakazInfo").set("@R", proc::P_ZakazInfo::One).set("@UniKey", gone));
    EXPECT_EQ(single["LOCKBAS"].asInt(), 0);
    db::Recordset card = c->open(db::Call("base_up").set("@R", proc::base_up::Read).set("@UniKey", gone));
    EXPECT_EQ(card["LOCKBAS"].asInt(), 0);
    EXPECT_TRUE(card["LockUser"].isNull());

    // The card: Anna opens the orders whose locks are gone; Boris's stays his.
    EXPECT_TRUE(Lock(gone, 1));
    EXPECT_TRUE(Lock(unnamed, 1));
    EXPECT_FALSE(Lock(held, 1));
    EXPECT_EQ(Column(gone, "LockUser"), 1);
    EXPECT_EQ(Column(held, "LockUser"), 2);
    EXPECT_TRUE(test::LockOrder(*boris, held, 2)) << "granted again to its holder";
    // Nor may she save or delete the order Boris has open.
    db::Call save("base_up");
    save.set("@R", proc::base_up::Update)
        .set("@UniKey", held)
        .set("@CurrentUserUniKey", 1)
        .set("@ZakazPlace", 2);
    EXPECT_THROW(c->execute(save), db::DbError);
    db::Call del("LOCK_ROW");
    del.set("@R", proc::LOCK_ROW::Delete).out("@UNIKEY", held).set("@UNIKEY_USER", 1).out("@Comment");
    c->execute(del);
    EXPECT_EQ(del.get("@UNIKEY").asInt(), 0);
    EXPECT_EQ(del.get("@Comment").asText(), "Заказ открыт другим сотрудником");
    EXPECT_EQ(Column(held, "ZAKAZPLACE"), 1);

    // Once Boris's program is gone, his lock is no lock either.
    if (GetParam() == db::Backend::PostgreSQL) {
        boris.reset();
        EXPECT_TRUE(Eventually([&] { return ServerLocks()[held] == 0; }));
        EXPECT_TRUE(Lock(held, 1));
    }
}

TEST_P(OrderLockTest, ATakeRecordsTheCallSignAndNeverWritesAnOrderUnderALiveLock) {
    struct Case {
        const char* name;
        int state;
        bool predv;
        std::function<db::Call(long long order)> take;
        int stateTaken;
    };
    const Case cases[] = {
        {"accepted offer or free order", 14, false,
         [](long long o) {
             return db::Call("P_Drivers_Actions")
                 .set("@R", proc::P_Drivers_Actions::TakeOrder)
                 .set("@Driver", kDriver)
                 .set("@Zakaz", o);
         },
         13},
        {"automatic assignment", 14, false,
         [](long long o) {
             return db::Call("P_DriverOrderAssign")
                 .set("@R", proc::P_DriverOrderAssign::Assign)
                 .set("@Driver", kDriver)
                 .set("@Order", o);
         },
         13},
        {"reserved pre-order", 11, true,
         [](long long o) {
             return db::Call("P_Drivers_Actions")
                 .set("@R", proc::P_Drivers_Actions::ReservePreOrder)
                 .set("@Driver", kDriver)
                 .set("@Zakaz", o);
         },
         11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const long long held = Order(k.state, k.predv), gone = Order(k.state, k.predv),
                        free = Order(k.state, k.predv);
        ASSERT_TRUE(Lock(held, 1));
        test::LockOrderInAProgramThatEnds(tdb->def(), gone, 1);
        ASSERT_TRUE(Eventually([&] { return ServerLocks()[gone] == 0; }));
        for (long long o : {held, gone, free}) {
            db::Call take = k.take(o);
            c->execute(take);
        }
        EXPECT_EQ(Column(held, "Driver"), -1) << "the operator's order is left alone";
        EXPECT_EQ(Column(held, "ZAKAZPLACE"), k.state);
        EXPECT_EQ(Column(held, "TAXINUM"), 0);
        for (long long o : {gone, free}) {
            EXPECT_EQ(Column(o, "Driver"), kDriver) << o;
            EXPECT_EQ(Column(o, "TAXINUM"), kCallSign) << o;
            EXPECT_EQ(Column(o, "ZAKAZPLACE"), k.stateTaken) << o;
        }
    }
}

TEST_P(OrderLockTest, TheDistributionsEndAndADriversReleaseKeepTheCallSignRight) {
    // The distribution's end moves only an order nobody has open.
    const long long held = Order(14), free = Order(14);
    ASSERT_TRUE(Lock(held, 1));
    for (long long o : {held, free}) {
        db::Call end("P_Order_Change_OrderPlace");
        end.set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
            .set("@OrderPlace", 1)
            .set("@Orderkey", o);
        c->execute(end);
    }
    EXPECT_EQ(Column(held, "ZAKAZPLACE"), 14);
    EXPECT_EQ(Column(free, "ZAKAZPLACE"), 1);

    // A driver who gives his order back, or loses an unconfirmed reservation, takes his
    // call sign with him.
    const long long given = Order(14), reserved = Order(11, true);
    for (long long o : {given, reserved})
        c->execute(db::Call("P_Drivers_Actions")
                       .set("@R", o == given ? proc::P_Drivers_Actions::TakeOrder
                                             : proc::P_Drivers_Actions::ReservePreOrder)
                       .set("@Driver", kDriver)
                       .set("@Zakaz", o));
    ASSERT_EQ(Column(given, "TAXINUM"), kCallSign);
    c->execute(db::Call("P_Drivers_Actions")
                   .set("@R", proc::P_Drivers_Actions::GiveOrderBack)
                   .set("@Driver", kDriver)
                   .set("@Zakaz", given));
    c->execute(db::Call("P_Drivers_Actions")
                   .set("@R", proc::P_Drivers_Actions::ReservationLapsed)
                   .set("@Driver", kDriver)
                   .set("@Zakaz", reserved));
    for (long long o : {given, reserved}) {
        EXPECT_EQ(Column(o, "Driver"), -1) << o;
        EXPECT_EQ(Column(o, "TAXINUM"), 0) << o;
    }

    // An order taken before takes recorded the call sign shows its driver's in the card and
    // the consoles, and is found by it.
    const long long old = Order(13);
    c->exec("UPDATE base SET Driver = ?, TAXINUM = 0 WHERE UniKey = ?", {Value(kDriver), Value(old)});
    EXPECT_EQ(
        c->open(db::Call("base_up").set("@R", proc::base_up::Read).set("@UniKey", old))["TAXINUM"].asInt(),
        kCallSign);
    db::Recordset found =
        c->open(db::Call("base_up").set("@R", proc::base_up::Consoles).set("@TaxiNum", kCallSign));
    std::set<long long> keys;
    for (found.first(); !found.eof(); found.next()) {
        keys.insert(found["UNIKEY"].asInt());
        EXPECT_EQ(found["TAXINUM"].asInt(), kCallSign);
    }
    EXPECT_EQ(keys.count(old), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderLockTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
