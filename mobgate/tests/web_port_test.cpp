// The passengers' web port of a drivers' server running in this process on the demo
// database of either backend, with passengers' applications on loopback.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <json/json.h>

#include "database/testsupport/stub_http_server.h"
#include "mobgate/frame/stat_port.h"
#include "mobgate/tests/server_fixture.h"
#include "mobgate/web/web_server.h"

namespace mobgate::testing {
namespace {

namespace db = dorvik::db;
using Client = dorvik::test::LineClient;

// The demo's passengers.
const char kPavel[] = "89035551717";
const char kPavelWord[] = "481516";
const char kOlga[] = "89035552828";
const char kOlgaWord[] = "234200";

std::string AuthLine(const std::string& phone, const std::string& word) {
    return "{\"CMD\":\"AUTH\",\"ACC\":\"" + phone + "\",\"PWD\":\"" + word + "\"}";
}

std::string AuthReply(const char* res) {
    return std::string("{   \"CMD\" : \"AUTH\",   \"RES\" : \"") + res + "\"}";
}

Json::Value Parsed(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

class WebPortTest : public ServerFixture {
  protected:
    // Starts the server with the web port on a free port; `prepare` changes the demo first.
    template <class Prepare>
    void StartWeb(Prepare prepare) {
        StartServer([&] {
            webPort = dorvik::test::FreeLoopbackPort();
            Sql("UPDATE PROPERTIES SET WEB_TCP_PORT = " + std::to_string(webPort));
            prepare();
        });
        ASSERT_TRUE(WaitUntil([] { return Web().BoundPort() != 0; }));
        ASSERT_EQ(Web().BoundPort(), webPort);
        Reloaded();
    }
    void StartWeb() {
        StartWeb([] {});
    }
    // Two more settings ticks have passed: what the database held before is in the caches.
    void Reloaded() {
        Written();
        const int now = Server().SettingsPasses();
        ASSERT_TRUE(WaitUntil([now] { return Server().SettingsPasses() >= now + 2; }));
    }
    std::unique_ptr<Client> Passenger() {
        auto c = std::make_unique<Client>(webPort);
        EXPECT_TRUE(c->connected());
        return c;
    }
    std::string Ask(Client& c, const std::string& line) {
        c.Line(line);
        return c.ReadLine(5000);
    }
    std::unique_ptr<Client> LoggedInPassenger(const std::string& phone, const std::string& word) {
        auto c = Passenger();
        EXPECT_EQ(Ask(*c, AuthLine(phone, word)), AuthReply("0"));
        return c;
    }
    void SetUp() override { DORVIK_REQUIRE_BACKEND(GetParam()); }

    int webPort = 0;
};

TEST_P(WebPortTest, AnswersKeepAliveAndLogsInInTheWriterForm) {
    StartWeb();
    auto c = Passenger();
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    EXPECT_EQ(Ask(*c, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    // Commands that need a log-in are answered now.
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    // Two lines in one packet, the first cut in two segments: answered in order.
    c->Send("{\"CMD\":\"NO");
    c->Send("OP\"}\r\n{\"CMD\":\"GETREQI\"}\r\n");
    EXPECT_EQ(c->ReadLine(5000), "{\"CMD\":\"NOOP\"}");
    EXPECT_EQ(c->ReadLine(5000), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    EXPECT_TRUE(c->Quiet());
}

struct RefusalCase {
    const char* name;
    std::string line;
    std::string reply;  // empty: none
};

const RefusalCase kRefusals[] = {
    {"ShortLine", "{}", ""},
    {"NoCommand", "{ }  ", ""},
    {"NotJson", "CMD=NOOP please", ""},
    {"NotAnObject", "[1, 2, 3]", ""},
    {"CommandInLowerCase", "{\"CMD\":\"noop\"}", "{   \"CMD\" : \"ERROR\",   \"RES\" : \"1\"}"},
    {"UnknownCommand", "{\"CMD\":\"FLY\"}", "{   \"CMD\" : \"ERROR\",   \"RES\" : \"1\"}"},
    {"LoginNeeded", "{\"CMD\":\"GETREQI\"}", ""},
    {"AuthWithoutPassword", "{\"CMD\":\"AUTH\",\"ACC\":\"89035551717\"}", AuthReply("1")},
    {"AuthUnknownPhone", AuthLine("89990000000", "1"), AuthReply("2")},
    {"AuthWrongPassword", AuthLine(kPavel, "481517"), AuthReply("3")},
    // A number of the black list is no account, whatever it once had.
    {"AuthBlackListed", AuthLine("5551234", "1"), AuthReply("2")},
    // An array where a text is read reads as nothing.
    {"AuthPhoneAsArray", "{\"CMD\":\"AUTH\",\"ACC\":[\"89035551717\"],\"PWD\":\"481516\"}", AuthReply("1")},
    {"CommandAsNumber", "{\"CMD\":5}", ""},
    {"DeeplyNested", "{\"CMD\":\"NOOP\",\"X\":" + std::string(5000, '[') + std::string(5000, ']') + "}", ""},
};

class WebRefusalTest : public WebPortTest {};

TEST_P(WebRefusalTest, EachRefusalClosesOnlyItsOwnConnectionAfterItsReply) {
    StartWeb();
    auto other = LoggedInPassenger(kOlga, kOlgaWord);
    for (const RefusalCase& r : kRefusals) {
        SCOPED_TRACE(r.name);
        auto c = Passenger();
        c->Line(r.line);
        EXPECT_EQ(c->ReadLine(3000), r.reply);
        EXPECT_TRUE(c->Closed(3000));
    }
    // The logged-in passenger next door was served throughout.
    EXPECT_EQ(Ask(*other, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
}

TEST_P(WebPortTest, ANumberWhereAPasswordIsReadIsItsDigits) {
    StartWeb();
    auto c = Passenger();
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"AUTH\",\"ACC\":\"89035551717\",\"PWD\":481516}"), AuthReply("0"));
}

TEST_P(WebPortTest, ASecondLoginTakesTheAccountOverAndTheFirstIsRefused) {
    StartWeb();
    auto first = LoggedInPassenger(kPavel, kPavelWord);
    auto second = LoggedInPassenger(kPavel, kPavelWord);
    first->Line("{\"CMD\":\"GETREQI\"}");
    EXPECT_TRUE(first->Closed(3000));
    EXPECT_EQ(Ask(*second, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    // Client type 6 unless told: no order pushes for it.
    Step([](k_mobgate&) {
        const WebClientRecord* c = Web().FindWebClientByPhone(kPavel);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClientType, 6);
        EXPECT_FALSE(TKelvorWeb::IsOrderPushClientType(c->ClientType));
    });
}

TEST_P(WebPortTest, GetCodeQueuesTheCodeBySmsAndTheCodeLogsIn) {
    StartWeb();
    auto c = Passenger();
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETCODE\",\"ACC\":\"\"}"), "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"1\"}");
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETCODE\",\"ACC\":\"89167770011\",\"GeoRegion\":\"2\"}"),
              "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"0\"}");
    Written();
    // The code waits beside the password until it logs in.
    const std::string word = Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '89167770011'");
    ASSERT_EQ(word.size(), 6u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST WHERE NUMTEL = '89167770011' AND Word1 IS NULL"), 1);
    EXPECT_EQ(Scalar("SELECT sGeoRegionFrom FROM BLACKLIST WHERE NUMTEL = '89167770011'"), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SMS WHERE Phone = '89167770011' AND SmsState = 2 AND InOut = 1"),
              1);
    EXPECT_EQ(Text("SELECT SmsText FROM SMS WHERE Phone = '89167770011'"), "Код для входа: " + word);

    // A known number gets a new code; its password stays until the code is used.
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETCODE\",\"ACC\":\"89035551717\"}"),
              "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"0\"}");
    Written();
    const std::string pavel = Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '89035551717'");
    EXPECT_EQ(Text("SELECT Word1 FROM BLACKLIST WHERE NUMTEL = '89035551717'"), kPavelWord);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST WHERE NUMTEL = '89035551717'"), 1);
    EXPECT_EQ(Scalar("SELECT sGeoRegionFrom FROM BLACKLIST WHERE NUMTEL = '89035551717'"), 1);
    Reloaded();
    EXPECT_EQ(Ask(*Passenger(), AuthLine("89167770011", word)), AuthReply("0"));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    // The code logs in and becomes the password, here and in the database.
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, pavel)), AuthReply("0"));
    Written();
    EXPECT_EQ(Text("SELECT Word1 FROM BLACKLIST WHERE NUMTEL = '89035551717'"), pavel);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST WHERE NUMTEL = '89035551717' AND WEBCode IS NULL"), 1);
    Reloaded();
    if (pavel != kPavelWord) {
        EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("3"));
    }
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, pavel)), AuthReply("0"));
}

