// The zones directory with its matrix, fast entry and zone card; geo regions and their
// picker; the street directory with its card and houses.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <set>

#include "database/procedures/codes/Street_up.h"
#include "database/procedures/codes/zone_up.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/geography/geo_regions.h"
#include "desktop/geography/offers.h"
#include "desktop/geography/streets.h"
#include "desktop/geography/zone_journal.h"
#include "desktop/geography/zones.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

// Fixture for the screen tests. A test builds a form, calls the slot a button would call, and
// answers the dialogs this opens through a callback in ui_.dialog. Results are then read back with
// SQL through admin(), and messages are looked up in ui_. The answer has to be set before the call
// that opens the dialog.
class GeographyTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip raised in the base SetUp ends just that function, so without this check the lines
        // below would still try to connect.
        if (IsSkipped())
            return;
        connectAs(1, 1);
        // The flag is set in the session object, not in the Users table, and before the reference
        // data and the rights are loaded, so both loads run with it in place.
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // The statement must name its result n, because the value is read by that name. The arguments
    // fill the question marks in their order.
    long long count(const std::string& sql, std::vector<db::Value> args = {}) {
        return admin()->query(sql, args)["n"].asInt();
    }
    // Counts directed rows leaving the zone, the row to itself included: with four zones in the
    // demo a complete zone has 4 routes, not 3.
    long long routes(int from) {
        return count("SELECT COUNT(*) AS n FROM ZONERANGE WHERE ZoneFrom = ?", {db::Value(from)});
    }
    long long journal() { return count("SELECT COUNT(*) AS n FROM ZoneRangeJournal"); }
    // The pair is directed: price(1, 2) and price(2, 1) read two different rows that may hold
    // different coefficients.
    double price(int from, int to) {
        return admin()
            ->query("SELECT Price FROM ZONERANGE WHERE ZoneFrom = ? AND ZoneTo = ?",
                    {db::Value(from), db::Value(to)})["Price"]
            .asDouble();
    }
    // Answers the next dialogs of type D with `fill`, others are cancelled.
    template <class D>
    void onDialog(std::function<int(D&)> fill) {
        // The handler stays set after a dialog closes and answers later ones too, until another is
        // assigned. fill is copied into it, but whatever fill itself captures by reference must
        // still exist when the dialog opens. The returned number is the dialog's result.
        ui_.dialog = [fill](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return fill(*x);
            return int(QDialog::Rejected);
        };
    }
};

// ---- fast entry ----

TEST_P(GeographyTest, FastEntryWritesOnlyWhatWasTyped) {
    // Zone 1 has a route to every zone in the demo: OK without edits writes nothing.
    ASSERT_EQ(routes(1), 4);
    // A write can show as a new journal row or as a later DateUpdate, so both are remembered
    // before the frame is opened.
    const long long before = journal();
    const std::string stamp = admin()->query("SELECT MAX(DateUpdate) AS d FROM ZONERANGE")["d"].asText();
    {
        TFrameFastZone f;
        f.InitFrame(1);
        ASSERT_EQ(f.Grid->rowCount(), 4);
        // The return value tells whether something was stored. It is false both when nothing was
        // edited, as here, and when a cell is refused, as in the next test.
        EXPECT_FALSE(f.SaveChanges(true));
    }
    EXPECT_EQ(journal(), before);
    EXPECT_EQ(admin()->query("SELECT MAX(DateUpdate) AS d FROM ZONERANGE")["d"].asText(), stamp);

    // A zone without routes: one typed coefficient gives one row, the zeros none.
    admin()->exec("DELETE FROM ZONERANGE WHERE ZoneFrom = 3");
    TFrameFastZone f;
    f.InitFrame(3);
    int rowOf4 = -1;
    // Column 0 holds the target zone's number as text and column 2 the coefficient, shown as 0
    // where no route exists. The row of zone 4 is searched for, so the test does not depend on the
    // order of the rows.
    for (int r = 0; r < f.Grid->rowCount(); ++r) {
        EXPECT_EQ(f.Grid->item(r, 2)->text(), QStringLiteral("0"));
        if (f.Grid->item(r, 0)->text() == QStringLiteral("4"))
            rowOf4 = r;
    }
    ASSERT_GE(rowOf4, 0);
    // A decimal comma is accepted: "1,7" is stored as 1.7. The other rows keep their 0 and must
    // not become routes, which is why one row is expected afterwards.
    f.Grid->item(rowOf4, 2)->setText(QStringLiteral("1,7"));
    EXPECT_TRUE(f.SaveChanges(true));
    EXPECT_EQ(routes(3), 1);
    EXPECT_DOUBLE_EQ(price(3, 4), 1.7);
    // The routes of zone 3 were deleted with plain SQL, which left no journal entry, so the count
    // grows by the one saved route and nothing else.
    EXPECT_EQ(journal(), before + 1);
}

