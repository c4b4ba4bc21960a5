// The client phone directory (card, lists, owners, saved routes), VIP clients, web requests
// and exit types, on both database backends.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <set>

#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/codes/P_WEB.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/phones/offers.h"
#include "desktop/phones/phone_card.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/routes_by_phone.h"
#include "desktop/phones/vip_list.h"
#include "desktop/phones/web_requests.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Drives the phone directory, VIP, web request and exit type windows as an operator would, then
// checks through admin() what they left in the database. Each test runs once per backend named at
// the end of the file. SetUp connects as user 1 and loads references and rights, and a test may
// call open() again to become another user. Windows that would wait for a person are answered by
// the hooks in ui_, which also gathers their messages. A hook runs inside the call that opens the
// window, so it has to be installed before that call.
class PhonesTest : public DesktopTest {
  protected:
    void SetUp() override {
        // The base may skip the test, and a skip there ends just the base's own SetUp. Without the
        // check below, this body would go on to connect.
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        open(1, 1);
        // Set after open(), which loads the server properties and could otherwise replace these
        // values. The two lengths decide the type a new card proposes: three digits, seven digits,
        // or something else.
        Server().NumPhoneDigits = 7;
        Server().NumPhoneDigitsATC = 3;
        Server().isPhoneDontUseMask = true;  // numbers typed as they are
    }
    // Connects and reloads everything that follows the connection, with the rights last. A test
    // that changes user has to do so before it builds a frame, so that the frame sees the new
    // rights.
    void open(long long user, int profile) {
        connectAs(user, profile);
        Refs().LoadServerProperties();
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // The query has to name its number n, because the result is read by that column. The arguments
    // fill the question marks in order.
    long long count(const std::string& sql, std::vector<Value> args = {}) {
        return admin()->query(sql, args)["n"].asInt();
    }
    // Gives 0 for a number that is not in the directory, so tests use 0 for "gone" and a positive
    // key for "still there". A key needed after a deletion has to be read before it.
    long long phoneKey(const std::string& number) {
        db::Recordset r = admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = ?", {Value(number)});
        return r.empty() ? 0 : r["UniKey"].asInt();
    }
    // Answers the next dialogs of type D with `fill`, others with `other` (default Cancel).
    template <class D>
    void onDialog(std::function<int(D&)> fill) {
        // Replaces the whole previous dialog hook. `fill` is copied in, so it outlives this call,
        // while `other` is read through `this` when a window opens and may therefore be set later
        // than the hook.
        ui_.dialog = [this, fill](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return fill(*x);
            return other ? other(d) : int(QDialog::Rejected);
        };
    }
    // OK as the operator presses it: the card's checks, then its write.
    static int ok(FieldCard& c) {
        // Cleared first, so that a refusal reads as 0 and not as the result of an earlier press.
        // This lets a test press OK on the same card twice, first refused and then accepted.
        c.setResult(0);
        c.tryAccept();
        return c.result();
    }
    // Writes the row straight to the table, past the web card's checks. The age is taken off the
    // present time, so 2 * 86400 gives a request two days old. An empty PIN is stored as NULL, and
    // the price is 350.50 as money.
    long long addWebRequest(int state, long long secondsAgo, const std::string& pin = {}) {
        const db::DateTime created{db::Now().secs - secondsAgo};
        return admin()
            ->query(
                "INSERT INTO WEBOrders (Phone, AddressFrom, HouseFrom, AddressTo, WEBState, PIN, Price, "
                "isPredvZakaz, "
                "DateCreate) VALUES ('89161234567', 'Ленина ул.', '5', 'Рыночная ул.', ?, ?, ?, 0, ?) "
                "RETURNING UniKey",
                {Value(state), pin.empty() ? Value() : Value(pin), Value(db::Currency::FromDouble(350.5)),
                 Value(created)})["UniKey"]
            .asInt();
    }
    // Second answer for windows that are not of the type given to onDialog. Left empty, it means
    // such windows are cancelled.
    std::function<int(QDialog&)> other;
};

// ---- the phone card ----

TEST_P(PhonesTest, NewCardGuessesTheTypeFromTheNumberLength) {
    // One number for each length: three digits match NumPhoneDigitsATC and give type 2, seven
    // match NumPhoneDigits and give type 1, and eleven match neither and give type 0.
    struct Case {
        const char* number;
        int type;
    };
    for (const Case& c : {Case{"123", 2}, Case{"5551234", 1}, Case{"89160001122", 0}}) {
        TPhoneRecord rec;
        rec.Phone = QString::fromLatin1(c.number);
        TAddPhoneToBlackList card;
        // The card keeps working with the record behind this pointer, so the record is declared
        // first and outlives the card.
        card.LoadPhoneCard(&rec);
        EXPECT_EQ(card.value("PhoneType").asInt(), c.type) << c.number;
        EXPECT_FALSE(card.tabs()->isTabVisible(card.tabs()->indexOf(card.routes->parentWidget())))
            << "a new number has no routes";
        EXPECT_EQ(card.UpdateDate->text(), QStringLiteral("---"));
    }
}

TEST_P(PhonesTest, OkJoinsItsComplaintsAndWritesNothing) {
    const long long before = count("SELECT COUNT(*) AS n FROM BLACKLIST");
    TPhoneRecord rec;
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    // The ticked box makes the comment compulsory, and the null type adds a complaint of its own.
    // With the number left empty, that breaks three rules at once.
    card.setValue("IsBlackList", Value(true));
    card.setValue("PhoneType", Value());
    EXPECT_EQ(ok(card), 0);
    ASSERT_FALSE(ui_.messages.empty());
    // The complaints come as one message, in the order number, comment, type. An operator sees
    // everything that is missing after a single press.
    EXPECT_EQ(ui_.messages.back().text,
              QStringLiteral("Не введен номер телефона!Не введен комментарий!Не введен тип номера! "));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM BLACKLIST"), before);
    // Clearing the black-list box allows an empty comment.
    card.setValue("IsBlackList", Value(false));
    card.setValue("PhoneType", Value(0));
    card.NUMTEL->SetText(QStringLiteral("89160001122"));
    EXPECT_EQ(ok(card), QDialog::Accepted);
    // The card hands the key of the new row back through the record it was loaded with, and that
    // key finds the row below.
    EXPECT_GT(rec.SaveResult, 0);
    db::Recordset row =
        admin()->query("SELECT Word1, isBlackList FROM BLACKLIST WHERE UniKey = ?", {Value(rec.SaveResult)});
    ASSERT_FALSE(row.empty());
    EXPECT_TRUE(row["Word1"].isNull()) << "an empty code word is stored as NULL";
}

// Follows a number from the card to its owner: AddPhoneCard opens the card, the hook fills it and
// presses OK, and the link to the owner given in the record is written as well.
TEST_P(PhonesTest, AddingBindsTheNewNumberToItsOwner) {
    bool robotTicked = false;
    onDialog<TAddPhoneToBlackList>([&](TAddPhoneToBlackList& c) {
        // The box is found by its caption. A changed caption would leave robotTicked false and
        // fail the check further down.
        for (QCheckBox* box : c.findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("можно использовать голосовой робот"))
                robotTicked = box->isChecked();
        c.NUMTEL->SetText(QStringLiteral("89160009988"));
        return ok(c);
    });
    TPhoneRecord rec;
    rec.OwnerKind = QStringLiteral("User");
    // The kind and the key together name the owner. Kind "User" with key 2 should give one
    // PhoneUsers row and put that user's full name in the number's ClientNames.
    rec.OwnerKey = 2;
    EXPECT_TRUE(AddPhoneCard(rec));
    const long long key = phoneKey("89160009988");
    ASSERT_GT(key, 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneUsers WHERE UserKey = 2 AND PhoneKey = ?", {Value(key)}),
              1);
    EXPECT_EQ(admin()
                  ->query("SELECT ClientNames FROM BLACKLIST WHERE UniKey = ?", {Value(key)})["ClientNames"]
                  .asText(),
              "Петрова Анна Сергеевна");
    // Creating the number already counts as a change, so its history starts with one row.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneChangeLog WHERE PhoneKey = ?", {Value(key)}), 1);
    // A new number starts with the voice robot allowed, and is stored so.
    EXPECT_TRUE(robotTicked);
    EXPECT_TRUE(
        admin()
            ->query("SELECT isAudioRobotEnabled AS r FROM BLACKLIST WHERE UniKey = ?", {Value(key)})["r"]
            .asBool());
}

// Adding a known number makes no second entry. Without an owner it is just reported; with one, the
// operator is asked whether to link the existing number.
TEST_P(PhonesTest, AddingANumberThatExistsReportsOrOffersTheLink) {
    const long long existing = phoneKey("89161234567");
    ASSERT_GT(existing, 0);
    onDialog<TAddPhoneToBlackList>([](TAddPhoneToBlackList& c) {
        c.NUMTEL->SetText(QStringLiteral("89161234567"));
        return ok(c);
    });
    struct Case {
        const char* kind;
        int answer;
        bool result;
        long long links;
    };
    // The order matters, because the cases share one database and a link stays once made. The case
    // that links comes last, so the two before it can still expect 0 links. An empty kind gives
    // false even when the answer is Yes, as there is nothing to link to.
    for (const Case& c :
         {Case{"", Ui::Yes, false, 0}, Case{"LP", Ui::No, false, 0}, Case{"LP", Ui::Yes, true, 1}}) {
        // Cleared for each case, so that back() below is a message of this case and not of the one
        // before.
        ui_.messages.clear();
        ui_.answer = [&](const QString&, const QString&) { return c.answer; };
        TPhoneRecord rec;
        rec.OwnerKind = QString::fromLatin1(c.kind);
        rec.OwnerKey = 1;
        EXPECT_EQ(AddPhoneCard(rec), c.result) << c.kind << c.answer;
        ASSERT_FALSE(ui_.messages.empty());
        EXPECT_TRUE(ui_.messages.back().text.startsWith(
            QStringLiteral("Данный номер уже занесен в телефонный справочник.")));
        // The question about linking has to appear exactly when there is an owner: both sides are
        // true for the empty kind and both false for "LP".
        EXPECT_EQ(std::string(c.kind).empty(),
                  !ui_.messages.back().text.contains(QStringLiteral("\n\rСделать привязку")));
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneLegalPersons WHERE PhoneKey = ?", {Value(existing)}),
                  c.links);
    }
}

