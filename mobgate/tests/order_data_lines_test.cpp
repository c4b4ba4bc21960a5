// What the drivers' lines say comes from the database's own columns, through the driver
// port on both backends: the client card of the current order (INFZ), the photo dates of
// the photo control (PHOT, FREE), the order just closed (INFP) whoever closed it; and
// bytes a driver sends that are no text never cost the server its database connection.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/base_up.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/tests/server_fixture.h"
#include "servicekit/logfile.h"

using namespace dorvik;
using db::Value;

namespace {

using Client = test::LineClient;
using mobgate::k_mobgate;

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return l;
    return "";
}

std::string Attr(const std::string& line, const std::string& key) {
    const std::string k = " " + key + "=\"";
    const auto at = line.find(k);
    if (at == std::string::npos)
        return "<none>";
    const auto start = at + k.size();
    return line.substr(start, line.find('"', start) - start);
}

class OrderDataLinesTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            FreeDriversWithoutOrders();
            Sql("UPDATE Rates SET isShowClientCard = 1 WHERE UniKey = 1");
            Sql("UPDATE PROPERTIES SET JShowPrevZakaz = 1, JFreeZakaz = 1");
            for (const char* number : {"12345678", "1234", "123"})
                conn->exec(
                    "INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash) VALUES "
                    "(?, 1500, 5, 1, 1)",
                    {Value(number)});
        });
    }
    // An order of driver 1 in the given state, its route naming it.
    void InsertOrder(int key, int state, int driver, const std::string& route) {
        conn->exec(
            "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, Price, Rate, "
            "FullTrace, "
            "Driver, DateIn) VALUES (?, ?, 1, 1, 'Ленина ул.', '5', 300, 1, ?, ?, ?)",
            {Value(key), Value(state), Value(route), driver ? Value(driver) : Value(), Value(db::Now())});
    }
    void Refresh() {
        Written();
        Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    }
    void StatusAndDrivers() {
        Written();
        Step([](k_mobgate& s) {
            s.UpdateDriversFromDataBase();
            s.Distribution().UpdateStatusFromDataBase();
        });
    }
    // Driver 1 logged in, busy with the given order in state 13, which the server has read.
    std::unique_ptr<Client> OnOrder(int key, const std::string& route) {
        InsertOrder(key, 13, 1, route);
        Sql("UPDATE DriversPlace SET isFree = 0, ActiveZakaz = " + std::to_string(key) + " WHERE Driver = 1");
        auto ivanov = LoggedIn("ivanov", "1111");
        StatusAndDrivers();
        Refresh();
        Sync(*ivanov);
        return ivanov;
    }
    long long CardKey(const std::string& number) {
        return Scalar("SELECT UniKey FROM Cards WHERE CardNumber = ?", {Value(number)});
    }
};

