// Answers of modems and gateways: the prompt for a PDU, final answers, unsolicited lines,
// the listing of received SMS with the joining of multi-part ones, and the gateway login.
#include <algorithm>
#include <map>

#include "servicekit/helpers.h"
#include "servicekit/logfile.h"
#include "textgate/device/device.h"
#include "textgate/device/sms_calls.h"
#include "textgate/pdu/sms_message.h"

namespace textgate {

namespace {

// Parts of an incomplete SMS kept at most; the oldest go first.
constexpr std::size_t kMaxReceivedParts = 1000;
constexpr const char* kNonStandardText = "<нестандарный формат сообщения>";

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || IsLineEnd(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || IsLineEnd(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// A complete line of the buffer (ended by CR or LF) and where the text after it begins.
struct Line {
    std::size_t begin = 0, end = 0, next = 0;
};

// Text after the last line end is left out, so a half-arrived answer is not judged yet: "OK\r\nAB"
// gives one line with begin 0, end 2 and next 4.
std::vector<Line> CompleteLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text[i]))
            continue;
        std::size_t next = i + 1;
        if (text[i] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        lines.push_back({begin, i, next});
        begin = next;
        i = next - 1;
    }
    return lines;
}

}  // namespace

// Also erases whatever stands in front of the match; 0 means no match and an unchanged buffer.
std::size_t k_textgate_base_class::StripThrough(std::string_view text) {
    const std::size_t at = InBuffer.find(text);
    if (at == std::string::npos)
        return 0;
    const std::size_t n = at + text.size();
    InBuffer.erase(0, n);
    return n;
}

// The text must not be empty: an empty one is found at 0 for ever and the loop would not end.
std::size_t k_textgate_base_class::RemoveAll(std::string_view text) {
    std::size_t removed = 0;
    for (std::size_t at; (at = InBuffer.find(text)) != std::string::npos;) {
        InBuffer.erase(at, text.size());
        removed += text.size();
    }
    return removed;
}

// Accepts ">" anywhere, since the prompt has no line end. The first command in kHeaderSent takes
// it, and the buffer is emptied so that one prompt cannot serve two parts.
bool k_textgate_base_class::TakePrompt() {
    if (InBuffer.find('>') == std::string::npos)
        return false;
    for (DeviceCommand& c : Commands) {
        if (c.State != kHeaderSent)
            continue;
        c.State = kPromptSeen;
        ClearInBuffer();
        CancelCommandTimeout();
        // The PDU goes out at once, not at the next tick.
        WorkEvent.Set();
        return true;
    }
    // A ">" nobody waits for is noise: the rest of the buffer is still read.
    return false;
}

void k_textgate_base_class::TakeUnsolicited(const std::string& text) {
    if (text.find("RING\r\n") != std::string::npos) {
        RemoveAll("RING\r\n");
        Log("GSM: RING." + sk::CutOutsideText(InBuffer), 1);
    }
    for (const char* notice : {"+CMTI", "+CNMI"}) {
        if (InBuffer.find(notice) == std::string::npos)
            continue;
        StripThrough(notice);
        Log("DEVICE: Модем сообщает: пришло новое SMS.", 1);
        StripThrough("\r\n");
    }
    if (text.find("NO CARRIER\r\n") != std::string::npos)
        RemoveAll("NO CARRIER\r\n");
    if (InBuffer.find("+CLIP") != std::string::npos) {
        StripThrough("+CLIP");
        StripThrough("\r\n");
    }
}

