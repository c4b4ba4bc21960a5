/*
 * Checks the helper functions against literal expected values: number and time formatting, text
 * editing, cp1251 conversion, distances, line cutting, file lookup, embedded versions and MD5.
 * Many tests walk a local table and stream the input into the failure message, so a new case is
 * usually one more row. The time zone, the numeric locale, LOCPATH and the current folder belong
 * to the whole process, so a test that changes one puts it back for those that follow. ScopedTz
 * and TempDir clean up by scope; the locale and the folder are restored by hand, which relies on
 * the checks before that point not returning early.
 */
#include "servicekit/helpers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace sk {
namespace {

// A folder of its own per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "sk.helpers.XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer. On
        // failure the constructor throws, the destructor does not run, and no folder is left to
        // remove.
        if (mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Sets TZ for the test's lifetime, so local-time formatting is predictable.
class ScopedTz {
  public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // tzset makes the C library take up the new zone at once. In a POSIX zone text the sign counts
    // westwards, so "MSK-3" is three hours ahead of UTC.
    explicit ScopedTz(const char* tz) {
        if (const char* old = getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // An unset TZ and an empty one mean different things, hence the optional: a variable that was
    // absent is removed again. Scopes may nest, the inner one giving the outer one's zone back.
    ~ScopedTz() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps CR, LF and zero bytes as given. An existing file is replaced, and the
    // stream closes on return, so the bytes are in the file before the helper under test opens it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// ---------------------------------------------------------------------------------------
// Numbers

TEST(FloatToStr, FormatsWithoutPaddingAndWithPoint) {
    // The function is part of the row, so one table serves the three precisions.
    struct Case {
        std::string (*fn)(double);
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {FloatToStr2, 5, "5.00"},
        {FloatToStr2, -3.456, "-3.46"},
        {FloatToStr2, 0, "0.00"},
        {FloatToStr2, 1234567.891, "1234567.89"},
        {FloatToStr2, 0.125, "0.12"},                     // printf rounds the binary value half to even
        {FloatToStr2, 1e20, "100000000000000000000.00"},  // wider than the field
        {FloatToStr6, 33.1111, "33.111100"},
        {FloatToStr6, -37.6173, "-37.617300"},
        {FloatToStr6, 0, "0.000000"},
        {FloatToStr6, 123456.5, "123456.500000"},  // exactly the field's width
        {FloatToStr8, 0.5, "0.50000000"},
        {FloatToStr8, 123.456789012, "123.45678901"},
        {FloatToStr8, -0.00000001, "-0.00000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fn(c.value), c.expected) << "value " << c.value;
    }
}

TEST(FloatToStr, HugeValueDoesNotOverflow) {
    std::string text = FloatToStr8(-1.7976931348623157e308);
    EXPECT_EQ(text.substr(0, 4), "-179");
    EXPECT_EQ(text.substr(text.size() - 9), ".00000000");
    // The largest double has 309 digits before the point, so with the sign, the point and eight
    // decimals the text is 319 characters long, far more than an ordinary number needs.
    EXPECT_EQ(text.size(), 1 + 309 + 1 + 8);
}

TEST(FloatToStr, PointEvenWhenLocaleUsesComma) {
    // The peers and the database read "." whatever locale the process runs in. Build a
    // locale with a decimal comma when none is installed.
    TempDir dir;
    // LOCPATH tells the C library where to look for locales. It is saved here because the fallback
    // below points it at the temporary folder.
    std::optional<std::string> oldLocPath;
    if (const char* old = getenv("LOCPATH"))
        oldLocPath = old;
    const char* chosen = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    if (chosen == nullptr) {
        // The output name contains slashes, so localedef writes the compiled locale to that path
        // rather than into the system's archive, and no special rights are needed. Its messages
        // are discarded, since a failure only leads to the skip at the end.
        const std::string command =
            "localedef -i ru_RU -f UTF-8 '" + (dir.path() / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", dir.path().c_str(), 1);
            chosen = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
        }
    }
    if (chosen != nullptr) {
        char probe[16];
        // Shows that the comma is really in force; with a locale that still wrote a point, the
        // three checks below would pass without proving anything.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5") << "the locale should write a decimal comma";
        EXPECT_EQ(FloatToStr2(-3.456), "-3.46");
        EXPECT_EQ(FloatToStr6(33.1111), "33.111100");
        EXPECT_EQ(FloatToStr8(0.5), "0.50000000");
    }
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached
    // whatever they find. An ASSERT there would return early and leave the comma to the tests that
    // follow.
    std::setlocale(LC_NUMERIC, "C");
    if (oldLocPath)
        setenv("LOCPATH", oldLocPath->c_str(), 1);
    else
        unsetenv("LOCPATH");
    // GTEST_SKIP returns from the test, so it has to come after the locale and LOCPATH are
    // restored.
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma available";
}

TEST(IntToStr, Decimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(2147483647), "2147483647");
    EXPECT_EQ(IntToStr(-2147483647LL - 1), "-2147483648");
}

// ---------------------------------------------------------------------------------------
// Texts

TEST(Trim, LeftAndRight) {
    struct Case {
        const char* input;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"  ab  ", "ab  ", "  ab"},     {"   ", "   ", "   "},  // blank-only texts stay as they are
        {"\t\r\n", "\t\r\n", "\t\r\n"}, {"", "", ""},
        {"\t\r\n x", "x", "\t\r\n x"},  {"x \r\n\t", "x \r\n\t", "x"},
        {"a b", "a b", "a b"},          {"\v a", "\v a", "\v a"},  // only blank, tab, CR and LF count
    };
    for (const Case& c : cases) {
        // Both functions edit their argument in place, so each gets a fresh copy of the input.
        std::string left = c.input;
        TrimLeft(left);
        EXPECT_EQ(left, c.left) << "input [" << c.input << "]";
        std::string right = c.input;
        TrimRight(right);
        EXPECT_EQ(right, c.right) << "input [" << c.input << "]";
    }
}

TEST(ReplaceAll, Cases) {
    struct Case {
        const char* text;
        const char* what;
        const char* by;
        const char* expected;
    };
    // The search runs from left to right without overlaps: in "aaa" the first two letters become
    // "b" and the single one left over stays, giving "ba".
    const Case cases[] = {
        {"a,b,,c", ",", ".", "a.b..c"}, {"aa", "a", "aa", "aaaa"},  // the inserted text is not scanned again
        {"abc", "", "x", "abc"},  // an empty search text changes nothing (and ends)
        {"abc", "b", "", "ac"},         {"", "a", "b", ""},
        {"aaa", "aa", "b", "ba"},       {"Привет, мир", "мир", "world", "Привет, world"},
        {"x'y", "'", "''", "x''y"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.what, c.by);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.what << " -> " << c.by;
    }
}

TEST(GetAttrValue, Cases) {
    struct Case {
        const char* line;
        const char* key;
        const char* expected;
    };
    // A key counts only at the start of the line or as a whole word, directly followed by an
    // equals sign and a quote. That is why "ID" skips past ORDERID="5" and finds "7". A missing
    // attribute and an empty one both give "", so the result cannot tell them apart.
    const Case cases[] = {
        {R"(NEWZ KEY="12" ret="OK")", "ret", "OK"},
        {R"(NEWZ KEY="12" ret="OK")", "KEY", "12"},
        {R"(NEWZ KEY="12" ret="OK")", "NAME", ""},
        {R"(NEWZ KEY="12" ret="OK")", "EY", ""},    // tail of a longer key
        {R"(NEWZ ORDERID="5" ID="7")", "ID", "7"},  // the longer key comes first
        {R"(NEWZ ORDERID="5")", "ID", ""},
        {R"(ID="3" X="1")", "ID", "3"},    // at the start of the line
        {R"(NEWZ KEY="12)", "KEY", "12"},  // unclosed: the rest of the line
        {R"(NEWZ KEY=")", "KEY", ""},
        {R"(NEWZ KEY="" X="1")", "KEY", ""},
        {R"(NEWZ KEY=12)", "KEY", ""},               // no quote, no attribute
        {R"(NEWZ ret="OK" ret="NO")", "ret", "OK"},  // the first one wins
        {R"(NEWZ RET="OK")", "ret", ""},             // keys are case-sensitive
        {R"(NEWZ TEXT="Привет" ID="1")", "TEXT", "Привет"},
        {R"(NEWZ KEY="12")", "", ""},
        {"", "KEY", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAttrValue(c.line, c.key), c.expected) << c.line << " key " << c.key;
        // Both functions must agree on every row. Comparing within the same statement keeps a
        // temporary built from c.line alive until the result has been read.
        EXPECT_EQ(AttrValueView(c.line, c.key), c.expected) << c.line << " key " << c.key;
    }
}

// ---------------------------------------------------------------------------------------
// Code pages

TEST(CodePages, BothWays) {
    struct Case {
        const char* utf8;
        const char* cp1251;
    };
    // The last text is written in two pieces because a hex escape takes in every hex digit after
    // it: "\xB95" would be read as one oversized escape, not as the byte B9 and the digit 5.
    const Case cases[] = {
        {"", ""},
        {"abc 123\r\n", "abc 123\r\n"},
        {"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"№", "\xB9"},
        {"Ёё", "\xA8\xB8"},
        {"€", "\x88"},
        {"Заказ №5",
         "\xC7\xE0\xEA\xE0\xE7 \xB9"
         "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
    }
}

TEST(CodePages, CharactersWithoutCp1251FormBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* cp1251;
    };
    // One question mark stands for a whole character, not for each of its bytes: three bytes in
    // the first row and four in the emoji's give a single "?".
    const Case cases[] = {
        {"日", "?"},
        {"a日b", "a?b"},
        {"é", "?"},
        {"\xF0\x9F\x98\x80", "?"},  // a four-byte character
        {"Я\xF0\x9F\x98\x80Я", "\xDF?\xDF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
    }
}

TEST(CodePages, InvalidUtf8GivesEmptyText) {
    // Unlike a character that merely has no cp1251 form, malformed input discards the whole
    // result: the "abc" before the cut character is lost too. In the last row CF announces a
    // two-byte character, but F0 cannot be its second byte.
    const char* cases[] = {
        "\xFF",
        "abc\xD0",       // cut in the middle of a character
        "ab\xC0\xAF",    // overlong form of '/'
        "\xED\xA0\x80",  // a UTF-16 surrogate
        "\xCF\xF0\xE8",  // cp1251 bytes taken for UTF-8
    };
    for (const char* text : cases) {
        EXPECT_EQ(Utf8ToCp1251(text), "") << "bytes of length " << std::string(text).size();
    }
}

TEST(CodePages, UndefinedCp1251ByteBecomesQuestionMark) {
    // The escape ends at 98 because z is not a hex digit; a letter from a to f in its place would
    // be swallowed.
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a?z");
}

TEST(CodePages, LongTextRoundTrip) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i) utf8 += "Ж№z";
    std::string cp = Utf8ToCp1251(utf8);
    // Each round adds three characters, taking 2 + 3 + 1 bytes in UTF-8 and one byte each in
    // cp1251, so 120000 bytes shrink to 60000.
    ASSERT_EQ(cp.size(), 60000u);
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

TEST(TimeToStr, UtcAndLocal) {
    ScopedTz tz("UTC");
    // Zero stands for "no time" and gives an empty text. It is the exact value that counts: one
    // second to either side is formatted as a normal date, as the rows for 1 and -1 show.
    EXPECT_EQ(TimeToStrDateTime(0), "");
    EXPECT_EQ(TimeToStrTimeDate(0), "");
    EXPECT_EQ(TimeToStrDateTime(1), "01.01.1970 00:00:01");
    // The time-first form ends with a blank, which is part of its result.
    EXPECT_EQ(TimeToStrTimeDate(1), "00:00:01 01.01.1970 ");
    EXPECT_EQ(TimeToStrDateTime(1797292799), "14.12.2026 23:59:59");
    EXPECT_EQ(TimeToStrTimeDate(1797292799), "23:59:59 14.12.2026 ");
    EXPECT_EQ(TimeToStrDateTime(-1), "31.12.1969 23:59:59");
    {
        // The same moment three hours further east falls on the next day: 23:59:59 becomes
        // 02:59:59 on the 15th. Leaving the block brings UTC back.
        ScopedTz moscow("MSK-3");
        EXPECT_EQ(TimeToStrDateTime(1797292799), "15.12.2026 02:59:59");
        EXPECT_EQ(TimeToStrTimeDate(1797292799), "02:59:59 15.12.2026 ");
    }
}

TEST(OleDateToTime, LocalCivilTime) {
    ScopedTz tz("UTC");
    EXPECT_EQ(OleDateToTime(1970, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(OleDateToTime(2026, 12, 14, 23, 59, 59), 1797292799);
    EXPECT_EQ(OleDateToTime(1900, 1, 1, 0, 0, 0), -2208988800LL);
    // One second before the earliest date accepted above, the result is 0 instead of a still lower
    // number. Zero therefore marks an unusable date, which TimeToStrDateTime in turn shows as an
    // empty text.
    EXPECT_EQ(OleDateToTime(1899, 12, 31, 23, 59, 59), 0);
    EXPECT_EQ(OleDateToTime(0, 0, 0, 0, 0, 0), 0);  // a NULL date read as zeros
    {
        ScopedTz moscow("MSK-3");
        // The fields are read as local time, so 02:59:59 on the 15th in a zone three hours ahead
        // is 23:59:59 UTC on the 14th.
        EXPECT_EQ(OleDateToTime(2026, 12, 15, 2, 59, 59), 1797292799);
        EXPECT_EQ(TimeToStrDateTime(OleDateToTime(2024, 2, 29, 12, 30, 0)), "29.02.2024 12:30:00");
    }
}

// ---------------------------------------------------------------------------------------
// Geography

TEST(GeoDistance, Cases) {
    // About 111111.1. The divisor is slightly below the exact 57.29578 degrees in a radian; with
    // the exact figure a degree would come to about 111107.7, more than 3 away and far outside the
    // tolerance of 1e-3 used below.
    const double oneDegree = 6366000.0 / 57.2940041824623;
    struct Case {
        double lat1, lon1, lat2, lon2;
        double expected;
        double tolerance;
    };
    // A zero in any of the four places gives a distance of exactly 0, hence the zero tolerance.
    // For the same reason the row near the equator uses a latitude of 1e-9, as a plain 0 would be
    // taken for a missing position.
    const Case cases[] = {
        {55.75, 37.62, 55.75, 37.62, 0, 0},
        {0, 37.62, 55.76, 37.63, 0, 0},  // a coordinate of 0 is a missing position
        {55.75, 0, 55.76, 37.63, 0, 0},
        {55.75, 37.62, 0, 37.63, 0, 0},
        {55.75, 37.62, 55.76, 0, 0, 0},
        {55.0, 37.0, 56.0, 37.0, oneDegree, 1e-3},
        {-33.0, 151.0, -34.0, 151.0, oneDegree, 1e-3},
        // Along the equator-near parallel a degree of longitude is a degree of arc.
        {1e-9, 10.0, 1e-9, 11.0, oneDegree, 1e-3},
        // Moscow to Saint Petersburg on this sphere (haversine gives the same).
        {55.7558, 37.6173, 59.9343, 30.3351, 632528.35, 0.1},
    };
    for (const Case& c : cases) {
        double d = GeoDistance(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(d, c.expected, c.tolerance)
            << c.lat1 << "," << c.lon1 << " - " << c.lat2 << "," << c.lon2;
        // Exact equality is intended: swapping the ends must not change even the last bit.
        EXPECT_EQ(d, GeoDistance(c.lat2, c.lon2, c.lat1, c.lon1)) << "not symmetric";
    }
}

TEST(GeoDistance, NeverNaN) {
    struct Case {
        double lat1, lon1, lat2, lon2;
    };
    const double nan = std::nan("");
    // acos gives NaN for an argument outside -1 to 1, and rounding can push the cosine sum just
    // past either end. These rows sit at both limits, so they fail if the sum is not clamped
    // first.
    const Case cases[] = {
        // The unclamped cosine sum of these is 1.0000000000000002.
        {43.1, 131.9, 43.1000001, 131.9},
        {10.5, 131.9, 10.5000000001, 131.9},
        {1.25, 131.9, 1.2500001, 131.9},
        {55.75, 37.62, 55.75, 37.6200000001},
        // Nearly opposite points, where the sum can fall below -1.
        {10, 20, -10, -160},
        {45, 90, -45, -90},
        // Garbage read as a coordinate counts as missing.
        {nan, 37.62, 55.75, 37.62},
        {55.75, INFINITY, 55.75, 37.62},
    };
    for (const Case& c : cases) {
        double d = GeoDistance(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_FALSE(std::isnan(d)) << c.lat1 << "," << c.lon1 << " - " << c.lat2 << "," << c.lon2;
        EXPECT_GE(d, 0.0);
        // Half the sphere's circumference, about 19999379, is the farthest two points can be
        // apart. The factor is pi rounded up, so a result of exactly pi radians still fits.
        EXPECT_LE(d, 3.1415926536 * 6366000.0);
    }
    // The points are about a centimetre apart, but the check allows a metre. Near 1 a cosine is
    // coarse: the smallest step of a double below 1, 1.1e-16, already means 1.5e-8 radians, or
    // roughly 0.095 on this sphere.
    EXPECT_LT(GeoDistance(43.1, 131.9, 43.1000001, 131.9), 1.0);
    EXPECT_EQ(GeoDistance(nan, 37.62, 55.75, 37.62), 0.0);
}

// ---------------------------------------------------------------------------------------
// Byte buffers

TEST(Buffer, FindCrLf) {
    struct Case {
        std::string bytes;
        std::size_t expected;
    };
    // The result is the position of the CR counted from 1, which leaves 0 free for "not found". In
    // "\r\r\n" the first CR is followed by another CR, so the pair starts at 2. The text holding a
    // zero byte needs its length given, or it would end there.
    const Case cases[] = {
        {"\r\n", 1},   {"abc", 0},    {"", 0},     {"ab\r\nc", 3},
        {"\n\r\n", 2}, {"\r\r\n", 2}, {"\n\r", 0}, {std::string("a\0\r\n", 4), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferFindCrLf(c.bytes), c.expected) << "bytes of length " << c.bytes.size();
    }
}

TEST(Buffer, CutLine) {
    struct Case {
        std::string bytes;
        bool cut;
        std::string line;
        std::string rest;
    };
    // Without a full CR LF the buffer must stay as it was, so that later bytes can complete the
    // line. In the row with the zero byte the cut still runs to the CR LF: "A" is returned, "B" is
    // dropped and "C" remains.
    const Case cases[] = {
        {"A\r\nB", true, "A", "B"},
        {"A\r", false, "", "A\r"},
        {"A", false, "", "A"},
        {"", false, "", ""},
        {"\r\n", true, "", ""},
        {"a\rb\nc\r\nX", true, "a\rb\nc", "X"},
        {std::string("A\0B\r\nC", 6), true, "A", "C"},  // the line ends at its zero byte
        {"L1\r\n\r\nL3", true, "L1", "\r\nL3"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.bytes;
        // The line starts with old content, so the rows expecting an empty line prove that it is
        // overwritten and not just left alone.
        std::string line = "previous";
        EXPECT_EQ(BufferCutLine(buffer, line), c.cut) << c.bytes;
        if (c.cut) {
            EXPECT_EQ(line, c.line) << c.bytes;
        }
        EXPECT_EQ(buffer, c.rest) << c.bytes;
    }
}

TEST(Buffer, CutLinesAsTheyArrive) {
    std::string buffer;
    std::string line;
    const std::string input = "PING\r\nNEWZ KEY=\"1\"\r\nPAR";
    // Bytes come in pieces that split both the text and the CR LF.
    buffer.append(input.data(), 5);
    // The first five bytes are "PING" and the CR. A lone CR is not yet a line end, and it must
    // stay in the buffer for the LF that comes with the next piece.
    EXPECT_FALSE(BufferCutLine(buffer, line));
    buffer.append(input.data() + 5, input.size() - 5);
    ASSERT_TRUE(BufferCutLine(buffer, line));
    EXPECT_EQ(line, "PING");
    ASSERT_TRUE(BufferCutLine(buffer, line));
    EXPECT_EQ(line, "NEWZ KEY=\"1\"");
    EXPECT_FALSE(BufferCutLine(buffer, line));
    EXPECT_EQ(buffer, "PAR");
    buffer.append("T\r\n", 3);
    ASSERT_TRUE(BufferCutLine(buffer, line));
    EXPECT_EQ(line, "PART");
    EXPECT_TRUE(buffer.empty());
}

// ---------------------------------------------------------------------------------------
// Files

TEST(FileExists, PathsAndPatterns) {
    TempDir dir;
    WriteFile(dir.path() / "k_textgate.ini", "[ADOServer]\n");
    fs::create_directory(dir.path() / "photos");
    const std::string base = dir.path().string() + "/";
    struct Case {
        std::string path;
        bool exists;
    };
    // A question mark stands for exactly one character, so "k_textgate.ini?" finds nothing. A
    // pattern also matches folders, and one inside a missing folder is simply not found.
    const Case cases[] = {
        {base + "k_textgate.ini", true},
        {base + "photos", true},
        {dir.path().string(), true},
        {base + "k_depot.ini", false},
        {base + "missing/k_textgate.ini", false},
        {base + "*.ini", true},
        {base + "k_*.ini", true},
        {base + "k_textgat?.ini", true},
        {base + "k_textgate.in?", true},
        {base + "*.log", false},
        {base + "k_textgate.ini?", false},
        {base + "pho*", true},
        {base + "missing/*", false},
        {base + "[k]_textgate.ini", false},  // only '*' and '?' are wildcards
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    }
}

TEST(FileExists, RelativePatternInCurrentFolder) {
    TempDir dir;
    WriteFile(dir.path() / "portlog7.log", "");
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_TRUE(FileExists("portlog7.log"));
    EXPECT_TRUE(FileExists("portlog*.log"));
    EXPECT_FALSE(FileExists("portlog8*"));
    // The old folder is restored before TempDir removes the one the process is standing in; later
    // tests would otherwise run in a deleted folder.
    fs::current_path(old);
}

TEST(GetFileVersion, ReadsEmbeddedMarker) {
    TempDir dir;
    struct Case {
        std::string bytes;
        bool found;
        FileVersion expected;
    };
    const std::string marker = "DORVIK_FILE_VERSION=";
    // The literal is split after 7f because E is a hex digit and would be read as part of the
    // escape. The length of 7 keeps the zero bytes.
    const std::string elf = std::string(
        "\x7f"
        "ELF\0\0\1",
        7);
    // A marker without four complete numbers does not end the search: in the row with two markers
    // the first is followed by a zero byte, and the second supplies 1.2.3.4. The last number of
    // 1.2.3.4567890123 is more than 32 bits can hold, and the version is refused rather than cut
    // down.
    const Case cases[] = {
        {elf + marker + "2.5.17.3" + std::string("\0tail", 5), true, {2, 5, 17, 3}},
        {marker + "10.0.0.1234", true, {10, 0, 0, 1234}},  // at the very end of the file
        // The search literal of a program that reads versions is followed by a zero.
        {elf + marker + std::string("\0", 1) + marker + "1.2.3.4", true, {1, 2, 3, 4}},
        {marker + "1.2.3", false, {}},
        {marker + "1.2.3.", false, {}},
        {marker + "1.2..4", false, {}},
        {marker + "a.b.c.d", false, {}},
        {marker + "1.2.3.4567890123", false, {}},
        {"DORVIK_FILE_VERSION:1.2.3.4", false, {}},
        {"", false, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        fs::path file = dir.path() / ("prog" + std::to_string(n++));
        WriteFile(file, c.bytes);
        // The nines differ from every expected number, so a field the function forgot to set would
        // show up.
        FileVersion v{9, 9, 9, 9};
        EXPECT_EQ(GetFileVersion(file.string(), v), c.found) << c.bytes;
        if (c.found) {
            EXPECT_EQ(v.major, c.expected.major);
            EXPECT_EQ(v.minor, c.expected.minor);
            EXPECT_EQ(v.build, c.expected.build);
            EXPECT_EQ(v.revision, c.expected.revision);
        }
    }
    FileVersion v;
    EXPECT_FALSE(GetFileVersion((dir.path() / "missing").string(), v));
    EXPECT_FALSE(GetFileVersion(dir.path().string(), v));  // a folder
}

TEST(GetFileVersion, MarkerAcrossReadChunks) {
    // The file is read in 64 KiB chunks; the marker or its numbers may be cut by a chunk end.
    TempDir dir;
    const std::string text = "DORVIK_FILE_VERSION=3.14.159.2653";
    const std::size_t chunk = 64 * 1024;
    // The marker and its numbers take 33 bytes, so the offsets run from 65502, where the text ends
    // one byte before the chunk does, to 65537, where it starts one byte after. Every possible cut
    // is covered, such as 26|53 inside the revision at offset 65505, which must not be read as 26.
    for (std::size_t offset = chunk - text.size() - 1; offset <= chunk + 1; ++offset) {
        std::string bytes(offset, 'x');
        bytes += text;
        bytes += std::string(100, '\0');
        fs::path file = dir.path() / "prog";
        WriteFile(file, bytes);
        FileVersion v;
        ASSERT_TRUE(GetFileVersion(file.string(), v)) << "offset " << offset;
        EXPECT_EQ(v.major, 3);
        EXPECT_EQ(v.minor, 14);
        EXPECT_EQ(v.build, 159);
        EXPECT_EQ(v.revision, 2653) << "offset " << offset;
    }
}

// ---------------------------------------------------------------------------------------
// MD5

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        // The high half of the byte comes first, so 0xAB gives "ab". The bytes must be unsigned: a
        // negative value shifted right would index before the digits.
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

std::string Md5Hex(const std::string& data) {
    unsigned char out[16];
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string.
    EXPECT_TRUE(MD5Digest(data.size(), out, data.data()));
    return Hex(out, 16);
}

TEST(MD5Digest, Rfc1321TestSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // MD5 works in blocks of 64 bytes and needs at least 9 more for its padding. The text of 62
    // characters therefore spills its padding into a second block, and the one of 80 fills more
    // than one block by itself.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
    }
}

TEST(MD5Digest, LongTextsMatchOneShotDigest) {
    // Lengths around the 65535-byte pieces the data is fed in.
    for (std::size_t length : {65534u, 65535u, 65536u, 131070u, 131071u, 200003u}) {
        std::string data(length, '\0');
        // The pattern repeats after 1792 bytes, which does not divide 65535, so neighbouring
        // pieces differ and one that is skipped, repeated or swapped changes the digest.
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int expectedLength = 0;
        // OpenSSL digests the same data in a single call, giving a reference that does not depend
        // on how the helper splits it.
        ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected, &expectedLength, EVP_md5(), nullptr), 1);
        ASSERT_EQ(expectedLength, 16u);
        EXPECT_EQ(Md5Hex(data), Hex(expected, 16)) << "length " << length;
    }
    // The well-known digest of a million 'a'.
    EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5Digest, RejectsMissingData) {
    unsigned char out[16];
    // The filler shows that a refused call clears the digest to zeros instead of leaving the old
    // bytes. A null pointer is refused only when the length says there is data; with length 0 it
    // gives the digest of the empty text.
    std::memset(out, 0xAB, sizeof out);
    EXPECT_FALSE(MD5Digest(5, out, nullptr));
    EXPECT_EQ(Hex(out, 16), std::string(32, '0'));
    EXPECT_TRUE(MD5Digest(0, out, nullptr));
    EXPECT_EQ(Hex(out, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace sk
