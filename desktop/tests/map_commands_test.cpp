// The map unit against a scripted map: what each command carries, the request-and-wait
// exchange, and the map's own messages, polygon saving included, on both backends.
#include <json/json.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <sstream>

#include "database/testsupport/stub_http_server.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/geography/zones.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Checks the desktop's map commands from three sides: the text the builders produce, the
// send-and-poll exchange of a request, and the handling of messages the map sends on its own. Most
// exchanges run against a scripted transport that records what is sent and hands out queued
// replies one per fetch. One test drives the real library against a stub web service instead. The
// message tests work on a database and run once per backend. The transport, pause, handler and
// settings are process-wide, so each test that sets them has to put them back.
Json::Value Parse(const QString& text) {
    Json::Value v;
    std::istringstream in(text.toStdString());
    Json::CharReaderBuilder b;
    std::string errs;
    // A failed parse is recorded but does not end the test, so the caller goes on with whatever
    // was read.
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errs)) << text.toStdString();
    return v;
}

// The map side of the exchange: what was sent to it and what it will say, one by one.
struct ScriptedMap {
    // Kept in sending order; the tests below index into it after checking the names.
    std::vector<QString> sent;
    // Each fetch takes one from the front. An empty queue yields a null string, which the request
    // reads as no answer yet.
    std::deque<QString> says;
    int fetches = 0;
    int pauses = 0;

    // The hooks capture this object and are global, so only one may be alive at a time and it must
    // not be copied or moved. Tests that need a fresh script per case create it inside the loop
    // body.
    ScriptedMap() {
        SetMapTransportForTests(
            [this](const QString& t) {
                sent.push_back(t);
                return 0;
            },
            [this] {
                ++fetches;
                if (says.empty())
                    return QString();
                QString m = says.front();
                says.pop_front();
                return m;
            });
        // Counting replaces the real waiting, so a request that runs out of tries finishes at
        // once.
        SetMapRequestPause([this](int) { ++pauses; });
        Local().MapType = 3;
        Local().MapRequestTimeout = 3;
    }
    // Unhooks the transport before the members die; a later map call would otherwise reach a
    // destroyed object.
    ~ScriptedMap() {
        SetMapTransportForTests(nullptr, nullptr);
        SetMapRequestPause(nullptr);
        Local().MapType = 0;
    }
    // Reads each message as JSON, so a malformed command fails here too, even in tests that only
    // look at names.
    std::vector<std::string> sentNames() const {
        std::vector<std::string> names;
        for (const QString& s : sent) names.push_back(Parse(s)["CMD"].asString());
        return names;
    }
};

