/*
 * Lists the order states and the states shown to web customers, edits them, and chooses which
 * states a console shows. The list screen loads both grids through InitFrame, opens a card on the
 * current state and rereads the rows once the card is accepted. The card holds its fields until
 * Save, while its next states and audio phrases go to the database as soon as their buttons are
 * used, so cancelling does not take those back. Reads and writes here pass through the Open and
 * Run helpers, which report failure by an empty recordset or false.
 */
#include "desktop/orders/states/zakaz_place.h"
#include "database/procedures/codes/ZakazPlace.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_AudioFiles.h"
#include "database/procedures/codes/P_Profiles.h"
#include "database/procedures/codes/P_WEB.h"
#include "database/procedures/codes/P_ZakazPlace.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/states/cell_paint.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A column of a row by name; NULL when the recordset lacks it.
const db::Value& Cell(const db::Recordset& rs, std::size_t row, const char* column) {
    // The shared static null lets the function return a reference even for a missing column.
    // Otherwise the reference points into the recordset, so copy the value if it must outlive the
    // rows.
    static const db::Value kNull;
    const int c = rs.columnIndex(column);
    return c < 0 ? kNull : rs.row(row).at(static_cast<std::size_t>(c));
}

bool AskDelete(QWidget* parent, const QString& caption, const QString& text) {
    // Any answer other than Yes, such as closing the question, counts as a refusal.
    return UiService().message(parent, caption, text, Ui::Question, Ui::YesNo) == Ui::Yes;
}

// Runs a write of this screen; an error is logged and handed to connection recovery.
bool Run(const QString& where, db::Call& call) {
    // The call is taken by reference because output parameters are read from it afterwards, as
    // WebDelete does with "@ret".
    return DbLink().Guard(where, [&] { DbLink().conn().execute(call); });
}

// A failed read gives back an empty recordset, so callers fill an empty list without a separate
// error path. The call is taken by value so that a temporary can be passed straight in.
db::Recordset Open(const QString& where, db::Call call) {
    db::Recordset rs;
    DbLink().Guard(where, [&] { rs = DbLink().conn().open(call); });
    return rs;
}

// A read-only one-column grid over a recordset, keeping the row's key in the item.
void FillGrid(QTableWidget* grid, const db::Recordset& rs, const char* textColumn, const char* keyColumn,
              long long locateKey) {
    // Emptying the grid destroys its items and loses the current row. A caller that wants to keep
    // the selection must copy the key out beforehand and pass it as locateKey.
    grid->setRowCount(0);
    int row = 0, located = 0;
    for (std::size_t r = 0; r < rs.recordCount(); ++r, ++row) {
        auto* item = new QTableWidgetItem(Q(Cell(rs, r, textColumn).asText()));
        const long long key = Cell(rs, r, keyColumn).asInt();
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(key));
        // The row has to exist before setItem can place an item in it.
        grid->insertRow(row);
        grid->setItem(row, 0, item);
        // With keys 5, 7 and 9 and locateKey 7, located becomes 1. A key that matches nothing,
        // such as 0 among these, leaves it at 0 and the first row is selected.
        if (key == locateKey)
            located = row;
    }
    if (grid->rowCount() > 0)
        grid->setCurrentCell(located, 0);
}

// One column, whole-row selection and a single selected row mean that currentItem() is the item
// carrying the key, which the remove and move actions rely on.
QTableWidget* NewGrid(QWidget* parent, const QString& name, const QString& title) {
    auto* g = new QTableWidget(0, 1, parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels({title});
    g->horizontalHeader()->setStretchLastSection(true);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

QPushButton* Button(QWidget* parent, QLayout* layout, const QString& name, const QString& caption,
                    std::function<void()> run) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The parent is also the connection's context, so the handler is dropped together with the
    // page whose widgets it works on.
    QObject::connect(b, &QPushButton::clicked, parent, [run = std::move(run)] { run(); });
    layout->addWidget(b);
    return b;
}

// The site's word for a zone in place of "%zone" and "%ZONE".
QString ZoneWord(QString text) {
    const QString word = Q(Server().GlobalZoneName);
    // The replacement is case-sensitive, hence the two passes. If the site's word is "Район",
    // "%zone Откуда" becomes "Район Откуда".
    return text.replace(QStringLiteral("%zone"), word).replace(QStringLiteral("%ZONE"), word);
}

}  // namespace

