// The files the geography screens write: the GPX track of an order and the SQL script of
// streets, zones and routes; the taximeter tab's totals.
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "database/procedures/codes/P_GPX.h"
#include "desktop/core/data/rate_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/geography/export_data.h"
#include "desktop/geography/gpx_calc.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

// Local time of the tests' choosing for as long as it lives.
class ZoneOfTime {
  public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold after the environment changes. tzset makes the C library take up the new
    // zone at once.
    explicit ZoneOfTime(const char* tz) {
        if (const char* was = std::getenv("TZ"))
            saved_ = was, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts back what was found: the old text if TZ was set, no variable at all if it was not, so
    // later tests in the process see the zone they started with.
    ~ZoneOfTime() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    // Tells an unset TZ from one set to an empty string, which saved_ alone could not.
    bool had_ = false;
};

// Two points of two different drivers. The values exercise the number format: a fraction of one
// digit, one of four digits, and a zero altitude that has to come out as plain 0.
db::Recordset TrackPoints() {
    db::Recordset rs({"time", "lat", "lon", "alt", "Driver"});
    rs.addRow({db::Value(db::DateTime::FromCivil(2026, 3, 2, 10, 1, 0)), db::Value(55.75), db::Value(37.61),
               db::Value(150.5), db::Value(1)});
    rs.addRow({db::Value(db::DateTime::FromCivil(2026, 3, 2, 10, 4, 30)), db::Value(55.7401),
               db::Value(37.634), db::Value(0.0), db::Value(2)});
    return rs;
}

TEST(GpxTest, TwoPointTrackByteForByteWhateverTheLocale) {
    // In a POSIX zone string the sign counts from local time to UTC, so MSK-3 lies three hours
    // ahead: the point at 10:01:00 is expected in the file as 07:01:00Z.
    ZoneOfTime moscow("MSK-3");
    // A locale whose decimal separator is the comma must not reach the file.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    // The name of the former locale was copied to a string above, since this call may overwrite
    // the buffer setlocale returned.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    // Driver 0 takes the points of all drivers. The last argument becomes the metadata time, 12:00
    // local giving 09:00:00Z.
    const QByteArray gpx = BuildGpx(1234, TrackPoints(), 0, db::DateTime::FromCivil(2026, 3, 2, 12, 0, 0));
    std::setlocale(LC_NUMERIC, numeric.c_str());
    const QByteArray expected =
        "<?xml version=\"1.0\"?><gpx version=\"1.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns=\"http://www.topografix.com/GPX/1/0\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
        "http://www.topografix.com/GPX/1/0/gpx.xsd\"><metadata><time>2026-03-02T09:00:00Z</time></"
        "metadata><trk><name>1234</name>"
        "<trkseg>\r\n"
        "<trkpt lat=\"55.75\" "
        "lon=\"37.61\"><geoidheight>150.5</geoidheight><time>2026-03-02T07:01:00Z</time></trkpt>\r\n"
        "<trkpt lat=\"55.7401\" "
        "lon=\"37.634\"><geoidheight>0</geoidheight><time>2026-03-02T07:04:30Z</time></trkpt>\r\n"
        "</trkseg></trk></gpx>\r\n";
    // Compared as whole bytes, so element order, CRLF line ends and the missing trailing zeros are
    // all part of what is fixed here.
    EXPECT_EQ(gpx, expected);
    // One driver's points only.
    const QByteArray second = BuildGpx(1234, TrackPoints(), 2, db::DateTime::FromCivil(2026, 3, 2, 12, 0, 0));
    // Driver 2 owns only the second row, so a single point stays and it must be the one at
    // 55.7401.
    EXPECT_EQ(second.count("<trkpt"), 1);
    EXPECT_TRUE(second.contains("lat=\"55.7401\""));
}

class GeographyFilesTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it is asked for here
        // before anything touches the database.
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Refs().LoadServerProperties();
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
};

