// Legal persons, contracts, acts, PIN packs, client cards, discounts and VIP clients on
// both backends.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>

#include "database/procedures/codes/P_Acts.h"
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_Contracts.h"
#include "database/procedures/codes/P_Discount.h"
#include "database/procedures/codes/P_DiscountPhone.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/codes/vip_up.h"
#include "database/procedures/secure_random.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"

using namespace dorvik;
using db::Value;

namespace {

// Fixture shared by the tests below, each of which runs once for every backend. Tests reach the
// procedures through Open, for calls that give rows, and Run, for calls that give output values.
// They read the tables directly through Count or c->query where a procedure does not show what was
// stored. Googletest builds a new fixture for each test, and the counts over whole tables depend
// on no rows being left from another test.
class ClientFinanceTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    // The backend check comes before the database is made, and the connection is taken last
    // because it comes from tdb.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
    }
    // Takes the call by value so that a chain built in place can be passed and still be a named
    // object for open. Rows come back in the recordset; use Run when an output parameter is
    // wanted.
    db::Recordset Open(db::Call call) { return c->open(call); }
    // Runs the call and gives its outputs back in it.
    db::Call Run(db::Call call) {
        // The outputs are written into the local copy. A caller that passes a Call variable must
        // read them from the returned call, and its own variable keeps its inputs for another run.
        c->execute(call);
        return call;
    }
    // Makes a legal person with an empty KPP and returns the key the procedure puts into @UniKey.
    // Pass own = 1 for an organisation of the house, as the acts test does for the issuing side.
    long long NewLegalPerson(const std::string& name, const std::string& inn, int own = 0) {
        db::Call call("P_LegalPerson");
        call.set("@R", proc::P_LegalPerson::Create)
            .out("@UniKey", 0)
            .set("@OrgName", name)
            .set("@OrgNameFull", name + " полное")
            .set("@INN", inn)
            .set("@KPP", "")
            .set("@IsOwnOrg", own);
        return Run(call).get("@UniKey").asInt();
    }
    // Makes a contract in two calls, because Create gives only an empty contract's key and Save
    // then fills it in. Type 1 is paid afterwards and type 0 is prepaid; a null end, the default,
    // leaves the contract open. The same credit is sent for both types, so a test can see it
    // dropped for a prepaid one.
    long long NewContract(long long lp, int type = 1, const Value& end = Value()) {
        const long long k = Run(db::Call("P_Contracts")
                                    .set("@R", proc::P_Contracts::Create)
                                    .set("@ALegalPerson", lp)
                                    .out("@UniKey"))
                                .get("@UniKey")
                                .asInt();
        // The number is built from the key, such as "N7" for key 7, so contracts made by one test
        // do not share a number. ContractEnabled is 0 here, and the picker condition in the
        // contracts test looks for that same 0.
        Run(db::Call("P_Contracts")
                .set("@R", proc::P_Contracts::Save)
                .set("@UniKey", k)
                .set("@Num", "N" + std::to_string(k))
                .set("@DateBegin", db::DateTime::FromCivil(2026, 1, 1))
                .set("@DateEnd", end)
                .set("@ContractType", type)
                .set("@CreditSum", db::Currency{50000000})
                .set("@PercentForZakaz", 5.0)
                .set("@ContractEnabled", 0));
        return k;
    }
    // Reads the first cell of the first row, so the statement must give at least one row; a plain
    // COUNT(*) does so even over an empty table.
    long long Count(const std::string& sql, std::vector<Value> args = {}) {
        return c->query(sql, args).row(0).at(0).asInt();
    }
    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // connection is closed before the database it belongs to goes away.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

// Follows one legal person from creation to deletion. The steps build on each other: the duplicate
// cases need the INN and KPP saved first, and the last delete succeeds only once the contract is
// gone.
TEST_P(ClientFinanceTest, LegalPersonIsStoredCheckedForDuplicatesAndKeptWhileItHasContracts) {
    const long long lp = NewLegalPerson("ООО \"Ромашка\"", "7701234567");
    // Kept in a variable because the same call is sent again further down with only the password
    // changed.
    db::Call save("P_LegalPerson");
    save.set("@R", proc::P_LegalPerson::Save)
        .set("@UniKey", lp)
        .set("@OrgName", "ООО \"Ромашка\"")
        .set("@OrgNameFull", "Ромашка")
        .set("@INN", "7701234567")
        .set("@KPP", "770101001")
        .set("@BankBIK", "044525000")
        .set("@WEBLogin", "romashka")
        .set("@WEBPassword", "s3cret")
        .set("@IsOwnOrg", 0);
    Run(save);
    db::Recordset card =
        Open(db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::Card).set("@UniKey", lp));
    ASSERT_EQ(card.recordCount(), 1u);
    EXPECT_EQ(card["BankBIK"].asText(), "044525000");
    EXPECT_EQ(card["WEBLogin"].asText(), "romashka");
    EXPECT_TRUE(card["HasWEBPassword"].asBool());
    // An index of -1 means the column is absent from the result, which is stricter than a column
    // that is merely empty. HasWEBPassword is the way for the card to tell that one is set.
    EXPECT_EQ(card.columnIndex("WEBPassword"), -1) << "the card never reads the password back";
    // The card gives no password column, so the stored value has to be read from the table itself.
    const std::string stored =
        c->query("SELECT WEBPassword FROM LegalPerson WHERE UniKey = ?", {Value(lp)})["WEBPassword"].asText();
    // Searches for the typed text anywhere in the stored value, so a password with only a prefix
    // or suffix added would fail too. The next check rules out the other way to pass, a password
    // that was dropped.
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_FALSE(stored.empty());
    // Saving without a password typed keeps the one stored.
    Run(save.set("@WEBPassword", Value()));
    // Compares with the value read before the second save. A null password must leave the column
    // as it was, not clear it or write something new.
    EXPECT_EQ(
        c->query("SELECT WEBPassword FROM LegalPerson WHERE UniKey = ?", {Value(lp)})["WEBPassword"].asText(),
        stored);

    // Here self is the key of the card being edited, or 0 for one not yet stored. A duplicate
    // needs the same INN and the same KPP on a row other than self. The underscores in the second
    // case are LIKE wildcards for one character each, so a pattern match would find 7701234567;
    // the expected 0 shows that the INN is compared literally.
    struct {
        long long self;
        const char* inn;
        const char* kpp;
        int ret;
    } cases[] = {{0, "7701234567", "770101001", 1},    // a new one with the same data
                 {0, "77012345__", "770101001", 0},    // other digits
                 {0, "7701234567", "770102002", 0},    // another branch
                 {lp, "7701234567", "770101001", 0}};  // the card itself
    for (const auto& k : cases)
        EXPECT_EQ(Open(db::Call("P_LegalPerson")
                           .set("@R", proc::P_LegalPerson::Duplicates)
                           .set("@UNIKEY", k.self)
                           .set("@INN", k.inn)
                           .set("@KPP", k.kpp))["ret"]
                      .asInt(),
                  k.ret)
            << k.inn << " " << k.kpp << " self " << k.self;

    // One contract is enough to make the delete below refuse.
    const long long contract = NewContract(lp);
    // A refusal is not an exception: the call returns normally with a text in @Reason, and a null
    // @Reason means the row was deleted. The count after it shows that the refusal left the row in
    // place.
    db::Call del = Run(
        db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::Delete).set("@UniKey", lp).out("@Reason"));
    EXPECT_FALSE(del.get("@Reason").isNull());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LegalPerson WHERE UniKey = ?", {Value(lp)}), 1);
    // P_Contracts reports a refusal through @SelectOrder, where P_LegalPerson uses @Reason. Null
    // again means done. This contract has no PIN pack, so nothing holds it.
    EXPECT_TRUE(Run(db::Call("P_Contracts")
                        .set("@R", proc::P_Contracts::Delete)
                        .set("@UniKey", contract)
                        .out("@SelectOrder"))
                    .get("@SelectOrder")
                    .isNull());
    // The same delete that was refused above now goes through, since the only contract has been
    // removed.
    EXPECT_TRUE(Run(db::Call("P_LegalPerson")
                        .set("@R", proc::P_LegalPerson::Delete)
                        .set("@UniKey", lp)
                        .out("@Reason"))
                    .get("@Reason")
                    .isNull());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LegalPerson WHERE UniKey = ?", {Value(lp)}), 0);
}

