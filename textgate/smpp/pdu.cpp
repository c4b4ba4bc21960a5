/*
 * Turns SMPP messages into octets and back, and cuts whole PDUs out of a byte stream. The encoders
 * build a body field by field and pass it to WithHeader, which puts the header in front; the
 * decoders take a body without its header and read the fields in the same order through
 * BodyReader. StreamReader buffers what was received and hands out one PDU per Next call until it
 * needs more. The last functions convert between UTF-8 and the octets of a text field.
 */
#include "textgate/smpp/pdu.h"

#include "textgate/pdu/pdu_codec.h"

namespace textgate::smpp {

namespace {

// Numbers go out with the high octet first; the cast keeps the low eight bits of what was shifted
// down.
void Put32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The text must hold no zero octet of its own, because a reader ends the field at the first one.
void PutCString(std::string& out, std::string_view text) {
    out += text;
    out += '\0';
}

std::uint32_t Get32(std::string_view s, std::size_t at) {
    // The step through an unsigned octet stops sign extension: where char is signed, 0x80 would
    // otherwise widen to 0xFFFFFF80 and spoil the higher octets. The caller makes sure that four
    // octets are there.
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3]));
}

std::string WithHeader(std::uint32_t id, std::uint32_t status, std::uint32_t sequence,
                       std::string_view body) {
    std::string out;
    out.reserve(kHeaderSize + body.size());
    // The length counts the header itself, so a PDU without a body says 16.
    Put32(out, static_cast<std::uint32_t>(kHeaderSize + body.size()));
    Put32(out, id);
    Put32(out, status);
    Put32(out, sequence);
    out += body;
    return out;
}

