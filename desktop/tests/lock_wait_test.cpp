// The program under another program's long write: while its statement waits for the lock,
// the windows repaint and a notice says that the program waits; the result comes as before.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <thread>

#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/offers.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

class LockWaitTest : public DesktopTest {};

// The visible notice of a wait, when there is one.
QLabel* WaitNotice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("LockWaitNotice") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// Counts the paints of a window made while the wait's notice is up.
class PaintsUnderNotice : public QObject {
  public:
    std::atomic<int> paints{0};
    QString text;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            if (QLabel* n = WaitNotice()) {
                text = n->text();
                ++paints;
            }
        return false;
    }
};

// F1 on a new card while another program holds the orders' write lock: the window behind
// repaints each time it is asked to, under a notice that says the program waits. A lock
// that goes in time lets the order be saved; one that outlasts the program's time-out ends
// in the Russian box and the card given back, as without the notice. Either way the notice
// is gone after.
TEST_P(LockWaitTest, F1UnderAnotherProgramsWriteLockRepaintsAndSaysItWaits) {
    const struct {
        const char* what;
        int timeoutSec;  // the program's statements' (0: the program's own)
        bool released;   // the other program lets go once the window has been painted
    } cases[] = {{"the lock goes in time", 0, true}, {"the lock outlasts the time-out", 2, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (DbLink().connected())
            DbLink().CloseConnection();
        connectAsAdministrator();
        Refs().LoadServerProperties();
        if (k.timeoutSec > 0) {
            DbLink().CloseConnection();
            DbLink().def.commandTimeoutSec = k.timeoutSec;  // SQLite's busy wait
            DbLink().OpenConnection();
            DbLink().conn().setCommandTimeout(k.timeoutSec);  // PostgreSQL's
        }
        ui_.messages.clear();

        QWidget window;
        window.resize(400, 300);
        PaintsUnderNotice seen;
        window.installEventFilter(&seen);
        ASSERT_TRUE(ActivateAndWait(&window));

        std::unique_ptr<db::Connection> other = admin();
        const bool sqlite = GetParam() == db::Backend::SQLite;
        std::atomic<bool> locked{false}, done{false};
        std::thread holder([&] {
            if (sqlite) {
                other->exec("BEGIN EXCLUSIVE");
            } else {
                other->exec("BEGIN");
                other->exec("LOCK TABLE base IN EXCLUSIVE MODE");
            }
            locked = true;
            // The other program keeps its lock (until the window has been painted twice
            // under the notice, when it lets go in time), asking for a paint now and then as
            // an uncovered window does; at most 15 s.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!done && !(k.released && seen.paints >= 2) && std::chrono::steady_clock::now() < until) {
                QMetaObject::invokeMethod(
                    &window, [&window] { window.update(); }, Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            other->exec("ROLLBACK");
        });
        while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(5));

        int cards = 0;
        ui_.dialog = [&](QDialog& d) {
            auto* c = qobject_cast<TFormAddZakaz*>(&d);
            if (!c || ++cards > 1)
                return int(QDialog::Rejected);  // the card given back is left
            c->show();
            EXPECT_TRUE(ActivateAndWait(c));
            EXPECT_TRUE(GoTo(*c, QStringLiteral("STREETFROM")));
            Type(c, QStringLiteral("Ленина ул."));
            Press(c, Qt::Key_Return);
            Type(c, QStringLiteral("1"));
            Press(c, Qt::Key_F1);
            c->hide();
            return c->result();
        };
        const long long before = admin()->query("SELECT COUNT(*) AS n FROM base")["n"].asInt();
        std::int32_t key = 0;
        const bool saved =
            AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        done = true;
        holder.join();

        EXPECT_GE(seen.paints, 2) << "the window did not repaint while the program waited";
        EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Ожидание базы данных"))) << seen.text.toStdString();
        EXPECT_EQ(WaitNotice(), nullptr) << "the notice stays after the wait";
        EXPECT_EQ(saved, k.released);
        EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM base")["n"].asInt(),
                  before + (k.released ? 1 : 0));
        if (k.released) {
            EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text.toStdString();
        } else {
            ASSERT_EQ(ui_.messages.size(), 1u);
            EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("Ошибка"));
            EXPECT_TRUE(ui_.saw(QStringLiteral("Заказ не сохранен"))) << ui_.messages[0].text.toStdString();
            EXPECT_EQ(cards, 2) << "the card is given back";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LockWaitTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
