// The "КЛАДР" tab: cascading pickers over the classifier and the import of streets and
// houses into the database, from dBase files written here in CP866.
#include <iconv.h>
#include <shapefil.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "addrtool/tests/addrtool_fixture.h"

namespace addrtool::test {
namespace {

using dorvik::db::Value;

// One record in the order the tables below are written down. The texts are UTF-8 here and are
// converted when written; the code is plain digits and goes in as it is.
struct Row {
    const char* code;
    const char* name;
    const char* socr;
};

// CP866 uses one byte for a character, so the result is never longer than the UTF-8 input and the
// buffer is large enough. For "обл" the input has 6 bytes and the buffer 7; iconv writes 3 and
// leaves 4, and the resize to 7 - 4 cuts the string to those 3.
std::string ToCp866(const std::string& utf8) {
    iconv_t cd = iconv_open("CP866", "UTF-8");
    std::string in = utf8, out(utf8.size() + 1, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// A classifier table as the classifier ships it: CODE, NAME and SOCR in CP866.
void WriteTable(const std::string& path, int codeLength, const std::vector<Row>& rows) {
    // The code page goes into the header as a mark and converts nothing: the library stores the
    // bytes it is given, which is why the texts pass through ToCp866 first.
    DBFHandle dbf = DBFCreateEx(path.c_str(), "LDID/38");
    ASSERT_NE(dbf, nullptr);
    // The order of these calls fixes the field numbers 0, 1 and 2 used in the loop. NAME is 40
    // bytes wide, enough for the 34 characters of kLongName in CP866; as UTF-8 the name would take
    // 64 bytes and be cut.
    DBFAddField(dbf, "NAME", FTString, 40, 0);
    DBFAddField(dbf, "SOCR", FTString, 10, 0);
    DBFAddField(dbf, "CODE", FTString, codeLength, 0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        DBFWriteStringAttribute(dbf, i, 0, ToCp866(rows[i].name).c_str());
        DBFWriteStringAttribute(dbf, i, 1, ToCp866(rows[i].socr).c_str());
        DBFWriteStringAttribute(dbf, i, 2, rows[i].code);
    }
    // Closing brings the header up to date with the number of records, so a table may be opened or
    // altered only after this.
    DBFClose(dbf);
}

// Longer than the 32 characters at which the import cuts a street's name, yet short enough for the
// table's field.
const char kLongName[] = "Имени Героя Советского Союза Ивана";  // 34 characters

// Writes a small classifier, opens it in the window and leaves two zones in the database, so a
// test can start with the pickers. The window is driven by calling its handlers directly or by
// clicking its buttons.
class KladrTest : public AddrToolTest {
  protected:
    // A locality's code reads as region 2, district 3, city 3 and settlement 3 digits, then 2 for
    // actuality. So 50 010 001 002 00 is Салтыковка in the city 001 of the district 010, and 50
    // 000 001 000 00 is Дзержинский, a city directly under the region. The rows are chosen so that
    // each picker has something at its own level and something that belongs to another.
    void SetUp() override {
        AddrToolTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        base_ = dir_->path().toStdString() + "/BASE";
        std::filesystem::create_directories(base_);
        // Names of any case, as the classifier's copies come.
        WriteTable(base_ + "/kladr.dbf", 13,
                   {{"5000000000000", "Московская", "обл"},
                    {"5001000000000", "Балашихинский", "р-н"},
                    {"5000000100000", "Дзержинский", "г"},
                    {"5001000100000", "Балашиха", "г"},
                    {"5001000100051", "Балашиха старая", "г"},
                    {"5001000000100", "Никольское", "д"},
                    {"5001000100200", "Салтыковка", "мкр"},
                    {"7800000000000", "Санкт-Петербург", "г"}});
        // A street's code is the 11 digits of its locality, 4 for the street and 2 for actuality.
        // The first four rows belong to Балашиха (50 010 001 000) and the last does not, so an
        // import for that city must find four.
        WriteTable(base_ + "/Street.DBF", 17,
                   {{"50010001000000100", "Ленина", "ул"},
                    {"50010001000000200", "Мира", "пр-кт"},
                    {"50010001000000300", kLongName, "пер"},
                    {"50010001000000400", "Д'Артаньяна", "ул"},
                    {"50010000000100100", "Садовая", "ул"}});
        // The first 15 digits are those of the street and the last 4 number the row, so Ленина
        // (0001) has two lists of houses and Д'Артаньяна (0004) has one. The fourth row belongs to
        // no street of the city.
        WriteTable(base_ + "/DOMA.dbf", 19,
                   {{"5001000100000010001", "1-7,Ч(8-12)", ""},
                    {"5001000100000010002", "1/26к1,1/26к1стр1,2", ""},
                    {"5001000100000040001", "5", ""},
                    {"5001000000010010001", "99", ""}});
        startWith([](dorvik::db::Connection& c) {
            c.exec("INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion) VALUES (1, 'Центр', 0)");
            c.exec("INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion) VALUES (2, 'Север', 0)");
        });
        // The files must be complete by now: OpenClassifier reads the tables from this path and
        // fills the list of regions.
        window_->KladrPath->setText(QString::fromStdString(base_ + "/"));
        window_->OpenClassifier();
    }

    static std::vector<QString> Items(QComboBox* c) {
        std::vector<QString> out;
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
        return out;
    }
    // Fails the test when the text is not offered. QComboBox sends activated() for a user's choice
    // and not for setCurrentIndex, so callers run the handler of the level themselves afterwards.
    static void Choose(QComboBox* c, const QString& text) {
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
    }
    // The city of Балашиха chosen, into the zone (0: none).
    void chooseCity(int zone) {
        // Goes from the top down because each handler fills the lists the next choice is made
        // from: the districts are there after RegionChosen() and Балашиха after DistrictChosen().
        window_->LoadZones();
        window_->ZonePicker->setCurrentIndex(window_->ZonePicker->findData(zone));
        Choose(window_->KLADR1, QStringLiteral("Московская"));
        window_->RegionChosen();
        Choose(window_->KLADR2, QStringLiteral("Балашихинский"));
        window_->DistrictChosen();
        Choose(window_->KLADR3, QStringLiteral("Балашиха"));
        window_->CityChosen();
    }
    // Ordered by key, that is, in the order of insertion, so comparing the result checks the
    // sequence in which a list was taken apart as well as its contents.
    std::vector<std::string> houses(const std::string& street) {
        auto c = db();
        dorvik::db::Recordset rs = c->query(
            "SELECT H.House FROM COD_HOUSE H JOIN COD_STREET S ON S.UniKey = H.Street WHERE S.NAME_STREET = "
            "? "
            "ORDER BY H.UniKey",
            {Value(street)});
        std::vector<std::string> out;
        for (; !rs.eof(); rs.next()) out.push_back(rs["House"].asText());
        return out;
    }

    std::string base_;
};

TEST_P(KladrTest, PickersCascadeFromRegionToSettlement) {
    EXPECT_EQ(Items(window_->KLADR1),
              (std::vector<QString>{QStringLiteral("Московская"), QStringLiteral("Санкт-Петербург")}));
    Choose(window_->KLADR1, QStringLiteral("Московская"));
    window_->RegionChosen();
    EXPECT_EQ(Items(window_->KLADR2), std::vector<QString>{QStringLiteral("Балашихинский")});
    // Before a district is chosen the city list holds the cities directly under the region; those
    // inside the district come with DistrictChosen().
    EXPECT_EQ(Items(window_->KLADR3), std::vector<QString>{QStringLiteral("Дзержинский")});
    Choose(window_->KLADR2, QStringLiteral("Балашихинский"));
    window_->DistrictChosen();
    // The outdated copy of the city (actuality 51) is not offered.
    EXPECT_EQ(Items(window_->KLADR3), std::vector<QString>{QStringLiteral("Балашиха")});
    EXPECT_EQ(Items(window_->KLADR4), std::vector<QString>{QStringLiteral("Никольское")});
    Choose(window_->KLADR3, QStringLiteral("Балашиха"));
    window_->CityChosen();
    EXPECT_EQ(Items(window_->KLADR4), std::vector<QString>{QStringLiteral("Салтыковка")});

    // Clearing a level refills the lists below the level above it.
    window_->ClearCity();
    EXPECT_EQ(window_->KLADR3->currentIndex(), -1);
    EXPECT_EQ(Items(window_->KLADR3), std::vector<QString>{QStringLiteral("Балашиха")});
    EXPECT_EQ(Items(window_->KLADR4), std::vector<QString>{QStringLiteral("Никольское")});
    // One level further up, the city list is again that of the region. The region has no
    // settlements directly under it, so the last list is empty.
    window_->ClearDistrict();
    EXPECT_EQ(Items(window_->KLADR3), std::vector<QString>{QStringLiteral("Дзержинский")});
    EXPECT_TRUE(Items(window_->KLADR4).empty());

    // Choosing another region empties the levels below.
    Choose(window_->KLADR1, QStringLiteral("Санкт-Петербург"));
    // No other code in the table begins with 78, so there is nothing to offer below this region.
    window_->RegionChosen();
    EXPECT_TRUE(Items(window_->KLADR2).empty());
    EXPECT_TRUE(Items(window_->KLADR3).empty());
}

// A header that claims a milliard records in a file of a few hundred bytes: the records
// the file holds are read, the log says the rest are not there, and the open returns at
// once rather than reading empty records for hours.
TEST_P(KladrTest, AHeaderThatClaimsMoreRecordsThanTheFileHoldsIsReadForWhatTheFileHolds) {
    const std::string folder = dir_->path().toStdString() + "/HUGE";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/kladr.dbf";
    WriteTable(path, 13, {{"5000000000000", "Московская", "обл"}, {"7800000000000", "Санкт-Петербург", "г"}});
    const auto size = std::filesystem::file_size(path);
    // Confirms that the file itself is tiny, so that the number of records can come from nothing
    // but the header altered below.
    ASSERT_LT(size, 400u);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::uint32_t claimed = 1000000000;
        // In the dBase header the record count is a 32-bit little-endian number at offset 4. It is
        // written here in the byte order of the machine, which has to be little-endian too.
        f.seekp(4);
        f.write(reinterpret_cast<const char*>(&claimed), sizeof claimed);
    }
    // The last record cut short as well: half a record is no record.
    std::filesystem::resize_file(path, size - 20);
    // Drops what opening the first classifier in SetUp may have logged, so that the comparison
    // sees this open alone.
    window_->KladrLog->clear();
    window_->KladrPath->setText(QString::fromStdString(folder + "/"));
    // Finds the first tool button beside the path field; the check of its text makes sure that it
    // is the one that opens the folder.
    auto* open = window_->KladrPath->parentWidget()->findChild<QToolButton*>();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->text(), QStringLiteral("..."));
    open->click();
    EXPECT_EQ(Items(window_->KLADR1), std::vector<QString>{QStringLiteral("Московская")});
    EXPECT_EQ(log(window_->KladrLog),
              std::vector<QString>{
                  QStringLiteral("Файл kladr.dbf: в заголовке записей 1000000000, в файле помещается 1; "
                                 "прочитано 1")});
}

TEST_P(KladrTest, AFolderWithoutTheClassifierIsRefused) {
    window_->KladrPath->setText(dir_->path() + QStringLiteral("/nowhere/"));
    window_->OpenClassifier();
    EXPECT_TRUE(admin_.saw(QStringLiteral("Файл KLADR.DBF не найден по указанному пути!")));
}

TEST_P(KladrTest, StreetsAndHousesImportIntoTheZoneOnceOnly) {
    // Zone 1 takes the streets, so all four of the city can be added.
    chooseCity(1);
    window_->LoadHouses->setChecked(true);
    window_->ButtonLoadStreetsClick();
    const std::vector<QString> first = log(window_->KladrLog);
    // For Ленина "1-7" gives 7 houses and "Ч(8-12)" the even ones 8, 10 and 12. From the second
    // row "1/26к1" and "1/26к1стр1" both come down to 1/26, stored once, and 2 exists already.
    // That makes 11 from 2 rows, and 12 with the one house of Д'Артаньяна.
    EXPECT_EQ(first, (std::vector<QString>{
                         QStringLiteral("Выполнение выборки улиц..."),
                         QStringLiteral("+ Ленина домов...11, строк...2"),
                         QStringLiteral("+ Мира пр-кт домов...0, строк...0"),
                         QStringLiteral("+ ") + QString::fromUtf8(kLongName) +
                             QStringLiteral(" домов...0, строк...0"),
                         QStringLiteral("+ Д'Артаньяна домов...1, строк...1"),
                         QStringLiteral("Добавлено улиц 4 из 4, домов 12"),
                     }));
    EXPECT_EQ(window_->statusText(), QStringLiteral("Добавлено улиц 4 из 4, домов 12"));
    EXPECT_EQ(houses("Ленина"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10", "12", "1/26"}));
    // The apostrophe in the name must reach the database as part of the value and not end a string
    // in the SQL.
    EXPECT_EQ(houses("Д'Артаньяна"), std::vector<std::string>{"5"});
    // A name longer than 32 characters is stored cut, in the zone, as the utility's own.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_STREET WHERE NAME_STREET = ? AND Zone = 1 AND Patterns = '*' "
                     "AND Parity = 0 AND AddSum = 0",
                     {Value(QString::fromUtf8(kLongName).left(32).toStdString())}),
              1);
    EXPECT_TRUE(window_->ButtonLoadStreets->isEnabled());
    EXPECT_FALSE(window_->ButtonMapStop->isEnabled());

    // The same import again: streets and houses are recognised as present, and the table counts
    // below stay at 4 and 12.
    window_->ButtonLoadStreetsClick();
    const std::vector<QString> second = log(window_->KladrLog);
    // Must hold before the loop, which then looks at the street lines between the heading and the
    // summary.
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 1; i + 1 < second.size(); ++i)
        EXPECT_TRUE(second[i].startsWith(QStringLiteral("- ")));
    EXPECT_EQ(second.back(), QStringLiteral("Добавлено улиц 0 из 4, домов 0"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_STREET"), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_HOUSE"), 12);
}

TEST_P(KladrTest, WithoutAZoneOnlyExistingStreetsGetHouses) {
    {
        auto c = db();
        // In capitals and in zone 2, so the street has to be found without regard to case and in
        // any zone when none is chosen.
        c->exec("INSERT INTO COD_STREET (NAME_STREET, Zone) VALUES ('ЛЕНИНА', 2)");
    }
    chooseCity(0);
    window_->LoadHouses->setChecked(true);
    // Answering No to the question about the missing zone ends the run before a street is read;
    // Yes, further down, carries on with the existing streets.
    admin_.answer = dorvik::desktop::Ui::No;
    window_->ButtonLoadStreetsClick();
    EXPECT_EQ(log(window_->KladrLog),
              std::vector<QString>{QStringLiteral("Не указана зона для загрузки улиц!")});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_HOUSE"), 0);

    admin_.answer = dorvik::desktop::Ui::Yes;
    window_->ButtonLoadStreetsClick();
    // No street is added without a zone, but the one that exists gets the 11 houses of its two
    // lists. The other three streets are passed over with their houses.
    EXPECT_EQ(log(window_->KladrLog).back(), QStringLiteral("Добавлено улиц 0 из 4, домов 11"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COD_STREET"), 1);
    EXPECT_EQ(houses("ЛЕНИНА").size(), 11u);
}

TEST_P(KladrTest, AnEditedHouseScriptRunsAndItsErrorStopsTheImport) {
    chooseCity(1);
    window_->LoadHouses->setChecked(true);
    // Installs an answer for the editor's dialog and opens the editor. The inner lambda captures
    // by copy because admin_ keeps it after edit() has returned, when the text passed in may be
    // gone.
    auto edit = [&](const QString& text, bool ok) {
        admin_.dialog = [=](QDialog& d) {
            auto* t = qobject_cast<TextDialog*>(&d);
            t->MemoText->setPlainText(text);
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        window_->EditHouseScript();
    };
    // The list's first three characters as one house, through the administrator's own statement.
    edit(QStringLiteral("INSERT INTO COD_HOUSE (House, Street) VALUES (SUBSTR(:ADDRESS, 1, 3), :StreetKey) "
                        "RETURNING 1 AS RES"),
         true);
    // A cancelled dialog must leave the accepted statement in force; the import below still runs
    // with that one.
    edit(QStringLiteral("thrown away"), false);
    EXPECT_EQ(admin_.dialogs.back(), QStringLiteral("Редактор SQL"));
    window_->ButtonLoadStreetsClick();
    // The statement runs once for each row of the house table with the whole list as :ADDRESS, so
    // "1-7,Ч(8-12)" gives "1-7" and "1/26к1,..." gives "1/2". With "5" for Д'Артаньяна that makes
    // three houses.
    EXPECT_EQ(houses("Ленина"), (std::vector<std::string>{"1-7", "1/2"}));
    EXPECT_EQ(log(window_->KladrLog).back(), QStringLiteral("Добавлено улиц 4 из 4, домов 3"));

    // The statement names a table that does not exist, so it fails at the first list. The streets
    // are in the database from the run before, and the script is run for them all the same.
    edit(QStringLiteral("SELECT RES FROM NoSuchTable WHERE k = :StreetKey"), true);
    window_->KladrLog->clear();
    window_->ButtonLoadStreetsClick();
    const long long key = scalar("SELECT UniKey FROM COD_STREET WHERE NAME_STREET = 'Ленина'");
    ASSERT_FALSE(admin_.messages.empty());
    // The box ends with the list being worked on and the key of its street, so the administrator
    // can find the row that failed.
    EXPECT_TRUE(admin_.messages.back().endsWith(QStringLiteral(" строка:1-7,Ч(8-12) ключ улицы:") +
                                                QString::number(key)))
        << admin_.messages.back().toStdString();
    // No summary after a script error; the buttons are usable again.
    EXPECT_EQ(log(window_->KladrLog), std::vector<QString>{QStringLiteral("Выполнение выборки улиц...")});
    EXPECT_TRUE(window_->ButtonLoadStreets->isEnabled());
    EXPECT_FALSE(window_->ButtonMapStop->isEnabled());
}

TEST_P(KladrTest, StopEndsTheImportAfterTheCurrentStreet) {
    chooseCity(1);
    // The click arrives while the job processes its messages after the first street. That street
    // is completed and counted, and the summary is still written.
    admin_.onEvents = [&] {
        if (window_->ButtonMapStop->isEnabled())
            window_->ButtonMapStop->click();
    };
    window_->ButtonLoadStreetsClick();
    EXPECT_EQ(log(window_->KladrLog),
              (std::vector<QString>{QStringLiteral("Выполнение выборки улиц..."), QStringLiteral("+ Ленина"),
                                    QStringLiteral("Добавлено улиц 1 из 4, домов 0")}));
    // Started again, it goes on where it stopped.
    admin_.onEvents = nullptr;
    window_->ButtonLoadStreetsClick();
    // Ленина is there from the stopped run, so three of the four are new.
    EXPECT_EQ(log(window_->KladrLog).back(), QStringLiteral("Добавлено улиц 3 из 4, домов 0"));
}

TEST_P(KladrTest, NoLocalityChosenEndsTheImport) {
    window_->LoadZones();
    // With a zone picked, the locality is the one thing the import lacks, so the question about
    // the zone does not come into it.
    window_->ZonePicker->setCurrentIndex(1);
    window_->ButtonLoadStreetsClick();
    EXPECT_EQ(log(window_->KladrLog),
              std::vector<QString>{QStringLiteral("Не выбран город или населенный пункт")});
}

// Each backend gets its own run of these tests, with the classifier files written anew in SetUp
// for every one of them.
INSTANTIATE_TEST_SUITE_P(Backends, KladrTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace addrtool::test
