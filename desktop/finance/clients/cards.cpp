/*
 * Keeps the client cards: a searchable list with batch generation, export and printing, and a
 * dialog for one card with its paid orders, cash operations and phones. The list opens cards
 * through ShowCardDialog and reloads when a positive key comes back. In the dialog LoadCard must
 * follow the constructor: it stores a new card at once, because operations and phones need a key
 * to belong to. Cancel deletes that new card again, until ChildChanged reports something stored
 * under it; from then on the dialog can be left only with OK.
 */
#include "desktop/finance/clients/cards.h"
#include "database/procedures/codes/P_Cards.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/finance/cash/cash_lists.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/finance/clients/client_common.h"
#include "desktop/finance/offers.h"
#include "desktop/phones/offers.h"
#include "desktop/reports/offers.h"
#include "platform/db/catalogue.h"

namespace dorvik::desktop {

using namespace clients;

// ---- generation dialog ----

TFormGenCards::TFormGenCards(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormGenCards"));
    setWindowTitle(QStringLiteral("Генерация новых карт клиентов"));
    auto* f = new QFormLayout(this);
    isEnabled = new QCheckBox(QStringLiteral("действующая карта"), this);
    isEnabled->setChecked(true);
    isHasCash = new QCheckBox(QStringLiteral("карта имеет номинал в валюте"), this);
    Discount = new QSpinBox(this);
    Discount->setRange(0, 100);
    CardCount = new QSpinBox(this);
    CardCount->setObjectName(QStringLiteral("CardCount"));
    // A spin box starts at 0 and is moved into its range, so the count begins at 1 and the digits
    // below at 4 with no explicit value set.
    CardCount->setRange(1, 100000);
    CardDigits = new QSpinBox(this);
    CardDigits->setObjectName(QStringLiteral("CardDigits"));
    CardDigits->setRange(4, 20);
    f->addRow(isEnabled);
    f->addRow(isHasCash);
    f->addRow(QStringLiteral("Размер скидки  в % по карте:"), Discount);
    f->addRow(QStringLiteral("Количество генерируемых карт:"), CardCount);
    f->addRow(QStringLiteral("Количество цифр в номере:"), CardDigits);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(b);
}

// ---- card dialog ----

TFormAddCard::TFormAddCard(QWidget* parent) : FieldCard(QStringLiteral("Карта клиента"), parent) {
    setObjectName(QStringLiteral("FormAddCard"));
    // Built apart from the other fields so that its upper limit can be set by name. The limit
    // equals that of the generation dialog.
    CardField discount{"Discount", FieldKind::Spin, QStringLiteral("Скидка (%):"), QString()};
    discount.max = 100;
    addFields(
        {{"CardNumber", FieldKind::Text, QStringLiteral("Номер карты:"), QString(), {}, 20},
         {"isEnabled", FieldKind::Check, QStringLiteral("действующая карта"), QString(), db::Value(true)},
         {"isHasCash", FieldKind::Check, QStringLiteral("карта имеет номинал в валюте"), QString()},
         discount,
         {"COMMENT", FieldKind::Memo, QStringLiteral("Примечания:"), QStringLiteral("Основные")}});
    auto* balanceRow = new QHBoxLayout;
    Balance = new QLabel(this);
    Balance->setObjectName(QStringLiteral("Balance"));
    auto* recalc = new QPushButton(QStringLiteral("Пересчитать баланс"), this);
    recalc->setObjectName(QStringLiteral("RecalcBalance"));
    connect(recalc, &QPushButton::clicked, this, [this] { RecalcBalance(); });
    balanceRow->addWidget(new QLabel(QStringLiteral("Текущий баланс:"), this));
    balanceRow->addWidget(Balance);
    balanceRow->addWidget(recalc);
    form(QStringLiteral("Основные"))->addRow(balanceRow);
    QWidget* orders = page(QStringLiteral("Заказы"));
    Orders = new ListFrame(orders);
    Orders->setObjectName(QStringLiteral("Orders"));
    Orders->procedure = "P_Cards";
    Orders->listCode = proc::P_Cards::PaidOrders;
    Orders->logName = QStringLiteral("TFormAddCard");
    // Reads card at each load. For a new card the key exists only after LoadCard has created the
    // record, so refreshing earlier would ask with the wrong key.
    Orders->filterParams = [this](db::Call& c) { c.set("@UniKey", card); };
    Orders->model->setColumns(
        {{"DateIn", QStringLiteral("Дата заказа"), 120},
         {"FullTrace", QStringLiteral("Маршрут"), 260},
         {"sum", QStringLiteral("Сумма спис."), 90, Qt::AlignRight | Qt::AlignVCenter},
         {"Price", QStringLiteral("Цена заказа"), 90, Qt::AlignRight | Qt::AlignVCenter}});
    Orders->showRowCount(QStringLiteral("Всего"));
    // A key of 0 means there is no current row. The list is reloaded only when the order dialog
    // returns true, and double-clicking a row takes the same path through the action.
    Orders->addAction(QStringLiteral("OpenOrder"), QStringLiteral("Открыть заказ"), QString(), false, [this] {
        const long long z = Orders->currentKey();
        if (z && OrdersHook().EditZakaz(static_cast<std::int32_t>(z), true))
            Orders->Refresh();
    });
    connect(Orders->MainGrid, &QTableView::doubleClicked, Orders->action(QStringLiteral("OpenOrder")),
            &QAction::trigger);
    PutOnPage(orders, Orders);
    // The card's cash operations: the cash journal embedded in the card.
    QWidget* ops = page(QStringLiteral("Операции"));
    Operations = new TFrameCashIn(ops);
    Operations->setObjectName(QStringLiteral("Operations"));
    Operations->IsEmbedded = true;
    // Each change in the journal goes to ChildChanged, which renews the balance and locks Cancel.
    Operations->onChanged = [this] { ChildChanged(); };
    PutOnPage(ops, Operations);
    // Only the page is made here, which fixes its place among the tabs. The phone list is put on
    // it by LoadCard, once the owner's key is known.
    page(QStringLiteral("Телефоны"));
    checks = {[this] {
        return fields().text("CardNumber").trimmed().isEmpty() ? QStringLiteral("Не введен номер карты!")
                                                               : QString();
    }};
    onAccept = [this] {
        // Always saves to an existing record, since even a new card was created when the dialog
        // was loaded. There is therefore no separate insert branch.
        db::Call c("P_Cards");
        c.set("@R", proc::P_Cards::Save)
            .set("@UniKey", card)
            .set("@CardNumber", fields().text("CardNumber").trimmed().toStdString());
        c.set("@isHasCash", value("isHasCash").asBool()).set("@isEnabled", value("isEnabled").asBool());
        c.set("@Discount", value("Discount").asDouble()).set("@UserUpdate", CurrentUserKey());
        const QString note = fields().text("COMMENT");
        // A note of nothing but blanks is stored as null; any other note keeps its own spacing, as
        // the trimmed copy serves only for the test.
        c.set("@COMMENT", note.trimmed().isEmpty() ? db::Value() : db::Value(note.toStdString()))
            .out("@SelectOrder");
        if (!Run(c, QStringLiteral("TFormAddCard.OK")))
            return false;
        // The call can succeed and the card still be refused: the reason then comes back as text
        // in @SelectOrder. Returning false keeps the refusal from being taken as a stored card.
        if (!c.get("@SelectOrder").isNull()) {
            ShowError(this, QString::fromStdString(c.get("@SelectOrder").asText()));
            return false;
        }
        return true;
    };
    resize(720, 520);
}

// Key 0 asks for a new card. Meant to be called once for each dialog, because it builds a new
// phone list every time. After a new card is created, card holds its real key, which Save, the
// lists and Cancel all use.
void TFormAddCard::LoadCard(long long key, bool readOnly) {
    isReadOnly = readOnly;
    card = key;
    if (key != 0) {
        db::Call c("P_Cards");
        c.set("@R", proc::P_Cards::One).set("@UniKey", key);
        db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddCard.LoadCard"));
        if (rs.empty())
            return;
        fillFrom(rs, 0);
        setHeading(QStringLiteral("Создана: ") +
                   FormatDateTime(rs["DateCreate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")) +
                   QLatin1Char(' ') + QString::fromStdString(rs["UserCreatedFIO"].asText()) +
                   QStringLiteral("   Изменена: ") +
                   FormatDateTime(rs["DateUpdate"].asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn")) +
                   QLatin1Char(' ') + QString::fromStdString(rs["UserUpdatedFIO"].asText()));
        Balance->setText(MoneyText(rs["ActiveBalance"].asCurrency()) + CurrencyName());
    } else {
        setHeading(QStringLiteral("Создана: ") + FormatDateTime(db::Now(), QStringLiteral("dd.mm.yyyy")) +
                   QLatin1Char(' ') + Session().user.FIO + QStringLiteral("   Изменена: ---"));
        db::Call c("P_Cards");
        // The record is made before the user has typed anything, so that operations and phones
        // have an owner from the start. The price is that Cancel has to remove it, which isNewCard
        // tells reject to do.
        c.set("@R", proc::P_Cards::Create).set("@UserCreate", CurrentUserKey()).out("@UniKey");
        if (!Run(c, QStringLiteral("TFormAddCard.LoadCard")))
            return;
        card = c.get("@UniKey").asInt();
        isNewCard = true;
        setDefaults();
        Balance->setText(QStringLiteral("0") + CurrencyName());
    }
    // From here on card holds a stored key in both branches. The three lists are loaded only now,
    // as each is limited to that key.
    Orders->Refresh();
    Operations->CardKey = static_cast<std::int32_t>(card);
    Operations->InitFrame(isReadOnly);
    Phones = new TFramePhoneList(page(QStringLiteral("Телефоны")));
    // The owner's kind and key and the read-only flag come before InitFrame, so that its first
    // load already works with them.
    Phones->readOnly = isReadOnly;
    Phones->ownerKind = QStringLiteral("Card");
    Phones->ownerKey = static_cast<std::int32_t>(card);
    Phones->onChanged = [this] { ChildChanged(); };
    PutOnPage(page(QStringLiteral("Телефоны")), Phones);
    Phones->InitFrame(false);
    okButton()->setEnabled(!isReadOnly);
    if (isReadOnly)
        fields().setReadOnly(true);
}

// Asks the database for the balance and changes only the label, so it is neither a field of the
// card nor part of what OK saves. With no row returned, the old text stays.
void TFormAddCard::RecalcBalance() {
    db::Call c("P_Cards");
    c.set("@R", proc::P_Cards::Balance).set("@UniKey", card);
    db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddCard.RecalcBalance"));
    if (!rs.empty())
        Balance->setText(MoneyText(rs["ActiveBalance"].asCurrency()) + CurrencyName());
}

// An operation or a number stored under a new card: the card can only be kept now.
void TFormAddCard::ChildChanged() {
    RecalcBalance();
    // A read-only card has its OK button disabled, so Cancel must stay usable or the dialog could
    // not be closed. Only the balance is renewed then.
    if (isReadOnly)
        return;
    isModifyChild = true;
    cancelButton()->setEnabled(false);
}

void TFormAddCard::reject() {
    // Disabling the button is not enough, because Escape and closing the window arrive here too.
    // This also holds for an existing card whose operations or phones were changed: it is closed
    // with OK.
    if (isModifyChild)
        return;
    // A new card made for this dialog goes again; nothing is stored under it.
    if (isNewCard && card) {
        db::Call c("P_Cards");
        c.set("@R", proc::P_Cards::Delete).set("@UniKey", card).out("@SelectOrder");
        Run(c, QStringLiteral("TFormAddCard.Cancel"));
    }
    FieldCard::reject();
}

// ---- list ----

QString TFrameCards::SearchCondition(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The typed text is quoted, and LIKE's own wildcards in it stand for themselves.
    QString escaped = t;
    // The escape sign itself is doubled first; done later, it would also double the signs just put
    // before % and _. Typing 5%_ searches for %5!%!_%, where only the outer percent signs act as
    // wildcards.
    escaped.replace(QLatin1Char('!'), QStringLiteral("!!")).replace(QLatin1Char('%'), QStringLiteral("!%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QStringLiteral(" AND CardNumber LIKE ") + SqlQuote(QLatin1Char('%') + escaped + QLatin1Char('%')) +
           QStringLiteral(" ESCAPE '!'");
}

TFrameCards::TFrameCards(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCards"));
    logName = QStringLiteral("TFrameCards");
    procedure = "P_Cards";
    listCode = proc::P_Cards::List;
    deleteCode = proc::P_Cards::Delete;
    deleteCaption = QStringLiteral("DORVIK: карта клиента");
    deleteQuestion = QStringLiteral("Вы действительно хотите удалить ? ");
    refusalCaption = QStringLiteral("Ошибка");
    model->setColumns({PictureColumn("isEnabled", QStringLiteral("В"), 22, 87, -1),
                       PictureColumn("isHasCash", QStringLiteral("Н"), 22, 87, -1),
                       DateColumn("DateCreate", QStringLiteral("Дата создания"), 120),
                       {"CardNumber", QStringLiteral("Номер карты"), 140},
                       {"Discount", QStringLiteral("Скидка"), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"UserCreatedFIO", QStringLiteral("Создал"), 180},
                       {"UserUpdatedFIO", QStringLiteral("Изменил"), 180},
                       {"COMMENT", QStringLiteral("Примечания"), 200}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("FCA_New"), true, [this] {
        New();
    })->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("FCA_Up"), true,
              [this] { Up(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("FCA_Del"), true,
              [this] { Del(); });
    addAction(QStringLiteral("PrintList"), QStringLiteral("Печать"), QStringLiteral("FCA_PrintList"), true,
              [this] { Print(); });
    addAction(QStringLiteral("Generate"), QStringLiteral("Генерация"), QStringLiteral("FCA_Generate"), true,
              [this] { Generate(); });
    addAction(QStringLiteral("ExportList"), QStringLiteral("Экспорт"), QStringLiteral("FCA_ExportList"), true,
              [this] { Export(); });
    action(QStringLiteral("Refresh"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    QAction* filter =
        addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false, [this] { Filter(); });
    filter->setCheckable(true);
    filter->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    addAction(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), QString(), false,
              [this] { MainGrid->selectAll(); });
    QAction* copy = addAction(QStringLiteral("CopyCardNum"), QStringLiteral("Копировать номер в буфер"),
                              QString(), false, [this] { CopyCardNum(); });
    // Copying is offered in the grid's context menu instead of the toolbar. With this menu policy
    // the grid shows the actions attached to it, so an action added to MainGrid appears there as
    // well.
    toolBar->removeAction(copy);
    MainGrid->addAction(copy);
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    useGridLayout(QStringLiteral("FrameCards"), QStringLiteral("Карты клиентов"));
    allowRangeSelection();
    showRowCount(QStringLiteral("Всего"));
    filterColumns = {{QStringLiteral("Баланс на карте"), QStringLiteral("ActiveBalance"), 3},
                     {QStringLiteral("Скидка по карте"), QStringLiteral("Discount"), 3},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 9},
                     {QStringLiteral("Номер карты"), QStringLiteral("CardNumber"), 1}};
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Быстрый поиск по номеру:"), this));
    QuickSearch = new QLineEdit(this);
    QuickSearch->setObjectName(QStringLiteral("QuickSearch"));
    search->addWidget(QuickSearch);
    // Relies on the list frame's layout being a vertical box; the cast is not checked, so another
    // kind of layout there would break it. The search row goes in after the first item.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, search);
    // The list is queried again at every change of the text. Emptying the box gives an empty
    // condition and so brings back the unsearched list.
    connect(QuickSearch, &QLineEdit::textChanged, this, [this](const QString& t) {
        extraCondition = SearchCondition(t);
        Refresh();
    });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Up(); });
}

// A vipKey of 0 shows the cards without that restriction; 42 adds " AND VIPKey=42". The condition
// is kept apart from the search and the filter, so clearing those does not lift it. Rights and
// column layout are applied before the list is loaded.
void TFrameCards::InitFrame(bool ro, long long vipKey) {
    readOnly = ro;
    vip = vipKey;
    fixedConditions = vip ? QStringLiteral(" AND VIPKey=") + QString::number(vip) : QString();
    applyRights();
    loadGridLayout();
    Refresh();
}

void TFrameCards::New() {
    // Key 0 makes the dialog create a card. A result that is not positive leaves the list and its
    // cursor alone; otherwise the list is reloaded first, since locate can find only loaded rows.
    const std::int32_t key = ShowCardDialog(0, readOnly);
    if (key > 0) {
        Refresh();
        locate(key);
    }
}

void TFrameCards::Up() {
    if (model->recordset().empty())
        return;
    // Also reached by double click, which is why the empty list is tested here. The read-only flag
    // is passed on, so the same path serves for viewing.
    const std::int32_t key = ShowCardDialog(static_cast<std::int32_t>(currentKey()), readOnly);
    if (key > 0) {
        Refresh();
        locate(key);
    }
}

void TFrameCards::Del() {
    deleteCurrent();
}

void TFrameCards::Generate() {
    TFormGenCards d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_Cards");
    // Two parameters carry something other than their names say: @UniKey takes the number of cards
    // to make and @Order the number of digits.
    c.set("@R", proc::P_Cards::Generate)
        .set("@UniKey", d.CardCount->value())
        .set("@Order", d.CardDigits->value())
        .set("@UserCreate", CurrentUserKey());
    c.set("@Discount", static_cast<double>(d.Discount->value())).set("@isEnabled", d.isEnabled->isChecked());
    c.set("@isHasCash", d.isHasCash->isChecked()).out("@SelectOrder");
    // The text in @SelectOrder is looked at only when the call itself went through. The list is
    // reloaded in either case, so it shows what the database now holds.
    if (Run(c, QStringLiteral("TFrameCards.Generate")) && !c.get("@SelectOrder").isNull())
        ShowError(this, QString::fromStdString(c.get("@SelectOrder").asText()));
    Refresh();
}

// Writes the numbers of the selected rows, one to a line with CR LF endings, replacing what the
// file held. Returns how many were written, or -1 when the file could not be opened, so 0 is not
// an error but an empty selection.
int TFrameCards::ExportTo(const QString& path) {
    TWrittenFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    int n = 0;
    for (int row : selectedRows()) {
        f.write(valueAt(row, "CardNumber").asText().c_str());
        f.write("\r\n");
        ++n;
    }
    return n;
}

void TFrameCards::Export() {
    if (model->recordset().empty() || MainGrid->selectionModel()->selectedRows().isEmpty())
        return;
    // When askExportFile is set, it supplies the path and no file dialog is shown. In both cases
    // an empty path means the export is called off.
    const QString path = askExportFile ? askExportFile()
                                       : ChooseSaveFile(this, QString(), QStringLiteral("cards_export.txt"),
                                                        QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = ExportTo(path);
    QApplication::restoreOverrideCursor();
    if (n < 0) {
        ShowError(this, QStringLiteral("Не удалось записать файл ") + path);
        return;
    }
    UiService().message(this, QStringLiteral("DORVIK"),
                        QStringLiteral("Выгружено ") + QString::number(n) + QStringLiteral(" номеров карт"),
                        Ui::Info, Ui::Ok);
}

void TFrameCards::Print() {
    // Prints all the rows loaded in the list, whatever is selected, unlike the export. The current
    // search and filter therefore decide what appears on paper.
    reports::PrintList(this, QStringLiteral("cards"), model->recordset(),
                       {{QStringLiteral("Author"),
                         db::Value((QStringLiteral("Dorvik: ") + Session().user.FIO).toStdString())}});
}

void TFrameCards::CopyCardNum() {
    QString n = QString::fromStdString(currentValue("CardNumber").asText());
    // Drops brackets and hyphens, so "(12)34-56" is copied as 123456. Blanks are taken off only at
    // the ends, and when nothing remains the clipboard keeps its contents.
    n.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
    n = n.trimmed();
    if (!n.isEmpty())
        QApplication::clipboard()->setText(n);
}

void TFrameCards::Filter() {
    if (!runFilter()) {
        // The click has already flipped the checkable button, so after a cancelled dialog it is
        // set back to show whether a filter is in force.
        action(QStringLiteral("Filter"))->setChecked(!filterCondition.isEmpty());
        return;
    }
    action(QStringLiteral("Filter"))->setChecked(!filterCondition.isEmpty());
    // A new filter replaces the quick search. Signals are held back while the box is cleared, or
    // its handler would reload the list once more; since that handler doesn't run, extraCondition
    // has to be emptied here by hand.
    QuickSearch->blockSignals(true);
    QuickSearch->clear();
    QuickSearch->blockSignals(false);
    extraCondition.clear();
    Refresh();
}

}  // namespace dorvik::desktop
