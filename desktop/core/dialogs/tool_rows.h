// A tool bar whose buttons all stay in sight: Qt's tool bar hides what does not fit behind
// its "»" button, where a user on a small screen never finds a filter. The buttons that do
// not fit the bar's width go to rows of tool bars below it, made as needed, and come back
// when the width allows; actions shown, hidden or added later find their row the same way.
#pragma once

class QToolBar;

namespace dorvik::desktop {

void KeepToolBarWhole(QToolBar* bar);

}  // namespace dorvik::desktop
