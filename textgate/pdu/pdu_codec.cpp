/*
 * Converts between the hexadecimal text of an SMS PDU and its fields: bits, octets, semi-octet
 * digits, packed septets, UTF-16 text, addresses and time stamps. PduReader turns the whole text
 * into octets once and then takes fields from them in order; PduWriter fills a fixed buffer the
 * same way and toHex gives it back as text. Both move one shared cursor of octet, bit and septet
 * mark, so calls must follow the order of the fields in the PDU. Structural errors leave as
 * GsmException, while characters that cannot be converted are replaced. The last functions turn
 * decoded values into readable text.
 */
#include "textgate/pdu/pdu_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace textgate::pdu {

namespace {

const char* const kBadHex = "bad hexadecimal PDU format";
const char* const kPrematureEnd = "premature end of PDU";
const char* const kUnknownPeriod = "unknown time period format";
const char* const kTooLong = "PDU longer than the writer's buffer";

// The entry of kGsmToUnicode at this code is a placeholder: decoding handles the escape before any
// lookup and ReverseTable leaves it out.
constexpr std::uint8_t kEscape = 0x1B;
constexpr char32_t kReplacement = 0xFFFD;

// The default alphabet in Unicode, code by code.
constexpr char16_t kGsmToUnicode[128] = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', u'\u00F2',
    u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5', u'\u0394', u'_',
    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398', u'\u039E',
    u'\u00A0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', u' ',      u'!',      u'"',      u'#',
    u'\u00A4', u'%',      u'&',      u'\'',     u'(',      u')',      u'*',      u'+',      u',',
    u'-',      u'.',      u'/',      u'0',      u'1',      u'2',      u'3',      u'4',      u'5',
    u'6',      u'7',      u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',
    u'?',      u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',      u'P',
    u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',
    u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', u'\u00BF', u'a',      u'b',
    u'c',      u'd',      u'e',      u'f',      u'g',      u'h',      u'i',      u'j',      u'k',
    u'l',      u'm',      u'n',      u'o',      u'p',      u'q',      u'r',      u's',      u't',
    u'u',      u'v',      u'w',      u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1',
    u'\u00FC', u'\u00E0',
};

// The escape table: code after the escape code, and its character.
struct Extension {
    std::uint8_t code;
    char16_t character;
};
// Codes must stay below 0x80, because encoding masks them with 0x7F, and no character may be 0,
// which extensionCharacter returns for "not found". A character at or above U+0400 also needs its
// own case in ReverseTable::find, as the euro sign has.
constexpr Extension kExtensions[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

// Each code's character in UTF-8, ready to copy: a text is mostly these.
struct Utf8Form {
    // Four bytes so that Utf8Out can copy a fixed size. The bytes past `length` are overwritten by
    // the next character or trimmed at the end.
    char bytes[4];
    std::uint8_t length;
};
// Worked out at compile time by splitting each code point into UTF-8 bytes: U+0394 gives 0xC0 |
// 0x0E and 0x80 | 0x14, that is CE 94 with length 2.
constexpr std::array<Utf8Form, 128> kGsmUtf8 = [] {
    std::array<Utf8Form, 128> forms{};
    for (std::size_t code = 0; code < 128; ++code) {
        const char32_t c = kGsmToUnicode[code];
        Utf8Form& f = forms[code];
        if (c < 0x80) {
            f.bytes[0] = static_cast<char>(c);
            f.length = 1;
        } else if (c < 0x800) {
            f.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            f.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            f.length = 2;
        } else {
            f.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            f.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            f.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            f.length = 3;
        }
    }
    return forms;
}();

char16_t extensionCharacter(std::uint8_t code) {
    for (const auto& e : kExtensions) {
        if (e.code == code)
            return e.character;
    }
    return 0;
}

// Unicode to default-alphabet code; escaped codes carry 0x100. Built once, before any
// thread asks (a function-local static).
struct ReverseTable {
    // Indexed by code point. The value is the code itself, 0x100 plus the code for an escaped
    // character, or kNone.
    std::array<std::uint16_t, 0x400> low{};  // U+0000 to U+03FF covers Latin-1 and Greek
    // This value has the 0x100 bit set too, so a caller must test for kNone before testing for an
    // escaped code.
    static constexpr std::uint16_t kNone = 0xFFFF;

    ReverseTable() {
        low.fill(kNone);
        for (std::uint16_t code = 0; code < 128; ++code) {
            if (code == kEscape)
                continue;
            // Every character of the default alphabet lies below U+0400, so the index stays inside
            // the table; a new character above that would not.
            low[kGsmToUnicode[code]] = code;
        }
        for (const auto& e : kExtensions) {
            // The euro sign, U+20AC, is the one extension that fails this test; find answers for
            // it.
            if (e.character < low.size())
                low[e.character] = 0x100 | e.code;
        }
    }

    std::uint16_t find(char32_t c) const {
        if (c < low.size()) [[likely]]
            return low[c];
        // 0x165 is 0x100 | 0x65, the mark of an escaped code with the euro's entry in kExtensions.
        // The two must change together.
        if (c == u'\u20AC')
            return 0x165;
        return kNone;
    }
};

const ReverseTable& reverseTable() {
    // The first call builds the table. The language makes that initialisation happen once even
    // when several threads arrive together, and the table is only read afterwards.
    static const ReverseTable table;
    return table;
}

// Decodes one UTF-8 sequence at text[i], moving i past it; malformed input gives U+FFFD and
// moves one byte.
char32_t nextMultiByte(std::string_view text, std::size_t& i);

// Inlined for the ASCII and two-byte (Latin, Greek, Cyrillic) characters texts are made of.
inline char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    // The caller must make sure that i is below text.size(); the first byte is read without a
    // check.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Lead bytes C0 and C1 are kept out because they could only start an overlong form of an ASCII
    // character. They, and pairs with a wrong or absent second byte, fall through to
    // nextMultiByte, which turns them into U+FFFD. A good pair such as C3 A9 gives 3 << 6 | 0x29,
    // U+00E9.
    if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        if ((b1 & 0xC0) == 0x80) {
            i += 2;
            return static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F));
        }
    }
    return nextMultiByte(text, i);
}

