/*
 * Shows the result of a stored procedure in a grid and keeps the user's place, sorting, filter and
 * column widths across reloads. Refresh is the centre: it assembles conditions and order with
 * selectOrder, runs the procedure, hands the rows to RecordsetModel and returns to the remembered
 * row. Title clicks, period buttons, the filter dialog and writes change some state of the frame
 * and then call Refresh. Column layouts come from the grid layout functions, while widths dragged
 * by hand are kept in a settings file and take precedence over them.
 */
#include "desktop/core/dialogs/list_frame.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/cell_room.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/filter_form.h"
#include "desktop/core/dialogs/grid_layouts.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

void RecordsetModel::setColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// A designed width narrower than its title grows to the title: a title is never cut. Picture
// and mark columns keep their width, their title being a sign.
void RecordsetModel::applyWidths(QTableView* view) const {
    QHeaderView* header = view->horizontalHeader();
    const QFontMetrics metrics(TitleFont(header));
    // A picture column is as narrow as its sign; the header's own minimum would widen it.
    for (const GridColumn& c : columns_)
        if ((c.picture || c.mark) && c.width > 0 && c.width < header->minimumSectionSize())
            header->setMinimumSectionSize(c.width);
    // Room added around the text of a title. With a header margin of 4 this is 2 * 4 + 6 = 14, so
    // a width of 60 with title lines of 40 and 70 pixels becomes max(60, 54, 84) = 84.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 6;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const GridColumn& c = columns_[i];
        int width = c.width;
        // A width set by hand beats everything else, even when it cuts the title. A negative
        // result means the user has set none.
        if (const int hand = HandWidth(header, QString::fromStdString(c.field)); hand >= 0)
            width = hand;
        else if (!c.picture && !c.mark && !c.layoutWidth)
            for (const QString& line : c.title.split(QLatin1Char('\n')))
                width = std::max(width, metrics.horizontalAdvance(line) + margins);
        view->setColumnWidth(static_cast<int>(i), width);
    }
}

// The reset makes the view drop its current row and selection. A caller who wants to keep them
// must note the key beforehand and locate it afterwards, as Refresh does.
void RecordsetModel::setRecordset(db::Recordset rs) {
    beginResetModel();
    rs_ = std::move(rs);
    endResetModel();
}

// Only widens, never narrows: a title of 90 pixels with a header margin of 4 needs 90 + 12 = 102,
// so a section of 80 grows and one of 120 stays. Hidden sections, those of zero width and those
// with a user's width are left alone.
void KeepTitlesWhole(QTableView* grid) {
    QHeaderView* h = grid->horizontalHeader();
    if (!h->model())
        return;
    const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    const QFontMetrics titles(TitleFont(h));
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i) || h->sectionSize(i) == 0 || UserWidth(h, i) >= 0)
            continue;
        const QString title = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        const int needed = titles.horizontalAdvance(title) + margin;
        if (h->sectionSize(i) < needed)
            h->resizeSection(i, needed);
    }
}

