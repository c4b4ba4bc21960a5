/*
 * Builds data-entry cards from descriptions of fields and moves values between database rows,
 * controls and call parameters. FieldBinder makes a control for each field and keeps definition,
 * control and order under the field's name; setValue and value are its two opposite conversions,
 * chosen by the field's kind, and filling and binding go through them. FieldCard puts the binder
 * into a dialog with a header, tabs and an OK that runs the checks first. RunFieldCard drives a
 * whole edit: fill, show, write, refresh the list. Fields must be added before they are filled,
 * and drop-downs need their rows before a key is set.
 */
#include "desktop/core/dialogs/field_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

db::DateTime TimeOfDay(int hour, int minute, int second) {
    return db::DateTime::FromCivil(1899, 12, 30, hour, minute, second);
}

// The second ToCivil overwrites h, mi and s, so the date keeps its day and loses its own time:
// 2024-05-03 08:00 joined with 1899-12-30 14:30 gives 2024-05-03 14:30.
db::DateTime JoinDateTime(const db::DateTime& date, const db::DateTime& time) {
    int y, mo, d, h, mi, s, y2, mo2, d2;
    date.ToCivil(y, mo, d, h, mi, s);
    time.ToCivil(y2, mo2, d2, h, mi, s);
    return db::DateTime::FromCivil(y, mo, d, h, mi, s);
}

namespace {

// Numbers are typed with a point or a comma, whatever the locale.
double ParseNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    return t.isEmpty() ? 0.0 : t.toDouble();
}

QString NumberText(const db::Value& v, FieldKind kind) {
    if (v.isNull())
        return QStringLiteral("0");
    if (kind == FieldKind::Money)
        return QString::fromStdString(v.asCurrency().ToString());
    if (kind == FieldKind::Whole && v.type() == db::Type::Int)
        return QString::number(v.asInt());
    // Fifteen significant digits hide the binary tail of a double: 0.1 + 0.2 shows as 0.3.
    return QString::number(v.asDouble(), 'g', 15);
}

// The number is the field's value and the swatch only shows it. Change it through set(), which
// updates both; writing number directly would leave the old colour on screen.
class ColorField : public QWidget {
  public:
    explicit ColorField(QWidget* parent) : QWidget(parent) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        swatch = new QLabel(this);
        swatch->setFixedSize(48, 20);
        swatch->setAutoFillBackground(true);
        auto* pick = new QPushButton(QStringLiteral("Выбор цвета"), this);
        h->addWidget(swatch);
        h->addWidget(pick);
        h->addStretch();
        connect(pick, &QPushButton::clicked, this, [this] {
            QColorDialog d(ColorFromNumber(number), this);
            // A cancelled picker leaves the number and the swatch as they were.
            if (UiService().exec(d) == QDialog::Accepted)
                set(ColorToNumber(d.selectedColor()));
        });
    }
    void set(int n) {
        number = n;
        swatch->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid gray;").arg(ColorFromNumber(n).name()));
    }
    QLabel* swatch;
    int number = 0;
};

}  // namespace

FieldCard::FieldCard(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    main_ = new QVBoxLayout(this);
    header_ = new QFormLayout;
    main_->addLayout(header_);
    tabs_ = new QTabWidget(this);
    main_->addWidget(tabs_, 1);
    buttons = new QDialogButtonBox(this);
    // The object names matter: okButton() and cancelButton() find the two buttons by them.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    main_->addWidget(buttons);
    // OK does not close the dialog by itself; tryAccept decides whether accept() is reached.
    connect(buttons, &QDialogButtonBox::accepted, this, &FieldCard::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Inserting at position 0 puts the heading above the header form even when fields were added
// earlier. Later calls reuse the same label and change only its text.
QLabel* FieldCard::setHeading(const QString& text) {
    if (!heading_) {
        heading_ = new QLabel(this);
        heading_->setObjectName(QStringLiteral("Heading"));
        heading_->setStyleSheet(QStringLiteral("font-weight: bold;"));
        main_->insertWidget(0, heading_);
    }
    heading_->setText(text);
    return heading_;
}

QPushButton* FieldCard::okButton() const {
    return buttons->findChild<QPushButton*>(QStringLiteral("OK"));
}
QPushButton* FieldCard::cancelButton() const {
    return buttons->findChild<QPushButton*>(QStringLiteral("Cancel"));
}

// Tabs are found by caption, so two fields naming the same page share one tab. A new tab gets a
// form layout as its first item and a stretch below it; form() relies on that first position.
QWidget* FieldCard::page(const QString& caption) {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i) == caption)
            return tabs_->widget(i);
    auto* w = new QWidget(tabs_);
    w->setObjectName(caption);
    auto* v = new QVBoxLayout(w);
    v->addLayout(new QFormLayout);
    v->addStretch();
    tabs_->addTab(w, caption);
    return w;
}

