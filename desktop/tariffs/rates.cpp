// Client tariffs: the list, the editor and the driver tariffs made from a tariff.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <map>

#include "database/procedures/codes/P_GPX.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_TAKSA.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_layout.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Lists the client tariffs, edits them and carries a tariff over to the drivers. RateFields()
// describes the editor's fields; the constructor of TFormAddRate spreads them over the pages,
// rearranges some rows and adds the sub-lists. LoadRate() loads the lookups' choices and the
// sub-lists, stored values are filled in after it, and SaveRate() writes them. Since the sub-lists
// write at once and need a tariff key, NewRate() edits a temporary row and removes it if the card
// is given up. The constants here are both the tabs' captions and the keys for page() and form().
const QString kGeneral = QStringLiteral("Общие"), kCard = QStringLiteral("Карточка заказа"),
              kDrivers = QStringLiteral("Тариф водителей"), kGps = QStringLiteral("GPS таксометр"),
              kServices = QStringLiteral("Доп. услуги"), kEnd = QStringLiteral("Завершение"),
              kOther = QStringLiteral("Разное"), kWeb = QStringLiteral("WEB");

// The columns of a tariff in the order the editor passes them, with what a new tariff shows.
std::vector<CardField> RateFields() {
    using K = FieldKind;
    using V = db::Value;
    // The texts carry no keys, so only their order ties a choice to its number. A text inserted in
    // the middle would shift the meaning of the numbers already stored for those after it.
    const QStringList hourPay{
        QStringLiteral("суммировать все включенные части расчета"),
        QStringLiteral("выбрать максимум из почасовой и километража"),
        QStringLiteral("считать по настройке \"Максимальный километраж (при его превышении\""),
        QStringLiteral("за 1й час - минимальная оплата, за послед. - час+км")};
    // Order matters here just as for the list above: the number stored for a tariff has no other
    // link to its text.
    const QStringList rounding{QStringLiteral("не округлять"),
                               QStringLiteral("0 (до целых)"),
                               QStringLiteral("5 (до кратного 5)"),
                               QStringLiteral("10 (до кратного 10)"),
                               QStringLiteral("100 (до кратного 100)"),
                               QStringLiteral("50 (до кратного 50)"),
                               QStringLiteral("Пользовательское значение")};
    // The fourth value of a field is its page; RateName and isEnabled have none and stand outside
    // the tabs. The names are used again elsewhere: the constructor finds controls by them,
    // UpdateRate() fills them from the list's recordset, and SetRateParams() reaches two of them
    // as call parameters. A renamed field has to be followed through all of these. The fields
    // given no default are lookups.
    return {
        {"RateName", K::Text, QStringLiteral("Название тарифа:"), "", V(""), 32},
        {"isEnabled", K::Check, QStringLiteral("действующий тариф"), "", V(false)},
        {"ZAKAZ_TYPE", K::Lookup, QStringLiteral("Тип транспортного средства:"), kCard},
        {"TimeBegin", K::Time, QStringLiteral("С"), kGeneral, V(TimeOfDay(0, 0))},
        {"TimeEnd", K::Time, QStringLiteral("ПО"), kGeneral, V(TimeOfDay(0, 0))},
        {"TimeEnabled", K::Check, QStringLiteral("автоматически устанавливать этот тариф в заказе в период:"),
         kGeneral, V(false)},
        {"base_price", K::Number, QStringLiteral("Множитель для расчета стоимости по ценовым зонам:"),
         kGeneral, V(1.0)},
        {"HourPrice", K::Money, QStringLiteral("Стоимость часа при почасовой оплате:"), kGeneral, V(200)},
        {"MinHourPrice", K::Money, QStringLiteral("Минимальная стоимость заказа при час/км оплате"), kGeneral,
         V(6)},
        {"OneKmHourPrice", K::Money, QStringLiteral("Стоимость 1 километра"), kGeneral, V(6)},
        {"ZaezdPrice", K::Money, QStringLiteral("Стоимость заезда в маршруте"), kGeneral, V(25)},
        {"BigZaezdPrice", K::Money, QStringLiteral("Стоимость большого заезда в маршруте"), kGeneral, V(50)},
        {"MaxKm", K::Whole, QStringLiteral("Максимальный километраж (при его превышении"), kGeneral, V(0)},
        {"DefaultPrice", K::Money,
         QStringLiteral(
             "Цена заказа по умолчанию, будет подставляться в карточку нового заказа (0-отключить)"),
         kGeneral, V(0)},
        {"MaxDiscountPercent", K::Whole,
         QStringLiteral(
             "Максимальный процент, на который можно сделать скидку клиенту в заказе (0 - отключить):"),
         kGeneral, V(0)},
        {"KmIncluded", K::Number,
         QStringLiteral("Количество километров, включенных в минимальную стоимость/посадку"), kGeneral,
         V(0.0)},
        {"isCreateComplexTrackAuto", K::Check,
         QStringLiteral("создавать сложный маршрут автоматически при сохранении карточки заказа"), kCard,
         V(false)},
        {"hourpayDef", K::Check, QStringLiteral("почасовая оплата"), kCard, V(false)},
        {"isKmEnabledDef", K::Check, QStringLiteral("оплата за километраж"), kCard, V(false)},
        {"isComplexEnabled", K::Check, QStringLiteral("суммировать со сложным маршрутом"), kCard, V(false)},
        {"isClearing", K::Check, QStringLiteral("безналичный расчет"), kCard, V(false)},
        {"HourPayType", K::Index, QStringLiteral("Варианты расчета почасового/покилометражного заказа"),
         kCard, V(1), 0, hourPay},
        {"isAddMinPrice", K::Check, QStringLiteral("суммировать с минимальной стоимостью заказа"), kCard,
         V(false)},
        {"isDiscountZeroPrice", K::Check, QStringLiteral("разрешать вводить скидку при 0 цене заказа"), kCard,
         V(false)},
        {"taxi_taksa", K::Money, QStringLiteral("Фиксированный сбор в валюте"), kDrivers, V(0)},
        {"TaksaType", K::Lookup, QStringLiteral("Тип тарифа водителя:"), kDrivers},
        {"taxi_calc", K::Money, QStringLiteral("Значение X"), kDrivers, V(0)},
        {"taxi_percent", K::Number, QStringLiteral("Процент с заказа"), kDrivers, V(0.0)},
        {"isAutoStartGPS", K::Check,
         QStringLiteral("автоматически запускать GPS таксометр при наличии GPS модуля у водителя"), kGps,
         V(false)},
        {"GPSLimitSpeedTo", K::Number,
         QStringLiteral("Переходить на почасовую оплату, если средняя скорость менее"), kGps, V(10.0)},
        {"GPSLimitTimeTo", K::Whole, QStringLiteral("в течение (сек)"), kGps, V(60)},
        {"GPSLimitSpeedFrom", K::Number,
         QStringLiteral("Переходить на оплату за км, если средняя скорость более"), kGps, V(11.0)},
        {"GPSLimitTimeFrom", K::Whole, QStringLiteral("в течение (сек) "), kGps, V(60)},
        {"StopPrice", K::Money,
         QStringLiteral("Цена простоя за минуту: (вкл/выкл. вручную водителем (0-выкл))"), kGps, V(0)},
        {"GPSNoSatTime", K::Whole,
         QStringLiteral("При потере связи со спутниками более (минут), переходить на почасовую оплату"), kGps,
         V(10)},
        {"TIMETOCLIENT", K::Whole,
         QStringLiteral("Время подачи транспортного средства до клиента в минутах:"), kCard, V(0)},
        {"PriceRoundType", K::Index, QStringLiteral("Округление цены заказа:"), kCard, V(-1), 0, rounding},
        {"TaximeterStartZakazPlaceBegin", K::Lookup, QStringLiteral("при изменении статуса заказа на:"),
         kGps},
        {"base_sum_add", K::Money,
         QStringLiteral("Сумма в валюте, добавляемая к стоимости по ценовым зонам:"), kGeneral, V(0)},
        {"PriceLanding", K::Money,
         QStringLiteral("Цена посадки: (автоматически суммируется с итоговой суммой)"), kGps, V(10)},
        {"isTaximeter", K::Check,
         QStringLiteral("таксометр доступен для использования в этом заказе водителем"), kCard, V(false)},
        {"isCheckGPSExists", K::Check,
         QStringLiteral(
             "раздавать заказ только водителям, имеющим таксометр и GPS/ГЛОНАС модуль (т.е. координаты)"),
         kGps, V(true)},
        {"JMinPrice", K::Number,
         QStringLiteral("Минимальная цена заказа (для контроля ручного ввода водителем):"), kGeneral, V(0.0)},
        {"OrderPlaceEnterKmBegin", K::Lookup, QStringLiteral("Запрашивать начальные показания одометра"),
         kOther},
        {"isShowClientCard", K::Check,
         QStringLiteral(
             "отображать информацию о карте пассажира в текущем заказе в мобильном приложении водителя"),
         kOther, V(true)},
        {"isShowDiscount", K::Check,
         QStringLiteral("отображать информацию о скидке в текущем заказе в мобильном приложении водителя"),
         kOther, V(true)},
        {"isPredvWaitConfirm", K::Check,
         QStringLiteral("ожидать подтверждение водителем начала исполнения предварительного заказа"), kOther,
         V(true)},
        {"isPredvTimerSetActive", K::Check,
         QStringLiteral("разрешить водителю делать активным предварительный заказ до срабатывания таймера"),
         kOther, V(false)},
        {"PredvWaitConfirm", K::Whole, QStringLiteral("время ожидания с момента срабатывания таймера (сек)"),
         kOther, V(60)},
        {"isTaximeterStartGPXCalcType", K::Lookup,
         QStringLiteral("тип тарификации при запуске (при смене статуса заказа):"), kGps},
        {"RecalcInterCity", K::Check,
         QStringLiteral("при переходе на межгород пересчитать город по тарифу межгорода"), kGps, V(false)},
        {"PriceRoundMethod",
         K::Index,
         QStringLiteral("Метод округления:"),
         kCard,
         V(0),
         0,
         {QStringLiteral("математический"), QStringLiteral("в большую сторону")}},
        {"isDisableTaximeterByPrice", K::Check,
         QStringLiteral("отключать таксометр при сохранении нового заказа, если предварительно рассчитанная "
                        "цена больше 0"),
         kCard, V(false)},
        {"isEnterClientCard", K::Check,
         QStringLiteral("разрешить ввод карты клиента в текущий заказ водителем в мобильном приложении"),
         kOther, V(false)},
        {"isClearingShowPrice", K::Check,
         QStringLiteral("отображать цену у водителя в мобильном приложении для безналичных заказов"), kOther,
         V(true)},
        {"isSetGeoTo", K::Check, QStringLiteral("установить зону Куда автоматически"), kCard, V(true)},
        {"isWEB", K::Check, QStringLiteral("доступен для выбора с сайта или мобильного приложения"), kWeb,
         V(true)},
        {"RateNameWEB", K::Text, QStringLiteral("Название тарифа для отображения клиентам:"), kWeb, V(""),
         32},
        {"RateWEBComments", K::Memo,
         QStringLiteral("Описание тарифа для клиентов (можно использовать html теги):"), kWeb, V("")},
        {"PriceRoundValue", K::Whole, QStringLiteral("Пользовательское значение:"), kCard, V(0)},
        {"MinutesIncluded", K::Whole, QStringLiteral("Количество минут, включенных в минимальную стоимость"),
         kGeneral, V(0)},
        {"ClientRadiusTaximeterStart", K::Whole,
         QStringLiteral("разрешать смену статуса только при попадании в радиус (метров, 0-выкл)"), kGps,
         V(0)},
    };
}