TEST_P(GeographyFilesTest, ExportOfZonesLineForLineAndAScriptThatLoadsIntoAFreshDatabase) {
    auto a = admin();
    // The tables are emptied first, because the exact list of lines below leaves no room for rows
    // the database came with.
    a->exec("DELETE FROM Zone");
    a->exec("DELETE FROM ZONERANGE");
    a->exec("DELETE FROM COD_HOUSE");
    a->exec("DELETE FROM COD_STREET");
    a->exec("INSERT INTO Zone (UniKey, NAMEZONE) VALUES (1, 'Центр')");
    a->exec("INSERT INTO Zone (UniKey, NAMEZONE) VALUES (2, 'Вокзал')");
    // With only the second flag set, only zone lines come back, in key order and without any
    // heading line.
    EXPECT_EQ(ExportSqlLines(*a, false, true, false),
              (QStringList{QStringLiteral("INSERT INTO ZONE (UNIKEY,NAMEZONE) VALUES(1,'Центр');"),
                           QStringLiteral("INSERT INTO ZONE (UNIKEY,NAMEZONE) VALUES(2,'Вокзал');")}));

    // The doubled quote is SQL escaping: the stored name holds one apostrophe. The export has to
    // double it again, or the literal in the script would end after the first word pair.
    a->exec(
        "INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, POST_INDEX) VALUES ('Петра I''го наб.', 2, 1, "
        "'101000')");
    a->exec("INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion) VALUES ('Тихая', 1, 1)");
    // KmBetweenZone is filled here but does not appear in the exported line checked below.
    a->exec("INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, Price, KmBetweenZone) VALUES (1, 2, 1.5, 3)");
    const QStringList lines = ExportSqlLines(*a, true, true, true);
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "INSERT INTO COD_STREET (NAME_STREET,POST_INDEX,ZONE) VALUES('Петра I''го наб.','101000',2);")));
    // A street without a postal code: the empty text between its quotes.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("INSERT INTO COD_STREET (NAME_STREET,POST_INDEX,ZONE) VALUES('Тихая','',1);")))
        << lines.join('\n').toStdString();
    // The range is the last line of the script, and its price keeps a decimal point.
    EXPECT_EQ(lines.last(), QStringLiteral("INSERT INTO ZONERANGE (ZONEFROM,ZONETO,PRICE) VALUES(1,2,1.5);"));

    // The file as the dialog writes it, run line by line on an empty database of the same backend.
    QTemporaryDir dir;
    // The dialog is filled and its OK handler called directly; it is never shown.
    TFormExportData d;
    d.Streets->setChecked(true);
    d.Zones->setChecked(true);
    d.Ranges->setChecked(true);
    d.FileName->setText(dir.filePath(QStringLiteral("geo.sql")));
    d.OkClick();
    QFile f(d.FileName->text());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each piece and an empty piece after
    // the last line, which the loop skips.
    const QList<QByteArray> written = f.readAll().split('\n');
    dorvik::test::TestDatabase fresh(GetParam());
    auto c = fresh.connect();
    int run = 0;
    for (const QByteArray& l : written) {
        if (l.isEmpty())
            continue;
        ASSERT_TRUE(l.endsWith('\r'));
        // The carriage return is cut off, so the statement runs exactly as it was exported.
        c->exec(l.chopped(1).toStdString());
        ++run;
    }
    // As many statements ran as ExportSqlLines returned, so the file neither lost nor gained a
    // line.
    EXPECT_EQ(run, lines.size());
    // Read back from the fresh database, the name has its single apostrophe again: the escaping
    // survived the whole round trip.
    EXPECT_EQ(c->query("SELECT NAME_STREET FROM COD_STREET WHERE Zone = 2")["NAME_STREET"].asText(),
              "Петра I'го наб.");
    EXPECT_DOUBLE_EQ(c->query("SELECT Price FROM ZONERANGE WHERE ZoneFrom = 1")["Price"].asDouble(), 1.5);

    // An empty name writes nothing.
    TFormExportData none;
    none.Zones->setChecked(true);
    none.OkClick();
    EXPECT_FALSE(QFile::exists(QStringLiteral("geo.sql")));
}

