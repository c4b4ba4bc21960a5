// Order (transport) types: the list, the editor with its analogs and tariff groups, and
// the distribution circles with their extra types.
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_DriverTaksaGroupLink.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/codes/P_Zemba.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// These captions double as the keys by which page() finds a tab, so fields, frames and the
// constructor must use the same constants. Changing the text here changes it in all those places
// at once.
const QString kGeneral = QStringLiteral("Общие"), kCircles = QStringLiteral("Распределение заказов (Java)"),
              kAnalogs = QStringLiteral("Аналоги"), kFines = QStringLiteral("Штрафы"),
              kKerb = QStringLiteral("С бордюра"), kTariffs = QStringLiteral("Тарифы"),
              kTheme = QStringLiteral("Тема"), kPhoto = QStringLiteral("Фото");

const QString kDeleteQuestion = QStringLiteral("Вы действительно хотите удалить?");

// Shared yes/no question before a removal. Anything other than Yes, closing the box included,
// comes back as false and the callers then do nothing.
bool Ask(QWidget* w, const QString& caption = QStringLiteral("ДОРВИК")) {
    return UiService().message(w, caption, kDeleteQuestion, Ui::Question, Ui::YesNo) == Ui::Yes;
}

// A type's own picture, by the index stored with it.
QIcon TypeIcon(const db::Value& v) {
    // A null index gives an empty icon, so a type without a stored picture does not borrow picture
    // 0.
    return v.isNull() ? QIcon() : ImageList1().Icon(v.asInt32());
}

// Both uses of TFrameTypeAnalogs, analogs of a type and extra types of a circle, show these
// columns. The pictures are attached by position, so a column added before the third one means
// changing the indexes below.
std::vector<GridColumn> TypeRowColumns() {
    std::vector<GridColumn> cols{{"isDefault", QStringLiteral("-"), 16},
                                 {"ZAKAZ_TYPE", QStringLiteral("Тип транспортного средства"), 220},
                                 {"TC_image_index", QStringLiteral("*"), 30},
                                 {"TC_tax", QStringLiteral("Наценка (у.е.)"), 110},
                                 {"TC_percent", QStringLiteral("Наценка (%)"), 100},
                                 {"CarrierTypeName", QStringLiteral("Тип ТС на бирже"), 140}};
    cols[0].picture = FlagPicture(87);
    cols[2].picture = TypeIcon;
    return cols;
}

// Moves a toolbar's actions after the ones named into the order given.
void Order(ListFrame& f, const std::vector<QString>& names) {
    // Each named action is removed and appended, so after the loop the named ones stand at the end
    // in the given order and unnamed ones stay in front. Actions are looked up by name, so they
    // have to be created before this is called; those added later land behind the sorted ones.
    for (const QString& n : names) {
        QAction* a = f.action(n);
        f.toolBar->removeAction(a);
        f.toolBar->addAction(a);
    }
}

using K = FieldKind;
using V = db::Value;

// The icon choice: one item per picture of the small list, captioned with its index.
QStringList IconNumbers() {
    // An item's position equals the picture's index, which is why the TC_image_index field can
    // store the chosen position directly. Three pictures give the items 0, 1 and 2.
    QStringList items;
    for (int i = 0; i < ImageList1().Count(); ++i) items << QString::number(i);
    return items;
}

