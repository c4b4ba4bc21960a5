// The six SMS TPDU types, each read from and written to the hexadecimal PDU text that
// modems and gateways use in PDU mode (service-centre address field first).
#pragma once

#include "textgate/pdu/pdu_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace textgate::pdu {

class SMSMessage;
using SMSMessageRef = std::shared_ptr<SMSMessage>;

// Holds what the message types share: service-centre address, type bits, coding scheme, header and
// text. Subclasses add their own fields and the wire order. An object is either built empty and
// filled through setters or read from a PDU; encodePdu is const and can be repeated after further
// changes.
class SMSMessage {
  public:
    // The values are the two type bits as they stand in the PDU. Value 3 has no entry, and
    // decodePdu throws for it.
    enum MessageType : std::uint8_t {
        // Towards the service centre: SMS-DELIVER-REPORT, SMS-SUBMIT, SMS-COMMAND;
        // from it: SMS-DELIVER, SMS-SUBMIT-REPORT, SMS-STATUS-REPORT.
        DeliverOrDeliverReport = 0,
        SubmitOrSubmitReport = 1,
        StatusReportOrCommand = 2,
    };

    virtual ~SMSMessage() = default;

    // The message in the class that its type indicator and direction name. Throws
    // GsmException for bad text, a truncated PDU, an unsupported validity period format or
    // a type the direction does not carry; nothing half-read is ever returned.
    static SMSMessageRef decodePdu(std::string_view hexPdu, bool fromServiceCenter);

    // The setters check no lengths, so the limits show up here: GsmException for user data beyond
    // 140 octets or command data beyond 157.
    virtual std::string encodePdu() const = 0;
    virtual std::string describe() const = 0;
    // The result has the same concrete type as the original, which a copy made through the base
    // could not give.
    virtual SMSMessageRef clone() const = 0;

    // SMS-SUBMIT and SMS-COMMAND have no such time stamp and keep this default; the other types
    // override it.
    virtual SMSTimestamp scTimestamp() const { return {}; }
    // The other party: the originator for SMS-DELIVER, the destination for SMS-SUBMIT and
    // SMS-COMMAND, the recipient for SMS-STATUS-REPORT. The two report types keep this default.
    virtual SMSAddress address() const { return {}; }
    // Virtual because the report types also have to record that the field is present. The text is
    // converted only on encoding, under the coding scheme set by then, so the two setters can be
    // called in either order.
    virtual void setUserData(std::string text) { userData_ = std::move(text); }
    virtual const std::string& userData() const { return userData_; }
    // Expects the header without its length octet. An empty header means that there is none.
    virtual void setUserDataHeader(Octets header) { userDataHeader_ = std::move(header); }
    virtual const Octets& userDataHeader() const { return userDataHeader_; }
    virtual std::uint8_t dataCodingScheme() const { return dataCodingScheme_; }
    // Changes how the text will be encoded and counted; the stored text itself is not converted.
    virtual void setDataCodingScheme(std::uint8_t dcs) { dataCodingScheme_ = dcs; }

    const SMSAddress& scAddress() const { return scAddress_; }
    void setSCAddress(SMSAddress address) { scAddress_ = std::move(address); }
    // Not enough to tell the class: 0, for example, stands for both SMS-DELIVER and
    // SMS-DELIVER-REPORT.
    std::uint8_t messageType() const { return messageType_; }

    // TP-UDL for the current text, header and coding scheme: septets with the default
    // alphabet, octets with the others (UCS-2 counts two per UTF-16 unit).
    std::uint8_t userDataLength() const;

  protected:
    explicit SMSMessage(std::uint8_t messageType) : messageType_(messageType) {}
    // Protected, so that code outside cannot copy-construct from the base; clone() goes through
    // the derived type and keeps its fields.
    SMSMessage(const SMSMessage&) = default;

    // TP-UDL unclipped, with or without the header counted.
    std::size_t userDataUnits(bool withHeader) const;
    // TP-UDL and the user data; throws GsmException when it exceeds 140 octets.
    void writeUserDataPart(PduWriter& writer, bool withHeader) const;

    SMSAddress scAddress_;
    // Starts with the constructor's value; the reading constructors replace it with the bits found
    // in the PDU, and encodePdu writes it back.
    std::uint8_t messageType_;
    // 0 selects the default 7-bit alphabet.
    std::uint8_t dataCodingScheme_ = 0;
    // Kept without its length octet, which is why the octet counts use size() + 1.
    Octets userDataHeader_;
    // Text for the default alphabet and UCS-2, converted on the way in and out; plain bytes for
    // 8-bit data.
    std::string userData_;
};

inline SMSMessageRef decodePdu(std::string_view hexPdu, bool fromServiceCenter) {
    return SMSMessage::decodePdu(hexPdu, fromServiceCenter);
}

