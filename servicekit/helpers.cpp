#include "servicekit/helpers.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

namespace sk {

namespace {

bool IsTrimChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text printf made of a number, without its padding and with "." as decimal point
// whatever the numeric locale says: the database and the peers expect exactly that.
std::string FixedText(const char* formatted) {
    std::string text(formatted);
    std::size_t first = 0;
    while (first < text.size() && IsTrimChar(text[first])) ++first;
    text.erase(0, first);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

}  // namespace

std::string IntToStr(long long value) {
    return std::to_string(value);
}

// Large enough for the widest double in fixed notation (309 digits before the point).
constexpr std::size_t kFixedBufferSize = 400;

std::string FloatToStr2(double value) {
    char buffer[kFixedBufferSize];
    std::snprintf(buffer, sizeof buffer, "%17.2f", value);
    return FixedText(buffer);
}

std::string FloatToStr6(double value) {
    char buffer[kFixedBufferSize];
    std::snprintf(buffer, sizeof buffer, "%13.6f", value);
    return FixedText(buffer);
}

std::string FloatToStr8(double value) {
    char buffer[kFixedBufferSize];
    std::snprintf(buffer, sizeof buffer, "%17.8f", value);
    return FixedText(buffer);
}

void TrimLeft(std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && IsTrimChar(text[first])) ++first;
    if (first == text.size())
        return;  // blank-only texts stay as they are
    text.erase(0, first);
}

void TrimRight(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && IsTrimChar(text[end - 1])) --end;
    if (end == 0)
        return;  // blank-only texts stay as they are
    text.erase(end);
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view by) {
    if (what.empty())
        return;  // would match everywhere and never advance
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), by);
        pos += by.size();
    }
}

std::string GetAttrValue(std::string_view line, std::string_view key) {
    return std::string(AttrValueView(line, key));
}

std::string_view AttrValueView(std::string_view line, std::string_view key) {
    if (key.empty())
        return {};
    for (std::size_t pos = line.find(key); pos != std::string_view::npos; pos = line.find(key, pos + 1)) {
        // Only a whole key counts: inside ORDERID="..." the text ID=" is not the key ID.
        const std::size_t after = pos + key.size();
        if ((pos == 0 || line[pos - 1] == ' ') && line.substr(after, 2) == "=\"") {
            std::string_view rest = line.substr(after + 2);
            return rest.substr(0, rest.find('"'));
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------

namespace {

// The embedded marker is searched for as text; the literal below is itself in every
// program's bytes, followed by a zero instead of digits, so a malformed match is skipped
// and the search goes on.
constexpr std::string_view kVersionMarker = "DORVIK_FILE_VERSION=";
constexpr int kMaxVersionDigits = 9;
constexpr std::size_t kMaxVersionText = 4 * kMaxVersionDigits + 3;

bool ParseVersion(std::string_view text, FileVersion& version) {
    int numbers[4] = {};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        int digits = 0;
        int value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > kMaxVersionDigits)
                return false;
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0)
            return false;
        numbers[i] = value;
    }
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        return false;
    version = FileVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool GetFileVersion(const std::string& path, FileVersion& version) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;

    // Programs can be large: scan them in chunks, carrying over enough bytes that a
    // marker split between two chunks is still found whole.
    std::string window;
    std::vector<char> chunk(64 * 1024);
    bool eof = false;
    while (!eof) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (got < chunk.size()) {
            if (std::ferror(file.get()))
                return false;
            eof = true;
        }
        window.append(chunk.data(), got);

        std::size_t keepFrom = std::string::npos;
        std::size_t pos = 0;
        while ((pos = window.find(kVersionMarker, pos)) != std::string::npos) {
            std::size_t valueAt = pos + kVersionMarker.size();
            if (!eof && window.size() - valueAt <= kMaxVersionText) {
                keepFrom = pos;  // its numbers may go on in the next chunk
                break;
            }
            if (ParseVersion(std::string_view(window).substr(valueAt, kMaxVersionText + 1), version))
                return true;
            ++pos;
        }
        if (keepFrom == std::string::npos) {
            std::size_t partial = kVersionMarker.size() - 1;
            keepFrom = window.size() > partial ? window.size() - partial : 0;
        }
        window.erase(0, keepFrom);
    }
    return false;
}

// ---------------------------------------------------------------------------------------

namespace {

// iconv descriptors are stateful and not to be shared between threads; each thread keeps
// its own pair, so protocol lines do not pay for iconv_open every time.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t n) {
    if (n == 0)
        return 0;
    unsigned char c = s[0];
    std::size_t len;
    unsigned int cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return len;
}

enum class Unconvertible { Utf8Sequence, SingleByte };

