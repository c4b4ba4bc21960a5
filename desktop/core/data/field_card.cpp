/*
 * Builds an edit dialog from a list of field descriptions and moves values between its controls
 * and the database. addFields creates one control per field on the header form or a named tab;
 * setLookup then fills the choice lists, setDefaults or fillFrom loads values, and bind turns the
 * controls back into call parameters. The field's kind decides the control class, so setValue and
 * value cast by kind and must change together with addFields. OK runs the checks and then onAccept
 * before the dialog closes.
 */
#include "desktop/core/data/field_card.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "desktop/core/data/formats.h"
#include "desktop/core/data/ui.h"

namespace dorvik::desktop {

// The day is the zero day of OLE dates, so the value carries a bare time with no day part.
db::DateTime TimeOfDay(int hour, int minute, int second) { return db::DateTime::FromCivil(1899, 12, 30, hour, minute, second); }

db::DateTime JoinDateTime(const db::DateTime& date, const db::DateTime& time) {
    int y, mo, d, h, mi, s, y2, mo2, d2;
    date.ToCivil(y, mo, d, h, mi, s);
    // Overwrites the hour, minute and second read from the date, while the day goes to separate
    // variables that are dropped. A date stamped 09:15 joined with a time of 14:30 keeps its day
    // and gets 14:30.
    time.ToCivil(y2, mo2, d2, h, mi, s);
    return db::DateTime::FromCivil(y, mo, d, h, mi, s);
}

namespace {

// Numbers are typed with a point or a comma, whatever the locale.
double ParseNumber(const QString& text) {
    // "1 250,5" becomes "1250.5" and reads as 1250.5. Empty text and text that is no number both
    // give 0, so "1,250.5", which turns into "1.250.5", is 0 as well.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    return t.isEmpty() ? 0.0 : t.toDouble();
}

QString NumberText(const db::Value& v, FieldKind kind) {
    // Null is shown as 0, so a null number that is loaded and saved untouched comes back as 0 and
    // not as null.
    if (v.isNull()) return QStringLiteral("0");
    if (kind == FieldKind::Money) return QString::fromStdString(v.asCurrency().ToString());
    // Integers skip the double, whose 15 significant digits would show 1234567890123456 as
    // 1.23456789012346e+15.
    if (kind == FieldKind::Whole && v.type() == db::Type::Int) return QString::number(v.asInt());
    return QString::number(v.asDouble(), 'g', 15);
}

// A colour swatch with a button that opens the colour dialog. The number is the field's value and
// the swatch merely shows it, so changes go through set, which keeps the two in step.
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
            // A cancelled dialog leaves the number as it was.
            if (UiService().exec(d) == QDialog::Accepted) set(ColorToNumber(d.selectedColor()));
        });
    }
    void set(int n) {
        number = n;
        swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(ColorFromNumber(n).name()));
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
    // The object names are what okButton and cancelButton search by, so the captions can change
    // freely but the names cannot.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("Cancel"));
    main_->addWidget(buttons);
    // OK leads to tryAccept and not straight to accept, which lets a failed check keep the card
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &FieldCard::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QLabel* FieldCard::setHeading(const QString& text) {
    // Created on first use and placed above the header form, so a card without a heading has no
    // empty line. Later calls just replace the text.
    if (!heading_) {
        heading_ = new QLabel(this);
        heading_->setObjectName(QStringLiteral("Heading"));
        heading_->setStyleSheet(QStringLiteral("font-weight: bold;"));
        main_->insertWidget(0, heading_);
    }
    heading_->setText(text);
    return heading_;
}

QPushButton* FieldCard::okButton() const { return buttons->findChild<QPushButton*>(QStringLiteral("OK")); }
QPushButton* FieldCard::cancelButton() const { return buttons->findChild<QPushButton*>(QStringLiteral("Cancel")); }

// Finds the tab by its caption or creates it, so fields that name the same page share one tab and
// tabs appear in the order they are first asked for.
QWidget* FieldCard::page(const QString& caption) {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i) == caption) return tabs_->widget(i);
    auto* w = new QWidget(tabs_);
    w->setObjectName(caption);
    auto* v = new QVBoxLayout(w);
    // The form must stay the first item of the page's layout, because form() fetches it by index
    // 0. The stretch below it keeps the rows at the top.
    v->addLayout(new QFormLayout);
    v->addStretch();
    tabs_->addTab(w, caption);
    return w;
}

QFormLayout* FieldCard::form(const QString& caption) {
    if (caption.isEmpty()) return header_;
    return qobject_cast<QFormLayout*>(page(caption)->layout()->itemAt(0)->layout());
}

