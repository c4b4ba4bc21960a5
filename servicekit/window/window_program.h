// The services' window program: what a service hands to its status window, settings
// window and About window. This header holds no Qt: the service's own code fills a
// WindowProgram; the window itself lives in a module of its own (dorvik_window.so beside
// the program), loaded only when the program runs as a window program with a display, so
// that a service under systemd never loads Qt.
//
// A service supplies its names, its ini keys as dialog fields, its status picture and its
// start and stop routines:
//
//     sk::window::WindowProgram program;
//     program.windowName = "Kelvor Dorvik Java Server";
//     program.version = VersionText();
//     program.settingsGroups = {...};          // one field per ini key
//     program.saveSettings = [] { SettingsTable().Save(...); };
//     program.status = [] { return sk::window::StandardStatus(...); };
//     program.start = ...; program.requestStop = ...; program.stop = ...;
//     program.clearStopRequest = ...;
//     const int rc = sk::window::RunWindowProgram(program, argc, argv);
//
// The services do not fill it by hand: the service host (servicekit/service_host.h) makes
// it from what a service declares.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sk::window {

// One control of the settings window, bound to one setting in memory.
struct SettingField {
    enum class Kind { Text, Password, Number, Check, Choice };
    Kind kind = Kind::Text;
    std::string key;                   // the ini key; also the control's name
    std::string label;                 // "Адрес сервера"
    std::string note;                  // "0 - отключить" beside the control; may be empty
    int maxLength = 0;                 // texts: at most this many characters (0: no limit)
    std::vector<std::string> choices;  // Choice: the drop-down's entries; any text may be typed
    // The value as the control shows it: decimal text for numbers, "1" or "0" for checks.
    std::function<std::string()> get;
    // Stores what the control holds (same forms as get).
    std::function<void(const std::string&)> set;
};

struct SettingGroup {
    std::string title;  // the group box's title; empty: the fields stand below the boxes
    std::vector<SettingField> fields;
};

// What the status picture shows: rounded bars and texts on the window's picture.
struct StatusItem {
    enum class Kind { Bar, Text };
    Kind kind = Kind::Text;
    int x = 0, y = 0;       // Text: top left; Bar: top left corner
    int x2 = 0, y2 = 0;     // Bar: bottom right corner
    int corner = 5;         // Bar: corner size
    std::uint32_t rgb = 0;  // 0xRRGGBB
    std::string text;       // Text
};

struct StatusPicture {
    int width = 411;
    int height = 300;
    std::vector<StatusItem> items;

    void Text(int x, int y, std::uint32_t rgb, std::string text) {
        StatusItem item;
        item.x = x;
        item.y = y;
        item.rgb = rgb;
        item.text = std::move(text);
        items.push_back(std::move(item));
    }
    void Bar(int x, int y, int x2, int y2, int corner, std::uint32_t rgb) {
        StatusItem item;
        item.kind = StatusItem::Kind::Bar;
        item.x = x;
        item.y = y;
        item.x2 = x2;
        item.y2 = y2;
        item.corner = corner;
        item.rgb = rgb;
        items.push_back(std::move(item));
    }
};

constexpr std::uint32_t kLampGreen = 0x00FF00;
constexpr std::uint32_t kLampRed = 0xFF0000;

// The picture of the drivers' server and of the photo server: the database lamp as a
// rounded bar from (300,60) to (400,80), and in the lamp's colour "SQL Server" at
// (220,60), "Connections:%d" at (220,100) and the uptime "%d:%d" (whole hours, then the
// minutes within the hour) at (220,20).
StatusPicture StandardStatus(bool databaseUp, int connections, std::int64_t upSeconds);
// "%d:%d" of whole hours and the minutes within the hour: 26 hours 5 minutes give 26:5.
std::string UptimeText(std::int64_t upSeconds);
// The value a numeric field stores: unsigned decimal digits only; anything else, an empty
// text or a number too large gives 0.
int ParseUnsignedField(const std::string& text);