// ---- the list screen ----

TFrameZakazPlace::TFrameZakazPlace(QWidget* parent) : QWidget(parent) {
    // Builds the widgets, columns and handlers but loads no rows; InitFrame does that once the
    // frame is ready. Both tabs are children of this frame, so the lambdas that capture it do not
    // outlive the widgets they use.
    setObjectName(QStringLiteral("FrameZakazPlace"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    PC = new QTabWidget(this);
    v->addWidget(PC);

    States = new ListFrame(PC);
    States->setObjectName(QStringLiteral("States"));
    States->logName = QStringLiteral("TFrameZakazPlace");
    States->procedure = "P_ZakazPlace";
    States->listCode = proc::P_ZakazPlace::List;
    MainGrid = States->MainGrid;
    // Translates a state code to its icon by searching the rows currently loaded. If code 3 stands
    // in a row whose ImageIndex is 5, the cell gets StatePicture(5). The lookup runs when the
    // picture is asked for, so a changed ImageIndex shows after the list is reread; an unknown
    // code gives a null icon.
    auto picture = [this](const db::Value& code) -> QIcon {
        const db::Recordset& rs = States->model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            if (States->valueAt(static_cast<int>(r), "ZPLACE").asInt() == code.asInt())
                return StatePicture(States->valueAt(static_cast<int>(r), "ImageIndex").asInt32());
        return {};
    };
    std::vector<GridColumn> cols = {
        {"ZakazPlace", QStringLiteral("-"), 24},
        {"ZPLACE", QStringLiteral("Код"), 40},
        {"PLACE_NAME", QStringLiteral("Статус"), 200},
        {"ShapeColorZakaz", QStringLiteral("Цвет в заказах"), 90},
        {"ShapeColorCar", QStringLiteral("Цвет в Где машины"), 90},
        {"ShowPrice", QStringLiteral("Цена"), 40},
        {"isTaximeterEnabled", QStringLiteral("Таксометр"), 70},
        {"isDriverExists", QStringLiteral("Нужен водитель"), 90},
        {"isDriverToEndQueue", QStringLiteral("В конец очереди"), 90},
        {"ActionKey", QStringLiteral("Действие"), 60},
        {"PredvInterval", QStringLiteral("Интервал, сек"), 80},
        {"WebStateName", QStringLiteral("Статус WEB"), 150},
    };
    // The picture is tied to the position of the first column, so keep "ZakazPlace" first or move
    // this line with it.
    cols[0].picture = picture;
    // Columns are matched by exact field name. One renamed in the list above but not here would
    // lose its mark without any error.
    for (const char* f :
         {"ShowPrice", "isTaximeterEnabled", "isDriverExists", "isDriverToEndQueue", "ActionKey"})
        for (GridColumn& c : cols)
            if (c.field == f)
                c.mark = true;
    States->model->setColumns(cols);
    painter_ = new CellPaintDelegate(States->MainGrid);
    // Reads the model's columns at paint time instead of keeping a copy, so the names follow the
    // order in the model. A column out of range gives an empty name, which matches none of the
    // colour rules.
    painter_->fieldOf = [this](int column) {
        const auto& c = States->model->columns();
        return column >= 0 && static_cast<std::size_t>(column) < c.size()
                   ? c[static_cast<std::size_t>(column)].field
                   : std::string();
    };
    painter_->background = [this](int row, const std::string& field) -> std::optional<QColor> {
        // These two names also appear in fillOnly, which compares them exactly. A new colour
        // column has to be added in both places, or it would show its number over the fill or stay
        // without a fill.
        if (!db::SameName(field, "ShapeColorZakaz") && !db::SameName(field, "ShapeColorCar"))
            return std::nullopt;
        return ColorFromNumber(States->valueAt(row, field).asInt32());
    };
    // The colour cells show their colour, not its number.
    painter_->fillOnly = {"ShapeColorZakaz", "ShapeColorCar"};
    // The view does not take ownership of a delegate. This one is freed by the grid, which was
    // given as its parent.
    States->MainGrid->setItemDelegate(painter_);
    // The list's own "Обновить" also reopens the data module's list of states.
    QAction* refresh = States->action(QStringLiteral("Refresh"));
    // Detaches whatever the list itself connected to this button. Left in place, its handler would
    // run next to the one below and read the list twice.
    disconnect(refresh, &QAction::triggered, States, nullptr);
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });
    States->addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("up_ZakazPlace"), true,
                      [this] { Up(); });
    connect(States->MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click follows the button's enabled state, so it cannot open the card while the
        // action is disabled.
        if (QAction* a = States->action(QStringLiteral("Up")); a && a->isEnabled())
            Up();
    });
    PC->addTab(States, QStringLiteral("Статусы заказов"));

    auto* webPage = new QWidget(PC);
    auto* wv = new QVBoxLayout(webPage);
    wv->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QStringLiteral("Данные статусы предназначены для отображения у клиентов,\r\n"
                                           "которые заказывают через сайт и мобильные приложения."),
                            webPage);
    wv->addWidget(note);
    WebStates = new ListFrame(webPage);
    WebStates->setObjectName(QStringLiteral("WebStates"));
    WebStates->logName = QStringLiteral("TFrameZakazPlace");
    WebStates->procedure = "P_WEB";
    WebStates->listCode = proc::P_WEB::States;
    WebStates->model->setColumns({{"UniKey", QStringLiteral("Ключ"), 50},
                                  {"WEBStateName", QStringLiteral("Наименование статуса заказа"), 300}});
    WebStates->model->applyWidths(WebStates->MainGrid);
    WebStates->addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QString(), true,
                         [this] { WebEdit(false); });
    WebStates->addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true,
                         [this] { WebEdit(true); });
    WebStates->addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true,
                         [this] { WebDelete(); });
    connect(WebStates->MainGrid, &QTableView::doubleClicked, this, [this] { WebEdit(false); });
    wv->addWidget(WebStates);
    PC->addTab(webPage, QStringLiteral("Статусы WEB заказов"));
}

