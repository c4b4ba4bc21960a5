// The order write road on both backends: one transaction for the order and everything
// written with it, the owner-only soft lock, PIN codes, fines, route and requirements.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/order_road.h"
#include "platform/db/error.h"

namespace dorvik::desktop {
namespace {

using db::Currency;
using db::Value;

// Runs the order card's database functions against a real test database, then its look-up
// functions against recordsets built in memory. For the first group the fixture makes a new
// database per test, seeds reference rows with fixed keys, and hands out a TOrderRoad for a chosen
// user. A typical test saves NewOrder(), changes a loaded copy, saves again, and checks the
// outcome both through LoadZakaz and with plain SQL. The failure hook is state shared by the whole
// process: it records or breaks named steps of a save, and has to be cleared between tests.
constexpr std::int64_t kAnna = 1;   // operator
constexpr std::int64_t kBoris = 2;  // another operator

// Parameterised by backend, so each TEST_P body below runs against every backend in the list at
// the instantiation and must keep its SQL portable or branch on GetParam().
class OrderWriteRoadTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb_ = std::make_unique<dorvik::test::TestDatabase>(GetParam());
        c_ = tdb_->connect();
        // The keys are fixed because the tests name them directly: driver 7, contract 1, codes 1
        // and 2. Rows that are referred to come first: legal person, contract, code pack, then
        // codes. New reference rows should keep that order.
        for (const char* sql : {
                 "INSERT INTO Users (UniKey, FIO, UserName) VALUES (1, 'Анна', 'anna')",
                 "INSERT INTO Users (UniKey, FIO, UserName) VALUES (2, 'Борис', 'boris')",
                 "INSERT INTO DRIVERS (UniKey, FA, IM, OT, CarType, GOV_NUMBER) VALUES (7, 'Петров', 'Иван', "
                 "'', 1, 'А123ВС')",
                 "INSERT INTO FINE (UniKey, FineName, Price) VALUES (1, 'Опоздание', 50)",
                 "INSERT INTO OtherServices (UniKey, ServiceName, Price, PercentPrice) VALUES (1, 'Багаж', "
                 "100, 0)",
                 "INSERT INTO OtherServices (UniKey, ServiceName, Price, PercentPrice) VALUES (2, 'Ночь', 0, "
                 "10)",
                 "INSERT INTO CarRequirements (UniKey, RequirementName, isRange) VALUES (1, 'Детское "
                 "кресло', 0)",
                 "INSERT INTO CarRequirements (UniKey, RequirementName, isRange) VALUES (2, 'Мест', 1)",
                 "INSERT INTO LegalPerson (UniKey, OrgName, BOSS) VALUES (1, 'ООО Ромашка', 'Сидоров')",
                 "INSERT INTO Contracts (UniKey, LegalPerson, Num, ContractEnabled, RateDefault) VALUES (1, "
                 "1, 'Д-1', 0, 3)",
                 "INSERT INTO CodePacks (UniKey, Contract, PackEnabled) VALUES (1, 1, 1)",
                 "INSERT INTO PackCodes (UniKey, Pack, Code) VALUES (1, 1, '111111')",
                 "INSERT INTO PackCodes (UniKey, Pack, Code) VALUES (2, 1, '222222')",
             })
            c_->exec(sql);
        // Starts from an empty hook, so that a save made by the test is not broken or recorded by
        // something set earlier.
        SetOrderRoadFailureHook({});
    }
    // Needed even after a passing test: several hooks capture local variables of the test body by
    // reference, and those are gone once the body returns.
    void TearDown() override { SetOrderRoadFailureHook({}); }

    // Both users work over the same connection. What tells Anna from Boris is therefore the user
    // key alone, and the lock tests rely on that.
    TOrderRoad Road(std::int64_t user) { return TOrderRoad{c_.get(), user}; }

    // Several values are deliberately untidy, and the first test states how they are stored: " 5 "
    // becomes "5", the bracketed phone becomes bare digits and the negative time becomes 0. PRICE
    // and the list sizes are also used in later arithmetic, so changing them here breaks
    // expectations far below.
    static TZakazRecord NewOrder() {
        TZakazRecord r;
        r.STREETFROM = "Ленина ул.";
        r.HOUSEFROM = " 5 ";
        r.STREETTO = "Мира пр.";
        r.HOUSETO = "12а ";
        r.CLIENTTEL = "(916)123-45-67";
        r.PLACE = "У подъезда я жду, я";
        r.PRICE = Currency::FromDouble(350.5);
        r.TIMETOCLIENT = -3;
        r.ZakazPlace = proc::ZakazPlace::Search;
        r.V_OPERATOR = 1;
        r.V_RADIST = 0;
        r.ModuleType = 1;
        r.Rate = 1;
        r.LPSrc = 1;
        TAdditionalService s;
        s.ServiceKey = 1;
        s.Price = Currency::FromDouble(100);
        r.services = {s};
        TCarRequirement q;
        // Requirement 2 is the one seeded with isRange = 1, so it carries a number as well as a
        // tick.
        q.RequireKey = 2;
        q.isRangeValue = true;
        q.Value = 4;
        q.isSelected = true;
        r.requirements = {q};
        TFine f;
        f.FineType = 1;
        // The fine's price is text in the record, unlike the Currency prices around it.
        f.Price = "50";
        r.fines = {f};
        TComplexTrack a, b;
        // A route point counts only with inUse set; the look-up tests show an unused one being
        // skipped.
        a.inUse = b.inUse = true;
        a.Street = "Ленина ул.";
        a.TrackType = 1;
        b.Street = "Мира пр.";
        b.TrackType = 6;
        b.Price = Currency::FromDouble(150);
        b.lat = 55.75;
        b.lon = 37.61;
        r.route = {a, b};
        return r;
    }

    // The query must name its result column N. It need not be a count: the tests also read a
    // single field this way by giving it that alias.
    std::int64_t Count(const std::string& sql, std::vector<Value> args = {}) {
        return c_->query(sql, args)["N"].asInt();
    }
    // Every row an order leaves anywhere.
    std::int64_t Dependents(std::int32_t key) {
        // Whole statements are listed because the order's key has a different column name in some
        // tables: Zakaz, OrderKey or BaseKey.
        std::int64_t n = 0;
        for (const char* t : {"SELECT COUNT(*) AS N FROM ComplexTrack WHERE Zakaz = ?",
                              "SELECT COUNT(*) AS N FROM FineBase WHERE Zakaz = ?",
                              "SELECT COUNT(*) AS N FROM ZakazOtherServices WHERE OrderKey = ?",
                              "SELECT COUNT(*) AS N FROM OrderRequirementLink WHERE Zakaz = ?",
                              "SELECT COUNT(*) AS N FROM HISTORY WHERE BaseKey = ?"})
            n += Count(t, {Value(key)});
        return n;
    }

