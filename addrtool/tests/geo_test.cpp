// The "Геопривязка" and "Многоугольники" tabs: houses geocoded through the map library
// against a stub map service, and streets and houses bound to zones by their polygons.
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <map>

#include "addrtool/tests/addrtool_fixture.h"

namespace addrtool::test {
namespace {

using dorvik::db::Value;
using dorvik::test::StubReply;

// Nominatim's answer by the house number that ends the query; unknown houses are not found.
StubReply PlaceOfHouse(const std::string& target) {
    // The keys are house numbers as they stand in the request. House 3 has no entry and so gets an
    // empty list, the "not found" reply. House 5 has an entry although it must not be asked for:
    // if it were, the results would show it.
    static const std::map<std::string, std::string> places = {
        {"1", R"([{"lat":"55.1","lon":"37.1","class":"place"}])"},
        {"2", R"([{"lat":"55.2","lon":"37.2","class":"place"}])"},
        {"5", R"([{"lat":"55.5","lon":"37.5","class":"place"}])"},
    };
    const std::size_t blank = target.rfind("%20");
    // Takes what follows the last encoded blank: a target ending in "%201" gives "1" and so 55.1,
    // 37.1. Without a blank the lookup is skipped, because npos + 3 would wrap round to a small
    // offset. The number has to be the end of the target, as a parameter after it would become
    // part of the key.
    const auto it = blank == std::string::npos ? places.end() : places.find(target.substr(blank + 3));
    return StubReply{200, it == places.end() ? "[]" : it->second};
}

// Seeds two streets in one zone with houses in different states of geocoding, and answers the map
// library's requests from a fixed table.
class GeocodingTest : public AddrToolTest {
  protected:
    void SetUp() override {
        AddrToolTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startWith([](dorvik::db::Connection& c) { Seed(c); });
        // Has to come after the base SetUp, which clears the handler; until this line the service
        // replies 404.
        SetMapAnswers(PlaceOfHouse);
    }
    // The street keys 1 and 2 used by the houses are the ones a new database hands out, so the
    // order of these inserts matters. Of the five houses three qualify for geocoding: 1 and 3 with
    // no coordinates given and 2 with zeros. House 5 has coordinates and the last one has no
    // number.
    static void Seed(dorvik::db::Connection& c) {
        c.exec("INSERT INTO GeoRegions (UniKey, NameGeoRegion) VALUES (1, 'Заречье')");
        c.exec("INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion) VALUES (1, 'Центр', 1)");
        c.exec("INSERT INTO COD_STREET (NAME_STREET, Zone) VALUES ('Ленина', 1)");  // key 1
        c.exec("INSERT INTO COD_STREET (NAME_STREET, Zone) VALUES ('Новая', 1)");   // key 2
        // As the classifier import leaves a house, and with coordinates explicitly zero.
        c.exec("INSERT INTO COD_HOUSE (House, Street) VALUES ('1', 1)");
        c.exec("INSERT INTO COD_HOUSE (House, Street, lat, lon) VALUES ('2', 1, 0, 0)");
        c.exec("INSERT INTO COD_HOUSE (House, Street) VALUES ('3', 2)");
        c.exec("INSERT INTO COD_HOUSE (House, Street, lat, lon) VALUES ('5', 2, 54.0, 36.0)");
        c.exec("INSERT INTO COD_HOUSE (House, Street) VALUES ('', 2)");
        // The reference row works in one city; these houses lie in the regions of their zones.
        c.exec("UPDATE PROPERTIES SET IsSingleCity = 0");
    }
    // Picks the search texts out of the requests the stub has received, decoded to readable UTF-8;
    // requests without "q=" are passed over. The server is shared by the whole run, so a test
    // notes the size of this list beforehand and looks at what came after.
    std::vector<std::string> queries() {
        std::vector<std::string> out;
        for (const std::string& t : MapService().Targets()) {
            const std::size_t q = t.find("q=");
            if (q != std::string::npos)
                out.push_back(
                    QUrl::fromPercentEncoding(QByteArray::fromStdString(t.substr(q + 2))).toStdString());
        }
        return out;
    }
};

TEST_P(GeocodingTest, HousesWithoutCoordinatesGetThemAndASecondRunRetriesTheRest) {
    // Requests of earlier tests may be in the list already, so the comparison below starts from
    // this position.
    const std::size_t before = queries().size();
    window_->ButtonMapHouseClick();
    EXPECT_EQ(log(window_->GeoLog), (std::vector<QString>{
                                        QStringLiteral("Выполнение выборки домов..."),
                                        QStringLiteral("+ Ленина 1 55.100000 37.100000"),
                                        QStringLiteral("+ Ленина 2 55.200000 37.200000"),
                                        QStringLiteral("- Новая 3"),
                                        QStringLiteral("Загружено координат домов 2 из 3"),
                                    }));
    // The city is the geo region of the zone of the street.
    const std::vector<std::string> all = queries();
    const std::vector<std::string> asked(all.begin() + static_cast<long>(before), all.end());
    // Three requests for three selected houses, in the order of the log. Neither house 5 nor the
    // house without a number was asked for.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"Заречье,Ленина, 1", "Заречье,Ленина, 2", "Заречье,Новая, 3"}));
    auto c = db();
    // House 2 had explicit zeros, so this also shows that 0, 0 counts as having no coordinates and
    // is overwritten.
    dorvik::db::Recordset rs = c->query("SELECT lat, lon FROM COD_HOUSE WHERE House = '2'");
    EXPECT_DOUBLE_EQ(rs["lat"].asDouble(), 55.2);
    EXPECT_DOUBLE_EQ(rs["lon"].asDouble(), 37.2);
    EXPECT_TRUE(window_->ButtonMapHouse->isEnabled());
    EXPECT_TRUE(window_->ButtonLoadStreets->isEnabled());

    // Houses 1 and 2 now have coordinates and drop out of the selection. House 3 is tried again
    // and not found again, hence 0 of 1.
    window_->ButtonMapHouseClick();
    EXPECT_EQ(log(window_->GeoLog).back(), QStringLiteral("Загружено координат домов 0 из 1"));
}

// A Russian default locale writes 55.1 as "55,1". If the job used it to read the reply or to build
// its SQL, the stored numbers would be wrong or the statement would fail. The single city is
// switched on after the window was opened, so the job has to take it from the database later than
// that.
TEST_P(GeocodingTest, ADecimalCommaLocaleStoresTheSameValuesAndTheSingleCityIsAsked) {
    {
        auto c = db();
        c->exec("UPDATE PROPERTIES SET IsSingleCity = 1, SINGLE_CITY_NAME = 'Одинск'");
    }
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const std::size_t before = queries().size();
    window_->ButtonMapHouseClick();
    // Put back before the checks, because the default locale belongs to the process and would
    // otherwise reach the tests that follow.
    QLocale::setDefault(old);
    // The first request of this run now begins with the city of the settings row in place of the
    // region "Заречье".
    EXPECT_EQ(queries().at(before), "Одинск,Ленина, 1");
    auto c = db();
    EXPECT_DOUBLE_EQ(c->query("SELECT lat FROM COD_HOUSE WHERE House = '1'")["lat"].asDouble(), 55.1);
    EXPECT_DOUBLE_EQ(c->query("SELECT lon FROM COD_HOUSE WHERE House = '1'")["lon"].asDouble(), 37.1);
}

TEST_P(GeocodingTest, NothingToGeocode) {
    {
        auto c = db();
        // COALESCE treats NULL like zero, so every house without coordinates goes and house 5
        // alone remains, which needs no geocoding.
        c->exec("DELETE FROM COD_HOUSE WHERE COALESCE(lat, 0) = 0");
    }
    window_->ButtonMapHouseClick();
    EXPECT_EQ(log(window_->GeoLog).back(), QStringLiteral("Выбрано домов 0"));
}

// Sets up overlapping zones, two streets of the same name and houses placed so that each branch of
// the binding job is taken: same zone, other zone, no zone hit and street without a zone.
class ZoneBindingTest : public AddrToolTest {
  protected:
    void SetUp() override {
        AddrToolTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startWith([](dorvik::db::Connection& c) { Seed(c); });
    }
    // All zones span longitude 0 to 10 and differ in latitude: 0 to 10, 20 to 30 and 0 to 30. A
    // point in zone 1 or 2 is therefore in zone 3 as well, and the expected results hold only if
    // the earlier zone wins.
    static void Seed(dorvik::db::Connection& c) {
        // Zone 1 and zone 2 are squares; zone 3 covers both and comes last in the zone list.
        const struct {
            int zone;
            double lat0, lat1;
        } squares[] = {{1, 0, 10}, {2, 20, 30}, {3, 0, 30}};
        for (const auto& s : squares) {
            c.exec("INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion) VALUES (?, ?, 0)",
                   {Value(s.zone), Value("Z" + std::to_string(s.zone))});
            int pos = 0;
            // Walks round the square corner by corner and numbers the corners 1 to 4 in Pos; in
            // another order the outline would cross itself. The first element names the pair type,
            // from which the loop deduces the type of the rest.
            for (auto [lat, lon] : {std::pair{s.lat0, 0.0}, {s.lat1, 0.0}, {s.lat1, 10.0}, {s.lat0, 10.0}})
                c.exec("INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (?, ?, ?, ?)",
                       {Value(s.zone), Value(++pos), Value(lat), Value(lon)});
        }
        // Keys 1 to 3 in this order; the copies the job makes come after them.
        c.exec(
            "INSERT INTO COD_STREET (NAME_STREET, Zone, POST_INDEX, Patterns, Parity, AddSum, "
            "alternative_name) "
            "VALUES ('Ленина', 1, '123456', '1-9', 1, 10.5, 'Ильича')");
        c.exec("INSERT INTO COD_STREET (NAME_STREET, Zone) VALUES ('Новая', 0)");
        c.exec("INSERT INTO COD_STREET (NAME_STREET, Zone) VALUES ('Ленина', 2)");  // another street of that
                                                                                    // name
        const struct {
            const char* house;
            int street;
            double lat, lon;
        } houses[] = {{"1", 1, 5, 5}, {"2", 1, 25, 5}, {"3", 1, 26, 6}, {"4", 1, 50, 50}, {"7", 2, 5, 5}};
        // With the zones above, houses 1 and 7 at 5, 5 fall into zone 1, houses 2 and 3 at
        // latitudes 25 and 26 into zone 2, and house 4 at 50, 50 into none.
        for (const auto& h : houses)
            c.exec("INSERT INTO COD_HOUSE (House, Street, lat, lon) VALUES (?, ?, ?, ?)",
                   {Value(h.house), Value(h.street), Value(h.lat), Value(h.lon)});
    }
    // Looks a house up by its number alone, which works because the seed uses each number once.
    long long streetOf(const char* house) {
        return scalar("SELECT Street FROM COD_HOUSE WHERE House = ?", {Value(house)});
    }
};

TEST_P(ZoneBindingTest, HousesMoveToTheirZonesCopyOfTheStreetAndStreetsWithoutAZoneAreBound) {
    window_->ButtonRectStartClick();
    // An unexpected box is reported with its text. front() is reached only when the assertion
    // fails, that is, when there is a message.
    ASSERT_TRUE(admin_.messages.empty()) << admin_.messages.front().toStdString();
    // Three of five: houses 2 and 3 move to another street row, and house 7 gives its street,
    // which had no zone, the zone 1. House 1 is already right and house 4 lies outside all
    // polygons.
    EXPECT_EQ(log(window_->RectLog), (std::vector<QString>{
                                         QStringLiteral("Выполнение выборки многоугольников..."),
                                         QStringLiteral("Выполнение выборки домов..."),
                                         QStringLiteral("- Ленина 1 >> одинаковая зона"),
                                         QStringLiteral("+ Ленина 2 new zone key=2 old key=1"),
                                         QStringLiteral("+ Ленина 3 new zone key=2 old key=1"),
                                         QStringLiteral("- Ленина 4 >> нет попадания"),
                                         QStringLiteral("+ Новая 7 new zone key=1 old key=0"),
                                         QStringLiteral("Обработано домов 3 из 5"),
                                     }));
    EXPECT_EQ(window_->statusText(), QStringLiteral("Обработано домов 3 из 5"));
    // Both houses of zone 2 share one copy with the street's details; the other street
    // of that name, which differs in them, is not taken for it.
    const long long copy = streetOf("2");
    EXPECT_EQ(streetOf("3"), copy);
    EXPECT_NE(copy, 1);
    // Street 3 has the right name and zone but lacks the postal index, patterns and sum of street
    // 1, so houses must not be attached to it.
    EXPECT_NE(copy, 3);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM COD_STREET WHERE UniKey = ? AND NAME_STREET = 'Ленина' AND Zone = 2 AND "
               "POST_INDEX = '123456' AND Patterns = '1-9' AND Parity = 1 AND AddSum = 10.5 AND "
               "alternative_name = 'Ильича'",
               {Value(copy)}),
        1);
    EXPECT_EQ(streetOf("1"), 1);
    // A street without a zone is bound in place and keeps its key, so no copy is made for it.
    EXPECT_EQ(scalar("SELECT Zone FROM COD_STREET WHERE UniKey = 2"), 1);
    // Three seeded streets and the one copy shared by houses 2 and 3.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_STREET"), 4);