TEST_P(GeographyTest, FastEntryChecksEveryCellBeforeTheFirstWrite) {
    TFrameFastZone f;
    f.InitFrame(1);
    const double was = price(1, 1);
    // All rows get a valid 2.5 first, and then the last row gets a malformed number in column 3.
    // If rows were stored while they are being checked, the ones above the bad cell would already
    // hold 2.5.
    for (int r = 0; r < f.Grid->rowCount(); ++r) f.Grid->item(r, 2)->setText(QStringLiteral("2.5"));
    f.Grid->item(f.Grid->rowCount() - 1, 3)->setText(QStringLiteral("1..2"));
    EXPECT_FALSE(f.SaveChanges(true));
    // The message quotes the refused text, so the user can find the cell.
    EXPECT_TRUE(ui_.saw(QStringLiteral("1..2")));
    EXPECT_DOUBLE_EQ(price(1, 1), was) << "no row before the bad cell was stored";
}

// ---- the matrix ----

TEST_P(GeographyTest, ChangeWithTheReverseBoxCreatesTheMissingReverseRow) {
    admin()->exec("DELETE FROM ZONERANGE WHERE ZoneFrom = 2 AND ZoneTo = 1");
    // Emptied so that the entry of type 1 for the pair 2 to 1, looked for at the end, can come
    // from this change alone and not from the demo data.
    admin()->exec("DELETE FROM ZoneRangeJournal");
    TFormZone z;
    // UpZoneRange edits the current row of the grid, so the pair has to be located first; the
    // assertion stops the test if it is not listed.
    ASSERT_TRUE(z.Ranges->locatePair(1, 2));
    bool reverseShown = false;
    onDialog<TFormAddZoneRange>([&](TFormAddZoneRange& d) {
        // isVisibleTo asks whether the box would show together with its dialog. isVisible would be
        // false for as long as the dialog itself is not on the screen.
        reverseShown = d.Reverse->isVisibleTo(&d) && d.Reverse->isChecked();
        // When a route is changed its pair is fixed: the starting zone is locked and just the
        // values can be edited.
        EXPECT_FALSE(d.fields.control("ZoneFrom")->isEnabled());
        d.fields.setValue("Price", db::Value(2.5));
        return int(QDialog::Accepted);
    });
    const long long before = journal();
    z.UpZoneRange();
    EXPECT_TRUE(reverseShown);
    EXPECT_DOUBLE_EQ(price(1, 2), 2.5);
    EXPECT_DOUBLE_EQ(price(2, 1), 2.5);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZONERANGE WHERE ZoneFrom = 2 AND ZoneTo = 1"), 1);
    // One entry is for the changed row 1 to 2 and one for the created row 2 to 1.
    EXPECT_EQ(journal(), before + 2);
    // Type 1 is what the journal window shows as new, so this tells an inserted reverse row from
    // one that was merely updated.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZoneRangeJournal WHERE ZoneFrom = 2 AND ZoneTo = 1 AND "
                    "TypeOfChange = 1"),
              1);

    // Without journal switch nothing is journalled.
    z.SaveJournal->setChecked(false);
    // The pair is located again before the second edit. The dialog answer set above is still in
    // force and enters 2.5 once more, so the count would move if the switch were ignored.
    z.Ranges->locatePair(1, 2);
    z.UpZoneRange();
    EXPECT_EQ(journal(), before + 2);
}

