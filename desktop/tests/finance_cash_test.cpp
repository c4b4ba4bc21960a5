// The money screens offscreen on both backends: the cash operation card and its cases, the
// journal (embedded, read-only, printed), the carrier dialog's Cancel, the subscriber tree
// over bad links, and screenshots of the journal and the card.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>

#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/codes/P_CashIn.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/cash/money_text.h"
#include "desktop/reports/report_engine.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

using db::Currency;
using db::Value;

// Tests the money screens from the typed amount to the stored row. The plain tests cover amount
// parsing, percentages and the subscriber tree in memory; those on FinanceTest open a card or
// journal on each backend, act through its methods and compare the tables read through admin().
// Dialogs are answered by ui_.dialog or by a frame's own onDialog, set before the call that opens
// them. Messages gather in ui_.messages, so a test with several steps clears them before the step
// it checks.
Currency Rub(double v) {
    return Currency::FromDouble(v);
}

// Connects as user 1 with administrator rights and loads the reference data the cards choose from.
// A test that needs another user connects again and repeats the two loads.
class FinanceTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip in the base SetUp only returns from there, so this one has to stop by itself
        // before connecting.
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    long long driver(const char* login) {
        return admin()
            ->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {Value(login)})["UniKey"]
            .asInt();
    }
    // A new operation of a driver, of the main desk; the card loaded and not yet confirmed.
    std::unique_ptr<TFormAddCashIn> NewCard(int kind, std::int32_t key, bool second = true) {
        auto card = std::make_unique<TFormAddCashIn>();
        TCashIn first, other;
        // The kind decides which field takes the key: 2 the driver, 0 the contract, 3 the card.
        // With another kind the key is not used.
        first.ContrAgentType = Value(kind);
        if (kind == 2)
            first.Driver = key;
        if (kind == 0)
            first.Contract = key;
        if (kind == 3)
            first.Card = key;
        // Desk 1 and operation type 10 are only the starting point; tests choose others on the
        // card itself.
        first.CashType = 1;
        first.TypeOf = 10;
        // Tells the card whether a second operation may be added to the first.
        other.IsAllowed = second;
        card->LoadCashIn(first, other);
        return card;
    }
    std::unique_ptr<db::Connection> conn_;
};

TEST(MoneyText, TypedAmountsAreReadExactlyAndSharesRoundToTheKopeck) {
    // The amounts are in ten-thousandths, so 1234.56 is 12345600. An empty optional means that the
    // text is refused: five decimals, two commas or letters. An empty text is not refused and
    // reads as 0.
    struct Case {
        const char* text;
        std::optional<std::int64_t> units;
    } cases[] = {{"1 234,56", 12345600},     {"0.1", 1000},
                 {"-500", -5000000},         {"", 0},
                 {"12.34567", std::nullopt}, {"1,2,3", std::nullopt},
                 {"abc", std::nullopt},      {"99999999999.9999", 999999999999999}};
    for (const Case& c : cases) {
        const auto got = ParseMoney(QString::fromUtf8(c.text));
        // Asserted before the value is read, since an optional without a value must not be
        // dereferenced.
        ASSERT_EQ(got.has_value(), c.units.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->units, *c.units) << c.text;
        }
    }
    // 1000 * 30 / 100 = 300, with nothing to round; the next lines take the shares that fall
    // between two kopecks.
    EXPECT_EQ(PercentOf(Rub(1000), 30), Rub(300));
    EXPECT_EQ(PercentOf(Rub(333.33), 30), Rub(100));   // 99.999 to the kopeck
    EXPECT_EQ(PercentOf(Rub(0.05), 50), Rub(0.03));    // half a kopeck goes up
    EXPECT_EQ(PercentOf(Rub(-0.05), 50), Rub(-0.03));  // and away from zero below it
    // The text for an edit field has a point, two decimals and no grouping of thousands.
    EXPECT_EQ(MoneyEditText(Rub(-1234.5)), QStringLiteral("-1234.50"));
}

