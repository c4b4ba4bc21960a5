/*
 * Rebuilds a row of a card's form so that buttons or a label stand to the right of its field. The
 * form holding the field is looked up by field name, the row is lifted out with its widgets alive,
 * and the field goes back at the same position inside a container shared with the extras. After
 * that the form holds the container and not the field, so a second pass over the same field would
 * no longer find its row.
 */
#include "desktop/tariffs/tariff_layout.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "desktop/core/data/formats.h"
#include "desktop/core/settings/server_settings.h"

namespace dorvik::desktop {

QWidget* TakeRow(QFormLayout* form, QWidget* field, int* at) {
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    Q_ASSERT(row >= 0 && role == QFormLayout::FieldRole);
    const QFormLayout::TakeRowResult taken = form->takeRow(row);
    QWidget* label = taken.labelItem ? taken.labelItem->widget() : nullptr;
    // The layout items belong to the caller once the row is taken; deleting them leaves the
    // caption and the field widgets alive.
    delete taken.labelItem;
    delete taken.fieldItem;
    if (at)
        *at = row;
    return label;
}

namespace {
// Sets `widgets` on the row of a form's `field`, to its right, the field taking the room left.
void Beside(QFormLayout* form, QWidget* field, const std::vector<QWidget*>& widgets) {
    int row = -1;
    QWidget* label = TakeRow(form, field, &row);
    auto* line = new QWidget(field->parentWidget());
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    // Adding the field makes `line` its parent, and stretch 1 gives it the width the extras leave.
    h->addWidget(field, 1);
    for (QWidget* w : widgets) {
        w->setParent(line);
        h->addWidget(w);
    }
    form->insertRow(row, label, line);
}
}  // namespace

void ButtonsBeside(QFormLayout* form, QWidget* field, std::initializer_list<QPushButton*> buttons) {
    // A caption 10 pixels wide gives a button of 34.
    for (QPushButton* b : buttons) b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    Beside(form, field, std::vector<QWidget*>(buttons.begin(), buttons.end()));
}

// Searches the layouts at any depth below the card; null when none holds the field directly.
QFormLayout* FormOf(FieldCard& card, const std::string& name) {
    QWidget* field = card.control(name);
    for (QFormLayout* f : card.findChildren<QFormLayout*>()) {
        int row = -1;
        QFormLayout::ItemRole role;
        f->getWidgetPosition(field, &row, &role);
        if (row >= 0)
            return f;
    }
    return nullptr;
}

QLabel* CurrencyBeside(FieldCard& card, const std::string& name) {
    // Created without a parent; Beside hands it to the row's container, which then owns it.
    auto* currency = new QLabel(QString::fromStdString(Server().NationalCurrencyStr));
    currency->setObjectName(QString::fromStdString(name) + QStringLiteral("Currency"));
    Beside(FormOf(card, name), card.control(name), {currency});
    return currency;
}

void PickAndClear(FieldCard& card, const std::string& name,
                  const std::function<std::int32_t(std::int32_t)>& pick, bool keepOnEmpty,
                  const db::Value& cleared) {
    auto* dots = new QPushButton(QStringLiteral("..."), &card);
    auto* clear = new QPushButton(QStringLiteral("X"), &card);
    const QString id = QString::fromStdString(name);
    dots->setObjectName(QStringLiteral("Pick") + id);
    clear->setObjectName(QStringLiteral("Clear") + id);
    ButtonsBeside(FormOf(card, name), card.control(name), {dots, clear});
    // `name` and `pick` are copied because clicks come after this function has returned; `card` is
    // also the connection's context, so the connection ends with it.
    QObject::connect(dots, &QPushButton::clicked, &card, [&card, name, pick, keepOnEmpty] {
        const db::Value cur = card.value(name);
        const std::int32_t key = pick(cur.isNull() ? 0 : cur.asInt32());
        // With key 7 chosen and 0 picked, `keepOnEmpty` leaves 7; without it the field is set to
        // 0.
        if (key != 0 || !keepOnEmpty)
            card.setValue(name, db::Value(key));
    });
    QObject::connect(clear, &QPushButton::clicked, &card,
                     [&card, name, cleared] { card.setValue(name, cleared); });
}

QLabel* AuditLine(FieldCard& card, const QString& caption, const char* objectName) {
    auto* l = new QLabel(&card);
    l->setObjectName(QString::fromLatin1(objectName));
    card.form(QString())->addRow(caption, l);
    return l;
}

QString WhenText(const db::Value& v) {
    return v.isNull() ? QString() : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn"));
}

}  // namespace dorvik::desktop
