// What the three services' window tests share: the window's events run while a condition
// is awaited, the status picture's texts and lamp, and the window made from a service's
// window program in this process. The program itself on a display: service_process.h.
#pragma once

#include <stdlib.h>

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "servicekit/service_host.h"
#include "servicekit/socket_server.h"
#include "servicekit/tests/service_process.h"
#include "servicekit/window/window.h"

namespace sk::testing {

// Runs the window's events until the condition holds; false when it did not within `ms`.
inline bool PumpUntil(const std::function<bool()>& cond, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QApplication::processEvents();
    return cond();
}

// The text of the last painted status picture that starts with the prefix; "" when none.
inline std::string TextOf(window::StatusView& view, const std::string& prefix) {
    for (const auto& item : view.lastPicture().items)
        if (item.kind == window::StatusItem::Kind::Text && item.text.rfind(prefix, 0) == 0)
            return item.text;
    return "";
}

// The colour of its first bar: the database lamp of the drivers' and the photo server.
inline std::uint32_t LampOf(window::StatusView& view) {
    for (const auto& item : view.lastPicture().items)
        if (item.kind == window::StatusItem::Kind::Bar)
            return item.rgb;
    return 0xFFFFFFFF;
}

// A service's window in this process, made of its window program as the program makes it.
// A fixture derives from it and opens the window once the service's settings are set.
class ServiceWindowFixture {
  protected:
    void OpenWindow(const std::function<window::WindowProgram(const WindowSetup&)>& make,
                    const std::string& iniPath) {
        WindowSetup setup;
        setup.iniPath = iniPath;
        setup.startTime = SteadySeconds();
        setup.repaint = &repaint;
        setup.quit = &quit;
        program = make(setup);
        window = std::make_unique<window::MainWindow>(program);
        window->begin();
    }
    // Ends the window as the program does (the server stops).
    void CloseWindow() {
        if (window)
            window->end();
        window.reset();
    }
    window::StatusView& view() { return *window->statusView(); }

    window::ThreadHook repaint, quit;
    window::WindowProgram program;
    std::unique_ptr<window::MainWindow> window;
};

// The window tests' main: the windows in this process are drawn on Qt's offscreen platform,
// without an X server.
inline int RunWindowTests(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace sk::testing