TEST_P(FinanceTest, TheCardsCases) {
    const long long ivanov = driver("ivanov");
    // One row is one card filled in and confirmed. A complaint means that nothing may be stored;
    // an empty one means that the operation, and its second one if there is a type for it, must be
    // in the table.
    struct Case {
        const char* what;
        int kind;
        long long key;
        const char* sum;
        int desk;
        int secondType;         // 0: no second operation
        const char* secondSum;  // what the split shows
        const char* complaint;  // "" when stored
    } cases[] = {
        {"a split of 30 %", 2, ivanov, "1000", 1, 6, "300.00", ""},
        {"a split rounds to the kopeck", 2, ivanov, "333.33", 1, 6, "100.00", ""},
        {"a split of 0 % takes the whole sum", 2, ivanov, "1000", 1, 10, "1000.00", ""},
        {"a negative sum", 2, ivanov, "-500", 1, 0, "", ""},
        {"a sum of 0", 2, ivanov, "0", 1, 0, "", "Не введена сумма!"},
        {"a cash type through the bank account", 0, 1, "20000", 2, 0, "",
         "Операция наличного расчета не проводится через расчетный счет"},
        {"an unknown card", 3, 0, "100", 1, 0, "", "Карта с номером 0000 не существует!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the last message belongs to this card.
        ui_.messages.clear();
        auto card = NewCard(c.kind, static_cast<std::int32_t>(c.key));
        // The number is typed as text, because an unknown card has no key that could be handed
        // over.
        if (c.kind == 3)
            card->op[0].CardNumber->setText(QStringLiteral("0000"));
        // Chosen by key and not by position, so the order of the list does not matter.
        SelectKey(card->op[0].CashType, Value(c.desk));
        card->op[0].SUMMA->setText(QString::fromUtf8(c.sum));
        if (c.secondType) {
            // The first sum is already in place here, since the share is worked out from it: type
            // 6 takes 30 % of 333.33, which is 99.999 and shows as 100.00, while type 10 has no
            // percentage and takes the sum whole.
            card->SecondOper->setChecked(true);
            SelectKey(card->op[1].TypeOf, Value(c.secondType));
            EXPECT_EQ(card->op[1].SUMMA->text(), QString::fromUtf8(c.secondSum));
            SelectKey(card->op[1].CashType, Value(1));
            // The second operation is booked to user 1, which the stored child must show in
            // UserPerson.
            card->op[1].ContrAgentType->setCurrentIndex(1);
            SelectKey(card->op[1].User, Value(1));
        }
        // Counted just before OK, so a refused card can be shown to have added no row, neither the
        // first operation nor the second.
        const long long before = admin()->query("SELECT COUNT(*) AS n FROM CashIn")["n"].asInt();
        card->OKClick();
        if (*c.complaint) {
            EXPECT_NE(card->result(), QDialog::Accepted);
            ASSERT_FALSE(ui_.messages.empty());
            EXPECT_TRUE(ui_.messages.back().text.contains(QString::fromUtf8(c.complaint)))
                << ui_.messages.back().text.toStdString();
            // The message is expected without carriage returns and without blanks at its ends.
            EXPECT_FALSE(ui_.messages.back().text.contains(QLatin1Char('\r'))) << "one complaint a line";
            EXPECT_EQ(ui_.messages.back().text, ui_.messages.back().text.trimmed());
            EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM CashIn")["n"].asInt(), before);
            continue;
        }
        // Asserted, because the key read below exists only for a stored operation; the card's last
        // message is printed to tell why it failed.
        ASSERT_EQ(card->result(), QDialog::Accepted)
            << (ui_.messages.empty() ? "" : ui_.messages.back().text.toStdString());
        db::Recordset row =
            admin()->query("SELECT * FROM CashIn WHERE UniKey = ?", {Value(card->firstKey())});
        // The expected amount is parsed from the same text the card was given, so the comparison
        // is between exact Currency values.
        EXPECT_EQ(row["SUMMA"].asCurrency(), ParseMoney(QString::fromUtf8(c.sum)).value());
        EXPECT_EQ(row["DRIVER"].asInt(), c.kind == 2 ? c.key : 0);
        // The card's own record is checked beside the row: it has to carry the driver too.
        EXPECT_EQ(card->record(0).Driver, c.kind == 2 ? c.key : 0);
        if (c.secondType) {
            // The second operation is found through CashInParent, its link to the first, and there
            // must be one such row.
            db::Recordset child =
                admin()->query("SELECT * FROM CashIn WHERE CashInParent = ?", {Value(card->firstKey())});
            ASSERT_EQ(child.recordCount(), 1u);
            EXPECT_EQ(child["SUMMA"].asCurrency(), ParseMoney(QString::fromUtf8(c.secondSum)).value());
            EXPECT_EQ(child["UserPerson"].asInt(), 1);
        }
    }
    // Kind 0 stores the contract in ALegalPerson (through the bank account and a
    // non-cash type).
    auto card = NewCard(0, 1);
    EXPECT_EQ(card->op[0].ContractText->text().left(1), QStringLiteral("№"));
    // Desk 2 refused cash type 10 in the cases above; with type 4 the same desk accepts the
    // operation.
    SelectKey(card->op[0].CashType, Value(2));
    SelectKey(card->op[0].TypeOf, Value(4));
    // A comma is taken as the decimal sign, so this is stored as 15000.50.
    card->op[0].SUMMA->setText(QStringLiteral("15000,50"));
    card->OKClick();
    ASSERT_EQ(card->result(), QDialog::Accepted);
    db::Recordset row = admin()->query("SELECT ALegalPerson, DRIVER, SUMMA FROM CashIn WHERE UniKey = ?",
                                       {Value(card->firstKey())});
    EXPECT_EQ(row["ALegalPerson"].asInt(), 1);
    // The driver stays NULL and is not stored as 0.
    EXPECT_TRUE(row["DRIVER"].isNull());
    EXPECT_EQ(row["SUMMA"].asCurrency(), Rub(15000.5));
}

TEST_P(FinanceTest, AnExistingOperationOpensAsItWasStoredAndReadOnlyKeepsOkOff) {
    // Any stored operation with a contract would do; the smallest key makes the choice the same on
    // each run.
    const long long key =
        admin()
            ->query("SELECT MIN(UniKey) AS UniKey FROM CashIn WHERE ALegalPerson IS NOT NULL")["UniKey"]
            .asInt();
    TFormAddCashIn card;
    TCashIn first, second;
    first.UniKey = static_cast<std::int32_t>(key);
    first.IsReadOnly = true;
    first.Driver = static_cast<std::int32_t>(driver("ivanov"));  // the stored contract wins
    card.LoadCashIn(first, second);
    // The kind follows the stored contract, although a driver was handed over with the key.
    EXPECT_EQ(card.op[0].ContrAgentType->currentIndex(), 0);
    EXPECT_FALSE(card.OK->isEnabled());
    EXPECT_FALSE(card.SecondOper->isVisible());
    EXPECT_EQ(card.op[0].SUMMA->text(), QStringLiteral("20000.00"));
    TFormAddCashIn nullKind;
    TCashIn blank, none;
    // Both records are left as they are constructed, so the kind is NULL.
    nullKind.LoadCashIn(blank, none);
    EXPECT_EQ(nullKind.op[0].ContrAgentType->currentIndex(), 0);  // NULL opens as a legal person
}

TEST_P(FinanceTest, AProfileAllowedOneTypeSeesOnlyThatTypeInTheCard) {
    connectAs(2, 2);  // the demo operator: his profile may book drivers' payments only
    // Both were loaded for the administrator in SetUp and have to be read again, or the card would
    // offer that user's choice.
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    auto card = NewCard(2, static_cast<std::int32_t>(driver("petrov")));
    QStringList offered;
    // Blank entries of the list are passed over; only types that can be chosen count.
    for (int i = 0; i < card->op[0].TypeOf->count(); ++i)
        if (!card->op[0].TypeOf->itemText(i).isEmpty())
            offered << card->op[0].TypeOf->itemText(i);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Оплата водителем")});
}

TEST_P(FinanceTest, TheJournalOfADriverShowsHisOperationsAndAReadOnlyOneWritesNothing) {
    const long long petrov = driver("petrov");
    TFrameCashIn all;
    all.InitFrame(false);
    // Widened before the comparison below, so that the full journal holds more than one driver's
    // rows.
    all.runPeriod(QStringLiteral("AllMonth"));
    TFrameCashIn mine;
    // The driver is set before InitFrame(), whose first load already has to be narrowed to him.
    mine.IsEmbedded = true;
    mine.DriverKey = static_cast<std::int32_t>(petrov);
    mine.InitFrame(false);
    // Without rows the loop below would check nothing and still pass.
    ASSERT_GT(mine.model->rowCount(), 0);
    // Fewer rows than in the full journal show that the driver narrowed it.
    EXPECT_GT(all.model->rowCount(), mine.model->rowCount());
    for (int r = 0; r < mine.model->rowCount(); ++r) EXPECT_EQ(mine.valueAt(r, "DRIVER").asInt(), petrov);

    TFrameCashIn readOnly;
    readOnly.IsEmbedded = true;
    readOnly.DriverKey = static_cast<std::int32_t>(petrov);
    readOnly.InitFrame(true);
    for (const char* a : {"New", "Update", "Delete"})
        EXPECT_FALSE(readOnly.action(QString::fromLatin1(a))->isEnabled()) << a;
    int opened = 0;
    ui_.dialog = [&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    };
    // Called directly, past the disabled button, so the frame itself has to refuse to open a card.
    readOnly.Change();
    EXPECT_EQ(opened, 0);

    // A second operation keeps its first from being deleted; the reason is shown.
    all.locate(admin()->query("SELECT MIN(CashInParent) AS UniKey FROM CashIn")["UniKey"].asInt());
    // MIN passes over NULL, so the row chosen is an operation that another one names as its
    // parent.
    const long long parent = all.currentKey();
    // The button is enabled, so the refusal must come from the attempt to delete and not from the
    // user's rights.
    ASSERT_TRUE(all.action(QStringLiteral("Delete"))->isEnabled());
    all.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("привязана вторая операция")))
        << (ui_.messages.empty() ? "" : ui_.messages.back().text.toStdString());
    // The message alone would not prove it: the row has to be there still.
    EXPECT_FALSE(admin()->query("SELECT UniKey FROM CashIn WHERE UniKey = ?", {Value(parent)}).empty());
}