TEST_P(PhonesTest, AFailedOwnerLinkIsReportedAndTheOpenerAnswersFalse) {
    onDialog<TAddPhoneToBlackList>([](TAddPhoneToBlackList& c) {
        c.NUMTEL->SetText(QStringLiteral("89160004455"));
        return ok(c);
    });
    TPhoneRecord rec;
    rec.OwnerKind = QStringLiteral("Driver");
    // The card itself is accepted, so the failure comes from the linking step alone. AddPhoneCard
    // then answers false, although the operator pressed OK and the card agreed.
    rec.OwnerKey = 987654;  // no such driver
    EXPECT_FALSE(AddPhoneCard(rec));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не удалось привязать номер к владельцу")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneDrivers WHERE DriverKey = 987654"), 0);
}

// Edits a number twice through EditPhoneCard. The first edit succeeds and is written to the
// history; during the second, the row disappears under the open card.
TEST_P(PhonesTest, EditingKeepsAHistoryAndARemovedNumberFails) {
    const long long key = phoneKey("89161234567");
    onDialog<TAddPhoneToBlackList>([](TAddPhoneToBlackList& c) {
        // An existing number cannot be retyped in its card. The other fields stay open to change.
        EXPECT_TRUE(c.NUMTEL->isReadOnly());
        EXPECT_TRUE(c.windowTitle().startsWith(QStringLiteral("Редактирование")));
        EXPECT_GE(c.routes->model->rowCount(), 2) << "the demo client's saved routes";
        c.setValue("IsBlackList", Value(true));
        c.setValue("BlackListComment", Value("хамит"));
        return ok(c);
    });
    TPhoneRecord rec;
    // Records and frames hold 32-bit keys, while the helpers here return 64-bit ones, hence the
    // casts throughout.
    rec.PhoneKey = static_cast<std::int32_t>(key);
    rec.Phone = QStringLiteral("89161234567");
    EXPECT_TRUE(EditPhoneCard(rec));
    EXPECT_TRUE(rec.isBlackList);
    EXPECT_FALSE(rec.StreetFrom.isEmpty()) << "the chosen route comes back with the record";
    db::Recordset log = admin()->query("SELECT Changes FROM PhoneChangeLog WHERE PhoneKey = ?", {Value(key)});
    ASSERT_EQ(log.recordCount(), 1u);
    // The history keeps text that names the field with its old and new value, so one edit of two
    // fields still gives a single row.
    EXPECT_NE(log["Changes"].asText().find("Черный список: нет -> да"), std::string::npos);
    EXPECT_EQ(admin()
                  ->query("SELECT isBlackList FROM BLACKLIST WHERE UniKey = ?", {Value(key)})["isBlackList"]
                  .asInt(),
              1);

    // The number goes while the card is open: the change fails and says so.
    onDialog<TAddPhoneToBlackList>([&](TAddPhoneToBlackList& c) {
        // Deleted inside the hook, after the card has loaded and before OK. This is the one moment
        // at which the card still looks valid but its update has no row to change.
        admin()->exec("DELETE FROM BLACKLIST WHERE UniKey = ?", {Value(key)});
        return ok(c);
    });
    ui_.messages.clear();
    EXPECT_FALSE(EditPhoneCard(rec));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не удалось внести изменения")));
    TPhoneRecord none;
    EXPECT_FALSE(EditPhoneCard(none)) << "no phone key, no card";
}

