/*
 * Loads the native map library at run time and forwards calls for the map, the phone cache, the
 * log file and HTTP downloads through a table of function pointers. MapInit loads the library when
 * needed, starts the map and then a polling thread. That thread fetches messages under the map
 * lock and queues them one at a time to the main thread, where a handler receives those that are
 * JSON objects. The library handle, the pointer table and the open flags are shared by these
 * functions, so the map, cache and log have to be closed before the library is unloaded.
 */
#include "desktop/core/base/k_map.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/core/base/ui.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/database_files.h"

namespace dorvik::desktop {

namespace {

using FInit = int (*)(int, const char*, char*, std::intptr_t);
using FInt = int (*)();
using FKm = double (*)(const char*, const char*, const char*, const char*, const char*, const char*);
using FPos = int (*)(const char*, const char*, const char*);
using FKmComplex = double (*)(const char*, const char*, const char*);
using FText = int (*)(const char*);
using FAdd = int (*)(int, const char*);
using FBuf = int (*)(char*);
using FHttp = int (*)(const char*, char*);

// Filled completely or not at all: LoadMapLibrary clears the table if a symbol is missing. A
// non-null gHandle therefore means that every pointer here is bound, which is why most callers
// test just the handle.
struct Exports {
    FInit kMAP_init = nullptr;
    FInt kMAP_close = nullptr;
    FKm kMAP_GetKm = nullptr;
    FPos kMAP_SetPosition = nullptr;
    FKmComplex kMAP_GetKmComplex = nullptr;
    FText Phones_Init = nullptr;
    FInt Phones_UnInit = nullptr;
    FText Phones_GetPhoneKey = nullptr;
    FInt Phones_GetMaxPhoneKey = nullptr;
    FAdd Phones_Add = nullptr;
    FBuf kMAP_GetSON = nullptr;
    FText kMAP_SendJSON = nullptr;
    FText kLOG_init = nullptr;
    FText kLOG_add_line = nullptr;
    FInt kLOG_close = nullptr;
    FHttp K_HTTP_FILE = nullptr;
};

QString gFolder;
void* gHandle = nullptr;
Exports gX;
// Atomic because the map thread reads it in MapGetJSON while the main thread changes it.
std::atomic<bool> gMapActive{false};
bool gLogOpen = false;
bool gPhonesOpen = false;
// Takes precedence over gDefaultHandler; setting an empty function brings the default handler back
// into use.
std::function<void(const QString&)> gHandler;
bool (*gDefaultHandler)(const QString&) = nullptr;

// The map lock: held by a request for its whole exchange and by the map thread for each
// single fetch.
std::unique_ptr<std::recursive_mutex> gMapLock;

// The hand-over of one fetched message from the map thread to the main thread. Shared,
// so a hand-over still queued when the map closes finds its state alive.
struct HandOver {
    std::mutex m;
    std::condition_variable cv;
    // Number of the message being waited for. Real numbers start at 1, so 0 matches no queued
    // delivery.
    std::uint64_t pendingId = 0;
    bool handled = true;

    // Runs on the main thread through the queued call. The mutex is released while the handler
    // runs, so a handler that closes the map can enter abandon() without blocking on a mutex its
    // own thread holds.
    void deliver(std::uint64_t id, const QString& message) {
        {
            std::lock_guard l(m);
            if (id != pendingId)
                return;  // dropped by a closing map
        }
        try {
            QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
            // Text that does not parse, or parses to an array, is not passed on, but it still
            // counts as handled below.
            if (doc.isObject()) {
                if (gHandler)
                    gHandler(message);
                else if (gDefaultHandler)
                    gDefaultHandler(message);
            }
        } catch (...) {
            // A message that cannot be handled is dropped; the map goes on.
        }
        std::lock_guard l(m);
        // Reached after an exception too; otherwise the map thread would go on waiting for this
        // message and fetch no more.
        handled = true;
        cv.notify_all();
    }