// One entry per editable field, with its kind, caption, page and usually a default. The name does
// double duty: fillFrom takes the value from the list row, and Save binds it by the names in
// SaveOrder. A field added here must therefore be added to SaveOrder too, or it will be shown but
// not sent.
std::vector<CardField> TypeFields() {
    return {
        {"ZAKAZ_TYPE", K::Text, QStringLiteral("Наименование:"), kGeneral, V(""), 100},
        {"TC_tax", K::Money, QStringLiteral("Наценка на заказ фиксированная в валюте:"), kGeneral, V(0)},
        {"TC_percent", K::Number, QStringLiteral("Наценка на заказ (в процентах):"), kGeneral, V(0.0)},
        {"JShowFreeZakazTC", K::Check,
         QStringLiteral("показывать водителям в списке \"свободные заказы\" заказы этого типа ТС аналогам"),
         kAnalogs, V(false)},
        {"TC_image_index", K::Index, QStringLiteral("Пиктограмма для типа транспортного средства"), kTheme,
         V(0), 0, IconNumbers()},
        {"ZembaCarrierType", K::Lookup,
         QStringLiteral("Тип ТС на бирже заказов (заполнить обязательно при работе с биржей)"), kGeneral},
        {"isGetFineOtkaz", K::Check,
         QStringLiteral("автоматически штрафовать водителя за отказ от заказа после его принятия"), kFines,
         V(false)},
        {"GetFineOtkazSum", K::Money, QStringLiteral("Сумма штрафа с водителя по умолчанию:"), kFines, V(0)},
        {"DriverTaksaCash", K::Lookup, QStringLiteral("Касса (по умолчанию):"), kFines},
        {"DriverTaksaCashIn", K::Lookup, QStringLiteral("Операция списания (по умолчанию):"), kFines},
        {"LimitValue", K::Whole, QStringLiteral("Лимит свободных водителей на стоянке (0 - отключить):"),
         kGeneral, V(0)},
        {"isGetFineAutoSum", K::Check,
         QStringLiteral("при снятии водителя с заказа оператором выдавать окно для выбора штрафа из списка"),
         kFines, V(true)},
        {"isToEndQueueClearZone", K::Check,
         QStringLiteral(
             "при помещении в конец очереди при превышении времени неактивности сбрасывать стоянку"),
         kGeneral, V(false)},
        {"isSkipQueueClearZone", K::Check,
         QStringLiteral("при превышении количества пропусков новых заказов сбрасывать стоянку"), kGeneral,
         V(false)},
        {"isChangeFreeClearZone", K::Check,
         QStringLiteral("при установке водителем вручную занят/свободен сбрасывать стоянку"), kGeneral,
         V(false)},
        {"isChangeFreeToEnd", K::Check,
         QStringLiteral("при установке водителем вручную занят/свободен перемещать в конец очереди"),
         kGeneral, V(false)},
        {"ReviewFineSum", K::Money, QStringLiteral("Сумма для единовременного списания:"), kFines, V(0)},
        {"DriverReviewCashIn", K::Lookup, QStringLiteral("Операция списания (по умолчанию): "), kFines},
        {"DriverReviewCash", K::Lookup, QStringLiteral("Касса (по умолчанию): "), kFines},
        {"ClearZoneNoGPS", K::Whole,
         QStringLiteral("Сбрасывать стоянку, если координаты не поступали более N минут (0 - отключить):"),
         kGeneral, V(0)},
        {"LimitPredv", K::Whole, QStringLiteral("Лимит на количество принимаемых предварительных заказов:"),
         kGeneral, V(10)},
        {"isOrderCreate", K::Check, QStringLiteral("разрешить брать заказы \"с бордюра\""), kKerb, V(false)},
        {"OrderCreateRate", K::Lookup, QStringLiteral("Автоматически установить тариф Клиента:"), kKerb},
        {"OrderCreatePlace", K::Lookup, QStringLiteral("Автоматически установить статус заказа:"), kKerb},
        {"OrderCreateSrc", K::Lookup, QStringLiteral("Источник поступления заказов:"), kKerb},
        {"JShowTaximeterStart", K::Check, QStringLiteral("разрешать водителю запускать таксометр вручную"),
         kGeneral, V(true)},
        {"JShowTaximeterStop", K::Check, QStringLiteral("разрешать водителю останавливать таксометр вручную"),
         kGeneral, V(true)},
        {"isMakePhoto", K::Check,
         QStringLiteral("разрешить водителю отправку фотографий на сервер диспетчерской"), kPhoto, V(true)},
        {"PhotoNeedPhotoTime", K::Number,
         QStringLiteral("интервал в часах между отправками фото для разрешения работы (0 - выкл.)"), kPhoto,
         V(0.0)},
        {"JShowEnterPIN", K::Check,
         QStringLiteral("разрешать водителю вводить PIN код корпоративного клиента в текущем заказе"),
         kGeneral, V(true)},
        {"isEnabled", K::Check, QStringLiteral("действующее (доступно для выбора в заказах)"), "", V(true)},
        {"JToEndQueueOnlyMyParking", K::Check,
         QStringLiteral(
             "считать отказы от Новых заказов до перемещения в конец очереди только для текущей стоянки"),
         kGeneral, V(false)},
        {"JToEndQueueOnlyMyParkingSkip", K::Check,
         QStringLiteral(
             "считать пропуски Новых заказов до перемещения в конец очереди только для текущей стоянки"),
         kGeneral, V(false)},
        {"CellColor", K::Color,
         QStringLiteral("цвет ячейки с типом ТС в программе оператора и мобильном \r\nприложении водителя"),
         kTheme, V(16711935)},
        {"LimitOrders", K::Whole,
         QStringLiteral("Лимит на количество принимаемых заказов (кроме предварительных):"), kGeneral, V(1)},
        {"PhotoNeedWarningTime", K::Whole,
         QStringLiteral("отправлять предупреждение об окончании смены (поверки) за...(сек) (0 - выкл.)"),
         kPhoto, V(0)},
        {"PhotoNeedWarningInterval", K::Whole,
         QStringLiteral("повторять предупреждения через каждые... (сек)"), kPhoto, V(0)},
        {"JShowNewOrderMultiple", K::Check,
         QStringLiteral(
             "отправлять уведомление о новом заказе (окно Новый заказ), если имеются активные заказы"),
         kGeneral, V(true)},
        {"isGetFineRejectPredv", K::Check,
         QStringLiteral("в том числе за отказ от предварительных заказов до таймера подачи"), kFines,
         V(false)},
        {"OrderCreateGetTo", K::Check, QStringLiteral("запрашивать стоянку Куда и устанавливать ее в заказе"),
         kKerb, V(false)},
        {"ColorFontTrace", K::Color,
         QStringLiteral("цвет шрифта адреса в списке свободных заказов в мобильном \r\nприложении водителя"),
         kTheme, V(16777215)},
        {"RatingFixedValue", K::Whole, QStringLiteral("Значение для автоматического рейтинга:"), kGeneral,
         V(0)},
        {"JToEndQueueNewOrderDisconnect", K::Whole,
         QStringLiteral(
             "Количество отключений во время окна Новый заказ до перемещения в конец очереди (0-выкл):"),
         kGeneral, V(0)},
    };
}