QFormLayout* FieldCard::form(const QString& caption) {
    if (caption.isEmpty())
        return header_;
    // Item 0 of a tab is its form or, after twoColumns, the horizontal box that holds the left and
    // right forms.
    QLayout* first = page(caption)->layout()->itemAt(0)->layout();
    if (auto* f = qobject_cast<QFormLayout*>(first))
        return f;
    // Split in two columns: the left one.
    return first && first->count() ? qobject_cast<QFormLayout*>(first->itemAt(0)->layout()) : nullptr;
}

// The named field must already stand as a widget of its own in this form. Otherwise its row stays
// -1 and nothing changes. That is also the case after PutBeside has moved the field into an inner
// line, so split the columns before putting buttons beside that field.
void FieldCard::twoColumns(const QString& caption, const std::string& firstOfRight) {
    QFormLayout* left = form(caption);
    QWidget* first = control(firstOfRight);
    int from = -1;
    QFormLayout::ItemRole role;
    if (left && first)
        left->getWidgetPosition(first, &from, &role);
    if (from < 0)
        return;
    auto* right = new QFormLayout;
    // takeRow moves the later rows up, so the index stays the same while the count falls: with
    // rows A, B, C, D and from = 2, it takes C, then D, and stops at two rows.
    while (left->rowCount() > from) {
        const QFormLayout::TakeRowResult row = left->takeRow(from);
        QWidget* label = row.labelItem ? row.labelItem->widget() : nullptr;
        QLayoutItem* field = row.fieldItem;
        if (field && field->widget()) {
            if (label)
                right->addRow(label, field->widget());
            else
                right->addRow(field->widget());
        } else if (field && field->layout()) {
            if (label)
                right->addRow(label, field->layout());
            else
                right->addRow(field->layout());
        }
        // takeRow hands the items over to the caller. Deleting a widget's item leaves the widget
        // itself alive, now placed in the right column.
        delete row.labelItem;
        // A layout's item is the layout itself, now the right column's.
        if (field && field->widget())
            delete field;
    }
    // A nested layout has the enclosing layout as its parent, which is how the box around the form
    // is found for both the header and a tab.
    auto* box = qobject_cast<QBoxLayout*>(left->parent());
    const int at = box ? box->indexOf(left) : -1;
    if (at < 0)
        return;
    // The left form has to leave its box first, since Qt does not adopt a layout that still has a
    // parent. The pair then goes in at the old position, which keeps item 0 of a tab valid for
    // form().
    box->removeItem(left);
    auto* both = new QHBoxLayout;
    both->addLayout(left, 1);
    both->addSpacing(12);
    both->addLayout(right, 1);
    box->insertLayout(at, both);
}

// ---- the binding ----

namespace {

// The first item carries an invalid QVariant, and that is how value() and SelectKey recognise an
// empty choice.
QComboBox* MakeCombo(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItem(QString(), QVariant());
    return c;
}

// The radio buttons of a Radio field live in a box; its group gives the checked index.
QButtonGroup* RadioGroup(QWidget* box) {
    return box->findChild<QButtonGroup*>();
}

}  // namespace

