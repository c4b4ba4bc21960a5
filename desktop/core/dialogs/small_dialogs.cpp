/*
 * Builds small modal dialogs in code and checks their input when the user accepts. The
 * constructors lay out the widgets and wire the OK and Cancel buttons to accept and reject.
 * Dialogs derived from TCheckedDialog have canAccept() called from done(), which can keep the
 * window open; the others accept whatever their widgets hold. Results stay in the public widgets,
 * except in the period dialog, where canAccept() works out dateFrom, dateTo and periodText.
 */
#include "desktop/core/dialogs/small_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <climits>

#include "desktop/core/base/ui.h"
#include "desktop/core/dialogs/error_report.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

// The box is a child of the dialog, so a caller only has to place it in a layout. OK keeps Qt's
// own text, while Cancel is given a Russian one.
QDialogButtonBox* OkCancelButtons(QDialog* d) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

// The single source of the current day here, so the defaults shown and the year used in the
// results agree. ToCivil() gives date and time together; the time parts are dropped.
QDate Today() {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    return QDate(y, mo, d);
}

// A date field counts as empty while it stands at its minimum date, so that minimum cannot be
// entered as a real date.
bool IsBlank(const QDateEdit* e) {
    return e->date() == e->minimumDate();
}

// Must stay in calendar order: the combo box index is the month number minus one, from 0 for
// January to 11 for December.
const QStringList kMonths{QStringLiteral("январь"),  QStringLiteral("февраль"), QStringLiteral("март"),
                          QStringLiteral("апрель"),  QStringLiteral("май"),     QStringLiteral("июнь"),
                          QStringLiteral("июль"),    QStringLiteral("август"),  QStringLiteral("сентябрь"),
                          QStringLiteral("октябрь"), QStringLiteral("ноябрь"),  QStringLiteral("декабрь")};

}  // namespace

// QDialog's accept() and reject() both end in done(), so this one check covers the OK button, the
// Enter key and any other way of accepting. Cancel and the close box are let through unchecked, so
// invalid input never traps the user in the dialog.
void TCheckedDialog::done(int r) {
    if (r == QDialog::Accepted && !canAccept())
        return;
    QDialog::done(r);
}

// ---- multi-line text ----

TFormSelectPlainText::TFormSelectPlainText(QWidget* parent) : TCheckedDialog(parent) {
    resize(520, 360);
    Memo = new QPlainTextEdit(this);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FromPattern = new QPushButton(QStringLiteral("Из шаблона"), this);
    // Send has a panel of its own, so SetOptions() can hide it without touching the other buttons.
    SendPanel = new QWidget(this);
    Send = new QPushButton(QStringLiteral("Отправить разработчику"), SendPanel);
    auto* sp = new QHBoxLayout(SendPanel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->addWidget(Send);
    sp->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FromPattern);
    bottom->addWidget(SendPanel);
    bottom->addStretch();
    bottom->addWidget(OkCancelButtons(this));
    auto* v = new QVBoxLayout(this);
    v->addWidget(Memo, 1);
    v->addLayout(bottom);
    connect(Send, &QPushButton::clicked, this, [this] { SendClick(); });
    // pickPattern is read at the click, not captured here, so it may be assigned after
    // construction. The memo keeps its text when the function is unset or returns false.
    connect(FromPattern, &QPushButton::clicked, this, [this] {
        QString text;
        if (pickPattern && pickPattern(text))
            Memo->setPlainText(text);
    });
    // Starting state: no pattern button, the send panel shown, empty text refused.
    SetOptions(false, true, false);
}

// The enabled state of the pattern button is worked out here and nowhere else, so a pickPattern
// assigned later takes effect only with another call.
void TFormSelectPlainText::SetOptions(bool patternButton, bool sendPanel, bool emptyAllowed) {
    FromPattern->setVisible(patternButton);
    // Without the message pattern list the button leads nowhere: it stays disabled.
    FromPattern->setEnabled(static_cast<bool>(pickPattern));
    SendPanel->setVisible(sendPanel);
    emptyAllowed_ = emptyAllowed;
}

// Only a text without a single character is refused; spaces or a lone line break count as text.
bool TFormSelectPlainText::canAccept() {
    if (!emptyAllowed_ && Memo->toPlainText().isEmpty()) {
        UiService().message(this, windowTitle(), QStringLiteral("Не введен текст сообщения!"), Ui::Warning,
                            Ui::Ok);
        return false;
    }
    return true;
}

