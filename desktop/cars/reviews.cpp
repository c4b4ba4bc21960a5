/*
 * Lets staff browse reviews of drivers in a list and write, edit or annul a single one in a modal
 * card, with both going through the P_Review procedure. The list reloads from an SQL condition
 * built out of an optional driver and either a start date or a user filter, and hands the selected
 * key to the card. The card must be filled by LoadReview before it is shown, since its keys come
 * from there. Annulling and restoring change only the card's widgets; the database is written when
 * the dialog is accepted and the save succeeds. The card then leaves its key in ReviewKey, which
 * the list uses to find a new row after reloading.
 */
#include "desktop/cars/reviews.h"
#include "database/procedures/codes/P_Review.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/reports/report_engine.h"
#include "desktop/telephony/offers.h"

namespace dorvik::desktop {

namespace {

// Stands for an absent value on the card: a null date, no linked order, or a review without
// annulment details.
const QString kDashes = QStringLiteral("---");
const QString kShown = QStringLiteral("dd.mm.yyyy hh:nn");

QString Shown(const db::Value& v) {
    return v.isNull() ? kDashes : FormatDateTime(v.asDateTime(), kShown);
}
QString Text(const db::Value& v) {
    return QString::fromStdString(v.asText());
}

// The fine a transport type writes off when a negative review is annulled; empty when
// the type writes none.
QString FineOfType(long long carType) {
    // The walk moves the current position of the recordset that Refs() hands out by reference, so
    // a caller can't rely on that position afterwards. The first row with the given key decides
    // the result; later rows are not looked at.
    db::Recordset& types = Refs().ref("ZAKAZ_TYPE");
    for (types.first(); !types.empty() && !types.eof(); types.next()) {
        if (types["UniKey"].asInt() != carType)
            continue;
        // A fine counts only when all three hold: DriverReviewCash is set, DriverReviewCashIn is
        // neither null nor 0, and the sum is above zero. With the flag set and a sum of 100 but a
        // null DriverReviewCashIn, the result is still empty.
        const db::Value cash = types.value("DriverReviewCash"), cashIn = types.value("DriverReviewCashIn");
        const db::Currency sum = types.value("ReviewFineSum").asCurrency();
        if (cash.asBool() && !cashIn.isNull() && cashIn.asInt() != 0 && sum.units > 0)
            return QString::fromStdString(sum.ToString());
        return {};
    }
    return {};
}

// The first day of the period "За месяц": the same day a month back, or that month's last day.
db::DateTime MonthBack(const db::DateTime& today) {
    int y, m, d, h, mi, s;
    today.ToCivil(y, m, d, h, mi, s);
    // Counting from day 1 gives the previous month whatever the current day is, and January goes
    // to December of the year before. For 31 March 2025 this is 1 February 2025, and the smaller
    // of 31 and 28 then gives 28 February.
    const QDate back = QDate(y, m, 1).addMonths(-1);
    return db::DateTime::FromCivil(back.year(), back.month(), std::min(d, back.daysInMonth()));
}

}  // namespace

// ---- card ----

TFormAddReview::TFormAddReview(QWidget* parent) : QDialog(parent) {
    // Builds the widgets once for both uses of the card, a new review and an existing one.
    // LoadReview later hides or disables the parts that don't apply.
    setObjectName(QStringLiteral("FormAddReview"));
    setWindowTitle(QStringLiteral("Отзыв о водителе"));
    auto label = [this](const QString& text = QString()) { return new QLabel(text, this); };
    CreateDate = label();
    UpdateDate = label();
    CreateFIO = label();
    UpdateFIO = label();
    auto* head = new QFormLayout;
    head->addRow(QStringLiteral("Дата создания:"), CreateDate);
    head->addRow(QStringLiteral("Последнее изменение:"), UpdateDate);
    head->addRow(QStringLiteral("Сотрудник создал:"), CreateFIO);
    head->addRow(QStringLiteral("Сотрудник изменил:"), UpdateFIO);

    TaxiNum = new QLineEdit(QStringLiteral("0"), this);
    TaxiNum->setObjectName(QStringLiteral("TaxiNum"));
    // The upper bound fits in an int, so a number accepted here can be converted by TaxiNumExit
    // without overflow.
    TaxiNum->setValidator(new QIntValidator(0, 999999999, TaxiNum));
    connect(TaxiNum, &QLineEdit::editingFinished, this, &TFormAddReview::TaxiNumExit);
    DriverButton = new QToolButton(this);
    DriverButton->setText(QStringLiteral("..."));
    DriverButton->setToolTip(QStringLiteral("открыть окно действий над водителем."));
    connect(DriverButton, &QToolButton::clicked, this, [this] {
        // A result of 0 means no driver was picked, and the driver already on the card stays.
        const std::int32_t d = DriversHook().PickDriver(QString());
        if (d != 0)
            ShowDriver(d);
    });
    DriverName = label();
    auto* driver = new QHBoxLayout;
    driver->addWidget(new QLabel(QStringLiteral("Водитель:"), this));
    driver->addWidget(TaxiNum);
    driver->addWidget(DriverButton);
    driver->addWidget(DriverName, 1);

    StarsLabel = label(QStringLiteral("Оценка пассажиром:"));
    Stars = label();
    Stars->setObjectName(QStringLiteral("Stars"));
    auto* stars = new QHBoxLayout;
    stars->addWidget(StarsLabel);
    stars->addWidget(Stars, 1);
    Negative = new QRadioButton(QStringLiteral("отрицательный отзыв"), this);
    Positive = new QRadioButton(QStringLiteral("положительный отзыв"), this);
    // One of the two kinds has to be checked from the start, because save() reads only Positive
    // and takes anything else as negative. The buttons exclude each other because they share the
    // dialog as parent.
    Negative->setChecked(true);
    auto* kind = new QHBoxLayout;
    kind->addWidget(Negative);
    kind->addWidget(Positive);

    PhoneGroup = new QGroupBox(QStringLiteral("Телефон клиента"), this);
    PhoneNumber = new QLineEdit(PhoneGroup);
    // The number is only shown. save() sends PhoneKey and never reads this text.
    PhoneNumber->setReadOnly(true);
    PhoneComment = new QLabel(PhoneGroup);
    PhoneNames = new QLabel(PhoneGroup);
    PhoneStat = new QLabel(PhoneGroup);
    auto* pg = new QVBoxLayout(PhoneGroup);
    // The casts give the braced list a single element type; a line edit and labels side by side
    // would not let the compiler deduce one.
    for (QWidget* w : {static_cast<QWidget*>(PhoneNumber), static_cast<QWidget*>(PhoneComment),
                       static_cast<QWidget*>(PhoneNames), static_cast<QWidget*>(PhoneStat)})
        pg->addWidget(w);
    OrderTrace = label(kDashes);
    OrderTrace->setObjectName(QStringLiteral("OrderTrace"));
    auto* order = new QHBoxLayout;
    order->addWidget(new QLabel(QStringLiteral("Заказ:"), this));
    order->addWidget(OrderTrace, 1);

    AnnulGroup = new QGroupBox(QStringLiteral("Аннулирование отрицательного отзыва о водителе:"), this);
    isAnnulled = new QCheckBox(QStringLiteral("отзыв о водителе аннулирован"), AnnulGroup);
    // The user can't tick this box directly. It changes through setAnnulled, so the confirmation
    // in Annul and Restore can't be skipped, and save() reads its state.
    isAnnulled->setEnabled(false);
    FineDate = new QLabel(kDashes, AnnulGroup);
    FineSum = new QLabel(kDashes, AnnulGroup);
    FineUser = new QLabel(kDashes, AnnulGroup);
    AnnulButton = new QPushButton(QStringLiteral("Аннулировать"), AnnulGroup);
    RestoreButton = new QPushButton(QStringLiteral("Восстановить"), AnnulGroup);
    connect(AnnulButton, &QPushButton::clicked, this, &TFormAddReview::Annul);
    connect(RestoreButton, &QPushButton::clicked, this, &TFormAddReview::Restore);
    auto* ag = new QFormLayout(AnnulGroup);
    ag->addRow(isAnnulled);
    ag->addRow(QStringLiteral("Дата:"), FineDate);
    ag->addRow(QStringLiteral("Сумма:"), FineSum);
    ag->addRow(QStringLiteral("Сотрудник:"), FineUser);
    auto* ab = new QHBoxLayout;
    ab->addWidget(AnnulButton);
    ab->addWidget(RestoreButton);
    ag->addRow(ab);

    ReviewText = new QPlainTextEdit(this);
    ReviewText->setObjectName(QStringLiteral("ReviewText"));
    auto* buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // QDialog::accept ends in the virtual done(), so OK runs the save before the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addLayout(driver);
    v->addLayout(stars);
    v->addLayout(kind);
    v->addWidget(PhoneGroup);
    v->addLayout(order);
    v->addWidget(AnnulGroup);
    v->addWidget(new QLabel(QStringLiteral("Текст отзыва о водителе:"), this));
    v->addWidget(ReviewText, 1);
    v->addWidget(buttons);
    TaxiNum->setFocus();
}

// Keeps the check box, the two buttons and the three details in step: exactly one of the buttons
// is enabled at a time. It only updates widgets. The check box is what save() later writes, while
// the date, sum and user shown here are not sent.
void TFormAddReview::setAnnulled(bool annulled, const QString& date, const QString& sum,
                                 const QString& user) {
    isAnnulled->setChecked(annulled);
    AnnulButton->setEnabled(!annulled);
    RestoreButton->setEnabled(annulled);
    FineDate->setText(date);
    FineSum->setText(sum);
    FineUser->setText(user);
}

// Fills the card for an existing review, or for a new one when review is 0. The driver, order and
// phone arguments matter for a new review; for an existing one the stored row replaces them.
// Returns false when the query fails or finds no row, and the card must not be shown then.
bool TFormAddReview::LoadReview(long long review, long long driver, long long order, long long phone) {
    ReviewKey = review;
    DriverKey = driver;
    OrderKey = order;
    PhoneKey = phone;
    if (review != 0) {
        ReviewText->setFocus();
        db::Recordset r;
        if (!DbLink().Guard(QStringLiteral("TFormAddReview.LoadReview"),
                            [&] {
                                db::Call c("P_Review");
                                c.set("@R", proc::P_Review::One).set("@UniKey", review);
                                r = DbLink().conn().open(c);
                            }) ||
            r.empty())
            return false;
        CreateDate->setText(Shown(r["CreateDate"]));
        UpdateDate->setText(Shown(r["UpdateDate"]));
        CreateFIO->setText(Text(r["CreateFIO"]));
        UpdateFIO->setText(Text(r["UpdateFIO"]));
        // From here the stored row decides which driver, order and phone the review belongs to.
        // save() sends these keys back, so they have to be loaded even where the card shows only
        // text for them.
        DriverKey = r["Driver"].asInt();
        PhoneKey = r["PhoneKey"].asInt();
        OrderKey = r["OrderKey"].asInt();
        CarType = r["CarType"].asInt();
        // A rating outside 0 to 5 is drawn as 0, which keeps both repeat counts non-negative and
        // the total at five stars. A rating of 3 gives three filled and two empty stars; 7 gives
        // five empty ones.
        const int rating = r["ReviewRating"].asInt32();
        Stars->setText(QString(rating >= 0 && rating <= 5 ? rating : 0, QChar(0x2605)) +
                       QString(5 - (rating >= 0 && rating <= 5 ? rating : 0), QChar(0x2606)));
        (r["ReviewType"].asBool() ? Positive : Negative)->setChecked(true);
        // A review that already has a driver can't be moved to another one. Only a review stored
        // without a driver leaves the number and the picker open.
        if (DriverKey != 0) {
            TaxiNum->setEnabled(false);
            DriverButton->setEnabled(false);
        }
        // In this table a set isEnabled marks an annulled review, not an active one. save() writes
        // the column from the isAnnulled box with the same meaning.
        if (r["isEnabled"].asBool())
            setAnnulled(
                true, Shown(r["FineDate"]),
                r["SUMMA"].isNull() ? kDashes : QString::fromStdString(r["SUMMA"].asCurrency().ToString()),
                r["FIOFineUser"].isNull() ? kDashes : Text(r["FIOFineUser"]));
        else
            setAnnulled(false, kDashes, kDashes, kDashes);
        DriverName->setText(Text(r["DriverFIO"]));
        ReviewText->setPlainText(Text(r["ReviewText"]));
        TaxiNum->setText(QString::number(r["TaxiNum"].asInt()));
        OrderTrace->setText(OrderKey != 0 ? Text(r["FullTrace"]) : kDashes);
    } else {
        // These dates and names only fill the header for a new review. save() sends the user's key
        // but none of these texts.
        const QString now = FormatDateTime(db::Now(), kShown);
        CreateDate->setText(now);
        UpdateDate->setText(now);
        CreateFIO->setText(Session().user.FIO);
        UpdateFIO->setText(Session().user.FIO);
        // Opened for a known driver, the card fixes that driver; otherwise the number and the
        // picker stay available.
        if (driver != 0) {
            TaxiNum->setEnabled(false);
            DriverButton->setEnabled(false);
            ShowDriver(driver);
        }
        // A new review knows only the key of its order, not its route, so the card just says that
        // an order is linked.
        OrderTrace->setText(order != 0 ? QStringLiteral("да") : kDashes);
        // A review being written has no passenger rating or annulment yet, so those parts are
        // hidden. The isAnnulled box stays unchecked and the review is added as not annulled.
        StarsLabel->hide();
        Stars->hide();
        AnnulGroup->hide();
    }
    QFont f = PhoneNumber->font();
    // Qt rejects a point size of zero or less, so an unset font size falls back to 14.
    f.setPointSize(Local().PhoneFontSize > 0 ? Local().PhoneFontSize : 14);
    PhoneNumber->setFont(f);
    // PhoneKey may come from the argument or from the loaded row, so this part runs after both
    // branches. Without a phone the whole group is hidden.
    if (PhoneKey != 0) {
        TPhoneRecord rec;
        rec.PhoneKey = static_cast<std::int32_t>(PhoneKey);
        if (FillPhoneRecord(&rec)) {
            QString mask, display;
            FormatPhone(rec.Phone, mask, display);
            PhoneNumber->setText(display);
            PhoneNames->setText(rec.ClientNames);
            PhoneNames->setStyleSheet(QStringLiteral("color: red;"));
            PhoneStat->setText(QStringLiteral("Всего: ") + QString::number(rec.CallCount) +
                               QStringLiteral(", из них отказов: ") + QString::number(rec.RefusalCount));
            // One colour serves both the comment and the call statistics: red for a blacklisted
            // number, green otherwise. The client names are red in either case.
            const QString colour =
                rec.isBlackList ? QStringLiteral("color: red;") : QStringLiteral("color: green;");
            PhoneComment->setStyleSheet(colour);
            PhoneStat->setStyleSheet(colour);
        }
        PhoneComment->setText(rec.BlackListComment);
    } else {
        PhoneGroup->hide();
    }
    return true;
}

// Puts a driver on the card after a pick, a typed number or a preset key. The key, the number, the
// name and CarType change together, and only when the row was read; an unknown driver or a failed
// query leaves the card as it was. Annul needs the CarType set here to look up the fine.
void TFormAddReview::ShowDriver(long long driver) {
    db::Recordset d;
    DbLink().Guard(QStringLiteral("TFormAddReview.ShowDriver"), [&] {
        db::Call c("P_DRIVERS");
        c.set("@R", proc::P_DRIVERS::One).set("@UniKey", driver);
        d = DbLink().conn().open(c);
    });
    if (d.empty())
        return;
    DriverKey = driver;
    TaxiNum->setText(QString::number(d["TaxiNum"].asInt()));
    DriverName->setText(Text(d["FA"]) + QLatin1Char(' ') + Text(d["IM"]) + QLatin1Char(' ') + Text(d["OT"]));
    CarType = d["CarType"].asInt();
}

// Returns the key of the driver with this number, or 0 when the procedure gives back a null key.
long long TFormAddReview::FindDriverByTaxiNum(int taxiNum) {
    db::Value key;
    DbLink().Guard(QStringLiteral("TFormAddReview.FindDriverByTaxiNum"), [&] {
        db::Call c("P_DRIVERS");
        c.set("@R", proc::P_DRIVERS::OfTaxiNum).set("@TaxiNum", taxiNum).out("@UniKey");
        DbLink().conn().execute(c);
        key = c.get("@UniKey");
    });
    return key.isNull() ? 0 : key.asInt();
}

// Runs when editing of the number ends. 0 or text that isn't a number skips the lookup, and a
// number without a driver ends the same way: the key and name are cleared and the field returns to
// 0. save() then refuses the card until a driver is chosen.
void TFormAddReview::TaxiNumExit() {
    bool ok = false;
    const int n = TaxiNum->text().toInt(&ok);
    const long long found = ok && n != 0 ? FindDriverByTaxiNum(n) : 0;
    if (found != 0) {
        ShowDriver(found);
        return;
    }
    DriverKey = 0;
    TaxiNum->setText(QStringLiteral("0"));
    DriverName->clear();
}

void TFormAddReview::Annul() {
    // Only a negative review with a known driver and transport type can be annulled; otherwise the
    // click does nothing.
    if (!Negative->isChecked() || DriverKey == 0 || CarType == 0)
        return;
    const QString fine = FineOfType(CarType);
    // The question names the sum to be written off only if the transport type has a fine. With a
    // fine the text ends in that sum; without one it is just the question.
    const QString tail =
        fine.isEmpty() ? QString() : QStringLiteral(" С баланса водителя будет списано ") + fine;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Выполнить аннулирование отрицательного отзыва?\r\n") + tail,
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // Nothing is stored yet. Cancelling the card drops the annulment, and OK saves it along with
    // the other fields.
    setAnnulled(true, FormatDateTime(db::Now(), QStringLiteral("dd.mm.yyyy")),
                fine.isEmpty() ? kDashes : fine, Session().user.FIO);
}

// Undoes the annulment on the card after a confirmation. As with Annul, the change reaches the
// database only through OK.
void TFormAddReview::Restore() {
    if (!isAnnulled->isChecked())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Восстановить отрицательный отзыв?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    setAnnulled(false, kDashes, kDashes, kDashes);
}

// Checks the card and writes it, returning false when a field is missing or the write fails. Both
// checks run before the message, so the user sees all the missing fields at once.
bool TFormAddReview::save() {
    QString errors;
    if (DriverKey == 0)
        errors += QStringLiteral("Не выбран водитель!! \r");
    if (ReviewText->toPlainText().isEmpty())
        errors += QStringLiteral("Не введен текст отзыва!! \r");
    if (!errors.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), errors, Ui::Error, Ui::Ok);
        return false;
    }
    return DbLink().Guard(QStringLiteral("TFormAddReview.Save"), [&] {
        db::Call c("P_Review");
        // A zero ReviewKey means a new review: the procedure is told who created it and returns
        // the new key. Otherwise the existing row is saved under the updating user.
        if (ReviewKey != 0)
            c.set("@R", proc::P_Review::Save)
                .set("@UniKey", ReviewKey)
                .set("@UpdateUser", Session().user.CurrentUserUniKey);
        else
            c.set("@R", proc::P_Review::Add)
                .set("@CreateUser", Session().user.CurrentUserUniKey)
                .out("@UniKey");
        c.set("@Driver", DriverKey).set("@ReviewText", ReviewText->toPlainText().toStdString());
        c.set("@ReviewType", Positive->isChecked());
        // Having no phone or order is kept as 0 on the card but passed as null, so that 0 is never
        // sent as a key.
        c.set("@PhoneKey", PhoneKey ? db::Value(PhoneKey) : db::Value());
        c.set("@OrderKey", OrderKey ? db::Value(OrderKey) : db::Value());
        c.set("@isEnabled", isAnnulled->isChecked());
        DbLink().conn().execute(c);
        // The output can be read only after execute. Keeping the key lets the list find the new
        // row once the card is closed.
        if (ReviewKey == 0)
            ReviewKey = c.get("@UniKey").asInt();
    });
}