// Gives the spelling under which the field was made, which is the key of the maps. An exact match
// is tried first, then a walk through order_ with SameName. The pointer may lead into order_, so
// do not keep it across make(), which can move the strings there.
const std::string* FieldBinder::key(const std::string& name) const {
    auto it = fields_.find(name);
    if (it != fields_.end())
        return &it->first;
    for (const std::string& n : order_)
        if (db::SameName(n, name))
            return &n;
    return nullptr;
}

const CardField* FieldBinder::field(const std::string& name) const {
    const std::string* k = key(name);
    return k ? &fields_.at(*k) : nullptr;
}

QWidget* FieldBinder::control(const std::string& name) const {
    const std::string* k = key(name);
    return k ? controls_.at(*k) : nullptr;
}

QWidget* FieldBinder::make(const CardField& f, QWidget* parent) {
    QWidget* w = nullptr;
    // The limits count only when max is above min. The default 0 and 0 therefore means no range:
    // Spin then takes 0 to 2147483647, Real and SpinMoney -1e9 to 1e9.
    const bool ranged = f.max > f.min;
    switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Password: {
            auto* e = new QLineEdit(parent);
            if (f.maxLength > 0)
                e->setMaxLength(f.maxLength);
            if (f.kind == FieldKind::Password)
                e->setEchoMode(QLineEdit::Password);
            w = e;
            break;
        }
        case FieldKind::Mask: {
            auto* e = new QLineEdit(parent);
            e->setInputMask(f.mask);
            w = e;
            break;
        }
        case FieldKind::Memo:
            w = new QPlainTextEdit(parent);
            break;
        case FieldKind::Check:
            w = new QCheckBox(f.caption, parent);
            break;
        case FieldKind::Whole:
        case FieldKind::Number:
        case FieldKind::Money: {
            // No validator is set, so other text can be typed as well; value() does the parsing.
            auto* e = new QLineEdit(parent);
            e->setAlignment(Qt::AlignRight);
            w = e;
            break;
        }
        case FieldKind::Time: {
            auto* e = new QTimeEdit(parent);
            e->setDisplayFormat(QStringLiteral("HH:mm"));
            w = e;
            break;
        }
        case FieldKind::Date: {
            auto* e = new QLineEdit(parent);
            e->setPlaceholderText(QStringLiteral("дд.мм.гггг чч:мм"));
            w = e;
            break;
        }
        case FieldKind::Lookup: {
            auto* c = MakeCombo(parent);
            // activated comes from the user's choice and not from setCurrentIndex, so setValue can
            // set the held zero without this handler clearing it. The lambda keeps this, so the
            // binder must stay in place as long as the combo can signal.
            QObject::connect(c, &QComboBox::activated, c, [this, name = f.name] { heldZero_[name] = false; });
            w = c;
            break;
        }
        case FieldKind::Index: {
            auto* c = new QComboBox(parent);
            c->addItems(f.items);
            // Qt chooses the first item when items are added to an empty box; -1 undoes that, so
            // an untouched field reads as no choice.
            c->setCurrentIndex(-1);
            w = c;
            break;
        }
        case FieldKind::Color:
            w = new ColorField(parent);
            break;
        case FieldKind::Spin: {
            auto* e = new QSpinBox(parent);
            e->setRange(ranged ? static_cast<int>(f.min) : 0, ranged ? static_cast<int>(f.max) : 2147483647);
            w = e;
            break;
        }
        case FieldKind::Real:
        case FieldKind::SpinMoney: {
            auto* e = new QDoubleSpinBox(parent);
            e->setDecimals(f.kind == FieldKind::SpinMoney ? 2 : f.decimals);
            e->setRange(ranged ? f.min : -1e9, ranged ? f.max : 1e9);
            // A point types as the decimal separator whatever the locale.
            e->setLocale(QLocale::c());
            w = e;
            break;
        }
        case FieldKind::Day:
            w = BlankableDateEdit(parent);
            break;
        case FieldKind::Radio: {
            auto* box = new QWidget(parent);
            auto* l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            auto* g = new QButtonGroup(box);
            for (int i = 0; i < f.items.size(); ++i) {
                auto* r = new QRadioButton(f.items[i], box);
                // The button's id is its index in items; setValue finds the button by it and
                // value() returns it.
                g->addButton(r, i);
                l->addWidget(r);
            }
            if (g->button(0))
                g->button(0)->setChecked(true);
            w = box;
            break;
        }
    }
    w->setObjectName(QString::fromStdString(f.name));
    // order_ sets the order of filling and of call parameters. A field made again under the same
    // spelling keeps its place there, while the maps take the new definition and control.
    if (!key(f.name))
        order_.push_back(f.name);
    fields_[f.name] = f;
    controls_[f.name] = w;
    return w;
}