db::Recordset Open(db::Call c) {
    return DbLink().conn().open(c);
}

// The editor's values as the save call passes them; quotes never reach the passengers' texts.
void SetRateParams(const TFormAddRate& f, db::Call& call) {
    // bind() comes first, because the loop reads the two texts back from the call and replaces
    // them there. The form keeps what the user typed.
    f.bind(call);
    for (const char* n : {"@RateNameWEB", "@RateWEBComments"}) {
        // Only the double quote is removed, and all of them are: Такси "Эконом" is passed as Такси
        // Эконом. Single quotes and html tags stay.
        QString t = QString::fromStdString(call.get(n).asText());
        t.remove(QLatin1Char('"'));
        call.set(n, db::Value(t.toStdString()));
    }
}

// Serves as onAccept for both the new and the changed tariff. rateKey must have been set by
// LoadRate(); a new tariff already has the key of its temporary row, so one Save code is enough
// for both.
bool SaveRate(TFormAddRate& f) {
    db::Call c("P_Rates");
    c.set("@R", proc::P_Rates::Save).set("@UniKey", f.rateKey);
    SetRateParams(f, c);
    DbLink().conn().execute(c);
    // Reopened after the write, so that the shared reference list of tariffs picks up the new
    // values; before it, the old rows would be read again.
    Refs().reopenRef("P_Rates");
    return true;
}

