/*
 * Runs the modal card for a cash operation, optionally with a second linked one, and stores both
 * in one transaction. The sides live in the op array, index 0 and 1, and the per-side methods take
 * that index. LoadCashIn must run before the dialog is shown: it fills lists and controls while
 * loading_ mutes the handlers that would overwrite them. On OK, Complaints checks the input and
 * resolves typed card numbers, bindOperation turns a side into parameters, and the stored choices
 * go back into rec_, from which ShowCashInDialog hands them to its caller.
 */
#include "desktop/finance/cash/cash_card.h"
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_Contracts.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/codes/user_up.h"
#include "desktop/core/startup/admin_hooks.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/finance/offers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CashTypes.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/finance/cash/money_text.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// When the query fails under Guard, the caller gets a default-constructed recordset, so single-row
// readers test empty() before taking fields.
db::Recordset Open(db::Call c) {
    db::Recordset rs;
    DbLink().Guard(QStringLiteral("TFormAddCashIn"), [&] { rs = DbLink().conn().open(c); });
    return rs;
}

QString NowHHMM() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm"));
}

QDate Today() {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    return QDate(y, mo, d);
}

// The order is binding: an index here is also the page number in Panels and the result of kind(),
// with 0 organisation, 1 office user, 2 driver and 3 client card. The switches on the kind rely on
// it.
const char* kKinds[] = {"организация (юридическое лицо)", "сотрудник диспетчерской", "водитель",
                        "карта клиента"};

}  // namespace

