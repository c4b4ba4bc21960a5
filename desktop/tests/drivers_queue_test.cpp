// The drivers queue view: its conditions, the view chosen by rights, the queue buttons of
// offices that move drivers by hand, the call-sign filter of the tree and the tiles, the
// DRIVERS message to the map and the city chosen on the map, queue moves and colours.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QTreeWidget>

#include "desktop/core/base/k_map.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

TEST(QueueConditions, EachSettingAddsItsConditionInOrder) {
    // A fixed time makes the cut-off predictable: 10:05:00 less 10 minutes is the 09:55:00
    // expected in the third case.
    const db::DateTime now = db::DateTime::FromCivil(2026, 3, 1, 10, 5, 0);
    struct Case {
        // The filter is filled by position: region, mobile only, free only, minutes of grace,
        // current time. Region 0 adds no condition, and minutes of 0 or below (see -3) leave the
        // plain on-line condition.
        QueueFilter f;
        const char* sql;
    } cases[] = {
        {{0, false, false, 0, now}, " AND DP.isOnline=1"},
        {{7, true, true, 0, now}, " AND DP.GeoRegion=7 AND DCT.isMobile=1 AND DP.isFree=1 AND DP.isOnline=1"},
        {{0, false, false, 10, now},
         " AND (DP.isOnline=1 OR (DP.LastActivity>'2026-03-01 09:55:00' AND DCT.isMobile=1))"},
        {{0, false, true, -3, now}, " AND DP.isFree=1 AND DP.isOnline=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(QueueConditions(c.f).toStdString(), c.sql);
}

// The base is DesktopTest and not DriversTest, so the drivers keep the places the demo gives them,
// without the changes of liveOffice. Messages meant for the map are caught in sent.
class DriversQueueTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be tested here before
        // the database is used.
        if (IsSkipped())
            return;
        // The connection comes first, because the rights and reference data loaded next are read
        // through it.
        connectAs(1, 1);
        Refs().LoadServerProperties();
        Refs().LoadReferenceData();
        Session().LoadUserRights();
        // With 0 the operators move drivers by hand and the queue buttons are shown. It is set
        // after LoadServerProperties, which could otherwise overwrite it.
        Server().JDistribution = 0;
        Local().RefreshTimeDrivers = 5;
        // The replaced transport records each outgoing text and reports success; the second
        // function, for incoming text, returns an empty string.
        SetMapTransportForTests(
            [this](const QString& t) {
                sent.push_back(t);
                return 1;
            },
            [] { return QString(); });
        // Every question is answered with Yes, so actions that ask for confirmation go through.
        ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    }
    void TearDown() override {
        // The recording function holds a pointer to this test, so it must be removed before the
        // test object is destroyed.
        SetMapTransportForTests(nullptr, nullptr);
        DesktopTest::TearDown();
    }
    // The wanted view goes into the local settings before InitFrame, which chooses from there. The
    // rights may lead it to another view, so the result can differ from the argument.
    std::unique_ptr<TFrameTaxiRating> open(int view) {
        Local().TaxiRatingAs = view;
        auto f = std::make_unique<TFrameTaxiRating>();
        f->resize(300, 500);
        f->InitFrame();
        return f;
    }
    // The UPDATE changes only a right that already has a row for profile 1. The rights are loaded
    // again because the session keeps its own copy, and only frames opened afterwards are sure to
    // follow the change.
    void setRight(const char* key, int value) {
        admin()->exec("UPDATE ProfileRights SET PValue = ? WHERE Profile = 1 AND SNameIn = ?",
                      {db::Value(value), db::Value(key)});
        Session().LoadUserRights();
    }
    long long driver(const char* login) {
        return admin()
            ->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {db::Value(login)})["UniKey"]
            .asInt();
    }
    // The zone groups are flattened into one list, group by group, and the group headings
    // themselves are left out.
    static std::vector<QString> treeDrivers(const TFrameTaxiRating& f) {
        std::vector<QString> out;
        for (int i = 0; i < f.Tree->topLevelItemCount(); ++i)
            for (int c = 0; c < f.Tree->topLevelItem(i)->childCount(); ++c)
                out.push_back(f.Tree->topLevelItem(i)->child(c)->text(0));
        return out;
    }
    // The search is for the exact text "CMD":"name" without blanks. The closing quote keeps a
    // command from matching a longer one that begins the same way.
    std::vector<QString> sentOf(const char* cmd) const {
        std::vector<QString> out;
        for (const QString& s : sent)
            if (s.contains(QStringLiteral("\"CMD\":\"") + QLatin1String(cmd) + QLatin1Char('"')))
                out.push_back(s);
        return out;
    }
    // Texts in the order they were sent; a test clears the list when only the messages of the next
    // step matter.
    std::vector<QString> sent;
};