void FieldBinder::build(QWidget* owner, QFormLayout* form, const std::vector<CardField>& fields) {
    for (const CardField& f : fields) {
        QWidget* w = make(f, owner);
        // make() has already put the caption on the check box itself.
        if (f.kind == FieldKind::Check)
            form->addRow(w);
        else
            form->addRow(f.caption, w);
    }
}

void FieldBinder::setLookup(const std::string& name, const db::Recordset& rows, const std::string& keyColumn,
                            const std::string& textColumn) {
    auto* c = qobject_cast<QComboBox*>(control(name));
    if (!c)
        return;
    // The choice survives a reload: with key 7 chosen, 7 is looked up again among the new rows. If
    // it is gone, findData gives -1 and max turns that into the empty item. A key set before its
    // row was loaded is not remembered.
    const QVariant keep = c->currentData();
    FillChoice(c, rows, keyColumn.c_str(), textColumn.c_str(), true);
    c->setCurrentIndex(std::max(0, c->findData(keep)));
}

void FieldBinder::setChoices(const std::string& name,
                             const std::vector<std::pair<long long, QString>>& choices) {
    auto* c = qobject_cast<QComboBox*>(control(name));
    if (!c)
        return;
    // The former choice is not restored here, unlike in setLookup; the box ends on the empty item.
    c->clear();
    c->addItem(QString(), QVariant());
    for (const auto& [k, caption] : choices) c->addItem(caption, QVariant::fromValue<qlonglong>(k));
}

// A field without a default of its own gets NULL, which shows as "0" in a number field, the empty
// item in a Lookup and no choice in an Index.
void FieldBinder::setDefaults() {
    for (const std::string& n : order_) setValue(n, fields_[n].defaultValue);
}

// A column missing from the rows, or a row number past the end, leaves the control as it was.
// Filling from a ListFrame differs: there the setter runs for each field whatever the list holds.
void FieldBinder::fillFrom(const db::Recordset& rows, std::size_t row) {
    for (const std::string& n : order_) {
        const int c = rows.columnIndex(n);
        if (c >= 0 && row < rows.recordCount())
            setValue(n, rows.row(row)[static_cast<std::size_t>(c)]);
    }
}

void FieldBinder::fillFromCurrent(const db::Recordset& rows) {
    if (rows.position() >= rows.recordCount()) {
        for (const std::string& n : order_) setValue(n, db::Value());
        return;
    }
    fillFrom(rows, rows.position());
}

void FieldBinder::fillFrom(const ListFrame& list) {
    for (const std::string& n : order_) setValue(n, list.currentValue(n));
}