TEST_P(GeographyTest, NewRouteChecksItsInputAndRefusesAnExistingPair) {
    TFormZone z;
    onDialog<TFormAddZoneRange>([](TFormAddZoneRange& d) {
        // Calling accept directly runs the dialog's own checks. A result of 0 afterwards means
        // that the dialog has not been accepted.
        d.accept();  // nothing entered: the checks keep it open
        EXPECT_EQ(d.result(), 0);
        d.fields.setValue("ZoneFrom", db::Value(1));
        d.fields.setValue("ZoneTo", db::Value(2));
        d.fields.setValue("Price", db::Value(3.0));
        return int(QDialog::Accepted);
    });
    z.NewZoneRange();
    // The failed checks are gathered into one message, a line each and in the order of the fields,
    // instead of stopping at the first.
    EXPECT_TRUE(ui_.saw(QStringLiteral(
        "Не введена зона откуда! \r\nНе введена зона куда! \r\nНе введен ценовой коэффициент! ")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Такой коэффициент между зонами уже существует !")));
    // The demo already has the route 1 to 2. A refused new route must leave its coefficient alone
    // and not turn into an update with 3.0.
    EXPECT_NE(price(1, 2), 3.0);
}

TEST_P(GeographyTest, ReverseRoutesAndCoefficientChange) {
    // Removes 2 to 1, 3 to 1 and 4 to 1 but keeps 1 to 1 and the routes leaving zone 1, so exactly
    // three reverse routes are missing.
    admin()->exec("DELETE FROM ZONERANGE WHERE ZoneTo = 1 AND ZoneFrom <> 1");
    TFormZone z;
    z.SeeAndAdd();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Добавлено: 3 обратных маршрутов")));
    // Four routes end in zone 1 again: its own and the three restored. With no gap left, the
    // second run has to report 0.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZONERANGE WHERE ZoneTo = 1"), 4);
    z.SeeAndAdd();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Добавлено: 0 обратных маршрутов")));

    // +10 % on the routes leaving zone 3 only.
    const double out = price(3, 4), in = price(4, 3);
    // The current row decides which zone the change dialog starts with, here 3.
    z.Ranges->locateFrom(3);
    onDialog<TFormChangeKoef>([](TFormChangeKoef& d) {
        // The zone is preset but locked until the box for a single zone is ticked; before that the
        // change is not tied to it.
        EXPECT_FALSE(d.Zone->isEnabled());
        EXPECT_EQ(d.Zone->currentData().toLongLong(), 3) << "preset to the current route's zone";
        d.OneZone->setChecked(true);
        EXPECT_TRUE(d.Zone->isEnabled());
        d.Change->setValue(10);
        // Button 1 stands for routes leaving the zone, as the checks below show: 3 to 4 is raised,
        // while 4 to 3, which ends in the zone, keeps its value.
        d.Routes->button(1)->setChecked(true);
        return int(QDialog::Accepted);
    });
    z.UpKoef();
    // Ten percent multiplies the coefficient by 1.1. The tolerance leaves room for rounding of the
    // stored product.
    EXPECT_NEAR(price(3, 4), out * 1.1, 1e-4);
    EXPECT_DOUBLE_EQ(price(4, 3), in);
}

TEST_P(GeographyTest, MatrixListSortsByTitleClicksAndShowsTheReferencePrice) {
    TFormZone z;
    z.PricePerKm->setValue(20);
    // The reference price is worked out when the list is read, so the list is reread after the
    // price per kilometre is set.
    z.Ranges->Refresh();
    ASSERT_TRUE(z.Ranges->locatePair(1, 3));
    // CalBasePrice is the coefficient times the price per kilometre: for 1 to 3 that is 4.2 * 20 =
    // 84.
    EXPECT_NEAR(z.Ranges->currentValue("CalBasePrice").asDouble(), 4.2 * 20, 1e-9);
    // Repeated clicks on one title go round three states: ascending, descending, then no sorting,
    // where selectOrder returns an empty text.
    z.Ranges->titleClicked(4);  // "Коэффициент"
    EXPECT_EQ(z.Ranges->selectOrder(), QStringLiteral(" ORDER BY Price ASC"));
    z.Ranges->titleClicked(4);
    const db::Recordset& rs = z.Ranges->model->recordset();
    // Neighbouring rows are compared after the second click. Equal prices are allowed, since
    // several routes may share a coefficient.
    for (std::size_t r = 1; r < rs.recordCount(); ++r)
        EXPECT_GE(rs.row(r - 1).at(static_cast<std::size_t>(rs.columnIndex("Price"))).asDouble(),
                  rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("Price"))).asDouble());
    z.Ranges->titleClicked(4);
    EXPECT_EQ(z.Ranges->selectOrder(), QString());
}

// ---- zones and the zone card ----

TEST_P(GeographyTest, NewZoneCardChecksNumberAndNameAndDropsQuotes) {
    TFormZone z;
    onDialog<TFormAddZone>([](TFormAddZone& d) {
        EXPECT_FALSE(d.Tabs->isTabVisible(1)) << "near zones need a stored zone";
        EXPECT_TRUE(d.GetNumber->isEnabled());
        // A new card starts with number 1, which the demo already uses; GetNumberClick is there to
        // replace it with a free one.
        EXPECT_EQ(d.fields.value("UNIKEY").asInt(), 1);
        // Zero counts as no number. Together with the name still being empty, accept gives both
        // messages in one text and the card goes on.
        d.fields.setValue("UNIKEY", db::Value(0));
        d.accept();
        d.GetNumberClick();
        // The demo has zones 1 to 4, so the result is 4 + 1 = 5. The 0 typed before plays no part
        // in it.
        EXPECT_EQ(d.fields.value("UNIKEY").asInt(), 5) << "the highest number plus one";
        // Double quotes are taken out of the name and the rest stays, so the stored text is the
        // same two words without them.
        d.fields.setValue("NAMEZONE", db::Value("\"Новый\" район"));
        return int(QDialog::Accepted);
    });
    z.NewZone();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер зоны! \r\nНе введено название зоны! ")));
    EXPECT_EQ(admin()->query("SELECT NAMEZONE FROM Zone WHERE UniKey = 5")["NAMEZONE"].asText(),
              "Новый район");
    // The colour was not entered in the card, so this is the value a new zone gets by default.
    EXPECT_EQ(admin()->query("SELECT PolygonColor FROM Zone WHERE UniKey = 5")["PolygonColor"].asInt(),
              65535);
    // After saving, the list stands on the new zone and not on the row that was current before.
    EXPECT_EQ(z.Zones->currentKey(), 5);

    // The same number again is refused by the database.
    onDialog<TFormAddZone>([](TFormAddZone& d) {
        // Number 5 is typed in without GetNumberClick, so the duplicate gets past the card's own
        // checks.
        d.fields.setValue("UNIKEY", db::Value(5));
        d.fields.setValue("NAMEZONE", db::Value("Дубль"));
        return int(QDialog::Accepted);
    });
    z.NewZone();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Такая зона уже существует !")));
}

