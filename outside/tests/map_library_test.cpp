// The map library loaded by a small host the way the desktop program loads it: by file
// name, its exports looked up with dlsym, commands in and messages out as JSON texts.
// Every drawing case leaves a screenshot in dorvik-map-shots of the temporary folder, to look at
// after a run; the build's folders hold only what the build made.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "database/testsupport/stub_http_server.h"

namespace {

using InitFn = int (*)(int, const char*, char*, std::intptr_t);
using IntFn = int (*)();
using GetFn = int (*)(char*);
using SendFn = int (*)(const char*);
using KmFn = double (*)(const char*, const char*, const char*, const char*, const char*, const char*);

// The library and k_cartograph copied into one folder, as they ship.
struct Library {
    // Holds the library copies and the ini file, and is deleted with this object.
    QTemporaryDir dir;
    void* handle = nullptr;
    InitFn init = nullptr;
    IntFn close = nullptr;
    GetFn get = nullptr;
    SendFn send = nullptr;
    KmFn km = nullptr;

    // Both libraries must lie side by side, and settings() writes the ini next to them. A failed
    // copy throws; a failed load leaves handle null, which the tests assert on.
    Library() {
        std::filesystem::copy_file(MAPDRAW_LIBRARY_PATH, path("libk_mapdraw.so"));
        std::filesystem::copy_file(CARTOGRAPH_LIBRARY_PATH, path("libk_cartograph.so"));
        // RTLD_NOW resolves the library's symbols here, so a missing one shows as a null handle
        // and not as a crash in the middle of a test.
        handle = dlopen(path("libk_mapdraw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        init = reinterpret_cast<InitFn>(dlsym(handle, "kMAP_init"));
        close = reinterpret_cast<IntFn>(dlsym(handle, "kMAP_close"));
        get = reinterpret_cast<GetFn>(dlsym(handle, "kMAP_GetSON"));
        send = reinterpret_cast<SendFn>(dlsym(handle, "kMAP_SendJSON"));
        km = reinterpret_cast<KmFn>(dlsym(handle, "kMAP_GetKm"));
    }
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // Both service addresses get the same base, so one stub server can answer look-ups and routes
    // alike. Each call rewrites the whole file.
    void settings(const std::string& base, int timeoutMs = 2000) const {
        std::ofstream(path("k_cartograph.ini")) << "[Services]\nNominatimURL=" << base << "\nOsrmURL=" << base
                                                << "\nConnectTimeoutMs=500\nTimeoutMs=" << timeoutMs << "\n";
    }
};

// Loaded at first use and then shared by every test of the process, so whatever a test opens with
// init it has to end with close.
Library& Lib() {
    static Library lib;
    return lib;
}

// Empties the message queue, so that the next message read belongs to the command sent after this
// call.
std::vector<std::string> Drain() {
    std::vector<std::string> out;
    std::vector<char> buf(131072);
    while (Lib().get(buf.data()) > 0) out.emplace_back(buf.data());
    return out;
}

// Parse errors are not reported here. The empty text of a timed-out NextMessage gives a value
// without fields, and the caller's field checks then fail.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    std::istringstream in(text);
    Json::CharReaderBuilder b;
    std::string errs;
    Json::parseFromStream(b, in, &v, &errs);
    return v;
}

// Waits for the library's next message, letting the GUI thread run meanwhile.
std::string NextMessage(int timeoutMs = 5000) {
    std::vector<char> buf(131072);
    // The queue is asked before the first wait, so a message already there returns at once. The
    // default allows 500 polls, 10 ms apart.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (Lib().get(buf.data()) > 0)
            return buf.data();
        QTest::qWait(10);
    }
    return {};
}

// The visibility check passes over a map window that was closed but still exists as a widget.
QWidget* Canvas() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("k_mapdraw") && w->isVisible())
            return w->findChild<QWidget*>(QStringLiteral("mapCanvas"));
    return nullptr;
}

