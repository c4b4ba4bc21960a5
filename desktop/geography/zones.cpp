/*
 * Runs the directory of price zones and the matrix of routes between them: two lists in tabs, the
 * cards that edit their rows, a grid for typing one zone's routes in bulk, and the journal window.
 * TFormZone drives it: an action opens a dialog, the accepted fields become the parameters of a
 * zone_up call, and the list is then read again and the row found anew. Calls that write the
 * matrix also carry the journal flag from the SaveJournal box and the operator's key. Lists and
 * lookups also draw on shared reference tables held by Refs(), which have to be reopened after an
 * edit or they keep the old rows. The neighbours and polygon points on the zone card are written
 * the moment they are changed, while the card's own fields wait for OK.
 */
#include "desktop/geography/zones.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/zone_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/geography/zone_journal.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Runs a zone_up call; the rows it gives, and false after an error (handed to recovery).
bool ZoneUp(db::Call& c, const QString& where, db::Recordset* rows = nullptr) {
    // Override cursors stack in Qt, so this one needs exactly one restore; Guard reports an error
    // as false, and the restore below then runs on success and on error alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(where, [&] {
        db::Recordset rs = DbLink().conn().open(c);
        // The rows are handed over after the call has succeeded, so on an error the caller's
        // recordset keeps what it held before.
        if (rows)
            *rows = std::move(rs);
    });
    QApplication::restoreOverrideCursor();
    return ok;
}

// Starts a call that changes the route matrix: the operation code, whether to journal the change,
// and who makes it. The callers add the zones and values, so a new matrix operation should start
// here too, or its changes would go without the journal flag and the user.
db::Call MatrixCall(proc::zone_up::Code code, bool journal) {
    db::Call c("zone_up");
    c.set("@R", code)
        .set("@isSaveJournal", journal)
        .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    return c;
}

// True for an explicit Yes and nothing else, so closing the question in another way counts as a
// refusal.
bool Ask(QWidget* parent, const QString& caption = QStringLiteral("Предупреждение")) {
    return UiService().message(parent, caption, QStringLiteral("Вы действительно хотите удалить?"),
                               Ui::Question, Ui::YesNo) == Ui::Yes;
}

// Shows the collected messages of a check in one box, one to a line, so the operator sees what is
// missing in one go.
void Fail(QWidget* parent, const QStringList& messages) {
    UiService().message(parent, QStringLiteral("Ошибка"), messages.join(QStringLiteral("\r\n")), Ui::Error,
                        Ui::Ok);
}

// A cell's number with either decimal separator; nullopt when it is not one.
std::optional<double> CellNumber(const QString& text) {
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // An empty cell is a zero and not an error; eventFilter relies on this when it clears a zero
    // before editing.
    if (t.isEmpty())
        return 0.0;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Gives the dialogs a pointer to their OK button, so that a read-only card can disable it later.
QPushButton* OkOf(QDialogButtonBox* box) {
    return box->button(QDialogButtonBox::Ok);
}

}  // namespace

// Reads the zones afresh at each call as pairs of key and caption, for example 5 with "5 -
// Centre". The error is handled inside Guard, so after a failure the caller gets the pairs
// gathered so far, possibly none, and its combo box is simply shorter.
std::vector<std::pair<long long, QString>> ZoneChoices() {
    std::vector<std::pair<long long, QString>> out;
    DbLink().Guard(QStringLiteral("ZoneChoices"), [&] {
        db::Call c("zone_up");
        c.set("@R", proc::zone_up::Zones);
        db::Recordset rs = DbLink().conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            out.emplace_back(rs["UNIKEY"].asInt(), QString::number(rs["UNIKEY"].asInt()) +
                                                       QStringLiteral(" - ") +
                                                       QString::fromStdString(rs["NAMEZONE"].asText()));
    });
    return out;
}

// ---- lists ----

TFrameZoneList::TFrameZoneList(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZoneList"));
    logName = QStringLiteral("TFormZone");
    procedure = "zone_up";
    listCode = proc::zone_up::ZoneCards;
    // Each column is the field name in the recordset, the heading, the width and, where given, the
    // alignment. The field names have to match what the ZoneCards rows carry, as the card is later
    // filled from this same list.
    model->setColumns({{"UNIKEY", QStringLiteral("Номер зоны"), 95},
                       {"NAMEZONE", QStringLiteral("Название зоны"), 180},
                       {"NameGeoRegion", QStringLiteral("Район"), 140},
                       {"lat", QStringLiteral("Широта центра"), 115},
                       {"lon", QStringLiteral("Долгота центра"), 120},
                       {"radius", QStringLiteral("Радиус (m)"), 80},
                       {"Comment", QStringLiteral("Примечания"), 200},
                       {"AddSum", QStringLiteral("Наценка"), 80, Qt::AlignRight | Qt::AlignVCenter}});
    model->applyWidths(MainGrid);
    // Changes the object name and not the key of the action: TFormZone goes on asking action() for
    // "Refresh".
    action(QStringLiteral("Refresh"))->setObjectName(QStringLiteral("RefreshZone"));
}

