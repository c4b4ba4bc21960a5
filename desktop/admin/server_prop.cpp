/*
 * Builds and runs the dialog that edits the PROPERTIES row, plus the tick lists of driver client
 * versions and client types. The constructor walks the field table to lay controls out on pages,
 * folds the sub-pages into nested tab controls, and then calls FormShow, which loads the lists
 * before the stored values so that lookups have items to select. FormShow also snapshots what the
 * controls show. OKClick compares the controls with that snapshot, updates the changed columns,
 * refreshes the server settings held in memory and then saves the tick lists. The page layout, the
 * nesting and the rights share one key: the caption "Page" or "Page: Sub-page".
 */
#include "desktop/admin/server_prop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_DriverClientType.h"
#include "database/procedures/codes/P_DriverClientVersion.h"
#include "database/procedures/codes/P_OtherServices.h"
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "database/procedures/codes/P_WEB.h"
#include "database/procedures/codes/P_ZakazExit.h"
#include "desktop/admin/server_prop_fields.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"
#include "platform/sys/ini_file.h"

namespace dorvik::desktop {

namespace {

// Page "Таксометр" with sub-page "Обновление" gives "Таксометр: Обновление"; an empty sub-page
// gives the bare page name. nestSubPages(), tab() and showTab() take the caption apart at the same
// ": ", so the separator must match in each of them.
QString TabCaption(const ServerPropField& f) {
    const QString page = QString::fromUtf8(f.page), sub = QString::fromUtf8(f.sub);
    return sub.isEmpty() ? page : page + QStringLiteral(": ") + sub;
}

// Rights keys of the pages, in page order.
const std::pair<const char*, const char*> kPageRights[] = {
    {"Разное", "SP_TabMain"}, {"Тарифы", "SP_TabPrices"},    {"Телефония", "SP_TabPhone"},
    {"SMS", "SP_TabSMS"},     {"Контроль", "SP_TabControl"}, {"Таксометр", "SP_TabJAVA"},
    {"WEB", "SP_TabWEB"},     {"Карты", "SP_TabMaps"},
};

// What an empty choice of a list stores when the column needs a key.
db::Value EmptyChoice(const std::string& column) {
    // These three columns get a fixed key when their list is left empty. OKClick asks for it when
    // the field does not allow an empty value.
    if (column == "ZakazPlaceBegin")
        return db::Value(13);
    if (column == "ZakazPlaceDateTaxiWait")
        return db::Value(3);
    if (column == "ZakazPlaceDateTaxiGo")
        return db::Value(8);
    // NULL means there is no substitute, and OKClick then refuses to save and names the field.
    return {};
}

}  // namespace

// The order of the steps matters: pages first, then the columns, then the stretches, then the
// nesting, and FormShow last, because it fills the finished controls and enables the sub-pages.
TFormServerProp::TFormServerProp(const QString& iniPath, QWidget* parent)
    : FieldCard(QStringLiteral("Основные настройки"), parent), iniPath_(iniPath) {
    setObjectName(QStringLiteral("FormServerProp"));
    auto* head = new QLabel(QStringLiteral("Общие настройки для всех пользователей"), this);
    head->setStyleSheet(QStringLiteral("background:#3a6ea5;color:white;font-weight:bold;padding:6px;"));
    qobject_cast<QVBoxLayout*>(layout())->insertWidget(0, head);

    const std::string zone = Server().GlobalZoneName, region = Server().GlobalRegionName;
    // The pages stand in the order of their rights table, whatever order the columns come in.
    std::vector<QString> captions;
    // Collects each caption once, in the order in which it first appears in the field table.
    for (const ServerPropField& f : ServerPropFields())
        if (std::find(captions.begin(), captions.end(), TabCaption(f)) == captions.end())
            captions.push_back(TabCaption(f));
    // Gives the index of the caption's page in kPageRights: "Таксометр: Обновление" ranks 5, the
    // same as "Таксометр". The ": " in the prefix test keeps a page from claiming another one
    // whose name merely starts alike. A page outside the table gets the table's size and so sorts
    // to the end.
    auto rank = [](const QString& caption) {
        int i = 0;
        for (const auto& [name, right] : kPageRights) {
            const QString p = QString::fromUtf8(name);
            if (caption == p || caption.startsWith(p + QStringLiteral(": ")))
                return i;
            ++i;
        }
        return i;
    };
    // Sub-pages of one page have equal ranks, so the sort must be stable to keep them in
    // field-table order.
    std::stable_sort(captions.begin(), captions.end(),
                     [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    // Asking for the pages here, before any column is placed, is what puts them in the sorted
    // order.
    for (const QString& c : captions) page(c);
    for (const ServerPropField& f : ServerPropFields()) {
        if (std::string(f.column) == "LngMain") {
            // A text key: a list of its own.
            LngMain = new QComboBox;
            // This list does not come from fields(), so it is handled apart from the other
            // columns: loadLists() fills it, FormShow() selects in it and OKClick() compares it
            // with lngShown_.
            LngMain->setObjectName(QStringLiteral("LngMain"));
            place(f, LngMain);
            continue;
        }
        CardField c{f.column, f.kind, QString::fromUtf8(f.caption), TabCaption(f), {}, f.maxLength, {}};
        for (const char* item : f.items) {
            // Item texts may carry the placeholders %ZONE and %GEOREGION, replaced here by the
            // names that Server() holds while the dialog is being built.
            QString t = QString::fromUtf8(item);
            t.replace(QStringLiteral("%ZONE"), QString::fromStdString(zone));
            t.replace(QStringLiteral("%GEOREGION"), QString::fromStdString(region));
            c.items << t;
        }
        place(f, fields().make(c));
    }

    auto* lists = new QWidget;
    auto* lf = new QFormLayout(lists);
    lf->setContentsMargins(0, 0, 0, 0);
    Versions = new QListWidget(lists);
    Versions->setObjectName(QStringLiteral("Versions"));
    ClientTypes = new QListWidget(lists);
    ClientTypes->setObjectName(QStringLiteral("ClientTypes"));
    lf->addRow(QStringLiteral("Поддерживаемые версии\nпротокола обмена:"), Versions);
    lf->addRow(QStringLiteral("Виды подключений:"), ClientTypes);
    // Column 1 is the right-hand one; column() creates it, and the left one before it, if no block
    // has asked for them yet.
    column(QStringLiteral("Таксометр: Обновление"), 1)->addWidget(lists);
    for (const auto& [page, cols] : columns_)
        for (QVBoxLayout* c : cols)
            if (c)
                c->addStretch();

    // Has to follow the placing of the columns, because it takes the sub-pages out of tabs(). It
    // must precede FormShow(), which walks subPages_ and matches rights against the outer
    // captions.
    nestSubPages();

    // Each rule follows its own control only, and only the user's changes.
    if (auto* on = qobject_cast<QCheckBox*>(control("JisEnabled")))
        connect(on, &QCheckBox::clicked, this, [this](bool checked) {
            // Disables the contents of the sub-pages and not the inner tab control, so the user
            // can still leaf through them. The page's own controls stand outside that control and
            // stay usable.
            if (QTabWidget* pages = subPages_[QStringLiteral("Таксометр")])
                for (int i = 0; i < pages->count(); ++i) pages->widget(i)->setEnabled(checked);
        });
    // The activated signal comes from a user's choice and not from setting the index in code, so
    // filling the card does not trigger this. The queue group is enabled for the first choice
    // alone.
    if (auto* dist = qobject_cast<QComboBox*>(control("JDistribution")))
        connect(dist, &QComboBox::activated, this,
                [this](int index) { queueGroup()->setEnabled(index == 0); });
    onAccept = [this] { return OKClick(); };
    // Runs last: it needs the finished controls, and the values it shows become the baseline for
    // OKClick().
    FormShow();
}

// A page's column: the left one holds the columns of no group and the blocks of the left;
// a page with blocks on the right gets a second one.
QVBoxLayout* TFormServerProp::column(const QString& pageCaption, int which) {
    // The first access creates an entry with two null pointers, and the tests below rely on that
    // to build each column once.
    auto& cols = columns_[pageCaption];
    if (!cols[0]) {
        auto* v = qobject_cast<QVBoxLayout*>(page(pageCaption)->layout());
        auto* row = new QHBoxLayout;
        cols[0] = new QVBoxLayout;
        row->addLayout(cols[0], 1);
        // Before the page's own stretch; the page's form stays empty.
        v->insertLayout(1, row, 1);
    }
    if (which == 1 && !cols[1]) {
        // Adding a layout to another makes the outer one its parent, so the row that holds both
        // columns is found through the left column and needs no field of its own.
        auto* row = qobject_cast<QHBoxLayout*>(cols[0]->parent());
        cols[1] = new QVBoxLayout;
        row->addSpacing(12);
        row->addLayout(cols[1], 1);
    }
    return cols[which];
}

// Where a column stands: in its group (a box, or a block without a caption), in a table of
// its group, or in the left column's flow; a radio group of no box gets a box of its own
// captioned as it is, a control with a unit or a clear button gets them beside it.
void TFormServerProp::place(const ServerPropField& f, QWidget* control) {
    // The full caption is compared, so a group belonging to a sub-page must name its page as
    // "Page: Sub-page". The search does not stop at a match: if a column were listed in two groups
    // of the page, the later group would win.
    const QString pageCaption = TabCaption(f);
    const ServerPropGroup* group = nullptr;
    for (const ServerPropGroup& g : ServerPropGroups())
        if (QString::fromUtf8(g.page) == pageCaption)
            for (const char* c : g.fields)
                if (std::string(c) == f.column)
                    group = &g;
    const QString caption = QString::fromUtf8(f.caption);
    QFormLayout* form = nullptr;
    if (group) {
        // Blocks are keyed by the address of their group, so the entries of ServerPropGroups()
        // must stay in place while the dialog lives. The box is built when the first column of the
        // group arrives, which also sets its position on the page.
        Block& b = blocks_[group];
        if (!b.widget) {
            const QString title = QString::fromUtf8(group->caption);
            b.widget = title.isEmpty() ? new QWidget : new QGroupBox(title);
            b.widget->setObjectName(title);
            auto* v = new QVBoxLayout(b.widget);
            if (title.isEmpty())
                v->setContentsMargins(0, 0, 0, 0);
            // A group with row names becomes a table: row 0 holds the heads and column 0 the row
            // names, so the cells start at 1, 1. Other groups get a caption and control form.
            if (!group->rows.empty()) {
                b.grid = new QGridLayout;
                for (std::size_t i = 0; i < group->heads.size(); ++i)
                    b.grid->addWidget(new QLabel(QString::fromUtf8(group->heads[i])), 0,
                                      static_cast<int>(i) + 1);
                for (std::size_t i = 0; i < group->rows.size(); ++i)
                    b.grid->addWidget(new QLabel(QString::fromUtf8(group->rows[i])), static_cast<int>(i) + 1,
                                      0);
                v->addLayout(b.grid);
            } else {
                b.form = new QFormLayout;
                v->addLayout(b.form);
            }
            for (const char* note : group->notes) {
                auto* l = new QLabel(QString::fromUtf8(note));
                l->setStyleSheet(QStringLiteral("color: #404040;"));
                v->addWidget(l);
            }
            column(pageCaption, group->column)->addWidget(b.widget);
        }
        if (b.grid) {
            // Cells fill from left to right in field-table order. With 3 heads, the fourth control
            // (count 3) goes to row 3 / 3 + 1 = 2, column 3 % 3 + 1 = 1. A group with rows
            // therefore needs at least one head, and reordering its fields moves them to other
            // cells. Returning here means that a cell gets no caption, hint or unit.
            const int cells = static_cast<int>(group->heads.size());
            b.grid->addWidget(control, b.count / cells + 1, b.count % cells + 1);
            ++b.count;
            return;
        }
        form = b.form;
        // A radio group that is its box takes no caption again; a text whose caption is the
        // last choice of the radio group before it stands beside that choice.
        if (f.kind == FieldKind::Radio) {
            // A radio group of a block of its own gets its own box.
            if (caption != QString::fromUtf8(group->caption)) {
                auto* box = new QGroupBox(caption);
                box->setObjectName(caption);
                (new QVBoxLayout(box))->addWidget(control);
                form->addRow(box);
            } else {
                form->addRow(control);
            }
            // Remembered for the next column of the block only, which may be the text that belongs
            // to the last choice.
            b.lastRadio = control;
            return;
        }
        // Puts the text box in the row of its radio button. With choices A, B, C and a text
        // captioned C, the button is taken out of position 2 and a row holding the button and the
        // text goes back in at 2. The position has to be read before the removal, since the button
        // is no longer in the layout afterwards.
        if (b.lastRadio && f.kind == FieldKind::Text) {
            const QList<QRadioButton*> radios = b.lastRadio->findChildren<QRadioButton*>();
            auto* l = qobject_cast<QVBoxLayout*>(b.lastRadio->layout());
            if (!radios.isEmpty() && l && radios.last()->text() == caption) {
                QRadioButton* last = radios.last();
                const int at = l->indexOf(last);
                l->removeWidget(last);
                auto* h = new QHBoxLayout;
                h->addWidget(last);
                h->addWidget(control, 1);
                l->insertLayout(at, h);
                b.lastRadio = nullptr;
                return;
            }
        }
        // A column that did not join the radio group ends the pairing, so a later text with the
        // same caption gets a normal row.
        b.lastRadio = nullptr;
    } else {
        // Columns without a group continue the form at the bottom of the left column. If the last
        // item there is a box instead, a new form starts below it, which keeps the field-table
        // order on screen.
        QVBoxLayout* left = column(pageCaption, 0);
        QLayoutItem* lastItem = left->count() ? left->itemAt(left->count() - 1) : nullptr;
        form = lastItem ? qobject_cast<QFormLayout*>(lastItem->layout()) : nullptr;
        if (!form || f.kind == FieldKind::Radio) {
            form = nullptr;
            if (f.kind != FieldKind::Radio) {
                form = new QFormLayout;
                left->addLayout(form);
            }
        }
        if (f.kind == FieldKind::Radio) {
            auto* box = new QGroupBox(caption);
            box->setObjectName(caption);
            auto* v = new QVBoxLayout(box);
            v->addWidget(control);
            left->addWidget(box);
            return;
        }
    }
    // The hint is set before the control may be replaced by a wrapper row below, so that it sits
    // on the control itself.
    for (const auto& [c, hint] : ServerPropHints())
        if (std::string(c) == f.column)
            control->setToolTip(QString::fromUtf8(hint));
    QWidget* beside = nullptr;
    // For a column that has both a unit and a clear button, the button assigned further down takes
    // the place beside the control.
    for (const auto& [c, unit] : ServerPropUnits())
        if (std::string(c) == f.column)
            beside = new QLabel(QString::fromUtf8(unit));
    // The two clear buttons, each emptying its own list.
    if (std::string(f.column) == "HourPayZakazPlace" || std::string(f.column) == "ZembaAutoSendOrderState") {
        auto* b = new QPushButton(QStringLiteral("Очистить статус заказа."));
        b->setObjectName(QStringLiteral("Clear") + QString::fromLatin1(f.column));
        const std::string name = f.column;
        // Clearing changes the control only; the database sees nothing until OKClick() finds that
        // the value differs from the one first shown.
        connect(b, &QPushButton::clicked, this, [this, name] { setValue(name, db::Value()); });
        beside = b;
    }
    if (beside) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(control, 1);
        h->addWidget(beside);
        // From here on the wrapper row stands in for the control, so the form takes both as one
        // field.
        control = row;
    }
    // A row without a label spans both columns of the form.
    if (f.kind == FieldKind::Check || caption.isEmpty())
        form->addRow(control);
    else
        form->addRow(caption, control);
}

// The fields name their page "Page: Sub-page"; a page with sub-pages holds them in a page
// control of its own, under what the page itself shows (the drivers' module's switch stands
// above its seven sub-pages).
void TFormServerProp::nestSubPages() {
    for (const auto& [name, right] : kPageRights) {
        const QString outer = QString::fromUtf8(name);
        const QString prefix = outer + QStringLiteral(": ");
        // Becomes the index of the first tab that belongs to this page, own or sub. The tabs
        // removed later stand at or after it, so it stays valid as the place for the host page.
        int at = -1;
        QWidget* own = nullptr;
        // The tabs are collected first and removed afterwards, because a removal would shift the
        // indexes the loop is walking.
        std::vector<std::pair<QString, QWidget*>> subs;
        for (int i = 0; i < tabs()->count(); ++i) {
            const QString t = tabs()->tabText(i);
            if (t == outer)
                own = tabs()->widget(i);
            else if (t.startsWith(prefix))
                subs.emplace_back(t.mid(prefix.size()), tabs()->widget(i));
            else
                continue;
            if (at < 0)
                at = i;
        }
        // A page without sub-pages stays as it is and gets no entry in subPages_.
        if (subs.empty())
            continue;
        auto* host = new QWidget(tabs());
        host->setObjectName(outer);
        auto* v = new QVBoxLayout(host);
        if (own) {
            // removeTab() takes the page out without deleting it; adding it to the host's layout
            // gives it a new parent.
            tabs()->removeTab(tabs()->indexOf(own));
            own->layout()->setContentsMargins(0, 0, 0, 0);
            v->addWidget(own);
            own->show();  // the page control it left had hidden it
        }
        auto* inner = new QTabWidget(host);
        for (const auto& [caption, w] : subs) {
            // The index is looked up anew for each sub-page, since the removal before it has
            // shifted the rest.
            tabs()->removeTab(tabs()->indexOf(w));
            inner->addTab(w, caption);
        }
        v->addWidget(inner, 1);
        tabs()->insertTab(at, host, outer);
        // tab(), showTab(), FormShow() and the JisEnabled handler reach the sub-pages through this
        // entry.
        subPages_[outer] = inner;
    }
}

// Recognises the block by its page and the first field of its group. The callers use the result
// unchecked, so the group table has to keep a group on this page that begins with JToEndQueue, and
// that group must have been placed already.
QWidget* TFormServerProp::queueGroup() const {
    for (const auto& [g, b] : blocks_)
        if (std::string(g->page) == "Таксометр: Распределение" &&
            std::string(g->fields.front()) == "JToEndQueue")
            return b.widget;
    return nullptr;
}

// Takes either form of caption. "Таксометр: Обновление" matches no outer tab after the nesting, so
// it is split: "Таксометр" selects the inner control and "Обновление" its tab. An unknown caption
// gives null.
QWidget* TFormServerProp::tab(const QString& caption) const {
    for (int i = 0; i < tabs()->count(); ++i)
        if (tabs()->tabText(i) == caption)
            return tabs()->widget(i);
    const auto it = subPages_.find(caption.section(QStringLiteral(": "), 0, 0));
    if (it == subPages_.end())
        return nullptr;
    const QString sub = caption.section(QStringLiteral(": "), 1);
    for (int i = 0; i < it->second->count(); ++i)
        if (it->second->tabText(i) == sub)
            return it->second->widget(i);
    return nullptr;
}

// Brings the outer page forward first and then the sub-page inside it. A caption without a
// sub-page leaves the inner control on the tab it already shows.
void TFormServerProp::showTab(const QString& caption) {
    const QString outer = caption.section(QStringLiteral(": "), 0, 0);
    if (QWidget* page = tab(outer))
        tabs()->setCurrentWidget(page);
    const auto it = subPages_.find(outer);
    if (QWidget* sub = tab(caption); sub && it != subPages_.end())
        it->second->setCurrentWidget(sub);
}

// Fills the choices and tick lists, not the stored values. Each read has a guard of its own, so
// one that fails leaves its recordset empty and the following ones are still tried.
void TFormServerProp::loadLists() {
    auto call = [&](const char* proc, int code) {
        db::Recordset rs;
        DbLink().Guard(QStringLiteral("TFormServerProp.FormShow"), [&] {
            db::Call c(proc);
            c.set("@R", code);
            rs = DbLink().conn().open(c);
        });
        return rs;
    };
    db::Recordset states;
    DbLink().Guard(QStringLiteral("TFormServerProp.FormShow"),
                   [&] { states = DbLink().conn().query("SELECT * FROM Zakaz_PLACE"); });
    // The same set of states serves these six lists, so it is read once.
    for (const char* c : {"ZakazPlaceBegin", "HourPayZakazPlace", "ZakazPlaceDateTaxiWait",
                          "ZakazPlaceDateTaxiGo", "ZembaAutoSendOrderState", "ZakazPlaceWEBReject"})
        setLookup(c, states, "ZPLACE", "PLACE_NAME");
    const db::Recordset exits = call("P_ZakazExit", proc::P_ZakazExit::List);
    setLookup("ZakazExitTypeDef", exits, "UniKey", "ZakazExitName");
    setLookup("ZakazExitTypeWEBReject", exits, "UniKey", "ZakazExitName");
    setLookup("JSendSMSTimeToClientPattern", call("P_SMS_Pattern", proc::P_SMS_Pattern::Templates), "UniKey",
              "Pattern");
    setLookup("WEBOrderStateWait", call("P_WEB", proc::P_WEB::States), "UniKey", "WEBStateName");
    setLookup("NationalCurrency", call("P_OtherServices", proc::P_OtherServices::Measures), "UniKey",
              "MeasureName");
    setLookup("DriverTaksaCashIn", call("P_CashIn", proc::P_CashIn::Types), "UNIKEY", "CashInName");
    setLookup("DriverTaksaCash", call("P_CashTypes", proc::P_CashTypes::List), "UNIKEY", "CashName");
    // The voice robot's patterns of calls to the client.
    db::Recordset audio;
    DbLink().Guard(QStringLiteral("TFormServerProp.FormShow"), [&] {
        audio = DbLink().conn().query("SELECT UniKey, PatternName FROM AudioPattern WHERE InOut=1");
    });
    setLookup("JSendAudioTimeToClientPattern", audio, "UniKey", "PatternName");
    LngMain->clear();
    // When the reference is not open the list stays empty. The visible text is the name, while the
    // item data holds the text key that is stored in LngMain.
    if (Refs().refOpen("QLng")) {
        const db::Recordset& l = Refs().ref("QLng");
        for (std::size_t i = 0; i < l.recordCount(); ++i)
            LngMain->addItem(
                QString::fromStdString(l.row(i)[static_cast<std::size_t>(l.columnIndex("LngName"))].asText()),
                QString::fromStdString(l.row(i)[static_cast<std::size_t>(l.columnIndex("LngKey"))].asText()));
    }

    // Row i of the list belongs to keys[i], and to ticks[i] where ticks are kept. OKClick()
    // matches them by index alone, so the list must not be sorted or changed without its vectors.
    auto tickList = [&](QListWidget* list, const db::Recordset& rs, const char* text, const char* tick,
                        std::vector<long long>& keys, std::vector<bool>* ticks) {
        list->clear();
        keys.clear();
        if (ticks)
            ticks->clear();
        for (std::size_t i = 0; i < rs.recordCount(); ++i) {
            const auto& row = rs.row(i);
            auto* item = new QListWidgetItem(
                QString::fromStdString(row[static_cast<std::size_t>(rs.columnIndex(text))].asText()), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool on = row[static_cast<std::size_t>(rs.columnIndex(tick))].asBool();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            keys.push_back(row[static_cast<std::size_t>(rs.columnIndex("UniKey"))].asInt());
            if (ticks)
                ticks->push_back(on);
        }
    };
    // Versions keep their initial ticks so that OKClick() can skip the unchanged ones; client
    // types pass null and have nothing to compare with.
    tickList(Versions, call("P_DriverClientVersion", proc::P_DriverClientVersion::List), "Version",
             "isEnabled", versionKeys_, &versionTicks_);
    tickList(ClientTypes, call("P_DriverClientType", proc::P_DriverClientType::SettingsList),
             "ClientTypeName", "isEnabledDriver", typeKeys_, nullptr);
}

// Compares the outer tab captions exactly, so it has to run after nestSubPages(): a page that
// consists of sub-pages alone has an outer tab only from then on.
void TFormServerProp::applyRights() {
    for (const auto& [page, key] : kPageRights) {
        const bool visible = Session().CheckRight(QString::fromLatin1(key), QStringLiteral("Visible"));
        const QString p = QString::fromUtf8(page);
        for (int i = 0; i < tabs()->count(); ++i) {
            const QString t = tabs()->tabText(i);
            if (t == p)
                tabs()->setTabVisible(i, visible);  // its sub-pages go with it
        }
    }
}

void TFormServerProp::FormShow() {
    loadLists();
    DbLink().Guard(QStringLiteral("TFormServerProp.FormShow"),
                   [&] { row_ = DbLink().conn().query("SELECT * FROM PROPERTIES"); });
    if (!row_.empty()) {
        // If the table holds several rows, the last one is shown; an empty table leaves the
        // controls as loadLists() left them.
        row_.last();
        fillFrom(row_, row_.position());
        const QString lng = QString::fromStdString(row_.value("LngMain").asText());
        // A key that is not in the list gives index -1, which shows no choice.
        LngMain->setCurrentIndex(LngMain->findData(lng));
    }
    lngShown_ = LngMain->currentData().toString();
    // The baseline is read back from the controls and not from row_. A stored value that a control
    // shows differently, such as NULL, therefore does not count as a change by itself.
    shown_.clear();
    for (const ServerPropField& f : ServerPropFields())
        if (has(f.column))
            shown_[f.column] = value(f.column);
    // Whatever is stored, the sub-pages and the queue group open enabled.
    for (int i = 0; i < tabs()->count(); ++i) tabs()->widget(i)->setEnabled(true);
    for (const auto& [page, sub] : subPages_) {
        for (int i = 0; i < sub->count(); ++i) sub->widget(i)->setEnabled(true);
        sub->setCurrentIndex(0);
    }
    queueGroup()->setEnabled(true);
    applyRights();
    tabs()->setCurrentIndex(0);
    cancelButton()->setFocus();
}

// Returns false when a required list is empty or the posting fails, and true once PROPERTIES has
// been handled.
bool TFormServerProp::OKClick() {
    // Only what the user changed is written: a column nobody touched keeps its value,
    // NULL included, so the drivers' server goes on reading its own default.
    std::vector<std::pair<std::string, db::Value>> changes;
    for (const ServerPropField& f : ServerPropFields()) {
        if (!has(f.column))
            continue;
        db::Value v = value(f.column);
        // Compared before any conversion below, so both sides are in the form the control
        // delivers.
        if (v == shown_[f.column])
            continue;
        // For a list that must have a value, an emptied ZakazPlaceBegin becomes 13 and is saved,
        // whereas a column without a substitute stops the save before anything has been written.
        if (f.kind == FieldKind::Lookup && v.isNull() && !f.emptyAllowed) {
            v = EmptyChoice(f.column);
            if (v.isNull()) {
                UiService().message(
                    this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не выбрано значение: ") + QString::fromUtf8(f.caption).simplified(),
                    Ui::Error, Ui::Ok);
                return false;
            }
        }
        // These texts lose their leading and trailing blanks. As the comparison is already done,
        // adding just a blank still counts as a change, and the trimmed text is written.
        if (f.kind == FieldKind::Text &&
            (std::string(f.column) == "PhoneInternationalPrefix" ||
             std::string(f.column) == "PhoneFederalPrefix" ||
             std::string(f.column) == "VOVOREZS_UPDATE_URL" || std::string(f.column) == "VOvorezVersionStr"))
            v = db::Value(QString::fromStdString(v.asText()).trimmed().toStdString());
        // Ticks are written as the numbers 1 and 0.
        if (f.kind == FieldKind::Check)
            v = db::Value(v.asBool() ? 1 : 0);
        changes.emplace_back(f.column, std::move(v));
    }
    if (LngMain->currentData().toString() != lngShown_)
        changes.emplace_back("LngMain", db::Value(LngMain->currentData().toString().toStdString()));

    db::Recordset fresh, names;
    const bool posted = DbLink().Guard(QStringLiteral("TFormServerProp.OKClick"), [&] {
        db::Transaction t(DbLink().conn());
        // With no changes there is no UPDATE, since an empty SET list would not be valid SQL; the
        // settings are still reread and the tick lists saved.
        if (!changes.empty()) {
            std::string sql = "UPDATE PROPERTIES SET ";
            std::vector<db::Value> args;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                // Two changes give "UPDATE PROPERTIES SET A = ?, B = ?". Names and arguments are
                // appended in step, so the order of the placeholders matches args. There is no
                // WHERE, so the update applies to each row of the table.
                sql += (i ? ", " : "") + changes[i].first + " = ?";
                args.push_back(changes[i].second);
            }
            DbLink().conn().exec(sql, args);
        }
        t.commit();
        // Read back after the commit, so that Server() takes over the stored row and not what the
        // controls hold.
        fresh = DbLink().conn().query("SELECT * FROM PROPERTIES");
        // The LEFT JOIN keeps the row when NationalCurrency is NULL or has no matching measure.
        names = DbLink().conn().query(
            "SELECT PP.GlobalRegionName, PP.GlobalZoneName, MM.MeasureName AS NationalCurrencyStr FROM "
            "PROPERTIES PP "
            "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency");
    });
    // A row that was not written leaves this workplace's settings, the ini file and the
    // lists as they were.
    if (!posted)
        return false;
    // Holds the names of the columns this save updated, and is empty if only the tick lists were
    // touched.
    written.clear();
    for (const auto& c : changes) written.push_back(c.first);
    if (!fresh.empty()) {
        fresh.last();
        Server().ReadRow(fresh);
    }
    if (!names.empty()) {
        names.last();
        Server().ReadServerProp(names);
    }
    // Comes after Server() has been refreshed, so the ini file gets the AuthType now in force.
    sys::IniFile(iniPath_.toStdString()).WriteInt("MAIN", "AuthType", Server().AuthType);
    // Runs outside the transaction above, so a failure here does not undo the saved PROPERTIES,
    // and the dialog still reports success.
    DbLink().Guard(QStringLiteral("TFormServerProp.OKClick"), [&] {
        for (int i = 0; i < Versions->count() && i < static_cast<int>(versionKeys_.size()); ++i) {
            const bool on = Versions->item(i)->checkState() == Qt::Checked;
            if (on == versionTicks_[static_cast<std::size_t>(i)])
                continue;
            db::Call c("P_DriverClientVersion");
            c.set("@R", proc::P_DriverClientVersion::SetEnabled)
                .set("@isEnabled", on)
                .set("@UniKey", versionKeys_[static_cast<std::size_t>(i)]);
            DbLink().conn().execute(c);
        }
        for (int i = 0; i < ClientTypes->count() && i < static_cast<int>(typeKeys_.size()); ++i) {
            // Sent for each client type, changed or not, because no initial ticks were kept for
            // this list.
            db::Call c("P_DriverClientType");
            c.set("@R", proc::P_DriverClientType::SetEnabled)
                .set("@isEnabledDriver", ClientTypes->item(i)->checkState() == Qt::Checked);
            c.set("@UniKey", typeKeys_[static_cast<std::size_t>(i)]);
            DbLink().conn().execute(c);
        }
    });
    return true;
}

}  // namespace dorvik::desktop
