// The SIP phone panel of the main window's left panel.
#pragma once

#include <QFrame>

#include "desktop/telephony/call_line.h"

class QLabel;

namespace dorvik::desktop {

class TFrameIPphonePanel : public QFrame {
    Q_OBJECT
public:
    explicit TFrameIPphonePanel(QWidget* parent = nullptr);
    void StartPhone(QWidget* mainWindow);
    void StopPhone();
    // One line event (the program's message 3024): event code and line index or text.
    void HandleSipMessage(int code, qintptr param);
    bool started() const { return started_; }
    int lastEvent() const { return lines[ActiveLine].LastEvent; }

    // The two lines of the phone and the one the operator works with.
    TCallLine lines[2];
    int ActiveLine = 0;
    const TCallLine& activeLine() const { return lines[ActiveLine]; }
    // A call arrives on a line (event 3): the caller's record is read, the journal row
    // written and the line made active.
    void IncomingCall(int line, const QString& number, const QString& channel);
    // Answers the ringing active line (the line then talks, event 6).
    void VoIP_AnswerOnly();

private:
    QLabel* caption_;
    QWidget* window_ = nullptr;
    bool started_ = false;
};

}  // namespace dorvik::desktop