// The order of the save call's parameters.
const std::vector<std::string>& SaveOrder() {
    // The list is static, so it is built on the first call and the returned reference stays valid
    // afterwards. Each name must match a field of TypeFields, since bind takes the values from the
    // card.
    static const std::vector<std::string> names{"ZAKAZ_TYPE",
                                                "TC_tax",
                                                "TC_percent",
                                                "JShowFreeZakazTC",
                                                "TC_image_index",
                                                "ZembaCarrierType",
                                                "isGetFineOtkaz",
                                                "GetFineOtkazSum",
                                                "DriverTaksaCash",
                                                "DriverTaksaCashIn",
                                                "LimitValue",
                                                "isGetFineAutoSum",
                                                "isToEndQueueClearZone",
                                                "isSkipQueueClearZone",
                                                "isChangeFreeClearZone",
                                                "isChangeFreeToEnd",
                                                "ReviewFineSum",
                                                "DriverReviewCashIn",
                                                "DriverReviewCash",
                                                "ClearZoneNoGPS",
                                                "LimitPredv",
                                                "isOrderCreate",
                                                "OrderCreateRate",
                                                "OrderCreatePlace",
                                                "OrderCreateSrc",
                                                "JShowTaximeterStart",
                                                "JShowTaximeterStop",
                                                "isMakePhoto",
                                                "PhotoNeedPhotoTime",
                                                "JShowEnterPIN",
                                                "isEnabled",
                                                "JToEndQueueOnlyMyParking",
                                                "JToEndQueueOnlyMyParkingSkip",
                                                "CellColor",
                                                "LimitOrders",
                                                "PhotoNeedWarningTime",
                                                "PhotoNeedWarningInterval",
                                                "JShowNewOrderMultiple",
                                                "isGetFineRejectPredv",
                                                "OrderCreateGetTo",
                                                "ColorFontTrace",
                                                "RatingFixedValue",
                                                "JToEndQueueNewOrderDisconnect"};
    return names;
}

// The names of these fields are also the parameters of the circle's save call: the editor passes
// them through Names, so a field added here is sent without touching a second list. Fields stored
// with the circle but absent from its grid still need to be in the list's recordset, as fillFrom
// reads them there.
std::vector<CardField> CircleFields() {
    // The same three captions are written out again in TFormAddZakazTypeJava, where they fix the
    // tab order and find the tab for the extra types. A changed caption has to be changed there as
    // well, otherwise the fields and the frame would ask for different pages.
    const QString main = QStringLiteral("Основные"), extra = QStringLiteral("Дополнительные"),
                  analogs = QStringLiteral("Аналоги ТС");
    // For the JWhereDriver choice the stored number is the position in its list: 0 sends the order
    // to nobody, 1 to any free driver, 2 to those free in the micro-district and 3 to those free
    // in the district. New choices therefore belong at the end.
    return {
        {"JWhereDriver",
         K::Index,
         QStringLiteral("Направлять заказ:"),
         main,
         V(0),
         0,
         {QStringLiteral("никому"), QStringLiteral("любым свободным"),
          QStringLiteral("свободным в микрорайоне"), QStringLiteral("свободным в районе")}},
        {"JNewDriverCount", K::Whole,
         QStringLiteral("Количество водителей, получающих новый заказ одновременно:"), main, V(0)},
        {"JNewTime", K::Whole, QStringLiteral("Время на принятие водителем решения (сек):"), main, V(0)},
        {"JNewRepeat", K::Whole,
         QStringLiteral(
             "Количество итераций предложения водителям до смены статуса\r\nили перехода на следующий круг "
             "распределения:"),
         main, V(0)},
        {"JNewWaitTime", K::Whole,
         QStringLiteral("Длительность круга - если нет свободных водителей, ожидать их \r\nосвобождения в "
                        "течении (сек):"),
         main, V(0)},
        {"JCheckZakazType", K::Check,
         QStringLiteral("не учитывать тип транспортного средства при распределении заказов"), extra,
         V(false)},
        {"JRepeateNotify", K::Check, QStringLiteral("разрешить предлагать повторно новый заказ водителю"),
         extra, V(false)},
        {"JSendToZTAnalog", K::Check,
         QStringLiteral("разрешить предлагать водителям на аналогах типа транспортного средства"), analogs,
         V(false)},
        {"JExitEmpty", K::Check,
         QStringLiteral("завершать этот круг распределения, если нет ни одного подходящего водителя"), extra,
         V(false)},
        {"JChangeZakazPlace", K::Check, QStringLiteral("изменить статус заказа на следующий:"), main,
         V(false)},
        {"JChangeZakazPlaceKey", K::Lookup, QStringLiteral("Статус:"), main, V(1)},
        {"JShowAsFree", K::Check,
         QStringLiteral("показывать заказы этого круга в \"Свободных заказах\" всем водителям"), extra,
         V(false)},
        {"JSendToZoneNear", K::Check,
         QStringLiteral("предлагать водителям на ближайших стоянках/зонах (свободным в микрорайоне)"), extra,
         V(false)},
        {"JSendToGPSNear", K::Check,
         QStringLiteral("предлагать ближайшим водителям по их координатам с GLONASS/GPS"), extra, V(false)},
        {"isDriverAutoAssign", K::Check,
         QStringLiteral("автоназначение на заказ первого подходящего водителя по критериям"), extra,
         V(false)},
        {"RadiusGPS", K::Whole, QStringLiteral("Радиус от  точки местонахождения клиента в метрах (0-выкл)"),
         extra, V(0)},
        {"AddEqualRatingDrivers", K::Check,
         QStringLiteral("дополнять водителями, имеющими одинаковый рейтинг (только для рейтинга)"), main,
         V(false)},
        {"JGPSAvailable", K::Check,
         QStringLiteral("при отсутствии координат Откуда в заказе переходить на следующий круг"), extra,
         V(false)},
        {"JSendToZTAnalogAdd", K::Check,
         QStringLiteral("дополнительно предлагать заказы следующим типам транспортных средств:"), analogs,
         V(false)},
        {"isZembaPublish", K::Check, QStringLiteral("публиковать на бирже"), main, V(false)},
        {"JUseAddressTo", K::Check,
         QStringLiteral("использовать данные адреса Куда активного заказа (если есть) при "
                        "включенной\nнастройке возможности "
                        "брать более 1 заказа одновременно"),
         extra, V(false)},
    };
}