// Call once after construction. The grid layout is named before it is loaded, and both happen
// before the first rows arrive.
void TFrameZakazPlace::InitFrame() {
    States->applyRights();
    WebStates->applyRights();
    States->useGridLayout(QStringLiteral("FrameZakazPlace"), QStringLiteral("Orders state"));
    States->loadGridLayout();
    Refresh();
    RefreshWeb();
}

bool TFrameZakazPlace::Refresh() {
    // The result speaks for the visible list alone. A failure while reopening the shared reference
    // list goes to the connection guard and does not change it.
    const bool ok = States->Refresh();
    // Pickers and painters read the data module's list of states: it follows at once.
    DbLink().Guard(QStringLiteral("TFrameZakazPlace.Refresh"), [] { Refs().reopenRef("ZakazPlace"); });
    return ok;
}

bool TFrameZakazPlace::Up() {
    const db::Recordset& rs = States->model->recordset();
    if (rs.empty())
        return false;
    const QModelIndex i = States->MainGrid->currentIndex();
    // The grid's row number is used directly as the recordset row, so the view must show rows in
    // the model's order. With no current row the card opens on the first state.
    TFormAddZakazPlace card(rs, i.isValid() ? static_cast<std::size_t>(i.row()) : 0, this);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    // A cancelled card has returned already, so this reread follows an accepted one. It comes
    // after the dialog because the card was built from the same recordset that is now replaced.
    Refresh();
    return true;
}

bool TFrameZakazPlace::RefreshWeb() {
    return WebStates->Refresh();
}

// Called after a successful write to the web states. The flag is set before the callback runs, so
// a listener that checks it sees the new value.
void TFrameZakazPlace::setChanged() {
    changed = true;
    if (onChanged)
        onChanged();
}

void TFrameZakazPlace::WebEdit(bool isNew) {
    if (WebStates->model->recordset().empty())
        return;
    TFormSelectString dialog(this);
    dialog.Label->setText(QStringLiteral("Наименование статуса WEB заказа"));
    // The edit starts from the current row's name for a new state too; isNew decides which command
    // is sent, and a new state goes without a key.
    dialog.Edit->setText(Q(WebStates->currentValue("WEBStateName").asText()));
    if (UiService().exec(dialog) != QDialog::Accepted)
        return;
    db::Call c("P_WEB");
    if (isNew)
        c.set("@R", proc::P_WEB::AddState).set("@WebStateName", dialog.Edit->text().toStdString());
    else
        c.set("@R", proc::P_WEB::RenameState)
            .set("@UniKey", WebStates->currentKey())
            .set("@WebStateName", dialog.Edit->text().toStdString());
    // On failure the list and the changed flag stay as they were, so listeners are not told of a
    // write that did not happen.
    if (!Run(QStringLiteral("TFrameZakazPlace.WebEdit"), c))
        return;
    setChanged();
    RefreshWeb();
}

