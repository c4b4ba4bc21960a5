/*
 * Reads and writes the rows that hang under one voice robot pattern, through P_AudioFiles for
 * spoken entries and P_Audio_IVR for key actions. Each frame takes the pattern's key in InitFrame
 * and sends it with its list request and its inserts. Edits are written at once, without waiting
 * for the surrounding card's OK, and setChanged follows a successful write. The key action dialog
 * writes nothing itself: the frame loads its drop-downs, fills it from the current row when
 * editing, runs it and has Bind copy the answers into the call. The chosen kind decides which
 * fields are shown, demanded and sent.
 */
#include "desktop/telephony/audio/audio_pattern_parts.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_Audio_IVR.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/telephony/audio/audio_library.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// A drop-down with a button that clears it to no choice.
QWidget* WithClear(QWidget* owner, QComboBox* box, const QString& name) {
    // Putting the box into this wrapper's layout makes the wrapper its parent instead of the card.
    // ShowKindFields relies on that to tell a wrapped field from a bare one.
    auto* w = new QWidget(owner);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box, 1);
    auto* clear = new QToolButton(w);
    clear->setObjectName(name);
    clear->setText(QStringLiteral("X"));
    clear->setToolTip(QStringLiteral("Очистить"));
    // Index -1 is Qt's "nothing selected", so clearing works without an empty item in the list.
    // With the box as context the connection ends when the box is destroyed.
    QObject::connect(clear, &QToolButton::clicked, box, [box] { box->setCurrentIndex(-1); });
    h->addWidget(clear);
    return w;
}

}  // namespace

bool AskAudioDelete(QWidget* owner) {
    return UiService().message(owner, QStringLiteral("Предупреждение"),
                               QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                               Ui::YesNo) == Ui::Yes;
}

// The rows are assigned inside the guarded block, so a failure before the assignment leaves the
// default recordset to be returned. A caller cannot tell an error from a query that found nothing.
db::Recordset OpenAudioRows(const QString& where, db::Call call) {
    db::Recordset rows;
    DbLink().Guard(where, [&] { rows = DbLink().conn().open(call); });
    return rows;
}

// ---- the entries a pattern plays ----

TFrameAudioPatternFiles::TFrameAudioPatternFiles(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameAudioPatternFiles"));
    logName = QStringLiteral("TFrameAudioPatternFiles");
    procedure = "P_AudioFiles";
    listCode = proc::P_AudioFiles::Entries;
    // PatternKey is read when the request is built, not when the frame is constructed, so one
    // lambda serves whichever pattern InitFrame sets later.
    filterParams = [this](db::Call& c) { c.set("@AudioPattern", PatternKey); };
    model->setColumns(
        {{"AudioTypeName", QStringLiteral("Тип"), 130}, {"AudioName", QStringLiteral("Фраза"), 300}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("AudioFile"), QStringLiteral("Аудио файл"), QString(), true,
              [this] { AddAudioFile(); });
    QAction* add = addAction(QStringLiteral("Add"), QStringLiteral("Добавить"), QString(), true, [] {});
    auto* menu = new QMenu(this);
    const std::pair<const char*, const char*> spoken[] = {{"AddCar", "Описание авто"},
                                                          {"AddPrice", "Цена проезда"},
                                                          {"AddTime", "Время до клиента"},
                                                          {"AddState", "Статус заказа"}};
    // Kinds are numbered by the position in the array above: AddCar is 2, AddPrice 3, AddTime 4
    // and AddState 5. Reordering or inserting an entry would change the number stored for the
    // others; kind 1 is taken by library phrases.
    int kind = 2;
    for (const auto& [name, caption] : spoken) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, kind] { AddSpoken(kind); });
        ++kind;
    }
    add->setMenu(menu);
    // The action's own handler does nothing, so a click on the button has to open the menu
    // directly.
    if (auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(add)))
        b->setPopupMode(QToolButton::InstantPopup);
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QString(), true,
              [this] { Move(proc::P_AudioFiles::EntryUp); });
    addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QString(), true,
              [this] { Move(proc::P_AudioFiles::EntryDown); });
}

// The key must be set before Refresh, because the list request takes it from PatternKey.
void TFrameAudioPatternFiles::InitFrame(long long pattern) {
    PatternKey = pattern;
    applyRights();
    Refresh();
}

