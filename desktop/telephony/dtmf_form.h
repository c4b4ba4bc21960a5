// The telephone keypad shared by the tone-dialling pad and the dial dialog, and the pad
// "Тоновый набор" that sends tones into the talking line.
#pragma once

#include <QDialog>
#include <QWidget>

class QLineEdit;

namespace dorvik::desktop {

// The key's sound: "Sounds/dtmf/<key>.wav" beside the program; the star's file is named x.
QString DtmfSoundFile(QChar key);
// Plays the key's sound once; a missing file plays nothing.
void PlayDtmfSound(QChar key);

// The size and colour the local settings give telephone numbers on screen.
void ApplyPhoneFont(QWidget* edit);

// Twelve keys laid out as a telephone's: 1 2 3, 4 5 6, 7 8 9, # 0 *.
class TDtmfKeypad : public QWidget {
    Q_OBJECT
  public:
    explicit TDtmfKeypad(QWidget* parent = nullptr);
    static bool IsKey(QChar c);
  signals:
    void keyPressed(QChar key);
};

class TFormCallDTMF : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCallDTMF(QWidget* parent = nullptr);
    // A key of the pad, pressed or typed.
    void PressKey(QChar key);
    QString Digits() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    QLineEdit* digits_;
    QChar last_;
};

}  // namespace dorvik::desktop
