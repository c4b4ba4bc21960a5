// The order card as an operator works it: a field reached by keys and typed over, what the
// card shows read by name, and what it holds read as the write road would save it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>
#include <QWindow>

#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_record.h"
#include "desktop/tests/operator_keys.h"

// The window system's mouse press or release, delivered as a real one (QtGui).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace dorvik::desktop::test {

inline QString FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

// A click of the left mouse button at a point of the window, as the window system delivers
// it: to the widget under the point, which takes the focus if a click gives it.
inline void MouseClick(QWidget& window, QPoint at) {
    static int timestamp = 0;
    timestamp += 1000;  // never a double click
    const QPointF local(at), global(window.mapToGlobal(at));
    qt_handleMouseEvent(window.windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, timestamp);
    qt_handleMouseEvent(window.windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, timestamp + 10);
    QApplication::processEvents();
}

// The focus moved to the card's field of that name: by a click into a box, or by keys: Home
// to the start street, then Tab on; a field past the notes, which keep Tab for themselves, is
// reached with Shift+Tab from the start street backwards.
inline bool GoTo(TFormAddZakaz& c, const QString& name) {
    if (QApplication::activeWindow() != &c && !ActivateAndWait(&c))
        return false;
    if (FocusName() == name)
        return true;
    // A click into a box gives it the focus as the mouse does; keys would pass the fields on
    // the way and run what leaving each of them runs. A list box would open and a button
    // would be pressed: those are reached by keys.
    // The click lands at the start of the box's line, where typing into an empty one begins.
    const TFormAddZakaz::TShown shown = c.shown(name);
    const QPoint start(shown.at.left() + 4, shown.at.center().y());
    if (shown.visible && shown.enabled) {
        QWidget* under = c.childAt(start);
        if (under && !qobject_cast<QComboBox*>(under) && !qobject_cast<QAbstractButton*>(under)) {
            MouseClick(c, start);
            if (FocusName() == name)
                return true;
        }
    }
    for (const bool forward : {true, false}) {
        Press(&c, Qt::Key_Home);
        for (int i = 0; i < 200 && FocusName() != name; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != &c || (forward && qobject_cast<QPlainTextEdit*>(f)))
                break;
            if (forward)
                Press(&c, Qt::Key_Tab);
            else
                Press(&c, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        if (FocusName() == name)
            return true;
    }
    return false;
}

// A click of the mouse on the button of that name, where it stands on the card.
inline bool ClickOn(TFormAddZakaz& c, const QString& name) {
    const TFormAddZakaz::TShown shown = c.shown(name);
    if (!shown.visible || !shown.enabled)
        return false;
    if (QApplication::activeWindow() != &c && !ActivateAndWait(&c))
        return false;
    MouseClick(c, shown.at.center());
    return true;
}

// The field's text selected and typed over; the focus stays in it.
inline bool Retype(TFormAddZakaz& c, const QString& name, const QString& text) {
    if (!GoTo(c, name))
        return false;
    Press(&c, Qt::Key_A, Qt::ControlModifier);
    Press(&c, Qt::Key_Backspace);
    Type(&c, text);
    return true;
}

// The field typed over and left with Enter, as the operator goes on to the next one.
inline bool Enter(TFormAddZakaz& c, const QString& name, const QString& text) {
    if (!Retype(c, name, text))
        return false;
    Press(&c, Qt::Key_Return);
    return true;
}

// The start and the destination typed as the operator takes them down: the start street,
// Enter, its house, Enter, the destination, Enter.
inline bool TypeTrip(TFormAddZakaz& c, const QString& from, const QString& house, const QString& to) {
    return Enter(c, QStringLiteral("STREETFROM"), from) && Enter(c, QStringLiteral("HOUSEFROM"), house) &&
           Enter(c, QStringLiteral("STREETTO"), to);
}

// What a field, caption or tab of the card shows.
inline QString Shows(const TFormAddZakaz& c, const QString& name) {
    return c.shown(name).text;
}

// What the card holds, as the write road would save it now.
inline TZakazRecord Held(const TFormAddZakaz& c) {
    TZakazRecord r;
    c.ReadToRecord(r);
    return r;
}

}  // namespace dorvik::desktop::test
