/*
 * Builds and runs the order card dialog: it creates the fields, tabs and actions in code, wires
 * their signals and keys, and fits the card to the user's rights, the window settings and the
 * order's state. The constructor works in a strict sequence, since fields feed tabs, tabs feed
 * actions and the wiring needs them all; the first show then runs FormShow, which fills tabs and
 * lists and clears the modified mark. Edits flow from widget signals into handlers that update the
 * card's keys and coordinates and call SetModified, which stays quiet while loading is set. State
 * buttons and function keys share QActions that go through the model before the card is validated.
 * Panels are registered by name, so the settings table can hide, disable and reorder them, after
 * which the grid and the tab order are rebuilt.
 */
#include "desktop/orders/card/card_form.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "database/procedures/codes/P_OrderModuleType.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/addresses.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/admin_hooks.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/finance/offers.h"
#include "desktop/geography/offers.h"
#include "desktop/orders/card/route_editor.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/orders/offers.h"
#include "desktop/phones/offers.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

using namespace card_ui;

namespace {
// Recordset texts and server settings arrive as std::string, which fromStdString reads as UTF-8,
// so Cyrillic names come through whole.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

// The caller runs the dialog and reads AddTime after it returns Accepted; the dialog itself
// changes nothing in the order. The field starts at 0 and cannot go negative, so a delay can
// lengthen the arrival time but not shorten it.
TAddTimeToTaxi::TAddTimeToTaxi(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Добавочное время для такси"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Введите добавочное время для такси в минутах:"), this));
    AddTime = new QDoubleSpinBox(this);
    AddTime->setObjectName(QStringLiteral("AddTime"));
    AddTime->setDecimals(0);  // whole minutes
    AddTime->setRange(0, 100000);
    v->addWidget(AddTime);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
}

// Takes the exception already caught by the caller: the place and the message go to the log first,
// then the same text is handed to RestoreConnection, so the record is written even if restoring
// the link takes long.
void LogCardFailure(const QString& where, const std::exception& e) {
    LogLine(where + QStringLiteral("Ошибка") + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    DbLink().RestoreConnection(QString::fromUtf8(e.what()));
}

// ---- construction ----

// The titles of a tab widget as buttons in as many rows as its width needs: the card's tabs
// have more titles than one row of the office's card can show, and a title out of sight is a
// tab nobody finds. The tab widget keeps its pages, its current page and which are shown.
class TabStrip : public QWidget {
  public:
    // `rows`: how many rows of titles the strip may take at its narrowest.
    TabStrip(QTabWidget* tabs, int rows) : QWidget(tabs->parentWidget()), tabs_(tabs), rows_(rows) {
        // The strip's name derives from its tab widget's and each button adds its page index, so
        // the first title of PCOther is the button "PCOtherTitles0".
        setObjectName(tabs->objectName() + QStringLiteral("Titles"));
        // Not a height-for-width widget: a layout takes such a widget's preferred height for
        // its least and would squeeze the card's fields for it. The strip asks for a new
        // height itself when its width changes its rows.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Only the built-in bar is hidden. The tab texts and the per-tab visibility stay in the
        // QTabWidget, and Sync reads them from there.
        tabs->tabBar()->hide();
        // The tab widget carries a pointer to its strip, so setTabShown can reach the strip
        // knowing only the tab widget. It is stored as a QObject* because that type is known to
        // QVariant.
        tabs->setProperty("tabStrip", QVariant::fromValue(static_cast<QObject*>(this)));
        // Covers page changes made in code, such as setCurrentWidget in the actions. Showing or
        // hiding a tab need not change the current page, so those callers have to use SyncOf.
        connect(tabs, &QTabWidget::currentChanged, this, [this] { Sync(); });
        Sync();
    }
    // The strip over its tab widget. A card made lower than its office size squeezes its tabs' pages, not its
    // fields.
    static QVBoxLayout* Framed(QTabWidget* tabs, int rows) {
        // The layout is returned without a parent; the caller must add it to another layout, which
        // then owns it and gives both widgets their parent.
        auto* v = new QVBoxLayout;
        v->setSpacing(0);
        tabs->setMinimumHeight(60);
        v->addWidget(new TabStrip(tabs, rows));
        v->addWidget(tabs, 1);
        return v;
    }
    // Does nothing for a tab widget without a strip, because the property is then empty and the
    // cast gives null.
    static void SyncOf(QTabWidget* tabs) {
        // TabStrip has no Q_OBJECT macro, so qobject_cast can only check for a QWidget; the
        // static_cast relies on the constructor being the one place that sets this property.
        if (auto* s = qobject_cast<QWidget*>(tabs->property("tabStrip").value<QObject*>()))
            static_cast<TabStrip*>(s)->Sync();
    }
    // One button a page, shown with its page's tab, pressed for the current one.
    void Sync() {
        // Buttons are added but never removed, so the button at position i stands for page i for
        // good. Pages must therefore not be inserted or reordered once the strip exists; surplus
        // buttons are hidden below.
        while (buttons_.size() < tabs_->count()) {
            auto* b = new QToolButton(this);
            const int index = static_cast<int>(buttons_.size());
            b->setObjectName(objectName() + QString::number(index));
            b->setCheckable(true);
            b->setAutoRaise(true);
            // Titles stay out of the focus chain, so Tab and Enter keep moving between the fields,
            // and a click on a title does not take the focus from the field being edited.
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, index] {
                tabs_->setCurrentIndex(index);
                // A click on the title of the current page unchecks its button, yet the index does
                // not change and no currentChanged comes. This call presses the button again.
                Sync();
            });
            buttons_.append(b);
        }
        for (int i = 0; i < buttons_.size(); ++i) {
            QToolButton* b = buttons_[i];
            const bool exists = i < tabs_->count();
            b->setText(exists ? tabs_->tabText(i) : QString());
            // Asks for the tab's own visibility and not the page widget's, because a page that is
            // not current is hidden even when its title must be shown.
            b->setVisible(exists && tabs_->isTabVisible(i));
            b->setChecked(exists && tabs_->currentIndex() == i);
            QFont f = b->font();
            // The bold font widens the button, so it has to be set before the buttons are laid out
            // below, which measures their size hints.
            f.setBold(b->isChecked());
            b->setFont(f);
        }
        // Texts, fonts and the set of shown titles may have changed the needed size, so the parent
        // layout is told to ask for the hint again. The buttons are also placed at once for the
        // present width.
        updateGeometry();
        place(width(), true);
    }
    // The height depends on the width the strip has now, but a width below the least is raised to
    // it first, so a strip that has not been laid out yet does not report one row per title.
    QSize sizeHint() const override {
        const int least = leastWidth();
        return QSize(least, place(std::max(width(), least), false));
    }
    // The minimum equals the hint, so that the layout cannot cut off the lower rows of titles.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // The buttons are moved for the new width at once. Only when the rows they take differ from
    // the present height is a new size asked for, so the exchange with the layout ends as soon as
    // the height fits.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (place(width(), true) != height())
            updateGeometry();
    }

  private:
    // As wide as its rows of titles need: one title a row would make the card tall.
    int leastWidth() const {
        // Starts at the widest title and grows in steps of 8 pixels until the titles fit in rows_
        // rows. Five titles of 50 pixels with two rows start at 50 and stop at 154, the first step
        // that holds three in a row. rows_ must be at least 1, or the loop would not end; with no
        // shown titles the row height is 0 and the loop is skipped.
        int w = widest();
        const int oneRow = buttonHeight();
        while (oneRow > 0 && place(w, false) > rows_ * oneRow) w += 8;
        return w;
    }
    // The tallest shown button counts as one row. isHidden is asked instead of isVisible, because
    // before the card is on the screen no child is visible, while explicitly hidden titles are
    // already marked.
    int buttonHeight() const {
        int h = 0;
        for (QToolButton* b : buttons_)
            if (!b->isHidden())
                h = std::max(h, b->sizeHint().height());
        return h;
    }
    // No narrower width could hold the widest title, so leastWidth starts its search here; the
    // result is 0 when no title is shown.
    int widest() const {
        int w = 0;
        for (QToolButton* b : buttons_)
            if (!b->isHidden())
                w = std::max(w, b->sizeHint().width());
        return w;
    }
    // Lays the shown buttons out left to right, row under row; the height it takes.
    int place(int width, bool move) const {
        // One routine both measures and moves, so the height promised in sizeHint comes from the
        // same wrapping that later places the buttons. With move off it has no effect on them.
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QToolButton* b : buttons_) {
            if (b->isHidden())
                continue;
            const QSize s = b->sizeHint();
            // A title goes to the next row when it would pass the right edge. Three titles of 40
            // in a width of 100 put the third at x = 80, which would reach 120, so it starts a new
            // row. The test on x keeps a title wider than the strip in its row instead of leaving
            // an empty row above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            if (move)
                b->setGeometry(x, y, s.width(), s.height());
            x += s.width();
            // Rows may mix heights, for example through a bold title, so the next row starts below
            // the tallest button of this one.
            rowHeight = std::max(rowHeight, s.height());
        }
        // The last row has not been added to y yet. Without shown buttons the sum is 0 and the
        // strip takes no height.
        return y + rowHeight;
    }
    // The strip only observes the tab widget; ownership stays with the Qt parent.
    QTabWidget* tabs_;
    int rows_;
    // Indexed by page number; the buttons are children of the strip and are deleted with it.
    QList<QToolButton*> buttons_;
};

// The order of the build calls matters: buildMain makes check boxes that buildTabs puts on its
// pages, buildActions looks up buttons on those pages, and the wiring needs fields, tabs and
// actions alike. A new field belongs in one of the build methods, before the loops near the end
// that install the key filter and chain the focus.
TFormAddZakaz::TFormAddZakaz(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddZakaz"));
    // The state buttons and the client's tabs make a column on the left, the card's whole
    // height; the fields and the order's other tabs share the rest, the tabs taking what the
    // card grows by.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    root->addLayout(left);
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    root->addLayout(right, 1);

    buildTop();
    right->addWidget(PanelTop);
    buildMain();
    right->addWidget(PanelMain);
    buildTabs();
    right->addLayout(TabStrip::Framed(PCOther, 2), 1);

    // Must come after buildTabs, because tool buttons on the tabs find their actions by name
    // there, and before the state buttons below, which take their actions from the map.
    buildActions();
    // The order's dates over the state buttons: the top panel's line is full.
    {
        auto* dates = new QGridLayout;
        dates->setContentsMargins(2, 0, 2, 4);
        dates->setVerticalSpacing(1);
        dates->addWidget(new QLabel(QStringLiteral("Создан:"), this), 0, 0);
        // DateIn and LastUpdate were created by buildTop but not added to its layout; adding them
        // here moves them under the card itself.
        dates->addWidget(DateIn, 0, 1);
        dates->addWidget(new QLabel(QStringLiteral("Изменен:"), this), 1, 0);
        dates->addWidget(LastUpdate, 1, 1);
        dates->setColumnStretch(1, 1);
        left->addLayout(dates);
    }
    // State buttons in the left column.
    for (const TStateAction& a : kStateActions) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(a.button));
        // The button takes its text, enabled state and click from the action, so the key, the
        // button and the window settings all work on one object.
        b->setDefaultAction(action(QLatin1String(a.action)));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QAction* act = action(QLatin1String(a.action));
        // A tool button follows its action's text and enabled state but not its visibility, so the
        // window settings could otherwise hide the action and leave its button standing.
        connect(act, &QAction::changed, b, [b, act] { b->setVisible(act->isVisible()); });
        left->addWidget(b);
    }
    left->addSpacing(4);
    left->addLayout(TabStrip::Framed(PC_Clients, 3), 1);
    left->addSpacing(4);
    OK = Named(new QPushButton(QStringLiteral("OK"), this), "OK");
    Cancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "Cancel");
    ButtonZakazProp = Named(new QPushButton(QStringLiteral("настройки"), this), "ButtonZakazProp");
    // The right to edit the window settings is read once, when the card is built.
    ButtonZakazProp->setEnabled(Session().user.isSetZakazProp);
    connect(ButtonZakazProp, &QPushButton::clicked, this, [this] {
        // The settings are read again only when the editor reports a change, so the card is
        // repacked while it stays open.
        if (AdminHook().EditWindowSettings(this, QStringLiteral("FormAddZakaz")))
            ApplyWindowSettings();
    });
    left->addWidget(ButtonZakazProp);
    left->addWidget(OK);
    left->addWidget(Cancel);
    connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
    // This goes straight to reject; the question about unsaved changes is put by keyPressEvent,
    // for Esc.
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the card's fields, tabs and actions in place, since it connects signals to QActions
    // looked up by name.
    wireChanges();
    buildRowButtons();
    // A box is as wide as its column gives, whatever the length of the names in its list.
    for (QComboBox* box : PanelMain->findChildren<QComboBox*>()) {
        // Without this policy the longest list entry would set the box's least width and push the
        // two columns out of balance; six characters are now enough.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    // A button is as wide as its words: the style's least width of a push button would take
    // the fields' room.
    for (QWidget* area : {static_cast<QWidget*>(PanelMain), static_cast<QWidget*>(PanelTop),
                          static_cast<QWidget*>(TabVIP), static_cast<QWidget*>(TabSheetDates)})
        for (QPushButton* b : area->findChildren<QPushButton*>())
            b->setMaximumWidth(
                std::min(b->maximumWidth(), b->fontMetrics().horizontalAdvance(b->text()) + 20));
    // A first packing, so that the card is usable even when no window settings are applied. It has
    // to follow the width limits above and the row buttons.
    packPanels();
    // Enter in a street box (the filter reads the card's fields: they all exist by now).
    STREETFROM->installEventFilter(this);
    STREETTO->installEventFilter(this);
    // Home from every field of the card: the fields would keep it (the route editor, made
    // below, keeps it for its grid).
    for (QWidget* w : findChildren<QWidget*>())
        if (IsField(w) && !qobject_cast<QAbstractItemView*>(w))
            w->installEventFilter(this);
    // Runs after the row buttons are added, so that they get their place in the tab order behind
    // the fields of their panel.
    ChainFields();
    // Created after the filter loop, so that Home inside the route's grid stays with the grid.
    route = new TFrameComplexTrack(TabSheetComplexTrack);
    // The editor gets a pointer into the model and not a copy, so it works on the tariff the model
    // holds.
    route->rate = &model_.rate();
    // The route goes above the sum check box that buildTabs put on this page. The cast relies on
    // the page having a vertical box layout.
    static_cast<QVBoxLayout*>(TabSheetComplexTrack->layout())->insertWidget(0, route, 1);
    // The size the last card was closed with (the workplace's setting), no larger than the screen.
    QSize size(Local().ZakazWindowWidth, Local().ZakazWindowHeight);
    // A stored width or height of 0 or less counts as no stored size.
    if (size.width() <= 0 || size.height() <= 0)
        size = QSize(908, 728);
    if (QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    resize(size);
    // Both remembered sizes start equal, so a card maximised before any resize by hand still has
    // an ordinary size to store.
    normalSize_ = earlierNormalSize_ = size;
    if (Local().ZakazWindowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Writes the size and the maximised flag into the local settings, from which the constructor of
// the next card reads them.
void TFormAddZakaz::KeepSize() const {
    // A maximised card keeps the size it had before, so the next one opens as this one was.
    const bool whole = isMaximized() || isFullScreen();
    // A card of 908 by 728 that is maximised to 1920 by 1040 stores 908 by 728 plus the maximised
    // flag; the large size is not kept as the ordinary one.
    const QSize normal = whole ? normalSize_ : size();
    Local().ZakazWindowWidth = normal.width();
    Local().ZakazWindowHeight = normal.height();
    // Full screen is left out on purpose of the flag: such a card stores its ordinary size and the
    // next one opens in an ordinary window.
    Local().ZakazWindowMaximized = isMaximized();
}

// Keeps the last two ordinary sizes, which changeEvent needs to undo a resize that belonged to
// maximising. Sizes taken while maximised or full screen are ignored, and a repeated size is
// skipped so that it does not push out the earlier one.
void TFormAddZakaz::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && size() != normalSize_) {
        earlierNormalSize_ = normalSize_;
        normalSize_ = size();
    }
}

// Works with resizeEvent: some window managers resize first and report the state afterwards. A
// card of 908 by 728 then records 1920 by 1040 as ordinary with 908 by 728 as the earlier size,
// and this event puts the earlier one back.
void TFormAddZakaz::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    // The cast holds because other event types have returned above; the event is needed for the
    // old state, which tells entering the maximised state from leaving it.
    auto* change = static_cast<QWindowStateChangeEvent*>(e);
    // Maximised after the window manager had already resized it: the size before is the card's.
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        !(change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && normalSize_ == size())
        normalSize_ = earlierNormalSize_;
}