TFrameZoneRange::TFrameZoneRange(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZoneRange"));
    logName = QStringLiteral("TFormZone");
    procedure = "zone_up";
    listCode = proc::zone_up::Routes;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    model->setColumns({{"ZoneFrom", QStringLiteral("Откуда (№ зоны)"), 125},
                       {"NAMEZONEFROM", QStringLiteral("Откуда"), 160},
                       {"ZoneTo", QStringLiteral("Куда (№ зоны)"), 115},
                       {"NAMEZONETO", QStringLiteral("Куда"), 160},
                       {"Price", QStringLiteral("Коэффициент"), 105, right},
                       {"KmBetweenZone", QStringLiteral("Километраж"), 100, right},
                       {"MinBetweenZone", QStringLiteral("Время (мин)"), 90, right},
                       {"CalBasePrice", QStringLiteral("Расч. цена"), 90, right}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setObjectName(QStringLiteral("RefreshZoneRange"));
    // The lambda reads pricePerKm when it runs, not when it is set, so a price entered later in
    // TFormZone goes into the next load without installing the parameters again.
    filterParams = [this](db::Call& c) { c.set("@Price", pricePerKm).set("@UniKey", 1); };
}

// Finds a route by its two zones after a reload, when the old row number means nothing any more.
// The first match becomes the current and selected row; without a match the selection stays as it
// is and the result is false.
bool TFrameZoneRange::locatePair(long long from, long long to) {
    const db::Recordset& rs = model->recordset();
    const int f = rs.columnIndex("ZoneFrom"), t = rs.columnIndex("ZoneTo");
    // A negative column index means the field is absent, as in a list not loaded yet, and the loop
    // is then skipped altogether.
    for (std::size_t r = 0; f >= 0 && r < rs.recordCount(); ++r) {
        if (rs.row(r).at(static_cast<std::size_t>(f)).asInt() == from &&
            rs.row(r).at(static_cast<std::size_t>(t)).asInt() == to) {
            // The recordset's row number is used as the model's row, so this works as long as the
            // model shows the rows in recordset order.
            MainGrid->setCurrentIndex(model->index(static_cast<int>(r), 0));
            MainGrid->selectRow(static_cast<int>(r));
            return true;
        }
    }
    return false;
}

// Selects the first route that leaves the given zone. It serves the cases where the exact pair is
// gone or many routes changed, so the operator stays near the place worked on; without a match
// nothing moves.
void TFrameZoneRange::locateFrom(long long from) {
    const db::Recordset& rs = model->recordset();
    const int f = rs.columnIndex("ZoneFrom");
    for (std::size_t r = 0; f >= 0 && r < rs.recordCount(); ++r) {
        if (rs.row(r).at(static_cast<std::size_t>(f)).asInt() == from) {
            MainGrid->setCurrentIndex(model->index(static_cast<int>(r), 0));
            MainGrid->selectRow(static_cast<int>(r));
            return;
        }
    }
}

// ---- range and coefficient dialogs ----

TFormAddZoneRange::TFormAddZoneRange(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddZoneRange"));
    setWindowTitle(QStringLiteral("Цен между зонами"));
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Введите данные о зонах и цене"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(header);
    auto* form = new QFormLayout;
    // The field names do double duty: fillFrom matches them with the columns of the route list,
    // and TFormZone puts "@" before them to get the parameter names of zone_up. Renaming one here
    // breaks both.
    fields.build(this, form,
                 {{.name = "ZoneFrom",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Зона откуда"),
                   .zeroIsNone = true},
                  {.name = "ZoneTo",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Зона куда"),
                   .zeroIsNone = true},
                  {.name = "Price",
                   .kind = FieldKind::Real,
                   .caption = QStringLiteral("Ценовой коэффициент"),
                   .decimals = 4},
                  {.name = "KmBetweenZone",
                   .kind = FieldKind::Real,
                   .caption = QStringLiteral("Средний километраж между зонами"),
                   .decimals = 2},
                  {.name = "MinBetweenZone",
                   .kind = FieldKind::Spin,
                   .caption = QStringLiteral("Среднее время движения (мин)")}});
    // One query serves both combo boxes.
    const auto zones = ZoneChoices();
    fields.setChoices("ZoneFrom", zones);
    fields.setChoices("ZoneTo", zones);
    v->addLayout(form);
    Reverse = new QCheckBox(QStringLiteral("изменить коэффициент для обратного маршрута"), this);
    // Checked but hidden: adding a route has no use for it and does not read it, and UpZoneRange
    // shows it for a change, where the reverse route then follows by default.
    Reverse->setChecked(true);
    Reverse->setVisible(false);
    v->addWidget(Reverse);
    QDialogButtonBox* box = OkCancelButtons(this);
    OK = OkOf(box);
    v->addWidget(box);
}

// Collects the missing items and shows them together. A zero coefficient counts as not entered, so
// a route cannot be added or changed to zero through this dialog.
bool TFormAddZoneRange::canAccept() {
    QStringList m;
    if (fields.value("ZoneFrom").isNull())
        m << QStringLiteral("Не введена зона откуда! ");
    if (fields.value("ZoneTo").isNull())
        m << QStringLiteral("Не введена зона куда! ");
    if (fields.number("Price") == 0)
        m << QStringLiteral("Не введен ценовой коэффициент! ");
    if (m.isEmpty())
        return true;
    Fail(this, m);
    return false;
}

// Only gathers the choice: TFormZone::UpKoef reads the widgets after OK and makes the call, so the
// members here are its interface.
TFormChangeKoef::TFormChangeKoef(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangeKoef"));
    setWindowTitle(QStringLiteral("Изменение коэффициента"));
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Введите величину изменения"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(header);
    AllZones = new QRadioButton(QStringLiteral("Изменить все ценовые зоны"), this);
    OneZone = new QRadioButton(QStringLiteral("Изменить маршруты одной зоны"), this);
    // These two buttons exclude each other because they share the dialog as parent. The route
    // buttons below have a parent and a button group of their own, so a choice there does not
    // uncheck this pair.
    AllZones->setChecked(true);
    Zone = new QComboBox(this);
    for (const auto& [key, caption] : ZoneChoices()) Zone->addItem(caption, QVariant::fromValue(key));
    // Matches the starting choice of all zones; the connection made next reacts to later toggles
    // and would not set this first state.
    Zone->setEnabled(false);
    connect(OneZone, &QRadioButton::toggled, Zone, &QWidget::setEnabled);
    Change = new QSpinBox(this);
    // Whole steps, negative to lower the coefficients; UpKoef passes the number on as a double.
    Change->setRange(-1000, 1000);
    auto* form = new QFormLayout;
    form->addRow(AllZones);
    form->addRow(OneZone);
    form->addRow(QStringLiteral("Введите зону"), Zone);
    form->addRow(QStringLiteral("Величина изменения"), Change);
    v->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Маршруты"), this);
    auto* g = new QHBoxLayout(group);
    Routes = new QButtonGroup(this);
    // The ids 0, 1 and 2 follow the order of the captions and go to the procedure as they are: 0
    // for all routes, 1 for direct, 2 for reverse. Reordering the captions would change what is
    // sent.
    int id = 0;
    for (const char* caption : {"Все", "Только прямые", "Только обратные"}) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), group);
        Routes->addButton(r, id++);
        g->addWidget(r);
    }
    Routes->button(0)->setChecked(true);
    v->addWidget(group);
    v->addWidget(OkCancelButtons(this));
}

// ---- fast entry ----

namespace {

// Supplies the cell editors of the fast entry grid. Each editor gets the frame as event filter,
// because an open editor receives the keys itself and the frame would otherwise not see Enter
// typed in it.
class FastDelegate : public QStyledItemDelegate {
  public:
    FastDelegate(QObject* filter, QObject* parent) : QStyledItemDelegate(parent), filter_(filter) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        // Digits and one separator; either separator types as the point.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), e));
        // The signal textEdited comes from the operator's typing and not from setText, so the
        // replacement does not call this handler again.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t.contains(QLatin1Char(','))) {
                // setText moves the cursor to the end. The replacement keeps the length, so the
                // old position is still right: a comma typed into the middle of "125" leaves the
                // cursor just after the new point.
                const int pos = e->cursorPosition();
                e->setText(QString(t).replace(QLatin1Char(','), QLatin1Char('.')));
                e->setCursorPosition(pos);
            }
        });
        e->installEventFilter(filter_);
        return e;
    }

  private:
    QObject* filter_;
};

