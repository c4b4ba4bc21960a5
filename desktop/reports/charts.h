// Charts of counts over a period: each ticked chart kind becomes one bar series.
#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

class QPushButton;
class QChart;
class QChartView;

namespace dorvik::desktop::reports {

// "Параметры графика": a kind's name and query.
class TFormAddChart : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddChart(QWidget* parent = nullptr);
    QLineEdit* ChartName;
    QPlainTextEdit* ChartSQL;
    QPushButton* OK;
    void done(int r) override;
};

class TFrameChart : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameChart(QWidget* parent = nullptr);
    void InitFrame();

    QListWidget* Kinds;
    QDateEdit* Date1;
    QLineEdit* Time1;
    QDateEdit* Date2;
    QLineEdit* Time2;
    QButtonGroup* GroupBy;  // 0 hours, 1 days, 2 months
    QButtonGroup* Style;    // 0 none, 1 side by side, 2 stacked
    QChartView* View;

    // The series of the last build, as drawn: title and (label, value) in row order.
    struct Series {
        QString title;
        std::vector<std::pair<QString, long long>> points;
    };
    std::vector<Series> built;

    void RefreshKinds();  // "Обновить"
    void Build();         // "Построить"
    void PrintChart();    // "Печать"
    void SaveToFile();    // "Сохранить в файл"
    void NewKind();       // "Новый"
    void EditKind();      // "Изменить"

  private:
    bool editAllowed();
    void draw();
};

}  // namespace dorvik::desktop::reports