// The body runs while the card's members still exist, before the base class deletes the child
// widgets. Cutting the connections whose receiver is the card also cuts the lambdas, because they
// were connected with the card as their context.
TFormAddZakaz::~TFormAddZakaz() {
    // The fields lose the focus as the window goes: their handlers must not run on a card
    // whose members are gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Puts a caption and a field into one row widget and registers it by name, in the default stacking
// order and with its caption. The field may come without a parent and gets one here. Nothing is
// placed on the grid yet: packPanels does that from panelOrder_, so the order of the addPanel
// calls is the card's default order.
QWidget* TFormAddZakaz::addPanel(const QString& name, const QString& caption, QWidget* field, QLabel** label,
                                 PanelWidth width) {
    auto* p = new QWidget(PanelMain);
    p->setObjectName(name);
    auto* h = new QHBoxLayout(p);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto* l = new QLabel(caption, p);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setContentsMargins(0, 4, 0, 0);
    h->addWidget(l);
    field->setParent(p);
    h->addWidget(field, 1);
    panels_.insert(name, p);
    panelOrder_.append(p);
    // packPanels needs the caption of a panel to give the captions of a column one width.
    panelCaption_.insert(p, l);
    if (width == PanelWidth::Wide)
        widePanels_.insert(p);
    // The caption is handed back only to callers that change it later, such as those who show the
    // site's word for a zone.
    if (label)
        *label = l;
    return p;
}

// The panels in their order, two to a row; a wide panel takes a row of its own. The captions
// of a column share one width, so that its fields line up.
void TFormAddZakaz::packPanels() {
    while (QLayoutItem* item = mainGrid_->takeAt(0)) delete item;
    // Taking the items out removes only the layout's entries; the panels stay children of
    // PanelMain. Two narrow panels A and B, a wide C and a narrow D end up as A and B in row 0, C
    // across row 1 and D in row 2.
    int row = 0;
    int column = 0;
    QList<QLabel*> captions[2];
    QList<QWidget*> hidden;
    for (QWidget* p : panelOrder_) {
        // isHidden reports only an explicit hide, so the packing also works before the card is
        // shown, when no panel is visible yet.
        if (p->isHidden()) {
            hidden.append(p);
            continue;
        }
        // A half-filled row is closed first, so a wide panel never lands beside a narrow one and
        // the order is kept, at the price of an empty right half.
        if (widePanels_.contains(p)) {
            if (column != 0)
                ++row;
            mainGrid_->addWidget(p, row++, 0, 1, 2);
            captions[0].append(panelCaption_.value(p));
            column = 0;
            continue;
        }
        mainGrid_->addWidget(p, row, column);
        captions[column].append(panelCaption_.value(p));
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
    // Closes a last row that holds one panel, so the hidden panels placed below do not share its
    // cells.
    if (column != 0)
        ++row;
    // A panel hidden by the layout keeps a place at the end, should it be shown again.
    for (QWidget* p : hidden) mainGrid_->addWidget(p, row++, 0, 1, 2);
    for (const QList<QLabel*>& list : captions) {
        // Wide panels count in the left column, because their captions stand above and below the
        // narrow ones there. The widest caption sets the width for the rest of its column.
        int w = 0;
        for (QLabel* l : list)
            if (l != LClientTel)
                w = std::max(w, l->sizeHint().width());
        // The phone's caption tells the number's standing ("Телефон в черном списке"): it
        // widens its own row rather than every caption of its column.
        for (QLabel* l : list) l == LClientTel ? l->setMinimumWidth(w) : l->setFixedWidth(w);
    }
    // Equal stretch keeps both columns the same width whatever their fields ask for.
    mainGrid_->setColumnStretch(0, 1);
    mainGrid_->setColumnStretch(1, 1);
}

// A small button at the end of a panel's row.
static QPushButton* RowButton(QWidget* panel, const char* name, const QString& text,
                              const QString& hint = QString()) {
    // The panel must come from addPanel, because the button is appended to its existing row
    // layout. The button's object name is what a search by name finds.
    auto* b = new QPushButton(text, panel);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // The limit is the width of the text plus 24 pixels, which keeps a button such as "..." small
    // beside its field.
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(text) + 24);
    panel->layout()->addWidget(b);
    return b;
}

// Builds the line over the fields and fills in nothing but the fixed texts; the labels get their
// values when an order is loaded.
void TFormAddZakaz::buildTop() {
    PanelTop = Named(new QWidget(this), "PanelTop");
    PanelTop->setAutoFillBackground(true);
    auto* h = new QHBoxLayout(PanelTop);
    h->setContentsMargins(4, 2, 4, 2);
    ZakazPlaceName = Named(new QLabel(PanelTop), "ZakazPlaceName");
    QFont f = ZakazPlaceName->font();
    f.setBold(true);
    ZakazPlaceName->setFont(f);
    ModuleTypeLabel = Named(new QLabel(PanelTop), "ModuleTypeLabel");
    OrderSrcName = Named(new QLabel(PanelTop), "OrderSrcName");
    LPSrcName = Named(new QLabel(PanelTop), "LPSrcName");
    // These two labels are created here but stay out of this line's layout; the constructor puts
    // them over the state buttons.
    DateIn = Named(new QLabel(PanelTop), "DateIn");
    LastUpdate = Named(new QLabel(PanelTop), "LastUpdate");
    SpeedButtonShowSourceOrder =
        Named(new QPushButton(QStringLiteral("источник"), PanelTop), "SpeedButtonShowSourceOrder");
    SpeedButtonShowSourceOrder->setToolTip(QStringLiteral("Исходные данные заказа"));
    connect(SpeedButtonShowSourceOrder, &QPushButton::clicked, this, [this] { ShowSourceOrder(); });
    for (QWidget* w : {static_cast<QWidget*>(ZakazPlaceName), static_cast<QWidget*>(ModuleTypeLabel),
                       static_cast<QWidget*>(OrderSrcName), static_cast<QWidget*>(LPSrcName),
                       static_cast<QWidget*>(SpeedButtonShowSourceOrder)})
        h->addWidget(w);
    auto* lpsrc = Named(new QPushButton(QStringLiteral("изменить"), PanelTop), "ButtonLPSrc");
    h->addWidget(lpsrc);
    connect(lpsrc, &QPushButton::clicked, this, [this] {
        // 0 means that no service was chosen. Choosing the present service again also stops here,
        // so that the tariff is not reset for nothing.
        const std::int32_t s = PickTaxiService(lpSrc);
        if (s == 0 || s == lpSrc)
            return;
        lpSrc = s;
        LPSrcName->setText(GetTaxiServiceName(lpSrc));
        // A new order drops the tariff of the former service before the list is filled for the new
        // one, then loads with key 0. A stored order keeps its tariff and only gets the other
        // list.
        if (model_.isNew())
            model_.SetRate({});
        FillRateList(lpSrc);
        if (model_.isNew())
            LoadRate(0);
        // The regions offered depend on the service too, so their list is refilled last.
        FillGeoRegionList(lpSrc);
    });
    h->addStretch();
}

// A field of several lines, each a row.
static QWidget* Lines(std::initializer_list<QLayout*> rows) {
    // The rows come without parents; setting them into this widget's layout gives their fields a
    // parent, and addPanel later gives one to the widget itself.
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    for (QLayout* r : rows) v->addLayout(r);
    return w;
}

// The grid must exist before the panels, and the sequence of the calls below is the default order
// on the card until window settings change it. buildOrderFields also makes two check boxes that
// buildTabs takes over.
void TFormAddZakaz::buildMain() {
    PanelMain = Named(new QWidget(this), "PanelMain");
    mainGrid_ = new QGridLayout(PanelMain);
    mainGrid_->setContentsMargins(0, 0, 0, 0);
    mainGrid_->setHorizontalSpacing(10);
    mainGrid_->setVerticalSpacing(3);

    buildStartFields();
    buildEndFields();
    buildTariffFields();
    buildPriceFields();
    buildPhoneFields();
    buildDriverFields();
    buildOrderFields();
}

// The fields are created without parents and are adopted when Row, Lines and addPanel put them
// into a panel.
void TFormAddZakaz::buildStartFields() {
    RegionFrom = Named(new QComboBox, "RegionFrom");
    addPanel(QStringLiteral("PanelRegionFrom"), QStringLiteral("Район (Откуда):"), RegionFrom,
             &LabelRegionFrom);
    zonefrom = Named(new QComboBox, "zonefrom");
    addPanel(QStringLiteral("PanelZoneFrom"), QStringLiteral("Зона (Откуда):"), zonefrom, &LabelZoneFrom);
    STREETFROM = Named(new QComboBox, "STREETFROM");
    STREETFROM->setEditable(true);
    // Text typed and confirmed with Enter must not become a new list entry, since the entries
    // stand for streets with keys in their item data.
    STREETFROM->setInsertPolicy(QComboBox::NoInsert);
    STREETFROM->lineEdit()->setMaxLength(40);
    // The street's region under it: the box keeps its width whatever the region's name.
    GeoRegionFrom = Named(new QLabel, "GeoRegionFrom");
    ButtonViewOnMapFrom = Named(new QPushButton(QStringLiteral("Карта")), "ButtonViewOnMapFrom");
    ButtonViewOnMapFrom->setToolTip(QStringLiteral("Показать адрес на карте."));
    addPanel(QStringLiteral("StreetFromPanel"), QStringLiteral("Улица (откуда):"),
             Lines({Row({STREETFROM, ButtonViewOnMapFrom}, STREETFROM), Row({GeoRegionFrom})}),
             &LabelStreetFrom);
    HOUSEFROM = Named(new QLineEdit, "HOUSEFROM");
    HOUSEFROM->setMaxLength(32);
    LabelLatStr = Named(new QLabel(QStringLiteral("Широта:")), "LabelLatStr");
    LabelLatFrom = Named(new QLabel, "LabelLatFrom");
    LabelLonStr = Named(new QLabel(QStringLiteral("Долгота:")), "LabelLonStr");
    LabelLonFrom = Named(new QLabel, "LabelLonFrom");
    ButtonMapShowPopup = Named(new QToolButton, "ButtonMapShowPopup");
    ButtonMapShowPopup->setText(QStringLiteral("Карта"));
    // A click opens the menu directly; the menu itself is attached in buildMapActions once its
    // actions exist.
    ButtonMapShowPopup->setPopupMode(QToolButton::InstantPopup);
    addPanel(QStringLiteral("HOUSEFROMPanel"), QStringLiteral("Дом (откуда):"),
             Lines({Row({HOUSEFROM, ButtonMapShowPopup}, HOUSEFROM),
                    Row({LabelLatStr, LabelLatFrom, LabelLonStr, LabelLonFrom})}));
}

// The counterpart of the start fields. The map menu works on the start address, so the house row
// here has no menu button.
void TFormAddZakaz::buildEndFields() {
    RegionTo = Named(new QComboBox, "RegionTo");
    addPanel(QStringLiteral("PanelRegionTo"), QStringLiteral("Район (Куда):"), RegionTo, &LabelRegionTo);
    ZoneTo = Named(new QComboBox, "ZoneTo");
    addPanel(QStringLiteral("PanelZoneTo"), QStringLiteral("Зона (Куда):"), ZoneTo, &LabelZoneTo);
    STREETTO = Named(new QComboBox, "STREETTO");
    STREETTO->setEditable(true);
    STREETTO->setInsertPolicy(QComboBox::NoInsert);
    STREETTO->lineEdit()->setMaxLength(40);
    GeoRegionTo = Named(new QLabel, "GeoRegionTo");
    ButtonViewOnMapTo = Named(new QPushButton(QStringLiteral("Карта")), "ButtonViewOnMapTo");
    addPanel(QStringLiteral("StreetToPanel"), QStringLiteral("Улица (куда):"),
             Lines({Row({STREETTO, ButtonViewOnMapTo}, STREETTO), Row({GeoRegionTo})}));
    HOUSETO = Named(new QLineEdit, "HOUSETO");
    HOUSETO->setMaxLength(32);
    LabelLatTo = Named(new QLabel, "LabelLatTo");
    LabelLonTo = Named(new QLabel, "LabelLonTo");
    addPanel(QStringLiteral("HOUSETOPanel"), QStringLiteral("Дом (куда):"),
             Lines({Row({HOUSETO}, HOUSETO), Row({LabelLatTo, LabelLonTo})}));
}

void TFormAddZakaz::buildTariffFields() {
    CarType = Named(new QComboBox, "CarType");
    addPanel(QStringLiteral("ZAKAZ_TYPEPanel"), QStringLiteral("Тип ТС:"), CarType);
    Rate = Named(new QComboBox, "Rate");
    {
        // The tariff, the cashless mark and the taximeter mark share one wide panel, so a window
        // setting hides or disables them together.
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(Rate, 1);
        isClearing = Named(new QCheckBox(QStringLiteral("безналичный расчет"), w), "isClearing");
        h->addWidget(isClearing);
        // How the tariff counts: beside it, with the taximeter.
        isTaximeter = Named(new QCheckBox(QStringLiteral("расчет по таксометру"), w), "isTaximeter");
        h->addWidget(isTaximeter);
        addPanel(QStringLiteral("PanelRate"), QStringLiteral("Тариф:"), w, nullptr, PanelWidth::Wide);
    }
}

void TFormAddZakaz::buildPriceFields() {
    // This box is the card's only store of the price: price() and setPrice() read and write it
    // directly.
    PRICE = MoneyEdit(nullptr, "PRICE");
    // The filter lets eventFilter recalculate the price when the operator enters this field; the
    // two other money fields below get it for the same reason.
    PRICE->installEventFilter(this);
    {
        // The price and what it is made of on the first line, the discount on the second.
        isDiscount = Named(new QCheckBox(QStringLiteral("скидка")), "isDiscount");
        DiscountComment = Named(new QLabel(QStringLiteral("полная цена")), "DiscountComment");
        PriceFull = MoneyEdit(nullptr, "PriceFull");
        MaxDiscountPercentLabel = Named(new QLabel, "MaxDiscountPercentLabel");
        ButtonCreateSimpleDiscount =
            Named(new QPushButton(QStringLiteral(">>>>")), "ButtonCreateSimpleDiscount");
        GetAddSum = MoneyEdit(nullptr, "GetAddSum");
        GetAddSum->installEventFilter(this);
        PreCalculatedPrice = MoneyEdit(nullptr, "PreCalculatedPrice");
        PreCalculatedPrice->installEventFilter(this);
        for (QDoubleSpinBox* e : {PRICE, PriceFull, GetAddSum, PreCalculatedPrice}) e->setMinimumWidth(80);
        // Kept as a local; buildRowButtons finds it by its object name and connects it to the
        // ActionReCalcPrice action, which does not exist yet at this point.
        auto* recount = Named(new QPushButton(QStringLiteral("Пересчитать")), "ReCalcPrice");
        // The discount's line is there only while a discount is.
        auto* first = Row({PRICE, new QLabel(QStringLiteral("доп.:")), GetAddSum,
                           new QLabel(QStringLiteral("Предварительно\nрассчитанная цена:")),
                           PreCalculatedPrice, recount});
        auto* second = Row(
            {isDiscount, DiscountComment, PriceFull, MaxDiscountPercentLabel, ButtonCreateSimpleDiscount});
        addPanel(QStringLiteral("PanelPrice"), QStringLiteral("Цена:"), Lines({first, second}), nullptr,
                 PanelWidth::Wide);
    }
}

void TFormAddZakaz::buildPhoneFields() {
    CLIENTTEL = new TMaskEdit;
    CLIENTTEL->setObjectName(QStringLiteral("CLIENTTEL"));
    CLIENTTEL->setMinimumWidth(150);
    {
        BitBtn3 = Named(new QPushButton(QStringLiteral("Карточка")), "BitBtn3");
        BitBtn3->setToolTip(
            QStringLiteral("Добавить или изменить телефон в справочнике, в том числе в черном списке"));
        // When the phone card reports a change, the number is handled as if it had been typed
        // anew, so what is shown about the caller follows the change.
        connect(BitBtn3, &QPushButton::clicked, this, [this] {
            if (OpenPhoneCardOf(phone, CLIENTTEL->Text(), model_.isReadOnly()))
                ClientTelChanged();
        });
        BitBtnSMS = Named(new QPushButton(QStringLiteral("SMS")), "BitBtnSMS");
        BitBtnSMS->setToolTip(QStringLiteral("Отправить SMS на этот номер телефона."));
        // The caller's earlier orders, over every state and date.
        auto* prev = Named(new QPushButton(QStringLiteral("Заказы")), "ButShowPrevZakaz");
        prev->setToolTip(QStringLiteral("Заказы с этого номера телефона"));
        connect(prev, &QPushButton::clicked, this, [this] {
            if (StripPhone(CLIENTTEL->Text()).trimmed().isEmpty())
                return;
            // A copy of the known caller with the number as it now stands in the field, so the
            // search follows the text on the screen without altering the card's own record.
            TPhoneRecord caller = phone;
            caller.Phone = StripPhone(CLIENTTEL->Text()).trimmed();
            // A result of -1 brings the message that there are no orders; a positive one puts the
            // focus back on the number, provided the field is visible.
            const long long r = ShowOrdersOfPhone(caller, 4, 0, false);
            if (r > 0 && CLIENTTEL->isVisible())
                CLIENTTEL->setFocus();
            if (r == -1)
                UiService().message(this, QStringLiteral("Предупреждение"),
                                    QStringLiteral("Заказы не найдены"), Ui::Info, Ui::Ok);
        });
        // The statistics beside the number, the owners and the black-list comment under it.
        PhoneInfo = Named(new QLabel, "PhoneInfo");
        StatInfo = Named(new QLabel, "StatInfo");
        BlackListComment = Named(new QLabel, "BlackListComment");
        // "вызов" / "отбой": the call action's button, there while the workplace can call.
        auto* call = Named(new QToolButton, "ButtonMakeCall");
        // The action is not made yet, so the button only notes its name; buildActions looks up
        // this property and joins the two.
        call->setProperty("actionName", QStringLiteral("MakeCall"));
        call->setToolButtonStyle(Qt::ToolButtonTextOnly);
        call->setToolTip(QStringLiteral("Позвонить клиенту или положить трубку (Ctrl+F12)"));
        // Hidden until showCallButtons has asked whether the workplace can dial.
        call->setVisible(false);
        // Beside it the soft phone's answer to a call that rings, there while the workplace
        // uses the soft phone.
        auto* answer = Named(new QToolButton, "ButtonAnswerCall");
        answer->setProperty("actionName", QStringLiteral("AnswerCall"));
        answer->setToolButtonStyle(Qt::ToolButtonTextOnly);
        answer->setVisible(false);
        addPanel(QStringLiteral("PanelCLIENTTEL"), QStringLiteral("Телефон клиента"),
                 Lines({Row({CLIENTTEL, call, answer, BitBtn3, BitBtnSMS, prev}),
                        Row({StatInfo, PhoneInfo, BlackListComment})}),
                 &LClientTel, PanelWidth::Wide);
        // addPanel leaves captions unnamed; this one gets a name, so it can be found by it.
        LClientTel->setObjectName(QStringLiteral("LClientTel"));
    }
}

void TFormAddZakaz::buildDriverFields() {
    TAXINUM = Named(new QLineEdit, "TAXINUM");
    // The text "0" stands for an order without a driver. The focus handling in eventFilter and
    // showLists compares against this text.
    TAXINUM->setText(QStringLiteral("0"));
    TAXINUM->setValidator(nullptr);
    // Letters are stopped in eventFilter and not by a validator, so that Esc, Enter and the
    // control keys still reach the card.
    TAXINUM->installEventFilter(this);
    TAXINUM->setMaximumWidth(100);
    {
        BORT = Named(new QLabel, "BORT");
        DriverFIO = Named(new QLabel, "DriverFIO");
        BitBtnDriverPhoto = Named(new QPushButton(QStringLiteral("действия")), "BitBtnDriverPhoto");
        BitBtnDriverPhoto->setToolTip(QStringLiteral("открыть окно действий над водителем."));
        // The window of driver actions opens only for a driver key above 0.
        connect(BitBtnDriverPhoto, &QPushButton::clicked, this, [this] {
            if (model_.driver() > 0)
                DriversHook().ShowDriverActions(model_.driver());
        });
        BitBtn4 = Named(new QPushButton(QStringLiteral("SMS водителю")), "BitBtn4");
        BitBtn4->setToolTip(QStringLiteral("Отправить данные заказа SMS водителю."));
        auto* w = new QWidget;
        w->setLayout(Row({TAXINUM, BORT, DriverFIO, BitBtnDriverPhoto, BitBtn4}, DriverFIO));
        addPanel(QStringLiteral("PanelTAXINUM"), QStringLiteral("Позывной водителя:"), w, nullptr,
                 PanelWidth::Wide);
    }
}

void TFormAddZakaz::buildOrderFields() {
    // Negative minutes are allowed, so the range does not cut off an arrival time that has already
    // passed.
    TIMETOCLIENT = Named(new QSpinBox, "TIMETOCLIENT");
    TIMETOCLIENT->setRange(-100000, 100000);
    TIMETOCLIENT->setMinimumWidth(70);
    {
        auto* w = new QWidget;
        w->setLayout(Row({TIMETOCLIENT}));
        addPanel(QStringLiteral("PanelTIMETOCLIENT"), QStringLiteral("Время подачи (мин):"), w);
    }
    PLACE = Named(new QLineEdit, "PLACE");
    addPanel(QStringLiteral("PanelPLACE"), QStringLiteral("Комментарии:"), PLACE);
    OTHER = Named(new QPlainTextEdit, "OTHER");
    OTHER->setFixedHeight(46);
    addPanel(QStringLiteral("PanelOTHER"), QStringLiteral("Прочие сведения\nи примечания:"), OTHER);
    ZakazExitType1 = Named(new QComboBox, "ZakazExitType1");
    addPanel(QStringLiteral("PanelOtkazClienta"), QStringLiteral("Как завершен заказ:"), ZakazExitType1);
    {
        // Together with its date, time and minutes in one wide panel, so a window setting treats
        // the pre-order as one unit.
        isPredv = Named(new QCheckBox(QStringLiteral("предварительный заказ")), "isPredv");
        Predv_Date = DateBox(nullptr, "Predv_Date");
        Predv_Time = TimeBox(nullptr, "Predv_Time");
        PREDV_MIN = Named(new QSpinBox, "PREDV_MIN");
        PREDV_MIN->setRange(0, 100000);
        // This box and the next are created here without a place in the panel; buildTabs hands
        // them to the route and fines pages, so this method must have run first.
        isComplexEnabled =
            Named(new QCheckBox(QStringLiteral("суммировать со сложным маршрутом")), "isComplexEnabled");
        isAutoFineEnabled = Named(new QCheckBox(QStringLiteral("авто штрафы включены")), "isAutoFineEnabled");
        // The pre-order's time; the route's sum and the automatic fines are set on their own tabs.
        auto* w = new QWidget;
        w->setLayout(Row({isPredv, Predv_Date, Predv_Time, PREDV_MIN}));
        addPanel(QStringLiteral("PanelPredv"), QStringLiteral("Предварительный:"), w, nullptr,
                 PanelWidth::Wide);
    }
}

// The owner map is what tabShown and setTabShown go by: a page added to a tab widget in another
// way would count as not shown and could not be switched.
void TFormAddZakaz::addPage(QTabWidget* tabs, TCardPage* page, const QString& title) {
    tabs->addTab(page, title);
    tabOwner_.insert(page, tabs);
    tabTitle_.insert(page, title);
}

void TFormAddZakaz::buildTabs() {
    PCOther = Named(new QTabWidget(this), "PCOther");
    PC_Clients = Named(new QTabWidget(this), "PC_Clients");
    // The table both creates the pages and fills the card's members, row by row. The row order is
    // the order of the titles, and a page's index is also the index of its button in the strip.
    const struct {
        QTabWidget* tabs;
        TCardPage* page;
        const char* title;
    } pages[] = {
        {PCOther, TabHistory = new THistoryTab, "История"},
        {PCOther, TabHourPay = new THourPayTab, "Час./км"},
        {PCOther, TabSheetComplexTrack = new TCardPage("TabSheetComplexTrack"), "Сложный маршрут"},
        {PCOther, TabSheetFine = new TFinesTab(isAutoFineEnabled), "Штрафы"},
        {PCOther, TabSheetAdditionalServices = new TServicesTab, "Доп.услуги"},
        {PCOther, TabSheetRequirements = new TRequirementsTab, "Требования"},
        {PCOther, TabSheetDates = new TEventsTab, "События"},
        {PCOther, TabOper = new TFinanceTab, "Фин."},
        {PCOther, TabSMS = new TCardPage("TabSMS"), "SMS"},
        {PCOther, TabCalls = new TCardPage("TabCalls"), "Звонки"},
        {PCOther, TabTaximeter = new TCardPage("TabTaximeter"), "Таксометр"},
        {PCOther, TabAddresses = new TCardPage("TabAddresses"), "Адреса"},
        {PC_Clients, TabVIP = new TVIPTab, "VIP клиент"},
        {PC_Clients, TabOrg = new TLegalPersonTab, "Юр.лица (безнал)"},
        {PC_Clients, TabSheetCard = new TClientCardTab, "Карта"},
    };
    for (const auto& p : pages) addPage(p.tabs, p.page, QString::fromUtf8(p.title));
    // The route's sum under the route the card inserts above it.
    TabSheetComplexTrack->rows()->addWidget(isComplexEnabled);
    // The stretch keeps the fields at the top of a tall page. The pages for SMS, calls, taximeter
    // and addresses are left out because they take a whole frame later.
    for (TCardPage* p : std::initializer_list<TCardPage*>{
             TabHistory, TabHourPay, TabSheetComplexTrack, TabSheetFine, TabSheetAdditionalServices,
             TabSheetRequirements, TabSheetDates, TabOper, TabVIP, TabOrg, TabSheetCard})
        p->rows()->addStretch();
}

// Every key of the card in one table: the state keys, the keys of its other actions and the
// moves of the Enter road. The window settings may give an action another key.
namespace {
// What a key does when it starts no action. None means that the key is left to the ordinary
// handling.
enum class TCardMove { None, NextField, StartStreet, Leave };
// A row holds either an action or a move; KeyOfAction passes over the moves and MoveOfKey passes
// over the actions.
struct TCardKey {
    const char* key;     // as a key sequence reads it
    const char* action;  // the card's action it triggers; none for a move
    TCardMove move;
};
// Searched from the top, the first match wins. The action names must equal the names given to
// newAction, or the action simply gets no key.
const TCardKey kCardKeys[] = {
    {"F1", "findTaxi", TCardMove::None},
    {"F2", "to_client", TCardMove::None},
    {"F3", "DontSeeACar", TCardMove::None},
    {"F4", "Vremya_pribitiya", TCardMove::None},
    {"F5", "WaitTaxi", TCardMove::None},
    {"F6", "Zaferzhka_taxi", TCardMove::None},
    {"F7", "To_NoClient", TCardMove::None},
    {"F8", "To_inprogress", TCardMove::None},
    {"F9", "To_close", TCardMove::None},
    {"F10", "To_Operator", TCardMove::None},
    {"F11", "To_Radist", TCardMove::None},
    {"Ctrl+F1", "posadka", TCardMove::None},
    {"Ctrl+F4", "OtkazClienta", TCardMove::None},
    {"Ctrl+F6", "ToEnemyTaxi", TCardMove::None},
    {"Ctrl+F2", "EnterPIN", TCardMove::None},
    {"Ctrl+F3", "HourPayAction", TCardMove::None},
    {"Ctrl+F5", "ComplexTrack", TCardMove::None},
    {"Ctrl+F12", "MakeCall", TCardMove::None},
    {"Ctrl+S", "SMS", TCardMove::None},
    // Enter goes on from field to field, over the buttons beside them.
    {"Return", nullptr, TCardMove::NextField},
    {"Enter", nullptr, TCardMove::NextField},
    // Home goes back to the start street from every field.
    {"Home", nullptr, TCardMove::StartStreet},
    {"Esc", nullptr, TCardMove::Leave},
};

// An empty result means that the action has no default key, and newAction then sets no shortcut.
QString KeyOfAction(const char* action) {
    for (const TCardKey& k : kCardKeys)
        if (k.action && qstrcmp(k.action, action) == 0)
            return QLatin1String(k.key);
    return {};
}

// The move of a key, whatever modifiers are held with it.
TCardMove MoveOfKey(const QKeyEvent* e) {
    // Built from the key alone, so Ctrl+Home gives the same move as Home; a caller to whom
    // modifiers matter has to test them itself, as eventFilter does.
    const QKeySequence pressed(e->key());
    for (const TCardKey& k : kCardKeys)
        if (!k.action && QKeySequence(QLatin1String(k.key)) == pressed)
            return k.move;
    return TCardMove::None;
}
}  // namespace

// One way to make an action: the name finds its default key in kCardKeys and later serves as the
// key for action(), the window settings and the tool buttons. The action is owned by the card and
// returned so that it can go into a menu or be hidden at once.
QAction* TFormAddZakaz::newAction(const QString& name, const QString& caption, std::function<void()> f) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    const QString key = KeyOfAction(name.toLatin1().constData());
    if (!key.isEmpty())
        a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WindowShortcut);
    // Added to the card itself, so that its shortcut works even when no button or menu shows the
    // action.
    addAction(a);
    connect(a, &QAction::triggered, this, [f] { f(); });
    actions_.insert(name, a);
    return a;
}

