// Small order reference lists: arrival-time choices, order sources and order module types.
#pragma once

#include <QDialog>
#include <functional>

#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dorvik::desktop {

class TFrameTimeToClient : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameTimeToClient(QWidget* parent = nullptr);
    void InitFrame(bool pickMode);
    void New();
    void Delete();
    void Move(bool up);
};

class TFormAddOrderSrc : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddOrderSrc(QWidget* parent = nullptr);
    QCheckBox* isEnabled;
    QLineEdit* SrcName;
    QLineEdit* ChannelName;
    QPushButton* SelectChannel;  // "Выбрать"
    // The call recorder's channel picker, where the telephony side provides one.
    void done(int r) override;
};

class TFrameOrderSrc : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameOrderSrc(QWidget* parent = nullptr);
    // A picker's two filter fragments.
    QString pickFilter;
    QString pickFilter2;
    void InitFrame(long long key, bool pickMode = false);
    void New();
    void Update();
    void Delete();

  private:
    bool runCard(bool& enabled, QString& name, QString& channel);
};

class TFormAddOrderModuleType : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddOrderModuleType(QWidget* parent = nullptr);
    QLabel* TypeName;
    QComboBox* ExitType;
};

class TFrameOrderModuleType : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameOrderModuleType(QWidget* parent = nullptr);
    void InitFrame(bool pickMode = false);
    void Update();
};

}  // namespace dorvik::desktop