TEST_P(FinanceTest, TheJournalPrintsToPdf) {
    // The PDF is checked by turning it back into text, so without this tool there is nothing to
    // compare and the test is skipped.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    TFrameCashIn j;
    j.InitFrame(false);
    j.runPeriod(QStringLiteral("AllMonth"));
    ASSERT_GT(j.model->rowCount(), 0);
    reports::Report r;
    ASSERT_TRUE(
        r.loadFromFile(reports::ReportFolder(QStringLiteral("CashIn")) + QStringLiteral("journal.fr3")));
    // DSQ is the name under which the template looks for its rows.
    r.setDataset(QStringLiteral("DSQ"), j.model->recordset());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("j.pdf"));
    QString error;
    ASSERT_TRUE(r.exportPdf(pdf, &error)) << error.toStdString();
    QProcess p;
    // The final dash sends the text to standard output, and -layout keeps what stands on one
    // printed line together.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Журнал кассовых операций")));
    // The printed count must be the number of rows in the journal, so no row may be lost on the
    // way to paper.
    EXPECT_TRUE(text.contains(QStringLiteral("Операций: ") + QString::number(j.model->rowCount())));
}

TEST_P(FinanceTest, ACarrierWithStoredPatternsIsNeverTakenBackByCancel) {
    TFramePhoneOperator list;
    list.InitFrame(false);
    // Both parts of the test measure against this count: the first must leave it as it was, the
    // second must raise it by one.
    const long long before = admin()->query("SELECT COUNT(*) AS n FROM PhoneOperators")["n"].asInt();
    // Cancelled at once: the empty carrier made for the dialog goes.
    list.onDialog = [](TFormAddPhoneOperator& d) { d.reject(); };
    list.New();
    EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM PhoneOperators")["n"].asInt(), before);

    // A pattern stored, moved down, then Cancel and the close box: the carrier stays.
    list.onDialog = [](TFormAddPhoneOperator& d) {
        // Storing a pattern is what makes the carrier permanent; from then on Cancel is disabled
        // and a reject() made past the button must not remove the carrier.
        d.AddPattern(QStringLiteral("999"));
        d.AddPattern(QStringLiteral("998"));
        d.Patterns->setCurrentRow(0);
        // 9 is more than two patterns allow, and 999 simply ends up last.
        d.MovePattern(9);
        EXPECT_FALSE(d.cancelButton()->isEnabled());
        d.reject();
        d.close();
    };
    list.New();
    // One more and not two: the carrier of the first, cancelled dialog is not counted in.
    EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM PhoneOperators")["n"].asInt(), before + 1);
    const long long carrier =
        admin()->query("SELECT MAX(UniKey) AS UniKey FROM PhoneOperators")["UniKey"].asInt();
    // Read in the order of Pos, so the move is checked as it was stored and not as the dialog
    // showed it.
    db::Recordset masks = admin()->query(
        "SELECT PhoneMask FROM PhoneOperatorMasks WHERE PhoneOperator = ? ORDER BY Pos", {Value(carrier)});
    ASSERT_EQ(masks.recordCount(), 2u);
    EXPECT_EQ(masks["PhoneMask"].asText(), "998");  // "999" was moved down
}