TEST(MapBuilders, ValuesReachTheMapWhole) {
    struct Case {
        QString text;
        QString expectedStreet;  // double quotes never reach the map in a street
    };
    // Each text after the first holds something that would break a JSON string if pasted in raw:
    // quotes, backslashes, line breaks, or a whole object. Only the quotes are dropped from a
    // street, so {"CMD":"X"}, ] arrives as {CMD:X}, ].
    const std::vector<Case> cases = {
        {QStringLiteral("Ленина"), QStringLiteral("Ленина")},
        {QStringLiteral("пр. \"Мира\""), QStringLiteral("пр. Мира")},
        {QStringLiteral("C:\\temp\\x"), QStringLiteral("C:\\temp\\x")},
        {QStringLiteral("две\r\nстроки"), QStringLiteral("две\r\nстроки")},
        {QStringLiteral("{\"CMD\":\"X\"}, ]"), QStringLiteral("{CMD:X}, ]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The call sign and info keep their quotes, escaped. Numbers and flags travel as strings:
        // 55.5 as "55.5", true as "1", false as "0".
        Json::Value driver = Parse(BuildShowDriver(c.text, c.text, 5, 55.5, 37.25, true, false));
        EXPECT_EQ(driver["NUM"].asString(), c.text.toStdString());
        EXPECT_EQ(driver["INFO"].asString(), c.text.toStdString());
        EXPECT_EQ(driver["LAT"].asString(), "55.5");
        EXPECT_EQ(driver["FREE"].asString(), "1");
        EXPECT_EQ(driver["ONLINE"].asString(), "0");

        // Here the city loses its quotes as the street does; in a route, below, the city keeps
        // them.
        Json::Value pos = Parse(BuildSetPosGeo(c.text, c.text, c.text));
        EXPECT_EQ(pos["STREET"].asString(), c.expectedStreet.toStdString());
        EXPECT_EQ(pos["CITY"].asString(), c.expectedStreet.toStdString());

        Json::Value route = Parse(BuildRouteGetKm({{c.text, QStringLiteral("1"), c.text, 0, 0}}));
        EXPECT_EQ(route["ADDRESS"][0]["STREET"].asString(), c.expectedStreet.toStdString());
        EXPECT_EQ(route["ADDRESS"][0]["CITY"].asString(), c.text.toStdString());
        EXPECT_FALSE(route["ADDRESS"][0].isMember("LAT")) << "no coordinate for 0";

        // A two-point route length sends every backslash as a slash.
        Json::Value km = Parse(BuildGetKm({c.text, QStringLiteral("1"), c.text, 55.1, 37.1}, {}));
        // Starts from the street already stripped of quotes, so C:\temp\x is expected as
        // C:/temp/x.
        QString slashed = c.expectedStreet;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        EXPECT_EQ(km["ADDRESS"][0]["STREET"].asString(), slashed.toStdString());

        std::vector<MapDriver> drivers{{1, c.text, c.text, true, true, 55.2, 37.3}};
        // A driver's info in the list loses backslashes as well as quotes: C:\temp\x becomes
        // C:tempx.
        QString info = c.text;
        info.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
        EXPECT_EQ(Parse(BuildDrivers(drivers))["DRIVERS"][0]["INFO"].asString(), info.toStdString());
    }
}

TEST(MapBuilders, MembersInTheirOrderWithPointDecimals) {
    // Russian formatting writes 55,75. Both the Qt and the C locale are switched, so a builder
    // that formats by either one would show a comma in the texts below. Where the system lacks
    // this C locale, setlocale changes nothing and only the Qt half is tried.
    QLocale::setDefault(QLocale(QLocale::Russian));
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    // Compared as text, not parsed, so the order of members counts. The longitude is 0, so LON is
    // left out while LAT stays.
    EXPECT_EQ(
        BuildShowDriver(QStringLiteral("12"), QStringLiteral("i"), 3, 55.75, 0, false, true),
        QStringLiteral(
            R"({"CMD":"SHOWDRIVER","KEY":"3","NUM":"12","FREE":"0","INFO":"i","ONLINE":"1","LAT":"55.75"})"));
    // Coordinates carry 15 significant digits: 55.123456789012345 is sent as 55.1234567890123. An
    // empty end point still takes its place in ADDRESS, without coordinates.
    EXPECT_EQ(
        BuildGetKm({QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("C"), 55.123456789012345, 37.5},
                   {}),
        QStringLiteral(
            R"({"CMD":"GETKM","ADDRESS":[{"STREET":"A","HOUSE":"1","LAT":"55.1234567890123","LON":"37.5","CITY":"C"},)"
            R"({"STREET":"","HOUSE":"","CITY":""}]})"));
    EXPECT_EQ(BuildRouteText({{QStringLiteral("Ленина"), QStringLiteral("5"), {}, 0, 0},
                              {QStringLiteral("Мира"), QStringLiteral("1а"), {}, 0, 0}}),
              QStringLiteral(R"("Ленина","5","Мира","1а")"));
    // One zero coordinate is enough to leave a driver out. With nobody left the builder returns
    // empty text, not a command with an empty list.
    EXPECT_TRUE(BuildDrivers({{1, QStringLiteral("1"), {}, true, true, 0, 37.0}}).isEmpty())
        << "no driver has a place";
    // Both locales belong to the whole process and would otherwise reach the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(MapRequestTest, NoAnswerMeansSixteenTriesAndZero) {
    ScriptedMap map;
    // The script is empty, so each fetch finds nothing. The command goes out once; only the
    // fetching is repeated.
    EXPECT_EQ(MapGetKm(QStringLiteral("A"), QStringLiteral("B"), {}, {}, {}, {}, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(map.fetches, 16);
    EXPECT_EQ(map.sentNames(), std::vector<std::string>{"GETKM"});
}

TEST(MapRequestTest, AnswersAndTheirEmptyResults) {
    struct Case {
        const char* answer;
        double km;
    };
    // RES may be missing or "0" in a good answer, and a decimal comma is accepted: "3,5" gives
    // 3.5. RES "1" and text that is not JSON both give 0 without a pause, so neither is waited out
    // like silence.
    for (const Case& c :
         {Case{R"({"CMD":"GETKM","DISTANCE":"12.5"})", 12.5}, Case{R"({"CMD":"GETKM","RES":"1"})", 0},
          Case{R"({"CMD":"GETKM","RES":"0","DISTANCE":"3,5"})", 3.5}, Case{"not json", 0}}) {
        ScriptedMap map;
        map.says.push_back(QString::fromUtf8(c.answer));
        EXPECT_EQ(MapGetKm(QStringLiteral("A"), QStringLiteral("B"), {}, {}, {}, {}, 0, 0, 0, 0), c.km)
            << c.answer;
        EXPECT_EQ(map.pauses, 0) << "an answer already waiting is taken at once";
    }
}

TEST(MapRequestTest, PointLookUpsOnlyInTheJsonMapMode) {
    for (int type : {1, 2}) {
        ScriptedMap map;
        // Has to follow the construction of the map, which sets the type to 3.
        Local().MapType = type;
        double lat = 1, lon = 2;
        EXPECT_FALSE(MapGetLatLng(lat, lon));
        EXPECT_FALSE(MapGetLatLngByAddress(QStringLiteral("A"), {}, {}, lat, lon));
        EXPECT_TRUE(map.sent.empty());
    }
    ScriptedMap map;
    // An answer without coordinates ends the look-up with false and leaves the caller's latitude
    // as it was; the second answer fills both values.
    map.says.push_back(QStringLiteral(R"({"CMD":"GET_LATLNG"})"));
    map.says.push_back(QStringLiteral(R"({"CMD":"GET_LATLNG","LAT":"55.5","LON":"37.25"})"));
    double lat = 1, lon = 2;
    EXPECT_FALSE(MapGetLatLng(lat, lon)) << "no point marked";
    EXPECT_EQ(lat, 1);
    EXPECT_TRUE(MapGetLatLng(lat, lon));
    EXPECT_EQ(lat, 55.5);
    EXPECT_EQ(lon, 37.25);
    // Either coordinate being 0 holds the command back, so both halves are tried.
    MapSetPositionLatLon(0, 37.1);
    MapSetPositionLatLon(55.1, 0);
    EXPECT_EQ(map.sentNames(), (std::vector<std::string>{"GET_LATLNG", "GET_LATLNG"}))
        << "no SETPOSLATLON for 0";
}

// The built map library and k_cartograph, copied into a folder of their own with the
// cartograph's hosts pointing at a stub map service.
TEST(MapLibrary, RouteLengthsAndLookUpsThroughTheLibraryAndClosingMidHandOver) {
    // The route reply gives 12500 metres, which the test expects as 12.5 km. A target containing
    // "Never" gets no answer, and anything else is treated as a place search.
    dorvik::test::StubHttpServer stub([](const std::string& target) -> dorvik::test::StubReply {
        if (target.find("Never") != std::string::npos)
            return {200, "", true};
        if (target.find("/route/") != std::string::npos)
            return {200, R"({"code":"Ok","routes":[{"distance":12500,"duration":900}]})"};
        return {200, R"([{"lat":"55.75","lon":"37.61","class":"place"}])"};
    });
    QTemporaryDir folder;
    for (const char* name : {"libk_mapdraw.so", "libk_cartograph.so"})
        ASSERT_TRUE(
            QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name),
                        folder.filePath(QLatin1String(name))));
    {
        // The inner block closes the file, and so flushes it, before the library is started and
        // can read it.
        QFile ini(folder.filePath(QStringLiteral("k_cartograph.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Services]\nNominatimURL=" + stub.BaseUrl() + "\nOsrmURL=" + stub.BaseUrl() +
                   "\nConnectTimeoutMs=300\nTimeoutMs=300\n")
                      .c_str());
    }
    // Set before MapInit so that the copies next to the ini are loaded, not the ones in the
    // program's folder.
    SetMapLibraryFolder(folder.path());
    std::vector<QString> handled;
    SetMapMessageHandler([&](const QString& m) { handled.push_back(m); });
    Local().MapType = 3;
    Local().MapRequestTimeout = 3;
    ASSERT_NE(MapInit(3, 0), 0);

    // Streets come first, then houses, then cities, then the two coordinate pairs. The start has a
    // position; the end has zeros and is known by its address alone.
    EXPECT_EQ(
        MapGetKm(QStringLiteral("Ленина"), QStringLiteral("Садовая"), QStringLiteral("1"),
                 QStringLiteral("2"), QStringLiteral("Москва"), QStringLiteral("Москва"), 55.75, 37.61, 0, 0),
        12.5);
    double lat = 0, lon = 0;
    EXPECT_TRUE(MapGetLatLngByAddress(QStringLiteral("Садовая"), QStringLiteral("2"),
                                      QStringLiteral("Москва"), lat, lon));
    EXPECT_EQ(lat, 55.75);
    EXPECT_EQ(lon, 37.61);
    // A service that never answers: 0, within the request's time-out.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(MapGetKm(QStringLiteral("Never"), QStringLiteral("Never"), {}, {}, {}, {}, 0, 0, 0, 0), 0.0);
    // The limit is the 3-second request time-out with 400 ms to spare.
    EXPECT_LT(clock.elapsed(), 3400);

    // The map asked for its lists at start and the requests handled them; a message the map
    // thread fetches now waits for this thread, which is busy and does not serve it.
    MapSendJSON(QStringLiteral(R"({"CMD":"GET_LATLNG","LAT":"0","LON":"0"})"));
    // Sleeping without processing events keeps this thread from taking the message, so the map is
    // closed in the middle of the hand-over. MapClose must return even so, not wait for a delivery
    // that cannot happen.
    QThread::msleep(300);
    const std::size_t before = handled.size();
    EXPECT_EQ(MapClose(), 1);
    EXPECT_FALSE(MapActive());
    // Gives anything still queued its chance to arrive, so an unchanged count means it was
    // dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.size(), before) << "a message handed over by a closed map is dropped";

    // A map opened again goes on as before.
    ASSERT_NE(MapInit(3, 0), 0);
    // Waits up to about a second. The handler runs on this thread, so events must be processed for
    // the count to grow.
    for (int i = 0; i < 100 && handled.size() == before; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(handled.size(), before);
    EXPECT_EQ(MapClose(), 1);
    UnloadMapLibrary();
    SetMapLibraryFolder(QString());
    // The handler captures the local list and must not outlive it.
    SetMapMessageHandler(nullptr);
    Local().MapType = 0;
}

class MapMessagesTest : public DesktopTest {
  protected:
    // The connection comes first: the reference lists and the user's rights are loaded for the
    // user it signs in.
    void load(int user, int profile) {
        connectAs(user, profile);
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // Reads the table directly through the admin connection, so it shows what was saved and not
    // what the desktop has cached. Pos keeps the corners in drawing order.
    std::vector<std::pair<double, double>> polygon(int zone) {
        std::vector<std::pair<double, double>> out;
        db::Recordset rs =
            admin()->query("SELECT LAT, LON FROM ZoneRect WHERE Zone = ? ORDER BY Pos", {db::Value(zone)});
        for (rs.first(); !rs.eof(); rs.next()) out.emplace_back(rs["LAT"].asDouble(), rs["LON"].asDouble());
        return out;
    }
    // Searches from the newest message back; a null string means no SHOW_MESSAGE was sent.
    static QString lastMessage(const ScriptedMap& map) {
        for (auto it = map.sent.rbegin(); it != map.sent.rend(); ++it)
            if (Parse(*it)["CMD"].asString() == "SHOW_MESSAGE")
                return QString::fromStdString(Parse(*it)["MESSAGE"].asString());
        return {};
    }
};

TEST_P(MapMessagesTest, ListsTheMapAsksFor) {
    load(1, 1);
    ScriptedMap map;
    // A CITIES message while a route length waits is handled, and the wait goes on.
    map.says.push_back(QStringLiteral(R"({"CMD":"CITIES"})"));
    map.says.push_back(QStringLiteral(R"({"CMD":"GETKM","DISTANCE":"7"})"));
    EXPECT_EQ(MapGetKm(QStringLiteral("A"), QStringLiteral("B"), {}, {}, {}, {}, 0, 0, 0, 0), 7.0);
    ASSERT_EQ(map.sentNames(), (std::vector<std::string>{"GETKM", "CITIES"}));
    Json::Value cities = Parse(map.sent[1]);
    ASSERT_GE(cities["CITIES"].size(), 2u);
    EXPECT_NE(cities["CITIES"][0]["LAT"].asString(), "0") << "regions have their centres";

    map.sent.clear();
    // With RES the same command is not taken as a request: it returns false and sends no list, so
    // the two sides do not keep answering each other.
    EXPECT_FALSE(HandleMapMessage(QStringLiteral(R"({"CMD":"CITIES","RES":"0"})")));
    EXPECT_TRUE(map.sent.empty());

    // An empty KEY asks for the zones of all regions, a number for those of one. Region 999 has
    // none: the message still counts as handled, but nothing is sent, so four messages give three
    // replies.
    EXPECT_TRUE(HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_LIST","KEY":""})")));
    EXPECT_TRUE(HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_LIST","KEY":"2"})")));
    EXPECT_TRUE(HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_LIST","KEY":"999"})")));
    EXPECT_TRUE(HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_RECT_LIST","KEY":"1"})")));
    ASSERT_EQ(map.sentNames(), (std::vector<std::string>{"ZONE_LIST", "ZONE_LIST", "ZONE_RECT_LIST"}))
        << "a region without zones sends nothing";
    Json::Value all = Parse(map.sent[0]), two = Parse(map.sent[1]), rects = Parse(map.sent[2]);
    EXPECT_GT(all["ZONE"].size(), two["ZONE"].size());
    for (const Json::Value& z : two["ZONE"]) EXPECT_EQ(z["GEO"].asString(), "2");
    EXPECT_FALSE(all["ZONE"][0]["COLOR"].asString().empty());
    for (const Json::Value& r : rects["RECT"]) EXPECT_EQ(r["GEO"].asString(), "1");

    int followed = 0;
    // The setter returns the previous follower, which is put back straight after because this one
    // captures a local variable.
    auto program = SetMapCityFollower([&](int region) { followed = region; });
    HandleMapMessage(QStringLiteral(R"({"CMD":"SETCITY","KEY":"2"})"));
    SetMapCityFollower(std::move(program));
    EXPECT_EQ(followed, 2);
}

