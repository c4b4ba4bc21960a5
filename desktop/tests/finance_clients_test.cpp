// Legal persons with their contracts, client cards, discounts and VIP clients, offscreen
// on both backends.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

#include <QListWidget>
#include "database/procedures/codes/P_Acts.h"
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/clients/acts.h"
#include "desktop/finance/clients/cards.h"
#include "desktop/finance/clients/discounts.h"
#include "desktop/finance/clients/legal_persons.h"
#include "desktop/finance/clients/pin_packs.h"
#include "desktop/finance/offers.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Fixture for the legal person, card, discount and VIP tests, run once per backend. It opens the
// administrator's connection before a test body starts. A test puts rows in or reads them back
// through admin(), works the real forms, and answers the dialogs they open through ui_.dialog. The
// small helpers below plant contracts and acts, press OK and keep pictures.
class ClientFinanceScreensTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip raised in the base SetUp ends just that function, so it has to be asked for here;
        // going on would connect for a test that is not going to run.
        if (IsSkipped())
            return;
        connectAsAdministrator();
        // Comes after connecting, since the server's properties are loaded over that connection.
        // The tax number check later in the file relies on one of them.
        Refs().LoadServerProperties();
        // Automatic VIP numbering starts switched off, so a typed client number stands as typed.
        // The numbering test turns it on for its first half.
        Local().AutoNumVIP = 0;
    }
    // Gives the first column of the first row as an integer, with args bound to the question marks
    // in order. It serves for fetching a key as well as for counting, so the query must yield at
    // least one row, as COUNT does even over an empty table.
    long long count(const std::string& sql, std::vector<Value> args = {}) {
        return admin()->query(sql, args).row(0).at(0).asInt();
    }
    // Takes the first row marked as an own organisation. The picker test expects exactly one such
    // row in the demo data, which is why no order is given.
    long long ownOrg() {
        return admin()->query("SELECT UniKey FROM LegalPerson WHERE IsOwnOrg = 1")["UniKey"].asInt();
    }
    // One contract order of April 2026 and the acts of that month made over it: how many.
    int makeAprilActs() {
        // The order is dated 10 April, inside the 1 to 30 April range handed to the generator
        // below, and is put on contract 1. A date outside April would leave nothing to make an act
        // of.
        admin()->exec(
            "INSERT INTO base (ZAKAZPLACE, Contract, ClearingPrice, DateIn, FullTrace) VALUES (100, 1, "
            "1234.5, ?, 'Ленина 1 - Мира 2')",
            {Value(db::DateTime::FromCivil(2026, 4, 10))});
        // The generator reports through output parameters, so both are declared before the call
        // runs and @CountRes is read after it. One order on one contract should give a count of 1.
        db::Call gen("P_Acts");
        gen.set("@R", proc::P_Acts::Generate)
            .set("@Datebegin", db::DateTime::FromCivil(2026, 4, 1))
            .set("@DateEnd", db::DateTime::FromCivil(2026, 4, 30))
            .set("@OurLegalPerson", ownOrg())
            .set("@NPercent", 5.0)
            .out("@UniKey")
            .out("@CountRes");
        // Runs on the program's own connection, while the order above went in through admin(); the
        // order therefore has to be stored before this call can find it.
        DbLink().conn().execute(gen);
        return static_cast<int>(gen.get("@CountRes").asInt());
    }
    // Stands on the contract's node of the legal person card's tree.
    static bool chooseContract(TFormAddLegalPerson& card, const QString& num) {
        // The node's text is compared up to and including the space after the number, so asking
        // for "3/2" does not stop at "№3/26 ...". Making the node current is what opens that
        // contract in the card. False means no such node, and callers assert on it.
        for (int i = 0; i < card.Tree->topLevelItemCount(); ++i)
            if (card.Tree->topLevelItem(i)->text(0).startsWith(QStringLiteral("№") + num +
                                                               QLatin1Char(' '))) {
                card.Tree->setCurrentItem(card.Tree->topLevelItem(i));
                return true;
            }
        return false;
    }
    // Presses OK without a mouse and tells how the card took it. The result is set to 0, which is
    // Rejected, beforehand: a refused card leaves the result alone, and a value from an earlier
    // attempt would otherwise pass for an answer to this one.
    static int ok(FieldCard& c) {
        c.setResult(0);
        c.tryAccept();
        return c.result();
    }
    // Under Xvfb with DORVIK_SHOTS set, the window is kept there as a picture of each backend.
    void shot(QWidget& w, const char* name) {
        if (qEnvironmentVariable("DORVIK_SHOTS").isEmpty())
            return;
        // Grows the window where it is too small and leaves a larger side as it is: 800 by 700
        // becomes 900 by 700.
        w.resize(w.size().expandedTo(QSize(900, 600)));
        // The backend's name goes into the file name, so the second run of the same test does not
        // write over the first one's picture.
        SaveShot(w, QLatin1String(name) + QLatin1Char('_') +
                        QString::fromStdString(dorvik::test::BackendName(GetParam())));
    }
    // Puts a contract straight into the table, past the card's own checks, beginning on 1 January
    // 2026. A null end means a contract without an end date. It gives back the new key.
    long long addContract(long long lp, const char* num, int enabled, const Value& end) {
        return admin()
            ->query(
                "INSERT INTO Contracts (LegalPerson, Num, DateBegin, DateEnd, ContractEnabled) VALUES (?, ?, "
                "?, ?, ?) "
                "RETURNING UniKey",
                {Value(lp), Value(num), Value(db::DateTime::FromCivil(2026, 1, 1)), end,
                 Value(enabled)})["UniKey"]
            .asInt();
    }
};

