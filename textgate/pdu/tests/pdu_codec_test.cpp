// The field codec: bits, semi-octets, septets, addresses, time stamps, alphabets and texts.
#include "textgate/pdu/pdu_codec.h"
#include "textgate/pdu/sms_message.h"

#include <gtest/gtest.h>

#include <functional>

namespace textgate::pdu {
namespace {

// The rule decides what the length octet counts. For +44556677889 it is 07 with the service-centre
// rule, one type octet and six digit octets, and 0B without it, the eleven digits.
std::string writtenAddress(std::string_view number, bool scRule) {
    PduWriter writer;
    writer.writeAddress(SMSAddress(number), scRule);
    return writer.toHex();
}

// The count is in semi-octets and includes a filler: two semi-octets of F7 give the single digit
// 7.
std::string readDigits(std::string_view hex, std::size_t digits) {
    PduReader reader(hex);
    return reader.readSemiOctets(digits);
}

// The octet holds quarter hours, low nibble first, with the sign in bit 3. 0x21 reads as 12
// quarters, 180 minutes; in 0x0A the low nibble is the sign bit plus 2, so it reads as 20
// quarters, 300 minutes, negative.
std::string zoneOf(std::string_view octet) {
    PduReader reader(octet);
    SMSTimestamp t;
    reader.readTimeZone(t);
    return std::to_string(t.timeZoneMinutes) + (t.negativeTimeZone ? " negative" : " positive");
}

// An SMS-DELIVER from +79102132435, time stamp 24-05-03 14:05:09 +3h, with the given first
// octet, coding scheme, TP-UDL and user data.
std::string deliverPdu(std::string_view firstOctet, std::string_view dcs, std::string_view udl,
                       std::string_view ud) {
    // The leading 00 is an empty service-centre address, and the 00 after the number is the
    // protocol identifier. The caller must give TP-UDL in the unit of the coding scheme: septets
    // for the default alphabet, octets for 8-bit and UCS-2 data.
    return "00" + std::string(firstOctet) + "0B919701122334F500" + std::string(dcs) + "42503041509021" +
           std::string(udl) + std::string(ud);
}

// Reads in the direction from the centre, as deliverPdu builds an SMS-DELIVER. An exception is not
// caught here; cases that expect one go through errorOf.
std::string decodedText(const std::string& hex) {
    return SMSMessage::decodePdu(hex, true)->userData();
}

// Turns an exception into text, so that class, code and message are compared at once and failures
// fit the same table as ordinary results. Exceptions of other types pass through and fail the
// test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const GsmException& e) {
        return "GsmException " + std::to_string(e.errorClass()) + " " + std::to_string(e.errorCode()) + ": " +
               e.what();
    }
    return "no error";
}

// The actual value is a function, so building the table runs no codec code; each case is evaluated
// when the loop reaches it.
struct EdgeCase {
    const char* name;
    std::function<std::string()> actual;
    std::string expected;
};

