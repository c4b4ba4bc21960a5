/*
 * Maintains three small lists used in taking orders: the arrival times on offer, the sources
 * orders come from, and the default way of closing for an order module type. The frames share one
 * pattern: the constructor describes columns and actions, InitFrame sets the mode and loads the
 * rows, and an edit builds a procedure call with the operation in @R and passes it to write. Order
 * sources also reopen the shared reference OrderSrc after a successful change. The module type
 * card reads its choices from another reference, QZakazExitType, when it is built.
 */
#include "desktop/orders/lists/order_lists.h"
#include "database/procedures/codes/P_TimeToClient.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_OrderModuleType.h"
#include "database/procedures/codes/P_OrdersSrc.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Gives the log lines one form: "TFrameOrderSrc.New" becomes "TFrameOrderSrc.New:выполнение".
void Log(const QString& where) {
    LogLine(where + QLatin1Char(':') + QStringLiteral("выполнение"));
}

}  // namespace

// ---- arrival-time choices ----

TFrameTimeToClient::TFrameTimeToClient(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameTimeToClient"));
    logName = QStringLiteral("TFrameTimeToClient");
    procedure = "P_TimeToClient";
    listCode = proc::P_TimeToClient::List;
    model->setColumns(
        {{"Pos", QStringLiteral("Позиция"), 70}, {"TimeToClient", QStringLiteral("Время в минутах"), 140}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { New(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QString(), true, [this] { Move(true); });
    addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QString(), true, [this] { Move(false); });
}

void TFrameTimeToClient::InitFrame(bool pickMode) {
    readOnly = pickMode;
    // This frame does not call applyRights, so the mode alone decides which actions are shown and
    // enabled. The names must match those given to addAction in the constructor, because the
    // result is used without a null test.
    for (const char* name : {"New", "Delete", "Up", "Down"}) {
        QAction* a = action(QString::fromLatin1(name));
        a->setVisible(!pickMode);
        a->setEnabled(!pickMode);
    }
    Refresh();
}

void TFrameTimeToClient::New() {
    Log(QStringLiteral("TFrameTimeToClient.New"));
    TFormSelectNum num(this);
    // The dialog opens on 5, and the chosen number of minutes is sent as an integer.
    num.Num->setValue(5);
    if (UiService().exec(num) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_TimeToClient::Add).set("@TimeToClient", static_cast<int>(num.Num->value()));
    write(c, true, false);
}

// Does its own asking and deleting instead of using deleteCurrent, because a row is identified to
// the procedure by its minutes and not by a key. Any answer but Yes leaves the list as it is.
void TFrameTimeToClient::Delete() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_TimeToClient::Delete).set("@TimeToClient", currentValue("TimeToClient").asInt32());
    write(c, true, false);
}

// The row is named by its minutes together with its present position; the procedure does the
// reordering. For 10 minutes at Pos 2, Move(false) sends MoveDown with @TimeToClient 10 and @Pos
// 2.
void TFrameTimeToClient::Move(bool up) {
    if (model->recordset().empty())
        return;
    db::Call c(procedure);
    c.set("@R", up ? proc::P_TimeToClient::MoveUp : proc::P_TimeToClient::MoveDown)
        .set("@TimeToClient", currentValue("TimeToClient").asInt32())
        .set("@Pos", currentValue("Pos").asInt32());
    write(c, true, false);
}

// ---- order sources ----

