// The host dialog into which a list frame is docked to be used as a picker or a viewer.
#pragma once

#include <QDialog>
#include <QLayout>

class QPushButton;
class QVBoxLayout;

namespace dorvik::desktop {

class ListFrame;

class TFormClear : public QDialog {
    Q_OBJECT
  public:
    explicit TFormClear(QWidget* parent = nullptr);
    QWidget* MainPanel;
    QPushButton* OK;
    QPushButton* Cancel;
    // Only OK closes the dialog: "Отмена" is disabled when it shows.
    bool cancelDisabled = false;
    // Docks the frame into MainPanel.
    void dock(QWidget* frame);
    // The key of the docked frame's current row after OK (0 for an empty list), 0 otherwise.
    long long pickedKey(const ListFrame& frame, int result) const;

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    QVBoxLayout* panelLayout_;
};

// The frame of type T docked in a page (a card's tab), made and laid out the first time
// it is asked for and reused after.
template <class T>
T* DockedOnce(QWidget* page) {
    auto* f = page->findChild<T*>();
    if (!f) {
        f = new T(page);
        page->layout()->addWidget(f);
    }
    return f;
}

}  // namespace dorvik::desktop
