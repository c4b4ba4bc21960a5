#include "desktop/admin/server_prop.h"

#include <QComboBox>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "desktop/admin/server_prop_fields.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/sys/ini_file.h"

namespace dorvik::desktop {

namespace {

QString TabCaption(const ServerPropField& f) {
    const QString page = QString::fromUtf8(f.page), sub = QString::fromUtf8(f.sub);
    return sub.isEmpty() ? page : page + QStringLiteral(": ") + sub;
}

// Rights keys of the pages, in page order.
const std::pair<const char*, const char*> kPageRights[] = {
    {"Разное", "SP_TabMain"},   {"Тарифы", "SP_TabPrices"},  {"Телефония", "SP_TabPhone"}, {"SMS", "SP_TabSMS"},
    {"Контроль", "SP_TabControl"}, {"Таксометр", "SP_TabJAVA"}, {"WEB", "SP_TabWEB"},       {"Карты", "SP_TabMaps"},
};

// What an empty choice of a list stores when the column needs a key.
db::Value EmptyChoice(const std::string& column) {
    if (column == "ZakazPlaceBegin") return db::Value(13);
    if (column == "ZakazPlaceDateTaxiWait") return db::Value(3);
    if (column == "ZakazPlaceDateTaxiGo") return db::Value(8);
    return {};
}

// The four queue settings that only the common queue uses.
const char* const kQueueGroup[] = {"JToEndQueue", "JToEndQueueMissed", "JToEndQueueHour", "JToEndQueueChangeZone"};

}  // namespace

TFormServerProp::TFormServerProp(const QString& iniPath, QWidget* parent)
    : FieldCard(QStringLiteral("Основные настройки"), parent), iniPath_(iniPath) {
    setObjectName(QStringLiteral("FormServerProp"));
    auto* head = new QLabel(QStringLiteral("Общие настройки для всех пользователей"), this);
    head->setStyleSheet(QStringLiteral("background:#3a6ea5;color:white;font-weight:bold;padding:6px;"));
    qobject_cast<QVBoxLayout*>(layout())->insertWidget(0, head);

    const std::string zone = Server().GlobalZoneName, region = Server().GlobalRegionName;
    std::vector<CardField> fields;
    for (const ServerPropField& f : ServerPropFields()) {
        if (std::string(f.column) == "LngMain") continue;  // a text key: its own list below
        CardField c{f.column, f.kind, QString::fromUtf8(f.caption), TabCaption(f), {}, f.maxLength, {}};
        for (const char* item : f.items) {
            QString t = QString::fromUtf8(item);
            t.replace(QStringLiteral("%ZONE"), QString::fromStdString(zone));
            t.replace(QStringLiteral("%GEOREGION"), QString::fromStdString(region));
            c.items << t;
        }
        fields.push_back(std::move(c));
    }
    // The pages stand in the order of their rights table, whatever order the columns come in.
    std::vector<QString> captions;
    for (const CardField& c : fields)
        if (std::find(captions.begin(), captions.end(), c.page) == captions.end()) captions.push_back(c.page);
    auto rank = [](const QString& caption) {
        int i = 0;
        for (const auto& [name, right] : kPageRights) {
            const QString p = QString::fromUtf8(name);
            if (caption == p || caption.startsWith(p + QStringLiteral(": "))) return i;
            ++i;
        }
        return i;
    };
    std::stable_sort(captions.begin(), captions.end(), [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    for (const QString& c : captions) page(c);
    addFields(fields);
    LngMain = new QComboBox(page(QStringLiteral("Разное: Страница 1")));
    LngMain->setObjectName(QStringLiteral("LngMain"));
    form(QStringLiteral("Разное: Страница 1"))->addRow(QStringLiteral("Язык интерфейса программы:"), LngMain);

    // The two clear buttons, each emptying its own list.
    auto clearButton = [this](const std::string& column) {
        QWidget* w = control(column);
        if (!w) return;
        auto* b = new QPushButton(QStringLiteral("Очистить статус заказа."), w->parentWidget());
        b->setObjectName(QString::fromStdString("Clear" + column));
        for (int i = 0; i < tabs()->count(); ++i) {
            auto* f = qobject_cast<QFormLayout*>(tabs()->widget(i)->layout()->itemAt(0)->layout());
            int row = -1;
            QFormLayout::ItemRole role;
            if (f) f->getWidgetPosition(w, &row, &role);
            if (row >= 0) f->insertRow(row + 1, QString(), b);
        }
        connect(b, &QPushButton::clicked, this, [this, column] { setValue(column, db::Value()); });
    };
    clearButton("HourPayZakazPlace");
    clearButton("ZembaAutoSendOrderState");

    auto* update = page(QStringLiteral("Таксометр: Обновление"));
    Versions = new QListWidget(update);
    Versions->setObjectName(QStringLiteral("Versions"));
    ClientTypes = new QListWidget(update);
    ClientTypes->setObjectName(QStringLiteral("ClientTypes"));
    form(QStringLiteral("Таксометр: Обновление"))->addRow(QStringLiteral("Поддерживаемые версии\nпротокола обмена:"), Versions);
    form(QStringLiteral("Таксометр: Обновление"))->addRow(QStringLiteral("Виды подключений:"), ClientTypes);

    nestSubPages();

    // Each rule follows its own control only, and only the user's changes.
    if (auto* on = qobject_cast<QCheckBox*>(control("JisEnabled")))
        connect(on, &QCheckBox::clicked, this, [this](bool checked) {
            if (QTabWidget* pages = subPages_[QStringLiteral("Таксометр")])
                for (int i = 0; i < pages->count(); ++i) pages->widget(i)->setEnabled(checked);
        });
    if (auto* dist = qobject_cast<QComboBox*>(control("JDistribution")))
        connect(dist, &QComboBox::activated, this, [this](int index) {
            for (const char* c : kQueueGroup)
                if (QWidget* w = control(c)) w->setEnabled(index == 0);
        });
    onAccept = [this] { return OKClick(); };
    resize(820, 640);
    FormShow();
}

// The fields name their page "Page: Sub-page"; a page with sub-pages holds them in a page
// control of its own, under what the page itself shows (the drivers' module's switch stands
// above its seven sub-pages).
void TFormServerProp::nestSubPages() {
    for (const auto& [name, right] : kPageRights) {
        const QString outer = QString::fromUtf8(name);
        const QString prefix = outer + QStringLiteral(": ");
        int at = -1;
        QWidget* own = nullptr;
        std::vector<std::pair<QString, QWidget*>> subs;
        for (int i = 0; i < tabs()->count(); ++i) {
            const QString t = tabs()->tabText(i);
            if (t == outer)
                own = tabs()->widget(i);
            else if (t.startsWith(prefix))
                subs.emplace_back(t.mid(prefix.size()), tabs()->widget(i));
            else
                continue;
            if (at < 0) at = i;
        }
        if (subs.empty()) continue;
        auto* host = new QWidget(tabs());
        host->setObjectName(outer);
        auto* v = new QVBoxLayout(host);
        if (own) {
            tabs()->removeTab(tabs()->indexOf(own));
            own->layout()->setContentsMargins(0, 0, 0, 0);
            v->addWidget(own);
            own->show();  // the page control it left had hidden it
        }
        auto* inner = new QTabWidget(host);
        for (const auto& [caption, w] : subs) {
            tabs()->removeTab(tabs()->indexOf(w));
            inner->addTab(w, caption);
        }
        v->addWidget(inner, 1);
        tabs()->insertTab(at, host, outer);
        subPages_[outer] = inner;
    }
}

QWidget* TFormServerProp::tab(const QString& caption) const {
    for (int i = 0; i < tabs()->count(); ++i)
        if (tabs()->tabText(i) == caption) return tabs()->widget(i);
    const auto it = subPages_.find(caption.section(QStringLiteral(": "), 0, 0));
    if (it == subPages_.end()) return nullptr;
    const QString sub = caption.section(QStringLiteral(": "), 1);
    for (int i = 0; i < it->second->count(); ++i)
        if (it->second->tabText(i) == sub) return it->second->widget(i);
    return nullptr;
}

void TFormServerProp::showTab(const QString& caption) {
    const QString outer = caption.section(QStringLiteral(": "), 0, 0);
    if (QWidget* page = tab(outer)) tabs()->setCurrentWidget(page);
    const auto it = subPages_.find(outer);
    if (QWidget* sub = tab(caption); sub && it != subPages_.end()) it->second->setCurrentWidget(sub);
}

void TFormServerProp::loadLists() {
    TDM& dm = *DM();
    auto call = [&](const char* proc, int code) {
        db::Recordset rs;
        dm.Guard(QStringLiteral("TFormServerProp.FormShow"), [&] {
            db::Call c(proc);
            c.set("@R", code);
            rs = dm.conn().open(c);
        });
        return rs;
    };
    db::Recordset states;
    dm.Guard(QStringLiteral("TFormServerProp.FormShow"), [&] { states = dm.conn().query("SELECT * FROM Zakaz_PLACE"); });
    for (const char* c : {"ZakazPlaceBegin", "HourPayZakazPlace", "ZakazPlaceDateTaxiWait", "ZakazPlaceDateTaxiGo",
                          "ZembaAutoSendOrderState", "ZakazPlaceWEBReject"})
        setLookup(c, states, "ZPLACE", "PLACE_NAME");
    const db::Recordset exits = call("P_ZakazExit", 1);
    setLookup("ZakazExitTypeDef", exits, "UniKey", "ZakazExitName");
    setLookup("ZakazExitTypeWEBReject", exits, "UniKey", "ZakazExitName");
    setLookup("JSendSMSTimeToClientPattern", call("P_SMS_Pattern", 1), "UniKey", "Pattern");
    setLookup("WEBOrderStateWait", call("P_WEB", 5), "UniKey", "WEBStateName");
    setLookup("NationalCurrency", call("P_OtherServices", 5), "UniKey", "MeasureName");
    setLookup("DriverTaksaCashIn", call("P_CashIn", 5), "UNIKEY", "CashInName");
    setLookup("DriverTaksaCash", call("P_CashTypes", 1), "UNIKEY", "CashName");
    // Audio patterns come with the telephony's tables; an office without them has none.
    try {
        setLookup("JSendAudioTimeToClientPattern",
                  dm.conn().query("SELECT UniKey, PatternName FROM Audio_Patterns WHERE InOut=1"), "UniKey", "PatternName");
    } catch (const db::DbError&) {
    }
    LngMain->clear();
    if (dm.refOpen("QLng")) {
        const db::Recordset& l = dm.ref("QLng");
        for (std::size_t i = 0; i < l.recordCount(); ++i)
            LngMain->addItem(QString::fromStdString(l.row(i)[static_cast<std::size_t>(l.columnIndex("LngName"))].asText()),
                             QString::fromStdString(l.row(i)[static_cast<std::size_t>(l.columnIndex("LngKey"))].asText()));
    }

    auto tickList = [&](QListWidget* list, const db::Recordset& rs, const char* text, const char* tick,
                        std::vector<long long>& keys, std::vector<bool>* ticks) {
        list->clear();
        keys.clear();
        if (ticks) ticks->clear();
        for (std::size_t i = 0; i < rs.recordCount(); ++i) {
            const auto& row = rs.row(i);
            auto* item = new QListWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(rs.columnIndex(text))].asText()), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool on = row[static_cast<std::size_t>(rs.columnIndex(tick))].asBool();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            keys.push_back(row[static_cast<std::size_t>(rs.columnIndex("UniKey"))].asInt());
            if (ticks) ticks->push_back(on);
        }
    };
    tickList(Versions, call("P_DriverClientVersion", 1), "Version", "isEnabled", versionKeys_, &versionTicks_);
    tickList(ClientTypes, call("P_DriverClientType", 1), "ClientTypeName", "isEnabledDriver", typeKeys_, nullptr);
}

void TFormServerProp::applyRights() {
    TDM& dm = *DM();
    for (const auto& [page, key] : kPageRights) {
        const bool visible = dm.CheckRight(QString::fromLatin1(key), QStringLiteral("Visible"));
        const QString p = QString::fromUtf8(page);
        for (int i = 0; i < tabs()->count(); ++i) {
            const QString t = tabs()->tabText(i);
            if (t == p) tabs()->setTabVisible(i, visible);  // its sub-pages go with it
        }
    }
}

void TFormServerProp::FormShow() {
    TDM& dm = *DM();
    loadLists();
    dm.Guard(QStringLiteral("TFormServerProp.FormShow"), [&] { row_ = dm.conn().query("SELECT * FROM PROPERTIES"); });
    if (!row_.empty()) {
        row_.last();
        fillFrom(row_, row_.position());
        const QString lng = QString::fromStdString(row_.value("LngMain").asText());
        LngMain->setCurrentIndex(LngMain->findData(lng));
    }
    lngShown_ = LngMain->currentData().toString();
    shown_.clear();
    for (const ServerPropField& f : ServerPropFields())
        if (has(f.column)) shown_[f.column] = value(f.column);
    // Whatever is stored, the sub-pages and the queue group open enabled.
    for (int i = 0; i < tabs()->count(); ++i) tabs()->widget(i)->setEnabled(true);
    for (const auto& [page, sub] : subPages_) {
        for (int i = 0; i < sub->count(); ++i) sub->widget(i)->setEnabled(true);
        sub->setCurrentIndex(0);
    }
    for (const char* c : kQueueGroup)
        if (QWidget* w = control(c)) w->setEnabled(true);
    applyRights();
    tabs()->setCurrentIndex(0);
    cancelButton()->setFocus();
}

bool TFormServerProp::OKClick() {
    TDM& dm = *DM();
    // Only what the user changed is written: a column nobody touched keeps its value,
    // NULL included, so the drivers' server goes on reading its own default.
    std::vector<std::pair<std::string, db::Value>> changes;
    for (const ServerPropField& f : ServerPropFields()) {
        if (!has(f.column)) continue;
        db::Value v = value(f.column);
        if (v == shown_[f.column]) continue;
        if (f.kind == FieldKind::Lookup && v.isNull() && !f.emptyAllowed) {
            v = EmptyChoice(f.column);
            if (v.isNull()) {
                UiService().message(this, QStringLiteral("Ошибка"),
                                    QStringLiteral("Не выбрано значение: ") + QString::fromUtf8(f.caption).simplified(),
                                    Ui::Error, Ui::Ok);
                return false;
            }
        }
        if (f.kind == FieldKind::Text &&
            (std::string(f.column) == "PhoneInternationalPrefix" || std::string(f.column) == "PhoneFederalPrefix" ||
             std::string(f.column) == "VOVOREZS_UPDATE_URL" || std::string(f.column) == "VOvorezVersionStr"))
            v = db::Value(QString::fromStdString(v.asText()).trimmed().toStdString());
        if (f.kind == FieldKind::Check) v = db::Value(v.asBool() ? 1 : 0);
        changes.emplace_back(f.column, std::move(v));
    }
    if (LngMain->currentData().toString() != lngShown_)
        changes.emplace_back("LngMain", db::Value(LngMain->currentData().toString().toStdString()));

    db::Recordset fresh, names;
    const bool posted = dm.Guard(QStringLiteral("TFormServerProp.OKClick"), [&] {
        db::Transaction t(dm.conn());
        if (!changes.empty()) {
            std::string sql = "UPDATE PROPERTIES SET ";
            std::vector<db::Value> args;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                sql += (i ? ", " : "") + changes[i].first + " = ?";
                args.push_back(changes[i].second);
            }
            dm.conn().exec(sql, args);
        }
        t.commit();
        fresh = dm.conn().query("SELECT * FROM PROPERTIES");
        names = dm.conn().query(
            "SELECT PP.GlobalRegionName, PP.GlobalZoneName, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
            "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency");
    });
    // A row that was not written leaves this workplace's settings, the ini file and the
    // lists as they were.
    if (!posted) return false;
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
    sys::IniFile(iniPath_.toStdString()).WriteInt("MAIN", "AuthType", Server().AuthType);
    dm.Guard(QStringLiteral("TFormServerProp.OKClick"), [&] {
        for (int i = 0; i < Versions->count() && i < static_cast<int>(versionKeys_.size()); ++i) {
            const bool on = Versions->item(i)->checkState() == Qt::Checked;
            if (on == versionTicks_[static_cast<std::size_t>(i)]) continue;
            db::Call c("P_DriverClientVersion");
            c.set("@R", 2).set("@isEnabled", on).set("@UniKey", versionKeys_[static_cast<std::size_t>(i)]);
            dm.conn().execute(c);
        }
        for (int i = 0; i < ClientTypes->count() && i < static_cast<int>(typeKeys_.size()); ++i) {
            db::Call c("P_DriverClientType");
            c.set("@R", 2).set("@isEnabledDriver", ClientTypes->item(i)->checkState() == Qt::Checked);
            c.set("@UniKey", typeKeys_[static_cast<std::size_t>(i)]);
            dm.conn().execute(c);
        }
    });
    return true;
}

}  // namespace dorvik::desktop
