/*
 * Edits the texts of interface messages language by language. The chosen language decides which
 * names LoadNames lists; the chosen name decides which texts NameChosen loads into the table, and
 * the text in the chosen language also goes into the edit line. SaveText and CreateName both write
 * through the Save operation of P_LngMessages and then reload what they changed. The language
 * combo and the name list hold the whole selection, read afresh through language() and
 * chosenName(), so no separate copy can fall out of step.
 */
#include "desktop/admin/lng_messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_LngMessages.h"
#include "desktop/admin/admin_common.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Starts a P_LngMessages call with its operation code; each caller adds the parameters that
// operation takes.
db::Call Messages(proc::P_LngMessages::Code code) {
    db::Call c("P_LngMessages");
    c.set("@R", code);
    return c;
}

// The widget's own actions become its right-click menu. The text comes from a function called at
// the moment of copying, so it reflects the selection then, not the one when the menu was made. An
// empty result still replaces the clipboard contents.
void AddCopyMenu(QWidget* w, std::function<QString()> text) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Копировать в буфер обмена"), w);
    QObject::connect(copy, &QAction::triggered, w,
                     [text = std::move(text)] { QApplication::clipboard()->setText(text()); });
    w->addAction(copy);
}

}  // namespace

TFormLngMessages::TFormLngMessages(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormLngMessages"));
    setWindowTitle(QStringLiteral("Перевод сообщений"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Язык интерфейса программы:"), this), 0, 0);
    LngMain1 = new QComboBox(this);
    LngMain1->setObjectName(QStringLiteral("LngMain1"));
    grid->addWidget(LngMain1, 1, 0);
    Names = new QListWidget(this);
    Names->setObjectName(QStringLiteral("Names"));
    grid->addWidget(Names, 2, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Текст сообщения:"), this), 0, 1);
    MessageText = new QLineEdit(this);
    MessageText->setObjectName(QStringLiteral("MessageText"));
    grid->addWidget(MessageText, 1, 1);
    Save = new QPushButton(QStringLiteral("Сохранить"), this);
    Save->setObjectName(QStringLiteral("Save"));
    grid->addWidget(Save, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("На других языках:"), this), 2, 1);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    texts = new RecordsetModel(this);
    texts->setColumns(
        {{"LngKey", QStringLiteral("languages"), 70}, {"MessageText", QStringLiteral("Text"), 380}});
    Grid->setModel(texts);
    texts->applyWidths(Grid);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(Grid, 3, 1, 1, 2);
    auto* bottom = new QHBoxLayout;
    Create = new QPushButton(QStringLiteral("Создать"), this);
    Create->setObjectName(QStringLiteral("Create"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addWidget(Create);
    bottom->addStretch();
    bottom->addWidget(close);
    grid->addLayout(bottom, 5, 0, 1, 3);
    resize(820, 480);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Save, &QPushButton::clicked, this, [this] { SaveText(); });
    connect(MessageText, &QLineEdit::returnPressed, this, [this] { SaveText(); });
    connect(Create, &QPushButton::clicked, this, [this] { CreateName(); });
    connect(Names, &QListWidget::itemClicked, this, [this] { NameChosen(); });
    // The edit line and the table belong to a name chosen under the previous language, so both are
    // emptied before the names are read again.
    connect(LngMain1, &QComboBox::currentIndexChanged, this, [this] {
        MessageText->clear();
        texts->setRecordset({});
        LoadNames();
    });
    AddCopyMenu(Names, [this] { return chosenName(); });
    // Copies the message text of the current row whichever column was clicked. The view's row
    // number indexes the recordset directly, which holds only while the grid shows rows in
    // recordset order; a sorting proxy would break it.
    AddCopyMenu(Grid, [this] {
        const QModelIndex i = Grid->currentIndex();
        const db::Recordset& rs = texts->recordset();
        if (!i.isValid() || rs.empty())
            return QString();
        return QString::fromStdString(
            rs.row(static_cast<std::size_t>(i.row()))[static_cast<std::size_t>(rs.columnIndex("MessageText"))]
                .asText());
    });

    Create->setVisible(Session().developerMode);
    // Every language, switched on or not, is offered here.
    db::Recordset langs;
    DbLink().Guard(QStringLiteral("TFormLngMessages.FormShow"),
                   [&] { langs = DbLink().conn().query("SELECT * FROM Languages Order By LngKey;"); });
    // The change handler is already connected, so the first item added would trigger a load for
    // the wrong language. The blocker lasts to the end of the constructor, which is why LoadNames
    // is called explicitly.
    const QSignalBlocker block(LngMain1);
    for (langs.first(); !langs.eof(); langs.next())
        LngMain1->addItem(QString::fromStdString(langs["LngName"].asText()),
                          QString::fromStdString(langs["LngKey"].asText()));
    // An unset language counts as "ru". If the key is not in the table, findData gives -1 and
    // max(0, -1) picks the first language in LngKey order.
    const QString current = Local().LngMain.isEmpty() ? QStringLiteral("ru") : Local().LngMain;
    LngMain1->setCurrentIndex(std::max(0, LngMain1->findData(current)));
    LoadNames();
}

// The combo shows the language name but keeps its key as item data; the key is what the procedure
// and the comparison in NameChosen need.
QString TFormLngMessages::language() const {
    return LngMain1->currentData().toString();
}

// Empty when no name is current, which callers treat as nothing to do.
QString TFormLngMessages::chosenName() const {
    return Names->currentItem() ? Names->currentItem()->text() : QString();
}

// Clearing the list also drops the current name, so a caller that wants one selected must find it
// again, as CreateName does.
void TFormLngMessages::LoadNames() {
    Names->clear();
    db::Call c = Messages(proc::P_LngMessages::Names);
    c.set("@LngKey", language().toStdString());
    db::Recordset rs = AdminOpen(c, QStringLiteral("TFormLngMessages.LoadNames"));
    for (rs.first(); !rs.eof(); rs.next()) Names->addItem(QString::fromStdString(rs["MessageName"].asText()));
}

// No language is passed, so the table receives the texts of the name for the languages returned,
// the chosen one included.
void TFormLngMessages::NameChosen() {
    const QString name = chosenName();
    MessageText->clear();
    if (name.isEmpty())
        return;
    db::Call c = Messages(proc::P_LngMessages::Texts);
    c.set("@MessageName", name.toStdString());
    texts->setRecordset(AdminOpen(c, QStringLiteral("TFormLngMessages.NameChosen")));
    const db::Recordset& rs = texts->recordset();
    const int k = rs.columnIndex("LngKey"), t = rs.columnIndex("MessageText");
    // With "ru" chosen and rows "en" and "ru", the second row's text goes into the edit line.
    // Without a matching row the line stays empty, and if either column is absent the loop does
    // not run.
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rs.recordCount(); ++r)
        if (QString::fromStdString(rs.row(r)[static_cast<std::size_t>(k)].asText()) == language())
            MessageText->setText(QString::fromStdString(rs.row(r)[static_cast<std::size_t>(t)].asText()));
}

// An empty text is not sent, so clearing the line and saving leaves the stored text alone. When
// the write fails, the typed text stays for another try.
void TFormLngMessages::SaveText() {
    const QString name = chosenName();
    if (name.isEmpty() || MessageText->text().isEmpty())
        return;
    db::Call c = Messages(proc::P_LngMessages::Save);
    c.set("@LngKey", language().toStdString())
        .set("@MessageText", MessageText->text().toStdString())
        .set("@MessageName", name.toStdString());
    if (!AdminExecute(c, this, QStringLiteral("TFormLngMessages.Save"), QString(), std::string()))
        return;
    // NameChosen refreshes the table but also overwrites the edit line, so the typed text is set
    // aside and put back.
    const QString keep = MessageText->text();
    NameChosen();
    MessageText->setText(keep);
}

// Registers a name by saving an empty text for it in the chosen language. It makes its own call
// because SaveText refuses empty text and needs a name already in the list.
void TFormLngMessages::CreateName() {
    if (!Session().developerMode)
        return;
    TFormSelectString d(this);
    d.setWindowTitle(QStringLiteral("Введите текст"));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    const QString name = d.Edit->text().trimmed();
    if (name.isEmpty())
        return;
    db::Call c = Messages(proc::P_LngMessages::Save);
    c.set("@LngKey", language().toStdString())
        .set("@MessageText", std::string())
        .set("@MessageName", name.toStdString());
    if (!AdminExecute(c, this, QStringLiteral("TFormLngMessages.Create"), QString(), std::string()))
        return;
    LoadNames();
    // The trimmed name that was saved is looked up in the reloaded list. Selecting it in code does
    // not emit itemClicked, so NameChosen has to be called here to load its texts.
    const auto found = Names->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) {
        Names->setCurrentItem(found.first());
        NameChosen();
    }
}

}  // namespace dorvik::desktop