TEST_P(WebPortTest, PropertiesComeInKeyOrderFromTheSettingsRow) {
    StartWeb([&] {
        Sql("UPDATE PROPERTIES SET WEBDriverPhotoView = 0, JPortPhotoServer = 4988, JSaveGPSPeriod = 15, "
            "SINGLE_CITY_NAME = 'Town', WEBDriverConfirmTimer = 40");
    });
    const std::string reply = Ask(*Passenger(), "{\"CMD\":\"PROP\"}");
    const Json::Value p = Parsed(reply);
    EXPECT_EQ(p["CMD"].asString(), "PROP");
    EXPECT_EQ(p["SERVERVERSION"].asString(), "2.0.0");
    EXPECT_EQ(p["WEBPPS"].asString(), "0");  // photos off: no port
    EXPECT_EQ(p["WEBDPV"].asString(), "0");
    EXPECT_EQ(p["GPSINTERVAL"].asString(), "15");
    EXPECT_EQ(p["WEBDCT"].asString(), "40");
    EXPECT_EQ(p["SINGLECITYNAME"].asString(), "Town");
    EXPECT_EQ(p["WEB_CALC_PRICE_TYPE"].asString(), "1");
    EXPECT_EQ(p["REQI"].asString(), "1");
    EXPECT_EQ(p.getMemberNames().size(), 20u);
    // The writer form: members sorted by key, each after three blanks.
    EXPECT_EQ(reply.rfind("{   \"CMD\" : \"PROP\",   \"DRIVERSVIEW\" : ", 0), 0u) << reply;
}

TEST_P(WebPortTest, CitiesWithTheirTaxiServicesInBothCityModes) {
    StartWeb([&] { Sql("UPDATE PROPERTIES SET IsSingleCity = 0, SINGLE_CITY_NAME = 'Город \"N\"'"); });
    auto c = Passenger();
    const Json::Value regions = Parsed(Ask(*c, "{\"CMD\":\"GETCITY\"}"));
    ASSERT_EQ(regions["CITIES"].size(), 2u);
    EXPECT_EQ(regions["CITIES"][0]["Заречный"].asInt(), 2);
    EXPECT_EQ(regions["CITIES"][1]["Центральный"].asInt(), 1);
    ASSERT_EQ(regions["CITIESX"].size(), 2u);
    EXPECT_EQ(regions["CITIESX"][0]["KEY"].asString(), "2");
    EXPECT_EQ(regions["CITIESX"][0]["NAME"].asString(), "Заречный");
    ASSERT_EQ(regions["CITIESX"][0]["LPSrc"].size(), 1u);
    EXPECT_EQ(regions["CITIESX"][0]["LPSrc"][0]["LPSrc"].asString(), "1");
    EXPECT_EQ(regions["CITIESX"][0]["LPSrc"][0]["WEBPhone"].asString(), "88005553535");

    // A taxi service unlinked from a region leaves that region's list on the next reload.
    Sql("DELETE FROM LPSrcGeoLink WHERE GeoRegion = 2");
    Sql("UPDATE PROPERTIES SET IsSingleCity = 1");
    Reloaded();
    // One city under the single-city name (escaped), holding every taxi service.
    const std::string single = Ask(*c, "{\"CMD\":\"GETCITY\"}");
    const Json::Value one = Parsed(single);
    ASSERT_EQ(one["CITIES"].size(), 1u);
    EXPECT_EQ(one["CITIES"][0]["Город \"N\""].asInt(), 0);
    ASSERT_EQ(one["CITIESX"].size(), 1u);
    EXPECT_EQ(one["CITIESX"][0]["KEY"].asString(), "0");
    EXPECT_EQ(one["CITIESX"][0]["LPSrc"].size(), 1u);
    EXPECT_EQ(single.rfind("{\"CMD\":\"GETCITY\",\"CITIES\":[", 0), 0u);
}

TEST_P(WebPortTest, StreetsByTheirBeginningInAnyCase) {
    StartWeb();
    auto c = Passenger();
    // Lower-case Cyrillic finds the street; its two rows (two zones) give one name.
    Json::Value s = Parsed(Ask(*c, "{\"CMD\":\"GETS\",\"STREET\":\"мир\"}"));
    EXPECT_EQ(s["CMD"].asString(), "GETS");
    ASSERT_EQ(s["STREETS"].size(), 1u);
    EXPECT_EQ(s["STREETS"][0].asString(), "Мира пр.");
    // The region narrows; COUNT 0 still lists one name.
    s = Parsed(Ask(*c, "{\"CMD\":\"GETS\",\"STREET\":\"\",\"GEO\":\"2\",\"COUNT\":\"0\"}"));
    ASSERT_EQ(s["STREETS"].size(), 1u);
    EXPECT_EQ(s["STREETS"][0].asString(), "Мира пр.");
    s = Parsed(Ask(*c, "{\"CMD\":\"GETS\",\"STREET\":\"ЛЕН\",\"GEO\":\"2\"}"));
    EXPECT_TRUE(s["STREETS"].isArray());
    EXPECT_EQ(s["STREETS"].size(), 0u);
    // Every distinct name of the list without a beginning.
    s = Parsed(Ask(*c, "{\"CMD\":\"GETS\"}"));
    EXPECT_EQ(s["STREETS"].size(), Scalar("SELECT COUNT(DISTINCT NAME_STREET) FROM COD_STREET"));
}