    // Takes no key, as a failed save yields none to search by. It therefore makes sense only while
    // no other order is in the database.
    std::int64_t AllDependentRows() {
        std::int64_t n = 0;
        for (const char* t :
             {"ComplexTrack", "FineBase", "ZakazOtherServices", "OrderRequirementLink", "HISTORY"})
            n += Count(std::string("SELECT COUNT(*) AS N FROM ") + t);
        return n;
    }

    std::unique_ptr<dorvik::test::TestDatabase> tdb_;
    // Declared after tdb_, so it is destroyed first and the connection closes before the test
    // database goes away.
    std::unique_ptr<db::Connection> c_;
};

TEST_P(OrderWriteRoadTest, ANewOrderLandsWithEverythingThatBelongsToIt) {
    std::vector<std::string> steps;
    // The hook is called with the name of each step as the save reaches it; here it just collects
    // the names and lets the save go on.
    SetOrderRoadFailureHook([&](std::string_view s) { steps.emplace_back(s); });
    TZakazRecord rec = NewOrder();
    rec.PIN = 1;
    rec.Contract = 1;
    // The last argument tells a new order from an update of an existing one.
    const TSaveResult res = SaveZakaz(Road(kAnna), rec, true);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    ASSERT_GT(res.orderKey, 0);
    // On success the key is also put into the caller's record, so the same record can be used for
    // what follows.
    EXPECT_EQ(rec.UniKey, res.orderKey);
    // A new order has no event dates: no event write.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "events"), 0);

    db::Recordset row = c_->query(
        "SELECT ZAKAZPLACE, V_OPERATOR, V_RADIST, ZoneFrom, ZoneTo, GeoRegion, LatFrom, TIMETOCLIENT, Phone, "
        "HouseFrom, "
        "HouseTo, UserCreate, LOCKBAS, OrgName, FullTrace, DateIn FROM base WHERE UniKey = ?",
        {Value(res.orderKey)});
    EXPECT_EQ(row["ZAKAZPLACE"].asInt(), 1);
    EXPECT_EQ(row["V_OPERATOR"].asInt(), 1);
    EXPECT_EQ(row["V_RADIST"].asInt(), 0);
    // Zones and region left unset are stored as NULL, while an unset latitude is stored as 0.
    EXPECT_TRUE(row["ZoneFrom"].isNull());
    EXPECT_TRUE(row["ZoneTo"].isNull());
    EXPECT_TRUE(row["GeoRegion"].isNull());
    EXPECT_EQ(row["LatFrom"].asDouble(), 0);
    EXPECT_EQ(row["TIMETOCLIENT"].asInt(), 0);
    EXPECT_EQ(row["Phone"].asText(), "9161234567");
    EXPECT_EQ(row["HouseFrom"].asText(), "5");
    // Unlike the departure house, the destination house keeps its trailing space, and the trace
    // text below ends with it too.
    EXPECT_EQ(row["HouseTo"].asText(), "12а ");
    // The creator comes from the road's user, not from a field of the record.
    EXPECT_EQ(row["UserCreate"].asInt(), kAnna);
    EXPECT_EQ(row["LOCKBAS"].asInt(), 0);
    // The record carried just the contract key; the organisation's name was found through the
    // contract's legal person.
    EXPECT_EQ(row["OrgName"].asText(), "ООО Ромашка");
    EXPECT_EQ(row["FullTrace"].asText(), "Ленина ул., 5 - Мира пр., 12а ");
    EXPECT_FALSE(row["DateIn"].isNull());

    // Read back through the road: the lists, PIN and contract, and the texts untouched.
    auto back = LoadZakaz(Road(kAnna), res.orderKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->PLACE, rec.PLACE);
    EXPECT_EQ(back->PRICE, Currency::FromDouble(350.5));
    EXPECT_EQ(back->PIN, 1);
    // The code as stored is kept beside the editable PIN, which gives a later save something to
    // compare with.
    EXPECT_EQ(back->PINLoaded, 1);
    EXPECT_EQ(back->Contract, 1);
    EXPECT_EQ(back->PLACE_NAME.toStdString(), "Поиск такси");
    ASSERT_EQ(back->services.size(), 1u);
    EXPECT_EQ(back->services[0].ServiceName.toStdString(), "Багаж");
    EXPECT_EQ(back->services[0].Price, Currency::FromDouble(100));
    ASSERT_EQ(back->fines.size(), 1u);
    EXPECT_EQ(back->fines[0].FineName.toStdString(), "Опоздание");
    ASSERT_EQ(back->route.size(), 2u);
    EXPECT_EQ(back->route[1].Street.toStdString(), "Мира пр.");
    EXPECT_EQ(back->route[1].Price, Currency::FromDouble(150));
    EXPECT_DOUBLE_EQ(back->route[1].lat, 55.75);
    // Loading returns the unticked requirements as well, so the ticked ones have to be counted
    // rather than taking the size of the list.
    int selected = 0;
    for (const TCarRequirement& q : back->requirements)
        if (q.isSelected) {
            ++selected;
            EXPECT_EQ(q.RequireKey, 2);
            EXPECT_DOUBLE_EQ(q.Value, 4);
        }
    EXPECT_EQ(selected, 1);
    // Taking a code both marks it used and ties it to this order.
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM PackCodes WHERE UniKey = 1 AND isUsed = 1 AND Zakaz = ?",
                    {Value(res.orderKey)}),
              1);
    EXPECT_EQ(
        Count("SELECT COUNT(*) AS N FROM HISTORY WHERE BaseKey = ? AND UserKey = 1", {Value(res.orderKey)}),
        1);
}

TEST_P(OrderWriteRoadTest, AFailureInTheLastWriteLeavesNoOrderAndNoDependentRow) {
    // The names must match those the save reports. With a misspelt or renamed step the hook would
    // not throw, the save would succeed, and the checks below would fail.
    for (const char* failing : {"requirements", "route", "pin", "services", "fines", "row"}) {
        SetOrderRoadFailureHook([&](std::string_view s) {
            // The exception does not leave SaveZakaz: it comes back as ok = false with its text in
            // error, and the text shows that this very step was reached.
            if (s == failing)
                throw db::DbError("injected");
        });
        // Built anew on each pass, so no pass depends on what an earlier failed save did to the
        // record.
        TZakazRecord rec = NewOrder();
        rec.PIN = 1;
        rec.Contract = 1;
        const TSaveResult res = SaveZakaz(Road(kAnna), rec, true);
        EXPECT_FALSE(res.ok) << failing;
        EXPECT_EQ(res.error.toStdString(), "injected");
        EXPECT_EQ(rec.UniKey, 0) << failing;  // the card keeps the operator's input as it was
        EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM base"), 0) << failing;
        // Checks all the dependent tables, whichever of them had been written before the failure.
        EXPECT_EQ(AllDependentRows(), 0) << failing;
        EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM PackCodes WHERE isUsed = 1"), 0) << failing;
    }
    // Without the fault the same input saves.
    SetOrderRoadFailureHook({});
    // The connection has been through six failed saves by now, so this also shows that none of
    // them left a transaction open on it.
    TZakazRecord rec = NewOrder();
    EXPECT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
}

