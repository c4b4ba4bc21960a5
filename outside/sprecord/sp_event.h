// The call recorder's event record and result codes, shared by the panel, the recorder over
// a folder and the tool that plays calls into that folder. Only Qt Core is used here.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace dorvik::sprecord {

// Result codes of the recorder's operations (0 is success).
enum : std::uint32_t {
    SPR_S_OK = 0,
    SPR_S_FALSE = 1,
    SPR_E_ACCESS_DENIED = 0x80041201,
    SPR_E_CONNECT_LIMIT = 0x80041202,
    SPR_E_NOTFOUNDCHANNELNAME = 0x80041203,
    SPR_E_SOCKETOPEN = 0x80041204,
    SPR_E_CLIENTSOCKETOPEN = 0x80041206,
    SPR_E_NOCONNECT = 0x80041207,
    SPR_E_NOTSUPPORTED = 0x8004120B,
    SPR_E_BADNUMBER = 0x8004120C,
    SPR_E_ALREADYUSE = 0x8004120D,
    SPR_E_INEXCLUSIVEMODE = 0x8004120E,
    SPR_E_NUMBERDIALLING = 0x8004120F,
    SPR_E_CMDWAITERROR = 0x80041210,
    SPR_E_LIBVERSION = 0x80041211,
    SPR_E_OUTPUTBYOTHER = 0x80041212,
    SPR_E_OUTPUTOFF = 0x80041213,
    SPR_E_LOOPBYOTHER = 0x80041214,
    SPR_E_LOOPOPEN = 0x80041215,
    SPR_E_ANSWERING = 0x8004121F,
    SPR_E_SPRECORDPRGNOTFOUND = 0x80041221,
    SPR_E_USERNAMEORPASSWORD = 0x80041222,
    SPR_E_INVALIDARG = 0x80070057,
};

// Event codes the panel acts on.
enum : std::int32_t {
    EV_RECORD_FILE = 0x8001,
    EV_RING = 0x8002,
    EV_CALLER_NUMBER = 0x8003,
    EV_OUTGOING_NUMBER = 0x8005,
    EV_CALL_GONE = 0x8006,
    EV_STATE7 = 0x8009,
    EV_BUSY = 0x800B,
    EV_NO_LINE = 0x800D,
    EV_IDLE = 0x800E,
    EV_NOT_ANSWERED = 0x800F,
    EV_OFF_HOOK = 0x8010,
    EV_TALK_BEGIN = 0x8012,
    EV_TALK_END = 0x8013,
    EV_DIRECTION = 0x8014,
    EV_READY_TO_DIAL = 0x8017,
    EV_CHANNEL_NAME = 0x10001,
    EV_CONNECTION_LOST = 0x100FF,
};

// One event as the recorder hands it over: a byte array with the code at offset 4, the time
// (days since 30 December 1899) at 8, the event data at 16 (an int32, or up to 48 UTF-16
// characters of a number), a channel name at 112 (48 characters) and a file path at 308
// (260 characters).
struct Event {
    std::int32_t code = 0;
    double time = 0;
    std::int32_t data = 0;  // the int32 reading of the data field
    QString number;         // the text reading of the same field
    QString channelName;
    QString filePath;
};
constexpr int kEventSize = 308 + 260 * 2;

// The record of an event; `number` (when not empty) fills the data field in place of `data`.
QByteArray EncodeEvent(const Event& e);
// The event of a record; a record shorter than kEventSize reads as zeros where it ends.
Event DecodeEvent(const QByteArray& record);

// The name of a connect result ("SPR_E_NOCONNECT"); empty for a code not in the table.
QString ResultName(std::uint32_t code);
// The operator's text for a failed seize, dial or release; empty where that column has none.
QString SeizeText(std::uint32_t code);
QString DialText(std::uint32_t code);

// A short mono 16-bit PCM WAV: `seconds` of a tone of `hz` at 8000 samples a second.
QByteArray ToneWav(double seconds, int hz);

}  // namespace dorvik::sprecord
