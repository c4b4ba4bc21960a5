// The two telephony panels of the main window's left panel, as far as the main window
// drives them: the SIP phone panel and the call-recorder panel start, stop and take the
// line events; their lines, calls and the outside libraries come with telephony.
#pragma once

#include <QFrame>
#include <QString>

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
    int lastEvent() const { return lastEvent_; }

private:
    QLabel* caption_;
    QWidget* window_ = nullptr;
    bool started_ = false;
    int lastEvent_ = 0;
};

struct TSpRecordLine {
    QString name;
    QString mask;
    bool isEnabled = false;
    bool isVisible = false;
    bool ToCall = false;
    bool isJournal = false;
};

class TFrameSpRecordPanel : public QFrame {
    Q_OBJECT
public:
    explicit TFrameSpRecordPanel(QWidget* parent = nullptr);
    void StartRecorder(QWidget* mainWindow);
    void StopRecorder();
    bool started() const { return started_; }
    TSpRecordLine lines[15];

private:
    QLabel* caption_;
    bool started_ = false;
};

// Reads the recorder's values and its 15 channel lines from the per-user key; false when
// the key cannot be opened.
bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]);
bool SaveSpRecordSettings(const TSpRecordLine (&lines)[15]);

}  // namespace dorvik::desktop
