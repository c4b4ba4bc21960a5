/*
 * Edits, per profile, how the objects of one window look and behave: shown or hidden, enabled, hot
 * key, order. EditWindowSettings builds the dialog, calls InitForForm and runs it. InitForForm
 * must come first, because the list's query and the writes take the form name and the profile from
 * the state it sets up. FillPanel copies the current row into the fields on the right, and
 * ApplyExecute sends them to P_FormAction as an add or a save, depending on newMode. Move sends
 * the order changes straight away, without the panel.
 */
#include "desktop/admin/form_action.h"
#include "database/procedures/codes/P_FormAction.h"
#include "desktop/admin/offers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_Profiles.h"
#include "desktop/admin/admin_common.h"
#include "desktop/admin/rights.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// The order matters to callers: the "no key" entry is at index 0, which NewExecute selects by
// number. Plain keys then take 1 to 12, Ctrl 13 to 24 and Shift 25 to 36, so "Ctrl+F5" is at 12 +
// 5 = 17.
QStringList HotKeyNames() {
    QStringList names{QStringLiteral("(нет)")};
    for (const char* prefix : {"", "Ctrl+", "Shift+"})
        for (int i = 1; i <= 12; ++i)
            names << QString::fromLatin1(prefix) + QStringLiteral("F") + QString::number(i);
    return names;
}

namespace {

// NULL counts as true for the three flag columns.
QIcon ShownUnlessFalse(const db::Value& v, int picture) {
    // A missing value gets the picture, and only a stored false leaves the cell blank.
    return v.isNull() || v.asBool() ? SmallImage(picture) : QIcon();
}

}  // namespace

TFormAction::TFormAction(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAction"));
    setWindowTitle(QStringLiteral("Настройки окна"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Профиль пользователя:"), this));
    ProfileCombo = new QComboBox(this);
    ProfileCombo->setObjectName(QStringLiteral("ProfileCombo"));
    top->addWidget(ProfileCombo, 1);
    v->addLayout(top);

    auto* body = new QHBoxLayout;
    list = new ListFrame(this);
    list->setObjectName(QStringLiteral("FormActionList"));
    list->logName = QStringLiteral("TFormAction");
    list->procedure = "P_FormAction";
    // The lambda holds the dialog, not copies of the values, so a query run after the form or
    // profile changes picks up the new ones.
    list->filterParams = [this](db::Call& c) {
        c.set("@FormName", formName.toStdString()).set("@Profile", profileKey());
    };
    std::vector<GridColumn> cols{{"isAction", QStringLiteral("A"), 24},
                                 {"Visible", QStringLiteral("V"), 24},
                                 {"Enabled", QStringLiteral("E"), 24},
                                 {"DefDisplayName", QStringLiteral("Наименование"), 200},
                                 {"HotKey", QStringLiteral("Быстр.клав"), 90},
                                 {"DefHotKey", QStringLiteral("Быстр.клав (по умолчанию)"), 150}};
    cols[0].picture = [](const db::Value& x) { return ShownUnlessFalse(x, 79); };
    cols[1].picture = [](const db::Value& x) { return ShownUnlessFalse(x, 25); };
    cols[2].picture = [](const db::Value& x) { return ShownUnlessFalse(x, 87); };
    list->model->setColumns(std::move(cols));
    list->model->applyWidths(list->MainGrid);
    // Toolbar actions are appended in order, so Refresh is taken off and put back to stand after
    // New and Delete. Removing it from the toolbar does not destroy the action.
    QAction* refresh = list->action(QStringLiteral("Refresh"));
    list->toolBar->removeAction(refresh);
    list->addAction(QStringLiteral("New"), QStringLiteral("Новая"), QString(), false,
                    [this] { NewExecute(); });
    list->addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), false, [] {})
        ->setEnabled(false);
    list->toolBar->addAction(refresh);
    list->addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QString(), false,
                    [this] { Move(proc::P_FormAction::MoveUp); });
    list->addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QString(), false,
                    [this] { Move(proc::P_FormAction::MoveDown); });
    connect(list->MainGrid, &QTableView::clicked, this, [this] { FillPanel(); });
    body->addWidget(list, 3);

    auto* panel = new QFormLayout;
    FADisplayName = new QLineEdit(this);
    FADisplayName->setObjectName(QStringLiteral("FADisplayName"));
    FADisplayName->setMaxLength(32);
    panel->addRow(QStringLiteral("Наименование объекта:"), FADisplayName);
    FAisAction = new QCheckBox(QStringLiteral("этот объект - \"действие\""), this);
    FAisAction->setObjectName(QStringLiteral("FAisAction"));
    panel->addRow(FAisAction);
    FAVisible = new QCheckBox(QStringLiteral("Видимость объекта"), this);
    FAVisible->setObjectName(QStringLiteral("FAVisible"));
    panel->addRow(FAVisible);
    FAEnabled = new QCheckBox(QStringLiteral("Включено"), this);
    FAEnabled->setObjectName(QStringLiteral("FAEnabled"));
    panel->addRow(FAEnabled);
    FAHotKey = new QComboBox(this);
    FAHotKey->setObjectName(QStringLiteral("FAHotKey"));
    // Editable, so a key outside the fixed names can be typed. ApplyExecute therefore reads the
    // text of the box and not its index.
    FAHotKey->setEditable(true);
    FAHotKey->addItems(HotKeyNames());
    panel->addRow(QStringLiteral("Горячая клавиша:"), FAHotKey);
    FAComment = new QPlainTextEdit(this);
    FAComment->setObjectName(QStringLiteral("FAComment"));
    panel->addRow(QStringLiteral("Описание объекта:"), FAComment);
    FAInnerName = new QLineEdit(this);
    FAInnerName->setObjectName(QStringLiteral("FAInnerName"));
    FAInnerName->setMaxLength(32);
    FAInnerNameLabel = new QLabel(QStringLiteral("Внутреннее имя объекта:"), this);
    panel->addRow(FAInnerNameLabel, FAInnerName);
    FAPos = new QLineEdit(this);
    FAPos->setObjectName(QStringLiteral("FAPos"));
    FAPos->setReadOnly(true);
    panel->addRow(QStringLiteral("Позиция:"), FAPos);
    auto* apply = new QPushButton(QStringLiteral("Применить"), this);
    apply->setObjectName(QStringLiteral("Apply"));
    connect(apply, &QPushButton::clicked, this, [this] { ApplyExecute(); });
    panel->addRow(apply);
    body->addLayout(panel, 2);
    v->addLayout(body, 1);
    // OK writes nothing itself; panel edits reach the database through the Apply button. It only
    // closes the dialog with the accepted result that EditWindowSettings tests.
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(ok);
    resize(1040, 560);
    connect(ProfileCombo, &QComboBox::currentIndexChanged, this, [this] { RefreshExecute(); });
}