// Up to 12 significant digits without trailing zeros, so 1.50 appears as "1.5". The same text is
// kept as the cell's original value, so rounding by itself does not look like an edit.
QString Shown(double v) {
    return QString::number(v, 'g', 12);
}

}  // namespace

// Builds the empty grid; InitFrame fills it for one zone and SaveChanges stores the edits. Columns
// 0 and 1 name the destination and are read-only, columns 2 and 3 hold the coefficient and the
// kilometres. Those numbers are used literally throughout the class.
TFrameFastZone::TFrameFastZone(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameFastZone"));
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(4);
    Grid->setHorizontalHeaderLabels({QStringLiteral("№ зоны куда"), QStringLiteral("Наименование зоны"),
                                     QStringLiteral("Коэффициент"), QStringLiteral("Километраж")});
    const int widths[] = {104, 195, 118, 113};
    for (int i = 0; i < 4; ++i) Grid->setColumnWidth(i, widths[i]);
    Grid->verticalHeader()->setDefaultSectionSize(16);
    Grid->verticalHeader()->hide();
    Grid->setItemDelegate(new FastDelegate(this, Grid));
    Grid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: #CFFF88; color: black; }"));
    // The frame filters the grid as well as the editors, since keys go to the grid while no cell
    // is being edited.
    Grid->installEventFilter(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Grid);
}

// Must run before SaveChanges, which takes the origin from zone_. The grid gets one row per known
// zone, not per stored route, so that missing routes can be typed in as well. If the call fails on
// a new frame the grid stays without rows, and SaveChanges then finds nothing to store.
void TFrameFastZone::InitFrame(long long zone) {
    zone_ = zone;
    db::Call c("zone_up");
    // The Routes list takes the price per kilometre in @Price; this grid does not show the
    // calculated price, so zero will do. @SelectOrder carries the filter and the order as SQL
    // text.
    c.set("@R", proc::zone_up::Routes)
        .set("@Price", 0.0)
        .set("@SelectOrder", " WHERE ZoneFrom=" + std::to_string(zone) + " ORDER BY ZoneTo");
    db::Recordset rows;
    if (!ZoneUp(c, QStringLiteral("TFrameFastZone.InitFrame"), &rows))
        return;
    // This is the shared reference recordset and not a copy, so the loop below moves its current
    // row.
    db::Recordset& zones = Refs().ref("Zone");
    Grid->setRowCount(static_cast<int>(zones.recordCount()));
    const QColor peach = ColorFromNumber(13820159);
    int r = 0;
    for (zones.first(); !zones.eof(); zones.next(), ++r) {
        const long long to = zones["UniKey"].asInt();
        QString name = QString::fromStdString(zones["NAMEZONE"].asText());
        QString price = QStringLiteral("0"), km = QStringLiteral("0");
        // Tells a zero that stands in for a missing route from a zero that is in the database.
        // SaveChanges chooses between adding and changing the route by it.
        bool stored = false;
        // A successful locate also makes the found row current, and the two reads below depend on
        // that.
        if (rows.locate("ZoneTo", db::Value(to))) {
            price = Shown(rows["Price"].asDouble());
            km = Shown(rows["KmBetweenZone"].asDouble());
            stored = true;
        }
        const QString cells[] = {QString::number(to), name, price, km};
        for (int col = 0; col < 4; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (col < 2) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setBackground(peach);
            } else {
                // What was shown, to tell an edit from a value left as it was.
                item->setData(Qt::UserRole, cells[col]);
                // Both value cells carry the flag, though SaveChanges reads it from the
                // coefficient cell.
                item->setData(Qt::UserRole + 1, stored);
            }
            Grid->setItem(r, col, item);
        }
    }
    // Puts the operator on the first coefficient, the first cell that can be edited.
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, 2);
}

// Makes Enter walk through the values: from the coefficient to the kilometres of the same row,
// then to the coefficient of the next row. From row 0 the cells come as (0,2), (0,3), (1,2),
// (1,3). From any column other than 2 the step goes down to the next row, and on the last row
// Enter is swallowed and the cell stays.
bool TFrameFastZone::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // An Escape from the grid would travel up to the dialog and close it, losing what was typed.
    // From an open editor the key is let through, so it can still cancel the edit of that cell.
    if (k->key() == Qt::Key_Escape && o == Grid)
        return true;  // Escape stays in the grid
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
        return QWidget::eventFilter(o, e);
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    int nextRow = row, nextCol = 2;
    if (col == 2)
        nextCol = 3;
    else if (row + 1 < Grid->rowCount())
        nextRow = row + 1;
    else
        return true;                         // nothing below the last row
    Grid->setCurrentCell(nextRow, nextCol);  // commits the open editor
    if (QTableWidgetItem* item = Grid->item(nextRow, nextCol)) {
        // A zero is cleared so that typing starts in an empty cell, and empty text reads back as
        // zero, so passing through changes nothing. Text that is not a number becomes 1 here and
        // so is left in place to be corrected.
        if (CellNumber(item->text()).value_or(1) == 0)
            item->setText(QString());
        Grid->editItem(item);
    }
    return true;
}

// Works in two passes: the whole grid is read and checked first, and the database is touched after
// that, so one bad number stops the save before anything is written. False means an invalid
// number, no changes or a database error; true means that changes were committed.
bool TFrameFastZone::SaveChanges(bool journal) {
    struct Change {
        long long to;
        double price, km;
        bool stored;
    };
    std::vector<Change> changes;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        const long long to = Grid->item(r, 0)->text().toLongLong();
        QTableWidgetItem* price = Grid->item(r, 2);
        QTableWidgetItem* km = Grid->item(r, 3);
        const auto p = CellNumber(price->text()), d = CellNumber(km->text());
        // Reports the first bad cell with its text and zone, the coefficient before the kilometres
        // when both are wrong.
        if (!p || !d) {
            Fail(this, {QStringLiteral("'") + (!p ? price->text() : km->text()) +
                        QStringLiteral("' не является правильным числом (зона ") + QString::number(to) +
                        QStringLiteral(").")});
            return false;
        }
        // Set by InitFrame: true when the route was already in the matrix.
        const bool stored = price->data(Qt::UserRole + 1).toBool();
        // Compares the numbers and not the texts, so "1,50" typed over "1.5" is no edit and
        // produces no write or journal entry.
        const bool edited = *p != CellNumber(price->data(Qt::UserRole).toString()).value_or(0) ||
                            *d != CellNumber(km->data(Qt::UserRole).toString()).value_or(0);
        // A zone without a route gets one only for a value typed, so that OK without
        // edits never fills the matrix with zero coefficients.
        if (stored ? edited : (*p != 0 || *d != 0))
            changes.push_back({to, *p, *d, stored});
    }
    // Returns before the transaction is opened, so an untouched grid costs no call.
    if (changes.empty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(QStringLiteral("TFrameFastZone.SaveChanges"), [&] {
        // The commit comes after the last call; an error in one of them leaves the block for Guard
        // before reaching it, so half a grid is not committed.
        db::Transaction t(DbLink().conn());
        for (const Change& ch : changes) {
            // A row with a stored route is changed and a row without one is added. With routes to
            // zones 2 and 3 stored, a new value for 2 becomes ChangeRoute and one typed for 4
            // becomes AddRoute.
            db::Call c =
                MatrixCall(ch.stored ? proc::zone_up::ChangeRoute : proc::zone_up::AddRoute, journal);
            c.set("@ZoneFrom", zone_)
                .set("@ZoneTo", ch.to)
                .set("@Price", ch.price)
                .set("@KmBetweenZone", ch.km);
            DbLink().conn().execute(c);
        }
        t.commit();
    });
    QApplication::restoreOverrideCursor();
    return ok;
}

