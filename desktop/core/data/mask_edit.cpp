#include "desktop/core/data/mask_edit.h"

namespace dorvik::desktop {

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
    editMask_ = mask;
    setInputMask(desktop::EditMask::Parse(mask).qtInputMask());
}

QString TMaskEdit::Text() const {
    if (editMask_.isEmpty()) return text();
    const desktop::EditMask m = desktop::EditMask::Parse(editMask_);
    if (m.keepLiterals) return text();
    return m.strip(displayText());
}

void TMaskEdit::SetText(const QString& value) {
    if (editMask_.isEmpty()) {
        setText(value);
        return;
    }
    setText(desktop::EditMask::Parse(editMask_).format(value));
}

}  // namespace dorvik::desktop