// Web Mercator, written apart from the library's own.
QPointF Expected(QWidget* canvas, double lat, double lon) {
    // Zoom and centre are read afresh on each call, so a result holds only until the view next
    // moves.
    const int zoom = canvas->property("zoom").toInt();
    auto world = [&](double la, double lo) {
        // The world is a square of 256 pixels doubled per zoom level: 2097152 pixels a side at
        // zoom 13. At zoom 0, latitude 0 and longitude 0 fall on (128, 128).
        const double size = 256 * std::pow(2.0, zoom);
        const double r = la * M_PI / 180;
        return QPointF((lo + 180) / 360 * size, (1 - std::asinh(std::tan(r)) / M_PI) / 2 * size);
    };
    const QPointF centre =
        world(canvas->property("centerLat").toDouble(), canvas->property("centerLon").toDouble());
    // The view's centre lies in the middle of the widget, so the distance from it in world pixels
    // is added to that middle.
    return world(lat, lon) - centre + QPointF(canvas->width() / 2.0, canvas->height() / 2.0);
}

// The short wait lets pending events run before the picture is taken. The fixed RGB32 format makes
// pixel colours comparable.
QImage Shot(QWidget* canvas, const char* name) {
    QTest::qWait(30);
    QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QDir::tempPath() + QStringLiteral("/dorvik-map-shots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

// The tolerance applies to each colour channel separately: 240 against 252 passes, 239 does not.
bool Near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Mixes with alpha out of 255 in whole numbers. Red over the ground (242, 239, 233) at 110 gives
// (247, 135, 132).
QColor Blend(QColor over, QColor under, int alpha) {
    auto mix = [&](int o, int u) { return (o * alpha + u * (255 - alpha)) / 255; };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

QColor At(const QImage& image, QPointF p) {
    return image.pixelColor(p.toPoint());
}

// COLOR is a decimal number with red in the lowest byte: expectDrawn looks for 255 as pure red and
// for 16711680 (0xFF0000) as pure blue.
const char kZones[] =
    R"({"CMD":"ZONE_LIST","ZONE":[{"KEY":"1","NAME":"Вокзал","COLOR":"255","GEO":"1","LAT":"0","LON":"0"},)"
    R"({"KEY":"3","NAME":"Набережная","COLOR":"16711680","GEO":"2","LAT":"0","LON":"0"}]})";
// Corners belong to a zone through ZONE, four for each, listed in order around the rectangle. The
// samples in expectDrawn depend on these coordinates.
const char kRects[] =
    R"({"CMD":"ZONE_RECT_LIST","RECT":[)"
    R"({"KEY":"1","ZONE":"1","GEO":"1","LAT":"55.75","LON":"37.615"},{"KEY":"2","ZONE":"1","GEO":"1","LAT":"55.754","LON":"37.615"},)"
    R"({"KEY":"3","ZONE":"1","GEO":"1","LAT":"55.754","LON":"37.62"},{"KEY":"4","ZONE":"1","GEO":"1","LAT":"55.75","LON":"37.62"},)"
    R"({"KEY":"5","ZONE":"3","GEO":"2","LAT":"55.743","LON":"37.624"},{"KEY":"6","ZONE":"3","GEO":"2","LAT":"55.743","LON":"37.636"},)"
    R"({"KEY":"7","ZONE":"3","GEO":"2","LAT":"55.737","LON":"37.636"},{"KEY":"8","ZONE":"3","GEO":"2","LAT":"55.737","LON":"37.624"}]})";
// Driver 8 has a latitude that is no number, so each test drawing the demo also sends a bad
// element. FREE decides between the green and the red marker.
const char kDrivers[] =
    R"({"CMD":"DRIVERS","DRIVERS":[{"KEY":"7","NUM":"107","INFO":"А123","FREE":"1","ONLINE":"1","LAT":"55.7475","LON":"37.6100"},)"
    R"({"KEY":"8","NUM":"108","INFO":"","FREE":"0","ONLINE":"1","LAT":"not a number","LON":"37.61"},)"
    R"({"KEY":"9","NUM":"109","INFO":"","FREE":"0","ONLINE":"1","LAT":"55.7460","LON":"37.6280"}]})";
// A path along one latitude, so its middle is easy to sample: (37.605 + 37.64) / 2 = 37.6225, the
// longitude expectDrawn uses.
const char kPath[] =
    R"({"CMD":"SHOW_PATH","PATH":[{"LAT":"55.745","LON":"37.605"},{"LAT":"55.745","LON":"37.64"}]})";

// Opens a fresh map window for each test and closes it afterwards, while the loaded library itself
// stays shared.
class MapLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Lib().handle, nullptr) << dlerror();
        char err[256] = {};
        // init returns 1 on success; on failure err holds the text for the operator.
        ASSERT_EQ(Lib().init(3, tiles_.c_str(), err, 0), 1) << err;
        canvas_ = Canvas();
        ASSERT_NE(canvas_, nullptr);
        // A fixed size gives the tests' fixed click points the same canvas on every run.
        canvas_->window()->resize(900, 650);
        QTest::qWait(20);
    }
    void TearDown() override { Lib().close(); }
    void showDemo() {
        // The path goes last because it fits the view. A failed assertion leaves only this helper,
        // and the calling test goes on.
        for (const char* cmd : {kZones, kRects, kDrivers, kPath}) ASSERT_EQ(Lib().send(cmd), 0) << cmd;
        QTest::qWait(30);
    }
    // Each sample point after the view moved: zone fills, drivers and the path where the
    // projection puts them.
    void expectDrawn(const QImage& image) {
        // The zone fills let the ground show through, so they are compared with a blend of weight
        // 110 out of 255, not with the pure zone colour.
        const QColor ground = background_;
        // Near a corner inside each polygon, away from the zone's name in its middle.
        EXPECT_TRUE(
            Near(At(image, Expected(canvas_, 55.7505, 37.6157)), Blend(QColor(255, 0, 0), ground, 110)))
            << qPrintable(At(image, Expected(canvas_, 55.7505, 37.6157)).name());
        EXPECT_TRUE(
            Near(At(image, Expected(canvas_, 55.7425, 37.6250)), Blend(QColor(0, 0, 255), ground, 110)));
        EXPECT_TRUE(Near(At(image, Expected(canvas_, 55.7475, 37.6100)), QColor(0, 170, 0)));  // free
        EXPECT_TRUE(Near(At(image, Expected(canvas_, 55.7460, 37.6280)), QColor(210, 0, 0)));  // busy
        EXPECT_TRUE(Near(At(image, Expected(canvas_, 55.745, 37.6225)), QColor(0, 0, 255)));   // the path
    }

    std::string tiles_;
    // The colour expected under the zones where no tile is drawn.
    QColor background_{242, 239, 233};
    QWidget* canvas_ = nullptr;
};

