// Cards that create their record before OK: whatever the card's tabs wrote under a new record,
// its cancel leaves the database as it was, table by table, with every balance the tabs moved
// moved back. One case per card, through the procedure codes the card and its tabs call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_Cars.h"
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_Discount.h"
#include "database/procedures/codes/P_DriverRating.h"
#include "database/procedures/codes/P_DriverTaksaGroup.h"
#include "database/procedures/codes/P_DriverTaksaGroupLink.h"
#include "database/procedures/codes/P_DriverTaksaItem.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_GPXRate.h"
#include "database/procedures/codes/P_HOUSE.h"
#include "database/procedures/codes/P_Piramide.h"
#include "database/procedures/codes/P_RateDriverTaksa.h"
#include "database/procedures/codes/P_RateOtherServicesLink.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_TAXI_DR.h"
#include "database/procedures/codes/P_zalog.h"
#include "database/procedures/codes/Street_up.h"
#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/codes/user_up.h"
#include "database/procedures/codes/vip_up.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"

using namespace dorvik;
using db::Call;
using db::Value;

namespace {

// Runs each test against a database and connection of its own, on the backend given as the test
// parameter. Everything is public because the functions in kCases are not members and reach the
// helpers and the connection through a reference.
class NewRecords : public ::testing::TestWithParam<db::Backend> {
  public:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        // The tests count on rows being in place already, among them card 1001, the drivers ivanov
        // and popov, and the number 89161234567. A lookup of one of them by its literal value
        // needs that row to exist.
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
    }
    // Every table's number of rows, the ones triggers write included.
    std::map<std::string, long long> Snapshot() {
        // SQLite has no information_schema, so its tables come from sqlite_master. Its internal
        // tables stay out: sqlite_sequence, for one, can gain a row at the first insert into an
        // AUTOINCREMENT table and keep it after the delete. The other branch takes base tables, so
        // views are not counted.
        const db::Recordset tables = GetParam() == db::Backend::SQLite
                                         ? c->query(
                                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                               "NOT LIKE 'sqlite_%' ORDER BY name")
                                         : c->query(
                                               "SELECT table_name AS name FROM information_schema.tables "
                                               "WHERE table_schema = current_schema() "
                                               "AND table_type = 'BASE TABLE' ORDER BY table_name");
        std::map<std::string, long long> counts;
        for (std::size_t i = 0; i < tables.recordCount(); ++i) {
            const std::string t = tables.row(i).at(0).asText();
            // A table name cannot be a bound parameter, so it is joined into the text, unquoted,
            // and has to be a plain identifier. A count shows rows added or lost but not a changed
            // value, which is why the card balance is compared separately.
            counts[t] = c->query("SELECT COUNT(*) AS n FROM " + t)["n"].asInt();
        }
        return counts;
    }
    // The call is taken by value, so the outputs land in this copy and the caller's own object
    // does not see them. It fits procedures that declare @UniKey as an output; a caller that needs
    // another output executes the call itself.
    Value Run(Call call) {
        c->execute(call);
        return call.get("@UniKey");
    }
    // The statement has to name its count n, and args must hold one value for each question mark
    // in it.
    long long Count(const std::string& sql, std::vector<Value> args = {}) {
        return c->query(sql, args)["n"].asInt();
    }
    // Reads the same card that Payments tops up, so a top-up that was not taken back shows as a
    // difference between two calls.
    db::Currency CardBalance() {
        return c->query("SELECT ActiveBalance FROM Cards WHERE CardNumber = '1001'")["ActiveBalance"]
            .asCurrency();
    }
    long long CardKey() {
        return c->query("SELECT UniKey FROM Cards WHERE CardNumber = '1001'")["UniKey"].asInt();
    }
    // The result is read without a check for an empty set, so the login has to belong to an
    // existing driver.
    long long DriverKey(const char* login) {
        return c->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {Value(login)})["UniKey"].asInt();
    }
    // A number entered in the record's phone tab and a number the directory held already,
    // both linked to the record; only the first may go with it.
    void Phones(int linkCode, long long owner, const std::string& fresh) {
        // linkCode is the blacklist_up code that ties a number to one kind of owner: the cases
        // pass 9 for a driver, 20 for a client card, 10 for a VIP client and 7 for an employee. A
        // wrong code would read the owner's key as that of another kind of record. Each case
        // brings its own fresh number, since the cases share one database.
        Call add("blacklist_up");
        add.set("@R", proc::blacklist_up::Add)
            .set("@NUMTEL", fresh)
            .set("@PhoneType", 0)
            .set("@isAudioRobotEnabled", true)
            .out("@RET")
            .out("@UniKey");
        const Value phone = Run(add);
        // Both numbers are linked by the same call, so the link itself does not tell them apart;
        // the cancel has to remove the first and keep the second.
        for (const Value& p :
             {phone, c->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89161234567'")["UniKey"]})
            c->execute(
                Call("blacklist_up").set("@R", linkCode).set("@UniKey", p).set("@pKey", owner).out("@RET"));
    }
    // A payment booked to the record, and a second operation hung on it that tops up the demo
    // client card: both go, and the card's balance comes back.
    void Payments(const char* ownerParam, long long owner) {
        // ownerParam is the P_CashIn parameter that names the record, "@DRIVER" or "@Card", and
        // owner is its key.
        Call first("P_CashIn");
        first.set("@R", proc::P_CashIn::Add)
            .set(ownerParam, owner)
            .set("@SUMMA", db::Currency{5000000})
            .set("@TYPEOF", 1)
            .set("@CashType", 1);
        first.set("@CurrentUserUniKey", 1).out("@UniKey");
        // The first operation has to run before the second is built, because its key becomes the
        // second one's @CashInParent.
        const Value key = Run(first);
        Call second("P_CashIn");
        // This one is booked to card 1001, not to the new record.
        second.set("@R", proc::P_CashIn::Add)
            .set("@Card", CardKey())
            .set("@SUMMA", db::Currency{1000000})
            .set("@TYPEOF", 1)
            .set("@CashType", 1);
        // The parent key is the one tie between this operation and the new record. A cancel that
        // looked just for rows naming the record would miss it and leave the card's balance
        // raised.
        second.set("@CashInParent", key).set("@CurrentUserUniKey", 1).out("@UniKey");
        Run(second);
    }
    // Members are destroyed in reverse order, so the connection declared after the database is
    // closed before the database object goes.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

// One card's life as three steps run in order: create returns the key, and tabs and cancel both
// receive it. The fields are filled by position in kCases, so their order here matters.
struct Case {
    const char* card;
    // Makes the record as its list does before the card opens; its key.
    std::function<long long(NewRecords&)> create;
    // What the card's tabs write while it is open.
    std::function<void(NewRecords&, long long)> tabs;
    // The card's cancel.
    std::function<void(NewRecords&, long long)> cancel;
    // Rows the tabs must have written (table, column naming the record), to know they ran.
    const char* writtenTable;
    // Null when the table has no column naming the record. The rows are then counted without a
    // filter, as for DriverTaksaItemTime.
    const char* writtenColumn;
};

// The cases run in this order on one database within a test, so a row left by one is still there
// for those after it.
const Case kCases[] = {
    {"водитель",
     [](NewRecords& t) {
         // This procedure returns the new key in @R, the parameter that carried the code in, so
         // Run does not fit. With @isSetTaksa true the create already writes TAKSA rows for the
         // driver, and those are the rows counted for this case.
         Call create("P_DRIVERS");
         create.set("@R", proc::P_DRIVERS::Create).set("@isSetTaksa", true);
         t.c->execute(create);
         return create.get("@R").asInt();
     },
     [](NewRecords& t, long long d) {
         // From here each call ties the new driver to another part of the database, and the cancel
         // has to undo them all. A new tab on the card that writes rows belongs in this list too.
         t.c->execute(Call("P_zalog")
                          .set("@R", proc::P_zalog::Add)
                          .set("@DRIVER", d)
                          .set("@DATEOF", Value(db::Now()))
                          .set("@SUMMA", db::Currency{30000000})
                          .set("@TYPEOF", 1)
                          .set("@User", 1));
         t.c->execute(Call("P_Drivers_Actions")
                          .set("@R", proc::P_Drivers_Actions::BanBegin)
                          .set("@Reason", "пьян")
                          .set("@Driver", d)
                          .set("@CurrentUserUniKey", 1));
         // Car and DATEOUT are null: the period has no car and no end yet.
         t.c->execute(Call("P_TAXI_DR")
                          .set("@R", proc::P_TAXI_DR::NewPeriod)
                          .set("@DRIVER", d)
                          .set("@Car", Value())
                          .set("@DATEIN", Value(db::Now()))
                          .set("@DATEOUT", Value())
                          .set("@TAXI", 150)
                          .out("@UNIKEY"));
         // The roles are turned round here: @DRIVER is the existing driver popov, and the new
         // driver goes in @UniKey.
         t.c->execute(Call("P_Piramide")
                          .set("@R", proc::P_Piramide::AddSubscriber)
                          .set("@DRIVER", t.DriverKey("popov"))
                          .set("@UniKey", d));
         // Opened, not executed, because the code returns rows; they are not used here.
         t.c->open(Call("P_DriverRating").set("@R", proc::P_DriverRating::DriverValues).set("@Driver", d));
         t.Phones(9, d, "89995550001");
         // The lowest key stands for some existing car, which avoids a fixed key but needs at
         // least one row in Cars. That car has to outlive the cancel, or the count of Cars would
         // drop by one.
         const long long car = t.c->query("SELECT MIN(UniKey) AS k FROM Cars")["k"].asInt();
         t.c->execute(
             Call("P_Cars").set("@R", proc::P_Cars::LinkDriver).set("@UniKey", car).set("@Driver", d));
         t.Payments("@DRIVER", d);
     },
     [](NewRecords& t, long long d) {
         // A separate code from deletion: ASavedRecordIsNeverTakenForANewOne shows that it leaves
         // a saved driver in place.
         t.c->execute(Call("P_DRIVERS").set("@R", proc::P_DRIVERS::DropNew).set("@UNIKEY", d));
     },
     "TAKSA", "DRIVER"},
    {"транспортное средство",
     [](NewRecords& t) {
         return t
             .Run(Call("P_Cars")
                      .set("@R", proc::P_Cars::Create)
                      .set("@GOV_NUMBER", "")
                      .set("@GOV_NUMBER_Short", "")
                      .set("@TaxiNum", 0)
                      .set("@isJunk", false)
                      .out("@UniKey"))
             .asInt();
     },
     [](NewRecords& t, long long car) {
         // The reverse of the driver's case: the car is new and the driver ivanov is an existing
         // one who must remain after the cancel.
         t.c->execute(Call("P_Cars")
                          .set("@R", proc::P_Cars::LinkDriver)
                          .set("@UniKey", car)
                          .set("@Driver", t.DriverKey("ivanov")));
         // The kind of requirement, like the phrase below, is an existing row shared with other
         // cars. The cancel may remove the car's link to it but not the row itself, as the
         // snapshot counts both tables.
         const long long kind = t.c->query("SELECT MIN(UniKey) AS k FROM CarRequirements")["k"].asInt();
         t.c->execute(Call("P_CarRequirements")
                          .set("@R", proc::P_CarRequirements::GiveToCar)
                          .set("@UniKey", kind)
                          .set("@CarKey", car)
                          .set("@ValueFrom", 0.0)
                          .set("@ValueTo", 0.0)
                          .set("@CurrentUserUniKey", 1));
         const long long phrase = t.c->query("SELECT MIN(UniKey) AS k FROM AudioFiles")["k"].asInt();
         t.c->execute(Call("P_AudioFiles")
                          .set("@R", proc::P_AudioFiles::AddCarPhrase)
                          .set("@Car", car)
                          .set("@AudioFile", phrase));
     },
     [](NewRecords& t, long long car) {
         t.c->execute(Call("P_Cars").set("@R", proc::P_Cars::Delete).set("@UniKey", car));
     },
     "CarAudio", "Car"},
    {"тариф",
     [](NewRecords& t) {
         return t
             .Run(Call("P_Rates")
                      .set("@R", proc::P_Rates::CreateNew)
                      .set("@RateName", "temporary")
                      .set("@isEnabled", false)
                      .out("@UniKey"))
             .asInt();
     },
     [](NewRecords& t, long long rate) {
         // The procedures name the tariff differently: P_Rates takes its key in @UniKey, while the
         // other three take it in @Rate. In the P_GPXRate call @UniKey is 0 and the tariff's key
         // goes in @Rate.
         t.c->execute(Call("P_Rates")
                          .set("@R", proc::P_Rates::AutoServiceAdd)
                          .set("@UniKey", rate)
                          .set("@OtherService", 1));
         // Service 2 is attached through this procedure and service 1 through P_Rates above, so
         // the cancel meets services added in two ways.
         t.c->execute(Call("P_RateOtherServicesLink")
                          .set("@R", proc::P_RateOtherServicesLink::Add)
                          .set("@Rate", rate)
                          .set("@OtherService", 2)
                          .set("@User", 1));
         t.c->execute(Call("P_Rates")
                          .set("@R", proc::P_Rates::ExitTypeAdd)
                          .set("@UniKey", rate)
                          .set("@ZakazExitType", 2));
         t.c->execute(Call("P_GPXRate")
                          .set("@R", proc::P_GPXRate::Add)
                          .set("@Rate", rate)
                          .set("@UniKey", 0)
                          .set("@GPXCalcType", 1)
                          .set("@Price", 5.0)
                          .set("@ValueFrom", 0.0)
                          .set("@ValueTo", 0.0)
                          .set("@UserCreate", 1));
         t.c->execute(Call("P_RateDriverTaksa")
                          .set("@R", proc::P_RateDriverTaksa::Add)
                          .set("@Rate", rate)
                          .set("@drv_taksa", db::Currency{200000})
                          .set("@drv_percent", 0.0)
                          .set("@Comment", "ночь")
                          .set("@DATEIN", Value(db::Now()))
                          .set("@DATEOUT", Value())
                          .set("@UserUpdate", 1)
                          .out("@UniKey"));
     },
     [](NewRecords& t, long long rate) {
         t.c->execute(
             Call("P_Rates").set("@R", proc::P_Rates::Delete).set("@UniKey", rate).out("@SelectOrder"));
     },
     "GPXRate", "Rate"},
    {"комплексный тариф",
     [](NewRecords& t) {
         // This local c is the call; the connection is t.c. The key comes back in @UniKeyDTG,
         // which Run does not read.
         Call c("P_DriverTaksaGroup");
         c.set("@R", proc::P_DriverTaksaGroup::Add).set("@UserCreate", 1).out("@UniKeyDTG");
         t.c->execute(c);
         return c.get("@UniKeyDTG").asInt();
     },
     [](NewRecords& t, long long group) {
         Call item("P_DriverTaksaItem");
         // The group's key has a different parameter name in each procedure: @DriverTaksaGroup
         // here, @DriverTaksaGroupKey in the link and @UniKeyDTG in the group's own procedure.
         item.set("@R", proc::P_DriverTaksaItem::Add)
             .set("@DriverTaksaGroup", group)
             .set("@TaksaType", 1)
             .set("@DateBegin", Value(db::Now()))
             .out("@UniKeyDTI");
         t.c->execute(item);
         // The copy has to be taken after the item has been executed: it then carries the returned
         // @UniKeyDTI along with the group and type, so the period is added to that item. Copied
         // earlier, it would have no item key.
         Call period = item;
         // 30 December 1899 is day zero of OLE dates, so these values are a time of day alone:
         // 8:00 is 8/24, about 0.333, and 12:00 is 0.5.
         period.set("@R", proc::P_DriverTaksaItem::AddTime)
             .set("@DateBegin", Value(db::DateTime::FromCivil(1899, 12, 30, 8, 0)))
             .set("@DateEnd", Value(db::DateTime::FromCivil(1899, 12, 30, 12, 0)));
         t.c->execute(period);
         t.c->execute(Call("P_DriverTaksaGroupLink")
                          .set("@R", proc::P_DriverTaksaGroupLink::Link)
                          .set("@ZakazTypeKey", 1)
                          .set("@DriverTaksaGroupKey", group));
     },
     [](NewRecords& t, long long group) {
         t.c->execute(
             Call("P_DriverTaksaGroup").set("@R", proc::P_DriverTaksaGroup::Delete).set("@UniKeyDTG", group));
     },
     "DriverTaksaItemTime", nullptr},
    {"улица",
     [](NewRecords& t) {
         return t.Run(Call("Street_up").set("@R", proc::Street_up::New).out("@UniKey")).asInt();
     },
     [](NewRecords& t, long long street) {
         // The house hangs on the street by @Street, and the cancel below names just the street,
         // so deleting the street has to take its houses along.
         t.c->execute(Call("P_HOUSE")
                          .set("@R", proc::P_HOUSE::Add)
                          .set("@Street", street)
                          .set("@HOUSE", "7")
                          .out("@UniKey"));
     },
     [](NewRecords& t, long long street) {
         t.c->execute(Call("Street_up").set("@R", proc::Street_up::Delete).set("@UniKey", street));
     },
     "COD_HOUSE", "Street"},
    {"карта клиента",
     [](NewRecords& t) {
         return t.Run(Call("P_Cards").set("@R", proc::P_Cards::Create).set("@UserCreate", 1).out("@UniKey"))
             .asInt();
     },
     [](NewRecords& t, long long card) {
         t.Phones(20, card, "89995550002");
         // Two cards are involved: the first payment goes to the new card, which disappears with
         // its balance, and the second to card 1001, which stays and has to get its old balance
         // back.
         t.Payments("@Card", card);
     },
     [](NewRecords& t, long long card) {
         t.c->execute(
             Call("P_Cards").set("@R", proc::P_Cards::Delete).set("@UniKey", card).out("@SelectOrder"));
     },
     "PhoneCardsLink", "CardKey"},
    {"VIP клиент",
     [](NewRecords& t) { return t.c->open(Call("vip_up").set("@R", proc::vip_up::New))["ret"].asInt(); },
     [](NewRecords& t, long long vip) {
         t.Phones(10, vip, "89995550003");
         t.c->execute(Call("P_Discount")
                          .set("@R", proc::P_Discount::AddVipDiscount)
                          .set("@VIP", vip)
                          .set("@UserCreated", 1)
                          .set("@DiscountPercent", 10.0)
                          .set("@isManual", true));
     },
     [](NewRecords& t, long long vip) {
         // The same code deletes a saved VIP client from the list. Here the fresh number has to go
         // with the record, whereas for a saved client the next test expects his number to stay.
         t.c->execute(Call("vip_up").set("@R", proc::vip_up::Delete).set("@UniKey", vip));
     },
     "DiscountVIP", "VIP"},
    {"сотрудник",
     [](NewRecords& t) {
         return t.Run(Call("user_up").set("@R", proc::user_up::Create).out("@UniKey")).asInt();
     },
     [](NewRecords& t, long long user) {
         // The region and the order type below are existing rows with key 1; what the employee
         // gains is a link to each, and the links have to go with him.
         t.c->execute(Call("user_up")
                          .set("@R", proc::user_up::AddGeoRegion)
                          .set("@UniKey", user)
                          .set("@GeoRegion", 1)
                          .out("@SelectOrder"));
         t.c->execute(Call("user_up")
                          .set("@R", proc::user_up::AddZakazType)
                          .set("@UniKey", user)
                          .set("@ZakazType", 1)
                          .out("@SelectOrder"));
         t.Phones(7, user, "89995550004");
     },
     [](NewRecords& t, long long user) {
         // As with the driver, the cancel has its own code, which leaves a saved employee in
         // place.
         t.c->execute(Call("user_up").set("@R", proc::user_up::DropNew).set("@UniKey", user));
     },
     "UserZakazTypes", "UserKey"},
};

// Walks each case through snapshot, create, tabs, cancel and second snapshot. The first snapshot
// is taken afresh for each case, so rows left by an earlier case are part of the starting point
// and do not count against the next one.
TEST_P(NewRecords, EveryCancelLeavesTheDatabaseAsItWas) {
    for (const Case& k : kCases) {
        // The cases share the same assertions, so the card's name in the trace is what tells which
        // one failed.
        SCOPED_TRACE(k.card);
        // Both readings have to come before create, so that the record's own row and whatever the
        // create writes beside it are compared too.
        const std::map<std::string, long long> before = Snapshot();
        const db::Currency balance = CardBalance();
        const long long key = k.create(*this);
        // Without a key there is nothing to fill or cancel, so this ends the test, and the cases
        // after it do not run.
        ASSERT_GT(key, 0);
        k.tabs(*this, key);
        // For the vehicle this gives "SELECT COUNT(*) AS n FROM CarAudio WHERE Car = ?"; without a
        // column the WHERE part is dropped. The argument list below follows the same condition, so
        // that values and placeholders match.
        const std::string written =
            std::string("SELECT COUNT(*) AS n FROM ") + k.writtenTable +
            (k.writtenColumn ? std::string(" WHERE ") + k.writtenColumn + " = ?" : std::string());
        // Has to stand between tabs and cancel. If the tabs had written nothing, the comparison
        // after the cancel could pass without proving anything.
        EXPECT_GT(Count(written, k.writtenColumn ? std::vector<Value>{Value(key)} : std::vector<Value>{}), 0)
            << "the tabs wrote under the new record";
        k.cancel(*this, key);
        const std::map<std::string, long long> after = Snapshot();
        // at() throws if a table from the first snapshot is gone. A table that appears just in the
        // second one is not compared.
        for (const auto& [table, n] : before) EXPECT_EQ(after.at(table), n) << table;
        EXPECT_EQ(CardBalance(), balance) << "a second operation's top-up is taken back";
        // Checked for each case, including those that do not call Phones, where the number was not
        // touched.
        EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM BLACKLIST WHERE NUMTEL = '89161234567'"), 1)
            << "a number the directory held before stays";
    }
}

TEST_P(NewRecords, ASavedRecordIsNeverTakenForANewOne) {
    // The codes that cancel a new record also delete saved ones from their lists; those of a
    // driver, an employee, a client card and a VIP client tell a new record from a saved one.
    const long long ivanov = DriverKey("ivanov");
    // Nothing is expected of the call but that it does no harm: the driver's row and the deposits
    // that depend on him both have to be there afterwards.
    c->execute(Call("P_DRIVERS").set("@R", proc::P_DRIVERS::DropNew).set("@UNIKEY", ivanov));
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM DRIVERS WHERE UniKey = ?", {Value(ivanov)}), 1);
    EXPECT_GT(Count("SELECT COUNT(*) AS n FROM Zalog WHERE DRIVER = ?", {Value(ivanov)}), 0);
    c->execute(Call("user_up").set("@R", proc::user_up::DropNew).set("@UniKey", 2));
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Users WHERE UniKey = 2"), 1);
    // A saved VIP client deleted from the list: his numbers stay in the directory.
    const long long vip = c->query("SELECT UniKey FROM VIP WHERE TEL = '89035550101'")["UniKey"].asInt();
    // Unlike the two DropNew calls above, this code does remove a saved record. What it must tell
    // apart is the client's numbers, which go with a new client and stay with a saved one.
    c->execute(Call("vip_up").set("@R", proc::vip_up::Delete).set("@UniKey", vip));
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM VIP WHERE UniKey = ?", {Value(vip)}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM BLACKLIST WHERE NUMTEL = '89035550101'"), 1);
}