// The four groups have to be complete before the loop below, which gives the buttons their actions
// by name.
void TFormAddZakaz::buildActions() {
    buildStateActions();
    buildOrderActions();
    buildCallActions();
    buildMapActions();
    // Tool buttons of the tabs take their actions by name.
    for (QToolButton* b : findChildren<QToolButton*>()) {
        // Buttons without this property, such as the tab titles, have an empty name here and are
        // left as they are.
        const QString n = b->property("actionName").toString();
        if (!n.isEmpty() && action(n))
            b->setDefaultAction(action(n));
    }
    // The call buttons are shown and hidden with their actions.
    for (const char* name : {"ButtonMakeCall", "ButtonAnswerCall"})
        if (auto* b = findChild<QToolButton*>(QLatin1String(name))) {
            // Not null here, because the loop above has just given both buttons the actions made
            // in buildCallActions.
            QAction* a = b->defaultAction();
            // The changed signal comes only with a later change, so the present state is copied
            // once by hand.
            b->setVisible(a->isVisible());
            connect(a, &QAction::changed, b, [b, a] { b->setVisible(a->isVisible()); });
        }
}

void TFormAddZakaz::buildStateActions() {
    for (const TStateAction& s : kStateActions) {
        // The handler keeps a pointer to the row, so kStateActions must outlive the card.
        const TStateAction* sp = &s;
        // The default key is put before the caption, as in "F5" and a space and the name;
        // ApplyWindowSettings writes the text in the same form when it sets another key.
        const QString key = KeyOfAction(s.action);
        newAction(QLatin1String(s.action),
                  key.isEmpty() ? QString::fromUtf8(s.caption)
                                : key + QLatin1Char(' ') + QString::fromUtf8(s.caption),
                  [this, sp] {
                      // A delay and a closing need the operator's input before the state changes,
                      // so they have methods of their own; the other states go straight to the
                      // model.
                      if (sp->state == proc::ZakazPlace::TaxiDelayed)
                          ZaderzhkaTaxi();
                      else if (sp->state == proc::ZakazPlace::Closed)
                          ToClose();
                      else
                          RunStateAction(*sp);
                  });
    }
}

