// The main window's report, chart, settings and About actions.
#pragma once

#include <QString>

class QWidget;

namespace dorvik::desktop {

class TMainForm;

void RegisterReportScreens(TMainForm& w);

// A statement report of the main window ("PrintVedomost", "PrintDolg", "PrintVedomostDat",
// "PrintVedomostLeg", "ReportPrice").
void RunStatementReport(QWidget* owner, const QString& action);
// "Другие отчеты": a template of Report/Other/.
void RunOtherReport(QWidget* owner);

}  // namespace dorvik::desktop