TEST_P(OrderWriteRoadTest, AFailedUpdateKeepsTheRowItsListsAndTheLock) {
    TZakazRecord rec = NewOrder();
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    // An order that is being edited is locked first, and the rest of the test follows what happens
    // to that lock.
    ASSERT_EQ(LockZakaz(Road(kAnna), rec.UniKey), TLockResult::Granted);
    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    ASSERT_TRUE(loaded);
    loaded->PLACE = "Другой текст";
    // Marks the stored service for removal, which gives the save a list change to undo as well as
    // a changed text.
    loaded->services[0].flag2 = true;
    SetOrderRoadFailureHook([](std::string_view s) {
        if (s == "requirements")
            throw db::DbError("injected");
    });
    EXPECT_FALSE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    auto after = LoadZakaz(Road(kAnna), rec.UniKey);
    EXPECT_EQ(after->PLACE, rec.PLACE);
    EXPECT_EQ(after->services.size(), 1u);
    // The card stays open under its lock.
    EXPECT_EQ(Count("SELECT LOCKBAS AS N FROM base WHERE UniKey = ?", {Value(rec.UniKey)}), 1);

    SetOrderRoadFailureHook({});
    // The same record is saved again after the failure. It must still hold the operator's changes,
    // including the removal mark, for this to have any effect.
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    after = LoadZakaz(Road(kAnna), rec.UniKey);
    EXPECT_EQ(after->PLACE.toStdString(), "Другой текст");
    EXPECT_TRUE(after->services.empty());
    // Released after the commit.
    EXPECT_EQ(Count("SELECT LOCKBAS AS N FROM base WHERE UniKey = ?", {Value(rec.UniKey)}), 0);
}

// The order passes through a fixed sequence: Anna holds it, Boris is refused at save, unlock and
// delete, Anna releases it, and Boris then locks, unlocks and deletes it.
TEST_P(OrderWriteRoadTest, OnlyTheHolderReleasesAnOrderLock) {
    TZakazRecord rec = NewOrder();
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    const std::int32_t key = rec.UniKey;
    ASSERT_EQ(LockZakaz(Road(kAnna), key), TLockResult::Granted);
    EXPECT_EQ(LockZakaz(Road(kAnna), key), TLockResult::Granted);  // the holder opens it again
    EXPECT_EQ(LockZakaz(Road(kBoris), key), TLockResult::Refused);

    // Boris has it read-only: his save writes nothing, his unlock frees nothing.
    auto seen = LoadZakaz(Road(kBoris), key);
    ASSERT_TRUE(seen);
    // A field of the row and an entry of a list are both changed, so that the checks below would
    // notice either being written.
    seen->ZakazPlace = proc::ZakazPlace::TaxiWaiting;
    seen->services[0].flag2 = true;
    const TSaveResult res = SaveZakaz(Road(kBoris), *seen, false);
    EXPECT_FALSE(res.ok);
    EXPECT_NE(res.error.toStdString().find("открыт другим сотрудником"), std::string::npos);
    // True here does not mean that a lock was released, since the next check still finds Anna as
    // the holder. Callers cannot use the result to learn whether the order is free.
    EXPECT_TRUE(UnlockZakaz(Road(kBoris), key));
    EXPECT_EQ(Count("SELECT LockUser AS N FROM base WHERE UniKey = ?", {Value(key)}), kAnna);
    EXPECT_EQ(Count("SELECT ZAKAZPLACE AS N FROM base WHERE UniKey = ?", {Value(key)}), 1);
    // The service Boris marked for removal is still there.
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM ZakazOtherServices"), 1);

    // Deleting it is refused with the reason while Anna holds it.
    TDeleteResult del = DeleteZakaz(Road(kBoris), key);
    EXPECT_FALSE(del.deleted);
    EXPECT_EQ(del.comment.toStdString(), "Заказ открыт другим сотрудником");

    EXPECT_TRUE(UnlockZakaz(Road(kAnna), key));
    EXPECT_EQ(LockZakaz(Road(kBoris), key), TLockResult::Granted);
    EXPECT_TRUE(UnlockZakaz(Road(kBoris), key));
    del = DeleteZakaz(Road(kBoris), key);
    EXPECT_TRUE(del.deleted);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM base"), 0);
    // Deleting the order takes its route, fines, services, requirements and history rows with it.
    EXPECT_EQ(Dependents(key), 0);
    // A missing order gives an empty result, which callers have to test before using it.
    EXPECT_FALSE(LoadZakaz(Road(kAnna), key));
}

TEST_P(OrderWriteRoadTest, EventDatesAreWrittenOnlyWhenChanged) {
    TZakazRecord rec = NewOrder();
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    // The list is not cleared between the two saves below, so the counts 0 and then 1 are running
    // totals.
    std::vector<std::string> steps;
    SetOrderRoadFailureHook([&](std::string_view s) { steps.emplace_back(s); });

    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "events"), 0);

    const db::DateTime at = db::DateTime::FromCivil(2026, 12, 14, 9, 30);
    // Differs now from DateTaxiWaitLoaded, the value kept from loading, and that difference is
    // what calls for the event write.
    loaded->DateTaxiWait = at;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "events"), 1);
    auto back = LoadZakaz(Road(kAnna), rec.UniKey);
    EXPECT_EQ(back->DateTaxiWait, std::optional<db::DateTime>(at));
    // After a new load both copies are equal again, so another save without changes would have no
    // event to write.
    EXPECT_EQ(back->DateTaxiWaitLoaded, std::optional<db::DateTime>(at));
    EXPECT_FALSE(back->DateBegin);
}