// Keeps the order of the fields, so parameters are bound in the order in which the card lists
// them.
std::vector<std::string> Names(const std::vector<CardField>& fields) {
    std::vector<std::string> out;
    for (const CardField& f : fields) out.push_back(f.name);
    return out;
}

}  // namespace

// ---- the list ----

TFrameTransportType::TFrameTransportType(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameTransportType"));
    logName = QStringLiteral("TFrameTransportType");
    procedure = "P_ZakazType";
    listCode = proc::P_ZakazType::List;
    deleteCode = proc::P_ZakazType::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    // Pos comes first because the up and down actions work on it; the name decides between types
    // with an equal position.
    defaultOrder = QStringLiteral(" ORDER BY Pos,ZAKAZ_TYPE");
    std::vector<GridColumn> cols{{"isEnabled", QStringLiteral("-"), 16},
                                 {"isDefault", QStringLiteral("-"), 16},
                                 {"ZAKAZ_TYPE", QStringLiteral("Тип транспортного средства"), 220},
                                 {"TC_image_index", QStringLiteral("*"), 30},
                                 {"TC_tax", QStringLiteral("Наценка (у.е.)"), 110},
                                 {"TC_percent", QStringLiteral("Наценка (%)"), 100},
                                 {"LimitValue", QStringLiteral("Лимит"), 60},
                                 {"CarrierTypeName", QStringLiteral("Тип ТС на бирже"), 140}};
    // Pictures go by column position: 0 is isEnabled, 1 is isDefault and 3 is the type's own icon.
    cols[0].picture = FlagPicture(25, 35);
    cols[1].picture = FlagPicture(87);
    cols[3].picture = TypeIcon;
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // The caption names what the list shows at the moment, not what a click will do. The condition
    // is replaced as a whole, so an empty string brings back disabled types too, and Refresh is
    // needed for either change to reach the grid.
    addAction(QStringLiteral("isEnabled"), QStringLiteral("Работающие"), QString(), false, [this] {
        onlyWorking = !onlyWorking;
        action(QStringLiteral("isEnabled"))
            ->setText(onlyWorking ? QStringLiteral("Работающие") : QStringLiteral("Все"));
        fixedConditions = onlyWorking ? QStringLiteral(" AND ZT.isEnabled=1") : QString();
        Refresh();
    });
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("TC_New"), true, [this] {
        edit(true);
    })->setToolTip(QStringLiteral("Создать новый тип \r\nтранспортного средства"));
    // In this frame the action called Up opens the editor, while moving a row up is ToUp. In
    // TFrameTypeCircles the name Up does mean moving, so the two must not be mixed up when looking
    // actions up by name.
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("TC_Up"), true,
              [this] { edit(false); });
    addAction(QStringLiteral("TCDel"), QStringLiteral("Удалить"), QStringLiteral("TC_Del"), true,
              [this] { deleteCurrent(); });
    // Sorting comes before the separator and the two move actions are added, which leaves those
    // behind Refresh as a group of their own.
    Order(*this, {QStringLiteral("isEnabled"), QStringLiteral("New"), QStringLiteral("Up"),
                  QStringLiteral("TCDel"), QStringLiteral("Refresh")});
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера"));
    toolBar->addSeparator();
    addAction(QStringLiteral("ToUp"), QStringLiteral("Вверх"), QStringLiteral("TC_ToUp"), true,
              [this] { moveRow(proc::P_ZakazType::MoveUp); });
    addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QStringLiteral("TC_Down"), true,
              [this] { moveRow(proc::P_ZakazType::MoveDown); });
    // The toggle sets this condition only on a click, so the first load needs it set here to start
    // with working types.
    fixedConditions = QStringLiteral(" AND ZT.isEnabled=1");
    // Goes through the state of the edit action, so a disabled Up also blocks editing by
    // double-click.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Up"))->isEnabled())
            edit(false);
    });
}

// Rights are applied before the first load, and the row is looked for after it, since there are no
// rows to search until Refresh has run. A key of 0 leaves the selection alone.
void TFrameTransportType::InitFrame(long long key) {
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

// Opens the editor for a new type or the current one. The sequence matters: isNew and typeKey are
// set first because InitForm reads both, InitForm then fills the choices, and only after that do
// the values go in.
void TFrameTransportType::edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    TFormAddTransportType f(this);
    f.isNew = isNew;
    f.typeKey = isNew ? 0 : currentKey();
    f.InitForm();
    if (isNew) {
        f.setDefaults();
        // The field list gives OrderCreatePlace no default, so a new type gets status key 8 here.
        f.setValue("OrderCreatePlace", db::Value(8));
    } else {
        // currentIndex gives row -1 when no cell is current, and the lower bound turns that into
        // the first row. That row exists, because an empty list was turned away at the top.
        f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
        // Cash keys and the exchange type read NULL as 0, which shows no choice.
        for (const char* n : {"ZembaCarrierType", "DriverTaksaCash", "DriverTaksaCashIn", "DriverReviewCash",
                              "DriverReviewCashIn"})
            f.setValue(n, db::Value(currentValue(n).asInt()));
        // The name of a built-in type is fixed. The control is disabled and the field is locked
        // with a text that gives the reason.
        if (currentValue("isDefault").asBool()) {
            f.control("ZAKAZ_TYPE")->setEnabled(false);
            f.fields().lock("ZAKAZ_TYPE", QStringLiteral("Наименование встроенного типа изменить нельзя."));
        }
    }
    // Save puts a new type's key into typeKey, which is what makes the locate call below work for
    // added types as well as changed ones.
    f.onAccept = [&f] { return f.Save(); };
    if (UiService().exec(f) != QDialog::Accepted)
        return;
    Refresh();
    locate(f.typeKey);
    // The shared ZAKAZ_TYPE reference is reopened so that users of it see the new or changed type
    // instead of the rows read earlier.
    Refs().reopenRef("ZAKAZ_TYPE");
}

