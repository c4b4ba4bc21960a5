/*
 * Runs one SMPP client session with an SMS centre. InitDevice queues a bind and connects;
 * SendCommandToSMPP then walks the shared Commands queue and sends what the login state and the
 * window allow. RecvData feeds the stream reader and passes PDUs to HandlePdu, which matches
 * responses to sent commands by sequence number and queues its own replies on the same list.
 * QueueLock guards that list. A command awaiting a response stays there as kSent until it is
 * answered or a reconnect empties the queue.
 */
#include "textgate/smpp/smpp_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "textgate/device/sms_calls.h"
#include "textgate/device/tcp_link.h"
#include "textgate/pdu/pdu_codec.h"

namespace textgate {

namespace {

// With the closing zero this makes the 21 octets that an address field may take.
constexpr std::size_t kMaxAddress = 20;

// The steady clock does not jump when the system time is changed, so differences between two
// readings are real waiting times.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A field of a receipt's text ("id:123 sub:001 ... stat:DELIVRD ..."); empty when absent.
std::string ReceiptField(const std::string& text, std::string_view name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string::npos) {
        // A hit counts at the start of the text or after a space. Looking for "id:" in "xid:1
        // id:7" therefore skips the first hit and gives 7. The value runs to the next space or to
        // the end of the text.
        if (at == 0 || text[at - 1] == ' ') {
            const std::size_t begin = at + name.size();
            const std::size_t end = text.find(' ', begin);
            return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
        at += name.size();
    }
    return {};
}

}  // namespace

k_smpp_server::~k_smpp_server() {
    // The exchange takes the descriptor and leaves -1 in one step, so two callers cannot both
    // close the same number.
    if (const int fd = socket_.exchange(-1); fd >= 0)
        ::close(fd);
}

std::uint32_t k_smpp_server::NextSequence() {
    // After 0x7FFFFFFF the numbers start again at 1; zero is not handed out.
    lastSequence_ = lastSequence_ >= smpp::kMaxSequence ? 1 : lastSequence_ + 1;
    return lastSequence_;
}

void k_smpp_server::DeviceLogLine(std::string_view text, bool always) {
    if (!row.DataLog && !always)
        return;
    DeviceLog.Write(sk::LogTimeStamp() + std::string(text) + "\r\n");
}

bool k_smpp_server::StartThread() {
    // Cleared before the thread starts, so a login left from an earlier run cannot let SMS out
    // before the new bind is accepted.
    LoggedIn = false;
    if (!k_textgate_base_class::StartThread())
        return false;
    Log("Thread starting for operator " + row.PortName, 0);
    return true;
}

bool k_smpp_server::InitDevice() {
    {
        // The queue is emptied first, so the bind becomes its sole command. The inner block
        // releases the lock before Connect, which would otherwise hold up other users of the queue
        // while it waits for the network.
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: InitDevice", BusyLogger());
        DropAllCommands();
        DeviceCommand bind;
        bind.Kind = kLogin;
        Commands.push_front(std::move(bind));
    }
    // On failure the bind stays queued, which does no harm: the next InitDevice drops it and
    // queues a new one.
    if (!Connect())
        return false;
    // Signals that there is work, namely the bind queued above.
    WorkEvent.Set();
    Log("Устройство открыто и проинициализировано: " + row.PortName, 0);
    return true;
}

bool k_smpp_server::Connect() {
    if (const int old = socket_.exchange(-1); old >= 0)
        ::close(old);
    // Octets left from the old connection would be taken for the start of the new stream, and its
    // PDUs would be cut in the wrong places.
    reader_.Clear();
    const int fd = TcpConnectDevice(
        row.PortName, row.ServerAddress, row.ServerPort,
        {"Используем IP адрес для подключения.", "Using DNS name for connection.",
         "Error: cann't create socket for device: ", "Operator " + row.PortName + " connected success."});
    if (fd < 0)
        return false;
    // The socket is stored before the device is reported open, because SendPdu needs both.
    socket_ = fd;
    SetDeviceState(true, true);
    return true;
}

// Returns the number of octets sent, or 0 when nothing could be sent. A failed send closes the
// device unless keepOpen is set. The optional text replaces the real octets in the data log.
int k_smpp_server::SendPdu(const char* bytes, std::size_t count, bool keepOpen, const std::string* logged) {
    if (!IsOpen || socket_ < 0)
        return 0;
    int error = 0;
    if (!TcpSendAll(socket_, bytes, count, error)) {
        DeviceLogLine(" error send data. code:" + std::to_string(error));
        if (!keepOpen)
            CloseDevice();
        return 0;
    }
    if (row.DataLog) {
        const std::string& shown = logged != nullptr ? *logged : std::string(bytes, count);
        DeviceLogLine(" OUT(" + std::to_string(count) + "):" +
                      BytesToHexText(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()));
    }
    return static_cast<int>(count);
}

bool k_smpp_server::CloseDevice() {
    // Closing twice is harmless: the second call finds nothing open and reports success.
    if (!IsOpen && socket_ < 0)
        return true;
    // The unbind has to go out before the socket is taken below, as SendPdu refuses to work
    // without one. Its response is not waited for. Callers that know the connection is dead clear
    // LoggedIn first and so skip this.
    if (LoggedIn) {
        DeviceLogLine("Sending an unbind");
        const std::string unbind = smpp::EncodeHeaderOnly(smpp::kUnbind, 0, NextSequence());
        // Here keepOpen prevents a loop: a failed send would otherwise call CloseDevice again,
        // which would find LoggedIn still set and send another unbind.
        SendPdu(unbind.data(), unbind.size(), true);
    }
    if (const int fd = socket_.exchange(-1); fd >= 0 && ::close(fd) != 0)
        DeviceLogLine(" error close socket. code:" + std::to_string(errno));
    reader_.Clear();
    IsOpen = false;
    LoggedIn = false;
    host_.Repaint();
    DeviceLogLine(" connection closed: " + row.PortName);
    return true;
}

// One unanswered command is taken as a dead session: the connection is closed and built anew, with
// a new bind, rather than the command being repeated.
void k_smpp_server::CommandTimeOutEvent() {
    SetDeviceState(IsOpen, true);
    Log("Error: " + row.PortName +
            ": от устройства не получен ответ в течении: " + std::to_string(row.TimeOut) + " секунд.",
        0);
    // The reconnect drops the queue and gives its SMS back.
    if (CloseDevice())
        InitDevice();
}

void k_smpp_server::SendBind() {
    smpp::Bind bind;
    // The field takes 16 octets with its closing zero, so a longer name is cut to 15.
    bind.systemId = row.ServerUserName.substr(0, 15);
    bind.password = row.ServerPassword;
    // A password over the limit of 8 is not cut like the name. No bind is sent, and the line is
    // logged even when the data log is off.
    if (bind.password.size() > 8) {
        DeviceLogLine("Invalid password length", true);
        return;
    }
    const bool transceiver = row.SMPPBindType == 1;
    DeviceLogLine(transceiver ? "Sending a bind BindTransceiver" : "Sending a bind BindTransmitter");
    const std::uint32_t id = transceiver ? smpp::kBindTransceiver : smpp::kBindTransmitter;
    // One number serves both encodings, so the logged bind differs from the sent one in the
    // password alone, and the length in the log fits both.
    const std::uint32_t sequence = NextSequence();
    const std::string pdu = smpp::EncodeBind(id, bind, sequence);
    // The data log shows the bind with its password blanked out.
    bind.password.assign(bind.password.size(), '*');
    const std::string logged = smpp::EncodeBind(id, bind, sequence);
    SendPdu(pdu.data(), pdu.size(), false, &logged);
}

// False has two meanings that the caller tells apart by IsOpen: still open means this message was
// refused before sending, closed means the connection failed.
bool k_smpp_server::SendSubmitSm(DeviceCommand& c) {
    smpp::ShortMessage sm;
    sm.serviceType = "SERV";
    sm.sourceTon = static_cast<std::uint8_t>(row.SMPPSourceTon);
    sm.sourceNpi = static_cast<std::uint8_t>(row.SMPPSourceNPI);
    // A sender name given with the SMS goes before the default of the operator's row.
    sm.sourceAddr = c.SmppName.empty() ? row.src_addr : c.SmppName;
    sm.destTon = static_cast<std::uint8_t>(row.SMPPDestTon);
    sm.destNpi = static_cast<std::uint8_t>(row.SMPPDestNPI);
    sm.destinationAddr = c.Phone;
    sm.registeredDelivery = row.StatusReportRequest ? 1 : 0;
    // The text goes out as UCS-2 whatever it contains, which matches the conversion by
    // Utf8ToUcs2Be below.
    sm.dataCoding = 8;
    if (c.PartCount > 1) {
        // A part of a long SMS starts with a six-octet header: its length 5, element 0, two octets
        // describing the element's size and reference, then the count and the part number. Part 1
        // of 3 with reference 2A gives 05 00 03 2A 03 01. The receiver joins parts by these
        // values.
        sm.shortMessage = std::string{0x05,
                                      0x00,
                                      0x03,
                                      static_cast<char>(c.Reference),
                                      static_cast<char>(c.PartCount),
                                      static_cast<char>(c.PartNumber)};
        // Announces the header; without this bit the receiver would show those six octets as text.
        sm.esmClass = 0x40;
    }
    sm.shortMessage += smpp::Utf8ToUcs2Be(c.Text);
    // The checks run on the finished octets, header included. 254 octets leave room for 127 UCS-2
    // units, or 124 behind the header. Type-of-number values end at 6 in SMPP.
    if (sm.sourceAddr.size() > kMaxAddress || sm.destinationAddr.size() > kMaxAddress || sm.sourceTon > 6 ||
        sm.destTon > 6 || sm.shortMessage.size() > 254) {
        Log("Error: SMS " + c.KeyText + " не может быть отправлено через " + row.PortName +
                ": адрес или текст вне пределов SMPP",
            0);
        return false;
    }
    DeviceLogLine("Sending a submit sm");
    // Stored in the queued command before sending, as the response can be matched by this number
    // alone.
    c.SentSequence = NextSequence();
    const std::string pdu = smpp::EncodeShortMessage(smpp::kSubmitSm, sm, c.SentSequence);
    return SendPdu(pdu.data(), pdu.size(), false) > 0;
}

// Puts a reply ahead of the waiting SMS. HandlePdu calls this while it holds QueueLock, so the
// lock must allow the same thread to enter twice.
void k_smpp_server::PushFront(int kind, std::uint32_t sequence, std::uint32_t status) {
    DeviceCommand c;
    c.Kind = kind;
    c.SequenceNumber = sequence;
    c.Status = status;
    sys::CriticalSectionGuard g(QueueLock);
    Commands.push_front(std::move(c));
}

// Sets the timer for the command that has waited longest, after an answered one left the queue.
// The caller must hold QueueLock. Zero in oldest stands for nothing awaiting a response, and the
// timer is then stopped.
void k_smpp_server::RearmTimeout() {
    std::int64_t oldest = 0;
    for (const DeviceCommand& c : Commands)
        if (c.State == kSent && (oldest == 0 || c.SentAtMs < oldest))
            oldest = c.SentAtMs;
    if (oldest == 0) {
        CancelCommandTimeout();
        return;
    }
    // With 30000 ms allowed and 12000 ms gone, 18000 ms are left. A due time already passed gives
    // 1 ms, so the timeout still fires, and at once.
    const std::int64_t left = oldest + CommandDueMs - SteadyMs();
    hTimerCommandTimeout.Set(std::max<std::int64_t>(left, 1));
}

void k_smpp_server::SendCommandToSMPP() {
    if (!IsOpen)
        return;
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: SendCommandToSMPP", BusyLogger());
        // Counts the parts already sent and not yet answered. With a window of 10 and 8
        // unanswered, this pass submits two more; the others stay waiting until responses free
        // their places.
        int unanswered =
            static_cast<int>(std::count_if(Commands.begin(), Commands.end(), [](const DeviceCommand& c) {
                return c.Kind == kSmsPart && c.State == kSent;
            }));
        // A failed send closes the device, and the loop then stops. CloseDevice does not touch the
        // queue, so the iterator stays valid.
        for (auto it = Commands.begin(); it != Commands.end() && IsOpen;) {
            DeviceCommand& c = *it;
            if (c.State != kWaiting) {
                ++it;
                continue;
            }
            bool erase = false;
            switch (c.Kind) {
                case kLogin:
                    SendBind();
                    c.State = kSent;
                    // SendBind does not return its number, so it is read here while it is still
                    // the last one taken. HandlePdu finds the bind response by it.
                    c.SentSequence = lastSequence_;
                    c.SentAtMs = SteadyMs();
                    ArmCommandTimeout();
                    break;
                case kSmsPart:
                    // Nothing is submitted before the bind succeeded, nor beyond the window.
                    if (!LoggedIn || unanswered >= row.SMPPWindow)
                        break;
                    if (!SendSubmitSm(c)) {
                        // On an open connection the message itself was refused, so it is marked
                        // failed and dropped. After a lost connection it stays waiting, and the
                        // reconnect gives it back.
                        if (IsOpen) {
                            WriteSmsState(c.UniKey, calls::kSendError);
                            erase = true;
                        }
                        break;
                    }
                    c.State = kSent;
                    c.SentAtMs = SteadyMs();
                    ++unanswered;
                    ArmCommandTimeout();
                    break;
                case kEnquireLink: {
                    // Before the login succeeds the check stays queued, unsent.
                    if (!LoggedIn)
                        break;
                    DeviceLogLine("Sending an enquire link");
                    c.SentSequence = NextSequence();
                    const std::string pdu = smpp::EncodeHeaderOnly(smpp::kEnquireLink, 0, c.SentSequence);
                    SendPdu(pdu.data(), pdu.size(), false);
                    c.State = kSent;
                    c.SentAtMs = SteadyMs();
                    ArmCommandTimeout();
                    break;
                }
                // Replies expect no answer, so they are not marked kSent and start no timeout;
                // they leave the queue right after the attempt to send them.
                case kDeliverSmResp:
                case kSubmitSmResp:
                case kEnquireLinkResp:
                case kGenericNack:
                case kUnbindResp: {
                    std::string pdu;
                    switch (c.Kind) {
                        case kDeliverSmResp:
                            DeviceLogLine("Sending a deliver sm response");
                            pdu =
                                smpp::EncodeIdResponse(smpp::kDeliverSmResp, c.Status, c.SequenceNumber, "");
                            break;
                        case kSubmitSmResp:
                            DeviceLogLine("Sending a SubmitSm response");
                            pdu = smpp::EncodeIdResponse(smpp::kSubmitSmResp, c.Status, c.SequenceNumber, "");
                            break;
                        case kEnquireLinkResp:
                            DeviceLogLine("Sending an enquire link response");
                            pdu = smpp::EncodeHeaderOnly(smpp::kEnquireLinkResp, 0, c.SequenceNumber);
                            break;
                        case kGenericNack:
                            DeviceLogLine("Sending a generic nack");
                            pdu = smpp::EncodeHeaderOnly(smpp::kGenericNack, c.Status, c.SequenceNumber);
                            break;
                        default:
                            DeviceLogLine("Sending an unbind response");
                            pdu = smpp::EncodeHeaderOnly(smpp::kUnbindResp, 0, c.SequenceNumber);
                            break;
                    }
                    // Read before the erase below, after which c refers to a command that no
                    // longer exists.
                    const bool closing = c.Kind == kUnbindResp;
                    SendPdu(pdu.data(), pdu.size(), false);
                    it = Commands.erase(it);
                    if (closing) {
                        // The centre asked to end the session: nothing more goes out on it.
                        LoggedIn = false;
                        // With LoggedIn already cleared, CloseDevice sends no unbind of its own.
                        CloseDevice();
                    }
                    // The erase already moved the iterator to the next command, so the step at the
                    // end of the loop must be skipped.
                    continue;
                }
                default:
                    erase = true;
                    break;
            }
            if (erase)
                it = Commands.erase(it);
            else
                ++it;
        }
    }
    // Commands held back by the login or the window are left for a later signal, which the
    // handlers of responses give.
    WorkEvent.Reset();
}

