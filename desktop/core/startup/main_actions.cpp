// The main window's live parts: the order of the current call (F2), a driver by call sign
// (F3), the SMS device squares, the local phone cache update and the step after the local
// settings screen.
#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <optional>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/telephony/phone_panels.h"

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
            case 0: last = Qt::blue; break;
            case 1:
            case 5: last = Qt::green; break;
            case 2: last = Qt::yellow; break;
            case 3: last = Qt::red; break;
            default: break;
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
    TDM& dm = *DM();
    if (!dm.connected()) {
        LogLine(QStringLiteral("MainForm.TimerSMSIndicatorTimer: database not connected") + QStringLiteral("выполнение"));
        return;
    }
    std::vector<int> states;
    const bool ok = dm.Guard(QStringLiteral("TMainForm.TimerSMSIndicator"), [&] {
        db::Recordset rs = dm.conn().query("SELECT * FROM DeviceState WHERE isEnabled=1 ORDER BY Pos, UniKey");
        for (rs.first(); !rs.eof(); rs.next()) states.push_back(rs["DeviceState"].asInt32());
    });
    if (ok) SMSIndicator->setStates(states);
}

// ---- local phone cache ----

void TMainForm::CachePhoneUpdate() {
    // The phone look-up never runs twice at once: a tick during a long update waits.
    static bool running = false;
    if (running || !PhonesCacheOpen()) return;
    if (!Local().isLocalCachePhones) {
        PhonesCacheUnInit();
        return;
    }
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    LogLine(QStringLiteral("TMainForm.CachePhoneUpdate:") + QStringLiteral("выполнение"));
    TDM& dm = *DM();
    if (!dm.connected()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    const int maxKey = PhonesCacheGetMaxKey();
    if (!dm.connected()) {
        LogLine(QStringLiteral("TMainForm.CachePhoneUpdate: database not connected") + QStringLiteral("выполнение"));
        return;
    }
    dm.Guard(QStringLiteral("TMainForm.CachePhoneUpdate"), [&] {
        db::Call c("blacklist_up");
        c.set("@R", 19).set("@UniKey", maxKey);
        db::Recordset rs = dm.conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            PhonesCacheAdd(rs["UniKey"].asInt32(), QString::fromStdString(rs["NUMTEL"].asText()));
    });
}

// ---- the current call ----

void TMainForm::SMSOpen() {
    const LocalSettings& local = Local();
    if (local.UseVoIP && phonePanel) {
        const int event = phonePanel->activeLine().LastEvent;
        if (event == 6 || (event == 3 && local.SIPF2Answer)) {
            if (event == 3) phonePanel->VoIP_AnswerOnly();
            openOrderOfCall(phonePanel->activeLine(), true);
            return;
        }
    }
    if (local.UseSpRecord && recorderPanel && !recorderPanel->activeChannel().Phone.Phone.isEmpty()) {
        openOrderOfCall(recorderPanel->activeChannel(), false);
        return;
    }
    // The SMS queue panel's own action opens the next SMS or web request.
    if (QAction* next = PanelSMS->findChild<QAction*>(QStringLiteral("SMSOpen"))) next->trigger();
}

bool TMainForm::openOrderOfCall(const TCallLine& lineData, bool sipLine) {
    // A copy: the line may change while the card is open.
    const TCallLine line = lineData;
    TPhoneRecord caller = line.Phone;
    caller.Phone = TDM::StripPhone(caller.Phone).trimmed();
    if (sipLine) LogLine(QStringLiteral("TMainForm.SMSOpen Order Source:") + QString::number(line.OrderSrc));
    if (caller.Phone.isEmpty()) return false;
    TDM& dm = *DM();
    std::int32_t order = 0;
    bool opened = false;
    if (caller.PhoneKey != 0 && caller.ActiveZakazCount > 0 && ordersOfPhone) {
        order = ordersOfPhone(caller.Phone);
        if (order != 0) opened = dm.EditZakaz(order, false);
    }
    if (!opened) {
        TAddressRecord address;
        if (Local().IsAutoFillAddressFromPhone) {
            address.StreetFrom = caller.StreetFrom;
            address.HouseFrom = caller.HouseFrom;
            address.StreetTo = caller.StreetTo;
            address.HouseTo = caller.HouseTo;
            address.GeoRegionFrom = caller.GeoRegionFrom;
            address.GeoRegionTo = caller.GeoRegionTo;
            address.LatFrom = caller.LatFrom;
            address.LonFrom = caller.LonFrom;
            address.LatTo = caller.LatTo;
            address.LonTo = caller.LonTo;
        }
        std::int32_t source = 0;
        if (Server().HowGetOrderSrc != 0) {
            std::int32_t region = 0;
            if (dm.GetOrderSrcByPhone(caller.Phone, source, region)) {
                if (address.GeoRegionFrom == 0) address.GeoRegionFrom = region;
                if (sipLine) LogLine(QStringLiteral("TMainForm.SMSOpen Order Source3:") + QString::number(source));
            } else {
                source = 0;
            }
        } else if (!line.ChannelName.isEmpty()) {
            source = dm.FindOrderSrcByChannel(line.ChannelName);
            if (sipLine) LogLine(QStringLiteral("TMainForm.SMSOpen Order Source2:") + QString::number(source));
        }
        // A recorder call leaves the lists refreshing behind the card.
        // The queue's and the announcement line's timers too, found by name as the consoles do.
        std::optional<console::CardPause> held;
        if (sipLine) {
            emit pauseRefresh(true);
            held.emplace(nullptr, false, this, true);
        }
        std::int32_t newKey = 0;
        opened = dm.AddNewZakaz(caller, QString(), newKey, 1, 0, 0, source, 0, 0, &address, db::Currency{}, nullptr);
        held.reset();
        if (sipLine) emit pauseRefresh(false);
        order = newKey;
    }
    if (opened && line.JournalKey != 0)
        dm.Guard(QStringLiteral("TMainForm.SMSOpen"), [&] { LinkCallToOrder(line.JournalKey, order); });
    return opened;
}

// ---- F3 ----

void TMainForm::DriverOpen() {
    TFormFindByTaxiNum dialog(this);
    dialog.setWindowTitle(QStringLiteral("Выбор водителя"));
    dialog.NUM->setValue(0);
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    if (UiService().exec(dialog) != QDialog::Accepted || dialog.NUM->value() <= 0) return;
    TDM& dm = *DM();
    const std::int32_t driver = dm.FindDriverByTaxiNum(dialog.NUM->value());
    if (driver == 0) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Указанного позывного не существует! Обратитесь к руководству."), Ui::Error,
                            Ui::Ok);
        return;
    }
    if (dm.ShowDriverActions(driver) && frameTaxiRating) frameTaxiRating->Refresh();
}

// ---- after the local settings ----

void TMainForm::AfterProperties() {
    const LocalSettings& local = Local();
    if (!local.UseSpRecord) {
        if (local.UseVoIP) {
            PanelVoIP->show();
            showTelephonyBand();
            if (!phonePanel) {
                phonePanel = new TFrameIPphonePanel(PanelVoIP);
                PanelVoIP->layout()->addWidget(phonePanel);
                phonePanel->StartPhone(this);
                phonePanel->show();
            }
        } else {
            Bands[3]->hide();
            if (phonePanel) {
                phonePanel->StopPhone();
                delete phonePanel;
                phonePanel = nullptr;
            }
        }
    }
    TimerSMSIndicator->start();
    SMSIndicator->show();
}

}  // namespace dorvik::desktop
