/*
 * Asks who should receive a mailing and under what subject, then turns the choice into a list of
 * addresses. FormShow must run before Recipients, because it loads orgs_, which both fills the
 * combo box and supplies the addresses. The two radio buttons decide whether Recipients walks
 * through every loaded organisation or looks for the chosen one.
 */
#include "desktop/geography/send_email.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "database/procedures/codes/P_LegalPerson.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/startup/finance_hooks.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {
// The service's own organisations get no notice.
const QString kClients = QStringLiteral(" AND LP.IsOwnOrg<>1");
}  // namespace

TFormSendEmail::TFormSendEmail(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSendEmail"));
    setWindowTitle(QStringLiteral("Параметры отправки E-mail"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Subj = new QLineEdit(this);
    Subj->setObjectName(QStringLiteral("Subj"));
    Subj->setMaxLength(32);
    form->addRow(QStringLiteral("Тема письма"), Subj);
    v->addLayout(form);
    RB1 = new QRadioButton(QStringLiteral("Отправлять всем организациям, кроме своих"), this);
    RB1->setObjectName(QStringLiteral("RB1"));
    RB2 = new QRadioButton(QStringLiteral("Выбрать организацию из списка"), this);
    RB2->setObjectName(QStringLiteral("RB2"));
    v->addWidget(RB1);
    v->addWidget(RB2);
    auto* row = new QHBoxLayout;
    LegalPerson = new QComboBox(this);
    LegalPerson->setObjectName(QStringLiteral("LegalPerson"));
    Pick = new QPushButton(QStringLiteral("..."), this);
    Pick->setObjectName(QStringLiteral("Pick"));
    Pick->setMaximumWidth(32);
    row->addWidget(LegalPerson, 1);
    row->addWidget(Pick);
    v->addLayout(row);
    auto* group = new QGroupBox(QStringLiteral("Отправлять информацию в виде"), this);
    auto* g = new QVBoxLayout(group);
    InfType = new QComboBox(group);
    InfType->setObjectName(QStringLiteral("InfType"));
    InfType->addItems({QStringLiteral("простого текста"), QStringLiteral("вложенным файлом в формате Excel"),
                       QStringLiteral("вложенным файлом в формате PDF"),
                       QStringLiteral("вложенным файлом в формате OpenOffice")});
    g->addWidget(InfType);
    group->setEnabled(false);
    v->addWidget(group);
    v->addWidget(OkCancelButtons(this));
    // Switching the choice fires both buttons' signals; toggle derives its result from RB2 alone,
    // so running twice does no harm.
    connect(RB1, &QRadioButton::toggled, this, [this] { toggle(); });
    connect(RB2, &QRadioButton::toggled, this, [this] { toggle(); });
    connect(Pick, &QPushButton::clicked, this, [this] { PickClick(); });
}

// Loads the client organisations and resets the choices to their defaults, even when the load
// fails; the result tells the caller whether it succeeded.
bool TFormSendEmail::FormShow() {
    const bool ok = DbLink().Guard(QStringLiteral("TFormSendEmail.FormShow"), [&] {
        db::Call c("P_LegalPerson");
        c.set("@R", proc::P_LegalPerson::List).set("@SelectOrder", kClients.toStdString());
        orgs_ = DbLink().conn().open(c);
    });
    LegalPerson->clear();
    for (orgs_.first(); !orgs_.eof(); orgs_.next())
        LegalPerson->addItem(QString::fromStdString(orgs_["OrgName"].asText()),
                             static_cast<qlonglong>(orgs_["UniKey"].asInt()));
    // Adding the first item to an empty combo box selects it. Clearing the selection keeps the
    // form from naming an organisation the user did not pick.
    LegalPerson->setCurrentIndex(-1);
    InfType->setCurrentIndex(0);
    RB1->setChecked(true);
    // Called directly because setChecked emits nothing if RB1 was already checked, as on a
    // repeated showing.
    toggle();
    return ok;
}

void TFormSendEmail::toggle() {
    LegalPerson->setEnabled(RB2->isChecked());
    Pick->setEnabled(RB2->isChecked());
}

void TFormSendEmail::PickClick() {
    const QVariant current = LegalPerson->currentData();
    // The picker offers the client organisations only, the ones this list holds.
    const std::int32_t key =
        FinanceHook().PickLegalPerson(kClients, false, current.isValid() ? current.toInt() : 0);
    if (key == 0)
        return;
    // The key is widened to the type FormShow stored as item data. A key missing from the combo
    // box leaves the selection unchanged.
    const int i = LegalPerson->findData(static_cast<qlonglong>(key));
    if (i >= 0)
        LegalPerson->setCurrentIndex(i);
}

// For all organisations, blank addresses are dropped and the rest trimmed: " a@b " and "" give one
// entry, "a@b". Two organisations sharing an address give two entries. For a single organisation
// the stored text is returned as it is, so an empty e-mail yields one empty entry.
std::vector<QString> TFormSendEmail::Recipients() const {
    std::vector<QString> out;
    const QVariant chosen = LegalPerson->currentData();
    // Single mode with nothing chosen gives an empty list, and the loop is not entered.
    if (RB2->isChecked() && !chosen.isValid())
        return out;
    for (std::size_t r = 0; r < orgs_.recordCount(); ++r) {
        const auto& row = orgs_.row(r);
        const QString address =
            QString::fromStdString(row.at(static_cast<std::size_t>(orgs_.columnIndex("email"))).asText());
        if (RB1->isChecked()) {
            if (!address.trimmed().isEmpty())
                out.push_back(address.trimmed());
        } else if (row.at(static_cast<std::size_t>(orgs_.columnIndex("UniKey"))).asInt() ==
                   chosen.toLongLong()) {
            out.push_back(address);
        }
    }
    return out;
}

}  // namespace dorvik::desktop