TEST_P(WebPortTest, RequirementKindsWhenTheyAreOffered) {
    StartWeb([&] { Sql("UPDATE PROPERTIES SET isLoadDriversFromTask = 1"); });
    auto c = LoggedInPassenger(kPavel, kPavelWord);
    const Json::Value r = Parsed(Ask(*c, "{\"CMD\":\"GETREQI\"}"));
    ASSERT_EQ(r["REQI"].size(), static_cast<unsigned>(Scalar("SELECT COUNT(*) FROM CarRequirements")));
    bool range = false;
    for (const auto& k : r["REQI"]) {
        EXPECT_FALSE(k["NAME"].asString().empty());
        if (k["NAME"].asString() == "Количество мест")
            range = k["ISVALUE"].asString() == "1";
    }
    EXPECT_TRUE(range);
}

TEST_P(WebPortTest, DeletedOrBlackListedAccountsAreLoggedOutAndStayOut) {
    StartWeb();
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    auto olga = LoggedInPassenger(kOlga, kOlgaWord);
    conn->exec("DELETE FROM BLACKLIST WHERE NUMTEL = ?", {db::Value(kPavel)});
    conn->exec("UPDATE BLACKLIST SET isBlackList = 1, UpdateDate = ? WHERE NUMTEL = ?",
               {db::Value(db::Now()), db::Value(kOlga)});
    Reloaded();
    pavel->Line("{\"CMD\":\"GETREQI\"}");
    EXPECT_TRUE(pavel->Closed(3000));
    olga->Line("{\"CMD\":\"GETREQI\"}");
    EXPECT_TRUE(olga->Closed(3000));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("2"));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kOlga, kOlgaWord)), AuthReply("2"));

    // Taken off the black list, the account logs in again.
    conn->exec("UPDATE BLACKLIST SET isBlackList = 0, UpdateDate = ? WHERE NUMTEL = ?",
               {db::Value(db::Now()), db::Value(kOlga)});
    Reloaded();
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
}

TEST_P(WebPortTest, AnUnchangedAccountStaysLoggedInAcrossReloadsAndAnEditedOneLogsInAgain) {
    StartWeb();
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    conn->exec("UPDATE BLACKLIST SET UpdateDate = ? WHERE NUMTEL = ?",
               {db::Value(db::Now()), db::Value(kPavel)});
    Reloaded();
    EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    conn->exec("UPDATE BLACKLIST SET Word1 = '999000', UpdateDate = ? WHERE NUMTEL = ?",
               {db::Value(db::Now()), db::Value(kPavel)});
    Reloaded();
    pavel->Line("{\"CMD\":\"GETREQI\"}");
    EXPECT_TRUE(pavel->Closed(3000));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, "999000")), AuthReply("0"));
}

TEST_P(WebPortTest, APriceArrivesWithoutAnotherLineAndTariffsAreListed) {
    StartWeb([&] {
        Sql("UPDATE Rates SET base_price = 50 WHERE UniKey = 1");
        Sql("UPDATE ZONERANGE SET Price = 1.3 WHERE ZoneFrom = 3 AND ZoneTo = 4");
    });
    auto c = LoggedInPassenger(kOlga, kOlgaWord);
    // Mira 7 lies by the embankment (zone 3, surcharge 20), Mira 16 at the market (zone 4):
    // 50 x 1.3 + 0 + 20.
    c->Line(
        "{\"CMD\":\"GETPRICE\",\"LPSRC\":\"1\",\"Address\":[{\"Address\":\"Мира пр.\",\"House\":\"7\"},"
        "{\"Address\":\"мира пр.\",\"House\":\"16\"}]}");
    const std::string currency =
        Text("SELECT M.MeasureName FROM PROPERTIES P JOIN Measure M ON M.UniKey = P.NationalCurrency");
    EXPECT_EQ(c->ReadLine(5000), "{\"CMD\":\"GETPRICE\",\"PRICE\":\"85.00" +
                                     (currency == "<none>" ? "" : currency) + "\",\"RES\":\"0\"}");

    const Json::Value rates = Parsed(Ask(*c, "{\"CMD\":\"GETRATES\",\"LPSRC\":\"1\"}"));
    ASSERT_EQ(rates["RATES"].size(), 2u);
    EXPECT_EQ(rates["RATES"][0]["KEY"].asString(), "1");
    EXPECT_EQ(rates["RATES"][0]["RNW"].asString(), "Городской");
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETRATES\",\"LPSRC\":\"7\"}"), "{\"CMD\":\"GETRATES\",\"RATES\":[]}");
    // A tariff unlinked on the desktop leaves the list without a restart.
    Sql("DELETE FROM LPSrcRateLink WHERE LPSrc = 1 AND Rate = 1");
    Reloaded();
    const Json::Value left = Parsed(Ask(*c, "{\"CMD\":\"GETRATES\",\"LPSRC\":\"1\"}"));
    ASSERT_EQ(left["RATES"].size(), 1u);
    EXPECT_EQ(left["RATES"][0]["KEY"].asString(), "2");
}

