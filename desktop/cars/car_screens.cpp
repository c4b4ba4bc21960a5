/*
 * Connects the main window's navigation actions to the car screens and offers modal openers for
 * photos, reviews and choosing a car. Six of the handlers build a new frame under Panel2 and hand
 * it to ShowInWorkPanel together with its InitFrame call; DriversPhoto opens a dialog instead. The
 * openers load their form before showing it and report the outcome as a bool or, for PickCar, as a
 * key.
 */
#include "desktop/cars/car_screens.h"
#include "desktop/cars/offers.h"

#include <QAction>
#include <QLayout>
#include <QTableView>

#include "desktop/cars/car_dictionaries.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/photos.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"

namespace dorvik::desktop {

void RegisterCarScreens(TMainForm& main) {
    TMainForm* m = &main;
    auto inPanel = [m](ListFrame* frame, const std::function<void()>& init) {
        m->ShowInWorkPanel(frame, init);
    };
    m->wire("Cars", [m, inPanel] {
        auto* f = new TFrameCars(m->Panel2);
        // Key 0 means no row to locate; driver 0 makes InitFrame hide Link, Unlink and Set.
        inPanel(f, [f] { f->InitFrame(0, 0); });
    });
    m->wire("Colors", [m, inPanel] {
        auto* f = new TFrameColors(m->Panel2);
        inPanel(f, [f] { f->InitFrame(false); });
    });
    m->wire("CarModels", [m, inPanel] {
        auto* f = new TFrameCarModels(m->Panel2);
        inPanel(f, [f] { f->InitFrame(false); });
    });
    m->wire("CarRequirements", [m, inPanel] {
        auto* f = new TFrameCarRequirements(m->Panel2);
        inPanel(f, [f] { f->InitFrame(false); });
    });
    m->wire("DriverRating", [m, inPanel] {
        auto* f = new TFrameRating(m->Panel2);
        inPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("ReviewDriver", [m, inPanel] {
        auto* f = new TFrameReview(m->Panel2);
        inPanel(f, [f] { f->InitFrame(false, 0); });
    });
    m->wire("DriversPhoto", [] { ShowDriverPhotos(0, 0); });
}

// ---- openers offered to the other subsystems ----

bool ShowDriverPhotos(std::int32_t driver, std::int32_t /*reviewItem*/) {
    // Checked before the form is built, so a missing server address ends in one message and false.
    if (Server().URLPhotoServer.empty()) {
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Не задан URL для доступа к серверу фотографий"), Ui::Error,
                            Ui::Ok);
        return false;
    }
    TFormDriversPhoto form;
    form.SetDriver(driver);
    form.setWindowTitle(QStringLiteral("Фотографии водителя"));
    return UiService().exec(form) == QDialog::Accepted;
}

bool ShowReviewDialog(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
                      std::int32_t phone) {
    TFormAddReview card;
    if (!card.LoadReview(review, driver, order, phone)) {
        // A review deleted meanwhile opens no card: saving it would write nowhere.
        UiService().message(nullptr, QStringLiteral("Предупреждение"),
                            QStringLiteral("Не найдено ни одной записи."), Ui::Warning, Ui::Ok);
        return false;
    }
    // Read-only greys out OK and nothing else here; the review is still loaded and shown.
    if (readOnly)
        card.OK->setEnabled(false);
    return UiService().exec(card) == QDialog::Accepted;
}

// Mode 1 goes straight to the card of a new car; other modes show the list. When nothing is
// picked, the caller gets preselect back: a NULL preselect comes back as NULL, which
// TFrameCars::Link takes as no choice.
db::Value PickCar(const db::Value& preselect, int mode) {
    auto* frame = new TFrameCars(nullptr);
    frame->InitFrame(preselect.isNull() ? 0 : preselect.asInt(), 0);
    if (mode == 1) {
        // A new car at once, the list never shown; a cancelled card leaves the key given.
        const long long car = frame->New();
        delete frame;
        return car != 0 ? db::Value(car) : preselect;
    }
    // onPicked writes to this local by reference, so it may run only before PickCar returns.
    db::Value result = preselect;
    PickerLayout picker{QStringLiteral("Выберите транспортное средство из списка")};
    picker.onPicked = [&result](const ListFrame& f) { result = db::Value(f.currentKey()); };
    frame->readOnly = false;
    frame->FindEdit->setFocus();
    RunPicker(frame, picker, preselect.isNull() ? 0 : preselect.asInt());
    return result;
}

}  // namespace dorvik::desktop
