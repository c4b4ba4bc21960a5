/*
 * Drives the finance screens for deposit types, fines, payment terminals, outgoing payments, phone
 * carriers and the referral scheme, as ListFrame grids fed by stored procedure calls. A
 * constructor fixes the procedure, list code, columns and actions; InitFrame must follow, because
 * it sets the flags and conditions and loads the rows. Plain records are edited in a FieldCard run
 * by RunFieldCard with an add and a change code. Payments, carriers and referral periods instead
 * give their card an onAccept callback that writes the record, and the list reads the dialog's
 * result afterwards to refresh. The carrier dialog also stores its number patterns at once, so its
 * row must exist before it opens. The referral screen turns flat parent links into a forest of row
 * indexes and then into tree items.
 */
#include "desktop/finance/cash/finance_lists.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <unordered_map>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashInT.h"
#include "database/procedures/codes/P_CashOUT.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_FINE.h"
#include "database/procedures/codes/P_PhoneOperators.h"
#include "database/procedures/codes/P_Piramide.h"
#include "database/procedures/codes/P_QIWI.h"
#include "database/procedures/codes/P_QIWIProperties.h"
#include "database/procedures/codes/P_ZakazPlace.h"
#include "database/procedures/codes/P_zalog.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/finance/cash/money_text.h"
#include "desktop/geography/offers.h"
#include "desktop/phones/offers.h"
#include "desktop/reports/offers.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

namespace {

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Database text arrives as std::string and is decoded as UTF-8, which keeps the Cyrillic captions
// intact.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// An answer other than Yes counts as a refusal, so callers can return at once on false without
// having changed anything.
bool Ask(QWidget* w, const QString& caption) {
    return UiService().message(w, caption, QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                               Ui::YesNo) == Ui::Yes;
}

// The colour of a payment's state cell: waiting, refused by the carrier, no answer; others
// keep the grid's colour.
QVariant StateColour(int state) {
    switch (state) {
        case 1:
            return ColorFromNumber(9961417);
        case 4:
            return ColorFromNumber(10010878);
        case 5:
            return ColorFromNumber(16769476);
        // An invalid QVariant means no colour of its own; CashOutModel::data tests isValid and
        // falls back to the column's colour. State 0, for example, ends here.
        default:
            return {};
    }
}

// Only the state cell shows the state; the rest of the row keeps its columns' colours.
class CashOutModel : public RecordsetModel {
  public:
    using RecordsetModel::RecordsetModel;
    // Paints the TypeName cell from the State value of the same row. For state 4 the background
    // role returns the brush from StateColour and the foreground role returns black. For state 0,
    // for another column or for another role such as the display text, the base model answers.
    QVariant data(const QModelIndex& index, int role) const override {
        // The validity test has to stay first: index.column() is used to look up the grid column
        // right after it, and an invalid index has column -1.
        if (index.isValid() && (role == Qt::BackgroundRole || role == Qt::ForegroundRole) &&
            db::SameName(columns().at(static_cast<std::size_t>(index.column())).field, "TypeName")) {
            // State is looked up in the recordset and not among the grid columns, so the colour
            // works although State has no column of its own. A recordset without that field gives
            // a negative index and no colour.
            const int c = recordset().columnIndex("State");
            const QVariant bg = c < 0 ? QVariant()
                                      : StateColour(recordset()
                                                        .row(static_cast<std::size_t>(index.row()))
                                                        .at(static_cast<std::size_t>(c))
                                                        .asInt());
            // Background and text colour are decided together, so black text appears just where
            // the coloured background does and stays readable whatever the grid's usual text
            // colour is.
            if (bg.isValid())
                return role == Qt::BackgroundRole ? QVariant(QBrush(bg.value<QColor>()))
                                                  : QVariant(QBrush(Qt::black));
        }
        return RecordsetModel::data(index, role);
    }
};

// Opens a list call under Guard. If the call throws, the assignment is skipped and the caller gets
// a default, empty recordset, so lookups filled from it have no rows and loops over it do nothing.
// A caller that must tell "no rows" from "failed" cannot do so from the return value.
db::Recordset Read(const QString& where, db::Call c) {
    db::Recordset rs;
    DbLink().Guard(where, [&] { rs = DbLink().conn().open(c); });
    return rs;
}

}  // namespace

// ---- deposit types ----

TFrameZalogType::TFrameZalogType(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZalogType"));
    logName = QStringLiteral("TFrameZalogType");
    procedure = "P_zalog";
    listCode = proc::P_zalog::Types;
    model->setColumns({{"UniKey", QStringLiteral("Ключ"), 40},
                       {"DbKrName", QStringLiteral("Дебет/Кредит"), 90},
                       {"NameZalog", QStringLiteral("Наименование типа залога"), 220}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера."));
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QStringLiteral("ZT_NEW"), true, [this] {
        New();
    })->setToolTip(QStringLiteral("Добавление нового\r\nтипа залога."));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("ZT_UP"), true, [this] {
        Change();
    })->setToolTip(QStringLiteral("Изменение типа залога"));
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("ZT_DEL"), true, [this] {
        Delete();
    })->setToolTip(QStringLiteral("Удаление"));
    // Double-click asks the Update action first, so whatever disables the button blocks this way
    // into the card too. Change of this frame does not test readOnly itself, which makes this
    // condition necessary.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Change();
    });
}

// The flag is stored before applyRights and Refresh so that both run with the new value. A key of
// 0 means no row is to be preselected; another key can be located only once Refresh has loaded the
// rows, so locate comes last.
void TFrameZalogType::InitFrame(std::int32_t key, bool readOnlyFlag) {
    readOnly = readOnlyFlag;
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

namespace {
// Builds a fresh card for each opening, shared by New and Change so that both have the same fields
// and checks. The debit/credit kind defaults to 1, and its choices come from P_CashInT, not from
// the procedure of the list.
std::unique_ptr<FieldCard> ZalogTypeCard(QWidget* parent) {
    auto card = std::make_unique<FieldCard>(QStringLiteral("Тип залога"), parent);
    card->addFields({{"NameZalog", FieldKind::Text, QStringLiteral("Наименование типа залога"), {}, {}, 32},
                     {"DbKr",
                      FieldKind::Lookup,
                      QStringLiteral("Тип операции при расчете\r\nитоговых сумм"),
                      {},
                      db::Value(1)}});
    card->setLookup(
        "DbKr",
        Read(QStringLiteral("TFormAddZalogType"), db::Call("P_CashInT").set("@R", proc::P_CashInT::DbKr)),
        "UniKey", "DbKrName");
    // The messages of the checks below end in "! " and carry their own space, so they need nothing
    // between them: with both fields missing they read as two sentences.
    card->separator = QString();
    // The checks are stored inside the card, so they hold a plain pointer to it. It stays valid
    // after the return, because moving the unique_ptr does not move the card itself.
    FieldCard* c = card.get();
    card->checks.push_back([c] {
        return c->value("NameZalog").asText().empty() ? QStringLiteral("Не введено наименование! ")
                                                      : QString();
    });
    card->checks.push_back(
        [c] { return c->value("DbKr").isNull() ? QStringLiteral("Не введен тип операции! ") : QString(); });
    return card;
}
}  // namespace

void TFrameZalogType::New() {
    auto card = ZalogTypeCard(this);
    // New and Change hand over the same card and the same pair of codes; the boolean is what tells
    // adding from changing.
    RunFieldCard(*this, *card, true, proc::P_zalog::AddType, proc::P_zalog::SaveType);
}

void TFrameZalogType::Change() {
    // The card is filled from the current row, so with an empty list there is nothing to open.
    if (model->recordset().empty())
        return;
    auto card = ZalogTypeCard(this);
    RunFieldCard(*this, *card, false, proc::P_zalog::AddType, proc::P_zalog::SaveType);
}

void TFrameZalogType::Delete() {
    if (model->recordset().empty() || !Ask(this, QStringLiteral("Предупреждение")))
        return;
    db::Call c(procedure);
    // The @UniKey parameter works both ways: it takes in the key of the type to delete and brings
    // back the number of deposits that use it.
    c.set("@R", proc::P_zalog::DeleteType).out("@UniKey", currentKey());
    if (!write(c, false, false))
        return;
    // 0 means the type was unused and is gone, so the list is reloaded. A reply of 3 means it is
    // still used in three deposits: the number goes into the warning and the list stays as it is.
    const long long uses = c.get("@UniKey").asInt();
    if (uses != 0)
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Невозможно удалить, т.к. используется в ") +
                                QString::number(uses) + QStringLiteral(" залогах."),
                            Ui::Warning, Ui::Ok);
    else
        Refresh();
}

// ---- fines ----