// A copy of the map library in a folder of its own, its settings file pointing at a stub.
class MapLibraryCopy {
  public:
    explicit MapLibraryCopy(const std::string& baseUrl) {
        folder_ = std::filesystem::temp_directory_path() / ("web-map-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(K_CARTOGRAPH_PATH, folder_ / "libk_cartograph.so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(folder_ / "k_cartograph.ini") << "[services]\r\nNominatimURL=" << baseUrl
                                                    << "\r\nosrmurl=" << baseUrl << "\r\nTimeoutMs=5000\r\n";
    }
    ~MapLibraryCopy() { std::filesystem::remove_all(folder_); }
    std::string Path() const { return (folder_ / "libk_cartograph.so").string(); }

  private:
    std::filesystem::path folder_;
};

TEST_P(WebPortTest, RoutePricesMeasuredByTheMapLibrary) {
    dorvik::test::StubHttpServer stub([](const std::string& target) {
        if (target.find("/route/") != std::string::npos)
            return dorvik::test::StubReply{
                200, R"({"code":"Ok","routes":[{"distance":12500,"duration":900}]})", false};
        return dorvik::test::StubReply{404, "", false};
    });
    MapLibraryCopy library(stub.BaseUrl());
    Web().MapLibraryPath = library.Path();
    StartWeb([&] {
        Sql("UPDATE PROPERTIES SET WEB_CALC_PRICE_TYPE = 3");
        Sql("UPDATE Rates SET KmIncluded = 2, OneKmHourPrice = 10, PriceLanding = 50, isAddMinPrice = 0, "
            "MinHourPrice = 100 WHERE UniKey = 1");
    });
    Web().MapLibraryPath.clear();
    const std::string currency =
        Text("SELECT M.MeasureName FROM PROPERTIES P JOIN Measure M ON M.UniKey = P.NationalCurrency");
    auto c = Passenger();
    c->Line(
        "{\"CMD\":\"GETPRICE\",\"RATE\":\"1\",\"Address\":[{\"LAT\":\"50\",\"LON\":\"30\"},{\"LAT\":\"51\","
        "\"LON\":\"31\"}]}");
    EXPECT_EQ(c->ReadLine(5000), "{\"CMD\":\"GETPRICE\",\"PRICE\":\"155.00" +
                                     (currency == "<none>" ? "" : currency) + "\",\"RES\":\"0\"}");
    ASSERT_FALSE(stub.Targets().empty());
    EXPECT_EQ(stub.Targets().back().rfind("/route/v1/driving/30.000000,50.000000;31.000000,51.000000", 0),
              0u);
}

TEST_P(WebPortTest, BadInputLeavesPassengersAndDriversServed) {
    StartWeb();
    auto driver = LoggedIn("ivanov", "1111");
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    // The flooder has an address of his own: the port caps each address's connections.
    {
        Client flood(webPort, "127.0.0.3");
        flood.Send(std::string(1 << 20, 'x'));
        EXPECT_TRUE(flood.Closed(5000));
    }
    for (int i = 0; i < 2000; ++i) {
        Client dropped(webPort, "127.0.0.3");
        if (i % 2 == 0)
            dropped.Send("{\"CMD\":\"NO");
    }
    EXPECT_EQ(Ask(*Passenger(), "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    EXPECT_TRUE(Sync(*driver).size() < 1000);
}

std::string CodeReply(const char* res) {
    return std::string("{   \"CMD\" : \"GETCODE\",   \"RES\" : \"") + res + "\"}";
}

// A code asked for a number from an address of the loopback network.
std::string AskCode(int port, const std::string& phone, const char* source = nullptr) {
    Client c(port, source);
    c.Line("{\"CMD\":\"GETCODE\",\"ACC\":\"" + phone + "\"}");
    return c.ReadLine(5000);
}

TEST_P(WebPortTest, CodesAreBoundedPerPhoneAndPerAddressAndNoRowIsMadeForANonNumber) {
    StartWeb([&] { Sql("UPDATE PROPERTIES SET WEBCodeAddressLimit = 0"); });
    FreezeClock();
    const long long accounts = Scalar("SELECT COUNT(*) FROM BLACKLIST");
    const long long messages = Scalar("SELECT COUNT(*) FROM SMS");
    // The demo office writes numbers as 8 and ten digits, or +7 and ten digits.
    for (const char* acc :
         {"12ab5678901", "8916", "+7 916 123-45-67", "891612345670", "79161234560", "'; DROP"})
        EXPECT_EQ(AskCode(webPort, acc), CodeReply("1")) << acc;
    // A number of no office form that the directory holds in another form gets its code there.
    EXPECT_EQ(AskCode(webPort, "79161234567"), CodeReply("0")) << "the demo's 89161234567";
    // One phone: a code a minute at most, five in a day.
    const std::string phone = "89167770012";
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("0"));
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("1"));
    for (int i = 0; i < 4; ++i) {
        Advance(61);
        EXPECT_EQ(AskCode(webPort, phone), CodeReply("0")) << i;
    }
    Advance(61);
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("1"));
    Reloaded();
    Advance(24 * 3600);
    // Each written form of the number shares its allowance and its account.
    EXPECT_EQ(AskCode(webPort, "+79167770012"), CodeReply("0")) << "the international form";
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("1")) << "the same number a moment later";
    Advance(61);
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("0")) << "a new day";
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST"), accounts + 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SMS"), messages + 8);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SMS WHERE Phone = '89161234567'"), 1);

    // One address: so many codes an hour, whatever the numbers; another address is not held.
    Sql("UPDATE PROPERTIES SET WEBCodeAddressLimit = 3");
    Reloaded();
    Advance(3600);
    for (const char* acc : {"89165550001", "89165550002", "89165550003"})
        EXPECT_EQ(AskCode(webPort, acc), CodeReply("0"));
    EXPECT_EQ(AskCode(webPort, "89165550004"), CodeReply("1"));
    EXPECT_EQ(AskCode(webPort, "89165550004", "127.0.0.2"), CodeReply("0"));
    Advance(3600);
    EXPECT_EQ(AskCode(webPort, "89165550005"), CodeReply("0"));
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST"), accounts + 6);
}

TEST_P(WebPortTest, FailedLoginsLockTheAccountAndTheAddressForAGrowingTime) {
    StartWeb();
    FreezeClock();
    // Five wrong words lock the account: even its own word is refused meanwhile, with RES 4.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, "000000")), AuthReply("3")) << i;
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("4"));
    // Another passenger at the same address is served.
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
    Advance(301);
    // The owner logs in once the lock is over, and that clears the count.
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, "111111")), AuthReply("3")) << i;
    Advance(301);
    // One more failure after a lock doubles the next one.
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, "222222")), AuthReply("3"));
    Advance(301);
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("4"));
    Advance(300);
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kPavel, kPavelWord)), AuthReply("0"));

    // An address that tries many numbers is locked for every account; others are not.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Ask(*std::make_unique<Client>(webPort, "127.0.0.3"),
                      AuthLine("8999000000" + std::to_string(i % 10), "1")),
                  AuthReply("2"))
            << i;
    EXPECT_EQ(Ask(*std::make_unique<Client>(webPort, "127.0.0.3"), AuthLine(kOlga, kOlgaWord)),
              AuthReply("4"));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
    const std::string log = LogText();
    EXPECT_NE(log.find("WEBCommand: AUTH " + std::string(kOlga) + " locked 127.0.0.3"), std::string::npos);
}

TEST_P(WebPortTest, AnHonestPassengerGetsHisCodeLogsInAndIsServed) {
    StartWeb();
    FreezeClock();
    const std::string phone = "89167770033";
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("0"));
    Written();
    const std::string first = Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '" + phone + "'");
    Reloaded();
    // A typing error or two changes nothing for him.
    EXPECT_EQ(Ask(*Passenger(), AuthLine(phone, "x" + first)), AuthReply("3"));
    EXPECT_EQ(Ask(*Passenger(), AuthLine(phone, first + "0")), AuthReply("3"));
    auto c = LoggedInPassenger(phone, first);
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    // A lost code: a new one a minute later, and it logs in.
    Advance(61);
    EXPECT_EQ(AskCode(webPort, phone), CodeReply("0"));
    Written();
    const std::string second = Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '" + phone + "'");
    Reloaded();
    LoggedInPassenger(phone, second);
}

TEST_P(WebPortTest, RoutePricesAreBoundedPerPassengerAndTheMapServiceIsNotAsked) {
    std::atomic<int> routes{0};
    dorvik::test::StubHttpServer stub([&routes](const std::string& target) {
        if (target.find("/route/") == std::string::npos)
            return dorvik::test::StubReply{404, "", false};
        ++routes;
        return dorvik::test::StubReply{200, R"({"code":"Ok","routes":[{"distance":12500,"duration":900}]})",
                                       false};
    });
    MapLibraryCopy library(stub.BaseUrl());
    Web().MapLibraryPath = library.Path();
    StartWeb([&] { Sql("UPDATE PROPERTIES SET WEB_CALC_PRICE_TYPE = 3, WEBRoutePriceLimit = 3"); });
    Web().MapLibraryPath.clear();
    FreezeClock();
    const std::string route =
        "{\"CMD\":\"GETPRICE\",\"RATE\":\"1\",\"Address\":[{\"LAT\":\"50\",\"LON\":\"30\"},"
        "{\"LAT\":\"51\",\"LON\":\"31\"}]}";
    auto anonymous = Passenger();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Ask(*anonymous, route).find("\"RES\":\"0\""), std::string::npos) << i;
    EXPECT_EQ(routes, 3);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Ask(*anonymous, route), "{\"CMD\":\"GETPRICE\",\"PRICE\":\"0\",\"RES\":\"1\"}");
    EXPECT_EQ(routes, 3) << "no route measured past the limit";
    // A passenger who logged in has an allowance of his own, and the minute passes.
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    EXPECT_NE(Ask(*pavel, route).find("\"RES\":\"0\""), std::string::npos);
    Advance(60);
    EXPECT_NE(Ask(*anonymous, route).find("\"RES\":\"0\""), std::string::npos);
    EXPECT_EQ(routes, 5);
    // One log line for the minute's refusals, not one each.
    const std::string log = LogText();
    const std::string refusal = "WEB: GETPRICE route prices of the minute are spent 127.0.0.1";
    EXPECT_NE(log.find(refusal), std::string::npos);
    EXPECT_EQ(log.find(refusal, log.find(refusal) + 1), std::string::npos);
}