// Runs the whole text through the descriptor. A character the target code page lacks (or
// a byte the source code page leaves undefined) becomes '?', the code page's default
// character; anything else iconv rejects fails the whole conversion.
bool Convert(iconv_t cd, std::string_view in, std::size_t maxGrowth, Unconvertible kind, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    out.assign(in.size() * maxGrowth + 4, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            std::size_t used = out.size() - outLeft;
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        if (errno != EILSEQ)
            return false;
        std::size_t skip = 1;
        if (kind == Unconvertible::Utf8Sequence) {
            skip = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(inPtr), inLeft);
            if (skip == 0)
                return false;  // not UTF-8 at all
        }
        if (outLeft == 0) {
            std::size_t used = out.size();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        inPtr += skip;
        inLeft -= skip;
    }
    out.resize(out.size() - outLeft);
    return true;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view text) {
    if (text.empty())
        return {};
    thread_local Converter converter("CP1251", "UTF-8");
    std::string out;
    if (!converter.Valid() || !Convert(converter.Get(), text, 1, Unconvertible::Utf8Sequence, out))
        return {};
    return out;
}

std::string Cp1251ToUtf8(std::string_view text) {
    if (text.empty())
        return {};
    thread_local Converter converter("UTF-8", "CP1251");
    std::string out;
    if (!converter.Valid() || !Convert(converter.Get(), text, 3, Unconvertible::SingleByte, out))
        return {};
    return out;
}

// ---------------------------------------------------------------------------------------

namespace {

bool LocalTime(std::int64_t time, std::tm& tm) {
    std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, &tm) != nullptr;
}

}  // namespace

std::string TimeToStrTimeDate(std::int64_t time) {
    std::tm tm{};
    if (time == 0 || !LocalTime(time, tm))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%2.2d:%2.2d:%2.2d %2.2d.%2.2d.%4.4d ", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buffer;
}

std::string TimeToStrDateTime(std::int64_t time) {
    std::tm tm{};
    if (time == 0 || !LocalTime(time, tm))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%2.2d.%2.2d.%4.4d %2.2d:%2.2d:%2.2d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::int64_t OleDateToTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900)
        return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // let the zone rules say whether summer time applied then
    errno = 0;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && errno != 0)
        return 0;
    return static_cast<std::int64_t>(t);
}

// ---------------------------------------------------------------------------------------

double GeoDistance(double lat1, double lon1, double lat2, double lon2) {
    // A NaN or infinite coordinate is as good as a missing one; letting it through would
    // hand NaN to every comparison that orders drivers by distance.
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2))
        return 0;
    if (lat1 == 0 || lon1 == 0 || lat2 == 0 || lon2 == 0)
        return 0;
    if (lat1 == lat2 && lon1 == lon2)
        return 0;

    // The degree-to-radian factor and the Earth radius are those the distances in the
    // database were computed with; they must stay as they are to compare equal.
    constexpr double kDegreesPerRadian = 57.2940041824623;
    constexpr double kEarthRadius = 6366000.0;
    const double la1 = lat1 / kDegreesPerRadian;
    const double lo1 = lon1 / kDegreesPerRadian;
    const double la2 = lat2 / kDegreesPerRadian;
    const double lo2 = lon2 / kDegreesPerRadian;
    double cosine =
        std::sin(la1) * std::sin(la2) +
        std::cos(la1) * std::cos(la2) * (std::cos(lo1) * std::cos(lo2) + std::sin(lo1) * std::sin(lo2));
    // Rounding pushes the sum past 1 for very close points, where acos would give NaN.
    cosine = std::clamp(cosine, -1.0, 1.0);
    return std::acos(cosine) * kEarthRadius;
}

// ---------------------------------------------------------------------------------------

std::size_t BufferFindCrLf(const std::string& buffer) {
    std::size_t pos = buffer.find("\r\n");
    return pos == std::string::npos ? 0 : pos + 1;
}

bool BufferCutLine(std::string& buffer, std::string& line) {
    std::size_t pos = buffer.find("\r\n");
    if (pos == std::string::npos)
        return false;
    line.assign(buffer, 0, pos);
    std::size_t zero = line.find('\0');
    if (zero != std::string::npos)
        line.resize(zero);
    buffer.erase(0, pos + 2);
    return true;
}

// ---------------------------------------------------------------------------------------

namespace {

// '*' matches any run of characters, '?' exactly one; nothing else is special.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return true;

    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos)
        return false;

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (WildcardMatch(pattern, name))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------

bool MD5Digest(std::size_t length, unsigned char* out, const void* data) {
    if (out == nullptr)
        return false;
    std::memset(out, 0, 16);
    if (data == nullptr && length > 0)
        return false;

    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return false;

    // Pieces of at most 65535 bytes; MD5 does not depend on how its input is split.
    constexpr std::size_t kPiece = 65535;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < length;) {
        std::size_t piece = std::min(kPiece, length - done);
        if (EVP_DigestUpdate(ctx.get(), bytes + done, piece) != 1)
            return false;
        done += piece;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &digestLength) != 1 || digestLength != 16)
        return false;
    std::memcpy(out, digest, 16);
    return true;
}

}  // namespace sk

namespace sk {

std::string NumberProblem(std::string_view text, long long min, long long max) {
    const std::string must =
        "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    std::size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    const std::string_view number = text.substr(i, end - i);
    long long value = 0;
    const auto [rest, error] =
        std::from_chars(number.data() + (number.size() > 1 && number.front() == '+' ? 1 : 0),
                        number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || rest != number.data() + number.size() || value < min ||
        value > max)
        return must;
    return {};
}

}  // namespace sk