TFormAddCashIn::TFormAddCashIn(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddCashIn"));
    setWindowTitle(QStringLiteral("Операция"));
    auto* main = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    auto* title = new QLabel(QStringLiteral("Введите операцию"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    main->addWidget(title);
    CreateDate = new QLabel(this);
    LastUpdate = new QLabel(this);
    UserCreated = new QLabel(this);
    UserUpdated = new QLabel(this);
    head->addRow(QStringLiteral("Дата создания:"), CreateDate);
    head->addRow(QStringLiteral("Дата изменения:"), LastUpdate);
    head->addRow(QStringLiteral("Создал:"), UserCreated);
    head->addRow(QStringLiteral("Изменил:"), UserUpdated);
    main->addLayout(head);

    auto* sides = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        Oper& o = op[i];
        // The suffix keeps object names apart: side 0 has DATEOF and SelectDriver, side 1 has
        // DATEOF2 and SelectDriver2.
        const QString n = i ? QStringLiteral("2") : QString();
        auto* column = new QVBoxLayout;
        if (i == 1) {
            SecondOper = new QCheckBox(QStringLiteral("Провести вторую связанную операцию"), this);
            SecondOper->setObjectName(QStringLiteral("SecondOper"));
            column->addWidget(SecondOper);
        }
        o.Box =
            new QGroupBox(i ? QStringLiteral("Вторая операция") : QStringLiteral("Первая операция"), this);
        o.Box->setObjectName(i ? QStringLiteral("GroupSecond") : QStringLiteral("GroupFirst"));
        column->addWidget(o.Box);
        column->addStretch();
        sides->addLayout(column);
        auto* form = new QFormLayout(o.Box);
        o.DATEOF = BlankableDateEdit(o.Box);
        o.DATEOF->setObjectName(QStringLiteral("DATEOF") + n);
        o.Time = new QLineEdit(o.Box);
        o.Time->setObjectName(QStringLiteral("TimeOf") + n);
        o.Time->setInputMask(QStringLiteral("00:00"));
        auto* when = new QHBoxLayout;
        when->addWidget(o.DATEOF);
        when->addWidget(o.Time);
        form->addRow(i ? QStringLiteral("Дата проведения") : QStringLiteral("Дата зачисления:"), when);
        o.PNum = new QLineEdit(o.Box);
        o.PNum->setObjectName(QStringLiteral("PNum") + n);
        o.PNum->setMaxLength(32);
        form->addRow(QStringLiteral("Номер документа:"), o.PNum);
        o.PDate = BlankableDateEdit(o.Box);
        o.PDate->setObjectName(QStringLiteral("PDate") + n);
        form->addRow(QStringLiteral("Дата документа"), o.PDate);
        o.CashType = new QComboBox(o.Box);
        o.CashType->setObjectName(QStringLiteral("CashType") + n);
        form->addRow(QStringLiteral("Касса"), o.CashType);
        o.TypeOf = new QComboBox(o.Box);
        o.TypeOf->setObjectName(QStringLiteral("TYPEOF") + n);
        form->addRow(QStringLiteral("Операция"), o.TypeOf);
        o.SUMMA = new QLineEdit(o.Box);
        o.SUMMA->setObjectName(QStringLiteral("SUMMA") + n);
        o.SUMMA->setAlignment(Qt::AlignRight);
        form->addRow(QStringLiteral("Сумма"), o.SUMMA);
        o.ContrAgentType = new QComboBox(o.Box);
        o.ContrAgentType->setObjectName(QStringLiteral("ContrAgentType") + n);
        for (const char* k : kKinds) o.ContrAgentType->addItem(QString::fromUtf8(k));
        form->addRow(QStringLiteral("Тип контрагента"), o.ContrAgentType);
        o.Panels = new QStackedWidget(o.Box);
        form->addRow(o.Panels);
        // Each call appends one page, so the four calls below must follow the order of kKinds or a
        // kind would show another kind's fields.
        auto panel = [&](const char* caption) {
            auto* g = new QGroupBox(QString::fromUtf8(caption), o.Panels);
            o.Panels->addWidget(g);
            return new QFormLayout(g);
        };
        // A field with its "..." button on one row.
        auto withButton = [&n](QWidget* field, const char* name, QPushButton*& button) {
            // The button comes by reference, so the side's member pointer is set here. Field and
            // button have no parent yet; they get one when the row is added to the page's form
            // layout.
            field->setObjectName(QString::fromLatin1(name) + n);
            button = new QPushButton(QStringLiteral("..."));
            button->setObjectName(QStringLiteral("Select") + QString::fromLatin1(name) + n);
            auto* row = new QHBoxLayout;
            row->addWidget(field, 1);
            row->addWidget(button);
            return row;
        };
        QFormLayout* lp = panel("Контрагент - организация");
        o.LegalPerson = new QComboBox;
        lp->addRow(withButton(o.LegalPerson, "LegalPerson", o.SelectOrg));
        o.ContractText = new QLineEdit;
        o.ContractText->setEnabled(false);
        o.ContractText->setText(QStringLiteral("№_____от"));
        lp->addRow(QStringLiteral("Договор:"), withButton(o.ContractText, "ContractText", o.SelectContract));
        QFormLayout* up = panel("Контрагент - сотрудник диспетчерской");
        o.User = new QComboBox;
        up->addRow(withButton(o.User, "UserPerson", o.SelectUser));
        QFormLayout* dp = panel("Контрагент - водитель");
        o.TAXINUM = new QLineEdit;
        o.TAXINUM->setObjectName(QStringLiteral("TAXINUM") + n);
        dp->addRow(QStringLiteral("Позывной"), o.TAXINUM);
        o.Driver = new QComboBox;
        dp->addRow(withButton(o.Driver, "Driver", o.SelectDriver));
        QFormLayout* cp = panel("Карта клиента");
        o.CardNumber = new QLineEdit;
        o.CardNumber->setObjectName(QStringLiteral("CardNumber") + n);
        o.CardNumber->setMaxLength(20);
        cp->addRow(QStringLiteral("Номер карты:"), o.CardNumber);
        o.COMMENT = new QLineEdit(o.Box);
        o.COMMENT->setObjectName(QStringLiteral("COMMENT") + n);
        o.COMMENT->setMaxLength(128);
        form->addRow(QStringLiteral("Примечание"), o.COMMENT);

        connect(o.ContrAgentType, &QComboBox::currentIndexChanged, this,
                [this, i] { ContrAgentTypeClick(i); });
        // A contract belongs to one organisation, so choosing another by hand drops it. The
        // loading_ test keeps showContract, which selects the organisation itself, from wiping the
        // contract key it has just set.
        connect(o.LegalPerson, &QComboBox::currentIndexChanged, this, [this, i] {
            if (loading_)
                return;
            op[i].ContractText->setText(QStringLiteral("№___ от __.__.____"));
            op[i].contract = 0;
        });
        connect(o.SelectOrg, &QPushButton::clicked, this, [this, i] {
            const std::int32_t k = PickLegalPerson(QString(), false, ChosenKey(op[i].LegalPerson).asInt32());
            if (k)
                SelectKey(op[i].LegalPerson, db::Value(k));
        });
        connect(o.SelectContract, &QPushButton::clicked, this, [this, i] { SelectContract(i); });
        connect(o.TAXINUM, &QLineEdit::editingFinished, this, [this, i] { TaxiNumExit(i); });
        connect(o.Driver, &QComboBox::currentIndexChanged, this, [this, i] {
            if (loading_)
                return;
            // The call sign is kept one role after the key. The blank first row has none, so
            // choosing it clears the field.
            const QVariant taxi = op[i].Driver->currentData(Qt::UserRole + 1);
            op[i].TAXINUM->setText(taxi.isValid() ? taxi.toString() : QString());
        });
        connect(o.SelectDriver, &QPushButton::clicked, this, [this, i] {
            // The list is reloaded rather than searched as it stands, so a driver stored after the
            // card was opened can be found too.
            const std::int32_t k = DriversHook().PickDriver(QString());
            if (k)
                openDrivers(i, k);
        });
        connect(o.SelectUser, &QPushButton::clicked, this, [this, i] {
            const std::int32_t k = AdminHook().PickUser(QString());
            if (k)
                openUsers(i, k);
        });
    }
    main->addLayout(sides);
    // The second sum follows the first sum and the second type. Editing the second sum triggers
    // nothing, so a typed value stays until one of those two changes.
    connect(op[0].SUMMA, &QLineEdit::textChanged, this, [this] { SUMMAChange(); });
    connect(op[1].TypeOf, &QComboBox::currentIndexChanged, this, [this] { SUMMAChange(); });
    connect(SecondOper, &QCheckBox::toggled, this, [this](bool on) {
        op[1].Box->setEnabled(on);
        // Each ticking by hand stamps the present date and time again, replacing what was typed
        // there before.
        if (on && !loading_) {
            op[1].DATEOF->setDate(Today());
            op[1].Time->setText(NowHHMM());
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OK = buttons->button(QDialogButtonBox::Ok);
    OK->setObjectName(QStringLiteral("OK"));
    // OK is bound to OKClick instead of accept, so the dialog stays open until the operation has
    // been stored.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);
}

void TFormAddCashIn::openDrivers(int i, std::int32_t key) {
    // With a key the procedure answers that driver alone; the list offers every driver and
    // stands on him.
    db::Call all("P_DRIVERS");
    all.set("@R", proc::P_DRIVERS::Names).set("@UserUpdate", Session().user.CurrentUserUniKey);
    db::Recordset rs = Open(all);
    // The old flag is saved and restored because this runs inside LoadCashIn, where it must stay
    // true, and from the picker button, where it must return to false.
    const bool was = loading_;
    loading_ = true;
    QComboBox* box = op[i].Driver;
    box->clear();
    // Row 0 has no key and no call sign: it stands for no driver, and TaxiNumExit falls back on
    // it.
    box->addItem(QString(), QVariant());
    for (rs.first(); !rs.eof(); rs.next()) {
        box->addItem(Q(rs["FIO"].asText()) + QStringLiteral("-") + Q(rs["TAXINUM"].asText()),
                     QVariant::fromValue<qlonglong>(rs["UNIKEY"].asInt()));
        box->setItemData(box->count() - 1, Q(rs["TAXINUM"].asText()), Qt::UserRole + 1);
    }
    SelectKey(box, db::Value(key));
    // The change handler is muted here, so the call sign has to be set directly.
    op[i].TAXINUM->setText(key ? box->currentData(Qt::UserRole + 1).toString() : QString());
    loading_ = was;
}

// Unlike openDrivers, this passes the key to the query as well as selecting it. The User box has
// no change handler, so loading_ is left alone.
void TFormAddCashIn::openUsers(int i, std::int32_t key) {
    db::Call c("user_up");
    c.set("@R", proc::user_up::Choice).set("@UniKey", key);
    FillChoice(op[i].User, Open(c), "UNIKEY", "FIO", true);
    SelectKey(op[i].User, db::Value(key));
}

// A key of 0 just resets the stored contract and leaves the texts alone. Otherwise the contract's
// organisation is selected with the handler muted, and the number and date are shown after that.
void TFormAddCashIn::showContract(int i, std::int32_t contract) {
    op[i].contract = contract;
    if (!contract)
        return;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::One).set("@UniKey", contract);
    db::Recordset rs = Open(c);
    if (rs.empty())
        return;
    const bool was = loading_;
    loading_ = true;
    SelectKey(op[i].LegalPerson, rs["ALegalPerson"]);
    loading_ = was;
    op[i].ContractText->setText(QStringLiteral("№") + Q(rs["Num"].asText()) + QStringLiteral(" от ") +
                                FormatDateTime(rs["DateBegin"].asDateTime(), QStringLiteral("dd.mm.yyyy")));
}

// The number shown matters later: unless the contractor is locked to a card, Complaints finds the
// key again from this text.
void TFormAddCashIn::showCard(int i, std::int32_t card) {
    op[i].card = card;
    if (!card)
        return;
    db::Call c("P_Cards");
    c.set("@R", proc::P_Cards::One).set("@UniKey", card);
    db::Recordset rs = Open(c);
    if (!rs.empty())
        op[i].CardNumber->setText(Q(rs["CardNumber"].asText()));
}

// A UniKey of 0 in the first record means a new operation, prefilled from the records; otherwise
// the stored row is read and fills the first side. The order matters: a list must be filled before
// a key can be selected in it, and the types come last because their query takes the stored row's
// type.
void TFormAddCashIn::LoadCashIn(const TCashIn& first, const TCashIn& second) {
    // Without this, filling the lists would clear the contract and recompute the second sum.
    loading_ = true;
    rec_[0] = first;
    rec_[1] = second;
    readOnly_ = first.IsReadOnly;
    OK->setEnabled(!readOnly_);
    isNew_ = first.UniKey == 0;
    key_ = first.UniKey;
    db::Recordset desks = Open(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List));
    db::Recordset orgs = Open(db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::List));
    for (int i = 0; i < 2; ++i) {
        openDrivers(i, rec_[i].Driver);
        openUsers(i, rec_[i].UserPerson);
        FillChoice(op[i].CashType, desks, "UNIKEY", "CashName", true);
        FillChoice(op[i].LegalPerson, orgs, "UNIKEY", "OrgName", true);
        // LockCash fixes desk and type for its own side, whereas LockContrAgent below is taken
        // from the first record alone.
        op[i].CashType->setEnabled(!rec_[i].LockCash);
        op[i].TypeOf->setEnabled(!rec_[i].LockCash);
    }
    // A null kind counts as 0, and a value outside the pages is clamped: 7 opens page 3, -1 opens
    // page 0.
    const int firstKind =
        std::clamp(first.ContrAgentType.isNull() ? 0 : first.ContrAgentType.asInt32(), 0, 3);
    op[0].ContrAgentType->setCurrentIndex(firstKind);
    // A combo box emits no change when its index stays the same, so the page is set directly and
    // not left to ContrAgentTypeClick.
    op[0].Panels->setCurrentIndex(firstKind);
    op[1].ContrAgentType->setCurrentIndex(0);
    op[1].Panels->setCurrentIndex(0);
    op[0].ContrAgentType->setEnabled(!first.LockContrAgent);
    op[0].Panels->setEnabled(!first.LockContrAgent);
    // The box is unticked as well as hidden, because Complaints and OKClick go by isChecked() and
    // not by visibility.
    if (!second.IsAllowed) {
        SecondOper->setChecked(false);
        SecondOper->setEnabled(false);
        SecondOper->setVisible(false);
        op[1].Box->setVisible(false);
    }
    std::int32_t type = first.TypeOf;
    if (isNew_) {
        op[0].DATEOF->setDate(Today());
        op[0].Time->setText(NowHHMM());
        CreateDate->setText(Today().toString(QStringLiteral("dd.MM.yyyy")));
        LastUpdate->setText(CreateDate->text());
        UserCreated->setText(Session().user.FIO);
        UserUpdated->setText(Session().user.FIO);
        // A contract or a card still needs a query to become readable text; users and drivers were
        // already listed by key above.
        switch (firstKind) {
            case 0:
                showContract(0, first.Contract);
                break;
            case 1:
                SelectKey(op[0].User, db::Value(first.UserPerson));
                break;
            case 2:
                break;  // the driver list already stands on him
            default:
                showCard(0, first.Card);
        }
        for (int i = 0; i < 2; ++i) SelectKey(op[i].CashType, db::Value(rec_[i].CashType));
    } else {
        db::Call c("P_CashIn");
        c.set("@R", proc::P_CashIn::One).set("@UNIKEY", first.UniKey);
        db::Recordset rs = Open(c);
        if (!rs.empty()) {
            const db::DateTime when = rs["DATEOF"].asDateTime();
            int y, mo, d, h, mi, s;
            when.ToCivil(y, mo, d, h, mi, s);
            op[0].DATEOF->setDate(QDate(y, mo, d));
            // Both parts are padded to two digits to fit the input mask, so five past nine reads
            // 09:05 and not 9:5.
            op[0].Time->setText(
                QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')));
            op[0].SUMMA->setText(MoneyEditText(rs["SUMMA"].asCurrency()));
            SelectKey(op[0].CashType, rs["CashType"]);
            op[0].COMMENT->setText(Q(rs["COMMENT"].asText()));
            op[0].PNum->setText(Q(rs["PNum"].asText()));
            SetDate(op[0].PDate, rs["PDate"]);
            type = rs["TYPEOF"].asInt32();
            // The kind is inferred from the first filled reference in this order. A row with none
            // of the three counts as a client card.
            int k = 3;
            if (!rs["ALegalPerson"].isNull())
                k = 0;
            else if (!rs["UserPerson"].isNull())
                k = 1;
            else if (!rs["DRIVER"].isNull())
                k = 2;
            op[0].ContrAgentType->setCurrentIndex(k);
            op[0].Panels->setCurrentIndex(k);
            // In an operation, ALegalPerson holds the key of a contract, not of an organisation,
            // hence showContract. bindOperation writes it the same way.
            if (k == 0)
                showContract(0, rs["ALegalPerson"].asInt32());
            if (k == 1)
                openUsers(0, rs["UserPerson"].asInt32());
            if (k == 2)
                openDrivers(0, rs["DRIVER"].asInt32());
            if (k == 3)
                showCard(0, rs["Card"].asInt32());
            // FormatDateTime takes mm for months and nn for minutes, while QDate::toString above
            // needs MM for months; the patterns are not interchangeable.
            CreateDate->setText(
                FormatDateTime(rs["CreateDate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")));
            LastUpdate->setText(
                FormatDateTime(rs["LastUpdate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")));
            UserCreated->setText(Q(rs["UserCreatedFIO"].asText()));
            UserUpdated->setText(Q(rs["UserUpdatedFIO"].asText()));
        }
    }
    db::Call t("P_CashIn");
    t.set("@R", proc::P_CashIn::Types)
        .set("@UniKey", type ? db::Value(type) : db::Value())
        .set("@UserUpdate", Session().user.CurrentUserUniKey);
    // Kept in a member because SUMMAChange looks up the percentage of the second type here after
    // loading. A type of 0 was sent as null.
    types_ = Open(t);
    for (int i = 0; i < 2; ++i) FillChoice(op[i].TypeOf, types_, "UNIKEY", "CashInName", true);
    SelectKey(op[0].TypeOf, db::Value(type));
    // A second operation is stored only together with a new first one, so an existing operation
    // gets no preset here.
    if (isNew_)
        SelectKey(op[1].TypeOf, db::Value(rec_[1].TypeOf));
    // The toggled handler runs on a change alone, so the group's starting state has to be set
    // here.
    op[1].Box->setEnabled(SecondOper->isChecked());
    loading_ = false;
}

void TFormAddCashIn::ContrAgentTypeClick(int i) {
    op[i].Panels->setCurrentIndex(op[i].ContrAgentType->currentIndex());
}

void TFormAddCashIn::SelectContract(int i) {
    const db::Value org = ChosenKey(op[i].LegalPerson);
    if (org.isNull())
        return;
    db::Call c("P_Contracts");
    c.set("@R", proc::P_Contracts::List).set("@ALegalPerson", org);
    db::Recordset rs = Open(c);
    if (rs.empty()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Договора для данного контрагента не заведены"), Ui::Warning,
                            Ui::Ok);
        return;
    }
    // A single contract is taken without asking; several open the picker. The key is cleared
    // first, so a picker result of 0 leaves the side without a contract and Complaints will ask
    // for one.
    const std::int32_t chosen = rs.recordCount() == 1 ? rs["UniKey"].asInt32() : PickContract(org.asInt32());
    op[i].contract = 0;
    if (chosen)
        showContract(i, chosen);
}

// Compares the trimmed text as a whole string, so 07 does not find 7, and takes the first match.
// Empty input keeps the chosen driver. An unknown call sign is reported and row 0 selected; if a
// driver was chosen before, the change handler then clears the field.
void TFormAddCashIn::TaxiNumExit(int i) {
    const QString typed = op[i].TAXINUM->text().trimmed();
    if (typed.isEmpty())
        return;
    QComboBox* box = op[i].Driver;
    for (int r = 0; r < box->count(); ++r) {
        if (box->itemData(r, Qt::UserRole + 1).toString() == typed) {
            box->setCurrentIndex(r);
            return;
        }
    }
    UiService().message(this, QStringLiteral("Ошибка ввода"),
                        QStringLiteral("Такого позывного не существует!"), Ui::Error, Ui::Ok);
    box->setCurrentIndex(0);
}

// Works the second sum out from the first by the Percents of the second type: 0 copies the sum
// unchanged, another value goes through PercentOf. A sum that is unreadable or zero leaves the
// second field as it is.
void TFormAddCashIn::SUMMAChange() {
    if (loading_)
        return;
    const auto sum = ParseMoney(op[0].SUMMA->text());
    const db::Value second = ChosenKey(op[1].TypeOf);
    // The column test covers types_ before loading and after a failed query, when there would be
    // no column to index below.
    if (!sum || sum->units == 0 || !types_.hasColumn("UNIKEY") || second.isNull())
        return;
    for (std::size_t r = 0; r < types_.recordCount(); ++r) {
        const std::vector<db::Value>& row = types_.row(r);
        if (row[static_cast<std::size_t>(types_.columnIndex("UNIKEY"))].asInt() != second.asInt())
            continue;
        const double percent = row[static_cast<std::size_t>(types_.columnIndex("Percents"))].asDouble();
        op[1].SUMMA->setText(MoneyEditText(percent == 0 ? *sum : PercentOf(*sum, percent)));
        return;
    }
}

std::int32_t TFormAddCashIn::kind(int i) const {
    return op[i].ContrAgentType->currentIndex();
}

// Joins day and time in seconds: 14:30 adds 14 * 3600 + 30 * 60 = 52200 to the day. Without a day
// the result is null, which Complaints reports; an unreadable or blank time counts as 00:00 and
// passes.
db::Value TFormAddCashIn::dateOf(int i) const {
    const db::Value day = DateOf(op[i].DATEOF);
    if (day.isNull())
        return {};
    const QTime t = QTime::fromString(op[i].Time->text(), QStringLiteral("hh:mm"));
    return db::Value(
        db::DateTime{day.asDateTime().secs + (t.isValid() ? t.hour() * 3600 + t.minute() * 60 : 0)});
}

// Gives 0 when no row comes back, be it for an unknown number or a failed query.
std::int32_t TFormAddCashIn::cardOf(const QString& number) {
    db::Call c("P_Cards");
    c.set("@R", proc::P_Cards::ByNumber).set("@CardNumber", number.toStdString());
    db::Recordset rs = Open(c);
    return rs.empty() ? 0 : rs["UniKey"].asInt32();
}

// Returns the complaints, each ended by a carriage return, an empty text when the input may be
// stored, or "-" after a database error. It also writes the card key it finds into op[i].card,
// which bindOperation sends, so it has to run before storing.
QString TFormAddCashIn::Complaints() {
    QString text;
    auto add = [&text](const QString& m) { text += m + QLatin1Char('\r'); };
    const bool second = SecondOper->isChecked();
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !second)
            break;
        const Oper& o = op[i];
        const auto sum = ParseMoney(o.SUMMA->text());
        if (!sum || sum->units == 0)
            add(i ? QStringLiteral("Не введена сумма для второй операции! ")
                  : QStringLiteral("Не введена сумма! "));
        if (i == 0) {
            if (ChosenKey(o.CashType).isNull())
                add(QStringLiteral("Не введена касса! "));
            if (dateOf(0).isNull())
                add(QStringLiteral("Не введена дата! "));
            if (ChosenKey(o.TypeOf).isNull())
                add(QStringLiteral("Не введен тип операции! "));
        } else {
            if (dateOf(1).isNull())
                add(QStringLiteral("Не введена дата для второй операции! "));
            if (ChosenKey(o.CashType).isNull())
                add(QStringLiteral("Не введена вторая касса! "));
            if (ChosenKey(o.TypeOf).isNull())
                add(QStringLiteral("Не введен тип второй операции! "));
        }
        const QString missing =
            i ? QStringLiteral("Не введен второй контрагент! ") : QStringLiteral("Не введен контрагент! ");
        switch (kind(i)) {
            case 0:
                // Choosing an organisation is not enough, since the contract key is what gets
                // stored.
                if (!o.contract)
                    add(i ? missing : QStringLiteral("Не введен контрагент/договор! "));
                break;
            case 1:
                if (ChosenKey(o.User).isNull())
                    add(missing);
                break;
            case 2:
                if (ChosenKey(o.Driver).isNull())
                    add(missing);
                break;
            default: {
                // The card of a hosting client card is known by its key, also while that card
                // is new and its number not stored yet.
                if (i == 0 && rec_[0].LockContrAgent && rec_[0].Card) {
                    op[0].card = rec_[0].Card;
                    break;
                }
                const QString number = o.CardNumber->text().trimmed();
                if (number.isEmpty()) {
                    add(missing);
                } else {
                    // The key is looked up afresh on each OK, so an edited number does not go out
                    // with the previous card's key.
                    op[i].card = cardOf(number);
                    if (!op[i].card)
                        add(QStringLiteral("Карта с номером ") + number + QStringLiteral(" не существует! "));
                }
            }
        }
    }
    // The second pass asks the database whether each side is admissible. Sides lacking a sum, desk
    // or type are skipped, as the first pass has already complained about them.
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !second)
            break;
        const auto sum = ParseMoney(op[i].SUMMA->text());
        const db::Value desk = ChosenKey(op[i].CashType), type = ChosenKey(op[i].TypeOf);
        if (!sum || sum->units == 0 || desk.isNull() || type.isNull())
            continue;
        db::Call c("P_CashIn");
        c.set("@R", proc::P_CashIn::Admissible)
            .set("@SUMMA", *sum)
            .set("@TYPEOF", type)
            .set("@CashType", desk)
            .out("@UniKey")
            .out("@COMMENT");
        // A failed call drops the complaints gathered so far; OKClick takes the dash as a sign to
        // stop without a message.
        if (!DbLink().Guard(QStringLiteral("TFormAddCashIn.OKClick"), [&] { DbLink().conn().execute(c); }))
            return QStringLiteral("-");
        // A returned key of 0 means refusal, with the reason in @COMMENT.
        if (c.get("@UniKey").asInt() == 0)
            add(Q(c.get("@COMMENT").asText()));
    }
    return text;
}

