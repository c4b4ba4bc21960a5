// What drivers' applications report about the drivers themselves, through the driver port
// into the database on both backends: positions and the parkings they place drivers at,
// free or busy, pickup points, alarms, messages to the office, tariff groups, and the
// periodic telling of why a waiting driver gets no orders.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mobgate/tests/server_fixture.h"
#include "servicekit/helpers.h"

using namespace dorvik;
using db::Value;
using mobgate::DriverRecord;
using mobgate::k_mobgate;

namespace {

// Zone 2's polygon holds this point; it lies beyond zone 1's radius and inside zone 2's.
constexpr const char* kInZone2 = "lat=\"55,7575\" lon=\"37,6175\"";
// The middle of zone 4's polygon, which its one stroke goes round twice.
constexpr const char* kZone4Middle = "lat=\"55.7350\" lon=\"37.6400\"";
// A part of zone 4 its stroke goes round once.
constexpr const char* kZone4Once = "lat=\"55.7335\" lon=\"37.6385\"";

// Runs each test against a server on the backend GetParam names, with the demo drivers free and
// the settings at known values. A test logs a client in, sends port lines with Line, takes the
// answers with Sync and calls Written before it looks into the database. Results are checked on
// two sides, the stored rows through Scalar, Real and conn, and the server's own record through
// Driver. The server works from what it has read, so a change made by SQL counts after a further
// pass: SettingsPass for the settings row, StatusRefresh for the drivers' places.
class PositionsTest : public mobgate::testing::ServerFixture {
  protected:
    // The rows and settings are handed to StartServer as a function. They build on the fixture's
    // demo data, which FreeDriversWithoutOrders first brings into a plain state.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            FreeDriversWithoutOrders();
            // A fourth driver who can log in, standing in the other region.
            Sql("INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, v_date_end, CarType, GOV_NUMBER, "
                "TaxiNum, "
                "DriverPhone, Car) VALUES ('Орлов', 'Олег', 'Олегович', 'orlov', '6666', '2100-12-31 "
                "00:00:00', 1, "
                "'Н678РС', 106, '+79000000106', 6)");
            // Orlov's key is given by the database at the insert, so his place is written by
            // looking him up through his login.
            Sql("INSERT INTO DriversPlace (Driver, Zone, GeoRegion, Queue) SELECT UniKey, 3, 2, 1 FROM "
                "DRIVERS WHERE "
                "JLogin = 'orlov'");
            // The switches the tests vary start from fixed values: positions are saved but place
            // nobody, alarms go to nobody, and drivers may set themselves free or busy. A test
            // turns on what it needs through Settings.
            Sql("UPDATE PROPERTIES SET JGPSSaveToBD = 1, GPSAutoSetZone = 0, JGPSAutoAlign = 0, JParkType = "
                "0, "
                "JSendAlert = 0, JSetFree = 1, JisGPSManualSet = 0, JDistribution = 0, JShowQueueNum = 1, "
                "JToEndQueueChangeZone = 0, JJournalChangeZone = 0, JClientMainWindow = 0, JNewZakazSend = "
                "0, "
                "JWaitNewSend = 0, JShowDriverOnlyFree = 0, JShowDriverOnlyJava = 0");
        });
    }
    // Copies the record inside a step, so the checks read a snapshot that later server work cannot
    // change. The key must belong to a driver the server has loaded, as the result of DriverByKey
    // is dereferenced at once.
    DriverRecord Driver(int key) {
        DriverRecord copy;
        Step([&](k_mobgate& s) { copy = *s.Distribution().DriverByKey(key); });
        return copy;
    }
    // Drivers stand where the database says once the status refresh has read it.
    void Place(int driver, int zone, int region, int queue) {
        // This is an UPDATE, so the driver must already have his row in DriversPlace; without one
        // nothing changes and no error tells of it.
        conn->exec("UPDATE DriversPlace SET Zone = ?, GeoRegion = ?, Queue = ? WHERE Driver = ?",
                   {Value(zone), Value(region), Value(queue), Value(driver)});
    }
    // The text becomes the SET list as it stands, so several assignments are parted by commas and
    // settings not named keep their values. The pass afterwards lets the lines a test sends next
    // meet the new values.
    void Settings(const std::string& assignments) {
        Sql("UPDATE PROPERTIES SET " + assignments);
        SettingsPass();
    }
    // Reads the zone from the database, not from the server's record, so a move made by a port
    // line needs Written before this is asked.
    int ZoneOf(int driver) {
        return static_cast<int>(Scalar("SELECT Zone FROM DriversPlace WHERE Driver = ?", {Value(driver)}));
    }
};

