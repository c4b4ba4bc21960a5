// The outside map library k_mapdraw, bound at run time from the program's own folder:
// the map and its thread, the program log, the local phone cache and file download.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

namespace dorvik::desktop {

// The library's file name; it is loaded from the folder of the program's executable.
inline constexpr const char* kMapLibraryFile = "libk_mapdraw.so";
// Tests load the library from a folder of their own.
void SetMapLibraryFolder(const QString& folder);

bool LoadMapLibrary();
void UnloadMapLibrary();

int MapInit(int mapType, std::intptr_t window);
int MapClose();
bool MapActive();
int MapSendJSON(const QString& text);
QString MapGetJSON();
// The map lock, held by a request for its whole exchange; an empty lock when the map is off.
std::unique_lock<std::recursive_mutex> LockMap();
// The direct exports of map types 1 and 2, texts cut to 255 characters.
double MapDirectGetKm(const QString& streetFrom, const QString& streetTo, const QString& houseFrom,
                      const QString& houseTo, const QString& cityFrom, const QString& cityTo);
double MapDirectGetKmComplex(const QString& route, const QString& cityFrom, const QString& cityTo);
int MapDirectSetPosition(const QString& street, const QString& house, const QString& city);
// A scripted map in place of the library's (tests): the map counts as active while set.
void SetMapTransportForTests(std::function<int(const QString&)> send, std::function<QString()> get);
// What handles a message of the map when no handler is set: the map's commands put theirs.
void SetDefaultMapMessageHandler(bool (*handler)(const QString&));
// Where the map thread's messages go instead of HandleMapMessage (tests), one at a time, on the main thread.
void SetMapMessageHandler(std::function<void(const QString&)> handler);

int LogInit();
void LogLine(const QString& text);
int LogClose();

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
