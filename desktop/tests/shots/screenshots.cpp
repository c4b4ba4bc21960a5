// Pictures of screens on the throw-away database, for a person to look at: the users,
// rights and user card of the administration, the cash journal and the cash operation card,
// the order card at the office's size with each of its tabs.
// Run by scripts/desktop-screenshots under a display; nothing here checks anything.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QTreeWidget>

#include "desktop/admin/rights.h"
#include "desktop/admin/users.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/phones/phone_list.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

class Screens : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    QString suffix() const { return QString::fromStdString(dorvik::test::BackendName(GetParam())); }
};

TEST_P(Screens, Administration) {
    TFrameUsers users;
    users.resize(900, 420);
    users.InitFrame();
    users.ToggleWorking();
    SaveShot(users, QStringLiteral("users_") + suffix());
    TFrameRights rights;
    rights.resize(900, 520);
    rights.InitFrame();
    rights.SetProfile(1);
    rights.RefreshExecute();
    rights.TV->setCurrentItem(
        rights.TV->findItems(QStringLiteral("Сотрудники"), Qt::MatchExactly | Qt::MatchRecursive).first());
    SaveShot(rights, QStringLiteral("rights_") + suffix());
    TFormAddUser card(1, false);
    users.locate(1);
    card.FillFrom(users);
    card.FormShow();
    card.resize(520, 420);
    SaveShot(card, QStringLiteral("user_card_") + suffix());
    card.tabs()->setCurrentWidget(card.phones->parentWidget());
    SaveShot(card, QStringLiteral("user_card_phones_") + suffix());
}

TEST_P(Screens, Cash) {
    TFrameCashIn journal;
    journal.resize(1000, 420);
    journal.InitFrame(false);
    journal.runPeriod(QStringLiteral("AllMonth"));
    SaveShot(journal, QStringLiteral("cash_journal_") + suffix());
    // A driver's operation of the main desk with a linked second operation.
    TCashIn first, second;
    first.ContrAgentType = db::Value(2);
    first.Driver = static_cast<std::int32_t>(
        admin()->query("SELECT UniKey FROM DRIVERS WHERE JLogin = 'ivanov'")["UniKey"].asInt());
    first.CashType = 1;
    first.TypeOf = 10;
    second.IsAllowed = true;
    TFormAddCashIn card;
    card.LoadCashIn(first, second);
    card.op[0].SUMMA->setText(QStringLiteral("1000"));
    card.SecondOper->setChecked(true);
    SelectKey(card.op[1].TypeOf, db::Value(6));
    SaveShot(card, QStringLiteral("cash_card_") + suffix());
}

// Each tab as the operator opens it: by its title, in both rows of titles.
TEST_P(Screens, OrderCard) {
    const auto shootTabs = [this](TFormAddZakaz& card, const QString& name) {
        card.resize(1366, 740);
        card.show();
        for (const char* strip : {"PCOtherTitles", "PC_ClientsTitles"})
            for (int i = 0;; ++i) {
                const QString title = QLatin1String(strip) + QString::number(i);
                const TFormAddZakaz::TShown shown = card.shown(title);
                if (!shown.exists)
                    break;
                if (!shown.visible)
                    continue;
                ClickOn(card, title);
                SaveShot(card, name + QLatin1Char('_') + QLatin1String(strip) + QString::number(i) +
                                   QLatin1Char('_') + suffix());
            }
    };
    TFormAddZakaz fresh;
    fresh.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    shootTabs(fresh, QStringLiteral("order_card_new"));
    const std::optional<TZakazRecord> rec = LoadZakaz(static_cast<std::int32_t>(
        admin()->query("SELECT MAX(UniKey) AS k FROM base WHERE DRIVER IS NOT NULL")["k"].asInt()));
    ASSERT_TRUE(rec);
    TFormAddZakaz stored;
    stored.OpenExisting(*rec, false);
    shootTabs(stored, QStringLiteral("order_card_stored"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Screens, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