// Follows one driver through a first position, a repeat, a lost fix, a repeated loss and saving
// switched off. The row count goes 1, 1, 2, 2, 2, while the record keeps following what he sends.
TEST_P(PositionsTest, APositionIsStoredOnceWhileItStaysTheSame) {
    auto c = LoggedIn("ivanov", "1111");
    // The clock stands still from before the first position, so its time and the repeat's differ
    // by exactly the 30 of Advance.
    FreezeClock();
    c->Line("GPSS lat=\"55,75\" lon=\"37,61\" alt=\"150\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriversGPS WHERE Driver = 1"), 1);
    EXPECT_DOUBLE_EQ(Real("SELECT lat FROM DriversGPS WHERE Driver = 1"), 55.75);
    EXPECT_DOUBLE_EQ(Real("SELECT lon FROM DriversGPS WHERE Driver = 1"), 37.61);
    EXPECT_DOUBLE_EQ(Real("SELECT alt FROM DriversGPS WHERE Driver = 1"), 150);
    EXPECT_DOUBLE_EQ(Real("SELECT lat FROM DriversPlace WHERE Driver = 1"), 55.75);
    DriverRecord d = Driver(1);
    EXPECT_DOUBLE_EQ(d.Position.Lat, 55.75);
    EXPECT_DOUBLE_EQ(d.Position.Lon, 37.61);
    const std::int64_t first = d.Position.Time;

    // The same position later refreshes only its time.
    Advance(30);
    // The first line wrote its decimals with commas, this one with points. Both read as 55.75 and
    // 37.61, so this counts as the same position and adds no row.
    c->Line("GPSS lat=\"55.75\" lon=\"37.61\" alt=\"150\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriversGPS WHERE Driver = 1"), 1);
    d = Driver(1);
    EXPECT_EQ(d.Position.Time, first + 30);
    // A repeat does not push the position into PrevPosition, which still holds its starting 0.
    EXPECT_DOUBLE_EQ(d.PrevPosition.Lat, 0);

    // A receiver that lost its fix: no latitude makes the position 0, 0.
    c->Line("GPSS lat=\"\"");
    Sync(*c);
    Written();
    // Going from 55.75 to 0 is a change of position like another, so it gets a row of its own, and
    // the old latitude moves to PrevPosition.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriversGPS WHERE Driver = 1"), 2);
    EXPECT_DOUBLE_EQ(Real("SELECT lat FROM DriversPlace WHERE Driver = 1"), 0);
    EXPECT_DOUBLE_EQ(Real("SELECT lon FROM DriversPlace WHERE Driver = 1"), 0);
    d = Driver(1);
    EXPECT_DOUBLE_EQ(d.Position.Lon, 0);
    EXPECT_DOUBLE_EQ(d.PrevPosition.Lat, 55.75);
    // ... and 0, 0 again writes nothing.
    c->Line("GPSS lat=\"0\" lon=\"0\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriversGPS WHERE Driver = 1"), 2);

    // Without the setting nothing reaches the database, but the record still follows.
    Settings("JGPSSaveToBD = 0");
    c->Line("GPSS lat=\"55.76\" lon=\"37.62\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriversGPS WHERE Driver = 1"), 2);
    EXPECT_DOUBLE_EQ(Driver(1).Position.Lat, 55.76);
}

