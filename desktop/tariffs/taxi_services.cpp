// Taxi services of a legal person: the list and the dialog with its order sources,
// tariffs and regions.
#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_LPSrcGeoLink.h"
#include "database/procedures/codes/P_OrdersSrc.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/geography/offers.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// addItem stores each item's database key under this role and keys() reads it back, so the two
// must stay on the same role.
const int kKeyRole = Qt::UserRole;

// A linked row cut down to what the lists need: the key to save, the text to show and the flag
// that decides the icon.
struct Linked {
    long long key;
    QString name;
    bool enabled;
};

// Column positions are looked up once by name and reused for each row. Without a UniKey column the
// result is empty, because the loop condition tests k before the first row is read. Without an
// isEnabled column the flag reads as false, so addItem gives those rows no icon.
std::vector<Linked> Rows(const db::Recordset& rs, const char* name) {
    std::vector<Linked> out;
    const int k = rs.columnIndex("UniKey"), n = rs.columnIndex(name), e = rs.columnIndex("isEnabled");
    for (std::size_t r = 0; k >= 0 && r < rs.recordCount(); ++r)
        out.push_back({rs.row(r)[static_cast<std::size_t>(k)].asInt(),
                       QString::fromStdString(rs.row(r)[static_cast<std::size_t>(n)].asText()),
                       e >= 0 && rs.row(r)[static_cast<std::size_t>(e)].asBool()});
    return out;
}

}  // namespace

TFrameLPSrc::TFrameLPSrc(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameLPSrc"));
    logName = QStringLiteral("TFrameLPSrc");
    procedure = "P_LPSrc";
    listCode = proc::P_LPSrc::List;
    std::vector<GridColumn> cols{{"isEnabled", QStringLiteral("-"), 16},
                                 {"TaxiName", QStringLiteral("Наименование службы такси"), 170},
                                 {"OrderSrcList", QStringLiteral("Источники поступления заказов"), 200},
                                 {"RateList", QStringLiteral("Используемые тарифы"), 200}};
    // The picture and the colours are attached by position in cols, so inserting or reordering a
    // column means shifting these indexes as well.
    cols[0].picture = FlagPicture(25);
    cols[2].color = QColor(0xEC, 0xFF, 0xD7);
    cols[2].titleColor = QColor(0xC9, 0xFF, 0x97);
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    MainGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The lambda reads legalPerson when it runs, not when it is created, so a value set later by
    // InitFrame takes effect. While legalPerson is 0 the @LP parameter is left out.
    filterParams = [this](db::Call& c) {
        if (legalPerson)
            c.set("@LP", legalPerson);
    };
    // Refresh already exists at this point. It is taken off the toolbar and appended again after
    // the other actions, which places it behind New, Update and Del.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("New"), QStringLiteral("Новый (Ins)"), QString(), true, [this] {
        edit(true);
    })->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменение"), QString(), true,
              [this] { edit(false); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить (Del)"), QString(), true, [this] { remove(); });
    toolBar->addAction(refresh);
    // A double-click follows the state of the Update action, so wherever that action is disabled
    // the grid does not open the editor either.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            edit(false);
    });
}

