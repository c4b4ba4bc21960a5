// Money of the office in the database: cash operations and the balances they move, desks'
// rests, the balance sheet, deposit types, referral periods, outgoing payments, carriers'
// patterns and the clearing of old operations, on both backends.
#include <gtest/gtest.h>

#include <functional>

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashOUT.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_Contracts.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "database/procedures/codes/P_PhoneOperators.h"
#include "database/procedures/codes/P_Piramide.h"
#include "database/procedures/codes/P_WEB_NEW.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/P_zalog.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Currency;
using db::Value;

namespace {

// Turns roubles into Currency, whose unit is a ten-thousandth of a rouble: one kopeck is 100 units
// in the tests below. Sums are then compared as whole units and so exactly.
Currency Rub(double v) {
    return Currency::FromDouble(v);
}

// The fixture holds one desk, one bank account, three operation types and two drivers. The tests
// mostly book through the procedures and then read the stored balances straight from the tables,
// so that a procedure is not checked by its own answer.
class CashTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
        // IsClearing separates the desk (0) from the bank account (1). The operation types below
        // are all made with 0, so they fit the desk and not the bank, which the admissibility test
        // relies on.
        cashDesk = Key("INSERT INTO CashTypes (CashName, IsClearing) VALUES ('Касса', 0) RETURNING UniKey");
        bank = Key("INSERT INTO CashTypes (CashName, IsClearing) VALUES ('Счет', 1) RETURNING UniKey");
        // DbKr gives the direction: an operation of a type with 1 adds its sum to the owner's
        // balance, one with 2 takes it away.
        debit =
            Key("INSERT INTO CashInT (CashInName, DbKr, Percents, IsClearing) VALUES ('Приход', 1, 0, 0) "
                "RETURNING UniKey");
        credit =
            Key("INSERT INTO CashInT (CashInName, DbKr, Percents, IsClearing) VALUES ('Расход', 2, 0, 0) "
                "RETURNING UniKey");
        // A third type that also adds money but carries 30 percent. The tests use it for the
        // operation hung under another and for the profile allowed a single type.
        share =
            Key("INSERT INTO CashInT (CashInName, DbKr, Percents, IsClearing) VALUES ('Доля', 1, 30, 0) "
                "RETURNING UniKey");
        driver = Key("INSERT INTO DRIVERS (FA, IM, TaxiNum) VALUES ('Иванов', 'Иван', 101) RETURNING UniKey");
        driver2 =
            Key("INSERT INTO DRIVERS (FA, IM, TaxiNum) VALUES ('Петров', 'Петр', 102) RETURNING UniKey");
    }
    // Executes the call; the output parameter's value.
    Value Out(db::Call call, const char* name = "@UniKey") {
        // The call is a parameter taken by value, so the output lands in Out's own copy. The
        // caller's call stays as it was and can be run again, as the balance-sheet test does with
        // its check.
        c->execute(call);
        return call.get(name);
    }
    // The statement must return a column named UniKey, which is why the inserts end in RETURNING
    // UniKey. This spares a second query for the key of the new row.
    long long Key(const std::string& sql, const std::vector<Value>& args = {}) {
        return c->query(sql, args)["UniKey"].asInt();
    }
    db::Call Cash(proc::P_CashIn::Code r) {
        db::Call call("P_CashIn");
        call.set("@R", r);
        return call;
    }
    // Stores an operation of a driver; the new key.
    long long Book(long long drv, Currency sum, long long type, const Value& when = Value()) {
        // All bookings made here go through the cash desk. A null date is passed on as it is, so
        // the procedure settles the date of an operation booked without one.
        db::Call call = Cash(proc::P_CashIn::Add);
        call.set("@DRIVER", drv)
            .set("@SUMMA", sum)
            .set("@TYPEOF", type)
            .set("@CashType", cashDesk)
            .set("@DATEOF", when);
        return Out(call, "@UniKey").asInt();
    }
    // Reads the balance as stored, without summing anything, so a procedure that forgot to update
    // it shows up at once.
    Currency Balance(long long drv) {
        return c
            ->query("SELECT ActiveBalance FROM DriversPlace WHERE Driver = ?", {Value(drv)})["ActiveBalance"]
            .asCurrency();
    }
    // The rest comes from the procedure's list of desks. EXPECT stands here because googletest's
    // ASSERT macros need a function that returns nothing; a desk that is not listed is reported
    // and the reading goes on.
    Currency Rest(long long desk) {
        db::Recordset rs = c->open(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List));
        EXPECT_TRUE(rs.locate("UNIKEY", Value(desk)));
        return rs["Rest"].asCurrency();
    }
    // The connection is declared after the database and so is destroyed before it.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
    long long cashDesk = 0, bank = 0, debit = 0, credit = 0, share = 0, driver = 0, driver2 = 0;
};

