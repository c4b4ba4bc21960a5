// K_PROCESS_DATA against a stub of the map web services on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "database/testsupport/stub_http_server.h"
#include "library_copy.h"

namespace cartograph_test {

using dorvik::test::StubHttpServer;
using dorvik::test::StubReply;
using dorvik::test::StubRequest;
namespace {

// One copy of the library for the whole test program; every test writes the settings
// file that points it at that test's stub server.
LibraryCopy& SharedLibrary() {
    // Built on first use and destroyed at program exit, which is when its temporary folder is
    // removed.
    static LibraryCopy library;
    return library;
}

KProcessDataFunction SharedEntry() {
    // The library is loaded once, by the first caller. C++ makes this initialisation thread-safe,
    // which matters when the first calls come from several threads at once.
    static KProcessDataFunction entry = SharedLibrary().Load();
    return entry;
}

// Answers by the first rule whose text occurs in the request target; 404 otherwise.
struct Rule {
    // Compared with the target as it was sent, still percent-encoded, so a comma in a query has to
    // be written here as %2C.
    std::string contains;
    std::string body;
    int status = 200;
};

// The order of the rules decides when several match, and a rule containing just "/" answers every
// path. The rules are moved into the returned function, so it does not depend on the caller's
// vector.
StubHttpServer::Handler ByRules(std::vector<Rule> rules) {
    return [rules = std::move(rules)](const std::string& target) {
        for (const auto& rule : rules)
            if (target.find(rule.contains) != std::string::npos)
                return StubReply{rule.status, rule.body, false};
        return StubReply{404, "", false};
    };
}

// A test calls StartStub first, which brings up its own server and points the shared library's
// settings file at it. Call then sends a request through the library, and stub_ tells afterwards
// what the library asked for.
class MapLibraryTest : public ::testing::Test {
  protected:
    // The same limit is written for connecting and for the whole request. The default of 5000 ms
    // leaves ordinary tests ample time, while a test of a service that does not answer passes a
    // shorter one.
    void StartStub(StubHttpServer::Handler handler, long timeoutMs = 5000) {
        stub_ = std::make_unique<StubHttpServer>(std::move(handler));
        // Trailing "/" and the case of section and keys as an administrator might write them.
        const std::string base = stub_->BaseUrl();
        // The file tries the settings reader as well: a comment line, Windows line ends, blanks
        // around "=" and a second section that repeats NominatimURL with another address. If that
        // last section were not ignored, the geocoding requests would miss the stub and the tests
        // would fail.
        SharedLibrary().WriteSettings("; map services of the tests\r\n[services]\r\nNominatimURL=" + base +
                                      "/\r\nosrmurl = " + base + "\r\nGoogleGeocodingURL=" + base +
                                      "\r\nGoogleDirectionsURL=" + base +
                                      "\r\nConnectTimeoutMs=" + std::to_string(timeoutMs) +
                                      "\r\nTimeoutMs=" + std::to_string(timeoutMs) +
                                      "\r\n[Other]\r\nNominatimURL=http://192.0.2.1\r\n");
    }
    Answer Call(const std::string& request) { return CallLibrary(SharedEntry(), request); }

    // Held by the fixture so that the server outlives the calls and its record of requests can
    // still be read at the end of the test.
    std::unique_ptr<StubHttpServer> stub_;
};

// Nominatim gives its coordinates as JSON texts, whereas the Google answer below has them as
// numbers and names the longitude "lng". Both kPlaceA and kGooglePlace stand for the point 50.1,
// 30.2.
const char kPlaceA[] = R"([{"lat":"50.1","lon":"30.2","class":"place"}])";
const char kPlaceB[] = R"([{"lat":"50.3","lon":"30.4","class":"place"}])";
const char kGooglePlace[] =
    R"({"results":[{"geometry":{"location":{"lat":50.1,"lng":30.2}}}],"status":"OK"})";

// The first address has no coordinates and the second has "0" for both, which counts as not given,
// so each of them must be geocoded before the one route request.
TEST_F(MapLibraryTest, GetPriceGeocodesTwoAddressesAndMeasuresOneRoute) {
    StartStub(
        ByRules({{"q=Town%2CMain%2C%2010", kPlaceA},
                 {"q=Town%2CSide%2C%202", kPlaceB},
                 {"/route/v1/driving/", R"({"code":"Ok","routes":[{"distance":12500,"duration":900.5}]})"}}));

    // The queries built from this are "Town,Main, 10" and "Town,Side, 2"; percent-encoded, they
    // match the first two rules of the stub.
    const Answer answer = Call(R"({"CMD":"GETPRICE","Address":[
        {"CITY":"Town","Address":"Main","House":"10"},
        {"CITY":"Town","Address":"Side","House":"2","LAT":"0","LON":"0"}]})");

