// The rules the jobs rest on, without a window: house lists, the classifier's LIKE, the
// zone polygons, the geocoding request and answer, and the confinement of deletions.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "addrtool/classifier.h"
#include "addrtool/file_cleanup.h"
#include "addrtool/house_script.h"
#include "addrtool/map_library.h"
#include "addrtool/zones.h"

namespace addrtool {
namespace {

namespace fs = std::filesystem;
using Houses = std::vector<std::string>;

// Checks text, geometry and file rules by calling the functions directly, several of them through
// tables of input and expected result. The text and polygon tests pass literals and compare what
// is returned or thrown, so they need no set-up. The deletion tests work on a real directory tree,
// built before each of them and removed after it, and look at the disk as well as at the reported
// outcome. The locale belongs to the whole process, so the test that switches it also puts it
// back.
TEST(HouseList, ItemsExpandToHouseNumbers) {
    struct Case {
        const char* list;
        Houses houses;
    };
    // The Ч form keeps the even numbers of its range and the Н form the odd ones. Suffixes such as
    // к1 or стр2 are dropped but the repeats they leave are kept, so three buildings of 1/26 give
    // "1/26" three times. Blank items and a lone dash vanish, a 19-digit number is cut to 16
    // digits, and of Ч(4998-5004) 4998 alone is left.
    const Case cases[] = {
        {"1-7", {"1", "2", "3", "4", "5", "6", "7"}},
        {"Ч(8-12)", {"8", "10", "12"}},
        {"Н(1-9)", {"1", "3", "5", "7", "9"}},
        {"1/26к1,1/26к1стр1,1/26к2,2/24,3", {"1/26", "1/26", "1/26", "2/24", "3"}},
        {"5стр2", {"5"}},
        {"12двлд,14влд", {"12", "14"}},
        {" 3 , ,-,4 ", {"3", "4"}},
        {"1234567890123456789", {"1234567890123456"}},
        {"Ч(4998-5004)", {"4998"}},
        {"", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list);
        EXPECT_EQ(ExpandHouseList(k.list), k.houses);
    }
}

TEST(HouseList, AnUnreadableRangeIsAnError) {
    // A range with no upper end, one with letters for bounds and one with an unclosed bracket.
    // Each must throw instead of giving a shortened list, unlike the lone dash above, which is
    // skipped.
    for (const char* list : {"1-", "А-Б", "Ч(2-8"}) {
        SCOPED_TRACE(list);
        EXPECT_THROW(ExpandHouseList(list), std::runtime_error);
    }
}

TEST(HouseScript, NamedParametersAreBoundOutsideQuotes) {
    std::vector<dorvik::db::Value> bound;
    // Covers three traps at once: a colon inside quotes is plain text, the double colon of a cast
    // starts no parameter, and :streetkey finds StreetKey although the case differs.
    const std::string sql = BindNamedParameters("SELECT ':ADDRESS' AS t, :streetkey::int AS k, :ADDRESS AS a",
                                                {{"StreetKey", 7}, {"ADDRESS", "1-3"}}, bound);
    EXPECT_EQ(sql, "SELECT ':ADDRESS' AS t, ?::int AS k, ? AS a");
    // Values are collected in the order of the question marks, since position is all that ties
    // them together once the names are gone.
    EXPECT_EQ(bound, (std::vector<dorvik::db::Value>{7, "1-3"}));
    // A name without a value throws here, before any statement could run with a gap in its
    // arguments.
    EXPECT_THROW(BindNamedParameters("SELECT :Other", {{"StreetKey", 7}}, bound), std::runtime_error);
}

TEST(Classifier, LikeMatchesTheWholeCodeWithOneCharacterPerUnderscore) {
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    // The pattern has two underscores and eleven zeros, so it takes 13 characters: a code of 12 or
    // 14 fails, and so does a 1 in third place. Ё takes two bytes in UTF-8, yet one underscore
    // must cover it and two must not.
    const Case cases[] = {
        {"7700000000000", "__00000000000", true},
        {"7710000000000", "__00000000000", false},
        {"770000000000", "__00000000000", false},
        {"77000000000000", "__00000000000", false},
        {"ул Ленина", "ул%", true},
        {"Ёлка", "_лка", true},
        {"Ёлка", "__лка", false},
        {"", "%", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.value) + " / " + k.pattern);
        EXPECT_EQ(LikeMatch(k.value, k.pattern), k.match);
    }
}

// A square from (0,0) to (10,10) and polygons whose vertices lie on the ray of the point
// (5,5), which runs toward smaller longitudes.
TEST(Zones, PointInPolygonCountsVerticesOnTheRayAsThePolygonPassesThem) {
    struct Case {
        const char* name;
        std::vector<double> lats, lons;
        double lat, lon;
        bool inside;
    };
    // Corners are listed in the order the outline is walked, and the last joins the first. For the
    // diamond and the point (5,5), the edge (0,5)-(5,0) ends on the ray from below and sets the
    // flag; the edge (5,0)-(10,5) goes on upward and counts one. The other two edges cross at
    // longitude 10, beyond the point, so the total is 1, odd, inside.
    const std::vector<Case> cases = {
        {"inside the square", {0, 10, 10, 0}, {0, 0, 10, 10}, 5, 5, true},
        {"west of the square", {0, 10, 10, 0}, {0, 0, 10, 10}, 5, -1, false},
        {"east of the square", {0, 10, 10, 0}, {0, 0, 10, 10}, 5, 11, false},
        // A diamond whose west corner lies on the ray: passed through, counted once.
        {"ray through a vertex", {0, 5, 10, 5}, {5, 0, 5, 10}, 5, 5, true},
        // The same corner entered from above and left below, listed the other way round.
        {"ray through a vertex, reversed", {5, 10, 5, 0}, {10, 5, 0, 5}, 5, 5, true},
        // A spike that touches the ray from above at (5,2) and turns back: zero or two.
        {"vertex touched from above", {0, 10, 5, 10, 10, 0}, {0, 0, 2, 4, 10, 10}, 5, 5, true},
        {"vertex touched, point nearer", {0, 10, 5, 10, 10, 0}, {0, 0, 2, 4, 10, 10}, 5, 3, true},
        // A triangle standing on the ray at (5,0), east of nothing: zero or two, outside.
        {"triangle touching the ray", {5, 8, 8}, {0, -2, 2}, 5, 5, false},
        // A horizontal edge lying on the ray is skipped.
        {"edge along the ray", {0, 5, 5, 10, 10, 0}, {0, 0, 2, 2, 10, 10}, 5, 5, true},
        {"no vertices", {}, {}, 5, 5, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The count comes from lats alone, so both lists of a case must have the same length. With
        // no vertices the loop body never runs and neither pointer is read.
        EXPECT_EQ(PointInPolygon(static_cast<int>(k.lats.size()), k.lat, k.lon, k.lats.data(), k.lons.data()),
                  k.inside);
    }
}

TEST(Zones, TheFirstZoneOfTheListWinsWhereTwoOverlap) {
    const std::vector<ZoneVertex> vertices = {
        {3, 0, 0}, {3, 10, 0}, {3, 10, 10}, {3, 0, 10},  // a large square
        {8, 4, 4}, {8, 6, 4},  {8, 6, 6},   {8, 4, 6},   // a small one inside it
    };
    // The point (5,5) lies in both squares, so swapping the order of the list swaps the answer. At
    // (1,1) zone 8 does not hold the point and the search moves on to 3.
    EXPECT_EQ(FindZoneForPoint({8, 3}, vertices, 5, 5), 8);
    EXPECT_EQ(FindZoneForPoint({3, 8}, vertices, 5, 5), 3);
    EXPECT_EQ(FindZoneForPoint({8, 3}, vertices, 1, 1), 3);
    EXPECT_EQ(FindZoneForPoint({8, 3}, vertices, 20, 20), 0);
    EXPECT_EQ(FindZoneForPoint({5}, vertices, 5, 5), 0);  // a zone without corners
}

TEST(Geocoding, TheRequestIsJsonWhateverTheNamesHold) {
    const std::string request = GeocodeRequest("Город \"N\"", "ул. \\Кривая", "1\"", 1);
    // The whole text is compared, so the order of the keys and the absence of spaces count too.
    // Quotes and backslashes in the names must come out escaped.
    EXPECT_EQ(
        request,
        "{\"Address\":[{\"Address\":\"ул. \\\\Кривая\",\"CITY\":\"Город \\\"N\\\"\",\"House\":\"1\\\"\","
        "\"LAT\":\"0\",\"LON\":\"0\"}],\"CMD\":\"GETCOORD\",\"MAPPROVIDER\":\"GOOGLE\"}");
    EXPECT_NE(GeocodeRequest("a", "b", "c", 0).find("\"MAPPROVIDER\":\"OPENSTREETMAP\""), std::string::npos);
}

TEST(Geocoding, CoordinatesReadTheSameInADecimalCommaLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const bool comma =
        std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr || std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Under a decimal comma, strtod would stop at the point and give 55; the fraction must
    // survive.
    EXPECT_DOUBLE_EQ(ParseCoordinate("55.751244"), 55.751244);
    EXPECT_DOUBLE_EQ(ParseCoordinate("55,5"), 55.5);
    // Text that is no number reads as 0, which the result alone cannot tell from a real zero
    // coordinate.
    EXPECT_EQ(ParseCoordinate("north"), 0);
    EXPECT_EQ(ParseCoordinate(""), 0);
    std::setlocale(LC_ALL, old.c_str());
    if (!comma)
        GTEST_LOG_(INFO) << "no decimal-comma locale installed; read in the C locale only";
}

// Each test gets a fresh tree: a data folder that may be cleaned, and beside it a file x that must
// survive. A symbolic link inside data leads to x, so a path can look contained and still point
// outside.
class Cleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's trees.
        root_ = fs::temp_directory_path() / ("addrtool_cleanup_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data/2024/05/03");
        fs::create_directories(root_ / "data/2024/05/04");
        std::ofstream(root_ / "data/2024/05/03/1.jpg") << "a";
        std::ofstream(root_ / "data/2024/05/04/2.jpg") << "b";
        std::ofstream(root_ / "data/2024/05/04/3.jpg") << "c";
        std::ofstream(root_ / "x") << "outside";
        fs::create_symlink(root_ / "x", root_ / "data/2024/05/04/link.jpg");
        // The normalised folder ends in a slash, which is why the tests append relative paths to
        // it directly.
        folder_ = NormaliseFolder((root_ / "data").string());
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    std::string folder_;
};

TEST_F(Cleanup, PathsAreNormalisedAsTyped) {
    EXPECT_EQ(NormaliseFolder(".\\k_depot\\data"), "./k_depot/data/");
    EXPECT_EQ(NormaliseFolder("/srv/rec/"), "/srv/rec/");
    // A stored path loses its leading slash, so it can be joined to a folder that already ends in
    // one.
    EXPECT_EQ(NormaliseStoredPath("\\2024\\05\\03\\1.jpg"), "2024/05/03/1.jpg");
    EXPECT_EQ(NormaliseStoredPath("/a.wav"), "a.wav");
}

TEST_F(Cleanup, AFileIsDeletedAndItsEmptiedFolderRemoved) {
    CleanupResult r = DeleteFileInside(folder_, folder_ + "2024/05/03/1.jpg");
    EXPECT_EQ(r.outcome, FileOutcome::Deleted);
    EXPECT_TRUE(r.folderEmptied);
    EXPECT_TRUE(r.folderRemoved);
    // 1.jpg was the only file of its day, so the day's folder goes with it; the month stays and
    // still holds day 04.
    EXPECT_FALSE(fs::exists(root_ / "data/2024/05/03"));
    EXPECT_TRUE(fs::exists(root_ / "data/2024/05"));

    r = DeleteFileInside(folder_, folder_ + "2024/05/04/2.jpg");
    EXPECT_EQ(r.outcome, FileOutcome::Deleted);
    EXPECT_FALSE(r.folderEmptied);
    // Deleting the same file again reports Missing, a different outcome from Deleted and Outside.
    EXPECT_EQ(DeleteFileInside(folder_, folder_ + "2024/05/04/2.jpg").outcome, FileOutcome::Missing);
}

TEST_F(Cleanup, NothingOutsideTheFolderIsTouched) {
    // Climbs out directly, climbs out through an existing subfolder, follows the link, names the
    // outer file by its full path, and finally names the chosen folder itself.
    for (const std::string& path : {folder_ + "../x", folder_ + "2024/../../x",
                                    folder_ + "2024/05/04/link.jpg", (root_ / "x").string(), folder_}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DeleteFileInside(folder_, path).outcome, FileOutcome::Outside);
    }
    EXPECT_TRUE(fs::exists(root_ / "x"));
    EXPECT_TRUE(fs::is_symlink(root_ / "data/2024/05/04/link.jpg"));
    // The chosen folder itself is never removed, even when its last file goes.
    fs::remove_all(root_ / "data/2024");
    std::ofstream(root_ / "data/top.jpg") << "t";
    const CleanupResult r = DeleteFileInside(folder_, folder_ + "top.jpg");
    EXPECT_EQ(r.outcome, FileOutcome::Deleted);
    // The folder is in fact empty now, but the flag stays false for the chosen folder.
    EXPECT_FALSE(r.folderEmptied);
    EXPECT_TRUE(fs::exists(root_ / "data"));
}

}  // namespace
}  // namespace addrtool