void TFrameZakazPlace::WebDelete() {
    if (WebStates->model->recordset().empty())
        return;
    if (!AskDelete(this, QStringLiteral("ДОРВИК"),
                   QStringLiteral("Вы действительно хотите удалить?") + QLatin1Char(' ') +
                       Q(WebStates->currentValue("WEBStateName").asText())))
        return;
    db::Call c("P_WEB");
    c.set("@R", proc::P_WEB::DeleteState).set("@UniKey", WebStates->currentKey()).out("@ret");
    if (!Run(QStringLiteral("TFrameZakazPlace.WebDelete"), c))
        return;
    // The procedure reports through "@ret" that the state is still used by orders. The call itself
    // succeeded, so this has to be checked apart from Run; nothing was deleted, and therefore
    // neither the flag nor the list is touched.
    if (c.get("@ret").asBool()) {
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Статус используется в заказах, удаление невозможно."),
                            Ui::Warning, Ui::Ok);
        return;
    }
    setChanged();
    RefreshWeb();
}

// ---- the state editor ----

TFormAddZakazPlace::TFormAddZakazPlace(const db::Recordset& rows, std::size_t row, QWidget* parent)
    : FieldCard(
          QStringLiteral("Статус заказа") + QStringLiteral(": ") + Q(Cell(rows, row, "PLACE_NAME").asText()),
          parent) {
    // Order matters here: the code is taken first, the fields are created, the lookup gets its
    // choices, and then the row's values are filled in. The two side lists are read last, when
    // their grids exist and ZPlace is known.
    setObjectName(QStringLiteral("FormAddZakazPlace"));
    ZPlace = Cell(rows, row, "ZPLACE").asInt32();
    QStringList pictures;
    for (int n = 1; n <= StatePictureCount(); ++n) pictures << QString::number(n);
    const QString page = QStringLiteral("Статус");
    // The field names double as column names for fillFrom and as the names Save binds. A field
    // added here is shown but not stored until it is also listed in Save.
    addFields({
        {"PLACE_NAME", FieldKind::Text, QStringLiteral("Статус:"), page},
        {"ZPLACE", FieldKind::Whole, QStringLiteral("Код статуса:"), page},
        {"ToZone",
         FieldKind::Index,
         ZoneWord(QStringLiteral("Установка %ZONE при смене статуса заказа:")),
         page,
         {},
         0,
         {QStringLiteral("не меняется"), ZoneWord(QStringLiteral("%zone Откуда")),
          ZoneWord(QStringLiteral("%zone Куда"))}},
        {"ShapeColorZakaz", FieldKind::Color, QStringLiteral("Цвет ячейки в списке заказов:"), page},
        {"ShapeColorCar", FieldKind::Color, QStringLiteral("Цвет в виде Где машины:"), page},
        {"ImageIndex", FieldKind::Index, QStringLiteral("Картинка:"), page, {}, 0, pictures},
        {"TimerType",
         FieldKind::Index,
         QStringLiteral("Таймер водителя:"),
         page,
         {},
         0,
         {QStringLiteral("убрать"), QStringLiteral("запустить"),
          QStringLiteral("запустить обратный отсчет времени подачи")}},
        {"OrderWEBState", FieldKind::Lookup, QStringLiteral("Статус WEB заказа:"), page},
        {"PredvInterval", FieldKind::Whole, QStringLiteral("Интервал предварительного заказа, сек:"), page},
        {"ShowPrice", FieldKind::Check, QStringLiteral("Водитель видит стоимость заказа"), page},
        {"isTaximeterEnabled", FieldKind::Check, QStringLiteral("Таксометр доступен водителю"), page},
        {"isGetGPSAddressFrom", FieldKind::Check, QStringLiteral("Запрашивать координаты адреса подачи"),
         page},
        {"isOfflineEnabled", FieldKind::Check, QStringLiteral("Смена статуса без связи"), page},
        {"isDriverToEndQueue", FieldKind::Check, QStringLiteral("Водитель в конец очереди при смене статуса"),
         page},
        {"isDriverExists", FieldKind::Check, QStringLiteral("Статус требует водителя"), page},
    });

    // The cast relies on an Index field being shown as a combo box. Change the field's kind and
    // this line must change too.
    auto* images = static_cast<QComboBox*>(control("ImageIndex"));
    for (int n = 0; n < images->count(); ++n) images->setItemIcon(n, StatePicture(n));
    const db::Recordset web =
        Open(QStringLiteral("TFormAddZakazPlace.FormShow"), db::Call("P_WEB").set("@R", proc::P_WEB::States));
    // The choices are set before fillFrom, so the row's web state finds its entry already in the
    // list.
    setLookup("OrderWEBState", web, "UniKey", "WEBStateName");
    fillFrom(rows, row);
    // A state is known to the consoles, the drivers' server and the reports by its code and
    // name: the card changes neither.
    fields().lock("PLACE_NAME", QStringLiteral("Наименование статуса заказа изменить нельзя."));
    fields().lock("ZPLACE", QStringLiteral("Код статуса заказа изменить нельзя."));
    QFormLayout* f = form(page);
    auto* clear = new QPushButton(QStringLiteral("Очистить статус WEB"), this);
    clear->setObjectName(QStringLiteral("ClearWebState"));
    connect(clear, &QPushButton::clicked, this, [this] { ClearWebState(); });
    f->addRow(clear);

    // Next states and audio are written at once by their own buttons.
    QWidget* nextPage = this->page(QStringLiteral("Следующие статусы"));
    auto* nv = new QVBoxLayout(nextPage);
    NextGrid = NewGrid(nextPage, QStringLiteral("NextGrid"), QStringLiteral("Статус"));
    nv->addWidget(NextGrid);
    auto* nb = new QHBoxLayout();
    Button(nextPage, nb, QStringLiteral("AddNext"), QStringLiteral("Добавить"), [this] { AddNext(); });
    Button(nextPage, nb, QStringLiteral("RemoveNext"), QStringLiteral("Убрать"), [this] { RemoveNext(); });
    nv->addLayout(nb);

    QWidget* audioPage = this->page(QStringLiteral("Аудио"));
    auto* av = new QVBoxLayout(audioPage);
    AudioGrid = NewGrid(audioPage, QStringLiteral("AudioGrid"), QStringLiteral("Фраза"));
    av->addWidget(AudioGrid);
    auto* ab = new QHBoxLayout();
    QPushButton* add = Button(audioPage, ab, QStringLiteral("AddAudio"), QStringLiteral("Аудио файл (Ins)"),
                              [this] { AddAudio(); });
    add->setShortcut(QKeySequence(Qt::Key_Insert));
    Button(audioPage, ab, QStringLiteral("DeleteAudio"), QStringLiteral("Удалить"),
           [this] { DeleteAudio(); });
    Button(audioPage, ab, QStringLiteral("AudioUp"), QStringLiteral("Вверх"),
           [this] { MoveAudio(proc::P_AudioFiles::StatePhraseUp); });
    Button(audioPage, ab, QStringLiteral("AudioDown"), QStringLiteral("Вниз"),
           [this] { MoveAudio(proc::P_AudioFiles::StatePhraseDown); });
    av->addLayout(ab);

    // The phrase picker is a replaceable function, so the card can add audio without the real
    // library dialog behind it.
    pickAudio = [] { return PickAudioFile(0); };
    // Accepting the card runs Save, and its result is handed back to the card.
    onAccept = [this] { return Save(); };
    RefreshNext();
    RefreshAudio(0);
}

