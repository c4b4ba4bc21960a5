// The six TPDU messages: layouts, round trips, limits, dumps and copies.
#include "textgate/pdu/sms_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace textgate::pdu {
namespace {

// The fields run year, month, day, hour, minute, second and zone in minutes. In a PDU this stamp
// reads 42503041509021: the two digits of a pair are swapped, and 180 minutes become 12
// quarter-hours, written 21.
const SMSTimestamp kStamp{24, 5, 3, 14, 5, 9, 180, false};
// Differs from kStamp in zone and in the last flag, so a message that carries both stamps shows up
// a mix-up of the two.
const SMSTimestamp kLater{24, 5, 3, 14, 6, 30, 300, true};

// Gives a refusal as text, so a test can compare the exact message. When nothing is thrown the
// result is "no error", which fails such a comparison; an exception of another type passes through
// and fails the test by itself.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const GsmException& e) {
        return e.what();
    }
    return "no error";
}

// One SMS part as the service sends it: UCS-2, no duplicate rejection, reference 255.
SMSSubmitMessage servicePart(std::string text, Octets header = {}) {
    SMSSubmitMessage m;
    m.setDataCodingScheme(0x08);
    // A new submit message rejects duplicates, as the 1D octet in AccessorsByType shows. Without
    // this call the first octet below would be 75 instead of 71.
    m.setRejectDuplicates(false);
    m.setMessageReference(255);
    m.setDestinationAddress(SMSAddress("+79102132435"));
    m.setUserData(std::move(text));
    m.setUserDataHeader(std::move(header));
    return m;
}

TEST(SmsMessage, ServicePartHasTheExactLayout) {
    auto m = servicePart("\u041F\u0440\u0438\u0432\u0435\u0442", {0x00, 0x03, 0x2A, 0x03, 0x01});
    m.setStatusReportRequest(true);
    // The first octet adds up from its flags: 01 for submit, 10 for a relative period, 20 for the
    // status report and 40 for the header give 71. The helper sets no period, so the two days (A8
    // is 168, and 168 - 166 = 2) are the default of a submit message.
    EXPECT_EQ(m.encodePdu(),
              "00"                // no service-centre address
              "71"                // SMS-SUBMIT, relative period, status report, header
              "FF"                // message reference
              "0B919701122334F5"  // +79102132435
              "0008A8"            // PID, UCS-2, two days
              "12"                // 6 header octets + 12 text octets
              "0500032A0301"      // part 1 of 3, reference 0x2A
              "041F04400438043204350442");

    m.setSCAddress(SMSAddress("+79168999100"));
    // The service-centre length counts octets: 07 is the type octet 91 plus six octets of swapped
    // digits. The destination length 0B counts digits instead. Eighteen hex characters cover these
    // eight octets and the first octet of the message.
    EXPECT_EQ(m.encodePdu().substr(0, 18), "07919761989901F071");
}

TEST(SmsMessage, KnownDeliverDecodes) {
    // A 7-bit SMS-DELIVER "hello" with a service centre and a +3 hours zone.
    const auto m = SMSMessage::decodePdu(
        "07919761989901F0040B919701122334F5000042503041509021"
        "05E8329BFD06",
        true);
    // Dereferencing gives the dynamic type behind the base reference. A wrong type ends the test
    // here, since the field checks below would mean little.
    ASSERT_EQ(typeid(*m), typeid(SMSDeliverMessage));
    EXPECT_EQ(m->scAddress(), SMSAddress("+79168999100"));
    EXPECT_EQ(m->address(), SMSAddress("+79102132435"));
    EXPECT_EQ(m->scTimestamp(), kStamp);
    EXPECT_EQ(m->userData(), "hello");
    EXPECT_TRUE(m->userDataHeader().empty());
    EXPECT_EQ(timestampToText(m->scTimestamp()), "03.05.2024 14:05:09");
}