// Shared by phrases and spoken values: the kind tells them apart, and a spoken value passes a null
// file. It returns false when the write fails, leaving the selection alone.
bool TFrameAudioPatternFiles::append(int kind, const db::Value& file) {
    db::Call c(procedure);
    c.set("@R", proc::P_AudioFiles::AddEntry)
        .set("@AudioPattern", PatternKey)
        .set("@AudioPatternType", kind)
        .set("@AudioFile", file);
    if (!write(c, true, false))
        return false;
    setChanged();
    // The new entry is the last one.
    const int rows = model->rowCount();
    // This counts on the model already holding the new row when write returns. With 4 rows, row
    // index 3 becomes current and selected, so Up and Down can move the new entry straight away.
    if (rows > 0) {
        MainGrid->setCurrentIndex(model->index(rows - 1, 0));
        MainGrid->selectRow(rows - 1);
    }
    return true;
}

void TFrameAudioPatternFiles::AddAudioFile(long long phrase) {
    // Key 0 means "not chosen" on both sides: it opens the picker here, and the picker returns it
    // when the user does not choose, in which case nothing is appended.
    if (phrase == 0)
        phrase = PickAudioPhrase(0);
    if (phrase != 0)
        append(1, db::Value(phrase));
}

void TFrameAudioPatternFiles::AddSpoken(int kind) {
    append(kind, db::Value());
}

void TFrameAudioPatternFiles::Delete() {
    // The emptiness test comes first, so an empty list does not raise the question.
    if (model->recordset().empty() || !AskAudioDelete(this))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_AudioFiles::DeleteEntry).set("@UniKey", currentKey());
    if (write(c, true, false))
        setChanged();
}

void TFrameAudioPatternFiles::Move(proc::P_AudioFiles::Code code) {
    if (model->recordset().empty())
        return;
    // The entry's position and the pattern go along with its key, since a move concerns its place
    // among the pattern's other entries. They are read from the current row when moveCurrent calls
    // back.
    moveCurrent(code, [this](db::Call& c) {
        c.set("@Pos", currentValue("Pos").asInt())
            .set("@AudioPattern", PatternKey)
            .set("@UniKey", currentKey());
    });
}

// ---- one key's action ----

TFormAddAudioAction::TFormAddAudioAction(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddAudioAction"));
    setWindowTitle(QStringLiteral("Действие по нажатию DTMF"));
    auto combo = [this](const char* name) {
        auto* b = new QComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    DTMF = combo("DTMF");
    // The order here matters for display alone: Bind sends the item's text and FillFrom finds it
    // by text, so "#" is stored as "#" and not as index 10.
    for (const char* k : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "#", "*"})
        DTMF->addItem(QString::fromLatin1(k));
    // A combo box selects its first added item by itself. Resetting to -1 forces a deliberate
    // choice, which Complaints checks for.
    DTMF->setCurrentIndex(-1);
    AActionKey = combo("AActionKey");
    TransferPhone = new QLineEdit(this);
    TransferPhone->setObjectName(QStringLiteral("TransferPhone"));
    TransferPhone->setMaxLength(128);
    NextPattern = combo("NextPattern");
    OrderState = combo("OrderState");
    OrderExitType = combo("OrderExitType");
    NextAction = combo("NextAction");
    // Here the position is the stored value: 0 goes to a pattern, 1 hangs up. New items belong at
    // the end, or saved rows would change meaning.
    NextAction->addItems({QStringLiteral("перейти на шаблон"), QStringLiteral("повесить трубку")});
    NextAction->setCurrentIndex(-1);
    form_ = new QFormLayout;
    form_->addRow(QStringLiteral("DTMF"), DTMF);
    form_->addRow(QStringLiteral("Действие после нажатия:"), AActionKey);
    form_->addRow(QStringLiteral("Номер телефона для перенаправления:"), TransferPhone);
    form_->addRow(QStringLiteral("Перейти на другой шаблон:"),
                  WithClear(this, NextPattern, QStringLiteral("ClearNextPattern")));
    form_->addRow(QStringLiteral("Изменить статус заказа на:"), OrderState);
    form_->addRow(QStringLiteral("Вид завершения заказа:"),
                  WithClear(this, OrderExitType, QStringLiteral("ClearOrderExitType")));
    form_->addRow(QStringLiteral("Действие после смены статуса заказа:"), NextAction);
    // Connected after the rows are added, because the handler shows and hides rows of form_.
    connect(AActionKey, &QComboBox::currentIndexChanged, this, [this] { ShowKindFields(); });
    auto* v = new QVBoxLayout(this);
    v->addLayout(form_);
    v->addStretch(1);
    v->addWidget(OkCancelButtons(this));
    resize(520, 300);
    // No kind is loaded yet, so kind() gives 0 and all the kind-dependent rows start hidden.
    ShowKindFields();
}

