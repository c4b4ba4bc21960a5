/*
 * Edits one user's layout of one grid as an in-memory list of records, and writes it to the
 * database through P_GridPatterns. Prepare reads the records and fills the list; selecting a line
 * loads its record into the controls, and each change of a control is stored back into that record
 * at once. Moves, additions and deletions also stay in memory until OK or SaveDefault calls
 * writeAll. The filling_ flag is shared by all of this: while it is set, signals raised by loading
 * the list or the controls are not taken for user edits.
 */
#include "desktop/core/dialogs/grid_patterns.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "database/procedures/codes/P_GridPatterns.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// The position in this list is the stored alignment code: 0 centre, 1 right, 2 left. Both
// alignment boxes pass their index straight into the record, so reordering the texts would change
// the meaning of saved layouts.
const QStringList kAlignments{QStringLiteral("По центру"), QStringLiteral("По правому краю"),
                              QStringLiteral("По левому краю")};
const QStringList kDatePatterns{QStringLiteral("dd.mm.yyyy hh:nn:ss"), QStringLiteral("dd.mm.yyyy"),
                                QStringLiteral("hh:nn:ss")};
constexpr int kWindowColor = 0xFFFFFF;  // the window background
constexpr int kButtonFace = 0xF0F0F0;   // the button face

// The button doubles as the colour sample. It only displays the number; the value that gets saved
// is kept in cellColor_ or headerColor_.
void Paint(QPushButton* b, int number) {
    b->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray; min-height: 20px;")
                         .arg(ColorFromNumber(number).name()));
}

}  // namespace