// Queues a link check for a logged-in session. If the centre does not answer it, the command
// timeout brings about the reconnect, so a silent dead connection is noticed even when no SMS is
// sent.
void k_smpp_server::OnPeriodicTimer() {
    if (!LoggedIn)
        return;
    {
        sys::CriticalSectionGuard g(QueueLock);
        // One link check at a time.
        if (std::any_of(Commands.begin(), Commands.end(),
                        [](const DeviceCommand& c) { return c.Kind == kEnquireLink; }))
            return;
        DeviceCommand c;
        c.Kind = kEnquireLink;
        Commands.push_front(std::move(c));
    }
    SendCommandToSMPP();
}

bool k_smpp_server::RecvData() {
    if (!IsOpen || socket_ < 0)
        return false;
    char buf[8192];
    // The read does not block: with nothing to read it ends in EAGAIN, which counts as success
    // because the connection is still good.
    const ssize_t n = ::recv(socket_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n == 0) {
        DeviceLogLine(" connection closed by remote host.");
        // Cleared first so that CloseDevice does not send an unbind to a peer that has gone.
        LoggedIn = false;
        CloseDevice();
        return false;
    }
    if (n < 0) {
        // Saved at once, because the calls inside CloseDevice can overwrite errno before it is
        // logged.
        const int error = errno;
        LoggedIn = false;
        CloseDevice();
        DeviceLogLine(" error read data. code:" + std::to_string(error));
        return false;
    }
    if (row.DataLog)
        DeviceLogLine(
            " IN(" + std::to_string(n) +
            "):" + BytesToHexText(reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(n)));
    reader_.Feed(buf, static_cast<std::size_t>(n));
    // One read may bring several PDUs or a piece of one. Of 40 octets holding a 16-octet link
    // check and 24 of a longer PDU, the first is handled now and the 24 wait in the reader.
    for (;;) {
        smpp::Pdu pdu;
        const smpp::StreamReader::Result r = reader_.Next(pdu);
        if (r == smpp::StreamReader::Result::kNeedMore)
            break;
        if (r == smpp::StreamReader::Result::kBadLength) {
            Log("Error: " + row.PortName + ": неверная длина PDU SMPP, соединение закрыто", 0);
            LoggedIn = false;
            CloseDevice();
            return false;
        }
        HandlePdu(pdu);
        // Handling a PDU can close the connection, for example on an unbind, and the rest of the
        // stream is then void.
        if (!IsOpen)
            return false;
    }
    return true;
}