TFrameFine::TFrameFine(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameFine"));
    logName = QStringLiteral("TFrameFine");
    procedure = "P_FINE";
    listCode = proc::P_FINE::List;
    // The order and the conditions are SQL fragments with a leading space, so they can be appended
    // to a statement as they stand.
    defaultOrder = QStringLiteral(" ORDER BY FINETYPE");
    GridColumn on("isEnabled", QStringLiteral("-"), 16);
    on.picture = FlagPicture(87);
    std::vector<GridColumn> cols{on,
                                 {"FineTypeName", QStringLiteral("Тип"), 160},
                                 {"FineName", QStringLiteral("Наименование штрафа"), 200},
                                 {"Price", QStringLiteral("Цена штрафа"), 90, kRight},
                                 {"DateIn", QStringLiteral("Дата начала"), 110},
                                 {"DateOut", QStringLiteral("Дата окончания"), 110},
                                 {"PLACE_NAME_START", QStringLiteral("Статус нач."), 120},
                                 {"PLACE_NAME_END", QStringLiteral("Статус кон."), 120}};
    // The colour is set by position: counting the flag column as 0, index 4 is DateIn. A column
    // inserted before it shifts the colour to another field unless this index moves too.
    cols[4].color = ColorFromNumber(14155756);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера"));
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("Fine_New"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("Fine_Up"), true,
              [this] { Change(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Change();
    });
}

// As a picker the frame is read-only and offers just the enabled fines of type 1, the kind
// FineCard treats as attached to an order by hand. Otherwise the condition is cleared, so a frame
// that served as a picker before shows the full list again.
void TFrameFine::InitFrame(bool picker) {
    readOnly = picker;
    fixedConditions = picker ? QStringLiteral(" AND FineType=1 AND FF.isEnabled=1") : QString();
    applyRights();
    Refresh();
}

namespace {
// Builds the fine card for New and Change. The kind of the fine decides what is seen and what is
// required: for kind 1 the period and status pages disappear and their checks pass, for other
// kinds a start date and both statuses must be given.
std::unique_ptr<FieldCard> FineCard(QWidget* parent) {
    auto card = std::make_unique<FieldCard>(QStringLiteral("Настройки штрафа"), parent);
    card->setHeading(QStringLiteral("Настройки штрафа для всех водителей"));
    // The fourth item of an entry names the page the field stands on; fields with the same text
    // share a page, and those with an empty one stand above the pages. DateIn and DateOut thus
    // form one page, TimeStart and the two statuses another.
    card->addFields(
        {{"isEnabled",
          FieldKind::Check,
          QStringLiteral("штраф включен (доступен для применения)"),
          {},
          db::Value(1)},
         {"FineType", FieldKind::Lookup, QStringLiteral("Вид штрафа:"), {}, db::Value(1)},
         {"FineName", FieldKind::Text, QStringLiteral("Наименование штрафа:"), {}, {}, 32},
         {"Price", FieldKind::Money, QStringLiteral("Сумма штрафа в валюте:"), {}, db::Value(db::Currency{})},
         {"DateIn", FieldKind::Date, QStringLiteral("Дата начала действия:"),
          QStringLiteral("Период действия штрафа"), db::Value(db::Now())},
         {"DateOut", FieldKind::Date, QStringLiteral("Дата окончания действия:"),
          QStringLiteral("Период действия штрафа")},
         {"TimeStart",
          FieldKind::Spin,
          QStringLiteral("Разница во времени между начальным и конечным статусами\r\n(в минутах):"),
          QStringLiteral("Штраф за каждую минуту превышения разницы во времени между статусами"),
          db::Value(1),
          0,
          {},
          {},
          6,
          1,
          100000},
         {"Zakaz_Place_Start", FieldKind::Lookup, QStringLiteral("Начальный статус:"),
          QStringLiteral("Штраф за каждую минуту превышения разницы во времени между статусами")},
         {"Zakaz_Place_End", FieldKind::Lookup, QStringLiteral("Конечный статус:"),
          QStringLiteral("Штраф за каждую минуту превышения разницы во времени между статусами")},
         {"Comment", FieldKind::Memo, QStringLiteral("Примечания:")}});
    card->setLookup(
        "FineType",
        Read(QStringLiteral("TFormAddFine"), db::Call("P_FINE").set("@R", proc::P_FINE::FineTypes)), "UniKey",
        "FineTypeName");
    // The statuses are read once and serve both lookups, so the start and the end offer the same
    // choices and the server is asked a single time.
    const db::Recordset states =
        Read(QStringLiteral("TFormAddFine"), db::Call("P_ZakazPlace").set("@R", proc::P_ZakazPlace::List));
    card->setLookup("Zakaz_Place_Start", states, "ZPLACE", "PLACE_NAME");
    card->setLookup("Zakaz_Place_End", states, "ZPLACE", "PLACE_NAME");
    card->separator = QStringLiteral("\r");
    FieldCard* c = card.get();
    // Kind 1 is attached to an order by hand: its period and per-minute settings stay
    // hidden but keep what was typed.
    auto byHand = [c] { return c->value("FineType").asInt() == 1; };
    // Runs whenever the kind changes and sets visibility only, so switching from kind 1 to another
    // and back loses no input. The tab widget is hidden along with its pages, since otherwise an
    // empty frame would remain.
    auto show = [c, byHand] {
        const bool hand = byHand();
        // The two pages are the period and the per-minute settings; the rest stands above them.
        if (QTabWidget* t = c->tabs()) {
            for (int i = 0; i < t->count(); ++i) t->setTabVisible(i, !hand);
            t->setVisible(!hand);
        }
        // The "enabled" box is shown for kind 1 alone. That matches the picker, whose condition
        // tests isEnabled together with FineType=1.
        c->control("isEnabled")->setVisible(hand);
    };
    // The cast relies on a Lookup field being shown in a combo box; giving FineType another field
    // kind would make it invalid.
    auto* kinds = static_cast<QComboBox*>(c->control("FineType"));
    // Connected after setLookup has filled the box, so filling it does not call show. The card is
    // the context object, so the connection ends with it.
    QObject::connect(kinds, &QComboBox::currentIndexChanged, c, show);
    // No kind chosen yet, so the first value the card is given (a new fine's default or the
    // row's kind) is a change and shows or hides the pages.
    kinds->setCurrentIndex(-1);
    card->checks.push_back([c] {
        return c->value("FineName").asText().empty() ? QStringLiteral("Не введено наименование штрафа! ")
                                                     : QString();
    });
    // This check and the two after it pass for kind 1, because the fields they test are hidden
    // then and the user could not fill them. DateOut has no check here, so a fine may be left
    // without an end date.
    card->checks.push_back([c, byHand] {
        return !byHand() && c->value("DateIn").isNull() ? QStringLiteral("Не введена дата начала! ")
                                                        : QString();
    });
    card->checks.push_back([c, byHand] {
        return !byHand() && c->value("Zakaz_Place_Start").isNull()
                   ? QStringLiteral("Не введен начальный статус! ")
                   : QString();
    });
    card->checks.push_back([c, byHand] {
        return !byHand() && c->value("Zakaz_Place_End").isNull()
                   ? QStringLiteral("Не введен конечный статус! ")
                   : QString();
    });
    return card;
}
}  // namespace

void TFrameFine::New() {
    auto card = FineCard(this);
    RunFieldCard(*this, *card, true, proc::P_FINE::Add, proc::P_FINE::Change);
}

void TFrameFine::Change() {
    // Picker mode is refused here as well as through the action, so a direct call cannot open the
    // card either.
    if (readOnly || model->recordset().empty())
        return;
    auto card = FineCard(this);
    RunFieldCard(*this, *card, false, proc::P_FINE::Add, proc::P_FINE::Change);
}

// ---- payment terminals ----

TFrameQIWI::TFrameQIWI(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameQIWI"));
    logName = QStringLiteral("TFrameQIWI");
    procedure = "P_QIWI";
    listCode = proc::P_QIWI::List;
    keyField = "UNIKEY";
    model->setColumns({{"DateIN", QStringLiteral("Дата зачисления"), 130},
                       {"txn_date", QStringLiteral("Дата QIWI"), 120},
                       {"sum", QStringLiteral("Сумма"), 80, kRight},
                       {"account", QStringLiteral("Телефон"), 110},
                       {"FIO", QStringLiteral("Фамилия"), 200},
                       {"txn_id", QStringLiteral("Номер"), 90},
                       {"COMMENT", QStringLiteral("Примечание"), 200}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить информацию с сервера"));
    action(QStringLiteral("Refresh"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // The condition is given as a function and not as a finished string, so the date is worked out
    // when the function runs. A frame left open past midnight therefore asks for the new day.
    addPeriodAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"),
                    [] { return QStringLiteral(" AND DATEIN>=") + Today(); });
    addPeriodAction(QStringLiteral("AllYesterday"), QStringLiteral("Все вчера"), [] {
        return QStringLiteral(" AND (DATEIN BETWEEN ") + Yesterday() + QStringLiteral(" AND ") + Today() +
               QStringLiteral(")");
    });
    addPeriodFilterAction();
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QString(), false, [this] {
        // Prints the rows already held by the model, so the report matches what is on the screen
        // and no new query runs.
        reports::PrintList(this, QStringLiteral("qiwi"), model->recordset());
    })->setToolTip(QStringLiteral("Печать списка"));
    useGridLayout(QStringLiteral("FrameQIWI"), QStringLiteral("Настройки платежных систем"));
    filterColumns = {{QStringLiteral("Дата зачисления"), QStringLiteral("DateIN"), 11},
                     {QStringLiteral("Сумма"), QStringLiteral("SUM"), 6},
                     {QStringLiteral("Комментарий"), QStringLiteral("COMMENT"), 1},
                     {QStringLiteral("Аккаунт"), QStringLiteral("account"), 1},
                     {QStringLiteral("Внутренний номер в QIWI"), QStringLiteral("txn_id"), 3}};
    allowRangeSelection();
    applyOwnColumns();
    // A layout edited in the column settings comes back with the journal's own columns too.
    QAction* setup = action(QStringLiteral("GridSetup"));
    // Drops every slot connected to the action's triggered signal, so the handler it had before
    // does not open the editor as well. This must stay before the connect below, which it would
    // otherwise undo.
    disconnect(setup, &QAction::triggered, nullptr, nullptr);
    connect(setup, &QAction::triggered, this, [this] {
        // The columns are rebuilt only when editGridLayout reports true; otherwise they are still
        // the ones applyOwnColumns has already treated.
        if (editGridLayout())
            applyOwnColumns();
    });
}

void TFrameQIWI::InitFrame() {
    runPeriod(QStringLiteral("AllToday"));
    loadLayout();
}

void TFrameQIWI::loadLayout() {
    // Loading a stored layout can replace the column set, so the marker column and the flag
    // picture have to be put back afterwards.
    loadGridLayout();
    applyOwnColumns();
}

// A stored layout knows only fields: the narrow "-" column without a field leads the grid,
// and a flag column a layout shows is drawn as a picture, not as its value.
void TFrameQIWI::applyOwnColumns() {
    std::vector<GridColumn> cols = model->columns();
    for (GridColumn& c : cols)
        if (db::SameName(c.field, "isEnabled"))
            c.picture = FlagPicture(25, 13);
    // The test on the first column makes the method repeatable. In the constructor seven columns
    // become eight; the next call finds the field-less column in front and inserts nothing. The
    // empty test comes first because front() on an empty vector is undefined.
    if (cols.empty() || !cols.front().field.empty())
        cols.insert(cols.begin(), GridColumn("", QStringLiteral("-"), 16));
    // The columns were edited in a copy, so they take effect only when handed back here, and the
    // widths are then applied to the grid for the new set.
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
}

TFrameQIWIProperties::TFrameQIWIProperties(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameQIWIProperties"));
    logName = QStringLiteral("TFrameQIWIProperties");
    procedure = "P_QIWIProperties";
    listCode = proc::P_QIWIProperties::List;
    GridColumn on("isEnabled", QStringLiteral("У"), 16);
    on.picture = FlagPicture(25, 35);
    model->setColumns({on,
                       {"TypeName", QStringLiteral("Наименование агента по приему платежей"), 220},
                       {"QIWI_in_percent", QStringLiteral("Комиссия"), 70, kRight},
                       {"CashName", QStringLiteral("Касса"), 120},
                       {"CashInName", QStringLiteral("Операция"), 140},
                       {"Port", QStringLiteral("Порт"), 60, kRight},
                       {"QIWI_min_sum", QStringLiteral("Мин. сумма"), 80, kRight},
                       {"QIWI_max_sum", QStringLiteral("Макс.сумма"), 80, kRight}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить информацию с сервера."));
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("QIWI_New"), true, [this] {
        Edit(true);
    })->setToolTip(QStringLiteral("Добавить нового агента."));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("QIWI_Update"), true,
              [this] { Edit(false); })
        ->setToolTip(QStringLiteral("Редактировать"));
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("QIWI_Del"), true, [this] {
        if (model->recordset().empty() || !Ask(this, QStringLiteral("ДОРВИК")))
            return;
        db::Call c(procedure);
        c.set("@R", proc::P_QIWIProperties::Delete).set("@UniKey", currentKey());
        write(c, true, false);
    });
    useGridLayout(QStringLiteral("FrameQIWIProperties"), QStringLiteral("Платежные терминалы"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Edit(false);
    });
}

void TFrameQIWIProperties::InitFrame() {
    loadGridLayout();
    applyRights();
    Refresh();
}

// Serves both adding and changing. The empty-list test applies to changing alone, since a new
// agent needs no current row.
void TFrameQIWIProperties::Edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    // The card lives on the stack, so it is gone when the method returns. That is why the check
    // further down may hold it by reference.
    FieldCard card(QStringLiteral("Агент по приему платежей"), this);
    const QString net = QStringLiteral("Настройки сети");
    const QString common = QStringLiteral("Общие");
    // The strings in common and net name the two pages, so a field moves to the other page by
    // swapping that one argument. The defaults matter for a new agent, for example port 4998 and
    // 60 seconds for both timeouts.
    card.addFields(
        {{"isEnabled", FieldKind::Check, QStringLiteral("Включено"), common, db::Value(1)},
         {"ChannelName", FieldKind::Text, QStringLiteral("Краткое наименование агента:"), common, {}, 32},
         {"QIWI_Operator", FieldKind::Lookup,
          QStringLiteral("Используемый протокол агента по приему платежей:"), common, db::Value(1)},
         {"QIWI_min_sum", FieldKind::Money, QStringLiteral("Минимальная сумма платежа:"), common,
          db::Value(db::Currency{})},
         {"QIWI_max_sum", FieldKind::Money, QStringLiteral("Максимальная сумма платежа:"), common,
          db::Value(db::Currency{})},
         {"QIWI_in_percent", FieldKind::Number,
          QStringLiteral("Вычитаемая внутренняя комиссия при зачислении на баланс (%)"), common,
          db::Value(0.0)},
         {"QIWI_CashType", FieldKind::Lookup, QStringLiteral("Касса (по умолчанию):"), common},
         {"QIWI_TYPEOF", FieldKind::Lookup, QStringLiteral("Операция зачисления (по умолчанию):"), common},
         {"QIWI_AccountType",
          FieldKind::Radio,
          QStringLiteral("Тип аккаунта - в качестве лицевого счета водителя использовать:"),
          common,
          db::Value(0),
          0,
          {QStringLiteral("федеральный номер мобильного телефона"), QStringLiteral("позывной")}},
         {"QIWI_sendSMS", FieldKind::Check, QStringLiteral("Отправлять SMS уведомеление"), common,
          db::Value(0)},
         {"QIWI_send_JAVA", FieldKind::Check, QStringLiteral("Отправлять уведомление на JAVA клиента"),
          common, db::Value(0)},
         {"QIWI_msg_pattern", FieldKind::Memo,
          QStringLiteral(
              "Шаблон сообщения\r\n%TNAME - название такси\r\n%SUM - сумма, зачисленная на баланс"),
          common},
         {"Port",
          FieldKind::Spin,
          QStringLiteral(
              "Порт сервера (TCP) для приема подключений от агента (если используется данным агентом)"),
          net,
          db::Value(4998),
          0,
          {},
          {},
          6,
          1,
          65535},
         {"SocketSendTimeout",
          FieldKind::Spin,
          QStringLiteral("Время таймаута передачи данных для сокета (сек)"),
          net,
          db::Value(60),
          0,
          {},
          {},
          6,
          1,
          3600},
         {"SocketReceiveTimeout",
          FieldKind::Spin,
          QStringLiteral("Время таймаута приема данных для сокета (сек)"),
          net,
          db::Value(60),
          0,
          {},
          {},
          6,
          1,
          3600},
         {"UseOutBuffer", FieldKind::Check, QStringLiteral("Использовать буферизацию передаваемых данных"),
          net, db::Value(0)}});
    // The three lookups come from three procedures: protocols from P_QIWI, cash desks from
    // P_CashTypes, operations from P_CashIn. If one read fails, its lookup stays empty and the
    // other two are still filled.
    card.setLookup("QIWI_Operator", Read(logName, db::Call("P_QIWI").set("@R", proc::P_QIWI::Operators)),
                   "UNIKEY", "TypeName");
    card.setLookup("QIWI_CashType", Read(logName, db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List)),
                   "UNIKEY", "CashName");
    card.setLookup("QIWI_TYPEOF", Read(logName, db::Call("P_CashIn").set("@R", proc::P_CashIn::Types)),
                   "UNIKEY", "CashInName");
    card.checks.push_back([&card] {
        return card.value("ChannelName").asText().empty() ? QStringLiteral("не введено наименование")
                                                          : QString();
    });
    RunFieldCard(*this, card, isNew, proc::P_QIWIProperties::Add, proc::P_QIWIProperties::Change);
}