TEST_P(DriversQueueTest, TheViewFallsBackByRights) {
    struct Case {
        // The views are numbered 0 for the list, 1 for the tree and 2 for the tiles; -1 means that
        // no view is permitted.
        std::vector<const char*> denied;
        int view;
    } cases[] = {{{}, 0},
                 {{"TR_TaxiRatingAsGrid"}, 1},
                 {{"TR_TaxiRatingAsGrid", "TR_TaxiRatingAsTree"}, 2},
                 {{"TR_TaxiRatingAsGrid", "TR_TaxiRatingAsTree", "TR_TaxiRatingAsBox"}, -1}};
    for (const Case& c : cases) {
        // Denied rights are stored in the database and would carry over, so each case first grants
        // all three again.
        for (const char* k : {"TR_TaxiRatingAsGrid", "TR_TaxiRatingAsTree", "TR_TaxiRatingAsBox"})
            setRight(k, 1);
        for (const char* k : c.denied) setRight(k, 0);
        // The list is requested each time, so any other view is the result of the fallback alone.
        auto f = open(0);
        EXPECT_EQ(f->view(), c.view) << c.denied.size();
        if (c.view >= 0) {
            // The setting must follow the view really shown, so the fallback is written back.
            EXPECT_EQ(Local().TaxiRatingAs, c.view);
        }
    }
}

TEST_P(DriversQueueTest, QueueButtonsFollowRightsAndHideWhenTheServerDistributes) {
    for (const int distribution : {0, 1}) {
        Server().JDistribution = distribution;
        auto f = open(0);
        for (const char* a : {"QueueUp", "QueueDown", "QueueEnd", "QueueFirst"})
            EXPECT_EQ(f->action(QString::fromLatin1(a))->isVisible(), distribution == 0) << a;
    }
    // Operators may not move drivers: the buttons are hidden for them.
    Server().JDistribution = 0;
    // The session is switched to profile 2 by hand, and the rights must be reloaded to match.
    // Distribution is back at 0, so hidden buttons can only come from the rights.
    Session().user.UserProfile = 2;
    Session().LoadUserRights();
    auto f = open(0);
    EXPECT_FALSE(f->action(QStringLiteral("QueueUp"))->isVisible());
    EXPECT_TRUE(f->action(QStringLiteral("TaxiRatingAsBox"))->isVisible());
}

TEST_P(DriversQueueTest, TheCallSignFilterKeepsCallSignsThatBeginWithIt) {
    // Call sign 12 tells a prefix from a substring: "1" and "12" keep the driver, while "2" occurs
    // in it but not at its start and drops him.
    admin()->exec("UPDATE DRIVERS SET TaxiNum = 12 WHERE JLogin = 'ivanov'");
    for (const int view : {1, 2}) {
        auto f = open(view);
        struct Case {
            const char* filter;
            bool kept;
        } cases[] = {{"", true}, {"1", true}, {"12", true}, {"2", false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.filter) + " view " + std::to_string(view));
            f->CallSignFilter->setText(QString::fromLatin1(c.filter));
            f->Refresh();
            bool found = false;
            if (view == 1) {
                // The tree holds only the finished text, so the call sign is recognised by its
                // brackets; the tiles keep it as a field that can be compared directly.
                for (const QString& t : treeDrivers(*f))
                    found = found || t.startsWith(QStringLiteral("[12] "));
            } else {
                for (const TDriver& d : f->tiles) found = found || d.TaxiNum == QStringLiteral("12");
            }
            EXPECT_EQ(found, c.kept);
        }
    }
    // The list view has no call-sign filter.
    auto list = open(0);
    EXPECT_FALSE(list->FilterPanel->isVisibleTo(list.get()));
}

