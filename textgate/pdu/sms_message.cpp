/*
 * Turns SMS TPDUs from hexadecimal PDU text into message objects and back, and prints them as
 * labelled dumps. decodePdu peeks at the type bits, rewinds the reader and hands it to the
 * constructor of one class, which consumes the fields strictly in wire order. Each encodePdu
 * mirrors the reading constructor of its class, so a field added, moved or resized in one has to
 * change in the other too. User data goes through one shared reader and one shared writer, which
 * take the alphabet from the data coding scheme, so that octet has to be known before them.
 */
#include "textgate/pdu/sms_message.h"

#include <cstdio>

namespace textgate::pdu {

namespace {

// 140 octets is all a TPDU's user data can hold (160 septets of the default alphabet).
constexpr std::size_t kMaxUserDataOctets = 140;

// Bits 2 and 3 of the coding scheme choose the alphabet: 0x00 gives 0 (default, 7 bit), 0x04 gives
// 1 (8-bit data) and 0x08 gives 2 (UCS-2). The other bits are ignored, and the callers treat 3
// like 2 because they test only for 0 and 1.
int alphabetOf(std::uint8_t dcs) {
    return (dcs >> 2) & 0x03;
}

// Septets taken by a header and its own length octet, rounded up so that the text starts on a
// septet boundary. A 5-octet header gives (6 * 8 + 6) / 7 = 7 septets: 48 bits and one fill bit.
std::size_t headerSeptets(std::size_t headerLength) {
    return ((headerLength + 1) * 8 + 6) / 7;
}

// A line for the dumps: the label, then the value.
class Dump {
  public:
    // Without a type: lines to be added to another dump.
    explicit Dump(const char* type = nullptr) {
        text_.reserve(1024);
        if (type != nullptr)
            text_.append(75, '-').append("\nMessage type: ").append(type).push_back('\n');
    }
    // Returns the same object so that calls can be chained; the order of the calls is the order of
    // the output.
    Dump& line(const char* label, const std::string& value) {
        text_.append(label).append(value).push_back('\n');
        return *this;
    }
    Dump& quoted(const char* label, const std::string& value) { return line(label, "'" + value + "'"); }
    Dump& flag(const char* label, bool value) { return line(label, value ? "1" : "0"); }
    Dump& number(const char* label, unsigned value) { return line(label, std::to_string(value)); }
    // At least two digits, so 5 prints as 0x05. The buffer has room for seven characters and the
    // octets passed here need four; snprintf would cut a longer number short.
    Dump& hex(const char* label, unsigned value) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "0x%02x", value);
        return line(label, digits);
    }
    // Takes finished lines as they are; the text has to bring its own line ends, as the output of
    // part() does.
    Dump& lines(const std::string& text) {
        text_.append(text);
        return *this;
    }
    // Closes the dump and moves the text out, which leaves this Dump spent. The returned string is
    // built before the temporary at the head of a describe chain is destroyed.
    std::string done() {
        text_.append(75, '-').append("\n\n");
        return std::move(text_);
    }
    // Leaves out the closing rule, so that the result can go into another dump through lines().
    std::string part() { return std::move(text_); }

  private:
    std::string text_;
};

// The format is a plain octet that setValidityPeriodFormat takes unchecked, so a value outside the
// three known ones still gets a name.
const char* periodFormatName(std::uint8_t format) {
    switch (format) {
        case SMSValidityPeriod::NotPresent:
            return "not present";
        case SMSValidityPeriod::Relative:
            return "relative";
        case SMSValidityPeriod::Absolute:
            return "absolute";
        default:
            return "unknown";
    }
}