void FieldBinder::setValue(const std::string& name, const db::Value& v) {
    const std::string* k = key(name);
    if (!k)
        return;
    // The old flag is put back rather than set to false, so a setValue started by a control's
    // signal does not end the outer fill. The handler made in lock() reads the flag to tell the
    // card's own text from outside text.
    const bool was = filling_;
    filling_ = true;
    const auto restore = qScopeGuard([&] { filling_ = was; });
    QWidget* w = controls_.at(*k);
    const CardField& f = fields_.at(*k);
    switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Password:
        case FieldKind::Mask:
            static_cast<QLineEdit*>(w)->setText(QString::fromStdString(v.asText()));
            break;
        case FieldKind::Memo:
            static_cast<QPlainTextEdit*>(w)->setPlainText(QString::fromStdString(v.asText()));
            break;
        case FieldKind::Check:
            static_cast<QCheckBox*>(w)->setChecked(v.asBool());
            break;
        case FieldKind::Whole:
        case FieldKind::Number:
        case FieldKind::Money:
            static_cast<QLineEdit*>(w)->setText(NumberText(v, f.kind));
            break;
        case FieldKind::Time: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            // A NULL time shows as 00:00; the date part of a stored time is ignored.
            if (!v.isNull())
                v.asDateTime().ToCivil(y, mo, d, h, mi, s);
            static_cast<QTimeEdit*>(w)->setTime(QTime(h, mi, s));
            break;
        }
        case FieldKind::Date:
            static_cast<QLineEdit*>(w)->setText(
                v.isNull() ? QString() : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")));
            break;
        case FieldKind::Lookup: {
            auto* c = static_cast<QComboBox*>(w);
            if (f.zeroIsNone) {
                SelectKey(c, v);
                break;
            }
            // A key that is not in the list gives -1 and shows the empty item. A stored 0 in that
            // position is remembered in heldZero_, so that saving an untouched card writes 0 again
            // and not NULL. If the list does have a key 0, the item itself supplies it and nothing
            // is held.
            const int i = v.isNull() ? 0 : c->findData(QVariant::fromValue<qlonglong>(v.asInt()));
            c->setCurrentIndex(std::max(0, i));
            heldZero_[*k] = !v.isNull() && v.asInt() == 0 && i < 0;
            break;
        }
        case FieldKind::Index:
            static_cast<QComboBox*>(w)->setCurrentIndex(v.isNull() ? -1 : v.asInt32());
            break;
        case FieldKind::Color:
            static_cast<ColorField*>(w)->set(v.asInt32());
            break;
        case FieldKind::Spin:
            static_cast<QSpinBox*>(w)->setValue(v.asInt32());
            break;
        case FieldKind::Real:
            static_cast<QDoubleSpinBox*>(w)->setValue(v.asDouble());
            break;
        case FieldKind::SpinMoney:
            static_cast<QDoubleSpinBox*>(w)->setValue(v.asCurrency().ToDouble());
            break;
        case FieldKind::Day:
            SetDate(static_cast<QDateEdit*>(w), v);
            break;
        case FieldKind::Radio:
            // An index without a button leaves the present choice checked.
            if (QAbstractButton* b = RadioGroup(w)->button(v.asInt32()))
                b->setChecked(true);
            break;
    }
}