// Each way of closing the dialog passes through here. A failed save returns without calling the
// base method, so the dialog stays open with the user's text; rejecting closes it without writing.
void TFormAddReview::done(int r) {
    if (r == QDialog::Accepted && !save())
        return;
    QDialog::done(r);
}

// ---- list ----

TFrameReview::TFrameReview(QWidget* parent) : ListFrame(parent) {
    // Sets up the columns, actions and filter fields, but loads no rows. InitFrame does that once
    // the driver and the rights are known.
    setObjectName(QStringLiteral("FrameReview"));
    logName = QStringLiteral("TFrameReview");
    procedure = "P_Review";
    listCode = proc::P_Review::List;
    GridColumn type("ReviewType", QStringLiteral("-"), 16);
    type.picture = FlagPicture(109, 110);
    model->setColumns({type,
                       {"CreateDate", QStringLiteral("Дата создания"), 130},
                       {"DriverFIO", QStringLiteral("ФИО водителя"), 200},
                       {"ReviewText", QStringLiteral("Текст отзыва"), 320},
                       {"CreateFIO", QStringLiteral("Создал сотрудник"), 180},
                       {"UpdateDate", QStringLiteral("Дата изменения"), 130},
                       {"UpdateFIO", QStringLiteral("Сотрудник изменил"), 180}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("ReviewNew"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("ReviewUpdate"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("ReviewDel"), true,
              [this] { Delete(); });
    // The three checkable actions show which restriction is in force; press() keeps no more than
    // one of them checked.
    addAction(QStringLiteral("Day"), QStringLiteral("За сутки"), QString(), false, [this] {
        ByDay();
    })->setCheckable(true);
    addAction(QStringLiteral("Month"), QStringLiteral("За месяц"), QString(), false, [this] {
        ByMonth();
    })->setCheckable(true);
    addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false, [this] {
        Filter();
    })->setCheckable(true);
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QString(), false, [this] {
        // The report gets the recordset behind the grid, so it prints the rows loaded under the
        // current period or filter.
        reports::PrintList(this, QStringLiteral("review"), model->recordset(), {},
                           {{QStringLiteral("Review_Dataset"), model->recordset()}});
    });
    addAction(QStringLiteral("Call"), QStringLiteral("Звонить"), QString(), false, [this] {
        Call();
    })->setToolTip(QStringLiteral("Звонок клиенту"));
    useGridLayout(QStringLiteral("FrameReview"), QStringLiteral("reviews"));
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* n : {"New", "Update", "Delete", "Filter", "Print", "Refresh", "GridSetup"})
        MainGrid->addAction(action(QString::fromLatin1(n)));
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    layout()->addWidget(StatusLine);
    // The count is refreshed on every model reset, so code that reloads the list doesn't have to
    // update it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        StatusLine->setText(QStringLiteral("Всего") + QStringLiteral(": ") +
                            QString::number(model->rowCount()));
    });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click bypasses the action itself, so its enabled state has to be checked here
        // for the rights to hold.
        if (action(QStringLiteral("Update"))->isEnabled())
            Update();
    });
    filterColumns = {{QStringLiteral("Дата создания"), QStringLiteral("RR.CreateDate"), 11, false},
                     {QStringLiteral("Текст отзыва"), QStringLiteral("RR.ReviewText"), 1, false},
                     {QStringLiteral("Тип отзыва"), QStringLiteral("RR.ReviewType"), 3, true}};
    // 0 and 1 match what the card writes to ReviewType, where a positive review is true.
    filterValues = {{QStringLiteral("RR.ReviewType"), 0, QStringLiteral("отрицательный")},
                    {QStringLiteral("RR.ReviewType"), 1, QStringLiteral("положительный")}};
}