// The codec's edge cases, field level and message level, in one table.
TEST(PduCodec, EdgeCases) {
    const EdgeCase cases[] = {
        {"international number with the service-centre rule",
         [] { return writtenAddress("+44556677889", true); }, "07914455667788F9"},
        {"international number as a destination", [] { return writtenAddress("+44556677889", false); },
         "0B914455667788F9"},
        {"number without a plus is of unknown type", [] { return writtenAddress("44556677889", true); },
         "07814455667788F9"},
        {"white space is dropped from a number", [] { return writtenAddress(" +4455 6677 889 ", false); },
         "0B914455667788F9"},
        {"empty service-centre address is one zero octet", [] { return writtenAddress("", true); }, "00"},
        {"filler nibble gives no digit", [] { return readDigits("F7", 2); }, "7"},
        {"digits come low nibble first", [] { return readDigits("214365", 6); }, "123456"},
        {"default alphabet 0x05 is e acute",
         [] { return decodedText(deliverPdu("04", "00", "03", "417101")); },  // A b e-acute
         "Ab\u00E9"},
        {"odd hexadecimal length", [] { return errorOf([] { PduReader r("0"); }); },
         "GsmException 6 -1: bad hexadecimal PDU format"},
        {"non-hexadecimal character", [] { return errorOf([] { PduReader r("0G"); }); },
         "GsmException 6 -1: bad hexadecimal PDU format"},
        {"PDU cut in the middle of the time stamp",
         [] { return errorOf([] { SMSMessage::decodePdu("00040B919701122334F50000425030", true); }); },
         "GsmException 6 -1: premature end of PDU"},
        {"user data shorter than its length",
         [] {
             // TP-UDL promises six octets of UCS-2 and only four follow.
             return errorOf([] { SMSMessage::decodePdu(deliverPdu("04", "08", "06", "04100411"), true); });
         },
         "GsmException 6 -1: premature end of PDU"},
        {"enhanced validity period in an SMS-SUBMIT",
         [] {
             // In 0x0D bits 3 and 4 give 1, the enhanced format, which the reader refuses instead
             // of guessing how long the period is.
             return errorOf(
                 [] { SMSMessage::decodePdu("000D000B919701122334F500000000000000000000", false); });
         },
         "GsmException 6 -1: unknown time period format"},
        {"time zone 0x21", [] { return zoneOf("21"); }, "180 positive"},
        {"time zone 0x0A", [] { return zoneOf("0A"); }, "300 negative"},
        {"UCS-2 user data of two Cyrillic capitals",
         [] { return decodedText(deliverPdu("04", "08", "04", "04100411")); }, "\u0410\u0411"},
        {"8-bit user data kept as it is",
         [] { return decodedText(deliverPdu("04", "04", "04", "04100411")); },
         std::string("\x04\x10\x04\x11", 4)},
        {"header then UDL - 7 septets after one fill bit",
         [] {
             // First octet 0x44 has the header indicator, bit 6, set. The header takes 6 octets,
             // 48 bits, and one fill bit brings it to 7 septets, so 2 of the 9 septets are text.
             // In 90 69 the lowest bit is the fill, then come 0x48 and 0x69, "Hi". The header is
             // returned without its length octet 05.
             const auto m = SMSMessage::decodePdu(deliverPdu("44", "00", "09", "0500032A02019069"), true);
             return bytesToHex(m->userDataHeader()) + " " + m->userData();
         },
         "00032A0201 Hi"},
        {"type indicator 3 from the centre",
         [] { return errorOf([] { SMSMessage::decodePdu("0003", true); }); },
         "GsmException 8 -1: unhandled SMS TPDU type"},
        {"type indicator 3 towards the centre",
         [] { return errorOf([] { SMSMessage::decodePdu("0003", false); }); },
         "GsmException 8 -1: unhandled SMS TPDU type"},
        {"type indicator 1 from the centre is a submit report",
         [] {
             // The cut takes just the type line, 32 characters with its line end, from offset 76.
             // Any change to the length of what describe() prints before that line moves the
             // offset.
             return SMSMessage::decodePdu("000100" + std::string("42503041509021"), true)
                 ->describe()
                 .substr(76, 32);
         },
         "Message type: SMS-SUBMIT-REPORT\n"},
        {"new SMS-SUBMIT: reject duplicates, relative period of two days",
         [] { return SMSSubmitMessage().encodePdu(); }, "00150000800000A800"},
        {"SMS-SUBMIT as the service sends it",
         [] {
             // Skips the 00 of the empty service-centre address and takes the first octet.
             // Clearing reject duplicates, bit 2, turns the default 0x15 into 0x11.
             SMSSubmitMessage m;
             m.setRejectDuplicates(false);
             return m.encodePdu().substr(2, 2);
         },
         "11"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.name;
}

TEST(PduCodec, HexTexts) {
    EXPECT_EQ(bytesToHex(Octets{0x00, 0xAB, 0x7F}), "00AB7F");
    EXPECT_EQ(hexToBytes("00ab7F"), (Octets{0x00, 0xAB, 0x7F}));
    // An empty text is valid and gives no octets, unlike a bad character or an odd length, which
    // give no value at all.
    EXPECT_EQ(hexToBytes(""), Octets{});
    EXPECT_FALSE(hexToBytes("0x12"));
    EXPECT_FALSE(hexToBytes("123"));
}

// Every code of the default alphabet and of its escape table comes back as itself through
// Unicode, the Greek capitals included.
TEST(GsmAlphabet, EveryCodeRoundTrips) {
    for (std::uint8_t code = 0; code < 128; ++code) {
        // A lone escape decodes to a space, which would come back as 0x20 and not as 0x1B.
        if (code == 0x1B)
            continue;
        const std::string text = decodeGsmAlphabet(Octets{code});
        EXPECT_EQ(encodeGsmAlphabet(text), Octets{code}) << "code " << int(code) << " '" << text << "'";
    }
    // The ten extension pairs stand in the order of the characters in the text below, so each
    // character takes two codes.
    const Octets escaped = {0x1B, 0x0A, 0x1B, 0x14, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F,
                            0x1B, 0x3C, 0x1B, 0x3D, 0x1B, 0x3E, 0x1B, 0x40, 0x1B, 0x65};
    EXPECT_EQ(decodeGsmAlphabet(escaped), "\f^{}\\[~]|\u20AC");
    EXPECT_EQ(encodeGsmAlphabet("\f^{}\\[~]|\u20AC"), escaped);
}

TEST(GsmAlphabet, CharactersOutsideTheAlphabet) {
    // These are checked in the decoding direction only, because the way back gives other codes: 1B
    // 41 reads as "A", which is written as the single code 41.
    struct Case {
        Octets codes;
        std::string text;
    } decoding[] = {
        {{0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A},
         "\u0394\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E"},
        {{0x1B, 0x41}, "A"},         // an extension the table lacks shows its ordinary character
        {{0x41, 0x1B}, "A "},        // a trailing escape shows as a space
        {{0x1B, 0x1B, 0x41}, " A"},  // escape to a further table: a space
        {{0x80}, "\u00AC"},          // no code above 127 exists
    };
    for (const auto& c : decoding) EXPECT_EQ(decodeGsmAlphabet(c.codes), c.text) << bytesToHex(c.codes);

    // Characters the alphabet cannot carry go out as a question mark, one per character,
    // whatever their length in UTF-8; broken UTF-8 as well.
    EXPECT_EQ(encodeGsmAlphabet("a`\u0416\U0001F600b"), (Octets{'a', '?', '?', '?', 'b'}));
    // 0xC3 announces a second byte that never comes; the encoder must not read past the end of the
    // text.
    EXPECT_EQ(encodeGsmAlphabet(std::string("a\xC3", 2)), (Octets{'a', '?'}));
}

TEST(Utf16, SurrogatePairsAndBrokenInput) {
    EXPECT_EQ(utf8ToUtf16("A\u0416\U0001F600"),
              (std::u16string{u'A', u'\u0416', char16_t(0xD83D), char16_t(0xDE00)}));
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'A', char16_t(0xD83D), char16_t(0xDE00)}), "A\U0001F600");
    // A lone surrogate or a stray UTF-8 byte is one replacement character, not a lost text.
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xD83D), u'B'}), "\uFFFDB");
    // The literal is split because B is a hexadecimal digit and would otherwise become part of the
    // \xFF escape.
    EXPECT_EQ(utf8ToUtf16(std::string("\xFF"
                                      "B",
                                      2)),
              (std::u16string{u'\uFFFD', u'B'}));
    // An overlong form of U+0000. It is not accepted as a character, and each of its three bytes
    // is replaced separately.
    EXPECT_EQ(utf8ToUtf16(std::string("\xE0\x80\x80", 3)), (std::u16string{u'\uFFFD', u'\uFFFD', u'\uFFFD'}));
}