TFormAddOrderSrc::TFormAddOrderSrc(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Источник поступления заказа"));
    isEnabled = new QCheckBox(QStringLiteral("используется на данный момент"), this);
    SrcName = new QLineEdit(this);
    SrcName->setMaxLength(128);
    ChannelName = new QLineEdit(this);
    ChannelName->setMaxLength(128);
    SelectChannel = new QPushButton(QStringLiteral("Выбрать"), this);
    // The button needs both the local setting and an installed hook. The click handler calls the
    // hook without testing it, so this condition is what keeps a missing one from being called. It
    // is evaluated once, when the card is built.
    SelectChannel->setEnabled(Local().UseSpRecord && static_cast<bool>(TelephonyHook().PickRecorderChannel));
    connect(SelectChannel, &QPushButton::clicked, this, [this] {
        // The picker starts from the text already in the field, and the field changes only when it
        // returns true.
        QString channel = ChannelName->text();
        if (TelephonyHook().PickRecorderChannel(channel))
            ChannelName->setText(channel);
    });
    auto* channel = new QHBoxLayout;
    channel->addWidget(ChannelName, 1);
    channel->addWidget(SelectChannel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(isEnabled);
    v->addWidget(new QLabel(QStringLiteral("Наименование источника поступления заказов:"), this));
    v->addWidget(SrcName);
    v->addWidget(new QLabel(QStringLiteral("Название канала в SpRecord или транка на сервере VoIP:"), this));
    v->addLayout(channel);
    v->addWidget(OkCancelButtons(this));
}

// A name of spaces counts as missing, and the card then stays open because the base is not called.
// The trimming serves this test only: runCard passes the name on as typed.
void TFormAddOrderSrc::done(int r) {
    if (r == QDialog::Accepted && SrcName->text().trimmed().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("не введено наименование"),
                            Ui::Error, Ui::Ok);
        return;
    }
    QDialog::done(r);
}

TFrameOrderSrc::TFrameOrderSrc(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameOrderSrc"));
    logName = QStringLiteral("TFrameOrderSrc");
    procedure = "P_OrdersSrc";
    deleteCode = proc::P_OrdersSrc::Delete;
    refusalParam = "@Reason";
    refusalCaption = QStringLiteral("Ошибка");
    deleteCaption = QStringLiteral("ДОРВИК: источник заказов");
    deleteQuestion = QStringLiteral("Вы действительно хотите удалить ? ");
    defaultOrder = QStringLiteral(" ORDER BY isEnabled");
    GridColumn enabled{"IsEnabled", QStringLiteral("У"), 24};
    enabled.picture = FlagPicture(25);
    model->setColumns({enabled,
                       {"SrcName", QStringLiteral("Наименование источника"), 220},
                       {"ChannelName", QStringLiteral("канал/транк"), 140},
                       {"TaxiName", QStringLiteral("Используется в службе"), 180},
                       {"UniKey", QStringLiteral("ключ"), 60}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("OrderSrcNew"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("OrderSrcUpdate"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("OrderSrcDel"), true,
              [this] { Delete(); });
    useGridLayout(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники поступления заказов"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Update")); a && a->isEnabled())
            Update();
    });
}

// pickFilter and pickFilter2 are copied into the conditions here, in either mode, so a caller has
// to fill them before this call. The rows are loaded before locate looks for the key, and a key of
// 0 skips the search.
void TFrameOrderSrc::InitFrame(long long key, bool pickMode) {
    readOnly = pickMode;
    fixedConditions = pickFilter;
    extraCondition = pickFilter2;
    applyRights();
    loadGridLayout();
    Refresh();
    if (key)
        locate(key);
}

// The three arguments carry the starting values in and the edited ones out; after Cancel they are
// unchanged.
bool TFrameOrderSrc::runCard(bool& enabled, QString& name, QString& channel) {
    TFormAddOrderSrc card(this);
    card.isEnabled->setChecked(enabled);
    card.SrcName->setText(name);
    card.ChannelName->setText(channel);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    enabled = card.isEnabled->isChecked();
    name = card.SrcName->text();
    channel = card.ChannelName->text();
    return true;
}

void TFrameOrderSrc::New() {
    Log(QStringLiteral("TFrameOrderSrc.New"));
    bool enabled = true;
    QString name, channel;
    if (!runCard(enabled, name, channel))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_OrdersSrc::Add)
        .set("@SrcName", name.toStdString())
        .set("@ChannelName", channel.toStdString())
        .set("@isEnabled", enabled);
    // The procedure returns the key of the added row here. The grid does not hold that row until
    // Refresh has run, so locate comes after it.
    c.out("@UniKey");
    if (!write(c, false, false))
        return;
    Refresh();
    locate(c.get("@UniKey").asInt());
    DbLink().Guard(QStringLiteral("TFrameOrderSrc.New"), [] { Refs().reopenRef("OrderSrc"); });
}

