// The order card by keys as an operator takes down an order: Enter from field to field in
// the order he sees them, Home back to the start street from anywhere, the driver's name
// and car under a typed call sign, and the soft phone's answer button beside the call one.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/offers.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

class OrderCardKeysTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
        Refs().LoadServerProperties();
    }
    void TearDown() override {
        Local() = localWas_;
        DesktopTest::TearDown();
    }
    // A new order's card as the road opens it, shown and active.
    std::unique_ptr<TFormAddZakaz> newCard() {
        auto c = std::make_unique<TFormAddZakaz>();
        c->OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        EXPECT_TRUE(ActivateAndWait(c.get()));
        return c;
    }
    static QString focusName() { return FocusName(); }
    // Whether the field `next` stands before `last` as the operator reads the card: on a
    // line above it, or on its line further left.
    static bool before(const TFormAddZakaz& c, const QString& last, const QString& next) {
        const QRect a = c.shown(last).at;
        const QRect b = c.shown(next).at;
        const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
        return sameLine ? b.left() < a.left() : b.top() < a.top();
    }
    // Whether the focus is in one of the order's fields, not in a tab or a button row.
    static bool inFields(const QWidget* f) {
        for (const QWidget* w = f; w; w = w->parentWidget())
            if (w->objectName() == QLatin1String("PanelMain"))
                return true;
        return false;
    }
    LocalSettings localWas_ = Local();
};

// ---- item: Enter and Home ----

TEST_P(OrderCardKeysTest, EnterGoesPhoneStreetsAndHousesThenOnAndHomeGoesBackToTheStartStreet) {
    auto c = newCard();
    struct Case {
        const char* field;
        int key;
        const char* focused;
    } cases[] = {
        {"CLIENTTEL", Qt::Key_Return, "STREETFROM"},    {"STREETFROM", Qt::Key_Return, "HOUSEFROM"},
        {"HOUSEFROM", Qt::Key_Return, "STREETTO"},      {"STREETTO", Qt::Key_Enter, "HOUSETO"},
        {"CLIENTTEL", Qt::Key_Home, "STREETFROM"},      {"TAXINUM", Qt::Key_Home, "STREETFROM"},
        {"CarType", Qt::Key_Home, "STREETFROM"},        {"HOUSETO", Qt::Key_Home, "STREETFROM"},
        {"PRICE", Qt::Key_Home, "STREETFROM"},          {"TIMETOCLIENT", Qt::Key_Home, "STREETFROM"},
        {"PLACE", Qt::Key_Home, "STREETFROM"},          {"OTHER", Qt::Key_Home, "STREETFROM"},
        {"ZakazExitType1", Qt::Key_Home, "STREETFROM"}, {"Rate", Qt::Key_Home, "STREETFROM"},
        {"STREETFROM", Qt::Key_Home, "STREETFROM"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + (k.key == Qt::Key_Home ? " Home" : " Enter"));
        ASSERT_TRUE(c->shown(QLatin1String(k.field)).visible);
        ASSERT_TRUE(GoTo(*c, QLatin1String(k.field)));
        Press(c.get(), k.key);
        EXPECT_EQ(focusName(), QLatin1String(k.focused));
    }
    // Home leaves a field's text alone.
    ASSERT_TRUE(GoTo(*c, QStringLiteral("PLACE")));
    Type(c.get(), QStringLiteral("gate 2"));
    Press(c.get(), Qt::Key_Home);
    EXPECT_EQ(focusName(), QStringLiteral("STREETFROM"));
    EXPECT_EQ(Shows(*c, QStringLiteral("PLACE")), QStringLiteral("gate 2"));
}

