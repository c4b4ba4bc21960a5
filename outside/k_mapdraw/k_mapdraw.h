// The sixteen exports of the map library as the desktop program binds them by name.
// Texts are zero-terminated UTF-8; "short" texts are cut to 255 characters by the caller.
#pragma once

#include <cstdint>

#define K_MAPDRAW_EXPORT extern "C" __attribute__((visibility("default")))

K_MAPDRAW_EXPORT int kMAP_init(int mapType, const char* mapFiles, char* errorBuf256, std::intptr_t window);
K_MAPDRAW_EXPORT int kMAP_close();
K_MAPDRAW_EXPORT double kMAP_GetKm(const char* streetFrom, const char* streetTo, const char* houseFrom,
                                   const char* houseTo, const char* cityFrom, const char* cityTo);
K_MAPDRAW_EXPORT int kMAP_SetPosition(const char* street, const char* house, const char* city);
K_MAPDRAW_EXPORT double kMAP_GetKmComplex(const char* route, const char* cityFrom, const char* cityTo);
K_MAPDRAW_EXPORT int Phones_Init(const char* cacheFile);
K_MAPDRAW_EXPORT int Phones_UnInit();
K_MAPDRAW_EXPORT int Phones_GetPhoneKey(const char* phone);
K_MAPDRAW_EXPORT int Phones_GetMaxPhoneKey();
K_MAPDRAW_EXPORT int Phones_Add(int key, const char* phone);
K_MAPDRAW_EXPORT int kMAP_GetSON(char* buffer131072);
K_MAPDRAW_EXPORT int kMAP_SendJSON(const char* json);
K_MAPDRAW_EXPORT int kLOG_init(const char* logFile);
K_MAPDRAW_EXPORT int kLOG_add_line(const char* line);
K_MAPDRAW_EXPORT int kLOG_close();
K_MAPDRAW_EXPORT int K_HTTP_FILE(const char* request, char* resultBuf1025);

// Results of Phones_Init.
enum { kPhonesReady = 0, kPhonesNetworkDrive = 1, kPhonesNotWritable = 2, kPhonesFailed = 3 };