TEST_P(PhonesTest, AReadOnlyCardShowsEverythingButCannotSave) {
    TPhoneRecord rec;
    rec.PhoneKey = static_cast<std::int32_t>(phoneKey("5551234"));
    rec.isReadOnly = true;
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    EXPECT_FALSE(card.okButton()->isEnabled());
    EXPECT_FALSE(card.GenerateButton->isEnabled());
    EXPECT_TRUE(card.value("IsBlackList").asBool());
    EXPECT_EQ(card.value("BlackListComment").asText(), "ложные вызовы");
    EXPECT_EQ(card.QPhoneChangeLog->model->rowCount(), 2);
    EXPECT_FALSE(card.routes->action(QStringLiteral("New"))->isVisible());
    // ok() goes past the disabled button and calls the card's accept step directly. A result of 0
    // shows that the step itself refuses, so a shortcut or another caller cannot save either.
    EXPECT_EQ(ok(card), 0);
}

TEST_P(PhonesTest, TheCodeWordIsMadeByTheDatabaseAndReplacedOnlyWhenAsked) {
    TPhoneRecord rec;
    rec.PhoneKey = static_cast<std::int32_t>(phoneKey("89161234567"));
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    ASSERT_EQ(card.value("Word1").asText(), "ромашка");
    // The answer No has to leave the existing word alone. The question is put because the card
    // already holds a word.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    card.GenerateWord();
    EXPECT_EQ(card.value("Word1").asText(), "ромашка");
    EXPECT_TRUE(ui_.saw(QStringLiteral("Кодовое слово уже есть, заменить на новое?")));
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    // Gathers five words of six digits each. At least four must differ, so one chance repeat is
    // tolerated, while a source that gives a constant or a short cycle fails.
    std::set<std::string> words;
    for (int i = 0; i < 5; ++i) {
        card.GenerateWord();
        const std::string w = card.value("Word1").asText();
        EXPECT_EQ(w.size(), 6u);
        EXPECT_EQ(w.find_first_not_of("0123456789"), std::string::npos) << w;
        words.insert(w);
    }
    EXPECT_GE(words.size(), 4u) << "words repeat: the source is not random";
}

// ---- the lists ----

TEST_P(PhonesTest, OwnersListsShowTheirNumbersAndUnbindKeepsThem) {
    // Looked up by name, so the test does not depend on the order in which the demo data was
    // written.
    const long long lp =
        admin()->query("SELECT UniKey FROM LegalPerson WHERE OrgName = 'ЗАО \"Завод\"'")["UniKey"].asInt();
    TFramePhoneList f;
    // The owner is set before InitFrame, which fills the list and sets up the actions from it.
    f.ownerKind = QStringLiteral("LP");
    f.ownerKey = static_cast<std::int32_t>(lp);
    bool told = false;
    int tellings = 0;
    f.onChanged = [&] {
        told = true;
        ++tellings;
    };
    f.InitFrame(false);
    ASSERT_EQ(f.model->rowCount(), 1);
    EXPECT_EQ(f.currentValue("NUMTEL").asText(), "4957654321");
    EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Всего: 1"));
    EXPECT_TRUE(f.action(QStringLiteral("UnLink"))->isEnabled());
    // Works on the current row, here the single one. It removes the link and refreshes the list
    // but leaves the number itself, which other owners may share.
    f.UnLink();
    EXPECT_EQ(f.model->rowCount(), 0);
    EXPECT_GT(phoneKey("4957654321"), 0) << "the number stays in the directory";
    EXPECT_TRUE(told);
    // The host is told once for one change. A second call would make it refresh twice.
    EXPECT_EQ(tellings, 1);
}

