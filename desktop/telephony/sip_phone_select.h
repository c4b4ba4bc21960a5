// "Выбор абонента для звонка": the number of a new call or a transfer, typed, pressed on the
// keypad or taken from the office's soft-phone workplaces.
#pragma once

#include <QDialog>

namespace dorvik::desktop {

class ListFrame;
class TMaskEdit;

class TFormSIP_Phone_Select : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSIP_Phone_Select(QWidget* parent = nullptr);
    // The chosen number, without brackets and dashes, after OK.
    QString ChosenNumber() const { return chosen_; }

    // The workplace list (action "Обновить": P_SIPWorkPlaces 1).
    void RefreshList();
    // The current workplace's number goes into the edit, with its mask.
    void TakeCurrentRow();
    void PressKey(QChar key);
    void Clear();
    // "Звонить": an empty number keeps the dialog open.
    void CallClick();

    TMaskEdit* PhoneEdit = nullptr;
    ListFrame* List = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool typing_ = false;
    QString chosen_;
};

}  // namespace dorvik::desktop
