// What the reports offer the modules above them: printing a list, a fixed template or one the
// user picks, through the report engine with the program's connection.
#pragma once

#include <QString>
#include <map>

#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QWidget;

namespace dorvik::desktop::reports {

// A list screen's print action: the user picks a template of the list's folder ("drivers",
// "CashIn", ...), the list's rows become "DSQ", and the preview or (in design mode) the
// designer opens. Variables are added to the report as they are; `more` adds datasets under
// their own names (a list's older dataset name, the rows a template queries).
void PrintList(QWidget* owner, const QString& folder, const db::Recordset& rows,
               const std::map<QString, db::Value>& variables = {},
               std::map<QString, db::Recordset> more = {});

// A fixed template of Report/Standard/ with its datasets and variables, shown in preview
// or designer as the design mode says.
void PrintStandard(QWidget* owner, const QString& file, const QString& reportName,
                   std::map<QString, db::Recordset> datasets,
                   const std::map<QString, db::Value>& variables = {});

// The template of Report/<folder>/ the user picks ("Бланки справок и документов"; in design
// mode he may name a new one): its file name, empty when none was chosen.
QString PickTemplate(QWidget* owner, const QString& folder);
// A template of Report/<folder>/ with its datasets and variables, in preview or designer as
// the design mode says.
void PrintTemplate(QWidget* owner, const QString& folder, const QString& file, const QString& reportName,
                   const QString& author, std::map<QString, db::Recordset> datasets,
                   const std::map<QString, db::Value>& variables = {});

}  // namespace dorvik::desktop::reports