TEST_P(PhonesTest, ActionsFollowOwnerAndReadOnly) {
    struct Case {
        const char* kind;
        bool readOnly;
        bool write, unlink, makeMain;
    };
    // Without an owner the list can write, but has nothing to unlink and no main number to choose.
    // A read-only driver list loses writing and unlinking yet keeps MakeAsMain; a writable one has
    // all of them.
    for (const Case& c : {Case{"", false, true, false, false}, Case{"Driver", true, false, false, true},
                          Case{"Driver", false, true, true, true}}) {
        TFramePhoneList f;
        f.ownerKind = QString::fromLatin1(c.kind);
        f.ownerKey = 1;
        f.readOnly = c.readOnly;
        f.InitFrame(false);
        for (const char* a : {"Add", "Up", "Del"})
            EXPECT_EQ(f.action(QLatin1String(a))->isEnabled(), c.write) << c.kind << a;
        EXPECT_EQ(f.action(QStringLiteral("UnLink"))->isEnabled(), c.unlink) << c.kind;
        EXPECT_EQ(f.action(QStringLiteral("MakeAsMain"))->isEnabled(), c.makeMain) << c.kind;
    }
}

// Gives a driver a second number, makes it the main one, then checks the picker with two numbers,
// with one and with none.
TEST_P(PhonesTest, ADriverHasOneMainNumberAndTheDriverPhonePicker) {
    // A driver with one number in the directory.
    const long long driver =
        admin()
            ->query(
                "SELECT DriverKey AS d FROM PhoneDrivers GROUP BY DriverKey HAVING COUNT(*) = 1 "
                "ORDER BY DriverKey LIMIT 1")["d"]
            .asInt();
    ASSERT_GT(driver, 0);
    // A second number of the driver.
    admin()->exec("INSERT INTO BLACKLIST (NUMTEL, PhoneType) VALUES ('89169990000', 0)");
    admin()->exec("INSERT INTO PhoneDrivers (DriverKey, PhoneKey) VALUES (?, ?)",
                  {Value(driver), Value(phoneKey("89169990000"))});
    TFramePhoneList f;
    f.ownerKind = QStringLiteral("Driver");
    f.ownerKey = static_cast<std::int32_t>(driver);
    f.InitFrame(false);
    ASSERT_EQ(f.model->rowCount(), 2);
    // MakeAsMain acts on the current row, so the new number has to be chosen first.
    f.locate(phoneKey("89169990000"));
    f.MakeAsMain();
    // Two counts are needed. This one proves that the driver has a single main number, and the
    // next that it is the chosen one; either alone would pass with the wrong number marked or with
    // two marked.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneDrivers WHERE DriverKey = ? AND isMainDriver = 1",
                    {Value(driver)}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM PhoneDrivers WHERE PhoneKey = ? AND isMainDriver = 1",
                    {Value(phoneKey("89169990000"))}),
              1);

    // Several numbers open the picker; one gives it without a window; none gives nothing.
    int windows = 0;
    // Accepts the picker without touching its rows, so a non-empty answer means that it opens with
    // a number already chosen.
    ui_.dialog = [&](QDialog& d) {
        ++windows;
        d.accept();
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(PickDriverPhone(static_cast<std::int32_t>(driver)).isEmpty());
    EXPECT_EQ(windows, 1);
    // Removes the link and leaves the number, which brings the driver back to one number. The
    // window count must then stay at 1.
    admin()->exec("DELETE FROM PhoneDrivers WHERE PhoneKey = ?", {Value(phoneKey("89169990000"))});
    const QString one = PickDriverPhone(static_cast<std::int32_t>(driver));
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(windows, 1) << "one number needs no window";
    EXPECT_TRUE(PickDriverPhone(987654).isEmpty());
}

TEST_P(PhonesTest, DeletingANumberAnotherUserDeletedIsReported) {
    TFramePhoneList f;
    f.InitFrame(false);
    ASSERT_TRUE(f.locate(phoneKey("7770011")));
    // Kept before the row goes, because phoneKey() would give 0 afterwards. The list still shows
    // the number when Del runs, as another operator's stale list would.
    const long long key = f.currentKey();
    admin()->exec("DELETE FROM BLACKLIST WHERE UniKey = ?", {Value(key)});
    f.Del();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Указанный номер в черном списке отсутствет")));
    // The list is read again even though the deletion found nothing, so the stale row leaves the
    // screen.
    EXPECT_FALSE(f.locate(key));
    // A number with owners goes with its links.
    ASSERT_TRUE(f.locate(phoneKey("89267770011")));
    f.Del();
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM PhoneVIPs WHERE PhoneKey = ?", {Value(phoneKey("89267770011"))}), 0);
    EXPECT_EQ(phoneKey("89267770011"), 0);
}

// Each click on the same heading moves one step on: rising, falling, then no order at all. The
// order is checked in the text of the query, where the clause has to come last.
TEST_P(PhonesTest, ThreeTitleClicksSortUpDownAndOff) {
    TFramePhoneList f;
    f.InitFrame(false);
    const int col = 2;  // NUMTEL
    f.titleClicked(col);
    EXPECT_TRUE(f.selectOrder().endsWith(QStringLiteral(" ORDER BY NUMTEL ASC")));
    f.titleClicked(col);
    EXPECT_TRUE(f.selectOrder().endsWith(QStringLiteral(" ORDER BY NUMTEL DESC")));
    // The third click removes the whole clause instead of leaving an empty one, and the list must
    // still load afterwards.
    f.titleClicked(col);
    EXPECT_FALSE(f.selectOrder().contains(QStringLiteral("ORDER BY")));
    EXPECT_GT(f.model->rowCount(), 5);
}

// ---- saved routes ----

