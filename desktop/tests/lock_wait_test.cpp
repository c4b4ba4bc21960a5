// The program under another program's long write: while its statement waits for the lock,
// the windows repaint and a notice says that the program waits; the result comes as before.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <thread>

#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/offers.h"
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
// repaints each time it is asked to, under a notice that says the program waits; once the
// lock goes the order is saved and the notice is gone.
TEST_P(LockWaitTest, F1UnderAnotherProgramsWriteLockRepaintsAndSaysItWaits) {
    connectAsAdministrator();
    Refs().LoadServerProperties();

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
        // The other program keeps its lock until the window has been painted twice under
        // the notice, asking for a paint now and then as an uncovered window does; at
        // most 15 s.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done && seen.paints < 2 && std::chrono::steady_clock::now() < until) {
            QMetaObject::invokeMethod(
                &window, [&window] { window.update(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        other->exec("ROLLBACK");
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    ui_.dialog = [&](QDialog& d) {
        auto* c = qobject_cast<TFormAddZakaz*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        c->show();
        EXPECT_TRUE(ActivateAndWait(c));
        c->STREETFROM->setFocus();
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == c->STREETFROM; }));
        Type(c, QStringLiteral("Ленина ул."));
        Press(c, Qt::Key_Return);
        Type(c, QStringLiteral("1"));
        Press(c, Qt::Key_F1);
        c->hide();
        return c->result();
    };
    std::int32_t key = 0;
    const bool saved =
        AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    done = true;
    holder.join();

    EXPECT_GE(seen.paints, 2) << "the window did not repaint while the program waited";
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Ожидание базы данных"))) << seen.text.toStdString();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text.toStdString();
    EXPECT_EQ(
        admin()->query("SELECT COUNT(*) AS n FROM base WHERE UniKey = ?", {db::Value(key)})["n"].asInt(), 1);
    EXPECT_EQ(WaitNotice(), nullptr) << "the notice stays after the wait";
}

INSTANTIATE_TEST_SUITE_P(Backends, LockWaitTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