void TFormAddZakazPlace::ClearWebState() {
    // A null value means no web state. It changes the field in the card; the database sees it when
    // Save binds "OrderWEBState".
    setValue("OrderWEBState", db::Value());
}

bool TFormAddZakazPlace::Save() {
    db::Call c("P_ZakazPlace");
    // The row is addressed by the code read when the card was opened, not by the locked field. The
    // name and the code are absent from the bound list below, so this write cannot change them.
    c.set("@R", proc::P_ZakazPlace::Change).set("@ZPLACE", ZPlace);
    // The interval is whole seconds: the whole part of what was typed.
    bind(c, {"ToZone", "ShapeColorCar", "ShapeColorZakaz", "ShowPrice", "ImageIndex", "TimerType",
             "OrderWEBState", "isTaximeterEnabled", "isDriverToEndQueue", "isDriverExists",
             "isGetGPSAddressFrom", "PredvInterval", "isOfflineEnabled"});
    return Run(QStringLiteral("TFormAddZakazPlace.OK"), c);
}

void TFormAddZakazPlace::RefreshNext() {
    next_ = Open(QStringLiteral("TFormAddZakazPlace.RefreshNext"),
                 db::Call("P_ZakazPlace").set("@R", proc::P_ZakazPlace::NextStates).set("@ZPLACE", ZPlace));
    // The item key is the code of the following state, which together with ZPlace identifies the
    // link that RemoveNext deletes. Passing 0 asks for no particular row, so the selection goes to
    // the top.
    FillGrid(NextGrid, next_, "PLACE_NAME", "ZakazPlaceNext", 0);
}