TEST_P(CashTest, OperationsMoveTheBalancesOfTheirOwners) {
    const long long a = Book(driver, Rub(1000), debit);
    Book(driver, Rub(-500), debit);  // a negative sum is stored as typed
    Book(driver, Rub(120.35), credit);
    // 1000 - 500 - 120.35 = 379.65: the negative receipt lowers the balance just as the expense
    // does.
    EXPECT_EQ(Balance(driver), Rub(379.65));
    // Besides checking that the minus sign survives storage, this booking leaves the second driver
    // at -500, from which the next steps count.
    EXPECT_EQ(c->open(Cash(proc::P_CashIn::One).set("@UniKey", Book(driver2, Rub(-500), debit)))["SUMMA"]
                  .asCurrency(),
              Rub(-500));

    // Moving an operation to another driver moves the money with it.
    db::Call move = Cash(proc::P_CashIn::Save);
    // Saving over an existing key with another driver has to correct two balances, the old owner's
    // and the new one's.
    move.set("@UniKey", a)
        .set("@DRIVER", driver2)
        .set("@SUMMA", Rub(1000))
        .set("@TYPEOF", debit)
        .set("@CashType", cashDesk);
    c->execute(move);
    // The 1000 leaves the first driver, 379.65 - 1000 = -620.35, and reaches the second, -500 +
    // 1000 = 500.
    EXPECT_EQ(Balance(driver), Rub(-620.35));
    EXPECT_EQ(Balance(driver2), Rub(500));
    c->execute(Cash(proc::P_CashIn::Delete).set("@UniKey", a));
    // Deleting the moved operation takes the money from its present owner, which brings the second
    // driver back to -500.
    EXPECT_EQ(Balance(driver2), Rub(-500));

    // A card keeps its own balance (orders spend it too): an operation moves it by its amount.
    const long long card =
        Key("INSERT INTO Cards (CardNumber, ActiveBalance) VALUES ('7001', 10.10) RETURNING UniKey");
    db::Call top = Cash(proc::P_CashIn::Add);
    // The owner is named by @Card here and no driver is set. The card starts at 10.10, so 0.20
    // must give 10.30, and deleting the operation must give 10.10 again and not 0.
    top.set("@Card", card).set("@SUMMA", Rub(0.2)).set("@TYPEOF", debit).set("@CashType", cashDesk);
    const long long t = Out(top, "@UniKey").asInt();
    EXPECT_EQ(c->query("SELECT ActiveBalance FROM Cards WHERE UniKey = ?", {Value(card)})["ActiveBalance"]
                  .asCurrency(),
              Rub(10.3));
    c->execute(Cash(proc::P_CashIn::Delete).set("@UniKey", t));
    EXPECT_EQ(c->query("SELECT ActiveBalance FROM Cards WHERE UniKey = ?", {Value(card)})["ActiveBalance"]
                  .asCurrency(),
              Rub(10.1));

    // So does a contract: a client's payment raises what it may spend, a refund lowers it.
    const long long org = Key("INSERT INTO LegalPerson (OrgName) VALUES ('ООО Клиент') RETURNING UniKey");
    // The contract starts with a debt of 100.05, so the checks show that payments are added to a
    // stored balance that no operation accounts for.
    const long long contract = Key(
        "INSERT INTO Contracts (LegalPerson, Num, CurBalance) VALUES (?, '7/26', -100.05) RETURNING UniKey",
        {Value(org)});
    auto contractBalance = [&] {
        return c->query("SELECT CurBalance FROM Contracts WHERE UniKey = ?", {Value(contract)})["CurBalance"]
            .asCurrency();
    };
    db::Call pay = Cash(proc::P_CashIn::Add);
    // Despite its name, @ALegalPerson takes the key of the contract and not that of the
    // organisation.
    pay.set("@ALegalPerson", contract)
        .set("@SUMMA", Rub(5000.1))
        .set("@TYPEOF", debit)
        .set("@CashType", cashDesk);
    const long long paid = Out(pay, "@UniKey").asInt();
    // -100.05 + 5000.10 = 4900.05.
    EXPECT_EQ(contractBalance(), Rub(4900.05));
    db::Call refund = Cash(proc::P_CashIn::Add);
    refund.set("@ALegalPerson", contract)
        .set("@SUMMA", Rub(0.05))
        .set("@TYPEOF", credit)
        .set("@CashType", cashDesk);
    Out(refund, "@UniKey");
    EXPECT_EQ(contractBalance(), Rub(4900));
    c->execute(Cash(proc::P_CashIn::Delete).set("@UniKey", paid));
    // Only the payment is deleted. 4900 - 5000.10 = -100.10, which is the opening -100.05 less the
    // refund of 0.05 that still stands.
    EXPECT_EQ(contractBalance(), Rub(-100.1));
}

// A driver closing a contract's order from his application charges the contract with the
// price he sent, plus the contract's percent; deleting the order gives it back.
TEST_P(CashTest, AnOrderItsDriverClosesIsPaidByItsContract) {
    const long long org = Key("INSERT INTO LegalPerson (OrgName) VALUES ('ООО Клиент') RETURNING UniKey");
    // PercentForZakaz is 10, so closing an order costs the contract the price times 1.1.
    const long long contract =
        Key("INSERT INTO Contracts (LegalPerson, Num, CurBalance, PercentForZakaz) VALUES (?, '9/26', 500, "
            "10) RETURNING UniKey",
            {Value(org)});
    auto balance = [&] {
        return c->query("SELECT CurBalance FROM Contracts WHERE UniKey = ?", {Value(contract)})["CurBalance"]
            .asCurrency();
    };
    // The stored price of 120.35 differs from the 130.40 the driver sends on closing, so the
    // result tells which of the two was charged: the stored one would give 132.385.
    const long long order =
        Key("INSERT INTO base (ZAKAZPLACE, Driver, Contract, Price, DateIn) VALUES (8, ?, ?, 120.35, ?) "
            "RETURNING UniKey",
            {Value(driver), Value(contract), Value(db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0))});
    // Kept as a lambda because the same close is sent twice, the second time to an order that is
    // closed already.
    auto close = [&] {
        c->execute(db::Call("P_Drivers_Actions")
                       .set("@R", proc::P_Drivers_Actions::SetOrderState)
                       .set("@Zakaz", order)
                       .set("@ZakazPlace", proc::ZakazPlace::Closed)
                       .set("@Driver", driver)
                       .set("@Price", Rub(130.4)));
    };
    close();
    EXPECT_EQ(balance(), Rub(356.56));  // 500 - 130.40 x 1.1
    // The order itself keeps the amount charged, percent included: 130.40 x 1.1 = 143.44.
    EXPECT_EQ(c->query("SELECT ClearingPrice FROM base WHERE UniKey = ?", {Value(order)})["ClearingPrice"]
                  .asCurrency(),
              Rub(143.44));
    close();  // the order is closed already: nothing moves twice
    EXPECT_EQ(balance(), Rub(356.56));
    db::Call del("LOCK_ROW");
    // @UNIKEY works both ways: the order's key goes in and the outcome comes back, so it is
    // declared as an output with a starting value. The checks below expect 1 after the deletion.
    del.set("@R", proc::LOCK_ROW::Delete).out("@UNIKEY", order).set("@UNIKEY_USER", 1).out("@Comment");
    c->execute(del);
    EXPECT_EQ(del.get("@UNIKEY").asInt(), 1);
    // 356.56 + 143.44 = 500: the charge comes back in full, the percent with it.
    EXPECT_EQ(balance(), Rub(500));
}