db::Recordset Links(std::vector<std::pair<long long, long long>> rows) {
    // (driver, parent); parent 0 for none. ChildCount as the procedure counts it.
    db::Recordset rs({"UniKey", "DriverParent", "ChildCount", "TaxiNum", "FIO"});
    std::map<long long, long long> count;
    // Counted in a first pass, because a driver's row may come before those of his subscribers.
    // Links without a parent are counted under 0, which no driver uses.
    for (auto [d, p] : rows) ++count[p];
    // There is one row a link, so a driver with two parents comes twice, as driver 4 does in the
    // test below.
    for (auto [d, p] : rows)
        rs.addRow({Value(d), p ? Value(p) : Value(), Value(count[d]), Value(d),
                   Value("Водитель " + std::to_string(d))});
    return rs;
}

// Adds the keys depth first, each driver before his subscribers. A node holds only the index of
// its row, so the recordset the tree was built from must be passed along.
void Collect(const db::Recordset& rs, const std::vector<SubscriberNode>& nodes, std::vector<long long>& out) {
    for (const SubscriberNode& n : nodes) {
        out.push_back(rs.row(n.row)[0].asInt());
        Collect(rs, n.children, out);
    }
}

TEST(SubscriberTree, BadLinksNeverLoopAndShowEachDriverOnce) {
    // 1 -> 2 -> 3; 4 under both 1 and 2; 5 refers himself; 6 <-> 7 a cycle without a root.
    const db::Recordset rs = Links({{1, 0}, {2, 1}, {3, 2}, {4, 1}, {4, 2}, {5, 5}, {6, 7}, {7, 6}, {8, 0}});
    const std::vector<SubscriberNode> forest = BuildSubscriberTree(rs);
    std::vector<long long> shown;
    Collect(rs, forest, shown);
    // The order is not under test here. Sorting keeps duplicates, so a driver shown twice would
    // still make the lists differ.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<long long>{1, 2, 3, 4, 5, 6, 7}));  // 8 has no subscribers
    ASSERT_FALSE(forest.empty());
    // The tree begins with the driver who has subscribers and no parent.
    EXPECT_EQ(rs.row(forest[0].row)[0].asInt(), 1);
    // A long chain is walked without recursion.
    std::vector<std::pair<long long, long long>> chain{{1, 0}};
    // Each driver has the one before him as parent, which makes a single branch 20000 deep.
    for (long long d = 2; d <= 20000; ++d) chain.push_back({d, d - 1});
    const db::Recordset deep = Links(chain);
    std::vector<long long> all;
    Collect(deep, BuildSubscriberTree(deep), all);
    EXPECT_EQ(all.size(), 20000u);
}

TEST_P(FinanceTest, TheStoredTreeWithACycleIsBuiltAndAnOverlappingPeriodIsRefused) {
    auto c = admin();
    // The demo tree has three levels; a stored cycle is added beside it.
    const long long a = driver("popov"), b = driver("vasiliev");
    // Each of the two is made the other's parent, so neither is a root that the tree could start
    // from.
    c->exec("INSERT INTO PiramideLink (DriverParent, DriverChild) VALUES (?, ?), (?, ?)",
            {Value(a), Value(b), Value(b), Value(a)});
    TFramePiramide f;
    f.InitFrame();
    int items = 0;
    // The iterator walks the items of all levels, not only the top ones.
    for (QTreeWidgetItemIterator it(f.Tree); *it; ++it) ++items;
    EXPECT_EQ(items, 7);  // ivanov, his two subscribers, their two, and the cycle's two
    // The handler sets a start inside an existing period and tries to store it; returning the
    // card's own result leaves the card to decide whether it was accepted.
    ui_.dialog = [](QDialog& d) {
        auto* card = qobject_cast<FieldCard*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        card->setValue("DATEBegin", Value(db::DateTime::FromCivil(2026, 6, 1)));
        card->tryAccept();
        return card->result();
    };
    const int periods = f.model->rowCount();
    f.Edit(true);
    EXPECT_TRUE(ui_.saw(QStringLiteral("В введенном Вами периоде существует другая игра!")));
    // The refused period must not appear in the list either.
    EXPECT_EQ(f.model->rowCount(), periods);
}