// Must be called before the list is used. DriverKey has to be set before the period is chosen,
// because the period methods build the condition from it and load the rows at once. One driver's
// reviews open with a month, the list of all drivers with a day.
void TFrameReview::InitFrame(bool readOnlyFlag, long long driver) {
    readOnly = readOnlyFlag;
    DriverKey = driver;
    applyRights();
    if (driver != 0)
        ByMonth();
    else
        ByDay();
    loadGridLayout();
}

void TFrameReview::SetModified(bool flag) {
    isModified = flag;
}

void TFrameReview::press(const QString& name) {
    // Clicking a checkable action toggles it, so a second click on the period in force would
    // uncheck it. Clearing all three and then checking one brings the buttons back in line with
    // the condition.
    for (const char* n : {"Day", "Month", "Filter"}) action(QString::fromLatin1(n))->setChecked(false);
    if (!name.isEmpty())
        action(name)->setChecked(true);
}

// Rebuilds the condition whenever DriverKey or PeriodWhere has changed. For driver 12 it is " AND
// RR.Driver=12" followed by the period part; with no driver and no period it is empty. Each part
// brings its own leading AND.
void TFrameReview::updateConditions() {
    fixedConditions =
        (DriverKey != 0 ? QStringLiteral(" AND RR.Driver=") + QString::number(DriverKey) : QString()) +
        PeriodWhere;
}

