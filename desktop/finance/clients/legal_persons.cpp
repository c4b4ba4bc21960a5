/*
 * Shows the list of organisations, edits one organisation together with its contracts in a card,
 * and offers a contract list for picking. The list opens the card, which is loaded by key and
 * builds its embedded frames on the first show, so the key and the read-only flag have to be set
 * before that. Inside the card the tree decides the current contract, and the requisites,
 * payments, code packs and acts are all reloaded for it. Organisation fields are stored on OK,
 * while contract work is stored as it happens; separate flags record the two kinds of change and
 * drive OK and Cancel. A loading flag keeps programmatic filling from counting as an edit.
 */
#include "desktop/finance/clients/legal_persons.h"
#include "database/procedures/codes/P_Contracts.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "desktop/finance/cash/cash_lists.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/data/taxpayer_number.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/finance/clients/acts.h"
#include "desktop/finance/clients/client_common.h"
#include "desktop/finance/clients/pin_packs.h"
#include "desktop/phones/offers.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/catalogue.h"

namespace dorvik::desktop {

using namespace clients;

namespace {

// Tree items use three roles: Qt::UserRole holds the contract key, this one the picture number,
// and Qt::UserRole + 2, set on child items only, the index of the page to open.
constexpr int kPictureRole = Qt::UserRole + 1;
const QString kAskDelete = QStringLiteral("Вы действительно хотите удалить?");

// Pictures of the contract tree: suspended, ended, in force. An open end never ends.
int ContractPicture(const db::Recordset& rs, std::size_t row, const db::DateTime& today) {
    // Suspension is tested first, so a contract that is both suspended and past its end gets 35.
    // Note that a true ContractEnabled means suspended here, which is also how the card captions
    // the field.
    const auto col = [&](const char* n) {
        return rs.row(row).at(static_cast<std::size_t>(rs.columnIndex(n)));
    };
    if (col("ContractEnabled").asBool())
        return 35;
    // Both a null date and a date whose secs is 0 count as an open end and fall through to 25.
    const auto end = col("DateEnd").asOptionalDateTime();
    if (end && end->secs != 0 && !(today < *end))
        return 34;
    return 25;
}

// A null date gives an empty string, so captions built from it lose the date but stay valid text.
QString DateText(const db::Value& v) {
    const auto d = v.asOptionalDateTime();
    return d ? FormatDateTime(*d, QStringLiteral("dd.mm.yyyy")) : QString();
}

}  // namespace

// ---- list ----

TFrameLegalPerson::TFrameLegalPerson(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameLegalPerson"));
    logName = QStringLiteral("TFrameLegalPerson");
    procedure = "P_LegalPerson";
    listCode = proc::P_LegalPerson::List;
    deleteCode = proc::P_LegalPerson::Delete;
    refusalParam = "@Reason";
    deleteCaption = QStringLiteral("Предупреждение");
    refusalCaption = QStringLiteral("Предупреждение");
    model->setColumns({PictureColumn("IsOwnOrg", QString(), 22, 93, -1),
                       {"OrgName", QStringLiteral("Наименование краткое"), 200},
                       {"OrgNameFull", QStringLiteral("Наименование полное"), 280},
                       {"INN", QStringLiteral("ИНН"), 100},
                       {"Address", QStringLiteral("Адрес"), 260}});
    model->applyWidths(MainGrid);
    // The caption names what the list currently shows: "Активные" while the action is checked,
    // "Все" after it is switched off. The caption is changed before Refresh(), and filterParams
    // reads the same checked state.
    QAction* working =
        addAction(QStringLiteral("working"), QStringLiteral("Активные"), QString(), false, [this] {
            action(QStringLiteral("working"))
                ->setText(action(QStringLiteral("working"))->isChecked() ? QStringLiteral("Активные")
                                                                         : QStringLiteral("Все"));
            Refresh();
        });
    working->setCheckable(true);
    working->setChecked(true);
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QStringLiteral("LP_New"), true,
              [this] { New(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("LP_Up"), true,
              [this] { Up(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("LP_Del"), true,
              [this] { Del(); });
    useGridLayout(QStringLiteral("FrameLegalPerson"), QStringLiteral("business"));
    showRowCount(QStringLiteral("Всего"));
    // Reads the action and the filter text each time it is called, so a refresh needs no separate
    // copying of either. An empty filter is passed as an empty db::Value, not as an empty string.
    filterParams = [this](db::Call& c) {
        c.set("@isOnlyActive", action(QStringLiteral("working"))->isChecked() ? 1 : 0);
        c.set("@Filter", FilterText.isEmpty() ? db::Value() : db::Value(FilterText.toStdString()));
    };
    // The card is not opened from here in pick mode, nor when the list has no rows to take a key
    // from.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (!PickMode && !model->recordset().empty())
            Up();
    });
}

// PickMode must be set before this call. It hides the toolbar and makes the list read-only ahead
// of applyRights().
void TFrameLegalPerson::InitFrame() {
    toolBar->setVisible(!PickMode);
    if (PickMode)
        readOnly = true;
    Refresh();
    applyRights();
    loadGridLayout();
}

// Key 0 makes LoadLegalPerson() return without a query. After OK the card's legalPerson holds the
// key the database returned, and the list is refreshed first so that locate() can find the new
// row.
void TFrameLegalPerson::New() {
    TFormAddLegalPerson card(this);
    card.isNewLegalPerson = true;
    card.LoadLegalPerson(0);
    if (UiService().exec(card) == QDialog::Accepted) {
        Refresh();
        locate(card.legalPerson);
    }
}

// Without the right to edit, the card still opens, but read-only; a double click comes this way
// too. The list is refreshed whatever the dialog result, because contracts and payments are stored
// while the card is open and not only on OK.
void TFrameLegalPerson::Up() {
    if (model->recordset().empty())
        return;
    TFormAddLegalPerson card(this);
    card.isReadOnly = !action(QStringLiteral("Up"))->isEnabled();
    card.LoadLegalPerson(currentKey());
    UiService().exec(card);
    Refresh();
}

void TFrameLegalPerson::Del() {
    deleteQuestion = kAskDelete;
    deleteCurrent();
}

// ---- card ----

TFormAddLegalPerson::TFormAddLegalPerson(QWidget* parent)
    : FieldCard(QStringLiteral("Организация (контрагент)"), parent) {
    setObjectName(QStringLiteral("FormAddLegalPerson"));
    setHeading(QStringLiteral("Введите реквизиты организации"));
    // In the mask each 0 is an optional digit and _ marks an empty place. A 10-digit number
    // therefore fits the 12 places with two left empty, and OKClick() strips any _ before storing.
    CardField inn{"INN", FieldKind::Mask, QStringLiteral("ИНН:"), QString()};
    inn.mask = QStringLiteral("000000000000;_");
    CardField kpp{"KPP", FieldKind::Mask, QStringLiteral("КПП:"), QString()};
    kpp.mask = QStringLiteral("000000000;_");
    CardField pwd{"WEBPassword", FieldKind::Password, QStringLiteral("Пароль WEB:"),
                  QStringLiteral("Разное")};
    addFields({{"OrgName", FieldKind::Text, QStringLiteral("Наименование краткое:"), QString(), {}, 128},
               {"OrgNameFull", FieldKind::Text, QStringLiteral("Наименование полное:"), QString(), {}, 128},
               inn,
               kpp,
               {"Address", FieldKind::Text, QStringLiteral("Юридический адрес:"), QString(), {}, 128},
               {"AddressReal", FieldKind::Text, QStringLiteral("Фактический адрес:"), QString(), {}, 128},
               {"BOSS", FieldKind::Text, QStringLiteral("Руководитель:"), QString(), {}, 32},
               {"email", FieldKind::Text, QStringLiteral("E-mail:"), QString(), {}, 32}});
    // Names and codes on the left, addresses and contacts on the right.
    twoColumns(QString(), "Address");
    // The contracts tab: the tree on the left, the contract pages on the right.
    QWidget* contracts = page(QStringLiteral("Договора"));
    auto* split = new QSplitter(contracts);
    auto* left = new QWidget(split);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(left);
    KeepToolBarWhole(bar);
    ContractNew = bar->addAction(QStringLiteral("Новый"), this, [this] { NewContract(); });
    ContractDel = bar->addAction(QStringLiteral("Удалить"), this, [this] { DeleteContract(); });
    ContractSave = bar->addAction(QStringLiteral("Сохранить"), this, [this] { SaveContract(); });
    ContractNew->setObjectName(QStringLiteral("ContractNew"));
    ContractDel->setObjectName(QStringLiteral("ContractDel"));
    ContractSave->setObjectName(QStringLiteral("ContractSave"));
    lv->addWidget(bar);
    Tree = new QTreeWidget(left);
    Tree->setObjectName(QStringLiteral("ContractTree"));
    Tree->setHeaderHidden(true);
    lv->addWidget(Tree);
    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    // Takes the place of the contract pages while the organisation has no contracts;
    // ContractRefreshExecute() shows one or the other.
    NoContracts = new QLabel(QStringLiteral("Договора в базе данных не обнаружены."), right);
    NoContracts->setObjectName(QStringLiteral("NoContracts"));
    rv->addWidget(NoContracts);
    ContractPages = new QTabWidget(right);
    ContractPages->setObjectName(QStringLiteral("ContractPages"));
    rv->addWidget(ContractPages);
    auto* requisites = new QWidget(ContractPages);
    auto* form = new QFormLayout(requisites);
    CardField type{"ContractType", FieldKind::Radio, QStringLiteral("Тип оплаты:"), QString()};
    // The order of the items is part of the data: index 0 is prepayment and index 1 payment after
    // the work, and the credit depth is enabled by comparing the value with 1.
    type.items = {QStringLiteral("предоплата"), QStringLiteral("оплата по факту выполненных работ/услуг")};
    CardField rate{"RateDefault", FieldKind::Lookup, QStringLiteral("Тариф по умолчанию:"), QString()};
    rate.zeroIsNone = true;
    contractFields.build(
        requisites, form,
        {{"Num", FieldKind::Text, QStringLiteral("Номер договора:"), QString(), {}, 16},
         {"DateBegin", FieldKind::Date, QStringLiteral("Дата договора:"), QString()},
         {"DateEnd", FieldKind::Date, QStringLiteral("Действует до (включительно.):"), QString()},
         {"ContractEnabled", FieldKind::Check, QStringLiteral("Действие договора приостановлено"), QString()},
         type,
         {"CreditSum", FieldKind::Money, QStringLiteral("Глубина кредита:"), QString()},
         {"PercentForZakaz", FieldKind::Number, QStringLiteral("Начисляемый % на заказ:"), QString()},
         rate,
         {"Comments", FieldKind::Memo, QStringLiteral("Примечания:"), QString(), {}, 512}});
    // The label is kept because prepare() rewrites it with the currency name. The lookup can yield
    // null, which prepare() checks for.
    CreditLabel = qobject_cast<QLabel*>(form->labelForField(contractFields.control("CreditSum")));
    // The clear button stands beside the tariff it clears.
    auto* clearRate = new QPushButton(QStringLiteral("X"), requisites);
    clearRate->setObjectName(QStringLiteral("ClearRate"));
    clearRate->setToolTip(QStringLiteral("Очистить поле."));
    clearRate->setFixedWidth(clearRate->sizeHint().height());
    // The row has to be read before the box is removed, since a removed widget has no position in
    // the form. Box and button then go back into the field side of the same row, so the row's
    // label stays where it was.
    QWidget* rateBox = contractFields.control("RateDefault");
    int rateRow = -1;
    QFormLayout::ItemRole rateRole;
    form->getWidgetPosition(rateBox, &rateRow, &rateRole);
    form->removeWidget(rateBox);
    auto* rateLine = new QHBoxLayout;
    rateLine->addWidget(rateBox, 1);
    rateLine->addWidget(clearRate);
    form->setLayout(rateRow, QFormLayout::FieldRole, rateLine);
    connect(clearRate, &QPushButton::clicked, this,
            [this] { contractFields.setValue("RateDefault", db::Value()); });
    auto* balanceRow = new QHBoxLayout;
    BalanceLabel = new QLabel(requisites);
    BalanceLabel->setObjectName(QStringLiteral("BalanceLabel"));
    auto* recalc = new QPushButton(QStringLiteral("Пересчитать баланс"), requisites);
    recalc->setObjectName(QStringLiteral("RecalcBalance"));
    connect(recalc, &QPushButton::clicked, this, [this] { RecalcBalance(); });
    balanceRow->addWidget(BalanceLabel);
    balanceRow->addWidget(recalc);
    form->addRow(balanceRow);
    ContractPages->addTab(requisites, QStringLiteral("Реквизиты"));
    split->addWidget(left);
    split->addWidget(right);
    PutOnPage(contracts, split);
    addFields(
        {{"Comments", FieldKind::Memo, QStringLiteral("Примечания:"), QStringLiteral("Разное")},
         {"WEBLogin", FieldKind::Text, QStringLiteral("Логин WEB:"), QStringLiteral("Разное")},
         pwd,
         {"BankName", FieldKind::Text, QStringLiteral("Банк:"), QStringLiteral("Банк"), {}, 128},
         {"BankDeposite",
          FieldKind::Text,
          QStringLiteral("Расчетный счет:"),
          QStringLiteral("Банк"),
          {},
          128},
         {"BankBIK", FieldKind::Text, QStringLiteral("БИК:"), QStringLiteral("Банк"), {}, 128},
         {"BankKorr", FieldKind::Text, QStringLiteral("Корр. счет:"), QStringLiteral("Банк"), {}, 128}});
    // These two pages stay empty here: prepare() puts the frames into them for a stored
    // organisation and hides their tabs for a new one.
    page(QStringLiteral("Телефоны"));
    page(QStringLiteral("Службы такси"));
    // The own-organisation box stands beside OK and Cancel.
    auto* own = new QCheckBox(QStringLiteral("этот контрагент - наша собственная организация"), this);
    own->setObjectName(QStringLiteral("IsOwnOrg"));
    buttons->layout()->addWidget(own);
    // clicked is sent for user actions only, so setChecked() during loading neither switches the
    // tab nor marks the card changed.
    connect(own, &QCheckBox::clicked, this, [this](bool on) {
        tabs()->setTabVisible(tabs()->indexOf(page(QStringLiteral("Службы такси"))), on);
        SetModify();
    });

    // Every requisite marks the card changed, the web login and password too, however the
    // text came in (typed, pasted, or set by an assistive tool); the card's own filling does not.
    for (const std::string& n : fields().names()) {
        QWidget* w = control(n);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            connect(e, &QLineEdit::textChanged, this, [this] { SetModify(); });
        if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            connect(m, &QPlainTextEdit::textChanged, this, [this] { SetModify(); });
    }
    // Does its own loading_ check because contractChanged is set outside SetModify(). That flag
    // tells SaveContract() there is something to write, while SetModify() only turns OK on.
    auto contractEdited = [this] {
        if (loading_)
            return;
        contractChanged = true;
        SetModify();
    };
    // A control may be a container, such as the radio group, so its descendants are connected too.
    // findChildren() leaves out the widget itself, hence the extra append. Line edits, memos and
    // date edits also signal when the program fills them, and contractEdited ignores that while
    // loading_ is set.
    for (const std::string& n : contractFields.names()) {
        QWidget* w = contractFields.control(n);
        QList<QObject*> parts = w->findChildren<QObject*>();
        parts << w;
        for (QObject* o : parts) {
            if (auto* e = qobject_cast<QLineEdit*>(o))
                connect(e, &QLineEdit::textChanged, this, contractEdited);
            if (auto* m = qobject_cast<QPlainTextEdit*>(o))
                connect(m, &QPlainTextEdit::textChanged, this, contractEdited);
            if (auto* c = qobject_cast<QAbstractButton*>(o))
                connect(c, &QAbstractButton::clicked, this, contractEdited);
            if (auto* b = qobject_cast<QComboBox*>(o))
                connect(b, &QComboBox::activated, this, contractEdited);
            if (auto* d = qobject_cast<QDateEdit*>(o))
                connect(d, &QDateEdit::dateChanged, this, contractEdited);
        }
    }
    // Payment type 1 has a credit depth; a prepaid contract has none.
    for (QAbstractButton* b : contractFields.control("ContractType")->findChildren<QAbstractButton*>())
        connect(b, &QAbstractButton::clicked, this, [this] {
            const bool post = contractFields.value("ContractType").asInt() == 1;
            if (!post)
                contractFields.setValue("CreditSum", db::Value(db::Currency{}));
            contractFields.control("CreditSum")->setEnabled(post && !isReadOnly);
        });
    // The signal also comes when the tree is cleared or its current item is set in code;
    // nodeSelected() drops those calls while loading_ is on.
    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { nodeSelected(item); });
    // OKClick() calls accept() itself once everything is stored, so the handler returns false
    // whether or not the card was closed.
    onAccept = [this] {
        OKClick();
        return false;
    };
    resize(900, 640);
}

// Marks an edit that is not stored yet, so Cancel stays available. Calls made while the card fills
// itself are ignored.
void TFormAddLegalPerson::SetModify() {
    if (loading_)
        return;
    isModify = true;
    applyButtons();
}

// Called after something has already been written to the database. Nothing in this class resets
// isModifyChild, so from then on the card cannot be cancelled.
void TFormAddLegalPerson::ChildChanged(bool changed) {
    if (!changed || loading_)
        return;
    isModifyChild = true;
    applyButtons();
}

// What is stored under a contract cannot be cancelled: the card then closes with OK only.
void TFormAddLegalPerson::applyButtons() {
    // A read-only card can only be left by Cancel, so that button is not touched here.
    if (isReadOnly) {
        okButton()->setEnabled(false);
        return;
    }
    // A new organisation has OK on before anything is typed; OKClick() reports what is missing.
    // After a payment is booked, isModifyChild turns OK on and Cancel off even if no field was
    // edited.
    okButton()->setEnabled(isModify || isModifyChild || isNewLegalPerson);
    cancelButton()->setEnabled(!isModifyChild);
}

// Fills the organisation's fields only; contracts and embedded frames wait for prepare(). When no
// row is found the key is kept, but the fields and the title stay as they were.
void TFormAddLegalPerson::LoadLegalPerson(long long key) {
    legalPerson = key;
    if (key == 0)
        return;
    db::Call c("P_LegalPerson");
    c.set("@R", proc::P_LegalPerson::Card).set("@UniKey", key);
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddLegalPerson.LoadLegalPerson"));
    if (rs.empty())
        return;
    // Left on when the method returns. prepare() clears it on the first show, so values set
    // between loading and showing do not mark the card changed.
    loading_ = true;
    fillFrom(rs, 0);
    // The field starts blank whatever is stored, and HasWEBPassword only chooses the hint shown in
    // it. The cast below relies on the password control being a QLineEdit.
    fields().setValue("WEBPassword", db::Value(std::string()));
    static_cast<QLineEdit*>(control("WEBPassword"))
        ->setPlaceholderText(rs["HasWEBPassword"].asBool()
                                 ? QStringLiteral("задан (введите новый, чтобы сменить)")
                                 : QString());
    findChild<QCheckBox*>(QStringLiteral("IsOwnOrg"))->setChecked(rs["IsOwnOrg"].asBool());
    setWindowTitle(QStringLiteral("Организация (контрагент)") + QStringLiteral(" - создана ") +
                   DateText(rs["CreateDate"]) + QLatin1Char(' ') +
                   QString::fromStdString(rs["UserCreatedFIO"].asText()) + QStringLiteral(", изменена ") +
                   DateText(rs["LastUpdate"]) + QLatin1Char(' ') +
                   QString::fromStdString(rs["UserUpdatedFIO"].asText()));
}

// Show events can come again, for instance after the window was hidden. shown_ keeps prepare() to
// one run, as a second one would add every embedded frame twice.
void TFormAddLegalPerson::showEvent(QShowEvent* e) {
    FieldCard::showEvent(e);
    if (!shown_)
        prepare();
}

void TFormAddLegalPerson::prepare() {
    shown_ = true;
    loading_ = true;
    // The user's rights can only add the restriction; a card the caller made read-only stays so.
    // This is settled before the frames below are created, because they take their own read-only
    // state from isReadOnly.
    if (!isReadOnly)
        isReadOnly = Session().CheckRight(QStringLiteral("ALegalPerson"), QStringLiteral("ReadOnly"));
    if (isReadOnly) {
        fields().setReadOnly(true);
        contractFields.setReadOnly(true);
        for (QAction* a : {ContractNew, ContractDel, ContractSave}) a->setEnabled(false);
        findChild<QCheckBox*>(QStringLiteral("IsOwnOrg"))->setEnabled(false);
    }
    // The tariff list has to be in place before ContractRefreshExecute() fills in a contract's
    // values, so that its key can be matched to a name.
    if (Refs().refOpen("P_Rates"))
        contractFields.setLookup("RateDefault", Refs().ref("P_Rates"), "UniKey", "RateName");
    // Either sign of a new organisation sets both, since OKClick() chooses between creating and
    // saving by the flag and sends the key. The hidden tabs hold data stored under an organisation
    // key, which does not exist yet.
    if (isNewLegalPerson || legalPerson == 0) {
        legalPerson = 0;
        isNewLegalPerson = true;
        tabs()->setTabVisible(tabs()->indexOf(page(QStringLiteral("Договора"))), false);
        tabs()->setTabVisible(tabs()->indexOf(page(QStringLiteral("Телефоны"))), false);
        tabs()->setTabVisible(tabs()->indexOf(page(QStringLiteral("Службы такси"))), false);
        tabs()->setCurrentWidget(page(QStringLiteral("Разное")));
    } else {
        auto childChanged = [this] { ChildChanged(true); };
        // Payments of the contract: the cash journal embedded in the card.
        Payments = new TFrameCashIn(ContractPages);
        Payments->setObjectName(QStringLiteral("Payments"));
        Payments->IsEmbedded = true;
        // A payment moves the contract's balance: the card shows the new one at once.
        Payments->onChanged = [this] {
            ChildChanged(true);
            RecalcBalance();
        };
        // The order in which tabs are added is fixed by the tree: requisites are 0, payments 1,
        // code packs 2 and acts 3, the page numbers stored in the child items. Insert a tab and
        // those numbers must change too.
        ContractPages->addTab(Payments, QStringLiteral("Журнал операций"));
        Packs = new TFramePackCodes(ContractPages);
        Packs->onStored = [this] { ChildChanged(true); };
        Packs->SetReadOnly(isReadOnly);
        ContractPages->addTab(Packs, QStringLiteral("Пакеты кодов"));
        Acts = new TFrameActs(ContractPages);
        Acts->readOnly = isReadOnly;
        Acts->onChanged = childChanged;
        ContractPages->addTab(Acts, QStringLiteral("Акты выполненных работ"));
        Phones = new TFramePhoneList(page(QStringLiteral("Телефоны")));
        Phones->readOnly = isReadOnly;
        Phones->ownerKind = QStringLiteral("LP");
        Phones->ownerKey = static_cast<std::int32_t>(legalPerson);
        Phones->onChanged = childChanged;
        PutOnPage(page(QStringLiteral("Телефоны")), Phones);
        Phones->InitFrame(false);
        // Runs after Payments, Packs and Acts exist, because it ends by handing the chosen
        // contract to each of them.
        ContractRefreshExecute();
        ContractPages->setCurrentIndex(0);
        tabs()->setCurrentWidget(page(QStringLiteral("Договора")));
        Services = new TFrameLPSrc(page(QStringLiteral("Службы такси")));
        Services->readOnly = isReadOnly;
        Services->OnChanged = [this](bool c) { ChildChanged(c); };
        PutOnPage(page(QStringLiteral("Службы такси")), Services);
        Services->InitFrame(legalPerson, 0);
    }
    // Filling is over, so edits count from here on. The flags are reset to drop whatever the setup
    // left behind, and OK is turned back on only for a new organisation that may be edited.
    loading_ = false;
    contractChanged = false;
    isModify = false;
    okButton()->setEnabled(false);
    if (isNewLegalPerson && !isReadOnly)
        okButton()->setEnabled(true);
    if (CreditLabel)
        CreditLabel->setText(QStringLiteral("Глубина кредита") + QStringLiteral(" (") + CurrencyName() +
                             QStringLiteral("):"));
}

// Rebuilds the tree from the database and reloads the current contract. The previous loading_
// value is restored instead of plain false, because prepare() calls this while its own loading is
// still going on.
void TFormAddLegalPerson::ContractRefreshExecute() {
    const bool was = loading_;
    loading_ = true;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::List).set("@ALegalPerson", legalPerson);
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddLegalPerson.ContractRefresh"));
    Tree->clear();
    const bool none = rs.empty();
    ContractPages->setVisible(!none);
    NoContracts->setVisible(none);
    // With no contracts the pages are hidden, so returning before ContractShowCurExecute() leaves
    // nothing stale in view. Contract 0 makes saving, deleting and recounting do nothing.
    if (none) {
        contract = 0;
        loading_ = was;
        return;
    }
    // Drops the time of day: 14:30 on some day becomes 00:00 of that day, so contract end dates
    // are compared with a whole date.
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    const db::DateTime today = db::DateTime::FromCivil(y, mo, d);
    QTreeWidgetItem* current = nullptr;
    QTreeWidgetItem* last = nullptr;
    struct Child {
        const char* text;
        int picture;
        int page;
    } children[] = {
        {"реквизиты договора", 88, 0}, {"платежи", 86, 1}, {"пакеты кодов", 93, 2}, {"Акты", 94, 3}};
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        const long long key = rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("UniKey"))).asInt();
        auto* top = new QTreeWidgetItem(
            Tree,
            {QStringLiteral("№") + QString::fromStdString(rs.row(r).at(rs.columnIndex("Num")).asText()) +
             QStringLiteral(" от ") + DateText(rs.row(r).at(rs.columnIndex("DateBegin")))});
        const int pic = ContractPicture(rs, r, today);
        top->setData(0, Qt::UserRole, key);
        top->setData(0, kPictureRole, pic);
        top->setIcon(0, ImageList1().Icon(pic));
        // Child items carry the key of their contract as well, so a click on one can switch both
        // contract and page.
        for (const Child& ch : children) {
            auto* item = new QTreeWidgetItem(top, {QString::fromUtf8(ch.text)});
            item->setData(0, Qt::UserRole, key);
            item->setData(0, Qt::UserRole + 2, ch.page);
            item->setData(0, kPictureRole, ch.picture);
            item->setIcon(0, ImageList1().Icon(ch.picture));
        }
        if (key == contract)
            current = top;
        last = top;
    }
    // Falls back to the last row when the remembered contract is not in the list. If contract 7 of
    // 5, 7, 9 was deleted, contract is 0, nothing matches and 9 becomes current. The list is not
    // empty at this point, so last is set.
    if (!current) {
        current = last;
        contract = last->data(0, Qt::UserRole).toLongLong();
    }
    // Done while loading_ is still on, so nodeSelected() does not react to the new current item.
    // The contract is loaded once, by the explicit call at the end.
    Tree->setCurrentItem(current);
    current->setExpanded(true);
    loading_ = was;
    ContractShowCurExecute();
}