// The contract tree: a suspended contract whatever its dates, one that ended, one that ends
// today (its last day counts as ended, as the tree has always shown it), and one without
// an end, which stays in force.
TEST_P(ClientFinanceScreensTest, LegalPersonCardShowsItsContractsByState) {
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '7700000009'")["UniKey"].asInt();
    int y, mo, d, h, mi, s;
    // Only the calendar day is kept and the time of day dropped, so the contract ending "today"
    // carries midnight, the same form as the other dates in the table.
    db::Now().ToCivil(y, mo, d, h, mi, s);
    const db::DateTime today = db::DateTime::FromCivil(y, mo, d);
    // Here ContractEnabled 1 is the suspended state: П-1 expects picture 35 although it runs to
    // 2099. With 0 the end date decides: 34 for an end in 2020 or today, 25 for no end at all.
    struct {
        const char* num;
        int enabled;
        Value end;
        int picture;
    } cases[] = {{"П-1", 1, Value(db::DateTime::FromCivil(2099, 1, 1)), 35},
                 {"П-2", 0, Value(db::DateTime::FromCivil(2020, 1, 1)), 34},
                 {"П-3", 0, Value(today), 34},
                 {"П-4", 0, Value(), 25}};
    // The rows must be in the table before the card is loaded, as the tree is read back right
    // after loading.
    for (auto& c : cases) addContract(lp, c.num, c.enabled, c.end);

    TFormAddLegalPerson card;
    card.LoadLegalPerson(lp);
    // Shown before the check below, because a widget in a window that is not shown counts as
    // invisible and the check would then pass whatever the card did.
    card.show();
    EXPECT_FALSE(card.NoContracts->isVisible());
    std::map<QString, int> pictures;
    for (int i = 0; i < card.Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = card.Tree->topLevelItem(i);
        // The key is the first word of the node's text, so "№П-1 ..." is filed under "№П-1". The
        // picture's number is read from the role after the one that holds the contract's key.
        pictures[item->text(0).section(QLatin1Char(' '), 0, 0)] = item->data(0, Qt::UserRole + 1).toInt();
        EXPECT_EQ(item->childCount(), 4);
    }
    // A contract missing from the tree reads as picture 0 from the map, which no case expects, so
    // a lost node fails here too.
    for (auto& c : cases)
        EXPECT_EQ(pictures[QStringLiteral("№") + QString::fromUtf8(c.num)], c.picture) << c.num;
    EXPECT_EQ(pictures[QStringLiteral("№3/26")], 25) << "the demo's open-ended prepaid contract";
    EXPECT_EQ(card.ContractPages->count(), 4);
    // Loading and filling the card must not count as a change by the user; OK stays off until
    // something is edited.
    EXPECT_FALSE(card.okButton()->isEnabled());
    shot(card, "legal_person_card");
}

// "Пересчитать баланс" shows what the contract's payments and orders make of its balance,
// not the stored figure, and a changed figure marks the card changed.
TEST_P(ClientFinanceScreensTest, RecountingTheBalanceShowsWhatThePaymentsMakeOfIt) {
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '7700000009'")["UniKey"].asInt();
    // A deliberately wrong stored figure. Without it the recount could show the right sum simply
    // by repeating what was stored.
    admin()->exec("UPDATE Contracts SET CurBalance = 1.5 WHERE Num = '3/26'");
    TFormAddLegalPerson card;
    card.LoadLegalPerson(lp);
    card.show();
    ASSERT_TRUE(chooseContract(card, QStringLiteral("3/26")));
    EXPECT_EQ(card.BalanceLabel->text(), QStringLiteral("баланс: 1.5"));
    EXPECT_FALSE(card.okButton()->isEnabled());
    card.RecalcBalance();
    // The February prepayment less yesterday's trip it paid for.
    EXPECT_EQ(card.BalanceLabel->text(), QStringLiteral("баланс: 4670"));
    // The recount writes its result to the contract at once, before OK is pressed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Contracts WHERE Num = '3/26' AND CurBalance = 4670"), 1);
    EXPECT_TRUE(card.okButton()->isEnabled());
}

// A payment booked in the card's journal moves the contract's balance, and the card shows the
// new one at once, payment after payment.
TEST_P(ClientFinanceScreensTest, ABookedPaymentShowsTheContractsNewBalanceAtOnce) {
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '7700000009'")["UniKey"].asInt();
    TFormAddLegalPerson card;
    card.LoadLegalPerson(lp);
    card.show();
    ASSERT_TRUE(chooseContract(card, QStringLiteral("3/26")));
    // Gives the loop below a known start. Each payment adds 1000 to it: 4670, then 5670, then
    // 6670.
    card.RecalcBalance();
    ASSERT_EQ(card.BalanceLabel->text(), QStringLiteral("баланс: 4670"));
    // Answers the dialogs opened from here on. A payment card is filled in and sent through its
    // own OK, so its checks and its booking really run; a dialog of another kind is turned down.
    ui_.dialog = [](QDialog& d) {
        auto* op = qobject_cast<TFormAddCashIn*>(&d);
        if (!op)
            return int(QDialog::Rejected);
        SelectKey(op->op[0].CashType, Value(2));
        SelectKey(op->op[0].TypeOf, Value(4));
        op->op[0].SUMMA->setText(QStringLiteral("1000"));
        op->OKClick();
        return op->result();
    };
    // Two payments in a row show that the label is refreshed after each booking and not just the
    // first time.
    for (const char* balance : {"баланс: 5670", "баланс: 6670"}) {
        card.Payments->action(QStringLiteral("New"))->trigger();
        EXPECT_EQ(card.BalanceLabel->text(), QString::fromUtf8(balance));
    }
    EXPECT_FALSE(card.cancelButton()->isEnabled()) << "what is stored cannot be cancelled";
}