// Plays the gateway's login one prompt at a time; the first step in table order whose prompt is
// found wins. The one kLogin entry serves for all answers: it gets new text and goes back to
// kWaiting. With no such entry the prompt is still removed and true returned.
bool k_textgate_base_class::TakeLoginPrompts(const std::string& text) {
    struct Step {
        std::string prompt;
        std::string answer;  // empty: the confirmation
    };
    const std::string module = std::to_string(row.ModuleNumber);
    // With ModuleNumber 2, the "]" prompt is answered by "module2", and the gateway's "module 2."
    // with its blank and full stop is the confirmation.
    const Step steps[] = {{"username:", row.ServerUserName + "\r\n"},
                          {"password:", row.ServerPassword + "\r\n"},
                          {"\r\n]", "module" + module + "\r\n"},
                          {"module " + module + ".", ""}};
    for (const Step& step : steps) {
        if (text.find(step.prompt) == std::string::npos)
            continue;
        auto login = std::find_if(Commands.begin(), Commands.end(),
                                  [](const DeviceCommand& c) { return c.Kind == kLogin; });
        if (login != Commands.end()) {
            CancelCommandTimeout();
            if (step.answer.empty()) {
                // Without the entry ParseInBuffer reads final answers before prompts, and LoggedIn
                // lets k_voip_server's timer ask for new SMS.
                Commands.erase(login);
                LoggedIn = true;
                Log("GSM: " + row.PortName + ": выбран модуль " + module, 1);
                PushATInitCommand();
            } else {
                login->Text = step.answer;
                login->State = kWaiting;
            }
        }
        ClearInBuffer();
        WorkEvent.Set();
        return true;
    }
    return false;
}

// Runs under QueueLock because it changes Commands. After the prompt check, each pass takes at
// most one final answer and starts again on the rest, as one read can bring several. A pass
// without one handles unsolicited lines and ends the loop; unfinished text stays in InBuffer for
// the next call.
void k_textgate_base_class::ParseInBuffer() {
    sys::CriticalSectionGuard g(QueueLock, "PROGRAM: ParseInBuffer", BusyLogger());
    if (TakePrompt())
        return;
    for (bool progress = true; progress;) {
        progress = false;
        // A gateway's login prompts ("\r\n]" among them) are read before line ends are skipped.
        if (std::any_of(Commands.begin(), Commands.end(),
                        [](const DeviceCommand& c) { return c.Kind == kLogin; }) &&
            TakeLoginPrompts(InBuffer))
            return;
        const std::size_t skip = InBuffer.find_first_not_of("\r\n");
        if (skip == std::string::npos) {
            InBuffer.clear();
            return;
        }
        InBuffer.erase(0, skip);
        // Line offsets refer to this copy; it equals InBuffer here, so line.next may be used to
        // erase from InBuffer below.
        const std::string text = InBuffer;

        // Final answers: the first complete line that is the success word, the error word,
        // or "+CMS ERROR: n" / "+CME ERROR: n". Words count only as whole lines, so a
        // gateway's numeric success "0" is never read out of a listing line beginning with 0.
        const std::string ok = Trim(OkWord), error = Trim(ErrorWord);
        for (const Line& line : CompleteLines(text)) {
            const std::string l = Trim(std::string_view(text).substr(line.begin, line.end - line.begin));
            const bool isOk = l == ok;
            const bool isError =
                l == error || l.rfind("+CMS ERROR:", 0) == 0 || l.rfind("+CME ERROR:", 0) == 0;
            if (!isOk && !isError)
                continue;
            // An answer does not name its command, so the first one in kSent is taken as the one
            // answered.
            auto awaited = std::find_if(Commands.begin(), Commands.end(),
                                        [](const DeviceCommand& c) { return c.State == kSent; });
            // An answer nobody waits for stays for the command that will.
            if (awaited == Commands.end() || awaited->Kind == kLogin)
                break;
            // c refers into Commands: each branch finishes with it before the erase.
            DeviceCommand& c = *awaited;
            CancelCommandTimeout();
            if (isError) {
                if (c.Kind == kSmsPart) {
                    Log("Error: Ошибка отправки SMS в модем для номера: " + c.Phone + " (" + l + ")", 1);
                    // With SMSRepeatAfterError 2 the first two failures set the part waiting again
                    // and the third gives kSendError; with 0 the first failure is final.
                    if (++c.Attempts > row.SMSRepeatAfterError) {
                        WriteSmsState(c.UniKey, calls::kSendError);
                        Commands.erase(awaited);
                    } else {
                        c.State = kWaiting;
                        Log("GSM: Повтор отправки SMS в модем для номера: " + c.Phone, 1);
                    }
                } else if (c.Kind == kListSms) {
                    Log("Error: Ошибка чтения SMS из модема.", 1);
                    Commands.erase(awaited);
                } else {
                    Log("Error: Ошибка выполнения AT команды для модема: " + c.Text, 1);
                    Commands.erase(awaited);
                }
            } else {
                if (c.Kind == kSmsPart) {
                    Log("GSM: SMS упешно отправлено в модем: " + c.Phone, 1);
                    // PartCount is 0 for an empty text. Of three parts, 1 and 2 are only removed
                    // from the queue; part 3 writes kSent.
                    if (c.PartCount < 2 || c.PartNumber == c.PartCount)
                        WriteSmsState(c.UniKey, calls::kSent);
                    Commands.erase(awaited);
                } else if (c.Kind == kListSms) {
                    Log("GSM: проверка новых SMS в модеме успешна.", 1);
                    // Erased before the listing is read, because ParseCMGLList appends delete
                    // commands to Commands and may make the iterator invalid.
                    Commands.erase(awaited);
                    ParseCMGLList(text.substr(0, line.begin));
                } else {
                    Log("GSM: AT команда успешно выполнена: " + c.Text, 1);
                    Commands.erase(awaited);
                }
            }
            InBuffer.erase(0, line.next);
            // Initialised: the device may be given SMS now, not only after its first listing.
            if (!NotReady.load() ||
                std::none_of(Commands.begin(), Commands.end(), [](const DeviceCommand& q) {
                    return q.Kind == kInitCommand || q.Kind == kLogin;
                }))
                SetDeviceState(IsOpen, false);
            WorkEvent.Set();
            progress = true;
            break;
        }
        if (progress)
            continue;
        TakeUnsolicited(text);
        // The confirmation of the module comes after the login entry is gone from the queue.
        TakeLoginPrompts(text);
    }
}