// Three persons cover the three cases of the active filter: a contract with no end, a contract
// whose end has passed, and no contract at all. The third counts as active, so the filter drops a
// person for having only ended contracts, not for lacking one.
TEST_P(ClientFinanceTest, ActiveLegalPersonsHaveAContractInForceAndAnOpenEndNeverEnds) {
    const long long open = NewLegalPerson("Открытый", "1000000001");
    NewContract(open, 1, Value());
    const long long ended = NewLegalPerson("Закончился", "1000000002");
    // An end in 2020 lies in the past whenever the test runs, so the result does not depend on
    // today's date.
    NewContract(ended, 1, Value(db::DateTime::FromCivil(2020, 1, 1)));
    const long long fresh = NewLegalPerson("Без договоров", "1000000003");
    std::set<long long> active, all;
    db::Recordset a =
        Open(db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::List).set("@isOnlyActive", 1));
    // The keys are collected into a set because the test is about membership and should not depend
    // on the order in which the list comes back.
    for (std::size_t i = 0; i < a.recordCount(); ++i)
        active.insert(a.row(i).at(a.columnIndex("UNIKEY")).asInt());
    EXPECT_TRUE(active.count(open));
    EXPECT_FALSE(active.count(ended));
    EXPECT_TRUE(active.count(fresh));
    // Without the filter the person with the ended contract is back. The exact 3 holds only while
    // the test database starts without legal persons.
    EXPECT_EQ(Open(db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::List).set("@isOnlyActive", 0))
                  .recordCount(),
              3u);
    // The own-organisation filter of the pickers.
    EXPECT_EQ(Open(db::Call("P_LegalPerson")
                       .set("@R", proc::P_LegalPerson::List)
                       .set("@Filter", " AND LP.IsOwnOrg=1"))
                  .recordCount(),
              0u);
}

// Makes one contract of each type for the same person, then checks reading, listing, picking,
// recounting and the refused delete. The PIN pack is made last because it blocks the delete of the
// contract.
TEST_P(ClientFinanceTest, ContractsAreMadeSavedListedAndAPrepaidOneHasNoCredit) {
    const long long lp = NewLegalPerson("Клиент", "2000000001");
    const long long post = NewContract(lp, 1);
    const long long pre = NewContract(lp, 0);
    // Saved with a credit of 50000000 like the other contract, yet it reads back zero: Save drops
    // the credit because of the type, not because none was given.
    db::Recordset one = Open(db::Call("P_Contracts").set("@R", proc::P_Contracts::One).set("@UniKey", pre));
    EXPECT_EQ(one["ALegalPerson"].asInt(), lp);
    EXPECT_EQ(one["CreditSum"].asCurrency(), db::Currency{}) << "a prepaid contract keeps no credit";
    EXPECT_EQ(
        Open(db::Call("P_Contracts").set("@R", proc::P_Contracts::One).set("@UniKey", post))["CreditSum"]
            .asCurrency(),
        db::Currency{50000000});
    EXPECT_EQ(Open(db::Call("P_Contracts").set("@R", proc::P_Contracts::List).set("@ALegalPerson", lp))
                  .recordCount(),
              2u);
    // @SelectOrder is a piece of SQL added to the procedure's own query, so it starts with " AND",
    // may end with ORDER BY, and must use that query's alias LL for the legal person.
    db::Recordset picker = Open(db::Call("P_Contracts")
                                    .set("@R", proc::P_Contracts::Pick)
                                    .set("@SelectOrder", " AND LL.UniKey=" + std::to_string(lp) +
                                                             " AND ContractEnabled=0 ORDER BY Num"));
    ASSERT_EQ(picker.recordCount(), 2u);
    EXPECT_EQ(picker["OrgName"].asText(), "Клиент");
    // The contract has a stored credit of 50000000 but no orders, and the recount gives zero, so
    // its result must not be taken for the stored limit.
    EXPECT_EQ(Run(db::Call("P_Contracts")
                      .set("@R", proc::P_Contracts::Recount)
                      .set("@UniKey", post)
                      .out("@CreditSum"))
                  .get("@CreditSum")
                  .asCurrency(),
              db::Currency{});
    // A contract whose codes exist stays.
    db::Call pack = Run(db::Call("P_PackCodes")
                            .set("@R", proc::P_PackCodes::MakePack)
                            .set("@Contract", post)
                            .set("@Num", 2)
                            .out("@UniKey"));
    // A key of 0 would mean that no pack was made, and the refusal tested next would then have no
    // cause.
    ASSERT_GT(pack.get("@UniKey").asInt(), 0);
    // A non-null @SelectOrder is the refusal. Compare the legal person test, where a contract
    // without codes is deleted by the same call.
    EXPECT_FALSE(Run(db::Call("P_Contracts")
                         .set("@R", proc::P_Contracts::Delete)
                         .set("@UniKey", post)
                         .out("@SelectOrder"))
                     .get("@SelectOrder")
                     .isNull());
}

