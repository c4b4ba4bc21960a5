// The radio dispatcher's console: the orders waiting for a car above, the orders cars are
// carrying out below, both live on one timer.
#pragma once

#include <QWidget>

#include "desktop/orders/consoles/admin_view.h"
#include "platform/db/call.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSplitter;

namespace dorvik::desktop {

class TFormRadistView : public QWidget {
    Q_OBJECT
  public:
    explicit TFormRadistView(QWidget* parent = nullptr);
    ~TFormRadistView() override;

    // ---- settings ----
    bool autoRefresh = false;  // the opener switches it on
    QString waitingFilter;     // states of console type 10
    QString inProgressFilter;  // states of console type 11
    db::Value taxiNumFilter;   // upper list: NULL, 0, -1, -2 or a call sign
    db::Value distribution;
    db::Value sourceFilter;  // NULL, 1..3
    db::Value lowerTaxiNum;  // lower list: a call sign found there, until the next order action
    bool oneShotSearch = false;
    int upSortState = 0, downSortState = 0;
    std::string upSortField, downSortField;
    console::TypeAhead typeAhead{3000};

    ListFrame* Up;    // GridUp
    ListFrame* Down;  // GridDown
    QTableView* GridUp;
    QTableView* GridDown;
    QCheckBox* OnlyFrom;
    QComboBox* OperatorList;
    QLabel* CountUp;
    QLabel* CountDown;
    QWidget* PanelGridDown;
    QSplitter* Splitter;
    QTimer* Timer1;
    ZakazModel* upModel() const { return upModel_; }
    ZakazModel* downModel() const { return downModel_; }

    QAction* action(const QString& name) const;
    // Once, at the first show.
    void FormShow();
    void RefreshExecute();
    db::Call upperCall() const;
    db::Call lowerCall() const;

    void NewExecute();
    void UpExecute();
    void UpTaxiExecute();
    void DelExecute();
    void UnLockExecute();
    void CardViewExecute();
    void ZakazCopyExecute();
    void FindTaxiNumExecute(bool lower);
    void setDistribution(const db::Value& choice, const QString& pressed);
    void toggleSource(int source);
    void sortBy(bool lower, int section);

    // Kept between radio consoles: the upper list's sort and the lower panel's height.
    static TFormAdminView::SortMemory& RadistSort();
    static int& LowerPanelHeight();

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    ZakazModel* upModel_;
    ZakazModel* downModel_;
    std::vector<QAction*> actions_;
    bool shown_ = false;
    QObject* keyPressedIn_ = nullptr;
    QAction* add(const char* name, const char* caption, QKeySequence key, std::function<void()> run);
    void applyRights();
    void endOneShot();
    void loadPatterns();
    // Opens an order with the poll stopped; true when the card saved.
    bool openOrder(std::int32_t key);
};

}  // namespace dorvik::desktop
