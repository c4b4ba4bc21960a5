// Small helpers the services share: number and time texts for protocol lines and SQL,
// trimming and replacing, the attribute reader of the drivers' protocol, code-page
// conversions, the distance between two points, the byte buffers socket input is cut
// into lines from, and MD5. Their exact output is what drivers' applications, web
// clients and the database receive, so each format is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

// Numbers ------------------------------------------------------------------------------

// Decimal text of the number.
std::string IntToStr(long long value);

// Fixed-point texts without leading blanks and always with a "." as decimal point:
// two decimals (money), six (coordinates) and eight.
std::string FloatToStr2(double value);
std::string FloatToStr6(double value);
std::string FloatToStr8(double value);

// Texts --------------------------------------------------------------------------------

// Remove the leading (TrimLeft) or trailing (TrimRight) run of blanks, tabs, CR and LF.
// A text made only of these characters is left as it is.
void TrimLeft(std::string& text);
void TrimRight(std::string& text);

// Replaces every occurrence of `what` by `by`, scanning on after each inserted text, so
// a replacement that holds `what` is not replaced again. An empty `what` changes nothing.
void ReplaceAll(std::string& text, std::string_view what, std::string_view by);

// Value of the attribute `key` in a protocol line such as NEWZ KEY="12" ret="OK": the text
// between `key="` and the next double quote, or the rest of the line when the quote is
// missing. The key only matches at the start of the line or after a blank, so ID never
// reads the value of ORDERID. Empty when the line has no such attribute.
std::string GetAttrValue(std::string_view line, std::string_view key);
// The same value as a view into `line`, for a caller that only copies it on.
std::string_view AttrValueView(std::string_view line, std::string_view key);

// Version of a program file ------------------------------------------------------------

struct FileVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;
};

// Reads the four numbers of the marker "DORVIK_FILE_VERSION=major.minor.build.revision"
// that the build embeds in each program; false when the file cannot be read or holds no
// well-formed marker.
bool GetFileVersion(const std::string& path, FileVersion& version);

// Code pages ---------------------------------------------------------------------------

// UTF-8 to Windows Cyrillic (cp1251). Characters without a cp1251 form become '?'; the
// result is empty when the text is not valid UTF-8 or the conversion fails.
std::string Utf8ToCp1251(std::string_view text);

// cp1251 to UTF-8. The one byte cp1251 leaves undefined (0x98) becomes '?'; the result is
// empty when the conversion fails.
std::string Cp1251ToUtf8(std::string_view text);

// Times (seconds since 1970, formatted in local time; 0 means "no time") ---------------

// "hh:mm:ss dd.mm.yyyy " with one trailing blank; empty for 0.
std::string TimeToStrTimeDate(std::int64_t time);
// "dd.mm.yyyy hh:mm:ss"; empty for 0.
std::string TimeToStrDateTime(std::int64_t time);

// A database date-time, read as local civil time, in seconds since 1970; 0 for dates
// before the year 1900 and for dates the system cannot represent.
std::int64_t OleDateToTime(int year, int month, int day, int hour, int minute, int second);

// Geography ----------------------------------------------------------------------------

// Great-circle distance in metres between two points given in degrees. A coordinate of
// exactly 0 stands for a missing position and gives 0, as do two equal points.
double GeoDistance(double lat1, double lon1, double lat2, double lon2);

// Byte buffers of socket input ---------------------------------------------------------

// Index of the LF of the first CR LF pair; 0 when there is none (a pair's LF is never at 0).
std::size_t BufferFindCrLf(const std::string& buffer);

// Removes the first line and its CR LF from the front of the buffer and gives the line
// without them, cut at its first zero byte. False, with the buffer unchanged, when the
// buffer holds no CR LF.
bool BufferCutLine(std::string& buffer, std::string& line);

// Files --------------------------------------------------------------------------------

// True when a file or folder of that path exists, or, when the last part of the path holds
// the wildcards '*' or '?', when an entry of its folder matches that pattern.
bool FileExists(const std::string& path);

// MD5 ----------------------------------------------------------------------------------

// MD5 of `length` bytes of `data` into the 16 raw bytes of `out`. False (and `out` zeroed)
// when the digest could not be computed.
bool MD5Digest(std::size_t length, unsigned char* out, const void* data);

// What a number key of a settings file may hold: a whole number (an optional sign and
// decimal digits, blanks around them) from `min` to `max`. Empty when the text fits;
// otherwise what it must be ("must be a whole number from 0 to 65535").
std::string NumberProblem(std::string_view text, long long min, long long max);

}  // namespace sk