// A new client card takes its first payment before its number is stored: the operation
// books to the card by its key.
TEST_P(ClientFinanceScreensTest, ANewClientCardTakesItsFirstPayment) {
    TFormAddCard card;
    card.LoadCard(0, false);
    card.show();
    // Loading with key 0 has already made a row for the new card, so a key exists while the number
    // is still empty. The payment is tied to this key.
    const long long key = card.card;
    ASSERT_GT(key, 0);
    // The kind of operation is looked up by its name, so the test does not depend on the key it
    // has on either backend.
    const Value topUp =
        admin()->query("SELECT UniKey FROM CashInT WHERE CashInName = 'Пополнение баланса'")["UniKey"];
    ui_.dialog = [&](QDialog& d) {
        auto* op = qobject_cast<TFormAddCashIn*>(&d);
        if (!op)
            return int(QDialog::Rejected);
        SelectKey(op->op[0].CashType, Value(1));
        SelectKey(op->op[0].TypeOf, topUp);
        op->op[0].SUMMA->setText(QStringLiteral("700"));
        op->OKClick();
        return op->result();
    };
    card.Operations->action(QStringLiteral("New"))->trigger();
    // The operation must accept the card as its counterparty, although the card has no number to
    // show yet.
    EXPECT_FALSE(ui_.saw(QStringLiteral("Не введен контрагент!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CashIn WHERE Card = ? AND SUMMA = 700", {Value(key)}), 1);
    EXPECT_TRUE(card.Balance->text().startsWith(QStringLiteral("700"))) << card.Balance->text().toStdString();
    EXPECT_FALSE(card.cancelButton()->isEnabled());
    // The number arrives after the payment. Saving must add it to the row and leave the 700
    // already booked there, which the query below checks in a single condition.
    card.setValue("CardNumber", Value("777002"));
    EXPECT_EQ(ok(card), QDialog::Accepted);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Cards WHERE UniKey = ? AND CardNumber = '777002' AND ActiveBalance = 700",
              {Value(key)}),
        1);
}

TEST_P(ClientFinanceScreensTest, AStoredContractLeavesOnlyOk) {
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '5000000000'")["UniKey"].asInt();
    TFormAddLegalPerson card;
    card.LoadLegalPerson(lp);
    card.show();
    EXPECT_TRUE(card.cancelButton()->isEnabled());
    // The count is taken relative to what the demo data holds, so the check stands however many
    // contracts this organisation has.
    const long long before = count("SELECT COUNT(*) FROM Contracts WHERE LegalPerson = ?", {Value(lp)});
    // The new contract is stored by the action itself, not by OK. Cancel could no longer undo it,
    // and so it is switched off.
    card.ContractNew->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Contracts WHERE LegalPerson = ?", {Value(lp)}), before + 1);
    EXPECT_FALSE(card.cancelButton()->isEnabled());
    EXPECT_TRUE(card.okButton()->isEnabled());
    // Switching contracts stores the pending change of the one left.
    card.contractFields.setValue("Num", Value("НОВ-1"));
    card.contractChanged = true;
    // Moves to a node other than the contract now open, told apart by the key kept in the node.
    // Choosing the node that is already current would change nothing, and the pending number would
    // not be stored. The new contract beside at least one older one gives the second node.
    QTreeWidgetItem* other = card.Tree->topLevelItem(0);
    card.Tree->setCurrentItem(
        other->data(0, Qt::UserRole).toLongLong() == card.contract ? card.Tree->topLevelItem(1) : other);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Contracts WHERE Num = 'НОВ-1'"), 1);
}

TEST_P(ClientFinanceScreensTest, LegalPersonCardRefusalsAndTheWebLogin) {
    // One refusal per row, in the order short name, full name, tax number, duplicate, check digit.
    // The test looks for the listed complaint among the messages, so a row may raise others
    // besides it.
    struct {
        const char* shortName;
        const char* fullName;
        const char* inn;
        const char* complaint;
    } cases[] = {{"", "Полное", "7712345678", "Не введено краткое название организации!"},
                 {"Кратко", "", "7712345678", "Не введено полное наименование организации!"},
                 {"Кратко", "Полное", "", "Не введен ИНН!"},
                 {"Кратко", "Полное", "5000000000", "Существует контрагент с такими же учетными данными!"},
                 {"Кратко", "Полное", "7700000000", "Не верно введен ИНН!"}};
    for (auto& c : cases) {
        // Messages gather over the whole test; without clearing them a complaint from an earlier
        // row could satisfy a later one.
        ui_.messages.clear();
        TFormAddLegalPerson card;
        card.isNewLegalPerson = true;
        card.LoadLegalPerson(0);
        card.show();
        card.setValue("OrgName", Value(c.shortName));
        card.setValue("OrgNameFull", Value(c.fullName));
        card.setValue("INN", Value(c.inn));
        // The duplicate row gives the KPP as well, so that the card matches the stored
        // organisation on both numbers. The other rows leave the KPP as the new card has it.
        if (std::string(c.inn) == "5000000000")
            card.setValue("KPP", Value("500002002"));
        EXPECT_NE(ok(card), QDialog::Accepted) << c.complaint;
        EXPECT_TRUE(ui_.saw(QString::fromUtf8(c.complaint))) << c.complaint;
    }
    // Only the web login changed: the card can be saved.
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '5000000000'")["UniKey"].asInt();
    TFormAddLegalPerson card;
    card.LoadLegalPerson(lp);
    card.show();
    auto* login = static_cast<QLineEdit*>(card.control("WEBLogin"));
    login->setText(QStringLiteral("zavod2"));
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand to
    // let the card notice the edit.
    emit login->textEdited(login->text());
    EXPECT_TRUE(card.okButton()->isEnabled());
    EXPECT_EQ(ok(card), QDialog::Accepted);
    EXPECT_EQ(
        admin()->query("SELECT WEBLogin FROM LegalPerson WHERE UniKey = ?", {Value(lp)})["WEBLogin"].asText(),
        "zavod2");
}