TEST_P(GeographyTest, GetNumberOnNoZonesLeavesOne) {
    admin()->exec("DELETE FROM Zone");
    TFormAddZone d;
    d.fields.setValue("UNIKEY", db::Value(1));
    // No screen opens this card here, so the preparation is called by hand before the button is
    // tried.
    d.prepare();
    // With no zones left there is no highest number to add one to. The result must be 1 and not an
    // empty value.
    d.GetNumberClick();
    EXPECT_EQ(d.fields.value("UNIKEY").asInt(), 1);
}

TEST_P(GeographyTest, ZoneCardKeepsNearZonesAndPolygonPoints) {
    // One neighbour is stored beforehand, so the card has something to list and adding 4 again
    // meets the duplicate check.
    admin()->exec("INSERT INTO ZoneNear (ZoneMain, ZoneNear) VALUES (3, 4)");
    TFormZone z;
    z.Zones->locate(3);
    const std::size_t points =
        static_cast<std::size_t>(count("SELECT COUNT(*) AS n FROM ZoneRect WHERE Zone = 3"));
    // One answer for every dialog: replacing it while it runs would destroy it.
    ui_.dialog = [this, points](QDialog& dialog) {
        // AddPoint opens this dialog while the card's own answer is still running, so the handler
        // is entered a second time from within itself and has to tell the two dialogs apart.
        if (auto* ll = qobject_cast<TFormAddLatLon*>(&dialog)) {
            // With just the longitude given, accept refuses and the result stays 0. The latitude
            // is added after that, and the point can be stored.
            ll->fields.setValue("lon", db::Value(37.5));
            ll->accept();
            EXPECT_EQ(ll->result(), 0);
            ll->fields.setValue("lat", db::Value(55.5));
            return int(QDialog::Accepted);
        }
        auto* card = qobject_cast<TFormAddZone*>(&dialog);
        if (!card)
            return int(QDialog::Rejected);
        TFormAddZone& d = *card;
        EXPECT_TRUE(d.Tabs->isTabVisible(2));
        // A stored zone keeps its number, since rows such as those in ZoneNear name the zone by
        // it.
        EXPECT_FALSE(d.fields.control("UNIKEY")->isEnabled());
        // Reads the keys from the grid's model at each call, so it shows the list as it is after
        // the latest AddNear.
        const auto nearKeys = [&] {
            std::vector<long long> k;
            const db::Recordset& rs = d.Near->model->recordset();
            for (std::size_t r = 0; r < rs.recordCount(); ++r)
                k.push_back(rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("ZoneNear"))).asInt());
            return k;
        };
        EXPECT_EQ(nearKeys(), (std::vector<long long>{4}));
        // The items carry their keys as long long inside a QVariant, so the value searched for is
        // built with the same type.
        d.NearPick->setCurrentIndex(d.NearPick->findData(QVariant::fromValue(3LL)));
        d.AddNear();  // its own zone: nothing, silently
        d.NearPick->setCurrentIndex(d.NearPick->findData(QVariant::fromValue(4LL)));
        d.AddNear();
        EXPECT_TRUE(ui_.saw(QStringLiteral("Данная зона уже есть в списке ближайших!")));
        d.NearPick->setCurrentIndex(d.NearPick->findData(QVariant::fromValue(1LL)));
        d.AddNear();
        // Zone 1 was added after 4 but is listed before it, so the expected order is not the order
        // of adding.
        EXPECT_EQ(nearKeys(), (std::vector<long long>{1, 4}));
        d.AddPoint();  // a point needs both coordinates
        EXPECT_TRUE(ui_.saw(QStringLiteral("не введена широта")));
        EXPECT_EQ(d.Points->model->recordset().recordCount(), points + 1);
        return int(QDialog::Rejected);  // the lists stay written
    };
    z.UpZone();
    // The card was closed with Rejected, yet both neighbours, 4 from the start and 1 added in the
    // card, are in the table: the lists are written at once and do not wait for OK.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZoneNear WHERE ZoneMain = 3"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZoneNear WHERE ZoneMain = 1 AND ZoneNear = 3"), 0)
        << "pairs are directed";
    db::Call all("zone_up");
    // The points are read with the same procedure set, and the last row is taken to be the one
    // just added, so the check leans on new points coming at the end.
    all.set("@R", proc::zone_up::Points).set("@ZoneFrom", 3);
    db::Recordset pts = admin()->open(all);
    pts.last();
    EXPECT_DOUBLE_EQ(pts["lat"].asDouble(), 55.5);
}

