// The order exchange's screens: the connections and their editor, the journal of partners'
// orders with its filters and accept, the view of one order, the side panel of orders on
// offer with its sound, and the exchange's cities and taxi services.
#pragma once

#include <QTimer>
#include <functional>
#include <map>
#include <set>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

class QLabel;
class QPushButton;

namespace dorvik::desktop {

class TMainForm;

// The navigation entries of the exchange and its side panel.
void RegisterExchangeScreens(TMainForm& form);
// The sound of news: the built-in beep and the sound file.
void PlayNewsSound(bool beep, const QString& file);

// The data module's view of one partner's order ("Заказ с биржи"): OK, offered only while
// the order is on sale, queues the take for the exchange client. True when it was taken.
bool ShowZembaOrder(long long orderId);

class TFrameZembaExchange : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZembaExchange(QWidget* parent = nullptr);
    void InitFrame();
    void New();
    void Update();
    void ToggleSend();
};

class TFormAddZembaExchange : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddZembaExchange(QWidget* parent = nullptr);
    FieldBinder fields;
    QLabel* ProviderComment;
    // Opens the lists; a new connection takes the defaults, `row` fills an existing one.
    void Load(const ListFrame* row);
    // The chosen exchange type's comment, address and port.
    void ProviderChanged();

  protected:
    bool canAccept() override;

  private:
    db::Recordset providers_;
    bool isNew_ = true;
};

class TFrameExchange : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameExchange(QWidget* parent = nullptr);
    void InitFrame();
    void Accept();
    void View();
};

class TFrameZembaQueue : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZembaQueue(QWidget* parent = nullptr);
    void InitFrame();
    // One refresh of the panel, sounding for an order not seen before.
    void RefreshQueue();
    QTimer* Timer;
    // How the news sounds; a test listens here instead of the speaker.
    std::function<void(bool beep, const QString& file)> playSound = &PlayNewsSound;

  private:
    std::set<long long> known_;
};

class TFrameZembaCity : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZembaCity(QWidget* parent = nullptr);
    void InitFrame();
};

class TFrameZembaTaxi : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZembaTaxi(QWidget* parent = nullptr);
    void InitFrame();
};

// One partner's order ("Заказ с биржи"); OK takes it.
class TFormZembaZakaz : public QDialog {
    Q_OBJECT
  public:
    explicit TFormZembaZakaz(QWidget* parent = nullptr);
    // Fills the form from the journal row of the order; false when there is none.
    bool Load(long long orderId);
    QPushButton* OK;
    QLabel* State;
    long long exchange = 0;
    std::map<std::string, QLabel*> labels;
};

}  // namespace dorvik::desktop
