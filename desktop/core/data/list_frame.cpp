/*
 * Shows the rows of a stored procedure in a grid with a tool bar, and sorts, filters, edits and
 * deletes through that procedure's calls. ListFrame keeps the conditions, the sort and the filter;
 * selectOrder turns them into one text, Refresh sends it and puts the answer into RecordsetModel,
 * which the table view reads cell by cell. Title clicks, an accepted filter and writes that ask
 * for it all end in Refresh. Database work runs inside DM()->Guard, whose false result ends the
 * operation.
 */
#include "desktop/core/data/list_frame.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/filter_form.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/map/k_map.h"

namespace dorvik::desktop {

void RecordsetModel::setColumns(std::vector<GridColumn> columns) {
    // The change must lie between the begin and end calls, or the view would go on using column
    // numbers of the old set.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// Widths belong to the view, not to the model, so they have to be applied again after the columns
// change.
void RecordsetModel::applyWidths(QTableView* view) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) view->setColumnWidth(static_cast<int>(i), columns_[i].width);
}

void RecordsetModel::setRecordset(db::Recordset rs) {
    beginResetModel();
    rs_ = std::move(rs);
    endResetModel();
}

void RecordsetModel::setSortMark(const std::string& field, int direction) {
    sortField_ = field;
    sortDir_ = direction;
    // Only the titles are repainted; the rows stay as they are. The bound keeps the last section
    // at 0 when there are no columns.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a cell has no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rs_.recordCount());
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridColumn& col = columns_.at(static_cast<std::size_t>(index.column()));
    // Alignment and background are answered before the field is looked up, so they hold even when
    // the recordset lacks the column.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.align);
    if (role == Qt::BackgroundRole) {
        if (col.mark) return QBrush(Qt::white);
        return col.color.isValid() ? QVariant(QBrush(col.color.value<QColor>())) : QVariant();
    }
    // Past this point only text is served, plus the icon of a mark column.
    if (role != Qt::DisplayRole && !(col.mark && role == Qt::DecorationRole)) return {};
    const int c = rs_.columnIndex(col.field);
    // A column of the layout that the procedure did not return stays blank.
    if (c < 0) return {};
    const db::Value& v = rs_.row(static_cast<std::size_t>(index.row())).at(static_cast<std::size_t>(c));
    if (col.mark) {
        // A mark column never shows text: a true value gets the tick icon and a false one an empty
        // cell.
        if (role == Qt::DisplayRole || !v.asBool()) return {};
        return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    }
    if (v.isNull()) return {};
    if (v.type() == db::Type::Currency) {
        // Money shows as "0.##".
        return QString::number(v.asCurrency().ToDouble(), 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    }
    if (v.type() == db::Type::DateTime && !col.datePattern.isEmpty()) return FormatDateTime(v.asDateTime(), col.datePattern);
    return QString::fromStdString(v.asText());
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= columns_.size()) return {};
    const GridColumn& col = columns_.at(static_cast<std::size_t>(section));
    if (role == Qt::TextAlignmentRole) return col.titleAlign;
    if (role == Qt::BackgroundRole) return col.titleColor.isValid() ? QVariant(QBrush(col.titleColor.value<QColor>())) : QVariant();
    if (role != Qt::DisplayRole) return {};
    QString t = col.title;
    // Direction 1 is ascending and 2 descending; 0 means no sort mark.
    if (sortDir_ != 0 && db::SameName(col.field, sortField_)) t += sortDir_ == 1 ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
    return t;
}

ListFrame::ListFrame(QWidget* parent) : QWidget(parent) {
    toolBar = new QToolBar(this);
    MainGrid = new QTableView(this);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    model = new RecordsetModel(this);
    MainGrid->setModel(model);
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MainGrid->horizontalHeader()->setSectionsClickable(true);
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &ListFrame::titleClicked);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(toolBar);
    v->addWidget(MainGrid);
    // Refresh has no rights key and is not a write, so applyRights leaves it alone, in a read-only
    // list as well.
    addAction(QStringLiteral("Refresh"), QStringLiteral("Обновить"), QString(), false, [this] { Refresh(); });
}

