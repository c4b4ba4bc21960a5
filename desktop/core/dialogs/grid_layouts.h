// Grid layouts: each user's arrangement of a form's columns, stored beside the form's
// defaults.
#pragma once

#include <QString>
#include <vector>

#include "desktop/core/data/grid_date_pattern.h"
#include "platform/db/recordset.h"

class QWidget;

namespace dorvik::desktop {

class RecordsetModel;

bool LoadGridPattern(const QString& formKey, RecordsetModel* model, std::vector<TGridDatePattern>& patterns);
bool EditGridPattern(const QString& formKey, const QString& caption, const db::Recordset& fields,
                     QWidget* parent = nullptr);

}  // namespace dorvik::desktop
