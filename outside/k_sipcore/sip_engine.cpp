/*
 * Drives a Linphone core on a thread of its own: JSON commands go in, JSON answers come back, and
 * what happens on the calls is written as binary records to a descriptor the program supplies.
 * SipEngine::run() parses a command and hands it to post(), which queues the work and waits;
 * threadMain() runs the queue and iterates the core in turn. Commands and the core's callbacks
 * therefore run on one thread and share Stack's lines, account and flags without a lock.
 * INIT_TRANSPORT must succeed before the commands in the table are accepted, and UNINIT_TRANSPORT
 * or the destructor takes everything down on that same thread.
 */
#include "outside/k_sipcore/sip_engine.h"

#include "outside/k_sipcore/k_sipcore.h"
#include "outside/k_sipcore/sip_events.h"

#include <bctoolbox/logging.h>
#include <linphone/core.h>
#include <linphone/core_utils.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <linphone/lpconfig.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

namespace k_sipcore {

namespace {

// RES is text, not a number: run() compares it with "0" to decide whether the transport came up or
// went down. ERROR is present only when there is something to say.
Json::Value answerWith(const char* res, const std::string& error = {}) {
    Json::Value a(Json::objectValue);
    a["RES"] = res;
    if (!error.empty())
        a["ERROR"] = error;
    return a;
}

Json::Value ok() {
    return answerWith("0");
}
Json::Value fail(const std::string& why) {
    return answerWith("1", why);
}

// Members arrive as JSON strings built by concatenation; numbers may come bare.
std::string text(const Json::Value& command, const char* name) {
    // Reading through a const reference matters: a missing member then comes back as null and is
    // not added to the command.
    const Json::Value& v = command[name];
    if (v.isString())
        return v.asString();
    // A bare 5 becomes "5". A bare true becomes "true", which number() then treats as no number.
    if (v.isIntegral() || v.isDouble() || v.isBool())
        return v.asString();
    // Missing, null, array and object members all end here, so a caller cannot tell an absent
    // member from an empty one.
    return {};
}

// A whole decimal number, or `fallback` when the text is no number.
long number(const Json::Value& command, const char* name, long fallback) {
    // Both "12" and a bare 12 give 12. Callers pick a fallback that their own check refuses (-1
    // for LINE) when the member is required, or a working default when it is optional.
    const std::string t = text(command, name);
    if (t.empty())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // The whole text has to be used up: "12a" stops at "a" and gives the fallback, not 12.
    return (end && *end == '\0') ? v : fallback;
}

// The user part of a SIP address as the office dials it: digits, letters and the few
// marks numbers carry. Anything else could add parameters or headers to the URI.
bool plainUserPart(const std::string& s) {
    if (s.empty())
        return false;
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // plain char has for bytes above 127.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("*#+.-_!~", c) != nullptr;
    });
}

// A service code's "#" would start the address's fragment: in the user part it goes escaped.
std::string escapedUser(const std::string& user) {
    // "*21#" becomes "*21%23"; everything else passes unchanged, so the text has to go through
    // plainUserPart() first.
    std::string out;
    for (const char c : user) {
        if (c == '#')
            out += "%23";
        else
            out += c;
    }
    return out;
}

// The colon lets a port through and the brackets an IPv6 literal, so "pbx:5060" passes. "pbx;x=1"
// does not, because ";" and "=" would add a parameter to the URI built from it.
bool plainHost(const std::string& s) {
    if (s.empty())
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || std::strchr(".-:[]", c) != nullptr; });
}

// The marks are those SIP allows in a token. A colon or a space is refused, since either would end
// the header's name early.
bool headerToken(const std::string& s) {
    if (s.empty())
        return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("-.!%*_+`'~", c) != nullptr;
    });
}

// A carriage return or line feed inside a value would start a new header line in a SIP message.
// Empty text passes, so callers that need a value check for that themselves.
bool oneLine(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
}

void logLine(const std::string& line);

// The library is quiet unless K_SIPCORE_LOG names a file; then the stack's lines go there
// and nowhere else (never to the program's own output). Debug traces stay off.
std::FILE* logFile = nullptr;

// Both the stack's log handler and writeLogf() end here. Without a log file nothing is formatted
// at all.
void writeLog(const char* domain, BctbxLogLevel level, const char* format, va_list args) {
    if (!logFile)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // Date and time take 19 characters and the milliseconds 4 more, so with the terminator 24 of
    // the 32 bytes are used.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The remainder keeps only the part below a second: 1234567 ms since the epoch would give 567,
    // printed as ".567".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::snprintf(stamp + std::strlen(stamp), sizeof stamp - std::strlen(stamp), ".%03d",
                  static_cast<int>(ms));
    // The comparison relies on the levels rising with severity, so a fatal message is shown as
    // "error" too.
    const char* levelName = level >= BCTBX_LOG_ERROR     ? "error"
                            : level >= BCTBX_LOG_WARNING ? "warning"
                                                         : "message";
    std::fprintf(logFile, "%s %s %s ", stamp, domain ? domain : "-", levelName);
    std::vfprintf(logFile, format, args);
    std::fputc('\n', logFile);
    // Flushing after every line keeps the last messages in the file even if the process dies right
    // after them.
    std::fflush(logFile);
}

// Turns variable arguments into the va_list that writeLog() takes, under this library's own domain
// name so its lines can be told from the stack's.
void writeLogf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog("k_sipcore", BCTBX_LOG_MESSAGE, format, args);
    va_end(args);
}

// The text is passed as an argument and not as the format: a logged command may hold "%23" or the
// like, which would otherwise be read as a conversion.
void logLine(const std::string& line) {
    writeLogf("%s", line.c_str());
}

// The stack puts its console handler in place as it starts; ours is the only one kept.
void takeOverLogging() {
    // The handlers are collected first and removed afterwards, because removing one changes the
    // list being walked.
    std::vector<bctbx_log_handler_t*> others;
    for (bctbx_list_t* it = bctbx_get_log_handlers(); it; it = bctbx_list_next(it))
        others.push_back(static_cast<bctbx_log_handler_t*>(bctbx_list_get_data(it)));
    // Static, so it outlives each transport: the first call installs our handler, and later calls
    // only strip whatever was added beside it.
    static bctbx_log_handler_t* ours = nullptr;
    for (auto* h : others)
        if (h != ours)
            bctbx_remove_log_handler(h);
    if (!ours) {
        // A lambda without captures converts to the plain function pointer the C interface wants;
        // the log file is reached through the global instead.
        ours = bctbx_create_log_handler([](void*, const char* domain, BctbxLogLevel level, const char* format,
                                           va_list args) { writeLog(domain, level, format, args); },
                                        nullptr, nullptr);
        bctbx_add_log_handler(ours);
    }
}

// Runs its body once per process. A change to K_SIPCORE_LOG after the first INIT_TRANSPORT has no
// effect, and the file stays open across transports.
void setUpLogging() {
    static bool done = false;
    if (done)
        return;
    done = true;
    LinphoneLoggingService* logs = linphone_logging_service_get();
    const char* path = std::getenv("K_SIPCORE_LOG");
    // Appends, so earlier runs are kept. If the file cannot be opened logFile stays null, which
    // means the same as no variable: silence.
    if (path && *path)
        logFile = std::fopen(path, "a");
    takeOverLogging();
    // A mask of 0 stops the stack's messages at the source when there is nowhere to write them.
    linphone_logging_service_set_log_level_mask(
        logs, logFile ? (LinphoneLogLevelMessage | LinphoneLogLevelWarning | LinphoneLogLevelError |
                         LinphoneLogLevelFatal)
                      : 0);
}

// Works on a copy, since the command itself still has to reach its handler with the real password.
// Any further secret member added to the protocol needs masking here as well.
std::string commandForLog(const Json::Value& command) {
    Json::Value shown = command;
    if (shown.isMember("SIPPassword"))
        shown["SIPPassword"] = "***";
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, shown);
}

}  // namespace

