// The map's exports: one map window on the host's GUI thread, commands taken from any
// thread, messages for the host in one locked queue, and the slow look-ups on a worker.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "outside/k_mapdraw/copy_out.h"
#include "outside/k_mapdraw/k_mapdraw.h"
#include "outside/k_mapdraw/map_engine.h"
#include "outside/k_mapdraw/route.h"
#include "platform/json/ordered_json.h"

namespace {

using kmap::CopyOut;

using dorvik::mapjson::Number;
using dorvik::mapjson::Object;
using kmap::Address;
using kmap::GeoPoint;

// Counts the terminating zero, so the longest message Post accepts is 131071 bytes. kMAP_GetSON
// copies with this limit, so the host must hand over a buffer of this size.
constexpr std::size_t kMessageBuffer = 131072;

// Shared by every thread that calls in; the window itself only on the GUI thread.
std::mutex gLock;
// gLock guards the variables from here down to gMarked. Both kMAP_init and kMAP_close raise
// gGeneration: a first kMAP_init leaves it at 2, one step from the close it runs and one of its
// own.
bool gActive = false;
int gType = 0;
std::uint64_t gGeneration = 0;  // a look-up that outlives its map does not reach the next one
std::deque<std::string> gOutbox;
// Copy of the window's marked point, so that GET_LATLNG can be answered from any thread without
// touching the window.
std::optional<GeoPoint> gMarked;

QPointer<kmap::MapWindow> gWindow;  // GUI thread only

// Queues a message for the host; one that would not fit the host's buffer is refused
// rather than handed over cut.
bool Post(const std::string& message) {
    if (message.size() >= kMessageBuffer)
        return false;
    std::lock_guard l(gLock);
    // A job still running while the map closes ends up here, so its answer does not land in the
    // queue that kMAP_close has just cleared.
    if (!gActive)
        return false;
    gOutbox.push_back(message);
    return true;
}

// Runs on the GUI thread later, when the map the work was meant for is still open.
void OnGui(std::uint64_t generation, std::function<void(kmap::MapWindow&)> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when the caller is on the GUI thread, so the generation is checked when the work
    // is about to run, not when it was requested.
    QMetaObject::invokeMethod(
        app,
        [generation, work = std::move(work)] {
            {
                // Held for the check only. The work runs unlocked because the window's send
                // function is Post, which takes this same non-recursive mutex.
                std::lock_guard l(gLock);
                if (!gActive || generation != gGeneration)
                    return;
            }
            if (gWindow)
                work(*gWindow);
        },
        Qt::QueuedConnection);
}

// One worker for the look-ups, so a slow map service never blocks the caller.
class Worker {
  public:
    ~Worker() { stop(); }
    void start() {
        std::lock_guard l(m_);
        // Does nothing while a thread exists. The join in stop() makes the thread unjoinable
        // again, which is what lets a later start() launch a new one.
        if (thread_.joinable())
            return;
        stop_ = false;
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            // The flag changes under m_, so the worker cannot miss it between testing its wait
            // condition and falling asleep. Jobs still queued are dropped; one already running is
            // not interrupted, and the join waits for it.
            std::lock_guard l(m_);
            stop_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    void add(std::function<void()> job) {
        {
            std::lock_guard l(m_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

  private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [&] { return stop_ || !jobs_.empty(); });
                // Tested before the queue is touched, since after a stop the queue may be empty
                // and front() would be invalid.
                if (stop_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without m_, so add() does not have to wait for a slow look-up.
            job();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool stop_ = false;
};

Worker gWorker;

// Accepts a number as well as a text, so a HOUSE given as 12 reads as "12". A missing field or one
// of another type gives an empty string.
std::string Text(const Json::Value& o, const char* name) {
    const Json::Value& v = o[name];
    return v.isString() || v.isNumeric() ? v.asString() : std::string();
}

// A missing coordinate reads as 0 and a malformed one resets both, so in either case
// Address::known() is false and the address is looked up by its text instead.
Address AddressOf(const Json::Value& o) {
    Address a{Text(o, "STREET"), Text(o, "HOUSE"), Text(o, "CITY"), {}};
    if (!kmap::ReadNumber(o, "LAT", a.at.lat) || !kmap::ReadNumber(o, "LON", a.at.lon))
        a.at = {};
    return a;
}

// RES appears only when there is no point; an answer with LAT and LON carries no RES.
std::string PointAnswer(const char* cmd, const std::optional<GeoPoint>& p) {
    Object o;
    o.add("CMD", cmd);
    if (p)
        o.add("LAT", Number(p->lat)).add("LON", Number(p->lon));
    else
        o.add("RES", "1");
    return o.str();
}

// The length of a route, drawn on the map when it opens, answered as GETKM.
double MeasureRoute(const std::vector<Address>& route, std::uint64_t generation) {
    // Runs on the calling thread and blocks it until the look-ups finish. A result of 0 means
    // failure, which is how the GETKM job tells it from a length. The points are captured by copy
    // because the drawing happens after this function has returned.
    double km = 0;
    std::vector<GeoPoint> points;
    if (!kmap::RouteKm(route, km, points))
        return 0;
    OnGui(generation, [points](kmap::MapWindow& w) {
        w.canvas()->setRoute(points);
        w.canvas()->fitTo(points);
    });
    return km;
}

// Called on the worker, so both outcomes reach the window through OnGui.
void LocateAddress(const Address& address, std::uint64_t generation) {
    GeoPoint p;
    if (kmap::Geocode(address, p))
        OnGui(generation, [p](kmap::MapWindow& w) { w.canvas()->setPosition(p); });
    else
        OnGui(generation, [](kmap::MapWindow& w) { w.showStatus(QStringLiteral("Адрес не найден")); });
}

std::uint64_t Generation() {
    std::lock_guard l(gLock);
    return gGeneration;
}

// The commands that MapWindow::apply receives. A name that is neither here nor handled earlier in
// kMAP_SendJSON is answered with 3.
const std::set<std::string> kDrawn = {"SETPOSLATLON", "SHOWDRIVER", "CITIES",  "ZONE_RECT_LIST", "ZONE_LIST",
                                      "SHOW_MESSAGE", "SETCITY",    "DRIVERS", "SHOW_PATH"};

// The window has no parent, so it is deleted here. The QPointer then becomes null, and a repeated
// call does nothing.
void CloseWindow() {
    if (gWindow) {
        gWindow->hide();
        delete gWindow.data();
    }
}

}  // namespace

int kMAP_init(int mapType, const char* mapFiles, char* errorBuf256, std::intptr_t /*window*/) {
    auto refuse = [&](const std::string& text) {
        CopyOut(errorBuf256, 256, text);
        return 0;
    };
    if (mapType < 1 || mapType > 3)
        return refuse("Неизвестный тип карты " + std::to_string(mapType));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return refuse("Нет QApplication: окно карты открывается только в программе с окнами");
    if (QThread::currentThread() != app->thread())
        return refuse("Карта открывается только из потока окон программы");
    // Comes after the checks, so a refused call leaves an open map as it was. On this thread the
    // old window is deleted before the call returns.
    kMAP_close();

    std::uint64_t generation = 0;
    {
        // Must come before the Post calls below, which are refused while gActive is false.
        std::lock_guard l(gLock);
        gActive = true;
        gType = mapType;
        generation = ++gGeneration;
        gOutbox.clear();
        gMarked.reset();
    }
    gWorker.start();
    const QString files = QString::fromUtf8(mapFiles ? mapFiles : "");
    const QString tiles = QFileInfo(files).isDir() ? QDir(files).absolutePath() : QString();
    gWindow = new kmap::MapWindow(Post, tiles);
    gWindow->canvas()->onMarked = [generation] {
        if (!gWindow)
            return;
        std::lock_guard l(gLock);
        if (generation == gGeneration)
            gMarked = gWindow->canvas()->marked();
    };
    gWindow->show();
    // What the map needs to draw anything, asked of the host at once.
    Post(Object().add("CMD", "CITIES").str());
    Post(Object().add("CMD", "ZONE_LIST").add("KEY", "").str());
    Post(Object().add("CMD", "ZONE_RECT_LIST").add("KEY", "").str());
    return 1;
}

// Marks the map closed first, so that a running job can no longer post or draw, and then waits for
// the worker. The return value is 1 in every case.
int kMAP_close() {
    {
        std::lock_guard l(gLock);
        gActive = false;
        ++gGeneration;
        gOutbox.clear();
        gMarked.reset();
    }
    // Called after gLock is released: the running job may need that lock in Post or OnGui, and
    // joining while holding it would deadlock.
    gWorker.stop();
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        CloseWindow();
    else if (app)
        QMetaObject::invokeMethod(
            app, [] { CloseWindow(); }, Qt::QueuedConnection);
    return 1;
}

// Measures on the caller's thread, not on the worker. It also works with no map open; OnGui then
// drops the drawing.
double kMAP_GetKm(const char* streetFrom, const char* streetTo, const char* houseFrom, const char* houseTo,
                  const char* cityFrom, const char* cityTo) {
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    return MeasureRoute(
        {{s(streetFrom), s(houseFrom), s(cityFrom), {}}, {s(streetTo), s(houseTo), s(cityTo), {}}},
        Generation());
}

double kMAP_GetKmComplex(const char* route, const char* cityFrom, const char* cityTo) {
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    return MeasureRoute(kmap::ParseRouteText(s(route), s(cityFrom), s(cityTo)), Generation());
}

int kMAP_SetPosition(const char* street, const char* house, const char* city) {
    std::uint64_t generation = 0;
    {
        std::lock_guard l(gLock);
        if (!gActive)
            return 0;
        generation = gGeneration;
    }
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    Address a{s(street), s(house), s(city), {}};
    gWorker.add([a, generation] { LocateAddress(a, generation); });
    return 1;
}

// Hands over the oldest message, one per call, and returns its length with the terminating zero:
// 21 for a message of 20 bytes. 0 means nothing was taken.
int kMAP_GetSON(char* buffer) {
    if (!buffer)
        return 0;
    std::string m;
    {
        std::lock_guard l(gLock);
        if (!gActive || gOutbox.empty())
            return 0;
        m = std::move(gOutbox.front());
        gOutbox.pop_front();
    }
    CopyOut(buffer, kMessageBuffer, m);
    return static_cast<int>(m.size()) + 1;
}

// Returns 0 when the command was accepted, 1 for null text or no open map, 2 when the text is not
// a JSON object, 3 for a missing or unknown CMD and 4 for a GETKM without an ADDRESS array.
// Results of look-ups come later through kMAP_GetSON.
int kMAP_SendJSON(const char* json) {
    if (!json)
        return 1;
    std::uint64_t generation = 0;
    {
        std::lock_guard l(gLock);
        if (!gActive)
            return 1;
        generation = gGeneration;
    }
    Json::Value cmd;
    {
        static const Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(json, json + std::strlen(json), &cmd, nullptr) || !cmd.isObject())
            return 2;
    }
    const Json::Value& nameValue = cmd["CMD"];
    if (!nameValue.isString())
        return 3;
    const std::string name = nameValue.asString();

    if (name == "GET_LATLNG") {
        // Answered at once: the host waits for it while its GUI thread is blocked.
        std::optional<GeoPoint> marked;
        {
            // Released before Post, which locks gLock itself.
            std::lock_guard l(gLock);
            marked = gMarked;
        }
        Post(PointAnswer("GET_LATLNG", marked));
        return 0;
    }
    if (name == "GETKM") {
        const Json::Value& list = cmd["ADDRESS"];
        if (!list.isArray())
            return 4;
        std::vector<Address> route;
        // Elements that are not objects are skipped. If fewer than two stops remain, the length is
        // 0 and the answer is RES "1".
        for (const Json::Value& o : list)
            if (o.isObject())
                route.push_back(AddressOf(o));
        gWorker.add([route, generation] {
            const double km = MeasureRoute(route, generation);
            Post(km > 0 ? Object().add("CMD", "GETKM").add("DISTANCE", Number(km)).str()
                        : Object().add("CMD", "GETKM").add("RES", "1").str());
        });
        return 0;
    }
    if (name == "GET_LATLNG_BY_ADDRESS") {
        const Address a = AddressOf(cmd);
        gWorker.add([a] {
            GeoPoint p;
            Post(PointAnswer("GET_LATLNG_BY_ADDRESS", kmap::Geocode(a, p) ? std::optional(p) : std::nullopt));
        });
        return 0;
    }
    if (name == "SETPOSGEO") {
        const Address a = AddressOf(cmd);
        gWorker.add([a, generation] { LocateAddress(a, generation); });
        return 0;
    }
    if (!kDrawn.count(name))
        return 3;
    // Moving cmd leaves nameValue referring to an emptied value, so from here on only the copied
    // name may be used. The shared pointer keeps copies of the queued function cheap.
    auto shared = std::make_shared<const Json::Value>(std::move(cmd));
    OnGui(generation, [shared](kmap::MapWindow& w) { w.apply(*shared); });
    return 0;
}