// A new order typed with Enter alone: the number, the streets and houses, then every other
// field in the order it stands on the card, no button on the way, each once; F1 saves what
// was typed where the operator meant it.
TEST_P(OrderCardKeysTest, ANewOrderIsTypedWithEnterAloneAndSavedByF1) {
    QStringList road;
    bool buttonOnTheWay = false;
    bool backwards = false;
    ui_.dialog = [&](QDialog& d) {
        auto* c = qobject_cast<TFormAddZakaz*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        c->show();
        EXPECT_TRUE(ActivateAndWait(c));
        EXPECT_TRUE(GoTo(*c, QStringLiteral("CLIENTTEL")));  // where a call brings the operator in
        Type(c, QStringLiteral("9035550101"));
        Press(c, Qt::Key_Return);
        EXPECT_EQ(focusName(), QStringLiteral("STREETFROM"));
        Type(c, QStringLiteral("Ленина ул."));
        Press(c, Qt::Key_Return);
        Type(c, QStringLiteral("12"));
        Press(c, Qt::Key_Return);
        EXPECT_EQ(focusName(), QStringLiteral("STREETTO"));
        Type(c, QStringLiteral("Садовая ул."));
        Press(c, Qt::Key_Return);
        Type(c, QStringLiteral("3"));
        // The rest of the card: Enter until the focus leaves the fields of the order.
        QString last;
        for (int i = 0; i < 40; ++i) {
            Press(c, Qt::Key_Return);
            QWidget* f = QApplication::focusWidget();
            if (!f || !inFields(f) || road.contains(f->objectName()))
                break;
            road.append(f->objectName());
            buttonOnTheWay = buttonOnTheWay || (qobject_cast<QAbstractButton*>(f) != nullptr &&
                                                qobject_cast<QCheckBox*>(f) == nullptr);
            if (!last.isEmpty() && before(*c, last, f->objectName())) {
                backwards = true;
                road.append(QStringLiteral("(back)"));
            }
            last = f->objectName();
            if (qobject_cast<QPlainTextEdit*>(f))
                break;  // the notes take Enter for a new line
        }
        Press(c, Qt::Key_F1);
        return c->result();
    };
    std::int32_t key = 0;
    ASSERT_TRUE(
        AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr));
    EXPECT_FALSE(buttonOnTheWay) << road.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(backwards) << road.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(road.size(), 4) << road.join(QLatin1Char(' ')).toStdString();
    db::Recordset row =
        admin()->query("SELECT Phone, STREETFROM, HOUSEFROM, STREETTO, HOUSETO FROM base WHERE UniKey = ?",
                       {db::Value(key)});
    ASSERT_FALSE(row.empty());
    EXPECT_NE(row["Phone"].asText().find("9035550101"), std::string::npos) << row["Phone"].asText();
    EXPECT_EQ(row["STREETFROM"].asText(), "Ленина ул.");
    EXPECT_EQ(row["HOUSEFROM"].asText(), "12");
    EXPECT_EQ(row["STREETTO"].asText(), "Садовая ул.");
    EXPECT_EQ(row["HOUSETO"].asText(), "3");
}

// ---- item: the driver under a call sign ----

// A call sign typed and left with Enter shows the driver and the car he drives under it;
// an unknown one shows neither and says so.
TEST_P(OrderCardKeysTest, ACallSignShowsItsDriversNameAndCar) {
    const struct {
        const char* sign;
        const char* name;
        const char* car;
        const char* message;
    } cases[] = {
        {"101", "Иванов Иван Иванович", "Лада Гранта А123ВС", nullptr},
        {"102", "Петров Пётр Петрович", "Киа Рио К777ММ", nullptr},
        {"999", "", "", "Позывной 999 не найден"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sign);
        ui_.messages.clear();
        auto c = newCard();
        ASSERT_TRUE(Retype(*c, QStringLiteral("TAXINUM"), QString::fromLatin1(k.sign)));
        Press(c.get(), Qt::Key_Return);
        EXPECT_EQ(Shows(*c, QStringLiteral("DriverFIO")), QString::fromUtf8(k.name));
        EXPECT_EQ(Shows(*c, QStringLiteral("BORT")), QString::fromUtf8(k.car));
        if (k.message)
            EXPECT_TRUE(ui_.saw(QString::fromUtf8(k.message)));
        else
            EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text.toStdString();
        if (*k.car) {
            EXPECT_TRUE(c->shown(QStringLiteral("BORT")).inSight) << "the car is in sight whole";
        }
    }
}

// ---- item: the answer button ----

// With the soft phone on, "Ответить на звонок" stands beside "вызов" and answers the call
// that rings; without it the card has no such button.
TEST_P(OrderCardKeysTest, TheSoftPhoneShowsTheAnswerButtonBesideTheCallOne) {
    const Hook<bool()> canDial = TelephonyHook().CanDial;
    const Hook<void()> answer = TelephonyHook().AnswerCall;
    const Hook<bool()> state = TelephonyHook().GetCallState;
    bool talking = false;
    int answered = 0;
    TelephonyHook().CanDial = [] { return true; };
    TelephonyHook().AnswerCall = [&] {
        ++answered;
        talking = true;
    };
    TelephonyHook().GetCallState = [&] { return talking; };
    for (bool voip : {true, false}) {
        SCOPED_TRACE(voip ? "soft phone" : "no soft phone");
        Local().UseVoIP = voip;
        talking = false;
        answered = 0;
        auto c = newCard();
        const auto call = [&] { return c->shown(QStringLiteral("ButtonMakeCall")); };
        const auto button = c->shown(QStringLiteral("ButtonAnswerCall"));
        ASSERT_TRUE(call().exists);
        ASSERT_TRUE(button.exists);
        EXPECT_TRUE(call().visible);
        EXPECT_EQ(button.visible, voip);
        if (!voip)
            continue;
        EXPECT_EQ(button.text, QStringLiteral("Ответить на звонок"));
        EXPECT_TRUE(button.inSight) << "in sight on the card";
        const QRect callAt = call().at;
        const QRect answerAt = button.at;
        EXPECT_TRUE(callAt.top() < answerAt.bottom() && answerAt.top() < callAt.bottom())
            << "on the call's row";
        EXPECT_GT(answerAt.left(), callAt.left()) << "after the call button";
        EXPECT_EQ(call().text, QStringLiteral("вызов"));
        c->action(QStringLiteral("AnswerCall"))->trigger();  // what the button runs
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(call().text, QStringLiteral("отбой")) << "the call button follows the answered call";
    }
    TelephonyHook().CanDial = canDial;
    TelephonyHook().AnswerCall = answer;
    TelephonyHook().GetCallState = state;
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderCardKeysTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