// Turns a card page into two inner pages: the page's form goes to the inner page `formPage`
// (0 or 1). Returns the two inner pages' layouts; the page's form stays reachable only through
// its widgets from then on.
std::pair<QVBoxLayout*, QVBoxLayout*> SplitIntoSubPages(QWidget* outer, const QString& first,
                                                        const QString& second, int formPage) {
    // The page's layout must be a vertical box whose first item is the form; whatever follows the
    // form stays on the outer page, below the inner tabs.
    auto* v = qobject_cast<QVBoxLayout*>(outer->layout());
    QLayout* fields = v->takeAt(0)->layout();
    // A layout can be added to another one only while it has no parent, so the form is detached
    // fully before it goes to its new page.
    fields->setParent(nullptr);
    auto* inner = new QTabWidget(outer);
    QVBoxLayout* sub[2];
    int i = 0;
    for (const QString& caption : {first, second}) {
        // The caption doubles as the object name, which lets the inner page be found by it later.
        auto* w = new QWidget(inner);
        w->setObjectName(caption);
        sub[i++] = new QVBoxLayout(w);
        inner->addTab(w, caption);
    }
    // Adding the form also gives its widgets the inner page as their parent. The stretch below
    // keeps the rows at the top; the other inner page stays empty, with no stretch, for the caller
    // to fill.
    sub[formPage]->addLayout(fields);
    sub[formPage]->addStretch();
    // The inner tabs take the place the form had, at index 0, and the free height goes to them.
    v->insertWidget(0, inner, 1);
    return {sub[0], sub[1]};
}