// Changes Commands, so QueueLock must be held. An index already queued for deletion is not queued
// twice.
void k_textgate_base_class::PushDeleteSMSCommand(const std::string& index) {
    if (index.empty())
        return;
    const std::string text = "AT+CMGD=" + index + "\r";
    if (HasCommand(text, kDeleteSms))
        return;
    DeviceCommand c;
    c.Kind = kDeleteSms;
    c.Text = text;
    Commands.push_back(std::move(c));
    WorkEvent.Set();
}

// Waits for the write instead of queueing it, because callers delete the SMS from the modem only
// on true; on false it stays there for a later listing.
bool k_textgate_base_class::StoreReceived(const std::string& text, const std::string& phone,
                                          const std::string& date) {
    db::Call call = calls::StoreReceived(text, phone, row.UniKey, date);
    if (host_.StoreNow(call))
        return true;
    Log("SQL: Не удалось сохранить SMS с номера: " + phone + "; оно будет прочитано снова.", 0);
    return false;
}

// Walks pairs of a "+CMGL:" header and a PDU line, and stores, holds as a part or drops each SMS.
// A delete command is queued only when the modem's copy is no longer needed, so a failed write
// loses nothing.
void k_textgate_base_class::ParseCMGLList(const std::string& listing) {
    const std::vector<Line> lines = CompleteLines(listing);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string header =
            Trim(std::string_view(listing).substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (header.rfind("+CMGL:", 0) != 0)
            continue;
        const std::size_t comma = header.find(',');
        if (comma == std::string::npos)
            continue;
        // 6 is the length of "+CMGL:". In "+CMGL: 3,1,,24" the commas are at 8 and 10, so the
        // index is "3" and the status "1".
        const std::string index = Trim(std::string_view(header).substr(6, comma - 6));
        const std::size_t comma2 = header.find(',', comma + 1);
        const std::string status = Trim(std::string_view(header).substr(
            comma + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma - 1));
        std::string pduText;
        // The PDU is the next line that is not empty.
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            pduText = Trim(std::string_view(listing).substr(lines[j].begin, lines[j].end - lines[j].begin));
            if (!pduText.empty()) {
                i = j;
                break;
            }
        }
        // The index goes into the text of an AT command, so only digits are accepted; other
        // entries stay on the modem.
        if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // In PDU mode 0 is received unread and 1 received read; 2 and 3 are stored outgoing
        // messages.
        const bool incoming = status == "0" || status == "1";
        pdu::SMSMessageRef message;
        try {
            message = pdu::decodePdu(pduText, incoming);
        } catch (const std::exception& e) {
            Log("Error: Не удалось разобрать SMS " + index + " из модема: " + e.what(), 0);
            // Deleted although it was not stored: it would fail the same way at a later listing
            // and keep its place.
            PushDeleteSMSCommand(index);
            continue;
        }
        auto* deliver = dynamic_cast<pdu::SMSDeliverMessage*>(message.get());
        if (!incoming || deliver == nullptr) {
            // Stored outgoing messages and status reports are not kept.
            PushDeleteSMSCommand(index);
            continue;
        }
        const pdu::SMSTimestamp stamp = deliver->scTimestamp();
        const std::string date = stamp.empty() ? std::string() : pdu::timestampToText(stamp);
        const pdu::SMSAddress sender = deliver->originatingAddress();
        std::string phone = sender.number;
        if (sender.typeOfNumber == pdu::SMSAddress::kInternationalNumber &&
            phone.find('+') == std::string::npos)
            phone = "+" + phone;
        const pdu::Octets& udh = deliver->userDataHeader();
        if (udh.empty()) {
            if (StoreReceived(deliver->userData(), phone, date))
                PushDeleteSMSCommand(index);
            continue;
        }
        const pdu::Octets concat = pdu::concatenationReference(udh);
        // The octets are reference, part count and part number. {7, 3, 2} is part 2 of 3; {7, 3,
        // 4} or a zero count falls through to the non-standard text.
        if (concat.size() >= 3 && concat[1] != 0 && concat[2] != 0 && concat[2] <= concat[1]) {
            ProcessReceivedSMSPack(deliver->userData(), phone, concat[0], concat[1], concat[2], index);
            continue;
        }
        Log("SQL: Получено нестандартное сообщение с номера: " + phone, 1);
        if (StoreReceived(kNonStandardText, phone, date))
            PushDeleteSMSCommand(index);
    }
}