TEST_P(WebPortTest, ThePortTakesNoMoreConnectionsThanItsLimitAndDriversStillComeIn) {
    StartWeb([&] { Sql("UPDATE PROPERTIES SET WEBMaxConnections = 4"); });
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(Passenger());
        EXPECT_EQ(Ask(*held.back(), "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}") << i;
    }
    auto refused = Passenger();
    EXPECT_TRUE(refused->Closed(5000));
    LoggedIn("ivanov", "1111");
    held.pop_back();
    ASSERT_TRUE(WaitUntil([] { return Web().ConnectionCount() == 4; }));
    EXPECT_EQ(Ask(*Passenger(), "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    EXPECT_NE(LogText().find("SOCKET: 4 connections already, 1 refused, the last from 127.0.0.1"),
              std::string::npos);
}

// A client that pipelines keep-alives without reading is closed, again and again as it
// comes back (as a flooder when its lines outrun the main worker thread, as a reader that
// does not read otherwise), while passengers and drivers are answered all along.
TEST_P(WebPortTest, AFlooderIsClosedWhileOtherPassengersAndDriversAreAnswered) {
    StartWeb();
    auto driver = LoggedIn("ivanov", "1111");
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    std::atomic<bool> stop{false};
    std::atomic<int> closedFlooders{0};
    std::thread flooder([&] {
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += "{\"CMD\":\"NOOP\"}\r\n";
        while (!stop) {
            Client c(webPort);
            timeval t{1, 0};
            const int fd = c.fd();
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
            while (!stop && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            }
            if (!stop)
                ++closedFlooders;
        }
    });
    std::vector<double> passengerMs, driverMs;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 50 || (closedFlooders < 2 && std::chrono::steady_clock::now() < end); ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(Ask(*pavel, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}") << i;
        auto t1 = std::chrono::steady_clock::now();
        ASSERT_TRUE(Sync(*driver).size() < 1000);
        auto t2 = std::chrono::steady_clock::now();
        passengerMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        driverMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    stop = true;
    flooder.join();
    EXPECT_GE(closedFlooders, 2);
    const std::string log = LogText();
    EXPECT_TRUE(log.find("connection closed as a flooder 127.0.0.1") != std::string::npos ||
                log.find("bytes waiting, connection closed 127.0.0.1") != std::string::npos);
    std::sort(passengerMs.begin(), passengerMs.end());
    std::sort(driverMs.begin(), driverMs.end());
    RecordProperty("passenger_round_trip_median_ms", std::to_string(passengerMs[passengerMs.size() / 2]));
    RecordProperty("passenger_round_trip_max_ms", std::to_string(passengerMs.back()));
    RecordProperty("driver_round_trip_median_ms", std::to_string(driverMs[driverMs.size() / 2]));
    RecordProperty("driver_round_trip_max_ms", std::to_string(driverMs.back()));
}

// Strangers flooding the passengers' port with lines that are no requests: each one is a
// line of the day log, so a few a second are written for each address and then one line
// with the count of the rest; the honest passenger logs in and is served after it.
TEST_P(WebPortTest, AFlooderLeavesAFewLogLinesASecondAndTheCountOfTheRest) {
    StartWeb();
    sk::ResetLimitedLog();  // counts of earlier tests' lines from these addresses are theirs
    const std::size_t before = LogText().size();
    std::vector<std::thread> flooders;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        flooders.emplace_back([&, from] {
            for (int i = 0; i < 500; ++i) {
                Client c(webPort, from);
                c.Line("not json " + std::to_string(i));
                c.Closed(5000);
            }
        });
    }
    for (auto& t : flooders) t.join();
    std::map<std::string, int> perSecond;
    long long written = 0, leftOut = 0;
    auto count = [&] {
        const std::string log = LogText().substr(before);
        perSecond.clear();
        written = leftOut = 0;
        for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = log.substr(at, end - at);
            if (line.size() < 20)
                continue;  // the rest of a text with a line break inside
            const std::string text = line.substr(20);
            if (text == "WEB Command: parse json fail.") {
                ++perSecond[line.substr(0, 19)];
                ++written;
            } else if (text.rfind("WEB Command: parse json fail. from ", 0) == 0) {
                leftOut += std::stoll(text.substr(text.rfind(": ") + 2));
            }
        }
        return written + leftOut;
    };
    // The count of the last second is written once it is over: every line is written or
    // counted.
    EXPECT_TRUE(WaitUntil([&] { return count() == 1000; }))
        << written << " written, " << leftOut << " left out";
    EXPECT_GT(leftOut, 500);
    // Two addresses, five a second each (one more where the second turned between the
    // count and the stamp).
    for (const auto& [stamp, n] : perSecond) EXPECT_LE(n, 2 * (sk::kLimitedPerAddress + 1)) << stamp;
    auto pavel = LoggedInPassenger(kPavel, kPavelWord);
    EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
}

// The drivers' port, the statistics port and the passengers' port each get a line that a
// JSON reader could only follow a thousand levels deep, at every log level (the most
// talkative one masks secrets of the lines it writes): the line's connection ends, and the
// port serves the next peer.
class HostilePortsTest : public WebPortTest {
  protected:
    void Configure(IniSettings& s) override {
        statPort = dorvik::test::FreeLoopbackPort();
        s.TCPStatPort = statPort;
        s.TCPStatPassword = "monitor-own";  // on the built-in one the port stays closed
    }
    int statPort = 0;
};

TEST_P(HostilePortsTest, ALineOfBracketsEndsOnlyItsConnectionOnEveryPortAtEveryLogLevel) {
    StartWeb();
    const std::string brackets(1000, '[');
    for (int level : {0, 1, 2}) {
        sk::SetAdvancedLog(level);
        SCOPED_TRACE("AdvancedLog=" + std::to_string(level));
        {
            Client bad(port);
            EXPECT_EQ(bad.ReadLine(), "+OK JAVA server ready");
            bad.Line(brackets);
            EXPECT_EQ(bad.ReadLine(5000), "-ERR ret=\"sorry, server is down...\"");
            EXPECT_TRUE(bad.Closed(5000));
            LoggedIn("ivanov", "1111");
        }
        for (int p : {webPort, statPort}) {
            Client bad(p);
            bad.Line(brackets);
            EXPECT_TRUE(bad.Closed(5000)) << p;
            Client next(p);
            EXPECT_EQ(Ask(next, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}") << p;
        }
    }
    sk::SetAdvancedLog(1);
    EXPECT_TRUE(Web().SocketThreadRunning());
    EXPECT_TRUE(Stat().SocketThreadRunning());
}

// The most talkative log level, where every line received and sent is written.
class WebLogTest : public WebPortTest {
  protected:
    void Configure(IniSettings& s) override { s.AdvancedLog = 2; }
    std::string DayLog() {
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().filename().string().rfind("k_mobgate", 0) == 0) {
                std::ifstream f(e.path());
                return std::string(std::istreambuf_iterator<char>(f), {});
            }
        }
        return "";
    }
};