// Takes two packs of one contract through their life. The plain pack stays unused and can be
// deleted at the end; the period pack is marked as used and must survive its delete call.
TEST_P(ClientFinanceTest, PinPacksAreMadeUniqueBlockedAndDeletedOnlyWhileUnused) {
    const long long contract = NewContract(NewLegalPerson("Клиент", "3000000001"));
    // Without a period: the number of codes; with one: codes per day for each day.
    const long long plain = Run(db::Call("P_PackCodes")
                                    .set("@R", proc::P_PackCodes::MakePack)
                                    .set("@Contract", contract)
                                    .set("@Num", 5)
                                    .set("@Datebegin", db::DateTime{})
                                    .set("@DateEnd", db::DateTime{})
                                    .out("@UniKey"))
                                .get("@UniKey")
                                .asInt();
    // Both end days count: 1 to 4 March is four days, and 3 codes a day make the 12 codes expected
    // below.
    const long long period = Run(db::Call("P_PackCodes")
                                     .set("@R", proc::P_PackCodes::MakePeriodPack)
                                     .set("@Contract", contract)
                                     .set("@Num", 3)
                                     .set("@Datebegin", db::DateTime::FromCivil(2026, 3, 1))
                                     .set("@DateEnd", db::DateTime::FromCivil(2026, 3, 4))
                                     .out("@UniKey"))
                                 .get("@UniKey")
                                 .asInt();
    ASSERT_GT(plain, 0);
    ASSERT_GT(period, 0);
    // A request for no codes is answered with key 0 instead of an error, and it leaves no empty
    // pack behind: the listing below still holds exactly two.
    EXPECT_EQ(Run(db::Call("P_PackCodes")
                      .set("@R", proc::P_PackCodes::MakePack)
                      .set("@Contract", contract)
                      .set("@Num", 0)
                      .out("@UniKey"))
                  .get("@UniKey")
                  .asInt(),
              0);
    db::Recordset packs =
        Open(db::Call("P_PackCodes").set("@R", proc::P_PackCodes::Packs).set("@Contract", contract));
    ASSERT_EQ(packs.recordCount(), 2u);
    // Rows are read by position, so this also relies on the listing giving the packs in the order
    // they were made, the plain one first.
    EXPECT_EQ(packs.row(0).at(packs.columnIndex("CodesCount")).asInt(), 5);
    EXPECT_EQ(packs.row(1).at(packs.columnIndex("CodesCount")).asInt(), 12);
    // Compares the distinct codes with all codes across both packs, 17 in total here, so a code
    // shared between packs would show as well as one repeated inside a pack.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT Code) FROM PackCodes"), Count("SELECT COUNT(*) FROM PackCodes"));

    db::Recordset codes =
        Open(db::Call("P_PackCodes").set("@R", proc::P_PackCodes::PackCodes).set("@UniKey", plain));
    ASSERT_EQ(codes.recordCount(), 5u);
    const std::string shown = codes["FormattedCode"].asText();
    // Eight digits and one dash at index 4, in the form 1234-5678. The dash belongs to the display
    // form; the Code column holds the digits alone, as the secure source test reads them.
    EXPECT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[4], '-');
    // A shown code is what the order card accepts.
    db::Call check = Run(db::Call("P_PackCodes")
                             .set("@R", proc::P_PackCodes::Check)
                             .set("@Code", shown)
                             .out("@UniKey")
                             .out("@Comments")
                             .out("@Contract")
                             .out("@RateDefault"));
    // The code goes in with its dash and still leads to the right contract. On a mismatch the
    // procedure's own @Comments text is printed.
    EXPECT_EQ(check.get("@Contract").asInt(), contract) << check.get("@Comments").asText();

    // The switch for a single code travels in @PackEnabled, and @UniKey is the key of the code
    // here, not of the pack. The recordset stands on its first row, so the first code is the one
    // turned off.
    Run(db::Call("P_PackCodes")
            .set("@R", proc::P_PackCodes::EnableCode)
            .set("@UniKey", codes["UniKey"].asInt())
            .set("@PackEnabled", 0));
    // Opens the listing anew, as the earlier recordset was read before the change. It looks at the
    // first row again, so the code just turned off must still be listed, and listed first.
    EXPECT_FALSE(Open(db::Call("P_PackCodes")
                          .set("@R", proc::P_PackCodes::PackCodes)
                          .set("@UniKey", plain))["CodeEnabled"]
                     .asBool());
    // Blocking a pack has to reach the codes themselves, which is why the check counts enabled
    // rows in PackCodes and does not look at the pack.
    Run(db::Call("P_PackCodes").set("@R", proc::P_PackCodes::DisablePack).set("@UniKey", period));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PackCodes WHERE Pack = ? AND CodeEnabled = 1", {Value(period)}), 0);

    Run(db::Call("P_PackCodes")
            .set("@R", proc::P_PackCodes::SavePack)
            .set("@UniKey", plain)
            .set("@DelivDate", db::DateTime::FromCivil(2026, 3, 2))
            .set("@FIO", "Секретарь")
            .set("@Comments", Value()));
    // The recipient was saved on the pack but is read from the print rows, so each printed code
    // can carry the name.
    EXPECT_EQ(
        Open(db::Call("P_PackCodes").set("@R", proc::P_PackCodes::PrintCodes).set("@UniKey", plain))["FIO"]
            .asText(),
        "Секретарь");

    // A used code keeps its pack; an unused pack goes with its codes.
    c->exec("UPDATE PackCodes SET isUsed = 1, Zakaz = 77 WHERE Pack = ?", {Value(period)});
    // @UniKey works in both directions: the pack's key goes in, and 0 comes back when the delete
    // is refused, with the reason in @Comments.
    db::Call refused = Run(db::Call("P_PackCodes")
                               .set("@R", proc::P_PackCodes::DeletePack)
                               .out("@UniKey", period)
                               .out("@Comments"));
    EXPECT_EQ(refused.get("@UniKey").asInt(), 0);
    EXPECT_FALSE(refused.get("@Comments").asText().empty());
    // The plain pack has no used codes, so its delete is accepted and @UniKey does not come back
    // as 0. A disabled code does not hold a pack; only use does.
    EXPECT_NE(Run(db::Call("P_PackCodes")
                      .set("@R", proc::P_PackCodes::DeletePack)
                      .out("@UniKey", plain)
                      .out("@Comments"))
                  .get("@UniKey")
                  .asInt(),
              0);
    // Codes must go together with their pack, or rows would remain that point at a pack that no
    // longer exists.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PackCodes WHERE Pack = ?", {Value(plain)}), 0);
}