char32_t nextMultiByte(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. Anything below it is an overlong form
    // and is refused further down.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is never read past
    // it.
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Moving by one byte only keeps whatever valid text follows. E2 82 41 gives U+FFFD for
            // E2, U+FFFD for the stray 82, and then "A"; skipping all three bytes would lose the
            // letter.
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Well-formed bytes can still spell a value that is no character: an overlong form, a
    // surrogate, or one past U+10FFFF, which lead bytes F5 to F7 and some F4 sequences reach.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

// Writes UTF-8 into a string sized for the worst case beforehand, and trims it at the end:
// the texts are short and built for every message, so no growth on the way.
class Utf8Out {
  public:
    // Appends after what `out` already holds. `next_` points into the string's storage, so nothing
    // else may change the string while this object lives, and `maxBytes` must really cover all
    // that will be put, since put does not check.
    Utf8Out(std::string& out, std::size_t maxBytes) : out_(out), start_(out.size()) {
        out_.resize(start_ + maxBytes + 4);
        next_ = out_.data() + start_;
    }
    // Cuts the string to what was written. Until this runs the string still has its worst-case
    // size, so the object must go out of scope before the text is used.
    ~Utf8Out() { out_.resize(static_cast<std::size_t>(next_ - out_.data())); }

    // Always copies four bytes (the string has room: its size is the worst case plus 4).
    void put(const Utf8Form& form) {
        std::memcpy(next_, form.bytes, 4);
        next_ += form.length;
    }

    // Takes any code point up to U+10FFFF and does not look for surrogates; appendUtf16 replaces
    // lone ones before calling this.
    void put(char32_t c) {
        if (c < 0x80) {
            *next_++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *next_++ = static_cast<char>(0xC0 | (c >> 6));
            *next_++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *next_++ = static_cast<char>(0xE0 | (c >> 12));
            *next_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *next_++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *next_++ = static_cast<char>(0xF0 | (c >> 18));
            *next_++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *next_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *next_++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }

  private:
    std::string& out_;
    std::size_t start_;
    char* next_;
};

// Appends UTF-16 units to UTF-8; `unit` gives unit k. A lone surrogate becomes U+FFFD.
template <typename Unit>
void appendUtf16(std::string& out, std::size_t count, Unit unit) {
    Utf8Out utf8(out, count * 3);  // a unit takes at most 3 bytes, a pair 4
    for (std::size_t k = 0; k < count; ++k) {
        char32_t c = unit(k);
        // The test of k + 1 keeps a high surrogate in the last unit from reading past the end. If
        // the next unit is not a low surrogate, only this one is replaced and the next is handled
        // on its own turn.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count) {
            const char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits of the value less 0x10000: D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200, U+1F600.
                utf8.put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = kReplacement;
        utf8.put(c);
    }
}

// Value of each character as a hexadecimal digit, or -1. The sign is what hexToBytes uses to
// notice bad input, so the element type has to be signed.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = -1;
    for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
    return values;
}();

// Two-digit years pivot at 80: 79 is 2079 and 80 is 1980.
int yearOf(std::int16_t twoDigits) {
    return twoDigits < 80 ? 2000 + twoDigits : 1900 + twoDigits;
}

}  // namespace