// Asks first and sends only on Yes. The dialog stays open whatever the outcome, so after a failure
// the text is still there for another try.
void TFormSelectPlainText::SendClick() {
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Отправить информацию разработчику ?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    QString error;
    // The memo goes out as it reads now, with the user's edits. packageVersion and orgInfo are
    // sent as the caller left them, so they have to be filled in before the dialog is shown.
    const bool sent = PostForm(Local().ErrorReportURL,
                               {{QStringLiteral("package_version"), packageVersion},
                                {QStringLiteral("package_name"), QStringLiteral("dorvik")},
                                {QStringLiteral("org_info"), orgInfo},
                                {QStringLiteral("stacktrace"), Memo->toPlainText()}},
                               error);
    if (!sent)
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Отчет об ошибке не отправлен: ") + error, Ui::Error, Ui::Ok);
}

// ---- one line ----

TFormSelectString::TFormSelectString(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Введите текст"));
    Label = new QLabel(QStringLiteral("Введите текст"), this);
    Edit = new QLineEdit(this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label);
    v->addWidget(Edit);
    v->addWidget(OkCancelButtons(this));
}

// The warning takes its caption from the window title, so a caller that retitles the dialog
// retitles the warning too.
bool TFormSelectString::canAccept() {
    if (Edit->text().isEmpty()) {
        UiService().message(this, windowTitle(), QStringLiteral("Не введен текст сообщения!"), Ui::Warning,
                            Ui::Ok);
        return false;
    }
    return true;
}

// ---- number and range ----

TFormSelectNum::TFormSelectNum(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ввод числа"));
    Num = new QDoubleSpinBox(this);
    // Set explicitly because a QDoubleSpinBox otherwise stops at 99.99. With no decimals the
    // value, though a double, is a whole number.
    Num->setRange(-1e9, 1e9);
    Num->setDecimals(0);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading(QStringLiteral("Введите значение:"), this));
    v->addWidget(Num);
    v->addWidget(OkCancelButtons(this));
}

TFormSelectRange::TFormSelectRange(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Диапазон"));
    From = new QDoubleSpinBox(this);
    To = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* b : {From, To}) {
        b->setRange(-1e9, 1e9);
        b->setDecimals(0);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("С"), this));
    row->addWidget(From);
    row->addWidget(new QLabel(QStringLiteral("ПО"), this));
    row->addWidget(To);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading(QStringLiteral("Введите диапазон:"), this));
    v->addLayout(row);
    v->addWidget(OkCancelButtons(this));
}

// ---- list ----

TFormSelectList::TFormSelectList(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Выберите значение"));
    List = new QListWidget(this);
    // A double click selects the row and closes the dialog as OK would.
    connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* v = new QVBoxLayout(this);
    v->addWidget(List, 1);
    v->addWidget(OkCancelButtons(this));
}

// ---- period ----

TFormSelectDate::TFormSelectDate(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Выбор периода"));
    ByMonth = new QRadioButton(QStringLiteral("За месяц"), this);
    Month = new QComboBox(this);
    Month->addItems(kMonths);
    ByYear = new QRadioButton(QStringLiteral("За год"), this);
    Year = new QSpinBox(this);
    Year->setRange(1900, 2050);
    Year->setValue(Today().year());
    // Month, year, the four quarters and the period share one group, which keeps them exclusive
    // and gives one signal to follow for every change of mode.
    auto* group = new QButtonGroup(this);
    auto* grid = new QGridLayout;
    grid->addWidget(ByMonth, 0, 0);
    grid->addWidget(Month, 0, 1);
    grid->addWidget(ByYear, 1, 0);
    grid->addWidget(Year, 1, 1);
    // q counts from 0 but the label from 1: q = 0 is the first quarter and goes to grid row 2,
    // under month and year. The quarters fill rows 2 to 5, which is why the period stands in row
    // 6.
    for (int q = 0; q < 4; ++q) {
        Quarter[q] = new QRadioButton(QStringLiteral("За %1 квартал текущего года").arg(q + 1), this);
        grid->addWidget(Quarter[q], 2 + q, 0, 1, 2);
        group->addButton(Quarter[q]);
    }
    ByPeriod = new QRadioButton(QStringLiteral("Период:"), this);
    DateFrom = BlankableDateEdit(this);
    DateTo = BlankableDateEdit(this);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("С"), this));
    period->addWidget(DateFrom);
    period->addWidget(new QLabel(QStringLiteral("ПО"), this));
    period->addWidget(DateTo);
    grid->addWidget(ByPeriod, 6, 0);
    grid->addLayout(period, 6, 1);
    for (QRadioButton* b : {ByMonth, ByYear, ByPeriod}) group->addButton(b);
    // Connected only when all the edits exist: checking ByYear just below already fires the
    // signal, and enableEdits() uses Month, Year, DateFrom and DateTo.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { enableEdits(); });
    ByYear->setChecked(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading(QStringLiteral("Выберите период или дату:"), this));
    v->addLayout(grid);
    v->addWidget(OkCancelButtons(this));
    enableEdits();
}

