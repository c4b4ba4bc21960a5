// The demo office as a newcomer meets it in the desktop program: "По операторам" over the day
// lists the operators who took its orders, and an order's card shows its history.
#include <QAction>
#include <QDateEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>

#include "desktop/core/startup/main_form.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/offers.h"
#include "desktop/reports/report_forms.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Drives the main window as the administrator on each backend and compares what the operator would
// see with known demo data. Both tests install a ui_.dialog handler first and then start an action
// that runs its dialogs through it, so the results are ready when the call returns. One test
// prints the report preview to a PDF and searches its text; the other reads the history grid of an
// order's card.
class DemoOfficeTest : public DesktopTest {};

TEST_P(DemoOfficeTest, ByOperatorsOverTheDayListsTheOperatorsWhoTookItsOrders) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    auto main = startMainAs(QStringLiteral("admin"));
    // The day's hours gone: from midnight, or from two hours back just after it.
    const QDateTime from = QDateTime::currentDateTime().addSecs(-2 * 3600);
    // At 01:00 on the 5th, two hours back is 23:00 on the 4th, so the period starts on the 4th; at
    // 15:00 it starts today.
    const QDate first = std::min(from.date(), QDate::currentDate());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("operators.pdf"));
    // These prove that the handler met both dialogs; if the report stopped early, the test would
    // fail here and not on a missing PDF.
    bool asked = false, printed = false;
    // Called twice during one trigger: first for the period, then for the preview that follows
    // once the period is accepted.
    ui_.dialog = [&](QDialog& d) {
        if (auto* period = qobject_cast<reports::TFormReports_taxi_sum*>(&d)) {
            asked = true;
            period->Date1->setDate(first);
            period->Time1->setTime(QTime(0, 0));
            period->Date2->setDate(QDate::currentDate());
            period->Time2->setTime(QTime(23, 59));
            period->OK->click();
            // The click has already closed the form, so its own result is passed on and the report
            // continues as after a real OK.
            return period->result();
        }
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(&d)) {
            SaveShot(d, QStringLiteral("demo_by_operators"));
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // The preview asks for its pages through this signal, so emitting it with another
            // printer draws the same report into the PDF. The format and file name must be set
            // beforehand.
            emit preview->paintRequested(&printer);
            printed = true;
        }
        return int(QDialog::Rejected);
    };
    main->findAction(QStringLiteral("Otchet_po_operat"))->trigger();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(printed);
    // gtest evaluates the streamed text just when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();
    QProcess p;
    // The dash sends the extracted text to standard output, where it can be read without a second
    // file.
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* fio : {"Петрова Анна Сергеевна", "Кузнецова Мария Павловна", "Смирнов Павел Андреевич"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(fio))) << fio << "\n" << text.toStdString();
}

TEST_P(DemoOfficeTest, AnOrdersCardShowsWhoTookItAndItsStates) {
    auto main = startMainAs(QStringLiteral("admin"));
    // The closed order of the road: entered by an operator, given to Иванов by the dispatcher,
    // closed.
    const long long order =
        admin()
            ->query(
                "SELECT MIN(UniKey) AS k FROM base WHERE FullTrace = 'Вокзальная площадь 3 - Рыночная ул. 9'")
                ["k"]
            .asInt();
    // MIN returns a row even when no order matches, so the key itself has to be checked before a
    // card is opened with it.
    ASSERT_GT(order, 0);
    QStringList lines;
    bool opened = false;
    ui_.dialog = [&](QDialog& d) {
        if (auto* card = qobject_cast<TFormAddZakaz*>(&d)) {
            opened = true;
            card->show();  // the card reads the history as it is shown
            SaveShot(d, QStringLiteral("demo_card_history"));
            const QString grid = Shows(*card, QStringLiteral("HistoryGrid"));
            for (const QString& row : grid.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList cells = row.split(QLatin1Char('|'));
                // Columns are counted from zero: "a|b|who|what" yields "who|what". Shorter rows
                // are passed over so that the indexing stays in range.
                if (cells.size() > 3)
                    lines << cells[2] + QLatin1Char('|') + cells[3];
            }
        }
        return int(QDialog::Rejected);
    };
    EditZakaz(static_cast<std::int32_t>(order), true);
    ASSERT_TRUE(opened);
    // Fatal, because the lines below index three entries. Their order matters as well: the entry
    // of the order, its assignment, then its closing.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Кузнецова Мария Павловна|Новый заказ: Поиск такси"));
    EXPECT_EQ(lines[1], QStringLiteral("Смирнов Павел Андреевич|Изменение заказа: К клиенту"));
    EXPECT_EQ(lines[2], QStringLiteral("Смирнов Павел Андреевич|Изменение заказа: Заказ закрыт"));
}

// Unlike the file lock tests, these run on each backend that AllBackends() returns, as they depend
// on the demo data and not on database files.
INSTANTIATE_TEST_SUITE_P(Backends, DemoOfficeTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