SMSAddress::SMSAddress(std::string_view text) : numberingPlan(kIsdnPlan) {
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            number.push_back(c);
    }
    // Looked at after the white space has gone, so " +49 30" is still international and leaves the
    // number "4930". A plus sign further inside the text stays in the number.
    if (!number.empty() && number.front() == '+') {
        typeOfNumber = kInternationalNumber;
        number.erase(0, 1);
    }
}

// A zone of zero minutes with the negative sign set does not count as empty. A field added to the
// record has to be added here as well.
bool SMSTimestamp::empty() const {
    return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0 &&
           timeZoneMinutes == 0 && !negativeTimeZone;
}

std::optional<Octets> hexToBytes(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Octets octets(text.size() / 2);
    const char* in = text.data();
    // Collects the sign of every digit value so that the loop has no branch; validity is tested
    // once at the end, and octets made from bad digits are thrown away with the result.
    int bad = 0;
    for (std::uint8_t& octet : octets) {
        const int high = kHexValues[static_cast<unsigned char>(*in++)];
        const int low = kHexValues[static_cast<unsigned char>(*in++)];
        bad |= high | low;  // negative when either was not a digit
        octet = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
    }
    if (bad < 0)
        return std::nullopt;
    return octets;
}

std::string bytesToHex(const std::uint8_t* data, std::size_t count) {
    // Both digits of each octet value, made at compile time, so that an octet costs one two-byte
    // copy: 0x3F copies "3F".
    static constexpr auto kPairs = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<std::array<char, 2>, 256> pairs{};
        for (std::size_t b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 0x0F]};
        return pairs;
    }();
    std::string text(count * 2, '0');
    char* out = text.data();
    for (std::size_t i = 0; i < count; ++i, out += 2) std::memcpy(out, kPairs[data[i]].data(), 2);
    return text;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a character never takes more UTF-16 units than UTF-8 bytes, the
    // closest being ASCII at one for one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        // Beyond U+FFFF a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper
        // bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Walks the text with the same decoder as utf8ToUtf16, so both count malformed bytes alike. A
// change to one must be made to the other.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) units += nextCodePoint(text, i) >= 0x10000 ? 2 : 1;
    return units;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    appendUtf16(out, text.size(), [&](std::size_t k) { return char32_t{text[k]}; });
    return out;
}

namespace {

std::string decodeGsmCodes(const std::uint8_t* codes, std::size_t count) {
    std::string text;
    {
        Utf8Out utf8(text, count * 3);  // the euro sign, the longest, takes 3 bytes
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t code = codes[i];
            // Comes only from decodeGsmAlphabet, whose octets may have the top bit set; readString
            // masks its codes to seven bits. The test also keeps the lookups below inside their
            // 128 entries.
            if (code >= 128) {
                utf8.put(u'\u00AC');
            } else if (code != kEscape) {
                utf8.put(kGsmUtf8[code]);
            } else if (i + 1 == count || codes[i + 1] == kEscape) {
                // An escape with nothing known after it is shown as a space, as phones do.
                utf8.put(' ');
                // Of two escapes in a row the second is consumed too, so the pair gives one space
                // and does not start a new escape sequence.
                if (i + 1 < count)
                    ++i;
            } else {
                // An extension code the table lacks shows its ordinary character instead.
                const std::uint8_t next = codes[++i];
                // 1B 65 gives the euro sign. 1B 41 is not in the table and gives "A", the ordinary
                // character of 0x41.
                const char16_t c = extensionCharacter(next);
                utf8.put(c != 0 ? c : (next < 128 ? kGsmToUnicode[next] : u'\u00AC'));
            }
        }
    }  // the text is trimmed to what was written here
    return text;
}

}  // namespace

std::string decodeGsmAlphabet(const Octets& codes) {
    return decodeGsmCodes(codes.data(), codes.size());
}

Octets encodeGsmAlphabet(std::string_view text) {
    const ReverseTable& table = reverseTable();
    // Each character uses up at least one byte of the text and yields at most two codes, so the
    // loop can write through a bare pointer. The size is cut to what was written at the end.
    Octets codes(text.size() * 2);  // an escaped character, the longest, takes two codes
    std::uint8_t* out = codes.data();
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        // A malformed byte arrives here as U+FFFD, which the alphabet lacks, and so goes out as
        // "?" like any other character it cannot carry.
        const std::uint16_t code = table.find(c);
        if (code < 0x80) {
            *out++ = static_cast<std::uint8_t>(code);
        } else if (code == ReverseTable::kNone) {
            *out++ = '?';
        } else if (code & 0x100) {
            *out++ = kEscape;
            *out++ = static_cast<std::uint8_t>(code & 0x7F);
        } else {
            *out++ = static_cast<std::uint8_t>(code);
        }
    }
    codes.resize(static_cast<std::size_t>(out - codes.data()));
    return codes;
}

// ---------------------------------------------------------------------------------------
// Position