// The three references are sent as explicit nulls before the one for the kind is set, so the
// procedure does not depend on defaults for those not chosen.
void TFormAddCashIn::bindOperation(db::Call& c, int i, std::int32_t k) {
    const Oper& o = op[i];
    c.set("@DRIVER", db::Value()).set("@ALegalPerson", db::Value()).set("@UserPerson", db::Value());
    switch (k) {
        case 0:
            c.set("@ALegalPerson", o.contract);
            break;
        case 1:
            c.set("@UserPerson", ChosenKey(o.User));
            break;
        case 2:
            c.set("@DRIVER", ChosenKey(o.Driver));
            break;
        default:
            c.set("@Card", o.card);
    }
    // Complaints has already refused a sum that cannot be read, so the fallback value does not
    // come into play from OKClick.
    c.set("@DATEOF", dateOf(i)).set("@SUMMA", ParseMoney(o.SUMMA->text()).value_or(db::Currency{}));
    c.set("@TYPEOF", ChosenKey(o.TypeOf)).set("@COMMENT", o.COMMENT->text().left(128).toStdString());
    c.set("@PNum", o.PNum->text().toStdString()).set("@UserUpdate", Session().user.CurrentUserUniKey);
    c.set("@PDate", DateOf(o.PDate)).set("@CashType", ChosenKey(o.CashType));
}

