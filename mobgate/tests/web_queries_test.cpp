// Passengers' applications on the web port of a running drivers' server, on both backends:
// new orders and their pushes, the order questions, and orders offered to a driver who
// answers on the drivers' port.
#include <cmath>
#include <limits>

#include <json/json.h>

#include "mobgate/tests/server_fixture.h"
#include "mobgate/web/web_order_commands.h"
#include "mobgate/web/web_prices.h"
#include "mobgate/web/web_queries.h"
#include "mobgate/web/web_server.h"

namespace dorvik::test {
// A loopback port nobody holds right now (the test support's own).
int FreeLoopbackPort();
}  // namespace dorvik::test

namespace {

using dorvik::db::Value;
using mobgate::k_mobgate;
using mobgate::Web;
using mobgate::WebOrderCache;
using mobgate::testing::WaitUntil;
namespace test = dorvik::test;

// The brackets in the message make an empty line visible when that is what failed to parse. The
// test goes on after a failure.
Json::Value Parsed(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << "[" << text << "]";
    return v;
}

// Nearest houses: which houses count for a region, the distance measured with the
// longitude scaled by the latitude, houses of unknown streets left out without counting.
TEST(NearestHousesTest, TheNearestHousesOfTheRegionWithKnownStreets) {
    using House = mobgate::WebHouseRecord;
    // At latitude 60 a degree of longitude is half a degree of latitude long: the house
    // 0.5 degrees east is nearer than the one 0.3 degrees north.
    const std::vector<House> houses = {
        {1, 10, 1, "1", 60.3, 30.0}, {2, 10, 1, "2", 60.0, 30.5}, {3, 99, 1, "3", 60.0, 30.01},
        {4, 10, 2, "4", 60.6, 30.0}, {5, 10, 1, "5", 0, 0},       {6, 10, 0, "6", 0, 0},
        {7, 11, 1, "7", 60.0, 29.5},
    };
    const std::string lenina = "Ленина", mira = "\"Мира\"";
    // Gives a pointer to the name, or null for a street it does not know. The names are declared
    // outside the lambda so that the pointers stay valid while the answer is built.
    auto street = [&](int key) -> const std::string* {
        if (key == 10)
            return &lenina;
        if (key == 11)
            return &mira;
        return nullptr;
    };
    // Runs one question from the point 60.0, 30.0 and returns the keys of the houses in the order
    // of the answer.
    auto keys = [&](int count, int region) {
        Json::Value v = Parsed(mobgate::web::NearestObjectsJSON(count, region, 60.0, 30.0, houses, street));
        std::vector<std::string> k;
        for (const auto& o : v["OBJ"]) k.push_back(o["KEY"].asString());
        return k;
    };
    struct Case {
        int count, region;
        std::vector<std::string> expected;
    };
    // From that point, in degrees of latitude, houses 2 and 7 are 0.25 away (0.5 x cos 60°), house
    // 1 is 0.3 and house 4 is 0.6. House 3 would be nearest of all, but its street is unknown; it
    // is left out and does not use up a place, so a count of 2 still returns two houses.
    const std::vector<Case> cases = {
        {2, 0, {"2", "7"}},                 // equal distances keep the cache order; street 99 is unknown
        {5, 0, {"2", "7", "1", "4", "6"}},  // any region, and houses without a position of region 0
        {9, 1, {"2", "7", "1", "5"}},       // a house without a position counts for its own region
        {5, 3, {}},                         // a region no house has
    };
    for (const Case& c : cases) EXPECT_EQ(keys(c.count, c.region), c.expected) << c.count << " " << c.region;
    // The point is now exactly where house 7 stands, so the distance is zero and its quoted street
    // name comes first.
    const Json::Value first =
        Parsed(mobgate::web::NearestObjectsJSON(1, 0, 60.0, 29.5, houses, street))["OBJ"][0];
    EXPECT_EQ(first["STREET"], "\"Мира\"");
    // Positions are sent as texts with eight decimals.
    EXPECT_EQ(first["LAT"], "60.00000000");
}

// The nearest houses without sorting the whole list are the ones a full sort finds, ties
// in list order, among thousands of houses on a grid (many at one distance) and with
// unknown streets among them.
TEST(NearestHousesTest, TheHeapFindsWhatAFullSortFinds) {
    using House = mobgate::WebHouseRecord;
    std::vector<House> houses;
    // The grid has 37 x 41 = 1517 points for 4000 houses, so house i and house i + 1517 stand on
    // the same spot and tie exactly. Every seventh house is on the unknown street, and the regions
    // alternate between 1 and 2.
    for (int i = 0; i < 4000; ++i)
        houses.push_back({i + 1, i % 7 == 0 ? 99 : 10, 1 + i % 2, std::to_string(i),
                          60.0 + (i % 37 - 18) * 0.001, 30.0 + (i / 37 % 41 - 20) * 0.001});
    const std::string lenina = "Ленина";
    auto street = [&](int key) -> const std::string* { return key == 10 ? &lenina : nullptr; };
    for (int region : {0, 2}) {
        // The expected order, worked out the slow way: distance and list index of each house on
        // the known street that belongs to the region, where region 0 takes them all.
        std::vector<std::pair<double, int>> all;
        for (std::size_t i = 0; i < houses.size(); ++i)
            if (houses[i].Street == 10 && (region == 0 || houses[i].GeoRegion == region))
                all.push_back({mobgate::web::PlaneDistance(60.0, 30.0, houses[i].lat, houses[i].lon),
                               static_cast<int>(i)});
        // Only distances are compared, and the stable sort leaves equal ones in list order, which
        // is the rule the answer must follow.
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int count : {1, 7, mobgate::web::kMostNearestObjects}) {
            const Json::Value v =
                Parsed(mobgate::web::NearestObjectsJSON(count, region, 60.0, 30.0, houses, street));
            // Ends the test on a short answer, because the loop below reads every position up to
            // count.
            ASSERT_EQ(v["OBJ"].size(), static_cast<unsigned>(count));
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(v["OBJ"][k]["KEY"].asString(), std::to_string(houses[all[k].second].UniKey))
                    << count << " " << k;
        }
    }
}

