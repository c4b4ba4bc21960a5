// The filter builder: a list's conditions kept as an XML document and turned into the
// condition fragment the list appends to its query.
#pragma once

#include <QDialog>
#include <QDomDocument>
#include <vector>

#include "desktop/core/dialogs/list_frame.h"

class QComboBox;
class QGroupBox;
class QListWidget;

namespace dorvik::desktop {

class TMaskEdit;

class TFormFilter : public QDialog {
    Q_OBJECT
  public:
    explicit TFormFilter(QWidget* parent = nullptr);

    // At most 100 columns are offered.
    void addColumn(const FilterColumn& c);
    void addValue(const FilterValue& v);
    void LoadFilter(const QString& xml, const QString& dialect);
    // The condition fragment; empty when no condition is complete.
    QString BuildWhere() const;
    QString xmlText() const { return doc_.toString(-1); }

    // ---- the dialog's actions ----
    void NewCondition();
    void AddOr();
    void DeleteItem();
    void ClearAll();
    void selectLine(int row);
    void chooseColumn(int index);
    void chooseOperation(int index);
    void setValueText(const QString& text);
    void chooseValue(const QString& text);

    QListWidget* ListFilter;
    QGroupBox* Condition;  // "Условие"
    QComboBox* ColumnList;
    QComboBox* UslovList;
    TMaskEdit* ValueEdit;
    QComboBox* ValueList;

  private:
    std::vector<FilterColumn> columns_;
    std::vector<FilterValue> values_;
    QString dialect_ = QStringLiteral("MSSQL");
    QDomDocument doc_;
    bool filling_ = false;

    QDomElement root() const;
    // The item the selected line stands for: the first with that display string.
    QDomElement selectedItem() const;
    const FilterColumn* columnByName(const QString& name) const;
    std::vector<const FilterValue*> valuesOf(const QString& column) const;
    void showValueControl(const FilterColumn* c);
    void appendItem(bool isOr);
    void remakeLine();
    void clearControls();
};

}  // namespace dorvik::desktop
