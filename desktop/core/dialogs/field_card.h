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

#include "platform/db/datetime.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace dorvik::db {
class Call;
}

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
    // Kinds of cards laid out by hand around their fields:
    Spin,       // a whole number in a spin box between min and max (0 and 2147483647 unless set)
    Real,       // a floating-point number in a spin box with `decimals`, a point in any locale
    SpinMoney,  // an amount in a spin box with two decimals
    Day,        // a date without time whose lowest date stands for none: saved as `emptyValue`
    Password,   // a line edit that hides what is typed
    Mask,       // a line edit with `mask`; nothing typed but the mask's literals is ""
    Radio,      // a column of radio buttons of `items`: the checked one's index
};

struct CardField {
    std::string name;
    FieldKind kind;
    QString caption{};
    QString page{};              // the tab, "" for the card's header
    db::Value defaultValue{};    // what a new row shows
    int maxLength = 0;           // texts
    QStringList items{};         // Index and Radio items
    std::string param{};         // the call parameter when it is not "@" + name
    int decimals = 6;            // Real
    double min = 0, max = 0;     // Spin, Real, SpinMoney: the range when max > min
    bool nullWhenEmpty = false;  // Text: nothing typed is NULL
    bool zeroIsNone = false;     // Lookup: the key 0 shows no choice and is saved as NULL
    QString mask{};              // Mask
    db::Value emptyValue{};      // Day: what a blank date is saved as
};

class ListFrame;

// The binding of a table of fields to their controls, for a FieldCard and for any other
// card that lays its fields out itself: it makes the controls, fills them from a row or a
// list, reads them back as database values and sets the call parameters. Names compare as
// column names do (without regard to case).
class FieldBinder {
  public:
    // Makes a field's control (parented to `parent`, none for a caller's layout) and
    // binds it; the caller places it.
    QWidget* make(const CardField& f, QWidget* parent = nullptr);
    template <class W>
    W* make(const CardField& f, QWidget* parent = nullptr) {
        return static_cast<W*>(make(f, parent));
    }
    // Makes each field's control into a form: a check box alone on its row, the rest
    // after their caption.
    void build(QWidget* owner, QFormLayout* form, const std::vector<CardField>& fields);

    QWidget* control(const std::string& name) const;
    const CardField* field(const std::string& name) const;
    bool has(const std::string& name) const { return field(name) != nullptr; }
    const std::vector<std::string>& names() const { return order_; }

    // A drop-down's keys from rows, an empty first entry standing for none.
    void setLookup(const std::string& name, const db::Recordset& rows, const std::string& keyColumn,
                   const std::string& textColumn);
    void setChoices(const std::string& name, const std::vector<std::pair<long long, QString>>& choices);
    void setDefaults();
    // Every field whose column the row has.
    void fillFrom(const db::Recordset& rows, std::size_t row);
    // Every field from the rows' current row; off the rows, every field is cleared.
    void fillFromCurrent(const db::Recordset& rows);
    // Every field from the current row of a list (NULL where the list has no such column).
    void fillFrom(const ListFrame& list);
    void setValue(const std::string& name, const db::Value& v);
    db::Value value(const std::string& name) const;
    QString text(const std::string& name) const { return QString::fromStdString(value(name).asText()); }
    double number(const std::string& name) const { return value(name).asDouble(); }
    // Sets each field's parameter (all fields when the list is empty), in that order.
    void bind(db::Call& call, const std::vector<std::string>& names = {}) const;
    void setReadOnly(bool on);
    // A text field the card keeps as it filled it (a built-in row's name): read-only, saying
    // why in its hint and its accessible description; a text set from outside the card (an
    // assistive tool writes a read-only field as readily as any) goes back at once.
    void lock(const std::string& name, const QString& why);

  private:
    std::map<std::string, CardField> fields_;
    // Locked fields and the text the card gave each; set while the card itself fills them.
    std::map<std::string, QString> locked_;
    bool filling_ = false;
    std::map<std::string, QWidget*> controls_;
    std::vector<std::string> order_;
    // A drop-down given 0 on opening that has no such key keeps giving 0 until changed.
    std::map<std::string, bool> heldZero_;
    const std::string* key(const std::string& name) const;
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
    // Lays a tab (or the header, "") out in two columns side by side: the rows from the
    // field's row on go to the right one. form() goes on giving the left column.
    void twoColumns(const QString& caption, const std::string& firstOfRight);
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
    bool has(const std::string& name) const { return binder_.has(name); }
    // Sets "@" + name of each field (all fields when the list is empty), in that order.
    void bind(db::Call& call, const std::vector<std::string>& names = {}) const;
    // The binding itself, for what the card's own methods do not cover.
    FieldBinder& fields() { return binder_; }
    const FieldBinder& fields() const { return binder_; }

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
    FieldBinder binder_;
};

// The empty date of a time of day.
db::DateTime TimeOfDay(int hour, int minute, int second = 0);
// A date and a time of day as one value.
db::DateTime JoinDateTime(const db::DateTime& date, const db::DateTime& time);

// A date edit whose lowest date (1899-12-30) shows blank and stands for no date.
QDateEdit* BlankableDateEdit(QWidget* parent);
// NULL and the empty date 1899-12-30 show blank.
void SetDate(QDateEdit* edit, const db::Value& v);
// NULL when blank, else the date at midnight.
db::Value DateOf(const QDateEdit* edit);

// A drop-down's items from rows (the key as item data), with an empty first item when
// the choice may be cleared; none is chosen after.
void FillChoice(QComboBox* box, const db::Recordset& rows, const char* keyColumn, const char* textColumn,
                bool emptyItem);
// Chooses the key; NULL and 0 choose the empty item where there is one.
void SelectKey(QComboBox* box, const db::Value& key);
// The chosen key; no choice and 0 are NULL.
db::Value ChosenKey(const QComboBox* box);
// Puts buttons that act on a field (a picker's "...", a clear button) on the field's own form
// row, right of it, where the eye looks for them.
void PutBeside(QWidget* field, const std::vector<QWidget*>& buttons);

}  // namespace dorvik::desktop
