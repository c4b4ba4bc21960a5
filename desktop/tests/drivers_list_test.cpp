// The drivers list: search conditions, the working toggle, SMS entries and messages to
// several drivers.
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>

#include "desktop/core/data/driver_search.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/tests/drivers_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Each expected text starts with " AND ", so it can be appended to a WHERE clause that already has
// a condition, and an unset filter gives an empty string. Surname, name and patronymic match by
// their beginning, while INN and the numeric fields match exactly. ClientType 0 gives a condition
// of its own, so the unset value of that field cannot be 0.
TEST(DriverSearchConditions, EachCriterionGivesItsConditionWithTypedTextsQuoted) {
    struct Case {
        std::function<void(TFindDriver&)> set;
        const char* condition;
    } cases[] = {
        {[](TFindDriver&) {}, ""},
        {[](TFindDriver& f) { f.FA = QStringLiteral("О'Нил"); }, " AND FA LIKE 'О''Нил%'"},
        {[](TFindDriver& f) { f.IM = QStringLiteral("Ив"); }, " AND IM LIKE 'Ив%'"},
        {[](TFindDriver& f) { f.OT = QStringLiteral("x') OR ('1'='1"); },
         " AND OT LIKE 'x'') OR (''1''=''1%'"},
        {[](TFindDriver& f) { f.INN = QStringLiteral("7712"); }, " AND INN ='7712'"},
        {[](TFindDriver& f) { f.TaxiNum = 105; }, " AND TaxiNum=105"},
        {[](TFindDriver& f) { f.UniKey = 7; }, " AND DDD.UniKey=7"},
        {[](TFindDriver& f) { f.ClientType = 0; }, " AND ClientType=0"},
        {[](TFindDriver& f) { f.CarType = 2; }, " AND CarType=2"},
        {[](TFindDriver& f) { f.GeoRegion = 1; }, " AND DDD.JLockGeoRegion=1"},
        {[](TFindDriver& f) { f.NumTel = QStringLiteral("(900)000-01-05"); },
         " AND DDD.UniKey IN (SELECT DriverKey FROM PhoneDrivers PD LEFT JOIN BLACKLIST BLT ON "
         "PD.PhoneKey=BLT.UniKey WHERE "
         "NUMTEL LIKE '9000000105')"},
        {[](TFindDriver& f) { f.OnlineFilter = 1; },
         " AND DDD.UNIKEY IN (SELECT Driver FROM DriversPlace WHERE isOnline=1)"},
        {[](TFindDriver& f) { f.FreeFilter = 2; },
         " AND DDD.UNIKEY NOT IN (SELECT Driver FROM DriversPlace WHERE isFree=1)"},
        {[](TFindDriver& f) { f.WorkFilter = 2; }, " AND DDD.v_state=1"},
        {[](TFindDriver& f) {
             // Two criteria together keep a fixed order, surname before working state. The filter
             // value is one more than the column value: WorkFilter 1 asks for v_state=0 and
             // WorkFilter 2 for v_state=1.
             f.FA = QStringLiteral("И");
             f.WorkFilter = 1;
         },
         " AND FA LIKE 'И%' AND DDD.v_state=0"},
    };
    // A new TFindDriver for each case keeps one case's criterion out of the next expected text.
    for (const Case& c : cases) {
        TFindDriver f;
        c.set(f);
        EXPECT_EQ(BuildDriverConditions(f).toStdString(), c.condition);
    }
}

TEST(DriverMessageText, QuotesAndLineFeedsGoAndEachLineBreakBecomesOneBlank) {
    // A \r\n pair must count as one break: replacing both characters separately would leave two
    // blanks between "строка" and "вторая". Quotes disappear without leaving a blank.
    EXPECT_EQ(CleanDriverMessage(QStringLiteral("Первая \"строка\"\r\nвторая\r\n\"третья\"")),
              QStringLiteral("Первая строка вторая третья"));
    // A single \n and a single \r also become a blank each, so handling only the pair would not be
    // enough.
    EXPECT_EQ(CleanDriverMessage(QStringLiteral("a\nb\rc")), QStringLiteral("a b c"));
}