// Moves the form row of `field` (its caption too) to the end of `to`.
void MoveRow(QWidget* field, QFormLayout* to) {
    // The form is looked for among the layouts under the field's parent, because after
    // SplitIntoSubPages() form() no longer leads to it.
    QFormLayout* from = nullptr;
    for (QFormLayout* f : field->parentWidget()->findChildren<QFormLayout*>()) {
        // getWidgetPosition() gives row -1 when the widget is not in that layout, so the first
        // form with a row of 0 or more is the one that holds the field.
        int row = -1;
        QFormLayout::ItemRole role;
        f->getWidgetPosition(field, &row, &role);
        if (row >= 0) {
            from = f;
            break;
        }
    }
    Q_ASSERT(from);
    // TakeRow() hands back the caption, if there is one, so it can go along to the new form. A
    // field without a caption is added across both columns.
    if (QWidget* label = TakeRow(from, field))
        to->addRow(label, field);
    else
        to->addRow(field);
}

// Takes the rows of `from` and `to` out of `form` and sets them, captions and all, side by
// side in a group box on the row after `after`'s.
QGroupBox* PeriodBox(QFormLayout* form, QWidget* from, QWidget* to, QWidget* after) {
    auto* box = new QGroupBox(after->parentWidget());
    auto* h = new QHBoxLayout(box);
    // Each field is preceded by its own caption, so the box reads as one line: from, time, to,
    // time.
    for (QWidget* field : {from, to}) {
        if (QWidget* label = TakeRow(form, field))
            h->addWidget(label);
        h->addWidget(field);
    }
    h->addStretch();
    // The position is asked for only after the two rows are gone, since taking them moves the rows
    // below up. With TimeBegin, TimeEnd and TimeEnabled in rows 0, 1 and 2, TimeEnabled ends up in
    // row 0 and the box goes to row 1.
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(after, &row, &role);
    Q_ASSERT(row >= 0);
    form->insertRow(row + 1, box);
    return box;
}

}  // namespace

// ---- the editor ----