// The state of one transport. startThread() makes a new one for each INIT_TRANSPORT and
// stopThread() drops it, so codec priorities, the account and the lines do not carry over from one
// transport to the next.
struct SipEngine::Stack {
    // One slot a call can occupy. A null call means the slot is free; the other members describe
    // that call alone, as attach() and detach() replace the whole struct.
    struct Line {
        LinphoneCall* call = nullptr;
        // Set when HANG_OFF or a completed transfer ends the call. It is read once the stack
        // reports the end, to choose between kEndedByUs and kEndedByFarEnd.
        bool endedByUs = false;
        // The stack reports running streams both when a call starts and when it comes back from
        // hold. This flag marks the second case, so kResumed follows only a resume that was asked
        // for.
        bool resumeRequested = false;
        // This flag and its neighbours ringingSent, answered, transferProgress and redirectSent
        // are handed to emitOnce() as pointers to members, which is how one event goes out once
        // per call or per transfer.
        bool progressSent = false;
        bool ringingSent = false;
        // Doubles as the condition for TRANSFER. It stays set while the call is on hold, so a held
        // call can be transferred.
        bool answered = false;
        bool recording = false;
        // While a transfer is under way a pause of our leg belongs to it and is not reported as
        // kHeld.
        bool transferring = false;
        // Set once the far end has reported on its call to the target. It decides whether a later
        // error means kTransferFailed or kTransferRefused.
        bool transferProgress = false;
        bool redirectSent = false;
        // Not empty means recording is wanted, whether or not the recorder runs yet; `recording`
        // tells that.
        std::string recordFile;
    };

    LinphoneCore* core = nullptr;
    // The program's descriptor, borrowed: shutdown() forgets it but does not close it. While it is
    // -1, emit() does nothing.
    int eventFd = -1;
    // MAX_CALLS brought into 1..kMaxLines. The array always has kMaxLines slots, but only the
    // first maxLines are given to calls or accepted in LINE.
    int maxLines = 1;
    std::array<Line, kMaxLines> lines;
    int currentLine = 0;
    int reservedLine = -1;  // the line MAKE_CALL is placing a call on
    // Added to SIPServer when that names no port of its own; empty means none was given.
    std::string serverPort;
    std::string serverHost;
    // The name of the header that GET_LINE_INFO reads the channel from; REG_SERVER can replace it.
    std::string channelHeader = "X-Channel";
    // Holds the reference obtained when the account was created, or null when there is none.
    // onRegistration() compares against it to ignore news of any other account.
    LinphoneAccount* account = nullptr;
    // Keyed by codecName(). The stack keeps only an order and an on/off flag, so the exact numbers
    // the program set are remembered here for GET_CODECS.
    std::map<std::string, int> priorities;
    std::string dataDir;
    bool useFiles = false;

    // --- events -------------------------------------------------------------------

    void emit(int code, int line, const std::string& reason = {}) {
        if (eventFd < 0)
            return;
        // When the first byte left out is a continuation byte (10xxxxxx), the cut falls inside a
        // character, and bytes are dropped until it falls on a boundary. A two-byte letter split
        // after its first byte costs one more byte.
        std::string body = reason.substr(0, kMaxEventText);
        // Never cut a UTF-8 character in two.
        while (!body.empty() && body.size() < reason.size() &&
               (static_cast<unsigned char>(reason[body.size()]) & 0xC0) == 0x80)
            body.pop_back();
        // textSize counts the bytes after shortening, because the reader takes exactly that many
        // after the header. A wrong count would shift every record that follows.
        EventRecord r{kEventMessage, code, line, static_cast<std::uint32_t>(body.size())};
        // Header and text are joined so that one write carries both and the text follows its
        // header directly.
        std::string record(reinterpret_cast<const char*>(&r), sizeof r);
        record += body;
        // A program that stopped reading must not stall the stack: wait a little, then drop.
        pollfd p{eventFd, POLLOUT, 0};
        // The wait is at most 200 ms, and it holds up the stack's thread: commands and the core's
        // own work stand still meanwhile. An interrupted or failed poll also drops the event.
        if (::poll(&p, 1, 200) != 1 || !(p.revents & POLLOUT)) {
            logLine("k_sipcore: event " + std::to_string(code) + " dropped, the program does not read");
            return;
        }
        // With the reading end closed this fails with EPIPE and is logged. The process survives
        // because threadMain() blocks SIGPIPE.
        const ssize_t n = ::write(eventFd, record.data(), record.size());
        if (n != static_cast<ssize_t>(record.size()))
            logLine("k_sipcore: event " + std::to_string(code) + " not written: " + std::strerror(errno));
    }

    // Codes a call reaches once however often the stack repeats its state.
    void emitOnce(int line, bool Line::*sent, int code) {
        // A negative line is a call that has no slot, such as one turned away as busy; it gets no
        // events.
        if (line < 0 || lines[line].*sent)
            return;
        // Marked before sending, so an event that emit() had to drop is not tried again on the
        // next repeat of the state.
        lines[line].*sent = true;
        emit(code, line);
    }

    // --- lines --------------------------------------------------------------------

    int lineOf(const LinphoneCall* call) const {
        for (int i = 0; i < kMaxLines; ++i)
            if (lines[i].call == call)
                return i;
        return -1;
    }

    int freeLine() const {
        for (int i = 0; i < maxLines; ++i)
            if (!lines[i].call)
                return i;
        return -1;
    }

    // A new call starts with nothing of the line's last one, its recording file least of all.
    void attach(int line, LinphoneCall* call) {
        // Expects a free line: a call still in the slot would be overwritten without its reference
        // being given back. The reference taken below is the one detach() releases.
        lines[line] = Line{};
        lines[line].call = linphone_call_ref(call);
    }