void TFormAddLegalPerson::nodeSelected(QTreeWidgetItem* item) {
    if (loading_ || !item)
        return;
    if (!item->parent())
        item->setExpanded(true);
    const long long key = item->data(0, Qt::UserRole).toLongLong();
    // The old contract must be saved before contract changes, because SaveContract() writes the
    // fields under that key. With contract 5 edited, a click on the payments item of 7 saves 5,
    // loads 7 and opens page 1.
    if (key != contract) {
        SaveContract();
        contract = key;
        ContractShowCurExecute();
    }
    // Clicking a contract's own item keeps the page that is open, so the same page can be compared
    // across contracts.
    if (item->parent())
        ContractPages->setCurrentIndex(item->data(0, Qt::UserRole + 2).toInt());
}

// Reloads everything that depends on contract: fields, balance and embedded frames. The frames are
// tested for null, and each gets its key before InitFrame() reads the data.
void TFormAddLegalPerson::ContractShowCurExecute() {
    const bool was = loading_;
    loading_ = true;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::One).set("@UniKey", contract);
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddLegalPerson.ContractShowCur"));
    if (!rs.empty()) {
        contractFields.fillFrom(rs, 0);
        // Applies the same rule as the click on the payment type, which a programmatic fill does
        // not trigger.
        contractFields.control("CreditSum")->setEnabled(rs["ContractType"].asInt() == 1 && !isReadOnly);
        BalanceLabel->setText(QStringLiteral("баланс: ") + MoneyText(rs["CurBalance"].asCurrency()));
    }
    if (Packs)
        Packs->SetContract(contract);
    if (Payments) {
        Payments->LegalPersonKey = static_cast<std::int32_t>(legalPerson);
        Payments->ContractKey = static_cast<std::int32_t>(contract);
        Payments->InitFrame(isReadOnly);
    }
    if (Acts) {
        Acts->contract = contract;
        Acts->InitFrame();
    }
    contractChanged = false;
    loading_ = was;
}