// Three fines meet in one save: a stored one to delete, an unsaved one to ignore and a removal
// fine to add. The single row at the end must be the third.
TEST_P(OrderWriteRoadTest, FinesAddedAndRemovedInTheCard) {
    TZakazRecord rec = NewOrder();
    rec.DRIVER = 7;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    ASSERT_EQ(loaded->fines.size(), 1u);

    // The stored fine is removed; one added and removed again never reaches the database;
    // the driver is taken off with a fine, written with the order.
    loaded->fines[0].flag = true;
    TFine transient;
    transient.FineType = 1;
    transient.Price = "70";
    transient.flag = true;
    loaded->fines.push_back(transient);
    // Carries the driver's key itself, because DRIVER is set to 0 in the next line and the fine
    // must still reach driver 7.
    loaded->removalFine = TDriverRemovalFine{7, Currency::FromDouble(200), "Штраф  за заказ №1"};
    loaded->DRIVER = 0;
    loaded->TAXINUM = 0;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);

    db::Recordset rs =
        c_->query("SELECT Fine, Driver, SumFine, Comment FROM FineBase WHERE Zakaz = ?", {Value(rec.UniKey)});
    ASSERT_EQ(rs.recordCount(), 1u);
    // A removal fine has no entry in the list of fine types, so its type is NULL and the amount
    // and comment describe it.
    EXPECT_TRUE(rs["Fine"].isNull());
    EXPECT_EQ(rs["Driver"].asInt(), 7);
    EXPECT_EQ(rs["SumFine"].asCurrency(), Currency::FromDouble(200));
    // The double space in the comment must survive; the text is stored as given.
    EXPECT_EQ(rs["Comment"].asText(), "Штраф  за заказ №1");
}

TEST_P(OrderWriteRoadTest, RouteWritesOnlyWhatChanged) {
    TZakazRecord rec = NewOrder();
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    // A copy, since the list in the loaded record is changed below and the original keys are
    // needed for comparison.
    const std::vector<TComplexTrack> stored = loaded->route;

    // The triggers use SQLite's own syntax, so this part is skipped on the other backends, while
    // the rest of the test runs everywhere.
    if (GetParam() == db::Backend::SQLite) {
        // Any write to the route now fails: an unchanged route must not try one.
        c_->execScript(
            "CREATE TRIGGER NoRouteWrite BEFORE UPDATE ON ComplexTrack BEGIN SELECT RAISE(ABORT, 'written'); "
            "END;"
            "CREATE TRIGGER NoRouteAdd BEFORE INSERT ON ComplexTrack BEGIN SELECT RAISE(ABORT, 'written'); "
            "END;"
            "CREATE TRIGGER NoRouteDel BEFORE DELETE ON ComplexTrack BEGIN SELECT RAISE(ABORT, 'written'); "
            "END;");
        const TSaveResult r = SaveZakaz(Road(kAnna), *loaded, false);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        // The triggers have to go before the next save, which does change the route.
        c_->execScript("DROP TRIGGER NoRouteWrite; DROP TRIGGER NoRouteAdd; DROP TRIGGER NoRouteDel;");
    }

    // A point in the middle, the end changed: the start keeps its row, the end is updated
    // in place and moves to position 3.
    TComplexTrack mid;
    mid.inUse = true;
    mid.Street = "Садовая ул.";
    mid.TrackType = 2;
    mid.Price = Currency::FromDouble(80);
    loaded->route.insert(loaded->route.begin() + 1, mid);
    // After the insertion the former end point is at index 2, not 1.
    loaded->route[2].Price = Currency::FromDouble(90);
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    auto back = LoadZakaz(Road(kAnna), rec.UniKey);
    ASSERT_EQ(back->route.size(), 3u);
    EXPECT_EQ(back->route[0].UniKey, stored[0].UniKey);
    EXPECT_EQ(back->route[1].Street.toStdString(), "Садовая ул.");
    // The same row key as before shows that the point was updated and not deleted and inserted
    // again.
    EXPECT_EQ(back->route[2].UniKey, stored[1].UniKey);
    EXPECT_EQ(back->route[2].Price, Currency::FromDouble(90));

    // A removed point goes; no more than twenty points are kept.
    back->route.erase(back->route.begin() + 1);
    while (back->route.size() < 25) back->route.push_back(mid);
    // The list has 25 points here: the two original ones followed by 23 copies of the middle
    // point. The save still succeeds and drops the surplus instead of refusing it.
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *back, false).ok);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM ComplexTrack WHERE Zakaz = ?", {Value(rec.UniKey)}),
              kMaxRoutePoints);
    // The surplus is cut from the end: both original points stay and 18 of the 23 copies are
    // stored, 20 in all.
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM ComplexTrack WHERE Street = 'Садовая ул.'"),
              kMaxRoutePoints - 2);
}

TEST_P(OrderWriteRoadTest, RequirementsFollowTheirCheckBoxes) {
    TZakazRecord rec = NewOrder();
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    // The order was saved with one requirement, but the loaded list offers both of those that
    // exist, ticked or not.
    ASSERT_EQ(loaded->requirements.size(), 2u);
    for (TCarRequirement& q : loaded->requirements) {
        if (q.RequireKey == 1)
            q.isSelected = true;  // added
        if (q.RequireKey == 2)
            q.Value = 6;  // a stored range value changed
    }
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    db::Recordset rs =
        c_->query("SELECT Requirement, Value FROM OrderRequirementLink WHERE Zakaz = ? ORDER BY Requirement",
                  {Value(rec.UniKey)});
    ASSERT_EQ(rs.recordCount(), 2u);
    // Steps to the second row, which is requirement 2 because of the ORDER BY.
    rs.next();
    EXPECT_DOUBLE_EQ(rs["Value"].asDouble(), 6);

    loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    // The entries stay in the list with their ticks cleared, and the save turns that into deleted
    // rows.
    for (TCarRequirement& q : loaded->requirements) q.isSelected = false;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM OrderRequirementLink WHERE Zakaz = ?", {Value(rec.UniKey)}),
              0);
}

