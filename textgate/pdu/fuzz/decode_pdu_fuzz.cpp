// libFuzzer harness of the PDU decoder: whatever a modem lists, decoding either gives a
// message or throws GsmException, and a decoded message can be dumped, copied and written.
// A third road writes arbitrary text as user data and reads it back.
// Run by hand (see textgate/pdu/CMakeLists.txt), e.g. for ten minutes:
//   build-fuzz/bin/textgate_pdu_fuzz -max_total_time=600 -max_len=400
#include "textgate/pdu/sms_message.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace textgate::pdu;

namespace {

void exercise(const std::string& hex, bool fromServiceCenter) {
    SMSMessageRef m;
    try {
        m = SMSMessage::decodePdu(hex, fromServiceCenter);
    } catch (const GsmException&) {
        return;
    }
    m->describe();
    const SMSMessageRef copy = m->clone();
    (void)m->userDataLength();
    (void)timestampToText(m->scTimestamp());
    (void)concatenationReference(m->userDataHeader());
    try {
        // A message read from garbage may not be writable (too long a text), but writing it
        // must not fail in any other way, and what is written must be hexadecimal.
        const std::string again = copy->encodePdu();
        if (!hexToBytes(again))
            __builtin_trap();
    } catch (const GsmException&) {
    }
}

// Any text, valid UTF-8 or not, written as UCS-2 and as the default alphabet, reads back as
// the writer's own conversion of it: nothing shifts, nothing is lost beyond replacement.
void writeAndRead(const std::string& text) {
    for (const std::uint8_t dcs : {0x00, 0x08}) {
        SMSSubmitMessage m;
        m.setDataCodingScheme(dcs);
        m.setUserData(text);
        std::string pdu;
        try {
            pdu = m.encodePdu();
        } catch (const GsmException&) {
            continue;  // longer than one part
        }
        const std::string back = SMSMessage::decodePdu(pdu, false)->userData();
        const std::string expected =
            dcs == 0 ? decodeGsmAlphabet(encodeGsmAlphabet(text)) : utf16ToUtf8(utf8ToUtf16(text));
        if (back != expected)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first octet picks the direction and whether the rest is the PDU's octets (the deep
    // road), its text as it arrived (the hexadecimal check) or a text to send.
    const bool fromServiceCenter = data[0] & 1;
    if (data[0] & 4) {
        writeAndRead(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else if (data[0] & 2) {
        exercise(std::string(reinterpret_cast<const char*>(data + 1), size - 1), fromServiceCenter);
    } else {
        exercise(bytesToHex(data + 1, size - 1), fromServiceCenter);
    }
    return 0;
}
