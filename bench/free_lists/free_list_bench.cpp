// The answer to one FREE request: 5,000 cached orders (half of them searching, a fifth in
// distribution, the rest taken, on their timers or closed; a tenth of all of them in the
// driver's zone) and 10,000 drivers online, with the zone fan-out on and the database reached through the
// main connection as the request does. Reported: the time of one answer and the orders it lists.
//
//   build/bin/free_list_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "mobgate/driverproto/free_lists.h"
#include "mobgate/server/server.h"
#include "platform/db/connection.h"
#include "platform/sys/event.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/sql_settings.h"

using namespace dorvik;

namespace {

constexpr int kZones = 50;

void FreeAnswer(benchmark::State& state) {
    sk::SetAdvancedLog(-1);
    test::TestDatabase tdb(db::Backend::SQLite, true, false);
    sys::Event shutdown(sys::ResetMode::kManual);
    sk::Sql().SetShutdownEvent(&shutdown);
    sk::Sql().SetSettings(sk::testing::SqlSettingsFor(tdb.def()));
    sk::Sql().SqlInit();

    auto server = std::make_unique<mobgate::k_mobgate>();
    mobgate::k_mobgate& s = *server;
    // This thread works as the main worker.
    std::unique_lock<mobgate::MainWorkerLock> stateLock(s.StateLock());
    mobgate::ServerProperties& p = *s.Properties();
    p.JFreeZakaz = 2;
    p.JClientMainWindow = 0;
    p.JFreeShowAddressFrom = p.JFreeShowPrice = p.JFreeShowComment = p.JFreeShowZone = true;
    p.JFreeShowDateCreate = p.JFreeShowLPSrc = p.JFreeShowRateName = true;
    p.isLoadDriversFromTask = false;
    mobgate::ZakazTypeRecord type;
    type.UniKey = 1;
    s.Rules().SetOrderTypes({type});
    mobgate::RateRecord rate;
    rate.UniKey = 1;
    rate.RateName = "Город";
    s.Rules().SetRates({rate});
    mobgate::ZakazDistributionRecord circle;
    circle.UniKey = 1;
    circle.ZAKAZ_TYPE = 1;
    circle.JNumCircle = 1;
    circle.JShowAsFree = true;
    s.Rules().SetCircles({circle});
    for (int i = 1; i <= 10000; ++i) {
        mobgate::DriverRecord d;
        d.UniKey = i;
        d.Socket = static_cast<sk::ConnId>(i);
        d.Car = i;
        d.CarType = 1;
        d.Zone = 1 + i % kZones;
        s.Drivers()->push_back(d);
    }
    const int states[] = {1, 1, 1, 1, 1, 14, 14, 13, 11, 100};
    for (int i = 1; i <= 5000; ++i) {
        mobgate::ZakazRecord z;
        z.UniKey = i;
        z.ZAKAZPLACE = states[i % 10];
        z.ZAKAZ_TYPE = 1;
        z.Rate = 1;
        z.ZoneFrom = 1 + (i / 10) % (kZones / 5);
        z.StreetFrom = "Ленина ул.";
        z.HouseFrom = std::to_string(i);
        z.Price = "250";
        z.PLACE = "подъезд 2";
        z.TaxiName = "Вега";
        z.DateIn = {mobgate::OrderDate::State::Valid, db::DateTime::FromCivil(2026, 1, 1, 9).secs};
        z.LatFrom = 55.75;
        z.LonFrom = 37.61;
        if (z.ZAKAZPLACE == proc::ZakazPlace::ToClient)
            z.Driver = i % 10000 + 1;
        s.Distribution().Orders().Append(z);
    }
    // A driver of zone 2: the orders he is shown are the searching and offered-as-free ones
    // of his zone.
    mobgate::DriverRecord& d = *s.Distribution().DriverByKey(1);
    mobgate::FreeOrderLists lists(s.ProtocolParts());
    for (auto _ : state) {
        benchmark::DoNotOptimize(lists.SendFreeZakazList(d));
        state.PauseTiming();
        s.Port().OutLines.clear();
        state.ResumeTiming();
    }
    int listed = 0;
    lists.FreeZakazListLine(d, false, listed);
    state.counters["listed"] = listed;
    state.counters["orders"] = static_cast<double>(s.Distribution().Orders().size());
    state.counters["drivers"] = static_cast<double>(s.Drivers()->size());
    sk::Sql().SqlDone();
}

}  // namespace

BENCHMARK(FreeAnswer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