void RecordsetModel::setSortMark(const std::string& field, int direction) {
    sortField_ = field;
    sortDir_ = direction;
    // With no columns the last section would be -1, so it is raised to 0.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rs_.recordCount());
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Answers alignment and colours first, then finds the value by field name and formats it by type.
// A column whose field is missing from the recordset shows empty cells instead of failing, so a
// layout may name fields this query does not return.
QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const GridColumn& col = columns_.at(static_cast<std::size_t>(index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(col.align);
    // A row colour from the callback wins over the column's own colour and brings black text with
    // it. Mark and picture columns are left out and stay white.
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && rowBackground && !col.mark &&
        !col.picture) {
        const QVariant bg = rowBackground(rs_, static_cast<std::size_t>(index.row()));
        if (bg.isValid())
            return role == Qt::BackgroundRole ? QVariant(QBrush(bg.value<QColor>()))
                                              : QVariant(QBrush(Qt::black));
    }
    if (role == Qt::BackgroundRole) {
        if (col.mark || col.picture)
            return QBrush(Qt::white);
        return col.color.isValid() ? QVariant(QBrush(col.color.value<QColor>())) : QVariant();
    }
    if (role != Qt::DisplayRole && !((col.mark || col.picture) && role == Qt::DecorationRole))
        return {};
    // Looked up by name for each cell, because the order of columns in the grid is independent of
    // the order in the recordset.
    const int c = rs_.columnIndex(col.field);
    if (c < 0)
        return {};
    const db::Value& v = rs_.row(static_cast<std::size_t>(index.row())).at(static_cast<std::size_t>(c));
    if (col.picture) {
        if (role == Qt::DisplayRole)
            return {};
        const QIcon icon = col.picture(v);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    if (col.mark) {
        if (role == Qt::DisplayRole || !v.asBool())
            return {};
        return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    }
    if (v.isNull())
        return {};
    if (col.twoDecimals) {
        // Text is parsed as a number as well. If that fails, the flag turns false and the value
        // goes on to the general formatting below, so "n/a" stays "n/a".
        bool number = v.type() != db::Type::Text;
        const double d = v.type() == db::Type::Currency ? v.asCurrency().ToDouble()
                         : number                       ? v.asDouble()
                                  : QString::fromStdString(v.asText()).toDouble(&number);
        if (number)
            return QString::number(d, 'f', 2);
    }
    if (v.type() == db::Type::Currency) {
        // Money shows as "0.##".
        return QString::number(v.asCurrency().ToDouble(), 'f', 2)
            .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    }
    // A date the embedded database computed (MAX of dates, a date function) comes as its text.
    static const QRegularExpression isoDate(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d([ T]\\d\\d:\\d\\d(:\\d\\d(\\.\\d+)?)?)?$"));
    // Text counts as a date only if all of it has the ISO shape and it also converts. "2024-03-05
    // 10:30" may pass, while "2024-03-05 A" stays text.
    if (v.type() == db::Type::DateTime ||
        (v.type() == db::Type::Text && isoDate.match(QString::fromStdString(v.asText())).hasMatch() &&
         v.asOptionalDateTime())) {
        if (!col.datePattern.isEmpty())
            return FormatDateTime(v.asDateTime(), col.datePattern);
        return OfficeDate(db::Value(v.asDateTime()));
    }
    return QString::fromStdString(v.asText());
}

// Besides the usual roles it answers two private ones, the field name and the user's layout width,
// through which code that holds only the header can identify a column. The layout width is empty
// for columns still on a default width.
QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= columns_.size())
        return {};
    const GridColumn& col = columns_.at(static_cast<std::size_t>(section));
    if (role == kColumnKeyRole)
        return QString::fromStdString(col.field);
    if (role == kLayoutWidthRole)
        return col.layoutWidth ? QVariant(col.width) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return col.titleAlign;
    if (role == Qt::BackgroundRole)
        return col.titleColor.isValid() ? QVariant(QBrush(col.titleColor.value<QColor>())) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    QString t = col.title;
    // The arrow is part of the title text, so it counts when KeepTitlesWhole measures the title.
    if (sortDir_ != 0 && db::SameName(col.field, sortField_))
        t += sortDir_ == 1 ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
    return t;
}

ListFrame::ListFrame(QWidget* parent) : QWidget(parent) {
    toolBar = new QToolBar(this);
    KeepToolBarWhole(toolBar);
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
    addAction(QStringLiteral("Refresh"), QStringLiteral("Обновить"), QString(), false, [this] { Refresh(); });
}

// The action, its rights key and its write flag go into three vectors that share one index, and
// applyRights depends on that. Actions must therefore be added through here and never to just one
// of the vectors.
QAction* ListFrame::addAction(const QString& name, const QString& caption, const QString& rightsKey,
                              bool isWrite, std::function<void()> handler) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    // A frame that wires the action itself gives no handler.
    if (handler)
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    toolBar->addAction(a);
    actions_.push_back(a);
    rightsKeys_.push_back(rightsKey);
    writes_.push_back(isWrite);
    return a;
}

QAction* ListFrame::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// An action with a rights key is shown and enabled according to the session's rights; one without
// a key keeps its state. In a read-only frame a write action is disabled whatever the rights say.
void ListFrame::applyRights() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (rightsKeys_[i].isEmpty())
            continue;
        actions_[i]->setVisible(Session().CheckRight(rightsKeys_[i], QStringLiteral("Visible")));
        actions_[i]->setEnabled(!(readOnly && writes_[i]) &&
                                Session().CheckRight(rightsKeys_[i], QStringLiteral("Enabled")));
    }
    if (readOnly) {
        // This pass is needed for write actions without a rights key, which the loop above skips.
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (writes_[i])
                actions_[i]->setEnabled(false);
    }
}

