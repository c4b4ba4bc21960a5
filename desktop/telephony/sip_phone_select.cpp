/*
 * Lets the user settle on one phone number, by typing it, pressing the keypad or picking a row of
 * the workplace list, and hands it back once the call button accepts it. All three ways write into
 * PhoneEdit, and CallClick reads the result from there into chosen_. The flag typing_ stops the
 * mask from being adjusted after a keypad press or a clear, and each showing of the dialog resets
 * it. Showing also rereads the list and puts the current row's number into the edit.
 */
#include "desktop/telephony/sip_phone_select.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/dtmf_form.h"

namespace dorvik::desktop {

namespace {

// The mark of a workplace that is on line.
QIcon OnLineMark() {
    QPixmap pm(14, 14);
    // A new QPixmap holds undefined pixels, so it is cleared before the circle is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 170, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 10, 10));
    return QIcon(pm);
}

}  // namespace

TFormSIP_Phone_Select::TFormSIP_Phone_Select(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSIP_Phone_Select"));
    setWindowTitle(QStringLiteral("Выбор абонента для звонка"));
    resize(560, 360);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    PhoneEdit = new TMaskEdit(this);
    PhoneEdit->setObjectName(QStringLiteral("PhoneEdit"));
    PhoneEdit->SetEditMask(QStringLiteral("!C(000)000-00-00;1;_"));
    // 15 is the length of the mask above: one leading character, ten digits, two brackets and two
    // dashes.
    PhoneEdit->setMaxLength(15);
    left->addWidget(PhoneEdit);
    auto* pad = new TDtmfKeypad(this);
    connect(pad, &TDtmfKeypad::keyPressed, this, &TFormSIP_Phone_Select::PressKey);
    left->addWidget(pad);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    clear->setObjectName(QStringLiteral("Clear"));
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QPushButton::clicked, this, &TFormSIP_Phone_Select::Clear);
    left->addWidget(clear);
    left->addStretch();
    top->addLayout(left);

    List = new ListFrame(this);
    List->procedure = "P_SIPWorkPlaces";
    List->listCode = proc::P_SIPWorkPlaces::Workplaces;
    List->logName = QStringLiteral("TFormSIP_Phone_Select");
    GridColumn online("isOnLine", QStringLiteral("С"), 24, Qt::AlignCenter);
    online.picture = [](const db::Value& v) { return v.asBool() ? OnLineMark() : QIcon(); };
    List->model->setColumns({online,
                             {"Phone", QStringLiteral("Номер"), 90},
                             {"Comment", QStringLiteral("Описание"), 150},
                             {"LastOnline", QStringLiteral("Послед. вход"), 110},
                             {"LastOffLine", QStringLiteral("Послед. выход"), 110}});
    // The list's own "Обновить" reads only with a connection; one button, not a second beside it.
    QAction* refresh = List->action(QStringLiteral("Refresh"));
    disconnect(refresh, &QAction::triggered, List, nullptr);
    connect(refresh, &QAction::triggered, this, [this] { RefreshList(); });
    // A click on the row that is already current raises no currentRowChanged, so clicks are
    // handled too; this brings the row's number back after the edit was changed.
    connect(List->MainGrid, &QTableView::clicked, this, [this] { TakeCurrentRow(); });
    top->addWidget(List, 1);
    v->addLayout(top, 1);

    // A key released in the list takes the row it moved to.
    connect(List->MainGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // While the dialog is hidden a row change leaves the edit alone; showEvent fills it.
        if (isVisible())
            TakeCurrentRow();
    });

    // Typing lets the mask follow what is typed; a pad key or "Очистить" stops that.
    connect(PhoneEdit, &QLineEdit::textEdited, this, [this] {
        if (!typing_)
            PhoneEditAdjustMask(PhoneEdit);
    });

    auto* buttons = new QDialogButtonBox(this);
    auto* call = buttons->addButton(QStringLiteral("Звонить"), QDialogButtonBox::AcceptRole);
    call->setObjectName(QStringLiteral("Call"));
    call->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(call, &QPushButton::clicked, this, &TFormSIP_Phone_Select::CallClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    v->addWidget(buttons);
}

void TFormSIP_Phone_Select::showEvent(QShowEvent* e) {
    ApplyPhoneFont(PhoneEdit);
    RefreshList();
    // With an empty list the edit keeps what it held before.
    if (List->model->rowCount() > 0)
        TakeCurrentRow();
    typing_ = false;
    QDialog::showEvent(e);
}

void TFormSIP_Phone_Select::RefreshList() {
    if (TDbLink::Current() && DbLink().connected())
        List->Refresh();
}

// Overwrites whatever was typed or pressed. The mask is worked out from the number itself, so it
// has to be set before the text.
void TFormSIP_Phone_Select::TakeCurrentRow() {
    if (List->model->rowCount() == 0)
        return;
    const QString phone = QString::fromStdString(List->currentValue("Phone").asText());
    QString mask, display;
    FormatPhone(phone, mask, display);
    // Emptied first, so that the old number is not fitted into the new mask.
    PhoneEdit->clear();
    PhoneEdit->SetEditMask(mask);
    PhoneEdit->SetText(phone);
}

// Adds the key at the end, wherever the cursor stands: "*21" and then '#' gives "*21#". The text
// is read before the mask is dropped, and setText raises no textEdited, so the mask handler does
// not run here.
void TFormSIP_Phone_Select::PressKey(QChar key) {
    typing_ = true;
    // The pad dials what it shows: service codes of stars and hashes keep their characters.
    const QString text = PhoneEdit->Text();
    PhoneEdit->SetEditMask(QString());
    PhoneEdit->setText(text + key);
    PlayDtmfSound(key);
}

// Drops the mask along with the text, so what is typed next goes in as plain characters.
void TFormSIP_Phone_Select::Clear() {
    typing_ = true;
    PhoneEdit->SetEditMask(QString());
    PhoneEdit->clear();
}

void TFormSIP_Phone_Select::CallClick() {
    if (PhoneEdit->text().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка ввода"), QStringLiteral("Не введен номер телефона"),
                            Ui::Error, Ui::Ok);
        return;
    }
    // Stored before accept(), so the number is ready when the caller learns that the dialog has
    // closed.
    chosen_ = StripPhone(PhoneEdit->Text()).trimmed();
    accept();
}

}  // namespace dorvik::desktop
