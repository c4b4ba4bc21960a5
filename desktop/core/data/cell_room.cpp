/*
 * Widens the columns of tables and trees until their texts can be read, wraps what is still too
 * long and leaves alone the columns sized by the user or by the model's layout. A filter on the
 * application gives a view its TextKeeper child when the view is polished; the keeper listens to
 * the model and queues a fit() after changes. Dragged widths are kept in a HandWidths child of the
 * header, under the column's key, and fit() asks for them through UserWidth(). Both helpers are
 * found again by object name, which keeps them to one for each view or header.
 */
#include "desktop/core/data/cell_room.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace dorvik::desktop {
namespace {

// A long list is measured by its first rows: they are what the user reads first, and a
// console refreshing every few seconds must not read thousands of rows each time.
constexpr int kRowsMeasured = 1000;

int LineWidth(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    // Each line is measured alone and the widest counts; measured as one string, a text of several
    // lines would seem as wide as all of them together.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// The least width at which a text can wrap at its blanks without a word being cut.
int WordWidth(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        w = std::max(w, fm.horizontalAdvance(word));
    return w;
}

// The widths a user dragged in one header: a drag is known by the mouse held on the header
// while a section changes its size; anything else (the program's fits) is not his.
class HandWidths : public QObject {
  public:
    explicit HandWidths(QHeaderView* header) : QObject(header), header_(header) {
        setObjectName(QStringLiteral("HandWidths"));
        // A header is a scroll area, so the mouse events arrive at its viewport and not at the
        // header itself.
        header->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // Hiding a section is reported as a resize to 0, which must not be kept as a width.
            if (!held_ || size <= 0)
                return;
            const QString key = ColumnKey(header_, section);
            if (key.isEmpty())
                return;
            // A drag reports many sizes on its way. Each overwrites the last, while dragged_ holds
            // the key once, so that the release reports the column a single time.
            widths[key] = size;
            dragged_.insert(key);
        });
    }

    static HandWidths* of(const QHeaderView* header) {
        return header
                   ? header->findChild<HandWidths*>(QStringLiteral("HandWidths"), Qt::FindDirectChildrenOnly)
                   : nullptr;
    }
    static HandWidths* make(QHeaderView* header) {
        HandWidths* h = of(header);
        return h ? h : new HandWidths(header);
    }

    QHash<QString, int> widths;
    // Called after a drag with the column's key and its final width. Nothing here takes a callback
    // out again, so what it captures must live as long as the header.
    std::vector<std::function<void(const QString&, int)>> done;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                held_ = true;
                break;
            case QEvent::MouseButtonRelease:
                // The header finishes the drag with this release; the width is then final.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        held_ = false;
                        // The state is reset before the callbacks run, so a section that a
                        // callback resizes isn't taken for part of the drag. A width that an
                        // earlier callback made forgotten is passed on as -1.
                        const QSet<QString> dragged = std::exchange(dragged_, {});
                        for (const QString& key : dragged)
                            for (const auto& f : done) f(key, widths.value(key, -1));
                    },
                    Qt::QueuedConnection);
                break;
            default:
                break;
        }
        // The events are only watched: returning true would keep the header from handling its own
        // mouse.
        return false;
    }

  private:
    QHeaderView* header_;
    bool held_ = false;
    QSet<QString> dragged_;
};