    // The recorder leaves a header whose sizes do not match the data it wrote: the file
    // is set right once the recorder is closed, before the program hears the call ended.
    static void finishWav(const std::string& path) {
        // Changes the file in place and reports nothing: a missing file, or one that is not a WAV
        // file, is left as it is.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (!f)
            return;
        unsigned char head[12];
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // 44 bytes is the smallest usual WAV file: 12 of RIFF header, 24 of format chunk and 8 of
        // data chunk header.
        if (size < 44 || std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, "WAVE", 4) != 0) {
            std::fclose(f);
            return;
        }
        // RIFF sizes are little-endian, so the bytes are laid out by hand and do not depend on the
        // machine's own order.
        auto put32 = [&](long at, std::uint32_t v) {
            unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
            std::fseek(f, at, SEEK_SET);
            std::fwrite(b, 1, 4, f);
        };
        // The first chunk starts after "RIFF", the size and "WAVE". A 16-byte format chunk at 12
        // puts the next one at 12 + 8 + 16 = 36.
        long at = 12;
        unsigned char chunk[8];
        while (at + 8 <= size) {
            std::fseek(f, at, SEEK_SET);
            if (std::fread(chunk, 1, 8, f) != 8)
                break;
            // The top byte is widened to unsigned first, so a value of 128 or more does not shift
            // into the sign bit of an int.
            const std::uint32_t length =
                chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
            if (std::memcmp(chunk, "data", 4) == 0) {
                // The length comes from the file itself, not from the header. With the data chunk
                // at 36 in a file of 1044 bytes, the data size is 1000 and the RIFF size 1036.
                const auto data = static_cast<std::uint32_t>(size - at - 8);
                put32(4, static_cast<std::uint32_t>(size - 8));
                // An odd count is rounded down, 1001 to 1000, so the stated size holds whole pairs
                // of bytes.
                put32(at + 4, data - data % 2);
                break;
            }
            // Chunks are padded to an even length: one of 5 bytes moves the position by 8 + 5 + 1
            // = 14.
            at += 8 + static_cast<long>(length) + (length & 1);
        }
        std::fclose(f);
    }

    // The recorder has to stop before finishWav() measures the file, or the sizes would be taken
    // while it still grows. recordFile is kept, so streams that start again would record again
    // unless the caller clears it.
    void stopRecording(int line) {
        Line& l = lines[line];
        if (!l.recording)
            return;
        linphone_call_stop_recording(l.call);
        l.recording = false;
        finishWav(l.recordFile);
    }

    // On a free line this only resets the slot, so it can follow itself. Call it after the last
    // use of the line's flags and recordFile, since both are gone afterwards.
    void detach(int line) {
        if (lines[line].call)
            linphone_call_unref(lines[line].call);
        lines[line] = Line{};
    }

    // The line a command names, with a call on it.
    int callLine(const Json::Value& command, std::string& why) const {
        // A missing or unreadable LINE gives -1 and so the same answer as a line out of range.
        // `why` is written only when the result is -1.
        const long line = number(command, "LINE", -1);
        if (line < 0 || line >= maxLines) {
            why = "no such line";
            return -1;
        }
        if (!lines[line].call) {
            why = "no call on the line";
            return -1;
        }
        return static_cast<int>(line);
    }

    // A number as the office dials it becomes an address on our server; a full SIP
    // address is taken as it stands.
    LinphoneAddress* addressOf(const std::string& phone, std::string& why) const {
        // The caller owns the returned address and must unref it; null comes with the reason in
        // `why`. With serverHost "pbx:5060", "*21#" becomes "sip:*21%23@pbx:5060".
        std::string uri;
        if (phone.rfind("sip:", 0) == 0 || phone.rfind("sips:", 0) == 0) {
            uri = phone;
        } else if (const auto at = phone.find('@'); at != std::string::npos) {
            if (!plainUserPart(phone.substr(0, at)) || !plainHost(phone.substr(at + 1))) {
                why = "bad number";
                return nullptr;
            }
            // The second part still begins with the "@", so "101@pbx" becomes "sip:101@pbx".
            uri = "sip:" + escapedUser(phone.substr(0, at)) + phone.substr(at);
        } else {
            if (!plainUserPart(phone)) {
                why = "bad number";
                return nullptr;
            }
            // serverHost is filled in by REG_SERVER, so a bare number can be dialled only after
            // that command, while a number with a host needs no server.
            if (serverHost.empty()) {
                why = "no SIP server";
                return nullptr;
            }
            uri = "sip:" + escapedUser(phone) + "@" + serverHost;
        }
        // This matters for full SIP addresses, which have skipped the stricter checks above:
        // spaces, quotes and angle brackets could close the address and begin something else.
        if (!oneLine(uri) || uri.find_first_of(" <>\"") != std::string::npos) {
            why = "bad number";
            return nullptr;
        }
        LinphoneAddress* a = linphone_factory_create_address(linphone_factory_get(), uri.c_str());
        if (!a)
            why = "bad number";
        return a;
    }

    // --- callbacks (the stack's thread, inside iterate or a command) ---------------

    static Stack& of(LinphoneCore* core) { return *static_cast<Stack*>(linphone_core_get_user_data(core)); }

    static void onCallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
        Stack& s = of(core);
        // -1 for a call that has no slot yet or has lost it. The cases below either find one for
        // it or let the report pass.
        int line = s.lineOf(call);
        switch (state) {
            case LinphoneCallIncomingReceived:
                line = s.freeLine();
                if (line < 0) {
                    // The caller hears busy and the program hears nothing; the end of this call is
                    // then ignored too, because no line holds it.
                    linphone_call_decline(call, LinphoneReasonBusy);
                    return;
                }
                s.attach(line, call);
                s.emit(kIncoming, line);
                break;
            case LinphoneCallOutgoingInit:
                if (line < 0) {
                    // Our own MAKE_CALL, or a call the far end asked us to place (transfer).
                    line = s.reservedLine >= 0 ? s.reservedLine : s.freeLine();
                    // Only a call the stack places by itself can get here without a line, as
                    // makeCall() has reserved a free one.
                    if (line < 0) {
                        linphone_call_terminate(call);
                        return;
                    }
                    // Attached at this first state so that the progress and ringing reports that
                    // follow already find their line.
                    s.attach(line, call);
                }
                break;
            case LinphoneCallOutgoingProgress:
                s.emitOnce(line, &Line::progressSent, kOutgoingProgress);
                break;
            case LinphoneCallOutgoingRinging:
            case LinphoneCallOutgoingEarlyMedia:
                // Early media counts as ringing. A call that reports both states still gives a
                // single kOutgoingRinging.
                s.emitOnce(line, &Line::ringingSent, kOutgoingRinging);
                break;
            case LinphoneCallConnected:
                // Covers both directions: the far end picked up our call, or we accepted theirs.
                s.emitOnce(line, &Line::answered, kAnswered);
                break;
            case LinphoneCallStreamsRunning:
                if (line < 0)
                    break;
                // The recorder starts when the streams first run. The flag keeps a later return to
                // this state, after a hold for example, from starting it a second time.
                if (!s.lines[line].recordFile.empty() && !s.lines[line].recording) {
                    linphone_call_start_recording(call);
                    s.lines[line].recording = true;
                }
                if (s.lines[line].resumeRequested) {
                    s.lines[line].resumeRequested = false;
                    s.emit(kResumed, line);
                }
                break;
            case LinphoneCallPaused:
                if (line >= 0 && !s.lines[line].transferring)
                    s.emit(kHeld, line);
                break;
            case LinphoneCallError:
                if (line >= 0) {
                    // The order counts in both ending cases: the recording is completed, then the
                    // event goes out, then the slot is cleared. Detaching first would lose the
                    // recorder's flag and the file name.
                    s.stopRecording(line);
                    s.emit(kErrorEnded, line);
                    s.detach(line);
                }
                break;
            case LinphoneCallEnd:
                if (line >= 0) {
                    s.stopRecording(line);
                    // The stack ends a call itself when the far end's audio stopped for longer
                    // than the media time-out: neither side hung up, and the program says so.
                    const bool mediaLost = !s.lines[line].endedByUs && mediaLostOn(call);
                    // Our own hang-up outranks an I/O error: with endedByUs set, mediaLost is
                    // false and kEndedByUs is sent.
                    s.emit(mediaLost                 ? kMediaLost
                           : s.lines[line].endedByUs ? kEndedByUs
                                                     : kEndedByFarEnd,
                           line);
                    s.detach(line);
                }
                break;
            case LinphoneCallReleased:
                // Error and End have normally freed the line already, and lineOf() then gives -1.
                // This catches a call released without either.
                if (line >= 0)
                    s.detach(line);
                break;
            default:
                break;
        }
    }

    // The I/O error may show in the call's reason or in its error information, so either one is
    // enough.
    static bool mediaLostOn(LinphoneCall* call) {
        const LinphoneErrorInfo* info = linphone_call_get_error_info(call);
        return linphone_call_get_reason(call) == LinphoneReasonIOError ||
               (info && linphone_error_info_get_reason(info) == LinphoneReasonIOError);
    }

    // Picks the most exact description there is: the SIP code with its phrase ("486 Busy Here"),
    // then the phrase alone, then the name of the stack's own reason.
    static std::string reasonOf(LinphoneCall* call) {
        const LinphoneErrorInfo* info = linphone_call_get_error_info(call);
        if (info) {
            const int code = linphone_error_info_get_protocol_code(info);
            const char* phrase = linphone_error_info_get_phrase(info);
            if (code > 0)
                return std::to_string(code) + (phrase && *phrase ? std::string(" ") + phrase : std::string());
            if (phrase && *phrase)
                return phrase;
            const LinphoneReason r = linphone_error_info_get_reason(info);
            if (r != LinphoneReasonNone)
                return linphone_reason_to_string(r);
        }
        // Can yield the name of "no reason" as well; onTransferState() recognises it and puts a
        // sentence of its own in its place.
        return linphone_reason_to_string(linphone_call_get_reason(call));
    }

    // Reports on the leg we asked to transfer, not on the call to the target, which the far end
    // places. A leg that has already left its line is ignored.
    static void onTransferState(LinphoneCore* core, LinphoneCall* transferred, LinphoneCallState state) {
        Stack& s = of(core);
        const int line = s.lineOf(transferred);
        if (line < 0)
            return;
        Line& l = s.lines[line];
        switch (state) {
            case LinphoneCallOutgoingInit:  // REFER sent
                s.emitOnce(line, &Line::redirectSent, kRedirecting);
                break;
            // The far end took the REFER and reports its call to the target. The stack gives
            // every provisional answer of that call (the target's 180 among them) as progress,
            // so progress is what the program shows as the target ringing.
            case LinphoneCallOutgoingProgress:
            case LinphoneCallOutgoingRinging:
            case LinphoneCallOutgoingEarlyMedia:
                // Sent here too in case the first state was not reported, so kRedirecting always
                // comes before kTransferRinging.
                s.emitOnce(line, &Line::redirectSent, kRedirecting);
                s.emitOnce(line, &Line::transferProgress, kTransferRinging);
                break;
            case LinphoneCallConnected:
            case LinphoneCallStreamsRunning:
                // The far end talks to the target now: our leg is over, and we ended it.
                l.endedByUs = true;
                // The flags are set before the hang-up, because the end of the call may be
                // reported from inside it; that handler reads endedByUs and then clears the slot.
                l.transferring = false;
                // A far end that hung up first has ended this leg already, and there is nothing
                // left to terminate.
                if (linphone_call_get_state(transferred) != LinphoneCallEnd &&
                    linphone_call_get_state(transferred) != LinphoneCallReleased)
                    linphone_call_terminate(transferred);
                break;
            case LinphoneCallError: {
                // Refused before the far end took it (REFER answered with an error), or the
                // target could not be reached afterwards.
                const bool targetFailed = l.transferProgress;
                // Clearing all three makes the line ready for another TRANSFER, whose events can
                // then be sent afresh. targetFailed was copied above because this wipes its
                // source.
                l.transferring = false;
                l.transferProgress = false;
                l.redirectSent = false;
                std::string reason = reasonOf(transferred);
                if (reason.empty() || reason == linphone_reason_to_string(LinphoneReasonNone))
                    reason = targetFailed ? "the transfer target did not answer"
                                          : "the far end refused the transfer";
                // The call itself goes on: the line is not detached, and the program can talk,
                // hold or transfer again.
                s.emit(targetFailed ? kTransferFailed : kTransferRefused, line, reason);
                break;
            }
            default:
                break;
        }
    }

    // The key arrives as a character code: 35 becomes the text "#".
    static void onDtmf(LinphoneCore* core, LinphoneCall* call, int dtmf) {
        Stack& s = of(core);
        const int line = s.lineOf(call);
        if (line >= 0)
            s.emit(kDtmfReceived, line, std::string(1, static_cast<char>(dtmf)));
    }

    static void onRegistration(LinphoneCore* core, LinphoneAccount* account, LinphoneRegistrationState state,
                               const char* message) {
        // Registration belongs to no line, so its events carry 0 in that field.
        Stack& s = of(core);
        if (account != s.account)
            return;  // an account we already removed
        // Other states, such as registration in progress, bring no event.
        if (state == LinphoneRegistrationOk) {
            s.emit(kRegistered, 0);
        } else if (state == LinphoneRegistrationFailed) {
            logLine(std::string("k_sipcore: registration failed: ") + (message ? message : ""));
            s.emit(kDisconnected, 0);
        }
    }

    // --- transport ----------------------------------------------------------------

    Json::Value init(const Json::Value& c) {
        // A failure part-way can leave the folder or the core behind. run() answers a failed init
        // by posting shutdown(), which clears what was made, so the early returns need no
        // clean-up.
        setUpLogging();
        const long fd = number(c, "HWND", -1);
        // F_GETFD fails on a number that names no open descriptor, so a mistaken HWND is refused
        // here and not at the first event.
        if (fd < 0 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0)
            return fail("HWND is no open descriptor");
        eventFd = static_cast<int>(fd);
        const long calls = number(c, "MAX_CALLS", 1);
        // 0 or a negative count gives one line, and a count above kMaxLines gives kMaxLines.
        maxLines = static_cast<int>(std::clamp<long>(calls, 1, kMaxLines));
        serverPort = text(c, "SIPServerPort");
        // "0" is treated as no port given, so REG_SERVER will not append ":0" to the server.
        if (serverPort == "0")
            serverPort.clear();
        const long localPort = number(c, "SIPLocalPort", 0);
        if (localPort < 0 || localPort > 65535)
            return fail("bad SIPLocalPort");
        const std::string bound = text(c, "SIPbound_addr");
        const std::string publicAddr = text(c, "SIPpublic_addr");
        // Both addresses are optional; only one that is given has to look like a host.
        if ((!bound.empty() && !plainHost(bound)) || (!publicAddr.empty() && !plainHost(publicAddr)))
            return fail("bad address");

        // Each instance keeps the stack's own files in a folder of its own, gone at the end.
        std::string tmpl = (std::filesystem::temp_directory_path() / "k_sipcore-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so after this line tmpl is the
        // real folder.
        if (!::mkdtemp(tmpl.data()))
            return fail("no folder for the stack's files");
        dataDir = tmpl;
        LinphoneFactory* factory = linphone_factory_get();
        // The stack appends its file names to these as they stand.
        const std::string folder = dataDir + "/";
        // Both folders are set before the core is created, so that it does not begin with the
        // user's own Linphone files.
        linphone_factory_set_data_dir(factory, folder.c_str());
        linphone_factory_set_config_dir(factory, folder.c_str());

        core = linphone_factory_create_core_3(factory, nullptr, nullptr, nullptr);
        if (!core)
            return fail("the SIP stack did not start");
        // Called again after creation and once more after the start, as either may have put
        // another log handler in place.
        takeOverLogging();
        // Has to come before the callbacks are added: of() dereferences this pointer in each of
        // them.
        linphone_core_set_user_data(core, this);
        LinphoneConfig* config = linphone_core_get_config(core);
        if (!bound.empty()) {
            // Signalling and audio are bound to the same address, and both settings are made
            // before the core starts.
            linphone_config_set_string(config, "sip", "bind_address", bound.c_str());
            linphone_config_set_string(config, "rtp", "bind_address", bound.c_str());
        }
        linphone_config_set_int(config, "sound", "agc", number(c, "AGC", 0) == 1 ? 1 : 0);
        linphone_config_set_int(config, "misc", "history_max_size", 0);

        LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
        linphone_core_cbs_set_call_state_changed(cbs, &Stack::onCallState);
        linphone_core_cbs_set_transfer_state_changed(cbs, &Stack::onTransferState);
        linphone_core_cbs_set_dtmf_received(cbs, &Stack::onDtmf);
        linphone_core_cbs_set_account_registration_state_changed(cbs, &Stack::onRegistration);
        linphone_core_add_callbacks(core, cbs);
        // Gives back our reference; the core holds its own from the line above.
        linphone_core_cbs_unref(cbs);

        LinphoneTransports* transports = linphone_factory_create_transports(factory);
        // With no SIPLocalPort, or 0, the system picks the port. UDP is the only transport left
        // on, which is why regServer() asks for transport=udp.
        linphone_transports_set_udp_port(
            transports, localPort > 0 ? static_cast<int>(localPort) : LC_SIP_TRANSPORT_RANDOM);
        linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_transports_set_dtls_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_core_set_transports(core, transports);
        linphone_transports_unref(transports);

        linphone_core_enable_ipv6(core, FALSE);
        linphone_core_enable_video_capture(core, FALSE);
        linphone_core_enable_video_display(core, FALSE);
        linphone_core_set_max_calls(core, maxLines);
        // -1 lets the system choose the audio port, so two instances on one machine do not compete
        // for a fixed one.
        linphone_core_set_audio_port(core, -1);
        linphone_core_enable_echo_cancellation(core, number(c, "AEC", 0) == 1);
        linphone_core_enable_generic_comfort_noise(core, number(c, "CNG", 0) == 1);
        // Keys travel as events in the audio stream and not as SIP INFO messages.
        linphone_core_set_use_rfc2833_for_dtmf(core, TRUE);
        linphone_core_set_use_info_for_dtmf(core, FALSE);
        linphone_core_set_user_agent(core, "k_sipcore", "1");
        // The program plays its own ring, ring-back and hang-up sounds.
        linphone_core_set_native_ringing_enabled(core, TRUE);
        linphone_core_set_ringback(core, nullptr);
        // A call rings until the caller or the operator ends it, not for the stack's 30 s.
        linphone_core_set_inc_timeout(core, 3600);
        // A far end that holds the call or goes silent (muted, or a phone that sends no
        // packets during silence) is still on the line: the stack's own 30 s would cut a
        // caller off while the operator looks an address up. Only a far end silent for the
        // whole time-out (by default an hour: its network is gone) is given up.
        const long mediaTimeout = number(c, "MEDIA_TIMEOUT", kDefaultMediaTimeout);
        // Seconds, held between 1 and 86400 (a day), so 0 becomes one second and does not switch
        // the time-out off.
        linphone_core_set_nortp_timeout(core, static_cast<int>(std::clamp(mediaTimeout, 1L, 86400L)));
        if (!publicAddr.empty())
            linphone_core_set_nat_address(core, publicAddr.c_str());

        const int started = linphone_core_start(core);
        takeOverLogging();
        if (started != 0) {
            shutdown();
            return fail("the SIP stack did not start");
        }
        // The port actually in use is asked for, as a random one is not known beforehand and a
        // fixed one may be taken; 0 or less means none was opened.
        LinphoneTransports* used = linphone_core_get_transports_used(core);
        const int udp = used ? linphone_transports_get_udp_port(used) : 0;
        if (used)
            linphone_transports_unref(used);
        if (udp <= 0) {
            shutdown();
            return fail("the SIP port could not be opened");
        }
        chooseSound();
        logLine("k_sipcore: transport up on UDP port " + std::to_string(udp) +
                (useFiles ? ", sound from files" : ""));
        Json::Value a = ok();
        // Tells the program which port it got, which it cannot know when SIPLocalPort was 0.
        a["PORT"] = std::to_string(udp);
        return a;
    }

    // Without a sound card (or when told to) the far end hears a WAV file and what it
    // says goes nowhere but the call's recording.
    void chooseSound() {
        // A set but empty K_SIPCORE_PLAY_FILE counts as unset. One missing direction, no
        // microphone or no speaker, is enough to switch both to files.
        const char* play = std::getenv("K_SIPCORE_PLAY_FILE");
        useFiles = (play && *play) || devices(LinphoneAudioDeviceCapabilityRecord).empty() ||
                   devices(LinphoneAudioDeviceCapabilityPlay).empty();
        if (!useFiles)
            return;
        linphone_core_set_use_files(core, TRUE);
        linphone_core_set_play_file(core, play && *play ? play : nullptr);
        linphone_core_set_record_file(core, nullptr);
    }

    // Goes from the inside out: calls, account, lines, then the core they all belong to. A second
    // run finds core null and dataDir empty and has nothing left to release, which matters because
    // a failed init() may have called it before run() does.
    void shutdown() {
        if (core) {
            linphone_core_terminate_all_calls(core);
            removeAccount();
            for (int i = 0; i < kMaxLines; ++i) detach(i);
            linphone_core_stop(core);
            linphone_core_unref(core);
            core = nullptr;
        }
        if (!dataDir.empty()) {
            // The error_code form keeps a folder that cannot be deleted from throwing in the
            // middle of the shutdown.
            std::error_code ec;
            std::filesystem::remove_all(dataDir, ec);
            dataDir.clear();
        }
        // Cleared last, so calls ended above can still be reported.
        eventFd = -1;
    }

    // Needs a live core, so shutdown() calls it before the core is stopped.
    void removeAccount() {
        if (!account)
            return;
        LinphoneAccount* gone = account;
        // Cleared before the removal: a registration report caused by it then no longer matches,
        // and onRegistration() drops it.
        account = nullptr;
        linphone_core_remove_account(core, gone);
        linphone_account_unref(gone);
        // The login goes with the account, so a new REG_SERVER does not answer a challenge with
        // the old password.
        linphone_core_clear_all_auth_info(core);
    }

    // --- commands -----------------------------------------------------------------

    Json::Value regServer(const Json::Value& c) {
        // All values are checked before the old account is touched, so a command refused by these
        // checks leaves the present registration working.
        const std::string user = text(c, "SIPUserName");
        const std::string password = text(c, "SIPPassword");
        std::string server = text(c, "SIPServer");
        const std::string domain = text(c, "SIPUserDomain");
        const std::string header = text(c, "SIPHeaderChannelNameDef");
        const long expires = number(c, "SIPRegTimeOut", 60);
        // Only "1" turns registration off; a missing member means the account registers.
        const bool withoutRegistration = text(c, "SIPWhithoutReg") == "1";
        if (!plainUserPart(user))
            return fail("bad SIPUserName");
        if (!plainHost(server))
            return fail("bad SIPServer");
        if (!domain.empty() && !plainHost(domain))
            return fail("bad SIPUserDomain");
        if (!header.empty() && !headerToken(header))
            return fail("bad SIPHeaderChannelNameDef");
        if (!oneLine(password))
            return fail("bad SIPPassword");
        if (expires <= 0)
            return fail("bad SIPRegTimeOut");
        // With serverPort "5060", "pbx" becomes "pbx:5060", while "pbx:5070" keeps its own port.
        if (server.find(':') == std::string::npos && !serverPort.empty())
            server += ":" + serverPort;

        if (!text(c, "SIPForceContact").empty())
            logLine(
                "k_sipcore: SIPForceContact is not applied; the Contact the registrar sees is learnt "
                "automatically");
        // From here on the old account is gone even if a later step fails; the program then has to
        // send REG_SERVER again.
        removeAccount();
        // Kept with its port for addressOf(). UNREG_SERVER does not clear it, so bare numbers
        // still turn into addresses afterwards.
        serverHost = server;
        channelHeader = header.empty() ? "X-Channel" : header;

        LinphoneFactory* factory = linphone_factory_get();
        // The identity carries no port and prefers the separate domain: user 101 on "pbx:5060" is
        // "sip:101@pbx", or "sip:101@office" when SIPUserDomain is "office".
        const std::string hostOnly = server.substr(0, server.find(':'));
        const std::string identity = "sip:" + user + "@" + (domain.empty() ? hostOnly : domain);
        LinphoneAddress* identityAddress = linphone_factory_create_address(factory, identity.c_str());
        if (!identityAddress)
            return fail("bad account address");
        LinphoneAccountParams* params = linphone_core_create_account_params(core);
        linphone_account_params_set_identity_address(params, identityAddress);
        linphone_address_unref(identityAddress);
        const std::string proxy = "sip:" + server + ";transport=udp";
        if (linphone_account_params_set_server_addr(params, proxy.c_str()) != 0) {
            linphone_account_params_unref(params);
            return fail("bad SIPServer");
        }
        // Without registration the account still supplies our identity and the server to send
        // calls through.
        linphone_account_params_enable_register(params, withoutRegistration ? FALSE : TRUE);
        linphone_account_params_set_expires(params, static_cast<int>(expires));
        LinphoneAccount* created = linphone_core_create_account(core, params);
        linphone_account_params_unref(params);
        if (!created)
            return fail("the account was not accepted");
        // No realm is given, so the login is not tied to one the program would have to know in
        // advance.
        LinphoneAuthInfo* auth = linphone_factory_create_auth_info(
            factory, user.c_str(), nullptr, password.c_str(), nullptr, nullptr, nullptr);
        linphone_core_add_auth_info(core, auth);
        linphone_auth_info_unref(auth);
        account = created;  // before adding: a quick answer must find it ours
        if (linphone_core_add_account(core, created) != 0) {
            // Undoes the lines above, so a refused account leaves neither a reference nor a login
            // behind.
            account = nullptr;
            linphone_account_unref(created);
            linphone_core_clear_all_auth_info(core);
            return fail("the account was not accepted");
        }
        // Calls placed without naming an account use the default one, and makeCall() names none.
        linphone_core_set_default_account(core, created);
        return ok();
    }

    // Succeeds with no account too, so the program may send it at any time while the transport is
    // up.
    Json::Value unregServer(const Json::Value&) {
        removeAccount();
        return ok();
    }

    // Turns the program's 1..255 scale into decibels: 255 gives 0 dB, 128 about -6 dB and 26 about
    // -20 dB. The volume must be above 0, as the logarithm of 0 is minus infinity.
    static float gainOf(long volume) { return 20.0f * std::log10(static_cast<float>(volume) / 255.0f); }

    Json::Value setVolume(const Json::Value& c) {
        // The four settings are applied independently: a device that is refused does not stop the
        // volumes from being set, though the answer is then a failure. If both devices are
        // refused, the answer names the input one.
        const std::string out = text(c, "OUT_DEVICE"), in = text(c, "IN_DEVICE");
        const long outVolume = number(c, "OUT_VOLUME", 0), inVolume = number(c, "IN_VOLUME", 0);
        std::string why;
        // The stack takes any name; a card that is not there must not pass unnoticed.
        if (!out.empty() && (!hasDevice(out, LinphoneAudioDeviceCapabilityPlay) ||
                             linphone_core_set_playback_device(core, out.c_str()) != 0))
            why = "no output device " + out;
        if (!in.empty() && (!hasDevice(in, LinphoneAudioDeviceCapabilityRecord) ||
                            linphone_core_set_capture_device(core, in.c_str()) != 0))
            why = "no input device " + in;
        // 0 is the settings' "not set": the stack keeps its own level.
        if (outVolume > 0)
            linphone_core_set_playback_gain_db(core, gainOf(std::min(outVolume, 255L)));
        if (inVolume > 0)
            linphone_core_set_mic_gain_db(core, gainOf(std::min(inVolume, 255L)));
        return why.empty() ? ok() : fail(why);
    }

    // Gives "PCMU/8000" for a mono codec and "opus/48000/2" for a stereo one. The same text is
    // what SET_CODEC_PRIORITY expects in NAME and what `priorities` is keyed by.
    static std::string codecName(const LinphonePayloadType* p) {
        std::string name = std::string(linphone_payload_type_get_mime_type(p)) + "/" +
                           std::to_string(linphone_payload_type_get_clock_rate(p));
        // Mono and stereo flavours of one codec need names of their own.
        if (linphone_payload_type_get_channels(p) > 1)
            name += "/" + std::to_string(linphone_payload_type_get_channels(p));
        return name;
    }

    // The stack's order is the priority: first is highest; a disabled codec has 0.
    std::vector<std::pair<LinphonePayloadType*, int>> codecTable() {
        // Each entry holds a reference to its codec, so every caller has to end with release().
        std::vector<std::pair<LinphonePayloadType*, int>> table;
        bctbx_list_t* list = linphone_core_get_audio_payload_types(core);
        const int count = static_cast<int>(bctbx_list_size(list));
        int i = 0;
        for (bctbx_list_t* it = list; it; it = bctbx_list_next(it), ++i) {
            auto* p = static_cast<LinphonePayloadType*>(bctbx_list_get_data(it));
            const auto known = priorities.find(codecName(p));
            // A number the program set wins; otherwise the position decides, and five untouched
            // codecs read 5, 4, 3, 2, 1.
            int priority = known != priorities.end() ? known->second : count - i;
            if (!linphone_payload_type_enabled(p))
                priority = 0;
            table.emplace_back(p, priority);
        }
        bctbx_list_free(list);  // the table owns the references now
        return table;
    }

    static void release(std::vector<std::pair<LinphonePayloadType*, int>>& table) {
        for (auto& [p, priority] : table) linphone_payload_type_unref(p);
        table.clear();
    }

    Json::Value getCodecs(const Json::Value&) {
        auto table = codecTable();
        Json::Value a = ok();
        a["CODECS"] = Json::Value(Json::arrayValue);
        // Names are read from the codecs here, so the table may be released only after this loop.
        for (auto& [p, priority] : table) {
            Json::Value entry;
            entry["NAME"] = codecName(p);
            entry["PRIORITY"] = priority;
            a["CODECS"].append(entry);
        }
        release(table);
        return a;
    }

    Json::Value setCodecPriority(const Json::Value& c) {
        const std::string name = text(c, "NAME");
        const long priority = number(c, "PRIORITY", -1);
        if (priority < 0)
            return fail("bad PRIORITY");
        auto table = codecTable();
        const auto it =
            std::find_if(table.begin(), table.end(), [&](auto& e) { return codecName(e.first) == name; });
        if (it == table.end()) {
            release(table);
            return fail("no codec " + name);
        }
        // Remembered before the order changes, because the position alone would give back another
        // number on the next read.
        priorities[name] = static_cast<int>(priority);
        it->second = static_cast<int>(priority);
        // Priority 0 switches the codec off, and any higher number switches it on again.
        linphone_payload_type_enable(it->first, priority > 0 ? TRUE : FALSE);
        // Stable, so codecs of equal priority keep their order. With A, B, C at 3, 2, 1, setting C
        // to 10 gives C, A, B, which next read as 10, 2, 1.
        std::stable_sort(table.begin(), table.end(), [](auto& a, auto& b) { return a.second > b.second; });
        bctbx_list_t* ordered = nullptr;
        for (auto& e : table) ordered = bctbx_list_append(ordered, e.first);
        // The order of this list is how the priorities reach the stack; the numbers themselves are
        // not passed on.
        linphone_core_set_audio_payload_types(core, ordered);
        bctbx_list_free(ordered);
        release(table);
        return ok();
    }

    // The names of the sound devices that can do `capability`.
    std::vector<std::string> devices(LinphoneAudioDeviceCapabilities capability) const {
        std::vector<std::string> names;
        bctbx_list_t* list = linphone_core_get_extended_audio_devices(core);
        for (bctbx_list_t* it = list; it; it = bctbx_list_next(it)) {
            auto* d = static_cast<LinphoneAudioDevice*>(bctbx_list_get_data(it));
            if (linphone_audio_device_has_capability(d, capability))
                names.emplace_back(linphone_audio_device_get_id(d));
        }
        // Frees the list and drops the reference to each device. The names were copied into
        // strings above, so they outlive it.
        bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
        return names;
    }

    // An exact match on the identifiers GET_DEVICE_LIST returns; part of a name is not enough.
    bool hasDevice(const std::string& name, LinphoneAudioDeviceCapabilities capability) const {
        const auto names = devices(capability);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    Json::Value getDeviceList(const Json::Value&) {
        Json::Value a = ok();
        a["DEVICE_OUT"] = Json::Value(Json::arrayValue);
        a["DEVICE_IN"] = Json::Value(Json::arrayValue);
        for (const auto& name : devices(LinphoneAudioDeviceCapabilityPlay)) a["DEVICE_OUT"].append(name);
        for (const auto& name : devices(LinphoneAudioDeviceCapabilityRecord)) a["DEVICE_IN"].append(name);
        return a;
    }

    // Refused when sound comes from files, as there is no microphone and speaker to test.
    Json::Value startLoopback(const Json::Value&) {
        if (useFiles)
            return fail("no sound card");
        return linphone_core_start_echo_tester(core, 16000) == 0 ? ok()
                                                                 : fail("the sound test did not start");
    }

    Json::Value stopLoopback(const Json::Value&) {
        if (useFiles)
            return fail("no sound card");
        return linphone_core_stop_echo_tester(core) == 0 ? ok() : fail("no sound test runs");
    }

    // Does not use callLine(), because a line without a call is a valid choice here.
    Json::Value setLine(const Json::Value& c) {
        const long line = number(c, "LINE", -1);
        if (line < 0 || line >= maxLines)
            return fail("no such line");
        LinphoneCall* call = lines[line].call;
        // Choosing a held line takes it back; the other line waits on hold meanwhile.
        if (call && linphone_call_get_state(call) == LinphoneCallPaused) {
            // The other calls are put on hold before this one comes back, so that two lines do not
            // talk at once.
            pauseOthers(static_cast<int>(line));
            // Set before the request, since the running streams that consume it may be reported at
            // any time after; it is taken back if the stack refuses. The answer means only that
            // the resume was accepted, and kResumed tells when it is done.
            lines[line].resumeRequested = true;
            if (linphone_call_resume(call) != 0) {
                lines[line].resumeRequested = false;
                return fail("the held call could not be taken back");
            }
        }
        currentLine = static_cast<int>(line);
        return ok();
    }

    // Only calls with running audio are paused; a ringing or already held line is left as it is.
    void pauseOthers(int line) {
        for (int i = 0; i < maxLines; ++i) {
            if (i == line || !lines[i].call)
                continue;
            if (linphone_call_get_state(lines[i].call) == LinphoneCallStreamsRunning)
                linphone_call_pause(lines[i].call);
        }
    }

    Json::Value getLineInfo(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        LinphoneCall* call = lines[line].call;
        const LinphoneAddress* remote = linphone_call_get_remote_address(call);
        // Both parts can be absent, as an anonymous caller may send neither; PHONE is then empty.
        const char* user = remote ? linphone_address_get_username(remote) : nullptr;
        const char* display = remote ? linphone_address_get_display_name(remote) : nullptr;
        std::string phone = user ? user : "";
        // TYPE 0 reads the caller's display name; a caller that sends none still shows its number.
        if (number(c, "TYPE", 0) == 0 && display && *display)
            phone = display;
        // The far end's parameters hold the headers it sent, the channel header among them;
        // without it LAST_CHANNEL_NAME is empty.
        const LinphoneCallParams* params = linphone_call_get_remote_params(call);
        const char* channel =
            params ? linphone_call_params_get_custom_header(params, channelHeader.c_str()) : nullptr;
        Json::Value a = ok();
        a["LINE"] = std::to_string(line);
        a["PHONE"] = phone;
        a["LAST_CHANNEL_NAME"] = channel ? channel : "";
        return a;
    }

    Json::Value makeCall(const Json::Value& c) {
        const std::string phone = text(c, "PHONE");
        // The line is only looked up here. Nothing is taken until the invite, so the refusals that
        // follow leave no line occupied.
        const int line = freeLine();
        if (line < 0)
            return fail("all lines are busy");
        std::string why;
        LinphoneAddress* to = addressOf(phone, why);
        if (!to)
            return fail(why);
        LinphoneCallParams* params = linphone_core_create_call_params(core, nullptr);
        linphone_call_params_enable_video(params, FALSE);
        // Headers a trunk or a test peer adds to its INVITE, as the channel name.
        const Json::Value& headers = c["HEADERS"];
        if (headers.isObject()) {
            for (const auto& name : headers.getMemberNames()) {
                const std::string value = headers[name].asString();
                // The name has to be a token, while the value may be any text on one line. On
                // refusal both objects made so far are released before returning.
                if (!headerToken(name) || !oneLine(value)) {
                    linphone_call_params_unref(params);
                    linphone_address_unref(to);
                    return fail("bad header " + name);
                }
                linphone_call_params_add_custom_header(params, name.c_str(), value.c_str());
            }
        }
        // Comes after all checks, so a bad number or header does not put the current conversation
        // on hold.
        pauseOthers(line);
        // The stack reports the new call from inside the invite, before it is returned, and
        // onCallState() attaches it to this line. Clearing it right after keeps a later call
        // started by a transfer from landing here.
        reservedLine = line;
        LinphoneCall* call = linphone_core_invite_address_with_params(core, to, params);
        reservedLine = -1;
        linphone_call_params_unref(params);
        linphone_address_unref(to);
        if (!call)
            return fail("the call could not be placed");
        // Only needed if that report did not attach the call during the invite.
        if (lineOf(call) < 0)
            attach(line, call);
        currentLine = line;
        Json::Value a = ok();
        a["LINE"] = std::to_string(lineOf(call) >= 0 ? lineOf(call) : line);
        return a;
    }

    Json::Value answer(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        LinphoneCall* call = lines[line].call;
        const LinphoneCallState state = linphone_call_get_state(call);
        // Both ringing states count; in any other the call is already answered or is one we
        // placed.
        if (state != LinphoneCallIncomingReceived && state != LinphoneCallIncomingEarlyMedia)
            return fail("the line does not ring");
        LinphoneCallParams* params = linphone_core_create_call_params(core, call);
        linphone_call_params_enable_video(params, FALSE);
        // A name set by SET_FILE_NAME while the line rang takes effect here, before accepting
        // starts the media.
        if (!lines[line].recordFile.empty())
            linphone_call_params_set_record_file(params, lines[line].recordFile.c_str());
        // Whoever is talking is put on hold first, so the new caller is not mixed with another
        // conversation.
        pauseOthers(line);
        const int status = linphone_call_accept_with_params(call, params);
        linphone_call_params_unref(params);
        if (status != 0)
            return fail("the call could not be answered");
        currentLine = line;
        return ok();
    }

    Json::Value hangOff(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        // Set before the call is ended, because the end may be reported inside the call below and
        // the handler needs the flag by then.
        lines[line].endedByUs = true;
        LinphoneCall* call = lines[line].call;
        const LinphoneCallState state = linphone_call_get_state(call);
        // A call rejected while it rings is declined, so the caller hears it was refused.
        if (state == LinphoneCallIncomingReceived || state == LinphoneCallIncomingEarlyMedia)
            return linphone_call_decline(call, LinphoneReasonDeclined) == 0
                       ? ok()
                       : fail("the call could not be ended");
        return linphone_call_terminate(call) == 0 ? ok() : fail("the call could not be ended");
    }

    Json::Value hold(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        if (linphone_call_get_state(lines[line].call) != LinphoneCallStreamsRunning)
            return fail("the line does not talk");
        // Success means the request went out; kHeld follows when the stack reports the call as
        // paused.
        return linphone_call_pause(lines[line].call) == 0 ? ok() : fail("the call could not be held");
    }

    Json::Value unhold(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        // Stricter than SET_LINE, which accepts a line that is not held and merely selects it.
        if (linphone_call_get_state(lines[line].call) != LinphoneCallPaused)
            return fail("the line is not held");
        pauseOthers(line);
        lines[line].resumeRequested = true;
        if (linphone_call_resume(lines[line].call) != 0) {
            lines[line].resumeRequested = false;
            return fail("the held call could not be taken back");
        }
        return ok();
    }

    Json::Value transfer(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        // Tests the flag and not the call's state, so a call on hold may be transferred as well.
        if (!lines[line].answered)
            return fail("the line does not talk");
        LinphoneAddress* to = addressOf(text(c, "PHONE"), why);
        if (!to)
            return fail(why);
        // Set before the request is sent, so its first reports find clean flags. Traces of an
        // earlier failed transfer would otherwise suppress kRedirecting or turn a refusal into
        // kTransferFailed.
        lines[line].transferring = true;
        lines[line].transferProgress = false;
        lines[line].redirectSent = false;
        const int status = linphone_call_transfer_to(lines[line].call, to);
        linphone_address_unref(to);
        if (status != 0) {
            lines[line].transferring = false;
            return fail("the transfer could not be started");
        }
        // Only says the request was handed over. Whether the far end takes it and the target
        // answers comes through onTransferState().
        return ok();
    }

    Json::Value sendDtmf(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        const std::string code = text(c, "CODE");
        // The program's key for the star is "x": it sends "*" on the wire.
        static const std::string keys = "0123456789#*ABCD";
        // One key per command. A missing CODE is empty text and is refused here as well.
        if (code.size() != 1)
            return fail("bad CODE");
        // "x" and "X" become "*". The letters A to D have to be upper case to pass the check
        // below.
        const char key = (code[0] == 'x' || code[0] == 'X') ? '*' : code[0];
        if (keys.find(key) == std::string::npos)
            return fail("bad CODE");
        if (linphone_call_get_state(lines[line].call) != LinphoneCallStreamsRunning)
            return fail("the line does not talk");
        return linphone_call_send_dtmf(lines[line].call, key) == 0 ? ok() : fail("the key was not sent");
    }

    Json::Value setFileName(const Json::Value& c) {
        std::string why;
        const int line = callLine(c, why);
        if (line < 0)
            return fail(why);
        Line& l = lines[line];
        std::string file = text(c, "FILENAME");
        // An empty name ends the recording. The name is cleared after stopping, as finishWav()
        // needs it, and has to be cleared, or the next running streams would start recording
        // again.
        if (file.empty()) {
            stopRecording(line);
            l.recordFile.clear();
            return ok();
        }
        // The program writes Windows-style separators into its paths.
        std::replace(file.begin(), file.end(), '\\', '/');
        const std::filesystem::path path(file);
        // "\rec\a.wav" has become "/rec/a.wav" and passes. "C:\rec\a.wav" has no leading slash and
        // is refused, and so is "/rec/", which names no file.
        if (!path.is_absolute() || !path.has_filename())
            return fail("FILENAME is no full path");
        // Repeating the same name succeeds even while recording, so only a real change reaches the
        // refusal below.
        if (file == l.recordFile)
            return ok();
        // The recorder of a running call is opened once; another file would stay empty.
        if (l.recording)
            return fail("the call is being recorded into " + l.recordFile);
        std::error_code ec;
        // A folder that exists already is no error here.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return fail("the folder " + path.parent_path().string() +
                        " could not be created: " + ec.message());
        // Stored for every state: answer() reads it for a ringing call, and onCallState() starts
        // the recorder from it once the streams run.
        l.recordFile = file;
        const LinphoneCallState state = linphone_call_get_state(l.call);
        if (state == LinphoneCallIncomingReceived || state == LinphoneCallIncomingEarlyMedia)
            return ok();  // ANSWER uses it
        // Our own call exists before its file name is known; the file must be in its
        // parameters before the media starts, which is when the recorder is opened.
        linphone_call_params_set_record_file(
            const_cast<LinphoneCallParams*>(linphone_call_get_params(l.call)), file.c_str());
        // With audio already running there may be no further report to start the recorder, so it
        // is started here. In any other state, hold included, that is left to onCallState().
        if (state == LinphoneCallStreamsRunning && !l.recording) {
            linphone_call_start_recording(l.call);
            l.recording = true;
        }
        return ok();
    }
};