TEST_P(DriversQueueTest, TheTreeGroupsByZoneWithPositionsAndCounts) {
    auto f = open(1);
    // Zones of the demo city: Иванов, Петров and Волков stand in zone 1 in this order, Смирнов in zone 2.
    QTreeWidgetItem* zone1 = nullptr;
    // A group item carries the key of its zone under Qt::UserRole + 1, so the group is found
    // without relying on its name.
    for (int i = 0; i < f->Tree->topLevelItemCount(); ++i)
        if (f->Tree->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt() == 1)
            zone1 = f->Tree->topLevelItem(i);
    ASSERT_NE(zone1, nullptr);
    EXPECT_TRUE(zone1->text(0).endsWith(QStringLiteral(" (3)"))) << zone1->text(0).toStdString();
    ASSERT_EQ(zone1->childCount(), 3);
    // The number in brackets after the name is the driver's place in the zone, counted from 1.
    EXPECT_TRUE(zone1->child(0)->text(0).startsWith(QStringLiteral("[101] Иванов Иван Иванович(1)")))
        << zone1->child(0)->text(0).toStdString();
    EXPECT_TRUE(zone1->child(2)->text(0).startsWith(QStringLiteral("[106] ")));
    EXPECT_TRUE(zone1->child(2)->text(0).endsWith(QStringLiteral("(3)")));
    EXPECT_TRUE(f->Tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("Неизвестно (")));
    // A driver who went off line leaves the tree; his group stays.
    admin()->exec("UPDATE DriversPlace SET isOnline = 0 WHERE Driver = ?", {db::Value(driver("petrov"))});
    // zone1 is used again after this call, so Refresh has to update the existing group items;
    // rebuilding the tree would leave the pointer dangling.
    f->Refresh();
    EXPECT_EQ(zone1->childCount(), 2);
    EXPECT_TRUE(zone1->text(0).endsWith(QStringLiteral(" (2)")));
    EXPECT_TRUE(zone1->child(1)->text(0).endsWith(QStringLiteral("(2)"))) << "positions follow the list";
}

TEST_P(DriversQueueTest, TheMapGetsTheListWithoutBlanksDriversWithoutPositionOrQuotes) {
    // A quote or a backslash inside the plate number would break the JSON text, so both are
    // dropped: А"123\ВС arrives as А123ВС.
    admin()->exec("UPDATE DRIVERS SET GOV_NUMBER = 'А\"123\\ВС' WHERE JLogin = 'ivanov'");
    // Смирнов has closed his order and stands free; the others on line hold theirs.
    admin()->exec("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0 WHERE Driver = ?",
                  {db::Value(driver("smirnov"))});
    auto f = open(0);
    EXPECT_TRUE(sentOf("DRIVERS").empty()) << "nothing goes to the map while the view starts";
    f->Refresh();
    const std::vector<QString> drivers = sentOf("DRIVERS");
    ASSERT_FALSE(drivers.empty());
    // The last message is the one to look at, as it reflects the latest refresh.
    const QString& text = drivers.back();
    EXPECT_FALSE(text.contains(QLatin1Char(' '))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"INFO\":\"А123ВС\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"NUM\":\"101\"")));
    // Волков is on line but has no position yet.
    EXPECT_FALSE(text.contains(QStringLiteral("\"NUM\":\"106\""))) << text.toStdString();
    EXPECT_EQ(f->model->recordset().recordCount(), 8u) << "he is listed all the same";
    // The three drivers waiting in the centre's queue and Смирнов are free.
    EXPECT_EQ(f->StatusBar->text(), QStringLiteral("Всего: 8/4")) << "listed and free";
}

TEST_P(DriversQueueTest, ACityChosenOnTheMapFiltersWithoutEchoAndTheUsersChoiceIsSent) {
    auto f = open(0);
    // Whatever opening the view sent is dropped, so the checks below see only the effect of
    // SetGeoRegion.
    sent.clear();
    f->SetGeoRegion(2);
    EXPECT_EQ(f->GeoRegion->currentData().toInt(), 2);
    // A choice that came from the map is not reported back to it.
    EXPECT_TRUE(sentOf("SETCITY").empty());
    EXPECT_TRUE(sentOf("DRIVERS").empty()) << "the demo's drivers stand in region 1";
    EXPECT_EQ(f->model->recordset().recordCount(), 0u);
    // The region already chosen: nothing at all.
    sent.clear();
    // Ivanov is moved to region 2 so that a refresh would be noticed: the list would grow to 1 if
    // the second call reloaded it.
    admin()->exec("UPDATE DriversPlace SET GeoRegion = 2 WHERE Driver = ?", {db::Value(driver("ivanov"))});
    f->SetGeoRegion(2);
    EXPECT_EQ(f->model->recordset().recordCount(), 0u) << "no refresh";
    // The user clears the choice: the map hears of it.
    f->ClearGeoRegion->click();
    const std::vector<QString> cities = sentOf("SETCITY");
    ASSERT_EQ(cities.size(), 1u);
    EXPECT_TRUE(cities[0].contains(QStringLiteral("\"KEY\":\"0\""))) << cities[0].toStdString();
}