    // A second run finds the moved houses in their own zones, so it changes nothing and adds no
    // further copy.
    window_->ButtonRectStartClick();
    EXPECT_EQ(log(window_->RectLog).back(), QStringLiteral("Обработано домов 0 из 5"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_STREET"), 4);
}

TEST_P(ZoneBindingTest, StopEndsTheRunAfterTheCurrentHouse) {
    // Presses stop from inside the running job, at the point where it lets the window process its
    // messages. The button is enabled only during a run, so the check keeps the click to that
    // time.
    admin_.onEvents = [&] {
        if (window_->ButtonRectStop->isEnabled())
            window_->ButtonRectStop->click();
    };
    window_->ButtonRectStartClick();
    EXPECT_EQ(log(window_->RectLog).back(), QStringLiteral("Обработано домов 0 из 5"));
    // Two lines for the selections, one for house 1 and the summary. House 1 is in its own zone
    // already, so the count of processed houses is still 0.
    EXPECT_EQ(log(window_->RectLog).size(), 4u);
    EXPECT_TRUE(window_->ButtonRectStart->isEnabled());
    EXPECT_FALSE(window_->ButtonRectStop->isEnabled());
}

TEST_P(ZoneBindingTest, WithoutPolygonsNothingIsBound) {
    {
        auto c = db();
        c->exec("DELETE FROM ZoneRect");
    }
    window_->ButtonRectStartClick();
    EXPECT_EQ(log(window_->RectLog).back(), QStringLiteral("Выбрано многоугольников 0"));
    // House 2 would move to a copy if zone 2 had its polygon; without one it stays on street 1.
    EXPECT_EQ(streetOf("2"), 1);
}

// Both fixtures are instantiated separately, since a parameterised suite without an instantiation
// would not run its tests.
INSTANTIATE_TEST_SUITE_P(Backends, GeocodingTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ZoneBindingTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace addrtool::test
