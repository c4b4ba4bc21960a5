// The field table of a card: each field names its column in the card's row, the call
// parameter it is saved to and its editor. One binder fills every editor from the row and
// puts every value into the save call, so a card declares its fields and nothing more.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "platform/db/db.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace dorvik::desktop {

class CardFields {
public:
    // Text edits; NULL is saved as an empty text unless nullWhenEmpty.
    QLineEdit* text(const std::string& column, const std::string& param, int maxLength, bool nullWhenEmpty = false);
    QSpinBox* number(const std::string& column, const std::string& param, int min = 0, int max = 2000000000);
    QCheckBox* check(const std::string& column, const std::string& param, const QString& caption);
    // A date that may be unset: shown blank and saved as NULL.
    QDateEdit* date(const std::string& column, const std::string& param);
    // A time of day "hh:mm", saved as that time on the first day of 2000.
    QTimeEdit* time(const std::string& column, const std::string& param);
    // A choice from a list: the item data is the key; no choice is saved as NULL.
    QComboBox* pick(const std::string& column, const std::string& param);
    // Fills a choice's items from rows: key column, text column; an empty first item
    // when the choice may be cleared.
    static void fillChoice(QComboBox* box, const db::Recordset& rows, const char* keyColumn, const char* textColumn,
                           bool emptyItem);
    static void selectKey(QComboBox* box, const db::Value& key);
    static db::Value chosenKey(const QComboBox* box);

    void fill(const db::Recordset& row);
    void write(db::Call& call) const;

private:
    enum Kind { Text, Number, Check, Date, Time, Pick };
    struct Field {
        std::string column, param;
        Kind kind;
        QWidget* editor;
        bool nullWhenEmpty = false;
    };
    std::vector<Field> fields_;
};

}  // namespace dorvik::desktop