// legalPerson has to be set before Refresh, because filterParams reads it while the list call is
// built. A key of 0 means no particular row is wanted, and the locate step is skipped.
void TFrameLPSrc::InitFrame(long long lp, long long key) {
    legalPerson = lp;
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

// OnChanged fires on the step from unchanged to changed, so a run of edits reports once. Passing
// false resets the flag silently, after which the next edit reports again. In a read-only frame
// the flag still changes but nobody is told.
void TFrameLPSrc::SetChanged(bool value) {
    if (changed == value)
        return;
    changed = value;
    if (changed && !readOnly && OnChanged)
        OnChanged(true);
}

void TFrameLPSrc::edit(bool isNew) {
    // Services are made and changed only for a legal person.
    if (legalPerson == 0 || (!isNew && model->recordset().empty()))
        return;
    // Key 0 stands for a service that is not stored yet; LoadLPSrc copies it into serviceKey,
    // which stays 0 until the insert returns a key.
    const long long key = isNew ? 0 : currentKey();
    TFormAddLPSrc f(this);
    f.setDefaults();
    if (!isNew)
        f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
    // LoadLPSrc fills the SMSChannel and WEBRateDefault choices and the three link lists. The
    // row's values are put in once more afterwards, when those choices exist.
    f.LoadLPSrc(key);
    if (!isNew)
        f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
    // The handler runs while exec is still on the stack, which is why it can hold f by reference.
    // It writes the service row first and the links second, because each link call needs the
    // service key.
    f.onAccept = [&f, this, isNew] {
        db::Call c("P_LPSrc");
        c.set("@R", isNew ? proc::P_LPSrc::Add : proc::P_LPSrc::Save).set("@LP", legalPerson);
        f.bindService(c);
        if (isNew)
            c.out("@UniKey");
        else
            c.set("@UniKey", f.serviceKey);
        // A failed write keeps the card open with what was typed.
        if (!DbLink().Guard(logName + QStringLiteral(".Save"), [&] { DbLink().conn().execute(c); }))
            return false;
        if (isNew) {
            if (c.get("@UniKey").isNull() || c.get("@UniKey").asInt() == 0)
                return true;
            // The new key must be in the form before SaveLinks runs, since it is sent there as
            // @LPSrc. The caller also uses it to find the new row.
            f.serviceKey = c.get("@UniKey").asInt();
        }
        f.SaveLinks();
        return true;
    };
    // Two cases stop here: the dialog was cancelled, or an insert was accepted without returning a
    // key. In both there is no row to locate and the frame is not marked as changed.
    if (UiService().exec(f) != QDialog::Accepted || f.serviceKey == 0)
        return;
    Refresh();
    locate(f.serviceKey);
    SetChanged(true);
}

void TFrameLPSrc::remove() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_LPSrc");
    // @Reason is an output parameter; its text is appended to the warning when the deletion is
    // refused.
    c.set("@R", proc::P_LPSrc::Delete).set("@UniKey", currentKey()).out("@Reason");
    // The wait cursor covers just the database call and is restored before any later return or
    // message box, because Qt stacks override cursors and each one set needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(logName + QStringLiteral(".Delete"), [&] { DbLink().conn().execute(c); });
    QApplication::restoreOverrideCursor();
    if (!ok)
        return;
    if (c.get("@UniKey").asInt() != 0) {
        SetChanged(true);
        Refresh();
        return;
    }
    UiService().message(
        this, QStringLiteral("ДОРВИК"),
        QStringLiteral("Невозможно удалить\r\n") + QString::fromStdString(c.get("@Reason").asText()),
        Ui::Warning, Ui::Ok);
}

// ---- the dialog ----