void PduCursor::setSeptetMark() {
    // Aligned first, because the mark is kept as an octet index and has no bit part.
    alignOctet();
    septetMark_ = pos_;
}

void PduCursor::alignOctet() {
    // Leaves the remaining bits of a started octet as they are; at bit 0 nothing moves, so
    // aligning twice is harmless.
    if (bit_ != 0) {
        bit_ = 0;
        ++pos_;
    }
}

void PduCursor::alignSeptet() {
    // Needs the position to be at or after the mark, since the subtraction is unsigned. With the
    // mark six octets back, 48 bits have passed and 48 % 7 is 6, so one fill bit leads to bit 49,
    // the start of the eighth septet. The outer % 7 turns a fill of 7 into 0 when the position is
    // already on a boundary.
    const std::size_t bits = (pos_ - septetMark_) * 8 + static_cast<std::size_t>(bit_);
    const int fill = static_cast<int>((7 - bits % 7) % 7);
    bit_ += fill;
    pos_ += static_cast<std::size_t>(bit_ / 8);
    bit_ %= 8;
}

// ---------------------------------------------------------------------------------------
// Reading

PduReader::PduReader(std::string_view hexPdu) {
    // The whole text is checked and converted here, so bad digits anywhere fail at construction
    // and later reads can fail only for lack of octets or an unknown period format.
    auto octets = hexToBytes(hexPdu);
    if (!octets)
        throw GsmException(kBadHex, GsmException::kMalformedPdu);
    octets_ = std::move(*octets);
}

// Counts from the current octet, whatever the bit position, so callers that start inside an octet
// must include that octet in `count`.
void PduReader::need(std::size_t count) const {
    if (pos_ + count > octets_.size())
        throw GsmException(kPrematureEnd, GsmException::kMalformedPdu);
}

bool PduReader::readBit() {
    return readInteger(1) != 0;
}

std::uint8_t PduReader::read2Bits() {
    return static_cast<std::uint8_t>(readInteger(2));
}

// Serves fields that cross an octet boundary, and also any read at the end of the data, where need
// throws. Bits already taken form the low part: at bit 6 a four-bit field takes bits 6 and 7 as
// its bits 0 and 1, then the next octet's two lowest bits as its bits 2 and 3.
unsigned PduReader::readIntegerAcross(int bits) {
    unsigned result = 0;
    int got = 0;
    while (got < bits) {
        // Asked only while bits are still wanted, so a field that ends exactly with the last octet
        // does not throw.
        need(1);
        const int take = std::min(8 - bit_, bits - got);
        const unsigned chunk = (octets_[pos_] >> bit_) & ((1u << take) - 1);
        result |= chunk << got;
        got += take;
        bit_ += take;
        if (bit_ == 8) {
            bit_ = 0;
            ++pos_;
        }
    }
    return result;
}

std::uint8_t PduReader::readOctet() {
    alignOctet();
    need(1);
    return octets_[pos_++];
}

Octets PduReader::readOctets(std::size_t count) {
    alignOctet();
    need(count);
    Octets out(octets_.begin() + pos_, octets_.begin() + pos_ + count);
    pos_ += count;
    return out;
}

// Digits are stored low nibble first, so 21 F3 read as three digits gives "123". The count may be
// odd; the last high nibble then goes unread but its octet is still consumed. A high nibble of F
// inside the count is filler and is left out, so the text can be shorter than `digits`. Values 10
// to 14 become the characters after "9", which writeSemiOctets turns back into the same nibbles.
std::string PduReader::readSemiOctets(std::size_t digits) {
    alignOctet();
    need((digits + 1) / 2);
    std::string text(digits, '0');
    char* out = text.data();
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t octet = octets_[pos_ + i / 2];
        if (i % 2 == 0) {
            *out++ = static_cast<char>('0' + (octet & 0x0F));
        } else if ((octet >> 4) != 0x0F) {
            *out++ = static_cast<char>('0' + (octet >> 4));
        }
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    pos_ += (digits + 1) / 2;
    return text;
}

int PduReader::readSemiOctetsInteger() {
    const std::uint8_t octet = readOctet();
    const int low = octet & 0x0F;
    const int high = octet >> 4;
    // The low nibble holds the tens: 0x21 is 12. With F as the high nibble the octet holds a
    // single digit.
    return high == 0x0F ? low : low * 10 + high;
}

void PduReader::readTimeZone(SMSTimestamp& timestamp) {
    const std::uint8_t octet = readOctet();
    // The tens digit of the zone shares its nibble with the sign, which is bit 3, leaving three
    // bits for the tens. The unit is a quarter of an hour: 0x4A is negative, with 2 tens and 4
    // units, so 24 quarters or 360 minutes.
    timestamp.negativeTimeZone = (octet & 0x08) != 0;
    timestamp.timeZoneMinutes = static_cast<std::int16_t>(((octet & 0x07) * 10 + (octet >> 4)) * 15);
}