// Each type written and read back through its own direction keeps every field; the dump
// names every field, so equal dumps mean equal messages.
TEST(SmsMessage, EveryTypeRoundTrips) {
    struct Case {
        const char* name;
        // The type bits mean different messages in the two directions, so a wrong value here would
        // decode a submit as a submit report.
        bool fromServiceCenter;
        // Builds a fresh message for its case, so no state passes from one case to another.
        std::function<SMSMessageRef()> make;
    };
    const Case cases[] = {
        {"deliver, 7-bit with escapes and a header", true,
         [] {
             auto m = std::make_shared<SMSDeliverMessage>();
             m->setSCAddress(SMSAddress("+79168999100"));
             m->setMoreMessagesToSend(true);
             m->setStatusReportIndication(true);
             m->setReplyPath(true);
             SMSAddress sender;
             // With this type the number holds text rather than digits. The Greek letter takes two
             // octets in UTF-8 but one septet in the 7-bit alphabet, so a length taken from the
             // string size would be wrong.
             sender.typeOfNumber = SMSAddress::kAlphanumeric;
             sender.number = "Taxi\u03A9";
             m->setOriginatingAddress(sender);
             m->setProtocolIdentifier(0x39);
             m->setSCTimestamp(kLater);
             // Five header octets and their length octet make 48 bits. One fill bit brings them to
             // 49, seven whole septets, so the text starts on a septet boundary.
             m->setUserDataHeader({0x00, 0x03, 0x10, 0x02, 0x02});
             // The brackets, braces, euro sign, tilde, caret and bar each take an escape septet
             // and a second one, while the two letters at the end take one septet each. Both kinds
             // must come back unchanged.
             m->setUserData("Car [A123] at {gate} \u20AC5 ~ok^ |\u0394\u00E9");
             return m;
         }},
        {"deliver, 7-bit header and no text", true,
         [] {
             auto m = std::make_shared<SMSDeliverMessage>();
             // Neither an address nor a stamp is set, so their empty defaults have to survive the
             // round trip too.
             m->setUserDataHeader({0x00, 0x03, 0x10, 0x02, 0x02});
             return m;
         }},
        {"deliver, UCS-2 with a surrogate pair", true,
         [] {
             auto m = std::make_shared<SMSDeliverMessage>();
             m->setOriginatingAddress(SMSAddress("+79102132435"));
             m->setDataCodingScheme(0x08);
             m->setSCTimestamp(kStamp);
             // The taxi sign lies outside the 16-bit range and becomes the pair D83D DE95, four
             // octets that must be joined into one character again.
             m->setUserData("\u041C\u0430\u0448\u0438\u043D\u0430 \U0001F695 it's here");
             return m;
         }},
        {"deliver, 8-bit", true,
         [] {
             auto m = std::make_shared<SMSDeliverMessage>();
             m->setOriginatingAddress(SMSAddress("1234"));
             m->setDataCodingScheme(0x04);
             // The explicit length is needed because the data starts with a zero octet, where a
             // plain literal would end. FF is not valid UTF-8, so this also shows that 8-bit data
             // is kept as raw octets.
             m->setUserData(std::string("\x00\x01\xFF\x7F", 4));
             return m;
         }},
        {"submit, absolute period, UCS-2 header", false,
         [] {
             auto m = std::make_shared<SMSSubmitMessage>(
                 servicePart("\u0417\u0430\u043A\u0430\u0437", {0x00, 0x03, 1, 2, 2}));
             // Replaces the default one-octet relative period with an absolute one, which takes
             // seven octets in the form of a timestamp and shifts the fields after it.
             m->setValidityPeriod({SMSValidityPeriod::Absolute, 0, kLater});
             m->setReplyPath(true);
             m->setProtocolIdentifier(0x41);
             return m;
         }},
        {"submit, no period, 7-bit", false,
         [] {
             auto m = std::make_shared<SMSSubmitMessage>();
             // With no period the text length follows the coding scheme at once, so the decoder
             // has to go by the format bits of the first octet.
             m->setValidityPeriodFormat(SMSValidityPeriod::NotPresent);
             // The leading zero must survive, and ten digits fill five octets without the F that
             // pads an odd count.
             m->setDestinationAddress(SMSAddress("0123456789"));
             m->setUserData("Your car is waiting: white Lada, A123BC");
             return m;
         }},
        {"status report", true,
         [] {
             auto m = std::make_shared<SMSStatusReportMessage>();
             m->setSCAddress(SMSAddress("+79168999100"));
             m->setMoreMessagesToSend(true);
             m->setStatusReportQualifier(true);
             m->setMessageReference(0x9C);
             m->setRecipientAddress(SMSAddress("+79102132435"));
             m->setSCTimestamp(kStamp);
             // The discharge time differs from the service-centre stamp set above, so reading the
             // two in the wrong order would change the dump.
             m->setDischargeTime(kLater);
             m->setStatus(0x46);
             return m;
         }},
        {"command", false,
         [] {
             auto m = std::make_shared<SMSCommandMessage>();
             m->setStatusReportRequest(true);
             m->setMessageReference(7);
             m->setProtocolIdentifier(0x01);
             m->setCommandType(0x02);
             m->setMessageNumber(0x9C);
             m->setDestinationAddress(SMSAddress("+79102132435"));
             m->setCommandData({'d', 'e', 'l'});
             return m;
         }},
        {"deliver report with everything present", false,
         [] {
             auto m = std::make_shared<SMSDeliverReportMessage>();
             // A report says in a separate octet which optional fields follow. This case and the
             // next one cover both ends, with the fields there and with none of them.
             m->setProtocolIdentifierPresent(true);
             m->setProtocolIdentifier(0x7F);
             m->setDataCodingScheme(0x08);
             m->setUserData("\u041E\u041A");
             return m;
         }},
        {"deliver report with nothing present", false,
         [] { return std::make_shared<SMSDeliverReportMessage>(); }},
        {"submit report", true,
         [] {
             auto m = std::make_shared<SMSSubmitReportMessage>();
             m->setSCTimestamp(kLater);
             m->setUserData("ok");
             return m;
         }},
    };
    for (const auto& c : cases) {
        const SMSMessageRef original = c.make();
        const std::string pdu = original->encodePdu();
        SMSMessageRef decoded;
        // A failed decode leaves the reference null, and the next lines dereference it, so the
        // test must stop here. The remaining cases are then not run.
        ASSERT_NO_THROW(decoded = SMSMessage::decodePdu(pdu, c.fromServiceCenter)) << c.name << " " << pdu;
        EXPECT_EQ(typeid(*decoded), typeid(*original)) << c.name;
        EXPECT_EQ(decoded->describe(), original->describe()) << c.name << " " << pdu;
        // Encoding the decoded message again compares the octets themselves, and so catches a
        // difference the dump would not show.
        EXPECT_EQ(decoded->encodePdu(), pdu) << c.name;
    }
}

