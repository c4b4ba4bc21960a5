// Cell colours and pictures decided per row and column by a screen's own rules, drawn by
// one delegate over the list frame's model (the model keeps only the rows).
#pragma once

#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace dorvik::desktop {

class CellPaintDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The fill of a cell by row and field; none keeps the model's own.
    std::function<std::optional<QColor>(int row, const std::string& field)> background;
    // A picture drawn in place of the cell's text; a null icon keeps the text.
    std::function<QIcon(int row, const std::string& field)> picture;
    // Fields whose cells show only their fill, not their value.
    std::set<std::string> fillOnly;
    // The field of a column of the view's model.
    std::function<std::string(int column)> fieldOf;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The pictures of order states: index i of the program's state picture list; the tick
// of flag columns.
int StatePictureCount();
QIcon StatePicture(int index);

}  // namespace dorvik::desktop
