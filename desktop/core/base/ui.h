// Message boxes and modal dialogs go through one service, so that the program's
// questions can be answered by a test as they would be by an operator.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace dorvik::desktop {

class Ui {
  public:
    enum Icon { Info, Warning, Error, Question };
    enum Buttons { Ok, YesNo };
    enum Answer { AnswerOk = 1, Yes = 6, No = 7 };

    virtual ~Ui();
    // Shows a message box and gives the button pressed.
    virtual int message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                        Buttons buttons);
    // Shows a dialog modally; gives QDialog::Accepted or QDialog::Rejected.
    virtual int exec(QDialog& dialog);
    // Lets pending window messages run.
    virtual void processEvents();
};

// A window never opens larger than its screen with the window manager's frame: it is made
// smaller before it is shown (the frame read from a window already on the screen) and, once
// the window manager has framed it, smaller again and moved in when the frame still sticks out.
void FitOnScreen(QWidget& window);

// Shows or hides a field together with its label: the label of its form row, or a label
// whose buddy it is.
void SetFieldVisible(QWidget* field, bool visible);

Ui& UiService();
// Installs another service (a test's); nullptr restores the message boxes.
void SetUiService(Ui* ui);

}  // namespace dorvik::desktop
