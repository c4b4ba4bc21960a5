// The list conventions shared by every list screen: a grid over the rows of the
// subject's procedure, refreshed with the list code and @SelectOrder, keeping the row
// the user stood on; a three-state sort by column title; writes through the command
// component with the @SelectOrder refusal rule; actions shown and enabled by rights.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "desktop/core/data/grid_date_pattern.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QAction;
class QLabel;
class QTableView;
class QToolBar;

namespace dorvik::db {
class Call;
}

namespace dorvik::desktop {

struct GridColumn {
    GridColumn() = default;
    GridColumn(std::string f, QString t, int w = 100, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
        : field(std::move(f)), title(std::move(t)), width(w), align(a) {}
    std::string field;
    QString title;
    int width = 100;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    // Set by a stored layout: cell colour, title alignment and colour, date format.
    QVariant color;
    QVariant titleAlign;
    QVariant titleColor;
    QString datePattern;
    // The width comes from the user's own layout: it is his, kept as he set it.
    bool layoutWidth = false;
    // A balance shown as accounts write it, with two decimals ("-10051.50"), not as "0.##".
    bool twoDecimals = false;
    // A flag column drawn as a mark on white instead of its value.
    bool mark = false;
    // A column drawn as a picture chosen by its value (none: an empty white cell).
    std::function<QIcon(const db::Value&)> picture;
};

// A filter column offered to the filter builder, and an entry of a column's value list.
struct FilterColumn {
    QString displayName;
    QString name;
    int type = 1;  // 1 text, 3 integer, 6 floating point, 9 date, 11 date and time
    bool hasValueList = false;
};
struct FilterValue {
    QString column;
    int key = 0;
    QString text;
};

// Widens the columns of a grid whose titles (a sort mark added) no longer fit them; a width
// the user set stays.
void KeepTitlesWhole(QTableView* grid);

// What a refresh keeps of a grid's view: the row found again (or the place of the list the
// user looks at when it is gone) and the vertical and horizontal scroll, also with no row
// chosen. Taken before the list is read again, put back by `restore` once it has been.
class GridView {
  public:
    explicit GridView(QTableView* grid);
    // `located`: the row chosen after the refresh is the one chosen before.
    void restore(bool located) const;

  private:
    QTableView* grid_;
    int vertical_, horizontal_;
    bool currentInSight_ = false;
};

// A read-only table model over one recordset.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RecordsetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setColumns(std::vector<GridColumn> columns);
    // Applies the columns' widths to a view showing this model.
    void applyWidths(QTableView* view) const;
    void setRecordset(db::Recordset rs);
    const db::Recordset& recordset() const { return rs_; }
    db::Recordset& recordset() { return rs_; }
    const std::vector<GridColumn>& columns() const { return columns_; }
    // Sort marks shown in the titles: the field and 0 none, 1 ascending, 2 descending.
    void setSortMark(const std::string& field, int direction);
    // A row's own background chosen by its values (invalid: the columns' colours); such a
    // row is written in black. Picture and mark cells stay white.
    std::function<QVariant(const db::Recordset&, std::size_t row)> rowBackground;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<GridColumn> columns_;
    db::Recordset rs_;
    std::string sortField_;
    int sortDir_ = 0;
};

class ListFrame : public QWidget {
    Q_OBJECT
  public:
    explicit ListFrame(QWidget* parent = nullptr);

    // ---- what a subject declares ----
    std::string procedure;  // the subject's procedure (Q and PQ)
    int listCode = 1;       // @R of the list
    int deleteCode = 0;     // @R of a delete; 0: none
    // The key column of the rows; a delete sets "@" + it.
    std::string keyField = "UniKey";
    // Where a refused write puts its reason; NULL there means success.
    std::string refusalParam = "@SelectOrder";
    QString deleteCaption = QStringLiteral("ДОРВИК");
    QString deleteQuestion = QStringLiteral("Вы действительно хотите удалить?");
    QString refusalCaption = QStringLiteral("ДОРВИК");
    QString defaultOrder;     // appended when no column is sorted
    QString fixedConditions;  // each begins with " AND "
    QString extraCondition;   // a caller's (picker's) condition
    QString filterCondition;  // the filter builder's fragment, without " AND (...)"
    bool readOnly = false;    // set by a host before InitFrame
    // A list whose procedure takes no @SelectOrder: it keeps its own order and has no filter.
    bool withSelectOrder = true;
    // Sets the subject's own filter parameters of the list call.
    std::function<void(db::Call&)> filterParams;

    // ---- state ----
    QTableView* MainGrid;
    RecordsetModel* model;
    QToolBar* toolBar;
    std::string sortField;
    int sortDirection = 0;  // 0 none, 1 ASC, 2 DESC