// 140 octets of user data is all one TPDU carries; the length octet would wrap beyond it.
TEST(SmsMessage, UserDataLimits) {
    // With its length octet this header takes six octets, or seven septets once padded. That
    // leaves 134 octets, which is 67 UCS-2 units, or 160 - 7 = 153 septets for the text.
    const Octets concat = {0x00, 0x03, 1, 2, 1};
    auto repeat = [](const char* unit, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::uint8_t dcs;
        std::string text;
        bool header;
        // The length counts septets for the 7-bit alphabet and octets for the other two. So 160
        // and 140 both stand for a full message, since 160 * 7 / 8 = 140.
        int udl;  // -1: refused
    };
    const Case cases[] = {
        {"70 UCS-2 units", 0x08, repeat("\u0416", 70), false, 140},
        {"71 UCS-2 units", 0x08, repeat("\u0416", 71), false, -1},
        {"67 UCS-2 units and a header", 0x08, repeat("\u0416", 67), true, 140},
        {"68 UCS-2 units and a header", 0x08, repeat("\u0416", 68), true, -1},
        {"35 surrogate pairs", 0x08, repeat("\U0001F695", 35), false, 140},
        {"36 surrogate pairs", 0x08, repeat("\U0001F695", 36), false, -1},
        {"160 septets", 0x00, repeat("a", 160), false, 160},
        {"161 septets", 0x00, repeat("a", 161), false, -1},
        {"153 septets and a header", 0x00, repeat("a", 153), true, 160},
        {"154 septets and a header", 0x00, repeat("a", 154), true, -1},
        {"80 euro signs take two septets each", 0x00, repeat("\u20AC", 80), false, 160},
        {"81 euro signs", 0x00, repeat("\u20AC", 81), false, -1},
        {"140 octets", 0x04, repeat("x", 140), false, 140},
        {"141 octets", 0x04, repeat("x", 141), false, -1},
    };
    for (const auto& c : cases) {
        SMSSubmitMessage m;
        m.setDataCodingScheme(c.dcs);
        m.setUserData(c.text);
        if (c.header)
            m.setUserDataHeader(concat);
        if (c.udl < 0) {
            // The setters above accept text of such a length; the refusal comes from encodePdu,
            // when header and text are laid out together. The wording is the same for the three
            // alphabets.
            EXPECT_EQ(errorText([&] { m.encodePdu(); }), "user data longer than 140 octets") << c.name;
        } else {
            EXPECT_EQ(m.userDataLength(), c.udl) << c.name;
            const auto back = SMSMessage::decodePdu(m.encodePdu(), false);
            // A right length could still hide a damaged last character, so the full-size text is
            // read back and compared too.
            EXPECT_EQ(back->userData(), c.text) << c.name;
        }
    }
}

