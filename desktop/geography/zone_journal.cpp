/*
 * Lists the journal of changes to zone prices and lets the user filter, delete, print and mail its
 * entries. Printing and mailing both take the recordset now in the model, so they cover just the
 * rows that the filter in force has let through. That filter is either today's bounds, kept in
 * fixedConditions, or the user's own in filterCondition; turning one on drops the other. The
 * journal holds coefficients, so the base price is read from PROPERTIES for each report or
 * mailing.
 */
#include "desktop/geography/zone_journal.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/zone_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/mail/smtp_sender.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/geography/send_email.h"
#include "desktop/reports/offers.h"

namespace dorvik::desktop {

namespace {

struct ChangeType {
    const char* word;
    int color;
};

// Gives the word and background for a change code. Codes other than 1 to 3 get "неизвестно", and
// so does the 0 that JournalModel passes when the column is absent from the recordset.
ChangeType TypeOf(long long t) {
    switch (t) {
        case 1:
            return {"новый", 16768970};
        case 2:
            return {"изменен", 8978383};
        case 3:
            return {"удален", 12577279};
        default:
            return {"неизвестно", 16777215};
    }
}

// The type column shows a word on its colour instead of the number.
class JournalModel : public RecordsetModel {
  public:
    using RecordsetModel::RecordsetModel;
    // Replaces only the text, background and alignment of this one column; other roles and columns
    // fall through to the base class. The column is recognised by its field name, so it can be
    // moved within setColumns().
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.isValid() &&
            columns().at(static_cast<std::size_t>(index.column())).field == "TypeOfChange") {
            const int c = recordset().columnIndex("TypeOfChange");
            const ChangeType t = TypeOf(c < 0 ? 0
                                              : recordset()
                                                    .row(static_cast<std::size_t>(index.row()))
                                                    .at(static_cast<std::size_t>(c))
                                                    .asInt());
            if (role == Qt::DisplayRole)
                return QString::fromUtf8(t.word);
            if (role == Qt::BackgroundRole)
                return QBrush(ColorFromNumber(t.color));
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
        }
        return RecordsetModel::data(index, role);
    }
};

// The value is assigned inside the Guard, so it stays 0 when the query fails.
double BasePrice() {
    double base = 0;
    DbLink().Guard(QStringLiteral("TFrameZoneRangeJournal.BasePrice"), [&] {
        base = DbLink().conn().query("SELECT BASE_PRICE FROM PROPERTIES")["BASE_PRICE"].asDouble();
    });
    return base;
}

}  // namespace

// Builds a half-open range from midnight to the next midnight: an entry at 23:59:59 still counts,
// one at 00:00 belongs to the next day. addDays() carries over months and years, so 31 December
// ends at 1 January. The text begins with AND because it extends an existing condition.
QString JournalTodayCondition(const QDate& today) {
    const db::DateTime from = db::DateTime::FromCivil(today.year(), today.month(), today.day());
    const QDate next = today.addDays(1);
    const db::DateTime to = db::DateTime::FromCivil(next.year(), next.month(), next.day());
    return QStringLiteral(" AND (DateChange>=") + SqlDateLiteral(from) + QStringLiteral(" AND DateChange<") +
           SqlDateLiteral(to) + QStringLiteral(")");
}

// Writes one line per entry, "from - to - price", and puts the signature straight after the last
// line break. The price is the coefficient times the base price: 1.25 with a base of 200 is
// written as 250. Without entries only the signature remains. The three columns must be present in
// the recordset.
QString JournalMailBody(const db::Recordset& entries, double basePrice, const QString& signature) {
    QString body;
    const int from = entries.columnIndex("NAMEZONEFROM"), to = entries.columnIndex("NAMEZONETO"),
              price = entries.columnIndex("Price");
    for (std::size_t r = 0; r < entries.recordCount(); ++r) {
        const auto& row = entries.row(r);
        body +=
            QString::fromStdString(row.at(static_cast<std::size_t>(from)).asText()) + QStringLiteral(" - ") +
            QString::fromStdString(row.at(static_cast<std::size_t>(to)).asText()) + QStringLiteral(" - ") +
            QString::number(basePrice * row.at(static_cast<std::size_t>(price)).asDouble(), 'g', 15) +
            QStringLiteral("\r\n");
    }
    return body + signature;
}