void TFormAddZakazPlace::AddNext() {
    TFormAddZakazPlaceShort picker(this);
    if (UiService().exec(picker) != QDialog::Accepted)
        return;
    db::Call c("P_ZakazPlace");
    // canAccept has already turned away an empty choice, so chosen() is a real state code here.
    c.set("@R", proc::P_ZakazPlace::AddNextState)
        .set("@ZPLACE", ZPlace)
        .set("@ZakazPlaceNext", picker.chosen());
    Run(QStringLiteral("TFormAddZakazPlace.AddNext"), c);
    // The list is reread whether or not the write succeeded, so the grid shows what the database
    // holds and not what was asked for.
    RefreshNext();
}

void TFormAddZakazPlace::RemoveNext() {
    // An empty grid has no current item, and the key below is read from it, so this check must
    // come first.
    if (NextGrid->rowCount() == 0 || !NextGrid->currentItem())
        return;
    if (!AskDelete(this, QStringLiteral("Предупреждение"),
                   QStringLiteral("Вы действительно хотите удалить?")))
        return;
    db::Call c("P_ZakazPlace");
    c.set("@R", proc::P_ZakazPlace::DeleteNextState)
        .set("@ZPLACE", ZPlace)
        .set("@ZakazPlaceNext", NextGrid->currentItem()->data(Qt::UserRole).toLongLong());
    Run(QStringLiteral("TFormAddZakazPlace.RemoveNext"), c);
    RefreshNext();
}

void TFormAddZakazPlace::RefreshAudio(long long locateKey) {
    // The rows are kept in audio_ as well as in the grid, because the grid holds just the name and
    // the key while MoveAudio also needs each phrase's position.
    audio_ =
        Open(QStringLiteral("TFormAddZakazPlace.RefreshAudio"),
             db::Call("P_AudioFiles").set("@R", proc::P_AudioFiles::StatePhrases).set("@ZakazPlace", ZPlace));
    FillGrid(AudioGrid, audio_, "AudioName", "UNIKEY", locateKey);
}

void TFormAddZakazPlace::AddAudio() {
    const long long phrase = pickAudio ? pickAudio() : 0;
    // Zero or a negative number means that no phrase was picked, and so does a missing picker.
    if (phrase <= 0)
        return;
    db::Call c("P_AudioFiles");
    c.set("@R", proc::P_AudioFiles::AddStatePhrase).set("@ZakazPlace", ZPlace).set("@AudioFile", phrase);
    // The key is copied before the reread destroys the items. The selection stays on the phrase
    // that was current, not on the one just added; with none selected, 0 leads to the first row.
    const long long selected =
        AudioGrid->currentItem() ? AudioGrid->currentItem()->data(Qt::UserRole).toLongLong() : 0;
    Run(QStringLiteral("TFormAddZakazPlace.AddAudio"), c);
    RefreshAudio(selected);
}

void TFormAddZakazPlace::DeleteAudio() {
    if (!AudioGrid->currentItem())
        return;
    if (!AskDelete(this, QStringLiteral("Предупреждение"),
                   QStringLiteral("Вы действительно хотите удалить?")))
        return;
    db::Call c("P_AudioFiles");
    // A state's phrase is deleted by its own key, so the state code is not needed, unlike in
    // AddAudio and MoveAudio.
    c.set("@R", proc::P_AudioFiles::DeleteStatePhrase)
        .set("@UniKey", AudioGrid->currentItem()->data(Qt::UserRole).toLongLong());
    Run(QStringLiteral("TFormAddZakazPlace.DeleteAudio"), c);
    RefreshAudio(0);
}