TEST(PduReaderWriter, BitsAndSeptetsMirrorEachOther) {
    // The reader below must make the same calls in the same order, since nothing in the octets
    // marks where a field begins. The first three writes fill 8 bits; the 10-bit value then ends
    // inside an octet, so the next octet write has to align.
    PduWriter writer;
    writer.writeBit(true);
    writer.write2Bits(2);
    writer.writeInteger(0x1F, 5);
    writer.writeInteger(0x2AB, 10);
    writer.writeOctet(0xC3);  // aligns first
    // Septets are counted from this mark. The octet written after it takes 8 bits and leaves the
    // position off a septet boundary, so writer and reader have to pad alike before the string.
    writer.setSeptetMark();
    writer.writeOctet(0x01);
    writer.writeString(Octets{0x7F, 0x00, 0x55});
    // An odd count leaves a filler nibble in the third octet. The reader asks for five digits and
    // must still be at the end afterwards.
    writer.writeSemiOctets("12345");
    const std::string hex = writer.toHex();

    PduReader reader(hex);
    EXPECT_TRUE(reader.readBit());
    EXPECT_EQ(reader.read2Bits(), 2);
    EXPECT_EQ(reader.readInteger(5), 0x1Fu);
    EXPECT_EQ(reader.readInteger(10), 0x2ABu);
    EXPECT_EQ(reader.readOctet(), 0xC3);
    reader.setSeptetMark();
    EXPECT_EQ(reader.readOctet(), 0x01);
    // The writer took raw codes, while the reader returns text: 7F is a grave, 00 is @ and 55 is
    // U.
    EXPECT_EQ(reader.readString(3), "\u00E0@U");
    EXPECT_EQ(reader.readSemiOctets(5), "12345");
    EXPECT_TRUE(reader.atEnd());
    // Reading past the end is an error even for a single bit, never a silent zero.
    EXPECT_EQ(errorOf([&] { reader.readBit(); }), "GsmException 6 -1: premature end of PDU");
}