// The journal answers the conditions its filter builds over the journal's own columns.
TEST_P(ClientFinanceTest, PinJournalTakesTheFiltersConditionsAndSort) {
    // The journal's FIO column comes from Users through UserCreated, so the FIO condition at the
    // end needs a real user row.
    const long long user =
        c->query("INSERT INTO Users (FIO, UserName) VALUES ('Иванова', 'ivanova') RETURNING UniKey")["UniKey"]
            .asInt();
    c->exec(
        "INSERT INTO PINHistory (DateCreate, PIN, IP, UserCreated, STREETFROM) VALUES (?, '1111', "
        "'192.0.2.1', ?, 'Ленина')",
        {Value(db::DateTime::FromCivil(2026, 3, 2, 10)), Value(user)});
    // No user is given here, so this row must still appear in the journal: the unfiltered name may
    // not hide rows without a creator.
    c->exec(
        "INSERT INTO PINHistory (DateCreate, PIN, IP, STREETFROM) VALUES (?, '2222', '192.0.2.2', 'Мира')",
        {Value(db::DateTime::FromCivil(2026, 3, 1, 10))});
    // This row serves two conditions. Its 2025 date puts it outside the date filter, and its PIN
    // also matches '111%', so only the address can tell it from the first row.
    c->exec("INSERT INTO PINHistory (DateCreate, PIN, IP) VALUES (?, '1112', '192.0.2.3')",
            {Value(db::DateTime::FromCivil(2025, 1, 1))});
    // The conditions use plain column names while the sort uses the alias WWW, so both forms have
    // to work on the journal's query. The rows of 1 and 2 March remain, and the ascending sort
    // puts PIN 2222 first.
    db::Recordset all =
        Open(db::Call("P_PackCodes")
                 .set("@R", proc::P_PackCodes::Journal)
                 .set("@SelectOrder", " AND DateCreate>='2026-01-01 00:00:00' ORDER BY WWW.DateCreate"));
    ASSERT_EQ(all.recordCount(), 2u);
    EXPECT_EQ(all["PINS"].asText(), "2222") << "oldest first";
    // '111%' matches PINs 1111 and 1112, and the address leaves just the first. The filter wraps
    // its conditions in brackets after the leading AND.
    EXPECT_EQ(Open(db::Call("P_PackCodes")
                       .set("@R", proc::P_PackCodes::Journal)
                       .set("@SelectOrder", " AND (PIN LIKE '111%' AND IP = '192.0.2.1')"))
                  .recordCount(),
              1u);
    // Only the first journal row has a creator, so exactly one row can carry this name.
    EXPECT_EQ(Open(db::Call("P_PackCodes")
                       .set("@R", proc::P_PackCodes::Journal)
                       .set("@SelectOrder", " AND (FIO = 'Иванова')"))
                  .recordCount(),
              1u);
}

// Bills a client's orders for February, then bills again to show that no order is charged twice,
// then edits and deletes the act. The issuing side is an own organisation and the paying side is
// the owner of the contract.
TEST_P(ClientFinanceTest, ActsCoverAContractsFinishedOrdersOnce) {
    const long long own = NewLegalPerson("Наша", "4000000001", 1);
    const long long client = NewLegalPerson("Клиент", "4000000002");
    const long long contract = NewContract(client);
    // The first two orders get place 100 and count as finished; the third gets 1. They are dated
    // 10, 11 and 12 February, so the third is left out for its place and not for its date.
    for (int i = 0; i < 3; ++i)
        c->exec(
            "INSERT INTO base (ZAKAZPLACE, Contract, ClearingPrice, DateIn, FullTrace) VALUES (?, ?, ?, ?, "
            "'Ленина 1 - Мира 2')",
            {Value(i < 2 ? 100 : 1), Value(contract), Value(db::Currency{1000000}),
             Value(db::DateTime::FromCivil(2026, 2, 10 + i))});
    // A lambda, because the same request is sent twice. @DateEnd carries the time 23:59:59 so that
    // orders placed during the last day still fall inside the period.
    auto generate = [&] {
        return Run(db::Call("P_Acts")
                       .set("@R", proc::P_Acts::Generate)
                       .set("@Datebegin", db::DateTime::FromCivil(2026, 2, 1))
                       .set("@DateEnd", db::DateTime::FromCivil(2026, 2, 28, 23, 59, 59))
                       .set("@OurLegalPerson", own)
                       .set("@UniKey", client)
                       .set("@UseDate", db::DateTime::FromCivil(2026, 3, 1))
                       .set("@NPercent", 10.0)
                       .out("@CountRes")
                       .out("@UniKey"));
    };
    db::Call made = generate();
    // @CountRes counts acts, not orders: two orders of one contract give 1. @UniKey takes the
    // client in and brings the contract out.
    EXPECT_EQ(made.get("@CountRes").asInt(), 1);
    EXPECT_EQ(made.get("@UniKey").asInt(), contract);
    db::Recordset acts = Open(db::Call("P_Acts").set("@R", proc::P_Acts::List).set("@Contract", contract));
    ASSERT_EQ(acts.recordCount(), 1u);
    // Two finished orders of 1000000 give 2000000, and the 10 percent of @NPercent raises
    // ActSummaP to 2200000. Had the unfinished order been taken, the sum would be 3000000.
    EXPECT_EQ(acts["ActSumma"].asCurrency(), db::Currency{2000000});
    EXPECT_EQ(acts["ActSummaP"].asCurrency(), db::Currency{2200000});
    EXPECT_EQ(acts["ContAgentOrgName"].asText(), "Клиент");
    EXPECT_EQ(acts["OrgName"].asText(), "Наша");
    // The two orders are already tied to the act and the third is still not finished, so the
    // second run finds nothing to bill.
    EXPECT_EQ(generate().get("@CountRes").asInt(), 0) << "orders already in an act";

    const long long act = acts["UniKey"].asInt();
    // The lines can be asked for by the act's key or, as in the next check, by a condition on the
    // alias aaa that can name several acts. Both ways must give the same two orders.
    EXPECT_EQ(Open(db::Call("P_Acts").set("@R", proc::P_Acts::Lines).set("@UniKey", act)).recordCount(), 2u);
    EXPECT_EQ(
        Open(db::Call("P_Acts")
                 .set("@R", proc::P_Acts::Lines)
                 .set("@SelectOrder", " AND aaa.UniKey IN(" + std::to_string(act) + ") ORDER BY aaa.UniKey"))
            .recordCount(),
        2u);
    // ContAgentOrgName is a result column of the list, and the filter must be able to use it in a
    // condition by that name.
    EXPECT_EQ(Open(db::Call("P_Acts")
                       .set("@R", proc::P_Acts::List)
                       .set("@SelectOrder", " AND (ContAgentOrgName = 'Клиент')"))
                  .recordCount(),
              1u);
    // The number arrives as text with a fraction and is read back as 17, so the fraction is cut
    // off; rounding would give 18. With the percentage set to 0, ActSummaP has to be worked out
    // again and falls from 2200000 to the plain 2000000.
    Run(db::Call("P_Acts")
            .set("@R", proc::P_Acts::Update)
            .set("@UniKey", act)
            .set("@ANum", "17.8")
            .set("@NPercent", 0.0)
            .set("@Comment", "исправлен")
            .set("@UseDate", db::DateTime::FromCivil(2026, 3, 2)));
    acts = Open(db::Call("P_Acts").set("@R", proc::P_Acts::List).set("@UniKey", act));
    EXPECT_EQ(acts["ANum"].asInt(), 17);
    EXPECT_EQ(acts["ActSummaP"].asCurrency(), db::Currency{2000000});
    Run(db::Call("P_Acts").set("@R", proc::P_Acts::Delete).set("@UniKey", act));
    // Deleting the act must also remove its ties to orders. Rows left in ActOrders would keep
    // those orders counted as billed.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ActOrders"), 0);
}