namespace {

using Handler = Json::Value (SipEngine::Stack::*)(const Json::Value&);

// The commands the program sends once the transport is up.
const std::map<std::string, Handler>& commandTable() {
    using S = SipEngine::Stack;
    // A new command needs a Stack method of this shape and a line here. INIT_TRANSPORT and
    // UNINIT_TRANSPORT are absent because run() handles them itself: they start and end the thread
    // the handlers run on.
    static const std::map<std::string, Handler> table{
        {"REG_SERVER", &S::regServer},
        {"UNREG_SERVER", &S::unregServer},
        {"SET_VOLUME", &S::setVolume},
        {"GET_CODECS", &S::getCodecs},
        {"SET_CODEC_PRIORITY", &S::setCodecPriority},
        {"GET_DEVICE_LIST", &S::getDeviceList},
        {"START_LOOPBACK_TEST", &S::startLoopback},
        {"STOP_LOOPBACK_TEST", &S::stopLoopback},
        {"SET_LINE", &S::setLine},
        {"GET_LINE_INFO", &S::getLineInfo},
        {"MAKE_CALL", &S::makeCall},
        {"ANSWER", &S::answer},
        {"HANG_OFF", &S::hangOff},
        {"HOLD_LINE", &S::hold},
        {"UNHOLD_LINE", &S::unhold},
        {"TRANSFER", &S::transfer},
        {"SEND_DTMF", &S::sendDtmf},
        {"SET_FILE_NAME", &S::setFileName},
    };
    return table;
}

}  // namespace