TFormAddRate::TFormAddRate(QWidget* parent) : FieldCard(QStringLiteral("Новый тариф"), parent) {
    setObjectName(QStringLiteral("FormAddRate"));
    // Asking for the pages up front fixes the order of the tabs. The first field with a page
    // belongs to the order card, so that tab would otherwise come before the general one; the
    // services and completion pages have no fields at all and receive only sub-lists.
    for (const QString& p : {kGeneral, kCard, kDrivers, kGps, kServices, kEnd, kOther, kWeb}) page(p);
    addFields(RateFields());
    CurrencyBeside(*this, "taxi_taksa");
    // Inserted after addFields(), so that it lands above the fields already there. Work that needs
    // form() for the drivers' or the taximeter page has to stay before the split into inner pages
    // further down.
    form(kDrivers)->insertRow(
        0, new QLabel(QStringLiteral("Укажите параметры индивидуального тарифа, который будет "
                                     "использоваться для:"),
                      page(kDrivers)));
    // Left empty here; ShowTaksaType() writes the comment of the chosen type into it.
    taksaComment = new QLabel(page(kDrivers));
    taksaComment->setWordWrap(true);
    form(kDrivers)->addRow(taksaComment);
    if (auto* c = qobject_cast<QComboBox*>(control("TaksaType")))
        connect(c, &QComboBox::currentIndexChanged, this, [this] { ShowTaksaType(); });
    // The order type is picked from its list; clearing it stores 0.
    auto* pick = new QPushButton(QStringLiteral("..."), page(kCard));
    auto* clear = new QPushButton(QStringLiteral("X"), page(kCard));
    pick->setObjectName(QStringLiteral("PickTransportType"));
    clear->setObjectName(QStringLiteral("ClearTransportType"));
    ButtonsBeside(form(kCard), control("ZAKAZ_TYPE"), {pick, clear});
    // The caption of TimeEnabled ends by announcing a period, so the box with the two times is put
    // right below it.
    PeriodBox(form(kGeneral), control("TimeBegin"), control("TimeEnd"), control("TimeEnabled"))
        ->setObjectName(QStringLiteral("Period"));
    connect(pick, &QPushButton::clicked, this, [this] {
        // The picker takes a plain number, so a tariff without a type passes 0.
        const db::Value cur = value("ZAKAZ_TYPE");
        setValue("ZAKAZ_TYPE", db::Value(PickTransportType(cur.isNull() ? 0 : cur.asInt32())));
    });
    connect(clear, &QPushButton::clicked, this, [this] { setValue("ZAKAZ_TYPE", db::Value(0)); });
    // The two order-state choices are emptied by their own buttons (no state: NULL).
    for (const auto& [column, page] :
         {std::pair{"TaximeterStartZakazPlaceBegin", kGps}, std::pair{"OrderPlaceEnterKmBegin", kOther}}) {
        // The loop variable hides the method of the same name, hence this->.
        auto* empty = new QPushButton(QStringLiteral("X"), this->page(page));
        empty->setObjectName(QStringLiteral("Clear") + QLatin1String(column));
        ButtonsBeside(form(page), control(column), {empty});
        // The lambda gets its own string, because the click comes long after column has gone out
        // of scope.
        connect(empty, &QPushButton::clicked, this,
                [this, name = std::string(column)] { setValue(name, db::Value()); });
    }

    // "Тариф водителей" and "GPS таксометр" hold two pages each. The driver tariff's own fields
    // are "Специальный", its extra charges "Дополнительный"; the taximeter's special prices and
    // price rows are "Тарифы", the rest "Основные".
    QVBoxLayout* extraCharges =
        SplitIntoSubPages(page(kDrivers), QStringLiteral("Дополнительный"), QStringLiteral("Специальный"), 1)
            .first;
    // Here the existing fields go to the first inner page and the second is left for prices; for
    // the drivers' page above it is the other way round. That is why one call keeps .first and the
    // other .second.
    QVBoxLayout* taximeterPrices =
        SplitIntoSubPages(page(kGps), QStringLiteral("Основные"), QStringLiteral("Тарифы"), 0).second;
    {
        auto* prices = new QFormLayout;
        // The new form is put into the page's layout before it receives rows, so the widgets moved
        // into it get the right inner page as their parent.
        taximeterPrices->insertLayout(0, prices);
        // These three were created on the taximeter page with the rest and are moved here one by
        // one, in the order they are to appear. It has to happen after the split, which makes the
        // target page.
        for (const char* name : {"StopPrice", "PriceLanding", "RecalcInterCity"})
            MoveRow(control(name), prices);
    }
    // On these two pages the sub-lists go into an inner page; a page not found here takes them
    // directly in its own layout.
    const std::map<QString, QVBoxLayout*> hosts{{kDrivers, extraCharges}, {kGps, taximeterPrices}};

    // One sub-list with the page it stands on; an empty note means no text is shown above it.
    struct Tab {
        RateSubList kind;
        QString page, note;
    };
    // The order counts where two lists share a page: the services for new orders come above the
    // services for drivers.
    const std::vector<Tab> tabs{
        {RateSubList::AutoServices, kServices,
         QStringLiteral("Дополнительные услуги, которые автоматически будут добавляться в новый заказ при "
                        "его сохранении")},
        {RateSubList::DriverServices, kServices,
         QStringLiteral(
             "Дополнительные услуги, которые водитель сможет самостоятельно добавить в активный заказ.")},
        {RateSubList::ExitTypes, kEnd,
         QStringLiteral("Виды неудачного заверешения заказа, которые водители могут выбирать самостоятельно "
                        "при установке "
                        "статуса \"Отказ клиента\"")},
        {RateSubList::TaximeterRows, kGps, QString()},
        {RateSubList::DriverCharges, kDrivers,
         QStringLiteral(
             "Предназначен для дополнительного списания денег с баланса водителя\nпосле каждого успешно "
             "выполненного заказа с таким тарифом.\nНе является основным тарифом для водителей! Безнал и "
             "скидки не компенсирует!\nИспользуется только для индивидуальных тарифов водителей.")},
    };
    for (const Tab& t : tabs) {
        auto* f = new TFrameRateSubList(t.kind, page(t.page));
        // What a sub-list has written stays in the database whatever happens to the card, so after
        // the first such change Cancel is no longer offered.
        f->onDirectChange = [this] { cancelButton()->setEnabled(false); };
        const auto host = hosts.find(t.page);
        auto* v = host != hosts.end() ? host->second : qobject_cast<QVBoxLayout*>(page(t.page)->layout());
        // An inner page is simply appended to, while on an ordinary page the last item of the
        // layout has to stay last. With two items there, the note goes to index 1, the list to 2,
        // and the former last item ends at 3.
        const int at = host != hosts.end() ? v->count() : v->count() - 1;
        if (!t.note.isEmpty())
            v->insertWidget(at, new QLabel(t.note, page(t.page)));
        // The index is worked out again because the note, if there was one, has lengthened the
        // layout. The stretch factor lets the lists share the free height.
        v->insertWidget(host != hosts.end() ? v->count() : v->count() - 1, f, 1);
        // Kept so that LoadRate() can hand the tariff key to each list.
        subLists.push_back(f);
    }
    // A tariff needs a name, and the taximeter excludes both hourly and per-kilometre payment:
    // isTaximeter with isKmEnabledDef alone is already refused, while hourly and kilometre payment
    // together pass as long as the taximeter is off.
    checks = {
        [this] {
            return value("RateName").asText().empty() ? QStringLiteral("Не введено название тарифа!")
                                                      : QString();
        },
        [this] {
            return value("isTaximeter").asBool() &&
                           (value("hourpayDef").asBool() || value("isKmEnabledDef").asBool())
                       ? QStringLiteral("Таксометр не совместим с почасовой оплатой и оплатой за км!")
                       : QString();
        },
    };
    resize(900, 700);
}