    // Marks the message as handled and makes its queued delivery stale: if message 5 is pending,
    // the number becomes 0 and the later deliver(5) returns at its check.
    void abandon() {
        std::lock_guard l(m);
        pendingId = 0;
        handled = true;
        cv.notify_all();
    }
};

class TMapThread : public QThread {
  public:
    std::atomic<bool> stop{false};
    std::atomic<int> cityKey{0};
    // A new object for each thread, so message 1 of a reopened map cannot be confused with a
    // message 1 still queued from the previous one.
    std::shared_ptr<HandOver> handOver = std::make_shared<HandOver>();

  protected:
    void run() override {
        std::uint64_t next = 1;
        auto h = handOver;
        while (!stop) {
            // The pause comes before the map lock is taken, leaving requests a gap of about 200 ms
            // between fetches.
            QThread::msleep(200);
            if (stop)
                break;
            QString msg;
            {
                // A request holds the lock for its whole exchange; the fetch waits for it.
                std::lock_guard l(*gMapLock);
                try {
                    msg = MapGetJSON();
                } catch (...) {
                    msg.clear();
                }
            }
            if (msg.isEmpty() || stop)
                continue;
            const std::uint64_t id = next++;
            {
                // The number is recorded before the call is queued. In the other order the main
                // thread could deliver first, find no match and return, and this thread would wait
                // for an answer that never comes.
                std::lock_guard l(h->m);
                h->pendingId = id;
                h->handled = false;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h, id, msg] { h->deliver(id, msg); }, Qt::QueuedConnection);
            // The map lock is not held here, so the main thread never waits for us while we wait for it.
            std::unique_lock l(h->m);
            // One message is in flight at a time. Testing stop as well covers a close that ran
            // abandon() just before handled was set to false above.
            h->cv.wait(l, [&] { return h->handled || stop; });
        }
    }
};

TMapThread* gThread = nullptr;

QString LibraryPath() {
    QString folder = gFolder.isEmpty() ? QCoreApplication::applicationDirPath() : gFolder;
    return folder + QLatin1Char('/') + QLatin1String(kMapLibraryFile);
}

// The limit counts UTF-16 units before conversion, not bytes: 255 Cyrillic letters become 510
// bytes of UTF-8. The temporary returned lives until the end of the calling expression, so its
// pointer is valid for the duration of a library call.
QByteArray Short(const QString& s) {
    return s.left(255).toUtf8();
}

void ClearExports() {
    gX = Exports{};
}

}  // namespace

// Takes effect at the next load; a library already loaded stays in use. An empty folder means the
// application's own directory.
void SetMapLibraryFolder(const QString& folder) {
    gFolder = folder;
}

// While a send function is set, MapActive() reports true and MapSendJSON bypasses the library, so
// no library or map thread is needed.
std::function<int(const QString&)> gTestSend;
std::function<QString()> gTestGet;
bool MapActive() {
    return gMapActive || gTestSend;
}
void SetMapTransportForTests(std::function<int(const QString&)> send, std::function<QString()> get) {
    gTestSend = std::move(send);
    gTestGet = std::move(get);
}
bool PhonesCacheOpen() {
    return gPhonesOpen;
}
void SetDefaultMapMessageHandler(bool (*handler)(const QString&)) {
    gDefaultHandler = handler;
}

void SetMapMessageHandler(std::function<void(const QString&)> handler) {
    gHandler = std::move(handler);
}