// Call this before FillFrom: SelectKey can only find a stored key among items already in the
// drop-downs.
void TFormAddAudioAction::LoadLists() {
    const QString where = QStringLiteral("TFormAddAudioAction.FormShow");
    FillChoice(AActionKey,
               OpenAudioRows(where, db::Call("P_Audio_IVR").set("@R", proc::P_Audio_IVR::Actions)),
               "AudioActionKey", "AudioActionName", false);
    if (AActionKey->count() > 0)
        AActionKey->setCurrentIndex(0);
    FillChoice(NextPattern,
               OpenAudioRows(where, db::Call("P_AudioFiles").set("@R", proc::P_AudioFiles::NextPatterns)),
               "UniKey", "PatternName", false);
    db::Recordset states;
    DbLink().Guard(where, [&] { states = DbLink().conn().query("SELECT * FROM Zakaz_PLACE;"); });
    FillChoice(OrderState, states, "ZPLACE", "PLACE_NAME", false);
    FillChoice(OrderExitType, Refs().ref("QZakazExitType"), "UniKey", "ZakazExitName", false);
    // Setting index 0 above does not signal when that item is already current, so the rows are
    // brought in line explicitly.
    ShowKindFields();
}

// 0 stands for no selection. It matches none of the kinds tested below, so only the key and the
// action remain visible.
int TFormAddAudioAction::kind() const {
    return AActionKey->currentIndex() < 0 ? 0 : AActionKey->currentData().toInt();
}

void TFormAddAudioAction::ShowKindFields() {
    const int k = kind();
    auto show = [this](QWidget* field, bool on) {
        // setRowVisible needs the widget that was added to the form. For TransferPhone and
        // OrderState that is the field itself, a child of the card; for NextPattern and
        // OrderExitType it is the wrapper from WithClear.
        QWidget* row = field->parentWidget() != this ? field->parentWidget() : field;
        form_->setRowVisible(row, on);
    };
    // Kind 1 needs a phone, kind 2 a pattern, kind 4 a state, an exit type and a following action
    // with its pattern, kind 5 a following action and its pattern.
    show(TransferPhone, k == 1);
    show(NextPattern, k == 2 || k == 4 || k == 5);
    show(OrderState, k == 4);
    show(OrderExitType, k == 4);
    show(NextAction, k == 4 || k == 5);
}

// Answers from the kind and not from the widget's visibility, so Bind gets the right result even
// when the dialog is not on screen. The conditions mirror ShowKindFields, and a change to one must
// be made in the other.
bool TFormAddAudioAction::shown(QWidget* field) const {
    const int k = kind();
    if (field == TransferPhone)
        return k == 1;
    if (field == NextPattern)
        return k == 2 || k == 4 || k == 5;
    if (field == OrderState || field == OrderExitType)
        return k == 4;
    if (field == NextAction)
        return k == 4 || k == 5;
    return true;
}

void TFormAddAudioAction::FillFrom(const ListFrame& list) {
    // findText gives -1 for a key that is not in the list, which leaves the box empty and makes OK
    // ask for one.
    DTMF->setCurrentIndex(DTMF->findText(QString::fromStdString(list.currentValue("DTMF").asText())));
    SelectKey(AActionKey, list.currentValue("AActionKey"));
    TransferPhone->setText(QString::fromStdString(list.currentValue("TransferPhone").asText()));
    SelectKey(NextPattern, list.currentValue("NextPattern"));
    SelectKey(OrderState, list.currentValue("OrderState"));
    SelectKey(OrderExitType, list.currentValue("OrderExitType"));
    const db::Value next = list.currentValue("NextAction");
    // Null must become -1 explicitly; converted to a number it could pass for 0, the first choice.
    NextAction->setCurrentIndex(next.isNull() ? -1 : next.asInt32());
    ShowKindFields();
}