TFormAddLPSrc::TFormAddLPSrc(QWidget* parent) : FieldCard(QStringLiteral("Служба такси"), parent) {
    setObjectName(QStringLiteral("FormAddLPSrc"));
    const QString web = QStringLiteral("Для WEB заказов:");
    addFields(
        {{"TaxiName", FieldKind::Text, QStringLiteral("Наименование службы такси:"), "", db::Value(""), 32},
         {"isEnabled", FieldKind::Check, QStringLiteral("доступна для назначения в заказах"), "",
          db::Value(true)},
         {"SMPP_name", FieldKind::Text, QStringLiteral("Отправитель в SMS (SMPP):"), "", db::Value(""), 32},
         {"PhonePrefix", FieldKind::Text, QStringLiteral("Префикс для исх. звонков"), "", db::Value(""), 20},
         {"SMSChannel", FieldKind::Lookup, QStringLiteral("Канал SMS для отправки:"), ""},
         {"TaxiNameColor", FieldKind::Color, QStringLiteral("Цвет названия в мобил.\nприложении водителя:"),
          "", db::Value(16711935)},
         {"WEBPhone", FieldKind::Text, QStringLiteral("Телефон службы:"), web, db::Value(""), 20},
         {"WEBRateDefault", FieldKind::Lookup, QStringLiteral("Тариф:"), web}});
    const QString links = QStringLiteral("Привязки");
    auto* box = new QWidget(page(links));
    auto* h = new QHBoxLayout(box);
    // The position in this array is the list number used throughout the dialog: 0 for order
    // sources, 1 for tariffs, 2 for regions. The same numbering indexes lists_, loaded_ and the
    // table in SaveLinks. The flag adds the up and down buttons, and it matches the lists whose
    // position is saved.
    const std::pair<QString, bool> lists[] = {{QStringLiteral("Источники поступления заказов:"), false},
                                              {QStringLiteral("Используемые тарифы:"), true},
                                              {QStringLiteral("Используемые районы/города:"), true}};
    for (int i = 0; i < 3; ++i) {
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(lists[i].first, box));
        auto* list = new QListWidget(box);
        list->setObjectName(QStringLiteral("List%1").arg(i));
        col->addWidget(list);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Добавить"), box);
        auto* del = new QPushButton(QStringLiteral("Убрать"), box);
        buttons->addWidget(add);
        buttons->addWidget(del);
        // The list number is captured by value, since the loop variable is gone by the time a
        // button is clicked.
        connect(add, &QPushButton::clicked, this, [this, i] { addLink(i); });
        // takeItem hands the item over to the caller, so it has to be deleted here. With no
        // current row it returns null, and deleting null does nothing.
        connect(del, &QPushButton::clicked, this,
                [this, i] { delete lists_[i]->takeItem(lists_[i]->currentRow()); });
        if (lists[i].second) {
            auto* up = new QPushButton(QStringLiteral("Вверх"), box);
            auto* down = new QPushButton(QStringLiteral("Вниз"), box);
            buttons->addWidget(up);
            buttons->addWidget(down);
            connect(up, &QPushButton::clicked, this, [this, i] { moveLink(i, -1); });
            connect(down, &QPushButton::clicked, this, [this, i] { moveLink(i, +1); });
        }
        col->addLayout(buttons);
        h->addLayout(col);
        lists_[i] = list;
    }
    auto* v = qobject_cast<QVBoxLayout*>(page(links)->layout());
    // The lists go in front of the layout's last item, with stretch 1 so that they take up the
    // spare height.
    v->insertWidget(v->count() - 1, box, 1);
    // A check returns the text of the complaint, or an empty string when all is well. The name is
    // trimmed first, so one made of spaces counts as missing.
    checks = {[this] {
        return fields().text("TaxiName").trimmed().isEmpty()
                   ? QStringLiteral("Не введено название службы такси!")
                   : QString();
    }};
    resize(900, 520);
}

void TFormAddLPSrc::addItem(int list, long long key, const QString& name, bool enabled) {
    // Giving the list to the item's constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(name, lists_[list]);
    item->setData(kKeyRole, QVariant::fromValue<qlonglong>(key));
    // Sources and tariffs show the enabled picture; regions, list 2, get no icon whatever their
    // flag says.
    if (list < 2 && enabled)
        item->setIcon(ImageList1().Icon(25));
}

// Keys come out in the order shown on screen, which SaveLinks turns into saved positions.
std::vector<long long> TFormAddLPSrc::keys(int list) const {
    std::vector<long long> out;
    for (int r = 0; r < lists_[list]->count(); ++r)
        out.push_back(lists_[list]->item(r)->data(kKeyRole).toLongLong());
    return out;
}

void TFormAddLPSrc::LoadLPSrc(long long key) {
    serviceKey = key;
    setLookup("SMSChannel",
              DbLink().conn().open(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Channels)),
              "UniKey", "PortName");
    setLookup("WEBRateDefault", Refs().ref("P_Rates"), "UniKey", "RateName");
    for (QListWidget* l : lists_) l->clear();
    db::Call sources("P_OrdersSrc");
    // The condition is built from a number, so key 12 gives " AND OS.LPSrc=12".
    sources.set("@R", proc::P_OrdersSrc::List).set("@SelectOrder", " AND OS.LPSrc=" + std::to_string(key));
    db::Call rates("P_Rates");
    rates.set("@R", proc::P_Rates::ServiceRates).set("@LPSrc", key);
    db::Call regions("P_LPSrcGeoLink");
    regions.set("@R", proc::P_LPSrcGeoLink::OfService).set("@LPSrc", key);
    const std::vector<Linked> loaded[3] = {Rows(DbLink().conn().open(sources), "SrcName"),
                                           Rows(DbLink().conn().open(rates), "RateName"),
                                           Rows(DbLink().conn().open(regions), "NameGeoRegion")};
    for (int i = 0; i < 3; ++i) {
        loaded_[i].clear();
        for (const Linked& l : loaded[i]) {
            addItem(i, l.key, l.name, l.enabled);
            // loaded_ remembers the links as they were in the database. SaveLinks compares the
            // lists with it to decide what to link and unlink, so it must be filled together with
            // the items.
            loaded_[i].push_back(l.key);
        }
    }
}