SMSTimestamp PduReader::readTimestamp() {
    SMSTimestamp t;
    // Each call moves the cursor by one octet, so the order of these lines is the layout of the
    // seven-octet field. Values are not checked against the calendar.
    t.year = static_cast<std::int16_t>(readSemiOctetsInteger());
    t.month = static_cast<std::int16_t>(readSemiOctetsInteger());
    t.day = static_cast<std::int16_t>(readSemiOctetsInteger());
    t.hour = static_cast<std::int16_t>(readSemiOctetsInteger());
    t.minute = static_cast<std::int16_t>(readSemiOctetsInteger());
    t.second = static_cast<std::int16_t>(readSemiOctetsInteger());
    readTimeZone(t);
    return t;
}

SMSValidityPeriod PduReader::readTimePeriod(int format) {
    SMSValidityPeriod period;
    switch (format) {
        case SMSValidityPeriod::NotPresent:
            break;
        case SMSValidityPeriod::Relative:
            period.relative = readOctet();
            break;
        case SMSValidityPeriod::Absolute:
            period.absolute = readTimestamp();
            break;
        // Enhanced ends up here as well as any number outside the enumeration, before anything is
        // read.
        default:
            throw GsmException(kUnknownPeriod, GsmException::kMalformedPdu);
    }
    period.format = static_cast<std::uint8_t>(format);
    return period;
}

SMSAddress PduReader::readAddress(bool scAddress) {
    SMSAddress address;
    const std::size_t length = readOctet();
    // An absent service-centre address is the length octet alone. No type octet follows, so
    // reading on would eat the next field.
    if (scAddress && length == 0)
        return address;
    // The type octet is taken from its lowest bit up: 0x91 gives plan 1, type 1, and then the top
    // bit, which is read only to bring the cursor to the next octet. The end of the field is
    // counted from there.
    address.numberingPlan = static_cast<std::uint8_t>(readInteger(4));
    address.typeOfNumber = static_cast<std::uint8_t>(readInteger(3));
    readBit();
    // Where the field ends by its length octet: the next field starts there whatever the
    // number's own reading consumed.
    const std::size_t end = scAddress ? pos_ + (length - 1) : pos_ + (length + 1) / 2;
    if (address.typeOfNumber == SMSAddress::kAlphanumeric) {
        // The length counts semi-octets, or with the service-centre rule octets.
        setSeptetMark();
        // Turns the length into whole septets: 20 semi-octets are 80 bits, which hold 11 septets
        // with three bits over.
        address.number = readString(scAddress ? (length - 1) * 8 / 7 : length * 4 / 7);
    } else {
        address.number = readSemiOctets(scAddress ? (length - 1) * 2 : length);
    }
    alignOctet();
    // Octets the length claims but the number did not use must exist too, or the cursor would be
    // set past the end of the data.
    if (pos_ < end)
        need(end - pos_);
    pos_ = end;
    return address;
}

std::string PduReader::readString(std::size_t septets) {
    // Fill bits are counted from the septet mark, so the mark must be set where the septet field
    // starts, ahead of any header inside it.
    alignSeptet();
    if (septets == 0)
        return {};
    // Enough octets for every septet, checked once, so the loop below reads without checks.
    need((static_cast<std::size_t>(bit_) + septets * 7 + 7) / 8);
    // Septets of a TPDU never exceed 255 (TP-UDL and address lengths are single octets).
    std::array<std::uint8_t, 256> stack;
    Octets heap;
    std::uint8_t* codes = stack.data();
    if (septets > stack.size()) {
        heap.resize(septets);
        codes = heap.data();
    }
    // Septets run lowest bit first across octets: feed octets into an accumulator as it
    // runs short of seven bits; exactly the octets checked above are touched.
    const std::uint8_t* in = octets_.data() + pos_;
    // The first octet may have been partly used already; shifting drops those bits. For the octets
    // E8 32 at bit 0 the first septet is 0x68, "h"; the bit left over joins 0x32 << 1 to make
    // 0x65, "e".
    std::uint32_t bits = static_cast<std::uint32_t>(*in++) >> bit_;
    int held = 8 - bit_;
    for (std::size_t i = 0; i < septets; ++i) {
        if (held < 7) {
            bits |= static_cast<std::uint32_t>(*in++) << held;
            held += 8;
        }
        codes[i] = static_cast<std::uint8_t>(bits & 0x7F);
        bits >>= 7;
        held -= 7;
    }
    // The loop worked on its own pointer, so the cursor is moved here by the bits consumed. It can
    // stop inside an octet, and a following octet read will align first.
    const std::size_t end = static_cast<std::size_t>(bit_) + septets * 7;
    pos_ += end / 8;
    bit_ = static_cast<int>(end % 8);
    return decodeGsmCodes(codes, septets);
}