// The order's other actions: hourly pay, route, PIN code and contract, fines, services, and
// those of the client card.
void TFormAddZakaz::buildOrderActions() {
    // The first use ticks hourly pay and goes to the starting kilometres, the next one goes to the
    // final kilometres, so one key serves both ends of a trip. Ticking runs the handlers of
    // wireHourPay, which enable the fields; that has to come before setFocus, as a disabled field
    // takes no focus.
    newAction(QStringLiteral("HourPayAction"), QStringLiteral("Почасовой заказ"), [this] {
        if (model_.isReadOnly())
            return;
        setTabShown(TabHourPay, true);
        PCOther->setCurrentWidget(TabHourPay);
        if (!TabHourPay->hourpay->isChecked()) {
            TabHourPay->hourpay->setChecked(true);
            TabHourPay->KmBeginHourPay->setFocus();
        } else {
            TabHourPay->KmEndHourPay->setFocus();
        }
    });
    newAction(QStringLiteral("ComplexTrack"), QStringLiteral("Применить сложный маршрут (Ctrl+F5)"),
              [this] { ComplexTrackExecute(); });
    newAction(QStringLiteral("EnterPIN"), QStringLiteral("Ввести PIN код"), [this] { EnterPIN(); });
    newAction(QStringLiteral("DeletePIN"), QStringLiteral("Убрать контрагента"), [this] { DeletePIN(); });
    newAction(QStringLiteral("ViewLegalPerson"), QStringLiteral("Подробно"), [this] {
        if (legalPerson > 0)
            ShowLegalPersonCard(legalPerson, true);
    });
    newAction(QStringLiteral("FindLegalPerson"), QStringLiteral("Найти контрагента"),
              [this] { FindLegalPersonClick(); });
    newAction(QStringLiteral("FinesNew"), QStringLiteral("Штрафовать"), [this] { FinesNew(); });
    newAction(QStringLiteral("FinesDel"), QStringLiteral("Удалить"), [this] { FinesDel(); });
    newAction(QStringLiteral("FinesReplace"), QStringLiteral("Снятие"), [this] { FinesReplace(); });
    newAction(QStringLiteral("RefreshFines"), QStringLiteral("Обновить"), [this] { RefreshFines(); });
    newAction(QStringLiteral("NewAdditionalService"), QStringLiteral("Добавить"),
              [this] { NewAdditionalService(); });
    newAction(QStringLiteral("DelAdditionalService"), QStringLiteral("Убрать"),
              [this] { DelAdditionalService(); });
    newAction(QStringLiteral("RefreshAdditionalService"), QStringLiteral("Обновить"),
              [this] { RefreshAdditionalService(); });
    buildClientActions();
}

// The client card's actions, a driver's payment, the price and the free drivers.
void TFormAddZakaz::buildClientActions() {
    // Leaving the card number field triggers this action as well. The test on the card key keeps a
    // card already in the order from being entered again, and an empty number is ignored. The 0
    // says that the card is sought by number and not by key.
    newAction(QStringLiteral("CardEnter"), QStringLiteral("Ввести карту"), [this] {
        if (model_.cardKey() == 0 && !TabSheetCard->CardNumber->text().trimmed().isEmpty())
            EnterCard(0, TabSheetCard->CardNumber->text().trimmed());
    });
    newAction(QStringLiteral("CardRemove"), QStringLiteral("Убрать из заказа"), [this] {
        if (model_.cardKey() == 0)
            return;
        if (UiService().message(this, QStringLiteral("Предупреждение"),
                                QStringLiteral("Убрать карту клиента из заказа ?"), Ui::Question,
                                Ui::YesNo) == Ui::Yes) {
            // A card key of 0 clears the card from the order; the discount is shown again
            // afterwards, without the card.
            ShowCard(0, {}, {}, 0);
            ShowDiscountInfo();
        }
    });
    newAction(QStringLiteral("CardView"), QStringLiteral("Просмотр карты клиента"), [this] {
        if (model_.cardKey() > 0)
            ShowCardDialog(model_.cardKey(), model_.isReadOnly());
    });
    newAction(QStringLiteral("AddOper"), QStringLiteral("Новая"), [this] {
        // A driver's payment taken at the order: the main desk, the predefined type 10.
        if (model_.isReadOnly() || model_.driver() == 0)
            return;
        // The contractor and the cash desk are set in advance and locked, so the operator fills in
        // the rest of the payment.
        TCashIn first, second;
        first.ContrAgentType = db::Value(2);
        first.LockContrAgent = true;
        first.Driver = static_cast<std::int32_t>(model_.driver());
        first.LockCash = true;
        first.CashType = 1;
        first.TypeOf = 10;
        ShowCashInDialog(first, second);
    });
    // The button beside the price triggers this same action, so hiding or disabling it in the
    // settings covers both ways.
    newAction(QStringLiteral("ActionReCalcPrice"), QStringLiteral("Пересчитать"),
              [this] { CalculatePrice(false); });
    newAction(QStringLiteral("ShowFreeDrivers"), QStringLiteral("Показать водителей свободных в очереди"),
              [this] { ShowFreeDrivers(); });
}

void TFormAddZakaz::buildCallActions() {
    // Calls go through the data module's telephony; the caption follows the call.
    auto showCallState = [this] {
        QAction* call = action(QStringLiteral("MakeCall"));
        if (call->isVisible())
            call->setText(TelephonyHook().GetCallState() ? QStringLiteral("отбой") : QStringLiteral("вызов"));
    };
    // One action for both directions. It starts hidden, and since a hidden action does nothing
    // here, a trigger from code has no effect on a workplace that cannot dial.
    newAction(QStringLiteral("MakeCall"), QStringLiteral("вызов"), [this, showCallState] {
        if (!action(QStringLiteral("MakeCall"))->isVisible())
            return;
        // A call in progress is always hung up first, whatever the number field holds. Otherwise
        // the number is dialled only if something is left after stripping, and the order's key
        // goes along with it.
        if (TelephonyHook().GetCallState())
            TelephonyHook().HangUpCall();
        else if (!StripPhone(CLIENTTEL->text()).trimmed().isEmpty())
            TelephonyHook().DialPhone(CLIENTTEL->text(), model_.orderKey());
        // The caption is changed right after the command, so the button offers the opposite step
        // next.
        showCallState();
    })->setVisible(false);
    // A talking line may hang up with the card, as the workplace chose.
    connect(this, &QDialog::finished, this, [] { TelephonyHook().HangUpWithCard(); });
    newAction(QStringLiteral("AnswerCall"), QStringLiteral("Ответить на звонок"), [showCallState] {
        TelephonyHook().AnswerCall();
        showCallState();
    })->setVisible(false);
    // Without the SMS tab, as on a new order or without the right to see it, the key does nothing.
    newAction(QStringLiteral("SMS"), QStringLiteral("Перейти в закладку с SMS"), [this] {
        if (tabShown(TabSMS))
            PCOther->setCurrentWidget(TabSMS);
    });
}

