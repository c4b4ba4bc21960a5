// Keystrokes as an operator makes them: to the focus widget of the active window, through
// the window's shortcuts first (a state key of the order card is an action's shortcut), with
// the text a keyboard gives (Esc carries "\x1b", Enter "\r"), press and release.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

// What a keyboard's key press goes through before it reaches the focus widget (QtGui).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace dorvik::desktop::test {

// Shows the window and makes it the active one, so that focus and shortcuts work as on a
// desktop.
inline void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != window; ++i) QApplication::processEvents();
}

// Lets events run until `done` holds, at most `ms` milliseconds: a window manager answers a
// new window, a maximised or restored one in its own time.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Shows the window and waits until it is the active one.
inline bool ActivateAndWait(QWidget* window) {
    Activate(window);
    return WaitFor([window] { return QApplication::activeWindow() == window; });
}

// Where the next keystroke lands.
inline QWidget* KeyTarget(QWidget* window) {
    if (QWidget* f = QApplication::focusWidget())
        return f;
    if (QWidget* f = window->focusWidget())
        return f;
    return window;
}

inline QString KeyText(int key, Qt::KeyboardModifiers mods) {
    if (mods & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    switch (key) {
        case Qt::Key_Escape:
            return QStringLiteral("\x1b");
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Backspace:
            return QStringLiteral("\b");
        case Qt::Key_Tab:
            return QStringLiteral("\t");
        case Qt::Key_Delete:
            return QStringLiteral("\x7f");
        default:
            return {};
    }
}

// One key, pressed and released.
inline void Press(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  QString text = QString()) {
    if (text.isNull())
        text = KeyText(key, mods);
    QWidget* w = KeyTarget(window);
    if (!qt_sendShortcutOverrideEvent(w, 0, key, mods, text)) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(KeyTarget(window), &release);
    QApplication::processEvents();
}

// Text typed character by character.
inline void Type(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
        int key = 0;
        if (ch.isDigit())
            key = Qt::Key_0 + ch.digitValue();
        else if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            key = Qt::Key_A + (ch.unicode() - 'a');
        else if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            key = Qt::Key_A + (ch.unicode() - 'A');
        else if (ch == QLatin1Char(' '))
            key = Qt::Key_Space;
        else if (ch == QLatin1Char('+'))
            key = Qt::Key_Plus;
        else if (ch == QLatin1Char('-'))
            key = Qt::Key_Minus;
        else if (ch == QLatin1Char('.'))
            key = Qt::Key_Period;
        Press(window, key, Qt::NoModifier, QString(ch));
    }
}

// A click of the left mouse button at a point of the widget, pressed and released there.
inline void Click(QWidget* w, QPoint at) {
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

// The left mouse button pressed at one point of the widget, moved to another and released.
inline void Drag(QWidget* w, QPoint from, QPoint to) {
    auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QApplication::processEvents();
}

}  // namespace dorvik::desktop::test
