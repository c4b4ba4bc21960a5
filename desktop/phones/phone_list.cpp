/*
 * Shows phone numbers in a grid and lets the user add, edit, delete, unlink, message and dial
 * them. The constructor builds the columns, actions and fixed filter entries; the host then sets
 * ownerKind and ownerKey and calls InitFrame, which turns them into the list condition, adds the
 * region filter, adjusts the actions and loads the rows. Edits go either through a TPhoneRecord
 * and its card or through a blacklist_up call handed to write, and a successful one ends in
 * setChanged. One table ties an owner kind to its list condition and to its unlink code, so the
 * two stay in step.
 */
#include "desktop/phones/phone_list.h"

#include <QAction>
#include <QTableView>

#include "database/procedures/codes/blacklist_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/phones/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Where the link of a phone to one kind of owner is stored: the link table, its owner key column,
// and the procedure code that removes the link.
struct OwnerList {
    const char* kind;
    const char* table;
    const char* column;
    proc::blacklist_up::Code unlink;
};
// A kind gets its list condition and its unlinking from its row here. A kind without a row is
// treated like the whole directory: no condition, and nothing to unlink.
constexpr OwnerList kOwnerLists[] = {
    {"User", "PhoneUsers", "UserKey", proc::blacklist_up::UnlinkUser},
    {"LP", "PhoneLegalPersons", "LPKey", proc::blacklist_up::UnlinkLegalPerson},
    {"Driver", "PhoneDrivers", "DriverKey", proc::blacklist_up::UnlinkDriver},
    {"VIP", "PhoneVIPs", "VIPKey", proc::blacklist_up::UnlinkVip},
    {"Card", "PhoneCardsLink", "CardKey", proc::blacklist_up::UnlinkCard}};

// The match is exact and case-sensitive, so "driver" does not find "Driver". The result points
// into the constant table and stays valid for the whole run; an empty or unknown kind gives
// nullptr, which callers must check.
const OwnerList* OwnerListOf(const QString& kind) {
    for (const OwnerList& o : kOwnerLists)
        if (kind == QLatin1String(o.kind))
            return &o;
    return nullptr;
}

}  // namespace

QString TFramePhoneList::OwnerCondition(const QString& kind, std::int32_t key) {
    const OwnerList* o = OwnerListOf(kind);
    if (!o)
        return {};
    // Kind "Driver" with key 7 gives " AND bbb.UniKey IN (SELECT PhoneKey FROM PhoneDrivers WHERE
    // DriverKey=7)". The leading AND and the alias bbb mean that the text only fits after an
    // existing condition, in a query that calls its phone table bbb.
    return QStringLiteral(" AND bbb.UniKey IN (SELECT PhoneKey FROM %1 WHERE %2=%3)")
        .arg(QLatin1String(o->table), QLatin1String(o->column), QString::number(key));
}

