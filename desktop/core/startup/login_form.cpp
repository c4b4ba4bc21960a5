/*
 * Builds the start-up dialog that serves three uses in one window: database login, choice of a
 * program user, and progress display. The constructor creates all controls once; FormShow() then
 * shows the set that fits mode, so mode must be set before it is called. In mode 2 the OK button
 * runs OKClick(), which leaves the chosen user as the current row of the shared Users reference,
 * and the dialog is accepted only with a valid choice. MakeProgress() hides the input controls and
 * leaves the loading label and bar.
 */
#include "desktop/core/startup/login_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/procedures/codes/user_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {
// An asterisk for every typed character, whatever the desktop style would show.
class AsteriskStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        // Other hints go to the base style, so the field otherwise keeps its usual look.
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
}  // namespace

TFormLogin::TFormLogin(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("FormLogin"));
    setFixedSize(471, 334);
    setStyleSheet(QStringLiteral("QDialog#FormLogin { background: white; border: 1px solid #5070a0; }"));
    auto* title = new QLabel(QStringLiteral("ДОРВИК"), this);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold; color: #1f3c78;"));
    L1 = new QLabel(QStringLiteral("Имя пользователя:"), this);
    Username = new QLineEdit(this);
    Username->setObjectName(QStringLiteral("Username"));
    L2 = new QLabel(QStringLiteral("Пароль:"), this);
    pwd = new QLineEdit(this);
    pwd->setObjectName(QStringLiteral("pwd"));
    auto* stars = new AsteriskStyle;
    // QWidget::setStyle() does not take ownership, so the field is made the style's parent and
    // deletes it with itself.
    stars->setParent(pwd);
    pwd->setStyle(stars);
    pwd->setEchoMode(QLineEdit::Password);
    L3 = new QLabel(QStringLiteral("Имя пользователя:"), this);
    LC1 = new QComboBox(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Выход из программы"), this);
    LabelLoading = new QLabel(QStringLiteral("Loading..."), this);
    LabelLoading->setVisible(false);
    ProgressBarLoading = new QProgressBar(this);
    ProgressBarLoading->setFixedHeight(16);
    ProgressBarLoading->setTextVisible(false);
    ProgressBarLoading->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(L1, 0, 0);
    grid->addWidget(Username, 0, 1);
    grid->addWidget(L2, 1, 0);
    grid->addWidget(pwd, 1, 1);
    grid->addWidget(L3, 2, 0);
    grid->addWidget(LC1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(title, 0, Qt::AlignHCenter);
    v->addStretch();
    v->addLayout(grid);
    v->addLayout(buttons);
    v->addWidget(LabelLoading);
    v->addWidget(ProgressBarLoading);
    connect(OK, &QPushButton::clicked, this, [this] {
        // OKClick() returns nothing, so the same test is repeated here: without a chosen user the
        // dialog stays open after the message. Mode 1 is accepted without looking at the fields.
        if (mode == 2) {
            OKClick();
            if (LC1->currentIndex() < 0 || !LC1->currentData().isValid())
                return;
        }
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormLogin::FormShow() {
    const bool one = mode == 1;
    L1->setVisible(one);
    L2->setVisible(one);
    Username->setVisible(one);
    pwd->setVisible(one);
    L3->setVisible(!one);
    LC1->setVisible(!one);
    if (one) {
        // With AuthType 1 the login name cannot be edited, so the focus goes straight to the
        // password.
        const bool nameFixed = DbLink().AuthType == 1;
        Username->setEnabled(!nameFixed);
        (nameFixed ? pwd : Username)->setFocus();
        return;
    }
    // The list is read once and kept for later showings; a list that came back empty is queried
    // again next time.
    if (LC1->count() == 0) {
        // The users at work, for the choice.
        db::Call c("user_up");
        c.set("@R", proc::user_up::List).set("@working", 1);
        db::Recordset rs = DbLink().conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            LC1->addItem(QString::fromStdString(rs["FIO"].asText()),
                         QVariant::fromValue<qlonglong>(rs["UniKey"].asInt()));
        // The combo box selects its first item on its own when it is filled; clearing that forces
        // a deliberate choice.
        LC1->setCurrentIndex(-1);
    }
}

void TFormLogin::OKClick() {
    if (mode != 2)
        return;
    if (LC1->currentIndex() < 0 || !LC1->currentData().isValid()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не выбран пользователь!"),
                            Ui::Error, Ui::Ok);
        return;
    }
    // The choice is handed on through the cursor of the shared Users table, not through a return
    // value.
    db::Recordset& users = Refs().ref("Users");
    users.locate("UNIKEY", db::Value(static_cast<long long>(LC1->currentData().toLongLong())));
}

void TFormLogin::MakeProgress(int n) {
    LabelLoading->setVisible(true);
    ProgressBarLoading->setVisible(true);
    for (QWidget* w : {static_cast<QWidget*>(L1), static_cast<QWidget*>(L2), static_cast<QWidget*>(Username),
                       static_cast<QWidget*>(pwd), static_cast<QWidget*>(L3), static_cast<QWidget*>(LC1),
                       static_cast<QWidget*>(OK), static_cast<QWidget*>(Cancel)})
        w->setVisible(false);
    // The window has a fixed size, so the bar's room is added to it: 334 + 16 = 350 pixels.
    setFixedHeight(334 + ProgressBarLoading->height());
    ProgressBarLoading->setMaximum(n);
    ProgressBarLoading->setValue(0);
}

}  // namespace dorvik::desktop