TEST_F(MapLibrary, AsksForItsListsAtStartAndDrawsThemWherever_theViewMoves) {
    std::vector<std::string> asked;
    // The requests are already queued by the time SetUp ends, and their order is part of what is
    // checked.
    for (const std::string& m : Drain()) asked.push_back(Parse(m)["CMD"].asString());
    EXPECT_EQ(asked, (std::vector<std::string>{"CITIES", "ZONE_LIST", "ZONE_RECT_LIST"}));

    Lib().send(
        R"({"CMD":"CITIES","CITIES":[{"KEY":"1","NAME":"Центральный","LAT":"55.7475","LON":"37.622"}]})");
    showDemo();
    // SHOW_PATH fits the view to the path; the samples follow the view's own properties.
    expectDrawn(Shot(canvas_, "demo_city"));

    // A drag moves everything by the drag.
    const QPoint from(canvas_->width() / 2, canvas_->height() / 2);
    // The release repeats the offset of the move, so the drag ends where it was last seen. The
    // samples then follow the new centre through Expected().
    QTest::mousePress(canvas_, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas_, from + QPoint(60, 40));
    QTest::mouseRelease(canvas_, Qt::LeftButton, {}, from + QPoint(60, 40));
    expectDrawn(Shot(canvas_, "after_drag"));

    // A wheel step zooms about the cursor: the point under it stays put.
    const QPoint cursor(canvas_->width() / 3, canvas_->height() / 2);
    // Zoom and position have to be taken before the wheel event, since the event changes both.
    const int zoom = canvas_->property("zoom").toInt();
    const QPointF before = Expected(canvas_, 55.7475, 37.6100);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(cursor, canvas_->mapToGlobal(cursor), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas_, &wheel);
    EXPECT_EQ(canvas_->property("zoom").toInt(), zoom + 1);
    const QImage zoomed = Shot(canvas_, "after_zoom");
    const QPointF after = Expected(canvas_, 55.7475, 37.6100);
    // One zoom level doubles each distance from the cursor: a point 50 pixels to its left ends 100
    // pixels to its left. Two pixels are allowed for rounding.
    EXPECT_NEAR(after.x() - cursor.x(), 2 * (before.x() - cursor.x()), 2);
    expectDrawn(zoomed);
}

