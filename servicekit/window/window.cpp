/*
 * Runs a service's window program on two threads: Qt's event loop on the calling thread, and a
 * ServerRunner worker on which the server's starts and restarts run one after another. The window
 * hands tasks to the worker through a locked queue, and the worker answers with queued calls, so
 * neither waits for the other until the end. Saving the settings stores the controls, writes them
 * out and queues a restart. Closing the window, a failed first start or a quit request ends the
 * event loop; then MainWindow::end detaches the hooks, joins the worker and runs the last stop.
 */
#include "servicekit/window/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace sk::window {

namespace {

// Reads the bytes as UTF-8, so the WindowProgram texts must be in that encoding to show correctly.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// An empty line is dropped here, which lets callers pass optional texts such as startedLine
// without testing them.
void Log(WindowProgram& program, const std::string& line, int level) {
    if (program.log && !line.empty())
        program.log(line, level);
}

}  // namespace

// --- ServerRunner ----------------------------------------------------------------------

ServerRunner::ServerRunner(WindowProgram& program, std::function<void(bool, bool)> firstStartFinished)
    : program_(program), firstStartFinished_(std::move(firstStartFinished)) {
    // Started in the body, when the lock, the queue and the flags that Work uses are already
    // constructed.
    worker_ = std::thread([this] { Work(); });
}

// Does nothing more when Shutdown has already run; otherwise it joins the worker, since destroying
// a joinable std::thread would terminate the process.
ServerRunner::~ServerRunner() {
    Shutdown();
}

// Hands a task to the worker and returns without waiting for it. Once quitting_ is set the task is
// dropped, so nothing can enter the queue after Shutdown has emptied it.
void ServerRunner::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (quitting_)
            return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// The worker's loop. It holds lock_ except while it sleeps or a task runs, so the window thread
// can post, ask Busy or request a stop during a long start.
void ServerRunner::Work() {
    if (program_.serverThreadBegins)
        program_.serverThreadBegins();
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return quitting_ || !tasks_.empty(); });
        // Tested before the queue is read: when quitting, a task that still waits is not begun.
        if (quitting_)
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Changed under the same lock as the pop, so another thread sees the task either queued or
        // running, never neither. stopAsked_ is cleared here because it belongs to one task only.
        running_ = true;
        stopAsked_ = false;
        g.unlock();
        task();
        g.lock();
        running_ = false;
    }
}

// Queues the first start. Only this task reports through firstStartFinished_; the start inside a
// restart does not, so its failure does not close the window.
void ServerRunner::Start() {
    Post([this] {
        // Set before the start and whatever its result, so a start that failed or was cut short
        // halfway is still followed by stop.
        needsStop_ = true;
        const bool ok = program_.start ? program_.start() : false;
        bool stopped = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Tells a start that failed by itself from one that was ended or replaced. A restart
            // posted before the worker picked up this start finds running_ false and leaves
            // stopAsked_ false; the non-empty queue then shows that another start follows.
            stopped = stopAsked_ || quitting_ || !tasks_.empty();
        }
        if (firstStartFinished_)
            firstStartFinished_(ok, stopped);
    });
}

// Called while a start still waits, this marks it as stopped, asks it to end and queues the stop
// and new start behind it. The caller does not wait for any of that.
void ServerRunner::Restart() {
    bool endStart = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (quitting_)
            return;
        if (running_) {
            stopAsked_ = true;
            endStart = true;
        }
    }
    // A start that still waits for the database would hold the restart up for ever.
    if (endStart && program_.requestStop)
        program_.requestStop();
    // Posted after requestStop, because the task clears the stop request: in the other order the
    // clear could come first and the late request would end the new start.
    Post([this] {
        if (needsStop_ && program_.stop)
            program_.stop();
        // Cleared at once, so that if the task leaves just below because of quitting_, Shutdown
        // does not run stop a second time.
        needsStop_ = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (quitting_)
                return;
            // Under the lock: a close that comes now still ends the start below.
            if (program_.clearStopRequest)
                program_.clearStopRequest();
            needsStop_ = true;
        }
        if (program_.repaint)
            program_.repaint->Request();
        // A restart that fails leaves the server as far as it got, until the next save or
        // the close.
        if (program_.start)
            program_.start();
    });
}

