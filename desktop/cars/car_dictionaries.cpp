/*
 * Edits the reference lists behind the car card: requirement kinds, colours, and makes with
 * models. CarReferenceFrame supplies the buttons, the pick mode and the delete question, and its
 * subclasses supply the procedure, the columns and the calls. A change runs from a button to a
 * small dialog, then to a call whose @R code picks the operation, and then to write. Requirement
 * kinds have their own dialog and return to the first row after a change, while the other two
 * lists share one class that differs only by names passed to it.
 */
#include "desktop/cars/car_dictionaries.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/car_dictionary.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

TFormAddRequirement::TFormAddRequirement(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Возможность транспортного средства"));
    RequireName = new QLineEdit(this);
    RequireName->setObjectName(QStringLiteral("RequireName"));
    RequireName->setMaxLength(100);
    isRangeValue = new QCheckBox(QStringLiteral("значение задается диапазоном"), this);
    isRangeValue->setObjectName(QStringLiteral("isRangeValue"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), RequireName);
    form->addRow(isRangeValue);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(OkCancelButtons(this));
}

// Both OK and Cancel end up here, so the name is checked only for Accepted and Cancel works with
// an empty box. Returning without calling QDialog::done keeps the dialog open with what was typed.
void TFormAddRequirement::done(int r) {
    if (r == QDialog::Accepted && RequireName->text().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("не введено наименование"),
                            Ui::Error, Ui::Ok);
        return;
    }
    QDialog::done(r);
}

CarReferenceFrame::CarReferenceFrame(QWidget* parent, const QString& newCaption) : ListFrame(parent) {
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить информацию с сервера."));
    addAction(QStringLiteral("New"), newCaption, QString(), true, [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true, [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click does not pass through the button, so the pick mode has to be checked here
        // too; InitFrame hides Update in that mode.
        if (action(QStringLiteral("Update"))->isVisible())
            Update();
    });
}

// Sets up the mode before the first load. Picking hides the three editing actions and leaves
// Refresh.
void CarReferenceFrame::InitFrame(bool pickMode) {
    readOnly = pickMode;
    for (const char* n : {"New", "Update", "Delete"}) action(QString::fromLatin1(n))->setVisible(!pickMode);
    Refresh();
}

bool CarReferenceFrame::confirmDelete() {
    // The empty test comes first, so with no rows the answer is false and no question is shown.
    // Callers can then read the current key without testing again.
    return !model->recordset().empty() &&
           UiService().message(this, QStringLiteral("ДОРВИК"),
                               QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                               Ui::YesNo) == Ui::Yes;
}

// ---- requirement kinds ----

TFrameCarRequirements::TFrameCarRequirements(QWidget* parent)
    : CarReferenceFrame(parent, QStringLiteral("Добавить")) {
    setObjectName(QStringLiteral("FrameCarRequirements"));
    logName = QStringLiteral("TFrameCarRequirements");
    procedure = "P_CarRequirements";
    listCode = proc::P_CarRequirements::List;
    GridColumn range("isRangeValue", QStringLiteral("R"), 16);
    range.picture = FlagPicture(129);
    model->setColumns({range, {"RequireName", QStringLiteral("Наименование"), 300}});
    model->applyWidths(MainGrid);
    // The kinds list keeps no place: after a change it starts again at the first row.
    disconnect(action(QStringLiteral("Refresh")), nullptr, this, nullptr);
    // The disconnect above removes the handlers this frame had on the action. Without it one click
    // would run both the inherited refresh and this one.
    connect(action(QStringLiteral("Refresh")), &QAction::triggered, this, [this] { RefreshKinds(); });
}

// Returns false when there is no connection or the reload fails, leaving the selection alone. An
// empty list counts as success and just has no row to select.
bool TFrameCarRequirements::RefreshKinds() {
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("TFrameCarRequirements.Refresh: database not connected") +
                QStringLiteral("выполнение"));
        return false;
    }
    if (!Refresh())
        return false;
    if (model->rowCount() > 0) {
        MainGrid->setCurrentIndex(model->index(0, 0));
        MainGrid->selectRow(0);
    }
    return true;
}

