// The driver card: creation and its cancel, the edit flow's log and dismissal, validation,
// the row the drivers' server reloads, call-sign periods and the tabs' writes.
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <map>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/ratings.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/drivers/driver_card.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/phones/phone_card.h"
#include "desktop/phones/phone_list.h"
#include "desktop/tests/drivers_fixture.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

// Scripts the driver card's dialogs so that a test can act as the operator and then check the
// database through admin(). A test fills `card`, `deposit` or `period`, calls script() to install
// the answers in ui_.dialog, and triggers an action. The program then opens its dialogs as usual,
// each one lands in the script, and the test's own lambda runs while the card is open. What the
// lambda returns becomes the result of the dialog, so Rejected plays the cancel. Some tests skip
// the list and open a TFormDriverCard directly, with LoadDriver and then FormShow.
class DriverCardTest : public DriversTest {
  protected:
    std::unique_ptr<TFrameDrivers> list() {
        auto f = std::make_unique<TFrameDrivers>();
        f->InitFrame(false);
        return f;
    }
    // The cast is unchecked, so `field` must name a line edit. Other kinds of field need their own
    // cast, as the v_state check box has in the dismissal test.
    static void text(TFormDriverCard& c, const char* field, const QString& v) {
        static_cast<QLineEdit*>(c.field(field))->setText(v);
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper: after a failed
    // lookup the test is marked as failed, but its body goes on.
    static void locate(TFrameDrivers& f, long long key) { ASSERT_TRUE(f.locate(key)); }
    // Card dialogs answered in turn: the card itself by `card`, a deposit with `deposit`, a
    // ban reason, call-sign periods by `period`.
    std::function<int(TFormDriverCard&)> card;
    // Read when the deposit dialog opens, not when script() is called, so a test may set it before
    // or after.
    double deposit = 0;
    // Must be set before a call-sign period dialog opens: the script calls it without a check, and
    // an empty std::function throws. An empty `card`, by contrast, just cancels the card.
    std::function<void(TFormAddTaxiDR&)> period;
    void script() {
        // Captures `this` rather than copies of the members, so a test can swap `card` or `period`
        // between two actions without calling script() again.
        ui_.dialog = [this](QDialog& d) -> int {
            // qobject_cast gives null for a dialog of another type, so the chain tries each known
            // type in turn until one fits.
            if (auto* c = qobject_cast<TFormDriverCard*>(&d))
                return card ? card(*c) : QDialog::Rejected;
            if (auto* z = qobject_cast<TFormAddZalog*>(&d)) {
                // The sum is set and Accepted returned without going through the dialog's own
                // accept().
                z->SUMMA->setValue(deposit);
                return QDialog::Accepted;
            }
            if (auto* t = qobject_cast<TFormSelectPlainText*>(&d)) {
                t->Memo->setPlainText(QStringLiteral("пьян"));
                return QDialog::Accepted;
            }
            if (auto* p = qobject_cast<TFormAddTaxiDR*>(&d)) {
                period(*p);
                // Unlike the deposit, the period goes through the dialog's accept(), whose date
                // check can refuse it. result() then stays at Rejected, and the caller sees a
                // cancelled dialog.
                p->accept();
                return p->result();
            }
            // A dialog nobody scripted counts as cancelled.
            return QDialog::Rejected;
        };
    }
    // The card's own dialogs scripted as above, and besides them the phone card answered
    // with `number` and the cars picker standing on `car`.
    void scriptPhoneAndCar(const QString& number, long long car) {
        script();
        // The script just installed is copied before ui_.dialog is replaced. The new lambda holds
        // that copy, so falling through to it reaches the first script and not the lambda itself,
        // which would recurse without end.
        auto scripted = ui_.dialog;
        ui_.dialog = [number, car, scripted](QDialog& d) -> int {
            if (auto* phone = qobject_cast<TAddPhoneToBlackList*>(&d)) {
                phone->NUMTEL->SetText(number);
                // tryAccept() may turn the number down, so the dialog's real result is handed back
                // instead of a fixed Accepted.
                phone->tryAccept();
                return phone->result();
            }
            if (auto* host = qobject_cast<TFormClear*>(&d)) {  // "Привязать": the cars to choose from
                // EXPECT and not ASSERT, because an ASSERT cannot be used in a lambda that returns
                // a value. A car that is not found is recorded as a failure while the picker is
                // still accepted.
                EXPECT_TRUE(host->MainPanel->findChild<ListFrame*>()->locate(car));
                return int(QDialog::Accepted);
            }
            return scripted(d);
        };
    }
    // OK as the operator presses it: the card's checks run and may keep it open.
    static int ok(TFormDriverCard& c) {
        // When a check refuses, accept() returns with the dialog still open and result() keeps its
        // earlier value, which is Rejected for a new dialog. Returning ok(c) from `card` therefore
        // passes a refusal on to the caller.
        c.accept();
        return c.result();
    }
};

// Counts the rows of every table, opens a new driver, lets the rating, deposit, ban, phone and car
// tabs write while the card is open, cancels it, and counts again. Equal counts mean that the
// cancel removed the driver together with everything attached to him.
TEST_P(DriverCardTest, ACancelledNewDriverTakesTheRowsItsTabsWrote) {
    auto f = list();
    // Every table of the database, the ones triggers write included.
    auto snapshot = [this] {
        auto c = admin();
        // The backends list their tables in different catalogues. SQLite's internal sqlite_ tables
        // are left out, and the BASE TABLE condition leaves out views, which would only repeat
        // rows counted elsewhere.
        const db::Recordset tables = GetParam() == db::Backend::SQLite
                                         ? c->query(
                                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                               "NOT LIKE 'sqlite_%' ORDER BY name")
                                         : c->query(
                                               "SELECT table_name AS name FROM information_schema.tables "
                                               "WHERE table_schema = current_schema() "
                                               "AND table_type = 'BASE TABLE' ORDER BY table_name");
        // One statement on one connection: the counts of every table.
        std::string sql;
        for (std::size_t i = 0; i < tables.recordCount(); ++i) {
            const std::string t = tables.row(i).at(0).asText();
            // Table names cannot be bound as parameters, so they are joined into the text. With
            // Cars and Zalog it reads: SELECT 'Cars' AS t, COUNT(*) AS n FROM Cars UNION ALL
            // SELECT 'Zalog' AS t, COUNT(*) AS n FROM Zalog. The joiner is skipped for the first
            // table.
            sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT '") + t +
                   "' AS t, COUNT(*) AS n FROM " + t;
        }
        const db::Recordset rs = c->query(sql);
        std::map<std::string, long long> counts;
        for (std::size_t i = 0; i < rs.recordCount(); ++i)
            counts[rs.row(i).at(0).asText()] = rs.row(i).at(1).asInt();
        return counts;
    };
    const std::map<std::string, long long> before = snapshot();
    // Guards the comparison at the end, which an empty snapshot would pass without checking a
    // thing. Both spellings are tried because a backend may fold unquoted table names to lower
    // case.
    ASSERT_TRUE(before.count("WEBAccountRemovals") || before.count("webaccountremovals"));
    const long long car =
        admin()->query("SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Шкода Октавия Р555РР'")["UniKey"].asInt();
    // Kept outside the lambda because it is needed after the card has closed. It stays 0 if the
    // card never opened.
    long long key = 0;
    deposit = 500;
    card = [&](TFormDriverCard& c) {
        key = c.DriverKey;
        const db::Value k(key);
        EXPECT_GT(count("DRIVERS WHERE UniKey = ?", {k}), 0) << "the row exists while the card is open";
        // "Да" to the default tariffs: one row per tariff in force that names a driver tariff.
        EXPECT_EQ(c.Taksa->model->rowCount(), 2);
        EXPECT_GT(count("DriverRatingValue WHERE Driver = ?", {k}), 0)
            << "the rating tab writes its rows on opening";
        // Each of these actions writes at once, while the card is still open, so the rows are
        // there to be counted before the cancel.
        c.Zalog->action(QStringLiteral("NewZalog"))->trigger();
        c.Bans->action(QStringLiteral("BanBegin"))->trigger();
        c.Phones->action(QStringLiteral("Add"))->trigger();
        c.Cars->action(QStringLiteral("Link"))->trigger();
        EXPECT_EQ(count("Zalog WHERE DRIVER = ?", {k}), 1);
        EXPECT_EQ(count("DriversBan WHERE Driver = ?", {k}), 1);
        EXPECT_EQ(c.Phones->model->rowCount(), 1);
        EXPECT_EQ(c.Cars->model->rowCount(), 1);
        return QDialog::Rejected;
    };
    scriptPhoneAndCar(QStringLiteral("89995550011"), car);
    f->action(QStringLiteral("NewDriver"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Добавить тарифы водителю по умолчанию?")));
    // Proves that the card callback ran. Without it, an action that did nothing would leave the
    // counts equal and the test would pass.
    EXPECT_GT(key, 0);
    const std::map<std::string, long long> after = snapshot();
    // Compares numbers of rows, not their contents. at() throws if a table from the first snapshot
    // is absent from the second.
    for (const auto& [table, rows] : before) EXPECT_EQ(after.at(table), rows) << table;
    EXPECT_EQ(count("BLACKLIST WHERE NUMTEL = '89995550011'"), 0)
        << "the number entered in the card goes with it";
}

TEST_P(DriverCardTest, NoToTheDefaultTariffsLeavesTheNewDriverWithoutTariffs) {
    auto f = list();
    // Starts at -1 so that a card that never opened is not taken for a card with no tariffs.
    long long tariffs = -1;
    card = [&](TFormDriverCard& c) {
        tariffs = c.Taksa->model->rowCount();
        return QDialog::Rejected;
    };
    script();
    // Only the tariff question gets No, matched by its exact text. Other questions get Yes, so
    // that the new card still opens.
    ui_.answer = [](const QString&, const QString& text) {
        return text == QStringLiteral("Добавить тарифы водителю по умолчанию?") ? int(Ui::No) : int(Ui::Yes);
    };
    f->action(QStringLiteral("NewDriver"))->trigger();
    EXPECT_EQ(tariffs, 0);
}

// "Телефоны" and "Используемые ТС": an administrator gives a driver a mobile number, makes it
// his main one, and links, assigns and unlinks his cars; what the tabs wrote stays after a
// cancelled edit.
TEST_P(DriverCardTest, ThePhonesAndCarsTabsGiveTheDriverANumberAndHisCars) {
    auto f = list();
    const long long key = driver("popov");
    const db::Value k(key);
    locate(*f, key);
    const long long octavia =
        admin()->query("SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Шкода Октавия Р555РР'")["UniKey"].asInt();
    // The office's spare Octavia goes out under call sign 115.
    admin()->exec("UPDATE Cars SET TaxiNum = 115 WHERE UniKey = ?", {db::Value(octavia)});
    card = [&](TFormDriverCard& c) {
        EXPECT_TRUE(c.Pages->isTabVisible(c.Pages->indexOf(c.TabPhones)));
        EXPECT_EQ(c.Pages->tabText(c.Pages->indexOf(c.TabPhones)), QStringLiteral("Телефоны"));
        EXPECT_EQ(c.TaxiPages->tabText(1), QStringLiteral("Используемые ТС"));
        EXPECT_EQ(c.TaxiPages->currentIndex(), 0) << "the call signs first";
        // His demo mobile number, then a second one made his main number.
        EXPECT_EQ(c.Phones->model->rowCount(), 1);
        c.Phones->action(QStringLiteral("Add"))->trigger();
        EXPECT_EQ(c.Phones->model->rowCount(), 2);
        // "MakeAsMain" works on the current row, so the new number is looked up and selected
        // first. The phone list is keyed by BLACKLIST.UniKey, not by the key of the link to the
        // driver.
        EXPECT_TRUE(c.Phones->locate(
            admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89995550012'")["UniKey"].asInt()));
        c.Phones->action(QStringLiteral("MakeAsMain"))->trigger();
        // Beside his own car, the Octavia: linked, assigned (its call sign becomes his), unlinked again.
        EXPECT_EQ(c.Cars->model->rowCount(), 1);
        c.Cars->action(QStringLiteral("Link"))->trigger();
        EXPECT_EQ(c.Cars->model->rowCount(), 2);
        EXPECT_TRUE(c.Cars->locate(octavia));
        c.Cars->action(QStringLiteral("Set"))->trigger();
        // Searches the whole list, so the result does not depend on its sort order. A row counts
        // only if it has call sign 115 and no end date, meaning a period still open.
        bool listed = false;
        for (int r = 0; r < c.Taxi->model->rowCount(); ++r)
            listed = listed ||
                     (c.Taxi->valueAt(r, "TAXI").asInt() == 115 && c.Taxi->valueAt(r, "DATEOUT").isNull());
        EXPECT_TRUE(listed) << "the call-sign list follows the assignment";
        EXPECT_TRUE(c.GovNumber->text().contains(QStringLiteral("115"))) << c.GovNumber->text().toStdString();
        // Selected again so that "Unlink" hits the Octavia wherever the assignment left the
        // current row.
        EXPECT_TRUE(c.Cars->locate(octavia));
        c.Cars->action(QStringLiteral("Unlink"))->trigger();
        EXPECT_EQ(c.Cars->model->rowCount(), 1);
        return QDialog::Rejected;
    };
    scriptPhoneAndCar(QStringLiteral("89995550012"), octavia);
    f->action(QStringLiteral("UpDriver"))->trigger();
    EXPECT_EQ(count("PhoneDrivers P JOIN BLACKLIST B ON B.UniKey = P.PhoneKey WHERE P.DriverKey = ? AND "
                    "B.NUMTEL = '89995550012' "
                    "AND P.isMainDriver = 1",
                    {k}),
              1);
    // One car at the start, two after "Link", one again after "Unlink".
    EXPECT_EQ(count("DriverCarLink WHERE Driver = ?", {k}), 1) << "his own car stays linked";
    // Unlinking removes only the DriverCarLink row. The open call-sign period still names the
    // Octavia, and so does DRIVERS.Car, checked next.
    EXPECT_EQ(count("TAXI_DR WHERE DRIVER = ? AND TAXI = 115 AND Car = ? AND DATEOUT IS NULL",
                    {k, db::Value(octavia)}),
              1);
    EXPECT_EQ(admin()->query("SELECT Car FROM DRIVERS WHERE UniKey = ?", {k})["Car"].asInt(), octavia);
    EXPECT_EQ(count("DriverCardLog WHERE Driver = ?", {k}), 1)
        << "the cancelled edit logs nothing of its own";

    // A read-only card shows both lists and changes neither, and its dates as the program
    // shows dates elsewhere.
    admin()->exec("UPDATE DRIVERS SET DateCreate = ?, DateUpdate = ? WHERE UniKey = ?",
                  {db::Value(db::DateTime::FromCivil(2019, 2, 1, 10, 0, 0)),
                   db::Value(db::DateTime::FromCivil(2026, 3, 5)), k});
    TFormDriverCard ro;
    // Set before LoadDriver and FormShow, so that the card is already read-only while it fills
    // itself and its tabs.
    ro.isReadOnly = true;
    ASSERT_TRUE(ro.LoadDriver(key, db::Value()));
    ro.FormShow();
    // The time is shown only when there is one: 1 February 2019 at 10:00 comes out as "01.02.2019
    // 10:00:00", while 5 March 2026 at midnight comes out as the date alone.
    EXPECT_EQ(ro.DateCreate->text(), QStringLiteral("01.02.2019 10:00:00"));
    EXPECT_EQ(ro.DateUpdate->text(), QStringLiteral("05.03.2026"));
    EXPECT_EQ(ro.Phones->model->rowCount(), 2);
    for (const char* a : {"Add", "Up", "Del", "UnLink", "MakeAsMain"})
        EXPECT_FALSE(ro.Phones->action(QString::fromLatin1(a))->isEnabled()) << a;
    for (const char* a : {"Link", "Unlink", "Set", "CarNew", "CarUpdate", "CarDel"})
        EXPECT_FALSE(ro.Cars->action(QString::fromLatin1(a))->isEnabled()) << a;
    ro.resize(1100, 650);
    ro.Pages->setCurrentWidget(ro.TabPhones);
    SaveShot(ro, QStringLiteral("driver_card_phones"));
    ro.Pages->setCurrentWidget(ro.TabTaxi);
    ro.TaxiPages->setCurrentIndex(1);
    SaveShot(ro, QStringLiteral("driver_card_cars"));
}

TEST_P(DriverCardTest, ANewDriverIsSavedLoggedAndListed) {
    auto f = list();
    card = [&](TFormDriverCard& c) {
        text(c, "FA", QStringLiteral("Зайцев"));
        text(c, "JLogin", QStringLiteral("zaytsev"));
        text(c, "JPassword", QStringLiteral("pw"));
        text(c, "JPassword2", QStringLiteral("pw"));
        return ok(c);
    };
    script();
    // Called directly instead of through the action, because the return value is the key of the
    // saved driver.
    const long long key = f->NewDriver();
    ASSERT_GT(key, 0);
    db::Recordset row = admin()->query("SELECT * FROM DRIVERS WHERE UniKey = ?", {db::Value(key)});
    EXPECT_EQ(row["FA"].asText(), "Зайцев");
    EXPECT_EQ(row["JPassword"].asText(), "pw");
    EXPECT_TRUE(row["v_date_end"].isNull()) << "an empty licence expiry is NULL";
    EXPECT_EQ(row["p_date"].asDateTime(), db::DateTime::FromCivil(1899, 12, 30))
        << "an empty passport date is the zero date";
    EXPECT_EQ(f->currentKey(), key);
    // Creation leaves a single log line without a comment. The fields typed into a new card are
    // not listed as changes, unlike those of an edit.
    EXPECT_EQ(count("DriverCardLog WHERE Driver = ? AND Comment IS NULL", {db::Value(key)}), 1);
}

TEST_P(DriverCardTest, ChangesAndTabWritesMakeOneLogLineAndTheServerSeesTheNewLogin) {
    auto f = list();
    const long long key = driver("popov");
    locate(*f, key);
    // Stops the clock at 10:00 so that the save gets a known change time. The server's query
    // further down asks for changes since 9:59, one minute earlier, and must therefore find this
    // row.
    db::SetClock([] { return db::DateTime::FromCivil(2026, 12, 14, 10, 0); });
    deposit = 500;
    card = [&](TFormDriverCard& c) {
        EXPECT_EQ(c.LabelZalog->text(), QStringLiteral("3000"));
        text(c, "FA", QStringLiteral("Попов-Старший"));
        text(c, "JLogin", QStringLiteral("popov2"));
        c.NewZalog();
        EXPECT_EQ(c.LabelZalog->text(), QStringLiteral("3500")) << "the figures follow the deposit";
        return ok(c);
    };
    script();
    ASSERT_EQ(f->UpDriver(), key);
    db::Recordset log = admin()->query(
        "SELECT Comment FROM DriverCardLog WHERE Driver = ? ORDER BY UniKey DESC LIMIT 1", {db::Value(key)});
    // The comment is built in two parts: each changed field adds its name and "; ", then comes the
    // text the tabs gathered while the card was open. Here "фамилия; логин; " is followed by
    // "новая операция залога 500".
    EXPECT_EQ(log["Comment"].asText(), "фамилия; логин; новая операция залога 500");
    // The list shows 3000 + 500 without being reloaded by the test, and still stands on the edited
    // driver.
    EXPECT_EQ(f->currentValue("ZALOGSUMMA").asCurrency(), db::Currency::FromDouble(3500));

    // The drivers' server's next pass asks for rows changed since its last one.
    db::Call pass("P_Drivers_Actions");
    pass.set("@R", proc::P_Drivers_Actions::ChangedSince)
        .set("@time", db::DateTime::FromCivil(2026, 12, 14, 9, 59));
    db::Recordset changed = DbLink().conn().open(pass);
    ASSERT_TRUE(changed.locate("UniKey", db::Value(key)));
    EXPECT_EQ(changed["JLogin"].asText(), "popov2");
    EXPECT_EQ(changed["FA"].asText(), "Попов-Старший");
}

TEST_P(DriverCardTest, TheRatingTabShowsTheDriversRatingsByRightAndReadOnlyAsTheCard) {
    const long long key = driver("petrov");
    // Opens the card without a list, in the order the card needs: the read-only flag, then the
    // data, then FormShow. The caller owns the card, and the blocks below destroy one before the
    // next opens.
    auto open = [&](bool readOnly) {
        auto c = std::make_unique<TFormDriverCard>();
        c->isReadOnly = readOnly;
        EXPECT_TRUE(c->LoadDriver(key, db::Value()));
        c->FormShow();
        return c;
    };
    {
        auto c = open(false);
        ASSERT_TRUE(c->Pages->isTabVisible(c->Pages->indexOf(c->TabRating)));
        EXPECT_EQ(c->Pages->tabText(c->Pages->indexOf(c->TabRating)), QStringLiteral("Рейтинг"));
        EXPECT_EQ(c->Rating->driverKey, key);
        ASSERT_GT(c->Rating->model->rowCount(), 0);
        EXPECT_EQ(c->Rating->Total->text(), QStringLiteral("7")) << "petrov's Вежливость";
        EXPECT_TRUE(c->Rating->action(QStringLiteral("Update"))->isEnabled());
        EXPECT_TRUE(c->Rating->action(QStringLiteral("Recalc"))->isEnabled());
        c->resize(1100, 650);
        SaveShot(*c, QStringLiteral("driver_card"));
        c->Pages->setCurrentWidget(c->TabRating);
        SaveShot(*c, QStringLiteral("driver_card_rating"));
    }
    {
        auto c = open(true);
        EXPECT_GT(c->Rating->model->rowCount(), 0);
        EXPECT_FALSE(c->Rating->action(QStringLiteral("Update"))->isEnabled());
        EXPECT_FALSE(c->Rating->action(QStringLiteral("Recalc"))->isEnabled());
    }
    // Without the right the tab stays hidden and its list unread.
    admin()->exec("UPDATE ProfileRights SET PValue = 0 WHERE Profile = 1 AND SNameIn = 'D_PageRatings'");
    // The session keeps the user's rights in memory, so the UPDATE above has no effect on new
    // cards until they are loaded again.
    Session().LoadUserRights();
    auto c = open(false);
    EXPECT_FALSE(c->Pages->isTabVisible(c->Pages->indexOf(c->TabRating)));
    EXPECT_EQ(c->Rating->model->rowCount(), 0);
}

TEST_P(DriverCardTest, DismissalFollowsTheSaveAndEndsCallSignsAndTheLine) {
    auto f = list();
    const long long key = driver("popov");
    // This and the next check establish that there is an open call sign and a place in the line to
    // end. Otherwise the zeros after the dismissal would prove nothing.
    ASSERT_EQ(count("TAXI_DR WHERE DRIVER = ? AND DATEOUT IS NULL", {db::Value(key)}), 1);
    ASSERT_EQ(count("DriversPlace WHERE Driver = ? AND isOnline = 1", {db::Value(key)}), 1);
    locate(*f, key);
    card = [&](TFormDriverCard& c) {
        static_cast<QCheckBox*>(c.field("v_state"))->setChecked(true);
        return ok(c);
    };
    script();
    ASSERT_EQ(f->UpDriver(), key);
    EXPECT_EQ(count("DRIVERS WHERE UniKey = ? AND v_state = 1", {db::Value(key)}), 1);
    EXPECT_EQ(count("TAXI_DR WHERE DRIVER = ? AND DATEOUT IS NULL", {db::Value(key)}), 0) << "@R=10 ran";
    EXPECT_EQ(count("DriversPlace WHERE Driver = ? AND isOnline = 1", {db::Value(key)}), 0);
    db::Recordset log = admin()->query(
        "SELECT Comment FROM DriverCardLog WHERE Driver = ? ORDER BY UniKey DESC LIMIT 1", {db::Value(key)});
    // The trailing "; " belongs to the changed field. No tab wrote anything this time, so nothing
    // follows it.
    EXPECT_EQ(log["Comment"].asText(), "увольнение; ");
}

TEST_P(DriverCardTest, ValidationShowsEveryMessageInOneBox) {
    // Makes the licence series and number obligatory, which gives the two middle messages below.
    // It is switched off again before the login check.
    Server().isControlDriverCardNum = true;
    TFormDriverCard c;
    ASSERT_TRUE(c.LoadDriver(driver("sokolov"), db::Value()));
    c.FormShow();
    text(c, "FA", QString());
    text(c, "JPassword2", QStringLiteral("other"));
    // Validate() returns the messages joined together and shows no box itself. The surname message
    // ends in a space and the others in a line break, so the first two share a line.
    EXPECT_EQ(c.Validate(),
              QStringLiteral("Не введена фамилия! Не введена серия водительского удостоверения!\r\n"
                             "Не введен номер водительского удостоверения!\r\nНе верно введен пароль!\r\n"));
    EXPECT_NE(ok(c), QDialog::Accepted);
    // Validate() has run twice by now, once directly and once inside accept(), yet only the
    // refused accept() showed a box.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("Ошибка"));

    // With the rest in order, another driver's login is refused by the duplicate check.
    Server().isControlDriverCardNum = false;
    text(c, "FA", QStringLiteral("Соколов"));
    // Matches the first password again, which still holds what LoadDriver put there, so that only
    // the login is left to complain about.
    text(c, "JPassword2", QStringLiteral("8888"));
    text(c, "JLogin", QStringLiteral("ivanov"));
    EXPECT_TRUE(c.Validate().contains(QStringLiteral("Имя входа ivanov уже есть у водителя (101) Иванов")))
        << c.Validate().toStdString();
    text(c, "JLogin", QStringLiteral("sokolov"));
    // The duplicate check does not count the driver's own stored row, or a card with an unchanged
    // login could not be saved.
    EXPECT_EQ(c.Validate(), QString());
}

TEST_P(DriverCardTest, ACollidingNewCallSignAsksOnceAndACollidingChangeIsRefused) {
    db::SetClock([] { return db::DateTime::FromCivil(2026, 12, 14, 10, 0); });
    const long long key = driver("sokolov"), other = driver("mikhailov");
    TFormDriverCard c;
    ASSERT_TRUE(c.LoadDriver(key, db::Value()));
    c.FormShow();
    // A baseline, because the driver may already have periods. The new one is measured as periods
    // + 1.
    const long long periods = count("TAXI_DR WHERE DRIVER = ?", {db::Value(key)});
    period = [](TFormAddTaxiDR& d) {
        d.TAXINUM->setValue(109);  // Mikhailov's
        d.DATEIN->setDate(QDate(2026, 12, 14));
        d.TIMEIN->setTime(QTime(10, 0));
    };
    script();
    c.NewTaxiNum();
    // The question is answered with the fixture's default reply, and the checks below show what
    // follows from going ahead: one new period here, the other driver's period closed, and the
    // number moved to this driver.
    EXPECT_EQ(ui_.count(QStringLiteral("Все равно создать новый позывной и закрыть существующие ?")), 1);
    EXPECT_EQ(count("TAXI_DR WHERE DRIVER = ?", {db::Value(key)}), periods + 1);
    EXPECT_EQ(count("TAXI_DR WHERE DRIVER = ? AND TAXI = 109 AND DATEOUT IS NULL", {db::Value(other)}), 0)
        << "the colliding period is closed";
    EXPECT_EQ(
        admin()->query("SELECT TaxiNum FROM DRIVERS WHERE UniKey = ?", {db::Value(key)})["TaxiNum"].asInt(),
        109);
    EXPECT_TRUE(c.ActionsLog.contains(QStringLiteral("новый позывной 109")));

    // A new number without collision is written once, not twice.
    period = [](TFormAddTaxiDR& d) {
        d.TAXINUM->setValue(555);
        d.DATEIN->setDate(QDate(2026, 12, 15));
        d.TIMEIN->setTime(QTime(8, 0));
    };
    c.NewTaxiNum();
    EXPECT_EQ(count("TAXI_DR WHERE TAXI = 555"), 1);

    // Changing a period onto a number another driver holds is refused outright.
    ASSERT_TRUE(
        c.Taxi->locate(admin()->query("SELECT UniKey FROM TAXI_DR WHERE TAXI = 555")["UniKey"].asInt()));
    // The question was already asked once for 109, so the refused change is judged by this count
    // staying the same and not by its being zero.
    const long long questions = ui_.count(QStringLiteral("Все равно создать"));
    // Only the number is changed; the dates stay as the dialog opened with them.
    period = [](TFormAddTaxiDR& d) { d.TAXINUM->setValue(110); };  // Novikov's
    c.UpTaxiNum();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Ошибка: ")));
    EXPECT_EQ(ui_.count(QStringLiteral("Все равно создать")), questions);
    EXPECT_EQ(count("TAXI_DR WHERE TAXI = 555"), 1) << "nothing written";

    // Closing: an open period ends now; a closed one only reports.
    c.CloseTaxiNum();
    EXPECT_EQ(count("TAXI_DR WHERE TAXI = 555 AND DATEOUT IS NOT NULL"), 1);
    const long long before = ui_.messages.size();
    // Selects the period again, so that the second close is certain to meet the one that has just
    // been closed.
    c.Taxi->locate(admin()->query("SELECT UniKey FROM TAXI_DR WHERE TAXI = 555")["UniKey"].asInt());
    c.CloseTaxiNum();
    EXPECT_EQ(static_cast<long long>(ui_.messages.size()), before + 1);
    // Only the start of the message is compared, since more text follows it.
    EXPECT_TRUE(ui_.messages.back().text.startsWith(QStringLiteral("Позывной 555 уже закрыт ")));
}

TEST_P(DriverCardTest, ThePeriodDialogRefusesAnEndNotAfterItsStart) {
    // The dialog is never shown: the fields are set and accept() is called directly. The limit is
    // strict: an end at 10:00 for a start at 10:00 is refused, and one minute later, 10:01, is
    // accepted.
    TFormAddTaxiDR d;
    d.TAXINUM->setValue(7);
    d.DATEIN->setDate(QDate(2026, 5, 1));
    d.TIMEIN->setTime(QTime(10, 0));
    d.DATEOUT->setDate(QDate(2026, 5, 1));
    d.TIMEOUT->setTime(QTime(10, 0));
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Дата начала больше даты окончания действия позывного! ")));
    d.TIMEOUT->setTime(QTime(10, 1));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_P(DriverCardTest, BansSetAndClearTheReasonTheServerReads) {
    TFrameDriversBan bans;
    // The key has to be set before InitFrame(), which loads the bans of that driver.
    bans.DriverKey = driver("novikov");
    bans.InitFrame();
    EXPECT_EQ(bans.model->rowCount(), 0);
    bans.BanEnd();
    EXPECT_TRUE(ui_.messages.empty()) << "an empty list asks nothing";
    // Installed only now, because BanBegin is the first call here that opens a dialog, the one
    // asking for the reason.
    script();
    bans.BanBegin();
    ASSERT_EQ(bans.model->rowCount(), 1);
    EXPECT_EQ(admin()
                  ->query("SELECT BanReason FROM DRIVERS WHERE UniKey = ?",
                          {db::Value(bans.DriverKey)})["BanReason"]
                  .asText(),
              "пьян");
    // Ending a ban keeps its row and fills in DateEnd, while the reason in DRIVERS goes back to
    // NULL, not to an empty text.
    bans.BanEnd();
    EXPECT_TRUE(admin()
                    ->query("SELECT BanReason FROM DRIVERS WHERE UniKey = ?",
                            {db::Value(bans.DriverKey)})["BanReason"]
                    .isNull());
    EXPECT_FALSE(bans.valueAt(0, "DateEnd").isNull());

    // A read-only card's bans are shown but cannot be changed.
    TFrameDriversBan ro;
    ro.DriverKey = bans.DriverKey;
    ro.readOnly = true;
    ro.InitFrame();
    EXPECT_FALSE(ro.action(QStringLiteral("BanBegin"))->isEnabled());
    // The action stays visible though disabled.
    EXPECT_TRUE(ro.action(QStringLiteral("BanBegin"))->isVisible());
}

TEST_P(DriverCardTest, SubscribersAreAddedOnce) {
    TFormDriverCard c;
    ASSERT_TRUE(c.LoadDriver(driver("ivanov"), db::Value()));
    c.FormShow();
    EXPECT_EQ(c.Piramide->model->rowCount(), 2);
    const long long popov = driver("popov");
    for (int i = 0; i < 2; ++i) {
        // Answers the picker directly instead of through script(), whose chain would reject a
        // dialog it does not know.
        ui_.dialog = [&](QDialog& d) {
            // The picker: the list of drivers with Popov made current.
            auto* frame = d.findChild<TFrameDrivers*>();
            // The null test comes first, because a dialog without a drivers' list has nothing to
            // search. Such a dialog, or a list without this driver, is cancelled.
            if (!frame || !frame->locate(popov))
                return static_cast<int>(QDialog::Rejected);
            return static_cast<int>(QDialog::Accepted);
        };
        c.AddSubscriber();
    }
    // Two subscribers at the start and the same driver picked twice give three rows, not four: the
    // second pick only brings up the message counted below.
    EXPECT_EQ(c.Piramide->model->rowCount(), 3);
    EXPECT_EQ(ui_.count(QStringLiteral("Выбранный водитель уже является подписчиком !")), 1);
    EXPECT_EQ(c.ActionsLog, QStringLiteral("новый подписчик пирамиды; новый подписчик пирамиды"));
}

// Runs each test once per backend and puts the backend's name in the test name, so that a failure
// shows where it happened. The same parameter chooses the catalogue query in the cancelled-driver
// test.
INSTANTIATE_TEST_SUITE_P(Backends, DriverCardTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