// Can be called repeatedly: once the library is loaded it returns true at once. Each failure is
// shown to the user and leaves gHandle null.
bool LoadMapLibrary() {
    if (gHandle)
        return true;
    const QString path = LibraryPath();
    if (!QFileInfo(path).isFile()) {
        gMapActive = false;
        UiService().message(
            nullptr, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка! Не найден файл") + QLatin1Char(' ') + QLatin1String(kMapLibraryFile),
            Ui::Error, Ui::Ok);
        return false;
    }
    // RTLD_NOW resolves the library's own dependencies here, so an unresolved function fails the
    // load instead of a later call. RTLD_LOCAL keeps its symbols from being used to resolve other
    // libraries.
    void* h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        gMapActive = false;
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Не удалось загрузить") + QLatin1Char(' ') + path +
                                QLatin1Char(' ') + QString::fromLocal8Bit(dlerror()),
                            Ui::Error, Ui::Ok);
        return false;
    }
    bool missing = false;
    // Looks up one symbol and stores it in the field passed by reference. A missing one is
    // reported without stopping, so the user sees each absent function; shown is the name used in
    // that message and can differ from the one looked up.
    auto bind = [&](auto& fn, const char* name, const char* shown) {
        void* sym = dlsym(h, name);
        if (!sym) {
            missing = true;
            UiService().message(nullptr, QStringLiteral("Ошибка"),
                                QStringLiteral("Не найдена функция") + QLatin1Char(' ') +
                                    QLatin1String(shown) + QLatin1Char(' ') + path,
                                Ui::Error, Ui::Ok);
        }
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    bind(gX.kMAP_init, "kMAP_init", "kMAP_init");
    bind(gX.kMAP_close, "kMAP_close", "kMAP_close");
    bind(gX.kMAP_GetKm, "kMAP_GetKm", "kMAP_GetKm");
    bind(gX.kMAP_SetPosition, "kMAP_SetPosition", "kMAP_SetPosition");
    bind(gX.kMAP_GetKmComplex, "kMAP_GetKmComplex", "kMAP_GetKmComplex");
    bind(gX.Phones_Init, "Phones_Init", "Phones_Init");
    bind(gX.Phones_UnInit, "Phones_UnInit", "Phones_UnInit");
    bind(gX.Phones_GetPhoneKey, "Phones_GetPhoneKey", "Phones_GetPhoneKey");
    bind(gX.Phones_GetMaxPhoneKey, "Phones_GetMaxPhoneKey", "pPhones_GetMaxPhoneKey");
    bind(gX.Phones_Add, "Phones_Add", "Phones_Add");
    bind(gX.kMAP_GetSON, "kMAP_GetSON", "k_MapGetJSON");
    bind(gX.kMAP_SendJSON, "kMAP_SendJSON", "k_MapSendJSON");
    bind(gX.kLOG_init, "kLOG_init", "kLOG_init");
    bind(gX.kLOG_add_line, "kLOG_add_line", "kLOG_add_line");
    bind(gX.kLOG_close, "kLOG_close", "kLOG_close");
    bind(gX.K_HTTP_FILE, "K_HTTP_FILE", "K_HTTP_FILE");
    if (missing) {
        dlclose(h);
        ClearExports();
        return false;
    }
    gHandle = h;
    return true;
}

// Closes whatever is still open while the code is mapped, since the pointers are invalid after
// dlclose. The log goes last, so lines written while the map closes can still reach it.
void UnloadMapLibrary() {
    if (!gHandle)
        return;
    if (gMapActive)
        MapClose();
    if (gPhonesOpen)
        PhonesCacheUnInit();
    if (gLogOpen)
        LogClose();
    dlclose(gHandle);
    gHandle = nullptr;
    ClearExports();
    gMapActive = false;
}

