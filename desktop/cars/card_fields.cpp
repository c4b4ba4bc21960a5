/*
 * Binds a card's editors to database columns and call parameters through one table, fields_. The
 * factory methods create an editor and record it with its kind; fill then walks the table to show
 * a row, and write walks it again to set the parameters of a save call. The items of a choice must
 * be loaded with fillChoice before fill runs, because a choice is selected by looking its key up
 * among them. The table keeps plain pointers, so the editors must outlive its use.
 */
#include "desktop/cars/card_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

namespace dorvik::desktop {

namespace {

// Stands for an unset date: it is the editor's minimum, shown as a blank, and write turns it into
// NULL.
const QDate kUnset(1900, 1, 1);

QDate ToQDate(const db::DateTime& d) {
    int y, m, dd, h, mi, s;
    d.ToCivil(y, m, dd, h, mi, s);
    return QDate(y, m, dd);
}

}  // namespace

QLineEdit* CardFields::text(const std::string& column, const std::string& param, int maxLength, bool nullWhenEmpty) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromStdString(column));
    // A limit of 0 or less keeps Qt's own. QLineEdit also cuts longer text set by fill.
    if (maxLength > 0) e->setMaxLength(maxLength);
    fields_.push_back({column, param, Text, e, nullWhenEmpty});
    return e;
}

QSpinBox* CardFields::number(const std::string& column, const std::string& param, int min, int max) {
    auto* e = new QSpinBox;
    e->setObjectName(QString::fromStdString(column));
    // QSpinBox clamps what fill sets: with the default minimum of 0, a stored -5 shows as 0 and is
    // saved as 0.
    e->setRange(min, max);
    e->setGroupSeparatorShown(true);
    fields_.push_back({column, param, Number, e});
    return e;
}

QCheckBox* CardFields::check(const std::string& column, const std::string& param, const QString& caption) {
    auto* e = new QCheckBox(caption);
    e->setObjectName(QString::fromStdString(column));
    fields_.push_back({column, param, Check, e});
    return e;
}

QDateEdit* CardFields::date(const std::string& column, const std::string& param) {
    auto* e = new QDateEdit;
    e->setObjectName(QString::fromStdString(column));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(kUnset);
    // Qt shows this text in place of the minimum date, hence a blank for kUnset.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(kUnset);
    fields_.push_back({column, param, Date, e});
    return e;
}

QTimeEdit* CardFields::time(const std::string& column, const std::string& param) {
    auto* e = new QTimeEdit;
    e->setObjectName(QString::fromStdString(column));
    e->setDisplayFormat(QStringLiteral("hh:mm"));
    e->setTime(QTime(0, 0));
    fields_.push_back({column, param, Time, e});
    return e;
}

QComboBox* CardFields::pick(const std::string& column, const std::string& param) {
    auto* e = new QComboBox;
    e->setObjectName(QString::fromStdString(column));
    fields_.push_back({column, param, Pick, e});
    return e;
}

void CardFields::fillChoice(QComboBox* box, const db::Recordset& rows, const char* keyColumn, const char* textColumn,
                            bool emptyItem) {
    box->clear();
    if (emptyItem) box->addItem(QString(), QVariant());
    const int k = rows.columnIndex(keyColumn), t = rows.columnIndex(textColumn);
    // If either column is missing from the rows, no items are added.
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rows.recordCount(); ++r)
        box->addItem(QString::fromStdString(rows.row(r).at(static_cast<std::size_t>(t)).asText()),
                     QVariant::fromValue<qlonglong>(rows.row(r).at(static_cast<std::size_t>(k)).asInt()));
    box->setCurrentIndex(emptyItem ? 0 : -1);
}

void CardFields::selectKey(QComboBox* box, const db::Value& key) {
    // NULL and 0 both mean no choice: the empty first item if the box has one, otherwise no
    // selection.
    if (key.isNull() || key.asInt() == 0) {
        box->setCurrentIndex(box->findData(QVariant()) >= 0 && box->count() > 0 && !box->itemData(0).isValid() ? 0 : -1);
        return;
    }
    // The key is wrapped as qlonglong just as fillChoice stores it. A key that is not listed gives
    // -1, which chosenKey reads as NULL.
    box->setCurrentIndex(box->findData(QVariant::fromValue<qlonglong>(key.asInt())));
}

db::Value CardFields::chosenKey(const QComboBox* box) {
    const QVariant v = box->currentData();
    return v.isValid() && v.toLongLong() != 0 ? db::Value(v.toLongLong()) : db::Value();
}

void CardFields::fill(const db::Recordset& row) {
    for (const Field& f : fields_) {
        // An empty recordset acts as a row of NULLs: dates go blank, times go to 00:00 and choices
        // are cleared.
        const db::Value v = row.empty() ? db::Value() : row.value(f.column);
        switch (f.kind) {
            case Text: static_cast<QLineEdit*>(f.editor)->setText(QString::fromStdString(v.asText())); break;
            case Number: static_cast<QSpinBox*>(f.editor)->setValue(v.asInt32()); break;
            case Check: static_cast<QCheckBox*>(f.editor)->setChecked(v.asBool()); break;
            case Date: static_cast<QDateEdit*>(f.editor)->setDate(v.isNull() ? kUnset : ToQDate(v.asDateTime())); break;
            case Time: {
                // The second modulo keeps the time of day positive for moments before zero: -3600
                // gives 82800, shown as 23:00.
                const std::int64_t s = v.isNull() ? 0 : (v.asDateTime().secs % 86400 + 86400) % 86400;
                static_cast<QTimeEdit*>(f.editor)->setTime(QTime(static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60)));
                break;
            }
            case Pick: selectKey(static_cast<QComboBox*>(f.editor), v); break;
        }
    }
}

void CardFields::write(db::Call& call) const {
    for (const Field& f : fields_) {
        switch (f.kind) {
            case Text: {
                const std::string t = static_cast<QLineEdit*>(f.editor)->text().toStdString();
                // An emptied edit is saved as NULL or as an empty text, as the field was declared.
                call.set(f.param, t.empty() && f.nullWhenEmpty ? db::Value() : db::Value(t));
                break;
            }
            case Number: call.set(f.param, static_cast<QSpinBox*>(f.editor)->value()); break;
            case Check: call.set(f.param, static_cast<QCheckBox*>(f.editor)->isChecked()); break;
            case Date: {
                const QDate d = static_cast<QDateEdit*>(f.editor)->date();
                call.set(f.param, d <= kUnset ? db::Value() : db::Value(db::DateTime::FromCivil(d.year(), d.month(), d.day())));
                break;
            }
            case Time: {
                const QTime t = static_cast<QTimeEdit*>(f.editor)->time();
                // The date part is a fixed filler; fill drops it again with its modulo by 86400.
                call.set(f.param, db::Value(db::DateTime::FromCivil(2000, 1, 1, t.hour(), t.minute())));
                break;
            }
            case Pick: call.set(f.param, chosenKey(static_cast<QComboBox*>(f.editor))); break;
        }
    }
}
}  // namespace dorvik::desktop