void PduReader::skipOctets(std::size_t count) {
    alignOctet();
    need(count);
    pos_ += count;
}

Octets PduReader::readUserDataHeader() {
    // The length octet does not count itself. It has to be read in its own statement before
    // readOctets moves the cursor over the header.
    const std::size_t length = readOctet();
    return readOctets(length);
}

// With an odd count the last octet is skipped without being decoded, so the cursor still lands
// where the field ends.
std::string PduReader::readUCS2(std::size_t octets) {
    alignOctet();
    need(octets);
    const std::uint8_t* data = octets_.data() + pos_;
    std::string text;
    appendUtf16(text, octets / 2, [data](std::size_t k) {
        return char32_t{static_cast<char16_t>(data[2 * k] << 8 | data[2 * k + 1])};
    });
    pos_ += octets;
    return text;
}

void PduReader::rewind() {
    pos_ = 0;
    bit_ = 0;
    // The mark goes back too; an old mark beyond the new position would make the unsigned distance
    // in alignSeptet wrap around.
    septetMark_ = 0;
}

// ---------------------------------------------------------------------------------------
// Writing

PduWriter::PduWriter() = default;

// Must come before any store through a bare index or pointer, because the buffer has a fixed size
// and does not grow.
void PduWriter::room(std::size_t count) const {
    if (pos_ + count > kCapacity)
        throw GsmException(kTooLong, GsmException::kMalformedPdu);
}

void PduWriter::writeBit(bool bit) {
    writeInteger(bit ? 1 : 0, 1);
}

void PduWriter::write2Bits(std::uint8_t value) {
    writeInteger(value, 2);
}

// The counterpart of readIntegerAcross: the lowest bits of the value fill the rest of the current
// octet and the higher ones go on into the next. It also takes every write at a full buffer, where
// room throws.
void PduWriter::writeIntegerAcross(unsigned value, int bits) {
    int put = 0;
    while (put < bits) {
        room(1);
        const int take = std::min(8 - bit_, bits - put);
        const unsigned chunk = (value >> put) & ((1u << take) - 1);
        // Bits are added with OR, which relies on the unwritten part of the octet still being
        // zero.
        buffer_[pos_] = static_cast<std::uint8_t>(buffer_[pos_] | (chunk << bit_));
        put += take;
        bit_ += take;
        if (bit_ == 8) {
            bit_ = 0;
            ++pos_;
        }
    }
}

void PduWriter::writeOctet(std::uint8_t value) {
    alignOctet();
    room(1);
    buffer_[pos_++] = value;
}

void PduWriter::writeOctets(const std::uint8_t* data, std::size_t count) {
    alignOctet();
    room(count);
    std::copy(data, data + count, buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ += count;
}

// Swaps digits in pairs and fills an odd last octet with F: "123" becomes 21 F3. The first digit
// of a pair assigns the octet and the second is added to it, so what the octet held before does
// not matter.
void PduWriter::writeSemiOctets(std::string_view digits) {
    alignOctet();
    room((digits.size() + 1) / 2);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto nibble = static_cast<std::uint8_t>((digits[i] - '0') & 0x0F);
        std::uint8_t& octet = buffer_[pos_ + i / 2];
        octet = static_cast<std::uint8_t>(i % 2 == 0 ? nibble : octet | nibble << 4);
    }
    if (digits.size() % 2 != 0)
        buffer_[pos_ + digits.size() / 2] |= 0xF0;
    pos_ += (digits.size() + 1) / 2;
}

void PduWriter::writeSemiOctetsInteger(int value) {
    if (value >= 0 && value < 100) {  // every field of a time stamp: no text needed
        // Units go in the high nibble and tens in the low one: 12 becomes 0x21, which
        // readSemiOctetsInteger reads back as 12.
        writeOctet(static_cast<std::uint8_t>((value % 10) << 4 | value / 10));
        return;
    }
    std::string digits = std::to_string(value);
    while (digits.size() < 2) digits.insert(digits.begin(), '0');
    writeSemiOctets(digits);
}

void PduWriter::writeTimestamp(const SMSTimestamp& t) {
    writeSemiOctetsInteger(t.year);
    writeSemiOctetsInteger(t.month);
    writeSemiOctetsInteger(t.day);
    writeSemiOctetsInteger(t.hour);
    writeSemiOctetsInteger(t.minute);
    writeSemiOctetsInteger(t.second);
    // Sent in quarters of an hour: 360 minutes are 24, written as 0x42. The sign is then added in
    // bit 3 of the octet just written, giving 0x4A, so it must follow this call directly.
    writeSemiOctetsInteger(t.timeZoneMinutes / 15);
    if (t.negativeTimeZone)
        buffer_[pos_ - 1] |= 0x08;
}

