/*
 * Builds the card of one directory number, loads it, saves it and offers the edit and add openers.
 * An opener creates the card, LoadPhoneCard binds it to the caller's record and fills it, and the
 * dialog then runs; on OK save() writes the fields to the database and back into that same record.
 * The openers read SaveResult and PhoneKey from the record to tell a new number, a duplicate and a
 * failed change apart. The constructor only lays out the controls, so LoadPhoneCard has to run
 * before the dialog does.
 */
#include "desktop/phones/phone_card.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DiscountPhone.h"
#include "database/procedures/codes/blacklist_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/finance_hooks.h"
#include "desktop/phones/offers.h"
#include "desktop/phones/routes_by_phone.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// These titles also serve as the keys by which page(), form() and the field list find a tab, so
// both uses must keep the same text.
const QString kPhonePage = QStringLiteral("Телефон");
const QString kOtherPage = QStringLiteral("Разное");

// Pairs an owner kind, as the record spells it, with the blacklist_up code that binds a number to
// such an owner. IsOwnerKind and LinkToOwner both walk this table, so a kind added here is known
// to both at once.
struct OwnerLink {
    const char* kind;
    proc::blacklist_up::Code code;
};
constexpr OwnerLink kOwnerLinks[] = {{"User", proc::blacklist_up::LinkUser},
                                     {"LP", proc::blacklist_up::LinkLegalPerson},
                                     {"Driver", proc::blacklist_up::LinkDriver},
                                     {"VIP", proc::blacklist_up::LinkVip},
                                     {"Card", proc::blacklist_up::LinkCard}};

// A read-only list of the card: a procedure's rows for the number.
ListFrame* CardList(QWidget* parent, const char* name, const char* procedure, int code,
                    std::vector<GridColumn> columns, std::function<void(db::Call&)> params) {
    auto* f = new ListFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->logName = QStringLiteral("TAddPhoneToBlackList.") + QLatin1String(name);
    f->procedure = procedure;
    f->listCode = code;
    f->readOnly = true;
    f->filterParams = std::move(params);
    f->model->setColumns(std::move(columns));
    // The widths belong to the columns, so the columns are set first.
    f->model->applyWidths(f->MainGrid);
    return f;
}

QString DateText(const db::Value& v) {
    // In this pattern mm is the month and nn the minutes: 5 March 2024, 14:07 gives "05.03.2024
    // 14:07".
    return v.isNull() ? QStringLiteral("---")
                      : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn"));
}

}  // namespace