TEST_P(OrderWriteRoadTest, PinCodesAreTakenOnlyBySavingAndFreedWhenReplaced) {
    // Checking a code takes nothing: a cancelled card leaves it free.
    TPinCheck check = CheckPinCode(Road(kAnna), "11-11-11", Currency::FromDouble(300));
    // An empty comments value means the code was accepted; otherwise it holds the text to show.
    ASSERT_FALSE(check.comments) << check.comments->toStdString();
    EXPECT_EQ(check.codeKey, 1);
    EXPECT_EQ(check.contract, 1);
    // Comes from the contract's RateDefault, which the fixture seeds with 3.
    EXPECT_EQ(check.rateDefault, std::optional<std::int32_t>(3));
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM PackCodes WHERE isUsed = 1"), 0);
    EXPECT_EQ(CheckPinCode(Road(kAnna), "999999", {}).comments.value_or("").toStdString(),
              "Введенный PIN код не существует!");

    TZakazRecord rec = NewOrder();
    rec.PIN = check.codeKey;
    rec.Contract = check.contract;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    EXPECT_EQ(CheckPinCode(Road(kAnna), "111111", {}).comments.value_or("").toStdString(),
              "PIN код уже использован");

    // A second order cannot take the same code, even when its card checked it earlier.
    TZakazRecord other = NewOrder();
    other.PIN = 1;
    other.Contract = 1;
    // The code is checked again while saving, and the whole order is refused, not just its code.
    const TSaveResult refused = SaveZakaz(Road(kBoris), other, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM base"), 1);

    // The second code replaces the first: the first is freed, the second taken.
    auto loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    // The contract is left as it is. Only the code changes, and the save frees the old one because
    // the loaded record still knows which it was.
    loaded->PIN = 2;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    EXPECT_EQ(Count("SELECT isUsed AS N FROM PackCodes WHERE UniKey = 1"), 0);
    EXPECT_EQ(Count("SELECT isUsed AS N FROM PackCodes WHERE UniKey = 2"), 1);

    // Removing the company frees the code and unbinds the contract.
    loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    loaded->PIN = 0;
    loaded->Contract = 0;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM PackCodes WHERE isUsed = 1"), 0);
    db::Recordset row =
        c_->query("SELECT Contract, PIN, OrgName FROM base WHERE UniKey = ?", {Value(rec.UniKey)});
    // Clearing the fields to 0 stores NULL in the row, while the organisation name becomes an
    // empty text.
    EXPECT_TRUE(row["Contract"].isNull());
    EXPECT_TRUE(row["PIN"].isNull());
    EXPECT_EQ(row["OrgName"].asText(), "");

    // A contract without a code binds with no code.
    loaded = LoadZakaz(Road(kAnna), rec.UniKey);
    loaded->Contract = 1;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), *loaded, false).ok);
    row = c_->query("SELECT Contract, PIN FROM base WHERE UniKey = ?", {Value(rec.UniKey)});
    EXPECT_EQ(row["Contract"].asInt(), 1);
    EXPECT_TRUE(row["PIN"].isNull());

    TLegalPersonInfo lp = LoadLegalPersonOfContract(Road(kAnna), 1);
    EXPECT_EQ(lp.UniKey, 1);
    EXPECT_EQ(lp.OrgName.toStdString(), "ООО Ромашка");
    EXPECT_EQ(lp.BOSS.toStdString(), "Сидоров");
    // The percent is set this late so that the orders saved above are priced without it; 300 plus
    // 10 % is 330.
    c_->exec("UPDATE Contracts SET PercentForZakaz = 10 WHERE UniKey = 1");
    EXPECT_EQ(ContractClearingPrice(Road(kAnna), 1, Currency::FromDouble(300)), Currency::FromDouble(330));
}

// A finished order takes its non-cash price (price plus the contract's percent) from the
// paying contract; each later save settles only the difference, a failed save moves nothing,
// and deleting the order gives the money back.
TEST_P(OrderWriteRoadTest, AContractPaysExactlyForItsFinishedOrders) {
    c_->exec("UPDATE Contracts SET CurBalance = 1000.10, PercentForZakaz = 10 WHERE UniKey = 1");
    c_->exec(
        "INSERT INTO Contracts (UniKey, LegalPerson, Num, ContractEnabled, CurBalance) VALUES (2, 1, 'Д-2', "
        "0, 0)");
    // Reads the stored balance afresh on each call, so it shows what was committed and not a value
    // held by a record.
    auto balance = [&](int contract) {
        return c_->query("SELECT CurBalance FROM Contracts WHERE UniKey = ?", {Value(contract)})["CurBalance"]
            .asCurrency();
    };
    // Loads the order anew for each change, so every step starts from what the last save stored,
    // as a newly opened card would.
    auto save = [&](std::int32_t key, auto change) {
        auto loaded = LoadZakaz(Road(kAnna), key);
        EXPECT_TRUE(loaded);
        change(*loaded);
        return SaveZakaz(Road(kAnna), *loaded, false);
    };
    TZakazRecord rec = NewOrder();
    // Bound without a code: payment depends on the contract alone.
    rec.Contract = 1;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    EXPECT_EQ(balance(1), Currency::FromDouble(1000.10)) << "an order in work takes nothing yet";

    // Closing takes 350.50 plus 10 % = 385.55, leaving 614.55. Lowering the price to 100.01 makes
    // it 110.011, and the contract gets the difference back. Contract 2 has no percent, so it pays
    // 100.01 and contract 1 is refunded in full. Reopening returns the money but leaves the
    // clearing price in the row.
    struct Step {
        const char* what;
        std::function<void(TZakazRecord&)> change;
        // Balances expected on contracts 1 and 2, then the order's stored clearing price.
        // Currency{8900890} is the raw form in ten-thousandths, 890.089, for amounts with more
        // than two decimals.
        Currency first, second, clearing;
    } steps[] = {
        {"closed",
         [](TZakazRecord& r) { r.ZakazPlace = proc::ZakazPlace::Closed; },
         Currency::FromDouble(614.55),
         {},
         Currency::FromDouble(385.55)},
        {"saved again unchanged",
         [](TZakazRecord&) {},
         Currency::FromDouble(614.55),
         {},
         Currency::FromDouble(385.55)},
        {"price lowered",
         [](TZakazRecord& r) { r.PRICE = Currency::FromDouble(100.01); },
         Currency{8900890},
         {},
         Currency{1100110}},
        {"paid by the other contract", [](TZakazRecord& r) { r.Contract = 2; }, Currency::FromDouble(1000.10),
         Currency::FromDouble(-100.01), Currency::FromDouble(100.01)},
        {"reopened",
         [](TZakazRecord& r) { r.ZakazPlace = proc::ZakazPlace::Search; },
         Currency::FromDouble(1000.10),
         {},
         Currency::FromDouble(100.01)},
        {"closed again", [](TZakazRecord& r) { r.ZakazPlace = proc::ZakazPlace::Closed; },
         Currency::FromDouble(1000.10), Currency::FromDouble(-100.01), Currency::FromDouble(100.01)},
    };
    // The steps build on each other, so they cannot be reordered or run alone; after a failed save
    // the loop stops at the assertion.
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const TSaveResult res = save(rec.UniKey, st.change);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        EXPECT_EQ(balance(1), st.first);
        // Contract 2 starts at zero and is allowed to go negative: saving a closed order does not
        // check whether the contract has the funds.
        EXPECT_EQ(balance(2), st.second);
        EXPECT_EQ(
            c_->query("SELECT ClearingPrice FROM base WHERE UniKey = ?", {Value(rec.UniKey)})["ClearingPrice"]
                .asCurrency(),
            st.clearing);
    }

    // A save that fails after the row was written leaves the balance where it was.
    SetOrderRoadFailureHook([](std::string_view s) {
        // Any change to the balance made earlier in the save has to be rolled back together with
        // the row.
        if (s == "pin")
            throw db::DbError("injected");
    });
    EXPECT_FALSE(save(rec.UniKey, [](TZakazRecord& r) { r.PRICE = Currency::FromDouble(5000); }).ok);
    SetOrderRoadFailureHook({});
    EXPECT_EQ(balance(2), Currency::FromDouble(-100.01));

    ASSERT_TRUE(DeleteZakaz(Road(kAnna), rec.UniKey).deleted);
    // The refund goes to the contract that paid last; the other one, settled when the payer
    // changed, is not credited a second time.
    EXPECT_EQ(balance(1), Currency::FromDouble(1000.10));
    EXPECT_EQ(balance(2), Currency{});
}

