// The call-recorder panel of the main window's left panel.
#pragma once

#include <QFrame>

#include "desktop/telephony/call_line.h"

class QLabel;

namespace dorvik::desktop {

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
    // The calls of the channels and the channel the operator works with.
    TCallLine channels[15];
    int ActiveChannel = 0;
    const TCallLine& activeChannel() const { return channels[ActiveChannel]; }
    // The recorder reports a call on a channel (0-based): caller, journal row, active channel.
    void ChannelCall(int channel, const QString& number);
    // The call on a channel ended: its line data is cleared.
    void ChannelIdle(int channel);

private:
    QLabel* caption_;
    bool started_ = false;
};

// Reads the recorder's values and its 15 channel lines from the per-user key; false when
// the key cannot be opened.
bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]);
bool SaveSpRecordSettings(const TSpRecordLine (&lines)[15]);

}  // namespace dorvik::desktop