// ---- outgoing payments ----

TFrameCashOut::TFrameCashOut(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCashOut"));
    logName = QStringLiteral("TFrameCashOut");
    procedure = "P_CashOUT";
    listCode = proc::P_CashOUT::List;
    keyField = "UNIKEY";
    std::vector<GridColumn> cols{{"DateCreate", QStringLiteral("Дата создания"), 130, Qt::AlignCenter},
                                 {"Phone", QStringLiteral("Телефон"), 110},
                                 {"SUMMA", QStringLiteral("Сумма"), 80, kRight},
                                 {"DateProcess", QStringLiteral("Дата обработки"), 130},
                                 {"TypeName", QStringLiteral("Состояние"), 130},
                                 {"UserCreatedFIO", QStringLiteral("Создал"), 180},
                                 {"UserUpdatedFIO", QStringLiteral("Изменил"), 180},
                                 {"COMMENT", QStringLiteral("Примечания"), 200}};
    // Columns are addressed by position here and just below: 2 is SUMMA, 0 is DateCreate and 3 is
    // DateProcess. Reordering the list above means changing these indexes too.
    cols[2].color = ColorFromNumber(14155756);
    // The program's own date format until the user's layout gives another.
    cols[0].datePattern = cols[3].datePattern = QStringLiteral("dd.mm.yyyy hh:nn");
    // The frame already has a plain model, and the state colours need a CashOutModel in its place.
    // The grid is switched to the new model before the old one is deleted, so the view does not
    // point at a dead object in between.
    RecordsetModel* plain = model;
    model = new CashOutModel(this);
    MainGrid->setModel(model);
    delete plain;
    // Columns belong to the model, so they are set after the swap; given to the plain model they
    // would have been deleted with it.
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("FCO_New"), true, [this] {
        New();
    })->setToolTip(QStringLiteral("Новый платеж"));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("FCO_Up"), true, [this] {
        Change();
    })->setToolTip(QStringLiteral("Изменить платеж"));
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("FCO_Del"), true, [this] {
        if (model->recordset().empty() || !Ask(this, QStringLiteral("Предупреждение")))
            return;
        db::Call c(procedure);
        c.set("@R", proc::P_CashOUT::Delete).set("@UniKey", currentKey());
        write(c, true, false);
    })->setToolTip(QStringLiteral("Удалить платеж"));
    // Sending again and cancelling share Move, which checks the state of the payment before it
    // calls the procedure with the given code.
    addAction(QStringLiteral("RepeatCash"), QStringLiteral("Повтор отправки"),
              QStringLiteral("FCO_RepeatCash"), true, [this] { Move(proc::P_CashOUT::SendAgain); });
    addAction(QStringLiteral("CancelCash"), QStringLiteral("Отмена платежа"),
              QStringLiteral("FCO_CancelCash"), true, [this] { Move(proc::P_CashOUT::Cancel); });
    addPeriodFilterAction();
    addPeriodAction(QStringLiteral("AllMonth"), QStringLiteral("Все за месяц"),
                    [] { return QStringLiteral(" AND DateCreate>=") + MonthStart(); });
    addPeriodAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"),
                    [] { return QStringLiteral(" AND DateCreate>=") + Today(); });
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QStringLiteral("FCO_PrintList"), false,
              [this] { reports::PrintList(this, QStringLiteral("cashout"), model->recordset()); });
    addAction(QStringLiteral("CopyPhone"), QStringLiteral("Копировать номер в буфер"), QString(), false,
              [this] {
                  // Strips round brackets and hyphens, so "(999)123-45-67" is copied as
                  // "9991234567". Other characters inside the number stay. If nothing is left, the
                  // clipboard keeps what it had.
                  QString n = Q(currentValue("Phone").asText());
                  n.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
                  if (!n.trimmed().isEmpty())
                      QApplication::clipboard()->setText(n.trimmed());
              });
    useGridLayout(QStringLiteral("FrameCashOut"), QStringLiteral("Исходящие платежи"));
    filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("Phone"), 1},
                     {QStringLiteral("Сумма платежа"), QStringLiteral("SUMMA"), 3},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                     {QStringLiteral("Создал (ФИО сотрудника)"), QStringLiteral("UserCreatedFIO"), 1},
                     {QStringLiteral("Состояние платежа"), QStringLiteral("State"), 3, true}};
    showRowCount(QStringLiteral("Всего"));
    // Connected without asking the Update action, unlike the fines list; Change of this frame
    // tests readOnly and the empty list itself.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

