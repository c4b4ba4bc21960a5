// The one card helper's binding: what each kind of field gives back for what it was
// given, the empty values cards store, and the call parameters it sets.
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/core/dialogs/field_card.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Checks FieldBinder without a database. The fixture builds one binder with ten fields, which
// differ in kind or in how they treat an empty value, and gives the two lookups a list of one row
// in memory. The tests then put values in by name or from a recordset, read them back as a card
// would before storing, and pass them on to a db::Call.
db::DateTime Day(int y, int m, int d) {
    return db::DateTime::FromCivil(y, m, d);
}

class FieldBinderTest : public ::testing::Test {
  protected:
    FieldBinderTest() {
        CardField emptyDate{.name = "p_date", .kind = FieldKind::Day, .caption = QStringLiteral("Дата")};
        // A blank date in this field is given back as 30.12.1899 and not as NULL, unlike the field
        // End, which has no emptyValue.
        emptyDate.emptyValue = Value(Day(1899, 12, 30));
        CardField region{.name = "Region", .kind = FieldKind::Lookup, .caption = QStringLiteral("Район")};
        // A key of 0 means no choice here and is given back as NULL. The next field is the same
        // kind without this flag, to show the difference.
        region.zeroIsNone = true;
        CardField held{.name = "Held", .kind = FieldKind::Lookup, .caption = QStringLiteral("Ключ")};
        CardField licence{.name = "LicNumber", .kind = FieldKind::Text, .caption = QStringLiteral("Номер")};
        licence.nullWhenEmpty = true;
        CardField inn{.name = "INN", .kind = FieldKind::Mask, .caption = QStringLiteral("ИНН")};
        // Four digits with a space between the pairs; the part after the semicolon makes the
        // underscore the sign for an untyped place.
        inn.mask = QStringLiteral("00 00;_");
        CardField balance{
            .name = "ControlBalance", .kind = FieldKind::Radio, .caption = QStringLiteral("Контроль")};
        balance.items = {QStringLiteral("нет"), QStringLiteral("залог"), QStringLiteral("кредит")};
        CardField credit{.name = "Credit", .kind = FieldKind::SpinMoney, .caption = QStringLiteral("Кредит")};
        credit.min = 0;
        credit.max = 1000;
        CardField lat{.name = "lat", .kind = FieldKind::Real, .caption = QStringLiteral("Широта")};
        // The coordinate tested below has six decimals; with fewer the box would round it.
        lat.decimals = 6;
        CardField sign{.name = "TaxiNum", .kind = FieldKind::Spin, .caption = QStringLiteral("Позывной")};
        // Overrides the parameter name that would otherwise be made from the field's name,
        // @TaxiNum.
        sign.param = "@TAXI";
        binder.build(&owner, new QFormLayout(&owner),
                     {{.name = "End", .kind = FieldKind::Day, .caption = QStringLiteral("До")},
                      emptyDate,
                      region,
                      held,
                      licence,
                      inn,
                      balance,
                      credit,
                      lat,
                      sign});
        // The list has key 3 only, so a 0 is a key that it lacks.
        db::Recordset regions({"UniKey", "Name"});
        regions.addRow({Value(3), Value("Центр")});
        binder.setLookup("Region", regions, "UniKey", "Name");
        binder.setLookup("Held", regions, "UniKey", "Name");
    }
    // Declared before the binder, so it is destroyed after it, and the controls outlive the binder
    // that refers to them.
    QWidget owner;
    FieldBinder binder;
};