// The user data part after TP-UDL; the header is read only when the first octet said so.
void readUserDataPart(PduReader& reader, bool withHeader, std::uint8_t dcs, Octets& header,
                      std::string& text) {
    // TP-UDL counts septets for the default alphabet and octets for the others, and it includes
    // the header.
    std::size_t length = reader.readOctet();
    // The mark belongs before the header: septets are counted from the first user data octet, so
    // text after a header begins on a septet boundary and not simply at the next octet.
    reader.setSeptetMark();
    const int alphabet = alphabetOf(dcs);
    if (withHeader) {
        header = reader.readUserDataHeader();
        // The header's share, in the same unit as TP-UDL. With a 5-octet header, 160 septets leave
        // 160 - 7 = 153 for the text, and 140 octets leave 140 - 6 = 134.
        const std::size_t used = alphabet == 0 ? headerSeptets(header.size()) : header.size() + 1;
        // The type is unsigned, so a header larger than TP-UDL would make the difference wrap to a
        // huge count; 0 is used instead.
        length = length > used ? length - used : 0;
    }
    if (alphabet == 0) {
        text = reader.readString(length);
    } else if (alphabet == 1) {
        // 8-bit data has no character set here: the octets become the bytes of the string
        // unchanged, zeros included.
        const Octets octets = reader.readOctets(length);
        text.assign(octets.begin(), octets.end());
    } else {
        // The length is still in octets here, so 140 stands for 70 UTF-16 units.
        text = reader.readUCS2(length);
    }
}

}  // namespace

std::uint8_t SMSMessage::userDataLength() const {
    // The cast keeps the low eight bits: 300 units would come back as 300 - 256 = 44. Nothing is
    // refused here; writeUserDataPart does that.
    return static_cast<std::uint8_t>(userDataUnits(true));
}

// Converts the text just as writeUserDataPart does, so the count follows the coding scheme in
// force now, not the one in force when the text was set.
std::size_t SMSMessage::userDataUnits(bool withHeader) const {
    const bool header = withHeader && !userDataHeader_.empty();
    if (alphabetOf(dataCodingScheme_) == 0) {
        // Counted on the encoded codes and not on the text's bytes, because one character can need
        // two septets, as the euro sign does in the GSM alphabet.
        return encodeGsmAlphabet(userData_).size() + (header ? headerSeptets(userDataHeader_.size()) : 0);
    }
    // 8-bit data counts its bytes. Otherwise each UTF-16 unit counts two octets, so a character
    // that needs a surrogate pair counts four.
    const std::size_t body =
        alphabetOf(dataCodingScheme_) == 1 ? userData_.size() : 2 * utf16Length(userData_);
    return body + (header ? userDataHeader_.size() + 1 : 0);
}

// The septet count is known before anything is written, the octet count only afterwards, hence the
// two different ways to fill in TP-UDL. A refusal can leave the writer half filled, so the caller
// has to drop it, as the encodePdu methods do with their local writers.
void SMSMessage::writeUserDataPart(PduWriter& writer, bool withHeader) const {
    const bool header = withHeader && !userDataHeader_.empty();
    // TP-UDL is one octet and the network takes no more than 140: a longer text would go out
    // with a wrapped length and be read as garbage, so it is refused here.
    auto refuseBeyondLimit = [](std::size_t octets) {
        if (octets > kMaxUserDataOctets) {
            throw GsmException("user data longer than 140 octets", GsmException::kMalformedPdu);
        }
    };
    if (alphabetOf(dataCodingScheme_) == 0) {
        const Octets codes = encodeGsmAlphabet(userData_);
        const std::size_t septets = codes.size() + (header ? headerSeptets(userDataHeader_.size()) : 0);
        // Septets rounded up to octets: 160 give (1120 + 7) / 8 = 140 and pass, 161 give (1127 +
        // 7) / 8 = 141 and are refused. Checking before the cast below also ensures that the count
        // fits in one octet.
        refuseBeyondLimit((septets * 7 + 7) / 8);
        writer.writeOctet(static_cast<std::uint8_t>(septets));
        // The same place as in readUserDataPart, after TP-UDL and before the header, so that both
        // directions align the text alike.
        writer.setSeptetMark();
        if (header)
            writer.writeUserDataHeader(userDataHeader_);
        writer.writeString(codes);
        return;
    }
    // Octets are counted as they are written: UTF-16 units are known only once converted.
    const std::size_t lengthAt = writer.size();
    // A placeholder that keeps the place of TP-UDL until patchOctet fills in the real count.
    writer.writeOctet(0);
    if (header)
        writer.writeUserDataHeader(userDataHeader_);
    if (alphabetOf(dataCodingScheme_) == 1) {
        writer.writeOctets(reinterpret_cast<const std::uint8_t*>(userData_.data()), userData_.size());
    } else {
        writer.writeUCS2(userData_);
    }
    // The 1 is the TP-UDL octet itself, which does not count. A 5-octet header and 60 UTF-16 units
    // give 6 + 120 = 126.
    const std::size_t octets = writer.size() - lengthAt - 1;
    refuseBeyondLimit(octets);
    writer.patchOctet(lengthAt, static_cast<std::uint8_t>(octets));
}