// Reads the control as it stands now. An unknown name gives NULL, as some empty fields do; has()
// tells the two apart.
db::Value FieldBinder::value(const std::string& name) const {
    const std::string* k = key(name);
    if (!k)
        return {};
    QWidget* w = controls_.at(*k);
    const CardField& f = fields_.at(*k);
    switch (f.kind) {
        case FieldKind::Text: {
            const std::string t = static_cast<QLineEdit*>(w)->text().toStdString();
            // The text is not trimmed: a single space is stored as typed even with nullWhenEmpty.
            return t.empty() && f.nullWhenEmpty ? db::Value() : db::Value(t);
        }
        case FieldKind::Password:
            return db::Value(static_cast<QLineEdit*>(w)->text().toStdString());
        case FieldKind::Mask: {
            // A mask edit with nothing typed holds only the mask's literals.
            auto* e = static_cast<QLineEdit*>(w);
            QString typed = e->text();
            typed.remove(QLatin1Char('_'));
            return db::Value(typed.trimmed().isEmpty() ? std::string() : e->text().toStdString());
        }
        case FieldKind::Memo:
            return db::Value(static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString());
        case FieldKind::Check:
            return db::Value(static_cast<QCheckBox*>(w)->isChecked());
        case FieldKind::Whole:
            // trunc cuts toward zero: "2,9" gives 2 and "-2,9" gives -2.
            return db::Value(
                static_cast<long long>(std::trunc(ParseNumber(static_cast<QLineEdit*>(w)->text()))));
        case FieldKind::Number:
            return db::Value(ParseNumber(static_cast<QLineEdit*>(w)->text()));
        case FieldKind::Money: {
            QString t = static_cast<QLineEdit*>(w)->text().trimmed();
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            t.remove(QLatin1Char(' '));
            // The cleaning matches ParseNumber, but the text itself goes to asCurrency, with no
            // double made here in between: "1 234,56" is passed on as 1234.56.
            return db::Value(db::Value(t.isEmpty() ? std::string("0") : t.toStdString()).asCurrency());
        }
        case FieldKind::Time: {
            const QTime t = static_cast<QTimeEdit*>(w)->time();
            return db::Value(TimeOfDay(t.hour(), t.minute(), t.second()));
        }
        case FieldKind::Date: {
            const QString t = static_cast<QLineEdit*>(w)->text().trimmed();
            if (t.isEmpty())
                return {};
            // The text is tried with a time first and then as a bare date, so 03.05.2024 means
            // midnight of that day. Text that fits neither form gives NULL, the same as an empty
            // field.
            QDateTime d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm"));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(t, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
            if (!d.isValid())
                return {};
            return db::Value(db::DateTime::FromCivil(d.date().year(), d.date().month(), d.date().day(),
                                                     d.time().hour(), d.time().minute(), d.time().second()));
        }
        case FieldKind::Lookup: {
            auto* c = static_cast<QComboBox*>(w);
            if (f.zeroIsNone)
                return ChosenKey(c);
            // The box shows its empty item while a zero is held, and that item would read as NULL,
            // so the flag has to be asked first.
            auto it = heldZero_.find(*k);
            if (it != heldZero_.end() && it->second)
                return db::Value(0);
            return c->currentData().isValid() ? db::Value(c->currentData().toLongLong()) : db::Value();
        }
        case FieldKind::Index:
            return db::Value(static_cast<QComboBox*>(w)->currentIndex());
        case FieldKind::Color:
            return db::Value(static_cast<ColorField*>(w)->number);
        case FieldKind::Spin:
            return db::Value(static_cast<QSpinBox*>(w)->value());
        case FieldKind::Real:
            return db::Value(static_cast<QDoubleSpinBox*>(w)->value());
        case FieldKind::SpinMoney:
            return db::Value(db::Currency::FromDouble(static_cast<QDoubleSpinBox*>(w)->value()));
        case FieldKind::Day: {
            const db::Value d = DateOf(static_cast<QDateEdit*>(w));
            // emptyValue is itself NULL unless the field sets it, so a blank day is saved as NULL
            // by default.
            return d.isNull() ? f.emptyValue : d;
        }
        case FieldKind::Radio:
            // checkedId() is -1 when no button is checked, for instance with an empty items list;
            // the result is then 0.
            return db::Value(std::max(0, RadioGroup(w)->checkedId()));
    }
    return {};
}

void FieldBinder::bind(db::Call& call, const std::vector<std::string>& names) const {
    for (const std::string& n : names.empty() ? order_ : names) {
        const CardField* f = field(n);
        // A name that no field has still sets its "@" parameter, with the NULL that value() gives
        // for it.
        call.set(f && !f->param.empty() ? f->param : "@" + n, value(n));
    }
}

// Works by disabling the controls, apart from the read-only flag that lock() sets, so turning it
// off again leaves a locked field locked.
void FieldBinder::setReadOnly(bool on) {
    for (auto& [name, w] : controls_) w->setEnabled(!on);
}