TFramePhoneList::TFramePhoneList(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePhoneList"));
    logName = QStringLiteral("TFramePhoneList");
    procedure = "blacklist_up";
    listCode = proc::blacklist_up::Directory;
    std::vector<GridColumn> cols{
        {"isBlackList", QStringLiteral("ЧС"), 24},
        {"PhoneType", QStringLiteral("Тип"), 30},
        {"NUMTEL", QStringLiteral("Телефон"), 120},
        {"isMainDriver", QStringLiteral("Осн."), 36},
        {"ClientNames", QStringLiteral("Владелец"), 200},
        {"BlackListComment", QStringLiteral("Комментарий"), 200},
        {"StatCallAll", QStringLiteral("Звонков"), 60, Qt::AlignRight | Qt::AlignVCenter},
        {"STREETFROM", QStringLiteral("Улица (откуда)"), 140},
        {"HouseFrom", QStringLiteral("Дом (откуда)"), 90},
        {"StreetTo", QStringLiteral("Улица (куда)"), 140}};
    // Pictures are attached by position: 0 is isBlackList, 1 is PhoneType, 3 is isMainDriver.
    // Inserting or reordering columns above means changing these indexes too, and all of it has to
    // happen before cols is moved into the model.
    cols[0].picture = FlagPicture(56);
    cols[1].picture = ValuePicture({{0, 97}, {1, 100}, {2, 101}});
    cols[3].picture = FlagPicture(87);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    QAction* add = addAction(QStringLiteral("Add"), QStringLiteral("Новый (Ins)"), QStringLiteral("FP_Add"),
                             true, [this] { Add(); });
    add->setShortcut(Qt::Key_Insert);
    add->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(QStringLiteral("Up"), QStringLiteral("Изменение"), QStringLiteral("FP_Up"), true,
              [this] { Up(); });
    QAction* del = addAction(QStringLiteral("Del"), QStringLiteral("Удалить (Del)"), QStringLiteral("FP_Del"),
                             true, [this] { Del(); });
    del->setShortcut(Qt::Key_Delete);
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // "Обновить" follows the three edits on the bar.
    QAction* refresh = action(QStringLiteral("Refresh"));
    // removeAction takes the action off the bar without deleting it, so the same pointer can be
    // put back at the end.
    toolBar->removeAction(refresh);
    toolBar->addAction(refresh);
    addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false, [this] { runFilter(); });
    addAction(QStringLiteral("UnLink"), QStringLiteral("Отвязать"), QStringLiteral("FP_UnLink"), true,
              [this] { UnLink(); });
    addAction(
        QStringLiteral("SendSMS"), QStringLiteral("Отправить SMS"), QStringLiteral("FP_SendSMS"), false,
        [this] {
            std::vector<AListPhones> recipients;
            // Only numbers of PhoneType 0 receive the message; other selected rows are passed over
            // silently. With selected types 0, 2 and 0, two recipients go to the hook.
            for (int row : selectedRows())
                if (valueAt(row, "PhoneType").asInt() == 0)
                    recipients.push_back({QString::fromStdString(valueAt(row, "NUMTEL").asText()),
                                          QString::fromStdString(valueAt(row, "ClientNames").asText())});
            TelephonyHook().SendSmsToMany(this, recipients, 0,
                                          QStringLiteral("Поставлено в очередь на отправку "));
        });
    addAction(QStringLiteral("MakeCall"), QStringLiteral("Звонить"), QStringLiteral("FP_MakeCall"), false,
              [this] {
                  const QString number = QString::fromStdString(currentValue("NUMTEL").asText());
                  // An empty list, or a number with nothing left after StripPhone, is not dialled.
                  // The stripped form serves only for this test; the hook gets the number as the
                  // grid holds it.
                  if (model->rowCount() == 0 || StripPhone(number).trimmed().isEmpty())
                      return;
                  TelephonyHook().DialPhone(number, 0);
              });
    addAction(QStringLiteral("MakeAsMain"), QStringLiteral("Сделать основным"),
              QStringLiteral("FP_MakeAsMain"), false, [this] { MakeAsMain(); });
    addAction(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), QString(), false,
              [this] { MainGrid->selectAll(); });
    useGridLayout(QStringLiteral("FramePhoneList"), QStringLiteral("ДОРВИК"));
    allowRangeSelection();
    showRowCount(QStringLiteral("Всего"));
    // The context menu offers the same actions as the bar. The loop copies what is on the bar at
    // this moment, so an action added to the bar later would be missing from the menu.
    for (QAction* a : toolBar->actions()) MainGrid->addAction(a);
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Up(); });
    filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("NUMTEL"), 1},
                     {QStringLiteral("Комментарий"), QStringLiteral("BlackListComment"), 1},
                     {QStringLiteral("Количество звонков"), QStringLiteral("StatCallAll"), 3},
                     {QStringLiteral("Телефон в черном списке"), QStringLiteral("IsBlackList"), 3, true},
                     {QStringLiteral("Улица (откуда)"), QStringLiteral("STREETFROM"), 1},
                     {QStringLiteral("Дом (откуда)"), QStringLiteral("HouseFrom"), 1},
                     {QStringLiteral("Улица (куда)"), QStringLiteral("StreetTo"), 1}};
    // The choices refer to their filter column by name, so "IsBlackList" has to be spelled here as
    // it is in filterColumns.
    filterValues = {{QStringLiteral("IsBlackList"), 0, QStringLiteral("Нет")},
                    {QStringLiteral("IsBlackList"), 1, QStringLiteral("Да")}};
}