// Every road that moves an order's state outside the order card settles the contract's
// charge as the order card does: a close takes the price plus the percent once, a reopened
// or refused order gives it back, and the same call again moves nothing.
TEST_P(CashTest, EveryRoadThatMovesAnOrderSettlesItsContractOnce) {
    const long long org = Key("INSERT INTO LegalPerson (OrgName) VALUES ('ООО Клиент') RETURNING UniKey");
    // ForeignReturnOS is 4, and the case where the exchange takes back a closed order expects the
    // order to land in place 4 without sending any place itself.
    const long long exchange =
        c->query("INSERT INTO ZembaExchange (UEName, ForeignReturnOS) VALUES ('Биржа', 4) RETURNING UEKey")
            ["UEKey"]
                .asInt();
    struct Case {
        const char* road;
        int place;     // the order's state before
        bool charged;  // closed and charged before
        // A function and not a ready call, because the order's key is known only after the loop
        // has inserted the row. It is also run twice per case, to build the first call and the
        // repeated one.
        std::function<db::Call(long long order)> call;
        int placeAfter;
        Currency balance;  // of a contract holding 1000 before the order
    } cases[] = {
        {"distribution ends closed", 14, false,
         [](long long o) {
             // An open order ends in place 100, closed, so the contract pays: 100 plus 10 percent
             // is 110, and 1000 - 110 = 890.
             return db::Call("P_Order_Change_OrderPlace")
                 .set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
                 .set("@Orderkey", o)
                 .set("@OrderPlace", 100);
         },
         100, Rub(890)},
        {"distribution ends refused", 14, false,
         [](long long o) {
             // The same procedure with place 4 ends the order without a ride. Nothing had been
             // charged, so the contract stays at 1000.
             return db::Call("P_Order_Change_OrderPlace")
                 .set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
                 .set("@Orderkey", o)
                 .set("@OrderPlace", 4);
         },
         4, Rub(1000)},
        {"exchange refused our acceptance", 8, false,
         [&](long long o) {
             // This road closes the order with place 100 and therefore charges it like any other
             // close, though the call itself sends no place.
             return db::Call("P_Zemba")
                 .set("@R", proc::P_Zemba::AcceptFailed)
                 .set("@UniKey", o)
                 .set("@OrderId", o + 9000)
                 .set("@ZembaExchange", exchange)
                 .set("@ZembaOrderState", 3)
                 .set("@Command", 0);
         },
         100, Rub(890)},
        {"exchange took a closed order back", 100, true,
         [&](long long o) {
             // The order was closed and charged before, so its 110 must return: 890 + 110 = 1000.
             // It is found by the exchange's number and the connection, as our key is not sent.
             return db::Call("P_Zemba")
                 .set("@R", proc::P_Zemba::ForeignReturned)
                 .set("@OrderId", o + 9000)
                 .set("@ZembaExchange", exchange)
                 .set("@ZembaOrderState", 4);
         },
         4, Rub(1000)},
        {"taken elsewhere as closed", 8, false,
         [&](long long o) {
             // Here @StatusId decides where the order goes. Closed takes it to 100 and charges it;
             // the next case sends ClientRefused, which takes a charged order to 4 and gives the
             // money back.
             return db::Call("P_Zemba")
                 .set("@R", proc::P_Zemba::TakenElsewhere)
                 .set("@OrderId", o + 9000)
                 .set("@ZembaExchange", exchange)
                 .set("@ZembaOrderState", 5)
                 .set("@StatusId", proc::ZakazPlace::Closed);
         },
         100, Rub(890)},
        {"taken elsewhere from a closed order", 100, true,
         [&](long long o) {
             return db::Call("P_Zemba")
                 .set("@R", proc::P_Zemba::TakenElsewhere)
                 .set("@OrderId", o + 9000)
                 .set("@ZembaExchange", exchange)
                 .set("@ZembaOrderState", 5)
                 .set("@StatusId", proc::ZakazPlace::ClientRefused);
         },
         4, Rub(1000)},
        {"web client cancels an open order", 8, false,
         [&](long long o) {
             // The cancel is given the key of the web order and reaches the order through its
             // Zakaz column, so that row has to exist first. The function inserts one at every
             // call, so the repeat comes from a second web order pointing to the same order.
             const long long w =
                 Key("INSERT INTO WEBOrders (Phone, Zakaz) VALUES ('89001112233', ?) RETURNING UniKey",
                     {Value(o)});
             return db::Call("P_WEB_NEW").set("@R", proc::P_WEB_NEW::Cancel).set("@OrderKey", w);
         },
         4, Rub(1000)},
        {"web client cancels a closed order", 100, true,
         [&](long long o) {
             // A closed order is not undone by the web client: it stays in place 100 and its
             // charge of 110 stays taken.
             const long long w =
                 Key("INSERT INTO WEBOrders (Phone, Zakaz) VALUES ('89001112233', ?) RETURNING UniKey",
                     {Value(o)});
             return db::Call("P_WEB_NEW").set("@R", proc::P_WEB_NEW::Cancel).set("@OrderKey", w);
         },
         100, Rub(890)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.road);
        // A case that begins with a charged order begins with the 110 already off the contract.
        // All cases thus stand for a contract that held 1000 before the order.
        const Currency start = k.charged ? Rub(890) : Rub(1000);
        // A new contract and a new order for each case, so that one case's money cannot show up in
        // the next one's balance.
        const long long contract =
            Key("INSERT INTO Contracts (LegalPerson, Num, CurBalance, PercentForZakaz) VALUES (?, 'Д', ?, "
                "10) RETURNING UniKey",
                {Value(org), Value(start)});
        // Price 100 with the contract's 10 percent makes 110, the charge stored for orders closed
        // beforehand. Others get a zero charge and no ChargedContract, as if no contract had ever
        // paid for them.
        const long long order = Key(
            "INSERT INTO base (ZAKAZPLACE, Contract, Price, ContractCharge, ChargedContract, isOwn, DateIn) "
            "VALUES (?, ?, 100, ?, ?, 0, ?) RETURNING UniKey",
            {Value(k.place), Value(contract), Value(k.charged ? Rub(110) : Currency{}),
             k.charged ? Value(contract) : Value(), Value(db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0))});
        // The exchange's number is made from the order's own key, which exists only after the
        // insert, hence a second statement. Adding 9000 keeps the two numbers apart, so a
        // procedure that mixed them up would miss the order.
        c->exec("UPDATE base SET ZembaKey = ?, ZembaExchange = ? WHERE UniKey = ?",
                {Value(order + 9000), Value(exchange), Value(order)});
        auto balance = [&] {
            return c
                ->query("SELECT CurBalance FROM Contracts WHERE UniKey = ?", {Value(contract)})["CurBalance"]
                .asCurrency();
        };
        db::Call first = k.call(order);
        c->execute(first);
        EXPECT_EQ(
            c->query("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {Value(order)})["ZAKAZPLACE"].asInt(),
            k.placeAfter);
        EXPECT_EQ(balance(), k.balance);
        // The same event again: the order is already where it should be, so the balance has to
        // stay as it was, with no second charge and no second return.
        db::Call again = k.call(order);
        c->execute(again);
        EXPECT_EQ(balance(), k.balance);
        // What the contract holds is what its operations and orders make of it.
        EXPECT_EQ(
            c->query("SELECT ContractCharge FROM base WHERE UniKey = ?", {Value(order)})["ContractCharge"]
                .asCurrency(),
            Currency{Rub(1000).units - k.balance.units});
    }
}