// Latitude and longitude are judged separately: one that cannot be used becomes 0 while the other
// keeps its value.
TEST_P(PositionsTest, PositionsThatAreNoNumbersOrOutOfRangeAreNoPosition) {
    auto c = LoggedIn("ivanov", "1111");
    auto other = LoggedIn("petrov", "2222");
    // 95 lies past the 90 degrees of latitude and -181 past the 180 of longitude, 1e999 overflows
    // a double, and nan and inf are no places. A number with text behind it keeps its leading
    // part, so 12,5abc gives 12.5, and a leading space or plus sign does no harm.
    struct Case {
        const char* attrs;
        double lat, lon;
    } cases[] = {
        {"lat=\"abc\" lon=\"37,61\"", 0, 37.61},    {"lat=\"95\" lon=\"37.62\"", 0, 37.62},
        {"lat=\"55.7\" lon=\"-181\"", 55.7, 0},     {"lat=\"nan\" lon=\"inf\"", 0, 0},
        {"lat=\"1e999\" lon=\"12,5abc\"", 0, 12.5}, {"lat=\" +55,1\" lon=\"-37.2\"", 55.1, -37.2},
    };
    // Neighbouring cases expect different positions, and the first differs from the starting 0, 0.
    // That is what gives every case its own row; two equal ones in a row would be stored once and
    // upset the count below.
    for (const auto& k : cases) {
        c->Line(std::string("GPSS ") + k.attrs);
        Sync(*c);
        Written();
        const DriverRecord d = Driver(1);
        EXPECT_DOUBLE_EQ(d.Position.Lat, k.lat) << k.attrs;
        EXPECT_DOUBLE_EQ(d.Position.Lon, k.lon) << k.attrs;
    }
    Written();
    // The rows are matched to the cases by their place in the list, which relies on UniKey growing
    // with each insert.
    auto rows = conn->query("SELECT lat, lon FROM DriversGPS WHERE Driver = 1 ORDER BY UniKey");
    // The loop below uses the row number as an index into cases, so a differing count has to end
    // the test here.
    ASSERT_EQ(rows.recordCount(), std::size(cases));
    for (std::size_t i = 0; i < rows.recordCount(); ++i) {
        EXPECT_DOUBLE_EQ(rows.row(i).at(0).asDouble(), cases[i].lat) << cases[i].attrs;
        EXPECT_DOUBLE_EQ(rows.row(i).at(1).asDouble(), cases[i].lon) << cases[i].attrs;
    }
    // The other drivers are served all along.
    Sync(*other);
}

// Runs the same move under placing modes 0, 1 and 2 and expects the same outcome: zone 2, the last
// queue number, and one consistent answer to the driver.
TEST_P(PositionsTest, EveryPlacingModeMovesADriverToTheEndOfZone2sQueue) {
    Place(5, 2, 1, 7);
    auto c = LoggedIn("ivanov", "1111");
    // Smirnov's connection is kept to the end of the test, so that he is on line in zone 2 and
    // counts in the queue ahead of Ivanov.
    auto ahead = LoggedIn("smirnov", "5555");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("JGPSAutoAlign " + std::to_string(mode));
        // Each round starts again from zone 1, as the round before left him in zone 2. The refresh
        // reads this before placing by position is switched on.
        Place(1, 1, 1, 1);
        StatusRefresh();
        Settings("GPSAutoSetZone = 1, JGPSAutoAlign = " + std::to_string(mode));
        // A receiver without a fix moves nobody.
        c->Line("GPSS lat=\"0\" lon=\"0\"");
        // A good latitude with a longitude of 0 counts as no fix too, so he stays in zone 1.
        c->Line("GPSS lat=\"55.7575\" lon=\"0\"");
        Sync(*c);
        Written();
        EXPECT_EQ(ZoneOf(1), 1);

        c->Line(std::string("GPSS ") + kInZone2);
        Sync(*c);
        Written();
        EXPECT_EQ(ZoneOf(1), 2);
        // Smirnov was put at 7, so the end of the queue is 7 + 1 = 8. This stored number only
        // gives the order; the place a driver is told is counted among those on line in the zone.
        EXPECT_EQ(Scalar("SELECT Queue FROM DriversPlace WHERE Driver = 1"), 8);
        // The refresh that finds him moved tells him his zone and, once the queue is
        // sorted, the place behind Smirnov, the last of the drivers on line there: one queue
        // line, never the place before the sort.
        const std::string behind =
            "QUEUE=\"" +
            std::to_string(Scalar("SELECT COUNT(*) FROM DriversPlace WHERE Zone = 2 AND isOnline = 1")) +
            "\"";
        StatusRefresh();
        // Keeps the last INFO line and collects the QUEU lines, so that a second queue line shows
        // up in the size. The space in the prefix makes the whole command word match.
        auto lookAt = [](const std::vector<std::string>& lines, std::string& info,
                         std::vector<std::string>& queues) {
            for (const auto& l : lines) {
                if (l.rfind("INFO ", 0) == 0)
                    info = l;
                if (l.rfind("QUEU ", 0) == 0)
                    queues.push_back(l);
            }
        };
        std::string info;
        std::vector<std::string> queues;
        lookAt(Sync(*c), info, queues);
        EXPECT_NE(info.find("WhereDriverZoneNumber=\"2\""), std::string::npos) << info;
        // Exactly one line is required before queues[0] is read.
        ASSERT_EQ(queues.size(), 1u);
        EXPECT_NE(queues[0].find(behind), std::string::npos) << queues[0];
        // Asked again, he is told the same, and the asking is in the log.
        const std::string asked = "JAVA: SendDriverInfo DRIVER=1";
        // Earlier rounds have left the same entry in the log, so the test compares the count
        // before and after instead of looking for the text.
        const std::size_t before = Occurrences(LogText(), asked);
        c->Line("INFO");
        info.clear();
        queues.clear();
        lookAt(Sync(*c), info, queues);
        EXPECT_NE(info.find("WhereDriverZoneNumber=\"2\""), std::string::npos) << info;
        ASSERT_EQ(queues.size(), 1u);
        EXPECT_NE(queues[0].find(behind), std::string::npos) << queues[0];
        EXPECT_EQ(Occurrences(LogText(), asked), before + 1);
        EXPECT_EQ(Driver(1).Zone, 2);
        // Placing is off again before the position goes back to 0, 0 and the next round puts him
        // into zone 1 by hand.
        Settings("GPSAutoSetZone = 0");
        c->Line("GPSS lat=\"0\" lon=\"0\"");
        Sync(*c);
    }
}