TEST_P(GeographyTest, ReadOnlyCardWithoutTheChangeRight) {
    // Takes one right away from profile 1. The session holds the rights it has loaded, so they are
    // read again before the form is built.
    admin()->exec(
        "UPDATE ProfileRights SET PValue = 0 WHERE Profile = 1 AND SNameIn = 'FZ_UpZone' AND DNameIn = "
        "'Enabled'");
    Session().LoadUserRights();
    TFormZone z;
    EXPECT_FALSE(z.Zones->action(QStringLiteral("UpZone"))->isEnabled());
    // Starts as false, so the test also fails if the double click opens no card.
    bool okOff = false;
    onDialog<TFormAddZone>([&](TFormAddZone& d) {
        okOff = !d.OK->isEnabled();
        return int(QDialog::Accepted);
    });
    z.Zones->locate(1);
    // The signal is sent by hand in place of a real double click. It opens the card although the
    // UpZone action is disabled, and OK is then what keeps the zone from being changed.
    emit z.Zones->MainGrid->doubleClicked(z.Zones->model->index(0, 0));
    EXPECT_TRUE(okOff);
}

// ---- geo regions ----

TEST(GeoRegionConditionTest, OneBracketOnlyWithAService) {
    // Without a service there is nothing to limit, so a key alone adds no condition. With service
    // 3 and key 7 the chosen region is joined by OR inside the same bracket, which keeps it
    // subject to any other condition joined by AND.
    struct Case {
        long long service, key;
        const char* expected;
    } cases[] = {
        {0, 0, ""},
        {0, 7, ""},
        {3, 0, " AND (GR.UniKey IN (SELECT GeoRegion FROM LPSrcGeoLink WHERE LPSrc=3))"},
        {3, 7, " AND (GR.UniKey IN (SELECT GeoRegion FROM LPSrcGeoLink WHERE LPSrc=3) OR GR.UniKey=7)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeoRegionCondition(c.service, c.key), QString::fromUtf8(c.expected))
            << c.service << "/" << c.key;
}

TEST_P(GeographyTest, RegionPickerListsTheServicesRegionsPlusTheChosenOneWithinTheUsersOwn) {
    auto a = admin();
    a->exec("INSERT INTO GeoRegions (UniKey, NameGeoRegion, isEnabled) VALUES (3, 'Дальний', 1)");
    // Service 1 now has no link to region 2, and the new region 3 was never linked to it. Picking
    // with key 3 must therefore list 1 through the link and 3 as the chosen one, without 2.
    a->exec("DELETE FROM LPSrcGeoLink WHERE GeoRegion = 2");
    std::vector<long long> listed;
    ui_.dialog = [&](QDialog& d) {
        auto* host = qobject_cast<TFormClear*>(&d);
        // The picker's list sits inside a general host dialog, so it is found as a child of the
        // host's panel.
        auto* f = host->MainPanel->findChild<ListFrame*>();
        // The same handler serves the later picks too, so the keys of the previous one are dropped
        // first. They are sorted below, because the order on the screen is of no interest here.
        listed.clear();
        const db::Recordset& rs = f->model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r) listed.push_back(rs.row(r).at(0).asInt());
        std::sort(listed.begin(), listed.end());
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(PickGeoRegion(1, 3), 3);
    EXPECT_EQ(listed, (std::vector<long long>{1, 3}));
    // With no service the list has no service condition, so all three regions come back.
    PickGeoRegion(0, 0);
    EXPECT_EQ(listed, (std::vector<long long>{1, 2, 3}));
    // A user limited to region 1 never sees more, whatever the key.
    a->exec("INSERT INTO UserGeoRegions (UserKey, GeoRegion) VALUES (1, 1)");
    a->exec("UPDATE Users SET isShowAllGeoRegion = 0 WHERE UniKey = 1");
    // Key 3 would let region 3 in through the service bracket, but the user's own limit applies on
    // top of it and leaves just region 1.
    PickGeoRegion(1, 3);
    EXPECT_EQ(listed, (std::vector<long long>{1}));
}

TEST_P(GeographyTest, RegionsAndStreetsFollowTheEmployeesAllTerritoriesBox) {
    auto a = admin();
    a->exec("INSERT INTO GeoRegions (UniKey, NameGeoRegion, isEnabled) VALUES (3, 'Дальний', 1)");
    a->exec("INSERT INTO COD_STREET (NAME_STREET, GeoRegion) VALUES ('Дальняя ул.', 3)");
    a->exec("DELETE FROM UserGeoRegions WHERE UserKey = 3601");
    // Runs a listing for the given user through the program's own connection and collects one
    // column in a set, so many streets of one region count once and order does not matter.
    auto listed = [&](const char* proc, int code, const char* column, long long user) {
        db::Call c(proc);
        c.set("@R", code).set("@CurrentUserUniKey", user);
        db::Recordset rs = DbLink().conn().open(c);
        std::set<long long> out;
        for (rs.first(); !rs.eof(); rs.next()) out.insert(rs[column].asInt());
        return out;
    };
    // User 0 gives the listing without a personal limit, which serves as the measure for the cases
    // below.
    const std::set<long long> all = listed("zone_up", proc::zone_up::Regions, "UniKey", 0);
    ASSERT_TRUE(all.count(1) && all.count(3));
    const struct {
        int showAll;
        bool bound;
        std::set<long long> regions;
    } cases[] = {
        {1, true, all},  // the box wins over the bound regions
        {0, true, {3}},  // only his own
        {0, false, {}},  // limited and bound to none: nothing
        {1, false, all},
    };
    for (const auto& c : cases) {
        a->exec("UPDATE Users SET isShowAllGeoRegion = ? WHERE UniKey = 3601", {db::Value(c.showAll)});
        // A bound row left by an earlier case is kept and not doubled. An unbound case removes it,
        // so the cases do not depend on what ran before them.
        a->exec(c.bound ? "INSERT INTO UserGeoRegions (UserKey, GeoRegion) SELECT 3601, 3 WHERE NOT EXISTS "
                          "(SELECT 1 FROM UserGeoRegions WHERE UserKey = 3601)"
                        : "DELETE FROM UserGeoRegions WHERE UserKey = 3601");
        EXPECT_EQ(listed("zone_up", proc::zone_up::Regions, "UniKey", 3601), c.regions)
            << c.showAll << c.bound;
        const std::set<long long> streetRegions =
            listed("Street_up", proc::Street_up::List, "GeoRegion", 3601);
        // Not every region needs to have streets, so the full list is checked just for regions 1
        // and 3. A limited user must match exactly: streets of region 3 alone, or none at all.
        if (c.regions == all) {
            EXPECT_TRUE(streetRegions.count(1) && streetRegions.count(3)) << c.showAll << c.bound;
        } else {
            EXPECT_EQ(streetRegions, c.regions) << c.showAll << c.bound;
        }
    }
}

TEST_P(GeographyTest, RegionEditorWarnsOnRenameAndDeleteReportsTheReason) {
    TFrameGeoRegions f;
    // The second argument is the region to stand on, here 2, as currentKey confirms.
    f.InitFrame(0, 2, false);
    EXPECT_EQ(f.Status->text(), QStringLiteral("Всего: 2"));
    EXPECT_EQ(f.currentKey(), 2);
    // The first accept meets an empty name and is refused. The second brings a changed name, which
    // gives the rename warning and then goes through. Returning result() passes on what the dialog
    // itself decided.
    onDialog<TAddGeoRegion>([](TAddGeoRegion& d) {
        d.fields.setValue("NameGeoRegion", db::Value(""));
        d.accept();
        d.fields.setValue("NameGeoRegion", db::Value("Заречье"));
        d.fields.setValue("radius", db::Value(1200.0));
        d.accept();
        return d.result();
    });
    f.Update();
    EXPECT_EQ(ui_.count(QStringLiteral("Не введено наименование! ")), 1);
    EXPECT_EQ(ui_.count(QStringLiteral("Переименование может вызвать расхождение")), 1);
    EXPECT_EQ(
        admin()->query("SELECT NameGeoRegion FROM GeoRegions WHERE UniKey = 2")["NameGeoRegion"].asText(),
        "Заречье");
    EXPECT_EQ(f.currentKey(), 2);
    // Saved unchanged: no warning.
    onDialog<TAddGeoRegion>([](TAddGeoRegion& d) {
        d.accept();
        return d.result();
    });
    f.Update();
    // The counter covers all messages since the start of the test, so a count still at 1 means the
    // second save added no warning.
    EXPECT_EQ(ui_.count(QStringLiteral("Переименование может вызвать расхождение")), 1);
    // New one, selected by name.
    onDialog<TAddGeoRegion>([](TAddGeoRegion& d) {
        d.fields.setValue("NameGeoRegion", db::Value("Пригород"));
        d.fields.setValue("lat", db::Value(55.1));
        return int(QDialog::Accepted);
    });
    f.New();
    EXPECT_EQ(f.Status->text(), QStringLiteral("Всего: 3"));
    EXPECT_EQ(f.currentValue("NameGeoRegion").asText(), "Пригород");
    // Zones still name region 2.
    f.locate(2);
    f.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Удаление невозможно: к району/городу привязаны зоны.")));
    // The refusal must also leave the region in place, not merely show a message.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM GeoRegions WHERE UniKey = 2"), 1);
}

// ---- streets ----

TEST_P(GeographyTest, NewStreetIsTrimmedAndCancelLeavesNothing) {
    const long long streets = count("SELECT COUNT(*) AS n FROM COD_STREET");
    TFormStreet s;
    // Cancelled after a house was added: the reserved row and its house go.
    ui_.dialog = [](QDialog& d) {
        // NewHouse opens this dialog while the street card's answer is running, so one handler
        // answers both. A house refers to a street by key, which is why a row is reserved before
        // the card is saved.
        if (auto* h = qobject_cast<TFormAddHouse*>(&d)) {
            h->fields.setValue("House", db::Value(" 7 "));
            return int(QDialog::Accepted);
        }
        auto* card = qobject_cast<TFormAddStreet*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        // A new street starts with the pattern "*" until something narrower is entered.
        EXPECT_EQ(card->fields.text("Patterns"), QStringLiteral("*"));
        card->NewHouse();
        // Spaces around the number are cut: " 7 " is listed as "7", and the cleanup check below
        // searches for that form.
        EXPECT_EQ(card->Houses->currentValue("House").asText(), "7");
        return int(QDialog::Rejected);
    };
    s.NewStreet();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM COD_STREET"), streets);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM COD_HOUSE WHERE HOUSE = '7'"), 0);

    onDialog<TFormAddStreet>([](TFormAddStreet& card) {
        card.fields.setValue("NAME_STREET", db::Value("  Мира ул.  "));
        // A name made of blanks is empty once trimmed, and it is stored as NULL and not as an
        // empty text.
        card.fields.setValue("alternative_name", db::Value("   "));
        card.fields.setValue("ZONE", db::Value(3));
        card.fields.setValue("Patterns", db::Value("1-50, 60"));
        // Button 1 stores Parity 1, which the list names as even house numbers only.
        card.Parity->button(1)->setChecked(true);
        return int(QDialog::Accepted);
    });
    s.NewStreet();
    db::Recordset row = admin()->query("SELECT * FROM COD_STREET WHERE NAME_STREET = 'Мира ул.'");
    ASSERT_FALSE(row.empty());
    EXPECT_TRUE(row["alternative_name"].isNull());
    EXPECT_EQ(row["Parity"].asInt(), 1);
    EXPECT_EQ(row["GeoRegion"].asInt(), 2) << "the zone's region";
    EXPECT_EQ(s.Streets->currentValue("NAME_STREET").asText(), "Мира ул.");
    EXPECT_EQ(s.Streets->currentValue("ParityName").asText(), "только четные номера домов");
    EXPECT_TRUE(s.changed);

    // The same street again is refused and its reserved row removed.
    onDialog<TFormAddStreet>([](TFormAddStreet& card) {
        // The name differs in its capital letter alone, while zone, patterns and parity are equal,
        // so letter case does not make it another street.
        card.fields.setValue("NAME_STREET", db::Value("мира ул."));
        card.fields.setValue("ZONE", db::Value(3));
        card.fields.setValue("Patterns", db::Value("1-50, 60"));
        card.Parity->button(1)->setChecked(true);
        return int(QDialog::Accepted);
    });
    s.NewStreet();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Такая улица уже существует !")));
    // One more than at the start: the first saved street stays, and neither the cancelled card nor
    // the refused one has left a row.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM COD_STREET"), streets + 1);
}