// Each type value names one TPDU per direction, so the bits alone are ambiguous and the caller has
// to say where the PDU came from. A wrong flag makes another class read the same octets under a
// different layout.
SMSMessageRef SMSMessage::decodePdu(std::string_view hexPdu, bool fromServiceCenter) {
    PduReader reader(hexPdu);
    reader.skipOctets(reader.readOctet());  // the service-centre address, whatever its type
    const std::uint8_t type = reader.read2Bits();
    // Back to the very start, because the constructors read the service-centre address again, this
    // time to keep it.
    reader.rewind();
    if (fromServiceCenter) {
        switch (type) {
            case DeliverOrDeliverReport:
                return std::make_shared<SMSDeliverMessage>(reader);
            case SubmitOrSubmitReport:
                return std::make_shared<SMSSubmitReportMessage>(reader);
            case StatusReportOrCommand:
                return std::make_shared<SMSStatusReportMessage>(reader);
        }
    } else {
        switch (type) {
            case DeliverOrDeliverReport:
                return std::make_shared<SMSDeliverReportMessage>(reader);
            case SubmitOrSubmitReport:
                return std::make_shared<SMSSubmitMessage>(reader);
            case StatusReportOrCommand:
                return std::make_shared<SMSCommandMessage>(reader);
        }
    }
    // Reached only for type value 3, which neither switch handles.
    throw GsmException("unhandled SMS TPDU type", GsmException::kUnhandledTpdu);
}

// ---------------------------------------------------------------------------------------
// SMS-DELIVER

SMSDeliverMessage::SMSDeliverMessage(PduReader& reader) : SMSMessage(DeliverOrDeliverReport) {
    // Every read moves the reader on, so these statements have to stay in wire order. The argument
    // true marks the service-centre address, whose length octet counts octets; decodePdu skips the
    // field by that count.
    scAddress_ = reader.readAddress(true);
    // The first octet is taken from its lowest bits up: type, one flag, two unused bits and three
    // more flags, 2 + 1 + 2 + 1 + 1 + 1 = 8 bits.
    messageType_ = reader.read2Bits();
    moreMessagesToSend_ = reader.readBit();
    // Read only to get past them; the values are dropped and encodePdu writes 0.
    reader.read2Bits();
    statusReportIndication_ = reader.readBit();
    // Needed only until the user data is read. Afterwards a non-empty userDataHeader_ stands for
    // the flag.
    const bool withHeader = reader.readBit();
    replyPath_ = reader.readBit();
    originatingAddress_ = reader.readAddress();
    protocolIdentifier_ = reader.readOctet();
    dataCodingScheme_ = reader.readOctet();
    scTimestamp_ = reader.readTimestamp();
    readUserDataPart(reader, withHeader, dataCodingScheme_, userDataHeader_, userData_);
}