TEST_P(NewRecords, ANewDriverGetsTheDefaultTariffsOnlyWhenAskedTo) {
    // Tariffs in force that name a driver tariff: the day and the night tariff of the demo.
    const long long expected = Count(
        "SELECT COUNT(*) AS n FROM Rates WHERE isEnabled = 1 AND TaksaType IS NOT NULL AND TaksaType <> 5");
    // With no such tariffs both runs below would expect 0 rows, and the flag's effect could not be
    // seen.
    ASSERT_GT(expected, 0);
    // Each pass creates a driver of its own, so the rows of the first do not enter the count of
    // the second.
    for (const bool asked : {true, false}) {
        Call create("P_DRIVERS");
        create.set("@R", proc::P_DRIVERS::Create).set("@isSetTaksa", asked);
        c->execute(create);
        const Value driver(create.get("@R").asInt());
        EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM TAKSA WHERE DRIVER = ?", {driver}), asked ? expected : 0)
            << asked;
        // A driver created without the flag has no rows to compare.
        if (!asked)
            continue;
        // Each row carries its tariff's driver tariff, open-ended from now.
        const db::Recordset rows = c->query(
            "SELECT T.TAXI_percent, T.TAXI_taksa, T.taxi_calc, T.TaksaType, T.DATEOUT, R.taxi_percent AS rp, "
            "R.taxi_taksa AS rt, "
            "R.taxi_calc AS rc, R.TaksaType AS ry FROM TAKSA T JOIN Rates R ON R.UniKey = T.Rate WHERE "
            "T.DRIVER = ?",
            {driver});
        for (std::size_t i = 0; i < rows.recordCount(); ++i) {
            // Columns are read by position, so the order of the SELECT matters: 0 to 3 come from
            // TAKSA and pair with 5 to 8 from Rates, 0 with 5 up to 3 with 8. Column 4 is DATEOUT,
            // which is null while the row has no end.
            const auto& r = rows.row(i);
            EXPECT_DOUBLE_EQ(r[0].asDouble(), r[5].asDouble());
            EXPECT_EQ(r[1].asCurrency(), r[6].asCurrency());
            EXPECT_EQ(r[2].asCurrency(), r[7].asCurrency());
            EXPECT_EQ(r[3].asInt(), r[8].asInt());
            EXPECT_TRUE(r[4].isNull());
        }
    }
}