// Reads fields of a body in order; any read past the end or past a text's limit fails the
// whole decode.
class BodyReader {
  public:
    explicit BodyReader(std::string_view body) : body_(body) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= body_.size(); }

    std::uint8_t octet() {
        if (!ok_ || pos_ >= body_.size())
            return fail();
        return static_cast<std::uint8_t>(body_[pos_++]);
    }
    // A text ended by a zero octet, at most `max` octets with the zero.
    std::string cstring(std::size_t max) {
        if (!ok_)
            return {};
        const std::size_t end = body_.find('\0', pos_);
        // The limit includes the closing zero: a limit of 16 lets through 15 characters.
        if (end == std::string_view::npos || end - pos_ + 1 > max) {
            fail();
            return {};
        }
        std::string s(body_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return s;
    }
    std::string octets(std::size_t n) {
        // The subtraction cannot wrap, since the methods here move the position no further than
        // the end of the body.
        if (!ok_ || body_.size() - pos_ < n) {
            fail();
            return {};
        }
        std::string s(body_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    std::uint16_t u16() {
        // The high octet is read in its own statement because C++ leaves open which side of the |
        // is evaluated first.
        const std::uint16_t hi = octet();
        return static_cast<std::uint16_t>((hi << 8) | octet());
    }

  private:
    // A failure sticks: later reads give zeros or empty text without moving on, so a decoder can
    // read its fields through and ask ok() once at the end.
    std::uint8_t fail() {
        ok_ = false;
        return 0;
    }
    // A view, not a copy, so the body has to outlive the reader.
    std::string_view body_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

const Tlv* ShortMessage::find(std::uint16_t tag) const {
    // The first match wins when a tag is repeated. The pointer leads into tlvs and holds until
    // that vector changes.
    for (const Tlv& t : tlvs)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

std::string EncodeHeaderOnly(std::uint32_t id, std::uint32_t status, std::uint32_t sequence) {
    return WithHeader(id, status, sequence, {});
}

std::string EncodeBind(std::uint32_t id, const Bind& bind, std::uint32_t sequence) {
    std::string body;
    PutCString(body, bind.systemId);
    PutCString(body, bind.password);
    PutCString(body, bind.systemType);
    body += static_cast<char>(bind.interfaceVersion);
    body += static_cast<char>(bind.addrTon);
    body += static_cast<char>(bind.addrNpi);
    PutCString(body, bind.addressRange);
    return WithHeader(id, 0, sequence, body);
}

std::string EncodeShortMessage(std::uint32_t id, const ShortMessage& sm, std::uint32_t sequence) {
    std::string body;
    PutCString(body, sm.serviceType);
    body += static_cast<char>(sm.sourceTon);
    body += static_cast<char>(sm.sourceNpi);
    PutCString(body, sm.sourceAddr);
    body += static_cast<char>(sm.destTon);
    body += static_cast<char>(sm.destNpi);
    PutCString(body, sm.destinationAddr);
    body += static_cast<char>(sm.esmClass);
    body += static_cast<char>(sm.protocolId);
    body += static_cast<char>(sm.priorityFlag);
    PutCString(body, sm.scheduleDeliveryTime);
    PutCString(body, sm.validityPeriod);
    body += static_cast<char>(sm.registeredDelivery);
    body += static_cast<char>(sm.replaceIfPresent);
    body += static_cast<char>(sm.dataCoding);
    body += static_cast<char>(sm.smDefaultMsgId);
    // The length field is one octet, so the text must not exceed 255 octets; SendSubmitSm already
    // refuses more than 254.
    body += static_cast<char>(sm.shortMessage.size());
    body += sm.shortMessage;
    for (const Tlv& t : sm.tlvs) {
        Put16(body, t.tag);
        Put16(body, static_cast<std::uint16_t>(t.value.size()));
        body += t.value;
    }
    return WithHeader(id, 0, sequence, body);
}

std::string EncodeIdResponse(std::uint32_t id, std::uint32_t status, std::uint32_t sequence,
                             std::string_view text) {
    std::string body;
    PutCString(body, text);
    return WithHeader(id, status, sequence, body);
}

std::optional<ShortMessage> DecodeShortMessage(std::string_view body) {
    BodyReader r(body);
    ShortMessage sm;
    sm.serviceType = r.cstring(6);
    sm.sourceTon = r.octet();
    sm.sourceNpi = r.octet();
    sm.sourceAddr = r.cstring(21);
    sm.destTon = r.octet();
    sm.destNpi = r.octet();
    sm.destinationAddr = r.cstring(21);
    sm.esmClass = r.octet();
    sm.protocolId = r.octet();
    sm.priorityFlag = r.octet();
    sm.scheduleDeliveryTime = r.cstring(17);
    sm.validityPeriod = r.cstring(17);
    sm.registeredDelivery = r.octet();
    sm.replaceIfPresent = r.octet();
    sm.dataCoding = r.octet();
    sm.smDefaultMsgId = r.octet();
    const std::uint8_t length = r.octet();
    sm.shortMessage = r.octets(length);
    // What is left after the message text is read as optional parameters. A cut-off one fails the
    // reader, which ends the loop and rejects the whole body.
    while (r.ok() && !r.atEnd()) {
        Tlv t;
        t.tag = r.u16();
        const std::uint16_t n = r.u16();
        t.value = r.octets(n);
        if (r.ok())
            sm.tlvs.push_back(std::move(t));
    }
    if (!r.ok())
        return std::nullopt;
    return sm;
}

std::optional<Bind> DecodeBind(std::string_view body) {
    BodyReader r(body);
    Bind b;
    b.systemId = r.cstring(16);
    b.password = r.cstring(9);
    b.systemType = r.cstring(13);
    b.interfaceVersion = r.octet();
    b.addrTon = r.octet();
    b.addrNpi = r.octet();
    b.addressRange = r.cstring(41);
    if (!r.ok())
        return std::nullopt;
    return b;
}

std::optional<std::string> DecodeIdResponse(std::string_view body) {
    // A response may consist of the header alone, and cstring would fail it for lack of a closing
    // zero.
    if (body.empty())
        return std::string();
    BodyReader r(body);
    std::string id = r.cstring(65);
    if (!r.ok())
        return std::nullopt;
    return id;
}

StreamReader::Result StreamReader::Next(Pdu& pdu) {
    if (buffer_.size() < 4)
        return Result::kNeedMore;
    const std::uint32_t length = Get32(buffer_, 0);
    // The length is judged as soon as its four octets are in, before waiting for the rest, so a
    // wrong one cannot make the buffer grow. The buffer keeps it, and the same answer comes back
    // until Clear.
    if (length < kHeaderSize || length > kMaxPduLength)
        return Result::kBadLength;
    if (buffer_.size() < length)
        return Result::kNeedMore;
    pdu.header.length = length;
    pdu.header.id = Get32(buffer_, 4);
    pdu.header.status = Get32(buffer_, 8);
    pdu.header.sequence = Get32(buffer_, 12);
    pdu.body.assign(buffer_, kHeaderSize, length - kHeaderSize);
    // Removes this PDU alone; the octets behind it may already begin the next one, so callers
    // repeat Next.
    buffer_.erase(0, length);
    return Result::kPdu;
}

std::string Utf8ToUcs2Be(std::string_view text) {
    const std::u16string units = pdu::utf8ToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

std::string Ucs2BeToUtf8(std::string_view octets) {
    std::u16string units;
    units.reserve(octets.size() / 2);
    // An odd octet at the end has no partner and is dropped.
    for (std::size_t i = 0; i + 1 < octets.size(); i += 2)
        units += static_cast<char16_t>((static_cast<std::uint8_t>(octets[i]) << 8) |
                                       static_cast<std::uint8_t>(octets[i + 1]));
    return pdu::utf16ToUtf8(units);
}

std::string Latin1ToUtf8(std::string_view octets) {
    std::string out;
    out.reserve(octets.size());
    for (unsigned char c : octets) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Codes from 0x80 up take two octets: E9 gives C0 | 3 = C3 and 80 | 29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace textgate::smpp