// Builds the text appended to the procedure's query, conditions first and the order last. A sort
// chosen by the user replaces the default order completely.
QString ListFrame::selectOrder() const {
    QString s = fixedConditions + extraCondition + periodCondition;
    if (!filterCondition.isEmpty())
        s += QStringLiteral(" AND (") + filterCondition + QLatin1Char(')');
    if (sortDirection != 0)
        s += QStringLiteral(" ORDER BY ") + QString::fromStdString(sortField) +
             (sortDirection == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    else
        s += defaultOrder;
    return s;
}

// When the grid has no current row the first one is used. The result is 0 for an empty list, a
// missing key column or a row beyond the data, so 0 cannot serve as a real key.
long long ListFrame::currentKey() const {
    const db::Recordset& rs = model->recordset();
    if (rs.empty())
        return 0;
    const QModelIndex i = MainGrid->currentIndex();
    const std::size_t row = i.isValid() ? static_cast<std::size_t>(i.row()) : 0;
    const int c = rs.columnIndex(keyField);
    return c < 0 || row >= rs.recordCount() ? 0 : rs.row(row).at(static_cast<std::size_t>(c)).asInt();
}

// Selects the row with the given key and reports whether it was found. Otherwise it selects the
// first row, so a list with rows always has a current one. Key 0 means "no row" and never matches,
// not even a row that holds 0.
bool ListFrame::locate(long long key, bool scroll) {
    const db::Recordset& rs = model->recordset();
    const int c = rs.columnIndex(keyField);
    const bool autoScroll = MainGrid->hasAutoScroll();
    // Auto-scroll is switched off for a caller that restores the scroll position itself, and put
    // back at the end.
    MainGrid->setAutoScroll(scroll);
    // Choosing a row scrolls to it unless the view is to stay.
    auto stand = [&](int row) {
        MainGrid->setCurrentIndex(model->index(row, 0));
        MainGrid->selectRow(row);
    };
    bool found = false;
    for (std::size_t r = 0; c >= 0 && r < rs.recordCount() && !found; ++r)
        if (rs.row(r).at(static_cast<std::size_t>(c)).asInt() == key && key != 0) {
            stand(static_cast<int>(r));
            found = true;
        }
    if (!found && !rs.empty())
        stand(0);
    MainGrid->setAutoScroll(autoScroll);
    return found;
}

// Takes the scroll positions, and whether the current row is at least partly visible, before the
// rows are replaced. In a viewport 300 high, a row from 290 to 310 counts as in sight and one
// starting at 300 does not.
GridView::GridView(QTableView* grid)
    : grid_(grid),
      vertical_(grid->verticalScrollBar()->value()),
      horizontal_(grid->horizontalScrollBar()->value()) {
    const QModelIndex current = grid->currentIndex();
    if (current.isValid()) {
        const QRect row = grid->visualRect(grid->model()->index(current.row(), 0));
        currentInSight_ = row.bottom() >= 0 && row.top() < grid->viewport()->height();
    }
}

void GridView::restore(bool located) const {
    grid_->verticalScrollBar()->setValue(vertical_);
    grid_->horizontalScrollBar()->setValue(horizontal_);
    // The row the user stood on and saw stays in sight when new rows came above it; the
    // columns he scrolled to stay.
    const QModelIndex current = grid_->currentIndex();
    if (!located || !currentInSight_ || !current.isValid())
        return;
    // Scrolling to a cell may also move the grid sideways, so the first visible column is used as
    // the target. columnAt gives -1 when there is none, which is raised to 0.
    grid_->scrollTo(current.siblingAtColumn(std::max(0, grid_->columnAt(0))));
    grid_->horizontalScrollBar()->setValue(horizontal_);
}

// Reloads the list and returns false if the query fails, in which case the old rows stay on
// screen. Key and scroll position are taken first, because replacing the recordset makes the view
// forget them.
bool ListFrame::Refresh() {
    keepHandWidths();
    const long long remembered = currentKey();
    const GridView view(MainGrid);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Filled inside the guarded call and moved into the model only after success.
    db::Recordset rows;
    const bool ok = DbLink().Guard(logName + QStringLiteral(".Refresh"), [&] {
        db::Call q(procedure);
        q.set("@R", listCode);
        if (filterParams)
            filterParams(q);
        if (withSelectOrder)
            q.set("@SelectOrder", selectOrder().toStdString());
        rows = DbLink().conn().open(q);
    });
    QApplication::restoreOverrideCursor();
    if (!ok)
        return false;
    model->setRecordset(std::move(rows));
    // The sort mark goes first, because the arrow lengthens the title that the next step measures.
    model->setSortMark(sortField, sortDirection);
    KeepTitlesWhole(MainGrid);
    // The row is selected without scrolling, then the old scroll position returns. Only if the
    // same key was found and its row had been visible does the grid scroll to it.
    view.restore(locate(remembered, false));
    if (StatusBar && !rowCountPrefix_.isEmpty())
        StatusBar->setText(rowCountPrefix_ + QStringLiteral(": ") + QString::number(model->rowCount()));
    return true;
}

// Clicks on one title go through ascending, descending and no sorting; a click on another title
// starts again at ascending. With the third click the default order is back in force.
void ListFrame::titleClicked(int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= model->columns().size())
        return;
    const std::string& field = model->columns()[static_cast<std::size_t>(section)].field;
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

// Runs a procedure that changes data and tells two failures apart: an error, handled by the Guard,
// and a refusal, which the procedure returns as text in an output parameter. A refusal is shown to
// the user and counts as false, and the list is not reloaded in either case.
bool ListFrame::write(db::Call& call, bool refreshAfter, bool readRefusal) {
    // A caller may have declared the parameter already, so it is added only when absent.
    if (readRefusal && !call.has(refusalParam))
        call.out(refusalParam);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(logName + QStringLiteral(".") + QString::fromStdString(call.procedure()),
                                   [&] { DbLink().conn().execute(call); });
    QApplication::restoreOverrideCursor();
    if (!ok)
        return false;
    const db::Value& refusal = call.get(refusalParam);
    if (readRefusal && !refusal.isNull()) {
        UiService().message(this, refusalCaption, QString::fromStdString(refusal.asText()), Ui::Info, Ui::Ok);
        return false;
    }
    if (refreshAfter)
        Refresh();
    return true;
}

// Does nothing without a delete code or rows, and asks before deleting. The key parameter is named
// after the key field: "UniKey" becomes "@UniKey".
bool ListFrame::deleteCurrent() {
    if (deleteCode == 0 || model->recordset().empty())
        return false;
    if (UiService().message(this, deleteCaption, deleteQuestion, Ui::Question, Ui::YesNo) != Ui::Yes)
        return false;
    db::Call d(procedure);
    d.set("@R", deleteCode).set("@" + keyField, currentKey());
    return write(d);
}

// Uses the same row as currentKey: the current one, or the first when none is current. An empty
// value comes back for an empty list or an unknown field.
db::Value ListFrame::currentValue(std::string_view field) const {
    const db::Recordset& rs = model->recordset();
    if (rs.empty())
        return {};
    const QModelIndex i = MainGrid->currentIndex();
    const std::size_t row = i.isValid() ? static_cast<std::size_t>(i.row()) : 0;
    const int c = rs.columnIndex(field);
    if (c < 0 || row >= rs.recordCount())
        return {};
    return rs.row(row).at(static_cast<std::size_t>(c));
}

// Should be called before the first Refresh or loadGridLayout, because the form key becomes part
// of the group under which hand-set widths are stored, and keepHandWidths fixes that group once.
// Calling it again does not add a second menu action.
void ListFrame::useGridLayout(const QString& formKey, const QString& caption) {
    gridFormKey = formKey;
    gridCaption = caption;
    if (!action(QStringLiteral("GridSetup")))
        addAction(QStringLiteral("GridSetup"), QStringLiteral("Настройка столбцов"), QString(), false,
                  [this] { editGridLayout(); });
}

void ListFrame::loadGridLayout() {
    // The stored hand widths have to be known before applyWidths, which prefers them to the
    // layout's.
    keepHandWidths();
    if (gridFormKey.isEmpty())
        return;
    DbLink().Guard(logName + QStringLiteral(".LoadGridPattern"), [this] {
        LoadGridPattern(gridFormKey, model, datePatterns);
        model->applyWidths(MainGrid);
    });
}

bool ListFrame::editGridLayout() {
    if (gridFormKey.isEmpty())
        return false;
    if (!EditGridPattern(gridFormKey, gridCaption, model->recordset(), this))
        return false;
    // Accepting the editor means its widths should count, so those dragged by hand are dropped
    // first; otherwise applyWidths would put them over the new layout.
    forgetHandWidths();
    loadGridLayout();
    return true;
}

// Names the settings group by user, form and grid: user 7, form key "Orders" and MainGrid give
// "GridWidths/7/Orders.MainGrid". Without a form key, the frame's class name without its namespace
// stands in.
QString ListFrame::handWidthsGroup() const {
    const QString grid =
        gridFormKey.isEmpty()
            ? QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)
            : gridFormKey;
    return QStringLiteral("GridWidths/") + QString::number(Session().user.CurrentUserUniKey) +
           QLatin1Char('/') + grid + QLatin1Char('.') + MainGrid->objectName();
}

