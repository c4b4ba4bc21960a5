// The order's price (goal: above 10^5 prices a second) and the save road of one order with
// two route points, two services and a requirement (goal: under 5 ms on SQLite).
//
//   build/bin/order_card_bench
#include <benchmark/benchmark.h>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "desktop/orders/card/order_price.h"
#include "desktop/orders/card/order_road.h"

using namespace dorvik;
using namespace dorvik::desktop;

namespace {

// Times two separate roads: CalculatePrice, fed from a struct in memory, and SaveZakaz, which
// writes through a connection to a test database. Each benchmark builds its input once before the
// timed loop, so filling the structs and tables is not measured. Both report their passes as
// items, which gives prices or saves per second.
void Price(benchmark::State& state) {
    TPriceInputs in;
    in.rate.HourPrice = db::Currency::FromDouble(600);
    in.rate.MinHourPrice = db::Currency::FromDouble(300);
    in.rate.OneKmHourPrice = db::Currency::FromDouble(20);
    in.rate.KmIncluded = 2;
    in.rate.MaxKm = 40;
    in.rate.PriceRoundType = 6;
    in.rate.PriceRoundValue = 20;
    in.hourpay = true;
    in.isKmEnabled = true;
    in.HourPayType = 2;
    in.hourBegin = db::DateTime::FromCivil(2026, 12, 14, 10, 0);
    in.hourEnd = db::DateTime::FromCivil(2026, 12, 14, 11, 35);
    in.KmBeginHourPay = 99850;
    in.KmEndHourPay = 120;
    // One service has a fixed price and the other only a percentage, so both kinds are in the
    // input.
    TAdditionalService a, b;
    a.Price = db::Currency::FromDouble(100);
    b.PercentPrice = 10;
    in.services = {a, b};
    in.isDiscount = true;
    in.isEnabledDiscountSimple = true;
    in.rate.MaxDiscountPercent = 10;
    for (auto _ : state) {
        // The input changes on each pass, so the compiler cannot compute one price and reuse it;
        // the first pass uses 121, still below the begin reading of 99850.
        in.KmEndHourPay += 1;
        benchmark::DoNotOptimize(CalculatePrice(in, false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Price);

void SaveRoad(benchmark::State& state) {
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = tdb.connect();
    // The keys inserted here are the ones the record below refers to: user 1, services 1 and 2,
    // requirement 1.
    c->exec("INSERT INTO Users (UniKey, FIO, UserName) VALUES (1, 'Анна', 'anna')");
    c->exec("INSERT INTO OtherServices (UniKey, ServiceName, Price) VALUES (1, 'Багаж', 100)");
    c->exec("INSERT INTO OtherServices (UniKey, ServiceName, Price) VALUES (2, 'Кресло', 50)");
    c->exec("INSERT INTO CarRequirements (UniKey, RequirementName, isRange) VALUES (1, 'Кресло', 0)");
    // The road gets a plain pointer while c keeps the connection, so c must outlive it.
    const TOrderRoad road{c.get(), 1};

    TZakazRecord rec;
    rec.STREETFROM = "Ленина ул.";
    rec.HOUSEFROM = "5";
    rec.STREETTO = "Мира пр.";
    rec.HOUSETO = "12";
    rec.CLIENTTEL = "(916)123-45-67";
    rec.PRICE = db::Currency::FromDouble(350);
    rec.ZakazPlace = proc::ZakazPlace::Search;
    rec.V_OPERATOR = 1;
    // Only the key of each service is set; its other fields keep their defaults.
    for (int k : {1, 2}) {
        TAdditionalService s;
        s.ServiceKey = k;
        rec.services.push_back(s);
    }
    TCarRequirement q;
    q.RequireKey = 1;
    q.isSelected = true;
    rec.requirements = {q};
    TComplexTrack from, to;
    from.inUse = to.inUse = true;
    from.Street = rec.STREETFROM;
    from.TrackType = 1;
    to.Street = rec.STREETTO;
    to.TrackType = 6;
    // The points repeat the record's own streets, in the order from, then to.
    rec.route = {from, to};

    for (auto _ : state) {
        // Each pass saves a new copy, so changes made to r do not reach the next pass. The copying
        // is part of the measured time.
        TZakazRecord r = rec;
        const TSaveResult res = SaveZakaz(road, r, true);
        // A failed save marks the run as an error, so its time is not taken for a good result.
        if (!res.ok)
            state.SkipWithError(res.error.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SaveRoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