SipEngine::SipEngine() = default;

// The shutdown is posted because the core must be taken down on the thread that iterates it; only
// then is that thread ended.
SipEngine::~SipEngine() {
    if (initialised_)
        post([](Stack& s) {
            s.shutdown();
            return ok();
        });
    stopThread();
}

// The stack and the cleared flag have to be in place before the thread starts, since it reads both
// at once.
void SipEngine::startThread() {
    stack_ = std::make_unique<Stack>();
    stopping_ = false;
    thread_ = std::thread([this] { threadMain(); });
}

// Without a running thread this returns at once, so the destructor may call it whatever happened
// before.
void SipEngine::stopThread() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changed under the mutex so that the thread cannot miss it between testing its condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without holding the mutex, which the thread needs to leave its wait. Only after this
    // may the stack be destroyed.
    thread_.join();
    queue_.clear();
    stack_.reset();
}

void SipEngine::threadMain() {
    // A program that closed its end of the pipe must not kill the process.
    sigset_t pipeSignal;
    // The mask applies to this thread and to threads started from it later, so the program's own
    // signal handling is left as it was.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (;;) {
        std::deque<std::function<void(Stack&)>> work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Wakes at once for a command and otherwise after kTick, because the core does its
            // network work and timers only when it is iterated.
            wake_.wait_for(lock, kTick, [this] { return stopping_ || !queue_.empty(); });
            // Stops only with an empty queue, so work posted before the stop, the shutdown above
            // all, is still carried out.
            if (stopping_ && queue_.empty())
                break;
            // The work is taken out in one go and run without the lock, so post() can queue more
            // while a command is busy.
            work.swap(queue_);
        }
        for (auto& w : work) w(*stack_);
        // There is no core before init() has made one or after shutdown().
        if (stack_->core)
            linphone_core_iterate(stack_->core);
    }
}

