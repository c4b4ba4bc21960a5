// The map with a large office on it: 300 zone polygons of 10,000 corners in all and 2,000
// drivers painted offscreen (goal: under 30 ms a frame), and a DRIVERS command of 2,000
// drivers taken and applied (goal: under 20 ms).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using InitFn = int (*)(int, const char*, char*, std::intptr_t);
using SendFn = int (*)(const char*);

// Benchmark functions receive only their State, so main fills these two before
// RunSpecifiedBenchmarks. The canvas belongs to the library's window and is not deleted here.
SendFn gSend = nullptr;
QWidget* gCanvas = nullptr;

constexpr double kLat = 55.75, kLon = 37.62;

// Coordinates travel as quoted strings. Six decimals keep about 0.1 m of latitude.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

std::string Zones() {
    std::string zones = R"({"CMD":"ZONE_LIST","ZONE":[)";
    std::string rects = R"({"CMD":"ZONE_RECT_LIST","RECT":[)";
    int key = 0;
    int corners = 0;
    for (int z = 0; z < 300; ++z) {
        // A grid of 15 rows by 20 columns: z = 299 is row 14, column 19, centred at 55.7675,
        // 37.6515. The steps exceed a polygon's height (0.002) and width (0.003), so neighbours
        // don't overlap.
        const double clat = kLat + (z / 20 - 7) * 0.0025, clon = kLon + (z % 20 - 10) * 0.0035;
        zones += (z ? "," : "") + std::string(R"({"KEY":")") + std::to_string(z + 1) + R"(","NAME":"Зона )" +
                 std::to_string(z + 1) + R"(","COLOR":")" + std::to_string((z * 7919) & 0xFFFFFF) +
                 R"(","GEO":"1","LAT":"0","LON":"0"})";
        // 100 * 34 + 200 * 33 = 3,400 + 6,600.
        const int n = z < 100 ? 34 : 33;  // 10,000 corners in all
        for (int i = 0; i < n; ++i, ++corners) {
            const double a = 2 * M_PI * i / n;
            // Read before the expression below increments key, since operands of + have no fixed
            // evaluation order. Keys run on across zones, so only the very first corner goes
            // without a comma.
            const bool first = key == 0;
            rects += (first ? "" : ",") + std::string(R"({"KEY":")") + std::to_string(++key) +
                     R"(","ZONE":")" + std::to_string(z + 1) + R"(","GEO":"1","LAT":")" +
                     Num(clat + 0.001 * std::sin(a)) + R"(","LON":")" + Num(clon + 0.0015 * std::cos(a)) +
                     R"("})";
        }
    }
    // Two commands in one string. Neither contains a newline of its own, so main can split at the
    // first one.
    return zones + "]}\n" + rects + "]}";
}

std::string Drivers() {
    std::string d = R"({"CMD":"DRIVERS","DRIVERS":[)";
    // Both offsets depend on i modulo 200, so drivers i and i + 200 share a point: 200 points, ten
    // drivers on each, spread over about the same area as the zones.
    for (int i = 0; i < 2000; ++i)
        d += (i ? "," : "") + std::string(R"({"KEY":")") + std::to_string(i + 1) + R"(","NUM":")" +
             std::to_string(100 + i) + R"(","INFO":"А)" + std::to_string(i) + R"(","FREE":")" +
             (i % 2 ? "1" : "0") + R"(","ONLINE":"1","LAT":")" +
             Num(kLat + ((i * 37) % 200 - 100) * 0.00018) + R"(","LON":")" +
             Num(kLon + ((i * 53) % 200 - 100) * 0.00035) + R"("})";
    return d + "]}";
}

void PaintOffice(benchmark::State& state) {
    QImage image(gCanvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        gCanvas->render(&painter);
    }
}
BENCHMARK(PaintOffice)->Unit(benchmark::kMillisecond);

void TakeDrivers(benchmark::State& state) {
    // Built once, outside the timed loop, so that only taking and applying the command is
    // measured.
    const std::string drivers = Drivers();
    for (auto _ : state) {
        gSend(drivers.c_str());
        // Applied on the GUI thread; painting is PaintOffice's share, not this one's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}
BENCHMARK(TakeDrivers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // RTLD_NOW binds the library's functions here, so no lazy binding falls into a timed
    // iteration.
    void* lib = dlopen(MAPDRAW_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return 1;
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "kMAP_init"));
    gSend = reinterpret_cast<SendFn>(dlsym(lib, "kMAP_SendJSON"));
    char err[256] = {};
    if (init(3, "", err, 0) != 1)
        return 2;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("k_mapdraw"))
            gCanvas = w->findChild<QWidget*>(QStringLiteral("mapCanvas"));
    if (!gCanvas)
        return 3;
    gCanvas->window()->resize(1280, 900);
    const std::string zones = Zones();
    const auto cut = zones.find('\n');
    gSend(zones.substr(0, cut).c_str());
    gSend(zones.substr(cut + 1).c_str());
    gSend(Drivers().c_str());
    gSend(R"({"CMD":"SETPOSLATLON","LAT":"55.75","LON":"37.62"})");
    // Runs the calls the commands queued, so the first timed frame already has the office loaded.
    QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