// Applies to the kinds shown in a QLineEdit and ignores the rest. The text at the moment of the
// call is the one kept, and a later setValue replaces it.
void FieldBinder::lock(const std::string& name, const QString& why) {
    const std::string* k = key(name);
    auto* e = k ? qobject_cast<QLineEdit*>(controls_.at(*k)) : nullptr;
    if (!e)
        return;
    e->setReadOnly(true);
    e->setToolTip(why);
    e->setAccessibleDescription(why);
    // A second lock() renews only the text and the reason; connecting again would run the handler
    // twice for each change.
    const bool watched = locked_.count(*k) != 0;
    locked_[*k] = e->text();
    if (watched)
        return;
    // If the card filled in "Main" and something else writes "X", filling_ is false and the texts
    // differ, so "Main" goes back. The blocker keeps that correction from being signalled as
    // another change. The handler uses the binder, so the binder must live as long as the edit can
    // signal.
    QObject::connect(e, &QLineEdit::textChanged, e, [this, e, name = *k](const QString& text) {
        QString& kept = locked_[name];
        if (filling_) {
            kept = text;
        } else if (text != kept) {
            const QSignalBlocker quiet(e);
            e->setText(kept);
        }
    });
}

// ---- shared pieces of hand-made cards ----

QDateEdit* BlankableDateEdit(QWidget* parent) {
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    // Qt shows the special text only at the minimum date, so the minimum doubles as "no date";
    // SetDate and DateOf compare with it. The special text is a space because an empty one would
    // switch the feature off and show the date.
    e->setMinimumDate(QDate(1899, 12, 30));
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(e->minimumDate());
    return e;
}

// The time of day is dropped: 2024-05-03 14:30 shows as 03.05.2024, and DateOf gives back midnight
// of that day.
void SetDate(QDateEdit* edit, const db::Value& v) {
    if (v.isNull() || v.asDateTime().secs == 0) {
        edit->setDate(edit->minimumDate());
        return;
    }
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    edit->setDate(QDate(y, mo, d));
}

db::Value DateOf(const QDateEdit* edit) {
    if (edit->date() == edit->minimumDate())
        return {};
    const QDate d = edit->date();
    return db::Value(db::DateTime::FromCivil(d.year(), d.month(), d.day()));
}

void FillChoice(QComboBox* box, const db::Recordset& rows, const char* keyColumn, const char* textColumn,
                bool emptyItem) {
    box->clear();
    if (emptyItem)
        box->addItem(QString(), QVariant());
    // If either column is missing, no rows are added and the box holds at most its empty item.
    const int k = rows.columnIndex(keyColumn), t = rows.columnIndex(textColumn);
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rows.recordCount(); ++r)
        box->addItem(QString::fromStdString(rows.row(r)[static_cast<std::size_t>(t)].asText()),
                     QVariant::fromValue<qlonglong>(rows.row(r)[static_cast<std::size_t>(k)].asInt()));
    // Qt chooses the first item added by itself; without an empty item the choice is taken back,
    // so that a real key is not chosen unasked.
    box->setCurrentIndex(emptyItem ? 0 : -1);
}

void SelectKey(QComboBox* box, const db::Value& key) {
    if (key.isNull() || key.asInt() == 0) {
        // Item 0 counts as the empty one only when its data is invalid. In a box filled without it
        // nothing is chosen, rather than the first real key.
        box->setCurrentIndex(box->count() > 0 && !box->itemData(0).isValid() ? 0 : -1);
        return;
    }
    // A key that is not in the box gives -1, so nothing is chosen and ChosenKey reads NULL.
    box->setCurrentIndex(box->findData(QVariant::fromValue<qlonglong>(key.asInt())));
}

db::Value ChosenKey(const QComboBox* box) {
    const QVariant v = box->currentData();
    return v.isValid() && v.toLongLong() != 0 ? db::Value(v.toLongLong()) : db::Value();
}

// ---- the card ----

void FieldCard::addFields(const std::vector<CardField>& fields) {
    // The fields are built one at a time since each may name another tab. On a tab already split
    // by twoColumns, new fields join the left column.
    for (const CardField& f : fields)
        binder_.build(f.page.isEmpty() ? static_cast<QWidget*>(this) : page(f.page), form(f.page), {f});
}

QWidget* FieldCard::control(const std::string& name) const {
    return binder_.control(name);
}

void FieldCard::setLookup(const std::string& name, const db::Recordset& rows, const std::string& keyColumn,
                          const std::string& textColumn) {
    binder_.setLookup(name, rows, keyColumn, textColumn);
}

