// Decisions the login rests on, taken from the caches: the settings row's NULL rules,
// application versions and client types, the login lookup, the balance check and the
// application-update attributes.
#include <gtest/gtest.h>

#include "mobgate/cache/server_properties.h"
#include "mobgate/server/server.h"
#include "platform/db/recordset.h"

namespace {

using mobgate::DriverRecord;
using mobgate::ServerProperties;

// One row of NULLs is read over fields set beforehand, so a field that keeps its value can be told
// from one that is given a default.
TEST(ServerPropertiesTest, NullColumnsTakeTheirDefaultsAndColumnsWithoutOneKeepTheirValue) {
    dorvik::db::Recordset rs({"JDistribution", "JShowBalance", "VOvorezPortRes", "JPortPhotoServer",
                              "JSaveGPSPeriod", "JGPSMaxSpeed", "JGPSisFilterEnabled", "JAutoMsgGetDrv",
                              "IsSingleCity", "isRobotDriverToOperator", "VOvorezURLStr",
                              "NationalCurrencyStr"});
    // Twelve values, one for each column named above. A default-made Value is NULL, so the columns
    // are present but empty.
    rs.addRow(std::vector<dorvik::db::Value>(12));
    ServerProperties p;
    p.JDistribution = mobgate::DriverSort::Rating;  // no default: stays
    p.JShowBalance = true;                          // no default: stays
    // This port and the flag below start away from their defaults, 4999 and false, so the checks
    // show that a NULL overwrites them rather than leaving them alone.
    p.VOvorezPortRes = 1;
    p.isRobotDriverToOperator = true;
    rs.first();
    mobgate::ReadServerProperties(rs, p);
    EXPECT_EQ(p.JDistribution, 3);
    EXPECT_TRUE(p.JShowBalance);
    EXPECT_EQ(p.VOvorezPortRes, 4999);
    EXPECT_EQ(p.JPortPhotoServer, 4988);
    EXPECT_EQ(p.JSaveGPSPeriod, 10);
    EXPECT_EQ(p.JGPSMaxSpeed, 250);
    EXPECT_TRUE(p.JGPSisFilterEnabled);
    EXPECT_TRUE(p.JAutoMsgGetDrv);
    EXPECT_TRUE(p.IsSingleCity);
    EXPECT_FALSE(p.isRobotDriverToOperator);
    EXPECT_EQ(p.VOvorezURLStr, "");
    EXPECT_EQ(p.NationalCurrencyStr, "");
    // A column an older database lacks reads as NULL as well.
    EXPECT_EQ(p.JGPSMinSpeed, 3);
    EXPECT_EQ(p.JGPSMaxMeters, 200);
}

// A number out of its bounds is not taken (the field keeps its value) and is told with the
// column, the value and what it must be; one that fits is taken.
TEST(ServerPropertiesTest, NumbersOutOfTheirBoundsAreToldAndNotTaken) {
    using dorvik::db::Value;
    // The member pointer lets one table cover different fields. A refused number leaves kept at 7,
    // the value put there before the read, and an empty told means that no problem may be
    // reported.
    struct Case {
        const char* column;
        Value value;
        int ServerProperties::*field;
        int kept;  // what the field holds after the read
        std::string told;
    } cases[] = {
        {"WEB_TCP_PORT", Value(87716), &ServerProperties::WEB_TCP_PORT, 7,
         "WEB_TCP_PORT=87716 (PROPERTIES) must be a whole number from 0 to 65535"},
        {"WEB_TCP_PORT", Value(-1), &ServerProperties::WEB_TCP_PORT, 7,
         "WEB_TCP_PORT=-1 (PROPERTIES) must be a whole number from 0 to 65535"},
        {"WEB_TCP_PORT", Value(65535), &ServerProperties::WEB_TCP_PORT, 65535, ""},
        {"JPortPhotoServer", Value(70000), &ServerProperties::JPortPhotoServer, 7,
         "JPortPhotoServer=70000 (PROPERTIES) must be a whole number from 0 to 65535"},
        {"VOvorezPortRes", Value(0), &ServerProperties::VOvorezPortRes, 0, ""},
        {"JToEndQueue", Value(-3), &ServerProperties::JToEndQueue, 7,
         "JToEndQueue=-3 (PROPERTIES) must be a whole number from 0 to 1000000"},
        // A mode the reader does not know stands for none, as the office may have set it.
        {"JSendAlert", Value(4), &ServerProperties::JSendAlert, 4, ""},
        {"WEBAddressConnections", Value(-20), &ServerProperties::WEBAddressConnections, 7,
         "WEBAddressConnections=-20 (PROPERTIES) must be a whole number from 0 to 1000000"},
        // Past 32 bits a number would wrap into one that fits.
        {"JFreeZakaz", Value(std::int64_t{4294967298}), &ServerProperties::JFreeZakaz, 7,
         "JFreeZakaz=4294967298 (PROPERTIES) must be a whole number from -2147483648 to 2147483647"},
        {"JFreeZakaz", Value(9), &ServerProperties::JFreeZakaz, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The row has just the column under test. All other settings count as missing and must add
        // nothing to the problems, as the list is compared whole below.
        dorvik::db::Recordset rs({c.column});
        rs.addRow({c.value});
        rs.first();
        ServerProperties p;
        // 7 differs from every number in the table, so a refused value cannot pass for a taken
        // one. 4294967298 is 2^32 + 2: cut to 32 bits it would be stored as 2, but the field must
        // still hold 7.
        p.*c.field = 7;
        std::vector<std::string> problems;
        mobgate::ReadServerProperties(rs, p, &problems);
        EXPECT_EQ(p.*c.field, c.kept);
        // The streamed front() is evaluated only when the check fails, and then the list has an
        // element to show.
        if (c.told.empty())
            EXPECT_TRUE(problems.empty()) << problems.front();
        else
            EXPECT_EQ(problems, std::vector<std::string>{c.told});
    }
}

TEST(ReferenceListsTest, VersionsAndClientTypes) {
    mobgate::ReferenceLists lists;
    // The text 2.0 is listed first as false and then as true. The lookup must stop at the first
    // match and refuse it, unlike the client types below, where one enabled entry among several is
    // enough.
    lists.DriverClientVersionList = {
        {1, "2.0", false, true}, {2, "2.0", true, true}, {3, "1.5.1", true, true}};
    lists.DriverClientTypeList = {
        {5, "Android", false, true}, {5, "Android", true, true}, {3, "WM", false, true}};
    // Both settings name version 9.9 and differ only in VOvorezVersion, so the two 9.9 cases show
    // that the text counts only while the flag is set.
    ServerProperties on;
    on.VOvorezVersion = true;
    on.VOvorezVersionStr = "9.9";
    ServerProperties off;
    off.VOvorezVersionStr = "9.9";
    // Versions are compared as exact text: 1.5.1 followed by a blank is refused although 1.5.1 is
    // listed, and so is an empty version.
    struct Case {
        const char* version;
        const ServerProperties* props;
        bool allowed;
    } cases[] = {
        {"1.5.1", &off, true}, {"2.0", &on, false},  // the first entry of a text decides
        {"9.9", &on, true},    {"9.9", &off, false}, {"1.5.1 ", &off, false},
        {"1.5.1", &on, true},  {"", &off, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lists.IsDriverClientVersionEnabled(c.version, *c.props), c.allowed)
            << "'" << c.version << "'";
    EXPECT_TRUE(lists.IsDriverClientTypeEnabled(5));  // listed twice, once enabled
    EXPECT_FALSE(lists.IsDriverClientTypeEnabled(3));
    EXPECT_FALSE(lists.IsDriverClientTypeEnabled(1));

    // With nothing listed, the version named in the settings still passes, while client type 1 is
    // refused.
    mobgate::ReferenceLists empty;
    EXPECT_TRUE(empty.IsDriverClientVersionEnabled("9.9", on));
    EXPECT_FALSE(empty.IsDriverClientTypeEnabled(1));
}

TEST(LoginLookupTest, TheFirstRecordOfALoginDecidesAndTrailingBlanksAreIgnored) {
    mobgate::k_mobgate server;
    // Held to the end of the test, because the drivers list and the session lookup may be used
    // only under the state lock.
    std::lock_guard<mobgate::MainWorkerLock> state(server.StateLock());
    // Two live records share the login x with different passwords. The deleted one keeps an empty
    // login and password, which the last case asks for and must not find.
    DriverRecord a, b, gone;
    a.UniKey = 1;
    a.JLogin = "x";
    a.JPassword = "secret";
    b.UniKey = 2;
    b.JLogin = "x";
    b.JPassword = "other";
    gone.UniKey = 3;
    gone.isDeleted = true;
    *server.Drivers() = {a, b, gone};
    // A found of 0 stands for no driver. The password other belongs to the second record of x, yet
    // it fails because the first record decides. Blanks are dropped only from the end of a
    // password, and the case of a login matters.
    struct Case {
        const char* login;
        const char* password;
        int found;
    } cases[] = {
        {"x", "secret", 1},  {"x", "secret \t\r\n", 1}, {"x", "other", 0},
        {"x", " secret", 0}, {"X", "secret", 0},        {"", "", 0},
    };
    for (const auto& c : cases) {
        DriverRecord* d = server.Port().FindSessionByLogin(c.login, c.password);
        EXPECT_EQ(d ? d->UniKey : 0, c.found) << c.login << "/" << c.password;
    }
}

TEST(LoginLookupTest, TheIndexFollowsTheListsOrderAndItsLoginChanges) {
    mobgate::k_mobgate server;
    std::lock_guard<mobgate::MainWorkerLock> state(server.StateLock());
    // Adds straight to the list without calling LoginsChanged, so the lookups that follow show
    // that the index notices added records by itself.
    auto add = [&](int key, const char* login, const char* password) {
        DriverRecord d;
        d.UniKey = key;
        d.JLogin = login;
        d.JPassword = password;
        server.Drivers()->push_back(d);
    };
    add(1, "x", "one");
    add(2, "x", "two");
    add(3, "y", "three");
    auto found = [&](const char* login, const char* password) {
        DriverRecord* d = server.Port().FindSessionByLogin(login, password);
        return d ? d->UniKey : 0;
    };
    EXPECT_EQ(found("x", "one"), 1);
    EXPECT_EQ(found("x", "two"), 0);
    // The list re-sorted in place: the first record of a shared login now decides.
    server.Drivers()->sort([](const DriverRecord& a, const DriverRecord& b) { return a.UniKey > b.UniKey; });
    // Sorted by falling key the list runs 3, 2, 1, so driver 2 now stands before driver 1 for the
    // login x.
    EXPECT_EQ(found("x", "two"), 2);
    EXPECT_EQ(found("x", "one"), 0);
    // A driver added later is found at once.
    add(4, "z", "four");
    EXPECT_EQ(found("z", "four"), 4);
    // A login taken away is not found under it, even before the index is told.
    for (DriverRecord& d : *server.Drivers())
        if (d.UniKey == 3)
            d.JLogin = "w";
    EXPECT_EQ(found("y", "three"), 0);
    // A login edited inside a record changes neither the length nor the order of the list, so
    // whoever edits it reports it here. After that driver 3 is found under w.
    server.Port().Sessions().LoginsChanged();
    EXPECT_EQ(found("w", "three"), 3);
    // A removed record no longer decides its shared login.
    for (DriverRecord& d : *server.Drivers())
        if (d.UniKey == 2)
            d.isDeleted = true;
    server.Port().Sessions().LoginsChanged();
    // The list now runs 3, 2, 1, 4 with 2 deleted, so driver 1 is the first live record of x and
    // his password works again.
    EXPECT_EQ(found("x", "one"), 1);
}

// Mode 0 checks nothing. Mode 1 lets the balance fall to minus the pledge and mode 2 to minus the
// limit, the bound itself included: -50 with a pledge of 50 passes, -50.01 does not. Mode 7 is
// unknown and refuses even a balance of 100.
TEST(BalanceTest, PledgeAndLimitModesAllowDownToTheirSumAndUnknownModesFail) {
    struct Case {
        int mode;
        float balance, pledge, limit;
        bool passes;
    } cases[] = {
        {0, -1000, 0, 0, true},   {1, -50, 50, 0, true}, {1, -50.01f, 50, 0, false}, {2, -100, 0, 100, true},
        {2, -101, 0, 100, false}, {2, 5, 0, 0, true},    {7, 100, 0, 0, false},
    };
    for (const auto& c : cases) {
        DriverRecord d;
        d.ControlBalance = c.mode;
        d.ActiveBalance = c.balance;
        d.ZALOGSUMMA = c.pledge;
        d.ControlBalanceSum = c.limit;
        EXPECT_EQ(mobgate::CheckDriverBalance(d), c.passes) << c.mode << " " << c.balance;
    }
}

TEST(AppUpdateTest, AttributesFollowTheClientTypeAndTheSettings) {
    mobgate::k_mobgate server;
    std::lock_guard<mobgate::MainWorkerLock> state(server.StateLock());
    // A reference to the server's own settings, so each change below counts at the next call
    // without a reload.
    ServerProperties& p = *server.Properties();
    p.VOvorezURL = 1;
    p.VOvorezURLStr = "http://upd/java.jar";
    p.VOvorezAndroidURL = 1;
    p.VOvorezAndroidURLStr = "http://upd/app.apk";
    p.VOvorezAndroidApkVer = "3.2";
    DriverRecord d;
    d.UniKey = 17;
    d.ClientType = 1;
    // The server overrides this method privately, so the test reaches it through the notices of
    // the protocol parts, as the driver protocol does.
    EXPECT_EQ(server.ProtocolParts().notices.FormatAppUpdateInfo(d),
              " VOvorezURLStr=\"http://upd/java.jar\"");
    d.ClientType = 5;
    EXPECT_EQ(server.ProtocolParts().notices.FormatAppUpdateInfo(d),
              " VOvorezURLStr=\"http://upd/app.apk\" JSAPKVER=\"3.2\"");
    // With individual files the driver's key goes in before the extension: for driver 17, app.apk
    // becomes app17.apk. The version attribute stays the same.
    p.VOvorezAndroidURLindividual = true;
    EXPECT_EQ(server.ProtocolParts().notices.FormatAppUpdateInfo(d),
              " VOvorezURLStr=\"http://upd/app17.apk\" JSAPKVER=\"3.2\"");
    // Client type 3 gets no attributes, although both addresses are still switched on.
    d.ClientType = 3;
    EXPECT_EQ(server.ProtocolParts().notices.FormatAppUpdateInfo(d), "");
    d.ClientType = 1;
    // The address text stays filled in; the zero switch alone is enough to leave the attribute
    // out.
    p.VOvorezURL = 0;
    EXPECT_EQ(server.ProtocolParts().notices.FormatAppUpdateInfo(d), "");
}

}  // namespace