TEST(PduReaderWriter, AlphanumericAddressKeepsItsLength) {
    // Seven characters fill 49 bits: the seven spare bits must not come back as "@".
    for (const std::string name : {"Taxi", "DORVIK1", "Taxi-24h", "\u03A9mega{1}"}) {
        // The last name shows that septets count and not characters: its braces take two septets
        // each, so eight characters fill ten.
        SMSAddress address;
        address.typeOfNumber = SMSAddress::kAlphanumeric;
        address.number = name;
        PduWriter writer;
        writer.writeAddress(address);
        // A marker after the address. Reading it back proves that the reader left the field at the
        // octet where the writer ended it.
        writer.writeOctet(0xEE);
        PduReader reader(writer.toHex());
        EXPECT_EQ(reader.readAddress(), address) << name;
        EXPECT_EQ(reader.readOctet(), 0xEE) << name;
    }
    // Three semi-octets hold one septet but take two octets: the next field is found where
    // the length puts it, not where the septets ended.
    PduReader reader(
        "03D04100"
        "EE");
    // Three semi-octets are 12 bits, room for one whole septet, 0x41. The 00 is still part of the
    // address, and stopping after the septet would return it in place of EE.
    EXPECT_EQ(reader.readAddress().number, "A");
    EXPECT_EQ(reader.readOctet(), 0xEE);
}

TEST(PduReaderWriter, TimestampsAndPeriods) {
    SMSTimestamp t{24, 5, 3, 14, 5, 9, 300, true};
    SMSValidityPeriod absolute{SMSValidityPeriod::Absolute, 0, t};
    PduWriter writer;
    writer.writeTimestamp(t);
    writer.writeTimePeriod(absolute);
    writer.writeTimePeriod(SMSValidityPeriod{SMSValidityPeriod::Relative, 167, {}});
    // A period that is not present writes nothing, which is why the expected text ends with A7,
    // the relative value 167.
    writer.writeTimePeriod(SMSValidityPeriod{});
    EXPECT_EQ(writer.toHex(),
              "4250304150900A"
              "4250304150900A"
              "A7");
    PduReader reader(writer.toHex());
    EXPECT_EQ(reader.readTimestamp(), t);
    // The format has to be passed in, because the period's octets do not tell it; in a PDU it
    // stands in the first octet.
    EXPECT_EQ(reader.readTimePeriod(SMSValidityPeriod::Absolute), absolute);
    EXPECT_EQ(reader.readTimePeriod(SMSValidityPeriod::Relative).relative, 167);
    EXPECT_EQ(reader.readTimePeriod(SMSValidityPeriod::NotPresent), SMSValidityPeriod{});
}

TEST(PduReaderWriter, WriterRefusesToOverrun) {
    PduWriter writer;
    // One octet short of the capacity, so the next write fills the buffer exactly and must still
    // succeed. After that a single bit is refused, and the size stays at the capacity.
    const Octets block(PduWriter::kCapacity - 1, 0x55);
    writer.writeOctets(block);
    writer.writeOctet(1);
    EXPECT_EQ(errorOf([&] { writer.writeBit(true); }),
              "GsmException 6 -1: PDU longer than the writer's buffer");
    EXPECT_EQ(writer.size(), PduWriter::kCapacity);
}

TEST(CodecTexts, TimestampText) {
    EXPECT_EQ(timestampToText(SMSTimestamp{24, 5, 3, 14, 5, 9, 180, false}), "03.05.2024 14:05:09");
    // Two-digit years are split between centuries: 99 is 1999, while 79 in the next check is 2079.
    EXPECT_EQ(timestampToText(SMSTimestamp{99, 12, 31, 23, 59, 58, 0, false}), "31.12.1999 23:59:58");
    EXPECT_EQ(timestampToText(SMSTimestamp{79, 1, 1, 0, 0, 0, 0, false}), "01.01.2079 00:00:00");
    EXPECT_TRUE(SMSTimestamp{}.empty());
    // The sign flag alone makes a time stamp non-empty, even with every number at zero.
    EXPECT_FALSE((SMSTimestamp{0, 0, 0, 0, 0, 0, 0, true}).empty());
    // The C locale's date and time, then the zone.
    EXPECT_EQ(timestampDescription(SMSTimestamp{24, 5, 3, 14, 5, 9, 195, true}), "05/03/24 14:05:09 (-0315)");
}