// ---- zone card ----

TFormAddZone::TFormAddZone(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddZone"));
    setWindowTitle(QStringLiteral("Зона/микрорайон города"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Выберите цвет полигона:"), this));
    Swatch = new QLabel(this);
    Swatch->setObjectName(QStringLiteral("Swatch"));
    Swatch->setFixedSize(40, 20);
    Swatch->setAutoFillBackground(true);
    auto* pickColor = new QPushButton(QStringLiteral("..."), this);
    pickColor->setToolTip(QStringLiteral("Выбор цвета"));
    connect(pickColor, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog gives an invalid colour, and the old one then stays. The
        // choice lives in polygonColor and is stored with the other fields after OK; prepare
        // repaints the swatch.
        const QColor c = QColorDialog::getColor(ColorFromNumber(polygonColor), this);
        if (!c.isValid())
            return;
        polygonColor = ColorToNumber(c);
        prepare();
    });
    top->addWidget(Swatch);
    top->addWidget(pickColor);
    top->addStretch();
    v->addLayout(top);

    Tabs = new QTabWidget(this);
    auto* general = new QWidget(Tabs);
    auto* g = new QVBoxLayout(general);
    auto* form = new QFormLayout;
    // The same fields object is built up in several calls with different layouts, so one fillFrom
    // fills the whole card and ZoneCall reads it by name, wherever a control sits.
    fields.build(general, form,
                 {{.name = "UNIKEY", .kind = FieldKind::Spin, .caption = QStringLiteral("Номер зоны")},
                  {.name = "NAMEZONE",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Название зоны"),
                   .maxLength = 40},
                  {.name = "GeoRegion",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Район/город"),
                   .zeroIsNone = true}});
    GetNumber = new QPushButton(QStringLiteral("Получить"), general);
    connect(GetNumber, &QPushButton::clicked, this, &TFormAddZone::GetNumberClick);
    auto* clearRegion = new QPushButton(QStringLiteral("X"), general);
    clearRegion->setToolTip(QStringLiteral("Очистить поле."));
    // A lookup offers no way to type an empty value, so the button sets a null to take the region
    // off the zone.
    connect(clearRegion, &QPushButton::clicked, this, [this] { fields.setValue("GeoRegion", db::Value()); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(GetNumber);
    row->addWidget(clearRegion);
    std::vector<std::pair<long long, QString>> regions;
    db::Recordset& rs = Refs().ref("GeoRegions");
    for (rs.first(); !rs.eof(); rs.next())
        regions.emplace_back(rs["UniKey"].asInt(), QString::fromStdString(rs["NameGeoRegion"].asText()));
    fields.setChoices("GeoRegion", regions);
    g->addLayout(form);
    g->addLayout(row);
    auto* centre = new QGroupBox(QStringLiteral("Координаты центра"), general);
    auto* cf = new QFormLayout(centre);
    fields.build(centre, cf,
                 {{.name = "lat", .kind = FieldKind::Real, .caption = QStringLiteral("Широта")},
                  {.name = "lon", .kind = FieldKind::Real, .caption = QStringLiteral("Долгота")},
                  {.name = "radius",
                   .kind = FieldKind::Real,
                   .caption = QStringLiteral("Радиус стоянки (m)"),
                   .decimals = 0}});
    auto* fromMap = new QPushButton(QStringLiteral("Уточнить координаты по карте..."), centre);
    connect(fromMap, &QPushButton::clicked, this, [this] {
        // The current coordinates go in as arguments and the chosen ones come back in the same
        // variables; when the map gives no result the fields are left alone.
        double lat = fields.number("lat"), lon = fields.number("lon");
        if (!MapGetLatLng(lat, lon))
            return;
        fields.setValue("lat", db::Value(lat));
        fields.setValue("lon", db::Value(lon));
    });
    cf->addRow(fromMap);
    g->addWidget(centre);
    auto* rest = new QFormLayout;
    fields.build(
        general, rest,
        {{.name = "AddSum",
          .kind = FieldKind::SpinMoney,
          .caption =
              QStringLiteral(
                  "Временная наценка на все маршруты в/из зоны\nпри расчете цены заказа по ценовым зонам (") +
              QString::fromStdString(Server().NationalCurrencyStr) + QStringLiteral(")")}});
    g->addLayout(rest);
    // The remark has a layout of its own: beside the long surcharge caption it would shrink to a stub.
    auto* remark = new QFormLayout;
    fields.build(general, remark,
                 {{.name = "Comment",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Примечания"),
                   .maxLength = 128}});
    g->addLayout(remark);
    Tabs->addTab(general, QStringLiteral("Общие"));

    auto* nearTab = new QWidget(Tabs);
    auto* n = new QVBoxLayout(nearTab);
    n->addWidget(new QLabel(QStringLiteral("Выберите из списка для добавления"), nearTab));
    NearPick = new QComboBox(nearTab);
    NearPick->setObjectName(QStringLiteral("NearPick"));
    // The blank first entry has an invalid QVariant as its data, which AddNear takes as nothing
    // chosen.
    NearPick->addItem(QString(), QVariant());
    db::Recordset& zones = Refs().ref("Zone");
    for (zones.first(); !zones.eof(); zones.next())
        NearPick->addItem(QString::number(zones["UniKey"].asInt()) + QStringLiteral(" - ") +
                              QString::fromStdString(zones["NAMEZONE"].asText()),
                          QVariant::fromValue(zones["UniKey"].asInt()));
    n->addWidget(NearPick);
    Near = new ListFrame(nearTab);
    Near->setObjectName(QStringLiteral("Near"));
    Near->logName = QStringLiteral("TFormAddZone");
    Near->procedure = "zone_up";
    Near->listCode = proc::zone_up::NearZones;
    Near->model->setColumns(
        {{"ZoneNear", QStringLiteral("Номер зоны"), 90}, {"NameZone", QStringLiteral("Название зоны"), 220}});
    Near->model->applyWidths(Near->MainGrid);
    // The zone number is read from the card when the list loads, so the fields have to be filled
    // before Near->Refresh; UpZone fills them before prepare runs. The points list below works in
    // the same way.
    Near->filterParams = [this](db::Call& c) { c.set("@UniKey", fields.value("UNIKEY").asInt()); };
    Near->addAction(QStringLiteral("AddNear"), QStringLiteral("Добавить"), QString(), false,
                    [this] { AddNear(); });
    Near->addAction(QStringLiteral("DelNear"), QStringLiteral("Убрать"), QString(), false, [this] {
        // The question is asked only when there is a row to remove, thanks to the order of the two
        // conditions.
        if (Near->model->recordset().empty() || !Ask(this))
            return;
        db::Call c("zone_up");
        // A neighbour is identified by the pair of zones and not by a single key, hence a call of
        // its own where the points list uses deleteCode and deleteCurrent.
        c.set("@R", proc::zone_up::DeleteNear)
            .set("@UniKey", fields.value("UNIKEY").asInt())
            .set("@ZoneFrom", Near->currentValue("ZoneNear").asInt());
        Near->write(c, true, false);
    });
    n->addWidget(Near);
    Tabs->addTab(nearTab, QStringLiteral("Ближайшие"));

    auto* mapTab = new QWidget(Tabs);
    auto* m = new QVBoxLayout(mapTab);
    m->addWidget(
        new QLabel(QStringLiteral("Координаты многоугольника, ограничивающего\nтерриторию зоны."), mapTab));
    Points = new ListFrame(mapTab);
    Points->setObjectName(QStringLiteral("Points"));
    Points->logName = QStringLiteral("TFormAddZone");
    Points->procedure = "zone_up";
    Points->listCode = proc::zone_up::Points;
    Points->deleteCode = proc::zone_up::DeletePoint;
    Points->deleteCaption = QStringLiteral("Предупреждение");
    Points->model->setColumns(
        {{"lat", QStringLiteral("Широта"), 120}, {"lon", QStringLiteral("Долгота"), 120}});
    Points->model->applyWidths(Points->MainGrid);
    // Here the card's zone goes into @ZoneFrom, while the list of neighbours passes it in @UniKey.
    Points->filterParams = [this](db::Call& c) { c.set("@ZoneFrom", fields.value("UNIKEY").asInt()); };
    Points->addAction(QStringLiteral("AddPoint"), QStringLiteral("Добавить"), QString(), false,
                      [this] { AddPoint(); });
    Points->addAction(QStringLiteral("UpPoint"), QStringLiteral("Изменить"), QString(), false,
                      [this] { UpdatePoint(); });
    Points->addAction(QStringLiteral("DelPoint"), QStringLiteral("Удалить"), QString(), false,
                      [this] { Points->deleteCurrent(); });
    // Double click does the same as the change button.
    connect(Points->MainGrid, &QTableView::doubleClicked, this, [this] { UpdatePoint(); });
    m->addWidget(Points);
    Tabs->addTab(mapTab, QStringLiteral("Карта"));
    v->addWidget(Tabs);
    QDialogButtonBox* box = OkCancelButtons(this);
    OK = OkOf(box);
    v->addWidget(box);
}

// Brings the card in line with isNew, readOnlyCard and polygonColor, which the caller sets
// beforehand. It runs before the card is shown and again after a colour is picked, so it must stay
// repeatable and must not touch typed values.
void TFormAddZone::prepare() {
    QPalette pal = Swatch->palette();
    pal.setColor(QPalette::Window, ColorFromNumber(polygonColor));
    Swatch->setPalette(pal);
    OK->setEnabled(!readOnlyCard);
    GetNumber->setEnabled(isNew);
    // The number is the zone's key, so it can be entered for a new zone and is fixed from then on.
    fields.control("UNIKEY")->setEnabled(isNew);
    // Tabs 1 and 2 are the neighbours and the map, in the order of the addTab calls. They write
    // rows under the zone's number at once, so they stay hidden until the zone exists.
    Tabs->setTabVisible(1, !isNew);
    Tabs->setTabVisible(2, !isNew);
    if (!isNew) {
        Near->Refresh();
        Points->Refresh();
    }
}

// Proposes the last number plus one: 41 in the database gives 42 in the field. The number is not
// reserved, so canAccept still checks it. When the call fails or returns zero the field keeps its
// value.
void TFormAddZone::GetNumberClick() {
    db::Call c("zone_up");
    // The answer comes back in the output parameter and not as rows, which is why it is declared
    // with out and ZoneUp gets no recordset.
    c.set("@R", proc::zone_up::LastZoneNumber).out("@UniKey");
    if (!ZoneUp(c, QStringLiteral("TFormAddZone.GetNumber")))
        return;
    const long long top = c.get("@UniKey").asInt();
    if (top > 0)
        fields.setValue("UNIKEY", db::Value(top + 1));
}

// Adds the zone chosen in NearPick to the neighbours straight away, without waiting for the card's
// OK; cancelling the card does not take it back.
void TFormAddZone::AddNear() {
    const QVariant chosen = NearPick->currentData();
    const long long zone = fields.value("UNIKEY").asInt();
    // Neither the blank entry nor the zone itself can be a neighbour; both are passed over without
    // a message.
    if (!chosen.isValid() || chosen.toLongLong() == zone)
        return;
    const db::Recordset& rs = Near->model->recordset();
    const int c = rs.columnIndex("ZoneNear");
    // Looks for the duplicate in the rows already loaded, so no query is needed to name the
    // reason.
    for (std::size_t r = 0; c >= 0 && r < rs.recordCount(); ++r) {
        if (rs.row(r).at(static_cast<std::size_t>(c)).asInt() == chosen.toLongLong()) {
            UiService().message(this, QStringLiteral("Предупреждение"),
                                QStringLiteral("Данная зона уже есть в списке ближайших!"), Ui::Warning,
                                Ui::Ok);
            return;
        }
    }
    db::Call call("zone_up");
    // In this call @UniKey is the zone of the card and @ZoneFrom the neighbour, the same roles as
    // in DeleteNear.
    call.set("@R", proc::zone_up::AddNear).set("@UniKey", zone).set("@ZoneFrom", chosen.toLongLong());
    Near->write(call, true, false);
}

// Asks for a pair of coordinates and writes the point at once to the zone whose number is on the
// card.
void TFormAddZone::AddPoint() {
    TFormAddLatLon d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("zone_up");
    c.set("@R", proc::zone_up::AddPoint)
        .set("@ZoneFrom", fields.value("UNIKEY").asInt())
        .set("@lat", d.fields.number("lat"))
        .set("@lon", d.fields.number("lon"));
    Points->write(c, true, false);
}

// Moves the selected point: the dialog starts with its coordinates, taken from the row by the
// field names lat and lon, and the row's own key tells the procedure which point to change.
void TFormAddZone::UpdatePoint() {
    if (Points->model->recordset().empty())
        return;
    TFormAddLatLon d(this);
    d.fields.fillFrom(*Points);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("zone_up");
    c.set("@R", proc::zone_up::MovePoint)
        .set("@UniKey", Points->currentKey())
        .set("@lat", d.fields.number("lat"))
        .set("@lon", d.fields.number("lon"));
    Points->write(c, true, false);
}

// The number and the name are required. Both are checked before the database is asked, so the
// query runs for a card that is otherwise complete.
bool TFormAddZone::canAccept() {
    QStringList m;
    if (fields.value("UNIKEY").asInt() == 0)
        m << QStringLiteral("Не введен номер зоны! ");
    if (fields.text("NAMEZONE").isEmpty())
        m << QStringLiteral("Не введено название зоны! ");
    // A new zone's number is its key: one already taken is named here, while what was typed
    // is still in the card, rather than by the refusal after it closed.
    const long long number = fields.value("UNIKEY").asInt();
    // An existing zone would find its own number in the table, so the check is limited to new
    // ones.
    if (m.isEmpty() && isNew && !readOnlyCard) {
        db::Recordset taken;
        // If the check itself fails the card is not accepted, as it is unknown whether the number
        // is free; Guard has dealt with the error by then.
        if (!DbLink().Guard(QStringLiteral("TFormAddZone.OK"), [&] {
                taken =
                    DbLink().conn().query("SELECT NAMEZONE FROM Zone WHERE UniKey = ?", {db::Value(number)});
            }))
            return false;
        if (!taken.empty())
            m << QStringLiteral("Такая зона уже существует !")
              << QStringLiteral("Номер %1 занят зоной \"%2\": введите другой номер или нажмите \"Получить\".")
                     .arg(number)
                     .arg(QString::fromStdString(taken["NAMEZONE"].asText()));
    }
    if (m.isEmpty())
        return true;
    Fail(this, m);
    return false;
}

TFormAddLatLon::TFormAddLatLon(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddLatLon"));
    setWindowTitle(QStringLiteral("Координаты"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    fields.build(this, form,
                 {{.name = "lat", .kind = FieldKind::Real, .caption = QStringLiteral("Широта")},
                  {.name = "lon", .kind = FieldKind::Real, .caption = QStringLiteral("Долгота")}});
    v->addLayout(form);
    v->addWidget(OkCancelButtons(this));
}

// A zero in either coordinate counts as not entered, so both have to differ from zero.
bool TFormAddLatLon::canAccept() {
    QStringList m;
    if (fields.number("lat") == 0)
        m << QStringLiteral("не введена широта");
    if (fields.number("lon") == 0)
        m << QStringLiteral("не введена долгота");
    if (m.isEmpty())
        return true;
    Fail(this, m);
    return false;
}

// ---- the directory ----

TFormZone::TFormZone(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormZone"));
    setWindowTitle(QStringLiteral("Справочник: зоны"));
    resize(1000, 600);
    auto* v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Zones = new TFrameZoneList(Pages);
    Pages->addTab(Zones, QStringLiteral("Ценовые зоны/микрорайоны"));
    auto* matrix = new QWidget(Pages);
    auto* mv = new QVBoxLayout(matrix);
    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("Цена за километр:"), matrix));
    PricePerKm = new QDoubleSpinBox(matrix);
    PricePerKm->setObjectName(QStringLiteral("PricePerKm"));
    // Fixes the point as decimal separator whatever the system's regional settings.
    PricePerKm->setLocale(QLocale::c());
    PricePerKm->setRange(0, 1e6);
    PricePerKm->setValue(10);
    panel->addWidget(PricePerKm);
    panel->addWidget(new QLabel(QString::fromStdString(Server().NationalCurrencyStr), matrix));
    // This one box decides for the matrix edits, the fast entry and the mass change whether they
    // go into the journal; it is read at the moment of each call.
    SaveJournal = new QCheckBox(QStringLiteral("сохранять в журнале изменений"), matrix);
    SaveJournal->setChecked(true);
    panel->addWidget(SaveJournal);
    panel->addStretch();
    mv->addLayout(panel);
    Ranges = new TFrameZoneRange(matrix);
    mv->addWidget(Ranges);
    Pages->addTab(matrix, QStringLiteral("Расстояния между зонами"));
    v->addWidget(Pages);
    Close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Close);
    v->addLayout(bottom);
    connect(Close, &QPushButton::clicked, this, [this] {
        // The shared references are reread before the dialog ends, so the code that opened it
        // finds the new zones on return.
        CloseClick();
        accept();
    });
    // Connected after setValue(10), so the starting value does not pass through here and has to
    // agree with the initial pricePerKm of the list. A change is only remembered; the calculated
    // prices follow at the next refresh.
    connect(PricePerKm, &QDoubleSpinBox::valueChanged, this, [this](double v) { Ranges->pricePerKm = v; });

    Zones->addAction(QStringLiteral("NewZone"), QStringLiteral("Новая зона"), QStringLiteral("FZ_NewZone"),
                     true, [this] { NewZone(); });
    Zones->addAction(QStringLiteral("UpZone"), QStringLiteral("Изменить"), QStringLiteral("FZ_UpZone"), true,
                     [this] { UpZone(); });
    Zones->addAction(QStringLiteral("DelZone"), QStringLiteral("Удалить"), QStringLiteral("FZ_DelZone"), true,
                     [this] { DelZone(); });
    // Each bar reads new, change, delete, then "Обновить" and the rest.
    auto refreshAfterEdits = [](ListFrame* list) {
        QAction* refresh = list->action(QStringLiteral("Refresh"));
        // Removing an action from a tool bar does not delete it, and adding it again puts it at
        // the end. That is why this runs after the edit actions are added and before the extra
        // ones.
        list->toolBar->removeAction(refresh);
        list->toolBar->addAction(refresh);
    };
    refreshAfterEdits(Zones);
    Zones
        ->addAction(QStringLiteral("FastEnterZone"), QStringLiteral("Быстрый ввод"),
                    QStringLiteral("FZ_FastEnterZone"), true, [this] { FastEnterZone(); })
        ->setToolTip(QStringLiteral("Быстрый ввод расстояний для зоны."));
    Ranges->addAction(QStringLiteral("NewZoneRange"), QStringLiteral("Новый"),
                      QStringLiteral("FZ_NewZoneRange"), true, [this] { NewZoneRange(); });
    Ranges->addAction(QStringLiteral("UpZoneRange"), QStringLiteral("Изменить"),
                      QStringLiteral("FZ_UpZoneRange"), true, [this] { UpZoneRange(); });
    Ranges->addAction(QStringLiteral("DelZoneRange"), QStringLiteral("Удалить"),
                      QStringLiteral("FZ_DelZoneRange"), true, [this] { DelZoneRange(); });
    refreshAfterEdits(Ranges);
    Ranges->addAction(QStringLiteral("SeeAndAdd"), QStringLiteral("Обратные пути"),
                      QStringLiteral("FZ_SeeAndAdd"), true, [this] { SeeAndAdd(); });
    Ranges->addAction(QStringLiteral("UpKoef"), QStringLiteral("Изм. коэф."), QStringLiteral("FZ_UpKoef"),
                      true, [this] { UpKoef(); });
    Ranges
        ->addAction(QStringLiteral("Journal"), QStringLiteral("Журнал изменений"),
                    QStringLiteral("FZ_Journal"), false, [this] { Journal(); })
        ->setToolTip(QStringLiteral("Журнал изменений в ценовой политике."));
    // Double click opens the card even without the change right, read-only then.
    connect(Zones->MainGrid, &QTableView::doubleClicked, this, [this] {
        // The state of the change action stands for the right to change, so the card opens for
        // editing exactly when that button would work.
        QAction* a = Zones->action(QStringLiteral("UpZone"));
        UpZone(!(a && a->isEnabled()));
    });
    connect(Ranges->MainGrid, &QTableView::doubleClicked, this, [this] {
        QAction* a = Ranges->action(QStringLiteral("UpZoneRange"));
        UpZoneRange(!(a && a->isEnabled()));
    });
    // Rights are applied once the actions exist, since one added later would miss this pass. The
    // lists are loaded last.
    Zones->applyRights();
    Ranges->applyRights();
    Zones->Refresh();
    Ranges->Refresh();
}

// Returns true when the card was accepted and may be saved. A read-only card gives false however
// it was closed, so the callers need no check of their own.
bool TFormZone::runZoneCard(TFormAddZone& card) {
    card.prepare();
    return UiService().exec(card) == QDialog::Accepted && !card.readOnlyCard;
}

namespace {

// One set of parameters serves both adding and saving, so a new card field has to be added in this
// one place. The region travels in @ZoneFrom, a parameter that means a zone in other calls.
db::Call ZoneCall(proc::zone_up::Code code, const TFormAddZone& card) {
    db::Call c("zone_up");
    c.set("@R", code)
        .set("@UniKey", card.fields.value("UNIKEY").asInt())
        // A double quote would break the lines the drivers' server writes the name into.
        .set("@ZoneName", card.fields.text("NAMEZONE").remove(QLatin1Char('"')).toStdString())
        .set("@Comment", card.fields.value("Comment"))
        .set("@ZoneFrom", card.fields.value("GeoRegion").asInt())
        .set("@lat", card.fields.value("lat"))
        .set("@lon", card.fields.value("lon"))
        .set("@radius", card.fields.value("radius"))
        .set("@AddSum", card.fields.value("AddSum"))
        .set("@PolygonColor", card.polygonColor);
    return c;
}

}  // namespace

void TFormZone::NewZone() {
    TFormAddZone card(this);
    card.fields.setValue("UNIKEY", db::Value(1));
    if (!runZoneCard(card))
        return;
    db::Call c = ZoneCall(proc::zone_up::AddZone, card);
    db::Recordset ret;
    if (!ZoneUp(c, QStringLiteral("TFormZone.NewZone"), &ret))
        return;
    // canAccept has already looked the number up, but another workstation may take it before the
    // insert; the procedure then answers with 0 or no row. The list is reloaded either way, and
    // locate goes to the number, which in that case is the other zone.
    if (ret.empty() || ret["ret"].asInt() == 0)
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Такая зона уже существует !"),
                            Ui::Error, Ui::Ok);
    Zones->Refresh();
    Zones->locate(card.fields.value("UNIKEY").asInt());
}

// Edits the selected zone, or just shows it when readOnlyCard is set. The flags, the fields and
// the colour must be in place before runZoneCard, because prepare loads the two inner lists by the
// zone number.
void TFormZone::UpZone(bool readOnlyCard) {
    if (Zones->model->recordset().empty())
        return;
    TFormAddZone card(this);
    card.isNew = false;
    card.readOnlyCard = readOnlyCard;
    card.fields.fillFrom(*Zones);
    // The colour has no control among the fields, so fillFrom does not bring it and it is copied
    // by hand. Without this line, saving would replace the stored colour with the card's default.
    card.polygonColor = static_cast<int>(Zones->currentValue("PolygonColor").asInt());
    if (!runZoneCard(card))
        return;
    db::Call c = ZoneCall(proc::zone_up::SaveZone, card);
    if (!ZoneUp(c, QStringLiteral("TFormZone.UpZone")))
        return;
    Zones->Refresh();
    // The reference was read before the edit and has to be loaded again to show it. Guard keeps a
    // failure here from escaping the slot.
    DbLink().Guard(QStringLiteral("TFormZone.UpZone"), [] { Refs().reopenRef("ZoneRect"); });
}

// Deletes the selected zone by its key after a question; the list is reloaded when the call has
// succeeded.
void TFormZone::DelZone() {
    if (Zones->model->recordset().empty() || !Ask(this))
        return;
    db::Call c("zone_up");
    c.set("@R", proc::zone_up::DeleteZone).set("@UniKey", Zones->currentKey());
    if (ZoneUp(c, QStringLiteral("TFormZone.DelZone")))
        Zones->Refresh();
}

// Opens the grid for the routes that leave the selected zone. The host dialog supplies OK and
// Cancel, the frame does the loading and saving, and nothing is written before OK.
void TFormZone::FastEnterZone() {
    if (Zones->model->recordset().empty())
        return;
    const long long zone = Zones->currentKey();
    TFormClear host(this);
    host.setWindowTitle(
        QStringLiteral("Быстрый ввод расстояний от зоны №") + QString::number(zone) + QStringLiteral(" (") +
        QString::fromStdString(Zones->currentValue("NAMEZONE").asText()) + QStringLiteral(")"));
    host.resize(565, 500);
    // Enter and Escape belong to the grid.
    host.OK->setDefault(false);
    // Push buttons in a dialog are auto-default by themselves, so clearing the default alone would
    // still let Enter press one of them.
    host.OK->setAutoDefault(false);
    host.Cancel->setAutoDefault(false);
    auto* fast = new TFrameFastZone(&host);
    host.dock(fast);
    fast->InitFrame(zone);
    if (UiService().exec(host) != QDialog::Accepted)
        return;
    if (!fast->SaveChanges(SaveJournal->isChecked()))
        return;
    // Fast entry changes the stored routes, so the cached route reference is reopened along with
    // the list on the second tab.
    DbLink().Guard(QStringLiteral("TFormZone.FastEnterZone"), [] { Refs().reopenRef("ZoneRange"); });
    Ranges->Refresh();
}

void TFormZone::NewZoneRange() {
    TFormAddZoneRange d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c = MatrixCall(proc::zone_up::AddRoute, SaveJournal->isChecked());
    // Relies on the field names being the parameter names without the "@".
    for (const char* f : {"ZoneFrom", "ZoneTo", "Price", "KmBetweenZone", "MinBetweenZone"})
        c.set(std::string("@") + f, d.fields.value(f));
    db::Recordset ret;
    if (!ZoneUp(c, QStringLiteral("TFormZone.NewZoneRange"), &ret))
        return;
    // Zero or no row means that the pair is already in the matrix. The code goes on to reload and
    // select it, so the operator sees the existing route and can change it.
    if (ret.empty() || ret["ret"].asInt() == 0)
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Такой коэффициент между зонами уже существует !"), Ui::Error,
                            Ui::Ok);
    Ranges->Refresh();
    Ranges->locatePair(d.fields.value("ZoneFrom").asInt(), d.fields.value("ZoneTo").asInt());
}