// The stroke goes round the middle twice. Its winding number of 2 is not zero, which means inside,
// but by even-odd counting two is even, which means outside. Where it goes round once, both rules
// say inside.
TEST_P(PositionsTest, TheSelfCrossingZoneAnswersByTheRuleOfItsParkingKind) {
    auto c = LoggedIn("orlov", "6666");
    const int orlov = static_cast<int>(Scalar("SELECT UniKey FROM DRIVERS WHERE JLogin = 'orlov'"));
    // Zones as parkings: the winding rule counts the twice-covered middle in.
    Place(orlov, 3, 2, 1);
    // He starts in zone 3, so finding him in zone 4 shows that the position moved him.
    StatusRefresh();
    Settings("GPSAutoSetZone = 1, JGPSAutoAlign = 2, JParkType = 0");
    c->Line(std::string("GPSS ") + kZone4Middle);
    Sync(*c);
    Written();
    EXPECT_EQ(ZoneOf(orlov), 4);

    // Regions as parkings: the even-odd rule leaves it out, so the driver stands nowhere;
    // where the stroke goes round once he is in region 2.
    Settings("JParkType = 1");
    StatusRefresh();
    c->Line(std::string("GPSS ") + kZone4Once);
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT GeoRegion FROM DriversPlace WHERE Driver = " + std::to_string(orlov)), 2);
    // The refresh brings the stored region 2 into the server's record before the next position
    // takes him out of it.
    StatusRefresh();
    c->Line(std::string("GPSS ") + kZone4Middle);
    Sync(*c);
    Written();
    // A GeoRegion of 0 is how standing in no region is stored.
    EXPECT_EQ(Scalar("SELECT GeoRegion FROM DriversPlace WHERE Driver = " + std::to_string(orlov)), 0);
}

// The same SETZ line is sent twice while positions place drivers. It is ignored at first and
// obeyed once JisGPSManualSet is 1.
TEST_P(PositionsTest, AChosenParkingCountsOnlyWherePositionsDoNotPlaceDrivers) {
    auto c = LoggedIn("ivanov", "1111");
    Place(1, 1, 1, 1);
    StatusRefresh();
    Settings("GPSAutoSetZone = 1, JisGPSManualSet = 0");
    c->Line("SETZ Zone=\"3\"");
    Sync(*c);
    Written();
    EXPECT_EQ(ZoneOf(1), 1);
    // GPSAutoSetZone stays at 1 from the earlier call, so the manual switch is the one thing that
    // differs between the two tries.
    Settings("JisGPSManualSet = 1");
    c->Line("SETZ Zone=\"3\"");
    Sync(*c);
    Written();
    EXPECT_EQ(ZoneOf(1), 3);
}

TEST_P(PositionsTest, SetFreeWritesTheDriversChoiceOnlyWhereDriversMayChoose) {
    auto c = LoggedIn("ivanov", "1111");
    c->Line("SETF isFree=\"0\" isManual=\"1\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1"), 0);
    EXPECT_EQ(Scalar("SELECT isManual FROM DriversPlace WHERE Driver = 1"), 1);
    EXPECT_TRUE(Driver(1).isSelfBusy);
    // Without isFree the driver is free; without isManual nothing was set by hand.
    c->Line("SETF");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1"), 1);
    EXPECT_EQ(Scalar("SELECT isManual FROM DriversPlace WHERE Driver = 1"), 0);

    // The driver is free from the step before, so a 0 written in spite of the setting would show
    // in the check.
    Settings("JSetFree = 0");
    c->Line("SETF isFree=\"0\"");
    Sync(*c);
    Written();
    EXPECT_EQ(Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1"), 1);
}