TEST(SmsMessage, DeliverDump) {
    SMSDeliverMessage m;
    m.setSCAddress(SMSAddress("+79168999100"));
    m.setOriginatingAddress(SMSAddress("+79102132435"));
    m.setProtocolIdentifier(0x0A);
    m.setDataCodingScheme(0x08);
    m.setSCTimestamp(kStamp);
    m.setUserDataHeader({0x00, 0x03, 0x2A, 0x02, 0x01});
    m.setUserData("\u0414\u0430");
    // The length 10 is six header octets plus two letters of two octets. The header is shown
    // without its length octet, addresses lose their plus, and the date has the month first,
    // unlike timestampToText.
    EXPECT_EQ(m.describe(), std::string(75, '-') +
                                "\n"
                                "Message type: SMS-DELIVER\n"
                                "SC address: '79168999100'\n"
                                "More messages to send: 0\n"
                                "Reply path: 0\n"
                                "User data header indicator: 1\n"
                                "Status report indication: 0\n"
                                "Originating address: '79102132435'\n"
                                "Protocol identifier: 0x0a\n"
                                "Data coding scheme: 16-bit alphabet\n"
                                "SC timestamp: 05/03/24 14:05:09 (+0300)\n"
                                "User data length: 10\n"
                                "User data header: 0x00032A0201\n"
                                "User data: '\u0414\u0430'\n" +
                                std::string(75, '-') + "\n\n");
}