// Uses two hand-made cards: one takes the number 712345 and pays an order, the other is refused
// that number and stays unused. This decides which of them can be deleted at the end.
TEST_P(ClientFinanceTest, CardsAreMadeSavedSearchedAndGeneratedWithUniqueNumbers) {
    const long long card =
        Run(db::Call("P_Cards").set("@R", proc::P_Cards::Create).set("@UserCreate", 1).out("@UniKey"))
            .get("@UniKey")
            .asInt();
    ASSERT_GT(card, 0);
    // Gives back @SelectOrder alone: null when the card was saved, otherwise the text of the
    // refusal.
    auto save = [&](long long key, const std::string& number) {
        return Run(db::Call("P_Cards")
                       .set("@R", proc::P_Cards::Save)
                       .set("@UniKey", key)
                       .set("@CardNumber", number)
                       .set("@isHasCash", true)
                       .set("@isEnabled", true)
                       .set("@Discount", 5.0)
                       .set("@COMMENT", "  ")
                       .set("@UserUpdate", 1)
                       .out("@SelectOrder"))
            .get("@SelectOrder");
    };
    // The spaces around the number are cut before it is stored, so the read below gives "712345".
    // Without this the duplicate check could be passed by a stray space.
    EXPECT_TRUE(save(card, " 712345 ").isNull());
    db::Recordset one = Open(db::Call("P_Cards").set("@R", proc::P_Cards::One).set("@UniKey", card));
    EXPECT_EQ(one["CardNumber"].asText(), "712345");
    EXPECT_TRUE(one["COMMENT"].isNull()) << "a blank note is NULL";
    const long long other =
        Run(db::Call("P_Cards").set("@R", proc::P_Cards::Create).set("@UserCreate", 1).out("@UniKey"))
            .get("@UniKey")
            .asInt();
    EXPECT_EQ(save(other, "712345").asText(), "Карта с номером 712345 уже существует!");
    // A number made only of spaces is empty once trimmed and is refused as well, so this card
    // still has no number.
    EXPECT_FALSE(save(other, "  ").isNull());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Cards WHERE CardNumber = '712345'"), 1);

    // Rows made for an open dialog stay out of the list; the quick search finds a part.
    db::Recordset list = Open(db::Call("P_Cards")
                                  .set("@R", proc::P_Cards::List)
                                  .set("@SelectOrder", " AND CardNumber LIKE '%1234%'"));
    // '%1234%' finds 712345 by its middle digits. The second card has no number yet and must not
    // appear.
    ASSERT_EQ(list.recordCount(), 1u);
    EXPECT_EQ(list["UNIKEY"].asInt(), card);

    // Generate gives two parameters another meaning: @UniKey is how many cards to make and @Order
    // is how many digits each number has, here 30 cards of six digits.
    Run(db::Call("P_Cards")
            .set("@R", proc::P_Cards::Generate)
            .set("@UniKey", 30)
            .set("@Order", 6)
            .set("@UserCreate", 1)
            .set("@Discount", 3.0)
            .set("@isEnabled", true)
            .set("@isHasCash", false));
    // The hand-made cards are excluded by key because 712345 also has six digits and would make
    // the count 31.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Cards WHERE LENGTH(CardNumber) = 6 AND UniKey NOT IN (?, ?)",
                    {Value(card), Value(other)}),
              30);
    // The refusal comes back in @SelectOrder as for Save, so a caller that does not ask for this
    // output would not learn the reason.
    EXPECT_FALSE(Run(db::Call("P_Cards")
                         .set("@R", proc::P_Cards::Generate)
                         .set("@UniKey", 1)
                         .set("@Order", 3)
                         .out("@SelectOrder"))
                     .get("@SelectOrder")
                     .isNull())
        << "three digits are too few";

    // A card that paid an order stays.
    c->exec("INSERT INTO base (ZAKAZPLACE, Card, DateIn) VALUES (100, ?, ?)",
            {Value(card), Value(db::DateTime::FromCivil(2026, 1, 1))});
    // The order inserted above names the card in its Card column, and that alone makes it a paid
    // order of the card.
    EXPECT_EQ(
        Open(db::Call("P_Cards").set("@R", proc::P_Cards::PaidOrders).set("@UniKey", card)).recordCount(),
        1u);
    EXPECT_FALSE(
        Run(db::Call("P_Cards").set("@R", proc::P_Cards::Delete).set("@UniKey", card).out("@SelectOrder"))
            .get("@SelectOrder")
            .isNull());
    // The second card paid for nothing, so the same call deletes it. Its missing number is no
    // obstacle.
    EXPECT_TRUE(
        Run(db::Call("P_Cards").set("@R", proc::P_Cards::Delete).set("@UniKey", other).out("@SelectOrder"))
            .get("@SelectOrder")
            .isNull());
}