// Follows one view's model and widens its columns after each change, once the change is
// over (a table filled cell by cell is measured once).
class TextKeeper : public QObject {
  public:
    explicit TextKeeper(QAbstractItemView* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("TextKeeper"));
        view->installEventFilter(this);
        // Made together with the keeper, so that drags are recorded even if nobody has asked for a
        // width yet.
        if (QHeaderView* h = header())
            HandWidths::make(h);
        follow();
    }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The room a column may take depends on the view's width, known once it shows.
        if (e->type() == QEvent::Show)
            schedule();
        return false;
    }

  private:
    QHeaderView* header() const {
        if (auto* t = qobject_cast<QTableView*>(view_))
            return t->horizontalHeader();
        if (auto* t = qobject_cast<QTreeView*>(view_))
            return t->header();
        return nullptr;
    }

    void follow() {
        // Without this a second call would double the links, and a model the view no longer shows
        // would go on causing fits.
        for (const QMetaObject::Connection& c : links_) disconnect(c);
        links_.clear();
        model_ = view_->model();
        // A view has no signal of its own for a new model. A changed section count is the sign
        // that leads to fit(), which compares the models and calls follow() again.
        if (QHeaderView* h = header())
            links_ << connect(h, &QHeaderView::sectionCountChanged, this, [this] { schedule(); });
        if (!model_)
            return;
        auto later = [this] { schedule(); };
        links_ << connect(model_, &QAbstractItemModel::modelReset, this, later)
               << connect(model_, &QAbstractItemModel::rowsInserted, this, later)
               << connect(model_, &QAbstractItemModel::dataChanged, this, later)
               << connect(model_, &QAbstractItemModel::layoutChanged, this, later)
               << connect(model_, &QAbstractItemModel::headerDataChanged, this, later);
        // Opening a branch changes no data, yet it brings rows into view that have not been
        // measured.
        if (auto* tree = qobject_cast<QTreeView*>(view_))
            links_ << connect(tree, &QTreeView::expanded, this, later);
    }

    void schedule() {
        if (pending_)
            return;
        // Stays set until fit() runs from the event loop, so a hundred signals sent before then
        // queue one call.
        pending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { fit(); }, Qt::QueuedConnection);
    }

    // The parent is a plain QModelIndex, good only until the model changes; the rows are therefore
    // gathered anew in each fit() and not kept.
    struct Row {
        QModelIndex parent;
        int row;
        int depth;
    };

    // The rows in the order they show, children of an expanded tree row after it.
    std::vector<Row> rows() const {
        std::vector<Row> out;
        const QAbstractItemModel* m = view_->model();
        auto* table = qobject_cast<QTableView*>(view_);
        auto* tree = qobject_cast<QTreeView*>(view_);
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            // All levels add to the same list, so the limit holds for the whole tree and not for
            // each parent.
            for (int r = 0; r < m->rowCount(parent) && static_cast<int>(out.size()) < kRowsMeasured; ++r) {
                if ((table && table->isRowHidden(r)) || (tree && tree->isRowHidden(r, parent)))
                    continue;
                out.push_back({parent, r, depth});
                if (tree && tree->isExpanded(m->index(r, 0, parent)))
                    walk(m->index(r, 0, parent), depth + 1);
            }
        };
        walk(view_->rootIndex(), 0);
        return out;
    }

    void fit() {
        // Cleared first, so that a change arriving during the fit can queue another one.
        pending_ = false;
        // The view may have been given another model since the links were made.
        if (view_->model() != model_)
            follow();
        QHeaderView* h = header();
        const QAbstractItemModel* m = view_->model();
        if (!h || !m)
            return;
        auto* table = qobject_cast<QTableView*>(view_);
        auto* tree = qobject_cast<QTreeView*>(view_);
        QStyle* style = view_->style();
        // The blank that Qt's common style leaves on each side of an item's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
        const int icon =
            (view_->iconSize().isValid() ? view_->iconSize().width()
                                         : style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_)) +
            2 * margin;
        const int check = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view_) + 2 * margin;
        const int columns = m->columnCount(view_->rootIndex());
        const int bound = WidestColumn(view_->viewport()->width());

        // What each column needs for its widest text on one line, and for its longest word.
        std::vector<int> line(static_cast<std::size_t>(columns), 0),
            word(static_cast<std::size_t>(columns), 0);
        const std::vector<Row> shown = rows();
        // The room a cell needs beside its text: margins, icon, check box and, in the column with
        // the branches, the indent. With an indentation of 20 and decorated roots, a row at depth
        // 2 adds 20 * (2 + 1) = 60.
        auto extra = [&](const QModelIndex& i, const Row& r, int c) {
            int e = 2 * margin + 2;
            if (!i.data(Qt::DecorationRole).isNull())
                e += icon;
            if (i.data(Qt::CheckStateRole).isValid())
                e += check;
            if (tree && c == tree->treePosition())
                e += tree->indentation() * (r.depth + (tree->rootIsDecorated() ? 1 : 0));
            return e;
        };
        for (const Row& r : shown)
            for (int c = 0; c < columns; ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QModelIndex i = m->index(r.row, c, r.parent);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                const QVariant font = i.data(Qt::FontRole);
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view_->font());
                const int e = extra(i, r, c);
                const auto at = static_cast<std::size_t>(c);
                line[at] = std::max(line[at], LineWidth(fm, text) + e);
                word[at] = std::max(word[at], WordWidth(fm, text) + e);
            }

        const QFontMetrics titles(TitleFont(h));
        // Room for the sort arrow is counted for each column, since the user may sort by another
        // one at any time.
        const int titleMargin =
            2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 2 +
            (h->isSortIndicatorShown() ? style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) : 0);
        bool wraps = false;
        for (int c = 0; c < columns; ++c) {
            const auto at = static_cast<std::size_t>(c);
            // Hidden and zero-width columns, those in a resize mode other than Interactive and
            // those with a width from the user or the layout keep their size. They don't ask for
            // wrapping either.
            if (h->isSectionHidden(c) || h->sectionSize(c) == 0 ||
                h->sectionResizeMode(c) != QHeaderView::Interactive || UserWidth(h, c) >= 0)
                continue;
            const QString title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int now = h->sectionSize(c);
            // The longest line is held to the bound, but the longest word and the title may go
            // past it. With a bound of 500, a line of 900, a word of 120 and a title of 80, a
            // column 100 wide becomes 500; with a word of 600 it becomes 600.
            int want = std::min(line[at], std::max(bound, now));
            want = std::max({want, word[at], title.isEmpty() ? 0 : LineWidth(titles, title) + titleMargin});
            // Columns only grow here, so a refresh that brings shorter texts doesn't make them
            // jump back.
            if (want > now)
                h->resizeSection(c, want);
            wraps = wraps || line[at] > h->sectionSize(c);
        }
        if (!wraps)
            return;
        // The texts longer than their column's bound wrap in rows grown to hold them.
        if (tree) {
            tree->setWordWrap(true);
            // With uniform heights a tree gives its rows the height of the first, and a wrapped
            // text would be cut.
            tree->setUniformRowHeights(false);
            return;
        }
        if (!table)
            return;
        table->setWordWrap(true);
        // Such rows follow their contents by themselves. Section 0 exists at this point, because
        // wraps is set only when a row with text has been measured.
        if (table->verticalHeader()->sectionResizeMode(0) == QHeaderView::ResizeToContents)
            return;
        for (const Row& r : shown)
            for (int c = 0; c < columns; ++c) {
                // The widest line of the column tells whether any of its cells can overflow, so
                // most cells are passed over without being measured a second time.
                if (h->isSectionHidden(c) || line[static_cast<std::size_t>(c)] <= h->sectionSize(c) ||
                    UserWidth(h, c) >= 0)
                    continue;
                const QModelIndex i = m->index(r.row, c, r.parent);
                const QString text = i.data(Qt::DisplayRole).toString();
                const QVariant font = i.data(Qt::FontRole);
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view_->font());
                if (LineWidth(fm, text) + extra(i, r, c) > h->sectionSize(c)) {
                    // Takes the height from the whole row, so the first cell found too long is
                    // enough.
                    table->resizeRowToContents(r.row);
                    break;
                }
            }
    }

    QAbstractItemView* view_;
    QPointer<QAbstractItemModel> model_;
    QList<QMetaObject::Connection> links_;
    bool pending_ = false;
};