TEST(CodecTexts, ConcatenationReference) {
    // Headers are given without their length octet, as a chain of identifier, length and data. In
    // the second case 0A 02 11 22 has to be stepped over by its length to reach the element 00 03.
    // A header that yields no reference gives an empty result, not an error.
    struct Case {
        Octets header;
        Octets reference;
    } cases[] = {
        {{0x00, 0x03, 0x2A, 0x02, 0x01}, {0x2A, 0x02, 0x01}},
        {{0x0A, 0x02, 0x11, 0x22, 0x00, 0x03, 0x07, 0x03, 0x03},
         {0x07, 0x03, 0x03}},                              // after another element
        {{0x08, 0x04, 0x12, 0x34, 0x02, 0x01}, {}},        // a 16-bit reference is not ours
        {{0x00, 0x02, 0x2A, 0x02}, {}},                    // too short to name a part
        {{0x00, 0x03, 0x2A, 0x02}, {}},                    // cut off by the header's end
        {{0x0A, 0x09, 0x00, 0x03, 0x01, 0x02, 0x01}, {}},  // an element running past the end
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(concatenationReference(c.header), c.reference) << bytesToHex(c.header);
}

TEST(CodecTexts, ValidityPeriodAndCodingScheme) {
    // The values sit on both sides of each change of step. Up to 143 it is (v + 1) * 5 minutes, so
    // 143 gives 720; up to 167 it is 720 + (v - 143) * 30, so 144 gives 750; up to 196 it is v -
    // 166 days; above that, v - 192 weeks, so 255 gives 63.
    const std::pair<int, const char*> relative[] = {
        {0, "5 minutes"}, {143, "720 minutes"}, {144, "750 minutes"}, {167, "1440 minutes"},
        {168, "2 days"},  {196, "30 days"},     {197, "5 weeks"},     {255, "63 weeks"},
    };
    for (const auto& [value, text] : relative) {
        EXPECT_EQ(validityPeriodDescription({SMSValidityPeriod::Relative, std::uint8_t(value), {}}), text)
            << value;
    }
    EXPECT_EQ(validityPeriodDescription({}), "not present");
    // Describing an enhanced period gives a word, whereas reading one from a PDU throws.
    EXPECT_EQ(validityPeriodDescription({SMSValidityPeriod::Enhanced, 0, {}}), "unknown");

    // In the general groups bits 2 and 3 choose the alphabet and bit 5 means compressed: 0x28 has
    // bit 5 and alphabet 2. In groups C, D and E the low two bits name what is waiting, 1 for fax,
    // 2 for electronic mail and 3 for other.
    const std::pair<int, const char*> schemes[] = {
        {0x00, "default alphabet"},
        {0x04, "8-bit alphabet"},
        {0x08, "16-bit alphabet"},
        {0x0C, "reserved alphabet"},
        {0x28, "compressed   16-bit alphabet"},
        {0x60, "compressed   default alphabet"},
        {0xC1, "fax message waiting"},
        {0xD2, "electronic mail message waiting"},
        {0xEB, "other message waiting"},
        {0xF4, "8-bit alphabet"},
        {0xA0, "default alphabet"},  // reserved group: not compressed
    };
    for (const auto& [dcs, text] : schemes) EXPECT_EQ(dcsDescription(std::uint8_t(dcs)), text) << dcs;
}

TEST(CodecTexts, StatusDescription) {
    // Bits 5 and 6 choose the remark in brackets, and there is none when both are clear. The rows
    // at 0x1F, 0x26 and 0x4A are codes without a text of their own, which read as reserved but
    // keep the remark of their range. 0xA0 has the same two bits as 0x20 and so gets its remark,
    // but not its text.
    const std::pair<int, const char*> cases[] = {
        {0x00, "Short message received by the SME"},
        {0x02, "Short message replaced by the SC"},
        {0x1F, "reserved"},
        {0x20, "Congestion (Temporary error, SC still trying to transfer SM)"},
        {0x25, "Error in SME (Temporary error, SC still trying to transfer SM)"},
        {0x26, "reserved (Temporary error, SC still trying to transfer SM)"},
        {0x61, "SME busy (Temporary error, SC is not making any more transfer attempts)"},
        {0x40, "Remote Procedure Error (Permanent Error, SC is not making any more transfer attempts)"},
        {0x46, "SM validity period expired (Permanent Error, SC is not making any more transfer attempts)"},
        {0x49, "SM does not exit (Permanent Error, SC is not making any more transfer attempts)"},
        {0x4A, "reserved (Permanent Error, SC is not making any more transfer attempts)"},
        {0xA0, "reserved (Temporary error, SC still trying to transfer SM)"},  // bit 7 keeps it off the list
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(statusDescription(std::uint8_t(status)), text) << status;
}

}  // namespace
}  // namespace textgate::pdu