// "Пересчитать баланс" counts the balance afresh: the contract's payments and refunds less
// what its closed orders took; a stored balance gone wrong is put right.
TEST_P(CashTest, RecountingAContractsBalanceCountsItsOperationsAndOrders) {
    const long long org = Key("INSERT INTO LegalPerson (OrgName) VALUES ('ООО Клиент') RETURNING UniKey");
    const long long contract =
        Key("INSERT INTO Contracts (LegalPerson, Num, CurBalance, PercentForZakaz) VALUES (?, '5/26', 0, 10) "
            "RETURNING UniKey",
            {Value(org)});
    // A second contract of the same organisation. Its operations must not slip into the first
    // one's recount, which they would if the sums were gathered by organisation.
    const long long other =
        Key("INSERT INTO Contracts (LegalPerson, Num, CurBalance) VALUES (?, '6/26', 0) RETURNING UniKey",
            {Value(org)});
    auto book = [&](long long owner, Currency sum, long long type) {
        db::Call call = Cash(proc::P_CashIn::Add);
        call.set("@ALegalPerson", owner).set("@SUMMA", sum).set("@TYPEOF", type).set("@CashType", cashDesk);
        return Out(call, "@UniKey").asInt();
    };
    book(contract, Rub(1000.1), debit);
    book(contract, Rub(200), credit);
    book(other, Rub(777), debit);
    // The order is inserted open and without a charge, so that the procedure below makes the
    // charge the recount has to find.
    const long long order =
        Key("INSERT INTO base (ZAKAZPLACE, Contract, Price, DateIn) VALUES (14, ?, 100, ?) RETURNING UniKey",
            {Value(contract), Value(db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0))});
    c->execute(db::Call("P_Order_Change_OrderPlace")
                   .set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
                   .set("@Orderkey", order)
                   .set("@OrderPlace", 100));
    auto stored = [&](long long k) {
        return c->query("SELECT CurBalance FROM Contracts WHERE UniKey = ?", {Value(k)})["CurBalance"]
            .asCurrency();
    };
    // 1000.10 - 200 - 110 = 690.10, the 110 being the order's 100 plus 10 percent. ASSERT is used
    // because the recount is measured against this figure.
    ASSERT_EQ(stored(contract), Rub(690.1));
    // The recounted balance is returned in @CreditSum and is also written to the contract, so both
    // are compared below.
    auto recount = [&](long long k) {
        db::Call call("P_Contracts");
        call.set("@R", proc::P_Contracts::Recount).set("@UniKey", k).out("@CreditSum");
        return Out(call, "@CreditSum").asCurrency();
    };
    // There is no WHERE, so both contracts are spoiled. That lets the checks tell the recounted
    // one from the one left alone.
    c->exec("UPDATE Contracts SET CurBalance = 12345.67");
    EXPECT_EQ(recount(contract), Rub(690.1));
    EXPECT_EQ(stored(contract), Rub(690.1));
    EXPECT_EQ(stored(other), Rub(12345.67));  // only the contract asked for is recounted
    // This contract has one payment and no orders, so its balance is simply the 777.
    EXPECT_EQ(recount(other), Rub(777));
    // A key that no contract has gives zero and not an exception.
    EXPECT_EQ(recount(999999), Currency{});
}

TEST_P(CashTest, ASecondOperationHangsUnderTheFirstAndKeepsItFromBeingDeleted) {
    const long long first = Book(driver, Rub(1000), debit);
    db::Call second = Cash(proc::P_CashIn::Add);
    // The second operation belongs to a staff member and not to the driver. It hangs under the
    // first solely through @CashInParent.
    second.set("@UserPerson", 1).set("@SUMMA", Rub(300)).set("@TYPEOF", share).set("@CashType", cashDesk);
    second.set("@CashInParent", first);
    const long long key = Out(second, "@UniKey").asInt();
    EXPECT_EQ(c->open(Cash(proc::P_CashIn::One).set("@UniKey", key))["CashInParent"].asInt(), first);

    // Delete reports a refusal through its outputs, with 0 in @UniKey and the reason in @COMMENT,
    // and does not throw. The call is therefore kept in a variable, where Out() would return just
    // one of the two.
    db::Call refused = Cash(proc::P_CashIn::Delete);
    refused.set("@UniKey", first);
    c->execute(refused);
    EXPECT_EQ(refused.get("@UniKey").asInt(), 0);
    EXPECT_FALSE(refused.get("@COMMENT").asText().empty());
    EXPECT_FALSE(c->open(Cash(proc::P_CashIn::One).set("@UniKey", first)).empty());
    // The operation underneath goes first; after that nothing hangs on the first one and it can be
    // deleted too. The same call on it was refused a moment ago.
    EXPECT_NE(Out(Cash(proc::P_CashIn::Delete).set("@UniKey", key), "@UniKey").asInt(), 0);
    EXPECT_NE(Out(Cash(proc::P_CashIn::Delete).set("@UniKey", first), "@UniKey").asInt(), 0);
}

