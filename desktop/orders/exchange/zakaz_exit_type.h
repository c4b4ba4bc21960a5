// Order exit types: how an order ended, successful or failed, in a fixed order.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QComboBox;
class QLineEdit;

namespace dorvik::desktop {

class TFormAddZakazExit : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddZakazExit(QWidget* parent = nullptr);
    QLineEdit* ZakazExitName;
    QComboBox* isError;  // "успешное" 0, "неудачное" 1
    void done(int r) override;
};

class TFrameZakazExitType : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZakazExitType(QWidget* parent = nullptr);
    void InitFrame(long long key = 0, bool onlyFailed = false);

    void New();
    void Update();
    void Delete() { deleteCurrent(); }
    void Move(bool up);

  private:
    // The card is filled and confirmed by the user; gives false on Cancel.
    bool runCard(QString& name, int& failed);
};

}  // namespace dorvik::desktop
