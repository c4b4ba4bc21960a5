// The SIP phone panel of the main window's left panel: up to two lines over the SIP library
// k_sipcore, the caller's card while it rings, the call journal and the recording names.
#pragma once

#include <QFrame>
#include <QString>
#include <map>
#include <string>

#include "desktop/telephony/call_line.h"
#include "desktop/telephony/sip_json.h"

class QAction;
class QLabel;
class QPushButton;
class QSocketNotifier;

namespace dorvik::desktop {

// One codec of the library; priority 0 means the codec is not used.
struct TCodec {
    int Priority = 0;
    QString Name;
};

// One line of the phone: the call data the rest of the program reads, and the panel's own.
struct TSIPLine : TCallLine {
    int StateImage = 0;  // 0 idle, 1 ringing, 2 talking, 3 held, 4 being redirected, 5 dialling out
    QString InnerPhone;  // the workplace's own number (the SIP user name)
    QString RedialPhone;
    QString RecordFileName;  // full path last given to the library for the line
};

// The folder the library is loaded from; empty (the default) is the program's own folder.
void SetSipLibraryFolder(const QString& folder);
// The library's file name there.
QString SipLibraryFile();

class TFrameIPphonePanel;
// The program's one SIP phone panel, nullptr while IP telephony is off.
TFrameIPphonePanel* SipPanel();

class TFrameIPphonePanel : public QFrame {
    Q_OBJECT
  public:
    using ProcessDataFn = int (*)(const char*, int, char*, int);
    static constexpr int kLines = 2;
    static constexpr int kMaxCodecs = 100;

    explicit TFrameIPphonePanel(QWidget* parent = nullptr);
    ~TFrameIPphonePanel() override;

    void StartPhone(QWidget* mainWindow);
    void StopPhone();
    // One library event (the program's message 3024): the event code and the line index, or
    // for codes 19 and 20 a pointer to the zero-terminated reason text.
    void HandleSipMessage(int code, qintptr param);
    // Hands every event record waiting in the library's pipe to HandleSipMessage.
    void DrainEvents();

    bool SIP_InitTransport();
    void SipUninitTransport();
    // Sends one command text; the result is the answer's RES (0 accepted). Without the
    // library, or with an answer that is not JSON or has no RES, the result is a failure.
    int SipCommand(const std::string& command, std::string& answer);
    bool SipMakeCall(const QString& number);
    void SipHangUp();
    bool SipIsLineBusy() const;
    void SipSetActiveLine(int line);
    void SipGetCodecs();
    void SipApplyCodecPriorityText(const QString& text);
    void SipSortCodecs();
    void SipSendCodecPriorities();
    // The codec table as the setting SIPCodecPriority keeps it.
    QString SipCodecPriorityText() const;

    void SIP_regServer();
    void SIP_unregServer();
    void SIPAfterConnect();
    void SetLineState(int event, int line);
    bool UpdatePhoneJournal(int line, int state, bool newRow);
    void DisplayPhoneInfo();

    // A call arriving on a line whose caller (in its final form) and channel are already
    // known: the incoming call's steps without asking the library for the line's data.
    void IncomingCall(int line, const QString& number, const QString& channel);

    // The operator's actions.
    void VoIP_Answer();
    void VoIP_AnswerOnly();
    void SIP_Call();
    void SIP_Line_HOLD_action();
    void SIP_Transfer();
    void SIP_bumer();
    void CallDTMF();
    QAction* action(const QString& name) const;

    bool started() const { return started_; }
    const TSIPLine& activeLine() const { return Lines[ActiveLine]; }
    int channelCount() const;

    // Panel state.
    void* LibraryHandle = nullptr;
    ProcessDataFn ProcessData = nullptr;
    bool IsInitialised = false;
    bool IsOnline = false;
    int ActiveLine = 0;
    QWidget* MainWindow = nullptr;
    TSIPLine Lines[kLines];
    TCodec Codecs[kMaxCodecs];
    int CodecCount = 0;

    // Controls, by line.
    QFrame* LinePanel[kLines] = {};
    QLabel* StateImage[kLines] = {};
    QLabel* PhoneLabel[kLines] = {};
    QLabel* ChannelLabel[kLines] = {};
    QWidget* ButtonBar = nullptr;
    QPushButton* AnswerButton = nullptr;
    QPushButton* CallButton = nullptr;
    QPushButton* HoldButton = nullptr;
    QPushButton* TransferButton = nullptr;
    QPushButton* RedialButton = nullptr;
    QPushButton* DTMFButton = nullptr;
    QLabel* CardLine[4] = {};  // black-list comment, owners, order statistics, known or not
    QLabel* StatusBar = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Sends CMD with its members; the parsed answer when wanted.
    int send(const char* cmd, std::initializer_list<SipMember> members = {}, Json::Value* answer = nullptr);
    QString innerPhone() const;
    void incomingSteps(int line, const QString& phone, const QString& channel, bool rewrite);
    std::int32_t findOrderSrc(const QString& number, const QString& channel, bool logErrors);
    void stopSound();
    void loopSound(const QString& configured);
    bool freeLine(int line) const;
    void closePipe();
    void unloadLibrary();

    bool started_ = false;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::string pending_;  // bytes of a record not read whole yet
    std::map<QString, QAction*> actions_;
};

}  // namespace dorvik::desktop