// Both drivers end up with isFree 0, Ivanov through his own SETF and Petrov through the database.
// Only the second is told, because the record of the first is marked isSelfBusy.
TEST_P(PositionsTest, OnlyADriverMadeBusyByTheOfficeIsToldToSetHimselfFree) {
    auto self = LoggedIn("ivanov", "1111");
    auto made = LoggedIn("petrov", "2222");
    self->Line("SETF isFree=\"0\"");
    Sync(*self);
    // Writing the table directly goes round SETF, so Petrov is busy without having chosen it. The
    // refresh then brings this into his record.
    Sql("UPDATE DriversPlace SET isFree = 0 WHERE Driver = 2");
    StatusRefresh();
    // Lines that came before the checks are read and dropped, so they do not mix with those
    // counted below.
    Sync(*self);
    Sync(*made);
    // The drivers timer runs the check too: whatever it adds, every run tells one and
    // never the other.
    Step([](k_mobgate& s) { s.Distribution().CheckDriversState(); });
    Step([](k_mobgate& s) { s.Distribution().CheckDriversState(); });
    for (const auto& l : Sync(*self)) EXPECT_NE(l.rfind("NEWR", 0), 0u) << l;
    int told = 0;
    for (const auto& l : Sync(*made)) {
        if (l.rfind("NEWR", 0) != 0)
            continue;
        EXPECT_EQ(l, "NEWR ret=\"Вы не можете получать заказы. Вы не свободны\"");
        ++told;
    }
    // The two direct runs give two lines; a run of the drivers timer in between may add more,
    // hence no exact number.
    EXPECT_GE(told, 2);
}

