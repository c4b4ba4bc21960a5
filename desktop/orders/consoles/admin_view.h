// The order consoles of administrators and operators (and the day lists, the search
// results and our orders on the exchange): a live grid of orders with the actions on the
// selected order.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>

#include "database/procedures/codes/P_Zemba.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/orders/consoles/zakaz_paint.h"
#include "platform/db/call.h"

class QAction;
class QKeyEvent;
class QSpinBox;
class QTableView;

namespace dorvik::desktop {

// Things every console shares: the sort of a list, the digits typed into a grid to find a
// call sign, the find by call sign and the pause of the timers while a card is open.
namespace console {

// The sort clause of a state and field: "", " ORDER BY f ASC", " ORDER BY f DESC".
QString SortClause(int state, const std::string& field);
// A click on a title: the field becomes the sort field and the state steps none, ASC, DESC,
// none, whatever the field was before.
void StepSort(int& state, std::string& field, const std::string& clicked);

// Call signs typed into a grid: a digit within the window of the previous one extends
// the number, a later one starts a new number. Measured on a monotonic clock that tests
// step.
class TypeAhead {
  public:
    explicit TypeAhead(int windowMs) : windowMs_(windowMs) {}
    // The number typed so far, after this digit; nothing when it does not fit 32 bits.
    std::optional<int> digit(QChar c);
    void clear() { text_.clear(); }
    const QString& text() const { return text_; }
    // The monotonic clock in milliseconds; tests replace it.
    static std::function<long long()>& clock();

  private:
    int windowMs_;
    QString text_;
    long long last_ = 0;
};

// A key pressed in a grid: a digit extends the typed call sign and the grid moves to the
// first order of that call sign in the list; true when the key was such a digit.
bool TypeAheadKey(TypeAhead& typed, const QKeyEvent* key, QTableView* grid, const RecordsetModel& list);
// The row of a grid whose column equals the number; -1 when none.
int FindRow(const RecordsetModel& model, const char* column, long long value);
// The orders of a call sign in a list: how many, and the key of the last.
struct CallSignHits {
    int count = 0;
    long long last = 0;
};
CallSignHits ScanCallSign(const ListFrame& list, int callSign);
// Asks for a call sign ("Поиск по номеру борта"); 0 when none above 0 was given.
int AskCallSign(QWidget* owner);

// The distribution buttons behave as one group: only the pressed one stays down.
void PressDistribution(const std::function<QAction*(const QString&)>& action, const QString& pressed);
// A source filter button toggled: the filter is its number while it is down, the other
// buttons go up; names[i] is the button of source i + 1.
db::Value ToggleSource(const std::function<QAction*(const QString&)>& action,
                       const std::vector<const char*>& names, int source);

// Stops a console's poll timer (and, when asked, the drivers queue's and the
// announcements' timers of the main window) while an order card is open; afterwards the
// poll follows the console's setting and the others run again.
class CardPause {
  public:
    CardPause(QTimer* poll, bool pollOn, QWidget* anyWidget, bool mainTimers);
    ~CardPause();

  private:
    QTimer* poll_;
    bool pollOn_;
    std::vector<QTimer*> others_;
};

// The question and message texts about an own order lying on the exchange.
QString ExchangeReturnHint();
// True when the user may open the order: partner orders and ours off the exchange always;
// ours on the exchange (state 17 or accepted) only an administrator who says so.
bool MayOpenExchangeOrder(QWidget* owner, bool isOwn, long long state, const db::Value& acceptor);

// The dialog that chooses the states a console shows; false on Cancel.
bool SelectZakazPlaces(QWidget* owner, int consoleType);

// The settings and state colours the painting reads, taken at each refresh.
void PreparePaint(ZakazModel& m);
// The designed columns of the order grids.
std::vector<GridColumn> DesignedColumns(int taxiNumWidth);
// Gives a list frame the order model; the frame's own title sort is switched off.
QTableView* ReplaceModel(ListFrame& frame, ZakazModel*& zmodel);
// Points an action at another handler.
void Rewire(QAction* a, std::function<void()> handler);
void SelectRow(QTableView* grid, int row);
// base_up's copy of an order: the new key, 0 when nothing was copied (an error is shown).
std::int32_t CopyOrder(QWidget* owner, long long order);

}  // namespace console

class TFormAdminView : public ListFrame {
    Q_OBJECT
  public:
    explicit TFormAdminView(QWidget* parent = nullptr);
    ~TFormAdminView() override;

    // ---- settings given by the opener ----
    int viewType = 0;      // 0 administrator ... 5 our orders on the exchange
    QString statesFilter;  // " IN (...)", "<100" or empty
    int lockFilter = -1;   // -1 not sent, 0 only unlocked orders
    bool radistToOperator = false;
    db::DateTime date1{}, date2{};  // 0: none
    QString streetFrom, streetTo, clientTel;
    long long phoneKey = 0;
    db::Value taxiNumFilter;  // NULL, 0, -1, -2 or a call sign
    db::Value distribution;   // what the call-sign filter goes back to
    db::Value sourceFilter;   // NULL or 1..5
    QString extraConditions;  // each " AND ..."
    bool autoRefresh = false;
    bool oneShotSearch = false;
    int refreshCounter = 100;
    // The sort held by the main window for views 0, 1 and 5 after the console is gone.
    bool remembersSort = false;

    bool GetReadOnly() const { return readOnly; }
    void SetReadOnly(bool r) { readOnly = r; }
    // Once, at the first show (or by an embedding window before it shows the console).
    void InitConsole();
    // Re-reads the list keeping the selected order.
    void RefreshList();
    // The parameters of the list call as the next refresh sends them.
    db::Call listCall();
    QTimer* Timer1;
    console::TypeAhead typeAhead{2500};
    // How often the list call was built anew (at the first refresh, then every 12th).
    int parameterRebuilds = 0;

    // ---- actions ----
    void NewExecute();
    void UpExecute();
    void DelExecute();
    void UnLockExecute();
    void CardViewExecute();
    void ZakazCopyExecute();
    void MakeCallAcceptorExecute();
    void ZakazReturnExecute();
    void ZakazReturnToExchangeExecute();
    void ZembaSendNewOrderExecute();
    void AddReviewExecute();
    void FindTaxiNumExecute();
    void setDistribution(const db::Value& choice, const QString& pressed);
    void toggleSource(int source);
    void sortBy(int section);

    // The sort remembered for the next administrator (and exchange) and operator console.
    struct SortMemory {
        int state = 0;
        std::string field;
    };
    static SortMemory& AdminSort();
    static SortMemory& OperatorSort();
    // Hands the remembered sort of a view to a new console.
    void takeSort(const SortMemory& m);

    // The rights key of an action in this view ("A_New").
    QString rightsKey(const QString& suffix) const;

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    ZakazModel* zmodel_;
    bool initialized_ = false;
    bool keyPressedInGrid_ = false;
    void applyConsoleRights();
    void endOneShot();
    void exchangeCommand(proc::P_Zemba::Code code, const db::Value& exchange);
};

// Puts the current call's phone and source into a new order; the order consoles and the
// radio console start a new order the same way.
bool NewOrderFromConsole(QWidget* owner);

}  // namespace dorvik::desktop