void TFrameCarRequirements::New() {
    TFormAddRequirement d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_CarRequirements::Add)
        .set("@RequireName", d.RequireName->text().trimmed().toStdString())
        .set("@isRangeValue", d.isRangeValue->isChecked());
    // The list is reloaded only after a successful write, and through RefreshKinds so that the
    // selection goes to the first row. Update and Delete end the same way.
    if (write(c, false, false))
        RefreshKinds();
}

void TFrameCarRequirements::Update() {
    if (model->recordset().empty())
        return;
    TFormAddRequirement d(this);
    d.RequireName->setText(QString::fromStdString(currentValue("RequireName").asText()));
    d.isRangeValue->setChecked(currentValue("isRangeValue").asBool());
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_CarRequirements::Save)
        .set("@UniKey", currentKey())
        .set("@RequireName", d.RequireName->text().toStdString());
    c.set("@isRangeValue", d.isRangeValue->isChecked());
    if (write(c, false, false))
        RefreshKinds();
}

void TFrameCarRequirements::Delete() {
    if (!confirmDelete())
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_CarRequirements::Delete).set("@UniKey", currentKey());
    if (write(c, false, false))
        RefreshKinds();
}

// ---- colours and models ----

TFrameCarDictionary::TFrameCarDictionary(QWidget* parent, const char* proc, const char* keyColumn,
                                         const char* nameColumn, const QString& title)
    : CarReferenceFrame(parent, QStringLiteral("Новый")), key_(keyColumn), name_(nameColumn), title_(title) {
    // The procedure varies by subclass but the operation codes do not, so a procedure passed here
    // must understand the car_dictionary codes for List, Add, Save and Delete.
    procedure = proc;
    listCode = proc::car_dictionary::List;
    model->setColumns({{name_, title, 200}});
    model->applyWidths(MainGrid);
}

// text is both the starting value and the result; on Cancel it stays as it was.
bool TFrameCarDictionary::ask(QString& text) {
    TFormSelectString d(this);
    d.setWindowTitle(title_);
    d.Label->setText(title_);
    d.Edit->setText(text);
    if (UiService().exec(d) != QDialog::Accepted)
        return false;
    text = d.Edit->text();
    return true;
}

void TFrameCarDictionary::New() {
    QString text;
    if (!ask(text))
        return;
    db::Call c(procedure);
    // The parameter is named after the column: for colours name_ is NameColor, so the text goes
    // out as @NameColor. A new dictionary therefore needs parameter names that match its columns.
    c.set("@R", proc::car_dictionary::Add).set("@" + name_, text.toStdString());
    write(c, true, false);
}

void TFrameCarDictionary::Update() {
    if (model->recordset().empty())
        return;
    QString text = QString::fromStdString(currentValue(name_).asText());
    if (!ask(text))
        return;
    db::Call c(procedure);
    // The key is read from the column key_ names and sent under the same name, for example
    // @KeyColor, where the requirement kinds use @UniKey.
    c.set("@R", proc::car_dictionary::Save)
        .set("@" + name_, text.toStdString())
        .set("@" + key_, currentValue(key_).asInt());
    write(c, true, false);
}

void TFrameCarDictionary::Delete() {
    if (!confirmDelete())
        return;
    db::Call c(procedure);
    c.set("@R", proc::car_dictionary::Delete).set("@" + key_, currentValue(key_).asInt());
    write(c, true, false);
}

// The three names must agree with the procedure's result columns and its parameters, because the
// base class uses them for both.
TFrameColors::TFrameColors(QWidget* parent)
    : TFrameCarDictionary(parent, "P_Colors", "KeyColor", "NameColor", QStringLiteral("Цвет")) {
    setObjectName(QStringLiteral("FrameColors"));
    logName = QStringLiteral("TFrameColors");
}

TFrameCarModels::TFrameCarModels(QWidget* parent)
    : TFrameCarDictionary(parent, "P_CAR_MODELS", "KeyModel", "NameModel", QStringLiteral("Марка и модель")) {
    setObjectName(QStringLiteral("FrameCarModels"));
    logName = QStringLiteral("TFrameCarModels");
}

}  // namespace dorvik::desktop