void k_smpp_server::HandlePdu(const smpp::Pdu& pdu) {
    // Held for the whole handling, so a response and the command it answers are dealt with before
    // another thread can change the queue.
    sys::CriticalSectionGuard g(QueueLock, "PROGRAM: RecvData", BusyLogger());
    const smpp::Header& h = pdu.header;
    // Kind, state and number must fit together. A stray or repeated response finds nothing and so
    // cannot remove a different command.
    auto bySequence = [&](int kind) {
        return std::find_if(Commands.begin(), Commands.end(), [&](const DeviceCommand& c) {
            return c.Kind == kind && c.State == kSent && c.SentSequence == h.sequence;
        });
    };
    switch (h.id) {
        case smpp::kBindTransmitterResp:
        case smpp::kBindTransceiverResp: {
            auto it = bySequence(kLogin);
            if (it == Commands.end()) {
                DeviceLogLine(" Recieve unexpected bind response");
                break;
            }
            Commands.erase(it);
            RearmTimeout();
            if (h.status == smpp::kOk) {
                // From here on SendCommandToSMPP lets SMS parts out; the event set below starts
                // them.
                LoggedIn = true;
                DeviceLogLine("Read a bind response ESME_ROK");
                SetDeviceState(true, false);
                WorkEvent.Set();
            } else {
                LoggedIn = false;
                DeviceLogLine("Read a ERROR bind response:" + std::to_string(h.status));
                CloseDevice();
            }
            break;
        }
        case smpp::kEnquireLink:
            DeviceLogLine(" Recieve EnquireLink");
            PushFront(kEnquireLinkResp, h.sequence);
            SendCommandToSMPP();
            break;
        case smpp::kEnquireLinkResp: {
            auto it = bySequence(kEnquireLink);
            if (it != Commands.end()) {
                Commands.erase(it);
                RearmTimeout();
            }
            DeviceLogLine(h.status == smpp::kOk
                              ? "Read a EnquireLinkResp ESME_ROK"
                              : "Read a ERROR EnquireLinkResp response:" + std::to_string(h.status));
            break;
        }
        case smpp::kUnbind:
            DeviceLogLine(" Recieve Unbind");
            // Sending this reply also closes the connection, which SendCommandToSMPP does once the
            // response is out.
            PushFront(kUnbindResp, h.sequence);
            SendCommandToSMPP();
            break;
        case smpp::kUnbindResp:
            if (h.status == smpp::kOk) {
                DeviceLogLine("Read a UnbindResp ESME_ROK");
                LoggedIn = false;
                CloseDevice();
            } else {
                DeviceLogLine("Read a ERROR UnbindResp response:" + std::to_string(h.status));
            }
            break;
        case smpp::kSubmitSmResp:
            OnSubmitSmResp(pdu);
            break;
        case smpp::kDeliverSm:
            OnIncoming(pdu, smpp::kDeliverSmResp);
            break;
        case smpp::kSubmitSm:
            OnIncoming(pdu, smpp::kSubmitSmResp);
            break;
        case smpp::kDeliverSmResp:
            DeviceLogLine(" Recieve DeliverSmResp");
            break;
        case smpp::kGenericNack: {
            DeviceLogLine(" Recieve GenericNack " + std::to_string(h.status));
            // A refused submit_sm: its part fails as a refused response would.
            auto it = bySequence(kSmsPart);
            // A nack names no command, so its number is looked up among the sent parts; one that
            // fits none of them is just logged.
            if (it != Commands.end()) {
                WriteSmsState(it->UniKey, calls::kSendError);
                Commands.erase(it);
                RearmTimeout();
                WorkEvent.Set();
            }
            break;
        }
        default:
            DeviceLogLine(" Recieve unknown PDU " + std::to_string(static_cast<std::int32_t>(h.id)));
            // A request the service does not serve is refused; a response is only logged.
            if ((h.id & 0x80000000u) == 0) {
                // The top bit marks a response. A query_sm, id 3, has it clear and gets a nack
                // with the invalid-command status, while an unknown response is not answered, as a
                // nack is itself a response.
                PushFront(kGenericNack, h.sequence, smpp::kInvalidCommandId);
                SendCommandToSMPP();
            }
            break;
    }
}

