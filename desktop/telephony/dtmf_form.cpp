/*
 * Turns a key of the telephone keypad, clicked or typed, into a digit on screen, a sound and,
 * while the active line is talking, a tone sent through the SIP panel. The grid of buttons only
 * reports its clicks by a signal; the dialog brings them together with the keyboard in PressKey,
 * so both ways act alike. Sound and tone need the SIP panel to exist, the digits do not.
 */
#include "desktop/telephony/dtmf_form.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/core/data/formats.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sound.h"

namespace dorvik::desktop {

QString DtmfSoundFile(QChar key) {
    // Windows allows no star in a file name, so * gives Sounds/dtmf/x.wav, while # keeps its own
    // sign.
    const QChar name = key == QLatin1Char('*') ? QLatin1Char('x') : key;
    return ResolveSoundFile(QStringLiteral("Sounds/dtmf/") + name + QStringLiteral(".wav"));
}

void PlayDtmfSound(QChar key) {
    SoundPlayer().Play(DtmfSoundFile(key), false);
}

// Only ASCII digits pass, unlike QChar::isDigit, which takes other scripts too; the cast to char
// in PressKey relies on this.
bool TDtmfKeypad::IsKey(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') || c == QLatin1Char('*');
}

TDtmfKeypad::TDtmfKeypad(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    const QString keys = QStringLiteral("123456789#0*");
    for (int i = 0; i < keys.size(); ++i) {
        const QChar k = keys[i];
        auto* b = new QPushButton(QString(k), this);
        b->setObjectName(QStringLiteral("Key") + (k == QLatin1Char('*')   ? QChar(QLatin1Char('x'))
                                                  : k == QLatin1Char('#') ? QChar(QLatin1Char('h'))
                                                                          : k));
        b->setFixedSize(41, 41);
        // A button without focus leaves the keyboard where it was, so typing still works after a
        // click.
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        f.setBold(true);
        f.setPixelSize(16);
        b->setFont(f);
        connect(b, &QPushButton::clicked, this, [this, k] { emit keyPressed(k); });
        // Index 10, the 0, lands in row 3, column 1.
        grid->addWidget(b, i / 3, i % 3);
    }
}

TFormCallDTMF::TFormCallDTMF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCallDTMF"));
    setWindowTitle(QStringLiteral("Тоновый набор"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    digits_ = new QLineEdit(this);
    digits_->setObjectName(QStringLiteral("Digits"));
    digits_->setReadOnly(true);
    digits_->setFocusPolicy(Qt::NoFocus);
    form->addRow(QStringLiteral("Тоновый набор цифр"), digits_);
    v->addLayout(form);
    auto* pad = new TDtmfKeypad(this);
    connect(pad, &TDtmfKeypad::keyPressed, this, &TFormCallDTMF::PressKey);
    v->addWidget(pad, 0, Qt::AlignHCenter);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    v->addWidget(close);
}

QString TFormCallDTMF::Digits() const {
    return digits_->text();
}

void TFormCallDTMF::PressKey(QChar key) {
    if (!TDtmfKeypad::IsKey(key))
        return;
    digits_->setText(digits_->text() + key);
    last_ = key;
    TFrameIPphonePanel* panel = SipPanel();
    if (!panel)
        return;
    PlayDtmfSound(key);
    // Event 6 is a talking line; in other states the key is shown and heard but no tone goes out.
    if (panel->activeLine().LastEvent != 6)
        return;
    // The library takes the star as "x", the name its sound file has too.
    const std::string code(1, key == QLatin1Char('*') ? 'x' : static_cast<char>(key.unicode()));
    std::string answer;
    panel->SipCommand(
        SipCommandText("SEND_DTMF", {{"CODE", code}, {"LINE", std::to_string(panel->ActiveLine)}}), answer);
}

void TFormCallDTMF::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    // Other keys go on to QDialog, so Escape still closes the window.
    if (t.size() == 1 && TDtmfKeypad::IsKey(t[0])) {
        PressKey(t[0]);
        return;
    }
    QDialog::keyPressEvent(e);
}

void ApplyPhoneFont(QWidget* edit) {
    QFont f = edit->font();
    f.setPointSize(Local().PhoneFontSize);
    edit->setFont(f);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, ColorFromNumber(Local().PhoneFontColor));
    edit->setPalette(pal);
}

// The font is read at each showing, not once in the constructor, so changed settings take effect
// the next time.
void TFormCallDTMF::showEvent(QShowEvent* e) {
    ApplyPhoneFont(digits_);
    QDialog::showEvent(e);
}

}  // namespace dorvik::desktop