TEST_P(WebLogTest, PasswordsAndPinsNeverReachTheLog) {
    StartWeb();
    auto c = LoggedInPassenger(kPavel, kPavelWord);
    EXPECT_EQ(Ask(*Passenger(), AuthLine(kOlga, "Wr0ng-777")), AuthReply("3"));
    // Cut in two segments, the password starting the second.
    c->Send("{\"CMD\":\"AUTH\",\"ACC\":\"" + std::string(kPavel) + "\",\"PWD\":\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c->Send(std::string(kPavelWord) + "\"}\r\n");
    EXPECT_EQ(c->ReadLine(5000), AuthReply("0"));
    c->Line("{\"CMD\":\"CHECKPIN\",\"PIN\":\"90817\",\"ORDER\":\"1\"}");
    c->ReadLine(3000);
    ProgramStop();
    started = false;
    const std::string log = DayLog();
    EXPECT_NE(log.find("WEB: IN DATA:"), std::string::npos);
    EXPECT_NE(log.find("WEB: OUT DATA:"), std::string::npos);
    EXPECT_EQ(log.find(kPavelWord), std::string::npos);
    EXPECT_EQ(log.find("Wr0ng-777"), std::string::npos);
    EXPECT_EQ(log.find("90817"), std::string::npos);
}

// Attacks on the passengers' port from other loopback addresses than the owner's, each
// followed by an honest passenger's whole road from her own address.
class WebAttackTest : public WebPortTest {
  protected:
    // `settings` for the settings row, `more` another change of the demo.
    void StartAttacked(const std::string& settings = "", const std::string& more = "") {
        StartWeb([&] {
            // The demo's pack of PIN codes pays: its contract runs.
            Sql("UPDATE Contracts SET ContractEnabled = 0 WHERE Num = '12/26'");
            if (!settings.empty())
                Sql("UPDATE PROPERTIES SET " + settings);
            if (!more.empty())
                Sql(more);
        });
        FreezeClock();
    }
    std::unique_ptr<Client> From(const std::string& address) {
        auto c = std::make_unique<Client>(webPort, address.c_str());
        EXPECT_TRUE(c->connected()) << address;
        return c;
    }
    std::string AskFrom(const std::string& address, const std::string& line) {
        return Ask(*From(address), line);
    }
    // Pavel's code asked for from `address`: the code the database then keeps for him.
    std::string CodeAskedFrom(const std::string& address) {
        EXPECT_EQ(AskFrom(address, "{\"CMD\":\"GETCODE\",\"ACC\":\"" + std::string(kPavel) + "\"}"),
                  "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"0\"}");
        Written();
        const std::string code =
            Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '" + std::string(kPavel) + "'");
        Reloaded();
        return code;
    }
    std::string Pin(Client& c, const char* pin) {
        const std::string res =
            Parsed(Ask(c, std::string(R"({"CMD":"CHECKPIN","PIN":")") + pin + "\"}"))["RES"].asString();
        ++pinChecks;
        if (res == kPinLocked)
            ++pinRefused;
        return res;
    }
    static constexpr const char* kPinLocked = "Слишком много проверок PIN кода, попробуйте позже";
    int pinChecks = 0, pinRefused = 0;
    // Olga at her own address: the settings, her log-in, a PIN check, an order and her list.
    void HonestRoad(const char* address = "127.0.0.9") {
        SCOPED_TRACE("the honest passenger's road");
        auto c = From(address);
        EXPECT_EQ(Parsed(Ask(*c, "{\"CMD\":\"PROP\"}"))["CMD"], "PROP");
        EXPECT_EQ(Ask(*c, AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
        EXPECT_EQ(Pin(*c, "234567"), "0");
        const Json::Value order = Parsed(Ask(
            *c,
            R"({"CMD":"NEWORDER","Address":[{"Address":"Ленина ул.","House":"5","LAT":"48.48","LON":"135.07"}]})"));
        EXPECT_EQ(order["RES"], "0");
        EXPECT_NE(order["ORDERKEY"], "0");
        EXPECT_EQ(Ask(*c, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    }
    static std::string Address(int i) { return "127.0.1." + std::to_string(i); }
    // Pavel logged in from the address, once the demo's writes are in.
    std::unique_ptr<Client> PavelFrom(const std::string& address) {
        Written();
        auto c = From(address);
        EXPECT_EQ(Ask(*c, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
        return c;
    }
};

TEST_P(WebAttackTest, AStrangersFailuresNeverRefuseTheOwnersPasswordAtHisOwnAddress) {
    StartAttacked();
    const std::string owner = "127.0.0.2", stranger = "127.0.0.3";
    // The stranger guesses on and on, once more each time his lock runs out: he is
    // locked, the owner at his address never is.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(AskFrom(stranger, AuthLine(kPavel, "000000")), AuthReply("3")) << i;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(AskFrom(stranger, AuthLine(kPavel, kPavelWord)), AuthReply("4"));
        EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
        Advance(300 << round);
        EXPECT_EQ(AskFrom(stranger, AuthLine(kPavel, "000000")), AuthReply("3"));
    }
    // The number written in the office's other form is the same account.
    EXPECT_EQ(AskFrom(stranger, AuthLine("+79035551717", kPavelWord)), AuthReply("4"));
    HonestRoad();

    // Failures from many addresses (the stranger's and 19 more) slow the account down at a
    // new address, never at the owner's own, and a fresh code by SMS logs him in anywhere.
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(AskFrom(Address(i), AuthLine(kPavel, "111111")), AuthReply("3")) << i;
    const std::string phoneBox = "127.0.0.4";
    EXPECT_EQ(AskFrom(phoneBox, AuthLine(kPavel, kPavelWord)), AuthReply("4"));
    EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    Advance(61);
    const std::string code = CodeAskedFrom(phoneBox);
    // A locked login tries the code a few times only: guesses spend it.
    EXPECT_EQ(AskFrom(phoneBox, AuthLine(kPavel, code == "999999" ? "999998" : "999999")), AuthReply("4"));
    EXPECT_EQ(AskFrom(phoneBox, AuthLine(kPavel, code)), AuthReply("0"));
    HonestRoad();
}

TEST_P(WebAttackTest, AStrangersCodeRequestLeavesThePasswordAndTheCodeLogsInOnce) {
    StartAttacked();
    const std::string owner = "127.0.0.2", stranger = "127.0.0.3";
    const std::string code = CodeAskedFrom(stranger);
    ASSERT_EQ(code.size(), 6u);
    // The application's retries with the password in use all log in.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, kPavelWord)), AuthReply("0")) << i;
    HonestRoad();
    // The code logs in once; from then on it is the password.
    auto c = From(owner);
    EXPECT_EQ(Ask(*c, AuthLine(kPavel, code)), AuthReply("0"));
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    Written();
    EXPECT_EQ(Text("SELECT Word1 FROM BLACKLIST WHERE NUMTEL = '" + std::string(kPavel) + "'"), code);
    Reloaded();
    EXPECT_EQ(Ask(*c, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}") << "still logged in";
    EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, code)), AuthReply("0"));

    // A code nobody uses runs out, and the password stays.
    Advance(61);
    const std::string late = CodeAskedFrom(stranger);
    Advance(3601);
    if (late != code) {
        EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, late)), AuthReply("3"));
    }
    EXPECT_EQ(AskFrom(owner, AuthLine(kPavel, code)), AuthReply("0"));
}