// Runs under the QueueLock taken by HandlePdu. The part leaves the queue whatever the status, so a
// refused part is not sent again from here.
void k_smpp_server::OnSubmitSmResp(const smpp::Pdu& pdu) {
    const smpp::Header& h = pdu.header;
    auto it = std::find_if(Commands.begin(), Commands.end(), [&](const DeviceCommand& c) {
        return c.Kind == kSmsPart && c.State == kSent && c.SentSequence == h.sequence;
    });
    if (it == Commands.end()) {
        Log("SMPP: " + row.PortName + ": submit_sm_resp " + std::to_string(h.sequence) + " не ожидался", 1);
        return;
    }
    // A copy, because the erase destroys the queued command while its keys are still needed.
    const DeviceCommand part = *it;
    Commands.erase(it);
    RearmTimeout();
    // The answered part freed a place in the window, so waiting parts may go out.
    WorkEvent.Set();
    Log("Delete SMS from queue(SubmitSmResp) " + part.KeyText, 1);
    const std::optional<std::string> id = smpp::DecodeIdResponse(pdu.body);
    if (!id)
        Log("Broken SubmitSmResp PDU", 0);
    if (h.status == smpp::kOk && id) {
        DeviceLogLine("Read a SubmitSmResp ESME_ROK");
        // A receipt names the part by this id alone, so it is stored for parts of a long SMS too.
        // An empty id has nothing to match later.
        if (!id->empty())
            host_.QueueWrite(calls::StoreMessageId(part.UniKey, row.UniKey, *id));
        // A long SMS is marked sent by the response to its highest part number. Of three parts,
        // the first two store their ids and the third also writes the state. A refusal of one part
        // marks the SMS failed at once.
        if (part.PartCount < 2 || part.PartNumber == part.PartCount)
            WriteSmsState(part.UniKey, calls::kSent);
    } else {
        DeviceLogLine("Read a ERROR SubmitSmResp response:" + std::to_string(h.status));
        WriteSmsState(part.UniKey, calls::kSendError);
    }
}

