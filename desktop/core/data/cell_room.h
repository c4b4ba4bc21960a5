// Grids and trees that show every text of their cells whole: a column grows to its title and
// its texts as rows come and change, up to a bound that keeps it readable beside the others;
// a longer text wraps in a row grown to hold it.
#pragma once

#include <QFont>
#include <QString>
#include <Qt>
#include <functional>

class QAbstractItemView;
class QHeaderView;

namespace dorvik::desktop {

// The font a grid's titles are drawn in: bold where the style marks the titles of the columns
// of the current row (every title of a grid that selects whole rows).
QFont TitleFont(const QHeaderView* header);

// A column title's data in this role names the column for the widths a user sets (the field
// it shows); a column of a model that names none is known by its title.
constexpr int kColumnKeyRole = Qt::UserRole + 0x4B1;
// A title's data in this role is the width the user's stored layout gives the column.
constexpr int kLayoutWidthRole = Qt::UserRole + 0x4B2;

// A width the user set is his: a column whose edge he dragged, or whose width his stored
// layout gives, keeps it through refreshes, new lists and every fit; only the columns he
// never set grow to their texts. The width he set for the column in `section`, -1 for none.
int UserWidth(const QHeaderView* header, int section);
// The width dragged by hand for a column of the header, by key; -1 for none.
int HandWidth(const QHeaderView* header, const QString& column);
// The key of the column in `section` (kColumnKeyRole, or its title).
QString ColumnKey(const QHeaderView* header, int section);
// Sets (a width below 0: forgets) the width dragged by hand for a column.
void SetHandWidth(QHeaderView* header, const QString& column, int width);
// Forgets every width dragged by hand in the header.
void ForgetHandWidths(QHeaderView* header);
// Called once the user has dragged a column's edge (at the release of the mouse), with the
// column and the width he left it at.
void OnHandWidth(QHeaderView* header, std::function<void(const QString& column, int width)> done);

// Keeps the texts of this view whole from now on (once per view; a later call does nothing).
void KeepTextsWhole(QAbstractItemView* view);

// Every grid and tree the program shows keeps its texts whole, whoever builds it: a list
// frame, a card's table or a dialog's tree. Called once after the application is created.
void KeepEveryViewsTextsWhole();

// The widest a column grows for its texts in a view whose visible part is `viewport` wide;
// a longer text wraps.
int WidestColumn(int viewport);

}  // namespace dorvik::desktop