// An account stored under another written form of its number (79990000101 where the
// office writes 8 or +7 and ten digits) gets its code and logs in by any of them.
TEST_P(WebAttackTest, AnAccountStoredInAnotherFormOfItsNumberGetsItsCode) {
    StartAttacked("", "INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ('79990000101', 'old')");
    const long long accounts = Scalar("SELECT COUNT(*) FROM BLACKLIST");
    EXPECT_EQ(AskFrom("127.0.0.2", "{\"CMD\":\"GETCODE\",\"ACC\":\"79990000101\"}"),
              "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"0\"}");
    // One allowance for every form of the number.
    EXPECT_EQ(AskFrom("127.0.0.2", "{\"CMD\":\"GETCODE\",\"ACC\":\"89990000101\"}"),
              "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"1\"}");
    Advance(61);
    EXPECT_EQ(AskFrom("127.0.0.2", "{\"CMD\":\"GETCODE\",\"ACC\":\"89990000101\"}"),
              "{   \"CMD\" : \"GETCODE\",   \"RES\" : \"0\"}");
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BLACKLIST"), accounts) << "no second account";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SMS WHERE Phone = '79990000101'"), 2);
    const std::string code = Text("SELECT WEBCode FROM BLACKLIST WHERE NUMTEL = '79990000101'");
    Reloaded();
    EXPECT_EQ(AskFrom("127.0.0.2", AuthLine("+79990000101", code)), AuthReply("0"));
    EXPECT_EQ(AskFrom("127.0.0.2", AuthLine("89990000101", code)), AuthReply("0"));
}