void k_smpp_server::OnIncoming(const smpp::Pdu& pdu, std::uint32_t respId) {
    const smpp::Header& h = pdu.header;
    const int respKind = respId == smpp::kDeliverSmResp ? kDeliverSmResp : kSubmitSmResp;
    const std::optional<smpp::ShortMessage> sm = smpp::DecodeShortMessage(pdu.body);
    if (!sm) {
        Log("Error: " + row.PortName + ": неверный PDU SMPP " + std::to_string(h.id) + " отклонен", 0);
        // A body that cannot be decoded still gets an answer, carrying the sequence number from
        // its header, so the centre does not wait for one.
        PushFront(respKind, h.sequence, smpp::kSystemError);
        SendCommandToSMPP();
        return;
    }
    std::uint32_t status = smpp::kOk;
    if (sm->esmClass & 0x04) {
        // A delivery receipt: the part is named by the id the centre gave it.
        const std::string text = smpp::Latin1ToUtf8(sm->shortMessage);
        // The id comes from the optional parameter when there is one, cut at its closing zero, and
        // otherwise from the "id:" field of the text.
        std::string id;
        if (const smpp::Tlv* t = sm->find(smpp::kReceiptedMessageId))
            id = t->value.substr(0, t->value.find('\0'));
        if (id.empty())
            id = ReceiptField(text, "id:");
        // Three sources in falling order: the message state parameter, where 2 means delivered,
        // then the "stat:" field, then the header status. Without the parameter, "id:77
        // stat:UNDELIV" counts as not delivered.
        bool delivered = h.status == smpp::kOk;
        if (const smpp::Tlv* t = sm->find(smpp::kMessageState); t && !t->value.empty())
            delivered = static_cast<std::uint8_t>(t->value[0]) == 2;
        else if (const std::string stat = ReceiptField(text, "stat:"); !stat.empty())
            delivered = stat == "DELIVRD";
        if (!delivered)
            DeviceLogLine("DeliverSm - fail status");
        host_.QueueWrite(calls::Receipt(delivered, id, sm->sourceAddr, row.UniKey));
    } else {
        std::string octets = sm->shortMessage;
        // Longer texts may come in the payload parameter with the ordinary text field left empty.
        if (octets.empty()) {
            if (const smpp::Tlv* t = sm->find(smpp::kMessagePayload))
                octets = t->value;
        }
        if (octets.empty())
            DeviceLogLine("No short message in submit receipt");
        pdu::Octets header;
        if ((sm->esmClass & 0x40) && !octets.empty()) {
            // The first octet is the header length without itself: 5 gives a length of 6, so five
            // octets go to the header and six are cut from the text. The minimum keeps a length
            // that is too large within the data.
            const std::size_t length =
                std::min<std::size_t>(static_cast<std::uint8_t>(octets[0]) + 1u, octets.size());
            header.assign(octets.begin() + 1, octets.begin() + static_cast<long>(length));
            octets.erase(0, length);
        }
        DeviceLogLine("Read a submit sm:" + std::to_string(h.sequence));
        const std::string text =
            sm->dataCoding == 8 ? smpp::Ucs2BeToUtf8(octets) : smpp::Latin1ToUtf8(octets);
        std::string number = sm->sourceAddr;
        // Numbers are kept in one form with a plus, whether or not the centre sent it.
        if (number.find('+') == std::string::npos)
            number = "+" + number;
        const pdu::Octets concat = pdu::concatenationReference(header);
        // Reference, count and number must make sense together. A part 3 of 2, or a zero in
        // either, is stored as an ordinary SMS instead of waiting for parts that cannot complete
        // it.
        if (concat.size() >= 3 && concat[1] != 0 && concat[2] != 0 && concat[2] <= concat[1]) {
            // A part of a long SMS: stored whole once its siblings came.
            if (ProcessReceivedSMSPack(text, number, concat[0], concat[1], concat[2], std::string()) ==
                PackResult::kNotStored)
                status = smpp::kTemporaryAppError;
        } else if (!StoreReceived(text, number, std::string())) {
            // Not stored: the centre is told to try again later rather than lose the SMS.
            status = smpp::kTemporaryAppError;
        }
    }
    // The reply is queued after the storing has been tried, so the centre hears success for an SMS
    // when it has been taken in. A failed delivery named in a receipt does not change this status.
    PushFront(respKind, h.sequence, status);
    SendCommandToSMPP();
}

void k_smpp_server::LogOpenFailure() {
    Log("Error: cann't create port: " + row.PortName, 0);
}

}  // namespace textgate