TEST_P(PhonesTest, RoutesAreKeptWithZeroCoordinatesAsNull) {
    TFrameRoutesByPhone none;
    // Key 0 stands for a number that is not saved yet. The list opens empty and does not fail.
    none.InitFrame(false, 0, QString());
    EXPECT_EQ(none.model->rowCount(), 0);

    const long long key = phoneKey("89035550101");
    TFrameRoutesByPhone f;
    f.InitFrame(false, static_cast<std::int32_t>(key), QStringLiteral("89035550101"));
    ASSERT_EQ(f.model->rowCount(), 0);
    onDialog<TFormAddRouteByPhone>([](TFormAddRouteByPhone& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("маршрут 89035550101"));
        // Tries to close the dialog as OK would. The refusal leaves the result at 0 and the dialog
        // usable, so the same hook can go on and fill it.
        d.done(QDialog::Accepted);  // no street: refused, stays open
        EXPECT_EQ(d.result(), 0);
        d.From.Street->setText(QStringLiteral("Садовая ул."));
        // One coordinate is typed with a comma and the other with a point, as both are accepted.
        // "55,750000" has to arrive in the database as 55.75.
        d.From.Lat->setText(QStringLiteral("55,750000"));
        d.From.Lon->setText(QStringLiteral("37.610000"));
        // The frame takes the hook's return value as the dialog's answer, so done() need not be
        // called again.
        return int(QDialog::Accepted);
    });
    f.New();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введено название улицы!")));
    ASSERT_EQ(f.model->rowCount(), 1);
    db::Recordset r = admin()->query("SELECT * FROM ROUTES_BY_PHONE WHERE PhoneKey = ?", {Value(key)});
    EXPECT_DOUBLE_EQ(r["LatFrom"].asDouble(), 55.75);
    // The destination was left blank. NULL keeps "unknown" apart from a real point at zero
    // latitude and longitude, and empty texts such as the house are stored the same way.
    EXPECT_TRUE(r["LatTo"].isNull());
    EXPECT_TRUE(r["HouseFrom"].isNull());
    EXPECT_TRUE(r["GeoRegionFrom"].isNull());

    // Change keeps what the dialog was filled with.
    onDialog<TFormAddRouteByPhone>([](TFormAddRouteByPhone& d) {
        EXPECT_EQ(d.From.Street->text(), QStringLiteral("Садовая ул."));
        d.To.Street->setText(QStringLiteral("Вокзал"));
        return int(QDialog::Accepted);
    });
    // Opens the same dialog on the current route. The saved street is checked before the
    // destination is added, so a dialog that opened blank would fail here and not wipe the route
    // unnoticed.
    f.Update();
    EXPECT_EQ(admin()
                  ->query("SELECT StreetTo FROM ROUTES_BY_PHONE WHERE PhoneKey = ?", {Value(key)})["StreetTo"]
                  .asText(),
              "Вокзал");
    f.Delete();
    EXPECT_EQ(f.model->rowCount(), 0);

    // Read-only: no writing actions, and a double click without a host's handler does nothing.
    TFrameRoutesByPhone ro;
    ro.InitFrame(true, static_cast<std::int32_t>(phoneKey("89161234567")), QString());
    EXPECT_FALSE(ro.action(QStringLiteral("New"))->isVisible());
    int shown = 0;
    ui_.dialog = [&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    };
    // The signal is sent by hand in place of a mouse. The demo client has saved routes, so row 0
    // exists.
    emit ro.MainGrid->doubleClicked(ro.model->index(0, 0));
    EXPECT_EQ(shown, 0);
    int picked = 0;
    // With a handler set, a double click becomes a choice for the host, even in a read-only list.
    // One click must give one call.
    ro.onPick = [&](TFrameRoutesByPhone&) { ++picked; };
    emit ro.MainGrid->doubleClicked(ro.model->index(0, 0));
    EXPECT_EQ(picked, 1);
}

// ---- VIP clients ----

TEST_P(PhonesTest, VipListShowsTheClientsNumbersAndDeletesAClient) {
    TFrameVIP f;
    f.InitFrame();
    ASSERT_TRUE(f.locate(admin()->query("SELECT UniKey FROM VIP WHERE NUM = 'V-002'")["UniKey"].asInt()));
    // The client's numbers are shown as one text in a single column, joined by a comma and a
    // space.
    EXPECT_EQ(f.currentValue("PhoneList").asText(), "7770011, 89267770011");
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    f.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Вы действительно хотите удалить клиента №V-002 ?")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM VIP WHERE NUM = 'V-002'"), 0);
    EXPECT_GT(phoneKey("89267770011"), 0) << "the numbers stay in the directory";
    // The number had its owner's name from this client. Once the client is deleted the name has to
    // go too, or the directory would still show an owner that no longer exists.
    EXPECT_EQ(admin()
                  ->query("SELECT ClientNames FROM BLACKLIST WHERE NUMTEL = '89267770011'")["ClientNames"]
                  .asText(),
              "");
    // The client of a linked number is found by the order card.
    EXPECT_GT(FindVIPByPhone(QStringLiteral("89035550101")), 0);
}

TEST_P(PhonesTest, OperatorsCannotDeleteVipClients) {
    // Done before the frame is built, since open() reloads the rights by which the frame enables
    // its actions.
    open(2, 2);
    TFrameVIP f;
    f.InitFrame();
    EXPECT_TRUE(f.action(QStringLiteral("Delete"))->isVisible());
    EXPECT_FALSE(f.action(QStringLiteral("Delete"))->isEnabled());
    const long long before = count("SELECT COUNT(*) AS n FROM VIP");
    // Called directly, past the disabled action. The unchanged count shows that nothing is deleted
    // even if the method is reached some other way.
    f.Delete();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM VIP"), before);
}

// ---- web requests ----

