// Pickers: a subject's list docked in the host dialog, giving back the chosen row's key.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace dorvik::desktop {

class ListFrame;

// How a picker shows its list: a list that is empty before the window opens gives 0,
// with the message when there is one, unless the window opens anyway.
struct PickerLayout {
    PickerLayout(QString c = {}, int w = 0, bool noCancel = false)
        : caption(std::move(c)), width(w), cancelDisabled(noCancel) {}
    QString caption;
    int width = 0;  // 0: the host's own
    bool cancelDisabled = false;
    bool openWhenEmpty = true;
    QString emptyMessage;
    std::string resultColumn = "UniKey";
    // Reads more of the chosen row than its key.
    std::function<void(const ListFrame&)> onPicked;
};
// Docks the frame (owned by the picker from here on) in the host in pick mode and
// gives the value of the row current on OK; 0 on Cancel, the close box or an empty list.
long long RunPicker(ListFrame* frame, const PickerLayout& picker, long long preselect = 0);
int ShowDriverCardLog(std::int32_t driver);
// The changes of a driver's card, listed when there are any; always 0.
int ShowDriverCardLog(std::int32_t driver);

}  // namespace dorvik::desktop
