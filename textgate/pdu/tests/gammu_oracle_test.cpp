// Our PDUs checked against an independent reader and writer, libgammu: what we write it
// reads as meant, and what it writes we read as meant.
#include "textgate/pdu/sms_message.h"

#include <gammu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace textgate::pdu {
namespace {

// The year is held as two digits and the zone as minutes with a separate sign flag, so this is 3
// May 2024, 14:05:09, three hours ahead of UTC. The checks below convert before they compare,
// because libgammu uses full years and zone seconds.
const SMSTimestamp kStamp{24, 5, 3, 14, 5, 9, 180, false};

// libgammu keeps text as two-byte units closed by a zero unit. The buffer allows four UTF-8 bytes
// per unit, the terminator included, plus one: "Taxi" gets 4 * 5 + 1 = 21 bytes. The returned
// string stops at the first zero byte, so a text with an embedded NUL would come back cut.
std::string fromGammu(const unsigned char* text) {
    std::vector<char> out(4 * (UnicodeLength(text) + 1) + 1);
    EncodeUTF8(out.data(), text);
    return out.data();
}

// No size of the destination is passed on, so the caller must supply a field with room for the
// whole text and its closing zero unit.
void toGammu(unsigned char* dest, const std::string& text) {
    DecodeUTF8(dest, text.c_str(), text.size());
}

std::unique_ptr<GSM_SMSMessage> newGammuMessage() {
    auto sms = std::make_unique<GSM_SMSMessage>();
    GSM_SetDefaultSMSData(sms.get());
    return sms;
}

// The hex text must be valid, since the result of hexToBytes is dereferenced without a check. A
// decoding failure is recorded but does not stop the test, so the message is returned either way.
std::unique_ptr<GSM_SMSMessage> gammuDecode(const std::string& hex) {
    const Octets octets = *hexToBytes(hex);
    auto sms = std::make_unique<GSM_SMSMessage>();
    std::memset(sms.get(), 0, sizeof(GSM_SMSMessage));
    std::size_t end = 0;
    // The last argument tells libgammu that the octets begin with the service-centre address, as
    // the output of encodePdu does.
    const GSM_Error error =
        GSM_DecodePDUFrame(GSM_GetGlobalDebug(), sms.get(), octets.data(), octets.size(), &end, TRUE);
    EXPECT_EQ(error, ERR_NONE) << hex;
    // The decoder must stop exactly at the last octet. This catches a wrong length field or
    // trailing octets even when the fields themselves look right.
    EXPECT_EQ(end, octets.size()) << hex;
    return sms;
}

// libgammu writes its fields at fixed places of a frame; a PDU is those fields in TPDU order.
std::string gammuEncode(GSM_SMSMessage& sms) {
    const GSM_SMSMessageLayout layout = sms.PDU == SMS_Deliver  ? PHONE_SMSDeliver
                                        : sms.PDU == SMS_Submit ? PHONE_SMSSubmit
                                                                : PHONE_SMSStatusReport;
    unsigned char frame[1024] = {};
    int length = 0;
    EXPECT_EQ(GSM_EncodeSMSFrame(GSM_GetGlobalDebug(), &sms, frame, layout, &length, TRUE), ERR_NONE);
    Octets pdu;
    // Appends octets from a fixed offset of the frame. The order of the calls below is therefore
    // the order of the fields in the PDU, whatever their order in the frame.
    auto field = [&](int at, int count) { pdu.insert(pdu.end(), frame + at, frame + at + count); };
    // The first octet of the service-centre address counts the octets after it, so one is added
    // for the length octet itself: 07 means eight octets to copy.
    field(layout.SMSCNumber, frame[layout.SMSCNumber] + 1);
    field(layout.firstbyte, 1);
    // An SMS-DELIVER has no message reference; copying one would shift every later field by an
    // octet.
    if (sms.PDU != SMS_Deliver)
        field(layout.TPMR, 1);
    // Here the length octet counts digits, not octets. Two digits share an octet, rounded up, and
    // the length and type octets come on top: 11 digits give (11 + 1) / 2 + 2 = 8 octets.
    field(layout.Number, (frame[layout.Number] + 1) / 2 + 2);
    if (sms.PDU == SMS_Status_Report) {
        field(layout.SMSCTime, 7);
        field(layout.DateTime, 7);
        field(layout.TPStatus, 1);
        return bytesToHex(pdu);
    }
    field(layout.TPPID, 1);
    field(layout.TPDCS, 1);
    if (sms.PDU == SMS_Deliver)
        field(layout.DateTime, 7);
    // Bits 3 and 4 of the first octet name the validity format. A first octet of 0x11 gives 2, the
    // relative format, whose period is a single octet; when the format says there is no period, no
    // octet may be written.
    if (sms.PDU == SMS_Submit && ((frame[layout.firstbyte] >> 3) & 3) == SMSValidityPeriod::Relative) {
        field(layout.TPVP, 1);
    }
    field(layout.TPUDL, 1);
    // The octet count comes from the end of the frame and not from TP-UDL, because for 7-bit text
    // TP-UDL counts septets.
    field(layout.Text, length - layout.Text);
    return bytesToHex(pdu);
}

// One message content, used in all four directions. The total and number fields matter only when
// the reference is not negative.
struct Part {
    const char* name;
    std::string text;
    bool ucs2;
    int reference;  // -1: a single SMS without a header
    int total;
    int number;
};

// The 153 characters of the last row are the most that fit beside a header: its 6 octets take 48
// bits, one fill bit makes 49, which is 7 septets, and 160 - 7 = 153. References 0x2A and 0xF0
// cover values on both sides of 127.
const Part kParts[] = {
    {"Cyrillic UCS-2",
     "\u041C\u0430\u0448\u0438\u043D\u0430 \u0436\u0434\u0451\u0442, it's "
     "\u00AB\u0431\u0435\u043B\u0430\u044F\u00BB",
     true, -1, 0, 0},
    {"7-bit with escapes and Greek",
     "Car A123 [5] {x} \u20AC10 ~^|\\ \u0394\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E "
     "\u00E9\u00E8\u00C5@$_\u00A1\u00BF",
     false, -1, 0, 0},
    {"UCS-2 with a surrogate pair", "\u0422\u0430\u043A\u0441\u0438 \U0001F695 \u0436\u0434\u0451\u0442",
     true, -1, 0, 0},
    {"UCS-2 part 2 of 3", "\u0432\u0442\u043E\u0440\u0430\u044F \u0447\u0430\u0441\u0442\u044C", true, 0x2A,
     3, 2},
    {"7-bit part 1 of 2", "first part of a long text, cut at a septet boundary", false, 0x07, 2, 1},
    {"7-bit filling 160 septets with its header", std::string(153, 'x'), false, 0xF0, 2, 2},
};

// Builds the one header element without the leading header length octet, which is the form
// setUserDataHeader takes and userDataHeader returns. The row "part 2 of 3" gives 00 03 2A 03 02;
// a single SMS gives an empty header.
Octets concatenationHeader(const Part& p) {
    if (p.reference < 0)
        return {};
    return {0x00, 0x03, std::uint8_t(p.reference), std::uint8_t(p.total), std::uint8_t(p.number)};
}

// Sets only what the submit and deliver types have in common. The other party's address is left to
// the caller, as its setter differs between the two.
void fillOurs(SMSMessage& m, const Part& p) {
    m.setSCAddress(SMSAddress("+79168999100"));
    m.setDataCodingScheme(p.ucs2 ? 0x08 : 0x00);
    m.setUserData(p.text);
    m.setUserDataHeader(concatenationHeader(p));
}

// Takes the other party's number from the same field for both types, so each test has to use
// +79102132435 as destination or originator.
void expectGammuSees(const GSM_SMSMessage& sms, const Part& p) {
    EXPECT_EQ(fromGammu(sms.Text), p.text) << p.name;
    EXPECT_EQ(fromGammu(sms.Number), "+79102132435") << p.name;
    EXPECT_EQ(fromGammu(sms.SMSC.Number), "+79168999100") << p.name;
    EXPECT_EQ(sms.Coding, p.ucs2 ? SMS_Coding_Unicode_No_Compression : SMS_Coding_Default_No_Compression)
        << p.name;
    if (p.reference < 0) {
        EXPECT_EQ(sms.UDH.Type, UDH_NoUDH) << p.name;
    } else {
        EXPECT_EQ(sms.UDH.Type, UDH_ConcatenatedMessages) << p.name;
        EXPECT_EQ(sms.UDH.ID8bit, p.reference) << p.name;
        EXPECT_EQ(sms.UDH.AllParts, p.total) << p.name;
        EXPECT_EQ(sms.UDH.PartNumber, p.number) << p.name;
    }
}

void fillGammu(GSM_SMSMessage& sms, const Part& p) {
    sms.Coding = p.ucs2 ? SMS_Coding_Unicode_No_Compression : SMS_Coding_Default_No_Compression;
    toGammu(sms.Text, p.text);
    // The 12 is the length of the literal, the plus and eleven digits; it has to change together
    // with the number.
    EncodeUnicode(sms.Number, "+79102132435", 12);
    EncodeUnicode(sms.SMSC.Number, "+79168999100", 12);
    if (p.reference >= 0) {
        sms.UDH.Type = UDH_ConcatenatedMessages;
        sms.UDH.ID8bit = p.reference;
        sms.UDH.AllParts = p.total;
        sms.UDH.PartNumber = p.number;
        // Builds the header octets from the fields set above, so it must come after them.
        GSM_EncodeUDHHeader(GSM_GetGlobalDebug(), &sms.UDH);
    }
}

void expectWeSee(const SMSMessage& m, const Part& p) {
    EXPECT_EQ(m.userData(), p.text) << p.name;
    // libgammu puts a message class into the scheme; the alphabet is what matters here.
    EXPECT_EQ((m.dataCodingScheme() >> 2) & 0x03, p.ucs2 ? 2 : 0) << p.name;
    EXPECT_EQ(m.userDataHeader(), concatenationHeader(p)) << p.name;
    // Addresses are compared as SMSAddress values because the number field holds the digits
    // without the plus.
    EXPECT_EQ(m.address(), SMSAddress("+79102132435")) << p.name;
    EXPECT_EQ(m.scAddress(), SMSAddress("+79168999100")) << p.name;
}

TEST(GammuOracle, OurSubmitReadsAsMeant) {
    for (const auto& p : kParts) {
        SMSSubmitMessage m;
        fillOurs(m, p);
        // A new SMS-SUBMIT has this flag on, so it is switched off here to give the check at the
        // end of the loop something to prove.
        m.setRejectDuplicates(false);
        // 255 is the largest value the one-octet reference can hold.
        m.setMessageReference(255);
        m.setStatusReportRequest(true);
        m.setDestinationAddress(SMSAddress("+79102132435"));
        const auto sms = gammuDecode(m.encodePdu());
        EXPECT_EQ(sms->PDU, SMS_Submit) << p.name;
        expectGammuSees(*sms, p);
        EXPECT_EQ(sms->MessageReference, 255) << p.name;
        EXPECT_FALSE(sms->RejectDuplicates) << p.name;
    }
}

TEST(GammuOracle, OurDeliverReadsAsMeant) {
    for (const auto& p : kParts) {
        SMSDeliverMessage m;
        fillOurs(m, p);
        m.setOriginatingAddress(SMSAddress("+79102132435"));
        m.setSCTimestamp(kStamp);
        const auto sms = gammuDecode(m.encodePdu());
        EXPECT_EQ(sms->PDU, SMS_Deliver) << p.name;
        expectGammuSees(*sms, p);
        const GSM_DateTime& t = sms->DateTime;
        // Year 24 must be read as 2024 and 180 minutes as 3 * 3600 seconds. Comparing whole
        // vectors shows all seven values when one of them differs.
        EXPECT_EQ(std::vector<int>({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Timezone}),
                  std::vector<int>({2024, 5, 3, 14, 5, 9, 3 * 3600}))
            << p.name;
    }
}

// libgammu writes the part as the given type; we read it in that type's direction.
template <typename Ours>
SMSMessageRef readTheirs(GSM_SMSMessageType type, const Part& p) {
    auto sms = newGammuMessage();
    sms->PDU = type;
    fillGammu(*sms, p);
    // The fields run from zone and second up to the year, so this is 14:05:09 on 3 May 2024 with a
    // zero zone.
    sms->DateTime = GSM_DateTime{0, 9, 5, 14, 3, 5, 2024};
    sms->MessageReference = 0x33;
    const std::string pdu = gammuEncode(*sms);
    SMSMessageRef m;
    // The direction is needed because the type bits are shared: indicator 1 is an SMS-SUBMIT
    // towards the centre but a submit report from it.
    EXPECT_NO_THROW(m = SMSMessage::decodePdu(pdu, type == SMS_Deliver)) << p.name << " " << pdu;
    // A message of another type is dropped, so the check below fails with the PDU in its output
    // and the caller gets null. Callers test for null only to avoid using it; the failure is
    // already recorded.
    if (m && typeid(*m) != typeid(Ours))
        m.reset();
    EXPECT_NE(m, nullptr) << p.name << " " << pdu;
    if (m)
        expectWeSee(*m, p);
    return m;
}

TEST(GammuOracle, TheirDeliverReadsAsMeant) {
    for (const auto& p : kParts) {
        const auto m = readTheirs<SMSDeliverMessage>(SMS_Deliver, p);
        if (m) {
            EXPECT_EQ(timestampToText(m->scTimestamp()), "03.05.2024 14:05:09") << p.name;
        }
    }
}

TEST(GammuOracle, TheirSubmitReadsAsMeant) {
    for (const auto& p : kParts) {
        const auto m =
            std::dynamic_pointer_cast<SMSSubmitMessage>(readTheirs<SMSSubmitMessage>(SMS_Submit, p));
        if (m) {
            EXPECT_EQ(m->messageReference(), 0x33) << p.name;
        }
    }
}

// Sender names of every length modulo eight septets, the seven-character one included.
TEST(GammuOracle, SenderNamesBothWays) {
    // (libgammu keeps Greek capitals of a name as raw codes, so the names here are Latin.)
    for (const std::string name : {"Taxi", "DORVIK1", "Taxi24h!", "TaxiDorvik1"}) {
        // Four characters take 28 bits, seven take 49 and leave 7 spare bits in 7 octets, eight
        // fill 56 bits exactly, and eleven take 77 bits in 10 octets.
        SMSDeliverMessage ours;
        SMSAddress sender;
        sender.typeOfNumber = SMSAddress::kAlphanumeric;
        sender.number = name;
        ours.setOriginatingAddress(sender);
        ours.setUserData("x");
        EXPECT_EQ(fromGammu(gammuDecode(ours.encodePdu())->Number), name);

        auto theirs = newGammuMessage();
        theirs->PDU = SMS_Deliver;
        // No number type is given to libgammu, which has to work out from the letters that this is
        // a name; our side sets the type by hand.
        toGammu(theirs->Number, name);
        toGammu(theirs->Text, "x");
        theirs->Coding = SMS_Coding_Default_No_Compression;
        const std::string pdu = gammuEncode(*theirs);
        EXPECT_EQ(SMSMessage::decodePdu(pdu, true)->address(), sender) << pdu;
    }
}

// libgammu's frame writer has no status report layout that gives a PDU, so the reverse
// direction is a report as a modem lists it, read by both.
TEST(GammuOracle, StatusReportsReadAlike) {
    SMSStatusReportMessage ours;
    ours.setSCAddress(SMSAddress("+79168999100"));
    ours.setMessageReference(0x9C);
    ours.setRecipientAddress(SMSAddress("+79102132435"));
    ours.setSCTimestamp(kStamp);
    // Differs from the centre's time stamp in minute and second, so exchanging the two times in
    // the PDU would show.
    ours.setDischargeTime(SMSTimestamp{24, 5, 3, 14, 6, 30, 180, false});
    ours.setStatus(0x00);
    const auto sms = gammuDecode(ours.encodePdu());
    EXPECT_EQ(sms->PDU, SMS_Status_Report);
    EXPECT_EQ(sms->MessageReference, 0x9C);
    EXPECT_EQ(sms->DeliveryStatus, 0x00);
    EXPECT_EQ(fromGammu(sms->Number), "+79102132435");
    // libgammu names the centre's time stamp DateTime and the discharge time SMSCTime.
    EXPECT_EQ(sms->DateTime.Minute, 5);
    EXPECT_EQ(sms->SMSCTime.Minute, 6);
    EXPECT_EQ(sms->SMSCTime.Second, 30);

    // In order: service centre, first octet with type 2, reference 0x21, recipient, the centre's
    // time stamp 14:05:09, discharge time 14:06:30 and status 0x46. Digits are stored low nibble
    // first, so 60 03 reads as 06 and 30.
    const std::string listed =
        "07919761989901F0"
        "06"
        "21"
        "0B919701122334F5"
        "42503041509021"
        "42503041600321"
        "46";
    const auto theirs = gammuDecode(listed);
    const auto m = SMSMessage::decodePdu(listed, true);
    const auto* report = dynamic_cast<const SMSStatusReportMessage*>(m.get());
    // A fatal check, because the pointer is used in everything that follows.
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(theirs->PDU, SMS_Status_Report);
    EXPECT_EQ(report->messageReference(), theirs->MessageReference);
    EXPECT_EQ(report->status(), theirs->DeliveryStatus);
    EXPECT_EQ("+" + report->recipientAddress().number, fromGammu(theirs->Number));
    EXPECT_EQ("+" + report->scAddress().number, fromGammu(theirs->SMSC.Number));
    const SMSTimestamp& sc = report->scTimestamp();
    const SMSTimestamp& discharge = report->dischargeTime();
    // Our side is brought to libgammu's units: 2000 is added to the year, and 180 zone minutes
    // become 10800 seconds. The sign flag is not consulted, which holds for this positive zone.
    EXPECT_EQ(std::vector<int>(
                  {2000 + sc.year, sc.month, sc.day, sc.hour, sc.minute, sc.second, sc.timeZoneMinutes * 60}),
              std::vector<int>({theirs->DateTime.Year, theirs->DateTime.Month, theirs->DateTime.Day,
                                theirs->DateTime.Hour, theirs->DateTime.Minute, theirs->DateTime.Second,
                                theirs->DateTime.Timezone}));
    EXPECT_EQ(std::vector<int>({discharge.hour, discharge.minute, discharge.second}),
              std::vector<int>({theirs->SMSCTime.Hour, theirs->SMSCTime.Minute, theirs->SMSCTime.Second}));
    // A fixed value as well, since the comparison above would also pass if both readers were wrong
    // in the same way.
    EXPECT_EQ(report->status(), 0x46);
}

}  // namespace
}  // namespace textgate::pdu
