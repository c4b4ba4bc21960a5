/*
 * Hosts a list frame in a dialog with OK and "Отмена", so that the frame can serve as a picker or
 * a viewer. A caller docks a frame into the panel, runs the dialog, and passes the dialog's result
 * with the frame to pickedKey to learn which row was chosen. With cancelDisabled set, showing the
 * dialog disables "Отмена" and Esc is swallowed.
 */
#include "desktop/core/dialogs/frame_host.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

TFormClear::TFormClear(QWidget* parent) : QDialog(parent) {
    resize(637, 480);
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    panelLayout_ = new QVBoxLayout(MainPanel);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(MainPanel, 1);
    v->addLayout(buttons);
}

// Reparenting hides a widget in Qt, so the frame has to be shown again after it enters the layout.
void TFormClear::dock(QWidget* frame) {
    frame->setParent(MainPanel);
    panelLayout_->addWidget(frame);
    frame->show();
}

long long TFormClear::pickedKey(const ListFrame& frame, int result) const {
    return result == QDialog::Accepted ? frame.currentKey() : 0;
}

void TFormClear::showEvent(QShowEvent* e) {
    // The flag is read here, so it must be set before the dialog is shown.
    if (cancelDisabled)
        Cancel->setEnabled(false);
    QDialog::showEvent(e);
}

void TFormClear::keyPressEvent(QKeyEvent* e) {
    // Esc presses "Отмена", which a cancel-disabled host does not have.
    if (e->key() == Qt::Key_Escape && cancelDisabled) {
        // QDialog's own handler would reject the dialog on Esc, so the event ends here.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormClear::closeEvent(QCloseEvent* e) {
    // The close box counts as Cancel.
    setResult(QDialog::Rejected);
    QDialog::closeEvent(e);
}

}  // namespace dorvik::desktop