void TFormAddAudioAction::Bind(db::Call& c) const {
    // Fields keep their contents while hidden. If a phone is typed under kind 1 and the kind is
    // then switched to 2, the phone goes out as NULL and only the pattern is sent.
    auto keyIf = [this](QComboBox* box) { return shown(box) ? ChosenKey(box) : db::Value(); };
    c.set("@DTMF", DTMF->currentText().toStdString())
        .set("@AActionKey", kind())
        .set("@TransferPhone",
             shown(TransferPhone) ? db::Value(TransferPhone->text().toStdString()) : db::Value())
        .set("@NextPattern", keyIf(NextPattern))
        .set("@OrderState", keyIf(OrderState))
        .set("@OrderExitType", keyIf(OrderExitType))
        .set("@NextAction", shown(NextAction) && NextAction->currentIndex() >= 0
                                ? db::Value(NextAction->currentIndex())
                                : db::Value());
}

// Gathers all complaints into one text, separated by carriage returns, so the user sees them
// together. The kind tests keep hidden fields from being demanded.
QString TFormAddAudioAction::Complaints() const {
    QString s;
    if (DTMF->currentIndex() < 0)
        s += QStringLiteral("Не введен DTMF код\r");
    const int k = kind();
    if (k == 1 && TransferPhone->text().trimmed().isEmpty())
        s += QStringLiteral("Не введен номер телефона!\r");
    if (k == 2 && ChosenKey(NextPattern).isNull())
        s += QStringLiteral("Не введен шаблон\r");
    if (k == 4 && ChosenKey(OrderState).isNull())
        s += QStringLiteral("не введен статус заказа\r");
    return s;
}

// Overriding done catches acceptance however it is triggered. Returning without the base call
// keeps the dialog open with its input; rejection skips the checks.
void TFormAddAudioAction::done(int r) {
    if (r == QDialog::Accepted) {
        const QString s = Complaints();
        if (!s.isEmpty()) {
            UiService().message(this, QStringLiteral("Ошибка"), s, Ui::Error, Ui::Ok);
            return;
        }
    }
    QDialog::done(r);
}

// ---- the key actions of a pattern ----

TFrameAudioIVR::TFrameAudioIVR(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameAudioIVR"));
    logName = QStringLiteral("TFrameAudioIVR");
    procedure = "P_Audio_IVR";
    listCode = proc::P_Audio_IVR::List;
    // These rows are keyed by UniKeyIVR, the name Save and Delete also use for their parameter.
    keyField = "UniKeyIVR";
    filterParams = [this](db::Call& c) { c.set("@AudioPattern", PatternKey); };
    model->setColumns({{"DTMF", QStringLiteral("DTMF"), 50},
                       {"AudioActionName", QStringLiteral("Действие"), 200},
                       {"PatternName", QStringLiteral("Следующий шаблон"), 160},
                       {"PLACE_NAME", QStringLiteral("Статус заказа"), 140},
                       {"TransferPhone", QStringLiteral("Номер операторов"), 130}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true, [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    // A double click bypasses the toolbar, so the action's enabled state is checked here to
    // respect the user's rights.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Update();
    });
}

void TFrameAudioIVR::InitFrame(long long pattern) {
    PatternKey = pattern;
    applyRights();
    Refresh();
}

// Nothing exists in the database until OK, so cancelling needs no clean-up. Bind adds the card's
// answers to a call that already names the operation and the pattern.
void TFrameAudioIVR::New() {
    TFormAddAudioAction card(this);
    card.LoadLists();
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Audio_IVR::Add).set("@AudioPattern", PatternKey);
    card.Bind(c);
    if (write(c, true, false))
        setChanged();
}

void TFrameAudioIVR::Update() {
    if (model->recordset().empty())
        return;
    // Taken before the dialog and the write, since either may be followed by a different current
    // row. The same key then names the row to save and the row to return to.
    const long long key = currentKey();
    TFormAddAudioAction card(this);
    card.LoadLists();
    card.FillFrom(*this);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Audio_IVR::Save).set("@AudioPattern", PatternKey).set("@UniKeyIVR", key);
    card.Bind(c);
    if (write(c, true, false))
        setChanged();
    locate(key);
}

void TFrameAudioIVR::Delete() {
    if (model->recordset().empty() || !AskAudioDelete(this))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Audio_IVR::Delete).set("@UniKeyIVR", currentKey());
    if (write(c, true, false))
        setChanged();
}

}  // namespace dorvik::desktop