TEST_F(MapLibrary, BadCommandsAreRefusedAndBadElementsSkipped) {
    // Four kinds of refusal: broken JSON, JSON that is no object, an unknown command and an object
    // without CMD.
    EXPECT_NE(Lib().send("{not json"), 0);
    EXPECT_NE(Lib().send("[1,2]"), 0);
    EXPECT_NE(Lib().send(R"({"CMD":"FLY_TO_MOON"})"), 0);
    EXPECT_NE(Lib().send(R"({"NOCMD":1})"), 0);
    // The driver with a bad latitude is skipped; the two others are drawn (see expectDrawn).
    showDemo();
    expectDrawn(Shot(canvas_, "bad_element_skipped"));
}

TEST_F(MapLibrary, MarkedPointAnswersAtOnce) {
    // Without this the start-up requests would be read in place of the answer.
    Drain();
    ASSERT_EQ(Lib().send(R"({"CMD":"GET_LATLNG","LAT":"0","LON":"0"})"), 0);
    // With no point marked the reply still comes, only without coordinates. The wait is short
    // because the answer needs no service.
    Json::Value none = Parse(NextMessage(100));
    EXPECT_EQ(none["CMD"].asString(), "GET_LATLNG");
    EXPECT_FALSE(none.isMember("LAT"));

    auto* mark = canvas_->window()->findChild<QWidget*>(QStringLiteral("markPoint"));
    ASSERT_NE(mark, nullptr);
    // The button arms the marking, and the next click on the canvas sets the point.
    QTest::mouseClick(mark, Qt::LeftButton);
    const QPoint at(200, 150);
    QTest::mouseClick(canvas_, Qt::LeftButton, {}, at);
    ASSERT_EQ(Lib().send(R"({"CMD":"GET_LATLNG","LAT":"0","LON":"0"})"), 0);
    Json::Value answer = Parse(NextMessage(100));
    ASSERT_TRUE(answer.isMember("LAT"));
    // Checks the round trip: the returned degrees, projected back, must land within a pixel of the
    // click.
    const QPointF back =
        Expected(canvas_, std::stod(answer["LAT"].asString()), std::stod(answer["LON"].asString()));
    EXPECT_NEAR(back.x(), at.x(), 1);
    EXPECT_NEAR(back.y(), at.y(), 1);
    Shot(canvas_, "marked_point");
}