// The same keys are used for all three kinds. When the second kind begins, Boris still holds key 5
// of the first, and Anna must be granted it all the same.
TEST_P(OrderWriteRoadTest, SoftLocksOfOtherSubjectsBelongToTheirHolder) {
    struct Subject {
        const char* name;
        // Plain function pointers are enough because the lock functions are free functions with
        // the same signature.
        bool (*lock)(const TOrderRoad&, std::int32_t);
        void (*unlock)(const TOrderRoad&, std::int32_t);
    } subjects[] = {
        {"SMS", LockSMS, UnlockSMS},
        {"web request", LockWebRequest, UnlockWebRequest},
        {"driver photo", LockDriverPhoto, UnlockDriverPhoto},
    };
    for (const Subject& s : subjects) {
        EXPECT_TRUE(s.lock(Road(kAnna), 5)) << s.name;
        // The holder may lock again. Locks are not counted: one unlock below is enough to free the
        // subject after two grants.
        EXPECT_TRUE(s.lock(Road(kAnna), 5)) << s.name;
        EXPECT_FALSE(s.lock(Road(kBoris), 5)) << s.name;
        EXPECT_TRUE(s.lock(Road(kBoris), 6)) << s.name;  // another subject of the kind
        // Returns nothing, so the refusal in the next line is the way to see that Anna's lock was
        // left in place.
        s.unlock(Road(kBoris), 5);
        EXPECT_FALSE(s.lock(Road(kBoris), 5)) << s.name;
        s.unlock(Road(kAnna), 5);
        EXPECT_TRUE(s.lock(Road(kBoris), 5)) << s.name;
    }
    // The subjects are apart: three kinds, keys 5 and 6 each.
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SoftLocks"), 6);
}

TEST_P(OrderWriteRoadTest, SeenMarksByProfile) {
    TZakazRecord rec = NewOrder();
    // NewOrder() sets this mark to 1; it is cleared so that the order starts unseen by both
    // profiles.
    rec.V_OPERATOR = 0;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    EXPECT_TRUE(MarkOrderSeen(Road(kAnna), rec.UniKey, 2));
    // Packs both marks into one number, with V_RADIST as the tens: 10 after profile 2, 11 once
    // profile 1 has seen it too.
    EXPECT_EQ(Count("SELECT V_OPERATOR + 10 * V_RADIST AS N FROM base"), 10);
    EXPECT_TRUE(MarkOrderSeen(Road(kAnna), rec.UniKey, 1));
    EXPECT_EQ(Count("SELECT V_OPERATOR + 10 * V_RADIST AS N FROM base"), 11);
    // An unknown profile is reported with false and marks nothing.
    EXPECT_FALSE(MarkOrderSeen(Road(kAnna), rec.UniKey, 5));
}

TEST_P(OrderWriteRoadTest, DriverByCallSign) {
    // Binds driver 7 to call sign 42 from the start of 2026, with no end given.
    c_->exec("INSERT INTO TAXI_DR (DRIVER, TAXI, DATEIN) VALUES (7, 42, ?)",
             {Value(db::DateTime::FromCivil(2026, 1, 1))});
    const db::DateTime at = db::DateTime::FromCivil(2026, 12, 14, 12);
    TTaxiNumDriver d = FindDriverByTaxiNum(Road(kAnna), 42, at, true);
    EXPECT_EQ(d.driver, 7);
    EXPECT_EQ(d.DriverCarType, 1);
    // The seeded patronymic is empty, and the joined name must not end in a space for it.
    EXPECT_EQ(d.DriverFIO.toStdString(), "Петров Иван");
    EXPECT_EQ(FindDriverByTaxiNum(Road(kAnna), 43, at, true).driver, 0);
    // The binding is looked up for the given moment: in June 2025 it had not begun, so no driver
    // is found.
    EXPECT_EQ(FindDriverByTaxiNum(Road(kAnna), 42, db::DateTime::FromCivil(2025, 6, 1), true).driver, 0);

    // A driver whose row carries an error is bound only without the call-sign control.
    c_->exec("UPDATE DRIVERS SET BanReason = 'долг' WHERE UniKey = 7");
    d = FindDriverByTaxiNum(Road(kAnna), 42, at, true);
    EXPECT_EQ(d.driver, 0);
    // The reason is returned along with driver 0, so the caller can tell a blocked driver from a
    // call sign nobody has.
    EXPECT_EQ(d.error.toStdString(), "Водитель заблокирован: долг");
    EXPECT_EQ(FindDriverByTaxiNum(Road(kAnna), 42, at, false).driver, 7);

    TZakazRecord rec = NewOrder();
    rec.DRIVER = 7;
    ASSERT_TRUE(SaveZakaz(Road(kAnna), rec, true).ok);
    QString name;
    // The key is the return value and the name comes back through the last argument.
    EXPECT_EQ(GetCurrentDriver(Road(kAnna), rec.UniKey, name), 7);
    EXPECT_EQ(name.toStdString(), "Петров Иван");
}