// Prepares the card for a tariff key but does not fill in the tariff's own fields; the caller does
// that afterwards, when the lookups have their choices. rateKey is what SaveRate() writes to, so
// this must run before the card can be accepted.
void TFormAddRate::LoadRate(long long key) {
    rateKey = key;
    setWindowTitle(key ? QStringLiteral("Изменение тарифа") : QStringLiteral("Новый тариф"));
    // Each list stores the key and reloads at once, so its rows are ready when the card opens.
    for (TFrameRateSubList* f : subLists) f->SetRate(key);
    setLookup("ZAKAZ_TYPE", Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");
    // One reading of the order states serves both state lookups.
    db::Recordset places = DbLink().conn().query("SELECT * FROM Zakaz_PLACE;");
    setLookup("TaximeterStartZakazPlaceBegin", places, "ZPLACE", "PLACE_NAME");
    setLookup("OrderPlaceEnterKmBegin", places, "ZPLACE", "PLACE_NAME");
    setLookup("isTaximeterStartGPXCalcType", Open(db::Call("P_GPX").set("@R", proc::P_GPX::TariffCalcTypes)),
              "UniKey", "GPXCalcTypeName");
    // Kept in the form because ShowTaksaType() takes the comments from it. It is filled before
    // setLookup(), since a change of the selection calls that method.
    taksaTypes = Open(db::Call("P_TAKSA").set("@R", proc::P_TAKSA::Types));
    setLookup("TaksaType", taksaTypes, "UniKey", "TaksaName");
}

// Shows the fields the chosen driver tariff type uses. Types 0 and 1 show the percent and the
// fixed charge, 1 also the value X; types 2 to 4 show the fixed charge alone. With no type (-1) or
// one above 4 the three fields are hidden and the comment is emptied.
void TFormAddRate::ShowTaksaType() {
    const db::Value t = value("TaksaType");
    const int type = t.isNull() ? -1 : t.asInt32();
    const bool percent = type == 0 || type == 1, fixed = type >= 0 && type <= 4, x = type == 1;
    for (const auto& [name, shown] :
         {std::pair{"taxi_percent", percent}, std::pair{"taxi_taksa", fixed}, std::pair{"taxi_calc", x}}) {
        QWidget* w = control(name);
        w->setVisible(shown);
        // form() no longer leads to these rows after the split, so the forms under the page are
        // searched. labelForField() gives null in a form that doesn't hold the field, and that
        // form is skipped.
        for (QFormLayout* f : page(kDrivers)->findChildren<QFormLayout*>())
            if (QWidget* label = f->labelForField(w))
                label->setVisible(shown);
    }
    QString comment;
    if (fixed)
        for (std::size_t r = 0; r < taksaTypes.recordCount(); ++r)
            if (taksaTypes.row(r)[static_cast<std::size_t>(taksaTypes.columnIndex("UniKey"))].asInt() == type)
                comment = QString::fromStdString(
                    taksaTypes.row(r)[static_cast<std::size_t>(taksaTypes.columnIndex("Comment"))].asText());
    taksaComment->setText(comment);
}

// ---- the list ----

TFrameRates::TFrameRates(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameRates"));
    logName = QStringLiteral("TFrameRates");
    procedure = "P_Rates";
    listCode = proc::P_Rates::List;
    deleteCode = proc::P_Rates::Delete;
    // The rrr prefix is an alias inside the list query; the isEnabled condition set below relies
    // on the same alias.
    defaultOrder = QStringLiteral(" ORDER BY rrr.isEnabled");
    std::vector<GridColumn> cols{{"IsEnabled", QStringLiteral("-"), 16},
                                 {"RateName", QStringLiteral("Название тарифа"), 150},
                                 {"DefaultPrice", QStringLiteral("Цена по умолчанию"), 110},
                                 {"TimeBeginStr", QStringLiteral("Время начала"), 80},
                                 {"TimeEndStr", QStringLiteral("Время оконч"), 80},
                                 {"HourPrice", QStringLiteral("Цена часа"), 80},
                                 {"OneKmHourPrice", QStringLiteral("Цена за км"), 80}};
    // The columns below are picked out by position, so inserting one into the list above means
    // adjusting these indexes.
    cols[0].picture = FlagPicture(25, 13);
    cols[0].titleColor = QColor(0x60, 0xB7, 0x00);
    cols[4].color = QColor(0xD5, 0xFF, 0xAE);
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // The toggle goes first on the bar.
    QAction* refresh = action(QStringLiteral("Refresh"));
    QAction* toggle =
        addAction(QStringLiteral("isEnabled"), QStringLiteral("Действующие"), QString(), false, [this] {
            // The caption names what is shown now, not what a click would bring. The condition has
            // to be changed before Refresh(), which loads the rows with it; an empty condition
            // lets disabled tariffs in as well.
            onlyCurrent = !onlyCurrent;
            action(QStringLiteral("isEnabled"))
                ->setText(onlyCurrent ? QStringLiteral("Действующие") : QStringLiteral("Все"));
            fixedConditions = onlyCurrent ? QStringLiteral(" AND rrr.isEnabled=1") : QString();
            Refresh();
        });
    // addAction() has put the button at the end of the bar, so it is taken out and inserted before
    // Refresh.
    toolBar->removeAction(toggle);
    toolBar->insertAction(refresh, toggle);
    // A braced list is evaluated from left to right, so the actions are created in the order
    // written. Each is then inserted right before Refresh, which gives the toggle, New, Update,
    // Del, Refresh.
    for (QAction* a : {addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("RatesNew"),
                                 true, [this] { NewRate(); }),
                       addAction(QStringLiteral("Update"), QStringLiteral("Изменить"),
                                 QStringLiteral("RatesUpdate"), true, [this] { UpdateRate(); }),
                       addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("RatesDel"),
                                 true, [this] { deleteCurrent(); })}) {
        toolBar->removeAction(a);
        toolBar->insertAction(refresh, a);
    }
    // The driver actions are added last and stay behind Refresh, apart from the ones that edit the
    // list itself.
    toolBar->addSeparator();
    addAction(QStringLiteral("SetToDrivers"), QStringLiteral("Установить водителям"),
              QStringLiteral("RatesSetToDrivers"), true, [this] { SetToDrivers(); });
    addAction(QStringLiteral("ChangeDrivers"), QStringLiteral("Изменить водителям"),
              QStringLiteral("RateChangeDriver"), true, [this] { ChangeDrivers(); });
    // Goes by the state of the Update button, so a double click cannot open the editor when the
    // button is disabled.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            UpdateRate();
    });
}