// Runs once per frame, on first use and not in the constructor, because the form key and the
// derived class behind metaObject() are not settled until construction is over.
void ListFrame::keepHandWidths() {
    if (handWidthsKept_)
        return;
    handWidthsKept_ = true;
    QHeaderView* header = MainGrid->horizontalHeader();
    const QString group = handWidthsGroup();
    {
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.beginGroup(group);
        for (const QString& column : reg.childKeys()) {
            bool number = false;
            const int width = reg.value(column).toInt(&number);
            // A width edited in the file to nonsense is not a width the user set.
            if (number && width > 0 && width <= 4000)
                SetHandWidth(header, column, width);
        }
    }
    for (int i = 0; i < header->count(); ++i)
        if (const int w = HandWidth(header, ColumnKey(header, i)); w >= 0)
            header->resizeSection(i, w);
    // Registered after the stored widths have been applied. From here on each width the user sets
    // is written to the file under the group worked out above.
    OnHandWidth(header, [group](const QString& column, int width) {
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.setValue(group + QLatin1Char('/') + column, width);
    });
}

// Clears both copies, the one on the header and the one in the file. The file is not read again
// afterwards, as keepHandWidths has already run for this frame or will find the group gone.
void ListFrame::forgetHandWidths() {
    ForgetHandWidths(MainGrid->horizontalHeader());
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    reg.remove(handWidthsGroup());
}