TEST_P(CashTest, WritesAndChecksRefuseWhatCannotBeBooked) {
    // A zero sum is refused by the write itself with an exception, unlike the check below, which
    // answers through its outputs.
    EXPECT_THROW(Book(driver, Currency{0}, debit), db::DbError);
    // A desk and an operation type with the answer expected for the pair. The key 999999 stands
    // for a desk or a type that does not exist.
    struct Case {
        long long desk, type;
        Currency sum;
        bool admissible;
    } cases[] = {
        {cashDesk, debit, Rub(10), true},
        {bank, debit, Rub(10), false},  // a cash type through a bank account
        {cashDesk, 999999, Rub(10), false},
        {999999, debit, Rub(10), false},
    };
    for (const Case& k : cases) {
        db::Call check = Cash(proc::P_CashIn::Admissible);
        check.set("@SUMMA", k.sum).set("@TYPEOF", k.type).set("@CashType", k.desk);
        c->execute(check);
        // A non-zero @UniKey means the operation may be booked. The comment must agree with it:
        // empty when allowed, filled with a reason when not.
        EXPECT_EQ(check.get("@UniKey").asInt() != 0, k.admissible) << k.desk << "/" << k.type;
        EXPECT_EQ(check.get("@COMMENT").asText().empty(), k.admissible);
    }
}

TEST_P(CashTest, AProfileAllowedOneTypeIsOfferedThatTypeOnly) {
    // With isAllAccess at 0 the profile sees just the types listed for it in ProfileCashInT, where
    // one type is added below.
    const long long profile = Key(
        "INSERT INTO Profiles (ProfileName, ProfileType, isDefault, isAllAccess) VALUES ('Кассир', 1, 0, 0) "
        "RETURNING UniKey");
    const long long user =
        Key("INSERT INTO Users (FIO, UserName, UserProfile) VALUES ('Кассир', 'k', ?) RETURNING UniKey",
            {Value(profile)});
    c->exec("INSERT INTO ProfileCashInT (Profile, CashInT) VALUES (?, ?)", {Value(profile), Value(share)});
    db::Recordset offered = c->open(Cash(proc::P_CashIn::Types).set("@UserUpdate", user));
    // The fixture made three types, but this user's profile is tied to one of them. ASSERT guards
    // the reads that follow, which need a row.
    ASSERT_EQ(offered.recordCount(), 1u);
    EXPECT_EQ(offered["UNIKEY"].asInt(), share);
    EXPECT_DOUBLE_EQ(offered["Percents"].asDouble(), 30);
    // An operation of another type being changed keeps its own type on offer.
    EXPECT_EQ(
        c->open(Cash(proc::P_CashIn::Types).set("@UserUpdate", user).set("@UniKey", debit)).recordCount(),
        2u);
    // Without a user no profile narrows the list, so the fixture's three types must all be there.
    // The comparison is "at least", as the database may hold types of its own.
    EXPECT_GE(c->open(Cash(proc::P_CashIn::Types).set("@R", proc::P_CashIn::Types)).recordCount(), 3u);
}

TEST_P(CashTest, TheRestOfTwoHundredThousandMixedOperationsIsExact) {
    // Kopecks to millions, both kinds; inserted in packs, as an office's years would be.
    std::int64_t want = 0;
    // A fixed start gives the same operations in every run and on both backends, so a failure can
    // be repeated. It must not be zero: shifts and XORs would keep it zero for ever.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    // One transaction round all the packs, so that 400 statements are not 400 separate commits.
    db::Transaction tx(*c);
    // 400 packs of 500 rows make the 200,000 operations.
    for (int pack = 0; pack < 400; ++pack) {
        std::string sql = "INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, DRIVER) VALUES ";
        std::vector<Value> args;
        for (int i = 0; i < 500; ++i) {
            // One xorshift step per row. The three assignments run from left to right, each using
            // the result of the one before.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            // Upper limits in kopecks: 1 rouble, 1,000 roubles and 1,000,000 roubles. Bits above
            // the 32nd choose among them.
            const std::int64_t scale[] = {100, 100000, 100000000};
            // The 1 is added after the remainder, so a sum lies between 1 and its limit and is not
            // zero, an amount that booking through the procedure would refuse.
            const std::int64_t kopecks =
                1 + static_cast<std::int64_t>(x % static_cast<std::uint64_t>(scale[(x >> 32) % 3]));
            // About one operation in four takes money out.
            const bool isCredit = (x >> 50) % 4 == 0;
            // The expected rest is kept in Currency units, 100 to the kopeck. Even if all 200,000
            // sums were at the top limit, the total would be 2,000,000,000,000,000 units, far
            // inside 64 bits.
            want += isCredit ? -kopecks * 100 : kopecks * 100;
            sql += i ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)";
            // The values follow the column order of the INSERT: date, sum, desk, type, driver. The
            // day runs from 1 to 28, so it exists in any month.
            for (Value v :
                 {Value(db::DateTime::FromCivil(2026, 1, 1 + i % 28)), Value(Currency{kopecks * 100}),
                  Value(cashDesk), Value(isCredit ? credit : debit), Value(driver)})
                args.push_back(v);
        }
        c->exec(sql, args);
    }
    tx.commit();
    // The list of desks has to add up the mixed operations to the last unit; a sum carried in
    // floating point could drift here.
    EXPECT_EQ(Rest(cashDesk), Currency{want});
    EXPECT_EQ(Rest(bank), Currency{0});
    // One more booking through the procedure sets the driver's balance from all of them.
    Book(driver, Rub(0.01), debit);
    // The packs went straight into the table and did not pass through the procedure. The 0.01
    // booked now makes it set the balance from all the driver's rows, which gives the sum of the
    // packs plus 100 units.
    EXPECT_EQ(Balance(driver), Currency{want + 100});
}