TEST_P(GeographyTest, HousesAreUniquePerStreetAndMoveToAnotherStreet) {
    auto a = admin();
    const long long from =
        a->query("SELECT UniKey FROM COD_STREET WHERE NAME_STREET = 'Садовая ул.'")["UniKey"].asInt();
    const long long to =
        a->query("SELECT UniKey FROM COD_STREET WHERE NAME_STREET = 'Набережная ул.'")["UniKey"].asInt();
    // The street's own houses are cleared so that exactly the three added below, all with zone 4,
    // are there to be moved.
    a->exec("DELETE FROM COD_HOUSE WHERE Street = ?", {db::Value(from)});
    for (const char* h : {"1", "2", "3"})
        a->exec("INSERT INTO COD_HOUSE (Street, HOUSE, ZONE) VALUES (?, ?, 4)",
                {db::Value(from), db::Value(h)});
    TFormAddStreet card;
    card.fields.setValue("NAME_STREET", db::Value("Садовая ул."));
    card.InitStreet(from, QStringLiteral("Заречный"));
    ASSERT_EQ(card.Houses->model->recordset().recordCount(), 3u);
    onDialog<TFormAddHouse>([](TFormAddHouse& h) {
        h.fields.setValue("House", db::Value("2"));
        return int(QDialog::Accepted);
    });
    card.NewHouse();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Здание/объект с таким номером/названием уже существует")));
    // ReplaceToZone works on the selected rows, so all three houses are selected before it is
    // called.
    card.Houses->MainGrid->selectAll();
    ui_.dialog = [to](QDialog& d) {
        auto* picker = qobject_cast<TFormStreet*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Выберите улицу из списка"));
        // While the directory serves as a picker, adding streets is switched off; the row located
        // next is the street that gets picked.
        EXPECT_FALSE(picker->Streets->action(QStringLiteral("NewStreet"))->isEnabled());
        picker->Streets->locate(to);
        return int(QDialog::Accepted);
    };
    card.ReplaceToZone();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Изменено 3")));
    // The houses were inserted with zone 4 and end with zone 3, so the move rewrites their zone as
    // well as their street.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM COD_HOUSE WHERE Street = ? AND ZONE = 3", {db::Value(to)}), 3);
}