// Returns true also when there is nothing to write, so false means only that the call failed. In
// that case contractChanged stays set and OKClick() keeps the card open.
bool TFormAddLegalPerson::SaveContract() {
    if (!contractChanged || contract == 0 || !Tree->currentItem() || isReadOnly)
        return true;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::Save).set("@UniKey", contract);
    contractFields.bind(c);
    if (!Run(c, QStringLiteral("TFormAddLegalPerson.SaveContract")))
        return false;
    contractChanged = false;
    ChildChanged(true);
    return true;
}

void TFormAddLegalPerson::NewContract() {
    if (isReadOnly)
        return;
    // Pending edits are written first, because the refresh below reloads the fields and clears
    // contractChanged.
    SaveContract();
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::Create).set("@ALegalPerson", legalPerson).out("@UniKey");
    if (!Run(c, QStringLiteral("TFormAddLegalPerson.NewContract")))
        return;
    // Taking over the new key before the refresh makes the tree select the new contract instead of
    // falling back to its last row.
    contract = c.get("@UniKey").asInt();
    isModify = true;
    ChildChanged(true);
    ContractRefreshExecute();
    ContractPages->setCurrentIndex(0);
}

void TFormAddLegalPerson::DeleteContract() {
    if (isReadOnly || contract == 0)
        return;
    if (!AskYesNo(this, QStringLiteral("Предупреждение"), kAskDelete))
        return;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::Delete).set("@UniKey", contract).out("@SelectOrder");
    if (!Run(c, QStringLiteral("TFormAddLegalPerson.DeleteContract")))
        return;
    // A non-null @SelectOrder is the reason for a refusal: the call itself succeeded but the
    // contract is still there, so its text is shown and the selection is kept.
    if (!c.get("@SelectOrder").isNull()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QString::fromStdString(c.get("@SelectOrder").asText()), Ui::Info, Ui::Ok);
        return;
    }
    // The pending edits belonged to the deleted contract. They are dropped here because, when no
    // contract is left, ContractRefreshExecute() returns before the reload that would clear the
    // flag.
    contract = 0;
    contractChanged = false;
    isModify = true;
    ChildChanged(true);
    ContractRefreshExecute();
}