// A phone key other than 0 limits the list to the payments of that number, as when a phone's own
// card hosts it; 0 clears the limit. The conditions, state names, rights and layout are settled
// before the last line runs the period, so the first load already uses them.
void TFrameCashOut::InitFrame(bool readOnlyFlag, std::int32_t phone) {
    readOnly = readOnlyFlag;
    phoneKey = phone;
    fixedConditions = phone ? QStringLiteral(" AND PhoneKey=") + QString::number(phone) : QString();
    db::Recordset states = Read(logName, db::Call("P_CashOUT").set("@R", proc::P_CashOUT::StateNames));
    // Cleared first, so calling InitFrame again does not list the states twice. Every entry pairs
    // a state's number with its name under the field State, the one filterColumns offers for
    // filtering.
    filterValues.clear();
    for (states.first(); !states.eof(); states.next())
        filterValues.push_back(
            {QStringLiteral("State"), states["UniKey"].asInt32(), Q(states["TypeName"].asText())});
    applyRights();
    loadGridLayout();
    runPeriod(QStringLiteral("AllToday"));
}

// Sends the payment again or cancels it, if its state in the loaded row permits. Any code other
// than SendAgain is judged by the rule for cancelling, so a further code needs its own rule here.
void TFrameCashOut::Move(int code) {
    if (model->recordset().empty())
        return;
    const int state = currentValue("State").asInt32();
    // Sending again is allowed from states 0, 4 and 5, cancelling from 0 and 1. A payment in state
    // 4 can thus be repeated but not cancelled, one in state 1 the other way round, and one in
    // state 0 both.
    const bool allowed = code == proc::P_CashOUT::SendAgain ? (state == 0 || state == 4 || state == 5)
                                                            : (state == 0 || state == 1);
    if (!allowed) {
        // The refusal shows the state by its name from the row, since the number would mean
        // nothing to the user.
        const QString name = Q(currentValue("TypeName").asText());
        UiService().message(
            this, QStringLiteral("Предупреждение"),
            code == proc::P_CashOUT::SendAgain
                ? QStringLiteral("Повтор отправки в состоянии платежа <") + name +
                      QStringLiteral("> невозможен")
                : QStringLiteral("Отмена платежа в состоянии <") + name + QStringLiteral("> невозможна"),
            Ui::Warning, Ui::Ok);
        return;
    }
    db::Call c(procedure);
    c.set("@R", code).set("@UniKey", currentKey());
    write(c, true, false);
}

// ---- the outgoing payment dialog ----

namespace {
const QString kNone = QStringLiteral("---");
// In this pattern mm is the month and nn the minutes. NewPayment formats with Qt, where MM is the
// month and mm the minutes, so the two patterns cannot be exchanged.
QString DateText(const db::Value& v) {
    return v.isNull() ? kNone : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn:ss"));
}
// NULL and empty text both become the dashes, so a label without data still shows that it is
// empty.
QString TextOr(const db::Value& v) {
    return v.isNull() || v.asText().empty() ? kNone : Q(v.asText());
}
}  // namespace