// Changes the values of a route; its zones are its identity, so their controls are locked. A
// read-only card is shown with OK disabled and leaves before any call.
void TFormZone::UpZoneRange(bool readOnlyCard) {
    if (Ranges->model->recordset().empty())
        return;
    TFormAddZoneRange d(this);
    d.fields.fillFrom(*Ranges);
    d.fields.control("ZoneFrom")->setEnabled(false);
    d.fields.control("ZoneTo")->setEnabled(false);
    d.Reverse->setVisible(true);
    d.OK->setEnabled(!readOnlyCard);
    if (UiService().exec(d) != QDialog::Accepted || readOnlyCard)
        return;
    const long long from = d.fields.value("ZoneFrom").asInt(), to = d.fields.value("ZoneTo").asInt();
    // Sends the same coefficient, kilometres and minutes for a given direction. The route is named
    // by its two zones, with 0 in @UniKey.
    auto change = [&](long long a, long long b) {
        db::Call c = MatrixCall(proc::zone_up::ChangeRoute, SaveJournal->isChecked());
        c.set("@UniKey", 0).set("@ZoneFrom", a).set("@ZoneTo", b);
        for (const char* f : {"Price", "KmBetweenZone", "MinBetweenZone"})
            c.set(std::string("@") + f, d.fields.value(f));
        return ZoneUp(c, QStringLiteral("TFormZone.UpZoneRange"));
    };
    // The reverse route is tried after the first change has succeeded. For the route 3 to 7 with
    // 1.2, the box checked, 7 to 3 also gets 1.2.
    if (change(from, to) && d.Reverse->isChecked())
        change(to, from);
    Ranges->Refresh();
    Ranges->locatePair(from, to);
}