// Each case puts the driver into one state, runs the check once and expects one line or none.
// Cases with two faults at once fix the order of the checks: balance comes before ban, and photo
// before permit.
TEST_P(PositionsTest, AWaitingDriverHearsTheFirstReasonHeGetsNoOrders) {
    auto c = LoggedIn("ivanov", "1111");
    const std::string cannot = "Вы не можете получать заказы. ";
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture and must work on
        // the two records they are given.
        void (*set)(DriverRecord&, mobgate::ZakazTypeRecord&);
        std::string expected;  // empty: nothing is sent
    } cases[] = {
        {"balance below the limit",
         [](DriverRecord& d, mobgate::ZakazTypeRecord&) {
             d.ControlBalance = mobgate::BalanceControl::Limit;
             d.ControlBalanceSum = 100;
             // The balance is sent with two decimals, so -150.5 reads -150.50 in the message.
             d.ActiveBalance = -150.5f;
         },
         "NEWR ret=\"" + cannot + "Ваш баланс: -150.50руб.\""},
        {"banned with a low balance: the balance only",
         [](DriverRecord& d, mobgate::ZakazTypeRecord&) {
             d.ControlBalance = mobgate::BalanceControl::Limit;
             d.ControlBalanceSum = 100;
             d.ActiveBalance = -150.5f;
             d.isBan = true;
         },
         "NEWR ret=\"" + cannot + "Ваш баланс: -150.50руб.\""},
        {"banned",
         [](DriverRecord& d, mobgate::ZakazTypeRecord&) {
             d.isBan = true;
             d.BanReason = "жалобы";
         },
         "NEWR ret=\"" + cannot + "Вы заблокированы. Причина: жалобы\""},
        {"photo rejected",
         [](DriverRecord& d, mobgate::ZakazTypeRecord& t) {
             // A photo time other than 0 in the driver's order type brings the photo check into
             // play. The rejection at 1000 is later than the acceptance at 0, so the photo counts
             // as rejected; photo reasons go out as MSGS, not NEWR.
             t.PhotoNeedPhotoTime = 24;
             d.DateAcceptPhoto = 0;
             d.DateRejectPhoto = 1000;
         },
         "MSGS Message=\"" + cannot + "ваше фото отклонено\""},
        {"photo too old",
         [](DriverRecord& d, mobgate::ZakazTypeRecord& t) {
             t.PhotoNeedPhotoTime = 24;
             // Accepted at 1000, far before the present, the photo is older than the 24 the order
             // type allows.
             d.DateAcceptPhoto = 1000;
             d.DateRejectPhoto = 0;
         },
         "MSGS Message=\"" + cannot + "пришлите новое фото\""},
        {"permit ending this very moment",
         [](DriverRecord& d, mobgate::ZakazTypeRecord&) { d.v_date_end = db::Now(); },
         "NEWR ret=\"" + cannot + "Истёк срок допуска\""},
        {"an undecided photo check hides the permit",
         [](DriverRecord& d, mobgate::ZakazTypeRecord& t) {
             t.PhotoNeedPhotoTime = 24;
             // With both dates 0 the photo is neither accepted nor rejected. The check ends there
             // without a word, so the permit that has run out is not reported.
             d.DateAcceptPhoto = d.DateRejectPhoto = 0;
             d.v_date_end = db::Now();
         },
         ""},
        {"on an order nothing counts",
         [](DriverRecord& d, mobgate::ZakazTypeRecord&) {
             // The ban alone would give a message, as an earlier case shows; having an order is
             // what keeps the check silent.
             d.ActiveZakaz = 77;
             d.isBan = true;
             d.ControlBalance = 9;
         },
         ""},
        {"all in order", [](DriverRecord&, mobgate::ZakazTypeRecord&) {}, ""},
    };
    // The permit cases set the end to the current time, and the check must see that same moment
    // when it compares.
    FreezeClock();
    std::string currency;
    Step([&](k_mobgate& s) { currency = s.Properties()->NationalCurrencyStr; });
    // Taken by value, because the expected text is rewritten below: the currency name comes from
    // the settings and need not be the one in the table.
    for (auto k : cases) {
        const std::string money = "руб.";
        if (const auto at = k.expected.find(money); at != std::string::npos)
            k.expected.replace(at, money.size(), currency);
        // Changing, checking and putting back happen within one step, so the altered record and
        // order types do not outlast it and the next case starts from the same state.
        Step([&](k_mobgate& s) {
            DriverRecord& d = *s.Distribution().DriverByKey(1);
            const std::vector<mobgate::ZakazTypeRecord> savedTypes = s.Rules().OrderTypes();
            std::vector<mobgate::ZakazTypeRecord> types = savedTypes;
            mobgate::ZakazTypeRecord* type = nullptr;
            for (auto& t : types)
                if (t.UniKey == d.CarType)
                    type = &t;
            // A failed ASSERT leaves this lambda only, and at this point nothing has been changed
            // that would need putting back. The pointer leads into the local copy types, which
            // reaches the server through SetOrderTypes.
            ASSERT_NE(type, nullptr);
            const DriverRecord savedDriver = d;
            k.set(d, *type);
            s.Rules().SetOrderTypes(types);
            s.Distribution().CheckDriversState();
            d = savedDriver;
            s.Rules().SetOrderTypes(savedTypes);
        });
        const auto lines = Sync(*c);
        if (k.expected.empty()) {
            EXPECT_TRUE(lines.empty()) << k.what << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            ASSERT_EQ(lines.size(), 1u) << k.what;
            EXPECT_EQ(lines[0], k.expected) << k.what;
        }
    }
}