TFormCashOutAdd::TFormCashOutAdd(QWidget* parent)
    : FieldCard(QStringLiteral("Исходящий платеж клиенту"), parent) {
    setObjectName(QStringLiteral("FormCashOutAdd"));
    // Rows are appended in the order of the calls, so addRow, label and addFields are mixed on
    // purpose: the sum stands right under the carrier and the comment at the very end. Moving a
    // call moves the row on the screen.
    QFormLayout* f = form(QString());
    PhoneLabel = new QLabel(QStringLiteral("Телефон клиента:"), this);
    NUMTEL = new TMaskEdit(this);
    NUMTEL->setObjectName(QStringLiteral("NUMTEL"));
    QFont font = NUMTEL->font();
    // A font size that is not positive counts as not set and gives way to 14 points, because Qt
    // rejects sizes of 0 or less.
    font.setPointSize(Local().PhoneFontSize > 0 ? Local().PhoneFontSize : 14);
    NUMTEL->setFont(font);
    NUMTEL->setStyleSheet(QStringLiteral("color: %1;").arg(ColorFromNumber(Local().PhoneFontColor).name()));
    auto* phoneRow = new QWidget(this);
    auto* h = new QHBoxLayout(phoneRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(NUMTEL, 1);
    PhoneCardButton = new QPushButton(QStringLiteral("Справочник"), phoneRow);
    PhoneCardButton->setToolTip(
        QStringLiteral("Добавить/изменить телефон в справочник.\r\nВ том числе и черный список."));
    OrdersButton = new QPushButton(QStringLiteral("Заказы"), phoneRow);
    OrdersButton->setToolTip(
        QStringLiteral("Посмотреть список предыдущих заказов\r\nс этого номера телефона."));
    h->addWidget(PhoneCardButton);
    h->addWidget(OrdersButton);
    f->addRow(PhoneLabel, phoneRow);
    PhoneComment = new QLabel(this);
    PhoneStat = new QLabel(this);
    Carrier = new QLabel(this);
    f->addRow(QString(), PhoneComment);
    f->addRow(QString(), PhoneStat);
    f->addRow(QStringLiteral("Оператор связи:"), Carrier);
    addFields({{"SUMMA", FieldKind::Money, QStringLiteral("Сумма"), {}, db::Value(db::Currency{})}});
    // Creates a read-only row that starts with dashes and returns its label. LoadPayment
    // overwrites the ones it has data for; in a new payment most keep the dashes.
    auto label = [&](const QString& caption) {
        auto* l = new QLabel(kNone, this);
        f->addRow(caption, l);
        return l;
    };
    DateCreate = label(QStringLiteral("Дата создания:"));
    UserCreated = label(QStringLiteral("Создал:"));
    DateUpdate = label(QStringLiteral("Дата изменения:"));
    UserUpdated = label(QStringLiteral("Изменил:"));
    State = label(QStringLiteral("Состояние платежа:"));
    DateProcess = label(QStringLiteral("Время отправки:"));
    OrderDate = label(QStringLiteral("Дата заказа:"));
    OrderTrace = label(QStringLiteral("Маршрут:"));
    OrderButton = new QPushButton(QStringLiteral("Просмотр заказа"), this);
    f->addRow(QString(), OrderButton);
    DiscountName = label(QStringLiteral("Скидка:"));
    DiscountPercent = label(QStringLiteral("Процент скидки:"));
    DiscountSum = label(QStringLiteral("Сумма скидки:"));
    addFields({{"COMMENT", FieldKind::Memo, QStringLiteral("Примечания")}});
    // textEdited fires for typing but not for text set by the program. LoadPayment can therefore
    // put the stored number into the field without starting a directory search that would replace
    // the record it fills.
    connect(NUMTEL, &QLineEdit::textEdited, this, [this] { NUMTELChange(); });
    connect(OrderButton, &QPushButton::clicked, this, [this] { ShowOrder(); });
    connect(PhoneCardButton, &QPushButton::clicked, this, [this] { EditPhone(); });
    connect(OrdersButton, &QPushButton::clicked, this, [this] { ShowPreviousOrders(); });
    separator = QString();
    checks.push_back([this] {
        return value("SUMMA").asCurrency().units == 0 ? QStringLiteral("Не введена сумма! ") : QString();
    });
    // A payment needs a number from the directory. NUMTELChange sets PhoneKey to 0 for an unknown
    // number, which blocks OK here until EditPhone has added it.
    checks.push_back([this] {
        return phone.PhoneKey ? QString()
                              : QStringLiteral("Не выбран номер телефона или он отсутствует в справочнике! ");
    });
}

// Prepares the card for a new payment. The date and the user shown are for information; New sends
// the user from the session and does not send this date.
void TFormCashOutAdd::NewPayment() {
    setDefaults();
    DateCreate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    UserCreated->setText(Session().user.FIO);
    // With no number entered yet, this runs the "not found" branch and so gives the labels, the
    // phone record and the carrier pattern their starting state.
    NUMTELChange();
}

// Fills the card from a stored payment. Returns false when the row cannot be read or no longer
// exists, and Change then opens no dialog.
bool TFormCashOutAdd::LoadPayment(long long key) {
    db::Recordset rs = Read(QStringLiteral("TFormCashOutAdd"),
                            db::Call("P_CashOUT").set("@R", proc::P_CashOUT::One).set("@Unikey", key));
    if (rs.empty())
        return false;
    fillFrom(rs, 0);
    QString mask, display;
    FormatPhone(Q(rs["Phone"].asText()), mask, display);
    // The mask goes in before the text because the text is laid out for it; the other way round
    // the text would meet the mask of an earlier number.
    NUMTEL->SetEditMask(mask);
    NUMTEL->SetText(display);
    // The record is filled straight from the payment, without a directory search. The key is
    // enough to pass the phone check and to open the phone card, while the comment, counters and
    // carrier labels stay blank.
    phone = TPhoneRecord{};
    phone.PhoneKey = rs["PhoneKey"].asInt32();
    phone.Phone = Q(rs["Phone"].asText());
    DateCreate->setText(DateText(rs["DateCreate"]));
    UserCreated->setText(TextOr(rs["UserCreatedFIO"]));
    DateUpdate->setText(DateText(rs["DateUpdate"]));
    UserUpdated->setText(TextOr(rs["UserUpdatedFIO"]));
    State->setText(TextOr(rs["TypeName"]));
    DateProcess->setText(DateText(rs["DateProcess"]));
    orderKey = rs["OrderKey"].asInt();
    // Without an order both labels keep their dashes, and ShowOrder answers with a message because
    // the key is 0.
    if (orderKey) {
        OrderDate->setText(DateText(rs["DATEIN"]));
        OrderTrace->setText(TextOr(rs["OrderFullTrace"]));
    }
    // DiscountPhone decides whether a discount applies; when it is NULL the three labels keep
    // their dashes even if other discount fields hold values.
    if (!rs["DiscountPhone"].isNull()) {
        DiscountName->setText(TextOr(rs["DiscountName"]));
        DiscountPercent->setText(Q(rs["DiscountPercent"].asText()));
        DiscountSum->setText(MoneyEditText(rs["DiscountSum"].asCurrency()));
    }
    // Only the comment of a queued payment changes.
    NUMTEL->setEnabled(false);
    control("SUMMA")->setEnabled(false);
    return true;
}

// Runs after each edit of the number, and once more after the phone card has changed the
// directory. It adjusts the mask, looks the bare digits up in the directory and then asks for the
// carrier, so the labels, the phone record and the pattern always describe the number now in the
// field.
void TFormCashOutAdd::NUMTELChange() {
    PhoneEditAdjustMask(NUMTEL);
    // Starts from an empty record, so the key, counters or black-list mark of the number typed
    // before cannot stay behind.
    phone = TPhoneRecord{};
    phone.Phone = StripPhone(NUMTEL->Text()).trimmed();
    // Cleared up front, because the early return and the "carrier not found" branch do not set it.
    // New then sends NULL for the pattern and not the one of an earlier number.
    pattern.clear();
    auto paint = [this](const QString& colour) {
        for (QLabel* l : {PhoneLabel, PhoneComment, PhoneStat, Carrier})
            l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    };
    // The three conditions are tried in order: an empty number is not searched for, a failed
    // search counts as not found, and so does a record without a key. In each case the labels turn
    // blue and the details are cleared.
    if (phone.Phone.isEmpty() || !FillPhoneRecord(&phone) || phone.PhoneKey == 0) {
        phone.PhoneKey = 0;
        PhoneLabel->setText(QStringLiteral("Телефон клиента:"));
        paint(QStringLiteral("blue"));
        for (QLabel* l : {PhoneComment, PhoneStat, Carrier}) l->clear();
        return;
    }
    db::Recordset op = Read(QStringLiteral("TFormCashOutAdd"), db::Call("P_CashOUT")
                                                                   .set("@R", proc::P_CashOUT::CarrierOfPhone)
                                                                   .set("@Phone", phone.Phone.toStdString()));
    // A carrier counts as found only with a pattern id. If the row has a name but NULL for
    // OperatorPatternId, the label says that no carrier was found and the pattern stays empty.
    if (!op.empty() && !op["OperatorPatternId"].isNull()) {
        Carrier->setText(Q(op["OperatorName"].asText()));
        pattern = Q(op["OperatorPatternId"].asText());
    } else {
        Carrier->setText(QStringLiteral("оператор связи не найден"));
    }
    PhoneLabel->setText(phone.isBlackList ? QStringLiteral("Телефон в черном списке")
                                          : QStringLiteral("Телефон есть в справочнике"));
    // The colour set here covers all four labels: red for a black-listed number, green for any
    // other number in the directory. Being black-listed does not clear PhoneKey, so the check on
    // OK still passes.
    paint(phone.isBlackList ? QStringLiteral("red") : QStringLiteral("green"));
    PhoneStat->setText(QStringLiteral("Всего: ") + QString::number(phone.CallCount) +
                       QStringLiteral(", из них отказов: ") + QString::number(phone.RefusalCount));
    PhoneComment->setText(phone.BlackListComment);
}

void TFormCashOutAdd::ShowOrder() {
    if (orderKey == 0) {
        UiService().message(this, QStringLiteral("Информация"), QStringLiteral("Не используется в заказе."),
                            Ui::Info, Ui::Ok);
        return;
    }
    OrdersHook().EditZakaz(static_cast<std::int32_t>(orderKey), true);
}

// Opens the phone card in one of two ways: with a key the stored number is edited, without one a
// typed number is added. With neither, nothing opens and changed stays false.
void TFormCashOutAdd::EditPhone() {
    // A number not in the directory is added through the same card, so OK can pass after it.
    const bool changed =
        phone.PhoneKey ? EditPhoneCard(phone) : (!phone.Phone.isEmpty() && AddPhoneCard(phone));
    // After a change the number is looked up again, which brings in the key of a number just
    // added. A loaded payment has the field disabled and is skipped, so its stored phone is not
    // replaced.
    if (changed && NUMTEL->isEnabled())
        NUMTELChange();
}

void TFormCashOutAdd::ShowPreviousOrders() {
    if (phone.PhoneKey == 0)
        return;
    OrdersHook().ShowOrdersOfPhone(phone, 4, 0, false);
}

// Runs the card for a new payment. The write happens in onAccept, and the key it brings back is
// kept outside the callback so that the list can be placed on the new row after the dialog has
// ended.
void TFrameCashOut::New() {
    TFormCashOutAdd card(this);
    card.NewPayment();
    long long key = 0;
    card.onAccept = [&] {
        db::Call c(procedure);
        c.set("@R", proc::P_CashOUT::Add)
            .set("@COMMENT", card.fields().text("COMMENT").toStdString())
            .set("@SUMMA", card.value("SUMMA"));
        c.set("@Phonekey", card.phone.PhoneKey).set("@Phone", card.phone.Phone.toStdString());
        // An empty pattern is sent as NULL and not as an empty string. The payment starts in state
        // 1, from which Move allows cancelling but not sending again.
        c.set("@pattern_id", card.pattern.isEmpty() ? db::Value() : db::Value(card.pattern.toStdString()))
            .set("@State", 1);
        c.set("@CreateUser", Session().user.CurrentUserUniKey).out("@UniKey");
        // A failed write returns false to the card, so the key stays 0 and the entry is not
        // reported as accepted.
        if (!write(c, false, false))
            return false;
        key = c.get("@UniKey").asInt();
        return true;
    };
    // When a host has set onDialog, it drives the card in place of the modal run. Either way the
    // result is read below, so the hook must have finished the dialog before it returns.
    if (onDialog)
        onDialog(card);
    else
        UiService().exec(card);
    if (card.result() != QDialog::Accepted)
        return;
    // The new row exists in the grid only after the reload, so locate has to come second.
    Refresh();
    locate(key);
}

void TFrameCashOut::Change() {
    if (readOnly || model->recordset().empty())
        return;
    // The key is taken before the dialog opens and used for both loading and saving, so the change
    // goes to the same payment even if the current row moves meanwhile.
    const long long key = currentKey();
    TFormCashOutAdd card(this);
    if (!card.LoadPayment(key))
        return;
    card.onAccept = [&] {
        db::Call c(procedure);
        // Just the comment and the changing user are sent, in line with LoadPayment, which
        // disables the number and the sum.
        c.set("@R", proc::P_CashOUT::Change).set("@COMMENT", card.fields().text("COMMENT").toStdString());
        c.set("@UpdateUser", Session().user.CurrentUserUniKey).set("@UniKey", key);
        return write(c, false, false);
    };
    if (onDialog)
        onDialog(card);
    else
        UiService().exec(card);
    if (card.result() == QDialog::Accepted)
        Refresh();
}

// ---- carriers ----

namespace {
// Puts a picker button "..." (when one is given) and a clear button beside a lookup of the card.
void LookupButtons(FieldCard& card, const std::string& name, const std::function<void()>& pick) {
    // The control is taken out of its form row and put back inside a small container together with
    // the buttons. If it is not found in the form with the empty name, the row stays -1 and the
    // card is left as it was.
    QWidget* box = card.control(name);
    QFormLayout* f = card.form(QString());
    int row = -1;
    QFormLayout::ItemRole role;
    f->getWidgetPosition(box, &row, &role);
    if (row < 0)
        return;
    auto* w = new QWidget(&card);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    QLayoutItem* item = f->itemAt(row, QFormLayout::FieldRole);
    // The cell must be emptied first, because QFormLayout does not accept a widget for an occupied
    // one. Deleting the layout item frees only the wrapper; the control itself lives on and gets
    // the new container as its parent in the next step.
    f->removeItem(item);
    delete item;
    h->addWidget(box, 1);
    const QString base = QString::fromStdString(name);
    // An empty function means no picker button, as for OrderSrc. The object names derive from the
    // field, so GeoRegion gets GeoRegionPick and GeoRegionClear.
    if (pick) {
        auto* b = new QPushButton(QStringLiteral("..."), w);
        b->setObjectName(base + QStringLiteral("Pick"));
        QObject::connect(b, &QPushButton::clicked, &card, pick);
        h->addWidget(b);
    }
    auto* clear = new QPushButton(QStringLiteral("X"), w);
    clear->setObjectName(base + QStringLiteral("Clear"));
    clear->setToolTip(QStringLiteral("Очистить поле."));
    // The name is captured by value, since the reference parameter ends with this call while the
    // button is clicked later. Clearing writes NULL, not 0 or an empty text.
    QObject::connect(clear, &QPushButton::clicked, &card,
                     [&card, name] { card.setValue(name, db::Value()); });
    h->addWidget(clear);
    f->setWidget(row, QFormLayout::FieldRole, w);
}
}  // namespace

// The key must belong to a stored carrier, because patterns are written against it as soon as they
// are entered. TFramePhoneOperator::New therefore creates an empty carrier before it opens this
// dialog.
TFormAddPhoneOperator::TFormAddPhoneOperator(std::int32_t key, QWidget* parent)
    : FieldCard(QStringLiteral("Добавить оператора связи"), parent), carrier(key) {
    setObjectName(QStringLiteral("FormAddPhoneOperator"));
    addFields(
        {{"OperatorName", FieldKind::Text, QStringLiteral("Наименование оператора связи*:"), {}, {}, 128},
         {"OperatorPatternId",
          FieldKind::Text,
          QStringLiteral("Ключ магазина оператора в Яндекс.Деньги:"),
          {},
          {},
          128},
         {"MinLimit",
          FieldKind::Whole,
          QStringLiteral("Минимальная сумма платежа в \r\nмагазине оператора на Яндекс.Деньги:"),
          {},
          db::Value(0)},
         {"GeoRegion", FieldKind::Lookup, QStringLiteral("Район/город")},
         {"OrderSrc", FieldKind::Lookup, QStringLiteral("Источник поступления заказов:")}});
    // One Guard covers both lookups: if reading the regions throws, the order sources are not read
    // either, and the dialog still goes on being built with those lists unfilled.
    DbLink().Guard(QStringLiteral("TFormAddPhoneOperator"), [this] {
        setLookup(
            "GeoRegion",
            DbLink().conn().query("SELECT UniKey, NameGeoRegion FROM GeoRegions ORDER BY NameGeoRegion"),
            "UniKey", "NameGeoRegion");
        setLookup("OrderSrc", DbLink().conn().query("SELECT UniKey, SrcName FROM OrdersSrc ORDER BY SrcName"),
                  "UniKey", "SrcName");
    });
    LookupButtons(*this, "GeoRegion", [this] {
        // The current region is passed along as the starting point, and a result of 0 leaves the
        // field as it was, so giving up the picker does not clear it.
        const std::int32_t k = PickGeoRegion(0, value("GeoRegion").asInt32());
        if (k)
            setValue("GeoRegion", db::Value(k));
    });
    LookupButtons(*this, "OrderSrc", {});
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(
        QStringLiteral(
            "Шаблоны телефонных номеров оператора связи\r\n(указывать без федерального или международного\r\n"
            "префикса)"),
        box));
    auto* mask = new QLineEdit(box);
    mask->setObjectName(QStringLiteral("PhoneMask"));
    mask->setMaxLength(20);
    v->addWidget(mask);
    Patterns = new QListWidget(box);
    Patterns->setObjectName(QStringLiteral("Patterns"));
    v->addWidget(Patterns);
    auto* row = new QHBoxLayout;
    // The captions are byte strings, turned into text by fromUtf8 below. The array is local, but
    // connect copies each function, so the buttons keep working after the constructor ends.
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"Добавить", [this, mask] { AddPattern(mask->text()); }},
        {"Удалить", [this] { DeletePattern(); }},
        {"Вверх", [this] { MovePattern(proc::P_PhoneOperators::MaskUp); }},
        {"Вниз", [this] { MovePattern(proc::P_PhoneOperators::MaskDown); }}};
    for (const auto& [caption, run] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), box);
        connect(b, &QPushButton::clicked, this, run);
        row->addWidget(b);
    }
    v->addLayout(row);
    form(QString())->addRow(box);
    checks.push_back([this] {
        return value("OperatorName").asText().empty() ? QStringLiteral("не введено наименование") : QString();
    });
    // Comes last because it fills Patterns, which has to exist by then.
    LoadPatterns();
}