std::string SMSDeliverMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    writer.writeBit(moreMessagesToSend_);
    writer.write2Bits(0);
    writer.writeBit(statusReportIndication_);
    // Derived from the header and not stored. writeUserDataPart tests for an empty header too, so
    // the flag and the octets that follow agree.
    writer.writeBit(!userDataHeader_.empty());
    writer.writeBit(replyPath_);
    writer.writeAddress(originatingAddress_);
    writer.writeOctet(protocolIdentifier_);
    writer.writeOctet(dataCodingScheme_);
    writer.writeTimestamp(scTimestamp_);
    writeUserDataPart(writer, true);
    return writer.toHex();
}

// The length is worked out anew from the text and the header, so for a decoded message it need not
// equal the octet received. A text beyond the limit of encodePdu is still printed.
std::string SMSDeliverMessage::describe() const {
    return Dump("SMS-DELIVER")
        .quoted("SC address: ", scAddress_.number)
        .flag("More messages to send: ", moreMessagesToSend_)
        .flag("Reply path: ", replyPath_)
        .flag("User data header indicator: ", !userDataHeader_.empty())
        .flag("Status report indication: ", statusReportIndication_)
        .quoted("Originating address: ", originatingAddress_.number)
        .hex("Protocol identifier: ", protocolIdentifier_)
        .line("Data coding scheme: ", dcsDescription(dataCodingScheme_))
        .line("SC timestamp: ", timestampDescription(scTimestamp_))
        .number("User data length: ", userDataLength())
        .line("User data header: 0x", bytesToHex(userDataHeader_))
        .quoted("User data: ", userData_)
        .done();
}

// Copies through the concrete type, so a caller who holds only an SMSMessageRef gets the derived
// fields as well.
SMSMessageRef SMSDeliverMessage::clone() const {
    return std::make_shared<SMSDeliverMessage>(*this);
}

// ---------------------------------------------------------------------------------------
// SMS-SUBMIT

SMSSubmitMessage::SMSSubmitMessage() : SMSMessage(SubmitOrSubmitReport) {
    // In the range that holds 168, a relative period counts days as the value minus 166, so this
    // is 168 - 166 = 2 days.
    validityPeriod_.format = SMSValidityPeriod::Relative;
    validityPeriod_.relative = 168;
}

// The two-day period of the default constructor does not apply here; the period and the flags come
// from the PDU.
SMSSubmitMessage::SMSSubmitMessage(PduReader& reader) : SMSMessage(SubmitOrSubmitReport) {
    scAddress_ = reader.readAddress(true);
    messageType_ = reader.read2Bits();
    rejectDuplicates_ = reader.readBit();
    // The format stands in the first octet but the period only follows the coding scheme. It is
    // kept until then because it decides which form the period has and how many octets it takes.
    const std::uint8_t periodFormat = reader.read2Bits();
    statusReportRequest_ = reader.readBit();
    const bool withHeader = reader.readBit();
    replyPath_ = reader.readBit();
    messageReference_ = reader.readOctet();
    destinationAddress_ = reader.readAddress();
    protocolIdentifier_ = reader.readOctet();
    dataCodingScheme_ = reader.readOctet();
    validityPeriod_ = reader.readTimePeriod(periodFormat);
    readUserDataPart(reader, withHeader, dataCodingScheme_, userDataHeader_, userData_);
}

std::string SMSSubmitMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    writer.writeBit(rejectDuplicates_);
    // Taken from the same object as the period written below, so the announced format and the form
    // of the field agree.
    writer.write2Bits(validityPeriod_.format);
    writer.writeBit(statusReportRequest_);
    writer.writeBit(!userDataHeader_.empty());
    writer.writeBit(replyPath_);
    writer.writeOctet(messageReference_);
    writer.writeAddress(destinationAddress_);
    writer.writeOctet(protocolIdentifier_);
    writer.writeOctet(dataCodingScheme_);
    writer.writeTimePeriod(validityPeriod_);
    writeUserDataPart(writer, true);
    return writer.toHex();
}