// Each command is an ordinary card action that is also put in the menu, so the window settings can
// rename, hide or disable it by name.
void TFormAddZakaz::buildMapActions() {
    // Map commands.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MapPopupMenu"));
    menu->addAction(newAction(QStringLiteral("MapShowRoute"), QStringLiteral("Построить маршрут"),
                              [this] { GetRouteKm(); }));
    menu->addAction(
        newAction(QStringLiteral("MapGetRoute"), QStringLiteral("Построить маршрут + цена"), [this] {
            // A result of 0 or less means no route and leaves the fields alone. A route of 12.4 km
            // sets the start to 0 and the end to 12.4, so the price is worked out from that
            // distance.
            const double km = GetRouteKm();
            if (km > 0) {
                TabHourPay->KmBeginHourPay->setValue(0);
                TabHourPay->KmEndHourPay->setValue(km);
                CalculatePrice(true);
            }
        }));
    menu->addAction(
        newAction(QStringLiteral("MapGetGeo"), QStringLiteral("Указать адрес Откуда на карте"), [this] {
            // The map works on copies. The card's coordinates change only when a point was chosen,
            // so leaving the map keeps the old ones.
            double lat = latFrom, lon = lonFrom;
            if (MapGetLatLng(lat, lon)) {
                latFrom = lat;
                lonFrom = lon;
                ShowCoordinates();
            }
        }));
    menu->addAction(
        newAction(QStringLiteral("MapShowGeo"), QStringLiteral("Показать на карте (Откуда)"), [this] {
            if (latFrom != 0 && lonFrom != 0)
                MapSetPositionLatLon(latFrom, lonFrom);
        }));
    menu->addAction(newAction(
        QStringLiteral("MapGetGeoByAddress"), QStringLiteral("Получить координаты Откуда по адресу"), [this] {
            const QString street = STREETFROM->currentText();
            if (street.isEmpty())
                return;
            QString name = street;
            // The site may know a street by another name than the map does; an empty alternative
            // keeps the name as typed.
            if (Local().MapUseAlternativeStreetName) {
                const QString alt = GetStreetAlternativeName(streetFromKey);
                if (!alt.isEmpty())
                    name = alt;
            }
            // Zero stands for "no coordinates" throughout the card, so an answer with a zero in
            // either value is not taken over.
            double lat = 0, lon = 0;
            if (MapGetLatLngByAddress(name, ExtractHouseNumber(HOUSEFROM->text()), CityFrom(), lat, lon) &&
                lat != 0 && lon != 0) {
                latFrom = lat;
                lonFrom = lon;
                ShowCoordinates();
            }
        }));
    menu->addAction(newAction(QStringLiteral("MapClearGeo"), QStringLiteral("Сбросить координаты "), [this] {
        // Clears the start and the destination together; the map buttons then go by address again.
        latFrom = lonFrom = latTo = lonTo = 0;
        ShowCoordinates();
    }));
    ButtonMapShowPopup->setMenu(menu);
    wireMapButtons();
}

// The map buttons beside the addresses, and the hourly tab's buttons.
void TFormAddZakaz::wireMapButtons() {
    // Known coordinates go first because they are exact. A latitude of 0 means there are none, and
    // the map is then asked to find the street, the house number and the city.
    connect(ButtonViewOnMapFrom, &QPushButton::clicked, this, [this] {
        if (latFrom != 0) {
            MapSetPositionLatLon(latFrom, lonFrom);
            return;
        }
        QString name = STREETFROM->currentText();
        if (Local().MapUseAlternativeStreetName && streetFromKey > 0) {
            const QString alt = GetStreetAlternativeName(streetFromKey);
            if (!alt.isEmpty())
                name = alt;
        }
        MapSetPositionByAddress(name, ExtractHouseNumber(HOUSEFROM->text()), CityFrom());
    });
    connect(ButtonViewOnMapTo, &QPushButton::clicked, this, [this] {
        if (latTo != 0) {
            MapSetPositionLatLon(latTo, lonTo);
            return;
        }
        QString name = STREETTO->currentText();
        if (Local().MapUseAlternativeStreetName) {
            // The start street keeps its key in streetFromKey; here the key is looked up from the
            // street and house, and the coordinates that come with it are dropped. In a
            // single-city setup the region is passed as 0.
            std::int32_t key = 0;
            double la = 0, lo = 0;
            GetZoneFromStreet(2, STREETTO->currentText(), HOUSETO->text(), Server().IsSingleCity ? 0 : geoTo,
                              key, la, lo);
            const QString alt = GetStreetAlternativeName(key);
            if (!alt.isEmpty())
                name = alt;
        }
        MapSetPositionByAddress(name, ExtractHouseNumber(HOUSETO->text()), CityTo());
    });
    // The hourly tab's button runs the map menu's action, so the distance and the price come from
    // one piece of code.
    connect(TabHourPay->ButGetKmFromMap, &QPushButton::clicked, action(QStringLiteral("MapGetRoute")),
            &QAction::trigger);
    // Ends the hourly period at this moment, in the same hh:mm form in which the card reads its
    // times.
    connect(TabHourPay->ButHourNow, &QPushButton::clicked, this, [this] {
        TabHourPay->DateEndHourPay->setDate(QDate::currentDate());
        TabHourPay->TimeEndHourPay->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    });
}

// Null for an unknown name. The window settings rely on this, as their rows may name actions the
// card does not have.
QAction* TFormAddZakaz::action(const QString& name) const {
    return actions_.value(name, nullptr);
}
// Null for an unknown name, like action(); code that asks for one of the built-in panels uses the
// result directly.
QWidget* TFormAddZakaz::panel(const QString& name) const {
    return panels_.value(name, nullptr);
}

// Tells whether the page's title is offered, not whether the page is on top. A widget that was not
// added through addPage gives false.
bool TFormAddZakaz::tabShown(QWidget* page) const {
    QTabWidget* t = tabOwner_.value(page, nullptr);
    if (!t)
        return false;
    const int i = t->indexOf(page);
    return i >= 0 && t->isTabVisible(i);
}

// Describes a widget found by its object name: its state, place and text. A name that is not found
// returns with exists unset and the other values at their defaults.
TFormAddZakaz::TShown TFormAddZakaz::shown(const QString& name) const {
    TShown s;
    const QWidget* w = objectName() == name ? this : findChild<QWidget*>(name);
    if (!w)
        return s;
    s.exists = true;
    // Measured against the card, so a widget counts as visible even before the card itself has
    // been shown.
    s.visible = w->isVisibleTo(this);
    s.enabled = w->isEnabled();
    s.style = w->styleSheet();
    s.order = w->property("tabOrderPos").toInt();
    s.at = QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    // True only when the whole rectangle can be seen: a field half cut off by its parent or the
    // window edge is visible but not in sight.
    s.inSight = s.visible && w->visibleRegion() == QRegion(w->rect());
    // For a tab page the question is whether its title is offered, so the value is replaced. This
    // stands after inSight, which needs the widget's own visibility.
    if (tabOwner_.contains(const_cast<QWidget*>(w)))
        s.visible = tabShown(const_cast<QWidget*>(w));
    // The mask edit is a line edit too, so it must be tested first, or its text would be read
    // through text() instead of Text().
    if (const auto* m = qobject_cast<const TMaskEdit*>(w))
        s.text = m->Text();
    else if (const auto* e = qobject_cast<const QLineEdit*>(w))
        s.text = e->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        s.text = l->text();
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        s.text = c->currentText();
    else if (const auto* n = qobject_cast<const QAbstractSpinBox*>(w))
        s.text = n->text();
    else if (const auto* t = qobject_cast<const QPlainTextEdit*>(w))
        s.text = t->toPlainText();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        s.text = b->text();
        s.checked = b->isChecked();
    } else if (const auto* tabs = qobject_cast<const QTabWidget*>(w))
        s.text = tabs->currentWidget() ? tabs->currentWidget()->objectName() : QString();
    else if (const auto* g = qobject_cast<const QTableWidget*>(w)) {
        // Cells are joined with "|" and rows with a line break; a cell without an item counts as
        // empty. Two rows with a, b and c, nothing give "a|b" and then "c|".
        QStringList rows;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c)
                cells << (g->item(r, c) ? g->item(r, c)->text() : QString());
            rows << cells.join(QLatin1Char('|'));
        }
        s.text = rows.join(QLatin1Char('\n'));
    }
    return s;
}

QStringList TFormAddZakaz::shownPanels() const {
    // Read from the grid and not from panelOrder_, so the names come in the order in which
    // packPanels laid the panels out.
    QStringList names;
    for (int i = 0; i < mainGrid_->count(); ++i)
        if (QWidget* w = mainGrid_->itemAt(i)->widget(); w && panelOrder_.contains(w))
            names << w->objectName();
    return names;
}

// Switches the title in the tab widget and then tells the strip, which gets no signal for this
// change. Calling setTabVisible directly would leave the strip with the old titles.
void TFormAddZakaz::setTabShown(QWidget* page, bool shown) {
    QTabWidget* t = tabOwner_.value(page, nullptr);
    if (!t)
        return;
    const int i = t->indexOf(page);
    if (i >= 0)
        t->setTabVisible(i, shown);
    TabStrip::SyncOf(t);
}

// Signals also fire when the card fills its own fields, so nothing is marked while loading is set.
// Any value other than 0 means changed.
void TFormAddZakaz::SetModified() {
    if (!loading)
        modified = -1;
}

// Called once, from the constructor; a second call would connect the handlers twice.
void TFormAddZakaz::wireChanges() {
    wireEdits();
    wireStreets();
    wireZones();
    wireHourPay();
    wireButtons();
}

