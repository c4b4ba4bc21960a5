// A line edit that takes edit masks in the stored notation ("!C00-00-00;0;*"); the
// notation stays the value compared, the edit shows it through Qt's input mask.
#pragma once

#include <QLineEdit>

#include "desktop/core/data/formats.h"

namespace dorvik::desktop {

class TMaskEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TMaskEdit(QWidget* parent = nullptr);
    const QString& EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    // The text as the program reads it: without the mask's literals when the mask drops
    // them, trimmed of the blank characters.
    QString Text() const;
    void SetText(const QString& value);
    void SetCaret(int pos) { setCursorPosition(pos); }
    // A phone box under a local number's mask: a digit typed past its last place drops the
    // mask and is kept, so a longer number is never cut at the mask's length.
    bool growsPastMask = false;

    // Never narrower than a whole number with its country code, in the box's own font: a
    // recognised number is never shown with its beginning scrolled away.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QString editMask_;
};

}  // namespace dorvik::desktop