    // The stub's 12500 metres appear as 12.5 kilometres and its 900.5 seconds unchanged, both with
    // six decimals.
    const std::string expected = R"({"CMD":"GETPRICE","RES":"0","LENGTH":"12.500000","TIME":"900.500000"})";
    EXPECT_EQ(answer.text, expected);
    // The entry returns the length of the reply without its terminating zero.
    EXPECT_EQ(answer.result, static_cast<int>(expected.size()));
    // Compares the order of the requests too: both lookups in address order, then the route. OSRM
    // takes longitude before latitude, so the point 50.1, 30.2 appears as 30.200000,50.100000.
    EXPECT_EQ(stub_->Targets(),
              (std::vector<std::string>{
                  "/search?format=json&limit=1&q=Town%2CMain%2C%2010",
                  "/search?format=json&limit=1&q=Town%2CSide%2C%202",
                  "/route/v1/driving/30.200000,50.100000;30.400000,50.300000?overview=false",
              }));
    for (const auto& request : stub_->Requests()) EXPECT_EQ(request.userAgent, "k_cartograph/1.0.0");
}

// One request with the stub's rules for it, the exact reply expected, and the exact request
// targets in the order they must arrive. An empty targets list means that the library must answer
// without asking a service.
struct ReplyCase {
    const char* name;
    std::string request;
    std::vector<Rule> rules;
    std::string expected;
    std::vector<std::string> targets;
};

// googletest finds this overload by argument type and prints the case's name in messages instead
// of the raw content of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture, which supplies the stub and Call, with googletest's parameter interface,
// which supplies GetParam.
class ReplyTable : public MapLibraryTest, public ::testing::WithParamInterface<ReplyCase> {};

// Checking the targets as well as the reply catches a right answer reached the wrong way, such as
// a needless lookup or a route asked for after a failed one.
TEST_P(ReplyTable, AnswersAndAsksTheServicesAsExpected) {
    const ReplyCase& c = GetParam();
    StartStub(ByRules(c.rules));
    const Answer answer = Call(c.request);
    EXPECT_EQ(answer.text, c.expected);
    EXPECT_EQ(answer.result, static_cast<int>(c.expected.size()));
    EXPECT_EQ(stub_->Targets(), c.targets);
}

// Every failed GETPRICE gives this same text whatever the cause, so the cases tell the causes
// apart by the targets they expect.
const char kNoRoute[] = R"({"CMD":"GETPRICE","RES":"1","LENGTH":"0.000000","TIME":"0.000000"})";
// Goes with kOneKm: 1000 metres and 60 seconds become LENGTH "1.000000" and TIME "60.000000".
const char kOsrmKm[] = R"({"code":"Ok","routes":[{"distance":1000,"duration":60}]})";
const char kOneKm[] = R"({"CMD":"GETPRICE","RES":"0","LENGTH":"1.000000","TIME":"60.000000"})";
// Both points bring coordinates, so a request with this pair goes straight to routing.
// kKnownPairRoute is the target it must produce, longitude first.
const char kKnownPair[] = R"([{"LAT":"50","LON":"30"},{"LAT":"51","LON":"31"}])";
const char kKnownPairRoute[] = "/route/v1/driving/30.000000,50.000000;31.000000,51.000000?overview=false";

