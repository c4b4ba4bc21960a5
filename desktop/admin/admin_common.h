// What the administration screens share: calls that show the database's refusal text,
// and a small list of linked rows with "Добавить" and "Убрать".
#pragma once

#include <QWidget>
#include <functional>

#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/recordset.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace dorvik::db {
class Call;
}

namespace dorvik::desktop {

// Runs a call through the data module; false after an error (handed to recovery) or when
// the call's refusal parameter comes back with a text, which is shown under `caption`.
bool AdminExecute(db::Call& call, QWidget* owner, const QString& where, const QString& caption,
                  const std::string& refusalParam = "@SelectOrder");
// Opens a list call; empty rows after an error.
db::Recordset AdminOpen(db::Call call, const QString& where, bool* ok = nullptr);

// Rows linked to an owner (an employee's regions, a profile's cash types): a grid, an
// optional choice of what to add, "Добавить" and "Убрать" (asked first).
class LinkList : public QWidget {
    Q_OBJECT
  public:
    LinkList(std::vector<GridColumn> columns, std::string keyColumn, bool withChoice,
             QWidget* parent = nullptr);
    // Loads the rows; the current row's key stays current.
    std::function<db::Recordset()> load;
    // Adds the key (from the choice, or from `pick` when there is no choice); false when nothing changed.
    std::function<bool(long long)> add;
    std::function<long long()> pick;
    std::function<void(long long)> remove;
    void setChoices(const db::Recordset& rows, const std::string& keyColumn, const std::string& textColumn);
    void reload();
    void runAdd();
    void runRemove();
    void setReadOnly(bool ro);

    QTableView* grid;
    RecordsetModel* model;
    QComboBox* choice = nullptr;
    // The choice's caption, to the left of it.
    QLabel* choiceLabel = nullptr;
    QPushButton* addButton;
    QPushButton* removeButton;

  private:
    std::string keyColumn_;
};

}  // namespace dorvik::desktop