TEST_P(CashTest, TheBalanceSheetClosesAndRecalculatesMonths) {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    // The months are taken from the current date, because the procedure closes the month before
    // the present one and fixed dates would soon fall outside it.
    const db::DateTime thisMonth = db::DateTime::FromCivil(y, mo, 1);
    // In January the previous month is December of the year before; month 0 would be no valid
    // date.
    const db::DateTime lastMonth =
        mo == 1 ? db::DateTime::FromCivil(y - 1, 12, 1) : db::DateTime::FromCivil(y, mo - 1, 1);
    // 86,400 seconds are one day, so this operation falls on the last day before the month to be
    // closed and must count towards its opening balance.
    Book(driver, Rub(100.1), debit, Value(db::DateTime{lastMonth.secs - 86400}));
    Book(driver, Rub(0.2), debit, Value(db::DateTime{lastMonth.secs + 3600}));
    // This one belongs to the current month and must stay out of last month's closing balance.
    Book(driver, Rub(50), credit, Value(db::DateTime{thisMonth.secs + 3600}));

    db::Call check("P_BalanceSheet");
    check.set("@R", proc::P_BalanceSheet::UnclosedDrivers);
    EXPECT_EQ(Out(check, "@ret").asInt(), 2);  // neither driver is closed
    // The second driver has no operations, yet has to be closed too: the count above included him.
    for (long long drv : {driver, driver2})
        c->execute(db::Call("P_BalanceSheet")
                       .set("@R", proc::P_BalanceSheet::ClosePreviousMonth)
                       .set("@UniKey", drv));
    EXPECT_EQ(Out(check, "@ret").asInt(), 0);

    db::Recordset months = c->open(db::Call("P_BalanceSheet").set("@R", proc::P_BalanceSheet::Months));
    // Two drivers were closed but the list has one row, so it shows months and not drivers.
    ASSERT_EQ(months.recordCount(), 1u);
    EXPECT_EQ(months["DateBeginA"].asDateTime(), lastMonth);
    EXPECT_EQ(months["SumBeginA"].asCurrency(), Rub(100.1));
    // 100.10 brought forward plus 0.20 of last month makes 100.30. The expense of 50 from this
    // month is not in it.
    EXPECT_EQ(months["SumEndA"].asCurrency(), Rub(100.3));

    // A late booking into last month shows after recalculating all months of the driver.
    Book(driver, Rub(0.7), debit, Value(db::DateTime{lastMonth.secs + 7200}));
    c->execute(
        db::Call("P_BalanceSheet").set("@R", proc::P_BalanceSheet::Recalculate).set("@UniKey", driver));
    months = c->open(db::Call("P_BalanceSheet").set("@R", proc::P_BalanceSheet::Months));
    ASSERT_TRUE(months.locate("DateBeginA", Value(lastMonth)));
    // 100.30 + 0.70 = 101.00. The row is looked up by its date, since recalculating has added
    // another month to the list.
    EXPECT_EQ(months["SumEndA"].asCurrency(), Rub(101));
    EXPECT_EQ(months.recordCount(), 2u);  // the month of the first booking now has its row too
}

TEST_P(CashTest, ReferralPeriodsDoNotOverlap) {
    // Adds or changes a period and returns what comes back in @UniKey: the period's key, or -1
    // when it would overlap another. Nothing is thrown, so the refused calls below are compared
    // with -1.
    auto period = [&](proc::P_Piramide::Code r, long long key, const Value& begin, const Value& end) {
        db::Call call("P_Piramide");
        call.set("@R", r).set("@UniKey", key).set("@DATEBegin", begin).set("@DATEEnd", end);
        call.set("@MaxPercent", 50.0).set("@PercentFromDriver", 5.0).set("@PType", 1);
        return Out(call, "@UniKey").asInt();
    };
    const Value jan(db::DateTime::FromCivil(2026, 1, 1)), feb(db::DateTime::FromCivil(2026, 2, 1)),
        mar(db::DateTime::FromCivil(2026, 3, 1)), apr(db::DateTime::FromCivil(2026, 4, 1));
    // January to February comes first, and March onwards is added later, leaving February free
    // between them. The last change below makes use of that gap.
    const long long first = period(proc::P_Piramide::AddPeriod, 0, jan, feb);
    ASSERT_GT(first, 0);
    // 15 January lies inside the first period, so the new one is refused although it ends well
    // after it.
    EXPECT_EQ(period(proc::P_Piramide::AddPeriod, 0, Value(db::DateTime::FromCivil(2026, 1, 15)), mar), -1);
    const long long open = period(proc::P_Piramide::AddPeriod, 0, mar, Value());  // no end: runs for ever
    ASSERT_GT(open, 0);
    EXPECT_TRUE(
        c->open(db::Call("P_Piramide").set("@R", proc::P_Piramide::Periods)).locate("UNIKEY", Value(open)));
    // The open end is stored as NULL and not as some far-off date, so code reading the table has
    // to allow for it.
    EXPECT_TRUE(c->query("SELECT DATEEnd FROM Piramide WHERE UniKey = ?", {Value(open)})["DATEEnd"].isNull());
    // Even a start in 2030 collides, because the period begun in March 2026 has no end.
    EXPECT_EQ(period(proc::P_Piramide::AddPeriod, 0, Value(db::DateTime::FromCivil(2030, 1, 1)), Value()),
              -1);
    EXPECT_EQ(period(proc::P_Piramide::SavePeriod, first, jan, apr), -1);  // stretched into the open period
    // The new end of 15 February stays short of March, so no other period is touched. Were the
    // period compared with its own stored dates as well, no change to it could be saved.
    EXPECT_EQ(period(proc::P_Piramide::SavePeriod, first, jan, Value(db::DateTime::FromCivil(2026, 2, 15))),
              first);  // itself is no obstacle
    // The first period and the open one; the refused calls have left no rows behind.
    EXPECT_EQ(c->open(db::Call("P_Piramide").set("@R", proc::P_Piramide::Periods)).recordCount(), 2u);
}