TEST_P(PhonesTest, WebPeriodsShowTheLastDayAndTheRecycleBin) {
    // Three ages around the one-day limit: 10 seconds and one hour fall inside it, two days falls
    // outside. The one-hour request is in the bin, so it must show in both periods.
    const long long fresh = addWebRequest(kWebStateWaiting, 10);
    const long long old = addWebRequest(kWebStateWaiting, 2 * 86400);
    const long long binned = addWebRequest(kWebStateRecycleBin, 3600);
    TFrameWEB f;
    f.InitFrame();
    EXPECT_TRUE(f.action(QStringLiteral("All"))->isChecked());
    EXPECT_TRUE(f.locate(fresh));
    EXPECT_TRUE(f.locate(binned));
    EXPECT_FALSE(f.locate(old));
    f.runPeriod(QStringLiteral("Recycle"));
    EXPECT_TRUE(f.locate(binned));
    EXPECT_FALSE(f.locate(fresh));
    // Goes through each row, since the demo data may hold requests of its own besides the three
    // added here.
    for (int r = 0; r < f.model->rowCount(); ++r)
        EXPECT_EQ(f.valueAt(r, "WEBState").asInt(), kWebStateRecycleBin);
}

TEST_P(PhonesTest, ANewWebStateTakesAKeyPastTheFixedOnes) {
    // The states 7 to 11 are written with their keys; the next row must not collide.
    const long long key =
        admin()
            ->query("INSERT INTO WebState (WebStateName) VALUES ('Проверка') RETURNING UniKey")["UniKey"]
            .asInt();
    EXPECT_GT(key, 11);
    // All five fixed rows are still there, so the new state was added beside them and replaced
    // none.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM WebState WHERE UniKey BETWEEN 7 AND 11"), 5);
}

TEST_P(PhonesTest, AWaitingRequestIsHighlightedOnceItHasWaited) {
    // The limit is in seconds: a request 60 seconds old is past it and one 5 seconds old is not.
    // That leaves the young one about 25 seconds before a slow run could colour it.
    Local().SMSNewInColorAfter = 30;
    const long long waiting = addWebRequest(kWebStateWaiting, 60);
    const long long young = addWebRequest(kWebStateWaiting, 5);
    TFrameWEB f;
    f.InitFrame();
    // Moves the list to the request first and then reads the colour of that row, so the result
    // does not depend on how the list is sorted.
    auto background = [&](long long key) {
        f.locate(key);
        return f.model->data(f.model->index(f.MainGrid->currentIndex().row(), 2), Qt::BackgroundRole);
    };
    // Checked before the brush is taken out, because an empty value would turn into a default
    // brush and give a misleading colour.
    ASSERT_TRUE(background(waiting).isValid());
    EXPECT_EQ(background(waiting).value<QBrush>().color(), ColorFromNumber(12498943));
    EXPECT_FALSE(background(young).isValid());
}

// The web states are shared with the drivers' server, whose orders read 6 as cancelled; a
// request in state 6 waits for an operator and reads so in the list and in its card.
TEST_P(PhonesTest, AWaitingRequestReadsAsWaitingWhereverTheOperatorSeesIt) {
    const long long key = addWebRequest(kWebStateWaiting, 10);
    const QString waiting = QStringLiteral("Ожидает обработки");
    TFrameWEB f;
    f.InitFrame();
    ASSERT_TRUE(f.locate(key));
    // The column is found by its heading, so reordering the columns does not break the test. It
    // stays -1 if the heading is missing, which stops the test below.
    int column = -1;
    for (int c = 0; c < f.model->columnCount(); ++c)
        if (f.model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Состояние"))
            column = c;
    ASSERT_GE(column, 0);
    EXPECT_EQ(
        f.model->data(f.model->index(f.MainGrid->currentIndex().row(), column), Qt::DisplayRole).toString(),
        waiting);
    bool offered = false;
    // Column, key and text have to match in the same entry. The right text under another state's
    // key would filter the wrong requests.
    for (const auto& v : f.filterValues)
        offered = offered ||
                  (v.column == QStringLiteral("WEBState") && v.key == kWebStateWaiting && v.text == waiting);
    EXPECT_TRUE(offered) << "the filter's choice of states";
    TFormAddWEB card(static_cast<std::int32_t>(key), false);
    EXPECT_EQ(static_cast<QComboBox*>(card.control("WEBState"))->currentText(), waiting);
    // The order states still tell the drivers' server's clients what 6 means to them.
    db::Recordset states = DbLink().conn().open(db::Call("P_WEB").set("@R", proc::P_WEB::States));
    ASSERT_TRUE(states.locate("UniKey", Value(kWebStateWaiting)));
    EXPECT_EQ(states["WEBStateName"].asText(), "Заказ отменён");
}

TEST_P(PhonesTest, ARequestHeldByAnotherOperatorDoesNotOpen) {
    const long long key = addWebRequest(kWebStateWaiting, 10);
    // Takes or releases the lock in the name of user 2, while the session under test is user 1. To
    // OpenWebRequest the request therefore looks open at another desk.
    auto lock = [&](int on) {
        db::Call c("P_WEB");
        c.set("@R", proc::P_WEB::Lock)
            .set("@isLocked", on)
            .set("@UniKey", key)
            .set("@CurrentUserUniKey", 2)
            .out("@ret");
        admin()->execute(c);
    };
    lock(1);
    int cards = 0;
    ui_.dialog = [&](QDialog&) {
        ++cards;
        return int(QDialog::Rejected);
    };
    // OpenWebRequest gives false both for a held request and for a cancelled card. The count of
    // cards tells the two apart: 0 while it is held, 1 once it is free.
    EXPECT_FALSE(OpenWebRequest(static_cast<std::int32_t>(key), false));
    EXPECT_EQ(cards, 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Заказ открыт другим сотрудником")));
    lock(0);
    EXPECT_FALSE(OpenWebRequest(static_cast<std::int32_t>(key), false)) << "Cancel";
    EXPECT_EQ(cards, 1);
    // Cancelling has to release the lock as well, or the request would stay closed to the other
    // operators.
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM SoftLocks WHERE Subject = 'WEB' AND SubjectKey = ?", {Value(key)}),
        0)
        << "the card's lock goes with the card";
}

TEST_P(PhonesTest, TheCardSavesTheOperatorsCorrections) {
    const long long key = addWebRequest(kWebStateWaiting, 10);
    TFormAddWEB card(static_cast<std::int32_t>(key), false);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("WEB ") + QString::number(key));
    EXPECT_EQ(card.PhoneLabel->text(), QStringLiteral("есть в справочнике"));
    // Two required fields are emptied, so the refusal has to name both in one message, the phone
    // first.
    card.setValue("AddressFrom", Value(std::string()));
    card.Phone->SetText(QString());
    EXPECT_EQ(ok(card), 0);
    EXPECT_EQ(ui_.messages.back().text, QStringLiteral("Не введен номер телефона!Не введен адрес откуда"));
    card.Phone->SetText(QStringLiteral("5551234"));
    // Qt sends textEdited for typing and not for text set by code, so the test sends it itself.
    // The label beside the phone is looked up again in answer to it.
    emit card.Phone->textEdited(card.Phone->text());
    EXPECT_EQ(card.PhoneLabel->text(), QStringLiteral("Телефон в черном списке"));
    card.setValue("AddressFrom", Value("Садовая ул."));
    card.setValue("Price", Value(db::Currency::FromDouble(410.25)));
    EXPECT_EQ(ok(card), QDialog::Accepted);
    db::Recordset r = admin()->query(
        "SELECT Phone, AddressFrom, Price, PhoneKey FROM WEBOrders WHERE UniKey = ?", {Value(key)});
    EXPECT_EQ(r["Phone"].asText(), "5551234");
    EXPECT_EQ(r["AddressFrom"].asText(), "Садовая ул.");
    EXPECT_EQ(r["Price"].asCurrency(), db::Currency::FromDouble(410.25));
    // The link to the directory follows the corrected number. Keeping the old key would tie the
    // request to the previous caller.
    EXPECT_EQ(r["PhoneKey"].asInt(), phoneKey("5551234"));
}

