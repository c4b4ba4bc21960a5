/*
 * Asks for a PIN code in a small modal form and hands it back as bare text in code. The
 * constructor builds the input mask from the digit count in the server settings, and done() strips
 * the mask's characters again before it lets OK close the form.
 */
#include "desktop/orders/card/pin_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"

namespace dorvik::desktop {

TFormSelectPIN::TFormSelectPIN(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSelectPIN"));
    setWindowTitle(QStringLiteral("Ввод PIN кода"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Введите PIN код"), this));
    PINEdit = new QLineEdit(this);
    PINEdit->setObjectName(QStringLiteral("PINEdit"));
    v->addWidget(PINEdit);
    v->addWidget(OkCancelButtons(this));
    digits_ = Server().PackCodesNumDigits;
    if (digits_ > 0)
        PINEdit->setInputMask(MaskFor(digits_) + QStringLiteral(";_"));
    PINEdit->setCursorPosition(0);
}

QString TFormSelectPIN::MaskFor(int digits) {
    QString m;
    for (int i = 1; i <= digits; ++i) {
        m += QLatin1Char('0');
        if (i % 2 == 0 && i < digits)
            m += QLatin1Char('-');
    }
    return m;
}

QString TFormSelectPIN::Grouped(const QString& code, int digits) {
    QString out;
    // A dash goes in only when more characters follow and the digit count is not reached: "123" of
    // five gives "12-3", "12" stays "12".
    for (int i = 0; i < code.size(); ++i) {
        out += code[i];
        if ((i + 1) % 2 == 0 && i + 1 < digits && i + 1 < code.size())
            out += QLatin1Char('-');
    }
    return out;
}

void TFormSelectPIN::done(int r) {
    if (r == QDialog::Accepted) {
        QString t = PINEdit->text();
        // A masked edit returns its separators even when nothing was typed, so they must go before
        // the empty test.
        t.remove(QLatin1Char('-'));
        t.remove(QLatin1Char('_'));
        t = t.trimmed();
        if (t.isEmpty()) {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введен PIN код"),
                                Ui::Error, Ui::Ok);
            // Returning without the base call keeps the form open for another try.
            return;
        }
        code = t;
    }
    QDialog::done(r);
}

}  // namespace dorvik::desktop
