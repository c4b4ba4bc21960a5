// Field level of the SMS codec: PDU octets, bits, semi-octets and septets, the address,
// time stamp and validity period records, the default alphabet and the codec's exception.
//
// Text is UTF-8 everywhere in this interface. UCS-2 user data travels as UTF-16
// (a surrogate pair is one character); the default alphabet maps to and from Unicode,
// the Greek capitals and the escape table (€ [ ] { } \ ~ ^ | and form feed) included.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace textgate::pdu {

using Octets = std::vector<std::uint8_t>;

// The codec's only error. The class tells malformed input from a TPDU type the codec
// cannot build; the code is kept for callers that log it and is always -1.
class GsmException : public std::runtime_error {
  public:
    static constexpr int kMalformedPdu = 6;
    static constexpr int kUnhandledTpdu = 8;

    GsmException(const std::string& text, int errorClass, int errorCode = -1)
        : std::runtime_error(text), errorClass_(errorClass), errorCode_(errorCode) {}

    int errorClass() const { return errorClass_; }
    int errorCode() const { return errorCode_; }

  private:
    int errorClass_;
    int errorCode_;
};

struct SMSAddress {
    static constexpr std::uint8_t kUnknownNumber = 0;
    static constexpr std::uint8_t kInternationalNumber = 1;
    static constexpr std::uint8_t kAlphanumeric = 5;
    static constexpr std::uint8_t kIsdnPlan = 1;

    std::uint8_t typeOfNumber = kUnknownNumber;  // 3 bits
    std::uint8_t numberingPlan = 0;              // 4 bits
    std::string number;                          // digits, or the text of an alphanumeric address

    SMSAddress() = default;
    // From a phone number as people write it: white space is dropped; a leading "+" makes it
    // international. The plan is the ISDN telephone plan either way.
    explicit SMSAddress(std::string_view text);

    bool operator==(const SMSAddress&) const = default;
};

struct SMSTimestamp {
    std::int16_t year = 0;  // two digits, 0 to 99
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    std::int16_t timeZoneMinutes = 0;  // a multiple of 15
    bool negativeTimeZone = false;

    // All fields zero: the message carries no time stamp worth showing.
    bool empty() const;
    bool operator==(const SMSTimestamp&) const = default;
};

struct SMSValidityPeriod {
    enum Format : std::uint8_t { NotPresent = 0, Enhanced = 1, Relative = 2, Absolute = 3 };

    std::uint8_t format = NotPresent;  // Enhanced is not supported
    std::uint8_t relative = 0;
    SMSTimestamp absolute;

    bool operator==(const SMSValidityPeriod&) const = default;
};

// Octets from hexadecimal text, or nothing when the length is odd or a character is not a
// hexadecimal digit. bytesToHex writes upper-case digits without separators.
std::optional<Octets> hexToBytes(std::string_view text);
std::string bytesToHex(const std::uint8_t* data, std::size_t count);
inline std::string bytesToHex(const Octets& octets) {
    return bytesToHex(octets.data(), octets.size());
}

// UTF-8 and UTF-16, for cutting text into parts by UTF-16 units. Invalid input becomes
// U+FFFD rather than failing: a garbled character must not cost the rest of a message.
std::u16string utf8ToUtf16(std::string_view text);
std::size_t utf16Length(std::string_view text);  // the units utf8ToUtf16 would give
std::string utf16ToUtf8(std::u16string_view text);

// Default-alphabet codes (an escape code followed by its extension code included) to UTF-8
// text, and back. A character the alphabet cannot carry is sent as "?".
std::string decodeGsmAlphabet(const Octets& codes);
Octets encodeGsmAlphabet(std::string_view text);

// Where a reader or writer stands: an octet, a bit in it (bit 0 is the least significant)
// and the octet from which septets are counted.
class PduCursor {
  public:
    void setSeptetMark();
    void alignOctet();
    // Moves over fill bits to the next septet boundary counted from the mark; the bits are
    // neither read nor written, so a text of no septets at the very end needs no fill octet.
    void alignSeptet();

  protected:
    std::size_t pos_ = 0;
    int bit_ = 0;
    std::size_t septetMark_ = 0;
};

