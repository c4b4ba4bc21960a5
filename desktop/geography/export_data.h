// The SQL script of streets, zones and the zone price matrix for another database.
#pragma once

#include <QDialog>
#include <QStringList>

#include "platform/db/fwd.h"

class QCheckBox;
class QLineEdit;

namespace dorvik::desktop {

// The INSERT lines of the chosen parts, in the order streets, zones, routes: texts
// quoted with their quotes doubled, numbers with a decimal point, NULL as NULL, so that
// every line runs on both backends.
QStringList ExportSqlLines(db::Connection& c, bool streets, bool zones, bool ranges);

class TFormExportData : public QDialog {
    Q_OBJECT
  public:
    explicit TFormExportData(QWidget* parent = nullptr);
    QCheckBox* Streets;  // "улицы и объекты"
    QCheckBox* Zones;    // "зоны города"
    QCheckBox* Ranges;   // "расстояния между зонами"
    QLineEdit* FileName;
    // Writes the file on OK (nothing for an empty name); the dialog closes either way.
    void OkClick();
};

}  // namespace dorvik::desktop