TEST_P(GeographyFilesTest, TaximeterTotalsPerDriverWithTheLandingPrice) {
    const long long order = 777;
    // Stores one taximeter row through the procedure. Price stays zero, so the totals below can
    // only come from the sum that is passed in.
    auto add = [&](int driver, int type, double count, double sum) {
        db::Call c("P_GPX");
        c.set("@R", proc::P_GPX::Store)
            .set("@Zakaz", order)
            .set("@Driver", driver)
            .set("@GPXCalcType", type)
            .set("@CountElement", count);
        c.set("@Summa", db::Currency::FromDouble(sum))
            .set("@Price", db::Currency{})
            .set("@DATEBegin", db::DateTime::FromCivil(2026, 3, 2, 10, 0, 0));
        c.set("@DATEEnd", db::DateTime::FromCivil(2026, 3, 2, 11, 0, 0));
        admin()->execute(c);
    };
    // The amounts show where each type lands: 12.5 and 250 of type 9 in the kilometre total, 1 and
    // 50 of type 2 in the hours.
    add(1, 9, 12.5, 250);
    add(2, 2, 1, 50);
    // Set before the frames are filled, because the totals' texts end with this string.
    Server().NationalCurrencyStr = "руб";
    TRateRecord rate;
    rate.PriceLanding = db::Currency::FromDouble(50);
    {
        TFrameGPXCalc all;
        // Driver 0 totals both drivers: 250 + 50 from the rows and 50 for the landing make 350. No
        // waiting row exists, so that label shows dashes.
        all.InitFrame(order, 0, rate);
        EXPECT_EQ(all.model->recordset().recordCount(), 2u);
        EXPECT_EQ(all.Km->text(), QStringLiteral("12.5км/250руб"));
        EXPECT_EQ(all.Hours->text(), QStringLiteral("1ч/50руб"));
        EXPECT_EQ(all.Waiting->text(), QStringLiteral("---/---"));
        EXPECT_EQ(all.total(), db::Currency::FromDouble(350));
        EXPECT_EQ(all.Total->text(), QStringLiteral("350руб"));
    }
    TFrameGPXCalc one;
    // The driver narrows the totals but not the grid. Driver 1 has only the 250 row, and the
    // default rate adds no landing price; the hour belongs to driver 2, hence the dashes.
    one.InitFrame(order, 1, TRateRecord{});
    EXPECT_EQ(one.model->recordset().recordCount(), 2u) << "the grid lists every row";
    EXPECT_EQ(one.total(), db::Currency::FromDouble(250));
    EXPECT_EQ(one.Hours->text(), QStringLiteral("---/---"));
}

TEST_P(GeographyFilesTest, TrackExportWritesTheOrdersFileAndRefusesAnOrderWithoutPoints) {
    auto a = admin();
    a->exec(
        "INSERT INTO GPXTrack (Zakaz, Driver, PointTime, lat, lon, alt) VALUES (55, 1, '2026-03-02 "
        "10:00:00', 55.75, 37.61, 150)");
    QTemporaryDir dir;
    TFrameGPXCalc f;
    QString suggested;
    // Takes the place of the file dialog: it keeps the suggested name and answers with a path that
    // has no extension.
    f.chooseFile = [&](const QString& s) {
        suggested = s;
        return dir.filePath(QStringLiteral("track"));
    };
    // Order 56 has no points. The message must come before the file question, which the still
    // empty suggestion proves.
    f.InitFrame(56, 0, TRateRecord{});
    f.GPXExport();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нет данных для выгрузки!")));
    EXPECT_TRUE(suggested.isEmpty());
    f.InitFrame(55, 0, TRateRecord{});
    f.GPXExport();
    EXPECT_EQ(suggested, QStringLiteral("55.gpx"));
    // The chosen name was just "track"; the export appended the extension.
    QFile out(dir.filePath(QStringLiteral("track.gpx")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().contains("<trkpt lat=\"55.75\" lon=\"37.61\"><geoidheight>150</geoidheight>"));
}

TEST_P(GeographyFilesTest, RowDialogRefusesAnEndNotAfterTheStart) {
    TFormAddGPXCalc d;
    d.DateBegin->setDate(QDate(2026, 3, 2));
    d.DateEnd->setDate(QDate(2026, 3, 2));
    d.TimeBegin->setTime(QTime(10, 0));
    // Start and end are the same moment, the edge case: equal counts as wrong, not only earlier.
    d.TimeEnd->setTime(QTime(10, 0));
    d.accept();
    // No row type was chosen either, and both complaints arrive in one message.
    EXPECT_TRUE(ui_.saw(
        QStringLiteral("Не введен тип строки записи таксометра! \r\nДата начала больше даты окончания! ")));
    // The result is still 0, so accept() did not close the dialog as accepted.
    EXPECT_EQ(d.result(), 0);
}

// Each TEST_P above runs once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, GeographyFilesTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