// A fine of kind 1 is attached to an order by hand: its card hides the period and the
// per-minute settings and shows the switch; any other kind the other way round, whether the
// card is new or opened on a stored fine.
TEST_P(FinanceTest, AFineByHandHidesItsPeriodAndItsMinutes) {
    TFrameFine fines;
    fines.InitFrame(false);
    // What the card shows at one moment: the tab of the period, the tab of the minutes and the
    // isEnabled switch.
    struct Seen {
        bool period, minutes, enabled;
    };
    auto look = [](FieldCard& c) {
        auto shown = [&c](const char* page) {
            return c.tabs()->isTabVisible(c.tabs()->indexOf(c.page(QString::fromUtf8(page))));
        };
        // isHidden() tells whether the control itself was hidden; isVisible() would also be false
        // for a control whose window is not on the screen.
        return Seen{shown("Период действия штрафа"),
                    shown("Штраф за каждую минуту превышения разницы во времени между статусами"),
                    !c.control("isEnabled")->isHidden()};
    };
    std::vector<Seen> seen;
    ui_.dialog = [&](QDialog& d) {
        auto* c = qobject_cast<FieldCard*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        seen.push_back(look(*c));
        // A card of kind 1 is switched to kind 2 while open and looked at again, so it leaves two
        // entries in seen; a card of another kind leaves one.
        if (c->value("FineType").asInt() == 1) {
            SaveShot(*c, QStringLiteral("fine_by_hand"));
            c->setValue("FineType", Value(2));
            seen.push_back(look(*c));
        }
        // Rejected in any case, so the change of kind is not stored and the fines stay as they
        // were for the next card.
        return int(QDialog::Rejected);
    };
    fines.action(QStringLiteral("New"))->trigger();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].period) << "a new fine is of kind 1";
    EXPECT_FALSE(seen[0].minutes);
    EXPECT_TRUE(seen[0].enabled);
    EXPECT_TRUE(seen[1].period);
    EXPECT_TRUE(seen[1].minutes);
    EXPECT_FALSE(seen[1].enabled);
    // The same rule on stored fines, one of each sort. Only the first look counts here, since the
    // second follows the switch to kind 2.
    for (const auto& [name, byHand] : {std::pair{"Опоздание", true}, std::pair{"Долгая подача", false}}) {
        SCOPED_TRACE(name);
        seen.clear();
        int row = 0;
        while (row < fines.model->rowCount() && fines.valueAt(row, "FineName").asText() != name) ++row;
        // The search ends at the row count if the name is missing, and the index made from it
        // below would then be no row.
        ASSERT_LT(row, fines.model->rowCount());
        fines.MainGrid->setCurrentIndex(fines.model->index(row, 1));
        fines.action(QStringLiteral("Update"))->trigger();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].period, !byHand);
        EXPECT_EQ(seen[0].minutes, !byHand);
        EXPECT_EQ(seen[0].enabled, byHand);
    }
}

// The printed journal's total is what came in less what was paid out: a salary is no takings.
TEST_P(FinanceTest, ThePrintedJournalTotalsIncomeLessPayouts) {
    auto c = admin();
    // The types are found by their direction, where 2 is a payout, so the test does not depend on
    // their keys.
    const Value income = c->query("SELECT MIN(UniKey) AS k FROM CashInT WHERE DbKr <> 2")["k"];
    const Value payout = c->query("SELECT MIN(UniKey) AS k FROM CashInT WHERE DbKr = 2")["k"];
    ASSERT_FALSE(payout.isNull());
    std::vector<long long> keys;
    // Two incomes around one payout: 500 + 0.35 = 500.35 came in, 15000 went out, and the total is
    // 500.35 - 15000 = -14499.65.
    for (const auto& [type, sum] :
         {std::pair{income, Rub(500)}, std::pair{payout, Rub(15000)}, std::pair{income, Rub(0.35)}}) {
        // Stored through the procedure and not with a plain insert; the new key comes back in the
        // output parameter.
        db::Call op("P_CashIn");
        op.set("@R", proc::P_CashIn::Add)
            .set("@UserPerson", 1)
            .set("@SUMMA", sum)
            .set("@TYPEOF", type)
            .set("@CashType", 1)
            .out("@UniKey");
        c->execute(op);
        keys.push_back(op.get("@UniKey").asInt());
    }
    TFrameCashIn f;
    f.InitFrame(false);
    // The text is added to the journal's own conditions, hence the leading AND. It leaves just the
    // three new rows, so the totals do not depend on other operations.
    f.fixedConditions = QStringLiteral(" AND UNIKEY IN (%1, %2, %3)").arg(keys[0]).arg(keys[1]).arg(keys[2]);
    f.Refresh();
    ASSERT_EQ(f.model->rowCount(), 3);
    reports::Report r;
    ASSERT_TRUE(
        r.loadFromFile(reports::ReportFolder(QStringLiteral("CashIn")) + QStringLiteral("journal.fr3")));
    r.setDataset(QStringLiteral("DSQ"), f.model->recordset());
    const QString out = r.expand();
    EXPECT_TRUE(
        out.contains(QStringLiteral("Операций: 3, приход 500.35, расход 15000.00, на сумму -14499.65")))
        << out.toStdString();
}

// Each action of the balance sheet ends on the month that was chosen before it, whichever
// rows the action wrote.
TEST_P(FinanceTest, TheBalanceSheetKeepsTheChosenMonthAfterEachAction) {
    const long long drv = driver("ivanov");
    // March and May are stored and April is left out, so recalculating has a gap to fill.
    for (int m : {3, 5})
        admin()->exec(
            "INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd) VALUES (?, ?, ?, 0, 0)",
            {Value(drv), Value(db::DateTime::FromCivil(2025, m, 1)),
             Value(db::DateTime::FromCivil(2025, m, 28))});
    TFrameBalanceSheet f;
    f.InitFrame();
    // The loop below takes the last row but one, which is neither end only if there are three
    // rows.
    ASSERT_GE(f.model->rowCount(), 3);
    for (proc::P_BalanceSheet::Code code :
         {proc::P_BalanceSheet::Recalculate, proc::P_BalanceSheet::RecalculateFrom,
          proc::P_BalanceSheet::ClosePreviousMonth}) {
        SCOPED_TRACE(code);
        // Worked out again on each turn, since an action may add months and move the rows.
        const int row = f.model->rowCount() - 2;  // neither the first nor the last month
        f.MainGrid->setCurrentIndex(f.model->index(row, 0));
        // The month is remembered by its date, because its row number may be another after the
        // action.
        const db::DateTime chosen = f.currentValue("DateBeginA").asDateTime();
        f.Recalculate(code);
        EXPECT_EQ(f.currentValue("DateBeginA").asDateTime(), chosen);
    }
    // A grouped month that a backend hands back as text still finds its row.
    db::Recordset text({"DateBeginA", "DateEndA", "SumBeginA", "SumEndA"});
    // April stands in the middle, so finding it cannot be mistaken for staying on the first row or
    // landing on the last.
    for (const char* m : {"2025-05-01 00:00:00", "2025-04-01 00:00:00", "2025-03-01 00:00:00"})
        text.addRow({Value(m), Value(m), Value(0), Value(0)});
    // Put into the model directly, to have text dates whatever the backend returns.
    f.model->setRecordset(std::move(text));
    EXPECT_TRUE(f.selectMonth(Value(db::DateTime::FromCivil(2025, 4, 1))));
    EXPECT_EQ(f.MainGrid->currentIndex().row(), 1);
    // Both ends of a period read as a Russian user reads dates, the end computed or not.
    f.Refresh();
    for (int r = 0; r < f.model->rowCount(); ++r)
        for (int c : {0, 1}) {
            const QString shown = f.model->index(r, c).data().toString();
            // Accepts 01.05.2025 with or without a time after it, and refuses the database's own
            // 2025-05-01.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?$"))
                    .match(shown)
                    .hasMatch())
                << shown.toStdString();
        }
    // Recalculating wrote each month of the driver once, the inserted gap months included.
    EXPECT_EQ(admin()
                  ->query("SELECT COUNT(*) AS n FROM BalanceSheet WHERE Driver = ? AND DateBegin = ?",
                          {Value(drv), Value(db::DateTime::FromCivil(2025, 4, 1))})["n"]
                  .asInt(),
              1);
    // Counts the months that the driver has more than once.
    EXPECT_EQ(admin()
                  ->query("SELECT COUNT(*) AS n FROM (SELECT DateBegin FROM BalanceSheet WHERE Driver = ? "
                          "GROUP BY DateBegin "
                          "HAVING COUNT(*) > 1) T",
                          {Value(drv)})["n"]
                  .asInt(),
              0);
}