// The direction is carried by the procedure code alone; both directions send the row's key and its
// present Pos.
void TFrameTransportType::moveRow(proc::P_ZakazType::Code code) {
    moveCurrent(code,
                [this](db::Call& c) { c.set("@UniKey", currentKey()).set("@Pos", currentValue("Pos")); });
}

// ---- the editor ----

TFormAddTransportType::TFormAddTransportType(QWidget* parent)
    : FieldCard(QStringLiteral("Тип транспортного средства"), parent) {
    setObjectName(QStringLiteral("FormAddTransportType"));
    // Asking for every page up front fixes the order of the tabs before any field is placed.
    // InitForm relies on it, as it opens tab 0 and switches tab 1, the circles, by number. The
    // circles and tariffs pages also have no fields of their own, so addFields would not bring
    // them up.
    for (const QString& p : {kGeneral, kCircles, kAnalogs, kFines, kKerb, kTariffs, kTheme, kPhoto}) page(p);
    addFields(TypeFields());
    auto* icons = qobject_cast<QComboBox*>(control("TC_image_index"));
    // The items were captioned with picture numbers by IconNumbers, so item i takes picture i.
    for (int i = 0; i < icons->count(); ++i) icons->setItemIcon(i, ImageList1().Icon(i));
    circles = new TFrameTypeCircles(page(kCircles));
    // False selects the mode that lists analogs of a type; the circle editor creates the same
    // frame with true.
    analogs = new TFrameTypeAnalogs(false, page(kAnalogs));
    groups = new TFrameTypeTaksaGroups(page(kTariffs));
    // Each frame is placed on its page in front of the layout's last item. Stretch 1 lets the grid
    // take the spare height while fields on the same page keep their size.
    const std::vector<std::pair<QWidget*, QString>> docked{
        {circles, kCircles}, {analogs, kAnalogs}, {groups, kTariffs}};
    for (const auto& [frame, p] : docked) {
        auto* v = qobject_cast<QVBoxLayout*>(page(p)->layout());
        v->insertWidget(v->count() - 1, frame, 1);
    }
    auto* v = qobject_cast<QVBoxLayout*>(page(kTariffs)->layout());
    // Inserted at position 0, after the frame is already in place, so the explanation ends up
    // above the grid.
    v->insertWidget(
        0, new QLabel(QStringLiteral(
                          "Список комплексных тарифов предназначен для отображения\r\nводителю в мобильном "
                          "приложении и выбора им тарифа самостоятельно.\r\nПереключение на новый тариф "
                          "произойдет с момента времени, указанного в тарифе."),
                      page(kTariffs)));
    // Each check returns a complaint or an empty string. The fine's sum, cash desk and operation
    // are required only while the automatic fine is on, and the tariff, status and source only
    // while kerb orders are allowed. Values left in a switched-off group do not hold up saving.
    checks = {
        [this] {
            return value("ZAKAZ_TYPE").asText().empty() ? QStringLiteral("не введено наименование")
                                                        : QString();
        },
        [this] {
            return value("isGetFineOtkaz").asBool() && value("GetFineOtkazSum").asCurrency().units == 0
                       ? QStringLiteral("Сумма штрафа равна 0")
                       : QString();
        },
        [this] {
            // Cash keys are tested against 0 instead of null because edit turns a stored NULL into
            // 0 before the card is shown.
            return value("isGetFineOtkaz").asBool() && value("DriverTaksaCash").asInt() == 0
                       ? QStringLiteral("Не введена касса для проведения штрафа")
                       : QString();
        },
        [this] {
            return value("isGetFineOtkaz").asBool() && value("DriverTaksaCashIn").asInt() == 0
                       ? QStringLiteral("Не введена операция для проведения штрафа")
                       : QString();
        },
        [this] {
            // The kerb lookups are not converted to 0 by edit, so here an empty choice is
            // recognised by null.
            return value("isOrderCreate").asBool() && value("OrderCreateRate").isNull()
                       ? QStringLiteral("не введен тариф Клиента")
                       : QString();
        },
        [this] {
            return value("isOrderCreate").asBool() && value("OrderCreatePlace").isNull()
                       ? QStringLiteral("не введен статус заказа")
                       : QString();
        },
        [this] {
            return value("isOrderCreate").asBool() && value("OrderCreateSrc").isNull()
                       ? QStringLiteral("не введен источник поступления заказа")
                       : QString();
        },
    };
    resize(900, 650);
}