void TFrameReview::setPeriod(const db::DateTime& from, const QString& pressed) {
    // An ISO literal: both databases read it the same whatever the desktop's date format.
    PeriodWhere = QStringLiteral(" AND RR.CreateDate>=") + SqlDateLiteral(from);
    // Choosing a period drops the user's filter, so the two never narrow the list together. The
    // condition is rebuilt before Refresh so that the reload uses the new start date.
    filterCondition.clear();
    filterXml.clear();
    updateConditions();
    Refresh();
    press(pressed);
}

void TFrameReview::ByDay() {
    int y, m, d, h, mi, s;
    db::Now().ToCivil(y, m, d, h, mi, s);
    // Only the date parts are passed on, so the period starts with the current calendar day and
    // doesn't reach back 24 hours.
    setPeriod(db::DateTime::FromCivil(y, m, d), QStringLiteral("Day"));
}

void TFrameReview::ByMonth() {
    int y, m, d, h, mi, s;
    db::Now().ToCivil(y, m, d, h, mi, s);
    setPeriod(MonthBack(db::DateTime::FromCivil(y, m, d)), QStringLiteral("Month"));
}

void TFrameReview::Filter() {
    // Both are remembered because a cancelled filter must leave the list as it was. If a filter
    // was already in force, the remembered period is empty and is restored as such.
    const QString period = PeriodWhere, before = filterCondition;
    // The filter takes the period's place.
    PeriodWhere.clear();
    updateConditions();
    if (!runFilter()) {
        PeriodWhere = period;
        filterCondition = before;
        updateConditions();
        // The click has already toggled the action, so after a cancel its check mark is set again
        // from whether a filter was in force before.
        action(QStringLiteral("Filter"))->setChecked(!before.isEmpty());
        return;
    }
    press(filterCondition.isEmpty() ? QStringLiteral("Day") : QStringLiteral("Filter"));
}