// The recounted balance comes back in @CreditSum, which is not the credit depth field of the same
// name.
void TFormAddLegalPerson::RecalcBalance() {
    if (contract == 0)
        return;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::Recount).set("@UniKey", contract).out("@CreditSum");
    if (!Run(c, QStringLiteral("TFormAddLegalPerson.RecalcBalance")))
        return;
    const QString text = QStringLiteral("баланс: ") + MoneyText(c.get("@CreditSum").asCurrency());
    // Compares whole captions, so the prefix must match the one in ContractShowCurExecute(). If
    // the balance is unchanged the card is not marked changed.
    if (text != BalanceLabel->text()) {
        BalanceLabel->setText(text);
        SetModify();
    }
}

// Asks the database whether the INN and KPP pair is taken, passing the card's own key, 0 for a new
// organisation. No rows, or a ret other than 1, means no duplicate.
bool TFormAddLegalPerson::ExistsINNKPP() {
    db::Call c("P_LegalPerson");
    c.set("@R", proc::P_LegalPerson::Duplicates)
        .set("@UNIKEY", legalPerson)
        .set("@INN", value("INN").asText())
        .set("@KPP", fields().text("KPP").trimmed().toStdString());
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddLegalPerson.ExistsINNKPP"));
    return !rs.empty() && rs["ret"].asInt() == 1;
}