// Any other format writes nothing at all, so the format announced elsewhere in the PDU has to
// agree with the one in the record.
void PduWriter::writeTimePeriod(const SMSValidityPeriod& period) {
    if (period.format == SMSValidityPeriod::Relative) {
        writeOctet(period.relative);
    } else if (period.format == SMSValidityPeriod::Absolute) {
        writeTimestamp(period.absolute);
    }
}

void PduWriter::writeAddress(const SMSAddress& address, bool scAddress) {
    // Mirrors readAddress: an empty service-centre address is a single zero octet with no type
    // octet after it.
    if (scAddress && address.number.empty()) {
        writeOctet(0);
        return;
    }
    const bool alphanumeric = address.typeOfNumber == SMSAddress::kAlphanumeric;
    Octets codes;
    // Encoded before the length is worked out, because an escaped character takes two codes and
    // the length depends on the codes, not on the characters.
    if (alphanumeric)
        codes = encodeGsmAlphabet(address.number);
    std::size_t length;
    if (scAddress) {
        // The service-centre length counts octets and includes the type octet, hence the 1 added:
        // 11 digits give 6 + 1 = 7. Otherwise it counts digits, 11 here, without the type octet.
        length = (alphanumeric ? (codes.size() * 7 + 7) / 8 : (address.number.size() + 1) / 2) + 1;
    } else if (alphanumeric) {
        // The semi-octets the septets really use, so a reader that counts septets from the
        // length finds no phantom character in the fill bits.
        length = (codes.size() * 7 + 3) / 4;
    } else {
        length = address.number.size();
    }
    writeOctet(static_cast<std::uint8_t>(length));
    // Type and plan are masked to their widths so that neither can spill into the other: an
    // international ISDN number gives 0x91.
    writeOctet(static_cast<std::uint8_t>(0x80 | (address.typeOfNumber & 0x07) << 4 |
                                         (address.numberingPlan & 0x0F)));
    if (alphanumeric) {
        // The septets of an address are counted from its own text, so the mark is moved here. Text
        // written later in septets needs the mark set again at its own start.
        setSeptetMark();
        writeString(codes);
    } else {
        writeSemiOctets(address.number);
    }
    alignOctet();
}

void PduWriter::writeString(const Octets& codes) {
    alignSeptet();
    room((bit_ + codes.size() * 7 + 7) / 8);
    if (codes.empty())
        return;
    std::uint8_t* out = buffer_.data() + pos_;
    // Keeps the bits already written to a shared first octet, which would otherwise be lost when
    // the octet is stored whole.
    std::uint32_t bits = *out & ((1u << bit_) - 1);
    int held = bit_;
    for (std::uint8_t code : codes) {
        bits |= static_cast<std::uint32_t>(code & 0x7F) << held;
        held += 7;
        // At most seven bits are held before a code is added, so there are never more than 14 here
        // and storing one octet per code is enough.
        if (held >= 8) {
            *out++ = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            held -= 8;
        }
    }
    if (held > 0)
        *out = static_cast<std::uint8_t>(bits);
    pos_ = static_cast<std::size_t>(out - buffer_.data());
    // An unfinished last octet stays current, with its upper bits zero, so that more bits can be
    // added to it or an octet write can step past it.
    bit_ = held;
}

void PduWriter::writeUserDataHeader(const Octets& header) {
    writeOctet(static_cast<std::uint8_t>(header.size()));
    writeOctets(header);
}

void PduWriter::writeUCS2(std::string_view text) {
    alignOctet();
    auto put = [this](char32_t unit) {
        buffer_[pos_++] = static_cast<std::uint8_t>(unit >> 8);
        buffer_[pos_++] = static_cast<std::uint8_t>(unit & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c >= 0x10000) {
            // Room for both halves is checked before the first is stored, so a full buffer never
            // ends in half a pair.
            room(4);
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            room(2);
            put(c);
        }
    }
}

std::string PduWriter::toHex() const {
    return bytesToHex(buffer_.data(), size());
}

// ---------------------------------------------------------------------------------------
// Texts

std::string timestampToText(const SMSTimestamp& t) {
    char text[48];
    // Six 16-bit numbers of at most six characters each and five separators come to 41, so the
    // buffer holds even values that are no real date.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, yearOf(t.year), t.hour,
                  t.minute, t.second);
    return text;
}

// Expects the header without its length octet, as readUserDataHeader returns it, and walks its
// elements of identifier, length and data. 00 03 2A 02 01 gives 2A 02 01.
Octets concatenationReference(const Octets& header) {
    std::size_t i = 0;
    while (i + 1 < header.size()) {
        const std::uint8_t id = header[i];
        const std::size_t length = header[i + 1];
        const std::size_t data = i + 2;
        if (data + length > header.size())
            break;  // element cut short: the header ends here
        if (id == 0) {
            if (length < 3)
                break;
            return Octets(header.begin() + static_cast<std::ptrdiff_t>(data),
                          header.begin() + static_cast<std::ptrdiff_t>(data + 3));
        }
        // Elements of other kinds are stepped over by their own length, so the concatenation
        // element may stand anywhere in the header.
        i = data + length;
    }
    return {};
}