// Relies on ownerKind and ownerKey being set already. It appends to filterColumns and
// filterValues, so it is meant to run once per frame; a second call would list the region filter
// twice.
void TFramePhoneList::InitFrame(bool filterFirst) {
    extraCondition = OwnerCondition(ownerKind, ownerKey);
    // The region column's caption is the system's word for a region, known after login.
    filterColumns.push_back({QString::fromStdString(Server().GlobalRegionName),
                             QStringLiteral("GeoRegionFrom"), 3, Refs().refOpen("GeoRegions")});
    // Without an open GeoRegions reference the region column is still added, but with its last
    // flag false and no values to choose from.
    if (Refs().refOpen("GeoRegions")) {
        const db::Recordset& rs = Refs().ref("GeoRegions");
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            filterValues.push_back(
                {QStringLiteral("GeoRegionFrom"),
                 rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("UniKey"))).asInt32(),
                 QString::fromStdString(
                     rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("NameGeoRegion"))).asText())});
    }
    // Has to come before the lines below: they combine the enabled state they find with their own
    // condition, so they can switch an action off but never grant one that is already disabled.
    applyRights();
    const bool owned = OwnerListOf(ownerKind) != nullptr;
    if (QAction* a = action(QStringLiteral("UnLink")))
        a->setEnabled(a->isEnabled() && owned);
    if (QAction* a = action(QStringLiteral("MakeAsMain")))
        a->setEnabled(a->isEnabled() && owned);
    // Dialling needs one of the two telephonies.
    if (QAction* call = action(QStringLiteral("MakeCall")))
        call->setEnabled(call->isEnabled() && (Local().UseVoIP || Local().UseSpRecord));
    loadGridLayout();
    // A true result from runFilter ends the method without the Refresh below; otherwise the list
    // is loaded here.
    if (filterFirst && runFilter())
        return;
    Refresh();
}

void TFramePhoneList::Add() {
    QAction* add = action(QStringLiteral("Add"));
    if (readOnly || !add->isEnabled())
        return;
    TPhoneRecord rec;
    rec.isReadOnly = !action(QStringLiteral("Up"))->isEnabled();
    // The owner travels with the new record, so the card knows whom the number is added for; in
    // the whole directory the kind is empty.
    rec.OwnerKind = ownerKind;
    rec.OwnerKey = ownerKey;
    if (AddPhoneCard(rec)) {
        // The reload comes first because locate can only find the new row once it is in the grid.
        // A positive SaveResult is taken as the key of that row.
        Refresh();
        if (rec.SaveResult > 0)
            locate(rec.SaveResult);
        setChanged();
    }
}

void TFramePhoneList::Up() {
    if (readOnly || model->recordset().empty())
        return;
    TPhoneRecord rec;
    // A double click also lands here, even when the Up action is disabled. The card then still
    // opens, with the record marked read-only.
    rec.isReadOnly = !action(QStringLiteral("Up"))->isEnabled();
    rec.PhoneKey = static_cast<std::int32_t>(currentKey());
    rec.Phone = QString::fromStdString(currentValue("NUMTEL").asText());
    if (EditPhoneCard(rec)) {
        Refresh();
        setChanged();
    }
}

void TFramePhoneList::Del() {
    if (readOnly || model->recordset().empty() || !action(QStringLiteral("Del"))->isEnabled())
        return;
    const QString q = QStringLiteral("Вы действительно хотите удалить?") + QLatin1Char(' ') +
                      QString::fromStdString(currentValue("NUMTEL").asText());
    if (UiService().message(this, QStringLiteral("ДОРВИК"), q, Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    // @UniKey goes in with the key of the current row and is read back after the call. Null coming
    // back is taken to mean that the number was not there; the user is told so, and the list is
    // reloaded in either case.
    c.set("@R", proc::blacklist_up::Delete).out("@UniKey", db::Value(currentKey()));
    if (!write(c, false, false))
        return;
    setChanged();
    if (c.get("@UniKey").isNull())
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Указанный номер в черном списке отсутствет"), Ui::Info, Ui::Ok);
    Refresh();
}

// Removes the link between the phone and this owner, using the code of the owner's kind: for
// "Driver", UnlinkDriver with the driver in @pKey and the phone in @UniKey. An empty or unknown
// kind ends the method before the question is asked.
void TFramePhoneList::UnLink() {
    const OwnerList* o = OwnerListOf(ownerKind);
    if (!o || readOnly || model->recordset().empty() || !action(QStringLiteral("UnLink"))->isEnabled())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК"), QStringLiteral("Отвязать телефонный номер?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", o->unlink).set("@pKey", ownerKey).set("@UniKey", currentKey());
    // No Refresh follows here, unlike in Del, which passes false as the second argument of write
    // and reloads the list itself.
    if (write(c, true, false))
        setChanged();
}

// InitFrame can leave this action enabled for any known owner kind, so the narrower test for a
// driver is made here.
void TFramePhoneList::MakeAsMain() {
    // Only a driver has a main number; for other owners the action does nothing.
    if (ownerKind != QStringLiteral("Driver") || model->recordset().empty() ||
        !action(QStringLiteral("MakeAsMain"))->isEnabled())
        return;
    db::Call c(procedure);
    c.set("@R", proc::blacklist_up::MakeMain).set("@pKey", ownerKey).set("@UniKey", currentKey());
    if (write(c, true, false))
        setChanged();
}

}  // namespace dorvik::desktop