// The dialogs of fines, deposit types, terminal agents and outgoing payments, each opened
// from its list: Cancel writes nothing, a refused input keeps the dialog open with its
// message and writes nothing, OK stores the row.
TEST_P(FinanceTest, TheReferenceDialogsStoreRefuseAndCancel) {
    // The number typed as it is; the setting is the process's, so it goes back afterwards.
    struct Masks {
        bool kept = Server().isPhoneDontUseMask;
        // Restored in the destructor, so the setting goes back also when an assertion leaves the
        // test early.
        ~Masks() { Server().isPhoneDontUseMask = kept; }
    } masks;
    Server().isPhoneDontUseMask = true;
    TFrameFine fines;
    fines.InitFrame(false);
    TFrameZalogType deposits;
    deposits.InitFrame(0, false);
    TFrameQIWIProperties agents;
    agents.InitFrame();
    TFrameCashOut payments;
    payments.InitFrame(false, 0);
    // One row describes one dialog: how it opens, a valid filling, what spoils it, the message
    // expected for that, and a query that finds only the row OK should store.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void(FieldCard&)> refused;
        QString refusal;
        std::function<void(FieldCard&)> fill;
        std::string stored;  // counts the rows OK stores
    } cases[] = {
        {"fine", [&] { fines.New(); }, [](FieldCard& d) { d.setValue("FineName", Value("")); },
         QStringLiteral("Не введено наименование штрафа! "),
         [](FieldCard& d) {
             // Only the name and the price are filled in. The query also asks for FineType 1, so
             // it checks a default of the dialog too, as the queries for the deposit type and the
             // terminal agent do.
             d.setValue("FineName", Value("Грязный салон"));
             d.setValue("Price", Value(Rub(150.5)));
         },
         "SELECT COUNT(*) AS n FROM FINE WHERE FineName = 'Грязный салон' AND Price = 150.5 AND FineType = "
         "1"},
        {"deposit type", [&] { deposits.New(); }, [](FieldCard& d) { d.setValue("NameZalog", Value("")); },
         QStringLiteral("Не введено наименование! "),
         [](FieldCard& d) { d.setValue("NameZalog", Value("Ключи от машины")); },
         "SELECT COUNT(*) AS n FROM ZalogType WHERE NameZalog = 'Ключи от машины' AND DbKr = 1"},
        {"terminal agent", [&] { agents.Edit(true); },
         [](FieldCard& d) { d.setValue("ChannelName", Value("")); },
         QStringLiteral("не введено наименование"),
         [](FieldCard& d) { d.setValue("ChannelName", Value("Киоск")); },
         "SELECT COUNT(*) AS n FROM QIWIProperties WHERE ChannelName = 'Киоск' AND Port = 4998 AND "
         "QIWI_Operator = 1 "
         "AND SocketSendTimeout = 60 AND SocketReceiveTimeout = 60"},
        {"outgoing payment", [&] { payments.New(); },
         [](FieldCard& d) {
             auto& pay = static_cast<TFormCashOutAdd&>(d);
             // The sum set below is valid, so the refusal can only be about the number.
             pay.NUMTEL->SetText(QStringLiteral("84950000000"));  // not in the directory
             pay.NUMTELChange();
             pay.setValue("SUMMA", Value(Rub(50)));
         },
         QStringLiteral("Не выбран номер телефона или он отсутствует в справочнике! "),
         [](FieldCard& d) {
             auto& pay = static_cast<TFormCashOutAdd&>(d);
             pay.NUMTEL->SetText(QStringLiteral("89161234567"));
             pay.NUMTELChange();
             // The directory's answer about the number is shown before the payment is stored.
             EXPECT_EQ(pay.PhoneLabel->text(), QStringLiteral("Телефон есть в справочнике"));
             EXPECT_EQ(pay.PhoneStat->text(), QStringLiteral("Всего: 15, из них отказов: 0"));
             pay.setValue("SUMMA", Value(Rub(99.99)));
             pay.setValue("COMMENT", Value("возврат скидки"));
         },
         "SELECT COUNT(*) AS n FROM CashOut WHERE Phone = '89161234567' AND SUMMA = 99.99 AND State = 1 "
         "AND COMMENT = 'возврат скидки'"},
    };
    // What the dialog is to do at the moment. Both handlers below call it, so each step only has
    // to assign a new script.
    std::function<int(QDialog&)> script;
    ui_.dialog = [&](QDialog& d) { return script(d); };
    // Payments are answered through the frame's own hook, which returns nothing, so a dialog that
    // was not accepted is closed here.
    payments.onDialog = [&](TFormCashOutAdd& d) {
        if (script(d) != QDialog::Accepted)
            d.reject();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stored = [&] { return admin()->query(c.stored)["n"].asInt(); };
        // Nothing may match beforehand, or the counts of 0 and 1 below would prove nothing.
        ASSERT_EQ(stored(), 0);
        script = [](QDialog&) { return int(QDialog::Rejected); };
        c.open();
        EXPECT_EQ(stored(), 0);

        ui_.messages.clear();
        script = [&](QDialog& d) {
            auto& card = dynamic_cast<FieldCard&>(d);
            // Filled in correctly first and then spoilt, so the refusal has one cause only.
            c.fill(card);
            c.refused(card);
            card.tryAccept();
            EXPECT_NE(card.result(), QDialog::Accepted);
            // The dialog is still open after the refusal and has to be closed by the script.
            return int(QDialog::Rejected);
        };
        c.open();
        EXPECT_TRUE(ui_.saw(c.refusal));
        EXPECT_EQ(stored(), 0);

        script = [&](QDialog& d) {
            auto& card = dynamic_cast<FieldCard&>(d);
            // The same filling without the spoiling step has to be stored, which shows that it was
            // that step the card refused before.
            c.fill(card);
            card.tryAccept();
            return card.result();
        };
        c.open();
        EXPECT_EQ(stored(), 1);
    }
    // A payment opened again shows what was stored and lets only its comment change.
    payments.onDialog = [](TFormCashOutAdd& d) {
        // The number and the sum are fixed once the payment is stored.
        EXPECT_FALSE(d.NUMTEL->isEnabled());
        EXPECT_FALSE(d.control("SUMMA")->isEnabled());
        EXPECT_EQ(d.value("SUMMA").asCurrency(), Rub(99.99));
        // The payment belongs to no order, and asking for it gives the message checked at the end.
        d.ShowOrder();
        d.reject();
    };
    ui_.messages.clear();
    // The payment was stored by the dialog; the list is read again before the row is looked up.
    payments.Refresh();
    ASSERT_TRUE(payments.locate(
        admin()
            ->query("SELECT UniKey FROM CashOut WHERE COMMENT = 'возврат скидки' AND Phone = '89161234567'")
                ["UniKey"]
            .asInt()));
    payments.Change();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не используется в заказе.")));
}