// Lets any thread ask something of the window (a repaint, the end) without waiting for
// the window thread. Kept by the service (its server parts call Request); the window
// attaches to it while it exists. A request while nobody is attached waits for the next
// attach: a stop signal that comes before the window is made still ends it.
class ThreadHook {
  public:
    void Request() const {
        std::lock_guard<std::mutex> g(lock_);
        if (target_)
            target_();
        else
            pending_ = true;
    }
    void Attach(std::function<void()> target) {
        std::lock_guard<std::mutex> g(lock_);
        target_ = std::move(target);
        if (target_ && pending_) {
            pending_ = false;
            target_();
        }
    }
    void Detach() { Attach(nullptr); }

  private:
    mutable std::mutex lock_;
    std::function<void()> target_;
    mutable bool pending_ = false;
};

struct WindowProgram {
    // Main window.
    std::string windowName;  // "Kelvor Dorvik Java Server"
    std::string version;     // shown after the name in the title
    std::string closeQuestion = "Close the program?";
    std::string closeCaption;  // empty: the window name
    std::string iconPath;      // optional
    std::function<StatusPicture()> status;
    // Menu entries; an empty text leaves the entry out.
    std::string settingsMenu = "Настройки";          // a menu ...
    std::string settingsItem = "Настройка сервера";  // ... with this item; empty: settingsMenu is the item
    std::string aboutItem = "О программе";
    std::string exitItem = "Выход";
    // About and Exit as items of the settings menu instead of entries of the menu bar.
    bool oneMenu = false;

    // Settings window.
    std::string settingsTitle;  // "Настройки модуля Dorvik Java"
    std::vector<SettingGroup> settingsGroups;
    std::string saveText = "Сохранить";
    std::string cancelText = "Отмена";
    // Writes the values in memory to the ini file (after every field's set).
    std::function<void()> saveSettings;

    // About window.
    std::string aboutTitle = "О программе";
    std::vector<std::string> aboutLines;  // already filled in
    std::string aboutOk = "OK";

    // The server. start runs on a thread of its own (the window stays responsive while it
    // waits for the database); requestStop ends a start that still waits; stop runs after
    // start has returned; clearStopRequest before a restart's start.
    std::function<bool()> start;
    std::function<void()> requestStop;
    std::function<void()> stop;
    std::function<void()> clearStopRequest;
    // Run first on the thread that starts and stops the server (the crash report's stack).
    std::function<void()> serverThreadBegins;
    // Day log lines of the window program.
    std::function<void(const std::string&, int)> log;
    // The start failed on its own (not stopped): the line the program logs before it ends.
    std::string startFailedLine;  // "PROGRAM: Initialization error class/WinMain"
    std::string restartLine = "PROGRAM: restart object";
    std::string exitLine;  // "PROGRAM: exit /WinMain"
    // Logged once the first start succeeded (the crash filter's line); may be empty.
    std::string startedLine;

    // Repaint requests of the server's threads.
    ThreadHook* repaint = nullptr;
    // Ends the window program from any thread (SIGTERM), as the close question's OK does.
    ThreadHook* quit = nullptr;
};

// The entry point of the window module.
using RunWindowProgramFn = int (*)(WindowProgram* program, int argc, char** argv);
constexpr const char* kRunWindowProgramSymbol = "dorvik_run_window_program";
constexpr const char* kWindowModuleName = "dorvik_window.so";

// Runs the window program (window, server start, event loop, server stop) and returns the
// exit code. The library form, for programs and tests that link the window code.
int RunWindowProgram(WindowProgram& program, int argc, char** argv);

// Whether a window can be shown: an X11 or Wayland display is named, or a Qt platform is
// chosen explicitly (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayAvailable();

// Loads the window module from the folder; nullptr (with the reason in `error`) when it
// is not there or cannot be loaded.
RunWindowProgramFn LoadWindowModule(const std::string& folder, std::string& error);

}  // namespace sk::window