// The key given to the row that the last test inserts into base. SetUp empties that table, so the
// key is free.
constexpr int kOrder = 9101;

// Runs the server on a database with two known passengers, owner and other. Tests talk to it as
// passengers through webPort and as drivers through the base fixture, and look into the tables
// over the fixture's own connection.
class WebPassengerTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        // The port is chosen before the server starts, because the preparation below writes it to
        // PROPERTIES, where the server finds it.
        webPort = test::FreeLoopbackPort();
        StartServer([this] {
            Sql("DELETE FROM base");
            Sql("UPDATE DRIVERS SET DateUpdate = NULL");
            Sql("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
            // The confirm timer of 30 is what the offer test later oversteps by advancing the
            // clock 31.
            conn->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = ?, WEBDriverConfirmTimer = 30, DRIVERSVIEW = 1",
                       {Value(webPort)});
            // The phone and the word are the ACC and PWD that Passenger() sends to log in. The key
            // the database gives is kept, since orders and offers are checked against it.
            owner = conn->query(
                            "INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ('79001112233', 'secret') "
                            "RETURNING UniKey")["UniKey"]
                        .asInt32();
            other = conn->query(
                            "INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ('79004445566', 'other') RETURNING "
                            "UniKey")["UniKey"]
                        .asInt32();
            // Web() is reached through a function and not made by the test, so whatever an earlier
            // test left in it is cleared before this server uses it.
            Web().ResetState();
            Web().bindAddress = "127.0.0.1";
        });
        // A passenger that connects before the port is bound would be turned away.
        ASSERT_TRUE(WaitUntil([] { return Web().BoundPort() != 0; }));
        // An open port does not yet mean that the clients are loaded. The wait is for the client
        // inserted last; logging in sooner could fail for an account not known yet.
        ASSERT_TRUE(WaitUntil([this] {
            bool known = false;
            Step([&](k_mobgate&) { known = Web().FindWebClientByKey(other) != nullptr; });
            return known;
        }));
    }

    // Logs in and reads the answer to the login, so the next line a test reads is the first one
    // after it. The answer is compared as text, blanks included.
    std::unique_ptr<Client> Passenger(const std::string& phone, const std::string& password,
                                      const std::string& type) {
        auto c = std::make_unique<Client>(webPort);
        c->Line(R"({"CMD":"AUTH","ACC":")" + phone + R"(","PWD":")" + password + R"(","CT":")" + type +
                R"("})");
        EXPECT_EQ(c->ReadLine(), R"({   "CMD" : "AUTH",   "RES" : "0"})");
        return c;
    }
    // The next line of the client as JSON.
    static Json::Value Next(Client& c) { return Parsed(c.ReadLine()); }
    // Takes the very next line as the answer. Pushes still unread would be mistaken for it, so a
    // test has to read them before it asks.
    static std::string Ask(Client& c, const std::string& line) {
        c.Line(line);
        return c.ReadLine();
    }
    // The web orders reload of the orders timer, after the drivers' server's own.
    void OrdersPass() {
        // Orders taken on the web port are written apart from the reply, so the pass first waits
        // for those writes, as the tests do before they look into the tables.
        Written();
        Step([](k_mobgate& s) {
            s.Distribution().GetNewZakazFromDataBase();
            WebOrderCache().ProcessUpdateOrdersList();
        });
    }
    // The column name is joined into the statement, so it has to be a name fixed in the test; the
    // key is bound as a parameter.
    long long Column(const std::string& column, int webOrder) {
        return Scalar("SELECT " + column + " FROM WEBOrders WHERE UniKey = ?", {Value(webOrder)});
    }

    int webPort = 0;
    int owner = 0, other = 0;
};

