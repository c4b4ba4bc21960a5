/*
 * Joins the SMS engine to the service host through one static program description that holds
 * settings, start and stop hooks, and the window's content. One process-wide settings object sits
 * between the settings table, the dialog and the engine: the dialog's fields point into it, and
 * ProgramStart copies it into the engine. Status flows the other way, as TextgateStatus reads the
 * device lamps and the SQL connection afresh at each call and draws them into a new picture.
 */
#include "textgate/frame/program.h"

#include "servicekit/ado.h"
#include "servicekit/window/setting_fields.h"
#include "textgate/engine/gsm_ports.h"

namespace textgate {

namespace w = sk::window;

namespace {

constexpr std::uint32_t kLampBlue = 0x0000FF;
constexpr std::uint32_t kLampYellow = 0xFFFF00;

void DescribeWindow(w::WindowProgram& p, const WindowSetup&) {
    // Must stay a reference: the fields below keep pointers to its members after this function
    // returns, so a local copy would leave them dangling.
    TextgateSettings& s = Settings();
    p.windowName = "K_TEXTGATE DORVIK модуль";
    p.closeQuestion = "Закрыть программу?";
    p.closeCaption = "K_TEXTGATE DORVIK модуль";
    p.status = [] { return TextgateStatus(); };
    p.settingsMenu = "Настройки";
    p.settingsItem = "";
    p.aboutItem = "О программе";
    p.exitItem = "Выход";

    p.settingsTitle = "Настройки модуля DORVIK SMS";
    w::SettingGroup main;
    // Every text takes up to 1023 characters; the providers of this platform, sorted.
    const int kText = 1023;
    main.fields = w::ConnectionFields(s, {"PostgreSQL", "SQLite"}, {kText, kText, kText, kText, kText});
    main.fields.insert(
        main.fields.end(),
        {
            w::NumberSetting("GetNewSMSTimeInterval", "Интервал выборки SMS из БД", &s.GetNewSMSTimeInterval),
            w::NumberSetting("SMSinQueue", "Количество SMS в очереди модуля", &s.SMSinQueue),
            w::NumberSetting("ADOCommandTimeout", "Таймаут SQL запроса (сек)", &s.ADOCommandTimeout),
            w::NumberSetting("ADOConnectTimeout", "Таймаут подключения (сек)", &s.ADOConnectTimeout),
            w::NumberSetting("ADOCommandRepeateCount", "Повторов выполнения SQL запросов",
                             &s.ADOCommandRepeateCount),
            w::NumberSetting("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
        });
    // The list takes a copy of main, so its fields have to be complete by this point.
    p.settingsGroups = {main, w::LogGroup(&s.AdvancedLog, &s.NETEXCEPT)};
    p.aboutTitle = "О программе";
}

}  // namespace

TextgateSettings& Settings() {
    // Built on the first call and kept at one address until the program exits, which the pointers
    // held by the dialog rely on.
    static TextgateSettings settings;
    return settings;
}

std::string& VersionText() {
    static std::string version = "1.0";
    return version;
}

bool ProgramStart() {
    GSMPorts& engine = Engine();
    // The engine works on its own copy, so a later edit in the dialog does not reach it until the
    // next ProgramStart.
    engine.Settings = Settings();
    return engine.Start();
}

void ProgramStop() {
    Engine().Stop();
}

const sk::ServiceProgram& TextgateProgram() {
    static const sk::ServiceProgram program{
        .name = "k_textgate",
        .displayName = "Dorvik: SMS server",
        .versionText = &VersionText(),
        .versionLine = "SMS модуль v.%02d.%02d.%03d",
        .noIniLine = "PROGRAM: Файл не существует: ",
        .settings = sk::SettingsOf(SettingsTable(), Settings()),
        .engine = {ProgramStart, [] { Engine().RequestStop(); }, ProgramStop,
                   [] { Engine().ClearStopRequest(); }},
        .setRepaint =
            [](std::function<void()> repaint) {
                // Both sources need the hook because the picture shows both: the engine's device
                // lamps and the SQL connection's state.
                Engine().SetRepaint(repaint);
                sk::Sql().SetRepaint(repaint);
            },
        .window = {DescribeWindow, "SMS модуль для программного комплекса DORVIK",
                   "PROGRAM: class init error/WinMain", "PROGRAM: program exit/WinMain"},
    };
    return program;
}

w::StatusPicture TextgateStatus() {
    w::StatusPicture p;
    p.width = 411;
    p.height = 350;
    p.Text(200, 0, 0x000000, "Порты");
    const std::vector<Lamp> lamps = Engine().Lamps(8);
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        std::uint32_t rgb = kLampBlue;
        switch (lamps[i]) {
            case Lamp::kEmpty:
                rgb = kLampBlue;
                break;
            case Lamp::kClosed:
                rgb = w::kLampRed;
                break;
            case Lamp::kNotReady:
                rgb = kLampYellow;
                break;
            case Lamp::kReady:
                rgb = w::kLampGreen;
                break;
        }
        // Lamps are 20 wide with a gap of 5: the first spans 200 to 220, the eighth 375 to 395,
        // inside the width of 411. Asking for more than eight lamps would need a wider picture.
        const int x = 200 + 25 * static_cast<int>(i);
        p.Bar(x, 20, x + 20, 40, 3, rgb);
    }
    // Read once, so the caption and the bar cannot differ in colour if the connection changes
    // while the picture is built.
    const std::uint32_t sql = sk::Sql().MainConnectionUp() ? w::kLampGreen : w::kLampRed;
    p.Text(200, 50, sql, "SQL сервер");
    p.Bar(200, 70, 400, 90, 5, sql);
    return p;
}

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    return sk::MakeWindowProgram(TextgateProgram(), setup);
}

}  // namespace textgate