TEST_P(OrderWriteRoadTest, VIPAndPhoneDiscounts) {
    c_->exec(
        "INSERT INTO VIP (UniKey, FIO, TEL, NUM, Comment, StartTravelCount) VALUES (4, 'Кузнецов', "
        "'9161112233', 'V-17', 'постоянный', 3)");
    // Keys differ from table to table (VIP 4, its discount 9, phone 11, its discount 12), so a
    // mix-up between the card's key and the discount's key shows in the results.
    c_->exec("INSERT INTO DiscountVIP (UniKey, VIP, DiscountPercent, DiscountCount) VALUES (9, 4, 10, 2)");
    c_->exec("INSERT INTO BLACKLIST (UniKey, NUMTEL) VALUES (11, '9161234567')");
    c_->exec(
        "INSERT INTO DiscountPhone (UniKey, PhoneKey, isFree, FreeLimit, DiscountCount) VALUES (12, 11, 1, "
        "300, 1)");

    // The card number is a value, never part of the condition.
    EXPECT_EQ(FindVIPByNumber(Road(kAnna), "V-17"), 4);
    EXPECT_EQ(FindVIPByNumber(Road(kAnna), "x' OR '1'='1"), 0);

    TVIPInfo vip = LoadVIP(Road(kAnna), 4, 0);
    ASSERT_TRUE(vip.found);
    EXPECT_EQ(vip.FIO.toStdString(), "Кузнецов");
    EXPECT_EQ(vip.DiscountVIPKey, 9);
    EXPECT_EQ(vip.DiscountCount, 2);
    EXPECT_EQ(vip.StartTravelCount, 3);
    EXPECT_EQ(vip.Comment.toStdString(), "постоянный");

    // The rule is loaded by the discount's key, not the card's. 10 % off 200 leaves 180.
    EXPECT_EQ(DiscountPrice(LoadVIPDiscountRule(Road(kAnna), 9), Currency::FromDouble(200)),
              Currency::FromDouble(180));
    TPhoneDiscount pd = LoadPhoneDiscount(Road(kAnna), 11, 0);
    EXPECT_EQ(pd.DiscountPhoneKey, 12);
    // A free ride up to 300, so of 420 the client pays 120.
    EXPECT_EQ(DiscountPrice(LoadPhoneDiscountRule(Road(kAnna), 12), Currency::FromDouble(420)),
              Currency::FromDouble(120));
    // An unknown key gives a rule with found = false. DiscountPrice would turn that into a price
    // of 0, hence the flag must be checked first.
    EXPECT_FALSE(LoadPhoneDiscountRule(Road(kAnna), 99).found);
}

TEST_P(OrderWriteRoadTest, ADriversSmsGoesToAMobileNumberOnly) {
    c_->exec("INSERT INTO BLACKLIST (UniKey, NUMTEL, PhoneType) VALUES (21, '4951234567', 1)");
    c_->exec("INSERT INTO BLACKLIST (UniKey, NUMTEL, PhoneType) VALUES (22, '9167654321', 0)");
    c_->exec("INSERT INTO PhoneDrivers (DriverKey, PhoneKey) VALUES (7, 21)");
    // The driver's one number so far has PhoneType 1, which does not count as mobile, so the
    // result is empty rather than an unusable number.
    EXPECT_FALSE(DriverMobilePhone(Road(kAnna), 7));
    c_->exec("INSERT INTO PhoneDrivers (DriverKey, PhoneKey) VALUES (7, 22)");
    auto phone = DriverMobilePhone(Road(kAnna), 7);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->number.toStdString(), "9167654321");
    // With both numbers linked, the first is passed over and the key returned belongs to the
    // number chosen.
    EXPECT_EQ(phone->phoneKey, 22);
}