// Collects all complaints into one message. With both names and the INN empty the user sees three
// lines at once, and nothing is stored.
void TFormAddLegalPerson::OKClick() {
    QString msg;
    if (fields().text("OrgName").trimmed().isEmpty())
        msg += QStringLiteral("Не введено краткое название организации!\r\n");
    if (fields().text("OrgNameFull").trimmed().isEmpty())
        msg += QStringLiteral("Не введено полное наименование организации!\r\n");
    const QString inn = fields().text("INN").remove(QLatin1Char('_')).trimmed();
    if (inn.isEmpty())
        msg += QStringLiteral("Не введен ИНН!\r\n");
    // The duplicate query runs only once the required fields are filled in.
    if (msg.isEmpty() && ExistsINNKPP())
        msg += QStringLiteral("Существует контрагент с такими же учетными данными!\r\n");
    // The INN is verified only when the server setting asks for it, and an empty one is not
    // reported a second time.
    if (Server().isControlDriverINN && !inn.isEmpty() && !CheckINN(inn))
        msg += QStringLiteral("Не верно введен ИНН!\r\n");
    if (!msg.isEmpty()) {
        ShowError(this, msg);
        return;
    }
    db::Call c("P_LegalPerson");
    // @UniKey goes in as the key to save and comes back as the key of a created organisation.
    c.set("@R", isNewLegalPerson ? proc::P_LegalPerson::Create : proc::P_LegalPerson::Save)
        .set("@UniKey", legalPerson)
        .out("@UniKey", legalPerson);
    bind(c);
    // Set after bind(), which covers the same two fields, so that the values without mask blanks
    // are the ones sent.
    c.set("@INN", inn.toStdString())
        .set("@KPP", fields().text("KPP").remove(QLatin1Char('_')).trimmed().toStdString());
    c.set("@IsOwnOrg", findChild<QCheckBox*>(QStringLiteral("IsOwnOrg"))->isChecked() ? 1 : 0);
    c.set("@CurrentUserUniKey", CurrentUserKey());
    if (!Run(c, QStringLiteral("TFormAddLegalPerson.OKClick")))
        return;
    if (isNewLegalPerson)
        legalPerson = c.get("@UniKey").asInt();
    // The organisation is stored first, then any pending contract edits. If the contract fails,
    // the card stays open with the organisation already saved, and OK can be pressed again. A new
    // organisation has no contract page, so this step is skipped.
    if (!isNewLegalPerson && !SaveContract())
        return;
    isModify = false;
    accept();
}