TEST_P(CashTest, ADepositTypeInUseIsNotDeleted) {
    const long long type =
        Key("INSERT INTO ZalogType (NameZalog, DbKr) VALUES ('Рация', 1) RETURNING UniKey");
    for (int i = 0; i < 3; ++i)
        c->exec("INSERT INTO Zalog (DRIVER, DATEOF, SUMMA, TYPEOF) VALUES (?, ?, 100, ?)",
                {Value(driver), Value(db::Now()), Value(type)});
    // The answer is the number of deposits that still use the type: 3 means it was not deleted,
    // and 0, expected below, means it was.
    EXPECT_EQ(
        Out(db::Call("P_zalog").set("@R", proc::P_zalog::DeleteType).set("@UniKey", type), "@UniKey").asInt(),
        3);
    // Once the deposits are gone the same call goes through, and the last check sees that the
    // type's row has really been removed.
    c->exec("DELETE FROM Zalog WHERE TYPEOF = ?", {Value(type)});
    EXPECT_EQ(
        Out(db::Call("P_zalog").set("@R", proc::P_zalog::DeleteType).set("@UniKey", type), "@UniKey").asInt(),
        0);
    EXPECT_TRUE(c->query("SELECT UniKey FROM ZalogType WHERE UniKey = ?", {Value(type)}).empty());
}