// Starts the list on enabled tariffs, for one taxi service or, with 0, without that filter. The
// flag, the caption and the condition are set together so that the toggle starts in step with the
// rows. readOnly has to be set before this call, as the driver buttons depend on it.
void TFrameRates::InitFrame(long long key, std::int32_t service) {
    taxiService = service;
    onlyCurrent = true;
    action(QStringLiteral("isEnabled"))->setText(QStringLiteral("Действующие"));
    fixedConditions = QStringLiteral(" AND rrr.isEnabled=1");
    // The service is read when the rows are loaded, and the parameter is left out altogether for
    // 0.
    filterParams = [this](db::Call& c) {
        if (taxiService)
            c.set("@LPSrc", taxiService);
    };
    applyRights();
    // The driver actions are not offered in a picker at all.
    for (const char* n : {"SetToDrivers", "ChangeDrivers"})
        if (readOnly)
            action(QString::fromLatin1(n))->setVisible(false);
    Refresh();
    // Comes after Refresh(), because the row can be found only among loaded rows; key 0 asks for
    // no particular row.
    if (key)
        locate(key);
}

// Gives createForCard() three steps: make a temporary tariff, edit it, and delete it again. The
// row has to exist before the card opens, since the sub-lists link their rows to its key.
void TFrameRates::NewRate() {
    createForCard(
        [] {
            // The temporary tariff is created disabled, so a list limited to enabled tariffs does
            // not show it while the card is open. A missing key comes back as 0.
            db::Call c("P_Rates");
            c.set("@R", proc::P_Rates::CreateNew)
                .set("@RateName", "temporary")
                .set("@isEnabled", false)
                .out("@UniKey");
            DbLink().conn().execute(c);
            return c.get("@UniKey").isNull() ? 0LL : c.get("@UniKey").asInt();
        },
        [this](long long key) {
            TFormAddRate f(this);
            f.setDefaults();
            f.LoadRate(key);
            // Set after LoadRate(), which gives this lookup its choices.
            f.setValue("isTaximeterStartGPXCalcType", db::Value(3));
            // Saving overwrites the temporary name and the disabled state with what the card
            // holds.
            f.onAccept = [&f] { return SaveRate(f); };
            return UiService().exec(f) == QDialog::Accepted;
        },
        // The temporary row goes, and everything its sub-lists wrote with it.
        [](long long key) {
            db::Call d("P_Rates");
            d.set("@R", proc::P_Rates::Delete).set("@UniKey", key).out("@SelectOrder");
            DbLink().conn().execute(d);
        });
}