// Mixes the forms a request may take: a price and a latitude with a decimal comma next to numbers
// with a point, escaped quotes in the comment, and a second requirement without a VALUE.
const char* kNewOrder =
    R"({"CMD":"NEWORDER","PIN":"1234","PRICE":"350,5","DRIVER":"1","Comment":"у \"подъезда\"",)"
    R"("Address":[{"Address":"Ленина ул.","House":"5","LAT":"48,48","LON":"135.07"},)"
    R"({"Address":"Мира ул.","House":"10","LAT":"48.47","LON":"135.06"}],)"
    R"("REQI":[{"KEY":"1","VALUE":"2"},{"KEY":"2"}]})";

TEST_P(WebPassengerTest, ANewOrderIsWrittenListedPushedAndClosed) {
    // Counted beforehand and compared later, so rows already in the table do not matter.
    const auto robotTasks = Scalar("SELECT COUNT(*) FROM ARobot");
    auto p = Passenger("79001112233", "secret", "5");
    // The price this server quoted for the route.
    Step([&](k_mobgate&) {
        Web().Prices().RememberQuote(owner, mobgate::QuestionOf(Parsed(kNewOrder)),
                                     dorvik::db::Currency::FromDouble(350.5));
    });
    p->Line(kNewOrder);
    // A new order brings two lines, first the reply with the key and then the list of orders. Both
    // have to be read before the next request.
    const Json::Value reply = Next(*p);
    EXPECT_EQ(reply["CMD"], "NEWORDER");
    EXPECT_EQ(reply["RES"], "0");
    const int key = std::atoi(reply["ORDERKEY"].asCString());
    ASSERT_GT(key, 0);
    Json::Value list = Next(*p);
    EXPECT_EQ(list["CMD"], "GETORDERS");
    ASSERT_EQ(list["ORDERS"].size(), 1u);
    EXPECT_EQ(list["ORDERS"][0]["UniKeyWEB"], std::to_string(key));
    EXPECT_EQ(list["ORDERS"][0]["Price"], "350.50");
    Written();
    EXPECT_EQ(Text("SELECT PIN FROM WEBOrders WHERE UniKey = " + std::to_string(key)), "1234");
    EXPECT_EQ(Real("SELECT Price FROM WEBOrders WHERE UniKey = " + std::to_string(key)), 350.5);
    EXPECT_EQ(Column("Driver", key), -1) << "a driver named by the request is not taken";
    // The requirement sent without a VALUE is written as well.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WEBOrderRequirementLink WHERE WEBOrder = ?", {Value(key)}), 2);
    // The last of the two addresses is where the trip goes.
    EXPECT_EQ(Text("SELECT AddressTo FROM WEBOrders WHERE UniKey = " + std::to_string(key)), "Мира ул.");

    // A price nobody quoted is not written.
    std::string unquoted = kNewOrder;
    // Same route, other price: 350,5 was quoted for it and 99 was not. The order is still taken,
    // only its price is left out.
    unquoted.replace(unquoted.find("350,5"), 5, "99");
    p->Line(unquoted);
    const int second = std::atoi(Next(*p)["ORDERKEY"].asCString());
    ASSERT_GT(second, key);
    EXPECT_EQ(Next(*p)["ORDERS"].size(), 2u);
    Written();
    EXPECT_EQ(Column("Price", second), -1);

    // A pass with nothing changed says nothing; a state, then a price change says just that.
    OrdersPass();
    EXPECT_TRUE(p->Quiet());
    Sql("UPDATE WEBOrders SET WEBState = 10 WHERE UniKey = " + std::to_string(key));
    OrdersPass();
    EXPECT_EQ(p->ReadLine(), R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(key) +
                                 R"(","OrderStateWEBName":"Ожидает ответа клиента"})");
    Sql("UPDATE WEBOrders SET Price = 400 WHERE UniKey = " + std::to_string(key));
    OrdersPass();
    EXPECT_EQ(p->ReadLine(),
              R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(key) + R"(","Price":"400.00"})");
    EXPECT_TRUE(p->Quiet());

    // Closed: the final push, then the list with the order closed, and it is gone after.
    Sql("UPDATE WEBOrders SET isClosed = 1 WHERE UniKey = " + std::to_string(key));
    OrdersPass();
    // The push carries the one member that changed. The list that follows still holds both orders,
    // the closed one marked, so the application can show the end of it.
    EXPECT_EQ(p->ReadLine(), R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(key) + R"(","isClosed":"1"})");
    list = Next(*p);
    ASSERT_EQ(list["ORDERS"].size(), 2u);
    EXPECT_EQ(list["ORDERS"][0]["isClosed"], "1");
    // Lines of one packet are answered in their order, the list and the update included.
    p->Send(R"({"CMD":"GETORDERS"})"
            "\r\n"
            R"({"CMD":"NOOP"})"
            "\r\n"
            R"({"CMD":"ORUP","UniKeyWEB":")" +
            std::to_string(second) +
            "\"}\r\n"
            R"({"CMD":"NOOP"})"
            "\r\n");
    // Read now to keep the order of the lines, and checked after the other three answers.
    list = Next(*p);
    EXPECT_EQ(p->ReadLine(), R"({"CMD":"NOOP"})");
    EXPECT_EQ(Next(*p)["CMD"], "ORUP");
    EXPECT_EQ(p->ReadLine(), R"({"CMD":"NOOP"})");
    ASSERT_EQ(list["ORDERS"].size(), 1u);
    EXPECT_EQ(list["ORDERS"][0]["UniKeyWEB"], std::to_string(second));

    // ORUP of a cached order, of the closed one, and of another client's.
    const Json::Value full =
        Parsed(Ask(*p, R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(second) + R"("})"));
    EXPECT_EQ(full["isClosed"], "0");
    // The order whose price was not written is shown with a price of zero.
    EXPECT_EQ(full["Price"], "0.00");
    // The closed order has left the list but can still be asked for by its key, with the price of
    // the last update.
    const Json::Value closed =
        Parsed(Ask(*p, R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(key) + R"("})"));
    EXPECT_EQ(closed["isClosed"], "1");
    EXPECT_EQ(closed["Price"], "400.00");
    auto q = Passenger("79004445566", "other", "4");
    // For an order of somebody else the key comes back as 0 and nothing about the order is told.
    EXPECT_EQ(Ask(*q, R"({"CMD":"ORUP","UniKeyWEB":")" + std::to_string(second) + R"("})"),
              R"({"CMD":"ORUP","UniKeyWEB":"0"})");

    // Previous orders and price items: the owner's only.
    const Json::Value prev = Parsed(Ask(*p, R"({"CMD":"PREV"})"));
    // Only the closed order counts as previous; the second one is still open.
    ASSERT_EQ(prev["ORDERS"].size(), 1u);
    EXPECT_EQ(prev["ORDERS"][0]["UniKeyWEB"], std::to_string(key));
    EXPECT_EQ(prev["ORDERS"][0]["Price"], "400.00");
    EXPECT_EQ(prev["ORDERS"][0]["Comment"], "у \"подъезда\"");
    EXPECT_TRUE(Parsed(Ask(*q, R"({"CMD":"PREV"})"))["ORDERS"].empty());
    EXPECT_EQ(
        Ask(*p, R"({"CMD":"GETDETAIL","UniKeyWEB":")" + std::to_string(key) + R"("})"),
        R"({"CMD":"GETDETAIL","PRICE":"400.00","UniKeyWEB":")" + std::to_string(key) + R"(","DETAILS":[]})");
    // The key is echoed, but the PRICE member is missing, unlike in the owner's answer above.
    EXPECT_EQ(Ask(*q, R"({"CMD":"GETDETAIL","UniKeyWEB":")" + std::to_string(key) + R"("})"),
              R"({"CMD":"GETDETAIL","UniKeyWEB":")" + std::to_string(key) + R"(","DETAILS":[]})");

    // Another client cannot cancel, review or report on the order; the owner can.
    const std::string second_ = std::to_string(second);
    EXPECT_EQ(Parsed(Ask(*q, R"({"CMD":"REJECT","UniKeyWEB":")" + second_ + R"("})"))["RES"], "1");
    EXPECT_EQ(Parsed(Ask(*q, R"({"CMD":"ADDREVIEW","UniKeyWEB":")" + second_ +
                                 R"(","REVIEWRATING":"1","REVIEWTEXT":"x"})"))["RES"],
              "1");
    // No answer is read for this command. The next line must already be the reply to CALLDRIVER,
    // which shows that CANNOTSEECAR was passed over in silence.
    q->Line(R"({"CMD":"CANNOTSEECAR","UniKeyWEB":")" + second_ + R"("})");
    EXPECT_EQ(Ask(*q, R"({"CMD":"CALLDRIVER","UniKeyWEB":")" + second_ + R"("})"),
              R"({"CMD":"CALLDRIVER","RES":"1","UniKeyWEB":")" + second_ + R"("})");
    // The refusals are checked in the tables too: once the writes are done, the order is not
    // rejected or reviewed and no robot task was added.
    Written();
    EXPECT_EQ(Column("isReject", second), 0);
    EXPECT_EQ(Column("ReviewRating", second), -1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot"), robotTasks);
    const Json::Value rejected = Parsed(Ask(*p, R"({"CMD":"REJECT","UniKeyWEB":")" + second_ + R"("})"));
    EXPECT_EQ(rejected["RES"], "0");
    EXPECT_EQ(rejected["UniKeyWEB"], second_);
    // Key 0 names no order. The call is still recorded, as a task for the client's phone with an
    // empty Zakaz, and RES is 1 here although the task was written.
    EXPECT_EQ(Ask(*p, R"({"CMD":"CALLOPERATOR","UniKeyWEB":"0"})"),
              R"({"CMD":"CALLOPERATOR","RES":"1","UniKeyWEB":"0"})");
    Written();
    EXPECT_EQ(Column("isReject", second), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot WHERE CallType = 11 AND PhoneKey = ? AND Zakaz IS NULL",
                     {Value(owner)}),
              1);
}