// Must not be called from the stack's own thread: that thread would wait for work only it can do,
// until the time-out.
Json::Value SipEngine::post(std::function<Json::Value(Stack&)> work) {
    struct Reply {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        Json::Value answer;
    };
    // Shared by the caller and the queued work. After a time-out the caller is gone, and the work
    // still has a valid place for its answer.
    auto reply = std::make_shared<Reply>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back([reply, work = std::move(work)](Stack& s) {
            Json::Value a;
            // An exception from a handler becomes a failed answer; if it left the thread's
            // function, the whole process would end.
            try {
                a = work(s);
            } catch (const std::exception& e) {
                a = fail(e.what());
            }
            std::lock_guard<std::mutex> lock(reply->mutex);
            reply->answer = std::move(a);
            reply->ready = true;
            reply->done.notify_one();
        });
    }
    wake_.notify_one();
    std::unique_lock<std::mutex> lock(reply->mutex);
    // The condition also covers an answer that was ready before the wait began. A time-out does
    // not cancel the work, which may still take effect later.
    if (!reply->done.wait_for(lock, kCommandTimeout, [&] { return reply->ready; }))
        return fail("time-out");
    return reply->answer;
}

Json::Value SipEngine::run(const std::string& commandText) {
    Json::Value command;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
    if (!parser->parse(commandText.data(), commandText.data() + commandText.size(), &command, &errors) ||
        !command.isObject())
        return fail("the command is no JSON object");
    const std::string name = text(command, "CMD");

    if (name == "INIT_TRANSPORT") {
        if (initialised_)
            return fail("the transport is up already");
        // Comes first because post() needs a running thread to answer it.
        startThread();
        // The command is captured by value: after a time-out the queued work can outlive this
        // function.
        Json::Value a = post([command](Stack& s) {
            logLine("k_sipcore: " + commandForLog(command));
            return s.init(command);
        });
        if (a["RES"].asString() == "0") {
            initialised_ = true;
        } else {
            // Clears whatever the failed start left behind, so the program can try INIT_TRANSPORT
            // again with other values.
            post([](Stack& s) {
                s.shutdown();
                return ok();
            });
            stopThread();
        }
        return a;
    }
    if (name == "UNINIT_TRANSPORT") {
        // Nothing to take down counts as success, so the command may be repeated.
        if (!initialised_)
            return ok();
        Json::Value a = post([](Stack& s) {
            s.shutdown();
            return ok();
        });
        // On a time-out the transport still counts as up, and the program can send the command
        // again.
        if (a["RES"].asString() != "0")
            return a;
        stopThread();
        initialised_ = false;
        return a;
    }
    const auto& table = commandTable();
    const auto found = table.find(name);
    // Checked before the transport's state, so a misspelt command is named as unknown even when
    // nothing is up.
    if (found == table.end())
        return fail("unknown command " + name);
    if (!initialised_)
        return fail("the transport is not up");
    const Handler handler = found->second;
    return post([command, handler](Stack& s) {
        logLine("k_sipcore: " + commandForLog(command));
        return (s.*handler)(command);
    });
}

}  // namespace k_sipcore
