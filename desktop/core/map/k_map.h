// The outside map library k_mapdraw, bound at run time from the program's own folder:
// the map and its thread, the program log, the local phone cache and file download.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace dorvik::desktop {

// The library's file name; it is loaded from the folder of the program's executable.
inline constexpr const char* kMapLibraryFile = "libk_mapdraw.so";
// Tests load the library from a folder of their own.
void SetMapLibraryFolder(const QString& folder);

bool LoadMapLibrary();
void UnloadMapLibrary();
bool MapLibraryLoaded();

int MapInit(int mapType, std::intptr_t window);
int MapClose();
bool MapActive();
int MapSendJSON(const QString& text);
QString MapGetJSON();
// Where the map thread's messages go, one at a time, on the main thread.
void SetMapMessageHandler(std::function<void(const QString&)> handler);

int LogInit();
void LogLine(const QString& text);
int LogClose();
bool LogOpen();

int PhonesCacheInit(const QString& path);
int PhonesCacheUnInit();
int PhonesCacheGetKey(const QString& phone);
int PhonesCacheGetMaxKey();
int PhonesCacheAdd(int key, const QString& phone);
bool PhonesCacheOpen();

bool HttpGetFile(const QString& request, QString& localPath);

// "folder" + "/" + name, with no second separator when the folder ends with one.
QString LocalCacheFile(const QString& folder, const QString& name);

}  // namespace dorvik::desktop