// A city number with its code is typed into the outgoing payment whole, with or without the
// trunk prefix, and found in the directory, which keeps it as ten digits.
TEST_P(FinanceTest, AnOutgoingPaymentTakesATenDigitNumberWholeAndFindsItInTheDirectory) {
    // The directory must hold the number as ten digits, or finding the one typed with a leading 8
    // would prove nothing.
    ASSERT_EQ(admin()->query("SELECT COUNT(*) AS n FROM BLACKLIST WHERE NUMTEL = '4951234567'")["n"].asInt(),
              1);
    for (const char* typed : {"4951234567", "84951234567"}) {
        SCOPED_TRACE(typed);
        TFormCashOutAdd pay;
        pay.NUMTEL->setFocus();
        // Sent as single key presses, so the digits pass through the field's own input handling,
        // where SetText() would put the number in as a whole.
        for (const QChar ch : QString::fromLatin1(typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(pay.NUMTEL, &press);
        }
        // Compared without the signs the field puts between the digits.
        EXPECT_EQ(StripPhone(pay.NUMTEL->Text()), QString::fromLatin1(typed)) << "no digit is cut";
        pay.NUMTELChange();
        EXPECT_EQ(pay.PhoneLabel->text(), QStringLiteral("Телефон есть в справочнике"));
        // The recognised number shows whole, its beginning too, however small the card is made.
        pay.show();
        // The smallest size the card allows is the worst case for the width of the field;
        // processEvents() lets the layout take effect before it is measured.
        pay.resize(pay.minimumSizeHint());
        QApplication::processEvents();
        QStyleOptionFrame o;
        o.initFrom(pay.NUMTEL);
        o.lineWidth = pay.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, pay.NUMTEL);
        // The room for text is the inside of the frame less 4 pixels: a contents width of 100
        // leaves 96, and a number 97 wide would be reported.
        const int room = pay.style()->subElementRect(QStyle::SE_LineEditContents, &o, pay.NUMTEL).width() - 4;
        EXPECT_LE(pay.NUMTEL->fontMetrics().horizontalAdvance(pay.NUMTEL->displayText()), room)
            << pay.NUMTEL->displayText().toStdString();
    }
}

