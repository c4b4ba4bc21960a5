// SMPP 3.4 PDUs as the SMS service speaks them (our own codec): the header, the bodies of
// bind, submit_sm and deliver_sm with their optional parameters, the responses, and the
// assembly of PDUs from a TCP stream that may cut them anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textgate::smpp {

enum CommandId : std::uint32_t {
    kGenericNack = 0x80000000,
    kBindReceiver = 0x00000001,
    kBindTransmitter = 0x00000002,
    kBindTransmitterResp = 0x80000002,
    kQuerySm = 0x00000003,
    kSubmitSm = 0x00000004,
    kSubmitSmResp = 0x80000004,
    kDeliverSm = 0x00000005,
    kDeliverSmResp = 0x80000005,
    kUnbind = 0x00000006,
    kUnbindResp = 0x80000006,
    kBindTransceiver = 0x00000009,
    kBindTransceiverResp = 0x80000009,
    kEnquireLink = 0x00000015,
    kEnquireLinkResp = 0x80000015,
};

enum Status : std::uint32_t {
    kOk = 0,
    kInvalidCommandId = 0x00000003,
    kSystemError = 0x00000008,
    kTemporaryAppError = 0x00000064,
};

enum Tag : std::uint16_t {
    kReceiptedMessageId = 0x001E,
    kMessagePayload = 0x0424,
    kMessageState = 0x0427,
};

constexpr std::size_t kHeaderSize = 16;
// Longer PDUs are refused: nothing the service receives comes near it.
constexpr std::uint32_t kMaxPduLength = 64 * 1024;
constexpr std::uint32_t kMaxSequence = 0x7FFFFFFF;

struct Header {
    std::uint32_t length = 0;
    std::uint32_t id = 0;
    std::uint32_t status = 0;
    std::uint32_t sequence = 0;
};

struct Tlv {
    std::uint16_t tag = 0;
    std::string value;
};

// The body of submit_sm and deliver_sm.
struct ShortMessage {
    std::string serviceType;
    std::uint8_t sourceTon = 0, sourceNpi = 0;
    std::string sourceAddr;
    std::uint8_t destTon = 0, destNpi = 0;
    std::string destinationAddr;
    std::uint8_t esmClass = 0, protocolId = 0, priorityFlag = 0;
    std::string scheduleDeliveryTime, validityPeriod;
    std::uint8_t registeredDelivery = 0, replaceIfPresent = 0, dataCoding = 0, smDefaultMsgId = 0;
    std::string shortMessage;  // octets
    std::vector<Tlv> tlvs;

    const Tlv* find(std::uint16_t tag) const;
};

struct Bind {
    std::string systemId, password, systemType;
    std::uint8_t interfaceVersion = 0x34, addrTon = 0, addrNpi = 0;
    std::string addressRange;
};

// A whole PDU: the header and the raw body.
struct Pdu {
    Header header;
    std::string body;
};

// Encoders give the complete PDU with its header.
std::string EncodeHeaderOnly(std::uint32_t id, std::uint32_t status, std::uint32_t sequence);
std::string EncodeBind(std::uint32_t id, const Bind& bind, std::uint32_t sequence);
std::string EncodeShortMessage(std::uint32_t id, const ShortMessage& sm, std::uint32_t sequence);
// submit_sm_resp, deliver_sm_resp, bind responses: a message or system id after the header.
std::string EncodeIdResponse(std::uint32_t id, std::uint32_t status, std::uint32_t sequence,
                             std::string_view text);

// Decoders of bodies; nothing when the body is malformed (a field runs past the end or a
// text past its SMPP limit).
std::optional<ShortMessage> DecodeShortMessage(std::string_view body);
std::optional<Bind> DecodeBind(std::string_view body);
// The C-octet text at the start of a response body (message_id, system_id). An empty body
// reads as an empty text.
std::optional<std::string> DecodeIdResponse(std::string_view body);

// Cuts PDUs out of the byte stream of one connection.
class StreamReader {
  public:
    enum class Result { kNeedMore, kPdu, kBadLength };
    void Feed(const char* bytes, std::size_t count) { buffer_.append(bytes, count); }
    // The next whole PDU; kBadLength when the next header names a length below 16 or above
    // kMaxPduLength (the connection must close: the stream can no longer be cut).
    Result Next(Pdu& pdu);
    void Clear() { buffer_.clear(); }

  private:
    std::string buffer_;
};

// UTF-8 to UCS-2 big-endian octets and back (UTF-16, a surrogate pair being one character).
std::string Utf8ToUcs2Be(std::string_view text);
std::string Ucs2BeToUtf8(std::string_view octets);
// Single-octet text (the default alphabet read as ISO 8859-1) to UTF-8.
std::string Latin1ToUtf8(std::string_view octets);

}  // namespace textgate::smpp