// Returns the library's non-zero result on success and 0 on any failure, after telling the user
// unless closing the previous map was what failed.
int MapInit(int mapType, std::intptr_t window) {
    if (mapType == 0) {
        UiService().message(nullptr, QStringLiteral("Предупреждение"),
                            QStringLiteral("Карта выключена в настройках!"), Ui::Warning, Ui::Ok);
        return 0;
    }
    if (gMapActive && MapClose() == 0)
        return 0;
    if (!LoadMapLibrary()) {
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Библиотека для работы с картами не загружена!"), Ui::Error,
                            Ui::Ok);
        return 0;
    }
    std::vector<char> err(256, 0);
    const int res = gX.kMAP_init(mapType, Short(Local().MapFiles).constData(), err.data(), window);
    if (res != 0) {
        gMapActive = true;
        // The mutex must exist before the thread starts, because run() dereferences it without a
        // check.
        gMapLock = std::make_unique<std::recursive_mutex>();
        gThread = new TMapThread;
        gThread->start(QThread::LowPriority);
        return res;
    }
    UiService().message(nullptr, QStringLiteral("Ошибка"),
                        QStringLiteral("Ошибка инициализации карты") + QStringLiteral(": ") +
                            QString::fromUtf8(err.data()).trimmed(),
                        Ui::Error, Ui::Ok);
    return 0;
}

// Returns 1 when there was nothing to close, otherwise the library's result. The caller must not
// hold LockMap(): the thread may be blocked on that mutex while this function waits for it to end,
// and the mutex is destroyed afterwards.
int MapClose() {
    int result = 1;
    if (gHandle && gMapActive) {
        result = gX.kMAP_close();
        if (gThread) {
            TMapThread* t = gThread;
            gThread = nullptr;
            // Set before abandon() wakes the thread, so that its wait and loop conditions both see
            // the stop.
            t->stop = true;
            // A message the thread is handing over meanwhile is dropped, so it never
            // waits for a main thread that waits for it.
            t->handOver->abandon();
            t->wait();
            delete t;
        }
        gMapLock.reset();
    }
    gMapActive = false;
    return result;
}

// Does not take the map lock itself; a caller that needs the send and its reply kept together
// holds LockMap() around both. Blank text gives 0 without reaching the library.
int MapSendJSON(const QString& text) {
    if (gTestSend)
        return text.trimmed().isEmpty() ? 0 : gTestSend(text);
    if (!gHandle || !gX.kMAP_SendJSON || !gMapActive || text.trimmed().isEmpty())
        return 0;
    return gX.kMAP_SendJSON(text.toUtf8().constData());
}

// Called by the map thread under the map lock. An empty string means no message, no running map or
// a result of 0 or less.
QString MapGetJSON() {
    if (gTestGet)
        return gTestGet().trimmed();
    if (!gMapActive || !gHandle)
        return {};
    std::vector<char> buf(131072, 0);
    const int res = gX.kMAP_GetSON(buf.data());
    if (res <= 0)
        return {};
    // Guarantees a terminator for fromUtf8 even if the library filled the whole buffer.
    buf.back() = 0;
    const QString msg = QString::fromUtf8(buf.data()).trimmed();
    LogLine(QStringLiteral("MAP_Get_JSON res=") + QString::number(res) + QStringLiteral(" [") + msg +
            QLatin1Char(']'));
    return msg;
}

// Without a map the returned lock owns nothing, so callers can keep it without checking first. The
// mutex is recursive, so a thread already holding it may lock again.
std::unique_lock<std::recursive_mutex> LockMap() {
    if (!gMapLock)
        return {};
    return std::unique_lock<std::recursive_mutex>(*gMapLock);
}

// The library takes streets, then houses, then cities, each as a from and to pair. The result is 0
// when no map is running.
double MapDirectGetKm(const QString& streetFrom, const QString& streetTo, const QString& houseFrom,
                      const QString& houseTo, const QString& cityFrom, const QString& cityTo) {
    if (!gHandle || !gMapActive)
        return 0;
    return gX.kMAP_GetKm(Short(streetFrom).constData(), Short(streetTo).constData(),
                         Short(houseFrom).constData(), Short(houseTo).constData(),
                         Short(cityFrom).constData(), Short(cityTo).constData());
}

double MapDirectGetKmComplex(const QString& route, const QString& cityFrom, const QString& cityTo) {
    if (!gHandle || !gMapActive)
        return 0;
    return gX.kMAP_GetKmComplex(Short(route).constData(), Short(cityFrom).constData(),
                                Short(cityTo).constData());
}