TAddPhoneToBlackList::TAddPhoneToBlackList(QWidget* parent)
    : FieldCard(QStringLiteral("Новый номер"), parent) {
    setObjectName(QStringLiteral("AddPhoneToBlackList"));
    // Top band: dates and the VIP panel.
    auto* top = new QHBoxLayout;
    CreateDatePhone = new QLabel(this);
    UpdateDate = new QLabel(this);
    LabelVIP = new QLabel(this);
    LabelVIP->setObjectName(QStringLiteral("LabelVIP"));
    ViewVIP = new QPushButton(QStringLiteral("VIP"), this);
    ViewVIP->setObjectName(QStringLiteral("ViewVIP"));
    ViewVIP->setToolTip(QStringLiteral("Открыть карточку VIP клиента"));
    for (auto [caption, w] : {std::pair{"Создан:", CreateDatePhone}, std::pair{"Изменен:", UpdateDate}}) {
        top->addWidget(new QLabel(QString::fromUtf8(caption), this));
        top->addWidget(w);
    }
    top->addStretch();
    top->addWidget(LabelVIP);
    top->addWidget(ViewVIP);
    // The cast relies on the base card using a QVBoxLayout as its outer layout. Index 0 puts the
    // band above everything the base class has already added.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, top);

    // The tabs in their order; the fields and lists fill them below.
    for (const QString& t : {kPhonePage, QStringLiteral("Скидки"), QStringLiteral("Остатки скидок"),
                             QStringLiteral("Маршруты"), kOtherPage, QStringLiteral("Изменения")})
        page(t);
    addFields({{"PhoneType", FieldKind::Lookup, QStringLiteral("Тип номера"), kPhonePage}});
    setLookup("PhoneType", Refs().ref("QPhoneTypes"), "UniKey", "PhoneTypeName");
    NUMTEL = new TMaskEdit(page(kPhonePage));
    NUMTEL->setObjectName(QStringLiteral("NUMTEL"));
    NUMTEL->setMaxLength(15);
    form(kPhonePage)->addRow(QStringLiteral("Телефон"), NUMTEL);
    addFields({{"BlackListComment", FieldKind::Text, QStringLiteral("Комментарий"), kPhonePage, {}, 64},
               {"Word1", FieldKind::Text, QString(), kPhonePage},
               {"IsBlackList", FieldKind::Check, QStringLiteral("находится в черном списке"), kPhonePage},
               {"isAudioRobotEnabled", FieldKind::Check, QStringLiteral("можно использовать голосовой робот"),
                kPhonePage, db::Value(true)},
               {"GeoRegionFrom", FieldKind::Lookup, QString(), kPhonePage},
               {"PROMOCODE", FieldKind::Whole, QStringLiteral("Использованный промо-код:"), kPhonePage},
               {"PrevStatCallAll", FieldKind::Whole, QStringLiteral("Всего заказов:"), kOtherPage},
               {"PrevStatRefusal", FieldKind::Whole, QStringLiteral("Из них неудачных:"), kOtherPage}});
    setLookup("GeoRegionFrom", Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    control("PROMOCODE")->setEnabled(false);
    // The code word is made by the database only; the operator cannot type one.
    {
        QWidget* word = control("Word1");
        // takeRow, unlike removeRow, keeps the widget alive, so the same control can move into the
        // box and value("Word1") still reaches it.
        form(kPhonePage)->takeRow(word);
        auto* box = new QGroupBox(QStringLiteral("Кодовое слово (для заказа через сайт)"), page(kPhonePage));
        auto* row = new QHBoxLayout(box);
        word->setParent(box);
        word->setEnabled(false);
        static_cast<QLineEdit*>(word)->setReadOnly(true);
        GenerateButton = new QPushButton(QStringLiteral("генерировать"), box);
        GenerateButton->setObjectName(QStringLiteral("GenerateWord"));
        row->addWidget(word, 1);
        row->addWidget(GenerateButton);
        // Rows count from 0: type, number and comment hold 0 to 2, so 3 is the place the word has
        // just left. A field added above it shifts this index and the region's 6 below.
        form(kPhonePage)->insertRow(3, box);
        connect(GenerateButton, &QPushButton::clicked, this, [this] { GenerateWord(); });
    }
    // The usual region with its clear button, under the system's word for a region.
    {
        QWidget* region = control("GeoRegionFrom");
        form(kPhonePage)->takeRow(region);
        auto* box = new QGroupBox(QStringLiteral("Постоянное местонахождение:"), page(kPhonePage));
        auto* row = new QHBoxLayout(box);
        RegionLabel = new QLabel(box);
        region->setParent(box);
        auto* clear = new QPushButton(QStringLiteral("X"), box);
        clear->setObjectName(QStringLiteral("ClearRegion"));
        clear->setToolTip(QStringLiteral("Очистить поле."));
        clear->setMaximumWidth(28);
        row->addWidget(RegionLabel);
        row->addWidget(region, 1);
        row->addWidget(clear);
        // Row 6 is again the field's own former place, after the word's box (3), the blacklist
        // check (4) and the robot check (5).
        form(kPhonePage)->insertRow(6, box);
        // An empty db::Value is null, so save() then sends no region at all rather than region 0.
        connect(clear, &QPushButton::clicked, this, [this] { setValue("GeoRegionFrom", db::Value()); });
    }
    // activated fires on the user's choice only. The setValue calls in LoadPhoneCard therefore do
    // not rebuild the mask through PhoneTypesChange, and the mask from FormatPhone stays in force.
    connect(static_cast<QComboBox*>(control("PhoneType")), &QComboBox::activated, this,
            [this] { PhoneTypesChange(); });
    connect(NUMTEL, &QLineEdit::textEdited, this, [this] { PhoneEditAdjustMask(NUMTEL); });

    // The discounts of the number belong to the finance screens; the tab stays disabled here.
    tabDiscounts_ = page(QStringLiteral("Скидки"));
    tabs()->setTabEnabled(tabs()->indexOf(tabDiscounts_), false);
    tabRemainders_ = page(QStringLiteral("Остатки скидок"));
    std::vector<GridColumn> rest{{"DiscountName", QStringLiteral("Название скидки"), 200},
                                 {"DiscountCount", QStringLiteral("ДО след."), 50},
                                 {"DiscountCountAll", QStringLiteral("Скидок"), 50},
                                 {"ZakazCount", QStringLiteral("Поездок"), 50},
                                 {"DateBegin", QStringLiteral("Дата начала"), 90},
                                 {"DateEnd", QStringLiteral("Дата окончания"), 90},
                                 {"Surprise", QStringLiteral("Подарок"), 100},
                                 {"FreeLimit", QStringLiteral("Лимит"), 50},
                                 {"CN1", QStringLiteral("Поездка"), 50, Qt::AlignCenter},
                                 {"CN2", QStringLiteral("С"), 50, Qt::AlignCenter},
                                 {"CN3", QStringLiteral("По"), 50, Qt::AlignCenter}};
    // The colours are set by position: 1 is DiscountCount and 3 is ZakazCount. A column inserted
    // before them moves the colours, and both lines must come before the vector is moved into
    // CardList.
    rest[1].color = ColorFromNumber(10010878);
    rest[3].color = ColorFromNumber(16769476);
    QDiscount =
        CardList(tabRemainders_, "QDiscount", "P_DiscountPhone", proc::P_DiscountPhone::Left, std::move(rest),
                 [this](db::Call& c) { c.set("@PhoneKey", rec_ ? rec_->PhoneKey : 0); });
    tabRemainders_->layout()->addWidget(QDiscount);
    QDiscount->addAction(QStringLiteral("RefreshDiscount"), QStringLiteral("Обновить"), QString(), false,
                         [this] { QDiscount->Refresh(); });
    tabRoutes_ = page(QStringLiteral("Маршруты"));
    routes = new TFrameRoutesByPhone(tabRoutes_);
    tabRoutes_->layout()->addWidget(routes);
    page(kOtherPage);
    tabChanges_ = page(QStringLiteral("Изменения"));
    std::vector<GridColumn> log{{"DateUpdate", QStringLiteral("Дата"), 120},
                                {"FIO", QStringLiteral("Сотрудник"), 100},
                                {"Changes", QStringLiteral("Изменение"), 400}};
    log[0].datePattern = QStringLiteral("dd.mm.yyyy hh:nn");
    log[1].color = ColorFromNumber(10010878);
    QPhoneChangeLog =
        CardList(tabChanges_, "QPhoneChangeLog", "blacklist_up", proc::blacklist_up::ChangeLog,
                 std::move(log), [this](db::Call& c) { c.set("@UniKey", rec_ ? rec_->PhoneKey : 0); });
    tabChanges_->layout()->addWidget(QPhoneChangeLog);

    // Bottom band: the statistics of this database.
    auto* bottom = new QHBoxLayout;
    StatCallAll = new QLabel(this);
    StatRefusal = new QLabel(this);
    CardCount = new QLabel(this);
    for (auto [caption, w] :
         {std::pair{"Всего заказов в БД:", StatCallAll}, std::pair{"Из них неудачных:", StatRefusal},
          std::pair{"Привязано карт:", CardCount}}) {
        bottom->addWidget(new QLabel(QString::fromUtf8(caption), this));
        bottom->addWidget(w);
    }
    bottom->addStretch();
    // count() - 1 places the band just before the last item of the base layout, so that item stays
    // at the bottom.
    static_cast<QVBoxLayout*>(layout())->insertLayout(layout()->count() - 1, bottom);

    separator.clear();
    // Each check returns a message, or an empty string when it passes. A comment is required only
    // for a blacklisted number. Type 0 is a valid choice and passes; only a null type is refused.
    checks = {[this] {
                  return StripPhone(NUMTEL->text()).isEmpty() ? QStringLiteral("Не введен номер телефона!")
                                                              : QString();
              },
              [this] {
                  return value("IsBlackList").asBool() && value("BlackListComment").asText().empty()
                             ? QStringLiteral("Не введен комментарий!")
                             : QString();
              },
              [this] {
                  return value("PhoneType").isNull() ? QStringLiteral("Не введен тип номера! ") : QString();
              }};
    onAccept = [this] { return save(); };
    // vipKey is read at the click, so the button follows whatever LoadPhoneCard found last. The
    // VIP card opens for editing only when this card is editable and the user holds the FVIP_up
    // right.
    connect(ViewVIP, &QPushButton::clicked, this, [this] {
        if (vipKey == 0)
            return;
        FinanceHook().ShowVIPCard(vipKey, isReadOnly || !Session().CheckRight(QStringLiteral("FVIP_up"),
                                                                              QStringLiteral("Enabled")));
    });
    okButton()->setDefault(true);
}

// An empty or unlisted kind gives false, which AddPhoneCard takes as a number without an owner.
bool TAddPhoneToBlackList::IsOwnerKind(const QString& kind) {
    for (const OwnerLink& o : kOwnerLinks)
        if (kind == QLatin1String(o.kind))
            return true;
    return false;
}

// False means either an unknown kind or a binding that failed. A caller that must tell these apart
// asks IsOwnerKind first, as AddPhoneCard does.
bool TAddPhoneToBlackList::LinkToOwner(const QString& kind, std::int32_t phone, std::int32_t owner) {
    for (const OwnerLink& o : kOwnerLinks)
        if (kind == QLatin1String(o.kind))
            return LinkPhone(o.code, phone, owner);
    return false;
}

// Runs one binding code of blacklist_up, with the number's key in @UniKey and the owner's in
// @pKey. Only @RET = 1 counts as bound; any other result, or a database error caught by Guard,
// leaves the answer false.
bool TAddPhoneToBlackList::LinkPhone(int code, std::int32_t phone, std::int32_t owner) {
    db::Call c("blacklist_up");
    c.set("@R", code).set("@UniKey", phone).set("@pKey", owner).out("@RET");
    bool linked = false;
    DbLink().Guard(QStringLiteral("TAddPhoneToBlackList.LinkPhone"), [&] {
        DbLink().conn().execute(c);
        linked = c.get("@RET").asInt() == 1;
    });
    return linked;
}

void TAddPhoneToBlackList::setTabShown(QWidget* tab, bool shown) {
    // The tab is found by its page widget, not by a fixed number, so the order of the tabs can
    // change. A hidden tab keeps its page and its index.
    tabs()->setTabVisible(tabs()->indexOf(tab), shown);
}

// Fills the card for a known number (PhoneKey not 0) or prepares it for a new one. The pointer is
// kept and save() writes through it, so the record must outlive the card. Shared settings come
// first, then the branch for the key, then the steps that depend on vipKey and isReadOnly, which
// both branches set.
void TAddPhoneToBlackList::LoadPhoneCard(TPhoneRecord* rec) {
    rec_ = rec;
    const ServerSettings& s = Server();
    QFont f = NUMTEL->font();
    f.setBold(true);
    f.setPointSize(Local().PhoneFontSize > 0 ? Local().PhoneFontSize : 14);
    NUMTEL->setFont(f);
    QPalette pal = NUMTEL->palette();
    pal.setColor(QPalette::Text, ColorFromNumber(Local().PhoneFontColor));
    NUMTEL->setPalette(pal);
    if (s.isPhoneDontUseMask)
        NUMTEL->SetEditMask(QString());
    // Gives the type a value before the row is read; a new card opened without a number keeps this
    // 0.
    if (value("PhoneType").isNull())
        setValue("PhoneType", db::Value(0));
    if (rec->PhoneKey != 0) {
        isReadOnly = rec->isReadOnly;
        db::Recordset row;
        DbLink().Guard(QStringLiteral("TAddPhoneToBlackList.LoadPhoneCard"), [&] {
            db::Call c("blacklist_up");
            c.set("@R", proc::blacklist_up::One).set("@UniKey", rec->PhoneKey);
            row = DbLink().conn().open(c);
        });
        okButton()->setEnabled(!isReadOnly);
        setWindowTitle(QStringLiteral("Редактирование") + QLatin1Char(' ') + rec->Phone);
        // The number of an existing entry is shown but not typed over. save() still sends it with
        // the other fields.
        NUMTEL->setReadOnly(true);
        if (!row.empty()) {
            fillFrom(row, 0);
            QString mask, display;
            const QString number = QString::fromStdString(row["NUMTEL"].asText());
            FormatPhone(number, mask, display);
            // The mask goes in before the text, because the text is laid out by the mask in force.
            // The new-number branch keeps the same order.
            NUMTEL->SetEditMask(mask);
            NUMTEL->SetText(number);
            UpdateDate->setText(DateText(row["UpdateDate"]));
            CreateDatePhone->setText(DateText(row["CreateDatePhone"]));
            StatCallAll->setText(QString::number(row["StatCallAll"].asInt()));
            StatRefusal->setText(QString::number(row["StatRefusal"].asInt()));
            CardCount->setText(QString::number(row["CardCount"].asInt()));
            // 0 stands for no VIP client; RefreshVIP and the VIP button both test for it.
            vipKey = row["VIPKey"].asInt32();
        }
        // The lists are filled only now, since their parameters read the key from rec_.
        QDiscount->Refresh();
        // The finance screens fill this tab for the number's key. It was disabled in the
        // constructor and is enabled only here, where such a key exists.
        FinanceHook().PhoneDiscountsTab(tabDiscounts_, rec->PhoneKey, isReadOnly);
        tabs()->setTabEnabled(tabs()->indexOf(tabDiscounts_), true);
        routes->InitFrame(isReadOnly, rec->PhoneKey, rec->Phone);
        QPhoneChangeLog->Refresh();
    } else {
        // A new card is editable whatever rec->isReadOnly says.
        isReadOnly = false;
        okButton()->setEnabled(true);
        if (!rec->Phone.isEmpty()) {
            // The type is guessed from the length. With NumPhoneDigits 6 and NumPhoneDigitsATC 3,
            // "123456" gives 1, "123" gives 2 and an 11-digit number stays 0. If both settings are
            // equal, the second test wins and the type is 2.
            int type = 0;
            if (rec->Phone.size() == s.NumPhoneDigits)
                type = 1;
            if (rec->Phone.size() == s.NumPhoneDigitsATC)
                type = 2;
            setValue("PhoneType", db::Value(type));
            QString mask, display;
            FormatPhone(rec->Phone, mask, display);
            NUMTEL->SetEditMask(mask);
            NUMTEL->SetText(rec->Phone);
        }
        UpdateDate->setText(QStringLiteral("---"));
        setValue("BlackListComment", db::Value(std::string()));
        setValue("Word1", db::Value(std::string()));
        // A new number may be served by the voice robot until someone says otherwise.
        setValue("isAudioRobotEnabled", db::Value(true));
        // These tabs work by phone key, which a new number does not have yet. Hiding the routes
        // also makes save() skip copying a route into the record.
        for (QWidget* t : {tabDiscounts_, tabChanges_, tabRoutes_}) setTabShown(t, false);
        vipKey = 0;
    }
    RegionLabel->setText(QString::fromStdString(s.GlobalRegionName));
    // Repeated because fillFrom may have put a null type from the row over the earlier default;
    // with null the type check would refuse OK.
    if (value("PhoneType").isNull())
        setValue("PhoneType", db::Value(0));
    // Word1 and PROMOCODE are left out on purpose of this list: the constructor disabled them and
    // they must stay so even on an editable card.
    for (const char* n : {"PhoneType", "BlackListComment", "IsBlackList", "isAudioRobotEnabled",
                          "GeoRegionFrom", "PrevStatCallAll", "PrevStatRefusal"})
        control(n)->setEnabled(!isReadOnly);
    GenerateButton->setEnabled(!isReadOnly);
    // Comes after both branches, as it shows the vipKey they have set.
    RefreshVIP();
    tabs()->setCurrentIndex(0);
}

void TAddPhoneToBlackList::RefreshVIP() {
    if (vipKey != 0) {
        LabelVIP->setText(QStringLiteral("является VIP клиентом"));
        LabelVIP->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        LabelVIP->setText(QStringLiteral("не является VIP клиентом"));
        LabelVIP->setStyleSheet(QStringLiteral("color: green;"));
    }
    ViewVIP->setEnabled(vipKey != 0);
}

// Rebuilds the input mask for the chosen type and puts the digits already typed back through it.
// Does nothing when the server settings switch masks off.
void TAddPhoneToBlackList::PhoneTypesChange() {
    const ServerSettings& s = Server();
    if (s.isPhoneDontUseMask)
        return;
    // The digits are taken out before the field is cleared further down; after that they exist
    // only here.
    QString number = StripPhone(NUMTEL->Text());
    QString mask;
    switch (value("PhoneType").asInt32()) {
        case 2:
            // One required place and the rest zeros: an ATC length of 3 gives "!C00", and the
            // number is cut to its first 3 digits. max() keeps the zero count from going negative
            // when the length is set to 0.
            mask = QStringLiteral("!C") + QString(std::max(0, s.NumPhoneDigitsATC - 1), QLatin1Char('0'));
            number = number.left(s.NumPhoneDigitsATC);
            break;
        case 1:
            // Lengths 5 and 6 have masks of their own; any other length gets the seven-place one.
            // With 6, "1234567" is cut to "123456" and fits "!C0-00-00".
            mask = s.NumPhoneDigits == 5   ? QStringLiteral("!C-00-00;0;*")
                   : s.NumPhoneDigits == 6 ? QStringLiteral("!C0-00-00;0;*")
                                           : QStringLiteral("!C00-00-00;0;*");
            number = number.left(s.NumPhoneDigits);
            break;
        default:
            // Other types, 0 among them, use the server's international or federal mask and keep
            // the number uncut.
            mask = QString::fromStdString(s.PhoneInternationalType == 0 ? s.MaskPhoneDigitsInternational
                                                                        : s.MaskPhoneDigitsFederal);
    }
    NUMTEL->clear();
    NUMTEL->SetEditMask(mask);
    NUMTEL->SetText(number);
    NUMTEL->SetCaret(1);
}

void TAddPhoneToBlackList::GenerateWord() {
    // A word already there is replaced only after a Yes; an empty field gets one without a
    // question.
    if (!value("Word1").asText().empty() &&
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Кодовое слово уже есть, заменить на новое?"), Ui::Warning,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("blacklist_up");
    // The database makes the word from its own secure source; the number sent is not what
    // the word is made of.
    c.set("@R", proc::blacklist_up::NewCodeWord)
        .set("@UniKey", static_cast<long long>(QRandomGenerator::system()->bounded(1000000)))
        .out("@Word1");
    DbLink().Guard(QStringLiteral("TAddPhoneToBlackList.GenerateWord"), [&] {
        DbLink().conn().execute(c);
        // Runs inside Guard, so after a database error the old word stays in the field. The new
        // word goes to the number's entry when save() sends @Word1.
        setValue("Word1", c.get("@Word1"));
    });
}

// Writes the card through blacklist_up, as a change when the record has a key and as an addition
// when it has none. Returns false on a read-only card, before LoadPhoneCard has run, or after a
// database error.
bool TAddPhoneToBlackList::save() {
    if (isReadOnly || !rec_)
        return false;
    TPhoneRecord& r = *rec_;
    db::Call c("blacklist_up");
    const std::string word = value("Word1").asText();
    c.set("@R", r.PhoneKey != 0 ? proc::blacklist_up::Change : proc::blacklist_up::Add)
        .out("@UniKey", db::Value(r.PhoneKey))
        .set("@NUMTEL", StripPhone(NUMTEL->Text()).toStdString())
        .set("@BlackListComment", value("BlackListComment"))
        .set("@PhoneType", value("PhoneType"))
        .set("@isAudioRobotEnabled", value("isAudioRobotEnabled"))
        .set("@Word1", word.empty() ? db::Value() : db::Value(word))
        .set("@IsBlackList", db::Value(value("IsBlackList").asBool() ? 1 : 0))
        .set("@PrevStatRefusal", value("PrevStatRefusal"))
        .set("@PrevStatCallAll", value("PrevStatCallAll"))
        .set("@GeoRegionFrom", value("GeoRegionFrom"))
        .set("@CurrentUserUniKey", static_cast<long long>(Session().user.CurrentUserUniKey))
        .out("@RET");
    r.BlackListComment = QString::fromStdString(value("BlackListComment").asText());
    r.PhoneType = value("PhoneType").asInt32();
    r.isAudioRobotEnabled = value("isAudioRobotEnabled").asBool();
    r.Word1 = QString::fromStdString(word);
    r.isBlackList = value("IsBlackList").asBool();
    // The current route goes back to the caller with the record, its regions and coordinates
    // included. GeoRegionFrom here is the route's, not the usual region chosen on the first page.
    // A hidden or empty list leaves the record's route fields as they were.
    if (tabs()->isTabVisible(tabs()->indexOf(tabRoutes_)) && !routes->model->recordset().empty()) {
        auto text = [&](const char* n) { return QString::fromStdString(routes->currentValue(n).asText()); };
        r.StreetFrom = text("StreetFrom");
        r.HouseFrom = text("HouseFrom");
        r.StreetTo = text("StreetTo");
        r.HouseTo = text("HouseTo");
        r.GeoRegionTo = routes->currentValue("GeoRegionTo").asInt32();
        r.GeoRegionFrom = routes->currentValue("GeoRegionFrom").asInt32();
        r.LatTo = routes->currentValue("LatTo").asDouble();
        r.LatFrom = routes->currentValue("LatFrom").asDouble();
        r.LonFrom = routes->currentValue("LonFrom").asDouble();
        r.LonTo = routes->currentValue("LonTo").asDouble();
    }
    if (!DbLink().Guard(QStringLiteral("TAddPhoneToBlackList.OK"), [&] { DbLink().conn().execute(c); }))
        return false;
    // The meaning depends on the call. For a change, EditPhoneCard reads 1 as a failure. For an
    // addition, a value other than 0 is the new entry's key, and 0 means the number was already
    // there.
    r.SaveResult = c.get("@RET").isNull() ? 0 : c.get("@RET").asInt32();
    // Adding a number already held under key 57 gives SaveResult 0 and PhoneKey 57. Adding a new
    // one that gets key 812 gives SaveResult 812 and leaves PhoneKey at 0, so the new key is found
    // in SaveResult.
    if (r.PhoneKey == 0 && r.SaveResult == 0)
        r.PhoneKey = c.get("@UniKey").asInt32();
    return true;
}

// ---- openers offered to the other subsystems ----

bool EditPhoneCard(TPhoneRecord& rec) {
    // Without a key LoadPhoneCard would open the card for a new number, so such a record is turned
    // away.
    if (rec.PhoneKey == 0)
        return false;
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    // The dialog can close with OK and the change still be refused: save() returns true once the
    // call has run, whatever @RET says.
    if (rec.SaveResult == 1) {
        UiService().message(nullptr, QStringLiteral("Ошибка"), QStringLiteral("Не удалось внести изменения"),
                            Ui::Error, Ui::Ok);
        return false;
    }
    return true;
}

// Expects PhoneKey 0, since LoadPhoneCard would otherwise open the existing entry. After OK the
// outcome depends on two things: whether the number was new and whether the record names an owner.
bool AddPhoneCard(TPhoneRecord& rec) {
    TAddPhoneToBlackList card;
    card.LoadPhoneCard(&rec);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    const bool owned = TAddPhoneToBlackList::IsOwnerKind(rec.OwnerKind);
    // A link that fails is told, not hidden behind a success.
    auto link = [&](std::int32_t phone) {
        if (TAddPhoneToBlackList::LinkToOwner(rec.OwnerKind, phone, rec.OwnerKey))
            return true;
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Не удалось привязать номер к владельцу"), Ui::Error, Ui::Ok);
        return false;
    };
    // The number is new. Without an owner that is already success; with one, the result is that of
    // binding the new key held in SaveResult.
    if (rec.SaveResult != 0)
        return !owned || link(rec.SaveResult);
    // From here on the number was already in the directory. With no owner to bind there is nothing
    // left to do, so the user is told and the answer is false.
    if (!owned) {
        UiService().message(nullptr, QStringLiteral("Предупреждение"),
                            QStringLiteral("Данный номер уже занесен в телефонный справочник."), Ui::Warning,
                            Ui::Ok);
        return false;
    }
    const QString q = QStringLiteral("Данный номер уже занесен в телефонный справочник.") +
                      QStringLiteral("\n\r") + QStringLiteral("Сделать привязку к существующему номеру ?");
    if (UiService().message(nullptr, QStringLiteral("Предупреждение"), q, Ui::Question, Ui::YesNo) != Ui::Yes)
        return false;
    // save() has put the existing entry's key into PhoneKey, so that entry gets bound and no
    // second one is made.
    return link(rec.PhoneKey);
}

}  // namespace dorvik::desktop
