#include "desktop/core/data/connection.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/refusal.h"
#include "platform/db/database_files.h"
#include "platform/db/lock_wait.h"

namespace dorvik::desktop {

TDbLink& DbLink() {
    return *TDbLink::Current();
}

namespace {

// A wait shorter than this passes unremarked.
constexpr int kLockWaitNoticeMs = 300;

// Holds back a window's close while the program waits: the window's owner is in the middle
// of a database step.
class CloseHeld : public QObject {
  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close)
            return false;
        e->ignore();
        return true;
    }
};

// While the program's connection waits on the database (another program's long write), its
// windows repaint and a notice says why nothing answers. Keys and clicks wait for the answer,
// and so do timers and sockets: what they start would need the connection that is waiting.
void ShowLockWait(int waitedMs) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    static QPointer<QLabel> notice;
    if (waitedMs < 0) {
        delete notice;
        return;
    }
    if (waitedMs < kLockWaitNoticeMs)
        return;
    if (!notice) {
        notice = new QLabel;
        notice->setObjectName(QStringLiteral("LockWaitNotice"));
        notice->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        notice->setAttribute(Qt::WA_ShowWithoutActivating);
        notice->setFrameStyle(QFrame::Box | QFrame::Plain);
        notice->setMargin(12);
        notice->setAlignment(Qt::AlignCenter);
    }
    notice->setText(QStringLiteral("Ожидание базы данных: %1 с.\nБаза данных занята, программа продолжит "
                                   "работу, как только она ответит.")
                        .arg(waitedMs / 1000));
    notice->adjustSize();
    QWidget* over = QApplication::activeWindow();
    if (!over || over == notice)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != notice && w->isVisible() && w->windowType() == Qt::Window) {
                over = w;
                break;
            }
    const QRect area =
        over ? over->frameGeometry()
             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                 : QRect(0, 0, 1366, 768));
    notice->move(area.center() - notice->rect().center());
    notice->show();
    CloseHeld hold;
    app->installEventFilter(&hold);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    app->removeEventFilter(&hold);
}

}  // namespace

TDbLink::TDbLink() {
    db::SetLockWaitHook(&ShowLockWait);
}

TDbLink::~TDbLink() {
    db::SetLockWaitHook({});
    ShowLockWait(-1);
}

void TDbLink::OpenConnection() {
    db::ConnectionDef d = def;
    d.user = loginName.toStdString();
    d.password = loginPassword_.toStdString();
    d.connectTimeoutSec = 20;
    db::SetDatabaseLog([](const std::string& line) { LogLine(QString::fromStdString(line)); });
    conn_ = db::Connection::Open(d);
    conn_->setCommandTimeout(60);
}

void TDbLink::CloseConnection() {
    if (conn_)
        conn_->close();
}

bool TDbLink::connected() const {
    return conn_ && conn_->isOpen();
}

db::Connection& TDbLink::conn() {
    if (!conn_ || !conn_->isOpen())
        throw db::DbError("Соединение с базой данных закрыто", true);
    return *conn_;
}

void TDbLink::RequestTerminate() {
    terminate_ = true;
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

bool TDbLink::Guard(const QString& where, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        LogLine(where + QLatin1Char(' ') + QStringLiteral("Ошибка") + QLatin1Char(' ') + msg);
        RestoreConnection(msg);
        return false;
    }
}

namespace {

// The connection is open and the database answers a statement, if only to refuse it.
bool ConnectionAnswers(db::Connection* c) {
    if (!c || !c->isOpen())
        return false;
    try {
        c->query("SELECT 1");
        return true;
    } catch (const db::DbError& e) {
        return !e.connectionLost();
    }
}

}  // namespace

bool TDbLink::RestoreConnection(const QString& error) {
    if (reconnectGuard_)
        return false;
    reconnectGuard_ = true;
    // The database refused a statement while the connection is sound (a value it will not
    // take, a query it rejects, another program's lock): the operator reads why, and the
    // program and its open cards go on. Only a connection really gone brings the question,
    // whose No closes the program and every unsaved card.
    if (ConnectionAnswers(conn_.get())) {
        UiService().message(nullptr, QStringLiteral("Ошибка"), RefusalText(error), Ui::Error, Ui::Ok);
        reconnectGuard_ = false;
        return false;
    }
    // Take the connection down, then make sure it stays down.
    for (int i = 0; i < 3; ++i) {
        try {
            if (conn_ && (i == 0 || conn_->isOpen()))
                conn_->close();
        } catch (...) {
            QThread::msleep(1000);
        }
    }
    QString text;
    if (!error.isEmpty())
        text = QStringLiteral("Ошибка") + error + QStringLiteral("\n\r");
    text += QStringLiteral(
        "Утеряно соединение с базой данных! Восстановить?\n\rПри отказе программа будет закрыта.");
    if (UiService().message(nullptr, QStringLiteral("Предупреждение"), text, Ui::Question, Ui::YesNo) !=
        Ui::Yes) {
        RequestTerminate();
        reconnectGuard_ = false;
        return false;
    }
    auto fail = [this](const QString& why) {
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Ошибка") + QLatin1Char(' ') + why + QStringLiteral("\r\n") +
                                QStringLiteral("Невозможно подключиться к серверу базы данных") +
                                QStringLiteral("\r\n") + QStringLiteral("Программа будет закрыта."),
                            Ui::Error, Ui::Ok);
        RequestTerminate();
        reconnectGuard_ = false;
        return false;
    };
    try {
        OpenConnection();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    reconnectGuard_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (reload)
            reload();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        return fail(QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
    return true;
}

}  // namespace dorvik::desktop
