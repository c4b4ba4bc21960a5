// The SIP library's one entry point and the record in which it reports line events.
//
// The library is loaded at run time from the program's folder (libk_sipcore.so) and
// driven by JSON commands; it runs the SIP stack on a thread of its own and reports what
// happens on the lines by writing event records into the write end of a pipe whose file
// descriptor the program gives as the `HWND` member of INIT_TRANSPORT (decimal text).
#pragma once

#include <cstdint>

extern "C" {

// Runs one command. `command` is a zero-terminated JSON object whose first member is
// `CMD`; `commandSize` counts the terminating zero. The answer, a zero-terminated JSON
// object with the result in `RES` ("0" success), is written into `answer` (at most
// `answerSize` bytes with the zero); the return value is its length without the zero, 0
// when there is no answer.
int K_PROCESS_DATA(const char* command, int commandSize, char* answer, int answerSize);
}

namespace k_sipcore {

// The window message number the events stand for.
constexpr std::uint32_t kEventMessage = 3024;
// Longest reason text an event carries.
constexpr std::uint32_t kMaxEventText = 1000;

// One event as it travels through the pipe: this header, in the machine's byte order,
// then `textSize` bytes of UTF-8 text (codes 19 and 20: the reason of a failed transfer;
// 0 bytes otherwise). A record is written with one write() call, so records of one pipe
// never interleave.
struct EventRecord {
    std::uint32_t message;   // kEventMessage
    std::int32_t code;       // the event code (the message's first parameter)
    std::int32_t line;       // 0-based line index (the second parameter) for every code but 19, 20
    std::uint32_t textSize;  // bytes of text that follow, at most kMaxEventText
};
static_assert(sizeof(EventRecord) == 16, "the record's layout is shared with the program");

}  // namespace k_sipcore