// ---- contracts picker ----

TFrameContracts::TFrameContracts(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameContracts"));
    logName = QStringLiteral("TFrameContracts");
    procedure = "P_Contracts";
    listCode = proc::P_Contracts::Pick;
    // LL is an alias inside the query behind the Pick code; the condition added in InitFrame()
    // relies on the same one.
    defaultOrder = QStringLiteral(" ORDER BY LL.OrgName");
    model->setColumns({PictureColumn("ContractEnabled", QString(), 22, 20, 25),
                       {"Num", QStringLiteral("Номер договора"), 110},
                       {"OrgName", QStringLiteral("Контрагент"), 200},
                       {"Address", QStringLiteral("Адрес"), 200},
                       {"DateBegin", QStringLiteral("Дата договора"), 100},
                       {"DateEnd", QStringLiteral("Дата окончания"), 100},
                       {"COMMENTS", QStringLiteral("Примечания"), 200}});
    model->applyWidths(MainGrid);
}

void TFrameContracts::InitFrame(long long legalPerson) {
    if (PickMode)
        toolBar->setVisible(false);
    // A positive key narrows the list to one organisation. The condition starts with AND because
    // it extends an existing one, and it has to be set before Refresh(). For zero or less
    // fixedConditions is left untouched.
    if (legalPerson > 0)
        fixedConditions = QStringLiteral(" AND LL.UniKey=") + QString::number(legalPerson);
    Refresh();
}

}  // namespace dorvik::desktop
