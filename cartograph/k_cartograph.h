// The map library's one entry point, for programs that load libk_cartograph.so by name
// and look the function up with dlsym.
#pragma once

extern "C" {

// Answers one JSON request (GETPRICE: route length and driving time; GETCOORD:
// coordinates of an address) with a JSON reply written, zero-terminated, into `answer`.
// Returns the reply's length, or 0 when the request is refused or the reply does not fit
// `answerSize`; the buffer is then left untouched. Safe to call from several threads.
__attribute__((visibility("default"))) int K_PROCESS_DATA(const char* request, int requestSize, char* answer,
                                                          int answerSize);

using KProcessDataFunction = int (*)(const char* request, int requestSize, char* answer, int answerSize);
}
