/*
 * Keeps a set of declared fields with a Qt editor for each, and moves values between those
 * editors, list rows and database values. build creates the widgets and must run first, since the
 * other calls find an editor through the declarations it stored. fill goes through set for each
 * field, while text and number go through get, so the rules for nulls and types sit in those two
 * methods.
 */
#include "desktop/geography/geo_fields.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "desktop/core/data/list_frame.h"
#include "platform/db/db.h"

namespace dorvik::desktop {

// May be called more than once to spread one table over several forms, as new fields are appended.
// Names must stay unique across the calls: a repeated one would replace the first editor in the
// map while decl still finds the first declaration.
void FieldTable::build(QWidget* owner, QFormLayout* form, std::vector<FieldDecl> fields) {
    for (const FieldDecl& f : fields) {
        QWidget* w = nullptr;
        switch (f.kind) {
            case GeoFieldKind::Text: {
                auto* e = new QLineEdit(owner);
                if (f.maxLength > 0) e->setMaxLength(f.maxLength);
                w = e;
                break;
            }
            case GeoFieldKind::Int: {
                auto* e = new QSpinBox(owner);
                e->setRange(0, 2147483647);
                w = e;
                break;
            }
            case GeoFieldKind::Real:
            case GeoFieldKind::Money: {
                auto* e = new QDoubleSpinBox(owner);
                // The spin box rounds each value it is given to this precision, so 0.9731234567
                // put into a six-digit field comes back as 0.973123.
                e->setDecimals(f.kind == GeoFieldKind::Money ? 2 : f.decimals);
                e->setRange(-1e9, 1e9);
                // A point types as the decimal separator whatever the locale.
                e->setLocale(QLocale::c());
                w = e;
                break;
            }
            case GeoFieldKind::Pick: {
                auto* e = new QComboBox(owner);
                e->addItem(QString(), QVariant());
                w = e;
                break;
            }
        }
        w->setObjectName(QString::fromStdString(f.name));
        form->addRow(f.caption, w);
        editors_[f.name] = w;
        fields_.push_back(f);
    }
}

const FieldDecl* FieldTable::decl(const std::string& name) const {
    for (const FieldDecl& f : fields_)
        if (db::SameName(f.name, name)) return &f;
    return nullptr;
}

QWidget* FieldTable::editor(const std::string& name) const {
    const FieldDecl* d = decl(name);
    // The map is keyed by the declared spelling, so the lookup uses d->name and not the name asked
    // for, which db::SameName may match in another form.
    return d ? editors_.at(d->name) : nullptr;
}

void FieldTable::setChoices(const std::string& name, const std::vector<std::pair<long long, QString>>& choices) {
    auto* c = qobject_cast<QComboBox*>(editor(name));
    if (!c) return;
    c->clear();
    c->addItem(QString(), QVariant());
    for (const auto& [key, caption] : choices) c->addItem(caption, QVariant::fromValue(key));
}

// Picks the setter by the widget's class; an unknown name matches none and is ignored. In a pick
// list a null selects the empty entry, and so does a key without an entry: findData returns -1 and
// max lifts it to 0. The choices therefore have to be loaded before the value is set.
void FieldTable::set(const std::string& name, const db::Value& v) {
    QWidget* w = editor(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(QString::fromStdString(v.asText()));
    else if (auto* e = qobject_cast<QSpinBox*>(w)) e->setValue(static_cast<int>(v.asInt()));
    else if (auto* e = qobject_cast<QDoubleSpinBox*>(w)) e->setValue(v.asDouble());
    else if (auto* e = qobject_cast<QComboBox*>(w)) e->setCurrentIndex(v.isNull() ? 0 : std::max(0, e->findData(QVariant::fromValue(static_cast<long long>(v.asInt())))));
}

db::Value FieldTable::get(const std::string& name) const {
    const FieldDecl* d = decl(name);
    if (!d) return {};
    QWidget* w = editors_.at(d->name);
    switch (d->kind) {
        case GeoFieldKind::Text: return db::Value(qobject_cast<QLineEdit*>(w)->text().toStdString());
        case GeoFieldKind::Int: return db::Value(qobject_cast<QSpinBox*>(w)->value());
        case GeoFieldKind::Real: return db::Value(qobject_cast<QDoubleSpinBox*>(w)->value());
        case GeoFieldKind::Money: return db::Value(db::Currency::FromDouble(qobject_cast<QDoubleSpinBox*>(w)->value()));
        case GeoFieldKind::Pick: {
            // The empty entry holds an invalid QVariant, which is read back as a null value rather
            // than as key 0.
            const QVariant key = qobject_cast<QComboBox*>(w)->currentData();
            return key.isValid() ? db::Value(key.toLongLong()) : db::Value();
        }
    }
    return {};
}

QString FieldTable::text(const std::string& name) const { return QString::fromStdString(get(name).asText()); }

double FieldTable::number(const std::string& name) const { return get(name).asDouble(); }

void FieldTable::fill(const ListFrame& list) {
    for (const FieldDecl& f : fields_) set(f.name, list.currentValue(f.name));
}

void FieldTable::setReadOnly(bool on) {
    for (auto& [name, w] : editors_) w->setEnabled(!on);
}

}  // namespace dorvik::desktop