// Travels from the service centre, so address() is the sender. The header indicator has no setter:
// it follows from whether a header is set.
class SMSDeliverMessage : public SMSMessage {
  public:
    SMSDeliverMessage() : SMSMessage(DeliverOrDeliverReport) {}
    explicit SMSDeliverMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
    SMSTimestamp scTimestamp() const override { return scTimestamp_; }
    SMSAddress address() const override { return originatingAddress_; }

    void setMoreMessagesToSend(bool value) { moreMessagesToSend_ = value; }
    void setStatusReportIndication(bool value) { statusReportIndication_ = value; }
    void setReplyPath(bool value) { replyPath_ = value; }
    const SMSAddress& originatingAddress() const { return originatingAddress_; }
    void setOriginatingAddress(SMSAddress value) { originatingAddress_ = std::move(value); }
    std::uint8_t protocolIdentifier() const { return protocolIdentifier_; }
    void setProtocolIdentifier(std::uint8_t value) { protocolIdentifier_ = value; }
    void setSCTimestamp(const SMSTimestamp& value) { scTimestamp_ = value; }

  private:
    bool moreMessagesToSend_ = false;
    bool statusReportIndication_ = false;
    bool replyPath_ = false;
    SMSAddress originatingAddress_;
    std::uint8_t protocolIdentifier_ = 0;
    // Has a fixed place in the PDU, so encodePdu writes it even when it was never set.
    SMSTimestamp scTimestamp_;
};

// Travels towards the service centre, so address() is the destination. In a PDU the period's
// format and the period itself stand apart, but here both live in validityPeriod_.
class SMSSubmitMessage : public SMSMessage {
  public:
    // Reject duplicates, a relative validity period of two days, everything else zero.
    SMSSubmitMessage();
    explicit SMSSubmitMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
    SMSAddress address() const override { return destinationAddress_; }

    void setRejectDuplicates(bool value) { rejectDuplicates_ = value; }
    // The first octet's format and the period's own are one value: setting either sets both.
    std::uint8_t validityPeriodFormat() const { return validityPeriod_.format; }
    // Changes the format alone. The relative value stays, 168 in a default-built message, so a
    // switch to an absolute period also needs the period itself set.
    void setValidityPeriodFormat(std::uint8_t format) { validityPeriod_.format = format; }
    const SMSValidityPeriod& validityPeriod() const { return validityPeriod_; }
    void setValidityPeriod(const SMSValidityPeriod& value) { validityPeriod_ = value; }
    void setStatusReportRequest(bool value) { statusReportRequest_ = value; }
    void setReplyPath(bool value) { replyPath_ = value; }
    std::uint8_t messageReference() const { return messageReference_; }
    void setMessageReference(std::uint8_t value) { messageReference_ = value; }
    const SMSAddress& destinationAddress() const { return destinationAddress_; }
    void setDestinationAddress(SMSAddress value) { destinationAddress_ = std::move(value); }
    std::uint8_t protocolIdentifier() const { return protocolIdentifier_; }
    void setProtocolIdentifier(std::uint8_t value) { protocolIdentifier_ = value; }

  private:
    // Applies to default-built messages; the reading constructor replaces it with the bit from the
    // PDU.
    bool rejectDuplicates_ = true;
    bool statusReportRequest_ = false;
    bool replyPath_ = false;
    // One octet, so there are only 256 different references. A status report repeats the reference
    // of the message it is about.
    std::uint8_t messageReference_ = 0;
    SMSAddress destinationAddress_;
    std::uint8_t protocolIdentifier_ = 0;
    SMSValidityPeriod validityPeriod_;
};

// Reports what became of an earlier message. It has no user data: the inherited text, header and
// coding scheme can be set, but encodePdu and describe do not use them.
class SMSStatusReportMessage : public SMSMessage {
  public:
    SMSStatusReportMessage() : SMSMessage(StatusReportOrCommand) {}
    explicit SMSStatusReportMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
    SMSTimestamp scTimestamp() const override { return scTimestamp_; }
    SMSAddress address() const override { return recipientAddress_; }

    void setMoreMessagesToSend(bool value) { moreMessagesToSend_ = value; }
    void setStatusReportQualifier(bool value) { statusReportQualifier_ = value; }
    std::uint8_t messageReference() const { return messageReference_; }
    void setMessageReference(std::uint8_t value) { messageReference_ = value; }
    const SMSAddress& recipientAddress() const { return recipientAddress_; }
    void setRecipientAddress(SMSAddress value) { recipientAddress_ = std::move(value); }
    void setSCTimestamp(const SMSTimestamp& value) { scTimestamp_ = value; }
    const SMSTimestamp& dischargeTime() const { return dischargeTime_; }
    void setDischargeTime(const SMSTimestamp& value) { dischargeTime_ = value; }
    std::uint8_t status() const { return status_; }
    void setStatus(std::uint8_t value) { status_ = value; }