TEST_P(NewRecords, ADriverHiredThisMonthLeavesThePreviousMonthClosed) {
    // Every driver of the previous month gets its row: the month is closed.
    const db::Recordset all = c->query("SELECT UniKey FROM DRIVERS");
    // All drivers are closed, not just active ones, since a single one without a row would keep
    // the month open for the checks below.
    for (std::size_t r = 0; r < all.recordCount(); ++r)
        c->execute(Call("P_BalanceSheet")
                       .set("@R", proc::P_BalanceSheet::ClosePreviousMonth)
                       .set("@UniKey", all.row(r).at(0).asInt()));
    // Asks again at each call, so the same check can follow each change to the drivers. It gives 0
    // when the previous month is closed.
    auto open = [&] {
        Call check("P_BalanceSheet");
        check.set("@R", proc::P_BalanceSheet::UnclosedDrivers).out("@ret");
        c->execute(check);
        return check.get("@ret").asInt();
    };
    // The starting point: without it, a later 0 or 1 could not be put down to the newly hired
    // driver.
    EXPECT_EQ(open(), 0);
    // Hired today: he has no previous month to close.
    Call hire("P_DRIVERS");
    // No tariffs are asked for, since the balance check is the subject here.
    hire.set("@R", proc::P_DRIVERS::Create).set("@isSetTaksa", false);
    c->execute(hire);
    EXPECT_EQ(open(), 0);
    // A driver who was there last month without its row leaves the month open.
    c->exec("UPDATE DRIVERS SET DateCreate = ? WHERE UniKey = ?",
            {Value(db::DateTime{db::Now().secs - 45 * 86400}), Value(hire.get("@R").asInt())});
    // Moving the creation date back 45 days, or 3,888,000 seconds, puts it before the current
    // month on whatever day the test runs: from 31 March it falls on 14 February. With 30 days it
    // would be 1 March, still the current month. He is the one driver without a row, hence 1.
    EXPECT_EQ(open(), 1);
}

// Each test runs once per backend, with the backend's name as the suffix of the test name.
// GoogleTest needs those suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, NewRecords, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