TEST_P(WebPassengerTest, ThePINCheckAndTheMapQuestions) {
    auto p = Passenger("79001112233", "secret", "6");
    const Json::Value empty = Parsed(Ask(*p, R"({"CMD":"CHECKPIN","PIN":"","IP":"10.0.0.1"})"));
    EXPECT_EQ(empty["RES"], "Empty PIN");
    EXPECT_EQ(Parsed(Ask(*p, R"({"CMD":"CHECKPIN","PIN":"000000"})"))["RES"],
              "Введенный PIN код не существует!");
    Written();
    // The check with an empty PIN is recorded like the other one. Only the first request named an
    // IP, so one row has it.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WebPINChecks"), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WebPINChecks WHERE IP = '10.0.0.1'"), 1);

    // Members of odd shapes read as their defaults; the connection stays served.
    EXPECT_EQ(Parsed(Ask(*p, R"({"CMD":"REJECT","UniKeyWEB":[1,2]})"))["RES"], "1");
    const Json::Value odd =
        Parsed(Ask(*p, R"({"CMD":"NEWORDER","Address":{"Address":"x"},"REQI":"x","PRICE":[1],"Comment":7})"));
    EXPECT_EQ(odd["RES"], "0");
    Written();
    // A number where a text is read is taken as its text, so the 7 is kept as the comment.
    EXPECT_EQ(Text("SELECT Comment FROM WEBOrders WHERE UniKey = " + odd["ORDERKEY"].asString()), "7");
    // An Address that is not an array gives no addresses and a PRICE that is an array gives no
    // price, yet the order itself is written.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WEBOrders WHERE (AddressFrom IS NOT NULL OR Price IS NOT NULL) "
                     "AND UniKey = " +
                     odd["ORDERKEY"].asString()),
              0);
    // The answer to NOOP is the very next line, so no list of orders followed this NEWORDER for
    // the client logged in with CT 6, as one did for the CT 5 client above.
    EXPECT_EQ(Ask(*p, R"({"CMD":"NOOP"})"), R"({"CMD":"NOOP"})");

    // Nearest houses: the first is the nearest known house with its street.
    auto houses = conn->query(
        "SELECT CH.UniKey, CH.lat, CH.lon, S.NAME_STREET FROM COD_HOUSE CH JOIN COD_STREET S ON S.UniKey = "
        "CH.Street "
        "WHERE CH.lon <> 0 ORDER BY CH.UniKey");
    // Row 0 is read next, so an empty result has to end the test here.
    ASSERT_FALSE(houses.empty());
    // The point lies a little north of the first house and not exactly on it. Another house may
    // still be nearer, so the expected one is searched for below.
    const double lat = houses.row(0).at(1).asDouble() + 0.0001, lon = houses.row(0).at(2).asDouble();
    double best = std::numeric_limits<double>::max();
    long long nearest = 0;
    for (houses.first(); !houses.eof(); houses.next()) {
        // Uses the distance function of the web code itself, so this checks the choice of the
        // house and not the formula. The strict comparison keeps the lowest key on a tie, as the
        // rows come in key order.
        const double d = mobgate::web::PlaneDistance(lat, lon, houses.value("lat").asDouble(),
                                                     houses.value("lon").asDouble());
        if (d < best) {
            best = d;
            nearest = houses.value("UniKey").asInt();
        }
    }
    char line[200];
    // A ROWCOUNT of 0 does not mean no houses: the answer must hold at least one and no more than
    // five.
    std::snprintf(line, sizeof line, R"({"CMD":"GETOBJ","LAT":"%.6f","LON":"%.6f","ROWCOUNT":"0"})", lat,
                  lon);
    const Json::Value obj = Parsed(Ask(*p, line));
    ASSERT_FALSE(obj["OBJ"].empty());
    EXPECT_LE(obj["OBJ"].size(), 5u);
    EXPECT_EQ(obj["OBJ"][0]["KEY"], std::to_string(nearest));
    // A latitude of 0 counts as no position, and the answer is an empty list.
    EXPECT_EQ(Ask(*p, R"({"CMD":"GETOBJ","LAT":"0","LON":"135"})"), R"({"CMD":"GETOBJ","OBJ":[]})");

    // Where the drivers are is no answer for a connection that has not logged in.
    Step([](k_mobgate& s) {
        // Puts every driver online at one point inside the rectangle asked for below, so an empty
        // answer cannot come from there being nobody to show.
        for (auto& d : *s.Drivers()) {
            d.isOnline = true;
            d.Position.Lat = 48.48;
            d.Position.Lon = 135.07;
        }
    });
    const std::string rect =
        R"({"CMD":"GETDRIVERPOS","LAT_TOP":"49","LON_TOP":"135","LAT_BOT":"48","LON_BOT":"136"})";
    // Connected, but without the AUTH line that Passenger() sends. It gets an empty list in the
    // usual form, not an error.
    Client anonymous(webPort);
    EXPECT_EQ(Ask(anonymous, rect), R"({"CMD":"GETDRIVERPOS","DRIVERS":[]})");
    EXPECT_FALSE(Parsed(Ask(*p, rect))["DRIVERS"].empty());
}