TEST_F(MapLibrary, DrawnPolygonGoesOutForTheChosenZone) {
    // The zone list has to arrive first, since it fills the combo box used below.
    Lib().send(kZones);
    QTest::qWait(20);
    Drain();
    auto* window = canvas_->window();
    auto* zones = window->findChild<QComboBox*>(QStringLiteral("zones"));
    ASSERT_NE(zones, nullptr);
    // Position 1 holds the zone with KEY 3, so the check on KEY below tells the zone's key from
    // its place in the list.
    zones->setCurrentIndex(1);  // Набережная
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("drawPolygon")), Qt::LeftButton);
    // Three clicks make the smallest polygon; each one should come out as one element of RECT.
    for (QPoint p : {QPoint(100, 100), QPoint(300, 100), QPoint(300, 300)})
        QTest::mouseClick(canvas_, Qt::LeftButton, {}, p);
    Shot(canvas_, "polygon_draft");
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("savePolygon")), Qt::LeftButton);
    Json::Value saved = Parse(NextMessage(100));
    EXPECT_EQ(saved["CMD"].asString(), "ZONE_RECT_SAVE");
    EXPECT_EQ(saved["KEY"].asString(), "3");
    ASSERT_EQ(saved["RECT"].size(), 3u);
    // Points go out with a lower-case lat, unlike the LAT of the incoming list, and as texts.
    EXPECT_TRUE(saved["RECT"][0]["lat"].isString());
}

TEST_F(MapLibrary, RouteLengthAndLookUpsGoThroughCartograph) {
    // Requests are told apart by their target: a route is 12500 metres long, an address containing
    // "Never" gets no usable reply, and any other is found at 55.75, 37.61.
    dorvik::test::StubHttpServer stub([](const std::string& target) -> dorvik::test::StubReply {
        if (target.find("/route/") != std::string::npos)
            return {200, R"({"code":"Ok","routes":[{"distance":12500,"duration":900}]})"};
        if (target.find("Never") != std::string::npos)
            return {200, "", true};
        return {200, R"([{"lat":"55.75","lon":"37.61","class":"place"}])"};
    });
    // Written before the first look-up so that requests reach the stub. The 300 ms timeout keeps
    // the silent case at the end short.
    Lib().settings(stub.BaseUrl(), 300);
    Drain();
    // The second address has no coordinates, so its position has to be looked up before a route
    // can be asked for.
    ASSERT_EQ(
        Lib().send(
            R"({"CMD":"GETKM","ADDRESS":[{"STREET":"Ленина","HOUSE":"1","LAT":"55.75","LON":"37.61","CITY":"Москва"},)"
            R"({"STREET":"Садовая","HOUSE":"2","CITY":"Москва"}]})"),
        0);
    Json::Value km = Parse(NextMessage());
    EXPECT_EQ(km["CMD"].asString(), "GETKM");
    // The service's 12500 metres become kilometres, sent as text.
    EXPECT_EQ(km["DISTANCE"].asString(), "12.5");

    ASSERT_EQ(Lib().send(R"({"CMD":"GET_LATLNG_BY_ADDRESS","STREET":"Садовая","HOUSE":"2","CITY":"Москва"})"),
              0);
    Json::Value point = Parse(NextMessage());
    EXPECT_EQ(point["LAT"].asString(), "55.75");
    EXPECT_EQ(point["LON"].asString(), "37.61");

    // A service that never answers: no distance, and no straight-line guess either.
    ASSERT_EQ(
        Lib().send(
            R"({"CMD":"GETKM","ADDRESS":[{"STREET":"Never","HOUSE":"1","CITY":"X"},{"STREET":"Never","HOUSE":"2","CITY":"X"}]})"),
        0);
    // The wait is far longer than the 300 ms timeout, so the failure message has time to come.
    Json::Value none = Parse(NextMessage(3000));
    EXPECT_EQ(none["CMD"].asString(), "GETKM");
    EXPECT_EQ(none["RES"].asString(), "1");
    EXPECT_FALSE(none.isMember("DISTANCE"));
    // The direct export takes the same road.
    EXPECT_DOUBLE_EQ(Lib().km("Ленина", "Садовая", "1", "2", "Москва", "Москва"), 12.5);
}