// Gives every grid and tree its keeper as it is first polished, before it shows.
class EveryView : public QObject {
  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A view may be polished more than once; KeepTextsWhole() does nothing for one that
        // already has its keeper.
        if (e->type() == QEvent::Polish)
            if (auto* v = qobject_cast<QAbstractItemView*>(o);
                v && (qobject_cast<QTableView*>(v) || qobject_cast<QTreeView*>(v)))
                KeepTextsWhole(v);
        return false;
    }
};

}  // namespace

QFont TitleFont(const QHeaderView* header) {
    QFont f = header->font();
    // A header that highlights sections may draw the title of a selected cell's column in bold.
    // Measured in plain type, the title would fit only until it is selected.
    if (header->highlightSections())
        f.setBold(true);
    return f;
}

// The key from the model comes first, and the title stands in where there is none. Being
// independent of the section's number, it still fits after columns are added or taken out. Columns
// that share a title and have no key of their own share one remembered width; an empty key means
// that nothing is remembered.
QString ColumnKey(const QHeaderView* header, int section) {
    const QAbstractItemModel* m = header->model();
    if (!m || section < 0)
        return {};
    const QVariant key = m->headerData(section, header->orientation(), kColumnKeyRole);
    return key.isValid() ? key.toString()
                         : m->headerData(section, header->orientation(), Qt::DisplayRole).toString();
}