void FieldCard::addFields(const std::vector<CardField>& fields) {
    for (const CardField& f : fields) {
        // For a named page this call already creates the tab, and page() on the next line finds
        // the same one.
        QFormLayout* form = this->form(f.page);
        QWidget* parent = f.page.isEmpty() ? static_cast<QWidget*>(this) : page(f.page);
        QWidget* w = nullptr;
        switch (f.kind) {
            case FieldKind::Text: {
                auto* e = new QLineEdit(parent);
                if (f.maxLength > 0) e->setMaxLength(f.maxLength);
                w = e;
                break;
            }
            case FieldKind::Memo: w = new QPlainTextEdit(parent); break;
            case FieldKind::Check: w = new QCheckBox(f.caption, parent); break;
            case FieldKind::Whole:
            case FieldKind::Number:
            case FieldKind::Money: {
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
                auto* c = new QComboBox(parent);
                // The first entry is blank and has no key: it stands for no choice and reads back
                // as null.
                c->addItem(QString(), QVariant());
                // The activated signal comes from the user's choice and not from setCurrentIndex,
                // so loading a value does not clear the mark set in setValue. The name is captured
                // by copy because the field description may be gone by then.
                connect(c, &QComboBox::activated, this, [this, name = f.name] { heldZero_[name] = false; });
                w = c;
                break;
            }
            case FieldKind::Index: {
                auto* c = new QComboBox(parent);
                c->addItems(f.items);
                // Nothing is chosen at first; without this the combo box would show its first item
                // as if it had been picked.
                c->setCurrentIndex(-1);
                w = c;
                break;
            }
            case FieldKind::Color: w = new ColorField(parent); break;
        }
        w->setObjectName(QString::fromStdString(f.name));
        // A check box carries its caption itself, so its row gets no separate label.
        if (f.kind == FieldKind::Check)
            form->addRow(w);
        else
            form->addRow(f.caption, w);
        fields_[f.name] = f;
        controls_[f.name] = w;
        order_.push_back(f.name);
    }
}

QWidget* FieldCard::control(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

void FieldCard::setLookup(const std::string& name, const db::Recordset& rows, const std::string& keyColumn,
                          const std::string& textColumn) {
    auto* c = qobject_cast<QComboBox*>(control(name));
    if (!c) return;
    // Refilling keeps the current choice if its key is among the new rows, otherwise the blank
    // entry is selected. Fill the list before loading values: a key set earlier has no entry to
    // match, shows blank and is lost.
    const QVariant keep = c->currentData();
    c->clear();
    c->addItem(QString(), QVariant());
    const int k = rows.columnIndex(keyColumn), t = rows.columnIndex(textColumn);
    // If either column is missing the loop does not run, and the list holds just the blank entry.
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rows.recordCount(); ++r)
        c->addItem(QString::fromStdString(rows.row(r)[static_cast<std::size_t>(t)].asText()),
                   QVariant::fromValue<qlonglong>(rows.row(r)[static_cast<std::size_t>(k)].asInt()));
    c->setCurrentIndex(std::max(0, c->findData(keep)));
}

void FieldCard::setDefaults() {
    for (const std::string& n : order_) setValue(n, fields_[n].defaultValue);
}

void FieldCard::fillFrom(const db::Recordset& rows, std::size_t row) {
    for (const std::string& n : order_) {
        const int c = rows.columnIndex(n);
        // A field with no column of its name keeps its present value, and a row past the end
        // leaves the whole card unchanged.
        if (c >= 0 && row < rows.recordCount()) setValue(n, rows.row(row)[static_cast<std::size_t>(c)]);
    }
}

void FieldCard::setValue(const std::string& name, const db::Value& v) {
    QWidget* w = control(name);
    if (!w) return;
    const FieldKind kind = fields_[name].kind;
    switch (kind) {
        case FieldKind::Text: static_cast<QLineEdit*>(w)->setText(QString::fromStdString(v.asText())); break;
        case FieldKind::Memo: static_cast<QPlainTextEdit*>(w)->setPlainText(QString::fromStdString(v.asText())); break;
        case FieldKind::Check: static_cast<QCheckBox*>(w)->setChecked(v.asBool()); break;
        case FieldKind::Whole:
        case FieldKind::Number:
        case FieldKind::Money: static_cast<QLineEdit*>(w)->setText(NumberText(v, kind)); break;
        case FieldKind::Time: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            // Null leaves the zeros in place and shows as 00:00, so it is saved as midnight and
            // not as null.
            if (!v.isNull()) v.asDateTime().ToCivil(y, mo, d, h, mi, s);
            static_cast<QTimeEdit*>(w)->setTime(QTime(h, mi, s));
            break;
        }
        case FieldKind::Date:
            static_cast<QLineEdit*>(w)->setText(v.isNull() ? QString() : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")));
            break;
        case FieldKind::Lookup: {
            auto* c = static_cast<QComboBox*>(w);
            const int i = v.isNull() ? 0 : c->findData(QVariant::fromValue<qlonglong>(v.asInt()));
            c->setCurrentIndex(std::max(0, i));
            // Remembers a stored 0 that has no entry in the list. The box shows blank, yet value()
            // must return 0 and not null. With keys 1 and 2 listed, 0 sets the mark, while an
            // unlisted 7 does not and reads back as null.
            heldZero_[name] = !v.isNull() && v.asInt() == 0 && i < 0;
            break;
        }
        case FieldKind::Index: static_cast<QComboBox*>(w)->setCurrentIndex(v.isNull() ? -1 : v.asInt32()); break;
        case FieldKind::Color: static_cast<ColorField*>(w)->set(v.asInt32()); break;
    }
}