TEST_P(GeographyTest, StreetDirectoryFiltersByRegionOnlyWhenOneIsChosen) {
    TFormStreet s;
    const std::size_t all = s.Streets->model->recordset().recordCount();
    EXPECT_EQ(s.Status->text(), QStringLiteral("Всего: ") + QString::number(all));
    s.OnlyRegion->setChecked(true);  // no region chosen: the list stays
    EXPECT_EQ(s.Streets->model->recordset().recordCount(), all);
    s.Region->setCurrentIndex(s.Region->findText(QStringLiteral("Заречный")));
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to start the filter.
    emit s.Region->activated(s.Region->currentIndex());
    const db::Recordset& rs = s.Streets->model->recordset();
    ASSERT_GT(rs.recordCount(), 0u);
    // The filtered list must be shorter than the full one but not empty; otherwise the loop below
    // would pass without checking a row.
    EXPECT_LT(rs.recordCount(), all);
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        EXPECT_EQ(rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("NAMEGeoRegion"))).asText(),
                  "Заречный");
}

// The windows as an administrator sees them; with DORVIK_SHOTS set (a run under Xvfb)
// each is saved there as a picture.
TEST_P(GeographyTest, WindowsShowTheDemoCity) {
    Refs().LoadServerProperties();  // the currency's name, as after a login
    // The window is shown and pending events are handled first, so that it is laid out and painted
    // when the picture is taken. The names do not include the backend, so pictures are saved from
    // one backend alone.
    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        QApplication::processEvents();
        if (GetParam() == db::Backend::SQLite)
            SaveShot(w, QString::fromLatin1(name));
    };
    TFormZone z;
    EXPECT_EQ(z.Zones->model->recordset().recordCount(), 4u);
    // Four zones give 4 * 4 = 16 directed routes, each zone to itself included.
    EXPECT_EQ(z.Ranges->model->recordset().recordCount(), 16u) << "the demo's full matrix";
    shoot(z, "zones");
    z.Pages->setCurrentIndex(1);
    shoot(z, "zone_matrix");
    z.Zones->locate(2);
    onDialog<TFormAddZone>([&](TFormAddZone& card) {
        EXPECT_EQ(card.fields.text("NAMEZONE"), QStringLiteral("Центр"));
        EXPECT_GT(card.Points->model->recordset().recordCount(), 0u);
        shoot(card, "zone_card");
        card.Tabs->setCurrentIndex(1);
        shoot(card, "zone_card_near");
        return int(QDialog::Rejected);
    });
    z.UpZone();
    ui_.dialog = [&](QDialog& d) {
        auto* host = qobject_cast<TFormClear*>(&d);
        // The journal frame is looked for only if the dialog is the expected host; any other
        // dialog is cancelled below.
        auto* j = host ? host->MainPanel->findChild<TFrameZoneRangeJournal*>() : nullptr;
        if (!j)
            return int(QDialog::Rejected);
        EXPECT_TRUE(j->AllToday->isChecked());
        EXPECT_TRUE(host->cancelDisabled);
        const db::Recordset& rs = j->model->recordset();
        EXPECT_EQ(rs.recordCount(), 3u) << "today's demo entries";
        // Column 6 turns the number in TypeOfChange into a word and a background colour: 1 is new,
        // 2 is changed, and the last pair is expected for what remains, a deleted route.
        for (int r = 0; r < j->model->rowCount(); ++r) {
            const long long type = rs.row(static_cast<std::size_t>(r))
                                       .at(static_cast<std::size_t>(rs.columnIndex("TypeOfChange")))
                                       .asInt();
            const QModelIndex cell = j->model->index(r, 6);
            const std::pair<const char*, int> expected = type == 1   ? std::pair{"новый", 16768970}
                                                         : type == 2 ? std::pair{"изменен", 8978383}
                                                                     : std::pair{"удален", 12577279};
            EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QString::fromUtf8(expected.first));
            EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(),
                      ColorFromNumber(expected.second));
        }
        host->resize(1000, 400);
        shoot(*host, "journal");
        return int(QDialog::Rejected);
    };
    z.Journal();
    TFormStreet s;
    shoot(s, "streets");
    // The zone is part of the search, because the street name alone need not point to one row.
    const long long lenina =
        admin()
            ->query("SELECT UniKey FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.' AND Zone = 2")["UniKey"]
            .asInt();
    s.Streets->locate(lenina);
    onDialog<TFormAddStreet>([&](TFormAddStreet& card) {
        EXPECT_EQ(card.fields.text("alternative_name"), QStringLiteral("улица Ленина"));
        EXPECT_EQ(card.Parity->checkedId(), 2);
        EXPECT_GE(card.Houses->model->recordset().recordCount(), 2u);
        shoot(card, "street_card");
        return int(QDialog::Rejected);
    });
    s.UpStreet();
    TFrameGeoRegions regions;
    regions.InitFrame(0, 0, false);
    regions.resize(800, 300);
    shoot(regions, "geo_regions");
}

// Runs each TEST_P above once per backend and puts the backend's name into the test's name, so a
// failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Backends, GeographyTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