// A GPSO line writes to the order the driver is on, and to the order's house only while that has
// no point of its own.
TEST_P(PositionsTest, APickupPointGoesToTheCurrentOrderAndAnUnplacedHouse) {
    Sql("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Driver, ZoneFrom, GeoRegion, StreetFrom, "
        "HouseFrom, "
        "FullTrace) VALUES (40, 13, 1, 1, 1, 1, 'Вокзальная площадь', '1', 'Вокзальная площадь 1')");
    // A point of 0, 0 marks the house as unplaced, so the first accepted GPSO has something to
    // fill in.
    Sql("UPDATE COD_HOUSE SET lat = 0, lon = 0 WHERE HOUSE = '1'");
    auto c = LoggedIn("ivanov", "1111");
    // Without a current order nothing is written.
    c->Line("GPSO lat=\"55,7522\" lon=\"37,6171\"");
    Sync(*c);
    Written();
    EXPECT_DOUBLE_EQ(Real("SELECT LatFrom FROM base WHERE UniKey = 40"), 0);

    // The order is his in the database too, so no status refresh takes it away.
    Sql("UPDATE DriversPlace SET ActiveZakaz = 40, isFree = 0 WHERE Driver = 1");
    StatusRefresh();
    Step([](k_mobgate& s) { s.Distribution().DriverByKey(1)->ActiveZakaz = 40; });
    c->Line("GPSO lat=\"55,7522\" lon=\"0\"");
    Sync(*c);
    Written();
    // With a longitude of 0 the whole point is dropped; the good latitude is not stored by itself.
    EXPECT_DOUBLE_EQ(Real("SELECT LatFrom FROM base WHERE UniKey = 40"), 0);
    c->Line("GPSO lat=\"55,7522\" lon=\"37,6171\"");
    Sync(*c);
    Written();
    EXPECT_DOUBLE_EQ(Real("SELECT LatFrom FROM base WHERE UniKey = 40"), 55.7522);
    EXPECT_DOUBLE_EQ(Real("SELECT LonFrom FROM base WHERE UniKey = 40"), 37.6171);
    // House numbers repeat from street to street, so the house is found together with its street's
    // key.
    const std::string house =
        "FROM COD_HOUSE WHERE HOUSE = '1' AND Street = (SELECT UniKey FROM COD_STREET WHERE NAME_STREET = "
        "'Вокзальная площадь')";
    EXPECT_DOUBLE_EQ(Real("SELECT lat " + house), 55.7522);
    // A house that has its point keeps it; the order still takes the driver's.
    c->Line("GPSO lat=\"55,7530\" lon=\"37,6180\"");
    Sync(*c);
    Written();
    EXPECT_DOUBLE_EQ(Real("SELECT LatFrom FROM base WHERE UniKey = 40"), 55.7530);
    EXPECT_DOUBLE_EQ(Real("SELECT lat " + house), 55.7522);
    // The record's own position is not the pickup point.
    EXPECT_DOUBLE_EQ(Driver(1).Position.Lat, 0);
}

TEST_P(PositionsTest, AChosenTariffGroupCountsOnlyWhenItIsOfferedToTheDriver) {
    // Group 3 exists and is enabled, so what keeps it from being chosen is that it is not offered
    // to this driver.
    Sql("INSERT INTO DriverTaksaGroup (UniKeyDTG, isEnabled, ShortName, LongName) VALUES (3, 1, 'Чужой', "
        "'x')");
    auto c = LoggedIn("ivanov", "1111");
    FreezeClock();
    c->Line("JTGS KEY=\"0\"");
    c->Line("JTGS KEY=\"3\"");
    c->Line("JTGS KEY=\"2\"");
    Sync(*c);
    Written();
    auto rows = conn->query(
        "SELECT DriverTaksaGroupKey, DateCreate, DateBegin FROM DriverTaksaGroupLink WHERE Driver = 1");
    // Three choices were sent and one row is there: keys 0 and 3 left nothing behind.
    ASSERT_EQ(rows.recordCount(), 1u);
    EXPECT_EQ(rows.row(0).at(0).asInt(), 2);
    // Group 2 switches at 07:00: the next 07:00 from now.
    const db::DateTime chosen = rows.row(0).at(1).asDateTime(), begins = rows.row(0).at(2).asDateTime();
    int y, mo, d, h, mi, s;
    begins.ToCivil(y, mo, d, h, mi, s);
    // Compares the time of day in seconds, 7 * 3600 = 25200, whatever the date is.
    EXPECT_EQ(h * 3600 + mi * 60 + s, 7 * 3600);
    // The start lies from 0 to just under 24 hours ahead. Chosen at 06:00 it is one hour away,
    // chosen at 09:00 it is 07:00 of the next day, 22 hours away.
    EXPECT_GE(begins.secs, chosen.secs);
    EXPECT_LT(begins.secs - chosen.secs, 24 * 3600);
}