// Opens the filter dialog with the last filter loaded. On acceptance the condition and its XML are
// stored together, so that the next opening shows what the list is filtered by. Returns false on
// cancel, with the filter unchanged and no reload.
bool ListFrame::runFilter() {
    TFormFilter f(this);
    for (const FilterColumn& c : filterColumns) f.addColumn(c);
    for (const FilterValue& v : filterValues) f.addValue(v);
    f.LoadFilter(filterXml, QStringLiteral("MSSQL"));
    if (UiService().exec(f) != QDialog::Accepted)
        return false;
    filterCondition = f.BuildWhere();
    filterXml = f.xmlText();
    Refresh();
    return true;
}

}  // namespace dorvik::desktop

namespace dorvik::desktop {

// ---- period buttons ----

namespace {
// Rebuilds the date from year, month and day alone, which drops the time of day.
QString DateOnly(const db::DateTime& d) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    return SqlDateLiteral(db::DateTime::FromCivil(y, mo, da));
}
}  // namespace

QString ListFrame::Today() {
    return DateOnly(db::Now());
}
QString ListFrame::Yesterday() {
    // 86400 is the number of seconds in a day; the time left over is cut off by DateOnly.
    return DateOnly(db::DateTime{db::Now().secs - 86400});
}
QString ListFrame::MonthStart() {
    int y, mo, da, h, mi, s;
    db::Now().ToCivil(y, mo, da, h, mi, s);
    // The day is replaced by 1, so 17 March gives 1 March.
    return SqlDateLiteral(db::DateTime::FromCivil(y, mo, 1));
}

// At most one period button stays down, and nullptr releases them all. setChecked does not emit
// triggered, so no handler runs again from here.
void ListFrame::pressOnly(QAction* pressed) {
    for (QAction* a : periodActions_) a->setChecked(a == pressed);
}