std::string timestampDescription(const SMSTimestamp& t) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, hence the two shifts.
    tm.tm_year = yearOf(t.year) - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    char text[128];
    // The date and time formats depend on the C locale in force. The returned length is 0 if the
    // result does not fit, and the text is then built from no characters instead of an undefined
    // buffer.
    const std::size_t length = std::strftime(text, sizeof text, "%x %X", &tm);
    char zone[32];
    std::snprintf(zone, sizeof zone, " (%c%02d%02d)", t.negativeTimeZone ? '-' : '+', t.timeZoneMinutes / 60,
                  t.timeZoneMinutes % 60);
    return std::string(text, length) + zone;
}

std::string validityPeriodDescription(const SMSValidityPeriod& period) {
    switch (period.format) {
        case SMSValidityPeriod::NotPresent:
            return "not present";
        case SMSValidityPeriod::Relative: {
            // The scale grows coarser in steps: 143 is 720 minutes, 144 is 750, 167 is 1440, 168
            // is 2 days, 196 is 30 days, 197 is 5 weeks and 255 is 63 weeks.
            const int v = period.relative;
            if (v < 144)
                return std::to_string((v + 1) * 5) + " minutes";
            if (v < 168)
                return std::to_string(v * 30 - 3570) + " minutes";
            if (v < 197)
                return std::to_string(v - 166) + " days";
            return std::to_string(v - 192) + " weeks";
        }
        case SMSValidityPeriod::Absolute:
            return timestampDescription(period.absolute);
        default:
            return "unknown";
    }
}

std::string dcsDescription(std::uint8_t dcs) {
    std::string text;
    // General data coding groups (00xx and 01xx) carry the compression flag in bit 5.
    if ((dcs & 0x80) == 0 && (dcs & 0x20) != 0)
        text = "compressed   ";
    // These three groups use the two lowest bits for the kind of message waiting, so they must be
    // handled before bits 2 and 3 are read as an alphabet. For other groups 0x08 gives 2, the
    // 16-bit alphabet.
    const std::uint8_t group = dcs & 0xF0;
    if (group == 0xC0 || group == 0xD0 || group == 0xE0) {
        static const char* const kIndications[] = {"voicemail message waiting", "fax message waiting",
                                                   "electronic mail message waiting",
                                                   "other message waiting"};
        return text + kIndications[dcs & 0x03];
    }
    static const char* const kAlphabets[] = {"default alphabet", "8-bit alphabet", "16-bit alphabet",
                                             "reserved alphabet"};
    return text + kAlphabets[(dcs >> 2) & 0x03];
}

std::string statusDescription(std::uint8_t status) {
    if (status == 0)
        return "Short message received by the SME";
    if (status == 1)
        return "Short message forwarded by the SC to the SME but the SC is unable to confirm delivery";
    if (status == 2)
        return "Short message replaced by the SC";
    if (status < 32)
        return "reserved";
    // Bit 5 marks a temporary error and bit 6 tells whether the centre has given up. 0x21 and 0x61
    // are both "SME busy", the second with no more attempts.
    if (status & 0x20) {
        static const char* const kTemporary[] = {"Congestion",
                                                 "SME busy",
                                                 "No response from SME",
                                                 "Service rejected",
                                                 "Quality of service not available",
                                                 "Error in SME"};
        // Takes out bits 5 and 6 but keeps bit 7, so a status from 0x80 up misses the table and
        // reads as reserved.
        const unsigned code = status & 0x9F;
        std::string text = code < std::size(kTemporary) ? kTemporary[code] : "reserved";
        return text + ((status & 0x40) ? " (Temporary error, SC is not making any more transfer attempts)"
                                       : " (Temporary error, SC still trying to transfer SM)");
    }
    static const char* const kPermanent[] = {
        "Remote Procedure Error",           "Incompatible destination",
        "Connection rejected by SME",       "Not obtainable",
        "Quality of service not available", "No interworking available",
        "SM validity period expired",       "SM deleted by originating SME",
        "SM deleted by SC administration",  "SM does not exit"};
    // Only bit 6 is removed here, bit 5 being clear already: 0x46 gives 6, an expired validity
    // period. Values with bit 7 set again fall outside the table.
    const unsigned code = status & 0xBF;
    std::string text = code < std::size(kPermanent) ? kPermanent[code] : "reserved";
    return text + " (Permanent Error, SC is not making any more transfer attempts)";
}

}  // namespace textgate::pdu