// Gives 0 when no profile is selected, so the calls that send @Profile still have a number to
// pass.
long long TFormAction::profileKey() const {
    return ProfileCombo->currentIndex() < 0 ? 0 : ProfileCombo->currentData().toLongLong();
}

void TFormAction::InitForForm(const QString& name) {
    formName = name;
    {
        // Adding the first item moves the combo from index -1 to 0, which would run a query for
        // whichever profile comes first. Signals stay off until this block ends, and
        // RefreshExecute below then loads the list once for the right profile.
        const QSignalBlocker block(ProfileCombo);
        ProfileCombo->clear();
        db::Recordset profiles = AdminOpen(db::Call("P_Profiles").set("@R", proc::P_Profiles::Profiles),
                                           QStringLiteral("TFormAction.InitForForm"));
        for (profiles.first(); !profiles.eof(); profiles.next())
            ProfileCombo->addItem(QString::fromStdString(profiles["ProfileName"].asText()),
                                  QVariant::fromValue<qlonglong>(profiles["UniKey"].asInt()));
        // If the user's profile is not among the rows, findData returns -1, nothing is selected
        // and profileKey() gives 0.
        ProfileCombo->setCurrentIndex(
            ProfileCombo->findData(QVariant::fromValue<qlonglong>(Session().user.UserProfile)));
    }
    // Only an administrator arranges other profiles' windows.
    ProfileCombo->setEnabled(Session().user.isAdmin);
    // Outside developer mode the visibility, enabled and hot key fields stay editable, while the
    // fields that describe the object itself are locked or hidden. NewExecute and ApplyExecute
    // test the same flag again.
    const bool dev = Session().developerMode;
    list->action(QStringLiteral("New"))->setVisible(dev);
    list->action(QStringLiteral("Delete"))->setVisible(dev);
    FADisplayName->setEnabled(dev);
    FAComment->setEnabled(dev);
    FAisAction->setEnabled(dev);
    FAInnerName->setVisible(dev);
    FAInnerNameLabel->setVisible(dev);
    // Drops a New left unfinished in an earlier use of the dialog, so that Apply saves the current
    // row and does not add one.
    newMode = false;
    RefreshExecute();
    list->locate(0);
    // The panel otherwise follows mouse clicks in the grid, and none has happened yet, so the
    // first fill is made by hand.
    FillPanel();
}

void TFormAction::RefreshExecute() {
    list->Refresh();
}