// The journal of outgoing payments paints a payment's state in its state cell only; the
// other cells keep their columns' colours. A payment of a phone discount names the discount.
TEST_P(FinanceTest, OutgoingPaymentsShowTheirStateInTheStateCellAndTheirDiscountsName) {
    const long long phone =
        admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89161234567'")["UniKey"].asInt();
    const long long discount =
        admin()
            ->query("SELECT MIN(UniKey) AS UniKey FROM DiscountPhone WHERE PhoneKey = ?",
                    {Value(phone)})["UniKey"]
            .asInt();
    std::map<int, long long> payments;
    // One payment for each state looked at, all for the same phone, sum and discount, so that only
    // the state can make their colours differ.
    for (int state : {1, 2, 4, 5})
        payments[state] = admin()
                              ->query(
                                  "INSERT INTO CashOut (Phone, PhoneKey, SUMMA, State, DateCreate, "
                                  "CreateUser, DiscountPhone) "
                                  "VALUES ('89161234567', ?, 10, ?, ?, 1, ?) RETURNING UniKey",
                                  {Value(phone), Value(state), Value(db::Now()), Value(discount)})["UniKey"]
                              .asInt();
    TFrameCashOut journal;
    journal.InitFrame(false, 0);
    const auto& cols = journal.model->columns();
    auto column = [&](const char* field) {
        // Found by field name, so the checks hold when columns are moved. A missing one is
        // reported and 0 returned, which lets the test go on.
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].field == field)
                return static_cast<int>(i);
        ADD_FAILURE() << field;
        return 0;
    };
    const int stateCol = column("TypeName"), phoneCol = column("Phone"), sumCol = column("SUMMA");
    // Gives the background of one cell, or an invalid value for a cell without one, so that having
    // no colour can be compared as well.
    auto colourAt = [&](long long key, int col) -> QVariant {
        const db::Recordset& rs = journal.model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            if (rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("UNIKEY"))).asInt() == key) {
                const QVariant v =
                    journal.model->data(journal.model->index(static_cast<int>(r), col), Qt::BackgroundRole);
                return v.isValid() ? QVariant(v.value<QBrush>().color()) : QVariant();
            }
        ADD_FAILURE() << "payment " << key << " is not listed";
        return {};
    };
    // State 2 is listed on purpose with no colour: its state cell must stay plain.
    const std::map<int, QVariant> painted{{1, QColor(ColorFromNumber(9961417))},
                                          {2, QVariant()},
                                          {4, QColor(ColorFromNumber(10010878))},
                                          {5, QColor(ColorFromNumber(16769476))}};
    for (const auto& [state, key] : payments) {
        SCOPED_TRACE(state);
        EXPECT_EQ(colourAt(key, stateCol), painted.at(state));
        // Were the whole row painted, the phone cell would have a colour too; the sum cell has to
        // keep its column's colour in all four states.
        EXPECT_FALSE(colourAt(key, phoneCol).isValid());
        EXPECT_EQ(colourAt(key, sumCol), QVariant(QColor(ColorFromNumber(14155756))));
    }
    journal.resize(1000, 300);
    // The backend's name is part of the file name, so one run does not overwrite the other's
    // picture.
    SaveShot(journal, QStringLiteral("cash_out_journal_") +
                          QString::fromStdString(dorvik::test::BackendName(GetParam())));

    QString shown;
    journal.onDialog = [&](TFormCashOutAdd& d) {
        // The text is copied, since the dialog is closed right after.
        shown = d.DiscountName->text();
        d.reject();
    };
    ASSERT_TRUE(journal.locate(payments[2]));
    journal.Change();
    EXPECT_EQ(shown, QStringLiteral("Каждая десятая бесплатно"));
}

// The carrier dialog's region is chosen through the picker and both lookups clear.
TEST_P(FinanceTest, TheCarrierDialogPicksAndClearsItsRegionAndSource) {
    const long long region = admin()->query("SELECT MIN(UniKey) AS UniKey FROM GeoRegions")["UniKey"].asInt();
    ASSERT_GT(region, 0);
    TFormAddPhoneOperator d(0);
    // Set first, so that the clear button has something to clear.
    d.setValue("OrderSrc",
               Value(admin()->query("SELECT MIN(UniKey) AS UniKey FROM OrdersSrc")["UniKey"].asInt()));
    ASSERT_FALSE(d.value("OrderSrc").isNull());
    // Chooses the region in the picker's list; if there is no list or the region is not in it, the
    // picker is cancelled and the check of the value fails.
    ui_.dialog = [&](QDialog& picker) {
        auto* list = picker.findChild<ListFrame*>();
        if (!list || !list->locate(region))
            return int(QDialog::Rejected);
        return int(QDialog::Accepted);
    };
    // The buttons are found by object name, made of the field's name and what the button does.
    auto* pick = d.findChild<QPushButton*>(QStringLiteral("GeoRegionPick"));
    auto* clearRegion = d.findChild<QPushButton*>(QStringLiteral("GeoRegionClear"));
    auto* clearSource = d.findChild<QPushButton*>(QStringLiteral("OrderSrcClear"));
    ASSERT_TRUE(pick && clearRegion && clearSource);
    pick->click();
    EXPECT_EQ(d.value("GeoRegion").asInt(), region);
    clearRegion->click();
    EXPECT_TRUE(d.value("GeoRegion").isNull());
    clearSource->click();
    EXPECT_TRUE(d.value("OrderSrc").isNull());
    // The source can be cleared but has no picker of its own.
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("OrderSrcPick")), nullptr);
}

// The payment-terminal journal leads with its narrow "-" column, also under a stored layout.
TEST_P(FinanceTest, TheTerminalJournalKeepsItsOwnColumnsUnderAStoredLayout) {
    // The layout names only two of the three columns, and is stored before InitFrame() so that the
    // journal opens with it.
    admin()->exec(
        "INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth, DefPos) VALUES "
        "('FrameQIWI', 'sum', 'Сумма', 90, 1), ('FrameQIWI', 'account', 'Аккаунт', 100, 2)");
    TFrameQIWI journal;
    journal.InitFrame();
    const auto& cols = journal.model->columns();
    // Asserted before the columns are taken by index.
    ASSERT_EQ(cols.size(), 3u);
    // The leading column belongs to no field, so a stored layout, which goes by field names,
    // cannot name it; it has to come from the journal itself.
    EXPECT_TRUE(cols[0].field.empty());
    EXPECT_EQ(cols[0].title, QStringLiteral("-"));
    EXPECT_EQ(cols[0].width, 16);
    EXPECT_EQ(cols[1].field, "sum");
    EXPECT_EQ(cols[2].field, "account");
}

// Only the tests on the fixture run once per backend; the plain ones need no database and run
// once.
INSTANTIATE_TEST_SUITE_P(Backends, FinanceTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