// Reads a PDU given as hexadecimal text. Every read past the end throws
// GsmException "premature end of PDU"; bad text throws "bad hexadecimal PDU format".
class PduReader : public PduCursor {
  public:
    explicit PduReader(std::string_view hexPdu);

    bool readBit();
    std::uint8_t read2Bits();
    // First bit read is the lowest. Inline for the common case of bits within one octet.
    unsigned readInteger(int bits) {
        if (bit_ + bits <= 8 && pos_ < octets_.size()) {
            const unsigned value = (octets_[pos_] >> bit_) & ((1u << bits) - 1);
            bit_ += bits;
            if (bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
            return value;
        }
        return readIntegerAcross(bits);
    }
    std::uint8_t readOctet();
    Octets readOctets(std::size_t count);
    void skipOctets(std::size_t count);
    std::string readSemiOctets(std::size_t digits);
    int readSemiOctetsInteger();  // two digits, low nibble first
    void readTimeZone(SMSTimestamp& timestamp);
    SMSTimestamp readTimestamp();
    SMSValidityPeriod readTimePeriod(int format);
    SMSAddress readAddress(bool scAddress = false);
    std::string readString(std::size_t septets);  // default alphabet, as UTF-8
    Octets readUserDataHeader();                  // without its length octet
    std::string readUCS2(std::size_t octets);     // UTF-16 big-endian, as UTF-8

    // Back to the first octet, so one decoded text serves a second reading.
    void rewind();
    bool atEnd() const { return pos_ >= octets_.size(); }
    std::size_t position() const { return pos_; }

  private:
    void need(std::size_t count) const;
    unsigned readIntegerAcross(int bits);

    Octets octets_;
};

// Writes a PDU into a zeroed buffer of kCapacity octets.
class PduWriter : public PduCursor {
  public:
    static constexpr std::size_t kCapacity = 2000;

    PduWriter();

    void writeBit(bool bit);
    void write2Bits(std::uint8_t value);
    // Lowest bit first. Inline for the common case of bits within one octet.
    void writeInteger(unsigned value, int bits) {
        if (bit_ + bits <= 8 && pos_ < kCapacity) {
            buffer_[pos_] = static_cast<std::uint8_t>(buffer_[pos_] | (value & ((1u << bits) - 1)) << bit_);
            bit_ += bits;
            if (bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
            return;
        }
        writeIntegerAcross(value, bits);
    }
    void writeOctet(std::uint8_t value);
    void writeOctets(const std::uint8_t* data, std::size_t count);
    void writeOctets(const Octets& octets) { writeOctets(octets.data(), octets.size()); }
    void writeSemiOctets(std::string_view digits);
    void writeSemiOctetsInteger(int value);
    void writeTimestamp(const SMSTimestamp& timestamp);
    void writeTimePeriod(const SMSValidityPeriod& period);
    void writeAddress(const SMSAddress& address, bool scAddress = false);
    void writeString(const Octets& codes);           // default-alphabet codes as septets
    void writeUserDataHeader(const Octets& header);  // its length octet, then the octets
    void writeUCS2(std::string_view text);           // UTF-8 text as UTF-16 big-endian

    // Octets written so far (an octet with any bit written counts).
    std::size_t size() const { return std::min(pos_ + (bit_ != 0 ? 1 : 0), kCapacity); }
    std::string toHex() const;

    // Sets an octet already written, for a length known only once what it counts is written.
    void patchOctet(std::size_t at, std::uint8_t value) { buffer_.at(at) = value; }

  private:
    void room(std::size_t count) const;
    void writeIntegerAcross(unsigned value, int bits);

    std::array<std::uint8_t, kCapacity> buffer_{};
};

// "%d.%m.%Y %H:%M:%S", years below 80 in this century; the zone is not shown.
std::string timestampToText(const SMSTimestamp& timestamp);

// Data octets (reference, total, sequence number) of the first concatenation element with
// an 8-bit reference in a user data header: always three, or empty when there is none or
// it is cut short, so a caller never reads a part number that is not there.
Octets concatenationReference(const Octets& userDataHeader);

// Texts of the message dumps.
std::string timestampDescription(const SMSTimestamp& timestamp);
std::string validityPeriodDescription(const SMSValidityPeriod& period);
std::string dcsDescription(std::uint8_t dataCodingScheme);
std::string statusDescription(std::uint8_t status);

}  // namespace textgate::pdu