// Serves both directions: the two buttons differ only in the command code they pass.
void TFormAddZakazPlace::MoveAudio(proc::P_AudioFiles::Code code) {
    QTableWidgetItem* item = AudioGrid->currentItem();
    if (!item)
        return;
    // The key is taken out of the item now, since the item is gone after the refresh.
    const long long key = item->data(Qt::UserRole).toLongLong();
    db::Value pos;
    // The position comes from the last read of the list. It would stay null if the key were not
    // among those rows, but the grid and audio_ are filled together, so the current item's key is
    // found.
    for (std::size_t r = 0; r < audio_.recordCount(); ++r)
        if (Cell(audio_, r, "UNIKEY").asInt() == key)
            pos = Cell(audio_, r, "Pos");
    db::Call c("P_AudioFiles");
    c.set("@R", code).set("@Pos", pos).set("@ZakazPlace", ZPlace).set("@UniKey", key);
    Run(QStringLiteral("TFormAddZakazPlace.MoveAudio"), c);
    // Selecting by key keeps the highlight on the moved phrase. If key 12 stood in row 1 and comes
    // back in row 0, row 0 is selected, and pressing the same button again moves the same phrase.
    RefreshAudio(key);
}

// ---- the state picker ----

TFormAddZakazPlaceShort::TFormAddZakazPlaceShort(QWidget* parent) : TCheckedDialog(parent) {
    // Reads the states anew each time the picker is built, so it offers the current list. The
    // combo shows the name and carries the code as its data.
    setObjectName(QStringLiteral("FormAddZakazPlaceShort"));
    setWindowTitle(QStringLiteral("Статус заказа"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Выберите статус заказа:"), this));
    ZakazPlace = new QComboBox(this);
    ZakazPlace->setObjectName(QStringLiteral("ZakazPlace"));
    const db::Recordset rs =
        Open(QStringLiteral("TFormAddZakazPlaceShort.FormShow"),
             db::Call("P_ZakazPlace").set("@R", proc::P_ZakazPlace::List).set("@SelectOrder", db::Value()));
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        ZakazPlace->addItem(Q(Cell(rs, r, "PLACE_NAME").asText()), Cell(rs, r, "ZPLACE").asInt32());
    // Adding the first entry to an empty combo box makes it current. Resetting to -1 forces a
    // deliberate choice instead of accepting the first state by accident.
    ZakazPlace->setCurrentIndex(-1);
    v->addWidget(ZakazPlace);
    v->addWidget(OkCancelButtons(this));
}

int TFormAddZakazPlaceShort::chosen() const {
    // 0 stands for no choice, which is what canAccept tests, so a state with code 0 could not be
    // picked here.
    return ZakazPlace->currentIndex() < 0 ? 0 : ZakazPlace->currentData().toInt();
}

bool TFormAddZakazPlaceShort::canAccept() {
    if (chosen() != 0)
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введен статус заказа! "),
                        Ui::Error, Ui::Ok);
    return false;
}

// ---- visible states per console ----

TFormSelectZakazPlaces::TFormSelectZakazPlaces(QWidget* parent) : QDialog(parent) {
    // Leaves the profiles and states empty. SetConsoleType must be called before the dialog is
    // shown, because both lists depend on the console type.
    setObjectName(QStringLiteral("FormSelectZakazPlaces"));
    setWindowTitle(QStringLiteral("Статусы отображаемых заказов"));
    auto* v = new QVBoxLayout(this);
    Heading = new QLabel(QStringLiteral("Вид..."), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    v->addWidget(Heading);
    auto* f = new QFormLayout();
    Profile = new QComboBox(this);
    Profile->setObjectName(QStringLiteral("Profile"));
    f->addRow(QStringLiteral("Профиль пользователя:"), Profile);
    v->addLayout(f);
    StatesList = new QListWidget(this);
    StatesList->setObjectName(QStringLiteral("StatesList"));
    v->addWidget(StatesList);
    QDialogButtonBox* buttons = OkCancelButtons(this);
    v->addWidget(buttons);
    // Save hangs on the accepted signal, so Cancel leaves the stored visibility as it was.
    connect(this, &QDialog::accepted, this, [this] { Save(); });
    connect(Profile, &QComboBox::currentIndexChanged, this, [this] { ProfileChanged(); });
}

bool console::SelectZakazPlaces(QWidget* owner, int consoleType) {
    TFormSelectZakazPlaces dialog(owner);
    // Fills the dialog before it opens. The returned true means that the user confirmed it.
    dialog.SetConsoleType(consoleType);
    return UiService().exec(dialog) == QDialog::Accepted;
}

void TFormSelectZakazPlaces::SetConsoleType(int consoleType) {
    // Stored first, because ProfileChanged at the end of this method sends it with the query.
    consoleType_ = consoleType;
    static const std::map<int, const char*> headings = {
        {0, "Для вида Администратор"}, {1, "Для вида Оператор"},      {2, "Для вида Все сегодня"},
        {3, "Для вида Все вчера"},     {4, "Для вида Поиск по дате"}, {10, "Для вида Радист"}};
    // A console type without an entry keeps the general heading set in the constructor.
    if (auto it = headings.find(consoleType); it != headings.end())
        Heading->setText(QString::fromUtf8(it->second));
    const db::Recordset rs = Open(QStringLiteral("TFormSelectZakazPlaces.SetConsoleType"),
                                  db::Call("P_Profiles").set("@R", proc::P_Profiles::Profiles));
    {
        // Clearing the combo and adding its first item both change the current index. Unblocked,
        // they would load states for profiles nobody chose; the list is loaded once by the
        // explicit call at the end.
        const QSignalBlocker block(Profile);
        Profile->clear();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            Profile->addItem(Q(Cell(rs, r, "ProfileName").asText()), Cell(rs, r, "UniKey").asInt32());
        // Starts on the user's own profile. If it is not in the list, findData gives -1, nothing
        // is selected, and the profile number sent later is 0.
        Profile->setCurrentIndex(Profile->findData(Session().user.UserProfile));
    }
    // Other profiles are open to administrators; everyone else works on the profile selected
    // above.
    Profile->setEnabled(Session().user.isAdmin);
    ProfileChanged();
}

void TFormSelectZakazPlaces::ProfileChanged() {
    // The list is rebuilt for the profile now selected, and Save writes under that same profile,
    // so the ticks on screen and the profile they are stored for agree.
    StatesList->clear();
    db::Call c("P_ZakazPlace");
    c.set("@R", proc::P_ZakazPlace::ConsoleStates)
        .set("@ConsoleType", consoleType_)
        .set("@Profile", Profile->currentData().toInt());
    const db::Recordset rs = Open(QStringLiteral("TFormSelectZakazPlaces.ProfileChange"), c);
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        const int code = Cell(rs, r, "ZPLACE").asInt32();
        // The closed state is never offered: the consoles list open orders by their own condition.
        if (code == proc::ZakazPlace::Closed)
            continue;
        const db::Value& visible = Cell(rs, r, "isVisible");
        // A stored choice wins over the default. With isVisible null and isVisibleDef true the
        // state is ticked; with isVisible false and the same default it is not.
        const bool ticked = visible.isNull() ? Cell(rs, r, "isVisibleDef").asBool() : visible.asBool();
        auto* item = new QListWidgetItem(Q(Cell(rs, r, "PLACE_NAME").asText()), StatesList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        // Each line keeps its own state's code: two states may share a name.
        item->setData(Qt::UserRole, code);
    }
}

void TFormSelectZakazPlaces::Save() {
    // Writes every listed state, ticked or not, so an unticked one is stored as an explicit false
    // and no longer follows its default. The closed state is not in the list and is therefore not
    // written.
    for (int i = 0; i < StatesList->count(); ++i) {
        const QListWidgetItem* item = StatesList->item(i);
        db::Call c("P_ZakazPlace");
        c.set("@R", proc::P_ZakazPlace::SetConsoleState)
            .set("@ConsoleType", consoleType_)
            .set("@Profile", Profile->currentData().toInt());
        c.set("@isVisible", item->checkState() == Qt::Checked)
            .set("@ZPlace", item->data(Qt::UserRole).toInt());
        // Each state is its own call, and the first failure ends the loop, so a lost connection is
        // not reported again for every remaining line.
        if (!Run(QStringLiteral("TFormSelectZakazPlaces.OK"), c))
            return;
    }
}

// ---- the audio library picker ----

long long PickAudioFile(long long preselect) {
    // The choice is left to the telephony hook, which keeps this screen free of the audio
    // library's own dialog. AddAudio takes a result of 0 or less as nothing picked.
    return TelephonyHook().PickAudioPhrase(preselect);
}

}  // namespace dorvik::desktop