// With the demo's check of tax numbers on, OK in a legal person's card refuses a tax number
// that fails its check digit, typed as the cashier types it, keeps the card open and the
// stored number; a valid one is taken and stored.
TEST_P(ClientFinanceScreensTest, OkRefusesATaxNumberThatFailsItsCheckDigit) {
    // The refusals below depend on this server property. With it off the failing numbers might be
    // taken, so the test stops here with the reason.
    ASSERT_TRUE(Server().isControlDriverINN) << "the demo checks tax numbers";
    const long long lp =
        admin()
            ->query("SELECT UniKey FROM LegalPerson WHERE OrgName = 'ООО \"Аптека Здоровье\"'")["UniKey"]
            .asInt();
    ASSERT_GT(lp, 0);
    // The first two fail on the last digit: 7*2 + 7*4 = 42, and 42 mod 11 = 9, so 77 followed by
    // seven zeros needs a 9 at the end, not 0 or 1. The valid ones cover both lengths, 10 and 12
    // digits.
    struct {
        const char* typed;
        bool taken;
    } cases[] = {{"7700000000", false}, {"7700000001", false}, {"7707083893", true}, {"500100732259", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Read afresh on each pass, since an accepted number replaces it: the last case starts
        // from 7707083893, stored by the case before.
        const std::string stored =
            admin()->query("SELECT INN FROM LegalPerson WHERE UniKey = ?", {Value(lp)})["INN"].asText();
        ui_.messages.clear();
        TFormAddLegalPerson card;
        card.LoadLegalPerson(lp);
        Activate(&card);
        auto* inn = static_cast<QLineEdit*>(card.control("INN"));
        // The old number is selected and erased with real key presses, and Home brings the cursor
        // back to the start, so the typed digits begin at the field's first place.
        inn->setFocus();
        inn->selectAll();
        Press(&card, Qt::Key_Backspace);
        Press(&card, Qt::Key_Home);
        Type(&card, QString::fromLatin1(c.typed));
        // Underscores are dropped before comparing, so places left blank by a ten-digit number in
        // a field that also takes twelve do not count as part of it.
        ASSERT_EQ(inn->text().remove(QLatin1Char('_')).trimmed(), QString::fromLatin1(c.typed));
        ASSERT_TRUE(card.okButton()->isEnabled()) << "typing marks the card changed";
        card.setResult(0);
        // Clicks the button itself, unlike the ok() helper, so the wiring from the button to the
        // card's checks is tested too.
        card.okButton()->click();
        EXPECT_EQ(card.result() == QDialog::Accepted, c.taken);
        EXPECT_EQ(ui_.saw(QStringLiteral("Не верно введен ИНН!")), !c.taken);
        EXPECT_EQ(admin()->query("SELECT INN FROM LegalPerson WHERE UniKey = ?", {Value(lp)})["INN"].asText(),
                  c.taken ? std::string(c.typed) : stored);
    }
}

TEST_P(ClientFinanceScreensTest, PickersShowTheFramesAndTheirConditions) {
    // Accepts when the frame inside the picker lists at least one contract, and turns down an
    // empty list, which would leave the picker without a choice. The toolbar must be hidden, as
    // the frame serves here for choosing.
    ui_.dialog = [](QDialog& d) {
        auto* f = d.findChild<TFrameContracts*>();
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_FALSE(f->toolBar->isVisible());
        return f->model->rowCount() > 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    const long long zavod =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE INN = '5000000000'")["UniKey"].asInt();
    // The organisation's key narrows the list, and the picker hands back the key of the contract
    // it stood on, 1 in the demo data.
    EXPECT_EQ(PickContract(static_cast<std::int32_t>(zavod)), 1);
    // Replaces the contract answer above before the next picker opens; left in place, the old one
    // would reject a dialog without a contracts frame.
    ui_.dialog = [](QDialog& d) {
        auto* f = d.findChild<TFrameLegalPerson*>();
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(f->model->rowCount(), 1) << "own organisations only";
        return int(QDialog::Accepted);
    };
    EXPECT_GT(PickLegalPerson(QString(), true, 0), 0);
}

// A new card with an operation stored can only be kept; without one Cancel takes the row
// made for it away again.
TEST_P(ClientFinanceScreensTest, NewClientCardCancelKeepsWhatIsStoredUnderIt) {
    const long long before = count("SELECT COUNT(*) FROM Cards");
    {
        // Loading with key 0 inserts the row straight away, which the first count shows; rejecting
        // the untouched card takes it out again.
        TFormAddCard card;
        card.LoadCard(0, false);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Cards"), before + 1);
        card.reject();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards"), before);
    {
        TFormAddCard card;
        card.LoadCard(0, false);
        card.show();
        card.Operations->setChanged();  // the journal stored an operation of the card
        EXPECT_FALSE(card.cancelButton()->isEnabled());
        // With an operation stored under it the card ignores the rejection: the window stays and
        // so does its row. The following OK is still refused until a number is given.
        card.reject();
        EXPECT_TRUE(card.isVisible()) << "the card closes with OK only";
        EXPECT_EQ(count("SELECT COUNT(*) FROM Cards"), before + 1);
        EXPECT_NE(ok(card), QDialog::Accepted);
        EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер карты!")));
        // The blanks around the number must be trimmed on saving; the query below looks for it
        // without them.
        card.setValue("CardNumber", Value(" 777001 "));
        EXPECT_EQ(ok(card), QDialog::Accepted);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards WHERE CardNumber = '777001'"), 1);
    // Another card may not take that number.
    TFormAddCard other;
    other.LoadCard(0, false);
    // This clashes with the number as stored, after trimming.
    other.setValue("CardNumber", Value("777001"));
    EXPECT_NE(ok(other), QDialog::Accepted);
    EXPECT_TRUE(ui_.saw(QStringLiteral("уже существует")));
    // The demo's gift card as the office sees it, with its operations.
    TFormAddCard demo;
    // Here count() fetches the key of card 1001, not a number of rows.
    demo.LoadCard(count("SELECT UniKey FROM Cards WHERE CardNumber = '1001'"), false);
    demo.show();
    shot(demo, "client_card_demo");
    if (auto* tabs = demo.findChild<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("Операции"))
                tabs->setCurrentIndex(i);
        shot(demo, "client_card_demo_operations");
    }
}

TEST_P(ClientFinanceScreensTest, CardListSearchesQuotedAndExportsTheSelectedNumbers) {
    TFrameCards f;
    f.InitFrame(false, 0);
    const int all = f.model->rowCount();
    // Row index 2 is selected further down, so at least three cards are needed.
    ASSERT_GE(all, 3);
    // The text is matched literally. The quoted one finds nothing; were its quote to end the SQL
    // string, the OR part would hold for every row. "%" finds nothing either, so it does not act
    // as a wildcard. An empty text brings back the whole list.
    struct {
        const char* text;
        int rows;
    } cases[] = {{"100", 2}, {"0003", 1}, {"x' OR '1'='1", 0}, {"%", 0}, {"", all}};
    for (auto& c : cases) {
        f.QuickSearch->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.model->rowCount(), c.rows) << c.text;
    }
    f.QuickSearch->clear();
    shot(f, "client_cards");

    // Two rows selected, the second first: written in selection order, CR LF ended.
    const QString path = QDir(dir_->path()).filePath(QStringLiteral("cards_export.txt"));
    // Gives the file's path in place of the question to the user, so the export runs without a
    // file dialog.
    f.askExportFile = [&] { return path; };
    f.MainGrid->clearSelection();
    f.Export();
    EXPECT_FALSE(QFile::exists(path)) << "nothing selected, nothing written";
    f.MainGrid->selectionModel()->select(f.model->index(2, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.MainGrid->selectionModel()->select(f.model->index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<int> rows = f.selectedRows();
    ASSERT_EQ(rows.size(), 2u);
    f.Export();
    // Opened without the text flag, so the CR LF endings are compared byte for byte and not turned
    // into plain line feeds.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray::fromStdString(f.valueAt(rows[0], "CardNumber").asText()) +
                                "\r\n" +
                                QByteArray::fromStdString(f.valueAt(rows[1], "CardNumber").asText()) + "\r\n";
    EXPECT_EQ(out.readAll(), expected);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Выгружено 2 номеров карт")));
}

TEST_P(ClientFinanceScreensTest, CardGenerationSendsCountAndDigits) {
    TFrameCards f;
    f.InitFrame(false, 0);
    // Checks the limits on the number's length, then asks for 5 cards of 9 digits. The two counts
    // afterwards tell the values apart: swapped, they would give 9 cards.
    ui_.dialog = [](QDialog& d) {
        auto* g = qobject_cast<TFormGenCards*>(&d);
        if (!g)
            return int(QDialog::Rejected);
        EXPECT_EQ(g->CardDigits->minimum(), 4);
        EXPECT_EQ(g->CardDigits->maximum(), 20);
        g->CardCount->setValue(5);
        g->CardDigits->setValue(9);
        return int(QDialog::Accepted);
    };
    const long long before = count("SELECT COUNT(*) FROM Cards");
    f.Generate();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards"), before + 5);
    // Exactly 5 holds because no demo card has a number nine characters long.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards WHERE LENGTH(CardNumber) = 9"), 5);
}

TEST_P(ClientFinanceScreensTest, VipCardsNumberThemselvesWhenSaved) {
    // Set before the cards are loaded, since the number is proposed on loading.
    Local().AutoNumVIP = 1;
    // Two cards open at once propose the same number; saved one after the other they get two.
    TFormAddVIP a, b;
    a.LoadVIP(0);
    b.LoadVIP(0);
    EXPECT_EQ(a.fields().text("NUM"), b.fields().text("NUM"));
    EXPECT_EQ(a.fields().text("NUM"), QStringLiteral("1")) << "no whole-number client yet";
    a.setValue("FIO", Value("Первый"));
    b.setValue("FIO", Value("Второй"));
    // The first card stores 1. When the second is saved its proposed 1 is taken, so it moves on to
    // 2 without a refusal.
    EXPECT_EQ(ok(a), QDialog::Accepted);
    EXPECT_EQ(ok(b), QDialog::Accepted);
    EXPECT_EQ(admin()->query("SELECT NUM FROM VIP WHERE FIO = 'Первый'")["NUM"].asText(), "1");
    EXPECT_EQ(admin()->query("SELECT NUM FROM VIP WHERE FIO = 'Второй'")["NUM"].asText(), "2");

    // A typed number in use is refused and the card stays open.
    Local().AutoNumVIP = 0;
    TFormAddVIP c;
    c.LoadVIP(0);
    c.setValue("NUM", Value("V-001"));
    c.setValue("FIO", Value("Третий"));
    EXPECT_NE(ok(c), QDialog::Accepted);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Клиент с номером V-001 уже существует!")));
    // Refusals of empty fields, joined.
    c.setValue("NUM", Value(""));
    c.setValue("FIO", Value(""));
    EXPECT_NE(ok(c), QDialog::Accepted);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер клиента! Не введены ФИО клиента! ")));
    // Cancelled, the new client leaves no row.
    const long long key = c.vip;
    c.reject();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VIP WHERE UniKey = ?", {Value(key)}), 0);
}

TEST_P(ClientFinanceScreensTest, VipCardWithAStoredDiscountCannotBeCancelled) {
    TFormAddVIP card;
    card.LoadVIP(0);
    card.show();
    ASSERT_NE(card.Discounts, nullptr);
    // Fills the discount dialog and closes it through its own OK, so the discount is really stored
    // under the VIP row made on loading.
    ui_.dialog = [](QDialog& d) {
        auto* x = qobject_cast<TFormAddDiscountVIP*>(&d);
        if (!x)
            return int(QDialog::Rejected);
        // The first rule of the lookup.
        auto* box = qobject_cast<QComboBox*>(x->control("Discount"));
        EXPECT_TRUE(box && box->count() > 1);
        // The condition is repeated because EXPECT only records a failure and goes on, and ASSERT
        // cannot stand in a function that returns a value.
        if (box && box->count() > 1)
            box->setCurrentIndex(1);
        x->setValue("isFree", Value(true));
        return ok(*x);
    };
    card.Discounts->New();
    EXPECT_EQ(count("SELECT COUNT(*) FROM DiscountVIP WHERE VIP = ?", {Value(card.vip)}), 1);
    EXPECT_FALSE(card.cancelButton()->isEnabled());
    // A second way out besides the button: the rejection must be ignored as well, or the stored
    // discount would lose its client.
    card.reject();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VIP WHERE UniKey = ?", {Value(card.vip)}), 1);
    shot(card, "vip_card");
    // The demo's client as the office sees it: his data and his discounts.
    TFormAddVIP demo;
    demo.LoadVIP(count("SELECT UniKey FROM VIP WHERE NUM = 'V-001'"));
    demo.show();
    shot(demo, "vip_card_demo");
    if (auto* tabs = demo.findChild<QTabWidget*>())
        tabs->setCurrentIndex(tabs->count() - 1);
    shot(demo, "vip_card_demo_discounts");

    // Read-only, the VIP discount list changes nothing.
    TFrameVIPDiscount ro;
    // Set before InitFrame, so the frame is built as read-only from the start and its five
    // changing actions come up disabled.
    ro.readOnly = true;
    ro.InitFrame(card.vip);
    for (const char* a : {"OSNew", "OSUpdate", "OSDel", "SetBlock", "SetUnBlock"})
        EXPECT_FALSE(ro.action(QLatin1String(a))->isEnabled()) << a;
}

TEST_P(ClientFinanceScreensTest, PhoneDiscountsBlockUnblockAndTheOrderCardsCondition) {
    // Takes the phone of the earliest demo discount, so the list is certain to have a phone with
    // something to show.
    const long long phone =
        admin()->query("SELECT PhoneKey FROM DiscountPhone ORDER BY UniKey LIMIT 1")["PhoneKey"].asInt();
    TFramePhoneDiscount f;
    // The condition is a piece of SQL starting with AND, to be joined to a WHERE already there,
    // and is given before the frame loads. It keeps to enabled discounts not tied to an order.
    f.hostCondition = QStringLiteral(" AND Zakaz IS NULL AND isEnabled=1");
    f.InitFrame(phone);
    const int valid = f.model->rowCount();
    f.action(QStringLiteral("ShowAll"))->trigger();
    EXPECT_GT(f.model->rowCount(), valid) << "the blocked demo discount appears";
    // Unblocking a valid discount only says so; blocking a blocked one too.
    f.locate(f.valueAt(0, "UNIKEY").asInt());
    // The test follows whichever state the first row is in. If it is enabled, SetBlock(false) has
    // nothing to do and says so, then SetBlock(true) blocks it; if it is blocked, the two calls
    // swap roles.
    const bool first = f.currentValue("isEnabled").asBool();
    ui_.messages.clear();
    f.SetBlock(!first);
    EXPECT_TRUE(ui_.saw(first ? QStringLiteral("Скидка уже разблокирована!")
                              : QStringLiteral("Скидка уже заблокирована!")));
    f.SetBlock(first);
    EXPECT_NE(f.currentValue("isEnabled").asBool(), first);
}

TEST_P(ClientFinanceScreensTest, DiscountRuleDialogRefusesTwoKindsOfDiscount) {
    TFormAddDiscount d;
    d.setDefaults();
    d.setValue("DiscountName", Value("Акция"));
    // A sum and a percentage together are refused. Setting isFree afterwards zeroes them and so
    // clears the complaint without either field being touched by the test.
    d.setValue("Discount", Value(db::Currency{500000}));
    d.setValue("DiscountPercent", Value(10));
    EXPECT_FALSE(d.complaints().isEmpty());
    EXPECT_TRUE(d.complaints().contains(
        QStringLiteral("Скидка может быть только в валюте или только в процентах! ")));
    d.setValue("isFree", Value(true));
    EXPECT_TRUE(d.complaints().isEmpty()) << "a free ride zeroes both discounts";
    EXPECT_EQ(d.value("Discount").asCurrency(), db::Currency{});
    // The picker and clear buttons stand on their field's row, right of it.
    d.show();
    // Positions are settled when the window is shown and its events are handled; measured earlier,
    // the fields and buttons would not yet stand in their places.
    QApplication::processEvents();
    // Finds the button by its caption or its object name, so one helper serves both kinds of name
    // used below. The lambda returns nothing, which ASSERT needs, and a failed ASSERT leaves just
    // the lambda.
    auto beside = [&d](const std::string& field, const QString& button) {
        QWidget* f = d.control(field);
        QPushButton* b = nullptr;
        for (QPushButton* c : d.findChildren<QPushButton*>())
            if (c->text() == button || c->objectName() == button)
                b = c;
        ASSERT_TRUE(f && b) << field;
        // Field and button may sit in different parent widgets, so both are brought into the
        // dialog's coordinates before being compared.
        const QRect fr(f->mapTo(&d, QPoint(0, 0)), f->size()), br(b->mapTo(&d, QPoint(0, 0)), b->size());
        EXPECT_TRUE(b->isVisible()) << button.toStdString();
        EXPECT_GE(br.left(), fr.right()) << button.toStdString();
        // Same row means that the field's middle falls within the button's height: a button from
        // 20 to 43 suits a field centred at 31, but not one centred at 60.
        EXPECT_TRUE(br.top() <= fr.center().y() && fr.center().y() <= br.bottom()) << button.toStdString();
    };
    beside("CarType", QStringLiteral("PickCarType"));
    beside("CarType", QStringLiteral("Очистить тип"));
    beside("RegionFrom", QStringLiteral("Очистить район"));
    d.hide();

    TFrameDiscount f;
    f.InitFrame();
    const int before = f.model->rowCount();
    // Gives a name and a percentage and leaves the dates alone. The query at the end shows that an
    // end date not filled in is stored as null, not as some default day.
    ui_.dialog = [](QDialog& x) {
        auto* card = qobject_cast<TFormAddDiscount*>(&x);
        if (!card)
            return int(QDialog::Rejected);
        card->setValue("DiscountName", Value("Новая акция"));
        card->setValue("DiscountPercent", Value(5));
        return ok(*card);
    };
    f.New();
    EXPECT_EQ(f.model->rowCount(), before + 1);
    EXPECT_TRUE(admin()
                    ->query("SELECT DateEnd FROM Discount WHERE DiscountName = 'Новая акция'")["DateEnd"]
                    .isNull());
}

// Runs the fixture's tests on each backend and puts its name into the test's name. It covers the
// two tests at the end of the file as well, since parameterised tests are expanded when the test
// program starts, not at this line.
INSTANTIATE_TEST_SUITE_P(Backends, ClientFinanceScreensTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

// Every entry of the group "Клиенты и расчеты" and every cash entry of the main window's
// navigation opens its screen in the work panel.
class FinanceNavigationTest : public DesktopTest {};

// Logs in the way a user does and then triggers the menu actions by name, comparing the class of
// the frame that appears in the work panel. The program's files and registry must be written
// before the login and the main form that use them.
TEST_P(FinanceNavigationTest, EachEntryOpensItsScreenInTheWorkPanel) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    TMainForm main(dir_->path());
    ASSERT_TRUE(main.FormCreate({}));
    // A screen that asks something while opening gets a refusal, so no dialog can hold up the walk
    // through the entries.
    ui_.dialog = [](QDialog&) { return int(QDialog::Rejected); };
    const std::map<std::string, const char*> screens = {{"ALegalPerson", "TFrameLegalPerson"},
                                                        {"Acts", "TFrameActs"},
                                                        {"Cards", "TFrameCards"},
                                                        {"Discounts", "TFrameDiscount"},
                                                        {"PINHistory", "TFramePINHistory"},
                                                        {"CashIn", "TFrameCashIn"},
                                                        {"ABalanceSheet", "TFrameBalanceSheet"},
                                                        {"Piramide", "TFramePiramide"},
                                                        {"Fines", "TFrameFine"},
                                                        {"ZalogType", "TFrameZalogType"},
                                                        {"qiwi", "TFrameQIWI"},
                                                        {"QIWIProperties", "TFrameQIWIProperties"},
                                                        {"CashOut", "TFrameCashOut"},
                                                        {"PhoneOperator", "TFramePhoneOperator"}};
    // The group's entries as the profile tree lists them: none is left without its screen.
    db::Recordset group = admin()->query(
        "SELECT S.SNameIn FROM PStructure S JOIN PStructure G ON G.UniKey = S.Parent "
        "WHERE G.SNameIn = 'ClientFinanceGroup' AND S.isMainMenu = 1 ORDER BY S.Pos");
    // Without a lower bound an empty group would pass the loop below with nothing checked.
    ASSERT_GE(group.recordCount(), 5u);
    for (group.first(); !group.eof(); group.next())
        EXPECT_EQ(screens.count(group["SNameIn"].asText()), 1u) << group["SNameIn"].asText();
    for (const auto& [name, screen] : screens) {
        SCOPED_TRACE(name);
        QAction* a = main.findAction(QString::fromStdString(name));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        ASSERT_NE(main.workFrame, nullptr);
        // Qt gives the class name with its namespace, hence the prefix. The name comes from the
        // object itself, so a plain base frame in the panel would not pass.
        EXPECT_STREQ(main.workFrame->metaObject()->className(),
                     (std::string("dorvik::desktop::") + screen).c_str());
        if (name == "Piramide") {
            EXPECT_EQ(static_cast<TFramePiramide*>(main.workFrame)->Pages->currentIndex(), 1)
                << "it opens on the subscriber tree";
            SaveShot(main, QStringLiteral("piramide_opens_on_the_tree"));
        }
        // Asks whether the frame would be seen once the main window is, so the answer does not
        // hang on the main window itself being on screen.
        EXPECT_TRUE(main.workFrame->isVisibleTo(&main));
    }
    // The types and desks of operations open as dialogs over the work panel.
    QStringList shown;
    ui_.dialog = [&shown](QDialog& d) {
        shown << d.windowTitle();
        return int(QDialog::Rejected);
    };
    // Remembers the last screen opened. The two dialog entries must leave this very frame in the
    // panel, which the pointer comparison at the end checks.
    QWidget* panel = main.workFrame;
    for (const char* name : {"CashInT", "CashTypes"}) main.findAction(QString::fromLatin1(name))->trigger();
    EXPECT_EQ(shown.size(), 2) << shown.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Типы и настройки касс")));
    EXPECT_EQ(main.workFrame, panel);
}

INSTANTIATE_TEST_SUITE_P(Backends, FinanceNavigationTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test

namespace dorvik::desktop::test {
namespace {

// The demo templates of acts, PIN packs and cards fill from the rows their screens give.
TEST_P(ClientFinanceScreensTest, TemplatesOfActsPacksAndCardsPrintToPdf) {
    const long long own = ownOrg();
    // The acts template needs rows to fill from; one order makes one act.
    ASSERT_EQ(makeAprilActs(), 1);
    db::Call lines("P_Acts");
    // The tail is SQL joined to the procedure's own query: the leading AND adds the contract's
    // condition and ORDER BY fixes the order of the lines.
    lines.set("@R", proc::P_Acts::Lines).set("@SelectOrder", " AND aaa.Contract=1 ORDER BY aaa.UniKey");
    db::Call pack("P_PackCodes");
    pack.set("@R", proc::P_PackCodes::PrintCodes)
        .set("@UniKey", admin()->query("SELECT MIN(UniKey) AS k FROM CodePacks")["k"].asInt());
    db::Call org("P_LegalPerson");
    org.set("@R", proc::P_LegalPerson::Card).set("@UniKey", own);
    db::Call cards("P_Cards");
    cards.set("@R", proc::P_Cards::List);
    // Each row names a template, the calls behind its datasets and its variables. The calls are
    // held by pointer, so they must outlive the table. The pack's call stands under two dataset
    // names and is opened separately for each. The pack's text values carry their own single
    // quotes, and the check on the printed text expects these to be gone.
    struct {
        const char* folder;
        const char* file;
        std::vector<std::pair<QString, db::Call*>> datasets;
        std::map<QString, Value> variables;
    } cases[] = {
        {"acts", "act.fr3", {{QStringLiteral("ADOQuery1"), &lines}}, {}},
        {"packcodes",
         "packcodes.fr3",
         {{QStringLiteral("ReportPIN_FR4_DataSet"), &pack},
          {QStringLiteral("AddPIN_FR4_DataSet"), &pack},
          {QStringLiteral("P_OwnOrg_FR4_Dataset"), &org}},
         {{QStringLiteral("DelivDate"), Value("'01.03.2026'")},
          {QStringLiteral("FIO"), Value("'Секретарь'")},
          {QStringLiteral("Comments"), Value("''")},
          {QStringLiteral("CreateDate"), Value("'01.03.2026'")},
          {QStringLiteral("PINCount"), Value(3)}}},
        {"cards",
         "cards.fr3",
         {{QStringLiteral("DSQ"), &cards}},
         {{QStringLiteral("Author"), Value("Dorvik: Администратор")}}},
    };
    for (auto& c : cases) {
        reports::Report rep;
        // Stops the test if a template cannot be loaded, since filling and printing it would tell
        // nothing more.
        ASSERT_TRUE(rep.loadFromFile(reports::ReportFolder(QString::fromLatin1(c.folder)) +
                                     QString::fromLatin1(c.file)))
            << c.file;
        for (auto& [name, call] : c.datasets) rep.setDataset(name, DbLink().conn().open(*call));
        for (auto& [name, v] : c.variables) rep.setVariable(name, v);
        QString error;
        // All three templates print to the same file, one after another, so it is measured and
        // read within its own pass.
        const QString pdf = QDir(dir_->path()).filePath(QStringLiteral("out.pdf"));
        EXPECT_TRUE(rep.exportPdf(pdf, &error)) << c.file << ": " << error.toStdString();
        EXPECT_GT(QFile(pdf).size(), 0) << c.file;
        // The pack's quoted values print as texts, without their quotes.
        const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // Only the pack's text is read back, and only where pdftotext is installed; elsewhere the
        // check ends with the PDF having been written.
        if (QLatin1String(c.folder) != QLatin1String("packcodes") || reader.isEmpty())
            continue;
        QProcess p;
        p.start(reader, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        // Runs of blanks and line breaks are folded into single spaces, so the sentence is found
        // however the page's layout spread it.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        EXPECT_TRUE(text.contains(
            QStringLiteral("Создана: 01.03.2026. Дата выдачи: 01.03.2026. Получил: Секретарь.")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\''))) << text.toStdString();
        EXPECT_EQ(rep.title(), QStringLiteral("Пачка PIN кодов"));
    }
}

// "Печать документов" of the acts and "Печать" of a PIN pack offer the templates of their
// folders beside the program.
TEST_P(ClientFinanceScreensTest, ActAndPackPrintingFindTheirTemplatesBesideTheProgram) {
    makeAprilActs();
    QStringList offered;
    // Notes the titles offered by the template picker and then refuses it, so nothing is printed.
    // The titles also decide which name the picture gets, as one answer serves both screens.
    ui_.dialog = [&](QDialog& d) {
        if (auto* pick = qobject_cast<reports::TFormReports*>(&d)) {
            for (int i = 0; i < pick->List->count(); ++i) offered << pick->List->item(i)->text();
            SaveShot(d, offered.contains(QStringLiteral("Акт выполненных работ/услуг"))
                            ? QStringLiteral("act_templates")
                            : QStringLiteral("packcodes_templates"));
        }
        return int(QDialog::Rejected);
    };
    TFrameActs acts;
    acts.InitFrame();
    ASSERT_FALSE(acts.model->recordset().empty());
    // Printing works on the chosen act, so a row is selected first; the check above makes sure
    // there is one.
    acts.MainGrid->selectRow(0);
    acts.findChild<QAction*>(QStringLiteral("PrintDocs"))->trigger();
    EXPECT_EQ(offered, QStringList{QStringLiteral("Акт выполненных работ/услуг")});

    // Emptied so that the pack's list is compared alone, without the act's title left in it.
    offered.clear();
    TFormPackCodesAdd pack;
    // The form is given the key of the first demo pack by hand and then refreshed, so its codes
    // are loaded before their print action is triggered.
    pack.pack = admin()->query("SELECT MIN(UniKey) AS k FROM CodePacks")["k"].asInt();
    pack.Refresh();
    pack.Codes->findChild<QAction*>(QStringLiteral("PrintList"))->trigger();
    EXPECT_EQ(offered, QStringList{QStringLiteral("Пачка PIN кодов")});
    EXPECT_FALSE(ui_.saw(QStringLiteral("Заданная папка не существует")));
}

}  // namespace
}  // namespace dorvik::desktop::test