// The order matters: quitting_ is set under the lock before requestStop is called. A restart task
// then either sees quitting_ and leaves, or has already cleared the old request, so this one stays
// in force and reaches its start.
void ServerRunner::Shutdown() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // A second call, as from the destructor after MainWindow::end, finds the worker joined and
        // leaves.
        if (quitting_ && !worker_.joinable())
            return;
        quitting_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    if (program_.requestStop)
        program_.requestStop();
    // The join guarantees that no start is running when stop is called below, and that needsStop_
    // can be read without the lock.
    if (worker_.joinable())
        worker_.join();
    if (needsStop_ && program_.stop)
        program_.stop();
    needsStop_ = false;
}

// A snapshot: the answer may be out of date as soon as the lock is released.
bool ServerRunner::Busy() const {
    std::lock_guard<std::mutex> g(lock_);
    return running_ || !tasks_.empty();
}

// --- StatusView ------------------------------------------------------------------------

StatusView::StatusView(WindowProgram& program, QWidget* parent) : QWidget(parent), program_(program) {
    // The size is taken once, here. A later picture with other dimensions does not resize the
    // view.
    const StatusPicture size = program_.status ? program_.status() : StatusPicture{};
    setFixedSize(size.width, size.height);
    setObjectName("status");
}

// Asks for a fresh picture at each paint, so a repaint request needs to carry no data. Everything
// is drawn into an off-screen image first and copied to the widget in one step.
void StatusView::paintEvent(QPaintEvent*) {
    last_ = program_.status ? program_.status() : StatusPicture{};
    ++paints_;
    QImage picture(last_.width, last_.height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        for (const StatusItem& item : last_.items) {
            const QColor colour(QRgb(0xFF000000u | item.rgb));
            if (item.kind == StatusItem::Kind::Bar) {
                p.setPen(colour);
                p.setBrush(colour);
                // A QRect made from two points includes both, hence the minus one: a bar from x
                // 300 to 400 gives a rectangle from 300 to 399, 100 wide. A corner of 5 becomes a
                // radius of 2.5.
                p.drawRoundedRect(QRect(QPoint(item.x, item.y), QPoint(item.x2 - 1, item.y2 - 1)),
                                  item.corner / 2.0, item.corner / 2.0);
            } else {
                p.setPen(colour);
                // The text may run to the picture's right and bottom edges: at x 220 in a picture
                // 411 wide it has 191 pixels, and what does not fit is clipped.
                p.drawText(QRect(item.x, item.y, last_.width - item.x, last_.height - item.y),
                           Qt::AlignLeft | Qt::AlignTop, Q(item.text));
            }
        }
    }
    QPainter window(this);
    window.drawImage(0, 0, picture);
}

// --- SettingsDialog --------------------------------------------------------------------