// Fills the choices and the nested frames. It needs isNew and typeKey, and has to run before
// values are put into the card, so that a stored key finds its caption in the list.
void TFormAddTransportType::InitForm() {
    setLookup("OrderCreatePlace", DbLink().conn().query("SELECT * FROM Zakaz_PLACE;"), "ZPLACE",
              "PLACE_NAME");
    setLookup("ZembaCarrierType",
              DbLink().conn().open(db::Call("P_Zemba").set("@R", proc::P_Zemba::CarrierTypes)), "CarrierType",
              "CarrierTypeName");
    // Two fields share each of these results, one for the refusal fine and one for the one-time
    // charge, so each list is read from the server once.
    const db::Recordset cashIn = DbLink().conn().open(db::Call("P_CashIn").set("@R", proc::P_CashIn::Types));
    const db::Recordset cash =
        DbLink().conn().open(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List));
    setLookup("DriverTaksaCashIn", cashIn, "UNIKEY", "CashInName");
    setLookup("DriverReviewCashIn", cashIn, "UNIKEY", "CashInName");
    setLookup("DriverTaksaCash", cash, "UNIKEY", "CashName");
    setLookup("DriverReviewCash", cash, "UNIKEY", "CashName");
    setLookup("OrderCreateRate", Refs().ref("P_Rates"), "UniKey", "RateName");
    setLookup("OrderCreateSrc", Refs().ref("OrderSrc"), "UniKey", "SrcName");
    tabs()->setCurrentIndex(0);
    // Circles are stored under the type's key, which a new type does not have yet. Their tab stays
    // disabled and nothing is loaded into it until the type has been saved and opened again.
    tabs()->setTabEnabled(1, !isNew);
    if (!isNew)
        circles->SetType(typeKey);
    // For analogs the owner and the type to be refused are the same, so the key is passed twice
    // and add can turn down the type itself.
    analogs->SetOwner(typeKey, typeKey);
    groups->SetType(typeKey);
}

// Writes the card to the database, inserting or updating by isNew. The analogs, groups and circles
// are not part of this call; their frames write each change at once.
bool TFormAddTransportType::Save() {
    db::Call c("P_ZakazType");
    c.set("@R", isNew ? proc::P_ZakazType::Add : proc::P_ZakazType::Save);
    // All fields are bound first and the exceptions are corrected after it. In the other order
    // bind would put the card's raw values back.
    bind(c, SaveOrder());
    // Undoes the conversion made by edit for the exchange type: 0 means no choice on the card and
    // is stored as NULL. The cash keys get no such step and go out as they stand in the card.
    if (c.get("@ZembaCarrierType").asInt() == 0)
        c.set("@ZembaCarrierType", db::Value());
    // With photos switched off, the interval is sent as 0, which the field's caption gives as off.
    // A number left in the disabled group thus cannot demand photos that the driver may not send.
    if (!value("isMakePhoto").asBool())
        c.set("@PhotoNeedPhotoTime", db::Value(0.0));
    // An insert receives its key through the output parameter, an update names the row by it.
    if (isNew)
        c.out("@UniKey");
    else
        c.set("@UniKey", typeKey);
    DbLink().conn().execute(c);
    if (isNew)
        typeKey = c.get("@UniKey").asInt();
    return true;
}

// ---- analogs and extra types ----