TEST_P(CashTest, OutgoingPaymentsAreSentAgainOrCancelledOnlyInTheirStates) {
    const long long phone =
        Key("INSERT INTO BLACKLIST (NUMTEL, PhoneType, isAudioRobotEnabled) VALUES ('9101234567', 0, 1) "
            "RETURNING UniKey");
    const long long carrier =
        Key("INSERT INTO PhoneOperators (OperatorName, OperatorPatternId) VALUES ('МТС', 'shop') RETURNING "
            "UniKey");
    // The mask is the beginning of a number: 9101234567 starts with 910 and finds this carrier,
    // while 9201234567 below finds none.
    c->exec("INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) VALUES (?, '910', 1)",
            {Value(carrier)});
    db::Recordset found =
        c->open(db::Call("P_CashOUT").set("@R", proc::P_CashOUT::CarrierOfPhone).set("@Phone", "9101234567"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found["OperatorPatternId"].asText(), "shop");
    EXPECT_TRUE(
        c->open(db::Call("P_CashOUT").set("@R", proc::P_CashOUT::CarrierOfPhone).set("@Phone", "9201234567"))
            .empty());

    db::Call add("P_CashOUT");
    add.set("@R", proc::P_CashOUT::Add)
        .set("@SUMMA", Rub(50))
        .set("@Phonekey", phone)
        .set("@Phone", "9101234567")
        .set("@State", 1);
    const long long pay = Out(add, "@UniKey").asInt();
    // Sending again is allowed in states 0 and 4 and refused in 1 and 2; cancelling is allowed in
    // 0 and 1 and refused in 2 and 5. State 1, where cancelling passes and sending again does not,
    // shows that the two rules differ.
    struct Case {
        int state;
        proc::P_CashOUT::Code code;
        bool allowed;
    } cases[] = {{2, proc::P_CashOUT::SendAgain, false}, {2, proc::P_CashOUT::Cancel, false},
                 {0, proc::P_CashOUT::SendAgain, true},  {0, proc::P_CashOUT::Cancel, true},
                 {4, proc::P_CashOUT::SendAgain, true},  {1, proc::P_CashOUT::Cancel, true},
                 {1, proc::P_CashOUT::SendAgain, false}, {5, proc::P_CashOUT::Cancel, false}};
    for (const Case& k : cases) {
        // The state is written straight into the table before each case, since an allowed call may
        // change it and the next case would then start from the wrong one.
        c->exec("UPDATE CashOut SET State = ? WHERE UniKey = ?", {Value(k.state), Value(pay)});
        db::Call call("P_CashOUT");
        call.set("@R", k.code).set("@UniKey", pay);
        // Here a refusal is an exception and not an output value. The state and the code are
        // printed to show which pair failed.
        if (k.allowed)
            EXPECT_NO_THROW(c->execute(call)) << k.state << "/" << k.code;
        else
            EXPECT_THROW(c->execute(call), db::DbError) << k.state << "/" << k.code;
    }
}

// A payment that pays a phone discount out names the discount by its rule; one without a
// discount names none.
TEST_P(CashTest, APaymentOfAPhoneDiscountCarriesTheDiscountsName) {
    const long long phone =
        Key("INSERT INTO BLACKLIST (NUMTEL, PhoneType, isAudioRobotEnabled) VALUES ('9101234567', 0, 1) "
            "RETURNING UniKey");
    const long long rule = Key(
        "INSERT INTO Discount (DiscountName, isFree, FreeLimit, Discount, DiscountPercent, CN1, CN2, CN3) "
        "VALUES ('Каждая пятая со скидкой', 0, 0, 50, 0, 5, 1, 100) RETURNING UniKey");
    // The payment will point to this row and not to the rule. The name is therefore two steps
    // away: from the payment to the phone's discount and from there to the rule.
    const long long discount =
        Key("INSERT INTO DiscountPhone (PhoneKey, Discount, DiscountSum, DiscountPercent) "
            "VALUES (?, ?, 50, 0) RETURNING UniKey",
            {Value(phone), Value(rule)});
    const long long paid =
        Key("INSERT INTO CashOut (Phone, PhoneKey, SUMMA, State, DiscountPhone, DateCreate) "
            "VALUES ('9101234567', ?, 50, 1, ?, '2026-03-01 10:00:00') "
            "RETURNING UniKey",
            {Value(phone), Value(discount)});
    // The same kind of payment with DiscountPhone left out, so the look-up has nothing to follow.
    const long long plain =
        Key("INSERT INTO CashOut (Phone, PhoneKey, SUMMA, State, DateCreate) "
            "VALUES ('9101234567', ?, 20, 1, '2026-03-01 10:00:00') RETURNING UniKey",
            {Value(phone)});
    db::Recordset one = c->open(db::Call("P_CashOUT").set("@R", proc::P_CashOUT::One).set("@UniKey", paid));
    ASSERT_EQ(one.recordCount(), 1u);
    EXPECT_EQ(one["DiscountName"].asText(), "Каждая пятая со скидкой");
    EXPECT_EQ(one["DiscountSum"].asCurrency(), Rub(50));
    // The payment without a discount must still be found, with a NULL name. A look-up that
    // demanded a match would lose the row altogether.
    EXPECT_TRUE(
        c->open(db::Call("P_CashOUT").set("@R", proc::P_CashOUT::One).set("@UniKey", plain))["DiscountName"]
            .isNull());
    db::Recordset list = c->open(db::Call("P_CashOUT").set("@R", proc::P_CashOUT::List));
    // The list gets the same check as the single payment, so both ways of reading have to bring
    // the name.
    ASSERT_TRUE(list.locate("UNIKEY", Value(paid)));
    EXPECT_EQ(list["DiscountName"].asText(), "Каждая пятая со скидкой");
}

TEST_P(CashTest, CarrierPatternsMoveWithinTheirList) {
    const long long carrier =
        Out(db::Call("P_PhoneOperators").set("@R", proc::P_PhoneOperators::Add), "@UniKey").asInt();
    std::vector<long long> keys;
    // The keys stay in the order of adding, 910, 915, 916, whatever happens to the places later:
    // keys[0] is 910 throughout the test.
    for (const char* m : {"910", "915", "916"})
        keys.push_back(Out(db::Call("P_PhoneOperators")
                               .set("@R", proc::P_PhoneOperators::AddMask)
                               .set("@UniKey", carrier)
                               .set("@PhoneMask", m),
                           "@UniKey")
                           .asInt());
    // Joins the masks in the order the procedure lists them, with a space after each, so that one
    // string comparison checks both the order and the count.
    auto order = [&] {
        std::string s;
        db::Recordset rs = c->open(
            db::Call("P_PhoneOperators").set("@R", proc::P_PhoneOperators::Masks).set("@UniKey", carrier));
        for (; !rs.eof(); rs.next()) s += rs["PhoneMask"].asText() + " ";
        return s;
    };
    c->execute(db::Call("P_PhoneOperators")
                   .set("@R", proc::P_PhoneOperators::MaskUp)
                   .set("@UniKey", keys[0])
                   .set("@Pos", 1));  // first stays first
    EXPECT_EQ(order(), "910 915 916 ");
    // Moving 910 down from place 1 swaps it with its neighbour 915. @Pos tells the place the mask
    // stands at before the move.
    c->execute(db::Call("P_PhoneOperators")
                   .set("@R", proc::P_PhoneOperators::MaskDown)
                   .set("@UniKey", keys[0])
                   .set("@Pos", 1));
    EXPECT_EQ(order(), "915 910 916 ");
    // 916 goes up from place 3 and changes places with 910, which the step before had put second.
    c->execute(db::Call("P_PhoneOperators")
                   .set("@R", proc::P_PhoneOperators::MaskUp)
                   .set("@UniKey", keys[2])
                   .set("@Pos", 3));
    EXPECT_EQ(order(), "915 916 910 ");
    // keys[1] is 915, which stands first by now. Deleting it leaves the other two in their order.
    c->execute(
        db::Call("P_PhoneOperators").set("@R", proc::P_PhoneOperators::DeleteMask).set("@UniKey", keys[1]));
    EXPECT_EQ(order(), "916 910 ");
    db::Recordset list = c->open(db::Call("P_PhoneOperators").set("@R", proc::P_PhoneOperators::List));
    ASSERT_TRUE(list.locate("UNIKEY", Value(carrier)));
    // The carriers' list joins the masks with a comma in their present order, so the moves show
    // there too.
    EXPECT_EQ(list["PhoneOperatorMaskStr"].asText(), "916, 910");
}

TEST_P(CashTest, ClearingOldOperationsKeepsEveryBalance) {
    const db::DateTime old = db::DateTime::FromCivil(2020, 5, 1), cut = db::DateTime::FromCivil(2021, 1, 1);
    // The first driver ends at 1000.10 - 300.30 + 5 = 704.80 and the second at -70. Three of the
    // operations lie before the cut and one after it, so both what is cleared and what is kept
    // gets tested.
    Book(driver, Rub(1000.1), debit, Value(old));
    Book(driver, Rub(300.3), credit, Value(old));
    Book(driver2, Rub(70), credit, Value(old));
    Book(driver, Rub(5), debit, Value(db::DateTime::FromCivil(2022, 1, 1)));
    // Taken before the clearing, as afterwards the rows these balances were made of are gone.
    const Currency before1 = Balance(driver), before2 = Balance(driver2);
    db::Call clear("P_clear_database");
    // Only cash operations are asked for, up to the cut date. The desk and the operation type set
    // below are given for the rows the procedure writes itself.
    clear.set("@isCashIn", true)
        .set("@DateEnd", cut)
        .set("@RowsPackSize", 1.0)
        .set("@DriverTaksaCash", cashDesk);
    clear.set("@DriverTaksaCashIn", credit).set("@User", 1);
    c->execute(clear);
    // The rows that carry the balances over must not be dated before the cut either, or this count
    // would not be zero.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM CashIn WHERE DATEOF < ?", {Value(cut)})["n"].asInt(), 0);
    // The three old operations give way to one row per driver, 699.80 for the first and -70 for
    // the second; the operation of 2022 is the third.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM CashIn")["n"].asInt(), 3);  // two balances and the new one
    Book(driver2, Rub(1), debit);                                             // recomputes from the rows left
    Book(driver, Rub(1), debit);
    // 10,000 units are one rouble, the sum just booked. Had the clearing lost or doubled anything,
    // the recomputed balance would differ from the earlier one by more than that.
    EXPECT_EQ(Balance(driver), Currency{before1.units + 10000});
    EXPECT_EQ(Balance(driver2), Currency{before2.units + 10000});
}

// Runs these tests on the same set of backends as the exchange tests and names each run after its
// backend.
INSTANTIATE_TEST_SUITE_P(Backends, CashTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