// Edits the current tariff, and when it is saved as not enabled also offers to close it at the
// drivers. The values come from the list's recordset, so the list has to deliver the editor's
// columns, not only the ones it shows.
void TFrameRates::UpdateRate() {
    if (model->recordset().empty())
        return;
    const long long key = currentKey();
    const std::size_t row = static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row()));
    TFormAddRate f(this);
    // The order counts: LoadRate() loads the choices, fillFrom() then selects among them.
    f.LoadRate(key);
    f.fillFrom(model->recordset(), row);
    // Called outright because the combo box signals only a change. If filling leaves its selection
    // as it was, for instance with no type stored, the fields would otherwise keep the visibility
    // they had.
    f.ShowTaksaType();
    f.onAccept = [&f] { return SaveRate(f); };
    if (UiService().exec(f) != QDialog::Accepted)
        return;
    Refresh();
    // Uses the key taken before the card, since after the reload another row may be current; a
    // tariff just disabled is no longer among the rows when only enabled ones are shown.
    locate(key);
    // Looks only at the value just saved, so the question also comes for a tariff that was
    // disabled before.
    if (f.value("isEnabled").asBool())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Закрыть данный тариф у всех водителей текущим моментом?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // A separate call after the save: answering No leaves the tariff saved and the drivers as they
    // are. The message prints what @UniKey holds after the call.
    db::Call c("P_Rates");
    c.set("@R", proc::P_Rates::CloseAtDrivers).set("@UniKey", key);
    DbLink().conn().execute(c);
    UiService().message(this, QStringLiteral("ДОРВИК"),
                        QStringLiteral("Тариф был закрыт ") + QString::number(c.get("@UniKey").asInt()),
                        Ui::Info, Ui::Ok);
}

// Asks before acting, because the change reaches many drivers at once. The tariff's own row is not
// edited, so the list isn't reloaded; the number in the message is read from @UniKey after the
// call.
void TFrameRates::SetToDrivers() {
    if (model->recordset().empty())
        return;
    if (UiService().message(
            this, QStringLiteral("ДОРВИК"),
            QStringLiteral("Данный тариф будет создан у всех работающих водителей,\r\nесли он у них "
                           "отсутствует или не действует.\r\nХотите продолжить?"),
            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_Rates");
    c.set("@R", proc::P_Rates::SetToDrivers).set("@UniKey", currentKey());
    DbLink().conn().execute(c);
    UiService().message(this, QStringLiteral("ДОРВИК"),
                        QStringLiteral("Тариф был добавлен ") + QString::number(c.get("@UniKey").asInt()),
                        Ui::Info, Ui::Ok);
}

// Hands the current tariff's key and name to a separate dialog, which does the rest. Its result
// isn't looked at and the list isn't reloaded.
void TFrameRates::ChangeDrivers() {
    if (model->recordset().empty())
        return;
    TFormRateChangeDriver f(this);
    f.LoadRate(currentKey(), QString::fromStdString(currentValue("RateName").asText()));
    UiService().exec(f);
}

}  // namespace dorvik::desktop