void TFormZone::DelZoneRange() {
    if (Ranges->model->recordset().empty() || !Ask(this))
        return;
    // Taken before the delete, because the reload replaces the row it comes from.
    const long long from = Ranges->currentValue("ZoneFrom").asInt();
    db::Call c = MatrixCall(proc::zone_up::DeleteRoute, SaveJournal->isChecked());
    c.set("@ZoneFrom", from).set("@ZoneTo", Ranges->currentValue("ZoneTo").asInt());
    if (!ZoneUp(c, QStringLiteral("TFormZone.DelZoneRange")))
        return;
    Ranges->Refresh();
    Ranges->locateFrom(from);
}

// Has the procedure add the missing return routes for the whole matrix and reports how many there
// were. The selected row plays no part; the list is tested just to skip an empty matrix.
void TFormZone::SeeAndAdd() {
    if (Ranges->model->recordset().empty())
        return;
    db::Call c = MatrixCall(proc::zone_up::AddReverseRoutes, SaveJournal->isChecked());
    db::Recordset res;
    if (!ZoneUp(c, QStringLiteral("TFormZone.SeeAndAdd"), &res))
        return;
    UiService().message(this, QStringLiteral("Предупреждение"),
                        QStringLiteral("Добавлено: ") +
                            QString::number(res.empty() ? 0 : res["RES"].asInt()) +
                            QStringLiteral(" обратных маршрутов"),
                        Ui::Info, Ui::Ok);
    Ranges->Refresh();
}