// Keeps actions_, rightsKeys_ and writes_ in step: the same position in each belongs to one
// action, and applyRights relies on it. The handler must not be empty, since it is called without
// a test.
QAction* ListFrame::addAction(const QString& name, const QString& caption, const QString& rightsKey, bool isWrite,
                              std::function<void()> handler) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    toolBar->addAction(a);
    actions_.push_back(a);
    rightsKeys_.push_back(rightsKey);
    writes_.push_back(isWrite);
    return a;
}

QAction* ListFrame::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

void ListFrame::applyRights() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // An action without a key is not subject to rights and keeps its state in this pass.
        if (rightsKeys_[i].isEmpty()) continue;
        actions_[i]->setVisible(DM()->CheckRight(rightsKeys_[i], QStringLiteral("Visible")));
        actions_[i]->setEnabled(!(readOnly && writes_[i]) && DM()->CheckRight(rightsKeys_[i], QStringLiteral("Enabled")));
    }
    if (readOnly) {
        // A second pass is needed for write actions without a rights key, which the first one
        // skipped.
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (writes_[i]) actions_[i]->setEnabled(false);
    }
}

QString ListFrame::selectOrder() const {
    QString s = fixedConditions + extraCondition;
    // The brackets keep an OR inside the filter from reaching past the fixed conditions. With the
    // filter "Price > 5" and a descending sort by Price, the added text is " AND (Price > 5) ORDER
    // BY Price DESC".
    if (!filterCondition.isEmpty()) s += QStringLiteral(" AND (") + filterCondition + QLatin1Char(')');
    if (sortDirection != 0)
        s += QStringLiteral(" ORDER BY ") + QString::fromStdString(sortField) +
             (sortDirection == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    else
        s += defaultOrder;
    return s;
}

// Falls back to the first row when the grid has no current one. The answer 0 stands for no key: an
// empty list, no UniKey column or a row out of range.
long long ListFrame::currentKey() const {
    const db::Recordset& rs = model->recordset();
    if (rs.empty()) return 0;
    const QModelIndex i = MainGrid->currentIndex();
    const std::size_t row = i.isValid() ? static_cast<std::size_t>(i.row()) : 0;
    const int c = rs.columnIndex("UniKey");
    return c < 0 || row >= rs.recordCount() ? 0 : rs.row(row).at(static_cast<std::size_t>(c)).asInt();
}

// Selects the row with the key. Failing that it selects the first row, if there is one, and
// returns false; key 0 matches no row.
bool ListFrame::locate(long long key) {
    const db::Recordset& rs = model->recordset();
    const int c = rs.columnIndex("UniKey");
    for (std::size_t r = 0; c >= 0 && r < rs.recordCount(); ++r) {
        if (rs.row(r).at(static_cast<std::size_t>(c)).asInt() == key && key != 0) {
            MainGrid->setCurrentIndex(model->index(static_cast<int>(r), 0));
            MainGrid->selectRow(static_cast<int>(r));
            return true;
        }
    }
    if (!rs.empty()) {
        MainGrid->setCurrentIndex(model->index(0, 0));
        MainGrid->selectRow(0);
    }
    return false;
}

bool ListFrame::Refresh() {
    // Read before the rows are replaced, since the reset of the model loses the grid's current
    // row.
    const long long remembered = currentKey();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db::Recordset rows;
    const bool ok = DM()->Guard(logName + QStringLiteral(".Refresh"), [&] {
        db::Call q(procedure);
        q.set("@R", listCode);
        // The extra parameters are optional; they are set after the list code and before the
        // condition text.
        if (filterParams) filterParams(q);
        q.set("@SelectOrder", selectOrder().toStdString());
        rows = DM()->conn().open(q);
    });
    // Taken off before the result is tested, so the wait cursor goes away after a failure too.
    QApplication::restoreOverrideCursor();
    // After a failure the old rows stay on the screen.
    if (!ok) return false;
    model->setRecordset(std::move(rows));
    model->setSortMark(sortField, sortDirection);
    locate(remembered);
    return true;
}

void ListFrame::titleClicked(int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= model->columns().size()) return;
    const std::string& field = model->columns()[static_cast<std::size_t>(section)].field;
    // Clicks on one title go through ascending, descending and no sort, where defaultOrder applies
    // again. A click on another title starts over with ascending.
    if (!db::SameName(field, sortField) || sortDirection == 0) {
        sortField = field;
        sortDirection = 1;
    } else if (sortDirection == 1) {
        sortDirection = 2;
    } else {
        sortDirection = 0;
        sortField.clear();
    }
    Refresh();
}

