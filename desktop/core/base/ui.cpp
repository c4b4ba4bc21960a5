/*
 * Shows message boxes and modal dialogs through a replaceable service and keeps windows within
 * their screen. Callers reach the service by UiService(), which gives the object set with
 * SetUiService() or, without one, the built-in gDefault. A dialog run by Ui::exec() is fitted
 * first. Fitting takes two passes: one at once, with a frame size borrowed from another window,
 * and one a moment later with the window's own.
 */
#include "desktop/core/base/ui.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace dorvik::desktop {

namespace {
Ui gDefault;
// Not owned: whoever installs a service keeps it alive until another one or nullptr takes its
// place.
Ui* gUi = nullptr;
}  // namespace

Ui::~Ui() = default;

int Ui::message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
        case Info:
            box.setIcon(QMessageBox::Information);
            break;
        case Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    // Anything but an explicit Yes, such as a box closed with Escape, comes back as No.
    if (buttons == YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return AnswerOk;
}

int Ui::exec(QDialog& dialog) {
    FitOnScreen(dialog);
    return dialog.exec();
}

namespace {

// The frame the window manager draws around a top-level window, read from one on the screen.
QSize FrameOfWindows(const QWidget& except) {
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t == &except || !t->isVisible() || t->isMinimized() || t->isMaximized() || t->isFullScreen())
            continue;
        const QSize frame = t->frameGeometry().size() - t->geometry().size();
        if (frame.width() > 0 || frame.height() > 0)
            return frame;
    }
    return QSize(0, 0);
}

void Shrink(QWidget& window, QSize frame) {
    QScreen* screen = window.screen();
    if (!screen || window.isMaximized() || window.isFullScreen())
        return;
    const QRect room = screen->availableGeometry();
    // The frame lies outside the size that resize() sets: a room of 1366 by 728 and a frame of 2
    // by 30 leave 1364 by 698.
    const QSize most = room.size() - frame;
    if (window.width() > most.width() || window.height() > most.height())
        window.resize(window.size().boundedTo(most));
    if (!window.isVisible())
        return;
    QRect outer = window.frameGeometry();
    if (room.contains(outer))
        return;
    // QRect::right() is the last pixel inside, hence the + 1: a room from 0 to 1919 lets a window
    // 800 wide start at 1120 at most. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp requires; a window still too wide then lines up with the left
    // edge.
    outer.moveLeft(
        std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() - outer.width() + 1)));
    outer.moveTop(
        std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() - outer.height() + 1)));
    window.move(outer.topLeft());
}

}  // namespace

void SetFieldVisible(QWidget* field, bool visible) {
    field->setVisible(visible);
    if (QWidget* parent = field->parentWidget())
        for (QFormLayout* form : parent->findChildren<QFormLayout*>())
            if (QWidget* label = form->labelForField(field)) {
                label->setVisible(visible);
                return;
            }
    for (QLabel* l : field->window()->findChildren<QLabel*>())
        if (l->buddy() == field)
            l->setVisible(visible);
}

void FitOnScreen(QWidget& window) {
    Shrink(window, FrameOfWindows(window));
    // The window manager frames a window a moment after it is mapped.
    QPointer<QWidget> w(&window);
    // The window is the timer's context and is watched by w as well, so one destroyed within the
    // 250 ms is not touched.
    QTimer::singleShot(250, &window, [w] {
        if (w && w->isVisible())
            Shrink(*w, w->frameGeometry().size() - w->geometry().size());
    });
}

void Ui::processEvents() {
    QApplication::processEvents();
}

Ui& UiService() {
    return gUi ? *gUi : gDefault;
}

void SetUiService(Ui* ui) {
    gUi = ui;
}

}  // namespace dorvik::desktop