TFrameTypeAnalogs::TFrameTypeAnalogs(bool isCircle, QWidget* parent) : ListFrame(parent), circle(isCircle) {
    setObjectName(circle ? QStringLiteral("FrameCircleTypes") : QStringLiteral("FrameAnalogs"));
    logName = QStringLiteral("TFrameTypeAnalogs");
    procedure = "P_ZakazType";
    listCode = circle ? proc::P_ZakazType::ExtraTypes : proc::P_ZakazType::Analogs;
    model->setColumns(TypeRowColumns());
    model->applyWidths(MainGrid);
    // owner is read at the moment of the call. It holds a type key in the analogs mode and a
    // circle key in the circle mode, and the list code tells the procedure which one it gets.
    filterParams = [this](db::Call& c) { c.set("@UniKey", owner); };
    addAction(QStringLiteral("Add"), QStringLiteral("Добавить"), QString(), true, [this] { add(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Убрать"), QString(), true, [this] { remove(); });
    Order(*this, {QStringLiteral("Add"), QStringLiteral("Del"), QStringLiteral("Refresh")});
}

// key says whose list is shown, type which transport type may not be added to it. In the circle
// mode the two differ: circle 15 of type 4 arrives as 15 and 4. Both are stored before Refresh,
// which already uses owner.
void TFrameTypeAnalogs::SetOwner(long long key, long long type) {
    owner = key;
    ownType = type;
    Refresh();
}

// Picks a type, turns down the frame's own type and those already listed, then writes the link and
// reloads. Nothing is changed on the early exits, and picking nothing, which gives 0, ends without
// a message.
void TFrameTypeAnalogs::add() {
    const long long picked = PickTransportType(0);
    if (picked == 0)
        return;
    if (picked == ownType) {
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Нельзя выбрать этот же тип ТС в качестве аналога!"), Ui::Warning,
                            Ui::Ok);
        return;
    }
    const db::Recordset& rs = model->recordset();
    // Duplicates are looked for among the rows already loaded, by the type's key, so no extra
    // query is needed.
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        if (rs.row(r)[static_cast<std::size_t>(rs.columnIndex("UniKey"))].asInt() == picked) {
            UiService().message(this, QStringLiteral("ДОРВИК"),
                                QStringLiteral("Такой тип транспортного средства уже существует"),
                                Ui::Warning, Ui::Ok);
            return;
        }
    }
    db::Call c(procedure);
    // The two modes fill the same parameters the other way round. With owner 4 and picked type 9,
    // an analog is sent as @UniKey 4 and @CarTypeAnalog 9, an extra type as @UniKey 9 and
    // @CarTypeAnalog 4.
    if (circle)
        c.set("@R", proc::P_ZakazType::AddExtraType).set("@UniKey", picked).set("@CarTypeAnalog", owner);
    else
        c.set("@R", proc::P_ZakazType::AddAnalog).set("@UniKey", owner).set("@CarTypeAnalog", picked);
    DbLink().conn().execute(c);
    Refresh();
}

// Confirmation is asked only when there is a row to remove. The parameters follow the same two
// layouts as in add, with the current row's key in place of the picked one; swapping them would
// address a different link.
void TFrameTypeAnalogs::remove() {
    if (model->recordset().empty() || !Ask(this))
        return;
    db::Call c(procedure);
    if (circle)
        c.set("@R", proc::P_ZakazType::DeleteExtraType)
            .set("@UniKey", currentKey())
            .set("@CarTypeAnalog", owner);
    else
        c.set("@R", proc::P_ZakazType::DeleteAnalog)
            .set("@UniKey", owner)
            .set("@CarTypeAnalog", currentKey());
    DbLink().conn().execute(c);
    Refresh();
}

// ---- tariff groups offered for a type ----

TFrameTypeTaksaGroups::TFrameTypeTaksaGroups(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameTypeTaksaGroups"));
    logName = QStringLiteral("TFrameTypeTaksaGroups");
    procedure = "P_DriverTaksaGroupLink";
    listCode = proc::P_DriverTaksaGroupLink::OfType;
    std::vector<GridColumn> cols{{"isEnabled", QStringLiteral("-"), 16},
                                 {"LongName", QStringLiteral("Наименование"), 240},
                                 {"ShortName", QStringLiteral("Наименование (для водителей)"), 230},
                                 {"TimeChanging", QStringLiteral("Время изменения"), 120}};
    cols[0].picture = FlagPicture(25);
    // The switching time is a time of day kept on the empty date.
    cols[3].datePattern = QStringLiteral("hh:nn");
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // The type key is read when the list is loaded, so SetType can change it at any time and then
    // refresh.
    filterParams = [this](db::Call& c) { c.set("@ZakazTypeKey", type); };
    addAction(QStringLiteral("Add"), QStringLiteral("Добавить"), QString(), true, [this] {
        // The chooser is a full tariff group list created without a parent. It is made read-only
        // before InitFrame loads it, since it is used here just for picking a row.
        auto* list = new TFrameDriverTaksaGroup(nullptr);
        list->readOnly = true;
        list->InitFrame(true);
        // With no groups to offer the dialog is not opened. The frame has not been docked yet and
        // has no parent to free it, so it is deleted by hand.
        if (list->model->recordset().empty()) {
            delete list;
            return;
        }
        TFormClear host(this);
        host.dock(list);
        host.setWindowTitle(QStringLiteral("Комплексные тарифы водителей"));
        host.resize(640, host.height());
        // Makes Enter confirm the choice.
        host.OK->setDefault(true);
        // The chosen row is read after the dialog has closed. This works because host is a local
        // object and the docked list is still there until the handler returns.
        if (UiService().exec(host) != QDialog::Accepted || list->model->recordset().empty())
            return;
        db::Call c(procedure);
        // The picked group's key is taken from the chooser's column UniKeyDTG, while the rows of
        // this frame carry the same key as DriverTaksaGroupKey, which is what the removal below
        // reads.
        c.set("@R", proc::P_DriverTaksaGroupLink::Link)
            .set("@ZakazTypeKey", type)
            .set("@DriverTaksaGroupKey", list->currentValue("UniKeyDTG"));
        DbLink().conn().execute(c);
        Refresh();
    });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true, [this] {
        if (model->recordset().empty() || !Ask(this))
            return;
        // A link is named by the pair of type and group, not by a key of its own.
        db::Call c(procedure);
        c.set("@R", proc::P_DriverTaksaGroupLink::Unlink)
            .set("@ZakazTypeKey", type)
            .set("@DriverTaksaGroupKey", currentValue("DriverTaksaGroupKey"));
        DbLink().conn().execute(c);
        Refresh();
    });
    Order(*this, {QStringLiteral("Add"), QStringLiteral("Del"), QStringLiteral("Refresh")});
}

// The key must be stored before Refresh, because filterParams sends it as @ZakazTypeKey.
void TFrameTypeTaksaGroups::SetType(long long key) {
    type = key;
    Refresh();
}

// ---- distribution circles ----

TFrameTypeCircles::TFrameTypeCircles(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCircles"));
    logName = QStringLiteral("TFrameTypeCircles");
    procedure = "P_ZakazType";
    listCode = proc::P_ZakazType::TypeCircles;
    // Circles are shown by their number, the value that the up and down actions send along.
    defaultOrder = QStringLiteral(" ORDER BY JNumCircle");
    std::vector<GridColumn> cols{{"JNumCircle", QStringLiteral("№"), 30},
                                 {"JRepeateNotify", QStringLiteral("по"), 24},
                                 {"JCheckZakazType", QStringLiteral("бп"), 24},
                                 {"JWhereDriverStr", QStringLiteral("Распределение"), 200},
                                 {"JNewDriverCount", QStringLiteral("Водителей"), 85},
                                 {"JNewRepeat", QStringLiteral("Повторов"), 85},
                                 {"JNewTime", QStringLiteral("Время на решение"), 135},
                                 {"JNewWaitTime", QStringLiteral("Ждать"), 60}};
    // Both flag columns, repeated offers and ignoring the transport type, share one picture.
    cols[1].picture = cols[2].picture = FlagPicture(87);
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // For the list, @UniKey carries the type. In the calls that change, delete or move a circle,
    // @UniKey is the circle and the type goes into @ZAKAZ_TYPE_UniKey, so the parameter cannot be
    // copied from one call to the other.
    filterParams = [this](db::Call& c) { c.set("@UniKey", type); };
    addAction(QStringLiteral("New"), QStringLiteral("Новый круг"), QString(), true, [this] {
        edit(true);
    })->setToolTip(QStringLiteral("Создать новый круг распределения заказов"));
    addAction(QStringLiteral("Change"), QStringLiteral("Изменить"), QString(), true, [this] { edit(false); });
    addAction(QStringLiteral("Del"), QStringLiteral("Убрать"), QString(), true, [this] {
        if (model->recordset().empty() || !Ask(this))
            return;
        db::Call c(procedure);
        c.set("@R", proc::P_ZakazType::DeleteCircle)
            .set("@ZAKAZ_TYPE_UniKey", type)
            .set("@UniKey", currentKey());
        DbLink().conn().execute(c);
        Refresh();
    })->setToolTip(QStringLiteral("Убрать из списка"));
    // Up and Down are created after this call, so they end up behind Refresh without being named
    // here.
    Order(*this, {QStringLiteral("New"), QStringLiteral("Change"), QStringLiteral("Del"),
                  QStringLiteral("Refresh")});
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера"));
    addAction(QStringLiteral("Up"), QStringLiteral("Вверх"), QString(), true, [this] {
        move(proc::P_ZakazType::CircleUp);
    })->setToolTip(QStringLiteral("На одну позицию вверх"));
    addAction(QStringLiteral("Down"), QStringLiteral("Вниз"), QString(), true, [this] {
        move(proc::P_ZakazType::CircleDown);
    })->setToolTip(QStringLiteral("На одну позицию вниз"));
    // Unlike the type list, this calls edit without looking at the state of the Change action;
    // with no rows edit returns by itself.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { edit(false); });
}

