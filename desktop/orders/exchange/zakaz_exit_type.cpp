/*
 * Keeps the list of ways an order can be closed, with a dialog for the name and the outcome. The
 * constructor only sets up columns and actions; InitFrame sets the filter, applies the rights and
 * loads the rows. Adding and changing both go through runCard, which takes starting values by
 * reference and hands back the edited ones, and then through a P_ZakazExit call whose @R selects
 * the operation. After a successful add or change the shared reference QZakazExitType is reopened,
 * so choices filled from it later show the new state.
 */
#include "desktop/orders/exchange/zakaz_exit_type.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_ZakazExit.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

TFormAddZakazExit::TFormAddZakazExit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Закрытие заказа"));
    auto* head = new QLabel(QStringLiteral("Вариант закрытия заказа"), this);
    head->setStyleSheet(QStringLiteral("font-weight: bold;"));
    ZakazExitName = new QLineEdit(this);
    ZakazExitName->setMaxLength(128);
    // Wide enough for the first words of a long name (some forty letters) without scrolling.
    ZakazExitName->setMinimumWidth(
        ZakazExitName->fontMetrics().horizontalAdvance(QString(44, QChar(0x043D))));
    isError = new QComboBox(this);
    // An item's index and its stored value must stay equal: runCard selects by index but reads the
    // result from the item data. A failed type comes in as 1, selects index 1 and goes out as 1.
    isError->addItem(QStringLiteral("успешное"), 0);
    isError->addItem(QStringLiteral("неудачное"), 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование варианта закрытия заказа:"), ZakazExitName);
    form->addRow(QStringLiteral("Завершение заказа"), isError);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(head);
    v->addLayout(form);
    v->addWidget(buttons);
}

// The OK button gets here through accept(). With an empty name the base is not called, so the
// dialog stays open with its input kept; Cancel brings another result and closes even without a
// name.
void TFormAddZakazExit::done(int r) {
    if (r == QDialog::Accepted && ZakazExitName->text().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Не введен текст! ") + QStringLiteral("\n\r"), Ui::Error, Ui::Ok);
        return;
    }
    QDialog::done(r);
}

TFrameZakazExitType::TFrameZakazExitType(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZakazExitType"));
    logName = QStringLiteral("TFrameZakazExitType");
    procedure = "P_ZakazExit";
    listCode = proc::P_ZakazExit::List;
    deleteCode = proc::P_ZakazExit::Delete;
    refusalParam = "@ZakazExitName";
    deleteCaption = QStringLiteral("ДОРВИК: виды завершения заказов");
    deleteQuestion = QStringLiteral("Вы действительно хотите удалить ? ");
    refusalCaption = QStringLiteral("Ошибка");
    defaultOrder = QStringLiteral(" ORDER BY Pos,ZakazExitName");
    std::vector<GridColumn> cols{
        {"IsError", QStringLiteral("У"), 16},
        {"ZakazExitName", QStringLiteral("Наименование вида завершения заказа"), 300},
        {"isOKName", QStringLiteral("Как завершен"), 120, Qt::AlignRight | Qt::AlignVCenter}};
    // The outcome as a picture on white: failed or successful.
    cols[0].picture = FlagPicture(110, 109);
    cols[0].color = ColorFromNumber(8978383);
    cols[0].titleColor = ColorFromNumber(46944);
    model->setColumns(std::move(cols));
    // The columns have been moved into the model, so the widths are read back from there. The
    // bound is the number of columns above and has to grow with them.
    for (int i = 0; i < 3; ++i)
        MainGrid->setColumnWidth(i, model->columns()[static_cast<std::size_t>(i)].width);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("ZET_New"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("ZET_Update"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("ZET_Del"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QStringLiteral("ZET_Up"), true,
              [this] { Move(true); });
    addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QStringLiteral("ZET_Down"), true,
              [this] { Move(false); });
    // A double click bypasses the action itself, so its state is tested here; otherwise a disabled
    // change could still be opened from the grid.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Update")); a && a->isEnabled())
            Update();
    });
}

// The condition must be in place before Refresh reads the rows, and locate needs the rows loaded.
// Without onlyFailed the condition is emptied, which drops a filter left by an earlier call. A key
// of 0 means that no row is looked for.
void TFrameZakazExitType::InitFrame(long long key, bool onlyFailed) {
    fixedConditions = onlyFailed ? QStringLiteral(" AND isError=1") : QString();
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

// Both arguments are written only after OK, so on Cancel the caller keeps its values. The card
// lives on the stack, and its fields are copied out before it is destroyed.
bool TFrameZakazExitType::runCard(QString& name, int& failed) {
    TFormAddZakazExit card(this);
    card.ZakazExitName->setText(name);
    card.isError->setCurrentIndex(failed ? 1 : 0);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    name = card.ZakazExitName->text();
    failed = card.isError->currentData().toInt();
    return true;
}

void TFrameZakazExitType::New() {
    LogLine(QStringLiteral("TFrameZakazExitType.New:") + QStringLiteral("выполнение"));
    QString name;
    int failed = 0;
    if (!runCard(name, failed))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_ZakazExit::Add).set("@ZakazExitName", name.toStdString()).set("@isError", failed);
    // The order module type card fills its combo from this reference, so it is reopened, but only
    // once the write has succeeded.
    if (write(c, true, false))
        DbLink().Guard(QStringLiteral("TFrameZakazExitType.New"), [] { Refs().reopenRef("QZakazExitType"); });
}

void TFrameZakazExitType::Update() {
    LogLine(QStringLiteral("TFrameZakazExitType.Update:") + QStringLiteral("выполнение"));
    const db::Recordset& rs = model->recordset();
    if (rs.empty())
        return;
    // With no current cell the first row is taken; it exists because an empty list has already
    // returned.
    const int row = MainGrid->currentIndex().isValid() ? MainGrid->currentIndex().row() : 0;
    const auto& r = rs.row(static_cast<std::size_t>(row));
    QString name =
        QString::fromStdString(r.at(static_cast<std::size_t>(rs.columnIndex("ZakazExitName"))).asText());
    int failed = r.at(static_cast<std::size_t>(rs.columnIndex("isError"))).asBool() ? 1 : 0;
    if (!runCard(name, failed))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_ZakazExit::Change)
        .set("@UniKey", currentKey())
        .set("@ZakazExitName", name.toStdString())
        .set("@isError", failed);
    if (write(c, true, false))
        DbLink().Guard(QStringLiteral("TFrameZakazExitType.Update"),
                       [] { Refs().reopenRef("QZakazExitType"); });
}

void TFrameZakazExitType::Move(bool up) {
    const db::Recordset& rs = model->recordset();
    if (rs.empty())
        return;
    const int row = MainGrid->currentIndex().isValid() ? MainGrid->currentIndex().row() : 0;
    db::Call c(procedure);
    // The new position is not worked out here: the procedure gets the direction, the key and the
    // present Pos. For a row with Pos 3, Move(true) sends Up with @Pos 3.
    c.set("@R", up ? proc::P_ZakazExit::Up : proc::P_ZakazExit::Down)
        .set("@UniKey", currentKey())
        .set("@Pos", rs.row(static_cast<std::size_t>(row))
                         .at(static_cast<std::size_t>(rs.columnIndex("Pos")))
                         .asInt());
    write(c, true, false);
}

}  // namespace dorvik::desktop