void TFrameOrderSrc::Update() {
    Log(QStringLiteral("TFrameOrderSrc.Update"));
    if (model->recordset().empty())
        return;
    // The key is taken before the card opens and is used both for the save and for finding the row
    // again. The list is sorted by isEnabled, so changing that box can move the row and its old
    // grid position cannot be relied on.
    const long long key = currentKey();
    bool enabled = currentValue("isEnabled").asBool();
    QString name = QString::fromStdString(currentValue("SrcName").asText());
    QString channel = QString::fromStdString(currentValue("ChannelName").asText());
    if (!runCard(enabled, name, channel))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_OrdersSrc::Save)
        .set("@UniKey", key)
        .set("@SrcName", name.toStdString())
        .set("@ChannelName", channel.toStdString());
    c.set("@isEnabled", enabled);
    if (!write(c, false, false))
        return;
    Refresh();
    locate(key);
    DbLink().Guard(QStringLiteral("TFrameOrderSrc.Update"), [] { Refs().reopenRef("OrderSrc"); });
}

void TFrameOrderSrc::Delete() {
    Log(QStringLiteral("TFrameOrderSrc.Delete"));
    // The reference is reopened only if deleteCurrent reports success; a declined or refused
    // delete leaves it alone.
    if (deleteCurrent())
        DbLink().Guard(QStringLiteral("TFrameOrderSrc.Delete"), [] { Refs().reopenRef("OrderSrc"); });
}

// ---- order module types ----

TFormAddOrderModuleType::TFormAddOrderModuleType(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Тип источника поступления заказов"));
    TypeName = new QLabel(this);
    TypeName->setStyleSheet(QStringLiteral("font-weight: bold;"));
    ExitType = new QComboBox(this);
    // The blank first item stands for no default. Its data is an invalid QVariant, which Update
    // recognises when it saves.
    ExitType->addItem(QString(), QVariant());
    // This is the shared recordset and not a copy, so the loop starts with first() whatever
    // position an earlier reader left, and itself leaves the cursor at the end.
    db::Recordset& exits = Refs().ref("QZakazExitType");
    for (exits.first(); !exits.eof(); exits.next())
        ExitType->addItem(QString::fromStdString(exits["ZakazExitName"].asText()),
                          QVariant::fromValue(exits["UniKey"].asInt()));
    auto* v = new QVBoxLayout(this);
    v->addWidget(TypeName);
    v->addWidget(new QLabel(QStringLiteral("Вид завершения заказа (по умолчанию):"), this));
    v->addWidget(ExitType);
    v->addWidget(OkCancelButtons(this));
}

TFrameOrderModuleType::TFrameOrderModuleType(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameOrderModuleType"));
    logName = QStringLiteral("TFrameOrderModuleType");
    procedure = "P_OrderModuleType";
    listCode = proc::P_OrderModuleType::List;
    model->setColumns({{"ZakazModuleTypeName", QStringLiteral("Вид источника поступления заказа"), 260},
                       {"ZakazExitName", QStringLiteral("Вид завершения по умолчанию"), 220}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("OMT_UPDATE"), true,
              [this] { Update(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Update")); a && a->isEnabled())
            Update();
    });
}

void TFrameOrderModuleType::InitFrame(bool pickMode) {
    // The mode is set first so that applyRights and Refresh both run with it in place.
    readOnly = pickMode;
    applyRights();
    Refresh();
}

void TFrameOrderModuleType::Update() {
    Log(QStringLiteral("TFrameOrderModuleType.Update"));
    if (model->recordset().empty())
        return;
    TFormAddOrderModuleType card(this);
    card.TypeName->setText(QString::fromStdString(currentValue("ZakazModuleTypeName").asText()));
    const db::Value exit = currentValue("OrderExitType");
    // A null default selects the blank item. So does a key that is no longer among the choices:
    // findData gives -1 for it, and max raises that to 0.
    card.ExitType->setCurrentIndex(
        exit.isNull() ? 0 : std::max(0, card.ExitType->findData(QVariant::fromValue(exit.asInt()))));
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    const QVariant chosen = card.ExitType->currentData();
    db::Call c(procedure);
    // The test is for a valid value, not for a nonzero one: the blank item sends an empty
    // db::Value, while any stored key, even 0, is sent as a number.
    c.set("@R", proc::P_OrderModuleType::SetExitType)
        .set("@UniKey", currentKey())
        .set("@OrderExitType", chosen.isValid() ? db::Value(chosen.toLongLong()) : db::Value());
    write(c, true, false);
}

}  // namespace dorvik::desktop
