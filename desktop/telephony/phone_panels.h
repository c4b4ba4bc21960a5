// The two telephony panels of the main window's left panel, as far as the main window
// drives them: the SIP phone panel and the call-recorder panel start, stop and take the
// line events; their lines, calls and the outside libraries come with telephony.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>

#include "desktop/core/data/records.h"

class QLabel;

namespace dorvik::desktop {

// What the panels know of one line or channel: the caller's phone record, the channel
// (trunk) the call came in on, the order source found for it and the call's journal row.
struct TCallLine {
    int LastEvent = 0;  // the line's last event code (3 ringing, 6 talking, 7/8/18 ended)
    TPhoneRecord Phone;
    QString ChannelName;
    std::int32_t OrderSrc = 0;
    long long JournalKey = 0;
    bool IsOutgoing = false;
};

// Writes the call's journal row (P_SIPWorkPlaces 3) and gives its key; 0 when the
// connection is closed or the write fails (logged under `where`).
long long WriteCallJournal(const QString& where, const TCallLine& line);
// Links the call's journal row to the order it led to (P_SIPWorkPlaces 7).
void LinkCallToOrder(long long journalKey, long long order);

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