  private:
    bool moreMessagesToSend_ = false;
    bool statusReportQualifier_ = false;
    std::uint8_t messageReference_ = 0;
    SMSAddress recipientAddress_;
    SMSTimestamp scTimestamp_;
    // Has the same type as scTimestamp_ and follows it directly in the PDU, so the compiler would
    // not notice if the two were swapped.
    SMSTimestamp dischargeTime_;
    // Kept as the raw octet; describe() adds the wording through statusDescription.
    std::uint8_t status_ = 0;
};

// Carries an instruction for the service centre and not a text. Its payload is commandData_; the
// inherited user data is not written.
class SMSCommandMessage : public SMSMessage {
  public:
    SMSCommandMessage() : SMSMessage(StatusReportOrCommand) {}
    explicit SMSCommandMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
    SMSAddress address() const override { return destinationAddress_; }

    void setStatusReportRequest(bool value) { statusReportRequest_ = value; }
    std::uint8_t messageReference() const { return messageReference_; }
    void setMessageReference(std::uint8_t value) { messageReference_ = value; }
    std::uint8_t protocolIdentifier() const { return protocolIdentifier_; }
    void setProtocolIdentifier(std::uint8_t value) { protocolIdentifier_ = value; }
    void setCommandType(std::uint8_t value) { commandType_ = value; }
    void setMessageNumber(std::uint8_t value) { messageNumber_ = value; }
    const SMSAddress& destinationAddress() const { return destinationAddress_; }
    void setDestinationAddress(SMSAddress value) { destinationAddress_ = std::move(value); }
    // Takes any length; encodePdu is where more than 157 octets are refused.
    void setCommandData(Octets value) { commandData_ = std::move(value); }

  private:
    bool statusReportRequest_ = false;
    std::uint8_t messageReference_ = 0;
    std::uint8_t protocolIdentifier_ = 0;
    std::uint8_t commandType_ = 0;
    // The message that the command is about, whereas messageReference_ numbers the command itself.
    std::uint8_t messageNumber_ = 0;
    SMSAddress destinationAddress_;
    Octets commandData_;
};

// What the two report types share: the parameter indicator and what it announces.
class SMSReportMessage : public SMSMessage {
  public:
    void setUserData(std::string text) override;
    void setUserDataHeader(Octets header) override;
    void setDataCodingScheme(std::uint8_t dcs) override;

    // Separate from the value: setProtocolIdentifier alone does not get the octet written, unlike
    // the setters for the text and the coding scheme, which set their own flags.
    void setProtocolIdentifierPresent(bool value) { protocolIdentifierPresent_ = value; }
    bool dataCodingSchemePresent() const { return dataCodingSchemePresent_; }
    bool userDataLengthPresent() const { return userDataLengthPresent_; }
    std::uint8_t protocolIdentifier() const { return protocolIdentifier_; }
    void setProtocolIdentifier(std::uint8_t value) { protocolIdentifier_ = value; }

  protected:
    explicit SMSReportMessage(std::uint8_t messageType) : SMSMessage(messageType) {}
    std::uint8_t parameterIndicator() const;
    // What the parameter indicator announces, after it.
    void readParameters(PduReader& reader, std::uint8_t indicator);
    void writeParameters(PduWriter& writer) const;
    // Lines without a head or closing rule, meant to be placed inside the dump of a derived class.
    std::string describeParameters() const;

    // These three flags decide both the indicator's bits and which fields are written after it, so
    // the two stay in step.
    bool protocolIdentifierPresent_ = false;
    bool dataCodingSchemePresent_ = false;
    bool userDataLengthPresent_ = false;
    std::uint8_t protocolIdentifier_ = 0;
};

// Has no fields of its own: after the type octet come the indicator and the shared parameters.
class SMSDeliverReportMessage : public SMSReportMessage {
  public:
    SMSDeliverReportMessage() : SMSReportMessage(DeliverOrDeliverReport) {}
    explicit SMSDeliverReportMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
};

// Adds the service-centre time stamp to the shared parameters, which is why its reading
// constructor fetches the indicator itself before calling readParameters.
class SMSSubmitReportMessage : public SMSReportMessage {
  public:
    SMSSubmitReportMessage() : SMSReportMessage(SubmitOrSubmitReport) {}
    explicit SMSSubmitReportMessage(PduReader& reader);

    std::string encodePdu() const override;
    std::string describe() const override;
    SMSMessageRef clone() const override;
    SMSTimestamp scTimestamp() const override { return scTimestamp_; }
    void setSCTimestamp(const SMSTimestamp& value) { scTimestamp_ = value; }

  private:
    SMSTimestamp scTimestamp_;
};

}  // namespace textgate::pdu
