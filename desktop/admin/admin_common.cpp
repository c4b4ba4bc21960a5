/*
 * Runs the administration screens' database calls and drives their lists of linked rows. Both call
 * helpers go through the data module's Guard, which tells by its result whether the call went
 * through; AdminExecute then also looks for a refusal text from the procedure. LinkList holds only
 * the widgets and the order of steps: the owner supplies load, add, remove and, where there is no
 * choice box, pick. Adding and removing both end in reload, which fetches the rows again and
 * restores the current one by its key.
 */
#include "desktop/admin/admin_common.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

bool AdminExecute(db::Call& call, QWidget* owner, const QString& where, const QString& caption,
                  const std::string& refusalParam) {
    // The refusal can be read back only if it is registered as an output. A caller that has
    // already put the parameter into the call keeps its own setting.
    if (!refusalParam.empty() && !call.has(refusalParam))
        call.out(refusalParam);
    if (!DbLink().Guard(where, [&] { DbLink().conn().execute(call); }))
        return false;
    if (refusalParam.empty())
        return true;
    // Null and an empty text both mean that the database accepted the call; any other text is
    // shown as it came and makes the result false.
    const db::Value& refusal = call.get(refusalParam);
    if (refusal.isNull() || refusal.asText().empty())
        return true;
    UiService().message(owner, caption, QString::fromStdString(refusal.asText()), Ui::Warning, Ui::Ok);
    return false;
}

// The rows are empty both after an error and for an empty list; a caller that must tell them apart
// passes `ok`.
db::Recordset AdminOpen(db::Call call, const QString& where, bool* ok) {
    db::Recordset rows;
    const bool done = DbLink().Guard(where, [&] { rows = DbLink().conn().open(call); });
    if (ok)
        *ok = done;
    return rows;
}

LinkList::LinkList(std::vector<GridColumn> columns, std::string keyColumn, bool withChoice, QWidget* parent)
    : QWidget(parent), keyColumn_(std::move(keyColumn)) {
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    if (withChoice) {
        choiceLabel = new QLabel(this);
        choiceLabel->setObjectName(QStringLiteral("ChoiceLabel"));
        bar->addWidget(choiceLabel);
        choice = new QComboBox(this);
        choice->setObjectName(QStringLiteral("Choice"));
        choice->setMinimumWidth(220);
        bar->addWidget(choice, 1);
    }
    addButton = new QPushButton(QStringLiteral("Добавить"), this);
    addButton->setObjectName(QStringLiteral("Add"));
    removeButton = new QPushButton(QStringLiteral("Убрать"), this);
    removeButton->setObjectName(QStringLiteral("Remove"));
    bar->addWidget(addButton);
    bar->addWidget(removeButton);
    // Without a choice box nothing else fills the bar, so the stretch keeps the buttons at the
    // left.
    if (!withChoice)
        bar->addStretch();
    v->addLayout(bar);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("Grid"));
    model = new RecordsetModel(this);
    model->setColumns(std::move(columns));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model->applyWidths(grid);
    v->addWidget(grid, 1);
    connect(addButton, &QPushButton::clicked, this, [this] { runAdd(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { runRemove(); });
}

void LinkList::setChoices(const db::Recordset& rows, const std::string& keyColumn,
                          const std::string& textColumn) {
    if (!choice)
        return;
    choice->clear();
    // If either column is missing from the rows, the loop adds nothing and the choice stays empty.
    const int k = rows.columnIndex(keyColumn), t = rows.columnIndex(textColumn);
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rows.recordCount(); ++r)
        choice->addItem(QString::fromStdString(rows.row(r)[static_cast<std::size_t>(t)].asText()),
                        QVariant::fromValue<qlonglong>(rows.row(r)[static_cast<std::size_t>(k)].asInt()));
    // A combo box selects its first item by itself when it is filled. Clearing that makes the user
    // choose, as runAdd does nothing while no item is current.
    choice->setCurrentIndex(-1);
}

void LinkList::reload() {
    if (!load)
        return;
    // The current key must be read before setRecordset below replaces the rows it is read from.
    const QModelIndex cur = grid->currentIndex();
    long long key = 0;
    const db::Recordset& old = model->recordset();
    const int c = old.columnIndex(keyColumn_);
    if (cur.isValid() && c >= 0 && static_cast<std::size_t>(cur.row()) < old.recordCount())
        key = old.row(static_cast<std::size_t>(cur.row()))[static_cast<std::size_t>(c)].asInt();
    model->setRecordset(load());
    const db::Recordset& rs = model->recordset();
    const int k = rs.columnIndex(keyColumn_);
    // Row 0 is the fallback when the old key is gone. With keys 5, 7, 9 and 7 current, removing 7
    // leaves 5 and 9 and makes 5 current.
    int target = 0;
    for (std::size_t r = 0; k >= 0 && r < rs.recordCount(); ++r)
        if (rs.row(r)[static_cast<std::size_t>(k)].asInt() == key)
            target = static_cast<int>(r);
    if (!rs.empty()) {
        grid->setCurrentIndex(model->index(target, 0));
        grid->selectRow(target);
    }
}

// The choice box comes before `pick` when there is one. A key of 0 or less means nothing was
// chosen and ends the step without a call; otherwise the list is reloaded whatever `add` returns.
void LinkList::runAdd() {
    long long key = 0;
    if (choice) {
        if (choice->currentIndex() < 0)
            return;
        key = choice->currentData().toLongLong();
    } else if (pick) {
        key = pick();
    }
    if (key <= 0 || !add)
        return;
    add(key);
    reload();
}

void LinkList::runRemove() {
    const db::Recordset& rs = model->recordset();
    if (rs.empty() || !remove)
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    // The row is looked up after the question is answered. With no current row the first one is
    // taken, and the bounds check covers a grid whose index no longer fits the rows.
    const QModelIndex cur = grid->currentIndex();
    const std::size_t row = cur.isValid() ? static_cast<std::size_t>(cur.row()) : 0;
    const int c = rs.columnIndex(keyColumn_);
    if (c < 0 || row >= rs.recordCount())
        return;
    remove(rs.row(row)[static_cast<std::size_t>(c)].asInt());
    reload();
}

void LinkList::setReadOnly(bool ro) {
    addButton->setEnabled(!ro);
    removeButton->setEnabled(!ro);
    if (choice)
        choice->setEnabled(!ro);
}

}  // namespace dorvik::desktop
