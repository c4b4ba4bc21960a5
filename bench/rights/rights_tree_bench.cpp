// The rights editor on a template of 3,000 structure elements (two parameters each, two
// profiles), offscreen on SQLite: building the tree and showing an element's parameters
// (goal: the tree under 100 ms).
#include <benchmark/benchmark.h>
#include "bench/desktop_office.h"

#include <QApplication>
#include <QTreeWidget>
#include <memory>

#include "database/testsupport/testdb.h"
#include "desktop/admin/rights.h"
#include "desktop/core/data/session.h"
#include "platform/db/connection.h"

namespace {

using namespace dorvik;
using namespace dorvik::desktop;

constexpr int kElements = 3000;

using bench::Office;

// Built on the first call and shared by both benchmarks, so the slow filling happens once and
// outside their timed loops. It inserts 3,000 elements, 6,000 parameters and 12,000 rights.
Office& TheOffice() {
    static Office o = [] {
        Office x = bench::FilledOffice([](db::Connection& c) {
            c.exec(
                "INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault) VALUES (1, "
                "'Администраторы', 0, 1)");
            c.exec(
                "INSERT INTO Profiles (UniKey, ProfileName, ProfileType, isDefault) VALUES (2, 'Операторы', "
                "1, 0)");
            // Thirty groups of a hundred, three levels deep: group, screen, its keys.
            for (int i = 1; i <= kElements; ++i) {
                // Elements 1 to 30 are roots. 31 to 300 go nine to a group: 31 to 39 under 1, 300
                // under 30. The rest go ten to a screen: 301 to 310 under 31, 3000 under 300. Each
                // group thus holds 1 + 9 + 90 elements, and a parent always has a lower key than
                // its children, so it is inserted first.
                const int parent = i <= 30 ? 0 : (i <= 300 ? (i - 31) / 9 + 1 : (i - 301) / 10 + 31);
                const std::string name = "Element" + std::to_string(i);
                c.exec(
                    "INSERT INTO PStructure (UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, "
                    "Pos) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {db::Value(i), db::Value(parent), db::Value(i <= 300 ? 1 : 0), db::Value(name),
                     db::Value("Элемент " + std::to_string(i)), i % 7 ? db::Value() : db::Value(i % 5),
                     db::Value(i)});
                for (const char* p : {"Visible", "Enabled"}) {
                    c.exec("INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay) VALUES (?, ?, ?)",
                           {db::Value(i), db::Value(p), db::Value(p)});
                    // The two profiles get opposite values: element 1 has 0 for profile 1 and 1
                    // for profile 2. Both parameters of an element share the value within a
                    // profile.
                    for (int profile : {1, 2})
                        c.exec(
                            "INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (?, ?, ?, "
                            "?)",
                            {db::Value(profile), db::Value(name), db::Value(p),
                             db::Value((i + profile) % 2)});
                }
            }
        });
        // The session's user is put on profile 1, while the benchmarks open profile 2 in the
        // editor.
        dorvik::desktop::Session().user.UserProfile = 1;
        return x;
    }();
    return o;
}

// Creating the frame and choosing the profile are left out of the timing; each pass is one full
// refresh of the same frame.
void BM_RightsTree(benchmark::State& state) {
    TheOffice();
    TFrameRights f;
    f.InitFrame();
    f.SetProfile(2);
    for (auto _ : state) {
        f.RefreshExecute();
        benchmark::DoNotOptimize(f.TV->topLevelItemCount());
    }
    state.counters["elements"] = kElements;
}
BENCHMARK(BM_RightsTree)->Unit(benchmark::kMillisecond);

void BM_ParametersOfAnElement(benchmark::State& state) {
    TheOffice();
    TFrameRights f;
    f.InitFrame();
    f.SetProfile(2);
    f.RefreshExecute();
    // Counted from zero, so this is the sixth root. It is taken after the refresh and reused in
    // every pass, which holds only while nothing in the loop rebuilds the tree.
    QTreeWidgetItem* node = f.TV->topLevelItem(5);
    for (auto _ : state) {
        f.TV->setCurrentItem(node);
        // Called directly because Qt signals no change when the current item is set to itself, as
        // happens from the second pass on.
        f.TVChange();
        benchmark::DoNotOptimize(f.Det);
    }
}
BENCHMARK(BM_ParametersOfAnElement)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreen(argc, argv);
}