// A period replaces any filter: both the condition and its XML are cleared before the reload. The
// condition comes from a function called at each press, so a frame left open overnight gets the
// current date.
QAction* ListFrame::addPeriodAction(const QString& name, const QString& caption,
                                    std::function<QString()> condition) {
    QAction* a = addAction(name, caption, QString(), false, [this, name, condition] {
        // Looked up by name because the pointer does not exist yet when the handler is made. The
        // name must therefore be unique within the frame.
        QAction* self = action(name);
        periodCondition = condition();
        filterCondition.clear();
        filterXml.clear();
        // Pressing a checkable action that is already down lifts it, so its state is set again
        // here.
        pressOnly(self);
        Refresh();
    });
    a->setCheckable(true);
    periodActions_.push_back(a);
    return a;
}

QAction* ListFrame::addPeriodFilterAction(const QString& name, const QString& caption) {
    QAction* a = addAction(name, caption, QString(), false, [this, name] {
        QAction* self = action(name);
        const QString period = periodCondition;
        std::vector<bool> pressed;
        for (QAction* p : periodActions_) pressed.push_back(p->isChecked());
        // Cleared before the dialog and not after it, because runFilter reloads the list itself
        // and would otherwise combine the new filter with the old period.
        periodCondition.clear();
        if (!runFilter()) {
            // Cancel changes nothing.
            periodCondition = period;
            for (std::size_t i = 0; i < periodActions_.size(); ++i) periodActions_[i]->setChecked(pressed[i]);
            return;
        }
        // An accepted filter without a complete condition selects nothing, so no button stays
        // down.
        pressOnly(filterCondition.isEmpty() ? nullptr : self);
    });
    a->setCheckable(true);
    periodActions_.push_back(a);
    return a;
}

void ListFrame::runPeriod(const QString& name) {
    if (QAction* a = action(name))
        a->trigger();
}

// ---- status, selection, change notification ----

void ListFrame::showRowCount(const QString& prefix) {
    rowCountPrefix_ = prefix;
    if (!StatusBar) {
        StatusBar = new QLabel(this);
        StatusBar->setObjectName(QStringLiteral("StatusBar"));
        layout()->addWidget(StatusBar);
    }
}

void ListFrame::allowRangeSelection() {
    MainGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Falls back to the current row when nothing is selected, and is empty only if there is none. The
// order is the selection model's, so a caller that needs ascending rows must sort them.
std::vector<int> ListFrame::selectedRows() const {
    std::vector<int> rows;
    if (MainGrid->selectionModel())
        for (const QModelIndex& i : MainGrid->selectionModel()->selectedRows()) rows.push_back(i.row());
    if (rows.empty() && MainGrid->currentIndex().isValid())
        rows.push_back(MainGrid->currentIndex().row());
    return rows;
}

// Reads a given row independently of the selection, for use with selectedRows. A row or field out
// of range gives an empty value.
db::Value ListFrame::valueAt(int row, std::string_view field) const {
    const db::Recordset& rs = model->recordset();
    const int c = rs.columnIndex(field);
    if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= rs.recordCount())
        return {};
    return rs.row(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(c));
}

// Notifies once, on the first change; later calls return at once until the flag is cleared from
// outside. A read-only frame records the change but does not call back.
void ListFrame::setChanged() {
    if (changed)
        return;
    changed = true;
    if (!readOnly && onChanged)
        onChanged();
}

// Runs a procedure that changes the place of the current row, then finds the row again by its key,
// since its number may differ after the reload. The callback adds the parameters that the given
// code needs.
void ListFrame::moveCurrent(int code, const std::function<void(db::Call&)>& params) {
    if (model->recordset().empty())
        return;
    const long long key = currentKey();
    db::Call c(procedure);
    c.set("@R", code);
    params(c);
    DbLink().conn().execute(c);
    Refresh();
    locate(key);
}

// Creates a record first so that the card has a key to work on, then drops it again if the card
// was not kept. A key of 0 from create means nothing was made, and the list is not reloaded.
// Returns the key only for a kept record.
long long ListFrame::createForCard(const std::function<long long()>& create,
                                   const std::function<bool(long long)>& edit,
                                   const std::function<void(long long)>& drop) {
    const long long key = create();
    if (key == 0)
        return 0;
    const bool kept = edit(key);
    if (!kept)
        drop(key);
    Refresh();
    if (kept)
        locate(key);
    return kept ? key : 0;
}

}  // namespace dorvik::desktop
