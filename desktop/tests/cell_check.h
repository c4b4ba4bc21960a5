// The cells of a grid or tree whose texts do not show whole, as the user sees them: a text
// wider than its cell or, in a view that wraps, taller than its row once wrapped.
#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <functional>

namespace dorvik::desktop::test {

// The rows a user scrolls to are read too, up to a couple of screens of them.
inline QStringList CutCellTexts(QAbstractItemView* v, int rowsRead = 60) {
    QStringList cut;
    auto* table = qobject_cast<QTableView*>(v);
    auto* tree = qobject_cast<QTreeView*>(v);
    if (!v->model() || (!table && !tree))
        return cut;
    QHeaderView* h = table ? table->horizontalHeader() : tree->header();
    const bool wraps = table ? table->wordWrap() : tree->wordWrap();
    const QAbstractItemModel* m = v->model();
    const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
    int rows = 0;
    // Rows in the order they show, children of an expanded tree row after it.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m->rowCount(parent) && rows < rowsRead; ++r) {
            if ((table && table->isRowHidden(r)) || (tree && tree->isRowHidden(r, parent)))
                continue;
            ++rows;
            for (int c = 0; c < m->columnCount(parent); ++c) {
                if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
                    continue;
                const QModelIndex i = m->index(r, c, parent);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                const QRect cell = v->visualRect(i);
                if (cell.width() <= 0)
                    continue;
                int room = cell.width() - 2 * margin;
                if (!i.data(Qt::DecorationRole).isNull())
                    room -= (v->iconSize().isValid() ? v->iconSize().width()
                                                     : v->style()->pixelMetric(QStyle::PM_SmallIconSize)) +
                            2 * margin;
                if (i.data(Qt::CheckStateRole).isValid())
                    room -= v->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2 * margin;
                const QVariant font = i.data(Qt::FontRole);
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : v->font());
                int wide = 0;
                for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
                    wide = std::max(wide, fm.horizontalAdvance(line));
                if (wide <= room + 1)
                    continue;
                if (wraps) {
                    const QRect tall =
                        fm.boundingRect(QRect(0, 0, std::max(1, room), 100000), Qt::TextWordWrap, text);
                    if (tall.width() <= room + 1 && tall.height() <= cell.height())
                        continue;
                }
                cut << QStringLiteral("cell of %1 \"%2\" \"%3\" drawn %4 px of %5")
                           .arg(v->objectName(), m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                                text.simplified())
                           .arg(room)
                           .arg(wide);
            }
            if (tree && tree->isExpanded(m->index(r, 0, parent)))
                walk(m->index(r, 0, parent));
        }
    };
    walk(v->rootIndex());
    cut.removeDuplicates();
    return cut;
}

}  // namespace dorvik::desktop::test
