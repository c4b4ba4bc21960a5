// The main window's live parts: the order of the current call (F2), a driver by call sign
// (F3), the SMS device squares, the local phone cache update and the step after the local
// settings screen.
#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <optional>

#include "database/procedures/codes/blacklist_up.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/call_signs.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

constexpr int kSquare = 16;
constexpr int kSquareStep = 18;

}  // namespace

// ---- SMS device squares ----

TSMSIndicator::TSMSIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(0, kSquare);
}

// States 0 blue, 1 and 5 (ready) green, 2 yellow, 3 red; another state repeats the
// colour of the square before it (black for the first).
void TSMSIndicator::setStates(const std::vector<int>& states) {
    colors_.clear();
    QColor last = Qt::black;
    for (int s : states) {
        switch (s) {
            case 0:
                last = Qt::blue;
                break;
            case 1:
            case 5:
                last = Qt::green;
                break;
            case 2:
                last = Qt::yellow;
                break;
            case 3:
                last = Qt::red;
                break;
            default:
                break;
        }
        colors_.push_back(last);
    }
    setFixedWidth(states.empty() ? 0 : kSquareStep * static_cast<int>(states.size()) - 2);
    update();
}

// The squares are kept, so a repaint of the window draws them again.
void TSMSIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (std::size_t i = 0; i < colors_.size(); ++i)
        p.fillRect(QRect(kSquareStep * static_cast<int>(i), 0, kSquare, kSquare), colors_[i]);
}

void TMainForm::TimerSMSIndicatorTimer() {
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("MainForm.TimerSMSIndicatorTimer: database not connected") +
                QStringLiteral("выполнение"));
        return;
    }
    std::vector<int> states;
    const bool ok = DbLink().Guard(QStringLiteral("TMainForm.TimerSMSIndicator"), [&] {
        db::Recordset rs =
            DbLink().conn().query("SELECT * FROM DeviceState WHERE isEnabled=1 ORDER BY Pos, UniKey");
        for (rs.first(); !rs.eof(); rs.next()) states.push_back(rs["DeviceState"].asInt32());
    });
    if (ok)
        SMSIndicator->setStates(states);
}

// ---- local phone cache ----

void TMainForm::CachePhoneUpdate() {
    // The phone look-up never runs twice at once: a tick during a long update waits.
    static bool running = false;
    if (running || !PhonesCacheOpen())
        return;
    if (!Local().isLocalCachePhones) {
        PhonesCacheUnInit();
        return;
    }
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    LogLine(QStringLiteral("TMainForm.CachePhoneUpdate:") + QStringLiteral("выполнение"));
    if (!DbLink().connected())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    const int maxKey = PhonesCacheGetMaxKey();
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("TMainForm.CachePhoneUpdate: database not connected") +
                QStringLiteral("выполнение"));
        return;
    }
    DbLink().Guard(QStringLiteral("TMainForm.CachePhoneUpdate"), [&] {
        db::Call c("blacklist_up");
        c.set("@R", proc::blacklist_up::AddedSince).set("@UniKey", maxKey);
        db::Recordset rs = DbLink().conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            PhonesCacheAdd(rs["UniKey"].asInt32(), QString::fromStdString(rs["NUMTEL"].asText()));
    });
}

// ---- the current call ----

void TMainForm::SMSOpen() {
    if (TelephonyHook().OpenOrderOfCurrentCall(*this))
        return;
    // The SMS queue panel's own action opens the next SMS or web request.
    if (QAction* next = PanelSMS->findChild<QAction*>(QStringLiteral("SMSOpen")))
        next->trigger();
}

// ---- F3 ----

void TMainForm::DriverOpen() {
    TFormFindByTaxiNum dialog(this);
    dialog.setWindowTitle(QStringLiteral("Выбор водителя"));
    dialog.NUM->setValue(0);
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    if (UiService().exec(dialog) != QDialog::Accepted || dialog.NUM->value() <= 0)
        return;
    const std::int32_t driver = FindDriverByTaxiNum(dialog.NUM->value());
    if (driver == 0) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Указанного позывного не существует! Обратитесь к руководству."),
                            Ui::Error, Ui::Ok);
        return;
    }
    if (DriversHook().ShowDriverActions(driver))
        emit driverChanged();
}

// ---- after the local settings ----

void TMainForm::AfterProperties() {
    TelephonyHook().ApplyTelephonySettings(*this);
    TimerSMSIndicator->start();
    SMSIndicator->show();
}

}  // namespace dorvik::desktop