// Mode 1 reaches all three other drivers, 2 those in the sender's zone, 3 those in his region, and
// 0 and 4 nobody.
TEST_P(PositionsTest, AnAlarmReachesTheDriversItsModeNamesButNeverTheSender) {
    Place(1, 1, 1, 1);
    Place(2, 1, 1, 2);
    Place(5, 2, 1, 1);
    auto sender = LoggedIn("ivanov", "1111");
    std::vector<std::unique_ptr<Client>> others;
    others.push_back(LoggedIn("petrov", "2222"));   // same zone
    others.push_back(LoggedIn("smirnov", "5555"));  // same region
    others.push_back(LoggedIn("orlov", "6666"));    // the other region
    StatusRefresh();
    sender->Line("GPSS lat=\"55,75\" lon=\"37,61\"");
    Sync(*sender);
    // Drops what the drivers were sent while logging in, so the first mode starts with nothing
    // waiting.
    for (auto& o : others) Sync(*o);
    // The ALER line itself carries no position, so the alarm uses the last one sent, written with
    // points and six decimals: 55,75 becomes 55.750000.
    const std::string alert = "ALER CS=\"101\" LAT=\"55.750000\" LON=\"37.610000\"";
    struct Case {
        int mode;
        // The flags follow the order in which the drivers were added to others.
        std::vector<bool> reached;
    } cases[] = {{0, {false, false, false}},
                 {1, {true, true, true}},
                 {2, {true, false, false}},
                 {3, {true, true, false}},
                 {4, {false, false, false}}};
    long long journal = 0;
    for (const auto& k : cases) {
        Settings("JSendAlert = " + std::to_string(k.mode));
        sender->Line("ALER");
        for (const auto& l : Sync(*sender)) EXPECT_NE(l.rfind("ALER", 0), 0u) << "mode " << k.mode;
        for (std::size_t i = 0; i < others.size(); ++i) {
            const auto lines = Sync(*others[i]);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), alert), k.reached[i] ? 1 : 0)
                << "mode " << k.mode << " driver " << i;
        }
        Written();
        // Each alarm adds one journal row, also in modes 0 and 4, where no driver hears of it.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriverJournal WHERE Driver = 1 AND JournalType = 14"),
                  ++journal);
    }
}

TEST_P(PositionsTest, AMessageToTheOfficeIsStoredAsTheDriverMeantIt) {
    Sql("DELETE FROM DriverMessages");  // the demo's own messages of today
    auto java = LoggedIn("ivanov", "1111");
    auto android = LoggedIn("petrov", "2222", " ClientType=\"5\"");
    const std::string text = "Пробка на мосту, буду через 5 минут";
    // This client sends its text in code page 1251, while the one logged in with ClientType 5
    // sends UTF-8. Both must end up as the same stored text.
    java->Line("MSGS Message=\"" + sk::Utf8ToCp1251(text) + "\"");
    android->Line("MSGS Message=\"" + text + "\"");
    java->Line("MSGS Message=\"It's ok\"");
    java->Line("MSGS Message=\"\"");
    // 60 * 1024 characters arrive in one line, and the first 2000 of them are stored.
    java->Line("MSGS Message=\"" + std::string(60 * 1024, 'x') + "\"");
    Sync(*java);
    Sync(*android);
    Written();
    auto count = [&](int driver, const std::string& message) {
        return Scalar("SELECT COUNT(*) FROM DriverMessages WHERE Driver = ? AND Message = ?",
                      {Value(driver), Value(message)});
    };
    EXPECT_EQ(count(1, text), 1);
    EXPECT_EQ(count(2, text), 1);
    // The apostrophe is stored as a hyphen, so It's becomes It-s.
    EXPECT_EQ(count(1, "It-s ok"), 1);
    EXPECT_EQ(count(1, std::string(2000, 'x')), 1);
    // Five lines were sent; the empty message is the one that leaves no row.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriverMessages"), 4);
    // Incoming, and already where it belongs: never sent out again as one of the office's.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DriverMessages WHERE InOut = 0 AND isSend = 1"), 4);
    Step([](k_mobgate& s) { s.ProcessDriverMessage(); });
    for (const auto& l : Sync(*java)) EXPECT_NE(l.rfind("MSGS", 0), 0u) << l;
}

// The leaving driver's lines are sent with no Sync before the close, so the server may come to
// them when he is already gone. What is checked is that another driver is still served and his
// position taken in.
TEST_P(PositionsTest, ADriverWhoJustLeftIsNoProblem) {
    auto gone = LoggedIn("ivanov", "1111");
    auto stays = LoggedIn("petrov", "2222");
    gone->Line("GPSS lat=\"55.75\" lon=\"37.61\"");
    gone->Line("MSGS Message=\"bye\"");
    gone->Line("ALER");
    gone->Close();
    Settings("JSendAlert = 1");
    stays->Line("GPSS lat=\"55.751\" lon=\"37.611\"");
    Sync(*stays);
    Written();
    EXPECT_DOUBLE_EQ(Driver(2).Position.Lat, 55.751);
}

// Runs the tests above once for each backend in the list, with the backend's name in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, PositionsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
