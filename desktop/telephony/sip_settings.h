// The IP telephony page of the local settings: the SIP account, codecs, sound devices and
// the channel header, applied to the running SIP phone panel where that can be done at once.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace dorvik::desktop {

struct LocalSettings;

class TSipSettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit TSipSettingsPage(QWidget* parent = nullptr);
    // Shows the settings in effect; with a SIP phone panel also its devices and codecs.
    void Load();
    // OK: the controls become the settings in effect; the codec priorities go to the panel.
    void Accept(LocalSettings& l);
    // After saving: the stored devices and volumes go to the library.
    void SendStoredVolume();
    // The dialog closes: a running loopback test is stopped.
    void Close();
    // Codec buttons.
    void MoveToUsed();
    void MoveToAvailable();
    void MoveUsed(int delta);
    void TestClick();

    QCheckBox* UseVoIP;
    QTabWidget* Pages;
    QLineEdit *Server, *ServerPort, *Domain, *LocalPort, *BoundAddr, *PublicAddr, *UserName, *Password,
        *ForceContact;
    QSpinBox *RegTimeOut, *ChannelCount;
    QCheckBox *WithoutReg, *HangUpOnClose, *F2Answer, *AEC, *VAD, *CNG, *AGC;
    QComboBox *CallerType, *ViewType, *Microphone, *Speaker;
    QSlider *MicrophoneVolume, *SpeakerVolume;
    QListWidget *Available, *Used;
    QPushButton* Test;
    QLineEdit *HeaderName, *HeaderExpr;

  private:
    void ShowTelephonyExclusion();
    void useToggled(bool on);
    void sendVolume(const QString& outDevice, int outVolume, const QString& inDevice, int inVolume);
    void sendChosenVolume();
    bool loading_ = false;
};

}  // namespace dorvik::desktop