// Runs a changing call and returns true only when it went through without a refusal. The procedure
// can refuse by filling the refusalParam output with a text, which is shown to the user; the list
// is then not reread.
bool ListFrame::write(db::Call& call, bool refreshAfter, bool readRefusal) {
    // The output has to be declared before the call runs; one the caller has already set up is
    // left as it is.
    if (readRefusal && !call.has(refusalParam)) call.out(refusalParam);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DM()->Guard(logName + QStringLiteral(".") + QString::fromStdString(call.procedure()),
                                [&] { DM()->conn().execute(call); });
    QApplication::restoreOverrideCursor();
    if (!ok) return false;
    const db::Value& refusal = call.get(refusalParam);
    if (readRefusal && !refusal.isNull()) {
        UiService().message(this, refusalCaption, QString::fromStdString(refusal.asText()), Ui::Info, Ui::Ok);
        return false;
    }
    // The result of the reread does not matter here: the write itself has succeeded, so the answer
    // stays true.
    if (refreshAfter) Refresh();
    return true;
}

bool ListFrame::deleteCurrent() {
    // A deleteCode of 0 means the list offers no deletion.
    if (deleteCode == 0 || model->recordset().empty()) return false;
    if (UiService().message(this, deleteCaption, deleteQuestion, Ui::Question, Ui::YesNo) != Ui::Yes) return false;
    db::Call d(procedure);
    // Listing and deleting share one procedure, and @R tells it which of the two to do.
    d.set("@R", deleteCode).set("@UniKey", currentKey());
    return write(d);
}

// Chooses the row as currentKey does. A null value can mean an empty list, an unknown field or a
// stored NULL, and the caller cannot tell them apart.
db::Value ListFrame::currentValue(std::string_view field) const {
    const db::Recordset& rs = model->recordset();
    if (rs.empty()) return {};
    const QModelIndex i = MainGrid->currentIndex();
    const std::size_t row = i.isValid() ? static_cast<std::size_t>(i.row()) : 0;
    const int c = rs.columnIndex(field);
    if (c < 0 || row >= rs.recordCount()) return {};
    return rs.row(row).at(static_cast<std::size_t>(c));
}

void ListFrame::loadGridLayout() {
    if (gridFormKey.isEmpty()) return;
    DM()->Guard(logName + QStringLiteral(".LoadGridPattern"), [this] {
        DM()->LoadGridPattern(gridFormKey, model, datePatterns);
        // The widths come from the columns just loaded into the model, so this has to follow the
        // load.
        model->applyWidths(MainGrid);
    });
}

bool ListFrame::editGridLayout() {
    if (gridFormKey.isEmpty()) return false;
    if (!DM()->EditGridPattern(gridFormKey, gridCaption, model->recordset(), this)) return false;
    // Reads the layout back from the store, so the grid shows what was saved.
    loadGridLayout();
    return true;
}

bool ListFrame::runFilter() {
    TFormFilter f(this);
    for (const FilterColumn& c : filterColumns) f.addColumn(c);
    for (const FilterValue& v : filterValues) f.addValue(v);
    // Opens the dialog with the filter used last.
    f.LoadFilter(filterXml, QStringLiteral("MSSQL"));
    // Cancelling leaves both the condition and its XML untouched, so the list and the next opening
    // of the dialog still agree.
    if (UiService().exec(f) != QDialog::Accepted) return false;
    filterCondition = f.BuildWhere();
    filterXml = f.xmlText();
    Refresh();
    return true;
}

}  // namespace dorvik::desktop