int HandWidth(const QHeaderView* header, const QString& column) {
    const HandWidths* h = HandWidths::of(header);
    return h && !column.isEmpty() ? h->widths.value(column, -1) : -1;
}

// A width dragged by the user outranks the one from the model's layout. With neither the answer is
// -1, which tells fit() that it may size the column.
int UserWidth(const QHeaderView* header, int section) {
    const int hand = HandWidth(header, ColumnKey(header, section));
    if (hand >= 0)
        return hand;
    const QVariant layout =
        header->model() ? header->model()->headerData(section, header->orientation(), kLayoutWidthRole)
                        : QVariant();
    return layout.isValid() ? layout.toInt() : -1;
}

// Only records the width, and a negative one forgets it: the section isn't resized here, and the
// callbacks of OnHandWidth() are not called.
void SetHandWidth(QHeaderView* header, const QString& column, int width) {
    if (column.isEmpty())
        return;
    HandWidths* h = HandWidths::make(header);
    if (width < 0)
        h->widths.remove(column);
    else
        h->widths[column] = width;
}

// The sections keep their present size; the next fit() treats the columns as its own again unless
// the layout gives them a width.
void ForgetHandWidths(QHeaderView* header) {
    if (HandWidths* h = HandWidths::of(header))
        h->widths.clear();
}

void OnHandWidth(QHeaderView* header, std::function<void(const QString& column, int width)> done) {
    HandWidths::make(header)->done.push_back(std::move(done));
}

// Half of the view, but at least 320: a viewport of 1000 gives 500, and one of 500 gives 320
// rather than 250.
int WidestColumn(int viewport) {
    return std::max(320, viewport / 2);
}

void KeepTextsWhole(QAbstractItemView* view) {
    if (!view || view->findChild<QObject*>(QStringLiteral("TextKeeper"), Qt::FindDirectChildrenOnly))
        return;
    // Qt's own dialogs (the file dialog's list) size their columns themselves.
    for (QWidget* p = view; p; p = p->parentWidget()) {
        // A page of a tab widget or a scrolled area lies in Qt's own holders: it is the
        // program's, as the card's "История" is.
        const bool holder = p->objectName() == QStringLiteral("qt_tabwidget_stackedwidget") ||
                            p->objectName() == QStringLiteral("qt_scrollarea_viewport");
        if ((p->objectName().startsWith(QStringLiteral("qt_")) && !holder) || p->inherits("QFileDialog") ||
            p->inherits("QCalendarWidget") || p->inherits("QComboBox"))
            return;
        // A combo box's list is a window of its own, owned by the combo box.
        if (p->isWindow() && !p->inherits("QComboBoxPrivateContainer"))
            break;
    }
    // The view is the keeper's parent and deletes it, so the pointer isn't kept here.
    new TextKeeper(view);
}

void KeepEveryViewsTextsWhole() {
    // The static initializer runs once, so further calls install no second filter. The application
    // object must exist before the first call, since it becomes the filter's parent and carries
    // it.
    static EveryView* filter = [] {
        auto* f = new EveryView;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

}  // namespace dorvik::desktop