TEST(SmsMessage, StatusReportDumpNamesTheStatus) {
    SMSStatusReportMessage m;
    m.setStatus(0x62);
    const std::string dump = m.describe();
    // The line breaks at both ends of the searched text tie the match to one whole line of the
    // dump.
    EXPECT_NE(
        dump.find("\nStatus: 0x62 'No response from SME (Temporary error, SC is not making any more transfer "
                  "attempts)'\n"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\nMessage type: SMS-STATUS-REPORT\n"), std::string::npos);
}

TEST(SmsMessage, CloneIsADeepCopyOfTheSameType) {
    auto original = std::make_shared<SMSSubmitMessage>(servicePart("first", {0x00, 0x03, 1, 2, 1}));
    const SMSMessageRef copy = original->clone();
    // Text, header and address are changed after the copy was taken. If the copy shared storage
    // with the original, the checks below would see the new values.
    original->setUserData("second");
    original->setUserDataHeader({});
    original->setDestinationAddress(SMSAddress("1"));
    ASSERT_EQ(typeid(*copy), typeid(SMSSubmitMessage));
    EXPECT_EQ(copy->userData(), "first");
    EXPECT_EQ(copy->userDataHeader(), (Octets{0x00, 0x03, 1, 2, 1}));
    EXPECT_EQ(copy->address(), SMSAddress("+79102132435"));
}

TEST(SmsMessage, ReportSettersAnnounceWhatTheySet) {
    SMSSubmitReportMessage m;
    // A fresh report is the empty service centre 00, the type octet 01, a presence octet of 00 and
    // seven zero octets for the unset stamp. Nothing optional follows.
    EXPECT_EQ(m.encodePdu(),
              "000100"
              "00000000000000");
    m.setDataCodingScheme(0x08);
    EXPECT_TRUE(m.dataCodingSchemePresent());
    // Setting the coding scheme announces that field alone; the text length stays unannounced
    // until there is a text.
    EXPECT_FALSE(m.userDataLengthPresent());
    m.setUserData("A");
    EXPECT_TRUE(m.userDataLengthPresent());
    // The presence octet 06 is 02 for the coding scheme plus 04 for the user data; the 01 of the
    // protocol identifier stays clear. The length 02 counts octets, as the scheme is UCS-2.
    EXPECT_EQ(m.encodePdu(),
              "000106"
              "00000000000000"
              "08"
              "02"
              "0041");
}

TEST(SmsMessage, AccessorsByType) {
    SMSStatusReportMessage report;
    report.setRecipientAddress(SMSAddress("+111"));
    report.setSCTimestamp(kStamp);
    SMSSubmitMessage submit;
    submit.setDestinationAddress(SMSAddress("222"));
    SMSDeliverReportMessage deliverReport;

    EXPECT_EQ(report.address().number, "111");
    EXPECT_EQ(report.scTimestamp(), kStamp);
    EXPECT_EQ(submit.address().number, "222");
    // A submit carries no service-centre stamp and a deliver report no address. The common
    // accessors then answer with an empty value instead of failing, so callers can ask without
    // knowing the type.
    EXPECT_TRUE(submit.scTimestamp().empty());
    EXPECT_EQ(deliverReport.address(), SMSAddress());
    EXPECT_EQ(submit.messageType(), SMSMessage::SubmitOrSubmitReport);

    // The period's format and the first octet's are one value.
    submit.setValidityPeriod({SMSValidityPeriod::Absolute, 0, kStamp});
    EXPECT_EQ(submit.validityPeriodFormat(), SMSValidityPeriod::Absolute);
    // Skipping the 00 of the absent service centre leaves the first octet: 01 for submit, 04 for
    // rejecting duplicates and 18 for the absolute format make 1D. No separate call for the format
    // is needed.
    EXPECT_EQ(submit.encodePdu().substr(2, 2), "1D");
}

TEST(SmsMessage, HeaderWithoutText) {
    // The octet 44 is 40 for a user data header plus 04 for no more messages. The coding scheme is
    // left out because it differs between the cases.
    const std::string head =
        "0044"
        "0B919701122334F5"
        "00";
    const std::string stamp = "42503041509021";
    // These lengths do not fit the data exactly, yet the decoder is expected to accept them. Seven
    // septets are 49 bits and would need a seventh octet, but that octet holds a single fill bit,
    // so six are enough.
    const std::pair<const char*, std::string> cases[] = {
        // TP-UDL 3 cannot even hold the 6-octet header.
        {"UCS-2 length shorter than the header", head + "08" + stamp +
                                                     "03"
                                                     "0500032A0201"},
        // Seven septets are the header alone; the fill bit's octet may be left out.
        {"7-bit header alone", head + "00" + stamp +
                                   "07"
                                   "0500032A0201"},
        {"7-bit header alone with its fill octet", head + "00" + stamp +
                                                       "07"
                                                       "0500032A020100"},
    };
    for (const auto& [name, pdu] : cases) {
        SMSMessageRef m;
        ASSERT_NO_THROW(m = SMSMessage::decodePdu(pdu, true)) << name;
        EXPECT_EQ(m->userDataHeader(), (Octets{0x00, 0x03, 0x2A, 0x02, 0x01})) << name;
        EXPECT_EQ(m->userData(), "") << name;
    }
}

}  // namespace
}  // namespace textgate::pdu
