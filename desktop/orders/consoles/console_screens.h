// The order consoles' entries of the main window.
#pragma once

#include <QString>

namespace dorvik::desktop {

class TMainForm;
class TFormAdminView;

// Wires the views' actions (administrator, operator, radio dispatcher, today, yesterday,
// search, our orders on the exchange).
void RegisterConsoleScreens(TMainForm& w);
// A console of a view for the work panel, with the sort the main window keeps for it.
TFormAdminView* NewConsole(TMainForm& w, int viewType);
void ShowConsole(TMainForm& w, TFormAdminView* console, const QString& caption);

}  // namespace dorvik::desktop
