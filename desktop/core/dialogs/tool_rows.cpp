/*
 * Spreads a tool bar's actions over as many rows as its width requires. An event filter on the bar
 * and on its extra rows notices size and action changes and leads to arrange(), directly or
 * through a queued call. arrange() reads the actions of all rows as one sequence, works out a row
 * for each and moves them only if the result differs from the present layout. The extra rows are
 * inserted after the bar in its parent's box layout, and those with nothing to show are hidden.
 */
#include "desktop/core/dialogs/tool_rows.h"

#include <QAction>
#include <QActionEvent>
#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>
#include <vector>

namespace dorvik::desktop {

namespace {

// The box layout holding `w` directly, searched through the nested layouts of `in`.
QBoxLayout* BoxOf(QLayout* in, QWidget* w, int& index) {
    if (!in)
        return nullptr;
    for (int i = 0; i < in->count(); ++i) {
        QLayoutItem* item = in->itemAt(i);
        // index is the position in the layout that holds w directly, not in the outermost one. If
        // that layout is not a box, the result is null and arrange() can add no rows.
        if (item->widget() == w) {
            index = i;
            return qobject_cast<QBoxLayout*>(in);
        }
        if (QBoxLayout* found = BoxOf(item->layout(), w, index))
            return found;
    }
    return nullptr;
}

// A child of the bar, so it is deleted with it. rows_[0] is the bar itself; arrange() appends the
// others.
class ToolRows : public QObject {
  public:
    explicit ToolRows(QToolBar* bar) : QObject(bar), bar_(bar) {
        rows_.push_back(bar);
        bar->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::Resize:
            case QEvent::Show:
                // Only the main bar's size counts, as the room in every row is taken from its
                // width.
                if (o == bar_)
                    arrange();
                break;
            case QEvent::ActionAdded:
            case QEvent::ActionRemoved:
            case QEvent::ActionChanged:
                // arrange() causes these events itself while moving actions; busy_ keeps it from
                // queuing another pass for them.
                if (!busy_)
                    later();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // Joins a burst of changes into one pass: ten actions added in a row give a single arrange()
    // once the event loop runs.
    void later() {
        if (queued_)
            return;
        queued_ = true;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            arrange();
        });
    }

    // The width an action's button takes in its row, spacing included.
    int widthOf(QToolBar* row, QAction* a) const {
        const int spacing = row->style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, row);
        if (!a->isVisible())
            return 0;
        if (a->isSeparator())
            return row->style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, row) + spacing;
        // Each bar makes its own button for an action, so the width is asked of the row that holds
        // the action now.
        QWidget* w = row->widgetForAction(a);
        return (w ? w->sizeHint().width() : 0) + spacing;
    }

    // What a row takes besides its buttons: frame, margins and the handle of a movable bar.
    int overhead() const {
        QStyle* s = bar_->style();
        int o = 2 * (s->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, bar_) +
                     s->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, bar_));
        if (bar_->isMovable())
            o += s->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar_);
        const QMargins m = bar_->contentsMargins();
        return o + m.left() + m.right() + 2;
    }

    void arrange() {
        if (busy_ || !bar_->isVisible() || bar_->width() <= 0)
            return;
        busy_ = true;
        std::vector<std::pair<QAction*, int>> all;
        std::vector<int> now;
        // all, now and wanted run in parallel: entry i of each is about the same action.
        for (std::size_t r = 0; r < rows_.size(); ++r)
            for (QAction* a : rows_[r]->actions()) {
                all.emplace_back(a, widthOf(rows_[r], a));
                now.push_back(static_cast<int>(r));
            }
        const int room = bar_->width() - overhead();
        std::vector<int> wanted;
        int row = 0, used = 0;
        for (const auto& [a, w] : all) {
            // With room 300 and widths 120, 120, 80 and 60, the third would reach 320, so the rows
            // are 0, 0, 1, 1. The test for used > 0 lets a button wider than the room have a row
            // to itself.
            if (used > 0 && used + w > room) {
                ++row;
                used = 0;
            }
            // A row never starts with a separator.
            if (used == 0 && a->isSeparator() && row > 0) {
                wanted.push_back(row);
                continue;
            }
            used += w;
            wanted.push_back(row);
        }
        if (wanted != now) {
            int index = -1;
            QBoxLayout* box =
                BoxOf(bar_->parentWidget() ? bar_->parentWidget()->layout() : nullptr, bar_, index);
            // row is now the last row needed, so rows_ must hold at least row + 1 bars. Rows are
            // not deleted when the bar widens again.
            while (box && static_cast<int>(rows_.size()) <= row) {
                auto* more = new QToolBar(bar_->parentWidget());
                more->setObjectName(bar_->objectName() + QStringLiteral("Row") +
                                    QString::number(rows_.size()));
                more->setMovable(false);
                more->setToolButtonStyle(bar_->toolButtonStyle());
                more->setIconSize(bar_->iconSize());
                more->installEventFilter(this);
                // With the bar at index 2 the first extra row goes to 3 and the next to 4.
                box->insertWidget(index + static_cast<int>(rows_.size()), more);
                rows_.push_back(more);
            }
            // A row makes a new button for each action it takes: the button's popup mode (a
            // drop-down whose face opens its menu) goes with the action, not with the row.
            std::vector<std::optional<QToolButton::ToolButtonPopupMode>> modes;
            for (std::size_t i = 0; i < all.size(); ++i) {
                auto* b = qobject_cast<QToolButton*>(
                    rows_[static_cast<std::size_t>(now[i])]->widgetForAction(all[i].first));
                modes.push_back(b ? std::optional(b->popupMode()) : std::nullopt);
            }
            // Every row is emptied before any is refilled, because addAction() appends and the
            // order would otherwise be lost.
            for (const QPointer<QToolBar>& r : rows_)
                for (QAction* a : r->actions()) r->removeAction(a);
            for (std::size_t i = 0; i < all.size(); ++i) {
                // If no rows could be made, the clamp puts the remaining actions in the last one
                // there is.
                QToolBar* to = rows_[std::min<std::size_t>(wanted[i], rows_.size() - 1)];
                to->addAction(all[i].first);
                if (auto* b = qobject_cast<QToolButton*>(to->widgetForAction(all[i].first)); b && modes[i])
                    b->setPopupMode(*modes[i]);
            }
        }
        // Done even when nothing has moved: an action hidden in place can leave its row with
        // nothing to show.
        for (std::size_t r = 1; r < rows_.size(); ++r) {
            bool any = false;
            for (QAction* a : rows_[r]->actions()) any = any || (a->isVisible() && !a->isSeparator());
            rows_[r]->setVisible(any);
        }
        busy_ = false;
    }

    QToolBar* bar_;
    std::vector<QPointer<QToolBar>> rows_;
    bool busy_ = false;
    bool queued_ = false;
};

}  // namespace

// The property makes a second call on the same bar do nothing, so two filters never rearrange one
// bar.
void KeepToolBarWhole(QToolBar* bar) {
    if (!bar || bar->property("keptWhole").toBool())
        return;
    bar->setProperty("keptWhole", true);
    new ToolRows(bar);
}

}  // namespace dorvik::desktop
