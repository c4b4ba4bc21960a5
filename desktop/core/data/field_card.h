// Cards declared as a table of fields: each field names its column (and so its call
// parameter "@" + name), its kind, its caption and its tab; one binder fills the controls
// from a list row or from the defaults, reads them back as database values and sets the
// call parameters. The card's OK gathers its checks into one message and stays open.
#pragma once

#include <QDialog>
#include <QVariant>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/db/db.h"

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace dorvik::desktop {

enum class FieldKind {
    Text,    // a line edit
    Memo,    // a multi-line text
    Check,   // a check box: 0 or 1
    Whole,   // a number typed; its whole part is stored (2.9 -> 2)
    Number,  // a floating-point number
    Money,   // an amount with four decimals at most
    Time,    // a time of day ("HH:MM"), stored on the empty date 1899-12-30
    Date,    // a date and time; an empty date is NULL
    Lookup,  // a drop-down of keys from a list; no choice is NULL
    Index,   // a drop-down of fixed items: the item's index, -1 without a choice
    Color,   // a colour swatch with "Выбор цвета": blue * 65536 + green * 256 + red
};

struct CardField {
    std::string name;
    FieldKind kind;
    QString caption;
    QString page;                 // the tab, "" for the card's header
    db::Value defaultValue{};     // what a new row shows
    int maxLength = 0;            // texts
    QStringList items{};          // Index items
};

class FieldCard : public QDialog {
    Q_OBJECT
public:
    explicit FieldCard(const QString& caption, QWidget* parent = nullptr);

    // Builds the controls of the fields, each on its tab (tabs appear in first-use order).
    void addFields(const std::vector<CardField>& fields);
    // A tab of the card (made when missing) for a caller's own widgets.
    QWidget* page(const QString& caption);
    QFormLayout* form(const QString& caption);
    QTabWidget* tabs() const { return tabs_; }
    // A bold line above the fields ("Введите данные о ..."); made on first use.
    QLabel* setHeading(const QString& text);

    void setLookup(const std::string& name, const db::Recordset& rows, const std::string& keyColumn,
                   const std::string& textColumn);
    void setDefaults();
    // Every field whose column the row has.
    void fillFrom(const db::Recordset& rows, std::size_t row);
    void setValue(const std::string& name, const db::Value& v);
    db::Value value(const std::string& name) const;
    QWidget* control(const std::string& name) const;
    bool has(const std::string& name) const { return controls_.count(name) != 0; }
    // Sets "@" + name of each field (all fields when the list is empty), in that order.
    void bind(db::Call& call, const std::vector<std::string>& names = {}) const;

    // Each check gives its complaint or "" when it passes; the card joins the complaints
    // with `separator` and stays open when there is any.
    std::vector<std::function<QString()>> checks;
    QString separator = QStringLiteral("\r\n");
    QString complaintCaption = QStringLiteral("Ошибка");
    // The complaints OK would show now ("" when the card may close).
    QString complaints() const;
    // OK: the checks, then `onAccept` (false keeps the card open), then closes with OK.
    std::function<bool()> onAccept;
    QDialogButtonBox* buttons;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    void tryAccept();

private:
    QVBoxLayout* main_;
    QFormLayout* header_;
    QLabel* heading_ = nullptr;
    QTabWidget* tabs_;
    std::map<std::string, CardField> fields_;
    std::map<std::string, QWidget*> controls_;
    std::vector<std::string> order_;
    // A drop-down given 0 on opening that has no such key keeps giving 0 until changed.
    std::map<std::string, bool> heldZero_;
};

// The empty date of a time of day.
db::DateTime TimeOfDay(int hour, int minute, int second = 0);
// A date and a time of day as one value.
db::DateTime JoinDateTime(const db::DateTime& date, const db::DateTime& time);

}  // namespace dorvik::desktop