// Rebuilds the list from the server after each change, so the order shown is the stored one. The
// pattern whose key equals select becomes current; a key that matches no row selects none.
void TFormAddPhoneOperator::LoadPatterns(long long select) {
    db::Recordset rs =
        Read(QStringLiteral("TFormAddPhoneOperator"),
             db::Call("P_PhoneOperators").set("@R", proc::P_PhoneOperators::Masks).set("@UniKey", carrier));
    Patterns->clear();
    for (rs.first(); !rs.eof(); rs.next()) {
        auto* item = new QListWidgetItem(Q(rs["PhoneMask"].asText()), Patterns);
        // Every item carries its pattern's key under UserRole and its position under UserRole + 1.
        // DeletePattern and MovePattern work from these two values, not from the text.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(rs["UniKey"].asInt()));
        item->setData(Qt::UserRole + 1, rs["Pos"].asInt32());
        if (rs["UniKey"].asInt() == select)
            Patterns->setCurrentItem(item);
    }
}

namespace {
// Every stored pattern change leaves the dialog closable with OK only.
void Stored(TFormAddPhoneOperator& d) {
    // The flag does more than the disabled button: reject tests it to stop Esc and the close box,
    // and TFramePhoneOperator::New tests it before dropping the carrier.
    d.patternsStored = true;
    d.cancelButton()->setEnabled(false);
}
}  // namespace

// Stores a pattern at once, without waiting for OK; blank input is ignored. @UniKey goes in as the
// carrier's key and comes back as the key of the new pattern: if 12 is sent and 57 returned,
// LoadPatterns(57) reloads the list and selects the new line.
void TFormAddPhoneOperator::AddPattern(const QString& mask) {
    const QString m = mask.trimmed();
    if (m.isEmpty())
        return;
    db::Call c("P_PhoneOperators");
    c.set("@R", proc::P_PhoneOperators::AddMask).set("@PhoneMask", m.toStdString()).out("@UniKey", carrier);
    if (!DbLink().Guard(QStringLiteral("TFormAddPhoneOperator.Add"), [&] { DbLink().conn().execute(c); }))
        return;
    // Reached only after a successful call, so a failed one leaves Cancel available and the list
    // untouched.
    Stored(*this);
    LoadPatterns(c.get("@UniKey").asInt());
}

