// Messages between the office and the drivers' application: the journal and the card.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dorvik::desktop {

class TFrameDriverMessages : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverMessages(QWidget* parent = nullptr);
    // 0 or less: every driver.
    void InitFrame(long long driver);
    void Up();
    void Answer();
    void ReSend();
};

class TFormAddDriverMessage : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddDriverMessage(QWidget* parent = nullptr);
    ~TFormAddDriverMessage() override;
    enum Mode { New = 1, Existing = 2 };
    // False when another operator holds the message.
    bool LoadMessage(int mode, long long key);
    void Send();
    void ItsOK();

    int mode = New;
    long long MessageKey = 0;
    long long DriverKey = 0;
    QPlainTextEdit* MessageText;
    QComboBox* Phones;
    QLabel *Photo, *DriverLabel, *DriverNum, *CreateDate, *LastUpdate, *UserCreated;
    QAction *AnswerAction, *AnswerSMSAction, *ItsOKAction, *MakeCallAction, *SendAction;
    QPushButton *OK, *GetPattern;
    QWidget* PanelMsg;
    TFrameDriverMessages* journal = nullptr;

  private:
    bool locked_ = false;
};

}  // namespace dorvik::desktop
