// The template picker and the period report dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "platform/db/recordset.h"

class QComboBox;
class QDateEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QWidget;

namespace dorvik::desktop::reports {

// "Бланки справок и документов": one template of a folder.
class TFormReports : public QDialog {
    Q_OBJECT
  public:
    explicit TFormReports(QWidget* parent = nullptr);
    // The chosen file's name without its folder; empty for Cancel, an empty folder or a
    // folder that does not exist (which is reported).
    QString SelectReport(const QString& folder, const QString& mask, bool allowNew);

    QListWidget* List;
    QPushButton* NewReport;
    // Asks the name of a new template; the test replaces it.
    std::function<QString(const QString& folder)> askNewName;

  private:
    QString chosen_;
};

// "Отчет": the period and parameters of a fixed period report.
class TFormReports_taxi_sum : public QDialog {
    Q_OBJECT
  public:
    // kind: 1, 2, 3, 5 or 7.
    TFormReports_taxi_sum(int kind, QWidget* parent = nullptr);

    int kind() const { return kind_; }
    QDateEdit* Date1;
    QDateEdit* Date2;
    QTimeEdit* Time1;
    QTimeEdit* Time2;
    QWidget* PanelSmena;
    QComboBox* Smena;
    QWidget* PanelDriver;
    QComboBox* Driver;
    QPushButton* DriverPick;
    QPushButton* OK;

    // Fills the lists and the defaults (the dialog's showing).
    void FormShow();
    // Runs the report and shows it; the dialog then closes.
    void OKClick();
    // The "..." of the driver.
    void DriverPickClick();

    // @R of `reports`, the template and the report's name of each kind.
    static int Code(int kind);
    static QString Template(int kind);
    static QString ReportName(int kind);

  private:
    int kind_;
    db::Recordset shifts_, drivers_;
    void fillDrivers(const QString& selectOrder, long long select);
};

}  // namespace dorvik::desktop::reports