TEST_P(WebPassengerTest, AnOrderOfferedToADriverIsWrittenWhenHeAccepts) {
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    auto p = Passenger("79001112233", "secret", "4");
    const std::string offer =
        R"({"CMD":"ORDERDRIVER","DRIVER":"1","Address":[{"Address":"Ленина ул.","House":"5","LAT":"48.48","LON":"135.07"}]})";
    // A driver who is not known is refused at once, without waiting for a confirmation.
    EXPECT_EQ(Ask(*p, R"({"CMD":"ORDERDRIVER","DRIVER":"4242"})"),
              R"({"CMD":"ORDERDRIVER","RESSTR":"DRIVER NOT FOUND","RES":"0","DRIVER":"4242"})");
    p->Line(offer);
    const auto pasc = Received(*ivanov, "PASC", 1000);
    ASSERT_EQ(pasc.size(), 1u);
    // CPK is the passenger's client key. The driver sends it back in his answer, and that ties the
    // answer to the offer.
    EXPECT_NE(pasc[0].find("CPK=\"" + std::to_string(owner) + "\""), std::string::npos) << pasc[0];
    // Until the driver answers, the passenger hears nothing, not even that the offer was passed
    // on.
    EXPECT_TRUE(p->Quiet());

    ivanov->Line("PASC CPK=\"" + std::to_string(owner) + "\" ret=\"OK\"");
    // Acceptance brings three lines in a fixed order: the result, the list with the new order and
    // the update of that order. The key is learnt from the list, since the result does not carry
    // it.
    EXPECT_EQ(p->ReadLine(), R"({"CMD":"ORDERDRIVER","RES":"1"})");
    Json::Value list = Next(*p);
    EXPECT_EQ(list["CMD"], "GETORDERS");
    ASSERT_EQ(list["ORDERS"].size(), 1u);
    const int key = std::atoi(list["ORDERS"][0]["UniKeyWEB"].asCString());
    const Json::Value orup = Next(*p);
    EXPECT_EQ(orup["CMD"], "ORUP");
    EXPECT_EQ(orup["UniKeyWEB"], std::to_string(key));
    EXPECT_EQ(orup["isClosed"], "0");
    Written();
    // Here the driver is written to the order because he agreed himself; the DRIVER member of a
    // NEWORDER was not taken.
    EXPECT_EQ(Column("Driver", key), 1);
    EXPECT_EQ(Column("PhoneKey", key), owner);

    // A refusal, and an offer the driver lets run out.
    p->Line(offer);
    // Takes the second offer off the driver's connection, so that the one awaited after the
    // refusal is the third.
    Received(*ivanov, "PASC");
    ivanov->Line("PASC CPK=\"" + std::to_string(owner) + "\" ret=\"NO\"");
    EXPECT_EQ(p->ReadLine(),
              R"({"CMD":"ORDERDRIVER","RES":"0","RESSTR":"Водитель отказался от заказа.Выберите другого.",)"
              R"("DRIVER":"1"})");
    // With the clock stopped the offer cannot run out by itself; it does so when the test moves
    // the time.
    FreezeClock();
    p->Line(offer);
    ASSERT_EQ(Received(*ivanov, "PASC").size(), 1u);
    // One second past the confirm timer of 30 set in SetUp. The check is then run by hand, so the
    // test need not wait for a timer.
    Advance(31);
    Step([](k_mobgate& s) { s.CheckOrderDriverTimeouts(); });
    EXPECT_EQ(p->ReadLine(),
              R"({"CMD":"ORDERDRIVER","RES":"0","RESSTR":"Водитель не подтвердил заказ.Выберите другого.",)"
              R"("DRIVER":"1"})");

    // The order made of it, driven by the driver: he gets the passenger's position and
    // hears of the cancellation.
    conn->exec(
        "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, Price, Rate, "
        "FullTrace, "
        "Driver) VALUES (?, 13, 1, 1, 'Ленина ул.', '5', 300, 1, 'Ленина ул. 5', 1)",
        {Value(kOrder)});
    // Ties the passenger's order to the row just inserted in base, which is driven by driver 1.
    // One pass then picks up both changes.
    conn->exec("UPDATE WEBOrders SET Zakaz = ? WHERE UniKey = ?", {Value(kOrder), Value(key)});
    OrdersPass();
    // The order now has a driver: the push names him, and only what changed.
    const auto pushes = Received(*p, R"({"CMD":"ORUP")");
    ASSERT_EQ(pushes.size(), 1u);
    const Json::Value driver = Parsed(pushes[0]);
    EXPECT_EQ(driver["GOV_NUMBER"], Text("SELECT GOV_NUMBER FROM DRIVERS WHERE UniKey = 1"));
    EXPECT_EQ(driver["DriverPhone"], Text("SELECT DriverPhone FROM DRIVERS WHERE UniKey = 1"));
    // The state of the order did not change, so these members are left out of the push altogether.
    EXPECT_FALSE(driver.isMember("isClosed"));
    EXPECT_FALSE(driver.isMember("isReject"));
    // The latitude comes with a decimal comma and reaches the driver with a point. OK carries the
    // key of the order in base, not that of the web order.
    EXPECT_EQ(Parsed(Ask(*p, R"({"CMD":"GPSS","lat":"48,4812","lon":"135.0712"})"))["RES"], "0");
    EXPECT_EQ(Received(*ivanov, "PCOO"),
              std::vector<std::string>{"PCOO LAT=\"48.4812\" LON=\"135.0712\" OK=\"" +
                                       std::to_string(kOrder) + "\""});
    Step([](k_mobgate& s) { s.Distribution().DriverByKey(1)->Position = {48.48, 135.0, 0, 0}; });
    // LAT and LON are numbers here, while the other answers send positions as texts.
    EXPECT_EQ(Ask(*p, R"({"CMD":"GETDRV","UniKeyWEB":")" + std::to_string(key) + R"("})"),
              R"({   "CMD" : "GETDRV",   "LAT" : 48.48,   "LON" : 135.0,   "RES" : "0"})");
    EXPECT_EQ(Ask(*p, R"({"CMD":"GETDRV","UniKeyWEB":"0"})"), R"({   "CMD" : "GETDRV",   "RES" : "1"})");
    EXPECT_EQ(Parsed(Ask(*p, R"({"CMD":"REJECT","UniKeyWEB":")" + std::to_string(key) + R"("})"))["RES"],
              "0");
    // The message about the cancellation goes out when the server processes its driver messages,
    // so that step is run before the driver's connection is read.
    Step([](k_mobgate& s) { s.ProcessDriverMessage(); });
    const auto messages = Received(*ivanov, "NEWR");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("Клиент отменил заказ: Ленина ул."), std::string::npos) << messages[0];
}

// Every TEST_P above runs once for each backend, and the backend's name becomes part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, WebPassengerTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