// The cases pin down behaviour that callers can notice. The latitude "53,2" must reach OSRM as
// 53.200000. With three addresses of which the second is not found, the third is not looked up and
// no route is asked for. A Google route adds up its legs: 7000 and 3000 metres give 10 kilometres,
// 600 and 300 seconds give 900. GETCOORD may return coordinates together with RES "1", as for a
// result of class "highway" or an address that brought its own.
const ReplyCase kReplyCases[] = {
    {"OneAddressIsNoRoute", R"({"CMD":"GETPRICE","Address":[{"LAT":"50","LON":"30"}]})", {}, kNoRoute, {}},
    {"DecimalCommaInCoordinates",
     R"({"CMD":"GETPRICE","Address":[{"LAT":"53,2","LON":"30,5"},{"LAT":"54","LON":"31"}]})",
     {{"/route/", kOsrmKm}},
     kOneKm,
     {"/route/v1/driving/30.500000,53.200000;31.000000,54.000000?overview=false"}},
    {"CoordinatesAsJsonNumbers",
     R"({"CMD":"GETPRICE","Address":[{"LAT":50,"LON":30},{"LAT":51.0,"LON":31}]})",
     {{"/route/", kOsrmKm}},
     kOneKm,
     {kKnownPairRoute}},
    {"GoogleUsesGooglePaths",
     R"({"CMD":"GETPRICE","MAPPROVIDER":"GOOGLE","Address":[{"CITY":"Town","Address":"Main","House":"10"},
        {"LAT":"51","LON":"31"}]})",
     {{"/maps/api/geocode/json", kGooglePlace},
      {"/maps/api/directions/json",
       R"({"routes":[{"legs":[{"duration":{"value":600},"distance":{"value":7000}}]}]})"}},
     R"({"CMD":"GETPRICE","RES":"0","LENGTH":"7.000000","TIME":"600.000000"})",
     {"/maps/api/geocode/json?address=Town%2CMain%2C%2010&sensor=false",
      "/maps/api/directions/json?origin=50.100000,30.200000&destination=51.000000,31.000000&sensor=false"}},
    {"LowerCaseGoogleIsOpenStreetMap",
     std::string(R"({"CMD":"GETPRICE","MAPPROVIDER":"google","Address":)") + kKnownPair + "}",
     {{"/route/", kOsrmKm}},
     kOneKm,
     {kKnownPairRoute}},
    {"ProviderInsideAnAddressIsIgnored",
     R"({"CMD":"GETPRICE","Address":[{"LAT":"50","LON":"30","MAPPROVIDER":"GOOGLE"},{"LAT":"51","LON":"31"}]})",
     {{"/route/", kOsrmKm}},
     kOneKm,
     {kKnownPairRoute}},
    {"GoogleRouteCarriesWaypointsAndTakesTheFirstRoute",
     R"({"CMD":"GETPRICE","MAPPROVIDER":"GOOGLE","Address":[{"LAT":"50","LON":"30"},{"LAT":"51","LON":"31"},
        {"LAT":"52","LON":"32"},{"LAT":"53","LON":"33"}]})",
     {{"/maps/api/directions/json",
       R"({"routes":[{"legs":[{"duration":{"value":600},"distance":{"value":7000}},
                              {"duration":{"value":300},"distance":{"value":3000}}]},
                     {"legs":[{"duration":{"value":9999},"distance":{"value":99999}}]}]})"}},
     R"({"CMD":"GETPRICE","RES":"0","LENGTH":"10.000000","TIME":"900.000000"})",
     {"/maps/api/directions/json?origin=50.000000,30.000000&destination=53.000000,33.000000"
      "&waypoints=51.000000,31.000000%7C52.000000,32.000000&sensor=false"}},
    {"GoogleLegWithoutDurationFails",
     std::string(R"({"CMD":"GETPRICE","MAPPROVIDER":"GOOGLE","Address":)") + kKnownPair + "}",
     {{"/maps/api/directions/json", R"({"routes":[{"legs":[{"distance":{"value":7000}}]}]})"}},
     kNoRoute,
     {"/maps/api/directions/json?origin=50.000000,30.000000&destination=51.000000,31.000000&sensor=false"}},
    {"AddressNotFoundFailsThePriceWithoutARoute",
     R"({"CMD":"GETPRICE","Address":[{"CITY":"T","Address":"A","House":"1"},{"CITY":"T","Address":"B","House":"2"},
        {"CITY":"T","Address":"C","House":"3"}]})",
     {{"q=T%2CA", kPlaceA}, {"q=T%2CB", "[]"}, {"q=T%2CC", kPlaceB}, {"/route/", kOsrmKm}},
     kNoRoute,
     {"/search?format=json&limit=1&q=T%2CA%2C%201", "/search?format=json&limit=1&q=T%2CB%2C%202"}},
    {"OsrmAnswerWithoutRouteFails",
     std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}",
     {{"/route/", R"({"code":"NoRoute","message":"Impossible route between points"})"}},
     kNoRoute,
     {kKnownPairRoute}},
    {"OsrmRouteWithoutDurationFails",
     std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}",
     {{"/route/", R"({"code":"Ok","routes":[{"distance":1000}]})"}},
     kNoRoute,
     {kKnownPairRoute}},
    {"OldOsrmRouteSummaryIsRead",
     std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}",
     {{"/route/", R"({"status":0,"route_summary":{"total_distance":2500,"total_time":300}})"}},
     R"({"CMD":"GETPRICE","RES":"0","LENGTH":"2.500000","TIME":"300.000000"})",
     {kKnownPairRoute}},
    {"AnswerThatIsNotJsonFails",
     std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}",
     {{"/route/", "<html><body>Bad Gateway</body></html>", 502}},
     kNoRoute,
     {kKnownPairRoute}},
    {"AnswerThatIsZeroFails",
     std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}",
     {{"/route/", "0"}},
     kNoRoute,
     {kKnownPairRoute}},
    {"GetCoordAnswersTheSecondAddress",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":"A","House":"1"},{"CITY":"T","Address":"B","House":"2"}]})",
     {{"q=T%2CA", kPlaceA}, {"q=T%2CB", kPlaceB}},
     R"({"CMD":"GETCOORD","RES":"0","LAT":"50.300000","LON":"30.400000"})",
     {"/search?format=json&limit=1&q=T%2CA%2C%201", "/search?format=json&limit=1&q=T%2CB%2C%202"}},
    {"GetCoordWithoutCityAsksForCityZero",
     R"({"CMD":"GETCOORD","Address":[{"Address":"Main","House":"1"}]})",
     {{"/search", kPlaceA}},
     R"({"CMD":"GETCOORD","RES":"0","LAT":"50.100000","LON":"30.200000"})",
     {"/search?format=json&limit=1&q=0%2CMain%2C%201"}},
    {"CyrillicQueryIsPercentEncodedUtf8",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"Москва","Address":"Тверская","House":"1"}]})",
     {{"/search", kPlaceA}},
     R"({"CMD":"GETCOORD","RES":"0","LAT":"50.100000","LON":"30.200000"})",
     {"/search?format=json&limit=1&q=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%2C"
      "%D0%A2%D0%B2%D0%B5%D1%80%D1%81%D0%BA%D0%B0%D1%8F%2C%201"}},
    {"GetCoordNotAPlaceStillGivesItsCoordinates",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":"A"}]})",
     {{"/search", R"([{"lat":"50.5","lon":"30.5","class":"highway"}])"}},
     R"({"CMD":"GETCOORD","RES":"1","LAT":"50.500000","LON":"30.500000"})",
     {"/search?format=json&limit=1&q=T%2CA%2C%20"}},
    {"GetCoordEmptyNominatimAnswerFails",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":"A"}]})",
     {{"/search", "[]"}},
     R"({"CMD":"GETCOORD","RES":"1","LAT":"0.000000","LON":"0.000000"})",
     {"/search?format=json&limit=1&q=T%2CA%2C%20"}},
    {"GetCoordKnownCoordinatesAloneAreNoSuccess",
     R"({"CMD":"GETCOORD","Address":[{"LAT":"50","LON":"-30,25"}]})",
     {},
     R"({"CMD":"GETCOORD","RES":"1","LAT":"50.000000","LON":"-30.250000"})",
     {}},
    {"GetCoordWalkEndsAtAnEmptyElement",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":"A"},{},{"CITY":"T","Address":"B"}]})",
     {{"/search", kPlaceA}},
     R"({"CMD":"GETCOORD","RES":"0","LAT":"50.100000","LON":"30.200000"})",
     {"/search?format=json&limit=1&q=T%2CA%2C%20"}},
    {"GetCoordWalkEndsAtANullStreet",
     R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":null}]})",
     {},
     R"({"CMD":"GETCOORD","RES":"1","LAT":"0.000000","LON":"0.000000"})",
     {}},
    {"GoogleLatitudeZeroFails",
     R"({"CMD":"GETCOORD","MAPPROVIDER":"GOOGLE","Address":[{"CITY":"T","Address":"A"}]})",
     {{"/maps/api/geocode/json", R"({"results":[{"geometry":{"location":{"lat":0,"lng":30.2}}}]})"}},
     R"({"CMD":"GETCOORD","RES":"1","LAT":"0.000000","LON":"0.000000"})",
     {"/maps/api/geocode/json?address=T%2CA%2C%20&sensor=false"}},
};

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyTable, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that must be turned down without a reply. There is no expected text, because the test
// demands the same outcome for every case.
struct RefusedCase {
    const char* name;
    const char* request;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// A type separate from ReplyTable, so that the refused requests form a suite with their own
// parameters and their own test body.
class RefusedTable : public MapLibraryTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refusal must show in three ways: the result is 0, no byte of the buffer changes, and no
// service is asked.
TEST_P(RefusedTable, ReturnsZeroAndLeavesTheBufferAlone) {
    // This rule matches every path, so a request that got through by mistake would receive a
    // usable place and not merely a 404.
    StartStub(ByRules({{"/", kPlaceA}}));
    char buffer[256];
    // Filled with a visible character because a zeroed buffer would hide a stray terminating zero.
    std::memset(buffer, '#', sizeof buffer);
    const char* request = GetParam().request;
    // The length handed over includes the terminating zero, as it does in CallLibrary.
    EXPECT_EQ(SharedEntry()(request, static_cast<int>(std::strlen(request) + 1), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
    EXPECT_TRUE(stub_->Targets().empty());
}

// Each text fails one of the checks in HandleRequest. The cases about the root and the command
// carry a filled address list where they can, so the list is not what gets them refused. Commands
// are compared with regard to case, which is why "getprice" counts as unknown. For GETCOORD an
// address that is null or an object is refused just like a missing one.
const RefusedCase kRefusedCases[] = {
    {"NotJson", "GETPRICE please"},
    {"EmptyText", ""},
    {"EmptyObject", "{}"},
    {"EmptyArray", "[]"},
    {"Null", "null"},
    {"ArrayRoot", R"([{"CMD":"GETPRICE","Address":[{"LAT":"1","LON":"2"}]}])"},
    {"StringRoot", R"("GETPRICE")"},
    {"NoCommand", R"({"Address":[{"LAT":"1","LON":"2"}]})"},
    {"EmptyCommand", R"({"CMD":"","Address":[{"LAT":"1","LON":"2"}]})"},
    {"UnknownCommand", R"({"CMD":"GETROUTE","Address":[{"LAT":"1","LON":"2"}]})"},
    {"CommandInLowerCase", R"({"CMD":"getprice","Address":[{"LAT":"1","LON":"2"}]})"},
    {"GetPriceWithoutAddress", R"({"CMD":"GETPRICE"})"},
    {"GetPriceWithEmptyAddress", R"({"CMD":"GETPRICE","Address":[]})"},
    {"GetCoordWithoutAddress", R"({"CMD":"GETCOORD"})"},
    {"GetCoordWithNullAddress", R"({"CMD":"GETCOORD","Address":null})"},
    {"GetCoordWithEmptyObjectAddress", R"({"CMD":"GETCOORD","Address":{}})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTable, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One address with known coordinates makes no request and gives the constant reply kNoRoute, so
// the exact size needed is known beforehand.
TEST_F(MapLibraryTest, ReplyNeverOverrunsTheCallersBuffer) {
    StartStub(ByRules({}));
    const std::string request = R"({"CMD":"GETPRICE","Address":[{"LAT":"50","LON":"30"}]})";
    const std::string reply = kNoRoute;
    // The reply needs one character more than its length, for the terminating zero.
    const int fits = static_cast<int>(reply.size() + 1);

    // The sizes announced to the library lie on both sides of the limit. One character too few
    // must give no reply at all, not a shortened one, and zero and negative sizes must be refused
    // too.
    struct {
        int size;
        bool written;
    } cases[] = {{fits, true}, {fits - 1, false}, {1, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The real buffer is 16 characters longer than the reply, more than any size announced, so
        // writing too far shows up as a changed "#" and not as damaged memory.
        std::vector<char> buffer(reply.size() + 16, '#');
        const int result =
            SharedEntry()(request.c_str(), static_cast<int>(request.size() + 1), buffer.data(), c.size);
        if (c.written) {
            EXPECT_EQ(result, static_cast<int>(reply.size()));
            EXPECT_EQ(std::string(buffer.data()), reply);
            // Everything behind the terminating zero must still be "#", which shows that the rest
            // of the buffer is not cleared either.
            EXPECT_EQ(std::string(buffer.begin() + fits, buffer.end()),
                      std::string(buffer.size() - fits, '#'));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '#'));
        }
    }
    char unused = '#';
    // A null buffer gives 0 even when a large size is announced for it, and so does a null
    // request.
    EXPECT_EQ(SharedEntry()(request.c_str(), 0, nullptr, 4096), 0);
    EXPECT_EQ(SharedEntry()(nullptr, 0, &unused, 1), 0);
}

TEST_F(MapLibraryTest, SilentServiceGivesFailureWithinTheTimeOut) {
    // The limits are cut to 300 ms here, so the two calls that have to run into them cost the test
    // little time.
    StartStub([](const std::string&) { return StubReply{200, "", true}; }, 300);
    const auto started = std::chrono::steady_clock::now();
    const Answer coord = Call(R"({"CMD":"GETCOORD","Address":[{"CITY":"T","Address":"A"}]})");
    // Both points are known, so this call waits on the routing service, as the one before it waits
    // on the geocoder. Together they account for the two targets checked below.
    const Answer price = Call(std::string(R"({"CMD":"GETPRICE","Address":)") + kKnownPair + "}");
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(coord.text, R"({"CMD":"GETCOORD","RES":"1","LAT":"0.000000","LON":"0.000000"})");
    EXPECT_EQ(price.text, kNoRoute);
    EXPECT_EQ(stub_->Targets().size(), 2u);
    // Only a guard against waiting for ever: the HTTP client's own default never gives up.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

// Each thread's addresses carry its number; the stub derives coordinates and route from
// what it is asked, so an answer mixed up with another thread's shows a wrong number.
TEST_F(MapLibraryTest, EightThreadsEachGetTheirOwnAnswer) {
    // The handler keeps no state of its own: everything it answers comes from the target, so it
    // does not matter in which order the threads' requests arrive.
    StartStub([](const std::string& target) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // keeps the calls overlapping
        int n = 0;
        // The number is read up to the "%" of the encoded comma, so "City3%2CStart" gives n = 3.
        if (std::sscanf(target.c_str(), "/search?format=json&limit=1&q=City%d", &n) == 1) {
            const bool start = target.find("Start") != std::string::npos;
            char body[128];
            // For n = 3 both addresses get latitude 13.5, while the longitude is 23.25 for the
            // start and 43.25 for the end.
            std::snprintf(body, sizeof body, R"([{"lat":"%d.5","lon":"%d.25","class":"place"}])", 10 + n,
                          start ? 20 + n : 40 + n);
            return StubReply{200, body, false};
        }
        double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
        // The target has longitude before latitude, hence the order of the variables. All four
        // numbers must be read for the request to count as a route.
        if (std::sscanf(target.c_str(), "/route/v1/driving/%lf,%lf;%lf,%lf", &lon1, &lat1, &lon2, &lat2) ==
            4) {
            char body[128];
            // The distance comes from the first point and the duration from the second, so the
            // reply depends on both lookups. For thread 3 these are 13500 metres and 43.25
            // seconds.
            std::snprintf(body, sizeof body, R"({"code":"Ok","routes":[{"distance":%.1f,"duration":%.2f}]})",
                          lat1 * 1000, lon2);
            return StubReply{200, body, false};
        }
        return StubReply{404, "", false};
    });

    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    // Holds every thread until all eight have arrived, so that their first calls start together.
    std::latch start(kThreads);
    // Sized before the threads start and not resized later. Each thread writes only its own slots,
    // t * kRounds + r, so no lock is needed; thread 2 in round 1 uses slot 7.
    std::vector<std::string> answers(kThreads * kRounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. What
        // is captured by reference stays alive until they are joined.
        threads.emplace_back([&, t] {
            const std::string request = "{\"CMD\":\"GETPRICE\",\"Address\":[{\"CITY\":\"City" +
                                        std::to_string(t) +
                                        "\",\"Address\":\"Start\",\"House\":\"1\"},{\"CITY\":\"City" +
                                        std::to_string(t) + "\",\"Address\":\"End\",\"House\":\"2\"}]}";
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r)
                answers[t * kRounds + r] = CallLibrary(SharedEntry(), request).text;
        });
    }
    // Joining comes before the answers are read, so that every write to them is finished and
    // visible here.
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        char expected[128];
        // Follows the stub's arithmetic: thread 3 must see LENGTH "13.500000" and TIME "43.250000"
        // in every round.
        std::snprintf(expected, sizeof expected,
                      R"({"CMD":"GETPRICE","RES":"0","LENGTH":"%d.500000","TIME":"%d.250000"})", 10 + t,
                      40 + t);
        for (int r = 0; r < kRounds; ++r) EXPECT_EQ(answers[t * kRounds + r], expected) << "thread " << t;
    }
    // Each call makes two lookups and one route request, so 8 threads with 3 rounds make 72
    // requests; a repeated or dropped one would change the count.
    EXPECT_EQ(stub_->Targets().size(), static_cast<std::size_t>(kThreads * kRounds * 3));
}

}  // namespace
}  // namespace cartograph_test