// Called by the type editor for stored types only. The key is kept for every later call of this
// frame, as circles are addressed together with their type.
void TFrameTypeCircles::SetType(long long key) {
    type = key;
    Refresh();
}

void TFrameTypeCircles::edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    TFormAddZakazTypeJava f(this);
    // The key is taken before the dialog opens, because Refresh reloads the rows and the circle
    // has to be found again afterwards.
    const long long key = isNew ? 0 : currentKey();
    // Choices come first, then defaults, then the row's values over them. A new circle stops at
    // the defaults.
    f.InitForm(key, type);
    f.setDefaults();
    if (!isNew)
        f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
    f.onAccept = [&f, this, isNew] {
        // Corrects the waiting time before the fields are bound, so the raised value is the one
        // that is saved.
        f.FixWaitTime();
        db::Call c(procedure);
        c.set("@R", isNew ? proc::P_ZakazType::AddCircle : proc::P_ZakazType::SaveCircle)
            .set("@ZAKAZ_TYPE_UniKey", type);
        // A new circle has no key to send, and the call does not ask for one back. That is why the
        // list is refreshed after an insert without selecting a row.
        if (!isNew)
            c.set("@UniKey", f.circle);
        // All fields of the card are sent, whether their page was opened or not.
        f.bind(c, Names(CircleFields()));
        DbLink().conn().execute(c);
        return true;
    };
    if (UiService().exec(f) != QDialog::Accepted)
        return;
    Refresh();
    if (!isNew)
        locate(key);
}

// Sends the circle's key, its type and its present number; the code alone tells up from down.
void TFrameTypeCircles::move(proc::P_ZakazType::Code code) {
    moveCurrent(code, [this](db::Call& c) {
        c.set("@UniKey", currentKey())
            .set("@ZAKAZ_TYPE_UniKey", type)
            .set("@JNumCircle", currentValue("JNumCircle"));
    });
}

TFormAddZakazTypeJava::TFormAddZakazTypeJava(QWidget* parent)
    : FieldCard(QStringLiteral("Настройки распределения заказов в Java"), parent) {
    setObjectName(QStringLiteral("FormAddZakazTypeJava"));
    // The pages are requested before the fields so that the tabs stand in this order, whatever
    // order the fields come in.
    for (const QString& p :
         {QStringLiteral("Основные"), QStringLiteral("Дополнительные"), QStringLiteral("Аналоги ТС")})
        page(p);
    addFields(CircleFields());
    // True puts the frame into circle mode, where owner is a circle key. It sits on the analogs
    // page below the two switches that belong to it, in front of the layout's last item.
    extraTypes = new TFrameTypeAnalogs(true, page(QStringLiteral("Аналоги ТС")));
    auto* v = qobject_cast<QVBoxLayout*>(page(QStringLiteral("Аналоги ТС"))->layout());
    v->insertWidget(v->count() - 1, extraTypes, 1);
}

// Must run before values are set, since the status choice has to exist when its default of 1 is
// applied. A circle key of 0 means a new circle.
void TFormAddZakazTypeJava::InitForm(long long c, long long t) {
    circle = c;
    type = t;
    setLookup("JChangeZakazPlaceKey", DbLink().conn().query("SELECT * FROM Zakaz_PLACE;"), "ZPLACE",
              "PLACE_NAME");
    const int analogs = tabs()->indexOf(page(QStringLiteral("Аналоги ТС")));
    // Extra types are stored against the circle's key. Until a new circle has been saved there is
    // nothing to attach them to, so the whole tab is hidden. Its index is looked up from the page,
    // so moving tabs does not affect this.
    tabs()->setTabVisible(analogs, circle != 0);
    // The circle owns the list and its type is the one add refuses, since offering orders to the
    // type itself as an extra would be pointless.
    if (circle)
        extraTypes->SetOwner(circle, type);
}

// Keeps a circle from being shorter than its offers. With 20 seconds per offer and 3 repeats the
// offers take 60: a wait of 50 becomes 62, while 60 or more is left alone. With all three at 0
// nothing changes, because 0 is not less than 0.
void TFormAddZakazTypeJava::FixWaitTime() {
    const long long offers = value("JNewTime").asInt() * value("JNewRepeat").asInt();
    if (value("JNewWaitTime").asInt() < offers)
        setValue("JNewWaitTime", db::Value(offers + 2));
}

}  // namespace dorvik::desktop