// Shows what is in force for the current row: a column that is NULL falls back to its default. An
// empty list leaves the fields as they were. newMode is not touched here; it stays set until
// ApplyExecute or InitForForm clears it.
void TFormAction::FillPanel() {
    if (list->model->recordset().empty())
        return;
    auto flag = [this](const char* f) {
        const db::Value v = list->currentValue(f);
        return v.isNull() || v.asBool();
    };
    FAisAction->setChecked(list->currentValue("isAction").asBool());
    FAVisible->setChecked(flag("Visible"));
    FAEnabled->setChecked(flag("Enabled"));
    // With HotKey NULL and DefHotKey "Ctrl+F5" the box shows "Ctrl+F5". A HotKey that is not NULL
    // wins, even when its text is empty.
    const db::Value hot = list->currentValue("HotKey");
    const QString key =
        QString::fromStdString((hot.isNull() ? list->currentValue("DefHotKey") : hot).asText());
    // A key missing from the choice is added first, since selecting index -1 would show no
    // selection. The entry stays in the box for later rows and is not added twice.
    if (FAHotKey->findText(key) < 0)
        FAHotKey->addItem(key);
    FAHotKey->setCurrentIndex(FAHotKey->findText(key));
    const db::Value pos = list->currentValue("Pos");
    FAPos->setText(QString::fromStdString((pos.isNull() ? list->currentValue("DefPos") : pos).asText()));
    FAComment->setPlainText(QString::fromStdString(list->currentValue("Comment").asText()));
    FAInnerName->setText(QString::fromStdString(list->currentValue("InnerName").asText()));
    FADisplayName->setText(QString::fromStdString(list->currentValue("DefDisplayName").asText()));
}

// Only prepares the panel; the row is created when ApplyExecute runs. The "action" check box is
// not reset, so it goes into the add with the state it had for the last row shown unless the user
// changes it.
void TFormAction::NewExecute() {
    if (!Session().developerMode)
        return;
    newMode = true;
    FADisplayName->clear();
    FAComment->clear();
    FAInnerName->clear();
    FAHotKey->setCurrentIndex(0);
}

// An add describes the object for the form and carries no profile, visibility or enabled flag. A
// save addresses the current row by its key and includes the chosen profile.
void TFormAction::ApplyExecute() {
    const bool dev = Session().developerMode;
    db::Call c("P_FormAction");
    c.set("@isDeveloper", dev);
    if (newMode) {
        c.set("@R", proc::P_FormAction::Add)
            .set("@Comment", FAComment->toPlainText().toStdString())
            .set("@FormName", formName.toStdString())
            .set("@InnerName", FAInnerName->text().toStdString())
            .set("@isAction", FAisAction->isChecked())
            .set("@DefHotKey", FAHotKey->currentText().toStdString())
            .set("@DefDisplayName", FADisplayName->text().toStdString());
        newMode = false;
    } else {
        // A save needs a current row for @UniKey, so an empty list ends here with nothing sent.
        if (list->model->recordset().empty())
            return;
        c.set("@R", proc::P_FormAction::Save)
            .set("@FormName", formName.toStdString())
            .set("@DefHotKey", FAHotKey->currentText().toStdString())
            .set("@DefDisplayName", FADisplayName->text().toStdString())
            .set("@Visible", FAVisible->isChecked())
            .set("@Enabled", FAEnabled->isChecked())
            .set("@UniKey", list->currentKey())
            .set("@Profile", profileKey());
        // Outside developer mode these parameters are left out of the call altogether, not sent
        // with their old values.
        if (dev)
            c.set("@Comment", FAComment->toPlainText().toStdString())
                .set("@InnerName", FAInnerName->text().toStdString())
                .set("@isAction", FAisAction->isChecked());
    }
    list->write(c, true, false);
}

void TFormAction::Move(proc::P_FormAction::Code code) {
    if (list->model->recordset().empty())
        return;
    // The key is read before the write and located again after it, so the selection follows the
    // object to its new place and repeated presses keep moving the same one.
    const long long key = list->currentKey();
    db::Call c("P_FormAction");
    c.set("@R", code)
        .set("@FormName", formName.toStdString())
        .set("@UniKey", key)
        .set("@isDeveloper", Session().developerMode)
        .set("@Profile", profileKey());
    if (list->write(c, true, false))
        list->locate(key);
}

}  // namespace dorvik::desktop

namespace dorvik::desktop {

// Returns true only when the dialog is closed with OK; closing it in another way gives false and
// skips the reload below.
bool EditWindowSettings(QWidget* owner, const QString& formName) {
    TFormAction w(owner);
    w.InitForForm(formName);
    if (UiService().exec(w) != QDialog::Accepted)
        return false;
    // A reference already open would go on serving the rows read before the edits. One that is not
    // open is left alone.
    if (Refs().refOpen("QFormActions"))
        Refs().reopenRef("QFormActions");
    return true;
}

}  // namespace dorvik::desktop