// The map asks for its zones each time it is switched on: a colour changed in the zone card
// meanwhile reaches it without a program restart.
TEST_P(MapMessagesTest, AZoneColourChangedInItsCardReachesTheMapSwitchedOnAgain) {
    load(1, 1);
    ScriptedMap map;
    // Clears the record first, so the last message is the answer to this request. The two fallback
    // texts tell a missing list from a missing zone when a comparison fails.
    auto colourOf = [&](const std::string& zone) {
        map.sent.clear();
        EXPECT_TRUE(HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_LIST","KEY":""})")));
        if (map.sent.empty())
            return std::string("none sent");
        const Json::Value list = Parse(map.sent.back());
        for (const Json::Value& z : list["ZONE"])
            if (z["KEY"].asString() == zone)
                return z["COLOR"].asString();
        return std::string("zone not sent");
    };
    const std::string before = colourOf("2");
    // The zone must start with another colour, or the change below would prove nothing.
    ASSERT_NE(before, "255");

    TFormZone zones;
    ASSERT_TRUE(zones.Zones->locate(2));
    // Answers the dialogs the screen opens: the zone card gets the new colour and a click on OK,
    // any other is rejected.
    ui_.dialog = [](QDialog& d) {
        auto* card = qobject_cast<TFormAddZone*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        card->polygonColor = 255;  // the colour dialog's choice
        card->OK->click();
        return card->result();
    };
    zones.Zones->action(QStringLiteral("UpZone"))->trigger();
    // Checking the table first separates a card that did not save from a map list that was not
    // read again.
    ASSERT_EQ(admin()->query("SELECT PolygonColor FROM Zone WHERE UniKey = 2")["PolygonColor"].asInt(), 255);
    // The zones screen is still open: nothing else has read the zones again.
    EXPECT_EQ(colourOf("2"), "255");
}