SettingsDialog::SettingsDialog(WindowProgram& program, QWidget* parent) : QDialog(parent), program_(program) {
    setWindowTitle(Q(program_.settingsTitle));
    setObjectName("settings");
    auto* layout = new QVBoxLayout(this);
    for (const SettingGroup& group : program_.settingsGroups) {
        QFormLayout* form = new QFormLayout;
        if (group.title.empty()) {
            layout->addLayout(form);
        } else {
            auto* box = new QGroupBox(Q(group.title), this);
            box->setLayout(form);
            layout->addWidget(box);
        }
        for (const SettingField& field : group.fields) {
            QWidget* control = nullptr;
            const std::string value = field.get ? field.get() : std::string();
            switch (field.kind) {
                case SettingField::Kind::Check: {
                    auto* check = new QCheckBox(Q(field.label), this);
                    // Any text other than "0" or empty counts as checked; storeFields writes it
                    // back as "1".
                    check->setChecked(value != "0" && !value.empty());
                    control = check;
                    break;
                }
                case SettingField::Kind::Choice: {
                    auto* combo = new QComboBox(this);
                    combo->setEditable(true);
                    for (const auto& choice : field.choices) combo->addItem(Q(choice));
                    combo->setEditText(Q(value));
                    if (field.maxLength > 0)
                        combo->lineEdit()->setMaxLength(field.maxLength);
                    control = combo;
                    break;
                }
                default: {
                    auto* edit = new QLineEdit(this);
                    if (field.maxLength > 0)
                        edit->setMaxLength(field.maxLength);
                    if (field.kind == SettingField::Kind::Password)
                        edit->setEchoMode(QLineEdit::Password);
                    if (field.kind == SettingField::Kind::Number)
                        edit->setAlignment(Qt::AlignRight);
                    edit->setText(Q(value));
                    control = edit;
                    break;
                }
            }
            control->setObjectName(Q(field.key));
            // Keeps a pointer into program_.settingsGroups, so the groups and their fields must
            // not be added, removed or moved while the dialog exists.
            controls_.push_back({&field, control});
            QWidget* row = control;
            if (!field.note.empty()) {
                row = new QWidget(this);
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(control);
                h->addWidget(new QLabel(Q(field.note), row));
            }
            // A check box carries its label itself, so its row gets none in the form's label
            // column.
            if (field.kind == SettingField::Kind::Check)
                form->addRow(row);
            else
                form->addRow(Q(field.label), row);
        }
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(Q(program_.saveText), QDialogButtonBox::AcceptRole);
    save->setObjectName("save");
    QPushButton* cancel = buttons->addButton(Q(program_.cancelText), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The casts rely on the constructor having chosen the widget by the same field.kind; a new kind
// with its own widget needs a case in both switches.
void SettingsDialog::storeFields() {
    for (const Control& c : controls_) {
        const SettingField& field = *c.field;
        if (!field.set)
            continue;
        std::string value;
        switch (field.kind) {
            case SettingField::Kind::Check:
                value = static_cast<QCheckBox*>(c.widget)->isChecked() ? "1" : "0";
                break;
            case SettingField::Kind::Choice:
                value = static_cast<QComboBox*>(c.widget)->currentText().toStdString();
                break;
            case SettingField::Kind::Number:
                // Normalises what was typed: "007" is stored as "7", while "-5", "12a", an empty
                // text and "3000000000" are all stored as "0".
                value = std::to_string(
                    ParseUnsignedField(static_cast<QLineEdit*>(c.widget)->text().toStdString()));
                break;
            default:
                value = static_cast<QLineEdit*>(c.widget)->text().toStdString();
                break;
        }
        field.set(value);
    }
}

// --- AboutDialog -----------------------------------------------------------------------

AboutDialog::AboutDialog(WindowProgram& program, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(program.aboutTitle));
    setObjectName("about");
    auto* layout = new QVBoxLayout(this);
    for (const auto& line : program.aboutLines) layout->addWidget(new QLabel(Q(line), this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Q(program.aboutOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// --- MainWindow ------------------------------------------------------------------------

MainWindow::MainWindow(WindowProgram& program)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      program_(program),
      runner_(program, [this](bool ok, bool stopped) {
          // This callback runs on the worker thread, so the work is queued to the window's thread,
          // where the flags and widgets may be touched. It must not block for the result: end()
          // joins the worker from the window thread, and each would wait for the other.
          QMetaObject::invokeMethod(
              this,
              [this, ok, stopped] {
                  if (ok) {
                      Log(program_, program_.startedLine, 0);
                  } else if (!stopped && !quitAsked_) {
                      // Makes end() log startFailedLine instead of exitLine.
                      startFailed_ = true;
                      closeWithoutQuestion();
                  }
              },
              Qt::QueuedConnection);
      }) {
    setObjectName("main");
    setWindowTitle(Q(program_.windowName + (program_.version.empty() ? "" : " " + program_.version)));
    if (!program_.iconPath.empty())
        setWindowIcon(QIcon(Q(program_.iconPath)));
    view_ = new StatusView(program_, this);
    setCentralWidget(view_);

    QMenuBar* bar = menuBar();
    // About and Exit stand on the bar, or in the settings menu when the program has one menu.
    QWidget* rest = bar;
    if (!program_.settingsMenu.empty()) {
        QAction* settings = nullptr;
        // Without an item text the bar entry itself opens the settings. There is then no menu to
        // hold About and Exit, and oneMenu has no effect.
        if (program_.settingsItem.empty()) {
            settings = bar->addAction(Q(program_.settingsMenu));
        } else {
            QMenu* menu = bar->addMenu(Q(program_.settingsMenu));
            settings = menu->addAction(Q(program_.settingsItem));
            if (program_.oneMenu)
                rest = menu;
        }
        settings->setObjectName("settingsAction");
        connect(settings, &QAction::triggered, this, &MainWindow::openSettings);
    }
    if (!program_.aboutItem.empty()) {
        QAction* about = new QAction(Q(program_.aboutItem), rest);
        rest->addAction(about);
        about->setObjectName("aboutAction");
        connect(about, &QAction::triggered, this, &MainWindow::openAbout);
    }
    if (!program_.exitItem.empty()) {
        QAction* exit = new QAction(Q(program_.exitItem), rest);
        rest->addAction(exit);
        exit->setObjectName("exitAction");
        connect(exit, &QAction::triggered, this, &QWidget::close);
    }
    // Fixed size: the picture and the menu, nothing to resize.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    if (program_.repaint) {
        StatusView* view = view_;
        // Request may come from any thread, and the queued call moves the update to the window's
        // thread. Qt merges several pending updates into fewer paints.
        program_.repaint->Attach([view] {
            QMetaObject::invokeMethod(
                view, [view] { view->update(); }, Qt::QueuedConnection);
        });
    }
    // If quit was requested before the window existed, Attach calls the target right here; the
    // queued close then runs once the event loop does.
    if (program_.quit)
        program_.quit->Attach([this] {
            // At once, before the caller stops the server: a start that ends now was stopped.
            quitAsked_ = true;
            QMetaObject::invokeMethod(
                this, [this] { closeWithoutQuestion(); }, Qt::QueuedConnection);
        });
}

MainWindow::~MainWindow() {
    end();
}

void MainWindow::begin() {
    show();
    runner_.Start();
}

void MainWindow::closeWithoutQuestion() {
    closeConfirmed_ = true;
    // An open dialog (the close question, the settings, About) runs an event loop of its own,
    // and this runs inside it: a close would wait behind the dialog, and inside the close
    // question it would do nothing at all. Every loop ends at once instead; the close
    // question reads that as its OK.
    if (QApplication::activeModalWidget() != nullptr) {
        QCoreApplication::exit(0);
        return;
    }
    close();
}

// Reached from the Exit entry, the title bar and closeWithoutQuestion alike; closeConfirmed_
// decides whether the question is asked.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeConfirmed_) {
        const std::string caption =
            program_.closeCaption.empty() ? program_.windowName : program_.closeCaption;
        QMessageBox question(QMessageBox::Question, Q(caption), Q(program_.closeQuestion),
                             QMessageBox::Ok | QMessageBox::Cancel, this);
        question.setObjectName("closeQuestion");
        // closeConfirmed_ set while it was open: a stop signal answered it.
        if (question.exec() != QMessageBox::Ok && !closeConfirmed_) {
            // Cancel: the window stays and the server keeps running.
            event->ignore();
            return;
        }
        // Stays set, so a further close event during the shutdown does not ask again.
        closeConfirmed_ = true;
    }
    event->accept();
    // Needed because RunWindowProgram turns off quitting with the last window; without it exec()
    // would not return after the close.
    QApplication::quit();
}

// Runs its steps once, though both RunWindowProgram and the destructor call it.
void MainWindow::end() {
    if (ended_)
        return;
    ended_ = true;
    // Detach takes the hook's lock, so it waits for a Request in progress, and later ones no
    // longer reach this window. The worker may still call Request while Shutdown waits for it.
    if (program_.repaint)
        program_.repaint->Detach();
    if (program_.quit)
        program_.quit->Detach();
    Log(program_, startFailed_ ? program_.startFailedLine : program_.exitLine, 1);
    runner_.Shutdown();
}

void MainWindow::openSettings() {
    SettingsDialog dialog(program_, this);
    // Also taken when closeWithoutQuestion ends the dialog's loop: the result is then not
    // Accepted, and the edits are discarded.
    if (dialog.exec() != QDialog::Accepted)
        return;
    saveAndRestart(dialog);
}

void MainWindow::saveAndRestart(SettingsDialog& dialog) {
    // The values go into memory first, because saveSettings writes out what is there; the restart
    // comes last so that the new start finds them stored.
    dialog.storeFields();
    if (program_.saveSettings)
        program_.saveSettings();
    Log(program_, program_.restartLine, 0);
    runner_.Restart();
}

void MainWindow::openAbout() {
    AboutDialog dialog(program_, this);
    dialog.exec();
}

// --- The program -----------------------------------------------------------------------

int RunWindowProgram(WindowProgram& program, int argc, char** argv) {
    // Constructed before the window and so destroyed after it, as Qt requires of widgets and their
    // application object.
    QApplication app(argc, argv);
    // The close question decides the end, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    MainWindow window(program);
    window.begin();
    QApplication::exec();
    window.end();
    return 0;
}

}  // namespace sk::window

// C linkage keeps the name unmangled, so dlsym finds it by kRunWindowProgramSymbol. dlsym checks
// no types: the signature must stay the same as RunWindowProgramFn. A null program gives exit code
// 1.
extern "C" __attribute__((visibility("default"))) int dorvik_run_window_program(
    sk::window::WindowProgram* program, int argc, char** argv) {
    return program ? sk::window::RunWindowProgram(*program, argc, argv) : 1;
}