// Collects the parts of one SMS, which belong together when phone, reference and part count agree.
// An incomplete set is only held in memory and stays on the modem too, so losing the memory copy
// loses no text. The last missing part causes the joined text to be stored.
k_textgate_base_class::PackResult k_textgate_base_class::ProcessReceivedSMSPack(
    const std::string& text, const std::string& phone, std::uint8_t reference, std::uint8_t partCount,
    std::uint8_t partNumber, const std::string& index) {
    // Ordered by part number, so the parts join correctly whatever order they came in. It holds
    // pointers into ReceivedParts, which must not change before the text is joined.
    std::map<int, const ReceivedPart*> byNumber;
    for (const ReceivedPart& p : ReceivedParts) {
        if (p.Reference != reference || p.Phone != phone || p.PartCount != partCount)
            continue;
        // A part listed again stays on the modem until its SMS is complete.
        if (p.PartNumber == partNumber)
            return PackResult::kRepeat;
        byNumber[p.PartNumber] = &p;
    }
    ReceivedPart part{text, phone, reference, partCount, partNumber, index};
    byNumber[partNumber] = &part;
    Log("SMS: Новая пачка SMS: IE=" + std::to_string(reference) + std::to_string(partCount) +
            std::to_string(partNumber) + " кол-во в пачке=" + std::to_string(byNumber.size()),
        1);
    // The numbers are distinct and were checked to lie in 1 to partCount, so an equal size means
    // none is missing: with 1 and 3 of 3 in memory, part 2 completes the set.
    if (static_cast<int>(byNumber.size()) == partCount) {
        std::string joined;
        for (const auto& [number, p] : byNumber) joined += p->Text;
        // Kept out of ReceivedParts when storing fails, so the next listing completes it again.
        if (!StoreReceived(joined, phone, std::string()))
            return PackResult::kNotStored;
        std::size_t removed = 0;
        for (auto it = ReceivedParts.begin(); it != ReceivedParts.end();) {
            if (it->Reference == reference && it->Phone == phone && it->PartCount == partCount) {
                // Only now may the held parts leave the modem. The part just received is not in
                // ReceivedParts, so its delete command is queued after the loop.
                PushDeleteSMSCommand(it->Index);
                it = ReceivedParts.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        PushDeleteSMSCommand(index);
        Log("SMS: Удалено из памяти SMS: " + std::to_string(removed + 1), 1);
        return PackResult::kStored;
    }
    // The dropped part gets no delete command, so it is still on the modem and can be listed
    // again.
    if (ReceivedParts.size() >= kMaxReceivedParts)
        ReceivedParts.erase(ReceivedParts.begin());
    ReceivedParts.push_back(std::move(part));
    return PackResult::kKept;
}

}  // namespace textgate