TEST_P(DriversQueueTest, OfflineMobileDriversStayListedForTheConfiguredMinutes) {
    const db::DateTime now = db::Now();
    // Ivanov is off line and was last active 5 minutes ago, with a client type that counts as
    // mobile.
    admin()->exec("UPDATE DriversPlace SET isOnline = 0, ClientType = 5, LastActivity = ? WHERE Driver = ?",
                  {db::Value(db::DateTime{now.secs - 5 * 60}), db::Value(driver("ivanov"))});
    // A window of 10 minutes covers his 5 and lists him as the eighth; 3 minutes is too short, and
    // 0 turns the grace off.
    for (const auto& [minutes, listed] : {std::pair{0, 7u}, std::pair{10, 8u}, std::pair{3, 7u}}) {
        Local().DriverShowLastActivity = minutes;
        auto f = open(0);
        EXPECT_EQ(f->model->recordset().recordCount(), listed) << minutes;
    }
}

TEST_P(DriversQueueTest, QueueMovesChangeTheOrderOfTheZone) {
    auto f = open(0);
    // The order is read from the database and not from the grid, so the moves are checked as
    // stored.
    auto queue = [this] {
        std::vector<long long> out;
        db::Recordset r =
            admin()->query("SELECT Driver FROM DriversPlace WHERE Zone = 1 ORDER BY Queue, Driver");
        for (r.first(); !r.eof(); r.next()) out.push_back(r["Driver"].asInt());
        return out;
    };
    const long long ivanov = driver("ivanov"), petrov = driver("petrov"), volkov = driver("volkov");
    ASSERT_EQ(queue(), (std::vector<long long>{ivanov, petrov, volkov}));
    // The queue actions work on the current row, which locate sets.
    ASSERT_TRUE(f->locate(volkov));
    f->action(QStringLiteral("QueueUp"))->trigger();
    EXPECT_EQ(queue(), (std::vector<long long>{ivanov, volkov, petrov}));
    ASSERT_TRUE(f->locate(volkov));
    f->action(QStringLiteral("QueueFirst"))->trigger();
    EXPECT_EQ(queue(), (std::vector<long long>{volkov, ivanov, petrov}));
    ASSERT_TRUE(f->locate(ivanov));
    f->action(QStringLiteral("QueueDown"))->trigger();
    EXPECT_EQ(queue(), (std::vector<long long>{volkov, petrov, ivanov}));
    // There is no locate before this second move, so ivanov must still be the current row after
    // the first one.
    f->action(QStringLiteral("QueueDown"))->trigger();
    EXPECT_EQ(queue(), (std::vector<long long>{volkov, petrov, ivanov})) << "the last stays last";
}