void FieldCard::setDefaults() {
    binder_.setDefaults();
}

void FieldCard::fillFrom(const db::Recordset& rows, std::size_t row) {
    binder_.fillFrom(rows, row);
}

void FieldCard::setValue(const std::string& name, const db::Value& v) {
    binder_.setValue(name, v);
}

db::Value FieldCard::value(const std::string& name) const {
    return binder_.value(name);
}

void FieldCard::bind(db::Call& call, const std::vector<std::string>& names) const {
    binder_.bind(call, names);
}

// The checks all run, without stopping at the first failure, so the user sees the problems
// together. The separator also follows the last one: complaints A and B give "A\r\nB\r\n".
QString FieldCard::complaints() const {
    QString all;
    for (const auto& check : checks) {
        const QString c = check();
        if (!c.isEmpty())
            all += c + separator;
    }
    return all;
}

void FieldCard::tryAccept() {
    const QString all = complaints();
    if (!all.isEmpty()) {
        UiService().message(this, complaintCaption, all, Ui::Warning, Ui::Ok);
        return;
    }
    // onAccept runs only after the checks pass. No message is shown here when it returns false, so
    // it has to tell the user why the card stays open. With none set, the card just closes.
    if (onAccept && !onAccept())
        return;
    accept();
}

namespace {

// Searches depth-first, as the form may lie inside boxes such as the ones twoColumns makes. Items
// that are widgets or spacers have no layout, and the null test ends the search there.
QFormLayout* FormOf(QLayout* in, QWidget* field) {
    if (!in)
        return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(in)) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(field, &row, &role);
        if (row >= 0)
            return form;
    }
    for (int i = 0; i < in->count(); ++i)
        if (QFormLayout* f = FormOf(in->itemAt(i)->layout(), field))
            return f;
    return nullptr;
}

}  // namespace

void PutBeside(QWidget* field, const std::vector<QWidget*>& buttons) {
    QFormLayout* form = nullptr;
    // Climbs from the field's parent until some ancestor's layout has a form with the field in a
    // row. A field outside such a row, or one already put beside buttons, is left where it is.
    for (QWidget* w = field->parentWidget(); w && !form; w = w->parentWidget())
        form = FormOf(w->layout(), field);
    if (!form)
        return;
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    // The cell must be emptied before setLayout below, because a form refuses to fill an occupied
    // one. Deleting the item leaves the field alive, ready for the new line.
    QLayoutItem* item = form->itemAt(row, role);
    form->removeItem(item);
    delete item;
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(field, 1);
    for (QWidget* b : buttons) line->addWidget(b);
    form->setLayout(row, role, line);
}

// Returns the key after a saved edit and -1 when the card is dismissed. A new row whose call gives
// back 0 returns 0, which still differs from a dismissal.
long long RunFieldCard(ListFrame& list, FieldCard& card, bool isNew, int insertCode, int updateCode,
                       const std::string& keyParam) {
    if (isNew)
        card.setDefaults();
    else
        card.fields().fillFrom(list);
    long long key = isNew ? 0 : list.currentKey();
    // The lambda refers to this function's locals, so it is valid only while exec() below is
    // running.
    card.onAccept = [&] {
        db::Call c(list.procedure);
        c.set("@R", isNew ? insertCode : updateCode);
        if (!isNew)
            c.set(keyParam, key);
        card.bind(c);
        // An output that is also the row's key carries the key in.
        c.out("@UniKey", c.has("@UniKey") ? c.get("@UniKey") : db::Value());
        // The row is written while the card is still open: a failed write returns false and the
        // user keeps what was typed.
        if (!list.write(c, false, false))
            return false;
        if (isNew)
            key = c.get("@UniKey").asInt();
        return true;
    };
    if (UiService().exec(card) != QDialog::Accepted)
        return -1;
    // The list is reloaded before locate(), since a new row is not in it until then.
    list.Refresh();
    if (key > 0)
        list.locate(key);
    return key;
}

}  // namespace dorvik::desktop