// Takes a request all the way to an order. The web card opens the order card from inside its own
// hook, so two windows are answered one within the other.
TEST_P(PhonesTest, ARequestBecomesAnOrderWithItsPriceAsMoney) {
    const long long key = addWebRequest(kWebStateWaiting, 10, "123456");
    // The PIN is used already: it is unknown to the request, which goes on without it.
    admin()->exec("UPDATE PackCodes SET isUsed = 1 WHERE Code = '123456'");
    Local().HowGetZoneByHouse = 1;
    int cards = 0;
    // Plays the order card, which opens while ToOrder is still running. It checks the price
    // carried over, then triggers findTaxi, the action that saves the order and closes the card.
    other = [&](QDialog& d) {
        auto* c = qobject_cast<TFormAddZakaz*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        ++cards;
        EXPECT_EQ(Held(*c).PRICE, db::Currency::FromDouble(350.5))
            << "the price is money, not ten-thousandths";
        // Cleared so that the value returned below comes from the action and not from before it.
        c->setResult(0);
        c->action(QStringLiteral("findTaxi"))->trigger();
        return c->result();
    };
    // Written out in place of onDialog, but with the same split: the web card is handled here, and
    // the order card that it opens comes back through this hook and goes on to `other`.
    ui_.dialog = [&](QDialog& d) {
        if (auto* w = qobject_cast<TFormAddWEB*>(&d)) {
            EXPECT_TRUE(w->ToOrderButton->isEnabled());
            EXPECT_TRUE(w->ToOrder());
            return w->result();
        }
        return other(d);
    };
    EXPECT_TRUE(OpenWebRequest(static_cast<std::int32_t>(key), false));
    EXPECT_EQ(cards, 1);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Введенный PIN код не существует!")));
    db::Recordset w =
        admin()->query("SELECT Zakaz, WEBState, LinkUser FROM WEBOrders WHERE UniKey = ?", {Value(key)});
    const long long order = w["Zakaz"].asInt();
    ASSERT_GT(order, 0);
    // The request leaves the waiting state, keeps the key of its order and records the session's
    // user, number 1, as the one who handled it.
    EXPECT_EQ(w["WEBState"].asInt(), 7);
    EXPECT_EQ(w["LinkUser"].asInt(), 1);
    const std::optional<TZakazRecord> rec = LoadZakaz(static_cast<std::int32_t>(order));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->PRICE, db::Currency::FromDouble(350.5));
    EXPECT_EQ(rec->ModuleType, 3);
    // The used PIN was refused, so the order carries 0 and not a key of the code.
    EXPECT_EQ(rec->PIN, 0);

    // A request with an order cannot make a second one; the lock is gone after the card.
    TFormAddWEB again(static_cast<std::int32_t>(key), false);
    EXPECT_FALSE(again.ToOrderButton->isEnabled());
    // Called directly although the button is disabled. The card count stays at 1, so no second
    // order card was opened.
    EXPECT_FALSE(again.ToOrder());
    EXPECT_EQ(cards, 1);
    // This holds while the second card still exists: building the card directly takes no lock.
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM SoftLocks WHERE Subject = 'WEB' AND SubjectKey = ?", {Value(key)}),
        0);
}