// Runs without the fixture because init is meant to fail here, which leaves no window to close.
TEST(MapLibraryStart, UnknownTypeIsRefusedWithItsText) {
    ASSERT_NE(Lib().handle, nullptr);
    char err[256] = {};
    EXPECT_EQ(Lib().init(7, "", err, 0), 0);
    EXPECT_STREQ(err, "Неизвестный тип карты 7");
}

TEST(MapLibraryStart, TilesOfALocalFolderLieUnderThePolygons) {
    QTemporaryDir tiles;
    // Two zoom levels of plain teal tiles around the demo city.
    for (int z : {13, 14}) {
        const double n = std::pow(2.0, z), lat = 55.752 * M_PI / 180;
        // Usual web map tile numbering, with n tiles a side: at zoom 13, (37.6175 + 180) / 360 *
        // 8192 is about 4952.007, so column 4952.
        const int cx = static_cast<int>((37.6175 + 180) / 360 * n);
        const int cy = static_cast<int>((1 - std::asinh(std::tan(lat)) / M_PI) / 2 * n);
        // Seven by seven tiles, 1792 pixels square at each level, with the centre tile in the
        // middle.
        for (int x = cx - 3; x <= cx + 3; ++x)
            for (int y = cy - 3; y <= cy + 3; ++y) {
                QDir().mkpath(tiles.path() + QStringLiteral("/%1/%2").arg(z).arg(x));
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(QColor(0, 128, 128));
                // Tiles are stored as zoom/column/row.png, the layout the library is expected to
                // read.
                tile.save(tiles.path() + QStringLiteral("/%1/%2/%3.png").arg(z).arg(x).arg(y));
            }
    }
    char err[256] = {};
    ASSERT_EQ(Lib().init(3, tiles.path().toUtf8().constData(), err, 0), 1) << err;
    QWidget* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    Lib().send(kZones);
    Lib().send(kRects);
    // Tiles exist only around this point, so the view has to be brought here before sampling.
    Lib().send(R"({"CMD":"SETPOSLATLON","LAT":"55.752","LON":"37.6175"})");
    QTest::qWait(30);
    const QImage image = Shot(canvas, "tiles_under_polygons");
    // Red over teal at weight 110 gives (110, 72, 72), which shows that the tile lies under the
    // zone and not over it.
    EXPECT_TRUE(Near(At(image, Expected(canvas, 55.7505, 37.6157)),
                     Blend(QColor(255, 0, 0), QColor(0, 128, 128), 110)));
    // This point lies north of the first zone, whose edge is at 55.754, so the bare tile must
    // show.
    EXPECT_TRUE(Near(At(image, Expected(canvas, 55.7560, 37.6100)), QColor(0, 128, 128)));
    // There is no fixture here to close the window.
    Lib().close();
}

