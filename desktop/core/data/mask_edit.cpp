/*
 * Extends a Qt line edit with masks kept in a stored notation. SetEditMask translates the notation
 * for Qt and remembers the original, which Text and SetText parse again on each call to strip or
 * lay out the value. When growsPastMask is set, keyPressEvent can drop the mask while the user is
 * typing.
 */
#include "desktop/core/data/mask_edit.h"

#include <QKeyEvent>
#include <QStyle>
#include <algorithm>

namespace dorvik::desktop {

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
    editMask_ = mask;
    setInputMask(desktop::EditMask::Parse(mask).qtInputMask());
}

QString TMaskEdit::Text() const {
    if (editMask_.isEmpty())
        return text();
    const desktop::EditMask m = desktop::EditMask::Parse(editMask_);
    if (m.keepLiterals)
        return text();
    // displayText still holds the blanks and literals at their mask positions, which text() would
    // have closed up.
    return m.strip(displayText());
}

void TMaskEdit::SetText(const QString& value) {
    if (editMask_.isEmpty()) {
        setText(value);
        return;
    }
    setText(desktop::EditMask::Parse(editMask_).format(value));
}

void TMaskEdit::keyPressEvent(QKeyEvent* e) {
    const QString key = e->text();
    if (growsPastMask && !editMask_.isEmpty() && !hasSelectedText() && key.size() == 1 && key[0].isDigit() &&
        cursorPosition() >= displayText().size()) {
        // The text is read before the mask goes, because Text strips by the current mask.
        const QString typed = Text() + key;
        SetEditMask(QString());
        setText(typed);
        setCursorPosition(static_cast<int>(typed.size()));
        // setText emits only textChanged, so the edit signal is sent by hand. Returning here keeps
        // the base class from inserting the digit a second time.
        emit textEdited(typed);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

QSize TMaskEdit::minimumSizeHint() const {
    QSize s = QLineEdit::minimumSizeHint();
    const int whole = fontMetrics().horizontalAdvance(QStringLiteral("+7(000)000-00-00")) +
                      2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 12;
    s.setWidth(std::max(s.width(), whole));
    return s;
}

QSize TMaskEdit::sizeHint() const {
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}

}  // namespace dorvik::desktop