TEST_P(PhonesTest, AValidPinTakesItsContractAndRefusingBinsTheRequest) {
    db::Call c("P_PackCodes");
    // The check answers through its output values: the key of the code and its contract. A null
    // key means that the code cannot be used.
    c.set("@R", proc::P_PackCodes::WebCheck).set("@Code", "234567").out("@UniKey").out("@Contract");
    DbLink().conn().execute(c);
    EXPECT_FALSE(c.get("@UniKey").isNull());
    EXPECT_GT(c.get("@Contract").asInt(), 0);
    admin()->exec("UPDATE PackCodes SET CodeEnabled = 0 WHERE Code = '234567'");
    // The same call is run again after the code is blocked, and its outputs are overwritten with
    // the new answer.
    DbLink().conn().execute(c);
    EXPECT_TRUE(c.get("@UniKey").isNull()) << "a blocked PIN is unknown";

    const long long key = addWebRequest(kWebStateWaiting, 10);
    TFrameWEB f;
    f.InitFrame();
    ASSERT_TRUE(f.locate(key));
    // Acts on the current row, so the request has to be located first. Refusing deletes nothing:
    // the row moves to the bin state and is marked as rejected.
    f.Refuse();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Отказать и переместить WEB заказ в корзину?")));
    db::Recordset r =
        admin()->query("SELECT WEBState, isReject FROM WEBOrders WHERE UniKey = ?", {Value(key)});
    EXPECT_EQ(r["WEBState"].asInt(), kWebStateRecycleBin);
    EXPECT_EQ(r["isReject"].asInt(), 1);
    // A refused request is not refused again.
    ui_.messages.clear();
    ASSERT_TRUE(f.locate(key));
    f.Refuse();
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_P(PhonesTest, AReadOnlyWebCardSavesNothing) {
    // This request comes from the demo data and has a PIN, an advance order mark and chosen car
    // requirements, which the requests added by addWebRequest lack.
    const long long key =
        admin()->query("SELECT UniKey FROM WEBOrders WHERE PIN = '123456'")["UniKey"].asInt();
    TFormAddWEB card(static_cast<std::int32_t>(key), true);
    EXPECT_FALSE(card.okButton()->isEnabled());
    EXPECT_FALSE(card.ToOrderButton->isEnabled());
    EXPECT_FALSE(card.RecycleButton->isEnabled());
    EXPECT_EQ(card.PINLabel->text(), QStringLiteral("PIN: 123456"));
    EXPECT_TRUE(card.value("isPredvZakaz").asBool());
    bool seat = false;
    for (const TCarRequirement& r : card.requirements)
        seat = seat || (r.isSelected && r.RequireName == QStringLiteral("Детское кресло"));
    EXPECT_TRUE(seat);
    // A range requirement is marked with the small list's range picture, the others with none.
    ASSERT_EQ(card.Requirements->rowCount(), static_cast<int>(card.requirements.size()));
    bool range = false;
    for (std::size_t i = 0; i < card.requirements.size(); ++i) {
        const QIcon icon = card.Requirements->item(static_cast<int>(i), 1)->icon();
        range = range || card.requirements[i].isRangeValue;
        if (card.requirements[i].isRangeValue)
            EXPECT_EQ(icon.pixmap(16, 16).toImage(), ImageList1().Picture(129).toImage()) << i;
        else
            EXPECT_TRUE(icon.isNull()) << i;
    }
    EXPECT_TRUE(range) << "the demo has a range requirement";
}

// ---- exit types ----

TEST_P(PhonesTest, ExitTypePickerOfFailedExitsIsReadOnlyWithPictures) {
    TFrameZakazExitType f;
    f.readOnly = true;
    // The second argument narrows the list to the exit types marked as errors, which the loop
    // confirms row by row. readOnly is set before it, so that the actions are set up to match.
    f.InitFrame(0, true);
    ASSERT_GT(f.model->rowCount(), 0);
    for (int r = 0; r < f.model->rowCount(); ++r) {
        EXPECT_TRUE(f.valueAt(r, "isError").asBool());
        EXPECT_FALSE(f.model->data(f.model->index(r, 0), Qt::DecorationRole).isNull());
    }
    for (const char* a : {"New", "Update", "Delete", "Up", "Down"})
        EXPECT_FALSE(f.action(QLatin1String(a))->isEnabled()) << a;
}

// ---- windows ----

// Under Xvfb with DORVIK_SHOTS set, each window is saved there as a picture.
TEST_P(PhonesTest, WindowsShowTheDemoDirectory) {
    // Pending events are processed after show(), so that the window is laid out and painted before
    // it is saved. Pictures are taken on one backend alone, since the file name does not tell the
    // backends apart.
    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        QApplication::processEvents();
        if (GetParam() == db::Backend::SQLite)
            SaveShot(w, QString::fromLatin1(name));
    };
    // SetUp turns the mask off; here it is turned on before the first card is built, so that the
    // pictures show numbers the masked way.
    Server().isPhoneDontUseMask = false;
    TPhoneRecord rec;
    rec.PhoneKey = static_cast<std::int32_t>(phoneKey("89161234567"));
    rec.Phone = QStringLiteral("89161234567");
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    EXPECT_EQ(card.LabelVIP->text(), QStringLiteral("не является VIP клиентом"));
    EXPECT_EQ(card.CreateDatePhone->text(), QStringLiteral("14.07.2026 10:15"));
    EXPECT_EQ(card.UpdateDate->text(), QStringLiteral("02.11.2026 18:05"));
    shoot(card, "phone_card");
    // The list sits on a page of its own, and that page, its parent, is what the tab widget knows.
    card.tabs()->setCurrentWidget(card.routes->parentWidget());
    shoot(card, "phone_card_routes");
    TFramePhoneList list;
    list.InitFrame(false);
    list.resize(1000, 400);
    shoot(list, "phone_list");
    // Both requests are minutes old, so they fall inside the last day and show in the list as it
    // first opens.
    addWebRequest(kWebStateWaiting, 120);
    addWebRequest(kWebStateRecycleBin, 600);
    TFrameWEB web;
    web.InitFrame();
    web.resize(1200, 300);
    shoot(web, "web_requests");
    const long long pinned =
        admin()->query("SELECT UniKey FROM WEBOrders WHERE PIN = '123456'")["UniKey"].asInt();
    TFormAddWEB w(static_cast<std::int32_t>(pinned), false);
    shoot(w, "web_card");
    TFrameVIP vip;
    vip.InitFrame();
    vip.resize(800, 200);
    shoot(vip, "vip_list");
    EXPECT_GE(vip.model->rowCount(), 2);
}

// Repeats each test for each backend and puts the backend's name into the test's name, so a
// failure tells which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, PhonesTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