void TFormAddLPSrc::addLink(int list) {
    long long key = 0;
    const char* ref = nullptr;
    const char* name = nullptr;
    if (list == 0) {
        key = OrdersHook().PickOrderSrc();
        ref = "OrderSrc";
        name = "SrcName";
    } else if (list == 1) {
        key = PickRate(0, 0);
        ref = "P_Rates";
        name = "RateName";
    } else {
        key = PickGeoRegion(0, 0);
        ref = "GeoRegions";
        name = "NameGeoRegion";
    }
    // Key 0 means nothing was picked, and the list stays as it was.
    if (key == 0)
        return;
    // Only a row the data module knows is added, with its name and flag.
    for (const Linked& l : Rows(Refs().ref(ref), name))
        if (l.key == key)
            addItem(list, l.key, l.name, l.enabled);
}

void TFormAddLPSrc::moveLink(int list, int step) {
    QListWidget* l = lists_[list];
    const int row = l->currentRow();
    // No selection gives row -1, and moves past either end are refused. With three rows, moving
    // row 2 down would need index 3, which equals the count.
    if (row < 0 || row + step < 0 || row + step >= l->count())
        return;
    QListWidgetItem* item = l->takeItem(row);
    // The target needs no correction for the removed item. With A, B, C and A moved down, B, C
    // remain and inserting at 1 gives B, A, C.
    l->insertItem(row + step, item);
    l->setCurrentRow(row + step);
    l->setFocus();
}

void TFormAddLPSrc::bindService(db::Call& c) const {
    bind(c, {"TaxiName", "isEnabled", "SMSChannel", "TaxiNameColor", "WEBRateDefault"});
    // TaxiName was bound just above and is set again here, so that the trimmed text is what gets
    // sent.
    for (const char* n : {"TaxiName", "SMPP_name", "WEBPhone", "PhonePrefix"})
        c.set(std::string("@") + n, QString::fromStdString(value(n).asText()).trimmed().toStdString());
    // An empty prefix is no prefix.
    if (c.get("@PhonePrefix").asText().empty())
        c.set("@PhonePrefix", db::Value());
}

// Needs serviceKey to be set. Suppose 5 and 7 were loaded and the list now holds 7 and 9. For
// sources, 9 is linked and 5 unlinked. For tariffs and regions, 7 is sent with position 1 and 9
// with position 2, then 5 is unlinked.
void TFormAddLPSrc::SaveLinks() {
    const std::vector<long long> now[3] = {keys(0), keys(1), keys(2)};
    auto has = [](const std::vector<long long>& v, long long k) {
        return std::find(v.begin(), v.end(), k) != v.end();
    };
    const struct {
        const char* proc;
        int link, unlink;
        bool ordered;
    } how[3] = {{"P_OrdersSrc", proc::P_OrdersSrc::LinkService, proc::P_OrdersSrc::UnlinkService, false},
                {"P_Rates", proc::P_Rates::LinkService, proc::P_Rates::UnlinkService, true},
                {"P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Link, proc::P_LPSrcGeoLink::Unlink, true}};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t pos = 0; pos < now[i].size(); ++pos) {
            // An unordered link that already exists needs no call. Ordered links are sent again
            // even when unchanged, because a move or a removal above them may have shifted their
            // position.
            if (!how[i].ordered && has(loaded_[i], now[i][pos]))
                continue;
            db::Call c(how[i].proc);
            c.set("@R", how[i].link).set("@UniKey", now[i][pos]).set("@LPSrc", serviceKey);
            // Positions are counted from 1, while pos starts at 0.
            if (how[i].ordered)
                c.set("@Pos", static_cast<long long>(pos + 1));
            DbLink().conn().execute(c);
        }
        for (long long k : loaded_[i]) {
            if (has(now[i], k))
                continue;
            db::Call c(how[i].proc);
            c.set("@R", how[i].unlink).set("@UniKey", k).set("@LPSrc", serviceKey);
            DbLink().conn().execute(c);
        }
    }
}

}  // namespace dorvik::desktop