// Two workplaces generating four-digit cards at once: the 9000 numbers of that length fill
// up fast, so draws collide, and still no number is stored twice.
TEST_P(ClientFinanceTest, CardsGeneratedAtOnceByTwoWorkplacesNeverShareANumber) {
    // Each thread opens a connection of its own, as two workplaces would, and does not share the
    // fixture's. An exception leaving this function would end the whole program, since it runs
    // directly as a thread's body.
    auto run = [this] {
        auto own = tdb->connect();
        for (int i = 0; i < 10; ++i) {
            db::Call g("P_Cards");
            // Ten rounds of 200 cards in two threads make 4000 numbers, about 44 percent of the
            // 9000 from 1000 to 9999. Towards the end nearly every second draw hits a taken
            // number.
            g.set("@R", proc::P_Cards::Generate).set("@UniKey", 200).set("@Order", 4).set("@isEnabled", true);
            own->execute(g);
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    // The exact total shows that a draw that collides is made again and not dropped. The distinct
    // count after it shows that no number got in twice.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Cards"), 4000);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT CardNumber) FROM Cards"), 4000);
}

// The holder of one PIN code or card must learn nothing of the others: every number is
// made of bytes of the secure random source alone (a stand-in source shows which bytes
// made it), and two batches from the real source share no number and no step between
// neighbours.
TEST_P(ClientFinanceTest, PinCodesAndCardNumbersAreDrawnFromTheSecureSource) {
    const long long contract = NewContract(NewLegalPerson("Клиент", "3000000002"));
    // The empty dates ask for a plain pack, so count is the exact number of codes.
    auto pack = [&](int count) {
        return Run(db::Call("P_PackCodes")
                       .set("@R", proc::P_PackCodes::MakePack)
                       .set("@Contract", contract)
                       .set("@Num", count)
                       .set("@Datebegin", db::DateTime{})
                       .set("@DateEnd", db::DateTime{})
                       .out("@UniKey"))
            .get("@UniKey")
            .asInt();
    };
    auto cards = [&](int count, int digits) {
        Run(db::Call("P_Cards")
                .set("@R", proc::P_Cards::Generate)
                .set("@UniKey", count)
                .set("@Order", digits)
                .set("@isEnabled", true));
    };
    // Returns the first column of each row as text, in the order the statement gives. Callers sort
    // by UniKey, which puts the numbers in the order they were made.
    auto column = [&](const std::string& sql, std::vector<Value> args) {
        std::vector<std::string> out;
        db::Recordset r = c->query(sql, args);
        for (std::size_t i = 0; i < r.recordCount(); ++i) out.push_back(r.row(i).at(0).asText());
        return out;
    };

    // Each number takes 32 fresh bytes; bytes 0,1,2,... give digits 0,1,2,... (a leading 0
    // is skipped, as are bytes of 250 and above).
    static unsigned counter;
    // The counter is static so that the lambda below can use it without a capture. A static keeps
    // its value between runs in one process, so it is set back here or the second backend would
    // start from other bytes.
    counter = 0;
    // Stands in for the random source and hands out 0, 1, 2 and so on. The remainder by 250 keeps
    // it below the bytes that are skipped. Those are skipped because 250 is 25 times 10: up to
    // there each digit has 25 byte values, while 250 to 255 would favour 0 to 5.
    procedures::g_randomFill = [](void* out, std::size_t size) {
        auto* b = static_cast<unsigned char*>(out);
        for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(counter++ % 250);
    };
    // The order of these two calls fixes the expected numbers, as both draw from one counter:
    // three codes use bytes 0 to 95, and the cards start at 96.
    const long long known = pack(3);
    cards(2, 12);
    // The source is a global, so the real one is put back before the large batches are drawn;
    // otherwise they, and the tests after this one, would get the counting bytes.
    procedures::g_randomFill = &procedures::SystemRandomFill;
    // The first code starts at byte 0, skips the leading 0 and reads 1 to 8. The second starts at
    // byte 32, so its first digit is 2. The third starts at 64 and runs 4 to 9, then 0 and 1.
    EXPECT_EQ(column("SELECT Code FROM PackCodes WHERE Pack = ? ORDER BY UniKey", {Value(known)}),
              (std::vector<std::string>{"12345678", "23456789", "45678901"}));
    // The first card starts at byte 96 and so with 6, the second at byte 128 and so with 8. Twelve
    // digits fit well within the 32 bytes each number takes.
    EXPECT_EQ(column("SELECT CardNumber FROM Cards ORDER BY UniKey", {}),
              (std::vector<std::string>{"678901234567", "890123456789"}));

    const long long a = pack(400), b = pack(400);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    cards(400, 10);
    // Asking for ten digits leaves out the two twelve-digit cards made from the counting source.
    const std::vector<std::string> cardNumbers =
        column("SELECT CardNumber FROM Cards WHERE LENGTH(CardNumber) = 10 ORDER BY UniKey", {});
    // Must stop the test on failure, because the slices below take iterators 200 places into the
    // vector.
    ASSERT_EQ(cardNumbers.size(), 400u);
    // Laid out in pairs that the loop compares: the two packs first, then the two halves of the
    // one card batch.
    const std::vector<std::vector<std::string>> batches = {
        column("SELECT Code FROM PackCodes WHERE Pack = ? ORDER BY UniKey", {Value(a)}),
        column("SELECT Code FROM PackCodes WHERE Pack = ? ORDER BY UniKey", {Value(b)}),
        std::vector<std::string>(cardNumbers.begin(), cardNumbers.begin() + 200),
        std::vector<std::string>(cardNumbers.begin() + 200, cardNumbers.end())};
    // The differences between neighbours, with their sign: 5, 9, 7 would give 4 and -2. Numbers
    // made by a counter or a simple formula would give few differences, repeated from batch to
    // batch. The input must be in the order of creation.
    auto steps = [](const std::vector<std::string>& numbers) {
        std::set<long long> out;
        for (std::size_t i = 1; i < numbers.size(); ++i)
            out.insert(std::stoll(numbers[i]) - std::stoll(numbers[i - 1]));
        return out;
    };
    for (std::size_t pair = 0; pair < batches.size(); pair += 2) {
        const auto& first = batches[pair];
        const auto& second = batches[pair + 1];
        std::set<std::string> seen(first.begin(), first.end());
        for (const std::string& n : second) EXPECT_EQ(seen.count(n), 0u) << n << " is in both batches";
        const std::set<long long> firstSteps = steps(first);
        // One shared step is allowed because real random numbers can give one by chance. For two
        // packs of 400 codes that is expected about once in a thousand runs, so two or more point
        // to a pattern.
        int sharedSteps = 0;
        for (long long step : steps(second)) sharedSteps += static_cast<int>(firstSteps.count(step));
        EXPECT_LE(sharedSteps, 1) << "the batches repeat each other's steps";
        // Every digit after the first is about equally common.
        std::array<int, 10> digits{};
        // Counts from the second digit on, since the first is never 0 and would upset the balance.
        // Two packs give 800 times 7, or 5600 digits; the cards give 400 times 9, or 3600.
        int total = 0;
        for (const auto& batch : {first, second})
            for (const std::string& n : batch)
                for (std::size_t i = 1; i < n.size(); ++i, ++total) ++digits[n[i] - '0'];
        // For the packs each digit is expected 560 times with 168 either way, for the cards 360
        // with 108. That is at least six standard deviations, so a fair source practically does
        // not fail here.
        for (int d = 0; d < 10; ++d) EXPECT_NEAR(digits[d], total / 10.0, total * 0.03) << "digit " << d;
    }
}

// Covers both ways to number a client. With @AutoNum 0 the number was typed and a taken one is
// refused; with 1 it is only a proposal, and a taken one is replaced by a free one.
TEST_P(ClientFinanceTest, VipNumbersAreAssignedWhenSavedAndATypedNumberInUseIsRefused) {
    // Takes the connection as a parameter so that the threads below can use it on their own
    // connections. The new row has no number until it is saved.
    auto newVip = [](db::Connection& db) {
        db::Call n("vip_up");
        n.set("@R", proc::vip_up::New);
        return db.open(n)["ret"].asInt();
    };
    std::string refusal;
    // @NUM goes in as the wanted number and comes back as the one given. The refusal text is left
    // in the outer variable and overwritten by each save, so it must be read before the next one.
    auto save = [&refusal](db::Connection& db, long long key, const std::string& num, int autoNum) {
        db::Call s("vip_up");
        s.set("@R", proc::vip_up::Save)
            .set("@UniKey", key)
            .set("@FIO", "Клиент " + std::to_string(key))
            .set("@AutoNum", autoNum)
            .set("@BirthDay", db::DateTime{})
            .out("@NUM", num)
            .out("@SelectOrder");
        db.execute(s);
        refusal = s.get("@SelectOrder").asText();
        return s.get("@NUM").asText();
    };
    // Null, not 0, when no client has a number. HighestNumber brings the number back in @UniKey,
    // which holds no key in this call.
    EXPECT_TRUE(
        Run(db::Call("vip_up").set("@R", proc::vip_up::HighestNumber).out("@UniKey")).get("@UniKey").isNull())
        << "no client yet";
    const long long typed = newVip(*c);
    EXPECT_EQ(save(*c, typed, "41", 0), "41");
    EXPECT_EQ(
        Run(db::Call("vip_up").set("@R", proc::vip_up::HighestNumber).out("@UniKey")).get("@UniKey").asInt(),
        41);
    const long long second = newVip(*c);
    // The returned number is ignored: after a refusal the text and the stored row are what count.
    save(*c, second, "41", 0);
    EXPECT_EQ(refusal, "Клиент с номером 41 уже существует!");
    // The row made by New is still there after the refusal, but without a number, so the form can
    // be saved again with another one.
    EXPECT_TRUE(c->query("SELECT NUM FROM VIP WHERE UniKey = ?", {Value(second)})["NUM"].isNull());
    // The save sent an empty DateTime, and it has to be stored as NULL and not as some first day
    // of the calendar.
    EXPECT_TRUE(c->query("SELECT BirthDay FROM VIP WHERE UniKey = ?", {Value(typed)})["BirthDay"].isNull());

    // Two cards opened at once both propose 42; saved at once they get different numbers.
    std::string got[2];
    // Each thread works on its own connection and writes only its own element of got, so no lock
    // is needed; the results are read after both joins.
    auto run = [&](int i) {
        auto own = tdb->connect();
        const long long k = newVip(*own);
        db::Call s("vip_up");
        s.set("@R", proc::vip_up::Save)
            .set("@UniKey", k)
            .set("@FIO", "Клиент")
            .set("@AutoNum", 1)
            .out("@NUM", "42");
        own->execute(s);
        got[i] = s.get("@NUM").asText();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_NE(got[0], got[1]);
    // Compared as a set because either thread may win. The first to save keeps 42, and the other
    // gets 43, the next after the highest.
    EXPECT_EQ(std::set<std::string>({got[0], got[1]}), (std::set<std::string>{"42", "43"}));
}

// Follows two promotions, one open and one already over, through discounts given to a client and
// to a phone. The counts near the end rely on exactly two discounts belonging to the past
// promotion.
TEST_P(ClientFinanceTest, DiscountRulesAndClientDiscountsFollowTheirRules) {
    // Makes a rule from the few values that differ between the cases; the rest is fixed. The start
    // of 1 January 2026 and the CN values 3, 2 and 20 are what the count of remaining orders at
    // the end works with.
    auto rule = [&](const std::string& name, bool free, double money, double percent, const Value& end) {
        db::Call r("P_Discount");
        r.set("@R", proc::P_Discount::AddRule)
            .out("@UniKey")
            .set("@DiscountName", name)
            .set("@DateBegin", db::DateTime::FromCivil(2026, 1, 1))
            .set("@DateEnd", end)
            .set("@isFree", free)
            .set("@FreeLimit", db::Currency{3000000})
            .set("@Discount", db::Currency::FromDouble(money))
            .set("@DiscountPercent", percent)
            .set("@CN1", 3)
            .set("@CN2", 2)
            .set("@CN3", 20)
            .set("@ActionType", -1)
            .set("@DateBeginType", 0);
        return Run(r).get("@UniKey").asInt();
    };
    // A rule may give a sum of money or a percentage but not both; 50 and 10 together raise a
    // database error. No key comes back, so the rule takes no part in what follows.
    EXPECT_THROW(rule("Обе", false, 50, 10, Value()), db::DbError);
    const long long open = rule("Открытая", true, 0, 0, Value());
    // Ended on 31 January 2026, so its discounts are the ones the clean-up calls below act on.
    const long long past = rule("Прошедшая", false, 0, 10, Value(db::DateTime::FromCivil(2026, 1, 31)));
    // The null end is stored as such, which the clean-up must read as still running.
    EXPECT_TRUE(Open(db::Call("P_Discount")
                         .set("@R", proc::P_Discount::Rules)
                         .set("@SelectOrder", " AND UniKey=" + std::to_string(open)))["DateEnd"]
                    .isNull())
        << "an open-ended promotion";

    const long long vip = Open(db::Call("vip_up").set("@R", proc::vip_up::New))["ret"].asInt();
    c->exec("INSERT INTO BLACKLIST (NUMTEL) VALUES ('89990000001')");
    // Phone discounts hang on the key of the number's row in BLACKLIST, not on the number itself,
    // so a row has to exist first.
    const long long phone =
        c->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89990000001'")["UniKey"].asInt();
    // A sum is sent along with isFree on purpose: the list below must show zero for it.
    Run(db::Call("P_Discount")
            .set("@R", proc::P_Discount::AddVipDiscount)
            .set("@VIP", vip)
            .set("@UserCreated", 1)
            .set("@Discount", open)
            .set("@isFree", true)
            .set("@DiscountSum", db::Currency{10000})
            .set("@isManual", true));
    // The first of the two discounts under the past promotion; the phone discount below is the
    // second.
    Run(db::Call("P_Discount")
            .set("@R", proc::P_Discount::AddVipDiscount)
            .set("@VIP", vip)
            .set("@UserCreated", 1)
            .set("@Discount", past)
            .set("@isFree", false)
            .set("@DiscountSum", db::Currency{500000})
            .set("@isManual", false));
    Run(db::Call("P_DiscountPhone")
            .set("@R", proc::P_DiscountPhone::Add)
            .set("@PhoneKey", phone)
            .set("@UserCreated", 1)
            .set("@Discount", past)
            .set("@isFree", false)
            .set("@DiscountSum", db::Currency{})
            .set("@DiscountPercent", 10.0)
            .set("@isManual", true)
            .set("@ActionType", 1));

    db::Recordset vipList =
        Open(db::Call("P_Discount").set("@R", proc::P_Discount::VipDiscounts).set("@VIP", vip));
    ASSERT_EQ(vipList.recordCount(), 2u);
    db::Recordset freeRide = Open(db::Call("P_Discount")
                                      .set("@R", proc::P_Discount::VipDiscounts)
                                      .set("@VIP", vip)
                                      .set("@SelectOrder", " AND isFree=1"));
    ASSERT_EQ(freeRide.recordCount(), 1u);
    // The limit was given to the rule and not to the client's discount, so the list has to fetch
    // it from there.
    EXPECT_EQ(freeRide["FreeLimit"].asCurrency(), db::Currency{3000000}) << "the rule's limit";
    EXPECT_EQ(freeRide["DiscountSum"].asCurrency(), db::Currency{}) << "a free ride has no money discount";
    db::Recordset phoneList =
        Open(db::Call("P_DiscountPhone").set("@R", proc::P_DiscountPhone::List).set("@PhoneKey", phone));
    ASSERT_EQ(phoneList.recordCount(), 1u);
    EXPECT_EQ(phoneList["DiscountPercent"].asDouble(), 10.0);
    EXPECT_EQ(phoneList["ActionType"].asInt(), 1);
    // The name also comes from the rule; the phone discount was added with the rule's key alone.
    EXPECT_EQ(phoneList["DiscountName"].asText(), "Прошедшая");

    // Block, unblock, and the picker's condition of unused valid discounts.
    const long long d = phoneList["UNIKEY"].asInt();
    Run(db::Call("P_DiscountPhone").set("@R", proc::P_DiscountPhone::Block).set("@UniKey", d));
    EXPECT_EQ(Open(db::Call("P_DiscountPhone")
                       .set("@R", proc::P_DiscountPhone::List)
                       .set("@PhoneKey", phone)
                       .set("@SelectOrder", " AND Zakaz IS NULL AND isEnabled=1 ORDER BY DateCreated DESC"))
                  .recordCount(),
              0u);
    // Unblocking brings the same discount back under the same condition, so Block only switched it
    // off and did not remove it.
    Run(db::Call("P_DiscountPhone").set("@R", proc::P_DiscountPhone::Unblock).set("@UniKey", d));
    EXPECT_EQ(Open(db::Call("P_DiscountPhone")
                       .set("@R", proc::P_DiscountPhone::List)
                       .set("@PhoneKey", phone)
                       .set("@SelectOrder", " AND Zakaz IS NULL AND isEnabled=1"))
                  .recordCount(),
              1u);

    // A rule in use stays; unused discounts of the past promotion are blocked, then deleted.
    EXPECT_FALSE(Run(db::Call("P_Discount")
                         .set("@R", proc::P_Discount::DeleteRule)
                         .set("@UniKey", past)
                         .out("@DiscountName"))
                     .get("@DiscountName")
                     .isNull());
    // The number of rows touched comes back as text in @DiscountName. It is 2: one discount of the
    // client and one of the phone, both under the past promotion. The free ride belongs to the
    // open one and is left alone.
    EXPECT_EQ(Run(db::Call("P_Discount").set("@R", proc::P_Discount::BlockUnused).out("@DiscountName"))
                  .get("@DiscountName")
                  .asText(),
              "2");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DiscountPhone WHERE isEnabled = 1"), 0);
    // Again 2, so discounts that are already blocked are still found. What was blocked in the step
    // before is now deleted.
    EXPECT_EQ(Run(db::Call("P_Discount").set("@R", proc::P_Discount::DeleteUnused).out("@DiscountName"))
                  .get("@DiscountName")
                  .asText(),
              "2");
    // The one left is the free ride of the open promotion.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DiscountVIP"), 1);
    // The same call was refused before the clean-up. With no discounts left under the rule, a null
    // @DiscountName now reports success.
    EXPECT_TRUE(Run(db::Call("P_Discount")
                        .set("@R", proc::P_Discount::DeleteRule)
                        .set("@UniKey", past)
                        .out("@DiscountName"))
                    .get("@DiscountName")
                    .isNull());

    // Remains: 3 of the client's orders counted, every third from the second up to the
    // twentieth: the next prize is the fourth order.
    for (int i = 0; i < 3; ++i)
        c->exec("INSERT INTO base (ZAKAZPLACE, vip, DateIn) VALUES (100, ?, ?)",
                {Value(vip), Value(db::DateTime::FromCivil(2026, 2, 1))});
    db::Recordset remains = Open(db::Call("P_Discount")
                                     .set("@R", proc::P_Discount::Remains)
                                     .set("@VIP", vip)
                                     .set("@SelectOrder", " ORDER BY DiscountName"));
    // One row, because the past rule has just been deleted and only the open one remains. The
    // three orders are dated 1 February 2026, after its start, and it has no end.
    ASSERT_EQ(remains.recordCount(), 1u);
    EXPECT_EQ(remains["ZakazCount"].asInt(), 3);
    EXPECT_EQ(remains["DiscountCount"].asInt(), 1);
    EXPECT_EQ(remains["DiscountCountAll"].asInt(), 1);
}

// Runs the whole suite once per backend. The lambda puts the backend's name into the test name,
// which googletest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ClientFinanceTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