// A photo is fetched from the photo server into the user's cache, whatever the account has
// of that cache: a fresh account without ~/.cache, a cache folder named several levels deep,
// and a cache that cannot be written, where a private temporary folder serves instead.
TEST(MapLibraryDownload, APhotoArrivesWhateverTheCacheFolderLooksLike) {
    using FileFn = int (*)(const char*, char*);
    auto fetch = reinterpret_cast<FileFn>(dlsym(Lib().handle, "K_HTTP_FILE"));
    ASSERT_NE(fetch, nullptr);
    dorvik::test::StubHttpServer server([](const std::string&) {
        return dorvik::test::StubReply{200, "JPEGDATA"};
    });
    // KEY names the stored file: key 5 is expected as "5.download".
    const std::string request = "{\"CMD\":\"GETFILE\",\"SERVER\":\"" + server.BaseUrl() +
                                "\",\"USERNAME\":\"operator\",\"PASSWORD\":\"photo\",\"KEY\":\"5\"}";
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    std::filesystem::create_directory(h + "/locked");
    // Readable but not writable, so an ordinary user cannot create a cache folder inside.
    std::filesystem::permissions(h + "/locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // root writes everywhere: the fallback cannot be shown
    struct Case {
        const char* what;
        const char* xdg;    // nullptr: unset
        std::string lands;  // the folder the file lands in ("" for the temporary fallback)
    } const cases[] = {
        {"a fresh account: no ~/.cache", nullptr, h + "/.cache/dorvik/photos"},
        {"a cache named deep", "/deep/er/cache", h + "/deep/er/cache/dorvik/photos"},
        {"a relative cache is no cache", "relative/cache", h + "/.cache/dorvik/photos"},
        {"a cache that cannot be written", "/locked/cache", root ? h + "/locked/cache/dorvik/photos" : ""},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards
    // savedXdg only tells whether the variable was set.
    const std::string keptXdg = savedXdg ? savedXdg : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases land in this folder, and each has to begin without it.
        std::filesystem::remove_all(h + "/.cache");
        // HOME points into the temporary folder, so the cache of whoever runs the tests stays
        // untouched.
        setenv("HOME", h.c_str(), 1);
        // A value with a leading slash is placed under the temporary home; the relative one is
        // passed as it stands, to show that it is ignored.
        if (!c.xdg)
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", c.xdg[0] == '/' ? (h + c.xdg).c_str() : c.xdg, 1);
        char out[1025] = {};
        EXPECT_EQ(fetch(request.c_str(), out), 0);
        const std::string file = out;
        EXPECT_EQ(file.substr(file.rfind('/') + 1), "5.download");
        // The fallback folder's name is not fixed, so the check is only that the file lies outside
        // the temporary home.
        if (!c.lands.empty())
            EXPECT_EQ(file.substr(0, file.rfind('/')), c.lands);
        else
            EXPECT_EQ(file.find(h), std::string::npos) << file;
        std::ifstream in(file);
        std::string body;
        std::getline(in, body);
        EXPECT_EQ(body, "JPEGDATA");
        // The fallback file lies outside home and would not be deleted with it. The folder stays
        // for the check below.
        std::filesystem::remove(file);
        // Only this user may look into the folder a photo lands in.
        const auto perms = std::filesystem::status(file.substr(0, file.rfind('/'))).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
    }
    // Four cases, four requests: none may be answered from an earlier case's file.
    EXPECT_EQ(server.Requests().size(), 4u) << "every fetch reached the photo server";
    // Later tests run in the same process, so the environment is put back; a variable that was
    // unset is unset again.
    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg)
        setenv("XDG_CACHE_HOME", keptXdg.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    // Write permission is given back before home is deleted with its contents.
    std::filesystem::permissions(h + "/locked", std::filesystem::perms::owner_all);
}

TEST(MapLibraryStart, WithoutQApplicationTheHostGetsItsText) {
    // A second host, started without any QApplication.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // This process already has a QApplication, so the child replaces itself with a new run of the
    // same program, and main takes its --no-application branch.
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        execl("/proc/self/exe", "outside_tests", "--no-application", nullptr);
        // Reached only if execl fails. _exit ends the child without running the exit handlers
        // copied from the parent.
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    // read returns 0 only once every write end of the pipe is closed, which is why the parent
    // closes its own before this loop.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The leading 0 is init's result and the rest its error text, as main prints them.
    EXPECT_EQ(text, "0 Нет QApplication: окно карты открывается только в программе с окнами");
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be handled before the QApplication below is made, since its absence is what this run
    // shows. Returning from main flushes the printed text into the pipe.
    if (argc > 1 && std::string(argv[1]) == "--no-application") {
        char err[256] = {};
        const int res = Lib().init(3, "", err, 0);
        std::printf("%d %s", res, err);
        return 0;
    }
    // Lives until the last test has run, as the map windows need it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
