// Texts of the drivers' server's named messages, per language.
#pragma once

#include <QDialog>

// Forward declarations are enough because the header holds just pointers to these widgets; code
// that calls into them has to include the Qt headers itself.
class QComboBox;
class QListWidget;
class QLineEdit;
class QPushButton;
class QTableView;

namespace dorvik::desktop {

class RecordsetModel;

// RunModal builds this dialog afresh for each opening, so a choice made here ends with the window.
class TFormLngMessages : public QDialog {
    Q_OBJECT
  public:
    explicit TFormLngMessages(QWidget* parent = nullptr);
    void LoadNames();
    void NameChosen();
    void SaveText();
    void CreateName();
    QString language() const;
    QString chosenName() const;

    QComboBox* LngMain1;
    QListWidget* Names;
    QLineEdit* MessageText;
    QPushButton* Save;
    QPushButton* Create;
    QTableView* Grid;
    RecordsetModel* texts;
};

}  // namespace dorvik::desktop