// Leaves only the fields of the chosen mode open for input; with a quarter chosen all four are
// disabled.
void TFormSelectDate::enableEdits() {
    Month->setEnabled(ByMonth->isChecked());
    Year->setEnabled(ByYear->isChecked());
    DateFrom->setEnabled(ByPeriod->isChecked());
    DateTo->setEnabled(ByPeriod->isChecked());
}

// Each showing moves the month and the year to today's, except for the mode that is checked, whose
// earlier choice is kept. The constructor leaves Month unset, so this is where it first gets the
// current month.
void TFormSelectDate::showEvent(QShowEvent* e) {
    const QDate today = Today();
    if (!ByMonth->isChecked())
        Month->setCurrentIndex(today.month() - 1);
    if (!ByYear->isChecked())
        Year->setValue(today.year());
    enableEdits();
    TCheckedDialog::showEvent(e);
}

// Turns the chosen mode into the first day, the last day and a text for the period. Month and
// quarter belong to the current year; only the year mode reads the Year box. The results are
// written only on the way to returning true, so a refused period leaves the previous ones as they
// were.
bool TFormSelectDate::canAccept() {
    const int year = Today().year();
    if (ByMonth->isChecked()) {
        const int m = Month->currentIndex() + 1;
        dateFrom = QDate(year, m, 1);
        // daysInMonth() gives the last day, so February ends on the 29th in a leap year.
        dateTo = QDate(year, m, dateFrom.daysInMonth());
        periodText = Month->currentText() + QLatin1Char(' ') + QString::number(year) + QStringLiteral("г");
        return true;
    }
    if (ByYear->isChecked()) {
        dateFrom = QDate(Year->value(), 1, 1);
        dateTo = QDate(Year->value(), 12, 31);
        periodText = QString::number(Year->value()) + QStringLiteral("г");
        return true;
    }
    for (int q = 0; q < 4; ++q) {
        if (!Quarter[q]->isChecked())
            continue;
        // Quarter q runs from month q*3+1 to month q*3+3. For q = 1 these are months 4 and 6, so
        // the period is April 1 to June 30 and the text begins with "2 квартал".
        dateFrom = QDate(year, q * 3 + 1, 1);
        dateTo = QDate(year, q * 3 + 3, QDate(year, q * 3 + 3, 1).daysInMonth());
        periodText = QString::number(q + 1) + QStringLiteral(" квартал ") + QString::number(year) +
                     QStringLiteral("г");
        return true;
    }
    // Reached only when no month, year or quarter is checked, which leaves the period mode. Both
    // ends are required.
    if (IsBlank(DateFrom) || IsBlank(DateTo)) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Не введены даты периода!"), Ui::Warning, Ui::Ok);
        return false;
    }
    dateFrom = DateFrom->date();
    dateTo = DateTo->date();
    periodText = QStringLiteral("с ") + dateFrom.toString(QStringLiteral("dd.MM.yyyy")) +
                 QStringLiteral(" по ") + dateTo.toString(QStringLiteral("dd.MM.yyyy"));
    return true;
}

// ---- report date ----

TFormDateTimeSelect::TFormDateTimeSelect(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Параметры отчета"));
    DateEdit = desktop::BlankableDateEdit(this);
    TimeEdit = new QTimeEdit(this);
    TimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* row = new QHBoxLayout;
    row->addWidget(DateEdit);
    row->addWidget(TimeEdit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading(QStringLiteral("Введите отчетную дату и время"), this));
    v->addLayout(row);
    v->addWidget(OkCancelButtons(this));
}

// A blank date keeps the dialog open. The time needs no check, since a QTimeEdit holds a valid
// time from the start.
bool TFormDateTimeSelect::canAccept() {
    return !IsBlank(DateEdit);
}

// ---- the find-by-call-sign dialog ----

TFormFindByTaxiNum::TFormFindByTaxiNum(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFindByTaxiNum"));
    setWindowTitle(QStringLiteral("Поиск по номеру борта"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Введите номер борта"), this));
    NUM = new QSpinBox(this);
    NUM->setObjectName(QStringLiteral("NUM"));
    // A QSpinBox stops at 99 unless given a wider range.
    NUM->setRange(0, INT_MAX);
    NUM->setValue(0);
    // The call sign typed replaces the 0 shown, not follows it.
    NUM->selectAll();
    v->addWidget(NUM);
    // Built by hand rather than with OkCancelButtons(), with OK as the default button, so that
    // Enter right after typing the number accepts it.
    auto* b = new QDialogButtonBox(this);
    b->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    b->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
    // Wide enough for the window managers' title bars to show the whole caption.
    setMinimumWidth(300);
}

}  // namespace dorvik::desktop