void TFrameReview::Call() {
    if (model->recordset().empty())
        return;
    // The number comes from the current row although the grid has no column for it. It is dialled
    // only if something remains after stripping.
    const QString number = QString::fromStdString(currentValue("NUMTEL").asText());
    if (!StripPhone(number).trimmed().isEmpty())
        DialPhone(number, 0);
}

void TFrameReview::New() {
    TFormAddReview card(this);
    // A list opened for one driver passes its key, which fixes the driver on the card. With 0 the
    // user chooses one.
    card.LoadReview(0, DriverKey, 0, 0);
    if (UiService().exec(card) == QDialog::Accepted) {
        // The new row has to be loaded before it can be located, so the order of these two calls
        // matters.
        Refresh();
        locate(card.ReviewKey);
    }
}

void TFrameReview::Update() {
    if (model->recordset().empty())
        return;
    TFormAddReview card(this);
    if (!card.LoadReview(currentKey(), 0, 0, 0)) {
        // The review was deleted meanwhile: there is nothing to open, and saving the card
        // would write nowhere.
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Не найдено ни одной записи."), Ui::Warning, Ui::Ok);
        Refresh();
        return;
    }
    // A read-only list still opens the card for viewing, but with OK disabled there is no way to
    // save from it.
    card.OK->setEnabled(!readOnly);
    if (UiService().exec(card) == QDialog::Accepted)
        Refresh();
}

void TFrameReview::Delete() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Review::Delete).set("@UniKey", currentKey());
    if (!write(c, false, false))
        return;
    // The frame is marked as modified only after the delete went through; a refused or failed one
    // leaves both the mark and the list alone.
    SetModified(true);
    Refresh();
}

}  // namespace dorvik::desktop