std::string SMSSubmitMessage::describe() const {
    return Dump("SMS-SUBMIT")
        .quoted("SC address: ", scAddress_.number)
        .flag("Reject duplicates: ", rejectDuplicates_)
        .line("Validity period format: ", periodFormatName(validityPeriod_.format))
        .flag("Reply path: ", replyPath_)
        .flag("User data header indicator: ", !userDataHeader_.empty())
        .flag("Status report request: ", statusReportRequest_)
        .number("Message reference: ", messageReference_)
        .quoted("Destination address: ", destinationAddress_.number)
        .hex("Protocol identifier: ", protocolIdentifier_)
        .line("Data coding scheme: ", dcsDescription(dataCodingScheme_))
        .line("Validity period: ", validityPeriodDescription(validityPeriod_))
        .number("User data length: ", userDataLength())
        .line("User data header: 0x", bytesToHex(userDataHeader_))
        .quoted("User data: ", userData_)
        .done();
}

SMSMessageRef SMSSubmitMessage::clone() const {
    return std::make_shared<SMSSubmitMessage>(*this);
}

// ---------------------------------------------------------------------------------------
// SMS-STATUS-REPORT

SMSStatusReportMessage::SMSStatusReportMessage(PduReader& reader) : SMSMessage(StatusReportOrCommand) {
    scAddress_ = reader.readAddress(true);
    messageType_ = reader.read2Bits();
    moreMessagesToSend_ = reader.readBit();
    reader.read2Bits();
    // The sixth and last bit used from the first octet, after 2 + 1 + 2; no member holds the upper
    // two.
    statusReportQualifier_ = reader.readBit();
    messageReference_ = reader.readOctet();
    recipientAddress_ = reader.readAddress();
    // Two time stamps of the same form follow each other, and only their order tells them apart.
    scTimestamp_ = reader.readTimestamp();
    dischargeTime_ = reader.readTimestamp();
    // Reading ends with the status, so octets after it are neither kept nor written back by
    // encodePdu.
    status_ = reader.readOctet();
}

std::string SMSStatusReportMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    writer.writeBit(moreMessagesToSend_);
    writer.write2Bits(0);
    writer.writeBit(statusReportQualifier_);
    writer.writeOctet(messageReference_);
    writer.writeAddress(recipientAddress_);
    writer.writeTimestamp(scTimestamp_);
    writer.writeTimestamp(dischargeTime_);
    writer.writeOctet(status_);
    return writer.toHex();
}

std::string SMSStatusReportMessage::describe() const {
    // Formatted here and not by Dump::hex, because the same line also carries the description in
    // quotes. Two digits and the terminator need three of the eight bytes.
    char status[8];
    std::snprintf(status, sizeof status, "%02x", status_);
    return Dump("SMS-STATUS-REPORT")
        .quoted("SC address: ", scAddress_.number)
        .flag("More messages to send: ", moreMessagesToSend_)
        .flag("Status report qualifier: ", statusReportQualifier_)
        .number("Message reference: ", messageReference_)
        .quoted("Recipient address: ", recipientAddress_.number)
        .line("SC timestamp: ", timestampDescription(scTimestamp_))
        .line("Discharge time: ", timestampDescription(dischargeTime_))
        .line("Status: 0x", std::string(status) + " '" + statusDescription(status_) + "'")
        .done();
}

SMSMessageRef SMSStatusReportMessage::clone() const {
    return std::make_shared<SMSStatusReportMessage>(*this);
}

// ---------------------------------------------------------------------------------------
// SMS-COMMAND

