#include "mobgate/program/service_setup.h"

#include "mobgate/frame/settings.h"
#include "mobgate/program/process.h"
#include "mobgate/program/window_setup.h"
#include "mobgate/server/server.h"
#include "servicekit/ado.h"

namespace mobgate {

const sk::ServiceProgram& MobgateProgram() {
    static const sk::ServiceProgram program{
        .name = "k_mobgate",
        .displayName = "Dorvik: JAVA server",
        .versionText = &VersionText(),
        .versionParts = 4,
        // Each start opens the day log and each stop closes it.
        .logFromStart = false,
        .settings = sk::SettingsOf(SettingsTable(), Settings()),
        .engine = {ProgramStart, RequestShutdown, ProgramStop, ClearShutdownRequest},
        .bindAddress = [](const std::string& address) { Server().Port().bindAddress = address; },
        // The lamp follows every connect and disconnect; the count follows logins and
        // closed connections.
        .setRepaint =
            [](std::function<void()> repaint) {
                Server().SetRepaint(repaint);
                sk::Sql().SetRepaint(repaint);
            },
        .window = {DescribeWindow, "Модуль Java сервера для программного комплекса Dorvik",
                   "PROGRAM: Initialization error class/WinMain", "PROGRAM: exit /WinMain"},
    };
    return program;
}

}  // namespace mobgate