void TFormAddPhoneOperator::DeletePattern() {
    QListWidgetItem* item = Patterns->currentItem();
    if (!item)
        return;
    db::Call c("P_PhoneOperators");
    c.set("@R", proc::P_PhoneOperators::DeleteMask).set("@UniKey", item->data(Qt::UserRole).toLongLong());
    if (!DbLink().Guard(QStringLiteral("TFormAddPhoneOperator.Delete"), [&] { DbLink().conn().execute(c); }))
        return;
    Stored(*this);
    LoadPatterns();
}

// Moves the selected pattern one way or the other; the code given by the button is passed on to
// the procedure together with the key and the stored position.
void TFormAddPhoneOperator::MovePattern(int code) {
    QListWidgetItem* item = Patterns->currentItem();
    if (!item)
        return;
    const long long key = item->data(Qt::UserRole).toLongLong();
    const int pos = item->data(Qt::UserRole + 1).toInt();
    // Moving up from the first row has nowhere to go and returns before Stored, so Cancel is not
    // lost for a click without effect. Moving down is left to the procedure even on the last row.
    if (code == proc::P_PhoneOperators::MaskUp && Patterns->row(item) == 0)
        return;
    db::Call c("P_PhoneOperators");
    c.set("@R", code).set("@UniKey", key).set("@Pos", pos);
    if (!DbLink().Guard(QStringLiteral("TFormAddPhoneOperator.Move"), [&] { DbLink().conn().execute(c); }))
        return;
    // "Вниз" stores a change too: a Cancel after it would drop stored patterns.
    Stored(*this);
    // Selecting the same key again lets the user press the button several times to carry one
    // pattern further.
    LoadPatterns(key);
}

void TFormAddPhoneOperator::reject() {
    // The close box and Esc come here as well: once patterns are stored only OK closes.
    if (patternsStored)
        return;
    FieldCard::reject();
}