SMSCommandMessage::SMSCommandMessage(PduReader& reader) : SMSMessage(StatusReportOrCommand) {
    scAddress_ = reader.readAddress(true);
    messageType_ = reader.read2Bits();
    // Three unused bits between the type and the flag; encodePdu writes them as 0.
    reader.readInteger(3);
    statusReportRequest_ = reader.readBit();
    messageReference_ = reader.readOctet();
    protocolIdentifier_ = reader.readOctet();
    commandType_ = reader.readOctet();
    messageNumber_ = reader.readOctet();
    destinationAddress_ = reader.readAddress();
    // One octet, so up to 255 octets can be read here, while encodePdu accepts no more than 157.
    const std::size_t length = reader.readOctet();
    commandData_ = reader.readOctets(length);
}

std::string SMSCommandMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    writer.writeInteger(0, 3);
    writer.writeBit(statusReportRequest_);
    writer.writeOctet(messageReference_);
    writer.writeOctet(protocolIdentifier_);
    writer.writeOctet(commandType_);
    writer.writeOctet(messageNumber_);
    writer.writeAddress(destinationAddress_);
    // TP-CDL is one octet, and the network carries at most 157 octets of command data.
    if (commandData_.size() > 157)
        throw GsmException("command data longer than 157 octets", GsmException::kMalformedPdu);
    writer.writeOctet(static_cast<std::uint8_t>(commandData_.size()));
    writer.writeOctets(commandData_);
    return writer.toHex();
}

// The command data is printed byte for byte as characters, so binary data can put control
// characters into the dump.
std::string SMSCommandMessage::describe() const {
    return Dump("SMS-COMMAND")
        .quoted("SC address: ", scAddress_.number)
        .number("Message reference: ", messageReference_)
        .flag("Status report request: ", statusReportRequest_)
        .hex("Protocol identifier: ", protocolIdentifier_)
        .hex("Command type: ", commandType_)
        .number("Message number: ", messageNumber_)
        .quoted("Destination address: ", destinationAddress_.number)
        .number("Command data length: ", static_cast<unsigned>(commandData_.size()))
        .quoted("Command data: ", std::string(commandData_.begin(), commandData_.end()))
        .done();
}

SMSMessageRef SMSCommandMessage::clone() const {
    return std::make_shared<SMSCommandMessage>(*this);
}

// ---------------------------------------------------------------------------------------
// The two report types

void SMSReportMessage::setUserData(std::string text) {
    // The override ties the presence bit to the value, also for calls through the base class. Even
    // an empty text marks the field as present, and encodePdu then writes a TP-UDL of 0.
    SMSMessage::setUserData(std::move(text));
    userDataLengthPresent_ = true;
}

void SMSReportMessage::setUserDataHeader(Octets header) {
    SMSMessage::setUserDataHeader(std::move(header));
    userDataLengthPresent_ = true;
}

// Without the presence bit the octet would not be written, and readParameters would later take the
// text for the default alphabet.
void SMSReportMessage::setDataCodingScheme(std::uint8_t dcs) {
    SMSMessage::setDataCodingScheme(dcs);
    dataCodingSchemePresent_ = true;
}

// One bit for each optional field. A report with a coding scheme and a text but no protocol
// identifier gives 0x02 | 0x04 = 0x06.
std::uint8_t SMSReportMessage::parameterIndicator() const {
    return static_cast<std::uint8_t>((protocolIdentifierPresent_ ? 0x01 : 0) |
                                     (dataCodingSchemePresent_ ? 0x02 : 0) |
                                     (userDataLengthPresent_ ? 0x04 : 0));
}

// The fields follow in the order of their bits, and an absent one takes no octets. Higher
// indicator bits are ignored, and parameterIndicator gives them back as 0.
void SMSReportMessage::readParameters(PduReader& reader, std::uint8_t indicator) {
    protocolIdentifierPresent_ = indicator & 0x01;
    dataCodingSchemePresent_ = indicator & 0x02;
    userDataLengthPresent_ = indicator & 0x04;
    if (protocolIdentifierPresent_)
        protocolIdentifier_ = reader.readOctet();
    // Has to come before the user data, whose alphabet it selects. When it is absent, the coding
    // scheme of a new report stays 0 and the text is read as septets.
    if (dataCodingSchemePresent_)
        dataCodingScheme_ = reader.readOctet();
    if (userDataLengthPresent_)
        readUserDataPart(reader, false, dataCodingScheme_, userDataHeader_, userData_);
}

