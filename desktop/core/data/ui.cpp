/*
 * Shows message boxes, runs modal dialogs and handles pending events through one shared service
 * object. Callers get it from UiService(), which returns the object last given to SetUiService or,
 * when that is null, the built-in gDefault.
 */
#include "desktop/core/data/ui.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace dorvik::desktop {

namespace {
Ui gDefault;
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
    // An answer other than Yes, such as closing the box, counts as No.
    if (buttons == YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return AnswerOk;
}

int Ui::exec(QDialog& dialog) {
    return dialog.exec();
}

void Ui::processEvents() {
    QApplication::processEvents();
}

Ui& UiService() {
    return gUi ? *gUi : gDefault;
}

// Keeps the bare pointer without owning it, so the object must outlive its use here; null brings
// gDefault back.
void SetUiService(Ui* ui) {
    gUi = ui;
}

}  // namespace dorvik::desktop