TFramePhoneOperator::TFramePhoneOperator(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePhoneOperator"));
    logName = QStringLiteral("TFramePhoneOperator");
    procedure = "P_PhoneOperators";
    listCode = proc::P_PhoneOperators::List;
    keyField = "UNIKEY";
    model->setColumns({{"OperatorName", QStringLiteral("название оператора"), 180},
                       {"MinLimit", QStringLiteral("Минимальная сумма"), 90, kRight},
                       {"OperatorPatternId", QStringLiteral("ключ магазина"), 120},
                       {"NameGeoRegion", QStringLiteral("Район/город"), 140},
                       {"PhoneOperatorMaskStr", QStringLiteral("Шаблоны номеров"), 260}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("FPO_New"), true, [this] {
        New();
    })->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("FPO_Up"), true,
              [this] { Change(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("FPO_Del"), true, [this] {
        if (model->recordset().empty() || !Ask(this, QStringLiteral("Предупреждение")))
            return;
        db::Call c(procedure);
        c.set("@R", proc::P_PhoneOperators::Delete).set("@UniKey", currentKey());
        write(c, true, false);
    });
    addAction(QStringLiteral("CopyMasks"), QStringLiteral("Копировать номера в буфер"), QString(), false,
              [this] {
                  // Copies the patterns as the list shows them, as one text; an empty one leaves
                  // the clipboard as it was.
                  const QString t = Q(currentValue("PhoneOperatorMaskStr").asText());
                  if (!t.isEmpty())
                      QApplication::clipboard()->setText(t);
              });
    useGridLayout(QStringLiteral("FramePhoneOperator"), QStringLiteral("Телефонные операторы"));
    showRowCount(QStringLiteral("Всего"));
    // No test of the Update action is needed here, because Change itself refuses in a read-only
    // list or without rows.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

void TFramePhoneOperator::InitFrame(bool readOnlyFlag) {
    readOnly = readOnlyFlag;
    applyRights();
    loadGridLayout();
    Refresh();
}

namespace {
// Saves with the Change code even for a new carrier, because New has already created its row.
// Returns the success of the write, which both callers pass on from onAccept.
bool SaveCarrier(ListFrame& list, TFormAddPhoneOperator& d) {
    db::Call c(list.procedure);
    c.set("@R", proc::P_PhoneOperators::Change).set("@UniKey", d.carrier);
    d.bind(c, {"OperatorName", "GeoRegion", "OrderSrc", "MinLimit"});
    // The shop key is left out of the bound fields to be trimmed and to become NULL when empty.
    // NUMTELChange tests a field of the same name for NULL to decide whether a carrier was found,
    // so an empty string would not mean the same.
    const QString shop = d.fields().text("OperatorPatternId").trimmed();
    c.set("@OperatorPatternId", shop.isEmpty() ? db::Value() : db::Value(shop.toStdString()));
    return list.write(c, false, false);
}
}  // namespace

// The empty carrier is created first, because the dialog needs a key to store patterns under. OK
// then saves the fields over that row; giving up removes the row again.
void TFramePhoneOperator::New() {
    db::Call make(procedure);
    make.set("@R", proc::P_PhoneOperators::Add).out("@UniKey");
    if (!write(make, false, false))
        return;
    const auto key = static_cast<std::int32_t>(make.get("@UniKey").asInt());
    TFormAddPhoneOperator d(key, this);
    d.setDefaults();
    d.onAccept = [&] { return SaveCarrier(*this, d); };
    if (onDialog)
        onDialog(d);
    else
        UiService().exec(d);
    // The row is dropped only if no pattern was stored for it. With stored patterns the carrier
    // stays, as reject does not let such a dialog be cancelled.
    if (d.result() != QDialog::Accepted && !d.patternsStored) {
        // The empty carrier made for the dialog goes again.
        db::Call drop(procedure);
        drop.set("@R", proc::P_PhoneOperators::Delete).set("@UniKey", key);
        write(drop, false, false);
    }
    Refresh();
    locate(key);
}

void TFramePhoneOperator::Change() {
    if (readOnly || model->recordset().empty())
        return;
    TFormAddPhoneOperator d(static_cast<std::int32_t>(currentKey()), this);
    // The fields come from the list's current row; the patterns are read separately by the
    // dialog's constructor.
    d.fields().fillFrom(*this);
    d.onAccept = [&] { return SaveCarrier(*this, d); };
    if (onDialog)
        onDialog(d);
    else
        UiService().exec(d);
    // Reloads whatever the result was, because the pattern buttons write at once and not on OK.
    Refresh();
}

// ---- referral scheme ----

std::vector<SubscriberNode> BuildSubscriberTree(const db::Recordset& links) {
    // Turns rows of driver and parent into a forest in which a driver appears once. With the rows
    // 1 without parent, 2 under 1, 3 under 1 and 3 again under 2, driver 1 takes 2 and 3 as
    // children; the second row of 3 is skipped because he is already shown. An empty recordset
    // gives an empty forest, and the column indexes are then not used.
    const int cKey = links.columnIndex("UniKey"), cParent = links.columnIndex("DriverParent"),
              cCount = links.columnIndex("ChildCount");
    std::unordered_map<long long, std::vector<std::size_t>> children;  // parent -> rows of links
    std::unordered_map<long long, std::size_t> first;                  // driver -> his first row
    const std::size_t n = links.recordCount();
    for (std::size_t r = 0; r < n; ++r) {
        const std::vector<db::Value>& row = links.row(r);
        // emplace keeps the earliest row of a driver who has several, one per parent. The last
        // loop relies on that to try him at one row only.
        first.emplace(row[static_cast<std::size_t>(cKey)].asInt(), r);
        if (!row[static_cast<std::size_t>(cParent)].isNull())
            children[row[static_cast<std::size_t>(cParent)].asInt()].push_back(r);
    }
    std::unordered_map<long long, bool> shown;
    std::vector<SubscriberNode> forest;
    // Depth first without recursion, so a long chain cannot exhaust the stack.
    auto grow = [&](std::size_t rootRow) {
        SubscriberNode root{rootRow, {}};
        // The root is marked before its children are looked at, so a cycle leading back to it ends
        // there.
        shown[links.row(rootRow)[static_cast<std::size_t>(cKey)].asInt()] = true;
        // The stack holds pointers into the tree being built. That works because a node's child
        // list is complete before its children are pushed, and it does not grow afterwards.
        std::vector<SubscriberNode*> stack{&root};
        while (!stack.empty()) {
            SubscriberNode* node = stack.back();
            stack.pop_back();
            const long long driver = links.row(node->row)[static_cast<std::size_t>(cKey)].asInt();
            auto it = children.find(driver);
            if (it == children.end())
                continue;
            for (std::size_t r : it->second) {
                const long long child = links.row(r)[static_cast<std::size_t>(cKey)].asInt();
                if (shown[child])
                    continue;  // once only: several parents and cycles stop here
                // Marked when attached and not when visited later, so a second parent met in the
                // meantime cannot take the same driver again.
                shown[child] = true;
                node->children.push_back({r, {}});
            }
            // Needs a loop of its own: push_back above may reallocate the vector, and addresses
            // taken before that would dangle.
            for (SubscriberNode& c : node->children) stack.push_back(&c);
        }
        // Moved into the forest only once the stack is empty, when no pointer into the local root
        // is needed any more.
        forest.push_back(std::move(root));
    };
    // The ordinary roots are drivers without a parent who have subscribers. One with neither
    // parent nor subscribers is left out, so the tree does not fill up with single entries.
    for (std::size_t r = 0; r < n; ++r) {
        const std::vector<db::Value>& row = links.row(r);
        if (row[static_cast<std::size_t>(cParent)].isNull() &&
            row[static_cast<std::size_t>(cCount)].asInt() > 0 &&
            !shown[row[static_cast<std::size_t>(cKey)].asInt()])
            grow(r);
    }
    // Drivers only reachable through a cycle.
    for (std::size_t r = 0; r < n; ++r) {
        // If 5 is the parent of 6 and 6 the parent of 5, neither has an empty parent and the first
        // loop finds nothing. Here the row that comes first, say that of 5, becomes a root with 6
        // beneath it, and 6 is already shown when its own row is reached.
        const long long driver = links.row(r)[static_cast<std::size_t>(cKey)].asInt();
        if (!shown[driver] && children.count(driver) && first[driver] == r)
            grow(r);
    }
    return forest;
}

TFramePiramide::TFramePiramide(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePiramide"));
    logName = QStringLiteral("TFramePiramide");
    procedure = "P_Piramide";
    listCode = proc::P_Piramide::Periods;
    keyField = "UNIKEY";
    model->setColumns({{"DATEBegin", QStringLiteral("Начало"), 130},
                       {"DATEEnd", QStringLiteral("Окончание"), 130},
                       {"MaxPercent", QStringLiteral("Максимум %"), 90, kRight},
                       {"PercentFromDriver", QStringLiteral("% с подписчиков"), 110, kRight},
                       {"DateCreate", QStringLiteral("Дата создания"), 130},
                       {"DateUpdate", QStringLiteral("Дата изменения"), 130}});
    model->applyWidths(MainGrid);
    allowRangeSelection();
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера"));
    addAction(QStringLiteral("New"), QStringLiteral("Новая"), QStringLiteral("Piramide_Add"), true, [this] {
        Edit(true);
    })->setToolTip(QStringLiteral("Добавить новую пирамиду"));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("Piramide_up"), true,
              [this] { Edit(false); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Edit(false);
    });
    // The periods and the tree are two pages of the frame.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    Pages = new QTabWidget(this);
    auto* settings = new QWidget(Pages);
    auto* sv = new QVBoxLayout(settings);
    sv->addWidget(new QLabel(
        QStringLiteral(
            "Задайте период(ы) игры в пирамиду. Только в заданных периодах будут идти начисления на баланс."),
        settings));
    // Moves the widgets the base frame had laid out onto the settings page. Index 0 is taken each
    // time because the rest move up; addWidget gives the widget its new parent, and deleting the
    // item frees just the wrapper.
    while (outer && outer->count() > 0) {
        QLayoutItem* item = outer->takeAt(0);
        if (item->widget())
            sv->addWidget(item->widget());
        delete item;
    }
    Pages->addTab(settings, QStringLiteral("Настройки пирамиды"));
    auto* treePage = new QWidget(Pages);
    auto* tv = new QVBoxLayout(treePage);
    auto* refreshTree = new QPushButton(QStringLiteral("Обновить дерево"), treePage);
    refreshTree->setObjectName(QStringLiteral("RefreshTree"));
    connect(refreshTree, &QPushButton::clicked, this, [this] { RefreshTree(); });
    tv->addWidget(refreshTree);
    Tree = new QTreeWidget(treePage);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    tv->addWidget(Tree);
    Pages->addTab(treePage, QStringLiteral("Дерево подписчиков"));
    // The pages go into the outer layout only after it has been emptied; added earlier, the loop
    // above would have taken them out and put them inside their own page.
    if (outer)
        outer->addWidget(Pages);
}

void TFramePiramide::InitFrame() {
    // The screen opens on the subscriber tree.
    Pages->setCurrentIndex(1);
    // Periods and tree are both loaded now, although one page is hidden, so switching pages needs
    // no further call.
    applyRights();
    Refresh();
    RefreshTree();
}

// Reads the links again and rebuilds the tree from scratch, so branches the user had opened are
// closed afterwards. Painting is off while the items are created, which spares a redraw for each
// of them, and has to be switched on again at the end.
void TFramePiramide::RefreshTree() {
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    db::Recordset links = Read(logName, db::Call("P_Piramide").set("@R", proc::P_Piramide::Members));
    // The nodes hold row numbers of links and not the names, so links must stay unchanged until
    // the last item has its text.
    const std::vector<SubscriberNode> forest = BuildSubscriberTree(links);
    const int cTaxi = links.columnIndex("TaxiNum"), cFio = links.columnIndex("FIO");
    // A driver with number 15 is shown as "(15) " followed by his name.
    auto text = [&](std::size_t r) {
        return QStringLiteral("(") + Q(links.row(r)[static_cast<std::size_t>(cTaxi)].asText()) +
               QStringLiteral(") ") + Q(links.row(r)[static_cast<std::size_t>(cFio)].asText());
    };
    // Pairs a node with the item made for it, whose children are still to be added. An explicit
    // stack is used here as in BuildSubscriberTree, so a long chain costs no call depth. Siblings
    // keep their order because the items of one parent are created in one pass.
    std::vector<std::pair<const SubscriberNode*, QTreeWidgetItem*>> stack;
    for (const SubscriberNode& root : forest)
        stack.push_back({&root, new QTreeWidgetItem(Tree, QStringList{text(root.row)})});
    while (!stack.empty()) {
        auto [node, item] = stack.back();
        stack.pop_back();
        for (const SubscriberNode& c : node->children)
            stack.push_back({&c, new QTreeWidgetItem(item, QStringList{text(c.row)})});
    }
    Tree->setUpdatesEnabled(true);
    // The focus moves to the tree only while its page is in front, so a reload does not pull it
    // away from the settings page. Index 1 is the page added second in the constructor.
    if (Pages->currentIndex() == 1)
        Tree->setFocus();
}

void TFramePiramide::Edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    FieldCard card(QStringLiteral("Игра в пирамиду"), this);
    card.setHeading(QStringLiteral("Введите параметры"));
    card.addFields({{"DATEBegin", FieldKind::Date, QStringLiteral("Действует с")},
                    {"DATEEnd", FieldKind::Date, QStringLiteral("Действует по")},
                    {"MaxPercent",
                     FieldKind::Number,
                     QStringLiteral("Ограничение максимального размера комиссии\r\nне более % от своих:"),
                     {},
                     db::Value(0.0)},
                    {"PercentFromDriver",
                     FieldKind::Number,
                     QStringLiteral("Процент водителю от подписчика:"),
                     {},
                     db::Value(0.0)},
                    {"PType",
                     FieldKind::Radio,
                     QStringLiteral("Режим работы пирамиды"),
                     {},
                     db::Value(1),
                     0,
                     {QStringLiteral("водитель будет получать % с платежей подписчика"),
                      QStringLiteral("водитель будет получать % со стоимости заказов подписчика")}}});
    if (isNew) {
        card.setDefaults();
        // Set after setDefaults, which would otherwise overwrite it. The start becomes the present
        // moment, and the end date stays empty since it has no default.
        card.setValue("DATEBegin", db::Value(db::Now()));
    } else {
        card.fields().fillFrom(*this);
    }
    // Only the start is required; a period may be saved without an end date.
    card.checks.push_back([&card] {
        return card.value("DATEBegin").isNull() ? QStringLiteral("Не введена дата Начала! ") : QString();
    });
    long long key = isNew ? 0 : currentKey();
    // Carries the procedure's answer out of the callback, so that the message can be shown after
    // the card has closed.
    bool overlap = false;
    card.onAccept = [&] {
        db::Call c(procedure);
        c.set("@R", isNew ? proc::P_Piramide::AddPeriod : proc::P_Piramide::SavePeriod);
        card.bind(c);
        // The key goes in for an existing period and NULL for a new one. It comes back as the key
        // of the stored period, or as -1 when the dates overlap another one.
        c.out("@UniKey", isNew ? db::Value() : db::Value(key));
        // This write gets the time limit from the server settings. The limit is set back to 0
        // right after the call and before the result is tested, so a failed write does not leave
        // it on the shared connection.
        DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        const bool ok = write(c, false, false);
        DbLink().conn().setCommandTimeout(0);
        if (!ok)
            return false;
        // An overlap still returns true, so the card closes and the message follows. The -1 is
        // kept out of key, because it is not the key of a row.
        overlap = c.get("@UniKey").asInt() == -1;
        if (!overlap)
            key = c.get("@UniKey").asInt();
        return true;
    };
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    // After an overlap the method ends here: the list is not reloaded and the current row stays
    // where it was.
    if (overlap) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("В введенном Вами периоде существует другая игра!"), Ui::Error,
                            Ui::Ok);
        return;
    }
    Refresh();
    locate(key);
}

}  // namespace dorvik::desktop