TEST_P(WebAttackTest, OneAddressCannotTakeEveryConnectionAndSilentStrangersGoFirst) {
    StartAttacked("WEBMaxConnections = 10, WEBAddressConnections = 3");
    std::vector<std::unique_ptr<Client>> held;
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        held.push_back(From("127.0.0.3"));
        held.back()->Line("{\"CMD\":\"NOOP\"}");
        if (held.back()->ReadLine(3000) == "{\"CMD\":\"NOOP\"}")
            ++answered;
    }
    EXPECT_EQ(answered, 3);
    HonestRoad();
    auto pavel = From("127.0.0.2");
    EXPECT_EQ(Ask(*pavel, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    EXPECT_NE(LogText().find("SOCKET: 3 connections from one address already"), std::string::npos);

    // A peer that never logs in is closed after the shorter silence; the logged-in one stays.
    Web().SetAnonymousIdleTimeout(1);
    auto silent = From("127.0.0.4");
    EXPECT_EQ(Ask(*silent, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    EXPECT_TRUE(silent->Closed(10000));
    EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    Web().SetAnonymousIdleTimeout(60);
}

// A stranger's keep-alives do not hold a connection: two minutes after its accept it goes,
// whatever it sent meanwhile; a passenger who logged in on his stays. The port's clock is
// stepped, not waited for.
TEST_P(WebAttackTest, AStrangerIsClosedTwoMinutesAfterItsAcceptWhateverItSends) {
    StartAttacked();
    auto idler = From("127.0.0.4");
    auto pavel = From("127.0.0.2");
    EXPECT_EQ(Ask(*pavel, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    // Keep-alives ten seconds apart: each answered, the connection kept (the last at 110 s,
    // clear of the real seconds the test itself takes).
    for (int second = 10; second <= 110; second += 10) {
        Web().StepClock(10);
        EXPECT_EQ(Ask(*idler, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}") << second << " s";
        EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}") << second << " s";
    }
    Web().StepClock(11);
    EXPECT_TRUE(idler->Closed(5000)) << "open past 120 s without a login";
    EXPECT_EQ(Ask(*pavel, "{\"CMD\":\"GETREQI\"}"), "{\"CMD\":\"GETREQI\",\"REQI\":[]}");
    // A new stranger has his own two minutes.
    auto next = From("127.0.0.5");
    EXPECT_EQ(Ask(*next, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    EXPECT_TRUE(next->Quiet(1500));
}

TEST_P(WebAttackTest, PinChecksAreBoundedPerAccountPerAddressAndOverall) {
    // Ten more passengers, 89160000010 to 89160000019, each with the word "w".
    std::string accounts = "INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ";
    for (int i = 10; i < 20; ++i)
        accounts += (i > 10 ? ", ('891600000" : "('891600000") + std::to_string(i) + "', 'w')";
    StartAttacked("WEBPinFailureLimit = 30", accounts);
    auto passenger = [&](int i, const std::string& address) {
        auto c = From(address);
        EXPECT_EQ(Ask(*c, AuthLine("891600000" + std::to_string(i), "w")), AuthReply("0")) << i;
        return c;
    };
    Written();
    const long long records = Scalar("SELECT COUNT(*) FROM WebPINChecks");
    const std::string wrong = "Введенный PIN код не существует!";
    // One account: five wrong codes, then even a right one is not looked at, for a while.
    auto pavel = From("127.0.0.3");
    EXPECT_EQ(Ask(*pavel, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Pin(*pavel, "00000000"), wrong) << i;
    EXPECT_EQ(Pin(*pavel, "123456"), kPinLocked);
    HonestRoad();
    Advance(301);
    EXPECT_EQ(Pin(*pavel, "123456"), "0");
    // One address trying for several accounts, each below its own limit, is locked for all.
    for (int i = 10; i < 15; ++i) {
        auto c = passenger(i, "127.0.0.5");
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Pin(*c, "00000001"), wrong) << i << " " << k;
    }
    EXPECT_EQ(Pin(*passenger(15, "127.0.0.5"), "123456"), kPinLocked);
    EXPECT_EQ(Pin(*passenger(15, "127.0.0.6"), "123456"), "0");
    // Everyone's failures together (5 + 20 + 5 = 30): then whoever failed at all is refused
    // at once, anywhere; the passenger without a failure is served.
    for (int i = 15; i < 20; ++i) EXPECT_EQ(Pin(*passenger(i, Address(i)), "00000002"), wrong) << i;
    EXPECT_EQ(Pin(*passenger(16, Address(40)), "123456"), kPinLocked);
    HonestRoad("127.0.0.10");
    // A refused check reads nothing and records nothing.
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WebPINChecks"), records + pinChecks - pinRefused);
}

// The PINs are looked up aside: while another program holds the codes' table, the port
// answers everything else at once, a burst of checks waits its turn in a bounded queue and
// still stops at the lock the earlier answers reach, and the answers come right once the
// table is free.
TEST_P(WebAttackTest, PinChecksWaitForTheDatabaseAsideAndKeepTheirLimits) {
    if (GetParam() != dorvik::db::Backend::PostgreSQL)
        GTEST_SKIP() << "a table lock that readers wait for";
    StartAttacked();
    auto pavel = From("127.0.0.3");
    EXPECT_EQ(Ask(*pavel, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    auto holder = database->connect();
    holder->exec("BEGIN");
    holder->exec("LOCK TABLE PackCodes IN ACCESS EXCLUSIVE MODE");

    // Eight wrong codes at once, then a keep-alive: one is looked up, four wait (his share),
    // three are refused at once, and the keep-alive is answered before any lookup ends.
    for (int i = 0; i < 8; ++i)
        pavel->Line(R"({"CMD":"CHECKPIN","PIN":"0000000)" + std::to_string(i) + "\"}");
    pavel->Line("{\"CMD\":\"NOOP\"}");
    std::multiset<std::string> first;
    for (int i = 0; i < 4; ++i) {
        const std::string l = pavel->ReadLine(5000);
        first.insert(l.rfind("{\"CMD\":\"NOOP\"}", 0) == 0 ? l : Parsed(l)["RES"].asString());
    }
    EXPECT_EQ(first, (std::multiset<std::string>{"{\"CMD\":\"NOOP\"}", kPinLocked, kPinLocked, kPinLocked}));
    // Another passenger meanwhile logs in and is served.
    auto olga = From("127.0.0.9");
    EXPECT_EQ(Ask(*olga, AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
    EXPECT_EQ(Ask(*olga, "{\"CMD\":\"NOOP\"}"), "{\"CMD\":\"NOOP\"}");
    olga->Line(R"({"CMD":"CHECKPIN","PIN":"234567"})");

    holder->exec("COMMIT");
    // His five lookups end as the table said, in order; then his account is locked. Hers is
    // good.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Parsed(pavel->ReadLine(5000))["RES"], "Введенный PIN код не существует!") << i;
    EXPECT_EQ(Parsed(olga->ReadLine(5000))["RES"], "0");
    EXPECT_EQ(Pin(*pavel, "123456"), kPinLocked);
    HonestRoad();
}

TEST_P(WebAttackTest, CallsAndWritesOfOnePassengerAreBounded) {
    StartAttacked();
    auto c = PavelFrom("127.0.0.2");
    const long long calls = Scalar("SELECT COUNT(*) FROM ARobot");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Parsed(Ask(*c, R"({"CMD":"CALLOPERATOR","UniKeyWEB":"0"})"))["RES"], "1") << i;
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot"), calls + 5);
    // Another passenger calls all the same, and ten minutes later so does he.
    HonestRoad();
    auto olga = From("127.0.0.9");
    EXPECT_EQ(Ask(*olga, AuthLine(kOlga, kOlgaWord)), AuthReply("0"));
    Ask(*olga, R"({"CMD":"CALLOPERATOR","UniKeyWEB":"0"})");
    Advance(601);
    Ask(*c, R"({"CMD":"CALLOPERATOR","UniKeyWEB":"0"})");
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot"), calls + 7);
}

// A passenger's loop of new orders is refused past his bound in the order's refusal form
// with its reason in Russian; nothing is written for a refused one, another passenger is
// served meanwhile, and ten minutes later he is again.
TEST_P(WebAttackTest, NewOrdersOfOnePassengerAreBounded) {
    StartAttacked();
    auto c = PavelFrom("127.0.0.2");
    const long long before = Scalar("SELECT COUNT(*) FROM WEBOrders");
    const std::string order =
        R"({"CMD":"NEWORDER","Address":[{"Address":"Ленина ул.","House":"5","LAT":"48.48","LON":"135.07"}]})";
    const int allowed = WebGuardSettings{}.OrderLimit;
    for (int i = 0; i < allowed; ++i) EXPECT_EQ(Parsed(Ask(*c, order))["RES"], "0") << i;
    for (int i = 0; i < 30; ++i) {
        const Json::Value refused = Parsed(Ask(*c, order));
        EXPECT_EQ(refused["CMD"], "NEWORDER") << i;
        EXPECT_EQ(refused["RES"], "1") << i;
        EXPECT_EQ(refused["ORDERKEY"], "0") << i;
        EXPECT_EQ(refused["RESSTR"], "Слишком много заказов, попробуйте позже") << i;
    }
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WEBOrders"), before + allowed);
    HonestRoad();
    Advance(601);
    EXPECT_EQ(Parsed(Ask(*c, order))["RES"], "0");
}

// The bound per address holds for many passengers behind it, counts only what it allowed, and
// lets another address order meanwhile.
TEST(WebGuardTest, NewOrdersAreBoundedPerPassengerAndPerAddress) {
    WebGuard guard;
    WebGuardSettings s;
    s.OrderLimit = 3;
    s.OrderAddressLimit = 5;
    guard.Configure(s);
    const std::int64_t now = 1000;
    using R = WebGuard::Route;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guard.AskNewOrder(1, "10.0.0.1", now), R::Allowed) << i;
    EXPECT_EQ(guard.AskNewOrder(1, "10.0.0.1", now), R::Refused);
    EXPECT_EQ(guard.AskNewOrder(1, "10.0.0.1", now), R::RefusedAgain);
    // Two more passengers behind the same address fill it; the passenger refused above
    // took none of its room.
    EXPECT_EQ(guard.AskNewOrder(2, "10.0.0.1", now), R::Allowed);
    EXPECT_EQ(guard.AskNewOrder(3, "10.0.0.1", now), R::Allowed);
    EXPECT_EQ(guard.AskNewOrder(3, "10.0.0.1", now), R::Refused);
    EXPECT_EQ(guard.AskNewOrder(4, "10.0.0.2", now), R::Allowed);
    EXPECT_EQ(guard.AskNewOrder(4, "10.0.0.1", now + 601), R::Allowed);
}

TEST_P(WebAttackTest, NearestHousesAreCappedWhateverTheCountAsked) {
    // 120 houses along one street near the point.
    StartAttacked(
        "",
        "INSERT INTO COD_HOUSE (Street, HOUSE, lat, lon) SELECT S.UniKey, 'д' || N.n, 48.48 + N.n / 1000.0, "
        "135.07 FROM (SELECT MIN(UniKey) AS UniKey FROM COD_STREET) S, (WITH RECURSIVE k(n) AS "
        "(SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 120) SELECT n FROM k) N");
    auto c = From("127.0.0.2");
    EXPECT_EQ(Ask(*c, AuthLine(kPavel, kPavelWord)), AuthReply("0"));
    for (const char* count : {"100000", "2147483647", "-5"}) {
        const Json::Value v = Parsed(Ask(
            *c, std::string(R"({"CMD":"GETOBJ","LAT":"48.48","LON":"135.07","ROWCOUNT":")") + count + "\"}"));
        EXPECT_LE(v["OBJ"].size(), 50u) << count;
        EXPECT_GE(v["OBJ"].size(), 5u) << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, WebLogTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, WebPortTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, HostilePortsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, WebAttackTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, WebRefusalTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace mobgate::testing