TFormGridPatterns::TFormGridPatterns(QWidget* parent) : QDialog(parent) {
    resize(760, 480);
    Columns = new QTreeWidget(this);
    Columns->setObjectName(QStringLiteral("Columns"));
    Columns->setRootIsDecorated(false);
    Columns->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Поле в БД")});
    New = new QPushButton(QStringLiteral("Новое"), this);
    Delete = new QPushButton(QStringLiteral("Удалить"), this);
    Up = new QPushButton(QStringLiteral("Вверх"), this);
    Down = new QPushButton(QStringLiteral("Вниз"), this);
    Visible = new QCheckBox(QStringLiteral("видимость столбца"), this);
    Caption = new QLineEdit(this);
    Alignment = new QComboBox(this);
    Alignment->addItems(kAlignments);
    Width = new QSpinBox(this);
    // The lower bound matches the 16 used in showColumn and for new columns.
    Width->setRange(16, 2000);
    CellColor = new QPushButton(QStringLiteral("..."), this);
    HeaderColor = new QPushButton(QStringLiteral("..."), this);
    HeaderAlignment = new QComboBox(this);
    HeaderAlignment->addItems(kAlignments);
    DatePattern = new QComboBox(this);
    DatePattern->setEditable(true);
    DatePattern->addItems(kDatePatterns);
    Comment = new QPlainTextEdit(this);
    SaveDefault = new QPushButton(QStringLiteral("Сохранить по умолчанию"), this);
    RestoreDefault = new QPushButton(QStringLiteral("Восстановить по умолчанию"), this);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* left = new QVBoxLayout;
    left->addWidget(Columns, 1);
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : {New, Delete, Up, Down}) listButtons->addWidget(b);
    left->addLayout(listButtons);
    auto* right = new QFormLayout;
    right->addRow(Visible);
    right->addRow(QStringLiteral("Название столбца:"), Caption);
    right->addRow(QStringLiteral("Выравнивание текста:"), Alignment);
    right->addRow(QStringLiteral("Ширина столбца:"), Width);
    right->addRow(QStringLiteral("Цвет ячейки:"), CellColor);
    right->addRow(QStringLiteral("Цвет заголовка:"), HeaderColor);
    right->addRow(QStringLiteral("Выравнивание текста\r\nв заголовке столбца:"), HeaderAlignment);
    right->addRow(QStringLiteral("Шаблон вывода даты и времени:"), DatePattern);
    right->addRow(QStringLiteral("Описание назначения столбца:"), Comment);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SaveDefault);
    bottom->addWidget(RestoreDefault);
    bottom->addStretch();
    bottom->addWidget(OK);
    bottom->addWidget(Cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(bottom);

    // Clearing and refilling the list moves the current item too, so those changes are ignored
    // while filling_ is set.
    connect(Columns, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            showColumn(Columns->indexOfTopLevelItem(Columns->currentItem()));
    });
    // Several of these signals, such as toggled and valueChanged, also fire when showColumn sets
    // the control from code. edited() therefore checks filling_ itself instead of relying on the
    // choice of signal.
    connect(Visible, &QCheckBox::toggled, this, [this] { edited(); });
    connect(Caption, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(Alignment, qOverload<int>(&QComboBox::activated), this, [this] { edited(); });
    connect(Width, qOverload<int>(&QSpinBox::valueChanged), this, [this] { edited(); });
    connect(HeaderAlignment, qOverload<int>(&QComboBox::activated), this, [this] { edited(); });
    connect(DatePattern, &QComboBox::currentTextChanged, this, [this] { edited(); });
    connect(Comment, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    connect(CellColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ColorFromNumber(cellColor_), this);
        // A cancelled colour dialog returns an invalid colour, which leaves the current one in
        // place.
        if (c.isValid())
            setCellColor(ColorToNumber(c));
    });
    connect(HeaderColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ColorFromNumber(headerColor_), this);
        if (c.isValid())
            setHeaderColor(ColorToNumber(c));
    });
    connect(Up, &QPushButton::clicked, this, [this] { move(true); });
    connect(Down, &QPushButton::clicked, this, [this] { move(false); });
    connect(New, &QPushButton::clicked, this, [this] { newColumn(); });
    connect(Delete, &QPushButton::clicked, this, [this] { deleteColumn(); });
    connect(SaveDefault, &QPushButton::clicked, this, [this] { saveDefaults(); });
    connect(RestoreDefault, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(OK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before the dialog is shown, since it supplies the form key used by every later read and
// write. Creating and deleting columns is open in developer mode only, saving defaults to
// administrators only, and OK stays off until something has been changed.
bool TFormGridPatterns::Prepare(const QString& formKey, const QString& caption, const db::Recordset& fields) {
    formKey_ = formKey;
    fields_ = fields;
    setWindowTitle(QStringLiteral("Форма: ") + caption);
    read();
    fillList();
    const bool developer = Session().developerMode;
    Comment->setEnabled(developer);
    New->setEnabled(developer);
    New->setVisible(developer);
    Delete->setEnabled(developer);
    Delete->setVisible(developer);
    SaveDefault->setEnabled(Session().user.isAdmin);
    OK->setEnabled(false);
    return true;
}

// Reloads every record from the database and drops whatever was edited but not written. The order
// of the rows becomes the order of the list.
void TFormGridPatterns::read() {
    records.clear();
    db::Call call("P_GridPatterns");
    call.set("@R", proc::P_GridPatterns::Columns)
        .set("@FormName", formKey_.toStdString())
        .set("@User", Session().user.CurrentUserUniKey);
    db::Recordset rs = DbLink().conn().open(call);
    for (rs.first(); !rs.eof(); rs.next()) {
        TFieldRecord r;
        r.key = rs["UniKey"].asInt();
        r.field = QString::fromStdString(rs["FieldName"].asText());
        r.comment = QString::fromStdString(rs["Comment"].asText());
        // The same fields come twice in a row of the result, once with a prefix and once without:
        // "DefWidth" is the form's default and "Width" the user's own value.
        auto fill = [&](TFieldRecord::Values& v, const std::string& p) {
            v.caption = QString::fromStdString(rs[p + "DisplayName"].asText());
            v.color = rs[p + "Color"].asInt32();
            v.alignment = rs[p + "Alignment"].asInt32();
            v.width = rs[p + "Width"].asInt32();
            v.buttonColor = rs[p + "ButtonColor"].asInt32();
            v.pos = rs[p + "Pos"].asInt32();
            v.visible = rs[p + "IsVisible"].asBool();
            v.buttonAlignment = rs[p + "ButtonAlignment"].asInt32();
            v.datePattern = QString::fromStdString(rs[p + "DatePattern"].asText());
        };
        fill(r.def, "Def");
        // A null DisplayName means the user has no values of his own for this column. The user set
        // then starts as a copy of the defaults, so it is complete from the start.
        r.showsDefaults = rs["DisplayName"].isNull();
        if (r.showsDefaults)
            r.user = r.def;
        else
            fill(r.user, "");
        records.push_back(std::move(r));
    }
}

// Rebuilds the visible list from the records and selects the line of the given field, or the first
// line when no field is given. Records marked deleted are passed over but stay in the vector,
// because writeAll still has to delete them.
void TFormGridPatterns::fillList(const QString& select) {
    filling_ = true;
    Columns->clear();
    QTreeWidgetItem* chosen = nullptr;
    for (const TFieldRecord& r : records) {
        if (r.deleted)
            continue;
        auto* line = new QTreeWidgetItem(Columns, {r.shown().caption, r.field});
        if (r.shown().visible)
            line->setIcon(0, ImageList1().Icon(25));
        if (!chosen && (select.isEmpty() || r.field == select))
            chosen = line;
    }
    filling_ = false;
    if (chosen) {
        Columns->setCurrentItem(chosen);
        // Called directly as well, so that the controls are filled even if setting the current
        // item raised no change signal.
        showColumn(Columns->indexOfTopLevelItem(chosen));
    }
}

// Finds the record by field name, not by row number, because deleted records have no line. With A,
// a deleted B and C, the line of C is row 1 but its record is index 2. Returns -1 when nothing is
// selected.
int TFormGridPatterns::selectedRecord() const {
    const QTreeWidgetItem* line = Columns->currentItem();
    if (!line)
        return -1;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!records[i].deleted && records[i].field == line->text(1))
            return static_cast<int>(i);
    return -1;
}

// The row passed in is not used; the current item of the list decides. Everything set below
// happens under filling_, otherwise the first control to change would call edited() and store the
// old contents of the others into the new record.
void TFormGridPatterns::showColumn(int) {
    const int i = selectedRecord();
    if (i < 0)
        return;
    const TFieldRecord& r = records[static_cast<std::size_t>(i)];
    const TFieldRecord::Values& v = r.shown();
    filling_ = true;
    Visible->setChecked(v.visible);
    Caption->setText(v.caption);
    // A code outside 0 to 2 leaves the box blank: a stored 5 becomes index -1. If the user then
    // edits anything in this column, edited() stores 0 for it, since it raises negative indexes to
    // 0.
    Alignment->setCurrentIndex(v.alignment >= 0 && v.alignment <= 2 ? v.alignment : -1);
    Width->setValue(std::max(16, v.width));
    cellColor_ = v.color;
    headerColor_ = v.buttonColor;
    Paint(CellColor, cellColor_);
    Paint(HeaderColor, headerColor_);
    HeaderAlignment->setCurrentIndex(v.buttonAlignment >= 0 && v.buttonAlignment <= 2 ? v.buttonAlignment
                                                                                      : -1);
    DatePattern->setCurrentText(v.datePattern);
    Comment->setPlainText(r.comment);
    filling_ = false;
}

void TFormGridPatterns::setCellColor(int number) {
    // The number has to be stored before edited() runs, because edited() takes the colour from
    // this member and not from the button.
    cellColor_ = number;
    Paint(CellColor, number);
    edited();
}

void TFormGridPatterns::setHeaderColor(int number) {
    headerColor_ = number;
    Paint(HeaderColor, number);
    edited();
}

// Copies all controls into the selected record, whichever of them changed, and updates the caption
// and icon of its line in place. Rebuilding the list here would disturb the selection while the
// user types.
void TFormGridPatterns::edited() {
    if (filling_)
        return;
    const int i = selectedRecord();
    if (i < 0)
        return;
    TFieldRecord& r = records[static_cast<std::size_t>(i)];
    // From the first change on the column has values of its own: all of them are written.
    const int pos = r.shown().pos;
    r.user.visible = Visible->isChecked();
    r.user.caption = Caption->text();
    r.user.alignment = std::max(0, Alignment->currentIndex());
    r.user.width = Width->value();
    r.user.color = cellColor_;
    r.user.buttonColor = headerColor_;
    r.user.buttonAlignment = std::max(0, HeaderAlignment->currentIndex());
    r.user.datePattern = DatePattern->currentText();
    r.user.pos = pos;
    r.comment = Comment->toPlainText();
    r.showsDefaults = false;
    r.changed = true;
    if (QTreeWidgetItem* line = Columns->currentItem()) {
        line->setText(0, r.user.caption);
        line->setIcon(0, r.user.visible ? ImageList1().Icon(25) : QIcon());
    }
    OK->setEnabled(true);
}

// Swaps the selected record with its neighbour, then makes every position equal to the index in
// the vector. Moving C up in A(0), B(1), C(2) gives A, C, B: C gets 1, B gets 2, and A is neither
// touched nor written. If the stored positions had gaps, such as 10, 20 and 30, all three would be
// renumbered and written.
void TFormGridPatterns::move(bool up) {
    const int i = selectedRecord();
    if (Columns->topLevelItemCount() < 2 || i < 0)
        return;
    const int j = up ? i - 1 : i + 1;
    if (j < 0 || j >= static_cast<int>(records.size()))
        return;
    std::swap(records[static_cast<std::size_t>(i)], records[static_cast<std::size_t>(j)]);
    for (std::size_t k = 0; k < records.size(); ++k) {
        TFieldRecord& r = records[k];
        if (r.deleted || r.shown().pos == static_cast<int>(k))
            continue;
        // A column still on defaults needs its full user set before one value in it can differ,
        // because shown() switches between whole sets.
        if (r.showsDefaults) {
            r.user = r.def;
            r.showsDefaults = false;
        }
        r.user.pos = static_cast<int>(k);
        r.changed = true;
    }
    // After the swap the moved record is at j, so its field is used to keep it selected and a
    // button can be pressed repeatedly.
    fillList(records[static_cast<std::size_t>(j)].field);
    OK->setEnabled(true);
}

// Offers the fields of the grid's recordset that have no record yet, compared without regard to
// case. Records marked deleted count as known, so a column deleted in this session is not offered
// again until the records are reread.
void TFormGridPatterns::newColumn() {
    QStringList free;
    for (const std::string& f : fields_.columns()) {
        const QString name = QString::fromStdString(f);
        bool known = false;
        for (const TFieldRecord& r : records)
            known = known || r.field.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            free << name;
    }
    if (free.isEmpty())
        return;
    TFormSelectList pick(this);
    pick.List->addItems(free);
    pick.List->setCurrentRow(0);
    if (UiService().exec(pick) != QDialog::Accepted || !pick.List->currentItem())
        return;
    const QString field = pick.List->currentItem()->text();
    // Starting at -1 gives the first column of an empty layout position 0; otherwise the new
    // column goes after the highest position in use.
    int top = -1;
    for (const TFieldRecord& r : records) top = std::max(top, r.shown().pos);
    TFieldRecord r;
    r.field = field;
    r.def.caption = field;
    r.def.color = kWindowColor;
    r.def.buttonColor = kButtonFace;
    r.def.alignment = r.def.buttonAlignment = 0;
    r.def.width = 16;
    r.def.visible = true;
    r.def.pos = top + 1;
    r.def.datePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    // Both sets start equal and key stays 0, which marks the record as not yet stored.
    // deleteColumn and writeAll tell new columns from stored ones by that key.
    r.user = r.def;
    r.changed = true;
    records.push_back(r);
    fillList(field);
    OK->setEnabled(true);
}

void TFormGridPatterns::deleteColumn() {
    const int i = selectedRecord();
    if (i < 0)
        return;
    TFieldRecord& r = records[static_cast<std::size_t>(i)];
    // A stored column is only marked, and writeAll deletes it later by its key. One added in this
    // session has nothing in the database, so it is simply taken out of the vector.
    if (r.key != 0) {
        r.deleted = true;
        r.changed = true;
    } else {
        records.erase(records.begin() + i);
    }
    fillList();
    OK->setEnabled(true);
}

// Sends one call for each record marked deleted and one for each changed record; untouched records
// cause no traffic. The flags are not reset here, so the caller either closes the dialog or
// rereads the records afterwards. Errors are left to the Guard around the call.
void TFormGridPatterns::writeAll(bool saveDefault) {
    for (TFieldRecord& r : records) {
        if (r.deleted && r.key != 0) {
            db::Call c("P_GridPatterns");
            c.set("@R", proc::P_GridPatterns::Delete).set("@UniKey", r.key);
            DbLink().conn().execute(c);
        } else if (r.changed && !r.deleted) {
            // The whole set of values goes out even if only one of them was changed.
            const TFieldRecord::Values& v = r.shown();
            db::Call c("P_GridPatterns");
            c.set("@R", proc::P_GridPatterns::Write);
            c.set("@FieldName", r.field.toStdString()).set("@User", Session().user.CurrentUserUniKey);
            c.set("@FormName", formKey_.toStdString()).set("@isVisible", v.visible);
            c.set("@DisplayName", v.caption.toStdString())
                .set("@Alignment", v.alignment)
                .set("@Width", v.width);
            c.set("@Color", v.color).set("@ButtonColor", v.buttonColor).set("@Pos", v.pos);
            c.set("@Comment", r.comment.toStdString()).set("@ButtonAlignment", v.buttonAlignment);
            c.set("@DatePattern", v.datePattern.toStdString());
            c.set("@isSaveDefault", saveDefault ? db::Value(true) : db::Value());
            // An existing record passes its key; a new one passes an empty value, since 0 is only
            // this dialog's mark for "not stored".
            c.out("@UniKey", r.key ? db::Value(r.key) : db::Value());
            DbLink().conn().execute(c);
        }
    }
}

// In developer mode the user is asked whether the layout should also become the default for
// everyone; answering no still saves it for himself. If the writes fail, the dialog stays open
// with the edits intact. With no records there is nothing to write and it just closes.
void TFormGridPatterns::okClicked() {
    if (!records.empty()) {
        bool saveDefault = false;
        if (Session().developerMode)
            saveDefault = UiService().message(
                              this, QStringLiteral("Предупреждение"),
                              QStringLiteral("Сохранить настройки по умолчанию для всех пользователей?"),
                              Ui::Question, Ui::YesNo) == Ui::Yes;
        if (!DbLink().Guard(QStringLiteral("TFormGridPatterns.OK"), [&] { writeAll(saveDefault); }))
            return;
    }
    accept();
}

void TFormGridPatterns::saveDefaults() {
    if (records.empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Сохранить настройки по умолчанию для всех пользователей?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    DbLink().Guard(QStringLiteral("TFormGridPatterns.SaveDefault"), [&] {
        writeAll(true);
        // Rereading clears the changed marks and gives newly written columns their keys, so a
        // later save does not treat them as new again.
        read();
    });
    fillList();
    OK->setEnabled(false);
}

// Resets the layout of this user and this form in the database, then rereads it. Edits that were
// not yet saved are lost along with the user's stored values, which is why the question comes
// first.
void TFormGridPatterns::restoreDefaults() {
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Востановить настройки по умолчанию?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    DbLink().Guard(QStringLiteral("TFormGridPatterns.RestoreDefault"), [&] {
        db::Call c("P_GridPatterns");
        c.set("@R", proc::P_GridPatterns::Reset)
            .set("@User", Session().user.CurrentUserUniKey)
            .set("@FormName", formKey_.toStdString());
        DbLink().conn().execute(c);
        read();
    });
    fillList();
    OK->setEnabled(false);
}

}  // namespace dorvik::desktop