int MapDirectSetPosition(const QString& street, const QString& house, const QString& city) {
    if (!gHandle || !gMapActive)
        return 0;
    return gX.kMAP_SetPosition(Short(street).constData(), Short(house).constData(), Short(city).constData());
}

// Accepts either slash at the end: "/tmp/cache" and "/tmp/cache/" both give
// "/tmp/cache/dorvik.log". An empty folder would give a path in the root, which LogInit avoids by
// refusing a blank one.
QString LocalCacheFile(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

int LogInit() {
    // Logging does not load the library by itself: without a handle it quietly returns 0.
    if (!Local().isSaveLogFile || !gHandle || Local().DirectoryLocalCache.trimmed().isEmpty())
        return 0;
    if (gLogOpen && LogClose() == 0)
        return 0;
    if (!LoadMapLibrary())
        return 0;
    const QString log = LocalCacheFile(Local().DirectoryLocalCache, QStringLiteral("dorvik.log"));
    // A path that is one of the database's open files is never given to the library; it counts as
    // result 0 and ends in the error message below.
    const int res = db::IsOpenDatabaseFile(log.toStdString()) ? 0 : gX.kLOG_init(Short(log).constData());
    if (res == 1)
        gLogOpen = true;
    if (!gLogOpen)
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Ошибка инициализации log файла"), Ui::Error, Ui::Ok);
    return res;
}

// Also runs on the map thread, through MapGetJSON. Lines are dropped silently while the log is
// off, closed or the text is blank.
void LogLine(const QString& text) {
    if (!Local().isSaveLogFile || !gHandle || !gLogOpen || text.trimmed().isEmpty())
        return;
    const QLocale loc;
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         loc.toString(now.time(), QLocale::LongFormat) + QLatin1Char(' ') + text +
                         QStringLiteral("\r\n");
    gX.kLOG_add_line(line.toUtf8().constData());
}

int LogClose() {
    // Cleared before the library call and whatever its result, so LogLine stops writing at once.
    gLogOpen = false;
    return gHandle ? gX.kLOG_close() : 0;
}

// Returns 3 when the library cannot be loaded, 2 when the path is an open database file and 0 when
// the previous cache did not close; otherwise the library's own result.
int PhonesCacheInit(const QString& path) {
    if (gPhonesOpen && PhonesCacheUnInit() == 0)
        return 0;
    if (!LoadMapLibrary())
        return 3;
    // The cache is appended to: never one of the database's files, however the folder is named.
    if (db::IsOpenDatabaseFile(path.toStdString()))
        return 2;
    const int res = gX.Phones_Init(Short(path).constData());
    gPhonesOpen = true;
    return res;
}

int PhonesCacheUnInit() {
    if (!gHandle || !gPhonesOpen)
        return 0;
    gPhonesOpen = false;
    return gX.Phones_UnInit();
}

int PhonesCacheGetKey(const QString& phone) {
    return gHandle ? gX.Phones_GetPhoneKey(Short(phone).constData()) : 0;
}
int PhonesCacheGetMaxKey() {
    return gHandle ? gX.Phones_GetMaxPhoneKey() : 0;
}
int PhonesCacheAdd(int key, const QString& phone) {
    return gHandle ? gX.Phones_Add(key, Short(phone).constData()) : 0;
}

// Here 0 from the library means success, and localPath is left untouched on failure.
bool HttpGetFile(const QString& request, QString& localPath) {
    if (!gHandle)
        return false;
    std::vector<char> buf(1025, 0);
    if (gX.K_HTTP_FILE(request.toUtf8().constData(), buf.data()) != 0)
        return false;
    // The length is bounded by the buffer, so a reply without a terminator is not read past its
    // end.
    localPath = QString::fromUtf8(buf.data(), static_cast<int>(qstrnlen(buf.data(), buf.size())));
    return true;
}

}  // namespace dorvik::desktop