// Changes many coefficients in one call: of all routes or of one zone, and of the direct, the
// reverse or both kinds. The calculation itself is done by the procedure.
void TFormZone::UpKoef() {
    if (Ranges->model->recordset().empty())
        return;
    TFormChangeKoef d(this);
    // Offers the zone of the selected route. findData gives -1 for a zone not in the list, and max
    // turns that into the first entry.
    d.Zone->setCurrentIndex(
        std::max(0, d.Zone->findData(QVariant::fromValue(Ranges->currentValue("ZoneFrom").asInt()))));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c = MatrixCall(proc::zone_up::ChangeCoefficients, SaveJournal->isChecked());
    // A null zone stands for the whole matrix. With zone 12 chosen and "Только обратные" checked,
    // the call gets @ZoneFrom 12 and @UniKey 2.
    c.set("@ZoneFrom", d.OneZone->isChecked() ? db::Value(d.Zone->currentData().toLongLong()) : db::Value())
        .set("@Price", static_cast<double>(d.Change->value()))
        .set("@UniKey", d.Routes->checkedId());
    // The mass change runs under a timeout from the server settings. The connection is shared, so
    // the usual one is put back right after; ZoneUp reports errors as false, so that line is
    // reached after a failure too.
    DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
    ZoneUp(c, QStringLiteral("TFormZone.UpKoef"));
    DbLink().conn().setCommandTimeout(DbLink().def.commandTimeoutSec);
    Ranges->Refresh();
    // Uses the zone in the combo box even when all zones were changed; it began as the zone of the
    // selected row, so the operator returns to about the same place.
    Ranges->locateFrom(d.Zone->currentData().toLongLong());
}

void TFormZone::Journal() {
    TFormClear host(this);
    host.setWindowTitle(QStringLiteral("Журнал изменений в ценовой политике"));
    host.resize(1000, 500);
    host.cancelDisabled = true;
    auto* journal = new TFrameZoneRangeJournal(&host);
    host.dock(journal);
    // The frame is loaded after docking and before exec, so the window opens with the entries
    // already in it.
    journal->InitFrame();
    UiService().exec(host);
}

// Reopens the zone and route references, since the edits made here went to the database and the
// cached rows still show the state before them. An error in the first reopening skips the second.
void TFormZone::CloseClick() {
    DbLink().Guard(QStringLiteral("TFormZone.Close"), [] {
        Refs().reopenRef("Zone");
        Refs().reopenRef("ZoneRange");
    });
}

}  // namespace dorvik::desktop