// Every edit marks the card changed; a changed house forgets its coordinates.
void TFormAddZakaz::wireEdits() {
    // textEdited comes only from typing, while the textChanged and valueChanged signals below also
    // come from values set in code; for those the loading test in SetModified matters.
    connect(PLACE, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(OTHER, &QPlainTextEdit::textChanged, this, [this] { SetModified(); });
    connect(PRICE, &QDoubleSpinBox::valueChanged, this, [this] { SetModified(); });
    connect(PreCalculatedPrice, &QDoubleSpinBox::valueChanged, this, [this] { SetModified(); });
    connect(TIMETOCLIENT, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    connect(PREDV_MIN, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    // Coordinates belong to one house, so a new number resets them to 0, and the map goes by
    // address until new ones are found. The loading test comes first, or filling in a stored order
    // would wipe its coordinates.
    connect(HOUSEFROM, &QLineEdit::textChanged, this, [this] {
        if (loading)
            return;
        TripChanged();
        SetModified();
        latFrom = lonFrom = 0;
        ShowCoordinates();
    });
    connect(GetAddSum, &QDoubleSpinBox::valueChanged, this, [this] {
        if (loading)
            return;
        SetModified();
        latFrom = lonFrom = 0;
        ShowCoordinates();
    });
    // The same for the destination, which has its own pair of coordinates.
    connect(HOUSETO, &QLineEdit::textChanged, this, [this] {
        if (loading)
            return;
        TripChanged();
        SetModified();
        latTo = lonTo = 0;
        ShowCoordinates();
    });
    // The lookup waits until the field is left or Enter is pressed, so it does not run at each
    // typed digit.
    connect(HOUSEFROM, &QLineEdit::editingFinished, this, [this] { HouseFromExit(); });
    connect(HOUSETO, &QLineEdit::editingFinished, this, [this] { HouseToExit(); });
}

void TFormAddZakaz::wireStreets() {
    // Text alone does not identify a street, so the key is passed as 0 and has to be found from
    // the name.
    connect(STREETFROM, &QComboBox::currentTextChanged, this, [this] {
        if (!loading)
            StreetFromChosen(0);
    });
    // An entry chosen by hand also brings its key. This signal comes even when the chosen text
    // equals the present one, which is how one of two streets of the same name can be picked.
    connect(STREETFROM, &QComboBox::activated, this, [this](int i) {
        if (loading)
            return;
        const std::int32_t key = STREETFROM->itemData(i).toInt();
        if (key != 0)
            StreetFromChosen(key);
    });
    // The destination has no handler for the chosen entry; it works from the text alone.
    connect(STREETTO, &QComboBox::currentTextChanged, this, [this] {
        if (!loading)
            StreetToChanged();
    });
}

void TFormAddZakaz::wireZones() {
    connect(zonefrom, &QComboBox::currentIndexChanged, this, [this] {
        if (loading)
            return;
        TripChanged();
        // An index of -1 means that nothing is selected and is kept as zone 0.
        zoneFrom = zonefrom->currentIndex() >= 0 ? zonefrom->currentData().toInt() : 0;
        if (zonefrom->currentIndex() >= 0 && panel(QStringLiteral("PanelZoneFrom"))->isVisibleTo(this) &&
            Server().IsSingleCity) {
            // In a single-city setup the zone decides the region: its row in the Zone reference
            // gives the region key. A hidden zone panel does not, as the operator cannot have
            // chosen there.
            db::Recordset& z = Refs().ref("Zone");
            for (std::size_t i = 0; i < z.recordCount(); ++i)
                if (z.row(i)[z.columnIndex("UniKey")].asInt() == zoneFrom)
                    SetGeoRegionFrom(z.row(i)[z.columnIndex("GeoRegion")].asInt32());
        }
        ShowRegionNames();
    });
    // The same rule for the destination's zone and region.
    connect(ZoneTo, &QComboBox::currentIndexChanged, this, [this] {
        if (loading)
            return;
        TripChanged();
        zoneTo = ZoneTo->currentIndex() >= 0 ? ZoneTo->currentData().toInt() : 0;
        if (ZoneTo->currentIndex() >= 0 && panel(QStringLiteral("PanelZoneTo"))->isVisibleTo(this) &&
            Server().IsSingleCity) {
            db::Recordset& z = Refs().ref("Zone");
            for (std::size_t i = 0; i < z.recordCount(); ++i)
                if (z.row(i)[z.columnIndex("UniKey")].asInt() == zoneTo)
                    SetGeoRegionTo(z.row(i)[z.columnIndex("GeoRegion")].asInt32());
        }
        ShowRegionNames();
    });
    connect(RegionFrom, &QComboBox::currentIndexChanged, this, [this] {
        if (loading)
            return;
        // The region is stored before the zone list, the shown names and the street filter are
        // brought in line with it. The pickers and clear buttons in buildPlaceButtons follow the
        // same sequence and should be changed along with it.
        geoFrom = RegionFrom->currentIndex() >= 0 ? RegionFrom->currentData().toInt() : 0;
        FillZoneFromList(true);
        ShowRegionNames();
        FilterStreetsFrom();
    });
    connect(RegionTo, &QComboBox::currentIndexChanged, this, [this] {
        if (loading)
            return;
        geoTo = RegionTo->currentIndex() >= 0 ? RegionTo->currentData().toInt() : 0;
        RefreshZoneTo();
        ShowRegionNames();
        FilterStreetsTo();
    });
}

// Hourly pay and the taximeter exclude each other; the times are checked as typed.
void TFormAddZakaz::wireHourPay() {
    for (QCheckBox* c : {TabHourPay->hourpay, TabHourPay->isKmEnabled, TabHourPay->isAddMinPrice})
        connect(c, &QCheckBox::clicked, this, [this] {
            // Hourly pay cannot be ticked while the taximeter counts. Unticking it here runs this
            // handler once more through the toggled signal below, which sets the time fields
            // before the message appears.
            if (isTaximeter->isChecked() && TabHourPay->hourpay->isChecked()) {
                TabHourPay->hourpay->setChecked(false);
                UiService().message(
                    this, windowTitle(),
                    QStringLiteral("Нельзя установить почасовую оплату при включенном таксометре!"), Ui::Info,
                    Ui::Ok);
                return;
            }
            SetModified();
            // The time and distance fields serve both hourly and per-kilometre pay, so either of
            // them opens the fields.
            const bool on = TabHourPay->hourpay->isChecked() || TabHourPay->isKmEnabled->isChecked();
            // The minimum date stands for an empty date. Only then is the beginning filled with
            // the present moment, so switching pay off and on again keeps a beginning already
            // entered.
            if (on && TabHourPay->DateBeginHourPay->date() == TabHourPay->DateBeginHourPay->minimumDate()) {
                TabHourPay->DateBeginHourPay->setDate(QDate::currentDate());
                TabHourPay->TimeBeginHourPay->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
            }
            for (QWidget* w : {static_cast<QWidget*>(TabHourPay->DateBeginHourPay),
                               static_cast<QWidget*>(TabHourPay->TimeBeginHourPay),
                               static_cast<QWidget*>(TabHourPay->DateEndHourPay),
                               static_cast<QWidget*>(TabHourPay->TimeEndHourPay),
                               static_cast<QWidget*>(TabHourPay->KmBeginHourPay),
                               static_cast<QWidget*>(TabHourPay->KmEndHourPay),
                               static_cast<QWidget*>(TabHourPay->ButHourNow),
                               static_cast<QWidget*>(TabHourPay->HourPayTypeBox)})
                w->setEnabled(on);
        });
    // Ticking in code gives toggled but no clicked, so it is passed on here and the rules above
    // hold for the key as well as for the mouse.
    connect(TabHourPay->hourpay, &QCheckBox::toggled, this, [this] {
        // The hourly tab's action ticks it without a click.
        if (!TabHourPay->hourpay->signalsBlocked())
            emit TabHourPay->hourpay->clicked(TabHourPay->hourpay->isChecked());
    });
    connect(isTaximeter, &QCheckBox::clicked, this, [this] {
        // The reverse of the rule above, and wider: per-kilometre pay also excludes the taximeter.
        // setChecked gives no clicked signal, so this handler does not start again.
        if (isTaximeter->isChecked() &&
            (TabHourPay->hourpay->isChecked() || TabHourPay->isKmEnabled->isChecked())) {
            isTaximeter->setChecked(false);
            UiService().message(
                this, windowTitle(),
                QStringLiteral("Нельзя включить таксометр при установленной почасовой оплате!"), Ui::Info,
                Ui::Ok);
        }
    });
    for (QLineEdit* t : {Predv_Time, TabHourPay->TimeBeginHourPay, TabHourPay->TimeEndHourPay,
                         TabSheetDates->TimeBegin, TabSheetDates->TimeTaxiWait, TabSheetDates->TimeTaxiGo})
        connect(t, &QLineEdit::editingFinished, this, [this] { CheckPredvTime(Predv_Time); });
}

void TFormAddZakaz::wireButtons() {
    // activated comes only from the user's choice, so refilling the list does not load another
    // tariff.
    connect(Rate, &QComboBox::activated, this, [this](int i) { LoadRate(Rate->itemData(i).toInt()); });
    connect(CarType, &QComboBox::activated, this,
            [this](int i) { orderType = CarType->itemData(i).toInt(); });
    // Only typing counts here, so a number put in by code does not start the handling of a changed
    // caller.
    connect(CLIENTTEL, &QLineEdit::textEdited, this, [this] { ClientTelChanged(); });
    connect(CLIENTTEL, &QLineEdit::editingFinished, this, [this] { ClientTelExit(); });
    connect(TAXINUM, &QLineEdit::editingFinished, this, [this] { TaxiNumExit(); });
    connect(isDiscount, &QCheckBox::clicked, this, [this] { IsDiscountClick(); });
    // The tariff's highest discount is read at the click, so a tariff loaded later is taken into
    // account.
    connect(ButtonCreateSimpleDiscount, &QPushButton::clicked, this,
            [this] { ApplySimpleDiscount(model_.rate().MaxDiscountPercent); });
    connect(TabVIP->DelVIP, &QPushButton::clicked, this, [this] { DelVIPClick(); });
    connect(TabVIP->GetDiscount, &QPushButton::clicked, this, [this] { GetDiscountClick(); });
    connect(TabVIP->DiscountButton, &QPushButton::clicked, this, [this] { DiscountButtonClick(); });
    connect(TabVIP->FindVIPButton, &QPushButton::clicked, this, [this] { FindVIP(); });
    connect(TabVIP->SelectVIPButton, &QPushButton::clicked, this, [this] {
        const std::int32_t k = PickVIP(QString());
        // 0 means that nothing was chosen, and the same client again changes nothing; in both
        // cases the card stays unmodified.
        if (k != 0 && k != vip) {
            ShowVIPClient(k);
            ShowDiscountInfo();
            SetModified();
        }
    });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { SendOrderToDriver(); });
    connect(BitBtnSMS, &QPushButton::clicked, this, [this] { SendSmsToClient(); });
    // Leaving the number field or pressing Enter enters the card. The action itself passes over an
    // empty field and an order that already has a card.
    connect(TabSheetCard->CardNumber, &QLineEdit::editingFinished, action(QStringLiteral("CardEnter")),
            &QAction::trigger);
}

// The regions' pickers and the regions' and zones' clear buttons.
void TFormAddZakaz::buildPlaceButtons() {
    const QString clear = QStringLiteral("Очистить поле.");
    // Copied into both picker buttons' handlers. It gets the present region as the starting point,
    // and a result of 0 leaves everything as it was.
    auto pickRegion = [this](bool from) {
        const std::int32_t k = PickGeoRegion(0, from ? geoFrom : geoTo);
        if (k == 0)
            return;
        if (from) {
            // The key is set first; then the zones, the shown names and the streets are brought in
            // line with it, as after a choice in the list.
            SetGeoRegionFrom(k);
            FillZoneFromList(true);
            ShowRegionNames();
            FilterStreetsFrom();
        } else {
            SetGeoRegionTo(k);
            RefreshZoneTo();
            ShowRegionNames();
            FilterStreetsTo();
        }
    };
    connect(RowButton(panel(QStringLiteral("PanelRegionFrom")), "ButtonSelectGeoFrom", QStringLiteral("...")),
            &QPushButton::clicked, this, [pickRegion] { pickRegion(true); });
    connect(RowButton(panel(QStringLiteral("PanelRegionFrom")), "ButtonClearRegionFrom", QStringLiteral("X"),
                      clear),
            &QPushButton::clicked, this, [this] {
                // Without a region its zone has no meaning, so both are cleared before the zones
                // and streets are refilled.
                SetGeoRegionFrom(0);
                SelectZoneFrom(0);
                zoneFrom = 0;
                FillZoneFromList(true);
                ShowRegionNames();
                FilterStreetsFrom();
            });
    connect(
        RowButton(panel(QStringLiteral("PanelZoneFrom")), "ButtonClearZoneFrom", QStringLiteral("X"), clear),
        &QPushButton::clicked, this, [this] {
            // Clears the zone alone; the region and its streets stay.
            SelectZoneFrom(0);
            ShowRegionNames();
        });
    connect(RowButton(panel(QStringLiteral("PanelRegionTo")), "ButtonSelectGeoTo", QStringLiteral("...")),
            &QPushButton::clicked, this, [pickRegion] { pickRegion(false); });
    connect(
        RowButton(panel(QStringLiteral("PanelRegionTo")), "ButtonClearRegionTo", QStringLiteral("X"), clear),
        &QPushButton::clicked, this, [this] {
            // The destination in the same order: region, zone, then the lists that depend on them.
            SetGeoRegionTo(0);
            SelectZoneTo(0);
            RefreshZoneTo();
            ShowRegionNames();
            FilterStreetsTo();
        });
    connect(RowButton(panel(QStringLiteral("PanelZoneTo")), "ButtonClearZoneTo", QStringLiteral("X"), clear),
            &QPushButton::clicked, this, [this] {
                SelectZoneTo(0);
                ShowRegionNames();
            });
}

void TFormAddZakaz::buildRowButtons() {
    buildPlaceButtons();
    connect(RowButton(panel(QStringLiteral("PanelRate")), "ButtonRate", QStringLiteral("...")),
            &QPushButton::clicked, this, [this] {
                // The picker is limited to the order's service and opens at the present tariff, or
                // with 0 when none is selected. Its choice takes the same way through LoadRate as
                // one from the list.
                const std::int32_t k =
                    PickRate(Rate->currentIndex() >= 0 ? Rate->currentData().toInt() : 0, lpSrc);
                if (k != 0)
                    LoadRate(k);
            });
    connect(RowButton(panel(QStringLiteral("ZAKAZ_TYPEPanel")), "ButtonZAKAZ_TYPE", QStringLiteral("...")),
            &QPushButton::clicked, this, [this] {
                // The list is refreshed whether or not a type was chosen, so it shows orderType
                // again in either case.
                const std::int32_t k = PickTransportType(orderType);
                if (k != 0)
                    orderType = k;
                RefreshCarTypelist();
            });
    connect(RowButton(panel(QStringLiteral("PanelTIMETOCLIENT")), "SelectTimeToClient",
                      QStringLiteral("выбрать")),
            &QPushButton::clicked, this, [this] {
                const std::int32_t m = PickTimeToClient();
                if (m != 0)
                    TIMETOCLIENT->setValue(m);
            });
    connect(RowButton(panel(QStringLiteral("PanelTIMETOCLIENT")), "BitBtn11", QStringLiteral("очистить")),
            &QPushButton::clicked, this, [this] {
                // SetModified is called directly, because setting 0 over 0 gives no valueChanged.
                TIMETOCLIENT->setValue(0);
                SetModified();
            });
    // The button was made in buildPriceFields before the actions existed, so it is found by name
    // and connected here.
    connect(findChild<QPushButton*>(QStringLiteral("ReCalcPrice")), &QPushButton::clicked,
            action(QStringLiteral("ActionReCalcPrice")), &QAction::trigger);
}

// ---- window settings ----

void TFormAddZakaz::ApplyWindowSettings() {
    // Cleared even when the settings table cannot be opened; FocusFirstField then falls back to
    // the start street.
    firstPanel.clear();
    if (!Refs().refOpen("QFormActions"))
        return;
    ApplyWindowSettings(Refs().ref("QFormActions"));
}

// Goes through the table twice. The first pass hides the panels it names, the second sets actions
// and panels and collects the panels in row order; then the grid and the focus chain are rebuilt
// from the new order. Names that the card does not know are skipped.
void TFormAddZakaz::ApplyWindowSettings(db::Recordset& rs) {
    firstPanel.clear();
    // Panels named by a row are taken out and stacked again in row order under the others.
    QList<QWidget*> named;
    for (rs.first(); !rs.eof(); rs.next()) {
        const QString name = Q(rs["InnerName"].asText());
        if (rs["isAction"].asBool())
            continue;
        if (QWidget* p = panel(name)) {
            p->hide();
            named.removeAll(p);
        }
    }
    for (rs.first(); !rs.eof(); rs.next()) {
        const QString name = Q(rs["InnerName"].asText());
        // Null in Visible or Enabled means yes, so a row only has to state what it takes away.
        const db::Value& vis = rs["Visible"];
        const db::Value& en = rs["Enabled"];
        if (rs["isAction"].asBool()) {
            QAction* a = action(name);
            if (!a)
                continue;
            a->setVisible(vis.isNull() || vis.asBool());
            a->setEnabled(en.isNull() || en.asBool());
            // A key set for the site goes before the default one. Only null falls back: an empty
            // HotKey means that the action has no key.
            const QString key = Q(rs["HotKey"].isNull() ? rs["DefHotKey"].asText() : rs["HotKey"].asText());
            const QString display = Q(rs["DefDisplayName"].asText());
            // Clears a shortcut that newAction may have set, and the caption goes without a key,
            // so it does not promise one.
            if (key == QStringLiteral("(нет)") || key.isEmpty()) {
                a->setShortcut(QKeySequence());
                a->setText(display);
            } else {
                a->setShortcut(QKeySequence(key));
                a->setText(key + QLatin1Char(' ') + display);
            }
            continue;
        }
        QWidget* p = panel(name);
        if (!p)
            continue;
        // Pos goes before DefPos in the same way. The number is only kept for shown(); the
        // stacking follows the order of the rows.
        const int pos = static_cast<int>(rs["Pos"].isNull() ? rs["DefPos"].asInt() : rs["Pos"].asInt());
        p->setProperty("tabOrderPos", pos);
        const bool shown = vis.isNull() || vis.asBool();
        named.append(p);
        p->setVisible(shown);
        p->setEnabled(en.isNull() || en.asBool());
        // The first shown and enabled panel in row order is where the operator starts;
        // FocusFirstField uses its name.
        if (firstPanel.isEmpty() && shown && p->isEnabled())
            firstPanel = name;
    }
    // Re-stack: panels without a row keep their places at the top, the rows' panels follow.
    QList<QWidget*> order;
    // With the panels A, B, C, D and rows for C and then A, the new order is B, D, C, A.
    for (QWidget* p : panelOrder_)
        if (!named.contains(p))
            order.append(p);
    order.append(named);
    panelOrder_ = order;
    // The packing must follow the new panelOrder_, and so must the focus chain after it, since
    // both read that list.
    packPanels();
    ChainFields();
}

// A widget of the card that takes the focus by keys: the inner line of a box or a number
// edit takes it for its box, and a box's drop-down list is a window of its own.
bool TFormAddZakaz::IsField(const QWidget* w) const {
    // The constructor uses the same test to choose the widgets that hand Home over to the card.
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == this;
}

// The focus goes from field to field as the operator takes down an order: the caller's
// number, where from, where to, then the rest of the card as it reads, row by row. Enter and
// Tab both follow it.
void TFormAddZakaz::ChainFields() {
    // Five panels go first in a fixed order, wherever the settings have put them on the card;
    // panels not yet in the list follow as stacked.
    QList<QWidget*> panels;
    for (const char* name :
         {"PanelCLIENTTEL", "StreetFromPanel", "HOUSEFROMPanel", "StreetToPanel", "HOUSETOPanel"})
        if (QWidget* p = panel(QLatin1String(name)))
            panels.append(p);
    for (QWidget* p : panelOrder_)
        if (!panels.contains(p))
            panels.append(p);
    QList<QWidget*> fields;
    for (QWidget* p : panels)
        for (QWidget* w : p->findChildren<QWidget*>())
            if (IsField(w))
                fields.append(w);
    // Links each field to the one before it: a, b, c gives the pairs a-b and b-c. With fewer than
    // two fields there is nothing to link.
    for (int i = 1; i < fields.size(); ++i) QWidget::setTabOrder(fields[i - 1], fields[i]);
}

// Starts at the first panel of the window settings. The table names the field to focus in each
// panel, as a panel may begin with a button or hold several fields.
void TFormAddZakaz::FocusFirstField() {
    static const struct {
        const char* panel;
        const char* control;
    } map[] = {{"PanelRegionFrom", "RegionFrom"},
               {"PanelZoneFrom", "zonefrom"},
               {"HOUSEFROMPanel", "HOUSEFROM"},
               {"PanelRegionTo", "RegionTo"},
               {"PanelZoneTo", "ZoneTo"},
               {"StreetToPanel", "STREETTO"},
               {"HOUSETOPanel", "HOUSETO"},
               {"ZAKAZ_TYPEPanel", "CarType"},
               {"PanelPrice", "PRICE"},
               {"PanelCLIENTTEL", "CLIENTTEL"},
               {"PanelTAXINUM", "TAXINUM"},
               {"PanelTIMETOCLIENT", "TIMETOCLIENT"},
               {"PanelPLACE", "PLACE"},
               {"PanelOTHER", "OTHER"},
               {"PanelOtkazClienta", "ZakazExitType1"},
               {"PanelRate", "Rate"}};
    for (const auto& m : map) {
        if (firstPanel != QLatin1String(m.panel))
            continue;
        QWidget* p = panel(firstPanel);
        if (p && p->isVisibleTo(this)) {
            if (auto* c = findChild<QWidget*>(QLatin1String(m.control))) {
                c->setFocus();
                return;
            }
        }
        // Panel names do not repeat in the table, so if the matching panel is hidden the search
        // ends and the start street is tried. StreetFromPanel has no row because that fallback
        // covers it.
        break;
    }
    if (QWidget* p = panel(QStringLiteral("StreetFromPanel")); p && p->isVisibleTo(this))
        STREETFROM->setFocus();
}

// Source type 5 has a window of its own and never goes on to the web source; it opens only for an
// order that is not the office's own and has a key there.
void TFormAddZakaz::ShowSourceOrder() {
    if (moduleType == 5) {
        if (!model_.isOwn() && model_.zembaKey() != 0)
            ShowZembaOrder(model_.zembaKey());
        return;
    }
    ShowWebSource(this, moduleType, model_.orderKey(), model_.isReadOnly());
}

void TFormAddZakaz::SetModuleType(int type) {
    moduleType = type;
    // Set before the query, so the text stays when the type is not in the list as well as when the
    // query fails.
    ModuleTypeLabel->setText(QStringLiteral("Неизвестный тип заказа"));
    try {
        db::Call call("P_OrderModuleType");
        call.set("@R", proc::P_OrderModuleType::List);
        db::Recordset rs = DbLink().conn().open(call);
        if (rs.locate("UniKey", db::Value(type)))
            ModuleTypeLabel->setText(Q(rs["ZakazModuleTypeName"].asText()));
    } catch (const std::exception&) {
        // The label keeps its unknown text.
    }
}

// Keeps the addresses, the price and the car as they were when the card opened, in the form the
// messages use.
void TFormAddZakaz::StoreMessageValues() {
    snapshot.FromStreet = STREETFROM->currentText();
    snapshot.ToStreet = STREETTO->currentText();
    // Currency holds ten-thousandths, so 250.50 is 2505000 units and gives 250; the fraction is
    // cut off, not rounded.
    snapshot.Price = QString::number(static_cast<long long>(price().units / 10000));
    snapshot.GovNumber = BORT->text();
}

db::Currency TFormAddZakaz::price() const {
    return db::Currency::FromDouble(PRICE->value());
}
// Setting another value gives the box's valueChanged, which marks the card as changed unless
// loading is set.
void TFormAddZakaz::setPrice(db::Currency c) {
    PRICE->setValue(c.ToDouble());
}

// ---- opening ----

void TFormAddZakaz::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Showing the card again, for example after it was hidden, must not reload tabs or reset the
    // modified mark. The flag is set before FormShow, so a nested show cannot start it twice.
    if (!shown_) {
        shown_ = true;
        FormShow();
        // The question comes once the card stands on the screen.
        QTimer::singleShot(0, this, [this] { OfferCallersCard(); });
    }
}

// Asked at most once for a card, and only for a new, editable order whose number is known. With
// several cards the operator is only told how many there are, as the card cannot tell which one is
// meant; a single card is entered by its key after a yes.
void TFormAddZakaz::OfferCallersCard() {
    if (cardOffered_)
        return;
    cardOffered_ = true;
    if (!model_.isNew() || model_.isReadOnly() || phone.PhoneKey == 0)
        return;
    if (phone.CardCount > 1) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("К номеру телефона привязано несколько карт") + QLatin1Char(' ') +
                                QString::number(phone.CardCount),
                            Ui::Info, Ui::Ok);
    } else if (phone.CardCount == 1 &&
               UiService().message(this, QStringLiteral("Предупреждение"),
                                   QStringLiteral("К номеру телефона привязана карта, добавить в заказ?"),
                                   Ui::Question, Ui::YesNo) == Ui::Yes) {
        EnterCard(phone.CardKey, QString());
    }
}