TEST_P(OrderDataLinesTest, InfzMasksTheCardNumberOfTheOrdersCard) {
    auto ivanov = OnOrder(1, "Ленина ул. 5 - вокзал");
    struct Case {
        const char* number;
        const char* shown;
    } const cases[] = {{"12345678", "XXXX5678"}, {"1234", "1234"}, {"123", "XXXX"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        conn->exec("UPDATE base SET Card = ?, CardSum = 250 WHERE UniKey = 1", {Value(CardKey(k.number))});
        Refresh();
        Sync(*ivanov);
        ivanov->Line("INFZ");
        const std::string infz = LineStarting(Sync(*ivanov), "INFZ");
        EXPECT_EQ(Attr(infz, "CNUM"), k.shown) << infz;
        EXPECT_EQ(Attr(infz, "CKEY"), std::to_string(CardKey(k.number)));
        EXPECT_EQ(Attr(infz, "CABA"), "1500.00");
        EXPECT_EQ(Attr(infz, "CSUM"), "250.00");
        EXPECT_EQ(Attr(infz, "CDIS"), "5.00");
        EXPECT_EQ(Attr(infz, "CHCA"), "1");
    }
}

// The photo control reads the dates the review wrote into the driver's row: a photo
// accepted an hour ago lets him work, a rejected one is told and refused, none is asked for.
TEST_P(OrderDataLinesTest, PhotoAndFreeListFollowTheDriversPhotoDates) {
    Sql("UPDATE ZAKAZ_TYPE SET PhotoNeedPhotoTime = 24, PhotoNeedWarningTime = 3600, "
        "PhotoNeedWarningInterval = 600");
    InsertOrder(7, 1, 0, "Вокзал - аэропорт");
    Step([](k_mobgate& s) { s.Rules().LoadOrderTypes(); });
    auto ivanov = LoggedIn("ivanov", "1111");
    const std::int64_t now = db::Now().secs;
    struct Case {
        const char* what;
        Value accepted, rejected;
        bool phot;                // a PHOT line on the housekeeping pass
        std::string photMessage;  // its text, when there is one
        bool listed;              // FREE lists the free order
        std::string told;         // the refusal he is told, when any
    } const cases[] = {
        {"accepted an hour ago", Value(db::DateTime{now - 3600}), Value(), false, "", true, ""},
        {"rejected", Value(), Value(db::DateTime{now - 7200}), true, "ваше фото отклонено", false,
         "ваше фото отклонено"},
        {"no photo", Value(), Value(), true, "пришлите новое фото", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        conn->exec("UPDATE DRIVERS SET DateAcceptPhoto = ?, DateRejectPhoto = ? WHERE UniKey = 1",
                   {k.accepted, k.rejected});
        StatusAndDrivers();
        Refresh();
        Sync(*ivanov);
        Step([](k_mobgate& s) {
            s.Distribution().DriverByKey(1)->PhotoMsgTime = 0;
            mobgate::Protocol().Commands<mobgate::DriverUpkeep>().SendDriverPhotoState(
                *s.Distribution().DriverByKey(1));
        });
        const std::string phot = LineStarting(Sync(*ivanov), "PHOT");
        EXPECT_EQ(!phot.empty(), k.phot) << phot;
        if (k.phot) {
            EXPECT_EQ(Attr(phot, "MSG").rfind(k.photMessage, 0), 0u) << phot;
        }

        ivanov->Line("FREE");
        const std::vector<std::string> lines = Sync(*ivanov);
        const std::string free = LineStarting(lines, "FREE");
        EXPECT_EQ(free.find("7") != std::string::npos && free != "FREE", k.listed) << free;
        std::string told;
        for (const std::string& l : lines)
            if (l.rfind("MSGS", 0) == 0 || l.rfind("NEWR", 0) == 0)
                told += l;
        if (k.told.empty())
            EXPECT_EQ(told.find("фото"), std::string::npos) << told;
        else
            EXPECT_NE(told.find(k.told), std::string::npos) << told;
    }
}

// An operator's close (the order card's save) and a driver's close both stamp the end, so
// the line after the close names the order just closed on either backend, whatever the
// order of the keys.
TEST_P(OrderDataLinesTest, InfpNamesTheOrderJustClosedByAnOperatorOrByTheDriver) {
    // An older order the driver closed himself a day ago, with a higher key.
    InsertOrder(50, 100, 1, "старый заказ");
    conn->exec("UPDATE base SET DateEnd = ? WHERE UniKey = 50",
               {Value(db::DateTime{db::Now().secs - 86400})});
    auto ivanov = OnOrder(3, "Ленина ул. 5 - вокзал");

    // The operator closes it in the order card.
    db::Call close("base_up");
    close.set("@R", proc::base_up::Update)
        .set("@UniKey", 3)
        .set("@ZakazPlace", proc::ZakazPlace::Closed)
        .set("@Driver", 1)
        .set("@ZAKAZ_TYPE", 1)
        .set("@Rate", 1)
        .set("@STREETFROM", "Садовая ул.")
        .set("@HOUSEFROM", "7")
        .set("@PRICE", db::Currency{3000000})
        .set("@CurrentUserUniKey", 1);
    conn->execute(close);
    Refresh();
    std::string infp = LineStarting(Sync(*ivanov), "INFP");
    EXPECT_EQ(Attr(infp, "FullTrace"), "Садовая ул., 7") << infp;
    EXPECT_EQ(Attr(infp, "PrevPrice"), "300") << infp;

    // The next order he closes himself.
    InsertOrder(4, 13, 1, "Набережная ул. 1 - рынок");
    Sql("UPDATE DriversPlace SET ActiveZakaz = 4 WHERE Driver = 1");
    StatusAndDrivers();
    Refresh();
    Sync(*ivanov);
    ivanov->Line("SETS KEY=\"4\" ZakazPlace=\"100\" MK=\"m4\"");
    Sync(*ivanov);
    ASSERT_TRUE(mobgate::testing::WaitUntil(
        [&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 4") == 100; }));
    Refresh();
    infp = LineStarting(Sync(*ivanov), "INFP");
    EXPECT_EQ(Attr(infp, "FullTrace"), "Набережная ул. 1 - рынок") << infp;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM base WHERE ZAKAZPLACE = 100 AND DateEnd IS NULL"), 0);
}

// Texts a driver types are bound, never part of a statement; bytes that are no UTF-8 are
// read as his application's code page, as his messages are. None of them closes the
// server's database connection, on either backend.
TEST_P(OrderDataLinesTest, HostileTextsInEveryTypedAttributeLeaveTheConnectionServing) {
    auto ivanov = OnOrder(5, "Ленина ул. 5 - вокзал");
    const std::vector<std::string> hostile = {
        std::string("\xC0\xAF\xFF\xFE", 4),  // no UTF-8 at all
        std::string("\xD0", 1),              // a character cut in half
        std::string("\xED\xA0\x80", 3),      // a surrogate
        "' OR 1=1; DROP TABLE base; --",     // a statement in a value
        std::string(3000, 'x'),              // longer than any column
        "\\\\\\",                            // backslashes
    };
    // Every line whose typed attribute reaches a bound parameter.
    const std::vector<std::string> commands = {"CARD NUM=\"%\"", "SPIN PIN=\"%\" ORDERKEY=\"5\"",
                                               "MSGH Reason=\"%\"", "MSGS Message=\"%\"",
                                               "SETS KEY=\"5\" ZakazPlace=\"8\" MK=\"%\""};
    for (const std::string& command : commands) {
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            SCOPED_TRACE(command + " #" + std::to_string(i));
            std::string line = command;
            line.replace(line.find('%'), 1, hostile[i]);
            ivanov->Line(line);
            const std::vector<std::string> answers = Sync(*ivanov);
            if (command.rfind("CARD", 0) == 0) {
                EXPECT_EQ(LineStarting(answers, "CARD"), "CARD  CS=\"0\"");
            }
            Written();
            Step([](k_mobgate&) {
                EXPECT_TRUE(sk::Sql().SqlIsConnected(sk::Sql().SqlMainConnection()))
                    << "the main connection was dropped";
            });
        }
    }
    // The connection still serves: a real card is found and the order goes on.
    ivanov->Line("CARD NUM=\"12345678\"");
    EXPECT_EQ(Attr(LineStarting(Sync(*ivanov), "CARD"), "KEY"), std::to_string(CardKey("12345678")));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM base"), 1) << "the table is still there";
    std::ifstream log(sk::GlobalLog().CurrentPath(), std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str().find("disconnect from Database"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderDataLinesTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