    // An action with a rights key ("" for none); write actions are disabled read-only.
    QAction* addAction(const QString& name, const QString& caption, const QString& rightsKey, bool isWrite,
                       std::function<void()> handler);
    QAction* action(const QString& name) const;
    // Shows and enables every action by its rights key.
    void applyRights();

    // The @SelectOrder of the next refresh.
    QString selectOrder() const;
    bool Refresh();
    // The key of the current row, 0 when the list is empty.
    long long currentKey() const;
    // Moves to the row with the key; false (and the first row) when there is none. Without
    // `scroll` the view stays where it is.
    bool locate(long long key, bool scroll = true);
    // A click on the title of a column: none, ascending, descending, none again.
    void titleClicked(int section);
    // Executes a write with PQ; false after an error (handed to recovery) or a refusal
    // (shown); refreshes after success when asked to.
    bool write(db::Call& call, bool refreshAfter = true, bool readRefusal = true);
    // The delete question and the delete of the current row.
    bool deleteCurrent();
    // The class name used in log lines.
    QString logName;
    // A value of the current row by field name; NULL when the list is empty.
    db::Value currentValue(std::string_view field) const;

    // ---- grid layout ----
    // The layout's form key (the frame's class name without its leading T) and the
    // caption the layout editor shows; an empty key keeps the designed columns.
    QString gridFormKey;
    QString gridCaption;
    std::vector<TGridDatePattern> datePatterns;
    // Gives the frame a stored layout and the "Настройка столбцов" action that edits it.
    void useGridLayout(const QString& formKey, const QString& caption);
    // Builds the columns from the user's stored layout.
    void loadGridLayout();
    // The layout editor; the columns are built again after OK.
    bool editGridLayout();
    // The widths the user dragged in this grid, kept in his key across restarts: read once,
    // put back, and written at each drag.
    void keepHandWidths();
    // After the layout editor the stored layout holds the user's widths: the dragged ones go.
    void forgetHandWidths();

    // ---- filter builder ----
    // A frame that offers filters declares its columns and value lists; the XML text of
    // the last filter is kept for the next time.
    std::vector<FilterColumn> filterColumns;
    std::vector<FilterValue> filterValues;
    QString filterXml;
    // Opens the filter builder; true when the user ran a filter.
    bool runFilter();

    // ---- period buttons ----
    // The period condition (each part beginning with " AND "); a confirmed filter takes
    // its place.
    QString periodCondition;
    // A check-style period button: pressing it sets the period's condition, forgets the
    // filter and refreshes; one period or filter button is pressed at a time.
    QAction* addPeriodAction(const QString& name, const QString& caption, std::function<QString()> condition);
    // The "Фильтр" button of a list with period buttons: a confirmed filter replaces the
    // period; an empty one leaves no condition and no button pressed.
    QAction* addPeriodFilterAction(const QString& name = QStringLiteral("Filter"),
                                   const QString& caption = QStringLiteral("Фильтр"));
    // Presses a period button as a click would.
    void runPeriod(const QString& name);
    // Literals of the day periods: today from midnight, yesterday from its midnight.
    static QString Today();
    static QString Yesterday();
    static QString MonthStart();

    // ---- status, selection, change notification ----
    // A status line below the grid showing prefix + ": " + the number of rows after each
    // refresh ("Всего: N").
    QLabel* StatusBar = nullptr;
    void showRowCount(const QString& prefix = QStringLiteral("Всего"));
    // Several rows selectable: Shift extends from the last plain click, Ctrl toggles.
    void allowRangeSelection();
    // The selected rows in the order they were selected (the current row when none is).
    std::vector<int> selectedRows() const;
    db::Value valueAt(int row, std::string_view field) const;

    // ---- moves and rows made for a card ----
    // Moves the current row up or down: the procedure's code with the parameters `params`
    // sets (the current row's own), then the list again, standing on the moved row.
    void moveCurrent(int code, const std::function<void(db::Call&)>& params);
    // A row created before its card, so that the card's tabs can write under its key:
    // `create` makes it and gives its key (0: nothing made), `edit` runs the card and says
    // whether it was accepted; a cancelled card takes the row (and what its tabs wrote)
    // away through `drop`. The list is read again and stands on a kept row. The key kept,
    // 0 when none is.
    long long createForCard(const std::function<long long()>& create,
                            const std::function<bool(long long)>& edit,
                            const std::function<void(long long)>& drop);
    // An embedded frame tells its owner of its first change, unless it is read-only.
    std::function<void()> onChanged;
    void setChanged();
    bool changed = false;

  private:
    QString handWidthsGroup() const;
    bool handWidthsKept_ = false;
    QString rowCountPrefix_;
    std::vector<QAction*> periodActions_;
    void pressOnly(QAction* pressed);
    std::vector<QAction*> actions_;
    std::vector<QString> rightsKeys_;
    std::vector<bool> writes_;
};

}  // namespace dorvik::desktop