// Tests the same flags as parameterIndicator, whose octet the caller has to write first. A field
// written without its bit would be read as the next one.
void SMSReportMessage::writeParameters(PduWriter& writer) const {
    if (protocolIdentifierPresent_)
        writer.writeOctet(protocolIdentifier_);
    if (dataCodingSchemePresent_)
        writer.writeOctet(dataCodingScheme_);
    if (userDataLengthPresent_)
        writeUserDataPart(writer, false);
}

// The length leaves out the header, matching the false that writeParameters passes. Values are
// listed even when their fields are absent, so the three flags tell whether a 0x00 was really part
// of the report.
std::string SMSReportMessage::describeParameters() const {
    return Dump()
        .flag("Protocol identifier present: ", protocolIdentifierPresent_)
        .flag("Data coding scheme present: ", dataCodingSchemePresent_)
        .flag("User data length present: ", userDataLengthPresent_)
        .hex("Protocol identifier: ", protocolIdentifier_)
        .line("Data coding scheme: ", dcsDescription(dataCodingScheme_))
        .number("User data length: ", static_cast<unsigned>(userDataUnits(false)))
        .quoted("User data: ", userData_)
        .part();
}

SMSDeliverReportMessage::SMSDeliverReportMessage(PduReader& reader)
    : SMSReportMessage(DeliverOrDeliverReport) {
    scAddress_ = reader.readAddress(true);
    messageType_ = reader.read2Bits();
    // Only the two type bits of the first octet are used; the indicator starts at the next octet.
    reader.alignOctet();
    readParameters(reader, reader.readOctet());
}

std::string SMSDeliverReportMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    // Completes the first octet after its two type bits, so that the indicator begins on an octet
    // boundary.
    writer.alignOctet();
    writer.writeOctet(parameterIndicator());
    writeParameters(writer);
    return writer.toHex();
}

std::string SMSDeliverReportMessage::describe() const {
    return Dump("SMS-DELIVER-REPORT")
        .quoted("SC address: ", scAddress_.number)
        .lines(describeParameters())
        .done();
}

SMSMessageRef SMSDeliverReportMessage::clone() const {
    return std::make_shared<SMSDeliverReportMessage>(*this);
}

// The parameter indicator comes before the time stamp, as modems send it.
SMSSubmitReportMessage::SMSSubmitReportMessage(PduReader& reader) : SMSReportMessage(SubmitOrSubmitReport) {
    scAddress_ = reader.readAddress(true);
    messageType_ = reader.read2Bits();
    reader.alignOctet();
    // Held back because the time stamp stands between the indicator and the fields it announces.
    const std::uint8_t indicator = reader.readOctet();
    scTimestamp_ = reader.readTimestamp();
    readParameters(reader, indicator);
}

std::string SMSSubmitReportMessage::encodePdu() const {
    PduWriter writer;
    writer.writeAddress(scAddress_, true);
    writer.write2Bits(messageType_);
    writer.alignOctet();
    writer.writeOctet(parameterIndicator());
    // Has to stay between the indicator and the parameters, where the reading constructor expects
    // it.
    writer.writeTimestamp(scTimestamp_);
    writeParameters(writer);
    return writer.toHex();
}

std::string SMSSubmitReportMessage::describe() const {
    return Dump("SMS-SUBMIT-REPORT")
        .quoted("SC address: ", scAddress_.number)
        .line("SC timestamp: ", timestampDescription(scTimestamp_))
        .lines(describeParameters())
        .done();
}

SMSMessageRef SMSSubmitReportMessage::clone() const {
    return std::make_shared<SMSSubmitReportMessage>(*this);
}

}  // namespace textgate::pdu