// The second argument puts the backend's name into the test name, so a failure shows which
// database it happened on.
INSTANTIATE_TEST_SUITE_P(Backends, OrderWriteRoadTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

// ---- street look-ups, region texts and the zone price over the data module's lists ----

db::Recordset Streets() {
    db::Recordset rs({"UniKey", "NAME_STREET", "Zone", "GeoRegion", "AddSum"});
    // The rows hold the awkward cases the look-ups need: two streets of the same name in different
    // zones and regions, and one street with no zone.
    rs.addRow({Value(1), Value("Ленина ул."), Value(1), Value(1), Value(Currency::FromDouble(5))});
    rs.addRow({Value(2), Value("Мира пр."), Value(2), Value(1), Value(Currency::FromDouble(7))});
    rs.addRow({Value(3), Value("Мира пр."), Value(3), Value(2), Value(Currency::FromDouble(11))});
    rs.addRow({Value(4), Value("Полевая ул."), Value(0), Value(2), Value(Currency{})});
    return rs;
}
// The zone keys match the Zone column of Streets(), and zones 1 and 2 share a region while 3 has
// its own.
db::Recordset Zones() {
    db::Recordset rs({"UniKey", "NAMEZONE", "GeoRegion", "AddSum"});
    rs.addRow({Value(1), Value("Центр"), Value(1), Value(Currency::FromDouble(10))});
    rs.addRow({Value(2), Value("Север"), Value(1), Value(Currency::FromDouble(20))});
    rs.addRow({Value(3), Value("Пригород"), Value(2), Value(Currency{})});
    return rs;
}

TEST(OrderLookups, ZonePriceWithAllFourSurcharges) {
    db::Recordset range({"ZoneFrom", "ZoneTO", "Price"});
    range.addRow({Value(1), Value(2), Value(Currency::FromDouble(100))});
    range.addRow({Value(1), Value(2), Value(Currency::FromDouble(999))});  // a second row for the pair loses
    const db::Recordset zones = Zones(), streets = Streets();
    TZonePriceInputs in;
    // The inputs hold pointers to the recordsets, which therefore have to outlive every ZonePrice
    // call made with them.
    in.zones = &zones;
    in.zoneRange = &range;
    in.streetsFrom = &streets;
    in.streetsTo = &streets;
    in.zoneFrom = 1;
    in.zoneTo = 2;
    // Written in another letter case than the list, and still found.
    in.streetFrom = "ленина ул.";
    in.streetTo = "МИРА ПР.";
    in.base_price = 1.5;
    in.base_sum_add = Currency::FromDouble(3);
    // 100 x 1.5 + 3 + zones 10 + 20 + streets 5 + 7 (the Мира of zone 2, not of zone 3).
    EXPECT_EQ(ZonePrice(in), Currency::FromDouble(195));
    in.streetTo = "Полевая ул.";  // in the list, but not of that zone
    // Only the street's 7 is lost from the 195; a street that does not match its zone does not
    // spoil the rest of the price.
    EXPECT_EQ(ZonePrice(in), Currency::FromDouble(188));
    in.zoneTo = 3;  // no matrix row
    // Without a price for the pair the result is zero, with no surcharges added on their own.
    EXPECT_EQ(ZonePrice(in), Currency{});
    in.zoneTo = 0;
    EXPECT_EQ(ZonePrice(in), Currency{});
}

TEST(OrderLookups, StartAndDestinationStreets) {
    const db::Recordset streets = Streets();
    // Zone 3 is left out on purpose, so that a street lying in it shows what happens when its zone
    // cannot be chosen.
    std::set<std::int32_t> listed{1, 2};
    TStreetLookupContext ctx;
    ctx.zoneInList = [&](std::int32_t z) { return listed.count(z) > 0; };
    // Zone 9 and region 5 occur in no street row, so either number in a result means that the old
    // value was kept.
    const TTripEnd current{9, 5, 0};

    struct Case {
        const char* what;
        bool zonePanel, regionPanel, singleCity;
        const char* text;
        // A key above 0 decides the row and the text is ignored, as the case with the text
        // "whatever" shows; 0 means a search by name.
        std::int32_t key;
        // Zone, region and street key, in that order. A street key of 0 means the street was not
        // found.
        TTripEnd expected;
    } cases[] = {
        {"zone panel shown: the street's zone", true, true, false, "ЛЕНИНА УЛ.", 0, {1, 5, 1}},
        {"zone panel shown: zone 0 keeps the hand-picked zone",
         true,
         true,
         false,
         "Полевая ул.",
         0,
         {9, 5, 4}},
        {"by key", true, true, false, "whatever", 3, {3, 5, 3}},
        {"zone panel hidden: zone and region from the street",
         false,
         true,
         false,
         "Ленина ул.",
         0,
         {1, 1, 1}},
        {"zone panel hidden: a zone not listed clears the zone",
         false,
         true,
         false,
         "Мира пр.",
         3,
         {0, 5, 3}},
        {"not found keeps the zone with the region panel shown",
         true,
         true,
         false,
         "Нет такой",
         0,
         {9, 5, 0}},
        {"not found clears the zone with the region panel hidden",
         true,
         false,
         false,
         "Нет такой",
         0,
         {0, 5, 0}},
        {"single city clears the region", true, true, true, "Ленина ул.", 0, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The context is shared by all cases, so every switch is set on each pass and none carries
        // over from the case before.
        ctx.zonePanelVisible = c.zonePanel;
        ctx.regionPanelVisible = c.regionPanel;
        ctx.isSingleCity = c.singleCity;
        const TStreetLookupResult r = LookupStartStreet(streets, c.text, c.key, current, ctx);
        EXPECT_EQ(r.end.zone, c.expected.zone) << c.what;
        EXPECT_EQ(r.end.geoRegion, c.expected.geoRegion) << c.what;
        EXPECT_EQ(r.end.streetKey, c.expected.streetKey) << c.what;
    }

    // The destination street sets the zone only while its zone panel is hidden.
    ctx.isSingleCity = false;
    ctx.zonePanelVisible = true;
    // The zone picked by hand stays while its panel is visible.
    EXPECT_EQ(LookupDestStreet(streets, "Мира пр.", current, ctx).end.zone, 9);
    ctx.zonePanelVisible = false;
    const TStreetLookupResult to = LookupDestStreet(streets, "мира пр.", current, ctx);
    // Two streets bear this name, and the one in zone 2 and region 1 is taken.
    EXPECT_EQ(to.end.zone, 2);
    EXPECT_EQ(to.end.geoRegion, 1);
}

TEST(OrderLookups, RouteGetKmCarriesTheDepartureCityOnTheFirstPoint) {
    // The unused point is placed between used ones in the call below, so skipping it must not
    // disturb the order or the city of the points around it.
    TComplexTrack a, b, c, unused;
    a.inUse = b.inUse = c.inUse = true;
    a.Street = "Ленина ул.";
    // The quotation mark inside the house number is dropped from the command, where it would
    // otherwise end the JSON text early.
    a.House = "5\"а";
    b.Street = "Мира пр.";
    b.lat = 55.5;
    b.lon = 37.25;
    c.Street = "Рыночная ул.";
    const QString cmd = RouteGetKmCommand({a, b, unused, c}, "Москва", "Химки");
    // Coordinates appear just for the point that has them and are written as text with a decimal
    // point.
    EXPECT_EQ(cmd.toStdString(),
              R"({"CMD":"GETKM","ADDRESS":[{"STREET":"Ленина ул.","HOUSE":"5а","CITY":"Москва"},)"
              R"({"STREET":"Мира пр.","HOUSE":"","CITY":"Химки","LAT":"55.5","LON":"37.25"},)"
              R"({"STREET":"Рыночная ул.","HOUSE":"","CITY":"Химки"}]})");
}

TEST(OrderLookups, ContractChoice) {
    auto C = [](double v) { return Currency::FromDouble(v); };
    // Type 0 needs a balance above zero and disregards the credit, type 1 needs credit plus
    // balance to be above zero after rounding, and type 2 takes any balance. For type 1, 1000 -
    // 999.4 = 0.6 rounds to 1 and is taken, while 1000 - 999.6 = 0.4 rounds to 0 and asks.
    struct Case {
        int type;
        double balance, credit;
        TContractChoice expected;
    } cases[] = {
        {0, 0.01, 0, TContractChoice::Take},
        {0, 0, 5000, TContractChoice::NoFunds},
        {0, -10, 0, TContractChoice::NoFunds},
        {1, -1000, 1000, TContractChoice::AskCreditLimit},
        {1, -999.4, 1000, TContractChoice::Take},
        // Limit plus balance rounded to whole roubles, half to even.
        {1, -999.6, 1000, TContractChoice::AskCreditLimit},
        {1, 0.5, 0, TContractChoice::AskCreditLimit},
        {1, 1.5, 0, TContractChoice::Take},
        {1, 0.5001, 0, TContractChoice::Take},
        {1, 0.25, 0.25, TContractChoice::AskCreditLimit},
        {1, 0.25, 0.26, TContractChoice::Take},
        {1, -0.6, 0, TContractChoice::AskCreditLimit},
        {1, 0, 0, TContractChoice::AskCreditLimit},
        {2, -5000, 0, TContractChoice::Take},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckContractChoice(c.type, C(c.balance), C(c.credit)), c.expected)
            << "type " << c.type << " balance " << c.balance << " credit " << c.credit;
}

TEST(OrderLookups, GeoRegionTexts) {
    // The column is spelt UNIKEY here and UniKey in the zones list.
    db::Recordset regions({"UNIKEY", "NameGeoRegion"});
    regions.addRow({Value(1), Value("Город")});
    regions.addRow({Value(2), Value("Область")});
    const db::Recordset zones = Zones();
    // With region 0 the region is found through the zone: zone 2 belongs to region 1. The last
    // argument adds the zone's name in brackets.
    EXPECT_EQ(GeoRegionText(zones, regions, 2, 0, true).toStdString(), "Город(Север)");
    EXPECT_EQ(GeoRegionText(zones, regions, 2, 0, false).toStdString(), "Город");
    // A region given explicitly wins over the one the zone belongs to.
    EXPECT_EQ(GeoRegionText(zones, regions, 2, 2, true).toStdString(), "Область(Север)");
    // Without a zone there are no empty brackets, even though the zone name was asked for.
    EXPECT_EQ(GeoRegionText(zones, regions, 0, 2, true).toStdString(), "Область");
    EXPECT_EQ(GeoRegionText(zones, regions, 0, 0, true).toStdString(), "");
}

}  // namespace
}  // namespace dorvik::desktop