db::Value FieldCard::value(const std::string& name) const {
    QWidget* w = control(name);
    // An unknown name yields a null value, just as setValue ignores it, so a misspelt field raises
    // no error.
    if (!w) return {};
    const FieldKind kind = fields_.at(name).kind;
    switch (kind) {
        case FieldKind::Text: return db::Value(static_cast<QLineEdit*>(w)->text().toStdString());
        case FieldKind::Memo: return db::Value(static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString());
        case FieldKind::Check: return db::Value(static_cast<QCheckBox*>(w)->isChecked());
        case FieldKind::Whole:
            // The fraction is cut off and not rounded: "2,7" gives 2 and "-2,7" gives -2.
            return db::Value(static_cast<long long>(std::trunc(ParseNumber(static_cast<QLineEdit*>(w)->text()))));
        case FieldKind::Number: return db::Value(ParseNumber(static_cast<QLineEdit*>(w)->text()));
        case FieldKind::Money: {
            // Repeats the cleaning of ParseNumber but hands the text itself to the currency
            // conversion, so the amount does not pass through a double here. Empty text counts as
            // 0.
            QString t = static_cast<QLineEdit*>(w)->text().trimmed();
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            t.remove(QLatin1Char(' '));
            return db::Value(db::Value(t.isEmpty() ? std::string("0") : t.toStdString()).asCurrency());
        }
        case FieldKind::Time: {
            const QTime t = static_cast<QTimeEdit*>(w)->time();
            return db::Value(TimeOfDay(t.hour(), t.minute(), t.second()));
        }
        case FieldKind::Date: {
            const QString t = static_cast<QLineEdit*>(w)->text().trimmed();
            if (t.isEmpty()) return {};
            QDateTime d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm"));
            // A day typed without a time is taken as midnight. Text that fits neither form gives
            // null, the same as an empty field, so a card that must tell them apart needs its own
            // check.
            if (!d.isValid()) d = QDateTime(QDate::fromString(t, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
            if (!d.isValid()) return {};
            return db::Value(db::DateTime::FromCivil(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                                     d.time().minute(), d.time().second()));
        }
        case FieldKind::Lookup: {
            auto* c = static_cast<QComboBox*>(w);
            auto it = heldZero_.find(name);
            // Tested before the combo box, whose blank entry would otherwise turn the stored 0
            // into null.
            if (it != heldZero_.end() && it->second) return db::Value(0);
            return c->currentData().isValid() ? db::Value(c->currentData().toLongLong()) : db::Value();
        }
        // With nothing chosen this is -1, not null.
        case FieldKind::Index: return db::Value(static_cast<QComboBox*>(w)->currentIndex());
        case FieldKind::Color: return db::Value(static_cast<ColorField*>(w)->number);
    }
    return {};
}

void FieldCard::bind(db::Call& call, const std::vector<std::string>& names) const {
    // An empty list of names means the whole card. Each parameter is the field's name with @ in
    // front, so field names must match those the called procedure expects.
    for (const std::string& n : names.empty() ? order_ : names) call.set("@" + n, value(n));
}

QString FieldCard::complaints() const {
    QString all;
    // Every check runs, so the user sees all complaints at once. An empty string from a check
    // means it has none.
    for (const auto& check : checks) {
        const QString c = check();
        if (!c.isEmpty()) all += c + separator;
    }
    return all;
}

void FieldCard::tryAccept() {
    const QString all = complaints();
    if (!all.isEmpty()) {
        UiService().message(this, complaintCaption, all, Ui::Warning, Ui::Ok);
        return;
    }
    // Runs once the checks have passed, and returning false keeps the card open with its contents.
    // Without a handler the card simply closes as accepted.
    if (onAccept && !onAccept()) return;
    accept();
}

}  // namespace dorvik::desktop