TEST_F(FieldBinderTest, EachKindGivesBackWhatItWasGiven) {
    struct Case {
        const char* field;
        Value in;
        Value out;  // NULL stands for NULL
    } cases[] = {
        {"End", Value(Day(2026, 5, 1)), Value(Day(2026, 5, 1))},
        {"End", Value(), Value()},
        // A date the card keeps as the empty date shows blank and goes back as that date.
        {"p_date", Value(Day(1899, 12, 30)), Value(Day(1899, 12, 30))},
        {"p_date", Value(), Value(Day(1899, 12, 30))},
        {"Region", Value(3), Value(3)},
        {"Region", Value(0), Value()},
        {"Region", Value(), Value()},
        // Without zeroIsNone a 0 the list lacks is kept as 0.
        {"Held", Value(0), Value(0)},
        {"Held", Value(), Value()},
        {"LicNumber", Value(""), Value()},
        {"LicNumber", Value("АБ 12"), Value("АБ 12")},
        {"ControlBalance", Value(2), Value(2)},
        {"TaxiNum", Value(17), Value(17)},
        {"lat", Value(55.123456), Value(55.123456)},
    };
    // The cases share one binder, so each starts from what the one before left: End gets NULL
    // right after a date and has to lose that date.
    for (const Case& c : cases) {
        binder.setValue(c.field, c.in);
        const Value got = binder.value(c.field);
        SCOPED_TRACE(std::string(c.field) + " <- " + (c.in.isNull() ? "NULL" : c.in.asText()));
        // NULL is compared first, because the texts alone might not tell NULL from an empty
        // string.
        ASSERT_EQ(got.isNull(), c.out.isNull());
        if (!c.out.isNull()) {
            EXPECT_EQ(got.asText(), c.out.asText());
        }
    }
}

TEST_F(FieldBinderTest, MoneyKeepsCentsAndAMaskWithNothingTypedIsEmpty) {
    binder.setValue("Credit", Value(db::Currency::FromDouble(12.5)));
    // An amount with a fraction comes back as the same Currency.
    EXPECT_EQ(binder.value("Credit").asCurrency(), db::Currency::FromDouble(12.5));
    // The spin box keeps the card's range: more than the maximum is cut to it.
    binder.setValue("Credit", Value(db::Currency::FromDouble(5000)));
    EXPECT_EQ(binder.value("Credit").asCurrency(), db::Currency::FromDouble(1000));
    binder.setValue("INN", Value(""));
    // Without typed digits the separator of the mask must not come back as a value.
    EXPECT_EQ(binder.value("INN").asText(), "");
    // Set on the control itself, past the binder, as typing would; the mask puts the space in, so
    // 1234 reads as 12 34.
    static_cast<QLineEdit*>(binder.control("INN"))->setText(QStringLiteral("1234"));
    EXPECT_EQ(binder.value("INN").asText(), "12 34");
}

TEST_F(FieldBinderTest, NamesCompareAsColumnNamesAndParametersFollowTheFields) {
    // Checked first, since two null pointers would pass the comparison that follows.
    ASSERT_NE(binder.control("REGION"), nullptr);
    EXPECT_EQ(binder.control("REGION"), binder.control("Region"));
    binder.setValue("taxinum", Value(5));
    EXPECT_EQ(binder.value("TaxiNum").asInt(), 5);
    // The column names differ from the field names in case only, and most of the card's fields
    // have no column here.
    db::Recordset row({"LICNUMBER", "region"});
    row.addRow({Value("77"), Value(3)});
    binder.fillFromCurrent(row);
    EXPECT_EQ(binder.value("LicNumber").asText(), "77");
    EXPECT_EQ(binder.value("Region").asInt(), 3);
    // Off the rows every field is cleared.
    row.next();
    binder.fillFromCurrent(row);
    EXPECT_TRUE(binder.value("LicNumber").isNull());

    db::Call call("P_Test");
    binder.bind(call, {"TaxiNum", "Region"});
    // The fields were cleared above: the spin box then gives 0 and the lookup NULL. The value is
    // found under @TAXI, and the last check shows that the default name was not set beside it.
    EXPECT_EQ(call.get("@TAXI").asInt(), 0);
    EXPECT_TRUE(call.get("@Region").isNull());
    EXPECT_FALSE(call.has("@TaxiNum"));
}

TEST_F(FieldBinderTest, ReadOnlyDisablesEveryControl) {
    binder.setReadOnly(true);
    // Goes through names(), so a field added to the fixture is covered without a change here.
    for (const std::string& n : binder.names()) EXPECT_FALSE(binder.control(n)->isEnabled()) << n;
    binder.setReadOnly(false);
    for (const std::string& n : binder.names()) EXPECT_TRUE(binder.control(n)->isEnabled()) << n;
}

}  // namespace
}  // namespace dorvik::desktop::test