TEST_P(DriversQueueTest, InactiveDriversAreGreyAndRemovedOnRequest) {
    Server().TimeDriverLookup = 10;
    const db::DateTime now = db::Now();
    // Petrov's last update is an hour old, beyond the limit set above; the others are stamped with
    // the current time so that none of them turns grey as well.
    admin()->exec("UPDATE DriversPlace SET DateUpdate = ? WHERE Driver = ?",
                  {db::Value(db::DateTime{now.secs - 3600}), db::Value(driver("petrov"))});
    admin()->exec("UPDATE DriversPlace SET DateUpdate = ? WHERE Driver <> ?",
                  {db::Value(now), db::Value(driver("petrov"))});
    // Иванов has closed his order and stands free.
    admin()->exec("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0 WHERE Driver = ?",
                  {db::Value(driver("ivanov"))});
    auto f = open(0);
    ASSERT_TRUE(f->locate(driver("petrov")));
    // cellColor takes a row number, which is read from the grid after locate has moved there.
    const int grey = f->MainGrid->currentIndex().row();
    EXPECT_EQ(f->cellColor(grey, "FIO"), QColor(192, 192, 192));
    ASSERT_TRUE(f->locate(driver("ivanov")));
    const int fresh = f->MainGrid->currentIndex().row();
    // No value means that the cell keeps its default colour; only the call sign of a fresh and
    // free driver is tinted.
    EXPECT_FALSE(f->cellColor(fresh, "FIO").has_value());
    EXPECT_EQ(f->cellColor(fresh, "TAXINUM"), QColor(0xd7, 0xff, 0xb9)) << "online and free";
    // The question is answered by the Yes handler from SetUp, and the list falls from 8 drivers to
    // 7.
    f->action(QStringLiteral("RemoveInActive"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Убрать неактивных водителей из списка ?")));
    EXPECT_FALSE(f->locate(driver("petrov")));
    EXPECT_EQ(f->model->recordset().recordCount(), 7u);
}

// An operator limited to his geo regions sees the drivers standing in them and only those
// regions to filter by; with "all territories" ticked he sees every driver.
TEST_P(DriversQueueTest, AnOperatorBoundToRegionsSeesOnlyTheirDrivers) {
    const std::size_t all = open(0)->model->recordset().recordCount();
    // With a single driver the final count of 1 would prove nothing about the limit.
    ASSERT_GT(all, 1u);
    admin()->exec("UPDATE DriversPlace SET GeoRegion = 2");
    admin()->exec("UPDATE DriversPlace SET GeoRegion = 1 WHERE Driver = ?", {db::Value(driver("ivanov"))});
    EXPECT_EQ(open(0)->model->recordset().recordCount(), all);
    // An assigned region does not limit the list by itself; that also takes isShowAllGeoRegion at
    // 0, set further down.
    admin()->exec("INSERT INTO UserGeoRegions (UserKey, GeoRegion) VALUES (1, 1)");
    EXPECT_EQ(open(0)->model->recordset().recordCount(), all) << "his box still shows every territory";
    admin()->exec("UPDATE Users SET isShowAllGeoRegion = 0 WHERE UniKey = 1");
    // The user's flag was changed directly in the table, so the reference data is loaded again
    // before the next frame opens.
    Refs().LoadReferenceData();
    auto f = open(0);
    EXPECT_EQ(f->model->recordset().recordCount(), 1u);
    EXPECT_TRUE(f->locate(driver("ivanov")));
    ASSERT_EQ(f->GeoRegion->count(), 2) << "the blank choice and his own region";
    EXPECT_EQ(f->GeoRegion->itemData(1).toInt(), 1);
}

// The three views drawn as an operator sees them; DORVIK_SHOTS names a folder to keep the
// pictures in (under Xvfb they are the screens' record).
TEST_P(DriversQueueTest, TheThreeViewsDrawTheQueue) {
    admin()->exec("UPDATE DriversPlace SET ZoneUpdate = ? WHERE Driver = ?",
                  {db::Value(db::Now()), db::Value(driver("smirnov"))});
    const char* names[] = {"queue_list", "queue_tree", "queue_tiles"};
    const QString dir = qEnvironmentVariable("DORVIK_SHOTS");
    // The view number indexes both the names and the widgets, so the two arrays must keep the
    // order list, tree, tiles.
    for (int view = 0; view < 3; ++view) {
        SCOPED_TRACE(names[view]);
        auto f = open(view);
        f->resize(320, 420);
        // isVisible is true only once the window itself is shown, and processEvents lets pending
        // layout and painting finish before the grab.
        f->show();
        f->Refresh();
        QApplication::processEvents();
        QWidget* const shown[] = {f->MainGrid, f->Tree, f->Tiles};
        for (int other = 0; other < 3; ++other) EXPECT_EQ(shown[other]->isVisible(), other == view) << other;
        const QImage shot = f->grab().toImage();
        // The size matches only at a device pixel ratio of 1; on a scaled screen the grabbed image
        // would be larger.
        ASSERT_EQ(shot.size(), QSize(320, 420));
        // Drivers drawn: the picture is more than a blank panel.
        QSet<QRgb> colours;
        // Every third pixel in both directions is enough, 107 by 140 samples for this size.
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
        if (!dir.isEmpty()) {
            // Saving does not create the folder, so a DORVIK_SHOTS path that does not exist fails
            // the test.
            EXPECT_TRUE(
                shot.save(dir + QLatin1Char('/') + QLatin1String(names[view]) + QStringLiteral(".png")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DriversQueueTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