// Prepares the loaded order for the operator, once per card. The rights are applied before the
// lists, since a list is read only for a tab that is shown, and the read-only restrictions come
// after both.
void TFormAddZakaz::FormShow() {
    showCallButtons();
    showOwnTabs();
    showTabsByRights();
    showLists();
    showRoute();
    // Filling the lists and fields has marked the card as changed; what follows starts from a
    // clean mark.
    modified = 0;
    if (model_.isReadOnly()) {
        OK->setEnabled(false);
        // "к клиенту" and "В другое такси" stay: they do nothing on a read-only card.
        for (const TStateAction& a : kStateActions)
            if (a.state != proc::ZakazPlace::ToClient && a.state != proc::ZakazPlace::OtherService)
                action(QLatin1String(a.action))->setEnabled(false);
        action(QStringLiteral("FinesNew"))->setEnabled(false);
        action(QStringLiteral("FinesDel"))->setEnabled(false);
        TabSheetCard->CardNumber->setReadOnly(true);
    }
    StoreMessageValues();
    showCaptionsAndMap();
    // The price is worked out in advance only for a new order with both streets and a known
    // caller.
    if (model_.isNew() && !STREETFROM->currentText().isEmpty() && !STREETTO->currentText().isEmpty() &&
        phone.PhoneKey != 0)
        AutoPrice();
    // AutoPrice may have changed the price, which is no edit by the operator, so the mark is
    // cleared again and Esc asks no needless question.
    modified = 0;
}

// Dialling and answering are separate abilities: the first depends on the telephony, the second on
// the workplace's soft phone setting.
void TFormAddZakaz::showCallButtons() {
    // The call buttons are there while the workplace has a telephony to call with.
    action(QStringLiteral("MakeCall"))->setVisible(TelephonyHook().CanDial());
    action(QStringLiteral("AnswerCall"))->setVisible(Local().UseVoIP);
    if (action(QStringLiteral("MakeCall"))->isVisible())
        action(QStringLiteral("MakeCall"))
            ->setText(TelephonyHook().GetCallState() ? QStringLiteral("отбой") : QStringLiteral("вызов"));
}

// The tabs that depend on the order itself: SMS, taximeter, saved routes, history.
void TFormAddZakaz::showOwnTabs() {
    // The call journal is not part of the card yet.
    setTabShown(TabCalls, false);
    // Hidden first and shown only for a stored order with the right to see it, because the
    // messages belong to an order key that a new order does not have.
    setTabShown(TabSMS, false);
    if (!model_.isNew() && Session().CheckRight(QStringLiteral("Z_PageSMS"), QStringLiteral("Visible"))) {
        setTabShown(TabSMS, true);
        smsFrame =
            TelephonyHook().OrderSmsTab(TabSMS, model_.orderKey(), StripPhone(CLIENTTEL->Text()).trimmed(),
                                        model_.isReadOnly(), snapshot);
    }
    setTabShown(TabTaximeter, Session().CheckRight(QStringLiteral("Z_Taximeter"), QStringLiteral("Visible")));
    setTabShown(TabAddresses,
                Session().CheckRight(QStringLiteral("Z_RoutesByPhone"), QStringLiteral("Visible")));
    // Without a client and without a number there is nobody to look up, so the client's labels say
    // so and the discount percentage is 0.
    if (model_.isNew() && vip == 0 && StripPhone(CLIENTTEL->Text()).trimmed().isEmpty()) {
        for (QLabel* l : {TabVIP->FIO, TabVIP->NUM, TabVIP->TEL, TabVIP->VIPDiscount})
            l->setText(QStringLiteral("Нет"));
        vipPercent = 0;
    }
    // A new order gets the default number of minutes for a pre-order and a coloured top panel,
    // which sets it apart from a stored one.
    if (model_.isNew()) {
        PREDV_MIN->setValue(Server().ZakazPredvMinDef);
        QPalette pal = PanelTop->palette();
        pal.setColor(QPalette::Window, ColorFromNumber(11468757));
        PanelTop->setPalette(pal);
        PCOther->setCurrentWidget(TabHistory);
    } else {
        RefreshHistory();
        PCOther->setCurrentWidget(TabHistory);
        // The frame is made only for a stored order with the tab shown, and only once, as it is
        // initialised with the order's key, driver and tariff.
        if (tabShown(TabTaximeter) && !taximeter) {
            taximeter = new TFrameGPXCalc(TabTaximeter);
            TabTaximeter->layout()->addWidget(taximeter);
            taximeter->readOnly = model_.isReadOnly();
            taximeter->InitFrame(model_.orderKey(), model_.driver(), model_.rate());
        }
    }
    if (tabShown(TabAddresses)) {
        // The frame is created once, but initialised below at each call with the caller's present
        // number.
        if (!savedRoutes) {
            savedRoutes = new TFrameRoutesByPhone(TabAddresses);
            TabAddresses->layout()->addWidget(savedRoutes);
            savedRoutes->onPick = [this](TFrameRoutesByPhone& f) { TakeSavedRoute(f); };
        }
        savedRoutes->InitFrame(model_.isReadOnly(), phone.PhoneKey, StripPhone(CLIENTTEL->Text()).trimmed());
        // For a new order the caller's saved routes are the quickest start, so this tab takes the
        // place of the history chosen above.
        if (model_.isNew())
            PCOther->setCurrentWidget(TabAddresses);
    }
}

