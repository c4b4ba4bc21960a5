/*
 * Edits user profiles. The frame shows a tree of template elements and, for the chosen element and
 * profile, a list of parameters that are on or off. Its server work goes through the procedure
 * P_Profiles, where a code picks the operation. Choosing a node or a profile leads to TVChange,
 * which reads the values again, as does a successful switch. Editing the template needs developer
 * mode; switching a value needs a right and, outside developer mode, a profile that is not the
 * default. The two cards collect input for the frame to save, except cash types, which are saved
 * at once.
 */
#include "desktop/admin/rights.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "database/procedures/codes/P_Profiles.h"
#include "desktop/admin/admin_common.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/finance/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

const QString kCaption = QStringLiteral("ДОРВИК: профили");
// Tree nodes and parameter lines keep their UniKey under this role. Parameter lines also use the
// next role, kKeyRole + 1, for their on/off state.
constexpr int kKeyRole = Qt::UserRole + 1;

using K = FieldKind;
using V = db::Value;

// Starts a call with @R already set; the caller adds the parameters that its operation needs.
db::Call Profiles(proc::P_Profiles::Code code) {
    db::Call c("P_Profiles");
    c.set("@R", code);
    return c;
}

QString Text(const db::Value& v) {
    return QString::fromStdString(v.asText());
}

}  // namespace

// ---- the frame ----

TFrameRights::TFrameRights(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameRights"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(this);
    KeepToolBarWhole(toolBar);
    v->addWidget(toolBar);
    // The object name given here is what action() searches for, so it must match the names used in
    // InitFrame and in the profile handler. With the frame as context, the connection ends when
    // the frame is destroyed.
    auto add = [this](const QString& name, const QString& caption, std::function<void()> handler) {
        QAction* a = toolBar->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    };
    add(QStringLiteral("AddProfileStructure"), QStringLiteral("Добавить структуру"),
        [this] { AddElement(); });
    add(QStringLiteral("UpProfileStructure"), QStringLiteral("Изменить структуру"),
        [this] { ChangeElement(); });
    add(QStringLiteral("DelProfileStructure"), QStringLiteral("Удалить структуру"),
        [this] { DeleteElement(); });
    add(QStringLiteral("Refresh"), QStringLiteral("Обновить"), [this] { RefreshExecute(); });
    add(QStringLiteral("ExpandAll"), QStringLiteral("Развернуть все"), [this] { ExpandAll(); });
    add(QStringLiteral("AddDetail"), QStringLiteral("Добавить параметр"), [this] { AddParameter(); });
    add(QStringLiteral("UpDetail"), QStringLiteral("Изменить параметр"), [this] { ChangeParameter(); });
    add(QStringLiteral("SetPar"), QStringLiteral("Вкл."), [this] { SetParameter(true); });
    add(QStringLiteral("UnSetPar"), QStringLiteral("Выкл."), [this] { SetParameter(false); });

    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("Профиль:"), this));
    ProfilesCombo = new QComboBox(this);
    ProfilesCombo->setObjectName(QStringLiteral("ProfilesCombo"));
    ProfilesCombo->setMinimumWidth(240);
    panel->addWidget(ProfilesCombo);
    auto button = [this, panel](const QString& name, const QString& hint, QStyle::StandardPixmap icon,
                                std::function<void()> handler) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        connect(b, &QToolButton::clicked, this, [handler = std::move(handler)] { handler(); });
        panel->addWidget(b);
        return b;
    };
    ProfileAddButton =
        button(QStringLiteral("ProfileAdd"), QStringLiteral("Добавить пользовательский профиль"),
               QStyle::SP_FileDialogNewFolder, [this] { ProfileAdd(); });
    ProfileDeleteButton =
        button(QStringLiteral("ProfileDelete"), QStringLiteral("Удалить пользовательский профиль"),
               QStyle::SP_TrashIcon, [this] { ProfileDelete(); });
    ProfileChangeButton =
        button(QStringLiteral("ProfileChange"), QStringLiteral("Изменить пользовательский профиль"),
               QStyle::SP_FileDialogDetailedView, [this] { ProfileChange(); });
    panel->addStretch();
    v->addLayout(panel);

    auto* split = new QSplitter(Qt::Horizontal, this);
    TV = new QTreeWidget(split);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Det = new QListWidget(split);
    Det->setObjectName(QStringLiteral("Det"));
    Det->setViewMode(QListView::ListMode);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    v->addWidget(split, 1);

    connect(TV, &QTreeWidget::currentItemChanged, this, [this] { TVChange(); });
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeElement(); });
    connect(Det, &QListWidget::itemDoubleClicked, this, [this] { ToggleParameter(); });
    // Runs when the chosen profile changes. The switches are enabled if the profile is not the
    // default, or developer mode is on, and the user also has the right: a default profile outside
    // developer mode turns them off.
    connect(ProfilesCombo, &QComboBox::currentIndexChanged, this, [this] {
        const bool may = !profileValue("isDefault").asBool() || Session().developerMode;
        action(QStringLiteral("SetPar"))
            ->setEnabled(may &&
                         Session().CheckRight(QStringLiteral("ProfileSetPar"), QStringLiteral("Enabled")));
        action(QStringLiteral("UnSetPar"))->setEnabled(action(QStringLiteral("SetPar"))->isEnabled());
        // The same element has other values under another profile, so the list is read again.
        TVChange();
    });
}