// Checks, stores, copies the choices back and closes, in that order. Each early return leaves the
// dialog open with the input as typed.
void TFormAddCashIn::OKClick() {
    if (readOnly_)
        return;
    const QString text = Complaints();
    if (text == QStringLiteral("-"))
        return;  // a database error, already shown
    if (!text.isEmpty()) {
        // One complaint a line, as the box draws lines.
        QStringList lines = text.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        for (QString& l : lines) l = l.trimmed();
        UiService().message(this, QStringLiteral("Ошибка"), lines.join(QLatin1Char('\n')), Ui::Error, Ui::Ok);
        return;
    }
    // The commit comes after both writes, so a failing second operation does not leave the first
    // one stored alone.
    const bool stored = DbLink().Guard(QStringLiteral("TFormAddCashIn.OKClick"), [&] {
        db::Transaction tx(DbLink().conn());
        db::Call c("P_CashIn");
        c.set("@R", isNew_ ? proc::P_CashIn::Add : proc::P_CashIn::Save);
        if (!isNew_)
            c.set("@UniKey", key_);
        bindOperation(c, 0, kind(0));
        // A new operation starts with a null key and receives its own; an existing one sends its
        // key in.
        c.out("@UniKey", isNew_ ? db::Value() : db::Value(key_));
        DbLink().conn().execute(c);
        const std::int32_t first = c.get("@UniKey").asInt32();
        // The second operation is linked to the first through the key just received, so it must be
        // written after it.
        if (SecondOper->isChecked() && isNew_) {
            db::Call s("P_CashIn");
            s.set("@R", proc::P_CashIn::Add);
            bindOperation(s, 1, kind(1));
            s.set("@CashInParent", first).out("@UniKey");
            DbLink().conn().execute(s);
        }
        tx.commit();
        // Set after the commit, so a failed attempt leaves the card's key as it was for another
        // try.
        key_ = first;
    });
    if (!stored)
        return;
    // The second record is skipped under the same condition that kept it from being stored. Only
    // the reference for the chosen kind is updated; the others keep the values they were loaded
    // with.
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !(SecondOper->isChecked() && isNew_))
            break;
        TCashIn& r = rec_[i];
        r.ContrAgentType = db::Value(kind(i));
        switch (kind(i)) {
            case 0:
                r.Contract = op[i].contract;
                break;
            case 1:
                r.UserPerson = ChosenKey(op[i].User).asInt32();
                break;
            case 2:
                r.Driver = ChosenKey(op[i].Driver).asInt32();
                break;
            default:
                r.Card = op[i].card;
        }
        r.CashType = ChosenKey(op[i].CashType).asInt32();
        r.TypeOf = ChosenKey(op[i].TypeOf).asInt32();
    }
    accept();
}

// The records are input and output: Cancel leaves them untouched and returns 0, while OK replaces
// them with copies holding the contractor, desk and type that were stored.
std::int32_t ShowCashInDialog(TCashIn& first, TCashIn& second) {
    TFormAddCashIn form;
    form.LoadCashIn(first, second);
    if (UiService().exec(form) != QDialog::Accepted)
        return 0;
    first = form.record(0);
    second = form.record(1);
    return form.firstKey();
}

}  // namespace dorvik::desktop