// The tabs and actions the user's rights show and allow.
void TFormAddZakaz::showTabsByRights() {
    SetFieldVisible(TabOper->DebtLabel, !model_.isNew());
    struct RightRow {
        const char* key;
        QWidget* tab;
    } rights[] = {{"Z_PageHourPay", TabHourPay},
                  {"Z_PageHistory", TabHistory},
                  {"Z_PageVIP", TabVIP},
                  {"Z_PageOrg", TabOrg},
                  {"Z_PageOper", TabOper},
                  {"Z_PageFine", TabSheetFine},
                  {"Z_AdditionalServices", TabSheetAdditionalServices},
                  {"Z_Requirements", TabSheetRequirements},
                  {"Z_PageCard", TabSheetCard},
                  {"Z_PagesDates", TabSheetDates},
                  {"Z_PageComplexTrack", TabSheetComplexTrack}};
    // The right alone decides here, also for a new order; a tab hidden in this way is passed over
    // by showLists and showRoute.
    for (const RightRow& r : rights)
        setTabShown(r.tab, Session().CheckRight(QLatin1String(r.key), QStringLiteral("Visible")));
    // A stored order's calls, read-only with the card.
    const bool calls = !model_.isNew() && model_.orderKey() != 0 &&
                       static_cast<bool>(TelephonyHook().OrderCallsTab) &&
                       Session().CheckRight(QStringLiteral("Z_PageCall"), QStringLiteral("Visible"));
    setTabShown(TabCalls, calls);
    if (calls)
        TelephonyHook().OrderCallsTab(TabCalls, model_.orderKey(), model_.isReadOnly());
    isClearing->setVisible(Session().CheckRight(QStringLiteral("Z_isClearing"), QStringLiteral("Visible")));
    // An action is usable only when the card may be edited and the user has the right; either one
    // missing disables it.
    auto enable = [&](const char* name, const char* key) {
        action(QLatin1String(name))
            ->setEnabled(!model_.isReadOnly() &&
                         Session().CheckRight(QLatin1String(key), QStringLiteral("Enabled")));
    };
    enable("FinesNew", "Z_FinesNew");
    enable("FinesDel", "Z_FinesDel");
    enable("FinesReplace", "Z_FinesReplace");
    enable("CardEnter", "Z_CardEnter");
    enable("CardRemove", "Z_CardRemove");
    isAutoFineEnabled->setEnabled(
        !model_.isReadOnly() &&
        Session().CheckRight(QStringLiteral("Z_isAutoFineEnabled"), QStringLiteral("Enabled")));
}

// The order's lists, its client and where the operator starts.
void TFormAddZakaz::showLists() {
    // A new order has no stored fines, and a hidden tab needs none, so both spare the query.
    if (!model_.isNew() && tabShown(TabSheetFine))
        RefreshFines();
    // A new order shows the services held in the card; a stored one reads them again from the
    // database.
    if (tabShown(TabSheetAdditionalServices)) {
        if (model_.isNew())
            ShowAdditionalServices();
        else
            RefreshAdditionalService();
    }
    // Requirements already in the card are only shown, so that reading them again does not replace
    // them.
    if (requirements.empty())
        RefreshRequirements();
    else
        ShowCarRequirements();
    // Runs for key 0 as well, so the client tab is set in either case; the discount follows, since
    // it depends on the client.
    ShowVIPClient(vip);
    ShowDiscountInfo();
    CLIENTTEL->setStyleSheet(QStringLiteral("font-size: %1pt; color: %2;")
                                 .arg(Local().PhoneFontSize)
                                 .arg(ColorFromNumber(Local().PhoneFontColor).name()));
    FocusFirstField();
    // A stored order still without a driver is most likely opened to assign one, so the driver
    // field takes the focus just given to the first field.
    if (!model_.isNew() && TAXINUM->text() == QStringLiteral("0") &&
        panel(QStringLiteral("PanelTAXINUM"))->isVisibleTo(this))
        TAXINUM->setFocus();
}

void TFormAddZakaz::showRoute() {
    if (tabShown(TabSheetComplexTrack)) {
        if (!model_.isNew()) {
            // A route that cannot be read does not stop the card from opening: the connection is
            // restored and the editor shows what it has.
            try {
                route->LoadRoute(model_.orderKey());
            } catch (const std::exception& e) {
                DbLink().RestoreConnection(QString::fromUtf8(e.what()));
            }
            // With more than one point the start and end fields do not tell the whole trip, so the
            // caption turns red and the route tab is brought to the front.
            if (route->count > 1) {
                LabelStreetFrom->setStyleSheet(QStringLiteral("color: red;"));
                PCOther->setCurrentWidget(TabSheetComplexTrack);
            }
        }
        route->ShowRoute();
    }
}

// The site's words for zones and regions, and the map's buttons.
void TFormAddZakaz::showCaptionsAndMap() {
    action(QStringLiteral("FindLegalPerson"))->setEnabled(!model_.isReadOnly());
    // An empty server setting falls back to the built-in word, so the captions read "Зона
    // (Откуда)" and "Район (Куда)" unless the site has its own.
    const QString zone =
        Q(Server().GlobalZoneName).isEmpty() ? QStringLiteral("Зона") : Q(Server().GlobalZoneName);
    const QString region =
        Q(Server().GlobalRegionName).isEmpty() ? QStringLiteral("Район") : Q(Server().GlobalRegionName);
    LabelZoneFrom->setText(zone + QStringLiteral(" (") + QStringLiteral("Откуда") + QStringLiteral(")"));
    LabelZoneTo->setText(zone + QStringLiteral(" (") + QStringLiteral("Куда") + QStringLiteral(")"));
    LabelRegionFrom->setText(region + QStringLiteral(" (") + QStringLiteral("Откуда") + QStringLiteral(")"));
    LabelRegionTo->setText(region + QStringLiteral(" (") + QStringLiteral("Куда") + QStringLiteral(")"));
    // Only a stored order of type 2, 3 or 5 has source data that ShowSourceOrder can open.
    SpeedButtonShowSourceOrder->setVisible(!model_.isNew() &&
                                           (moduleType == 2 || moduleType == 3 || moduleType == 5));
    // Without an active map the buttons are disabled and not hidden, so the rows keep their
    // layout.
    const bool map = MapActive();
    ButtonViewOnMapFrom->setEnabled(map);
    ButtonViewOnMapTo->setEnabled(map);
    ButtonMapShowPopup->setEnabled(map);
    TabHourPay->ButGetKmFromMap->setEnabled(map);
}

// ---- keys ----

bool TFormAddZakaz::eventFilter(QObject* o, QEvent* e) {
    // Entering a money field works the price out first, so the operator sees a current figure.
    // Until the card has been shown, and while it loads, the focus moves without any calculation.
    if (e->type() == QEvent::FocusIn && (o == PRICE || o == GetAddSum || o == PreCalculatedPrice) && shown_ &&
        !loading)
        AutoPrice();
    // The cast to a key event is valid only after the type test, since the filter sees every event
    // of its fields.
    const TCardMove move =
        e->type() == QEvent::KeyPress ? MoveOfKey(static_cast<QKeyEvent*>(e)) : TCardMove::None;
    // Only plain Home is taken: with Ctrl or Shift it stays with the field for moving and
    // selecting. In the start street itself it moves the cursor within the line as usual.
    if (move == TCardMove::StartStreet && static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier &&
        o != STREETFROM && panel(QStringLiteral("StreetFromPanel"))->isVisibleTo(this)) {
        // Home is the card's key from every field: back to the start street. The fields
        // would take it for their own line.
        STREETFROM->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if ((o == STREETFROM || o == STREETTO) && move == TCardMove::NextField) {
        // The street typed so far is completed inline ("Сов" shows "Советская ул." with its
        // tail selected): Enter takes that name and goes on to the house, as it does from a
        // name typed out. The line edit would keep the key for itself.
        QLineEdit* edit = static_cast<QComboBox*>(o)->lineEdit();
        const QCompleter* completer = edit->completer();
        // An inline completion shows as a selection that reaches the end of the text. A selection
        // elsewhere was made by the operator, and the text is then left as it is.
        if (edit->hasSelectedText() && edit->selectionEnd() == edit->text().size() && completer &&
            !completer->currentCompletion().isEmpty())
            edit->setText(completer->currentCompletion());  // the list's own spelling
        // The tail must not stay selected, or the next key typed in this box would replace it.
        edit->deselect();
        NextField();
        // The key ends here; passed on, it would also reach keyPressEvent and move one field too
        // far.
        return true;
    }
    if (o == TAXINUM && e->type() == QEvent::KeyPress) {
        // Only printable characters other than digits are dropped: Esc, Enter, Tab and the
        // control combinations carry text too and must reach the card.
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // With Ctrl, Alt or Meta held the key is a command such as copy or paste and passes
        // through.
        const bool command = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && t.size() == 1 && t[0].isPrint() && !t[0].isDigit())
            return true;
    }
    if (o == TAXINUM && e->type() == QEvent::FocusIn) {
        // The old number is selected, so the first digit typed replaces it, and the "0" of an
        // order without a driver need not be deleted.
        TAXINUM->selectAll();
        if (TAXINUM->text() == QStringLiteral("0") && Local().IsAutoShowDriverQueue)
            ShowFreeDrivers();
    }
    return QDialog::eventFilter(o, e);
}

// Receives the keys that the fields have not used up. A key without a move goes to QDialog, which
// treats it in the usual way.
void TFormAddZakaz::keyPressEvent(QKeyEvent* e) {
    switch (MoveOfKey(e)) {
        case TCardMove::Leave:
            // The question is put only when the workplace asks for it and there are changes; any
            // answer but yes keeps the card open.
            if (Local().CloseFormZakaz == 1 && modified != 0 &&
                UiService().message(this, QStringLiteral("Предупреждение"),
                                    QStringLiteral("Закрыть карточку заказа без сохранения?"), Ui::Question,
                                    Ui::YesNo) != Ui::Yes)
                return;
            reject();
            return;
        case TCardMove::StartStreet:
            // With the start street hidden by the settings there is nowhere to go, and the key is
            // left to the dialog.
            if (!panel(QStringLiteral("StreetFromPanel"))->isVisibleTo(this))
                break;
            STREETFROM->setFocus();
            return;
        case TCardMove::NextField:
            // Enter moves to the next field instead of pressing a button.
            NextField();
            return;
        case TCardMove::None:
            break;
    }
    QDialog::keyPressEvent(e);
}

void TFormAddZakaz::NextField() {
    // The buttons beside the fields (map, pickers, "очистить") are reached with Tab or the
    // mouse; Enter goes from field to field.
    QWidget* start = focusWidget();
    // Follows the chain of ChainFields and stops at the first widget that is not a push or tool
    // button; check boxes count as fields. The limit of 64 steps and the test for the starting
    // widget end the loop when only buttons are left.
    for (int i = 0; i < 64; ++i) {
        focusNextChild();
        QWidget* w = focusWidget();
        if (!w || w == start || !(qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)))
            return;
    }
}

// ---- state actions ----

void TFormAddZakaz::RunStateAction(const TStateAction& a) {
    // The model decides whether the state may be chosen; if it refuses, the card is not validated.
    if (model_.Choose(a))
        ValidateOrderCard();
}

// A delay refers to the order's beginning, so without a complete beginning date and time nothing
// happens.
void TFormAddZakaz::ZaderzhkaTaxi() {
    if (!DateAndTime(TabSheetDates->DateBegin, TabSheetDates->TimeBegin))
        return;
    model_.Choose(StateAction(proc::ZakazPlace::TaxiDelayed));
    TAddTimeToTaxi d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // With 10 minutes in the arrival field, a delay of 15 makes it 25 and adds the line "Задержка
    // такси +15 мин." to the notes, so the reason for the later time stays with the order.
    const int n = static_cast<int>(d.AddTime->value());
    TIMETOCLIENT->setValue(TIMETOCLIENT->value() + n);
    const QString line = QStringLiteral("Задержка такси +") + QString::number(n) + QStringLiteral(" мин.");
    const QString other = OTHER->toPlainText();
    // The memo keeps its lines with "\n"; the database gets them as typed.
    OTHER->setPlainText(other.isEmpty() ? line : other + QLatin1Char('\n') + line);
    ValidateOrderCard();
}

void TFormAddZakaz::ToClose() {
    // An hourly order is paid by its times and kilometres, so these are checked first and the
    // operator confirms the closing. Other orders are closed without a question.
    if (TabHourPay->hourpay->isChecked()) {
        if (!CheckHourPayFields()) {
            setResult(0);
            return;
        }
        if (UiService().message(this, QStringLiteral("Dorvik"), QStringLiteral("Закрыть почасовой заказ?"),
                                Ui::Question, Ui::YesNo) != Ui::Yes)
            return;
    }
    RunStateAction(StateAction(proc::ZakazPlace::Closed));
}

// ---- date and time fields ----

bool TFormAddZakaz::ValidTime(const QString& text) {
    // The model holds the one rule for a valid time, so the fields and the stored order are judged
    // alike.
    return TOrderModel::ValidTime(text);
}

std::optional<db::DateTime> TFormAddZakaz::DateAndTime(const QDateEdit* date, const QLineEdit* time) {
    // The result is empty when there is no usable moment, and callers such as ZaderzhkaTaxi test
    // for that before going on.
    return card_ui::DateAndTime(date, time);
}

// Shows a stored moment in a pair of fields. Null clears the date and sets the time to 00:00.
void TFormAddZakaz::SetDateAndTime(QDateEdit* date, QLineEdit* time, const db::Value& v) {
    if (v.isNull()) {
        ClearDate(date);
        time->setText(QStringLiteral("00:00"));
        return;
    }
    int y, m, d, h, mi, s;
    // The seconds are read but not shown: 14:05:59 becomes "14:05", so the fields give the moment
    // back only to the minute.
    v.asDateTime().ToCivil(y, m, d, h, mi, s);
    date->setDate(QDate(y, m, d));
    time->setText(QTime(h, mi).toString(QStringLiteral("hh:mm")));
}

void TFormAddZakaz::ClearDate(QDateEdit* date) {
    // Passes on to the helper shared with the tabs, so an empty date looks the same in the card
    // and on its pages.
    card_ui::ClearDate(date);
}

}  // namespace dorvik::desktop