// Gives null for an unknown name. The callers in this class use the result without a test, so a
// renamed action has to be renamed there too.
QAction* TFrameRights::action(const QString& name) const {
    for (QAction* a : toolBar->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

bool TFrameRights::runCall(db::Call& call, const QString& where) {
    return AdminExecute(call, this, QStringLiteral("TFrameRights.") + where, kCaption);
}

// Reads the profiles again and keeps the current choice if it is still there. Since signals are
// blocked, the parameter list is not refreshed here; ProfileAdd, ProfileChange and ProfileDelete
// call SetProfile afterwards for that.
void TFrameRights::loadProfiles() {
    // Must be read before clear(), which drops the current line.
    const long long keep = profileKey();
    profiles = AdminOpen(Profiles(proc::P_Profiles::Profiles), QStringLiteral("TFrameRights.InitFrame"));
    // Without the block, clearing the box and adding the first line would each change the current
    // index and set off a needless TVChange.
    const QSignalBlocker block(ProfilesCombo);
    ProfilesCombo->clear();
    for (profiles.first(); !profiles.eof(); profiles.next())
        ProfilesCombo->addItem(Text(profiles["ProfileName"]),
                               QVariant::fromValue<qlonglong>(profiles["UniKey"].asInt()));
    // If the kept profile is gone, findData gives -1 and max turns it into 0, the first line. An
    // empty box stays without a current line, and profileKey() then gives 0.
    ProfilesCombo->setCurrentIndex(
        std::max(0, ProfilesCombo->findData(QVariant::fromValue<qlonglong>(keep))));
}

void TFrameRights::InitFrame() {
    loadProfiles();
    const bool dev = Session().developerMode;
    // The actions that edit the template are hidden and disabled outside developer mode.
    for (const char* n :
         {"AddProfileStructure", "UpProfileStructure", "DelProfileStructure", "AddDetail", "UpDetail"}) {
        action(QString::fromLatin1(n))->setVisible(dev);
        action(QString::fromLatin1(n))->setEnabled(dev);
    }
    // Visibility and use are two separate rights, so the switches can be shown greyed out.
    for (const char* n : {"SetPar", "UnSetPar"}) {
        action(QString::fromLatin1(n))
            ->setVisible(Session().CheckRight(QStringLiteral("ProfileSetPar"), QStringLiteral("Visible")));
        action(QString::fromLatin1(n))
            ->setEnabled(Session().CheckRight(QStringLiteral("ProfileSetPar"), QStringLiteral("Enabled")));
    }
}

// Chooses a profile and makes sure the values are read once. A real change of index emits the
// signal that ends in TVChange; if the profile is already current or the key is not found, no
// signal comes, so TVChange is called directly.
void TFrameRights::SetProfile(long long key) {
    const int i = ProfilesCombo->findData(QVariant::fromValue<qlonglong>(key));
    if (i >= 0 && i != ProfilesCombo->currentIndex())
        ProfilesCombo->setCurrentIndex(i);
    else
        TVChange();
}

// 0 stands for no profile chosen.
long long TFrameRights::profileKey() const {
    return ProfilesCombo->currentIndex() < 0 ? 0 : ProfilesCombo->currentData().toLongLong();
}

// Looks the row up by index instead of moving the recordset's current record. A missing key or
// column gives a null value.
db::Value TFrameRights::profileValue(const char* column) const {
    const long long key = profileKey();
    const int k = profiles.columnIndex("UniKey"), c = profiles.columnIndex(column);
    for (std::size_t r = 0; k >= 0 && c >= 0 && r < profiles.recordCount(); ++r)
        if (profiles.row(r)[static_cast<std::size_t>(k)].asInt() == key)
            return profiles.row(r)[static_cast<std::size_t>(c)];
    return {};
}

// The integers are column positions in row, not values. The node comes back without a parent, so
// the caller must add it to the tree, which then owns it. A NULL image leaves the node without an
// icon.
QTreeWidgetItem* TFrameRights::makeNode(const std::vector<db::Value>& row, int uniKey, int text, int image) {
    auto* node = new QTreeWidgetItem;
    node->setText(0, Text(row[static_cast<std::size_t>(text)]));
    node->setData(0, kKeyRole, QVariant::fromValue<qlonglong>(row[static_cast<std::size_t>(uniKey)].asInt()));
    const db::Value& img = row[static_cast<std::size_t>(image)];
    if (!img.isNull())
        node->setIcon(0, SmallImage(img.asInt32()));
    return node;
}

// Rebuilds the whole tree in two steps: rows are grouped by parent, then nodes are made from the
// top level down.
void TFrameRights::RefreshExecute() {
    // Keeps clearing and filling from setting off TVChange for half-built content; the list is
    // emptied by hand at the end instead.
    const QSignalBlocker block(TV);
    TV->clear();
    structure =
        AdminOpen(Profiles(proc::P_Profiles::Elements), QStringLiteral("TFrameRights.RefreshExecute"));
    const int key = structure.columnIndex("UniKey"), parent = structure.columnIndex("Parent"),
              text = structure.columnIndex("SNameDisplay"), image = structure.columnIndex("MenuImageID");
    // A missing column has a negative index, and the tree then stays empty.
    if (key < 0 || parent < 0 || text < 0 || image < 0)
        return;
    // Children by parent, in the server's order; a NULL parent is the top level like 0.
    std::map<long long, std::vector<std::size_t>> children;
    // Rows with keys 1, 2, 3 and parents 0, 1, 1 give children[0] = {row 0} and children[1] = {row
    // 1, row 2}. Row positions are stored, so structure must not change while the tree is filled.
    for (std::size_t r = 0; r < structure.recordCount(); ++r)
        children[structure.row(r)[static_cast<std::size_t>(parent)].asInt()].push_back(r);
    // Keys that already have a node, shared by the top level and the recursion; without it a loop
    // in the data would recurse without end.
    std::set<long long> made;
    std::function<void(QTreeWidgetItem*, long long)> fill = [&](QTreeWidgetItem* node, long long nodeKey) {
        auto it = children.find(nodeKey);
        if (it == children.end())
            return;
        for (std::size_t r : it->second) {
            const long long k = structure.row(r)[static_cast<std::size_t>(key)].asInt();
            if (!made.insert(k).second)
                continue;  // a loop in the data draws each element once
            QTreeWidgetItem* child = makeNode(structure.row(r), key, text, image);
            node->addChild(child);
            fill(child, k);
        }
    };
    // The walk starts at parent 0, so an element whose chain of parents does not lead there gets
    // no node.
    auto top = children.find(0);
    if (top != children.end()) {
        for (std::size_t r : top->second) {
            const long long k = structure.row(r)[static_cast<std::size_t>(key)].asInt();
            if (!made.insert(k).second)
                continue;
            QTreeWidgetItem* node = makeNode(structure.row(r), key, text, image);
            TV->addTopLevelItem(node);
            fill(node, k);
        }
    }
    TV->expandAll();
    // With no element chosen, the parameters of the earlier one must not stay on the screen.
    if (!TV->currentItem())
        Det->clear();
}

void TFrameRights::ExpandAll() {
    TV->expandAll();
}

// 0 means that nothing is selected, and callers test for it.
long long TFrameRights::selectedElement() const {
    QTreeWidgetItem* n = TV->currentItem();
    return n ? n->data(0, kKeyRole).toLongLong() : 0;
}

// The key of the value row, which belongs to one profile; the parameter's own key in the template
// is UniKeyD in values.
long long TFrameRights::selectedValueRow() const {
    QListWidgetItem* i = Det->currentItem();
    return i ? i->data(kKeyRole).toLongLong() : 0;
}

// Fetches the values for the profile's elements together; TVChange picks out those of the selected
// one.
void TFrameRights::loadValues() {
    db::Call q = Profiles(proc::P_Profiles::Rights);
    q.set("@ProfileUniKey", profileKey());
    values = AdminOpen(q, QStringLiteral("TFrameRights.TVChange"));
}

// Refills the parameter list for the chosen element and profile, and puts the selection back on
// the same value row, so a line stays selected after it was switched.
void TFrameRights::TVChange() {
    // Has to come before clear(), after which there is no current line to ask.
    const long long keep = selectedValueRow();
    Det->clear();
    const long long element = selectedElement();
    // The list is already empty here, and the server is not asked.
    if (element == 0)
        return;
    loadValues();
    for (values.first(); !values.eof(); values.next()) {
        // Rows of other elements, and rows with no element key, are passed over.
        if (values["UniKeyS"].isNull() || values["UniKeyS"].asInt() != element)
            continue;
        auto* item = new QListWidgetItem(Text(values["DNameDisplay"]), Det);
        item->setIcon(SmallImage(values["PValue"].asBool() ? 25 : 35));
        item->setData(kKeyRole, QVariant::fromValue<qlonglong>(values["UniKey"].asInt()));
        // ToggleParameter reads this state to know which way to switch.
        item->setData(kKeyRole + 1, values["PValue"].asBool());
        if (values["UniKey"].asInt() == keep)
            Det->setCurrentItem(item);
    }
}

// The common gate for SetParameter and ToggleParameter. It shows the reason itself, so callers
// just return on false; plainMessage picks the wording, title and icon for the default-profile
// refusal.
bool TFrameRights::mayChangeValues(bool plainMessage) {
    // The right is asked when the change is made, not only when the screen opened.
    if (!Session().CheckRight(QStringLiteral("ProfileSetPar"), QStringLiteral("Enabled"))) {
        UiService().message(this, kCaption, QStringLiteral("Нет прав на изменение параметров профиля."),
                            Ui::Warning, Ui::Ok);
        return false;
    }
    // Developer mode lifts this ban but not the check of the right above.
    if (profileValue("isDefault").asBool() && !Session().developerMode) {
        const QString name = Text(profileValue("ProfileName"));
        if (plainMessage)
            UiService().message(this, QStringLiteral("ДОРВИК"),
                                QStringLiteral("Нельзя изменить профиль по умолчанию") +
                                    QStringLiteral(": ") + name + QStringLiteral("\r\n") +
                                    QStringLiteral("Создайте пользовательский профиль"),
                                Ui::Info, Ui::Ok);
        else
            UiService().message(this, kCaption,
                                QStringLiteral("Нельзя изменить профиль по умолчанию: ") + name +
                                    QStringLiteral("\r\n") +
                                    QStringLiteral("Создайте пользовательский профиль."),
                                Ui::Warning, Ui::Ok);
        return false;
    }
    return true;
}

void TFrameRights::SetParameter(bool on) {
    // Both an element and a parameter line are needed; otherwise nothing happens, with no message.
    if (selectedElement() == 0 || selectedValueRow() == 0)
        return;
    if (!mayChangeValues(false))
        return;
    db::Call c = Profiles(proc::P_Profiles::SetRight);
    // The parameter names mislead for this operation: @ProfileUniKey carries the key of the value
    // row, not of the profile, and @isMainMenu carries the new state, 1 or 0.
    c.set("@ProfileUniKey", selectedValueRow()).set("@isMainMenu", on ? 1 : 0);
    if (runCall(c, QStringLiteral("SetPar")))
        TVChange();
}

void TFrameRights::ToggleParameter() {
    QListWidgetItem* item = Det->currentItem();
    if (!item)
        return;
    if (!mayChangeValues(true))
        return;
    db::Call c = Profiles(proc::P_Profiles::SetRight);
    // Sends the opposite of the state stored when the list was loaded: a line that is on sends 0,
    // one that is off sends 1.
    c.set("@ProfileUniKey", selectedValueRow()).set("@isMainMenu", item->data(kKeyRole + 1).toBool() ? 0 : 1);
    if (runCall(c, QStringLiteral("DetDblClick")))
        TVChange();
}

// ---- the template (developer mode) ----

void TFrameRights::AddElement() {
    if (!Session().developerMode)
        return;
    TFormAddProfileStructure d(this);
    if (QTreeWidgetItem* n = TV->currentItem())
        d.setHeading(QStringLiteral("Верх.уровень: ") + n->text(0));
    d.LabelKey->clear();
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // The selected element becomes the parent; with none selected, NULL is sent and the element
    // goes to the top level. The new key comes back in @ProfileUniKey.
    db::Call c = Profiles(proc::P_Profiles::AddElement);
    c.set("@NameDisplay", d.value("SNameDisplay"))
        .set("@NameIn", d.value("SNameIn"))
        .set("@Parent", selectedElement() ? db::Value(selectedElement()) : db::Value())
        .set("@isMainMenu", d.value("isMainMenu"))
        .set("@MenuImageID", d.imageId())
        .out("@ProfileUniKey");
    if (!runCall(c, QStringLiteral("AddProfileStructure")))
        return;
    // The node is added by hand rather than by RefreshExecute, which would expand the whole tree
    // and lose the selection.
    auto* node = new QTreeWidgetItem;
    node->setText(0, Text(d.value("SNameDisplay")));
    if (!d.imageId().isNull())
        node->setIcon(0, SmallImage(d.imageId().asInt32()));
    node->setData(0, kKeyRole, QVariant::fromValue<qlonglong>(c.get("@ProfileUniKey").asInt()));
    if (QTreeWidgetItem* parent = TV->currentItem()) {
        parent->addChild(node);
        parent->setExpanded(true);
    } else {
        TV->addTopLevelItem(node);
    }
    // ChangeElement looks elements up in structure, so it must be read again to contain the new
    // key.
    structure =
        AdminOpen(Profiles(proc::P_Profiles::Elements), QStringLiteral("TFrameRights.AddProfileStructure"));
}

void TFrameRights::ChangeElement() {
    QTreeWidgetItem* n = TV->currentItem();
    if (!Session().developerMode || !n)
        return;
    const long long key = selectedElement();
    // A successful locate also makes this the current row, from which the card is filled below. An
    // element that is no longer in structure is left alone.
    if (!structure.locate("UniKey", db::Value(key)))
        return;
    TFormAddProfileStructure d(this);
    d.setValue("SNameIn", structure["SNameIn"]);
    d.setValue("SNameDisplay", structure["SNameDisplay"]);
    d.setValue("isMainMenu", structure["isMainMenu"]);
    d.setImageId(structure["MenuImageID"]);
    d.LabelKey->setText(QStringLiteral("Ключ") + QStringLiteral(":") + QString::number(key));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c = Profiles(proc::P_Profiles::ChangeElement);
    c.set("@ProfileUniKey", key)
        .set("@NameDisplay", d.value("SNameDisplay"))
        .set("@NameIn", d.value("SNameIn"))
        .set("@isMainMenu", d.value("isMainMenu"))
        .set("@MenuImageID", d.imageId());
    if (!runCall(c, QStringLiteral("UpProfileStructure")))
        return;
    n->setText(0, Text(d.value("SNameDisplay")));
    // An empty icon has to be set when the picture was removed, or the old one would stay on the
    // node.
    n->setIcon(0, d.imageId().isNull() ? QIcon() : SmallImage(d.imageId().asInt32()));
    // Without this, opening the card again would show the values from before the change.
    structure =
        AdminOpen(Profiles(proc::P_Profiles::Elements), QStringLiteral("TFrameRights.UpProfileStructure"));
}

void TFrameRights::DeleteElement() {
    QTreeWidgetItem* n = TV->currentItem();
    if (!Session().developerMode || !n)
        return;
    db::Call c = Profiles(proc::P_Profiles::DeleteElement);
    c.set("@ProfileUniKey", selectedElement());
    if (!runCall(c, QStringLiteral("DelProfileStructure")))
        return;
    // Deleting the item takes it out of the tree together with its child nodes, so n must not be
    // used below.
    delete n;
    structure =
        AdminOpen(Profiles(proc::P_Profiles::Elements), QStringLiteral("TFrameRights.DelProfileStructure"));
    // Another node, or none, may be current now, and the list has to match it.
    TVChange();
}

void TFrameRights::AddParameter() {
    QTreeWidgetItem* n = TV->currentItem();
    if (!Session().developerMode || !n)
        return;
    TFormAddProfileStructure d(this);
    // The same card serves elements and parameters; this turns it into the parameter form.
    d.AsParameter(QStringLiteral("Новый параметр"), QStringLiteral("Структура: ") + n->text(0));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c = Profiles(proc::P_Profiles::AddParameter);
    // Here the parent is the selected element and is never NULL, since a current node was required
    // above.
    c.set("@NameDisplay", d.value("SNameDisplay"))
        .set("@NameIn", d.value("SNameIn"))
        .set("@Parent", selectedElement())
        .out("@ProfileUniKey");
    if (runCall(c, QStringLiteral("AddDetail")))
        TVChange();
}

void TFrameRights::ChangeParameter() {
    QTreeWidgetItem* n = TV->currentItem();
    if (!Session().developerMode || !n || selectedValueRow() == 0)
        return;
    // Finds the template parameter behind the selected line. The row found stays current while the
    // card is open, and its UniKeyD is used for the call below.
    if (!values.locate("UniKey", db::Value(selectedValueRow())) || values["UniKeyD"].isNull())
        return;
    TFormAddProfileStructure d(this);
    d.AsParameter(QStringLiteral("Изменение параметра"), QStringLiteral("Структура: ") + n->text(0));
    d.setValue("SNameDisplay", values["DNameDisplay"]);
    d.setValue("SNameIn", values["DNameIn"]);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c = Profiles(proc::P_Profiles::ChangeParameter);
    // @ProfileUniKey takes UniKeyD, the parameter in the template; SetParameter sends the value
    // row's UniKey under the same name.
    c.set("@NameDisplay", d.value("SNameDisplay"))
        .set("@NameIn", d.value("SNameIn"))
        .set("@ProfileUniKey", values["UniKeyD"]);
    if (runCall(c, QStringLiteral("UpDetail")))
        TVChange();
}

// ---- profiles ----

namespace {

// The profile card's values in the call.
void BindProfile(db::Call& c, const TFormAddProfile& card) {
    // The default action is saved by its inner name, although the card's list works with keys.
    const QString action = card.defaultActionName();
    // An Index field with nothing chosen gives -1, which max turns into 0, the first choice.
    c.set("@NameDisplay", card.value("ProfileName"))
        .set("@DefaultAction", action.toStdString())
        .set("@UserProfileType", std::max(0, card.value("UserProfileType").asInt32()))
        .set("@isSetZakazProp", card.value("isSetZakazProp1"))
        .set("@isAllAccess", card.value("isAllAccess"))
        .set("@DriverPhotoCount", card.value("DriverPhotoCount"));
}

}  // namespace

void TFrameRights::ProfileAdd() {
    // Key 0 marks a profile not yet saved, for which the card hides the cash types.
    TFormAddProfile card(0, this);
    card.setWindowTitle(QStringLiteral("Новый профиль"));
    card.FillDefaultActions(QString(), mainActions);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c = Profiles(proc::P_Profiles::AddProfile);
    BindProfile(c, card);
    c.out("@ProfileUniKey");
    if (!runCall(c, QStringLiteral("ProfileAdd")))
        return;
    // Without a new key there is nothing to select, so the list is left as it was.
    if (c.get("@ProfileUniKey").isNull())
        return;
    // The list must be loaded first, since SetProfile can only choose a key already in it.
    loadProfiles();
    SetProfile(c.get("@ProfileUniKey").asInt());
    // Refreshes the shared reference, which is separate from the frame's own profiles recordset.
    Refs().reopenRef("Profiles");
}

void TFrameRights::ProfileChange() {
    const long long key = profileKey();
    if (key == 0)
        return;
    TFormAddProfile card(key, this);
    card.setWindowTitle(QStringLiteral("Изменение"));
    card.setValue("ProfileName", profileValue("ProfileName"));
    card.setValue("UserProfileType", profileValue("UserProfileType"));
    card.setValue("DriverPhotoCount", profileValue("DriverPhotoCount"));
    card.setValue("isSetZakazProp1", profileValue("isSetZakazProp"));
    card.setValue("isAllAccess", profileValue("isAllAccess"));
    card.FillDefaultActions(Text(profileValue("DefaultAction")), mainActions);
    // Outside developer mode a default profile cannot be renamed, while its other fields remain
    // open to change.
    card.control("ProfileName")->setEnabled(!profileValue("isDefault").asBool() || Session().developerMode);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c = Profiles(proc::P_Profiles::ChangeProfile);
    BindProfile(c, card);
    c.set("@ProfileUniKey", key);
    if (!runCall(c, QStringLiteral("ProfileChange")))
        return;
    loadProfiles();
    SetProfile(key);
    Refs().reopenRef("Profiles");
}

void TFrameRights::ProfileDelete() {
    const long long key = profileKey();
    if (key == 0)
        return;
    const QString name = Text(profileValue("ProfileName"));
    // Unlike the checks for changing values, this one has no exception for developer mode.
    if (profileValue("isDefault").asBool()) {
        UiService().message(this, kCaption, QStringLiteral("Нельзя удалить профиль по умолчанию: ") + name,
                            Ui::Warning, Ui::Ok);
        return;
    }
    if (UiService().message(this, kCaption, QStringLiteral("Вы действительно хотите удалить профиль ") + name,
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c = Profiles(proc::P_Profiles::DeleteProfile);
    c.set("@ProfileUniKey", key);
    if (!runCall(c, QStringLiteral("ProfileDelete")))
        return;
    loadProfiles();
    // If key 1 is not in the list, the choice made by loadProfiles stays and its values are read.
    SetProfile(1);
    Refs().reopenRef("Profiles");
}

// ---- the profile card ----

TFormAddProfile::TFormAddProfile(long long k, QWidget* parent)
    : FieldCard(QStringLiteral("Профиль"), parent), key(k) {
    setObjectName(QStringLiteral("FormAddProfile"));
    const QString general = QStringLiteral("Общие"), access = QStringLiteral("Доступ к операциям");
    addFields({{"ProfileName", K::Text, QStringLiteral("Наименование профиля"), QString(), V(""), 100},
               {"DefaultAction1", K::Lookup, QStringLiteral("Действие по умолчанию"), general},
               {"UserProfileType",
                K::Index,
                QStringLiteral("Под этим профилем будут работать"),
                general,
                V(0),
                0,
                {QStringLiteral("не имеет значения или Администраторы"), QStringLiteral("только операторы"),
                 QStringLiteral("только радисты")}},
               {"DriverPhotoCount", K::Whole,
                QStringLiteral("Количество выводимых последних фото от водителя:"), general, V(10)},
               {"isSetZakazProp1", K::Check, QStringLiteral("могут редактировать настройки карточки заказа"),
                general, V(false)},
               {"isAllAccess", K::Check, QStringLiteral("доступ ко всем типам операций"), access, V(true)}});
    setDefaults();
    cashTypes = new LinkList({{"CashInName", QStringLiteral("Наименование"), 200},
                              {"Comments", QStringLiteral("Примечание"), 260}},
                             "UNIKEY", false, page(access));
    cashTypes->setObjectName(QStringLiteral("CashInT"));
    // The cast is unchecked, so the page's layout must be a QVBoxLayout. Position 1 puts the list
    // below the first item, and the stretch gives it the spare height.
    static_cast<QVBoxLayout*>(page(access)->layout())->insertWidget(1, cashTypes, 1);
    auto* refresh = new QPushButton(QStringLiteral("Обновить"), cashTypes);
    refresh->setObjectName(QStringLiteral("RefreshCashInT"));
    // Relies on the first item in LinkList's layout being a layout itself, the row that takes the
    // extra button.
    cashTypes->layout()->itemAt(0)->layout()->addWidget(refresh);
    connect(refresh, &QPushButton::clicked, cashTypes, &LinkList::reload);
    // The callbacks use this card's key when they run. They change the server's data directly, so
    // Cancel on the card does not undo a removed type.
    cashTypes->load = [this] {
        db::Call c = Profiles(proc::P_Profiles::CashTypes);
        c.set("@ProfileUniKey", key);
        return AdminOpen(c, QStringLiteral("TFormAddProfile.CashInT"));
    };
    cashTypes->pick = [] { return static_cast<long long>(PickCashInType(0)); };
    cashTypes->add = [this](long long type) {
        db::Call c = Profiles(proc::P_Profiles::AddCashType);
        c.set("@ProfileUniKey", key).set("@CashInTKey", type);
        // Guard runs the call and tells whether it succeeded; that answer is handed back to the
        // list.
        const bool ok =
            DbLink().Guard(QStringLiteral("TFormAddProfile.CashInT"), [&] { DbLink().conn().execute(c); });
        if (ok)
            LogLine(QStringLiteral("TFormAddProfile.CashInT add:") + QStringLiteral("выполнение"));
        return ok;
    };
    cashTypes->remove = [this](long long type) {
        db::Call c = Profiles(proc::P_Profiles::RemoveCashType);
        c.set("@ProfileUniKey", key).set("@CashInTKey", type);
        if (DbLink().Guard(QStringLiteral("TFormAddProfile.CashInT"), [&] { DbLink().conn().execute(c); }))
            LogLine(QStringLiteral("TFormAddProfile.CashInT del:") + QStringLiteral("выполнение"));
    };
    // Picking a cash operation type belongs to the finance screens; until they come, the
    // list can only be looked at and trimmed.
    cashTypes->addButton->setEnabled(false);
    // Gathers both complaints into one text. The final trim drops the line break left over when
    // only the name is missing.
    checks.push_back([this]() -> QString {
        QString all;
        if (QString::fromStdString(value("ProfileName").asText()).trimmed().isEmpty())
            all += QStringLiteral("не введено наименование") + QStringLiteral("\r\n");
        if (defaultActionName().isEmpty())
            all += QStringLiteral("Не введено действие по умолчанию!");
        return all.trimmed();
    });
}

// Fills the default action list with elements that are marked for the main menu and also exist
// among the main form's actions. It must run before the card is shown, since it opens PStructure,
// which defaultActionName() reads, and sets up the cash types tab.
void TFormAddProfile::FillDefaultActions(const QString& defaultAction, const QStringList& mainActions) {
    if (!Refs().refOpen("PStructure"))
        Refs().reopenRef("PStructure");
    db::Recordset& rows = Refs().ref("PStructure");
    auto* c = qobject_cast<QComboBox*>(control("DefaultAction1"));
    c->clear();
    // The blank line at index 0 stands for no choice; chosen starts there and stays there if the
    // saved action is not found.
    c->addItem(QString(), QVariant());
    int chosen = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        if (!rows["isMainMenu"].asBool())
            continue;
        const QString in = Text(rows["SNameIn"]);
        bool found = false;
        // Letter case is ignored against the form's action names, whereas the saved default below
        // must match exactly.
        for (const QString& a : mainActions) found = found || a.compare(in, Qt::CaseInsensitive) == 0;
        if (!found)
            continue;
        const db::Value img = rows["MenuImageID"];
        c->addItem(img.isNull() ? QIcon() : SmallImage(img.asInt32()), Text(rows["SNameDisplay"]),
                   QVariant::fromValue<qlonglong>(rows["UniKey"].asInt()));
        // The line was just added, so its index is the count less one: with the blank and two
        // actions in the list, the second action is index 2.
        if (in == defaultAction && !defaultAction.isEmpty())
            chosen = c->count() - 1;
    }
    c->setCurrentIndex(chosen);
    const int accessTab = tabs()->indexOf(cashTypes->parentWidget());
    // A new profile has no key to attach cash types to, so the tab is shown and loaded only for a
    // saved one.
    tabs()->setTabVisible(accessTab, key != 0);
    if (key != 0)
        cashTypes->reload();
}

// Turns the chosen key into the element's inner name; the result is empty for the blank line or an
// unknown key, which the card's check reports.
QString TFormAddProfile::defaultActionName() const {
    const db::Value chosen = value("DefaultAction1");
    if (chosen.isNull())
        return {};
    db::Recordset& rows = Refs().ref("PStructure");
    // PStructure is a shared reference, so locate must not leave its current row moved for other
    // readers.
    const std::size_t keep = rows.position();
    QString name;
    if (rows.locate("UniKey", chosen))
        name = Text(rows["SNameIn"]);
    rows.setPosition(keep);
    return name;
}

// ---- the element / parameter dialog ----

TFormAddProfileStructure::TFormAddProfileStructure(QWidget* parent)
    : FieldCard(QStringLiteral("Структура"), parent) {
    setObjectName(QStringLiteral("FormAddProfileStructure"));
    setHeading(QStringLiteral("Структура шаблона профиля"));
    addFields({{"SNameIn", K::Text, QStringLiteral("Внутреннее имя"), QString(), V(""), 32},
               {"SNameDisplay", K::Text, QStringLiteral("Отображаемое имя"), QString(), V(""), 32},
               {"ImageBox", K::Index, QStringLiteral("Картинка"), QString(), V()},
               {"isMainMenu", K::Check, QStringLiteral("Отображать в основном меню"), QString(), V(false)}});
    setDefaults();
    // Fills the picture list, whose positions imageId() and setImageId() translate to image
    // numbers.
    MakeImagePicker(qobject_cast<QComboBox*>(control("ImageBox")));
    LabelKey = new QLabel(QStringLiteral("Ключ:"), this);
    LabelKey->setObjectName(QStringLiteral("LabelKey"));
    form(QString())->addRow(LabelKey);
    separator = QString();
    // The inner name and the displayed name are checked separately; an empty result means the
    // check passed.
    checks.push_back([this] {
        return value("SNameIn").asText().empty() ? QStringLiteral("Не введено внутреннее название ! ")
                                                 : QString();
    });
    checks.push_back([this] {
        return value("SNameDisplay").asText().empty() ? QStringLiteral("Не введено отображаемое название ! ")
                                                      : QString();
    });
}

// Hides the picture and the menu flag, which AddParameter and ChangeParameter do not send.
void TFormAddProfileStructure::AsParameter(const QString& caption, const QString& heading) {
    setWindowTitle(caption);
    setHeading(heading);
    for (const char* f : {"ImageBox", "isMainMenu"}) {
        control(f)->setVisible(false);
        // labelForField gives null for a control that has no label of its own in the row.
        if (QWidget* label = form(QString())->labelForField(control(f)))
            label->setVisible(false);
    }
}

// Positions count from 0 and image numbers from 1: position 0 gives 1, position 4 gives 5, and no
// choice (-1) gives NULL.
db::Value TFormAddProfileStructure::imageId() const {
    const int i = value("ImageBox").asInt32();
    return i < 0 ? db::Value() : db::Value(i + 1);
}

// The exact reverse of imageId(): image 5 selects position 4, and NULL selects nothing through -1.
void TFormAddProfileStructure::setImageId(const db::Value& v) {
    setValue("ImageBox", v.isNull() ? db::Value(-1) : db::Value(v.asInt32() - 1));
}

}  // namespace dorvik::desktop
