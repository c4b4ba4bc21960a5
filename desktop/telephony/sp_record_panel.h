// The call-recorder panel of the main window's left panel: the recorder's channels with
// their calls, polled once a second; the journal of the channels marked for it; dialling
// out and hanging up through the channels marked for calls.
#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>

#include "desktop/telephony/call_line.h"
#include "outside/sprecord/sp_folder.h"

class QLabel;
class QTimer;
class QAction;

namespace dorvik::desktop {

// One channel's settings (the 15 lines of the per-user key).
struct TSpRecordLine {
    QString name;  // the recorder's channel name used to connect
    QString mask;  // number masks for outgoing calls, one a line; empty allows any
    bool isEnabled = false;
    bool isVisible = false;
    bool ToCall = false;
    bool isJournal = false;
};

// What the panel keeps of a channel while it runs.
struct TSpRecordChannelState {
    std::unique_ptr<sprecord::IRecorderChannel> Channel;
    QString DisplayName;
    int StateImage = 0;
    QString DialPhone;
    QString RecordFileName;
    int PanelColor = 13033215;
    // The call's journal row received its end state; later state reports leave it alone.
    bool JournalEnded = false;
};

class TFrameSpRecordPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TFrameSpRecordPanel(QWidget* parent = nullptr);
    ~TFrameSpRecordPanel() override;

    void StartRecorder(QWidget* mainWindow);
    void StopRecorder();
    bool started() const { return started_; }
    bool ConnectAllChannels();
    void DisconnectAllChannels();
    // Channels are numbered 1..15 here.
    bool ConnectChannel(int channel, QString& resultName);
    bool IsChannelConnected(int channel);
    bool DisconnectChannel(int channel);

    // Dials a number through the first fitting free channel marked for calls.
    bool SpMakeCall(const QString& number);
    void SpHangUpChannel(int channel);
    bool SpIsActiveLineBusy();
    int GetActiveChannel() const { return ActiveChannel; }
    void SpSetActiveChannel(int channel);
    // Whether a channel's masks let it dial the number.
    static bool MaskFits(const QString& masks, const QString& number);

    // One event of a channel, as the recorder handed it over.
    void HandleRecorderEvent(int channel, const sprecord::Event& e);
    // One tick of the polling timer: every connected channel's queue is drained.
    void PollChannels();

    TSpRecordLine lines[15];
    TSpRecordChannelState state[15];
    // The calls of the channels (0-based) and the channel the operator works with (1..15).
    TCallLine channels[15];
    int ActiveChannel = 1;
    const TCallLine& activeChannel() const { return channels[ActiveChannel - 1]; }
    // A caller on a channel (0-based) whose number needs no rewriting; the channel becomes
    // the active one.
    void ChannelCall(int channel, const QString& number);

    QTimer* TimerSpRecord;
    QAction* HangUp;
    QLabel* StatusBar;
    QFrame* linePanel[15];
    QLabel* lineImage[15];
    QLabel* lineNumber[15];
    QLabel* lineCard[15];
    QFrame* lineCalling[15];
    QLabel* cardLines[4];

    // The label a channel's line shows: the user's channel name first when asked for.
    QString prefix(int channel) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paintChannel(int channel);
    // A caller's (rewritten) number on a channel: his card line, the journal's new row.
    void callerArrived(int channel, const QString& number);
    void setLabel(int channel, const QString& text);
    int colorByPhone(int channel) const;
    void DisplayChannelInfo();
    // The journal of a channel: a new row, or a state change of its row.
    bool UpdateRecorderJournal(int channel, int state, bool newRow);
    void releaseLine(int channel);
    void clearCall(int channel);
    void statusBarDoubleClick();
    QPointer<QWidget> window_;
    bool started_ = false;
};

// Reads the recorder's 15 channel lines from the per-user key (the general values are the
// local settings'); false when the key cannot be opened.
bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]);
bool SaveSpRecordSettings(const TSpRecordLine (&lines)[15]);
// Whether the recorder on a host (empty: this computer's) can be reached.
bool SpRecordCheckServer(const QString& host);
// The recorder's objects are made by this factory (the folder recorder unless a test put
// another in its place; nullptr gives the folder recorder back).
sprecord::IRecorderFactory& RecorderFactory();

}  // namespace dorvik::desktop
