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
    static QString focusName() {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() : QStringLiteral("(none)");
    }
    // Whether `next` stands before `last` as the operator reads the card: on a line above
    // it, or on its line further left.
    static bool before(TFormAddZakaz& c, QWidget* last, QWidget* next) {
        const QRect a(last->mapTo(&c, QPoint(0, 0)), last->size());
        const QRect b(next->mapTo(&c, QPoint(0, 0)), next->size());
        const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
        return sameLine ? b.left() < a.left() : b.top() < a.top();
    }
    LocalSettings localWas_ = Local();
};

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
        c->TAXINUM->setFocus();
        Type(c.get(), QString::fromLatin1(k.sign));
        Press(c.get(), Qt::Key_Return);
        EXPECT_EQ(c->DriverFIO->text(), QString::fromUtf8(k.name));
        EXPECT_EQ(c->BORT->text(), QString::fromUtf8(k.car));
        if (k.message)
            EXPECT_TRUE(ui_.saw(QString::fromUtf8(k.message)));
        else
            EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text.toStdString();
        if (*k.car)
            EXPECT_EQ(c->BORT->visibleRegion(), QRegion(c->BORT->rect())) << "the car is in sight whole";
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
        auto* call = c->findChild<QToolButton*>(QStringLiteral("ButtonMakeCall"));
        auto* button = c->findChild<QToolButton*>(QStringLiteral("ButtonAnswerCall"));
        ASSERT_NE(call, nullptr);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(call->isVisible());
        EXPECT_EQ(button->isVisible(), voip);
        if (!voip)
            continue;
        EXPECT_EQ(button->text(), QStringLiteral("Ответить на звонок"));
        EXPECT_EQ(button->visibleRegion(), QRegion(button->rect())) << "in sight on the card";
        const QRect callAt(call->mapTo(c.get(), QPoint(0, 0)), call->size());
        const QRect answerAt(button->mapTo(c.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(callAt.top() < answerAt.bottom() && answerAt.top() < callAt.bottom())
            << "on the call's row";
        EXPECT_GT(answerAt.left(), callAt.left()) << "after the call button";
        EXPECT_EQ(call->text(), QStringLiteral("вызов"));
        button->click();
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(call->text(), QStringLiteral("отбой")) << "the call button follows the answered call";
    }
    TelephonyHook().CanDial = canDial;
    TelephonyHook().AnswerCall = answer;
    TelephonyHook().GetCallState = state;
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderCardKeysTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
