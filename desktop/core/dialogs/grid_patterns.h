// The grid layout editor: a user's columns of one grid (caption, visibility, width,
// colours, alignment, date format, order), in developer mode also the columns themselves.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/db/recordset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace dorvik::desktop {

struct TFieldRecord {
    long long key = 0;
    QString field;
    QString comment;
    struct Values {
        QString caption;
        int color = 0xFFFFFF;
        int alignment = 0;
        int width = 16;
        int buttonColor = 0xF0F0F0;
        int pos = 0;
        bool visible = true;
        int buttonAlignment = 0;
        QString datePattern;
    } def, user;
    bool showsDefaults = false;
    bool changed = false;
    bool deleted = false;
    // The values the dialog shows for the column.
    const Values& shown() const { return showsDefaults ? def : user; }
};

class TFormGridPatterns : public QDialog {
    Q_OBJECT
  public:
    explicit TFormGridPatterns(QWidget* parent = nullptr);
    bool Prepare(const QString& formKey, const QString& caption, const db::Recordset& fields);

    std::vector<TFieldRecord> records;

    // ---- controls ----
    QTreeWidget* Columns;
    QCheckBox* Visible;
    QLineEdit* Caption;
    QComboBox* Alignment;
    QSpinBox* Width;
    QPushButton* CellColor;
    QPushButton* HeaderColor;
    QComboBox* HeaderAlignment;
    QComboBox* DatePattern;
    QPlainTextEdit* Comment;
    QPushButton* New;
    QPushButton* Delete;
    QPushButton* Up;
    QPushButton* Down;
    QPushButton* SaveDefault;
    QPushButton* RestoreDefault;
    QPushButton* OK;
    QPushButton* Cancel;

    // ---- actions ----
    void showColumn(int row);
    // Stores every control's value into the selected column.
    void edited();
    void move(bool up);
    void newColumn();
    void deleteColumn();
    void saveDefaults();
    void restoreDefaults();
    // OK's writes; the dialog closes when they succeed.
    void okClicked();
    int selectedRecord() const;
    // Colours are picked from a colour dialog; tests set them directly.
    void setCellColor(int number);
    void setHeaderColor(int number);

  private:
    QString formKey_;
    db::Recordset fields_;
    bool filling_ = false;
    int cellColor_ = 0xFFFFFF, headerColor_ = 0xF0F0F0;
    void read();
    void fillList(const QString& select = QString());
    void writeAll(bool saveDefault);
};

}  // namespace dorvik::desktop