TEST(DriverSmsMacros, EveryMacroInAnyLetterCaseTakesTheEntrysValue) {
    // The entry is filled by position: phone, full name, login, password, update link, call sign.
    // All are strings, so two swapped values would still compile and only show up in the text
    // below.
    const DriverSmsEntry e{
        QStringLiteral("9000000101"), QStringLiteral("Иванов И"),          QStringLiteral("ivanov"),
        QStringLiteral("1111"),       QStringLiteral("http://h/app1.apk"), QStringLiteral("101")};
    // The macros are written in mixed case, and the login macro occurs twice, in two spellings, so
    // a replacement that stops at the first hit or compares case exactly fails.
    EXPECT_EQ(FillDriverSmsMacros(QStringLiteral("%fio: %Login/%PASSWORD %callsign %UpdateUrl %login"), e),
              QStringLiteral("Иванов И: ivanov/1111 101 http://h/app1.apk ivanov"));
}

class DriversListTest : public DriversTest {
  protected:
    // InitFrame runs in here, so a test that has to set the frame's fields before loading must
    // build the frame itself, as the pick mode test does.
    std::unique_ptr<TFrameDrivers> open(bool search = false) {
        auto f = std::make_unique<TFrameDrivers>();
        f->InitFrame(search);
        return f;
    }
    // Surnames come in the order of the model's rows, so comparing with a list checks the sorting
    // as well as the content.
    static std::vector<std::string> names(const TFrameDrivers& f) {
        std::vector<std::string> n;
        for (int r = 0; r < f.model->rowCount(); ++r) n.push_back(f.valueAt(r, "FA").asText());
        return n;
    }
    // Selects the rows of the drivers with these logins.
    void select(TFrameDrivers& f, std::initializer_list<const char*> logins) {
        // The selections below add to what is already selected, so the old selection has to go
        // first. A login that is not in the list is passed over silently.
        f.MainGrid->clearSelection();
        for (const char* l : logins)
            for (int r = 0; r < f.model->rowCount(); ++r)
                if (f.valueAt(r, "JLogin").asText() == l)
                    f.MainGrid->selectionModel()->select(
                        f.model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_P(DriversListTest, WorkingToggleAndRowCount) {
    auto f = open();
    // Here v_state 0 means working. The expected counts are read from the database instead of
    // being written down as fixed numbers.
    const long long working = count("DRIVERS WHERE v_state = 0");
    EXPECT_EQ(f->model->rowCount(), working);
    EXPECT_EQ(f->StatusBar->text(), QStringLiteral("Всего: ") + QString::number(working));
    QAction* w = f->action(QStringLiteral("working"));
    EXPECT_TRUE(w->isChecked());
    // Triggering the action both flips its check mark and reloads the list before it returns; the
    // row count is read right after it.
    w->trigger();
    EXPECT_FALSE(w->isChecked());
    EXPECT_EQ(w->text(), QStringLiteral("Все"));
    EXPECT_EQ(f->model->rowCount(), count("DRIVERS"));
    EXPECT_EQ(f->valueAt(0, "v_state").asInt(), 0) << "sorted by call sign";
    f->resize(1100, 500);
    SaveShot(*f, QStringLiteral("drivers_list"));
    w->trigger();
    EXPECT_EQ(w->text(), QStringLiteral("Работающие"));
    EXPECT_EQ(f->model->rowCount(), working);
}

// "Долг на нач мес" is where the last closed month ended: the balance sheet keeps closed
// months only, so it is that month's end, not its start.
TEST_P(DriversListTest, TheDebtAtTheStartOfTheMonthIsTheEndOfTheLastClosedMonth) {
    // The balance rows are removed before the frame is opened, so its first load already works
    // with them gone.
    auto a = admin();
    // Smirnov's last month was never closed: his closed November of the year before stands.
    a->exec("DELETE FROM BalanceSheet WHERE Driver = ? AND DateBegin > '2025-12-01 00:00:00'",
            {db::Value(driver("smirnov"))});
    // Popov has no closed month at all.
    a->exec("DELETE FROM BalanceSheet WHERE Driver = ?", {db::Value(driver("popov"))});
    auto f = open();
    // The toggle is switched off so that all four drivers have a row, whatever their working
    // state.
    f->action(QStringLiteral("working"))->trigger();
    // A blank cell and "0" are different results: popov has no month left and shows nothing, while
    // petrov shows a real zero.
    const struct {
        const char* login;
        const char* shown;
    } cases[] = {{"ivanov", "1000"}, {"smirnov", "-150"}, {"popov", ""}, {"petrov", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        int row = -1;
        for (int r = 0; r < f->model->rowCount(); ++r)
            if (f->valueAt(r, "JLogin").asText() == c.login)
                row = r;
        // The row starts at -1, so a driver who is not listed stops the test here instead of
        // giving an invalid index to the model.
        ASSERT_GE(row, 0);
        // The column is found by the beginning of its heading, which leaves the test independent
        // of the column order.
        int column = -1;
        for (int i = 0; i < f->model->columnCount(); ++i)
            if (f->model->headerData(i, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .startsWith(QStringLiteral("Долг на нач мес")))
                column = i;
        ASSERT_GE(column, 0);
        // This reads the text the grid displays, not the raw field, so the formatting is checked
        // too.
        EXPECT_EQ(f->model->index(row, column).data().toString(), QString::fromUtf8(c.shown));
    }
}

TEST_P(DriversListTest, SearchBySurnameWithAQuoteThenClearingTheFilterListsEveryone) {
    auto f = open();
    // The handler stays installed until another one replaces it, so each later search in this test
    // sets its own.
    onDialog<TFormFindDriver>([](TFormFindDriver& d) {
        d.FA->setText(QStringLiteral("О'Н"));
        // Button 0 of the working choice stands for everyone, which is why the working toggle is
        // expected to be off after the search.
        d.isWorking->button(0)->setChecked(true);
        return QDialog::Accepted;
    });
    ASSERT_TRUE(f->RunSearch());
    EXPECT_EQ(names(*f), std::vector<std::string>{"О'Нил"});
    EXPECT_TRUE(f->action(QStringLiteral("FindDriver"))->isChecked());
    EXPECT_FALSE(f->action(QStringLiteral("working"))->isChecked())
        << "the working choice 'все' unchecks the toggle";

    // Reopened, the dialog shows the last criteria, but the key starts at 0 again.
    f->SearchCriteria.UniKey = 42;
    // The checks run inside the handler, while the dialog is open and before ClearFilter wipes the
    // fields.
    onDialog<TFormFindDriver>([](TFormFindDriver& d) {
        EXPECT_EQ(d.FA->text(), QStringLiteral("О'Н"));
        EXPECT_EQ(d.UniKey->value(), 0);
        d.ClearFilter();
        return QDialog::Accepted;
    });
    ASSERT_TRUE(f->RunSearch());
    EXPECT_TRUE(f->ConditionText.isEmpty());
    EXPECT_FALSE(f->action(QStringLiteral("FindDriver"))->isChecked());
    EXPECT_EQ(f->model->rowCount(), count("DRIVERS")) << "no condition and not only the working ones";

    // A cancelled search changes nothing.
    ui_.dialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    EXPECT_FALSE(f->RunSearch());
    EXPECT_EQ(f->model->rowCount(), count("DRIVERS"));
}

TEST_P(DriversListTest, SearchByPhoneCallSignAndStates) {
    auto f = open();
    struct Case {
        std::function<void(TFormFindDriver&)> fill;
        std::vector<std::string> found;
    } cases[] = {
        {[](TFormFindDriver& d) { d.NUMTEL->setText(QStringLiteral("89000000102")); }, {"Петров"}},
        {[](TFormFindDriver& d) { d.TAXINUM->setValue(105); }, {"Смирнов"}},
        {[](TFormFindDriver& d) { d.isWorking->button(2)->setChecked(true); }, {"Кузнецов"}},
        {[](TFormFindDriver& d) {
             // The fixture puts ivanov and popov on line and free, so they are missing from this
             // result; petrov, on line and busy, is in it.
             d.DRG1->button(1)->setChecked(true);
             d.DRG2->button(2)->setChecked(true);
         },
         {"Петров", "Смирнов", "Волков", "Федоров"}},  // on line and on their orders
    };
    for (const Case& c : cases) {
        onDialog<TFormFindDriver>([&c](TFormFindDriver& d) {
            // One frame serves all the cases and its dialog reopens with the last criteria, so
            // they are cleared before the next ones are filled in.
            d.ClearFilter();
            c.fill(d);
            return QDialog::Accepted;
        });
        ASSERT_TRUE(f->RunSearch());
        EXPECT_EQ(names(*f), c.found) << f->ConditionText.toStdString();
    }
}

TEST_P(DriversListTest, SmsEntriesCarryTheIndividualLinkAndOnlyMobileNumbers) {
    Server().VOvorezAndroidURL = 1;
    Server().VOvorezAndroidURLindividual = true;
    Server().VOvorezAndroidURLStr = "http://office/app.apk";
    // With the individual link on, the driver's key goes in front of the file extension: app.apk
    // and key 15 give app15.apk.
    EXPECT_EQ(DriverUpdateLink(15), QStringLiteral("http://office/app15.apk"));
    auto f = open();
    select(*f, {"ivanov", "petrov"});
    const std::vector<DriverSmsEntry> entries = f->SmsEntries();
    ASSERT_EQ(entries.size(), 2u) << "the home number of the first driver is left out";
    const long long ivanov = driver("ivanov");
    // The order of the entries is not relied on; the one for ivanov is picked by login.
    const DriverSmsEntry& e = entries[0].login == QStringLiteral("ivanov") ? entries[0] : entries[1];
    EXPECT_EQ(e.phone, QStringLiteral("89000000101"));
    EXPECT_EQ(e.password, QStringLiteral("1111"));
    EXPECT_EQ(e.callSign, QStringLiteral("101"));
    EXPECT_EQ(e.updateUrl,
              QStringLiteral("http://office/app") + QString::number(ivanov) + QStringLiteral(".apk"));
    EXPECT_EQ(e.fio, QStringLiteral("Иванов Иван Иванович"));

    // Without the individual link every key gives the same address, and with VOvorezAndroidURL at
    // 0 the link is empty.
    Server().VOvorezAndroidURLindividual = false;
    EXPECT_EQ(DriverUpdateLink(15), QStringLiteral("http://office/app.apk"));
    Server().VOvorezAndroidURL = 0;
    EXPECT_EQ(DriverUpdateLink(15), QString());

    // Queued through the SMS card, one a number, macros filled, waiting for the service
    // with low priority.
    onDialog<TFormAddSMS>([](TFormAddSMS& d) {
        d.Memo->setPlainText(QStringLiteral("Логин %LOGIN"));
        // Clicking the button instead of returning Accepted runs the card's own OK handling, and
        // result() passes on what that handling decided.
        d.OK->click();
        return d.result();
    });
    // The selection made above still holds two drivers, hence two SMS. The macro is filled
    // separately for each, so only one row carries the login ivanov.
    f->SendSMSs();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Поставлено в очередь на отправку 2 SMS")));
    EXPECT_EQ(count("SMS WHERE SmsText = ? AND SmsState = 2 AND Priority = 0", {db::Value("Логин ivanov")}),
              1);
}

TEST_P(DriversListTest, DriversWithoutMobileNumbersGetNoSms) {
    // The numbers are deleted before the list is opened, leaving petrov selectable but with
    // nothing to send to.
    admin()->exec("DELETE FROM PhoneDrivers WHERE DriverKey = ?", {db::Value(driver("petrov"))});
    auto f = open();
    select(*f, {"petrov"});
    const long long before = count("SMS");
    f->SendSMSs();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нет федеральных телефонных номеров")));
    EXPECT_EQ(count("SMS"), before);
}

TEST_P(DriversListTest, AMessageToSeveralDriversIsCleanedAndQueuedForEach) {
    auto f = open();
    select(*f, {"ivanov", "petrov", "popov"});
    const long long before = count("DriverMessages");
    onDialog<TFormSelectPlainText>([](TFormSelectPlainText& d) {
        d.Memo->setPlainText(QStringLiteral("Все \"на\"\r\nвокзал\r\nсрочно"));
        return QDialog::Accepted;
    });
    f->SendMessage();
    // The demo already contains messages, so the difference is checked and not the total.
    EXPECT_EQ(count("DriverMessages") - before, 3);
    EXPECT_EQ(count("DriverMessages WHERE Message = ? AND InOut = 1 AND isSend = 0 AND UserCreate = 1",
                    {db::Value("Все на вокзал срочно")}),
              3);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Поставлено в очередь на отправку: 3 сообщения")));
}

TEST_P(DriversListTest, PickModeListsTheCallersDriversWithoutWriteActions) {
    // The frame is built by hand because PickMode, readOnly and ConditionText must be in place
    // before InitFrame loads the list.
    TFrameDrivers f;
    f.PickMode = true;
    f.readOnly = true;
    f.ConditionText = QStringLiteral(" AND TaxiNum IN (101, 102)");
    f.InitFrame(false);
    EXPECT_EQ(f.model->rowCount(), 2);
    for (const char* a : {"NewDriver", "UpDriver", "SendSMSs", "SendMessage"})
        EXPECT_FALSE(f.action(QString::fromLatin1(a))->isEnabled()) << a;
    // UpDriver is called directly, past its disabled action, and must still refuse by returning 0.
    EXPECT_EQ(f.UpDriver(), 0);
}

// Each TEST_P above runs once for each backend; the plain TESTs need no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, DriversListTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