TEST_P(MapMessagesTest, PolygonSaveReplacesThePolygonOnlyWhenItMay) {
    const char* square =
        R"({"CMD":"ZONE_RECT_SAVE","KEY":"3","RECT":[{"lat":"55.1","lon":"37.1"},{"lat":"55.2","lon":"37.1"},)"
        R"({"lat":"55.2","lon":"37.2"},{"lat":"55.1","lon":"37.2"}]})";
    load(2, 2);  // an operator: no zone rights
    const auto before = polygon(3);
    // With no polygon to begin with, the "unchanged" checks below would prove nothing.
    ASSERT_FALSE(before.empty());
    {
        ScriptedMap map;
        // Without the right nothing is written, yet the map is still answered, with a count of 0
        // points.
        HandleMapMessage(QString::fromUtf8(square));
        EXPECT_EQ(polygon(3), before);
        EXPECT_EQ(lastMessage(map), QStringLiteral("Сохранено в базе данных 0 точек"));
    }
    // Changing the profile in the session is not enough; the rights have to be loaded again to
    // follow it.
    Session().user.UserProfile = 1;
    Session().LoadUserRights();
    {
        ScriptedMap map;
        // The first point is good and the second has latitude "x". One bad point refuses the whole
        // save, so no half polygon is stored.
        HandleMapMessage(QStringLiteral(
            R"({"CMD":"ZONE_RECT_SAVE","KEY":"3","RECT":[{"lat":"55.1","lon":"37.1"},{"lat":"x","lon":"1"}]})"));
        EXPECT_EQ(polygon(3), before) << "a bad point leaves the polygon whole";
        // An empty list does not clear the polygon; it counts as nothing to save.
        HandleMapMessage(QStringLiteral(R"({"CMD":"ZONE_RECT_SAVE","KEY":"3","RECT":[]})"));
        EXPECT_EQ(polygon(3), before);
        EXPECT_EQ(lastMessage(map), QStringLiteral("Сохранено в базе данных 0 точек"));
    }
    ScriptedMap map;
    HandleMapMessage(QString::fromUtf8(square));
    // Exactly these four corners in the order sent: the old ones are replaced, not added to.
    EXPECT_EQ(polygon(3), (std::vector<std::pair<double, double>>{
                              {55.1, 37.1}, {55.2, 37.1}, {55.2, 37.2}, {55.1, 37.2}}));
    EXPECT_EQ(lastMessage(map), QStringLiteral("Сохранено в базе данных 4 точек"));
    // The map gets the polygons again, read afresh.
    ASSERT_EQ(map.sentNames(), (std::vector<std::string>{"ZONE_RECT_LIST", "SHOW_MESSAGE"}));
    const Json::Value sent = Parse(map.sent[0]);
    int mine = 0;
    // RECT holds one entry per corner, with other zones' corners among them; each match adds 1, so
    // the square gives 4.
    for (const Json::Value& r : sent["RECT"]) mine += r["ZONE"].asString() == "3";
    EXPECT_EQ(mine, 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, MapMessagesTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
