/*
 * Runs a list frame as a modal picker and turns the user's choice into a key. A caller builds a
 * frame, puts it in pick mode with Prepared(), adds its own filter and gives it to RunPicker(),
 * which loads the rows, shows the host dialog and reads the result column.
 */
#include "desktop/core/dialogs/pickers.h"

#include <QAction>
#include <QTableView>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pick_frames.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

long long RunPicker(ListFrame* frame, const PickerLayout& picker, long long preselect) {
    TFormClear host;
    host.dock(frame);
    if (!frame->Refresh())
        return 0;
    // Possible only after Refresh(), since the row has to be loaded to be found.
    if (preselect)
        frame->locate(preselect);
    if (!picker.openWhenEmpty && frame->model->recordset().empty()) {
        if (!picker.emptyMessage.isEmpty())
            UiService().message(nullptr, picker.caption, picker.emptyMessage, Ui::Info, Ui::Ok);
        return 0;
    }
    host.setWindowTitle(picker.caption);
    if (picker.width > 0)
        host.resize(picker.width, host.height());
    host.cancelDisabled = picker.cancelDisabled;
    frame->MainGrid->setFocus();
    const int result = UiService().exec(host);
    // Emptiness is tested again: with openWhenEmpty the window may have opened on a list without
    // rows.
    if (result != QDialog::Accepted || frame->model->recordset().empty())
        return 0;
    if (picker.onPicked)
        picker.onPicked(*frame);
    return frame->currentValue(picker.resultColumn).asInt();
}

namespace {

// A picker's list in pick mode: write actions off, the picker's condition applied.
ListFrame* Prepared(ListFrame* f, const QString& condition) {
    // Set before applyRights(), so the rights are applied to a frame already read-only.
    f->readOnly = true;
    f->extraCondition = condition;
    f->applyRights();
    f->loadGridLayout();
    return f;
}

}  // namespace

int ShowDriverCardLog(std::int32_t driver) {
    ListFrame* f = Prepared(NewPickFrame(PickList::DriverCardLog, nullptr), QString());
    // Captures the driver by value, because the filter is called after this line.
    f->filterParams = [driver](db::Call& c) { c.set("@Driver", db::Value(driver)); };
    f->showRowCount(QStringLiteral("Записей"));
    PickerLayout picker{QStringLiteral("История изменения карточки водителя"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage = QStringLiteral("Не найдено ни одной записи.");
    RunPicker(f, picker);
    return 0;
}

}  // namespace dorvik::desktop