TFrameZoneRangeJournal::TFrameZoneRangeJournal(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameZoneRangeJournal"));
    logName = QStringLiteral("TFrameZoneRangeJournal");
    procedure = "zone_up";
    listCode = proc::zone_up::Journal;
    defaultOrder = QStringLiteral(" ORDER BY  NameZoneFrom, NameZoneTo");
    // The base class has already given the grid a plain model. The grid is switched to the new one
    // before the old one is deleted, so the view does not hold a destroyed model. Columns and
    // widths are set after this, because they belong to the model in use.
    RecordsetModel* plain = model;
    model = new JournalModel(this);
    MainGrid->setModel(model);
    delete plain;
    model->setColumns({{"NAMEZONEFROM", QStringLiteral("Зона откуда"), 150},
                       {"NAMEZONETO", QStringLiteral("Зона куда"), 150},
                       {"OldPrice", QStringLiteral("Старый коэф."), 90},
                       {"Price", QStringLiteral("Новый коэф."), 90},
                       {"DATECHANGE", QStringLiteral("Дата и время"), 140},
                       {"UserFIO", QStringLiteral("Изменил"), 200},
                       {"TypeOfChange", QStringLiteral("Тип"), 90}});
    model->applyWidths(MainGrid);
    QAction* refresh = action(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Обновить данные списка с сервера."));
    // A checkable action changes its state before it reports the click, so isChecked() here is
    // already the state the user wants.
    AllToday = addAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"), QString(), false,
                         [this] { SetAllToday(AllToday->isChecked()); });
    AllToday->setCheckable(true);
    AllToday->setToolTip(QStringLiteral("Вывести все сегодняшние изменения."));
    addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false, [this] {
        Filter();
    })->setToolTip(QStringLiteral("Применение фильтра для содержимого."));
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true, [this] {
        Del();
    })->setToolTip(QStringLiteral("Удалить из журнала."));
    addAction(QStringLiteral("ToPrint"), QStringLiteral("Печать"), QString(), false, [this] {
        ToPrint();
    })->setToolTip(QStringLiteral("Предпросмотр отчета или экспорт в файл."));
    addAction(QStringLiteral("SendEmail"), QStringLiteral("Отправить E-mail"), QString(), false, [this] {
        SendEmail();
    })->setToolTip(QStringLiteral("Рассылка уведомлений об изменениях в тарифах по электронной почте."));
    filterColumns = {{QStringLiteral("№ зоны откуда"), QStringLiteral("ZONEFROM"), 3},
                     {QStringLiteral("№ зоны куда"), QStringLiteral("ZONETO"), 3},
                     {QStringLiteral("Дата и время изменения"), QStringLiteral("DATECHANGE"), 11}};
    MailLog = new QPlainTextEdit(this);
    MailLog->setObjectName(QStringLiteral("MailLog"));
    MailLog->setReadOnly(true);
    MailLog->setMaximumHeight(120);
    MailLog->hide();
    layout()->addWidget(MailLog);
}

// Makes the first load. The constructor loads nothing, so the frame's owner has to call this to
// see today's changes.
void TFrameZoneRangeJournal::InitFrame() {
    AllToday->setChecked(true);
    SetAllToday(true);
}

// Turning the mode on clears the user's filter and its saved copy as well, so turning it off again
// lists the journal without either condition. The day comes from db::Now() at the moment of
// switching on.
void TFrameZoneRangeJournal::SetAllToday(bool on) {
    AllToday->setChecked(on);
    if (on) {
        int y, mo, d, h, mi, s;
        db::Now().ToCivil(y, mo, d, h, mi, s);
        fixedConditions = JournalTodayCondition(QDate(y, mo, d));
        filterCondition.clear();
        filterXml.clear();
        lastFilter_.clear();
    } else {
        fixedConditions.clear();
        filterCondition = lastFilter_;
    }
    Refresh();
}

// Today's bounds are dropped before the filter dialog runs, so that the new filter searches the
// whole journal. If runFilter() returns false, the bounds and the button state are put back as
// they were.
void TFrameZoneRangeJournal::Filter() {
    const bool wasToday = AllToday->isChecked();
    const QString keptToday = fixedConditions;
    fixedConditions.clear();
    AllToday->setChecked(false);
    if (!runFilter()) {
        AllToday->setChecked(wasToday);
        fixedConditions = keptToday;
        return;
    }
    lastFilter_ = filterCondition;
}

void TFrameZoneRangeJournal::Del() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК: журнал изменений"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("zone_up");
    c.set("@R", proc::zone_up::DeleteJournalEntry).set("@UniKey", currentKey());
    write(c, true, false);
}

void TFrameZoneRangeJournal::ToPrint() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::map<QString, db::Recordset> sets;
    sets[QStringLiteral("PriceChange_FR4_Dataset")] = model->recordset();
    // The rows go to the report with their coefficients, and the base price travels beside them as
    // a variable. The wait cursor covers only this gathering of data and is removed before the
    // report starts.
    const std::map<QString, db::Value> vars{{QStringLiteral("BasePrice"), db::Value(BasePrice())}};
    QApplication::restoreOverrideCursor();
    reports::PrintStandard(this, QStringLiteral("price_change.fr3"),
                           QStringLiteral("Дорвик: журнал изменений ценовой политики"), std::move(sets),
                           vars);
}

void TFrameZoneRangeJournal::SendEmail() {
    if (model->recordset().empty())
        return;
    TFormSendEmail choice(this);
    choice.Subj->setText(QStringLiteral("Такси - изменения тарифов"));
    // The organisations are read before the dialog is shown; without them there is nobody to
    // choose from, so the mailing ends here.
    if (!choice.FormShow())
        return;
    if (UiService().exec(choice) != QDialog::Accepted)
        return;
    const std::vector<QString> recipients = choice.Recipients();
    const QString subject = choice.Subj->text();
    // The body is built once and is the same for each recipient.
    const QString body = JournalMailBody(model->recordset(), BasePrice(), Local().EmailPodpis);
    MailLog->clear();
    MailLog->show();
    // The sending loop occupies the interface thread, so events are processed after each line to
    // let the log appear while letters are still going out.
    auto log = [this](const QString& line) {
        MailLog->appendPlainText(line);
        UiService().processEvents();
    };
    SmtpSender sender(smtpSettings(), log);
    if (sender.open() != SmtpSender::Opened::Ok)
        return;
    // Each address gets a letter of its own over the one opened connection, so recipients do not
    // see each other. The result of send() is not examined, and the loop moves on to the next
    // address.
    for (const QString& to : recipients) {
        UiService().processEvents();
        sender.send({to, subject, body});
    }
    sender.close();
}

}  // namespace dorvik::desktop
